// The game values download: a received document takes effect for the run; only
// a newer one replaces the cached file (whole) and raises the stored version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/net/test_server.h"
#include "loader_run.h"

namespace tarvix::test {
namespace {

// Runs the loader once per table row against a server that answers with that row's status and
// body, each time in a new folder seeded with this version 5 cache. Afterwards it compares the
// points in force, the stored version and the cached bytes, which need not move together: the
// version 4 document gives 40 points while the stored version stays 5 and the file keeps its text.
const std::string kCachedV5 = R"({"Info": {"Version": 5, "Type": "Old"}, "Old": {"ScoreValues": 50}})";

TEST(GameValuesDownload, OnlyANewerReadableDocumentReplacesTheCacheAndRaisesTheVersion) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    int points;        // in force once the download has ended
    int versionAfter;  // stored
    bool cacheReplaced;
  };
  const std::string v6 = R"({"Info": {"Version": 6, "Type": "New"}, "New": {"ScoreValues": 60}})";
  const std::vector<Case> cases = {
      {"older", 200, R"({"Info": {"Version": 4, "Type": "A"}, "A": {"ScoreValues": 40}})", 40, 5, false},
      {"same version", 200, R"({"Info": {"Version": 5, "Type": "A"}, "A": {"ScoreValues": 45}})", 45, 5, false},
      {"newer", 200, v6, 60, 6, true},
      {"version as text", 200, R"({"Info": {"Version": "9", "Type": "A"}, "A": {"ScoreValues": 90}})", 90, 9, true},
      // Read, so in force for the run, but with no usable version: never newer.
      {"version beyond the integer range", 200,
       R"({"Info": {"Version": 1e300, "Type": "A"}, "A": {"ScoreValues": 90}})", 90, 5, false},
      {"not JSON", 200, R"({"Info": {"Version": 9,)", 10, 5, false},
      {"no Info", 200, R"({"A": {"ScoreValues": 90}})", 10, 5, false},
      {"no Type", 200, R"({"Info": {"Version": 9}, "A": {"ScoreValues": 90}})", 10, 5, false},
      {"error status", 404, v6, 10, 5, false},
  };
  TestServer server;
  const Case* current = nullptr;
  server.Routes().Get("/values.json", [&](const httplib::Request&, httplib::Response& res) {
    res.status = current->status;
    res.set_content(current->body, "application/json");
  });
  server.Start();
  const std::string mainText =
      R"({"mainData": {"devGameName": "Tarvix", "gameValuesUrl": ")" + server.Url("/values.json") + R"("}})";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    TempFolder folder;
    const fs::path data = folder.Path();
    {
      platform::Preferences prefs(data / "preferences.json");
      prefs.SetString("TarvixmainJsonDataText", mainText);
      prefs.SetInt("TarvixGameValuesVersion", 5);
    }
    const fs::path cached = data / "TarvixData" / "TarvixGameValues.json";
    WriteTextFile(cached, kCachedV5);

    LoaderRun run(data);
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome() && !run.InFlight(); }));
    run.Frames(1);
    EXPECT_EQ(run.Game()->points, c.points);
    EXPECT_EQ(run.host->Preferences().GetInt("TarvixGameValuesVersion"), c.versionAfter);
    EXPECT_EQ(platform::ReadWholeFile(cached), c.cacheReplaced ? c.body : kCachedV5);
    // The write is atomic: nothing but the file itself is left in its folder.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(cached.parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
  }
}

}  // namespace
}  // namespace tarvix::test
