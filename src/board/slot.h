// One board cell: a component on the cell's scene object, made from the slot
// template. It shows a cell of the game's BoardState; the rules never ask it.
// Its first child is the cell's preview marker.
#pragma once

#include "board/block_host.h"
#include "board/board_state.h"
#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace tarvix {

class BlockUnit;

// Whether the cell is free. Once the slot shows a board's cell this reads and
// writes that cell; a slot on no board (a template, a copy not yet placed)
// keeps its own value.
class CellFlag {
 public:
  CellFlag() = default;
  CellFlag(const CellFlag&) = default;
  // Assigns the value, not the binding.
  CellFlag& operator=(const CellFlag& other) { return *this = static_cast<bool>(other); }

  operator bool() const {
    BlockHost* host = board_.Get();
    return host ? host->GameBoard().IsFree(cell_.x, cell_.y) : own_;
  }
  CellFlag& operator=(bool empty) {
    if (BlockHost* host = board_.Get()) {
      host->GameBoard().SetFree(cell_.x, cell_.y, empty);
    } else {
      own_ = empty;
    }
    return *this;
  }

  // From now on the flag is the cell's; the cell takes the slot's present value.
  void Bind(BlockHostRef board, Cell cell) {
    const bool value = *this;
    if (!IsOnBoard(cell.x, cell.y)) return;
    board_ = board;
    cell_ = cell;
    *this = value;
  }
  Cell BoundCell() const { return cell_; }

 private:
  BlockHostRef board_;
  Cell cell_{-1, -1};
  bool own_ = false;
};

class Slot : public platform::ComponentOf<Slot> {
 public:
  static constexpr std::string_view kTypeName = "Slot";

  CellFlag empty;                          // true while no unit occupies the cell
  platform::Ref<BlockUnit> blockUnit;      // the occupying unit; none when free or being cleared
  platform::ObjectRef MarkerObject;        // shown while a dragged unit is over the free cell
  // The marker's own picture, the look of a cell where the held block would land.
  const platform::Sprite* landingLook = nullptr;
  bool blockOverSlot = false;              // declared, read by no operation
  bool Checked = false;                    // declared, read by no operation

  // First frame: the cell is free and its marker is its first child, whose
  // picture is the landing look.
  void OnStart() override;
};

// A weak reference to a cell's slot, kept across frames in the board lists;
// reads none once the slot is destroyed.
class SlotRef {
 public:
  SlotRef() = default;
  SlotRef(Slot* slot) : ref_(slot) {}
  Slot* Get() const { return ref_.Get(); }
  operator Slot*() const { return ref_.Get(); }
  Slot* operator->() const { return ref_.Get(); }
  bool operator==(const SlotRef&) const = default;

 private:
  platform::Ref<Slot> ref_;
};

}  // namespace tarvix
