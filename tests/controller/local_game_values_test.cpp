// The game values in force at start-up: the local default document, and a cached
// download when it is newer than every version accepted before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "../app/scenario.h"
#include "app/game_host.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;

// Launches the game on a prepared data folder and checks which values won. A case seeds the stored
// version and the cached download, either of which may be absent; the test then boots a host on
// that folder, runs one frame and compares the points, the version left in the store and whether
// an error was logged. Seeding has to come before the boot, since start-up is what reads it.
struct Case {
  const char* name;
  std::optional<int> storedVersion;  // in the preference store before the launch
  const char* cachedFile;            // TarvixData/TarvixGameValues.json, or nullptr
  int points;                        // in force after start-up
  int versionAfter;
  bool errorLogged;
};

// The built-in document is version 1 with 10 points per line.
const Case kCases[] = {
    {"first launch", std::nullopt, nullptr, 10, 1, false},
    {"stored version above the local one", 3, nullptr, 10, 3, false},
    {"newer cached file after the store was cleared", std::nullopt,
     R"({"Info": {"Version": 5, "Type": "Hard"}, "Hard": {"ScoreValues": 25}})", 25, 5, false},
    {"cached file of the stored version is not applied", 5,
     R"({"Info": {"Version": 5, "Type": "Hard"}, "Hard": {"ScoreValues": 25}})", 10, 5, false},
    {"version as a decimal is truncated", std::nullopt,
     R"({"Info": {"Version": 2.9, "Type": "S"}, "S": {"ScoreValues": "7"}})", 7, 2, false},
    {"section named by Type is missing", std::nullopt, R"({"Info": {"Version": 4, "Type": "Gone"}})", 0, 4, false},
    {"cached file that is not JSON keeps the local values", std::nullopt, "{not json", 10, 1, true},
    // A version no whole number from 0 to 2^31-1 counts as none: the file is
    // not newer, and the stored version is not pinned where nothing is newer.
    {"version beyond the integer range", std::nullopt,
     R"({"Info": {"Version": 1e300, "Type": "Hard"}, "Hard": {"ScoreValues": 25}})", 10, 1, true},
    {"version as text beyond the integer range", std::nullopt,
     R"({"Info": {"Version": "1e300", "Type": "Hard"}, "Hard": {"ScoreValues": 25}})", 10, 1, true},
    {"negative version", std::nullopt, R"({"Info": {"Version": -1, "Type": "Hard"}, "Hard": {"ScoreValues": 25}})",
     10, 1, true},
    {"version as a boolean", std::nullopt,
     R"({"Info": {"Version": true, "Type": "Hard"}, "Hard": {"ScoreValues": 25}})", 10, 1, true},
};

class LocalGameValuesTest : public ::testing::TestWithParam<Case> {};

TEST_P(LocalGameValuesTest, StartUpAppliesTheNewestAcceptedDocument) {
  const Case& c = GetParam();
  const test::TempFolder folder;
  const fs::path dir = folder.Path();
  fs::create_directories(dir / "TarvixData");
  // Without a stored version no preference file is written, as on a first launch. The host later
  // opens its own store on this folder, so the value has to reach it through the file.
  if (c.storedVersion) platform::Preferences(dir / "preferences.json").SetInt("TarvixGameValuesVersion", *c.storedVersion);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // boot. The folder is created above because a stream does not create one.
  if (c.cachedFile) std::ofstream(dir / "TarvixData" / "TarvixGameValues.json") << c.cachedFile;

  platform::HeadlessBackend backend;
  app::GameHost host(backend, app::HostOptions{1, dir.string()});
  std::string error;
  ASSERT_TRUE(host.Boot(error)) << error;
  host.GetEngine().RunFrame();

  ASSERT_NE(host.Controller(), nullptr);
  EXPECT_EQ(host.Controller()->points, c.points);
  // Points and version can come from different places: with 3 stored and no cached file, the local
  // document gives 10 points, yet the version stays 3 and does not drop to 1.
  EXPECT_EQ(host.Preferences().GetInt("TarvixGameValuesVersion"), c.versionAfter);
  bool errorLogged = false;
  for (const auto& line : host.GetEngine().GetLog().History()) errorLogged |= line.level == platform::LogLevel::Error;
  // Checked both ways, so an error logged by a case that expects none fails it too.
  EXPECT_EQ(errorLogged, c.errorLogged);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalGameValuesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             // Test names may hold only letters, digits and underscores, so "first
                             // launch" becomes "first_launch"; two case names must not become
                             // equal this way. The cast is needed because isalnum is undefined for
                             // negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tarvix
