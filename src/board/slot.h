// One board cell: a component on the cell's scene object, made from the slot
// template. Its first child is the cell's preview marker.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace tarvix {

class BlockUnit;

class Slot : public platform::ComponentOf<Slot> {
 public:
  static constexpr std::string_view kTypeName = "Slot";

  bool empty = false;                      // true while no unit occupies the cell
  platform::Ref<BlockUnit> blockUnit;      // the occupying unit; none when free or being cleared
  platform::ObjectRef MarkerObject;        // shown while a dragged unit is over the free cell
  bool blockOverSlot = false;              // declared, read by no operation
  bool Checked = false;                    // declared, read by no operation

  // First frame: the cell is free and its marker is its first child.
  void OnStart() override;
};

}  // namespace tarvix
