#include "board/board_rules.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tarvix {

using platform::Vec3;

void BoardState::Free(BoardMask cells) {
  cells &= occupied_;
  occupied_ &= ~cells;
  for (; cells != 0; cells &= cells - 1) colours_[static_cast<std::size_t>(LowestBit(cells))] = 0;
}

Cell CellOf(Vec3 position) { return {platform::RoundHalfEven(position.x), platform::RoundHalfEven(position.y)}; }

int CountFreeUnitCells(const BoardState& board, std::span<const Vec3> unitPositions) {
  int free = 0;
  for (const Vec3& p : unitPositions) {
    const Cell c = CellOf(p);
    if (IsOnBoard(c.x, c.y) && board.IsFree(c.x, c.y)) ++free;
  }
  return free;
}

bool Fits(const BoardState& board, std::span<const Vec3> unitPositions) {
  return CountFreeUnitCells(board, unitPositions) == static_cast<int>(unitPositions.size());
}

std::vector<Cell> CellsUnder(std::span<const Vec3> unitPositions) {
  std::vector<Cell> cells;
  cells.reserve(unitPositions.size());
  for (const Vec3& p : unitPositions) {
    const Cell c = CellOf(p);
    if (IsOnBoard(c.x, c.y)) cells.push_back(c);
  }
  return cells;
}

void Occupy(BoardState& board, std::span<const Cell> cells, BoardState::Colour colour) {
  for (const Cell& c : cells) {
    if (IsOnBoard(c.x, c.y)) board.Occupy(c.x, c.y, colour);  // off-board cannot happen after Fits; kept safe
  }
}

std::vector<int> FindFullColumns(const BoardState& board) {
  std::vector<int> full;
  const BoardMask occupied = board.Occupied();
  for (int x = 0; x < kBoardSize; ++x) {
    if ((occupied & ColumnMask(x)) == ColumnMask(x)) full.push_back(x);
  }
  return full;
}

std::vector<int> FindFullRows(const BoardState& board) {
  std::vector<int> full;
  const BoardMask occupied = board.Occupied();
  for (int y = 0; y < kBoardSize; ++y) {
    if ((occupied & RowMask(y)) == RowMask(y)) full.push_back(y);
  }
  return full;
}

BoardMask FullLineCells(const BoardState& board) {
  const BoardMask occupied = board.Occupied();
  BoardMask lines = 0;
  for (int i = 0; i < kBoardSize; ++i) {
    if ((occupied & ColumnMask(i)) == ColumnMask(i)) lines |= ColumnMask(i);
    if ((occupied & RowMask(i)) == RowMask(i)) lines |= RowMask(i);
  }
  return lines;
}

int ScoreAfterDrop(int score, int lines, int points) {
  const std::int64_t n = lines;
  const std::int64_t added = std::clamp<std::int64_t>(n * n, 0, INT32_MAX) * points;  // |added| < 2^62
  return static_cast<int>(std::clamp<std::int64_t>(score + added, INT32_MIN, INT32_MAX));
}

namespace {

// Own positions (x, y) with lo <= x <= hi and loY <= y <= hiY, clipped to the board.
BoardMask Rectangle(int lo, int hi, int loY, int hiY) {
  lo = std::max(lo, 0);
  loY = std::max(loY, 0);
  hi = std::min(hi, kBoardSize - 1);
  hiY = std::min(hiY, kBoardSize - 1);
  if (lo > hi || loY > hiY) return 0;
  const BoardMask row = ((BoardMask{1} << (hi - lo + 1)) - 1) << lo;
  BoardMask m = 0;
  for (int y = loY; y <= hiY; ++y) m |= row << (y * kBoardSize);
  return m;
}

}  // namespace

Shape::Shape(std::span<const Cell> offsets) : units_(static_cast<int>(offsets.size())) {
  if (offsets.empty()) return;
  int maxX = INT_MIN, maxY = INT_MIN;
  minX_ = minY_ = INT_MAX;
  for (const Cell& c : offsets) {
    minX_ = std::min(minX_, c.x);
    minY_ = std::min(minY_, c.y);
    maxX = std::max(maxX, c.x);
    maxY = std::max(maxY, c.y);
  }
  // Subtracting in 64 bits: offsets come from float positions and may be far apart.
  if (static_cast<long long>(maxX) - minX_ >= kBoardSize || static_cast<long long>(maxY) - minY_ >= kBoardSize) {
    inBounds_ = 0;  // wider or taller than the board: lands nowhere
    return;
  }
  inBounds_ = Rectangle(-minX_, kBoardSize - 1 - maxX, -minY_, kBoardSize - 1 - maxY);
  if (inBounds_ == 0) return;  // every own position leaves a unit off the board
  for (const Cell& c : offsets) atOrigin_ |= CellMask(c.x - minX_, c.y - minY_);
  for (BoardMask m = atOrigin_; m != 0; m &= m - 1) {
    const int bit = LowestBit(m);
    const int dx = bit % kBoardSize + minX_;
    const int dy = bit / kBoardSize + minY_;
    shifts_[static_cast<std::size_t>(distinct_++)] = static_cast<std::int8_t>(dy * kBoardSize + dx);
  }
}

BoardMask Shape::CellsAt(int x, int y) const { return atOrigin_ << BitOf(x + minX_, y + minY_); }

BoardMask LandingCells(const BoardState& board, const Shape& shape) {
  // A unit at bit distance s from the own position p lands on a free cell when
  // bit p + s of the free cells is set; InBounds keeps p + s on the board and in
  // the unit's own row, so no shift wraps from one row into the next.
  const BoardMask free = board.FreeCells();
  BoardMask landing = shape.inBounds_;
  for (int i = 0; i < shape.distinct_ && landing != 0; ++i) {
    const int s = shape.shifts_[static_cast<std::size_t>(i)];
    landing &= s >= 0 ? free >> s : free << -s;
  }
  return landing;
}

bool AnyFit(const BoardState& board, std::span<const Shape> hand) {
  // On an open board the first place tried usually fits: one test of the whole
  // shape there, before every place at once.
  for (const Shape& shape : hand) {
    if (shape.InBounds() == 0) continue;
    const int first = LowestBit(shape.InBounds());
    if ((shape.CellsAt(first % kBoardSize, first / kBoardSize) & board.Occupied()) == 0) return true;
  }
  for (const Shape& shape : hand) {
    if (LandingCells(board, shape) != 0) return true;
  }
  return false;
}

int PlaceAndClear(BoardState& board, const Shape& shape, int x, int y) {
  BoardState::Colour none = 0;
  for (BoardMask m = shape.CellsAt(x, y); m != 0; m &= m - 1) {
    const int bit = LowestBit(m);
    board.Occupy(bit % kBoardSize, bit / kBoardSize, none);
  }
  const BoardMask occupied = board.Occupied();
  int lines = 0;
  BoardMask cleared = 0;
  for (int i = 0; i < kBoardSize; ++i) {
    if ((occupied & ColumnMask(i)) == ColumnMask(i)) {
      ++lines;
      cleared |= ColumnMask(i);
    }
    if ((occupied & RowMask(i)) == RowMask(i)) {
      ++lines;
      cleared |= RowMask(i);
    }
  }
  if (cleared != 0) board.Free(cleared);
  return lines;
}

int CountIsolated(const BoardState& board) {
  constexpr BoardMask kColumn0 = ColumnMask(0);
  constexpr BoardMask kColumn9 = ColumnMask(kBoardSize - 1);
  const BoardMask occupied = board.Occupied();
  // Each mask: cells whose neighbour on that side is occupied or off the board.
  const BoardMask left = ((occupied << 1) & ~kColumn0) | kColumn0;
  const BoardMask right = ((occupied >> 1) & ~kColumn9) | kColumn9;
  const BoardMask below = (occupied << kBoardSize) | RowMask(0);
  const BoardMask above = (occupied >> kBoardSize) | RowMask(kBoardSize - 1);
  return CountCells(board.FreeCells() & left & right & below & above);
}

std::optional<Placement> BestPlacement(const BoardState& board, std::span<const std::optional<Shape>> hand) {
  std::optional<Placement> best;
  for (std::size_t slot = 0; slot < hand.size(); ++slot) {
    if (!hand[slot]) continue;
    const Shape& shape = *hand[slot];
    const BoardMask landing = LandingCells(board, shape);
    if (landing == 0) continue;
    for (int x = 0; x < kBoardSize; ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        if ((landing & CellMask(x, y)) == 0) continue;
        BoardState after = board;
        Placement p{static_cast<int>(slot), x, y, PlaceAndClear(after, shape, x, y), 0};
        p.isolated = CountIsolated(after);
        if (!best || p.lines > best->lines || (p.lines == best->lines && p.isolated < best->isolated)) best = p;
      }
    }
  }
  return best;
}

}  // namespace tarvix
