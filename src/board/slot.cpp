/*
 * Sets a slot's starting state; on a bound slot, assigning empty also frees the board's cell and
 * clears its colour.
 */
#include "board/slot.h"

#include "platform/core/scene_object.h"

namespace tarvix {

void Slot::OnStart() {
  empty = true;
  MarkerObject = Object().Child(0);
}

}  // namespace tarvix
