/*
 * Draws a line of text with SDL_ttf and turns it into a mask of floats cropped to the inked
 * pixels. The text goes from font to surface, then to an RGBA copy whose alpha is scanned for its
 * bounds and copied out as coverage. The font and both surfaces are released by hand along the
 * way, so a new early exit must free whatever is still held at that point.
 */
#include "assetgen/text_mask.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace tarvix::assetgen {

TextMask RenderTextMask(const std::filesystem::path& font, double pixelSize, const std::string& text) {
  // The font library keeps shared state; one text at a time.
  static std::mutex mutex;
  // Held until the function returns, so the library's start-up check, the drawing and the reading
  // of error texts cannot interleave between threads.
  const std::lock_guard<std::mutex> lock(mutex);
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("font library: ") + TTF_GetError());
  if (!std::filesystem::exists(font)) throw std::runtime_error("no font file " + font.string());
  // Rounds to a whole size and never goes below 1: 23.5 gives 24, and 0.2 gives 1 rather than 0.
  const int size = std::max(1, static_cast<int>(std::lround(pixelSize)));
  TTF_Font* f = TTF_OpenFont(font.string().c_str(), size);
  if (f == nullptr) throw std::runtime_error("cannot open font " + font.string() + ": " + TTF_GetError());
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  SDL_Surface* drawn = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
  // Closed before the result is checked, so that success and failure both release the font; the
  // drawn surface does not depend on it.
  TTF_CloseFont(f);
  if (drawn == nullptr) throw std::runtime_error(std::string("cannot draw the text: ") + TTF_GetError());
  // RGBA32 fixes the byte order in memory on either endianness, which is what lets alphaAt take
  // byte 3 of a pixel as alpha.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(drawn);
  if (rgba == nullptr) throw std::runtime_error(std::string("cannot convert the text: ") + SDL_GetError());

  // The box starts inside out, so x1 stays -1 if no pixel has any alpha.
  int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
  auto alphaAt = [&](int x, int y) {
    // Rows are stepped by pitch, not width * 4, because a surface may pad its rows.
    return static_cast<const std::uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3];
  };
  for (int y = 0; y < rgba->h; ++y) {
    for (int x = 0; x < rgba->w; ++x) {
      if (alphaAt(x, y) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
  }
  TextMask mask;
  // Text without ink, such as blanks, skips this and returns a mask of 0 by 0. Both edges are
  // inclusive, hence the + 1: ink from column 3 to column 7 is 5 wide.
  if (x1 >= x0) {
    mask.width = x1 - x0 + 1;
    mask.height = y1 - y0 + 1;
    mask.coverage.resize(static_cast<std::size_t>(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) {
        mask.coverage[static_cast<std::size_t>(y) * mask.width + x] = alphaAt(x + x0, y + y0) / 255.0f;
      }
    }
  }
  SDL_FreeSurface(rgba);
  return mask;
}

}  // namespace tarvix::assetgen
