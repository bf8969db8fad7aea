// What the renderer's parts share: colours, whole-pixel rounding, owning
// handles for SDL's textures, surfaces and fonts, and texture serials.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace tarvix::platform {

struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// 0xRRGGBBAA as components.
inline Rgba Unpack(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}
// Component-wise product, as a tint applies.
inline Rgba operator*(Rgba a, Rgba b) {
  auto mul = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x * y + 127) / 255); };
  return {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b), mul(a.a, b.a)};
}

inline int RoundPixel(float v) { return static_cast<int>(std::lround(v)); }

struct SdlFree {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, SdlFree>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlFree>;
using FontPtr = std::unique_ptr<TTF_Font, SdlFree>;

// Names a texture's pixels in a frame's hash. Never reused, unlike the address
// of a texture that was freed; pictures and texts draw from one source.
class TextureSerials {
 public:
  std::uint64_t Next() { return ++last_; }

 private:
  std::uint64_t last_ = 0;
};

}  // namespace tarvix::platform
