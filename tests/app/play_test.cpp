// Play end to end: picking up, the preview, dropping, line clearing and
// scoring, dealing, and the end of a game. Times are on the runner's virtual
// clock; test::Carry makes a drop happen in a known frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.h"

namespace tarvix {
namespace {

using test::Carry;
using test::Cells;
using test::HandBlockPosition;
using test::json;
using test::MarkersOf;
using test::RunResult;
using test::Scenario;
using test::SoundsOf;

constexpr double kFrame = 1.0 / 60.0;

using test::kBarVariant;
using test::kLVariant;
using test::kUnitVariant;

Scenario SeedFive() {
  Scenario s;
  s.seed = test::kSeedWithSingleUnit;
  return s;
}

std::vector<double> Times(const std::vector<json>& sounds) {
  std::vector<double> times;
  for (const json& s : sounds) times.push_back(s.at("time").get<double>());
  return times;
}

TEST(PlayPickUp, ATapGrowsTheBlockAndTheReleaseSendsItBackToItsSlot) {
  const test::Point l = HandBlockPosition(1, kLVariant);
  const std::string at = " " + test::Num(l.x) + " " + test::Num(l.y) + "\n";
  const RunResult run = SeedFive().Play("0.1 click playButton\n"
                                        "0.5 down" + at +
                                        "0.55 dump growing\n"
                                        "0.65 dump grown\n"
                                        "0.8 up" + at +
                                        "0.9 dump released\n"
                                        "1.0 dump returned\n"
                                        "1.5 down" + at +  // it is back under the same point
                                        "1.55 dump again\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.state));

  const json& growing = run.At("growing")["hand"][1];
  EXPECT_GT(growing["holderScale"], 0.55);
  EXPECT_LT(growing["holderScale"], 1.0);
  EXPECT_EQ(growing["draggable"], false) << "not before 0.1 s";
  const json& grown = run.At("grown")["hand"][1];
  EXPECT_EQ(grown["holderScale"], 1.0);
  EXPECT_EQ(grown["draggable"], true);
  EXPECT_EQ(run.At("released")["hand"][1]["holderScale"], 1.0) << "the release check waits 0.15 s";
  const json& returned = run.At("returned")["hand"][1];
  EXPECT_EQ(returned["holderScale"], 0.55);
  EXPECT_EQ(returned["draggable"], false);
  EXPECT_EQ(returned["placed"], false);

  EXPECT_EQ(Times(SoundsOf(run.state, "pickingSFX")), (std::vector<double>{0.5, 1.5}));
  const std::vector<double> incorrect = Times(SoundsOf(run.state, "incorrectPlacementSFX"));
  ASSERT_EQ(incorrect.size(), 1u);
  EXPECT_NEAR(incorrect[0], 0.8 + 0.15, kFrame);
  // A tap is no drop: nothing lands, nothing is scored, no search runs.
  EXPECT_TRUE(SoundsOf(run.state, "placingSFX").empty());
  EXPECT_TRUE(test::LogTimes(run.state, "Check is Over").empty());
  EXPECT_EQ(test::BoardOf(run.state), test::kEmptyBoard);
}

// The preview: while a block is dragged, every free cell under one of its units
// shows its marker, whether the whole block fits or not.
TEST(PlayPickUp, MarkersShowTheFreeCellsUnderTheDraggedBlock) {
  const test::Point l = HandBlockPosition(1, kLVariant);
  // The pointer is 2 below the block's own position; units at (0,0) (1,0) (0,1).
  const RunResult run = SeedFive().Play("0.1 click playButton\n"
                                        "0.2 fill 6 5 1 1\n"
                                        "0.5 down " + test::Num(l.x) + " " + test::Num(l.y) + "\n"
                                        "0.52 move 5 3\n"
                                        "0.55 dump early\n"      // not yet following
                                        "0.7 move 5 3\n"
                                        "0.75 dump over\n"       // (5,5) (6,5)# (5,6)
                                        "0.8 move 9 5\n"
                                        "0.85 dump edge\n"       // (9,7) (10,7) (9,8)
                                        "0.9 move 5 -5\n"
                                        "0.95 dump off\n"        // (5,-3) (6,-3) (5,-2)
                                        "1.0 move 5 3\n"
                                        "1.05 dump back\n"
                                        "1.1 up 5 3\n"
                                        "1.15 dump dropped\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.state));

  EXPECT_EQ(MarkersOf(run.At("early")), Cells{});
  EXPECT_EQ(MarkersOf(run.At("over")), (Cells{{5, 5}, {5, 6}})) << "the occupied cell (6,5) shows none";
  EXPECT_EQ(MarkersOf(run.At("edge")), (Cells{{9, 7}, {9, 8}})) << "the cells the block would hang over";
  EXPECT_EQ(MarkersOf(run.At("off")), Cells{});
  EXPECT_EQ(MarkersOf(run.At("back")), (Cells{{5, 5}, {5, 6}}));
  EXPECT_EQ(MarkersOf(run.At("dropped")), Cells{}) << "a drop hides every marker";
  EXPECT_EQ(run.At("dropped")["hand"][1]["placed"], false) << "(6,5) is occupied";
}

// Drops that do not fit still run the whole end of a drop: the scan, the
// labels, the score text, the markers and the game-over search.
TEST(PlayDrop, ADropThatDoesNotFitReturnsTheBlockAndStillEndsTheDrop) {
  struct Case {
    const char* name;
    const char* setUp;
    int cx, cy;  // cell under the L's own position
  };
  const Case cases[] = {
      {"one unit over an occupied cell", "0.2 fill 5 6 1 1\n", 5, 5},
      {"hanging over the right edge", "", 9, 5},
      {"hanging over the top edge", "", 4, 9},
      {"below the board", "", 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = SeedFive().Play(std::string("0.1 click playButton\n") + c.setUp +
                                          Carry(0.5, HandBlockPosition(1, kLVariant), c.cx, c.cy) +  // drop at 0.8
                                          "0.75 dump dragging\n"
                                          "0.85 dump dropped\n"
                                          "1.0 dump returned\n"
                                          "1.5 dump end\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.state));
    const std::vector<std::string> board = test::BoardOf(run.At("dragging"));
    ASSERT_FALSE(MarkersOf(run.At("dragging")).empty()) << "set-up: a unit is over a free cell";

    const json& dropped = run.At("dropped");
    EXPECT_EQ(dropped["hand"][1]["placed"], false);
    EXPECT_EQ(test::BoardOf(dropped), board) << "nothing lands";
    EXPECT_EQ(dropped["countDigit"], "0");
    EXPECT_EQ(dropped["scoreText"], "0");
    EXPECT_EQ(dropped["score"], 0);
    EXPECT_EQ(dropped["combo"], false);
    EXPECT_EQ(MarkersOf(dropped), Cells{});
    EXPECT_EQ(dropped["hand"][1]["holderScale"], 1.0) << "returns only 0.15 s after the release";
    EXPECT_EQ(run.At("returned")["hand"][1]["holderScale"], 0.55);

    const json& end = run.At("end");
    EXPECT_TRUE(SoundsOf(end, "placingSFX").empty());
    const std::vector<double> incorrect = Times(SoundsOf(end, "incorrectPlacementSFX"));
    ASSERT_EQ(incorrect.size(), 1u);
    EXPECT_NEAR(incorrect[0], 0.95, kFrame);
    EXPECT_EQ(end["numberOfBlocksPlaced"], 0);
    EXPECT_EQ(end["blocksCount"], 3);
    const std::vector<double> searches = test::LogTimes(end, "Check is Over");
    ASSERT_EQ(searches.size(), 1u) << "the search starts after every drop";
    EXPECT_NEAR(searches[0], 1.3, kFrame);
    EXPECT_EQ(end["screens"]["gameOver"], false);
  }
}

// Fills every cell of the chosen lines through the dropped block's cells but
// those cells: the drop completes exactly those lines. A drop of n lines scores
// n x n x points and clears each line, so the board ends empty.
TEST(PlayDrop, ScoresTheSquareOfTheLinesItCompletesAndClearsThem) {
  struct Case {
    std::uint64_t seed;
    int slot;
    bool rows, columns;  // complete the rows / the columns the block lies in
  };
  const Case cases[] = {
      {5, 0, true, false},   // one unit: its row
      {5, 0, true, true},    // one unit: its row and its column
      {5, 1, false, true},   // L: two columns
      {5, 2, true, true},    // bar of three: three rows and a column
      {18, 0, true, false},  // 2 x 2 square: two rows
      {12, 2, true, true},   // bar of five: a row and five columns
      {7, 1, true, true},    // 3 x 3 square: three rows and three columns
  };
  constexpr int kX = 2, kY = 3;  // the block's own position goes over this cell
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.seed = c.seed;
    const json entry = scenario.Hand().at(c.slot);
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", slot " << c.slot << ": " << entry);
    const Cells block = test::UnitCells(entry, kX, kY);
    std::set<int> rows, columns;
    for (const auto& [x, y] : block) {
      if (c.rows) rows.insert(y);
      if (c.columns) columns.insert(x);
    }
    Cells fill;
    for (int i = 0; i < 10; ++i) {
      for (int y : rows) fill.insert({i, y});
      for (int x : columns) fill.insert({x, i});
    }
    for (const auto& cell : block) fill.erase(cell);
    const int lines = static_cast<int>(rows.size() + columns.size());

    const RunResult run = scenario.Play("0.1 click playButton\n" + test::FillCells(0.2, fill) +
                                        Carry(0.5, HandBlockPosition(c.slot, entry["variant"]), kX, kY) +
                                        "0.85 dump dropped\n"
                                        "2.5 dump end\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json& dropped = run.At("dropped");
    ASSERT_EQ(dropped["hand"][c.slot]["placed"], true);
    EXPECT_EQ(dropped["score"], lines * lines * 10);
    EXPECT_NE(dropped["scoreText"], std::to_string(lines * lines * 10)) << "the label counts up over 0.3 s";
    EXPECT_EQ(dropped["countDigit"], std::to_string(lines));
    EXPECT_EQ(dropped["combo"], lines >= 2);
    const std::vector<double> completed = Times(SoundsOf(dropped, "rowCompletedSFX"));
    EXPECT_EQ(completed, std::vector<double>(static_cast<std::size_t>(lines), 0.8)) << "one sound per line, at once";

    const json& end = run.At("end");
    EXPECT_EQ(test::BoardOf(end), test::kEmptyBoard) << "crossing cells included";
    EXPECT_EQ(end["score"], lines * lines * 10);
    EXPECT_EQ(end["scoreText"], std::to_string(lines * lines * 10));
    EXPECT_EQ(end["combo"], false);
  }
}

// A unit at (0,5) completes row 5 and column 0 at 0.8 s. The row clears left
// to right and the column top down, a cell every 0.025 s of game time (two
// frames); the combo display shows for one second.
TEST(PlayDrop, ARowAndAColumnClearCellByCellAndShowTheComboForASecond) {
  const RunResult run = SeedFive().Play("0.1 click playButton\n"
                                        "0.2 fill 1 5 9 1\n"
                                        "0.2 fill 0 0 1 5\n"
                                        "0.2 fill 0 6 1 4\n" +
                                        Carry(0.5, HandBlockPosition(0, kUnitVariant), 0, 5) +
                                        "0.9 dump d10\n"     // 0.1 s after the drop
                                        "1.05 dump d25\n"
                                        "1.2 dump d40\n"
                                        "1.75 dump d95\n"
                                        "1.85 dump d105\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.state));

  EXPECT_EQ(test::BoardOf(run.At("d10")), (test::Rows{"..........",
                                                      "..........",
                                                      "#.........",
                                                      "#.........",
                                                      "..########",  // row 5
                                                      "#.........",
                                                      "#.........",
                                                      "#.........",
                                                      "#.........",
                                                      "#........."}));
  EXPECT_EQ(test::OccupiedCells(run.At("d25")), 6) << "three cells of each line are left";
  EXPECT_EQ(test::BoardOf(run.At("d40")), test::kEmptyBoard);
  EXPECT_FALSE(test::IsOccupied(run.At("d40"), 0, 5)) << "the crossing cell ends free";

  EXPECT_EQ(run.At("d10")["combo"], true);
  EXPECT_EQ(run.At("d95")["combo"], true);
  EXPECT_EQ(run.At("d105")["combo"], false);
  EXPECT_EQ(run.state["score"], 40);
  EXPECT_EQ(Times(SoundsOf(run.state, "rowCompletedSFX")), (std::vector<double>{0.8, 0.8}));
}

TEST(PlayDeal, TheThirdBlockToLandDealsTheNextHandAtOnce) {
  const RunResult run = SeedFive().Play("0.1 click playButton\n" +
                                        Carry(0.5, HandBlockPosition(0, kUnitVariant), 0, 0) +
                                        Carry(1.5, HandBlockPosition(1, kLVariant), 5, 0) +
                                        "2.4 dump two\n" +
                                        Carry(2.5, HandBlockPosition(2, kBarVariant), 0, 5) +  // lands at 2.8
                                        "2.8 dump before\n"
                                        "2.85 dump dealt\n"
                                        "3.5 dump end\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const json& two = run.At("two");
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(two));
  EXPECT_EQ(two["blocksCount"], 1);
  EXPECT_EQ(two["hand"][0]["placed"], true);
  EXPECT_EQ(two["hand"][1]["placed"], true);
  EXPECT_EQ(two["hand"][2]["placed"], false);
  EXPECT_EQ(run.At("before")["blocksCount"], 1);

  const json& dealt = run.At("dealt");
  EXPECT_EQ(dealt["blocksCount"], 3);
  EXPECT_EQ(dealt["blocksSpawned"], true);
  EXPECT_EQ(dealt["numberOfBlocksPlaced"], 3);
  ASSERT_EQ(dealt["hand"].size(), 3u);
  std::set<int> variants, colours;
  for (const json& entry : dealt["hand"]) {
    ASSERT_TRUE(entry.is_object());
    EXPECT_EQ(entry["placed"], false);
    EXPECT_EQ(entry["holderScale"], 0.55);
    variants.insert(entry["variant"].get<int>());
    colours.insert(entry["colour"].get<int>());
  }
  EXPECT_EQ(variants.size(), 3u);
  EXPECT_EQ(colours.size(), 3u);
  EXPECT_EQ(test::OccupiedCells(dealt), 1 + 3 + 3) << "the landed blocks stay on the board";

  const json& end = run.state;
  EXPECT_EQ(test::LogTimes(end, "Check is Over").size(), 3u);
  EXPECT_EQ(end["screens"]["gameOver"], false);
}

TEST(PlayGameOver, WhenNoBlockOfTheHandFitsTheGameEndsHalfASecondAfterTheDrop) {
  constexpr double kEnd = test::kGameOverTime;
  const RunResult run = SeedFive().Play(test::GameOverScript() + "2.45 dump before\n2.55 dump after\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.At("before")));
  const json& before = run.At("before");
  ASSERT_EQ(before["numberOfBlocksPlaced"], 2) << "set-up";
  ASSERT_EQ(before["score"], 10) << "set-up";
  EXPECT_EQ(before["screens"]["gameOver"], false);
  EXPECT_EQ(test::OccupiedCells(before), 100 - 10) << "only the diagonal is free";

  const json& after = run.At("after");
  EXPECT_EQ(after["screens"]["gameOver"], true);
  EXPECT_EQ(after["hand"], (json{nullptr, nullptr, nullptr})) << "every block is removed";
  EXPECT_EQ(test::BoardOf(after), test::kEmptyBoard);
  EXPECT_EQ(after["numOfDeaths"], 1);
  EXPECT_EQ(after["numberOfBlocksPlaced"], 0);
  EXPECT_EQ(Times(SoundsOf(after, "gameOverSFX")), (std::vector<double>{kEnd}));
  const std::vector<double> searches = test::LogTimes(after, "Check is Over");
  ASSERT_FALSE(searches.empty());
  EXPECT_EQ(searches.back(), kEnd);
}

// A block that did not land may be dropped again. Each drop must count only
// the lines that are full at that drop.
TEST(PlayDrop, ALaterDropDoesNotClearLinesAnEarlierDropAlreadyCleared) {
  const test::Point bar = HandBlockPosition(2, kBarVariant);
  const RunResult run = SeedFive().Play("0.1 click playButton\n"
                                        "0.2 fill 0 0 10 1\n"  // row 0 is full
                                        "0.2 fill 5 5 1 1\n" +
                                        Carry(0.5, bar, 5, 5) +  // does not fit; clears row 0
                                        "1.4 dump first\n" +
                                        Carry(1.5, HandBlockPosition(1, kLVariant), 0, 0) +  // (0,0) (1,0) (0,1)
                                        "2.4 dump landed\n" +
                                        Carry(2.5, bar, 5, 5) +  // does not fit; no line is full
                                        "3.5 dump second\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NO_FATAL_FAILURE(test::CheckSeedFiveHand(run.state));
  const json& first = run.At("first");
  ASSERT_EQ(first["score"], 10) << "a drop that does not fit still clears the full row";
  ASSERT_EQ(test::OccupiedCells(first), 1);
  const json& landed = run.At("landed");
  ASSERT_EQ(landed["hand"][1]["placed"], true);
  ASSERT_EQ(test::OccupiedCells(landed), 4);

  const json& second = run.At("second");
  EXPECT_EQ(second["score"], 10);
  EXPECT_EQ(second["countDigit"], "0");
  EXPECT_EQ(SoundsOf(second, "rowCompletedSFX").size(), 1u);
  EXPECT_EQ(test::BoardOf(second), test::BoardOf(landed)) << "the L in row 0 stays";
}

// The game-over search half a second after a drop tries the hand blocks on the
// board; a block the player holds still meanwhile must keep its size, and land
// with a unit on each cell under it.
// The search leaves a block the player holds at hand size under the pointer; held
// still and released, it still lands whole at full size.
TEST(PlayDrop, ABlockHeldStillDuringTheSearchLandsWholeAtFullSize) {
  Scenario scenario;
  scenario.seed = 12;  // slot 0: bar of three across; slot 1: bar of four upright
  const json hand = scenario.Hand();
  ASSERT_EQ(hand.at(0)["variant"], 2) << "the scenario was written for seed 12's hand";
  ASSERT_EQ(hand.at(1)["variant"], 7) << "the scenario was written for seed 12's hand";
  const test::Point upright = HandBlockPosition(1, 7);
  const RunResult run = scenario.Play("0.1 click playButton\n" +
                                      Carry(0.2, HandBlockPosition(0, 2), 1, 0) +  // drop at 0.5, search at 1.0
                                      "0.6 down " + test::Num(upright.x) + " " + test::Num(upright.y) + "\n"
                                      "0.8 move 5 1\n"   // own position over (5,3)
                                      "0.95 dump held\n"
                                      "1.1 dump searched\n"
                                      "1.2 up 5 1\n"
                                      "1.5 dump landed\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(test::LogTimes(run.state, "Check is Over"), (std::vector<double>{1.0})) << "set-up";
  EXPECT_EQ(run.At("held")["hand"][1]["holderScale"], 1.0);
  EXPECT_EQ(run.At("searched")["hand"][1]["holderScale"], 0.55);
  const json& landed = run.At("landed");
  ASSERT_EQ(landed["hand"][1]["placed"], true);
  EXPECT_EQ(landed["hand"][1]["holderScale"], 1.0);
  EXPECT_EQ(test::OccupiedCells(landed), 3 + 4);
  for (int y = 2; y <= 5; ++y) EXPECT_TRUE(test::IsOccupied(landed, 5, y)) << "(5, " << y << ")";
}

}  // namespace
}  // namespace tarvix
