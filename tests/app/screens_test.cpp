// Screens end to end: pause and resume, leaving a game from the pause screen,
// and the game-over panel's buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.h"

namespace tarvix {
namespace {

using test::json;
using test::RunResult;
using test::Scenario;
using test::SoundsOf;

constexpr double kFrame = 1.0 / 60.0;

Scenario SeedFive() {
  Scenario s;
  s.seed = test::kSeedWithSingleUnit;
  return s;
}

void ExpectFreshHand(const json& state) {
  ASSERT_EQ(state.at("hand").size(), 3u);
  for (const json& entry : state["hand"]) {
    ASSERT_TRUE(entry.is_object()) << state["hand"];
    EXPECT_EQ(entry["placed"], false);
    EXPECT_EQ(entry["holderScale"], 0.55);
  }
  EXPECT_EQ(state["blocksCount"], 3);
}

// The unit lands on (0,0) at 0.8 s and completes row 0; the application is
// paused at 0.85 s, while the row is still clearing, the game-over search is
// waiting and the L (pressed at 0.83 s) is growing; play resumes at 3.0 s.
TEST(ScreensPause, PauseHoldsEveryTimedRoutineUntilResume) {
  const test::Point unit = test::HandBlockPosition(0, test::kUnitVariant);
  const test::Point l = test::HandBlockPosition(1, test::kLVariant);
  const RunResult run = SeedFive().Play("0.1 click playButton\n"
                                        "0.2 fill 1 0 9 1\n" +
                                        test::Carry(0.5, unit, 0, 0) +
                                        "0.83 down " + test::Num(l.x) + " " + test::Num(l.y) + "\n"
                                        "0.85 pause\n"
                                        "0.9 dump paused\n"
                                        "2.9 dump stillPaused\n"
                                        "3.0 click resumeButton\n"
                                        "3.05 dump resumed\n"
                                        "3.3 dump grown\n"
                                        "3.6 dump done\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.At("paused")));
  const json& paused = run.At("paused");
  ASSERT_EQ(paused["hand"][0]["placed"], true) << "set-up";
  EXPECT_EQ(paused["screens"]["pause"], true);
  EXPECT_EQ(paused["timeScale"], 0.0);
  const std::string row0 = test::BoardOf(paused).at(9);
  EXPECT_NE(row0.find('.'), std::string::npos) << "the row has begun to clear: " << row0;
  EXPECT_NE(row0.find('#'), std::string::npos) << "but not finished: " << row0;
  const double grow = paused["hand"][1]["holderScale"];
  EXPECT_GT(grow, 0.55);
  EXPECT_LT(grow, 1.0);

  const json& still = run.At("stillPaused");
  EXPECT_EQ(test::BoardOf(still), test::BoardOf(paused)) << "the row waits";
  EXPECT_EQ(still["hand"][1]["holderScale"], grow) << "the pick-up waits";
  EXPECT_EQ(still["hand"][1]["draggable"], false);
  EXPECT_TRUE(test::LogTimes(still, "Check is Over").empty()) << "the search waits";

  const json& resumed = run.At("resumed");
  EXPECT_EQ(resumed["screens"]["pause"], false);
  EXPECT_EQ(resumed["timeScale"], 1.0);
  EXPECT_EQ(test::LogTimes(resumed, "resumed"), (std::vector<double>{3.0}));

  const json& grown = run.At("grown");
  EXPECT_EQ(test::BoardOf(grown), test::kEmptyBoard);
  EXPECT_EQ(grown["hand"][1]["holderScale"], 1.0);
  EXPECT_EQ(grown["hand"][1]["draggable"], true);

  const json& done = run.At("done");
  const std::vector<double> searches = test::LogTimes(done, "Check is Over");
  ASSERT_EQ(searches.size(), 1u);
  // 0.05 s of the half second passed before the pause.
  EXPECT_NEAR(searches[0], 3.0 + 0.45, 2 * kFrame);
  EXPECT_EQ(done["score"], 10);
}

// The score is 10 and a block is on the board when the player pauses at 1.5 s
// and goes home from the pause screen at 2.0 s; New game, pressed twice, starts
// a new game at 2.5 s with the hand dealt on the way home.
TEST(ScreensPause, HomeFromPauseEndsTheGameWithoutCountingADeath) {
  const RunResult run = SeedFive().Play("0.1 click playButton\n"
                                        "0.2 fill 1 0 9 1\n"
                                        "0.2 fill 5 5 1 1\n" +
                                        test::Carry(0.5, test::HandBlockPosition(0, test::kUnitVariant), 0, 0) +
                                        test::Carry(1.0, test::HandBlockPosition(1, test::kLVariant), 3, 3) +
                                        "1.5 pause\n"
                                        "1.6 dump paused\n"
                                        "2.0 click homeFromPauseButton\n"
                                        "2.1 dump home\n"
                                        "2.4 click newGameButton\n"
                                        "2.5 click newGameButton\n"
                                        "3.0 drag 0 0 0\n"
                                        "4.0 dump playing\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.At("paused")));
  const json& paused = run.At("paused");
  ASSERT_EQ(paused["score"], 10) << "set-up";
  ASSERT_EQ(paused["screens"]["pause"], true) << "set-up";
  ASSERT_EQ(test::OccupiedCells(paused), 1 + 3) << "set-up";

  const json& home = run.At("home");
  EXPECT_EQ(home["screens"], (json{{"home", true}, {"tutorial", false}, {"pause", false}, {"gameOver", false}}));
  EXPECT_EQ(home["timeScale"], 1.0);
  EXPECT_EQ(test::BoardOf(home), test::kEmptyBoard);
  EXPECT_EQ(home["score"], 0);
  EXPECT_EQ(home["scoreText"], "0");
  EXPECT_EQ(home["numOfDeaths"], 0);
  EXPECT_TRUE(SoundsOf(home, "gameOverSFX").empty());
  ASSERT_NO_FATAL_FAILURE(ExpectFreshHand(home));
  const std::vector<json> music = SoundsOf(home, "Bgm");
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0]["time"], 2.0);
  EXPECT_EQ(music[0]["source"], test::FirstIdleSource(run.state, 2.0 - 1e-9));

  // Play stops the music: the next effect takes the music's source again.
  EXPECT_EQ(home["savedGame"]["exists"], true) << "the game left behind can be continued";
  const std::vector<json> picks = SoundsOf(run.At("playing"), "pickingSFX");
  ASSERT_FALSE(picks.empty());
  EXPECT_GE(picks.back()["time"], 3.0);
  EXPECT_EQ(picks.back()["source"], 0);
  EXPECT_EQ(run.At("playing")["screens"]["home"], false);
  EXPECT_EQ(run.At("playing")["numOfDeaths"], 0);
}

// Play, one drop, pause, Home: the home screen offers the game left behind, and
// Continue brings back its board, hand and score.
TEST(ScreensPause, HomeFromPauseKeepsTheGameForContinue) {
  Scenario seven;
  seven.seed = 7;
  const RunResult run = seven.Play("0.1 click playButton\n"
                                   "0.5 drag 1 1 1\n"
                                   "1.4 dump played\n"
                                   "1.5 click pauseButton\n"
                                   "2.1 click homeFromPauseButton\n"
                                   "2.2 dump home\n"
                                   "3.1 click playButton\n"
                                   "3.2 dump continued\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const json& played = run.At("played");
  ASSERT_GT(test::OccupiedCells(played), 0) << "set-up: the block landed";
  ASSERT_EQ(played["hand"][1]["placed"], true) << "set-up";

  const json& home = run.At("home");
  EXPECT_EQ(home["screens"]["home"], true);
  EXPECT_EQ(test::BoardOf(home), test::kEmptyBoard) << "the model restarts on the way home";
  EXPECT_EQ(home["savedGame"]["exists"], true);

  const json& continued = run.At("continued");
  EXPECT_EQ(continued["screens"]["home"], false);
  for (const char* key : {"board", "boardColours", "score", "blocksCount", "numberOfBlocksPlaced"}) {
    EXPECT_EQ(continued[key], played[key]) << key;
  }
  ASSERT_EQ(continued["hand"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(continued["hand"][i]["variant"], played["hand"][i]["variant"]) << i;
    EXPECT_EQ(continued["hand"][i]["placed"], played["hand"][i]["placed"]) << i;
  }
  EXPECT_EQ(continued["numOfDeaths"], 0);
}

// After the game over of test::GameOverScript (score 10), a button of the panel is clicked at 2.8 s.
TEST(ScreensGameOver, RestartAndHomeStartANewGame) {
  struct Case {
    const char* button;
    bool home;
  };
  for (const Case& c : {Case{"restartButton", false}, Case{"homeButton", true}}) {
    SCOPED_TRACE(c.button);
    const RunResult run =
        SeedFive().Play(test::GameOverScript() + "2.7 dump over\n2.8 click " + c.button + "\n2.9 dump after\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json& over = run.At("over");
    ASSERT_EQ(over["screens"]["gameOver"], true) << "set-up";
    ASSERT_EQ(over["score"], 10) << "set-up";

    const json& after = run.At("after");
    EXPECT_EQ(after["screens"]["gameOver"], false);
    EXPECT_EQ(after["screens"]["home"], c.home);
    EXPECT_EQ(after["score"], 0);
    EXPECT_EQ(after["scoreText"], "0");
    EXPECT_EQ(test::BoardOf(after), test::kEmptyBoard);
    EXPECT_EQ(after["numOfDeaths"], 1);
    ASSERT_NO_FATAL_FAILURE(ExpectFreshHand(after));

    const std::vector<json> music = SoundsOf(after, "Bgm");
    ASSERT_EQ(music.size(), c.home ? 1u : 0u);
    if (c.home) {
      // The game-over sound still plays on its source; the music takes the first idle one.
      const std::vector<json> end = SoundsOf(after, "gameOverSFX");
      ASSERT_EQ(end.size(), 1u);
      EXPECT_NE(music[0]["source"], end[0]["source"]);
      EXPECT_EQ(music[0]["source"], test::FirstIdleSource(after, 2.8 - 1e-9));
    }
  }
}

}  // namespace
}  // namespace tarvix
