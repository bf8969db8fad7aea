// The board rules on BoardState: cells of positions, the fit test, occupying,
// full lines, shapes tested by shifts, and the placements the bot and the hint use.
#include "board/board_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix {
namespace {

using platform::Vec3;
using Rows = std::array<std::string_view, kBoardSize>;

// Ten strings, row 9 first; character x of a string is column x: '#' occupied.
BoardState BoardOf(const Rows& rows) {
  // Every cell is set below, so the picture alone decides which cells are occupied.
  BoardState b;
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      // String 0 is the top row, so y is flipped: cell (0, 9) is read from the first character of
      // the first string, and (1, 0) from the second character of the last.
      b.SetFree(x, y, rows[static_cast<std::size_t>(kBoardSize - 1 - y)][static_cast<std::size_t>(x)] != '#');
    }
  }
  return b;
}

// Draws a mask in the layout that BoardOf reads, top row first. Tests compare these pictures
// instead of the masks, so that a failure shows which cells differ.
std::string Picture(BoardMask m) {
  std::string s;
  for (int y = kBoardSize - 1; y >= 0; --y) {
    for (int x = 0; x < kBoardSize; ++x) s += (m & CellMask(x, y)) ? '#' : '.';
    s += '\n';
  }
  return s;
}

constexpr Rows kEmpty = {"..........", "..........", "..........", "..........", "..........",
                         "..........", "..........", "..........", "..........", ".........."};
constexpr Rows kFull = {"##########", "##########", "##########", "##########", "##########",
                        "##########", "##########", "##########", "##########", "##########"};
// Occupied: (0,9), (5,5), (1,0). (0,1) is free, so a swapped x/y shows up.
constexpr Rows kSparse = {"#.........", "..........", "..........", "..........", ".....#....",
                          "..........", "..........", "..........", "..........", ".#........"};
// Occupied where x + y is odd, which leaves 50 free cells. No two of them share a side, though
// diagonal neighbours are both free, so a single unit or a diagonal pair can land here but a
// straight bar cannot.
constexpr Rows kChecker = {"#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#.",
                           ".#.#.#.#.#", "#.#.#.#.#.", ".#.#.#.#.#", "#.#.#.#.#.", ".#.#.#.#.#"};
// Only the border is free: shapes that need an edge column or row.
constexpr Rows kRing = {"..........", ".########.", ".########.", ".########.", ".########.",
                        ".########.", ".########.", ".########.", ".########.", ".........."};

TEST(BoardStateCell, RoundsEachAxisHalfToEvenAndChecksBounds) {
  struct Case {
    Vec3 position;
    Cell cell;
    bool onBoard;
  };
  const Case cases[] = {
      {{8.5f, 0.0f, 0.0f}, {8, 0}, true},    {{9.5f, 0.0f, 0.0f}, {10, 0}, false},
      {{-0.5f, 0.0f, 0.0f}, {0, 0}, true},   {{-0.6f, 0.0f, 0.0f}, {-1, 0}, false},
      {{0.0f, 9.5f, 0.0f}, {0, 10}, false},  {{0.0f, -0.5f, 0.0f}, {0, 0}, true},
      {{0.0f, -0.6f, 0.0f}, {0, -1}, false}, {{2.5f, 3.5f, 0.0f}, {2, 4}, true},
      {{3.5f, 2.5f, 0.0f}, {4, 2}, true},    {{4.4f, 4.6f, 0.0f}, {4, 5}, true},
      {{9.49f, 9.49f, 0.0f}, {9, 9}, true},  {{1.0f, 2.0f, 7.6f}, {1, 2}, true},  // depth plays no part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position (" << c.position.x << ", " << c.position.y << ")");
    EXPECT_EQ(CellOf(c.position), c.cell);
    // The bounds are tested on the expected cell, not on the result of CellOf, so a rounding
    // mistake does not also show up as a bounds failure.
    EXPECT_EQ(IsOnBoard(c.cell.x, c.cell.y), c.onBoard);
  }
}

// Fits asks for as many units over free cells as the block has units; it does not ask for
// different cells. (3, 3) and (3.2, 2.9) both round to (3, 3), count 2 of 2 and fit. The shape
// test further down has to agree on this too.
TEST(BoardStateFit, CountsFreeOnBoardUnitsAndFitsOnlyWhenAllAre) {
  struct Case {
    const char* name;
    std::vector<Vec3> units;
    int freeCount;
    bool fits;
  };
  const Case cases[] = {
      {"no units: 0 == 0", {}, 0, true},
      {"all over free cells", {{2, 2, 0}, {3, 2, 0}, {4, 2, 0}}, 3, true},
      {"column 0 row 1 is free", {{0, 1, 0}}, 1, true},
      {"column 1 row 0 is occupied", {{1, 0, 0}}, 0, false},
      {"one unit over an occupied cell adds nothing", {{4, 5, 0}, {5, 5, 0}, {6, 5, 0}}, 2, false},
      {"one unit past the right edge", {{8, 4, 0}, {9, 4, 0}, {9.5f, 4, 0}}, 2, false},
      {"one unit past the top edge", {{3, 9, 0}, {3, 10, 0}}, 1, false},
      {"one unit left of the board", {{-0.6f, 3, 0}, {0, 3, 0}}, 1, false},
      {"one unit below the board", {{7, 0, 0}, {7, -1, 0}}, 1, false},
      {"every unit far off the board", {{100, 3, 0}, {-50, -50, 0}}, 0, false},
      {"two units over one free cell each count", {{3, 3, 0}, {3.2f, 2.9f, 0}}, 2, true},
      {"two units over one occupied cell", {{5, 5, 0}, {5, 5, 0}}, 0, false},
  };
  const BoardState b = BoardOf(kSparse);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountFreeUnitCells(b, c.units), c.freeCount);
    EXPECT_EQ(Fits(b, c.units), c.fits);
  }
  // On a full board a single unit finds no free cell, while a block without units still has none
  // missing.
  const BoardState full = BoardOf(kFull);
  EXPECT_FALSE(Fits(full, std::vector<Vec3>{{4, 4, 0}}));
  EXPECT_TRUE(Fits(full, std::vector<Vec3>{}));
}

// CellsUnder gets no board, so it can drop only the units outside the bounds and cannot tell free
// cells from occupied ones: (1, 0) is listed although kSparse has it occupied. The six positions
// give four cells, with (5.5, 5.4) rounded to (6, 5).
TEST(BoardStateCellsUnder, ListsOnBoardCellsInUnitOrder) {
  const std::vector<Vec3> units = {{9, 9, 0}, {10, 3, 0}, {1, 0, 0}, {0.4f, 0, 0}, {2, -1, 0}, {5.5f, 5.4f, 0}};
  const std::vector<Cell> expected = {{9, 9}, {1, 0}, {0, 0}, {6, 5}};
  EXPECT_EQ(CellsUnder(units), expected);
  EXPECT_TRUE(CellsUnder(std::vector<Vec3>{{-1, 4, 0}, {4, 10, 0}}).empty());
}

TEST(BoardStateOccupy, MarksCellsInTheirColourAndFreeingForgetsIt) {
  BoardState b = BoardOf(kSparse);
  const std::vector<Cell> cells = {{3, 7}, {4, 7}, {0, 0}};
  Occupy(b, cells, 3);
  for (const Cell& c : cells) {
    EXPECT_FALSE(b.IsFree(c.x, c.y));
    EXPECT_EQ(b.ColourAt(c.x, c.y), 3);
  }
  // All three cells were free in kSparse, so the total must rise from 3 to 6. A smaller total
  // would mean that a cell was missed or an old one lost.
  EXPECT_EQ(CountCells(b.Occupied()), 3 + 3);
  EXPECT_FALSE(Fits(b, std::vector<Vec3>{{3, 7, 0}, {4, 7, 0}}));
  // Row 7 holds two of the three new cells, and (0, 0) lies outside it. Freeing must reset the
  // colour as well as the occupancy, so a freed cell reports colour 0 again.
  b.Free(RowMask(7));
  EXPECT_TRUE(b.IsFree(3, 7));
  EXPECT_EQ(b.ColourAt(3, 7), 0);
  EXPECT_EQ(b.ColourAt(0, 0), 3) << "cells outside the mask keep theirs";
  b.FreeAll();
  EXPECT_EQ(b, BoardState());
}

TEST(BoardStateFullLines, FindsFullColumnsAndRowsAscending) {
  struct Case {
    const char* name;
    Rows rows;
    std::vector<int> columns;
    std::vector<int> fullRows;
  };
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Case cases[] = {
      // Column 0's only free cell is in row 9 and column 9's in row 0, which are
      // also the only free cells of rows 9 and 0: each edge is checked.
      {"columns 2 and 7 full; every other column and every row misses a cell",
       {".#########", "#.########", "########.#", "#####.####", "###.######", "######.###", "#.########",
        "#####.####", "####.#####", "#########."},
       {2, 7},
       {}},
      {"full row 0 and full column 9 share a cell; row 9 misses one cell",
       {"########.#", ".........#", ".........#", ".........#", ".........#", ".........#", ".........#",
        ".........#", ".........#", "##########"},
       {9},
       {0}},
      {"full board except (5, 5)",
       {"##########", "##########", "##########", "##########", "#####.####", "##########", "##########",
        "##########", "##########", "##########"},
       {0, 1, 2, 3, 4, 6, 7, 8, 9},
       {0, 1, 2, 3, 4, 6, 7, 8, 9}},
      {"full board", kFull, all, all},
      {"empty board", kEmpty, {}, {}},
      {"checkerboard", kChecker, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardState b = BoardOf(c.rows);
    EXPECT_EQ(FindFullColumns(b), c.columns);
    EXPECT_EQ(FindFullRows(b), c.fullRows);
    // Builds the expected cells from the two lists by OR, so a crossing is included once: row 0
    // and column 9 together make 19 cells, not 20. This ties FullLineCells to the same answer as
    // the two searches.
    BoardMask lines = 0;
    for (int x : c.columns) lines |= ColumnMask(x);
    for (int y : c.fullRows) lines |= RowMask(y);
    EXPECT_EQ(Picture(FullLineCells(b)), Picture(lines));
  }
}

// The shape test by shifts must agree with the per-position fit rule at every own
// position of the board, for shapes at the edges, off the board and overlapping.
TEST(BoardStateShape, LandsExactlyWhereThePositionRuleFits) {
  // Offsets are relative to the block's own position, which need not be covered by a unit and need
  // not be the lowest or leftmost cell.
  struct ShapeCase {
    const char* name;
    std::vector<Cell> offsets;
  };
  // On the empty board the offsets (2, 3) and (3, 3) allow own positions 0 to 6 on both axes, and
  // the units at -4 need x and y of at least 4. The bar of ten lands only at x = 0. Offsets 0 and
  // 10 can never both be on the board, so a shift that wrapped into the next column or row would
  // show up here.
  const ShapeCase shapes[] = {
      {"one unit", {{0, 0}}},
      {"bar of five across", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {"bar of five upright", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      {"square of three", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {"corner, own position off its lowest-left", {{0, 0}, {-1, 0}, {0, -1}}},
      {"own position on no unit", {{2, 3}, {3, 3}}},
      {"units left and below the own position", {{-4, -4}, {-3, -4}}},
      {"bar as long as the board", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
      {"longer than the board", {{0, 0}, {10, 0}}},
      {"taller than the board", {{0, -5}, {0, 5}}},
      {"far off", {{40, 0}}},
      {"two units on one offset", {{0, 0}, {0, 0}, {1, 1}}},
      {"diagonal pair", {{0, 0}, {1, 1}}},
  };
  const std::pair<const char*, Rows> boards[] = {
      {"empty", kEmpty}, {"full", kFull}, {"sparse", kSparse}, {"checkerboard", kChecker}, {"ring", kRing}};
  for (const auto& [boardName, rows] : boards) {
    const BoardState b = BoardOf(rows);
    for (const ShapeCase& s : shapes) {
      SCOPED_TRACE(testing::Message() << s.name << " on the " << boardName << " board");
      // The slow reference answer: each own position is tried by moving all offsets there and
      // asking Fits.
      BoardMask expected = 0;
      for (int x = 0; x < kBoardSize; ++x) {
        for (int y = 0; y < kBoardSize; ++y) {
          std::vector<Vec3> positions;
          for (const Cell& o : s.offsets) positions.push_back({float(x + o.x), float(y + o.y), 0.0f});
          // The bit marks the own position, not the cells the units cover. Own positions off the
          // board are not tried, even where the units themselves would be on it: (2, 3) and (3, 3)
          // moved by (-1, 0) is such a case.
          if (Fits(b, positions)) expected |= CellMask(x, y);
        }
      }
      const Shape shape(s.offsets);
      EXPECT_EQ(Picture(LandingCells(b, shape)), Picture(expected));
      EXPECT_EQ(AnyFit(b, std::span<const Shape>(&shape, 1)), expected != 0);
    }
  }
}

// AnyFit needs one shape that lands somewhere. With no shapes there is nothing to land, so the
// answer is false, whereas one shape without units makes it true even on a full board. An empty
// hand and a hand holding an empty block must not be confused.
TEST(BoardStateShape, AnyFitOnTheEmptyAndTheFullBoard) {
  const std::vector<Shape> hand = {Shape(std::vector<Cell>{{0, 0}, {1, 0}}), Shape(std::vector<Cell>{{0, 0}})};
  EXPECT_TRUE(AnyFit(BoardOf(kEmpty), hand));
  EXPECT_FALSE(AnyFit(BoardOf(kFull), hand));
  EXPECT_FALSE(AnyFit(BoardOf(kEmpty), {})) << "an empty hand fits nowhere";
  EXPECT_TRUE(AnyFit(BoardOf(kFull), std::vector<Shape>{Shape()})) << "a block of no units lands anywhere";
}

// All full lines must be found before a cell is freed. In the crossing case the unit at (0, 0)
// completes row 0 and column 0; clearing the row first would leave a hole in the column, giving 1
// line instead of 2 and a column left standing. In the single row case, (0, 1) lies outside the
// full row and has to survive.
TEST(BoardStatePlaceAndClear, ClearsEveryFullRowAndColumnOnce) {
  struct Case {
    const char* name;
    Rows rows;
    std::vector<Cell> shape;
    Cell at;
    int lines;
    Rows after;
  };
  const Case cases[] = {
      {"nothing full", kEmpty, {{0, 0}, {1, 0}}, {4, 4}, 0,
       {"..........", "..........", "..........", "..........", "..........", "....##....", "..........",
        "..........", "..........", ".........."}},
      {"a row", {"..........", "..........", "..........", "..........", "..........", "..........",
                 "..........", "..........", "#.........", "####...###"},
       {{0, 0}, {1, 0}, {2, 0}}, {4, 0}, 1,
       {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
        "..........", "#.........", ".........."}},
      {"a row and a column crossing at the block",
       {"#.........", "#.........", "#.........", "#.........", "#.........", "#.........", "#.........",
        "#.........", "#.........", ".#########"},
       {{0, 0}}, {0, 0}, 2, kEmpty},
      {"two rows and a column", {"#.........", "#.........", "#.........", "#.........", "#.........",
                                 "#.........", "#.........", "#.........", ".#########", ".#########"},
       {{0, 0}, {0, 1}}, {0, 0}, 3, kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardState b = BoardOf(c.rows);
    const Shape shape(c.shape);
    // Stops the case if the landing cell is wrong, since the results below mean something only for
    // a shape that fits there.
    ASSERT_NE(LandingCells(b, shape) & CellMask(c.at.x, c.at.y), BoardMask{0}) << "set-up: the shape fits";
    EXPECT_EQ(PlaceAndClear(b, shape, c.at.x, c.at.y), c.lines);
    EXPECT_EQ(Picture(b.Occupied()), Picture(BoardOf(c.after).Occupied()));
  }
}

// A free cell is isolated when each of its four side neighbours is occupied or beyond the edge, so
// a corner needs just two occupied neighbours. In the last case the free cells (2, 4) to (5, 4)
// are walled in together, but each has a free neighbour, so none counts.
TEST(BoardStateIsolated, CountsFreeCellsShutInOnFourSides) {
  struct Case {
    const char* name;
    Rows rows;
    int isolated;
  };
  const Case cases[] = {
      {"empty", kEmpty, 0},
      {"full", kFull, 0},
      {"checkerboard: every free cell", kChecker, 50},
      {"corners count the edges as walls", {".#......#.", "#........#", "..........", "..........", "..........",
                                            "..........", "..........", "..........", "#........#", ".#......#."},
       4},
      {"a free pair is not isolated", {"..........", "..........", "..........", "..........", "..####....",
                                       ".#....#...", "..####....", "..........", "..........", ".........."},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountIsolated(BoardOf(c.rows)), c.isolated);
  }
}

TEST(BoardStateBestPlacement, PrefersLinesThenFewerIsolatedCellsThenTheFirstTried) {
  const Rows almostRow = {"..........", "..........", "..........", "..........", "..........",
                          "..........", "..........", "..........", "..........", "#########."};
  // The empty entry stands for a hand slot without a block. It is skipped but keeps its index, so
  // the single unit is reported as slot 2. Only that unit can fill (9, 0) and clear row 0, which
  // outranks the pair although the pair is tried first.
  const std::vector<std::optional<Shape>> hand = {Shape(std::vector<Cell>{{0, 0}, {1, 0}}), std::nullopt,
                                                  Shape(std::vector<Cell>{{0, 0}})};
  const std::optional<Placement> clears = BestPlacement(BoardOf(almostRow), hand);
  ASSERT_TRUE(clears);
  EXPECT_EQ(clears->slot, 2);
  EXPECT_EQ(clears->x, 9);
  EXPECT_EQ(clears->y, 0);
  EXPECT_EQ(clears->lines, 1);

  // On the empty board nothing clears and nothing isolates: the first place tried wins.
  const std::optional<Placement> first = BestPlacement(BoardOf(kEmpty), hand);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->slot, 0);
  EXPECT_EQ(first->x, 0);
  EXPECT_EQ(first->y, 0);

  // No placement comes back when nothing fits or when the hand holds no shape, so callers must
  // test the result before they read it.
  EXPECT_FALSE(BestPlacement(BoardOf(kFull), hand));
  EXPECT_FALSE(BestPlacement(BoardOf(kEmpty), std::vector<std::optional<Shape>>{std::nullopt}));
}

// Points come from a downloaded document and may be anything a 32-bit integer holds.
TEST(BoardStateScore, AddsLinesSquaredTimesPointsHeldAtThe32BitLimits) {
  constexpr int kMax = 2147483647;
  // Written as a subtraction because 2147483648 does not fit in a 32-bit int, and the minus sign
  // would be applied only after the literal was read.
  constexpr int kMin = -2147483647 - 1;
  struct Case {
    int score, lines, points, expected;
  };
  // Two lines at 10 points add 4 x 10, so 10 becomes 50. The limit applies to the final sum: the
  // lowest score plus the highest points gives exactly -1. Twenty lines, all rows and columns at
  // once, multiply by 400: 5368709 points give 2147483600, just inside the limit, and one point
  // more is held at the maximum. Such products exceed 32 bits, so they need a wider type before
  // they are limited.
  const Case cases[] = {
      {0, 0, 10, 0},          {0, 1, 10, 10},          {10, 2, 10, 50},        {0, 3, 10, 90},
      {5, 1, -10, -5},        {0, 1, kMax, kMax},      {0, 2, kMax, kMax},     {kMax, 1, 1, kMax},
      {kMax - 5, 1, 10, kMax}, {0, 3, kMin, kMin},     {kMin, 1, -1, kMin},    {kMin, 1, kMax, -1},
      {kMax, 20, kMin, kMin}, {kMax, 0, kMax, kMax},   {0, 20, 5368709, 2147483600}, {0, 20, 5368710, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " + " << c.lines << " lines x " << c.points);
    EXPECT_EQ(ScoreAfterDrop(c.score, c.lines, c.points), c.expected);
  }
}

}  // namespace
}  // namespace tarvix
