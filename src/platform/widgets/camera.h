// An orthographic camera looking down -z at the x/y plane. Its object's world
// position is the centre of the view; orthographicSize is half the view height.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace tarvix::platform {

class Camera : public ComponentOf<Camera> {
 public:
  static constexpr std::string_view kTypeName = "Camera";

  float orthographicSize = 5.0f;
  std::uint32_t backgroundColour = 0x1b2333ff;

  // Screen pixels (origin bottom-left, y up) to world; depth 0.
  Vec3 ScreenToWorld(Vec2 screen, ScreenSize size) const;
  Vec2 WorldToScreen(Vec3 world, ScreenSize size) const;
  // The world rectangle the camera shows on a screen of this size.
  Rect View(ScreenSize size) const;
};

// Marks the camera's listener; the game only stores a reference to it.
class AudioListener : public ComponentOf<AudioListener> {
 public:
  static constexpr std::string_view kTypeName = "AudioListener";
};

}  // namespace tarvix::platform
