/*
 * Converts between pixels and world points through the rectangle View returns, so both directions
 * stay inverses of each other.
 */
#include "platform/widgets/camera.h"

#include "platform/core/scene_object.h"

namespace tarvix::platform {

Rect Camera::View(ScreenSize size) const {
  const Vec3 c = Object().WorldPosition();
  const float halfH = orthographicSize;
  // The width follows the screen's aspect, so the height must not be zero. With orthographicSize 5
  // on 1600x800, halfW is 10 and pixel x 400 maps to 5 left of the centre.
  const float halfW = halfH * static_cast<float>(size.width) / static_cast<float>(size.height);
  return {c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH};
}

Vec3 Camera::ScreenToWorld(Vec2 screen, ScreenSize size) const {
  const Rect v = View(size);
  return {v.xMin + screen.x / static_cast<float>(size.width) * v.Width(),
          v.yMin + screen.y / static_cast<float>(size.height) * v.Height(), 0.0f};
}

Vec2 Camera::WorldToScreen(Vec3 world, ScreenSize size) const {
  const Rect v = View(size);
  return {(world.x - v.xMin) / v.Width() * static_cast<float>(size.width),
          (world.y - v.yMin) / v.Height() * static_cast<float>(size.height)};
}

}  // namespace tarvix::platform
