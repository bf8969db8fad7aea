// Text made into textures with SDL_ttf: one per distinct text, size, colour,
// alignment and mode, rendered again only when one of those changes. Fonts
// open from bytes read once, one per size and outline.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sdl/frame_cache.h"
#include "platform/sdl/sdl_draw_basics.h"
#include "platform/widgets/shader_registry.h"

namespace tarvix::platform {

struct TextTexture {
  TexturePtr texture;
  int width = 0, height = 0;
  int pad = 0;  // outline pixels around the glyphs
  std::uint64_t serial = 0;
};

class TextCache {
 public:
  // Text is drawn with the first of `fontFiles` that can be read.
  TextCache(SDL_Renderer* renderer, const std::vector<std::string>& fontFiles, TextureSerials& serials);

  // The text's texture; nullptr when no font is at hand or rendering failed.
  const TextTexture* Get(const std::string& text, int px, Rgba colour, int align, const TextRenderMode& mode,
                         std::uint64_t frame);
  void Sweep(std::uint64_t frame);
  // The font file text is drawn with; empty when none could be opened.
  const std::string& FontFile() const { return fontFile_; }
  std::size_t Rendered() const { return rendered_; }

 private:
  static constexpr std::size_t kMaxFonts = 48;
  TTF_Font* Font(int px, int outline, std::uint64_t frame);

  SDL_Renderer* renderer_;
  TextureSerials& serials_;
  std::string fontFile_;
  FrameCache<std::pair<int, int>, FontPtr> fonts_{kMaxFonts};
  FrameCache<std::string, TextTexture, std::unordered_map> texts_;
  std::size_t rendered_ = 0;
};

}  // namespace tarvix::platform
