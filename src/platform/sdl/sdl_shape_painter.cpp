/*
 * Fills rectangles, with rounded corners if asked, by combining plain strips with quarters of a
 * white disc. Fill picks the radius and asks Disc for a texture, which is built once per radius
 * and then taken from the cache. Since discs are white, one texture serves shapes of every colour
 * through its colour and alpha modulation.
 */
#include "platform/sdl/sdl_shape_painter.h"

#include <algorithm>
#include <cstring>

namespace tarvix::platform {
namespace {

constexpr float kCornerShare = 0.18f;  // corner radius per shorter side of a shape

}  // namespace

SDL_Texture* ShapePainter::Disc(int radius, std::uint64_t frame) {
  if (TexturePtr* known = discs_.Find(radius, frame)) return known->get();
  constexpr int kSamples = 4;
  // An even size puts the centre between pixels, so the disc splits into four quarters of exactly
  // radius by radius.
  const int size = 2 * radius;
  TexturePtr texture;
  if (SurfacePtr s{SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, alphaFormat_)}) {
    auto* pixels = static_cast<std::uint8_t*>(s->pixels);
    const float r2 = float(radius) * float(radius);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        int inside = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            // Each pixel is tested at 16 points, at offsets 0.125, 0.375, 0.625 and 0.875 both
            // ways, and the share inside the circle becomes its alpha. At radius 2, the outermost
            // corner pixel has 6 points inside: 6 * 255 / 16 gives 95.
            const float dx = float(x) + (float(sx) + 0.5f) / kSamples - float(radius);
            const float dy = float(y) + (float(sy) + 0.5f) / kSamples - float(radius);
            inside += dx * dx + dy * dy <= r2;
          }
        }
        const auto alpha = static_cast<Uint8>(inside * 255 / (kSamples * kSamples));
        const Uint32 pixel = SDL_MapRGBA(s->format, 255, 255, 255, alpha);
        // Rows are stepped by pitch, as a surface may pad them.
        std::memcpy(pixels + y * s->pitch + x * 4, &pixel, 4);
      }
    }
    texture.reset(SDL_CreateTextureFromSurface(renderer_, s.get()));
    if (texture) SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  }
  // A failed texture is added as null too; Fill then draws a square shape.
  return discs_.Add(radius, std::move(texture), frame).get();
}

void ShapePainter::Fill(const SDL_Rect& r, Rgba c, bool rounded, std::uint64_t frame) {
  // Opaque fills copy instead of blending: the software renderer's blend is several times slower.
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  // A 100x60 shape gets radius 10 (10.8 cut down). Below 12 pixels on the shorter side the radius
  // is under 2 and the corners stay square.
  const int rad = rounded ? static_cast<int>(float(std::min(r.w, r.h)) * kCornerShare) : 0;
  SDL_Texture* disc = rad >= 2 ? Disc(rad, frame) : nullptr;
  if (!disc) {
    SDL_RenderFillRect(renderer_, &r);
    return;
  }
  // Three strips that do not overlap (a see-through colour must not add up) and four corners.
  const SDL_Rect strips[] = {{r.x + rad, r.y, r.w - 2 * rad, r.h},
                             {r.x, r.y + rad, rad, r.h - 2 * rad},
                             {r.x + r.w - rad, r.y + rad, rad, r.h - 2 * rad}};
  // For 100x60 at radius 10 the strips are 80x60 and twice 10x40; with four 10x10 corners they
  // cover all 6000 pixels once.
  SDL_RenderFillRects(renderer_, strips, 3);
  SDL_SetTextureColorMod(disc, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(disc, c.a);
  const SDL_Rect corners[][2] = {{{0, 0, rad, rad}, {r.x, r.y, rad, rad}},
                                 {{rad, 0, rad, rad}, {r.x + r.w - rad, r.y, rad, rad}},
                                 {{0, rad, rad, rad}, {r.x, r.y + r.h - rad, rad, rad}},
                                 {{rad, rad, rad, rad}, {r.x + r.w - rad, r.y + r.h - rad, rad, rad}}};
  for (const auto& [src, dst] : corners) SDL_RenderCopy(renderer_, disc, &src, &dst);
}

}  // namespace tarvix::platform
