// The rewarded video through the headless runner, as a script plays it: shown
// over the game-over panel, in the state dump, closed by the back key.
#include <gtest/gtest.h>

#include <iomanip>

#include "../app/scenario.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"
#include "services/services.h"

namespace tarvix::test {
namespace {

// The script with every time moved later by `seconds`.
std::string Later(const std::string& script, double seconds) {
  std::istringstream lines(script);
  std::ostringstream out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    double time = 0;
    std::string rest;
    words >> time;
    std::getline(words, rest);
    out << std::fixed << std::setprecision(4) << time + seconds << rest << "\n";
  }
  return out.str();
}

TEST(ServicesThroughTheRunner, AVideoShowsOverTheGameOverPanelAndTheBackKeyClosesIt) {
  TempFolder stored;
  platform::Preferences(stored.Path() / "p.json")
      .SetString("TarvixmainJsonDataText", R"({"mainData": {"deathAdInterval": 1}})");
  Scenario scenario;
  scenario.seed = kSeedWithSingleUnit;
  scenario.dataFiles["preferences.json"] = *platform::ReadWholeFile(stored.Path() / "p.json");
  services::InstallServices({});
  struct Uninstall {
    ~Uninstall() { platform_ext::Hooks() = {}; }
  } uninstall;
  // With a main document the board is built a second later, so is everything else.
  const RunResult run = scenario.Play(Later(GameOverScript(), 1.0) +
                                      "3.6 dump over\n"
                                      "6.0 back\n"
                                      "6.1 dump early\n"
                                      "9.0 back\n"
                                      "9.1 dump closed\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const json& over = run.At("over");
  ASSERT_EQ(over["screens"]["gameOver"], true) << "set-up: the game is over at 3.5 s";
  EXPECT_EQ(over["numOfDeaths"], 1);
  EXPECT_EQ(over["ads"], (json{{"state", "showing"}, {"requests", 1}, {"shown", 1}, {"deathAdInterval", 1}}));
  EXPECT_EQ(run.At("early")["ads"]["state"], "showing") << "the back key waits for the countdown";
  EXPECT_EQ(run.At("closed")["ads"], (json{{"state", "loading"}, {"requests", 2}, {"shown", 1}, {"deathAdInterval", 1}}));
  EXPECT_EQ(run.At("closed")["screens"]["gameOver"], true) << "the panel is still there under the video";
}

}  // namespace
}  // namespace tarvix::test
