#include "board/board_rules.h"

#include <cassert>

#include "board/slot.h"

namespace tarvix {

Cell CellOf(platform::Vec3 position) { return {platform::RoundHalfEven(position.x), platform::RoundHalfEven(position.y)}; }

bool IsOnBoard(int x, int y) { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }

Slot& SlotAt(Board board, int x, int y) {
  assert(IsOnBoard(x, y) && "SlotAt is only for on-board cells; test IsOnBoard first.");
  assert(static_cast<std::size_t>(x) < board.size() && board[x].slots[y] && "The board has not been built yet.");
  return *board[x].slots[y];
}

int CountFreeUnitCells(Board board, std::span<const platform::Vec3> unitPositions) {
  int free = 0;
  for (const platform::Vec3& p : unitPositions) {
    const Cell c = CellOf(p);
    if (IsOnBoard(c.x, c.y) && SlotAt(board, c.x, c.y).empty) ++free;
  }
  return free;
}

bool Fits(Board board, std::span<const platform::Vec3> unitPositions) {
  return CountFreeUnitCells(board, unitPositions) == static_cast<int>(unitPositions.size());
}

std::vector<Slot*> CellsUnder(Board board, std::span<const platform::Vec3> unitPositions) {
  std::vector<Slot*> slots;
  slots.reserve(unitPositions.size());
  for (const platform::Vec3& p : unitPositions) {
    const Cell c = CellOf(p);
    if (IsOnBoard(c.x, c.y)) slots.push_back(&SlotAt(board, c.x, c.y));
  }
  return slots;
}

void Occupy(Board board, std::span<const PlacedUnit> units) {
  for (const PlacedUnit& u : units) {
    const Cell c = CellOf(u.position);
    if (!IsOnBoard(c.x, c.y)) continue;  // cannot happen after Fits; kept safe
    Slot& s = SlotAt(board, c.x, c.y);
    s.empty = false;
    s.blockUnit = u.unit;
  }
}

std::vector<int> FindFullColumns(Board board) {
  std::vector<int> full;
  for (int x = 0; x < kBoardSize; ++x) {
    bool any = false;
    for (int y = 0; y < kBoardSize && !any; ++y) any = SlotAt(board, x, y).empty;
    if (!any) full.push_back(x);
  }
  return full;
}

std::vector<int> FindFullRows(Board board) {
  std::vector<int> full;
  for (int y = 0; y < kBoardSize; ++y) {
    bool any = false;
    for (int x = 0; x < kBoardSize && !any; ++x) any = SlotAt(board, x, y).empty;
    if (!any) full.push_back(y);
  }
  return full;
}

}  // namespace tarvix
