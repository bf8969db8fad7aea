#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/core/scene_object.h"
#include "platform/engine.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix::platform {
namespace {

constexpr float kCornerShare = 0.18f;    // corner radius per shorter side of a shape
constexpr float kBackdropShare = 0.98f;  // a shape this much of the view wide is a backdrop: square corners
constexpr std::uint64_t kTextKeepFrames = 240;
constexpr std::size_t kMaxFonts = 48;
constexpr std::size_t kMaxDiscs = 64;

int Round(float v) { return static_cast<int>(std::lround(v)); }

// Edges rounded one by one, so shapes that share an edge share a pixel column.
SDL_Rect Snap(float left, float top, float right, float bottom) {
  const int x0 = Round(left), y0 = Round(top), x1 = Round(right), y1 = Round(bottom);
  return {x0, y0, x1 - x0, y1 - y0};
}

std::uint8_t Scale(std::uint8_t a, float by) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(float(a) * by), 0L, 255L));
}

std::vector<char> ReadAll(const std::string& file) {
  std::vector<char> bytes;
  SDL_RWops* in = SDL_RWFromFile(file.c_str(), "rb");  // also reads packaged files on Android
  if (!in) return bytes;
  const Sint64 size = SDL_RWsize(in);
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    if (SDL_RWread(in, bytes.data(), 1, bytes.size()) != bytes.size()) bytes.clear();
  }
  SDL_RWclose(in);
  return bytes;
}

// The font bytes stay loaded for the process: every size opens from memory.
std::vector<char>& FontBytes(const std::string& file) {
  static std::map<std::string, std::vector<char>> loaded;
  auto it = loaded.find(file);
  if (it == loaded.end()) it = loaded.emplace(file, ReadAll(file)).first;
  return it->second;
}

}  // namespace

Rgba Unpack(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}

Rgba operator*(Rgba a, Rgba b) {
  auto mul = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x * y + 127) / 255); };
  return {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b), mul(a.a, b.a)};
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const ShaderRegistry& shaders,
                         const std::vector<std::string>& fontFiles)
    : renderer_(renderer), shaders_(shaders) {
  for (const std::string& file : fontFiles) {
    if (!FontBytes(file).empty()) {
      fontFile_ = file;
      break;
    }
  }
  // Pictures in the window's layout copy without conversion; the renderer must
  // take that layout for textures, else SDL's choice stands.
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  const Uint32 windowFormat = window ? SDL_GetWindowPixelFormat(window) : Uint32(SDL_PIXELFORMAT_UNKNOWN);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  auto takes = [&info](Uint32 format) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == format) return true;
    }
    return false;
  };
  if (windowFormat == SDL_PIXELFORMAT_BGR888 && takes(SDL_PIXELFORMAT_BGR888) && takes(SDL_PIXELFORMAT_ABGR8888)) {
    opaqueFormat_ = SDL_PIXELFORMAT_BGR888;
    alphaFormat_ = SDL_PIXELFORMAT_ABGR8888;
  } else if (!takes(SDL_PIXELFORMAT_RGB888)) {
    opaqueFormat_ = SDL_PIXELFORMAT_ARGB8888;
  }
}

SDL_Texture* SdlRenderer::Disc(int radius) {
  if (auto it = discs_.find(radius); it != discs_.end()) return it->second;
  if (discs_.size() >= kMaxDiscs) {  // radii of a scaling animation come and go
    for (auto& [r, texture] : discs_) SDL_DestroyTexture(texture);
    discs_.clear();
  }
  // Made at the exact size, so corners are copied, not scaled: the software
  // renderer's scaled blend is the slow part of a frame full of rounded cells.
  constexpr int kSamples = 4;
  const int size = 2 * radius;
  SDL_Texture* texture = nullptr;
  if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, alphaFormat_)) {
    auto* pixels = static_cast<std::uint8_t*>(s->pixels);
    const float r2 = float(radius) * float(radius);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        int inside = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            const float dx = float(x) + (float(sx) + 0.5f) / kSamples - float(radius);
            const float dy = float(y) + (float(sy) + 0.5f) / kSamples - float(radius);
            inside += dx * dx + dy * dy <= r2;
          }
        }
        const auto alpha = static_cast<Uint8>(inside * 255 / (kSamples * kSamples));
        const Uint32 pixel = SDL_MapRGBA(s->format, 255, 255, 255, alpha);
        std::memcpy(pixels + y * s->pitch + x * 4, &pixel, 4);
      }
    }
    texture = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  discs_[radius] = texture;
  return texture;
}

SdlRenderer::~SdlRenderer() {
  if (decoder_.thread.joinable()) {
    {
      std::lock_guard lock(decoder_.mutex);
      decoder_.stop = true;
    }
    decoder_.changed.notify_all();
    decoder_.thread.join();
  }
  for (auto& [file, result] : decoder_.done) SDL_FreeSurface(result.first);
  if (layer_) SDL_DestroyTexture(layer_);
  for (auto& [key, text] : texts_) SDL_DestroyTexture(text.texture);
  for (auto& [file, picture] : pictures_) {
    for (auto& [size, copy] : picture.scaled) SDL_DestroyTexture(copy.texture);
    if (picture.texture) SDL_DestroyTexture(picture.texture);
    if (picture.source) SDL_FreeSurface(picture.source);
  }
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  for (auto& [r, texture] : discs_) {
    if (texture) SDL_DestroyTexture(texture);
  }
}

namespace {

// A decoded picture in the layout it is drawn from: the window's own, with
// alpha only when some pixel is see-through. Sets `opaque`.
SDL_Surface* DecodeFile(const std::string& path, const std::shared_ptr<const std::string>& bytes, Uint32 opaqueFormat,
                        Uint32 alphaFormat, bool& opaque) {
  SDL_Surface* loaded = bytes ? IMG_Load_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1)
                              : IMG_Load(path.c_str());
  if (!loaded) return nullptr;
  if (loaded->format->format != SDL_PIXELFORMAT_ABGR8888) {
    // Not the usual RGBA file: SDL converts, then the pixels are looked at once more.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb) return nullptr;
    Uint32 alpha = 0xff;
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
      for (int x = 0; x < argb->w; ++x) alpha &= row[x] >> 24;
    }
    opaque = alpha == 0xff;
    const Uint32 format = opaque ? opaqueFormat : alphaFormat;
    if (format == SDL_PIXELFORMAT_ARGB8888) return argb;
    SDL_Surface* out = SDL_ConvertSurfaceFormat(argb, format, 0);
    SDL_FreeSurface(argb);
    return out;
  }
  // An RGBA file, as decoded: one pass swaps red and blue where the window
  // wants them the other way round and finds whether any pixel is see-through.
  const bool swap = alphaFormat == SDL_PIXELFORMAT_ARGB8888;
  Uint32 alpha = 0xff;
  for (int y = 0; y < loaded->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(loaded->pixels) + y * loaded->pitch);
    for (int x = 0; x < loaded->w; ++x) {
      const Uint32 p = row[x];
      alpha &= p >> 24;
      if (swap) row[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
    }
  }
  opaque = alpha == 0xff;
  const Uint32 relaid = swap ? Uint32(SDL_PIXELFORMAT_ARGB8888) : Uint32(SDL_PIXELFORMAT_ABGR8888);
  const Uint32 format = opaque ? opaqueFormat : alphaFormat;
  // The same bytes under the format they now hold (the alpha byte of an
  // opaque picture is simply not read).
  const bool sameBytes = format == relaid || (opaque && format == (swap ? Uint32(SDL_PIXELFORMAT_RGB888)
                                                                         : Uint32(SDL_PIXELFORMAT_BGR888)));
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, loaded->w, loaded->h, 32, sameBytes ? format : relaid);
  if (out) {
    for (int y = 0; y < loaded->h; ++y) {
      std::memcpy(static_cast<Uint8*>(out->pixels) + y * out->pitch,
                  static_cast<const Uint8*>(loaded->pixels) + y * loaded->pitch, std::size_t(loaded->w) * 4);
    }
  }
  SDL_FreeSurface(loaded);
  if (!out || sameBytes) return out;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(out, format, 0);
  SDL_FreeSurface(out);
  return converted;
}

}  // namespace

void SdlRenderer::Adopt(Picture& picture, SDL_Surface* decoded, bool opaque) {
  picture.decoded = true;
  picture.source = decoded;
  if (!decoded) return;  // a missing or broken file leaves the shape
  ++picturesDecoded_;
  picture.opaque = opaque;
  picture.serial = ++serials_;
}

SDL_Texture* SdlRenderer::NativeTexture(Picture& picture) {
  // Made when the picture is first drawn at its own size, or scaled by the
  // renderer: a picture only ever drawn scaled needs no texture of it.
  if (!picture.texture && picture.source) {
    picture.texture = SDL_CreateTextureFromSurface(renderer_, picture.source);
    if (picture.texture) SDL_SetTextureScaleMode(picture.texture, SDL_ScaleModeLinear);
  }
  return picture.texture;
}

bool SdlRenderer::Decode(Picture& picture) {
  if (picture.decoded) return picture.source != nullptr;
  const std::string& path = picture.path;
  SDL_Surface* decoded = nullptr;
  bool opaque = false;
  bool ready = false;
  if (decoder_.thread.joinable()) {
    // Queued for the worker: take its result, waiting if it is on it now.
    std::unique_lock lock(decoder_.mutex);
    auto queued = std::find(decoder_.queue.begin(), decoder_.queue.end(), path);
    if (queued != decoder_.queue.end()) {
      decoder_.queue.erase(queued);
      decoder_.bytes.erase(path);
    }
    decoder_.changed.wait(lock, [&] { return decoder_.busy != path; });
    if (auto it = decoder_.done.find(path); it != decoder_.done.end()) {
      decoded = it->second.first;
      opaque = it->second.second;
      decoder_.done.erase(it);
      ready = true;
    }
  }
  if (!ready) decoded = DecodeFile(path, picture.bytes, opaqueFormat_, alphaFormat_, opaque);
  Adopt(picture, decoded, opaque);
  return picture.source != nullptr;
}

void SdlRenderer::DecodeLater(const Picture& picture) {
  const std::string& path = picture.path;
  {
    std::lock_guard lock(decoder_.mutex);
    if (decoder_.busy == path || decoder_.done.count(path) ||
        std::find(decoder_.queue.begin(), decoder_.queue.end(), path) != decoder_.queue.end()) {
      return;
    }
    decoder_.queue.push_back(path);
    if (picture.bytes) decoder_.bytes[path] = picture.bytes;
  }
  if (!decoder_.thread.joinable()) decoder_.thread = std::thread([this] { DecoderLoop(); });
  decoder_.changed.notify_all();
}

void SdlRenderer::DecoderLoop() {
  std::unique_lock lock(decoder_.mutex);
  for (;;) {
    decoder_.changed.wait(lock, [this] { return decoder_.stop || !decoder_.queue.empty(); });
    if (decoder_.stop) return;
    std::string path = std::move(decoder_.queue.front());
    decoder_.queue.pop_front();
    decoder_.busy = path;
    std::shared_ptr<const std::string> bytes;
    if (auto held = decoder_.bytes.find(path); held != decoder_.bytes.end()) {
      bytes = std::move(held->second);
      decoder_.bytes.erase(held);
    }
    lock.unlock();
    bool opaque = false;
    SDL_Surface* decoded = DecodeFile(path, bytes, opaqueFormat_, alphaFormat_, opaque);
    lock.lock();
    decoder_.done[path] = {decoded, opaque};
    decoder_.busy.clear();
    decoder_.changed.notify_all();
  }
}

SdlRenderer::Picture* SdlRenderer::PictureOf(const Sprite& sprite, const std::string& folder, const AssetStore* assets) {
  if (sprite.image.empty()) return nullptr;
  auto known = spritePictures_.find(&sprite);
  if (known != spritePictures_.end() && known->second.first == sprite.image) return known->second.second;
  // A picture held in memory (a bundle's) is read from its bytes, never from the folder.
  const bool inMemory = sprite.image.rfind(AssetStore::kMemoryFilePrefix, 0) == 0;
  const std::string path = inMemory || folder.empty() ? sprite.image
                                                      : (std::filesystem::path(folder) / sprite.image).string();
  Picture* picture = &pictures_[path];
  picture->path = path;
  if (inMemory && !picture->bytes && assets) picture->bytes = assets->MemoryFile(sprite.image);
  spritePictures_[&sprite] = {sprite.image, picture};
  return picture;
}

SDL_Texture* SdlRenderer::ScaledCopy(Command& cmd) {
  Picture& p = *cmd.picture;
  const int w = cmd.full.w, h = cmd.full.h;
  // The picture at its own size, the renderer scaling it to the drawn size.
  auto whole = [this, &cmd, &p] {
    cmd.serial = p.serial;
    cmd.src = {0, 0, std::max(1, Round(float(p.source->w) * cmd.fill)), p.source->h};
    return NativeTexture(p);
  };
  if (plain_ || (w == p.source->w && h == p.source->h) || w <= 0 || h <= 0 || w > 8192 || h > 8192) return whole();
  auto it = p.scaled.find({w, h});
  if (it == p.scaled.end()) {
    Scaled copy;
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, p.source->format->format)) {
      // The same filter the renderer would scale with, once instead of every frame.
      if (SDL_SoftStretchLinear(p.source, nullptr, s, nullptr) == 0) {
        copy.texture = SDL_CreateTextureFromSurface(renderer_, s);
      }
      SDL_FreeSurface(s);
    }
    if (!copy.texture) return whole();
    SDL_SetTextureBlendMode(copy.texture, p.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    copy.serial = ++serials_;
    it = p.scaled.emplace(std::make_pair(w, h), copy).first;
  }
  it->second.lastUsed = frame_;
  cmd.serial = it->second.serial;
  cmd.src = {0, 0, cmd.dst.w, h};
  return it->second.texture;
}

void SdlRenderer::EvictScaled() {
  // Sizes of a scaling animation come and go: a copy unused for a while goes.
  constexpr std::size_t kMaxSizes = 12;
  for (auto& [file, picture] : pictures_) {
    const bool crowded = picture.scaled.size() > kMaxSizes;
    if (!crowded && frame_ % 60 != 0) continue;
    for (auto it = picture.scaled.begin(); it != picture.scaled.end();) {
      const bool stale = it->second.lastUsed + kTextKeepFrames < frame_ || (crowded && it->second.lastUsed != frame_);
      if (stale) {
        SDL_DestroyTexture(it->second.texture);
        it = picture.scaled.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void SdlRenderer::FillShape(const SDL_Rect& r, Rgba c, bool rounded) {
  // Opaque fills copy instead of blending: the software renderer's blend is several times slower.
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  const int rad = rounded ? static_cast<int>(float(std::min(r.w, r.h)) * kCornerShare) : 0;
  SDL_Texture* disc = rad >= 2 ? Disc(rad) : nullptr;
  if (!disc) {
    SDL_RenderFillRect(renderer_, &r);
    return;
  }
  // Three strips that do not overlap (a see-through colour must not add up) and four corners.
  const SDL_Rect strips[] = {{r.x + rad, r.y, r.w - 2 * rad, r.h},
                             {r.x, r.y + rad, rad, r.h - 2 * rad},
                             {r.x + r.w - rad, r.y + rad, rad, r.h - 2 * rad}};
  SDL_RenderFillRects(renderer_, strips, 3);
  SDL_SetTextureColorMod(disc, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(disc, c.a);
  const SDL_Rect corners[][2] = {{{0, 0, rad, rad}, {r.x, r.y, rad, rad}},
                                 {{rad, 0, rad, rad}, {r.x + r.w - rad, r.y, rad, rad}},
                                 {{0, rad, rad, rad}, {r.x, r.y + r.h - rad, rad, rad}},
                                 {{rad, rad, rad, rad}, {r.x + r.w - rad, r.y + r.h - rad, rad, rad}}};
  for (const auto& [src, dst] : corners) SDL_RenderCopy(renderer_, disc, &src, &dst);
}

TTF_Font* SdlRenderer::Font(int px, int outline) {
  const auto key = std::make_pair(px, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (fontFile_.empty()) return nullptr;
  if (fonts_.size() >= kMaxFonts) {  // sizes of an animation come and go; reopening is cheap
    for (auto& [k, font] : fonts_) TTF_CloseFont(font);
    fonts_.clear();
  }
  std::vector<char>& bytes = FontBytes(fontFile_);
  TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, px);
  if (font && outline > 0) TTF_SetFontOutline(font, outline);
  fonts_[key] = font;
  return font;
}

const SdlRenderer::Text* SdlRenderer::TextTexture(const std::string& text, int px, Rgba c, int align,
                                                  const TextRenderMode& mode) {
  std::string key = mode.name;
  key += '\x1f' + std::to_string(px) + '\x1f' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' +
         std::to_string(c.b) + '\x1f' + std::to_string(align) + '\x1f' + text;
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TTF_Font* font = Font(px, 0);
  if (!font) return nullptr;
  const int wrapAlign = align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                        : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                     : TTF_WRAPPED_ALIGN_CENTER;
  TTF_SetFontWrappedAlign(font, wrapAlign);
  SDL_Surface* body = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{c.r, c.g, c.b, 255}, 0);
  if (!body) return nullptr;
  int pad = 0;
  const int outline = mode.outline > 0 ? std::max(1, Round(float(px) * mode.outline)) : 0;
  if (TTF_Font* rim = outline > 0 ? Font(px, outline) : nullptr) {
    TTF_SetFontWrappedAlign(rim, wrapAlign);
    const Rgba o = Unpack(mode.outlineColour);
    SDL_Surface* edge = TTF_RenderUTF8_Blended_Wrapped(rim, text.c_str(), SDL_Color{o.r, o.g, o.b, o.a}, 0);
    if (edge) {
      SDL_Surface* both = SDL_CreateRGBSurfaceWithFormat(0, edge->w, edge->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (both) {
        SDL_SetSurfaceBlendMode(edge, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(edge, nullptr, both, nullptr);
        SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
        SDL_Rect at{outline, outline, body->w, body->h};
        SDL_BlitSurface(body, nullptr, both, &at);
        SDL_FreeSurface(body);
        body = both;
        pad = outline;
      }
      SDL_FreeSurface(edge);
    }
  }
  Text entry;
  entry.texture = SDL_CreateTextureFromSurface(renderer_, body);
  entry.width = body->w;
  entry.height = body->h;
  entry.pad = pad;
  entry.lastUsed = frame_;
  entry.serial = ++serials_;
  SDL_FreeSurface(body);
  if (!entry.texture) return nullptr;
  SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
  ++textsRendered_;
  return &texts_.emplace(std::move(key), entry).first->second;
}

void SdlRenderer::AddShape(const SDL_Rect& r, Rgba c, bool rounded) {
  if (c.a == 0 || r.w <= 0 || r.h <= 0) return;
  Command& cmd = commands_.emplace_back();
  cmd.kind = Command::Kind::Shape;
  cmd.dst = r;
  cmd.colour = c;
  cmd.rounded = rounded;
}

void SdlRenderer::AddPicture(Picture* picture, const SDL_Rect& r, Rgba tint, float fill, Rgba shape, bool rounded) {
  if (tint.a == 0 || r.w <= 0 || r.h <= 0) return;
  Command cmd;
  cmd.kind = Command::Kind::Picture;
  cmd.picture = picture;
  cmd.full = r;
  cmd.fill = fill;
  cmd.dst = {r.x, r.y, Round(float(r.w) * fill), r.h};
  cmd.colour = tint;
  cmd.shape = shape;
  cmd.rounded = rounded;
  if (cmd.dst.w > 0) commands_.push_back(cmd);
}

void SdlRenderer::AddText(const TextLabel& label, const UiElement& e, const CanvasFit& fit, ScreenSize pixels) {
  if (label.text.empty()) return;
  const int px = Round(label.fontSize * fit.scale * std::abs(e.scale.y));
  if (px < 1) return;
  const Rgba c = Unpack(label.colour);
  const std::uint8_t alpha = Scale(c.a, e.alpha);
  if (alpha == 0) return;
  const TextRenderMode& mode = shaders_.ForText(label.shader);
  const Text* t = TextTexture(label.text, px, c, label.align, mode);
  if (!t) return;
  const float left = fit.centre.x + e.rect.xMin * fit.scale;
  const float right = fit.centre.x + e.rect.xMax * fit.scale;
  const float top = float(pixels.height) - (fit.centre.y + e.rect.yMax * fit.scale);
  const float bottom = float(pixels.height) - (fit.centre.y + e.rect.yMin * fit.scale);
  const float body = float(t->width - 2 * t->pad);
  float x = label.align == 0 ? left : label.align == 2 ? right - body : (left + right - body) / 2;
  float y = (top + bottom - float(t->height - 2 * t->pad)) / 2;
  x -= float(t->pad);
  y -= float(t->pad);
  if (mode.exactPixels) {
    x = std::round(x);
    y = std::round(y);
  }
  Command& cmd = commands_.emplace_back();
  cmd.kind = Command::Kind::Text;
  cmd.texture = t->texture;
  cmd.serial = t->serial;
  cmd.at = {x, y, float(t->width), float(t->height)};
  cmd.colour = {255, 255, 255, alpha};
}

void SdlRenderer::EvictTexts() {
  if (frame_ % 60 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->second.lastUsed + kTextKeepFrames < frame_) {
      SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

bool SdlRenderer::Prepare(Engine& engine, ScreenSize pixels) {
  ++frame_;
  commands_.clear();
  const float w = float(pixels.width), h = float(pixels.height);
  const Camera* camera = engine.MainCamera();
  clear_ = camera ? Unpack(camera->backgroundColour) : Rgba{0, 0, 0, 255};
  const std::string& folder = engine.Assets().contentFolder;

  if (camera) {
    for (const SpriteRenderer* sr : WorldSprites(engine.GetScene())) {
      const Rect b = sr->WorldBounds();
      const Vec2 lo = camera->WorldToScreen({b.xMin, b.yMin, 0.0f}, pixels);
      const Vec2 hi = camera->WorldToScreen({b.xMax, b.yMax, 0.0f}, pixels);
      if (hi.x < 0 || lo.x > w || hi.y < 0 || lo.y > h) continue;
      const SDL_Rect r = Snap(lo.x, h - hi.y, hi.x, h - lo.y);
      const Rgba shape = Unpack(sr->sprite->colour) * Unpack(sr->colour);
      const bool rounded = float(r.w) < w * kBackdropShare;
      if (Picture* picture = PictureOf(*sr->sprite, folder, &engine.Assets())) {
        AddPicture(picture, r, Unpack(sr->colour), 1.0f, shape, rounded);
      } else {
        AddShape(r, shape, rounded);
      }
    }
  }

  for (const UiLayer& layer : LayOutUi(engine.GetScene())) {
    const CanvasFit fit = FitCanvas(*layer.canvas, pixels);
    const float backdrop = layer.canvas->referenceWidth * kBackdropShare;
    for (const UiElement& e : layer.elements) {
      if (e.alpha <= 0.0f) continue;
      if (const Image* image = e.image) {
        const Rect shown = ShownRect(e, fit, pixels);
        const Vec2 lo = fit.ToScreen({shown.xMin, shown.yMin});
        const Vec2 hi = fit.ToScreen({shown.xMax, shown.yMax});
        const SDL_Rect r = Snap(lo.x, h - hi.y, hi.x, h - lo.y);
        const float fill = image->filled ? image->FillAmount() : 1.0f;
        Rgba tint = Unpack(image->colour);
        tint.a = Scale(tint.a, e.alpha);
        const Rgba shape = image->sprite ? Unpack(image->sprite->colour) * tint : tint;
        const bool rounded = e.rect.Width() < backdrop;
        if (Picture* picture = image->sprite ? PictureOf(*image->sprite, folder, &engine.Assets()) : nullptr) {
          AddPicture(picture, r, tint, fill, shape, rounded);
        } else {
          AddShape({r.x, r.y, Round(float(r.w) * fill), r.h}, shape, rounded);
        }
      }
      if (e.text) AddText(*e.text, e, fit, pixels);
    }
  }
  Cull(pixels);
  EvictTexts();
  EvictScaled();
  PlanLayer(pixels);
  return Signature(pixels) != drawn_;
}

void SdlRenderer::Cull(ScreenSize pixels) {
  // From the top down: pictures are decoded as they are reached, and below an
  // opaque one that fills the frame nothing shows, so nothing there is drawn or
  // decoded now; those pictures are decoded on the worker for a later frame.
  auto hides = [&pixels](const Command& c) {
    const SDL_Rect& r = c.dst;
    const bool fills = r.x <= 0 && r.y <= 0 && r.x + r.w >= pixels.width && r.y + r.h >= pixels.height;
    if (c.kind == Command::Kind::Picture) return fills && c.opaque && c.fill >= 1.0f;
    return fills && c.kind == Command::Kind::Shape && c.colour.a == 255 && !c.rounded;
  };
  std::size_t first = 0;
  for (std::size_t i = commands_.size(); i-- > 0;) {
    Command& c = commands_[i];
    if (c.kind == Command::Kind::Picture) {
      if (!Decode(*c.picture)) {
        // No picture in the file: the sprite's flat shape in its place.
        c.kind = Command::Kind::Shape;
        c.colour = c.shape;
        c.picture = nullptr;
      } else {
        c.opaque = c.picture->opaque && c.colour.a == 255;
      }
    }
    if (plain_) {
      c.opaque = false;
      continue;
    }
    if (hides(c)) {
      first = i;
      break;
    }
  }
  for (std::size_t i = 0; i < first; ++i) {
    if (Picture* p = commands_[i].picture; p && !p->decoded) DecodeLater(*p);
  }
  commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(first));
  std::erase_if(commands_, [](const Command& c) {
    return c.kind == Command::Kind::Shape && (c.dst.w <= 0 || c.dst.h <= 0 || c.colour.a == 0);
  });
  covered_ = !plain_ && !commands_.empty() && hides(commands_.front());
  for (Command& c : commands_) {
    if (c.kind == Command::Kind::Picture) c.texture = ScaledCopy(c);
  }
}

std::uint64_t SdlRenderer::Hash(const Command& c) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xff)) * 1099511628211ull;
  };
  auto rect = [&mix](const SDL_Rect& r) {
    mix(std::uint64_t(std::uint32_t(r.x)) << 32 | std::uint32_t(r.y));
    mix(std::uint64_t(std::uint32_t(r.w)) << 32 | std::uint32_t(r.h));
  };
  auto real = [&mix](float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    mix(bits);
  };
  mix(std::uint64_t(c.kind) << 40 | std::uint64_t(c.rounded) << 32 | std::uint64_t(c.colour.r) << 24 |
      std::uint64_t(c.colour.g) << 16 | std::uint64_t(c.colour.b) << 8 | c.colour.a);
  rect(c.dst);
  rect(c.src);
  mix(c.serial);
  real(c.at.x);
  real(c.at.y);
  return h;
}

std::uint64_t SdlRenderer::Signature(ScreenSize pixels) const {
  // FNV-1a over every field that shows, so equal signatures mean equal pictures.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xff)) * 1099511628211ull;
  };
  mix(std::uint64_t(std::uint32_t(pixels.width)) << 32 | std::uint32_t(pixels.height));
  mix(std::uint64_t(clear_.r) << 16 | std::uint64_t(clear_.g) << 8 | clear_.b);
  for (std::uint64_t c : hashes_) mix(c);
  return h;
}

void SdlRenderer::PlanLayer(ScreenSize pixels) {
  // The commands this frame shares with the last one, from the bottom up, are
  // the part of the picture that stands still.
  lastHashes_.swap(hashes_);
  hashes_.clear();
  for (const Command& c : commands_) hashes_.push_back(Hash(c));
  std::size_t same = 0;
  while (same < hashes_.size() && same < lastHashes_.size() && hashes_[same] == lastHashes_[same]) ++same;
  stable_ = same;

  // A few commands are not worth a layer; a layer needs a target to draw into.
  // Every frame plans afresh: a composition planned for a frame that was not
  // rendered (it looked like the one on screen) is redone for the one that is,
  // at its size, or dropped.
  constexpr std::size_t kMinLayerCommands = 8;
  layerUse_ = 0;
  layerBake_ = false;
  if (plain_) return;
  const bool sameSize = layer_ && layerSize_.width == pixels.width && layerSize_.height == pixels.height;
  const bool layerHolds = sameSize && layerHashes_.size() <= hashes_.size() &&
                          std::equal(layerHashes_.begin(), layerHashes_.end(), hashes_.begin());
  auto keep = [this] {
    layerUse_ = layerHashes_.size();
    layerBake_ = !layerBaked_;
  };
  // Composed anew when what it holds changed, or when much more has come to stand still.
  const bool worthMore = stable_ >= kMinLayerCommands && stable_ > layerHashes_.size() + kMinLayerCommands;
  if (layerHolds && !worthMore) {
    keep();
    return;
  }
  if (stable_ < kMinLayerCommands || !SDL_RenderTargetSupported(renderer_)) {
    if (layerHolds) keep();
    return;
  }
  layerHashes_.assign(hashes_.begin(), hashes_.begin() + static_cast<std::ptrdiff_t>(stable_));
  layerBaked_ = false;
  if (!sameSize) {
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = SDL_CreateTexture(renderer_, opaqueFormat_, SDL_TEXTUREACCESS_TARGET, pixels.width, pixels.height);
    layerSize_ = pixels;
    if (!layer_) {
      layerHashes_.clear();
      return;
    }
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
  }
  layerUse_ = layerHashes_.size();
  layerBake_ = true;  // composed at the coming render
}

void SdlRenderer::ForgetLayer() {
  if (layer_) SDL_DestroyTexture(layer_);
  layer_ = nullptr;
  layerHashes_.clear();
  layerUse_ = 0;
  layerBake_ = false;
  layerBaked_ = false;
  drawn_ = 0;
}

void SdlRenderer::RenderCommand(const Command& c) {
  switch (c.kind) {
    case Command::Kind::Shape: FillShape(c.dst, c.colour, c.rounded); break;
    case Command::Kind::Picture:
      SDL_SetTextureColorMod(c.texture, c.colour.r, c.colour.g, c.colour.b);
      SDL_SetTextureAlphaMod(c.texture, c.colour.a);
      // An opaque picture at full strength is copied; blending it would cost
      // the same per pixel and change nothing.
      SDL_SetTextureBlendMode(c.texture, c.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_RenderCopy(renderer_, c.texture, &c.src, &c.dst);
      break;
    case Command::Kind::Text:
      SDL_SetTextureAlphaMod(c.texture, c.colour.a);
      SDL_RenderCopyF(renderer_, c.texture, nullptr, &c.at);
      break;
  }
}

void SdlRenderer::Bake() {
  SDL_Rect viewport{};
  SDL_RenderGetViewport(renderer_, &viewport);
  if (SDL_SetRenderTarget(renderer_, layer_) != 0) {
    layerHashes_.clear();
    layerUse_ = 0;
    return;
  }
  if (!covered_) {
    SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, 255);
    SDL_RenderClear(renderer_);
  }
  for (std::size_t i = 0; i < layerUse_; ++i) RenderCommand(commands_[i]);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetViewport(renderer_, &viewport);
  layerBaked_ = true;
}

void SdlRenderer::Render(ScreenSize pixels) {
  if (layerBake_) {
    layerBake_ = false;
    Bake();
  }
  const bool fromLayer = layerUse_ > 0 && layer_;
  skippedClear_ = covered_ || fromLayer;
  if (!skippedClear_) {
    SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, 255);
    SDL_RenderClear(renderer_);
  }
  std::size_t i = 0;
  if (fromLayer) {
    const SDL_Rect all{0, 0, pixels.width, pixels.height};
    SDL_RenderCopy(renderer_, layer_, nullptr, &all);
    i = layerUse_;
  }
  layerUsed_ = fromLayer ? layerUse_ : 0;
  for (; i < commands_.size(); ++i) RenderCommand(commands_[i]);
  drawn_ = Signature(pixels);
}

void SdlRenderer::Draw(Engine& engine, ScreenSize pixels) {
  Prepare(engine, pixels);
  Render(pixels);
}

}  // namespace tarvix::platform
