// One board column: a plain record of the column's cell views, index = row y.
#pragma once

#include <array>
#include <span>

#include "board/board_state.h"
#include "board/slot.h"

namespace tarvix {

struct GridColumn {
  std::array<SlotRef, kBoardSize> slots{};
};

// The slot showing cell (x, y) of the board's columns; nullptr when the board is
// not built or the cell is off it.
inline Slot* SlotAt(std::span<const GridColumn> board, int x, int y) {
  if (!IsOnBoard(x, y) || static_cast<std::size_t>(x) >= board.size()) return nullptr;
  return board[static_cast<std::size_t>(x)].slots[static_cast<std::size_t>(y)].Get();
}

}  // namespace tarvix
