/*
 * Starting a slot that is already bound also frees its board cell and zeroes the colour there,
 * through the flag.
 */
#include "board/slot.h"

#include "platform/core/scene_object.h"
#include "platform/widgets/sprite_renderer.h"

namespace tarvix {

void Slot::OnStart() {
  empty = true;
  MarkerObject = Object().Child(0);
  if (const platform::SceneObject* marker = MarkerObject.Get()) {
    if (const auto* look = marker->GetComponent<platform::SpriteRenderer>()) landingLook = look->sprite;
  }
}

}  // namespace tarvix
