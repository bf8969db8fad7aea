// Flat shapes, square or with rounded corners. The corners are quarters of
// white discs made at their exact size and tinted, so they are copied, not
// scaled: the software renderer's scaled blend is the slow part of a frame
// full of rounded cells.
#pragma once

#include <SDL.h>

#include "platform/sdl/frame_cache.h"
#include "platform/sdl/sdl_draw_basics.h"

namespace tarvix::platform {

class ShapePainter {
 public:
  ShapePainter(SDL_Renderer* renderer, std::uint32_t alphaFormat) : renderer_(renderer), alphaFormat_(alphaFormat) {}

  void Fill(const SDL_Rect& r, Rgba colour, bool rounded, std::uint64_t frame);
  // After a frame was drawn.
  void Sweep(std::uint64_t frame) { discs_.Sweep(frame); }

 private:
  static constexpr std::size_t kMaxDiscs = 64;  // radii of a scaling animation come and go
  SDL_Texture* Disc(int radius, std::uint64_t frame);

  SDL_Renderer* renderer_;
  std::uint32_t alphaFormat_;
  FrameCache<int, TexturePtr> discs_{kMaxDiscs};  // by radius
};

}  // namespace tarvix::platform
