// The board rules: plain functions over the board's columns of slots. Positions
// are world positions of units; the cell of a position is the position rounded
// to whole numbers, halves to the even neighbour.
#pragma once

#include <span>
#include <vector>

#include "board/grid_column.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace tarvix {

class BlockUnit;
class Slot;

struct Cell {
  int x = 0;
  int y = 0;
  bool operator==(const Cell&) const = default;
};

// A unit to occupy a cell with: where it is and which unit it is.
struct PlacedUnit {
  platform::Vec3 position{};
  platform::Ref<BlockUnit> unit;
};

using Board = std::span<const GridColumn>;

Cell CellOf(platform::Vec3 position);
bool IsOnBoard(int x, int y);
// gameSlots[x].slots[y]; only for on-board cells.
Slot& SlotAt(Board board, int x, int y);
// Units whose cell is on the board and free. Two units over one free cell each count.
int CountFreeUnitCells(Board board, std::span<const platform::Vec3> unitPositions);
// The one fit rule: every unit lies over a free on-board cell.
bool Fits(Board board, std::span<const platform::Vec3> unitPositions);
// In unit order, the slot of every unit whose cell is on the board, free or not.
std::vector<Slot*> CellsUnder(Board board, std::span<const platform::Vec3> unitPositions);
// Marks the cell of each unit occupied by it. Call only after Fits held.
void Occupy(Board board, std::span<const PlacedUnit> units);
// Columns (rows) with no free cell, ascending.
std::vector<int> FindFullColumns(Board board);
std::vector<int> FindFullRows(Board board);

}  // namespace tarvix
