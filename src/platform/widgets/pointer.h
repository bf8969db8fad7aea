// Pointer events delivered to scene objects. The pointer raycaster on the main
// camera finds the 2D collider under the pointer; the event goes to the first
// object from there up the tree that handles it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/pointer_events.h"

namespace tarvix::platform {

// An axis-aligned box that the pointer raycaster can hit.
class BoxCollider2D : public ComponentOf<BoxCollider2D> {
 public:
  static constexpr std::string_view kTypeName = "BoxCollider2D";
  Vec2 size{1.0f, 1.0f};  // local units, scaled with the object
  Vec2 offset{};
  Rect WorldBounds() const;
};

// Put on the camera's object: the camera then delivers pointer events to 2D colliders.
class PointerRaycaster : public ComponentOf<PointerRaycaster> {
 public:
  static constexpr std::string_view kTypeName = "PointerRaycaster";
};

}  // namespace tarvix::platform
