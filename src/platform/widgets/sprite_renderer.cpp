/*
 * Finds a sprite's world rectangle from its object's position and scale alone; rotation plays no
 * part.
 */
#include "platform/widgets/sprite_renderer.h"

#include <algorithm>

#include "platform/core/scene_object.h"

namespace tarvix::platform {

Rect SpriteRenderer::WorldBounds() const {
  const Vec3 p = Object().WorldPosition();
  const Vec3 s = Object().WorldScale();
  const Rect own = sprite ? sprite->Bounds() : Rect{};
  const float x0 = p.x + own.xMin * s.x, x1 = p.x + own.xMax * s.x;
  const float y0 = p.y + own.yMin * s.y, y1 = p.y + own.yMax * s.y;
  // A negative scale swaps edges: -1 and 2 at scale -2 become 2 and -4.
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace tarvix::platform
