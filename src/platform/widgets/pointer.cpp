/*
 * Scales the collider's size and offset with its object to get a world rectangle.
 */
#include "platform/widgets/pointer.h"

#include <cmath>

#include "platform/core/scene_object.h"

namespace tarvix::platform {

Rect BoxCollider2D::WorldBounds() const {
  const SceneObject::Placement world = Object().WorldPlacement();
  const Vec3 p = world.position;
  const Vec3 s = world.scale;
  const float cx = p.x + offset.x * s.x, cy = p.y + offset.y * s.y;
  // A mirrored object has a negative scale; without abs, min and max would swap.
  const float hw = std::abs(size.x * s.x) / 2, hh = std::abs(size.y * s.y) / 2;
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

}  // namespace tarvix::platform
