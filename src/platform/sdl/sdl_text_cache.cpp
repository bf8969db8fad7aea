/*
 * Renders labels into textures and keeps them, along with the opened fonts, in caches swept by
 * frame number. Get builds a key from what shapes the pixels and, on a miss, renders the glyphs,
 * lays them over an outline if the mode has one, and uploads the result. Font bytes are held apart
 * from the fonts, because an open font goes on reading from them.
 */
#include "platform/sdl/sdl_text_cache.h"

#include <algorithm>
#include <map>

namespace tarvix::platform {
namespace {

std::vector<char> ReadAll(const std::string& file) {
  std::vector<char> bytes;
  SDL_RWops* in = SDL_RWFromFile(file.c_str(), "rb");  // also reads packaged files on Android
  if (!in) return bytes;
  const Sint64 size = SDL_RWsize(in);
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    // A short read counts as a failure, so a cut-off font is never passed on.
    if (SDL_RWread(in, bytes.data(), 1, bytes.size()) != bytes.size()) bytes.clear();
  }
  SDL_RWclose(in);
  return bytes;
}

// The font bytes stay loaded for the process: every size opens from memory.
std::vector<char>& FontBytes(const std::string& file) {
  // Map entries do not move when others are added, so open fonts can keep pointing at these bytes.
  // A failed read is stored as an empty entry and not tried again.
  static std::map<std::string, std::vector<char>> loaded;
  auto it = loaded.find(file);
  if (it == loaded.end()) it = loaded.emplace(file, ReadAll(file)).first;
  return it->second;
}

}  // namespace

TextCache::TextCache(SDL_Renderer* renderer, const std::vector<std::string>& fontFiles, TextureSerials& serials)
    : renderer_(renderer), serials_(serials) {
  // If no file yields any bytes, fontFile_ stays empty and Get returns nullptr for text not yet
  // cached.
  for (const std::string& file : fontFiles) {
    if (!FontBytes(file).empty()) {
      fontFile_ = file;
      break;
    }
  }
}

TTF_Font* TextCache::Font(int px, int outline, std::uint64_t frame) {
  // The outline is a setting of the font object, so outlined and plain fonts of one size are
  // separate entries; sharing one would put the rim on the glyph body too.
  const auto key = std::make_pair(px, outline);
  if (FontPtr* font = fonts_.Find(key, frame)) return font->get();
  if (fontFile_.empty()) return nullptr;
  std::vector<char>& bytes = FontBytes(fontFile_);
  // The 1 lets SDL_ttf close the stream with the font; the bytes themselves remain ours.
  FontPtr font(TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, px));
  if (font && outline > 0) TTF_SetFontOutline(font.get(), outline);
  return fonts_.Add(key, std::move(font), frame).get();
}

const TextTexture* TextCache::Get(const std::string& text, int px, Rgba c, int align, const TextRenderMode& mode,
                                  std::uint64_t frame) {
  // Separators keep neighbouring fields from running together, and the free-form text comes last.
  // Alpha is left out because glyphs are rendered at 255 and faded when drawn.
  std::string key = mode.name;
  key += '\x1f' + std::to_string(px) + '\x1f' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' +
         std::to_string(c.b) + '\x1f' + std::to_string(align) + '\x1f' + text;
  if (const TextTexture* known = texts_.Find(key, frame)) return known;
  TTF_Font* font = Font(px, 0, frame);
  if (!font) return nullptr;
  const int wrapAlign = align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                        : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                     : TTF_WRAPPED_ALIGN_CENTER;
  // Set on every render, since labels with different alignment share the font.
  TTF_SetFontWrappedAlign(font, wrapAlign);
  // A wrap width of 0 breaks lines only at newlines.
  SurfacePtr body(TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{c.r, c.g, c.b, 255}, 0));
  if (!body) return nullptr;
  int pad = 0;
  // With an outline share of 0.05, size 40 gets 2 pixels; size 8 would round to 0 and is raised to
  // 1.
  const int outline = mode.outline > 0 ? std::max(1, RoundPixel(float(px) * mode.outline)) : 0;
  if (TTF_Font* rim = outline > 0 ? Font(px, outline, frame) : nullptr) {
    TTF_SetFontWrappedAlign(rim, wrapAlign);
    const Rgba o = Unpack(mode.outlineColour);
    SurfacePtr edge(TTF_RenderUTF8_Blended_Wrapped(rim, text.c_str(), SDL_Color{o.r, o.g, o.b, o.a}, 0));
    // If the rim or the combined surface fails, the plain glyphs are used with pad 0.
    if (edge) {
      SurfacePtr both(SDL_CreateRGBSurfaceWithFormat(0, edge->w, edge->h, 32, SDL_PIXELFORMAT_ARGB8888));
      if (both) {
        // The rim as it is, the glyphs blended over it.
        SDL_SetSurfaceBlendMode(edge.get(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(edge.get(), nullptr, both.get(), nullptr);
        SDL_SetSurfaceBlendMode(body.get(), SDL_BLENDMODE_BLEND);
        // The rim reaches past the glyphs on every side, so the body is shifted in by the
        // outline's width.
        SDL_Rect at{outline, outline, body->w, body->h};
        SDL_BlitSurface(body.get(), nullptr, both.get(), &at);
        body = std::move(both);
        pad = outline;
      }
    }
  }
  TextTexture entry;
  entry.texture.reset(SDL_CreateTextureFromSurface(renderer_, body.get()));
  entry.width = body->w;
  entry.height = body->h;
  entry.pad = pad;
  entry.serial = serials_.Next();
  // Failures are not cached, so the next call tries again.
  if (!entry.texture) return nullptr;
  SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
  ++rendered_;
  // The caller gets a pointer into the cache and must be done with it before a sweep can drop the
  // entry.
  return &texts_.Add(std::move(key), std::move(entry), frame);
}

void TextCache::Sweep(std::uint64_t frame) {
  texts_.Sweep(frame);
  fonts_.Sweep(frame);
}

}  // namespace tarvix::platform
