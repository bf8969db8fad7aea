// The board rules: plain functions on BoardState. Positions are world positions
// of units; the cell of a position is the position rounded to whole numbers,
// halves to the even neighbour. The drop, the drag preview, the game-over
// search, the bot and the state dump all use these and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/board_state.h"
#include "platform/core/math.h"

namespace tarvix {

Cell CellOf(platform::Vec3 position);
// Units whose cell is on the board and free. Two units over one free cell each count.
int CountFreeUnitCells(const BoardState& board, std::span<const platform::Vec3> unitPositions);
// The one fit rule: every unit lies over a free on-board cell.
bool Fits(const BoardState& board, std::span<const platform::Vec3> unitPositions);
// In unit order, the cell of every unit that is on the board, free or not.
std::vector<Cell> CellsUnder(std::span<const platform::Vec3> unitPositions);
// Marks each cell occupied in the given colour. Call only after Fits held.
void Occupy(BoardState& board, std::span<const Cell> cells, BoardState::Colour colour);
// Columns (rows) with no free cell, ascending.
std::vector<int> FindFullColumns(const BoardState& board);
std::vector<int> FindFullRows(const BoardState& board);
// Every cell of a full row or a full column.
BoardMask FullLineCells(const BoardState& board);

// The score after a drop that cleared `lines` lines: lines x lines x points
// added, held at the 32-bit limits (points comes from a downloaded document).
int ScoreAfterDrop(int score, int lines, int points);

// A block's shape: its units as whole-number offsets from the block's own
// position. Built once per block, then tested at every place with shifts.
class Shape {
 public:
  Shape() = default;  // no units: lands anywhere
  explicit Shape(std::span<const Cell> offsets);

  int Units() const { return units_; }
  // Own positions on the board at which every unit is on the board too.
  BoardMask InBounds() const { return inBounds_; }
  // The cells the units cover with the own position at (x, y); only for InBounds.
  BoardMask CellsAt(int x, int y) const;

 private:
  friend BoardMask LandingCells(const BoardState& board, const Shape& shape);

  int units_ = 0;
  int distinct_ = 0;
  // Bit distance from the own position to each distinct unit cell.
  std::array<std::int8_t, kBoardCells> shifts_{};
  BoardMask atOrigin_ = 0;  // the unit cells with the shape's lowest-left corner at (0, 0)
  int minX_ = 0;
  int minY_ = 0;
  BoardMask inBounds_ = kAllCells;
};

// Own positions on the board at which the shape fits.
BoardMask LandingCells(const BoardState& board, const Shape& shape);
// Whether any block of the hand fits anywhere.
bool AnyFit(const BoardState& board, std::span<const Shape> hand);

// Lands the shape with its own position at (x, y), then frees every full row
// and column; the number of lines freed. Only where the shape fits.
int PlaceAndClear(BoardState& board, const Shape& shape, int x, int y);
// Free cells whose four neighbours are all occupied or off the board.
int CountIsolated(const BoardState& board);

struct Placement {
  int slot = 0;  // block slot of the hand
  int x = 0;     // cell of the block's own position
  int y = 0;
  int lines = 0;
  int isolated = 0;
};

// The best landing of any block of the hand (index = block slot; none = placed):
// the most lines cleared, then the fewest isolated free cells left; on a tie the
// first in slot order, then column by column, each column from row 0 up.
// None when nothing fits. The bot plays it; it is also the hint.
std::optional<Placement> BestPlacement(const BoardState& board, std::span<const std::optional<Shape>> hand);

}  // namespace tarvix
