// Draws a sprite at its object's world placement. Higher sorting orders draw on top.
#pragma once

#include <cstdint>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace tarvix::platform {

class SpriteRenderer : public ComponentOf<SpriteRenderer> {
 public:
  static constexpr std::string_view kTypeName = "SpriteRenderer";

  const Sprite* sprite = nullptr;
  int sortingOrder = 0;
  std::uint32_t colour = 0xffffffff;  // RGBA tint

  // The sprite's rectangle in world space (its own bounds times the world scale).
  Rect WorldBounds() const;
};

}  // namespace tarvix::platform
