// The KorvelStore edition's points when the game values download does not
// bring a document: the cached file, else the asset bundle's values, else the
// built-in ones, so that a clear always scores. Against a release served on
// 127.0.0.1 whose bundle carries values of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../platform/net/test_server.h"
#include "game_content_copy.h"
#include "loader_run.h"
#include "platform/module/release_digest.h"
#include "platform/storage/atomic_file.h"
#include "player_moves.h"
#include "publish/publish.h"

namespace tarvix::test {
namespace {

// Points per line by source: the built-in content gives 10.
constexpr int kBuiltIn = 10;
constexpr int kBundle = 30;
constexpr int kCached = 50;
constexpr int kDownloaded = 25;

const std::string kCachedV5 = R"({"Info": {"Version": 5, "Type": "Kept"}, "Kept": {"ScoreValues": 50}})";
const std::string kDownloadedV6 = R"({"Info": {"Version": 6, "Type": "New"}, "New": {"ScoreValues": 25}})";

struct Case {
  const char* name;
  bool online = true;          // the main document is served; else its address is a closed port
  bool bundleHasValues = true;
  bool valuesUrl = true;       // the main document names a values address
  int valuesStatus = 404;
  std::string valuesBody = "";
  bool cachedFile = false;     // a cached values file of the stored version 5
  bool earlierRun = false;     // an earlier online run stored the bundle and the module
  int points = 0;
};

// A content folder copied from the game's own, with its values text set to `values` (or none).
fs::path ContentWithValues(const fs::path& dir, const std::string* values) {
  test::CopyGameContent(dir);
  const fs::path manifestPath = dir / "manifest.json";
  nlohmann::json manifest = nlohmann::json::parse(*platform::ReadWholeFile(manifestPath));
  if (values) {
    for (const nlohmann::json& t : manifest.at("texts")) {
      if (t.at("name") == "TarvixGameValues.json") WriteTextFile(dir / t.at("file").get<std::string>(), *values);
    }
  } else {
    manifest["texts"] = nlohmann::json::array();
  }
  WriteTextFile(manifestPath, manifest.dump());
  return dir;
}

TEST(KorvelGameValues, WithoutADownloadTheCachedBundledOrBuiltInValuesScore) {
  const std::vector<Case> cases = {
      {.name = "values server answers 404", .points = kBundle},
      {.name = "no gameValuesUrl", .valuesUrl = false, .points = kBundle},
      {.name = "values document without Info", .valuesStatus = 200, .valuesBody = R"({"New": {"ScoreValues": 99}})",
       .points = kBundle},
      {.name = "values 404 and a cached file", .cachedFile = true, .points = kCached},
      {.name = "bundle without values, values 404", .bundleHasValues = false, .points = kBuiltIn},
      {.name = "offline first run", .online = false, .points = kBuiltIn},
      {.name = "offline first run with a cached file", .online = false, .cachedFile = true, .points = kCached},
      {.name = "offline later run", .online = false, .earlierRun = true, .points = kBundle},
      {.name = "a download that arrives still wins", .valuesStatus = 200, .valuesBody = kDownloadedV6,
       .cachedFile = true, .points = kDownloaded},
  };

  TempFolder work;
  const fs::path release = work.Path() / "release";
  const std::string bundleValues =
      R"({"Info": {"Version": 1, "Type": "Bundled"}, "Bundled": {"ScoreValues": )" + std::to_string(kBundle) + "}}";
  TestServer server;
  const Case* current = nullptr;
  server.Routes().Get("/main.json", [&](const httplib::Request&, httplib::Response& res) {
    nlohmann::json main = nlohmann::json::parse(*platform::ReadWholeFile(release / publish::kReleaseMainDocument));
    if (!current->bundleHasValues) main["mainData"]["assetbundleUrl"] = server.Url("/files/NoValuesBundle.zip");
    main["mainData"]["gameValuesUrl"] = server.Url("/values.json");
    if (!current->valuesUrl) main["mainData"].erase("gameValuesUrl");
    res.set_content(main.dump(), "application/json");
  });
  server.Routes().Get("/values.json", [&](const httplib::Request&, httplib::Response& res) {
    res.status = current->valuesStatus;
    res.set_content(current->valuesBody, "application/json");
  });
  server.Routes().Get(R"(/files/([A-Za-z.]+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> bytes = platform::ReadWholeFile(release / req.matches[1].str());
    if (!bytes) {
      res.status = 404;
      return;
    }
    res.set_content(*bytes, "application/octet-stream");
  });
  server.Start();

  publish::ReleaseOptions options;
  options.key = publish::DevSecretKey();
  options.baseUrl = server.Url("/files/");
  options.bundleVersion = 1;
  options.moduleVersion = 1;
  options.outDir = release;
  options.contentDir = ContentWithValues(work.Path() / "content", &bundleValues);
  publish::Release(options);
  publish::Pack(ContentWithValues(work.Path() / "content-without-values", nullptr), release / "NoValuesBundle.zip");
  {
    // Signed as the release's own bundle is, under the version the document announces.
    const std::string bundle = *platform::ReadWholeFile(release / "NoValuesBundle.zip");
    platform::ReleaseDigest digest;
    digest.Update(bundle);
    const platform::SecretKey key = *platform::SecretKeyFromHex(*platform::ReadWholeFile(publish::DevSecretKey()));
    WriteTextFile(release / "NoValuesBundle.zip.record",
                  platform::SignReleaseRecord({platform::ReleaseKind::Bundle, "Tarvix", 1, bundle.size(), digest.Digest(), std::string(platform::kAnyMachine)}, key));
  }

  int closedPort = 0;
  {
    TestServer closed;
    closed.Start();
    closedPort = closed.Port();
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    TempFolder folder;
    const fs::path data = folder.Path();
    if (c.cachedFile) {
      platform::Preferences(data / "preferences.json").SetInt("TarvixGameValuesVersion", 5);
      WriteTextFile(data / "TarvixData" / "TarvixGameValues.json", kCachedV5);
    }
    app::HostOptions host;
    host.edition = StorePlatform::KorvelStore;
    host.mainUrl = server.Url("/main.json");
    if (c.earlierRun) {
      LoaderRun first(data, host);
      ASSERT_TRUE(first.RunUntil([&] { return first.AtHome() && !first.InFlight(); }, 20.0));
    }
    if (!c.online) host.mainUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/main.json";
    LoaderRun run(data, host);
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome() && !run.InFlight(); }, 20.0))
        << "the game never reached its home screen";
    EXPECT_FALSE(run.Game()->isGooglePlayStoreVersion);
    // Offline on a first run there is no bundle yet: the built-in content plays.
    EXPECT_EQ(run.Game()->mainAssetBundle != nullptr, c.online || c.earlierRun) << "the content the game runs on";
    const ClearResult clear = ClearRowsWithTheFirstBlock(run);
    EXPECT_TRUE(clear.landed);
    EXPECT_EQ(clear.points, c.points);
    EXPECT_EQ(clear.score, clear.lines * clear.lines * c.points);
  }
}

}  // namespace
}  // namespace tarvix::test
