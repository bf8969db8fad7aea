// The headless runner end to end: start-up, bad input, and the back key and
// application pause on each screen.
#include "app/headless_runner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scenario.h"

namespace tarvix {
namespace {

using test::json;
using test::RunResult;
using test::Scenario;

std::vector<int> Field(const json& hand, const char* name) {
  std::vector<int> values;
  for (const json& entry : hand) values.push_back(entry.at(name).get<int>());
  return values;
}

TEST(HeadlessStartUp, OpensOnTheHomeScreenWithAnEmptyBoardAndADealtHand) {
  Scenario scenario;
  scenario.seed = 7;
  scenario.runFor = 1.0;
  const RunResult run = scenario.Play("");
  ASSERT_EQ(run.status, 0) << run.err;
  const json& s = run.state;

  EXPECT_EQ(test::BoardOf(s), test::kEmptyBoard);
  EXPECT_EQ(s["points"], 10);
  EXPECT_EQ(s["score"], 0);
  EXPECT_EQ(s["blocksCount"], 3);
  EXPECT_EQ(s["blocksSpawned"], true);
  EXPECT_EQ(s["screens"], (json{{"home", true}, {"tutorial", false}, {"pause", false}, {"gameOver", false}}));
  EXPECT_EQ(s["combo"], false);
  EXPECT_EQ(s["timeScale"], 1.0);
  EXPECT_EQ(s["numOfDeaths"], 0);
  EXPECT_TRUE(s["markers"].empty());

  const json& hand = s["hand"];
  ASSERT_EQ(hand.size(), 3u);
  for (const json& entry : hand) {
    ASSERT_TRUE(entry.is_object());
    EXPECT_GE(entry["variant"], 0);
    EXPECT_LT(entry["variant"], 15);
    EXPECT_GE(entry["colour"], 0);
    EXPECT_LT(entry["colour"], 5);
    EXPECT_EQ(entry["placed"], false);
    EXPECT_EQ(entry["draggable"], false);
    EXPECT_EQ(entry["holderScale"], 0.55);
    EXPECT_FALSE(entry["units"].empty());
  }
  const std::vector<int> variants = Field(hand, "variant"), colours = Field(hand, "colour");
  EXPECT_EQ(std::set<int>(variants.begin(), variants.end()).size(), 3u) << hand;
  EXPECT_EQ(std::set<int>(colours.begin(), colours.end()).size(), 3u) << hand;

  // The local values document's version is kept in the preference store.
  ASSERT_TRUE(run.preferences.is_object());
  EXPECT_EQ(run.preferences["ints"]["TarvixGameValuesVersion"], 1) << run.preferences;
}

TEST(HeadlessStartUp, TheSeedDecidesTheHandAndNoHandRepeatsATemplateOrAColour) {
  std::set<std::vector<int>> hands;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Scenario scenario;
    scenario.seed = seed;
    const json hand = scenario.Hand();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << hand);
    ASSERT_EQ(hand.size(), 3u);
    const std::vector<int> variants = Field(hand, "variant"), colours = Field(hand, "colour");
    EXPECT_EQ(std::set<int>(variants.begin(), variants.end()).size(), 3u);
    EXPECT_EQ(std::set<int>(colours.begin(), colours.end()).size(), 3u);
    std::vector<int> key = variants;
    key.insert(key.end(), colours.begin(), colours.end());
    hands.insert(key);
    if (seed == 7) {
      EXPECT_EQ(scenario.Hand(), hand) << "the same seed deals the same hand";
    }
  }
  EXPECT_GE(hands.size(), 15u) << "different seeds deal different hands";
}

// Bad input is reported as FILE:LINE with exit status 2 before anything runs:
// not even the dumps of earlier, valid lines are written.
TEST(HeadlessBadInput, IsReportedWithFileAndLineAndNothingRuns) {
  struct Case {
    const char* name;
    std::string script;
    int line;
  };
  const Case cases[] = {
      {"unknown command", "0.1 dump early\n0.2 click playButton\n0.5 jump 1 2\n", 3},
      {"bad number", "0.1 dump early\n\n0.5 down 1,5 2\n", 3},
      {"bad time", "0.1 dump early\nsoon down 1 2\n", 2},
      {"click of an unknown field", "# set-up\n0.1 dump early\n0.3 click scoreText\n", 3},
      {"wrong number of arguments", "0.1 dump early\n0.4 drag 0 3\n", 2},
      {"drag of a slot that does not exist", "0.1 dump early\n0.4 drag 3 1 1\n", 2},
      {"fill off the board", "0.1 dump early\n0.2 fill 8 8 3 1\n", 2},
      {"dump into a folder that does not exist", "0.1 dump early\n0.5 dump missing/late\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Scenario{}.Play(c.script);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(run.scriptPath + ":" + std::to_string(c.line) + ": "), std::string::npos) << run.err;
    EXPECT_TRUE(run.state.is_null()) << "no final state is written";
    EXPECT_TRUE(run.dumps.at("early").is_null()) << "no line runs";
    EXPECT_TRUE(run.preferences.is_null()) << "the game does not start";
  }
}

TEST(HeadlessBadInput, AMissingScriptFileIsNamedAndNothingRuns) {
  Scenario scenario;
  scenario.scriptExists = false;
  scenario.runFor = 1.0;
  const RunResult run = scenario.Play("");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(run.scriptPath), std::string::npos) << run.err;
  EXPECT_TRUE(run.state.is_null());
  EXPECT_TRUE(run.preferences.is_null());
}

// ---- The back key and application pause on each screen ----

TEST(HeadlessScreens, BackKeyAndApplicationPauseActOnlyWhereTheyShould) {
  using platform::RuntimePlatform;
  enum class Screen { Home, Play, GameOver };
  enum class Outcome { Quit, Paused, Nothing };
  struct Case {
    const char* name;
    RuntimePlatform platform;
    Screen screen;
    const char* trigger;  // script command at 3.0 s, after the game over of test::GameOverScript
    Outcome outcome;
  };
  const Case cases[] = {
      {"android back on home", RuntimePlatform::Android, Screen::Home, "back", Outcome::Quit},
      {"android back on game over", RuntimePlatform::Android, Screen::GameOver, "back", Outcome::Quit},
      {"android back in play", RuntimePlatform::Android, Screen::Play, "back", Outcome::Paused},
      {"desktop back on home", RuntimePlatform::Desktop, Screen::Home, "back", Outcome::Nothing},
      {"desktop back in play", RuntimePlatform::Desktop, Screen::Play, "back", Outcome::Nothing},
      {"desktop back on game over", RuntimePlatform::Desktop, Screen::GameOver, "back", Outcome::Nothing},
      {"pause in play", RuntimePlatform::Desktop, Screen::Play, "pause", Outcome::Paused},
      {"resume in play", RuntimePlatform::Desktop, Screen::Play, "resume", Outcome::Paused},
      {"pause on home", RuntimePlatform::Desktop, Screen::Home, "pause", Outcome::Nothing},
      {"android pause on home", RuntimePlatform::Android, Screen::Home, "pause", Outcome::Nothing},
      {"pause on game over", RuntimePlatform::Desktop, Screen::GameOver, "pause", Outcome::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    scenario.seed = test::kSeedWithSingleUnit;
    scenario.platform = c.platform;
    scenario.runFor = 4.0;
    std::string script;
    if (c.screen == Screen::Play) script = "0.1 click playButton\n";
    if (c.screen == Screen::GameOver) script = test::GameOverScript();
    script += "3 " + std::string(c.trigger) + "\n";
    const RunResult run = scenario.Play(script);
    ASSERT_EQ(run.status, 0) << run.err;
    const json& s = run.state;
    ASSERT_EQ(s["screens"]["gameOver"], c.screen == Screen::GameOver) << "set-up";

    const bool quit = c.outcome == Outcome::Quit;
    EXPECT_EQ(test::LogTimes(s, "Game Quit").size(), quit ? 1u : 0u);
    EXPECT_EQ(run.out.find("quit") != std::string::npos, quit) << run.out;
    if (quit) {
      EXPECT_NEAR(s["time"].get<double>(), 3.0, 0.02) << "the runner ends with the quit";
    } else {
      EXPECT_GT(s["time"].get<double>(), 3.9);
    }
    const bool paused = c.outcome == Outcome::Paused;
    EXPECT_EQ(s["screens"]["pause"], paused);
    EXPECT_EQ(s["timeScale"], paused ? 0.0 : 1.0);
    EXPECT_EQ(s["screens"]["home"], c.screen == Screen::Home);
  }
}

}  // namespace
}  // namespace tarvix
