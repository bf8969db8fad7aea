// The hint: the placement it shows lands when played, and takes a line when
// one can be taken.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controller/game_record/hint.h"

namespace tarvix::record {
namespace {

using Rows = std::vector<std::string>;  // row 9 first, '#' occupied

// The strings are listed from the top down while y counts up from the bottom, so y = 0 reads the
// last string. Needs kBoardSize rows of kBoardSize characters, since the indexing is unchecked.
BoardState BoardOf(const Rows& rows) {
  BoardState board;
  for (int y = 0; y < kBoardSize; ++y) {
    for (int x = 0; x < kBoardSize; ++x) {
      if (rows[static_cast<std::size_t>(kBoardSize - 1 - y)][static_cast<std::size_t>(x)] == '#') board.Occupy(x, y, 1);
    }
  }
  return board;
}

Shape ShapeOf(std::vector<Cell> cells) { return Shape(cells); }

TEST(Hint, ThePlacementShownLandsWhenPlayed) {
  const Shape bar3 = ShapeOf({{0, 0}, {1, 0}, {2, 0}});
  const Shape square = ShapeOf({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  const Shape ell = ShapeOf({{0, 0}, {0, 1}, {0, 2}, {1, 0}});
  struct Case {
    const char* name;
    Rows rows;
    // An empty slot is nullopt and keeps its position, because the hint names its block by index
    // into this list.
    std::vector<std::optional<Shape>> hand;
    int lines;  // the hint's drop clears this many
  };
  // In the last case row 1 lacks columns 1 and 2, and row 2 lacks column 1. The three-cell block
  // placed at (1, 1) fills all three gaps, which completes two rows and two columns.
  const std::vector<Case> cases = {
      {"an empty board", Rows(10, ".........."), {bar3, square, ell}, 0},
      {"a row short of three cells, the bar in the last slot",
       {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
        "..........", "..........", "###...####"},
       {square, std::nullopt, bar3},
       1},
      {"only one block fits, in one place",
       {"#########.", "########.#", "#######.##", "######.###", "#####.####", "####.#####", "###.######",
        "#.########", "#..#######", ".########."},
       {square, bar3, ShapeOf({{0, 0}, {1, 0}, {0, 1}})},
       4},  // rows 1 and 2, columns 1 and 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardState board = BoardOf(c.rows);
    const std::optional<Hint> hint = ChooseHint(board, c.hand);
    ASSERT_TRUE(hint);
    const Shape& shape = *c.hand.at(static_cast<std::size_t>(hint->slot));
    ASSERT_TRUE(IsOnBoard(hint->cell.x, hint->cell.y));
    // The landing cells must be taken before the drop below, which changes the board; a common bit
    // means the hinted cell is one of them.
    EXPECT_NE(LandingCells(board, shape) & CellMask(hint->cell.x, hint->cell.y), BoardMask{0});
    EXPECT_EQ(PlaceAndClear(board, shape, hint->cell.x, hint->cell.y), c.lines);
  }
}

TEST(Hint, NoneWhenNothingFitsAndTheDumpsShape) {
  // With no cell free, even the single-cell block has nowhere to go, and the two empty slots must
  // be passed over.
  const BoardState full = BoardOf(Rows(10, "##########"));
  const std::vector<std::optional<Shape>> hand = {ShapeOf({{0, 0}}), std::nullopt, std::nullopt};
  EXPECT_EQ(ChooseHint(full, hand), std::nullopt);
  EXPECT_EQ(HintDump({2, {3, 7}}), R"({"slot":2,"cell":[3,7]})");
}

}  // namespace
}  // namespace tarvix::record
