/*
 * Checks the board rules against a grid of Slot objects: how a position becomes a cell, when a
 * block fits, which slots lie under it, what occupying them writes and which lines are full. A
 * test draws its board as ten strings; TestBoard turns them into slots it owns and hands the rules
 * columns of pointers to those slots. A rule that writes, such as Occupy, therefore changes the
 * same slots that At() reads back. Where a test runs a table of cases, SCOPED_TRACE names the one
 * that failed.
 */
#include "board/board_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "board/block_unit.h"
#include "board/slot.h"

namespace tarvix {
namespace {

using platform::Vec3;
using Rows = std::array<std::string_view, kBoardSize>;

// A board that owns its slots. Filled from ten strings, row 9 first, character x
// of a string is column x: '#' occupied, anything else free.
class TestBoard {
 public:
  explicit TestBoard(const Rows& rows) : columns_(kBoardSize) {
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        // Slots are stored column by column: (1, 0) is index 10 and (5, 5) is index 55. At()
        // repeats this formula, so the two must change together.
        Slot& s = slots_[static_cast<std::size_t>(x * kBoardSize + y)];
        // The strings run from the top row down while y grows upwards, so y = 9 reads string 0 and
        // y = 0 reads string 9. The '#' at character 1 of the last string of kSparse thus becomes
        // cell (1, 0).
        s.empty = rows[static_cast<std::size_t>(kBoardSize - 1 - y)][static_cast<std::size_t>(x)] != '#';
        columns_[static_cast<std::size_t>(x)].slots[static_cast<std::size_t>(y)] = &s;
      }
    }
  }
  // A copied columns_ would still point into the slots of the board it was copied from, so a write
  // through the copy would change the original. Deleting the copy rules that out.
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  Board board() const { return columns_; }
  // The index is not checked per axis: At(0, 10) would quietly return the slot of (1, 0). Callers
  // must keep both coordinates within 0 to 9.
  Slot& At(int x, int y) { return slots_[static_cast<std::size_t>(x * kBoardSize + y)]; }

 private:
  std::array<Slot, kBoardSize * kBoardSize> slots_;
  std::vector<GridColumn> columns_;
};

constexpr Rows kEmpty = {"..........", "..........", "..........", "..........", "..........",
                         "..........", "..........", "..........", "..........", ".........."};
constexpr Rows kFull = {"##########", "##########", "##########", "##########", "##########",
                        "##########", "##########", "##########", "##########", "##########"};

// Occupied: (0,9), (5,5), (1,0). (0,1) is free, so a swapped x/y shows up.
constexpr Rows kSparse = {"#.........",  // 9
                          "..........",  // 8
                          "..........",  // 7
                          "..........",  // 6
                          ".....#....",  // 5
                          "..........",  // 4
                          "..........",  // 3
                          "..........",  // 2
                          "..........",  // 1
                          ".#........"}; // 0

// A position exactly between two cells goes to the even one: 8.5 gives 8, but 9.5 gives 10 and
// -0.5 gives 0. On each axis the board therefore takes positions from -0.5 inclusive up to, but
// not including, 9.5.
TEST(BoardRulesCell, RoundsEachAxisHalfToEvenAndChecksBounds) {
  struct Case {
    Vec3 position;
    Cell cell;
    bool onBoard;
  };
  const Case cases[] = {
      {{8.5f, 0.0f, 0.0f}, {8, 0}, true},
      {{9.5f, 0.0f, 0.0f}, {10, 0}, false},
      {{-0.5f, 0.0f, 0.0f}, {0, 0}, true},
      {{-0.6f, 0.0f, 0.0f}, {-1, 0}, false},
      {{0.0f, 9.5f, 0.0f}, {0, 10}, false},
      {{0.0f, -0.5f, 0.0f}, {0, 0}, true},
      {{0.0f, -0.6f, 0.0f}, {0, -1}, false},
      {{2.5f, 3.5f, 0.0f}, {2, 4}, true},
      {{3.5f, 2.5f, 0.0f}, {4, 2}, true},
      {{4.4f, 4.6f, 0.0f}, {4, 5}, true},
      {{9.49f, 9.49f, 0.0f}, {9, 9}, true},
      {{1.0f, 2.0f, 7.6f}, {1, 2}, true},  // depth plays no part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position (" << c.position.x << ", " << c.position.y << ", " << c.position.z << ")");
    const Cell cell = CellOf(c.position);
    EXPECT_EQ(cell.x, c.cell.x);
    EXPECT_EQ(cell.y, c.cell.y);
    EXPECT_EQ(IsOnBoard(cell.x, cell.y), c.onBoard);
  }
}

// Each failing pair is out of range on one axis only, so a check that forgot an axis or one of its
// two ends would be caught.
TEST(BoardRulesCell, OnBoardIsZeroToNineOnBothAxes) {
  EXPECT_TRUE(IsOnBoard(0, 0));
  EXPECT_TRUE(IsOnBoard(9, 9));
  EXPECT_TRUE(IsOnBoard(0, 9));
  EXPECT_TRUE(IsOnBoard(9, 0));
  EXPECT_FALSE(IsOnBoard(10, 0));
  EXPECT_FALSE(IsOnBoard(0, 10));
  EXPECT_FALSE(IsOnBoard(-1, 0));
  EXPECT_FALSE(IsOnBoard(0, -1));
}

// A block fits when the count of its units over free cells equals its number of units. A unit off
// the board counts as nothing rather than as an error: x = 9.5 rounds to column 10, so that bar
// scores 2 of 3 and does not fit.
TEST(BoardRulesFit, CountsFreeOnBoardUnitsAndFitsOnlyWhenAllAre) {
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
      // Degenerate: two units over one free cell each count, so the block fits as is.
      {"two units over one free cell", {{3, 3, 0}, {3.2f, 2.9f, 0}}, 2, true},
      {"two units over one occupied cell", {{5, 5, 0}, {5, 5, 0}}, 0, false},
  };
  TestBoard b(kSparse);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountFreeUnitCells(b.board(), c.units), c.freeCount);
    EXPECT_EQ(Fits(b.board(), c.units), c.fits);
  }
}

// With no units the count is 0 of 0, so the empty block fits even where no cell is free.
TEST(BoardRulesFit, FullBoardFitsNothingButTheEmptyBlock) {
  TestBoard b(kFull);
  const std::vector<Vec3> single = {{4, 4, 0}};
  EXPECT_EQ(CountFreeUnitCells(b.board(), single), 0);
  EXPECT_FALSE(Fits(b.board(), single));
  EXPECT_TRUE(Fits(b.board(), std::vector<Vec3>{}));
}

TEST(BoardRulesCellsUnder, ListsOnBoardSlotsInUnitOrder) {
  TestBoard b(kSparse);
  const std::vector<Vec3> units = {
      {9, 9, 0},      // free
      {10, 3, 0},     // off the board: skipped
      {1, 0, 0},      // occupied: still listed
      {0.4f, 0, 0},   // free, rounds to (0, 0)
      {2, -1, 0},     // off the board: skipped
      {5.5f, 5.4f, 0}  // rounds to (6, 5), free, beside the occupied (5, 5)
  };
  // The comparison is of addresses, so the rule must return the board's own slots in the order of
  // the units. Six units give four slots: those off the board leave no null or gap behind, so an
  // index into the result is not an index into the units.
  const std::vector<Slot*> expected = {&b.At(9, 9), &b.At(1, 0), &b.At(0, 0), &b.At(6, 5)};
  EXPECT_EQ(CellsUnder(b.board(), units), expected);
  EXPECT_TRUE(CellsUnder(b.board(), std::vector<Vec3>{}).empty());
  EXPECT_TRUE(CellsUnder(b.board(), std::vector<Vec3>{{-1, 4, 0}, {4, 10, 0}}).empty());
}

// Positions are rounded before they are marked: (3.4, 7.0) takes (3, 7) and (4.0, 6.6) takes (4,
// 7). The third unit carries an empty reference; its cell must still become occupied, because
// occupancy is read from the flag and not from the reference.
TEST(BoardRulesOccupy, MarksEachUnitsCellWithItsUnitAndNothingElse) {
  TestBoard b(kSparse);
  BlockUnit first;
  BlockUnit second;
  const std::vector<PlacedUnit> units = {
      {{3.4f, 7.0f, 0.0f}, platform::Ref<BlockUnit>(&first)},
      {{4.0f, 6.6f, 0.0f}, platform::Ref<BlockUnit>(&second)},
      {{0.0f, 0.0f, 0.0f}, {}},
  };
  Occupy(b.board(), units);

  EXPECT_FALSE(b.At(3, 7).empty);
  EXPECT_EQ(b.At(3, 7).blockUnit.Get(), &first);
  EXPECT_FALSE(b.At(4, 7).empty);
  EXPECT_EQ(b.At(4, 7).blockUnit.Get(), &second);
  EXPECT_FALSE(b.At(0, 0).empty);
  EXPECT_TRUE(b.At(0, 0).blockUnit.IsNone());

  // Counting the whole board catches a stray mark that the checks of single cells above would
  // miss.
  int occupied = 0;
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y) occupied += b.At(x, y).empty ? 0 : 1;
  EXPECT_EQ(occupied, 3 + 3);  // the three occupied before plus the three new ones

  // The cells now block the same block.
  const std::vector<Vec3> again = {{3, 7, 0}, {4, 7, 0}};
  EXPECT_FALSE(Fits(b.board(), again));
}

// A line is reported by its index, and a cell where two full lines cross serves both: (9, 0)
// belongs to row 0 and to column 9. One free cell spoils exactly one column and one row, so a hole
// at (5, 5) removes only 5 from each list.
TEST(BoardRulesFullLines, FindsFullColumnsAndRowsAscending) {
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
       {".#########",   // 9
        "#.########",   // 8
        "########.#",   // 7
        "#####.####",   // 6
        "###.######",   // 5
        "######.###",   // 4
        "#.########",   // 3
        "#####.####",   // 2
        "####.#####",   // 1
        "#########."},  // 0
       {2, 7},
       {}},
      {"full row 0 and full column 9 share a cell; row 9 misses one cell",
       {"########.#",   // 9
        ".........#",   // 8
        ".........#",   // 7
        ".........#",   // 6
        ".........#",   // 5
        ".........#",   // 4
        ".........#",   // 3
        ".........#",   // 2
        ".........#",   // 1
        "##########"},  // 0
       {9},
       {0}},
      {"full board except (5, 5)",
       {"##########", "##########", "##########", "##########", "#####.####",
        "##########", "##########", "##########", "##########", "##########"},
       {0, 1, 2, 3, 4, 6, 7, 8, 9},
       {0, 1, 2, 3, 4, 6, 7, 8, 9}},
      {"full board", kFull, all, all},
      {"empty board", kEmpty, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard b(c.rows);
    EXPECT_EQ(FindFullColumns(b.board()), c.columns);
    EXPECT_EQ(FindFullRows(b.board()), c.fullRows);
  }
}

}  // namespace
}  // namespace tarvix
