/*
 * Turns the scene into an ordered list of draw commands and paints that list. Prepare must come
 * before Render, which reads the command list, clear colour and hashes it left behind. List order
 * is painting order: world sprites first, then the canvas layers with each element's text over its
 * image. Prepare hashes the commands into a signature, and Render stores the signature it has
 * drawn, which is how the next Prepare tells whether anything changed.
 */
#include "platform/sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/engine.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix::platform {
namespace {

constexpr float kBackdropShare = 0.98f;  // a shape this much of the view wide is a backdrop: square corners

// Edges rounded one by one, so shapes that share an edge share a pixel column.
SDL_Rect Snap(float left, float top, float right, float bottom) {
  // The width comes from the rounded edges, not from a rounded width: edges at 10.4 and 20.6 give
  // x 10 and width 11, and a neighbour starting at 20.6 begins at pixel 21, with no gap.
  const int x0 = RoundPixel(left), y0 = RoundPixel(top), x1 = RoundPixel(right), y1 = RoundPixel(bottom);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Clamping keeps a factor outside 0 to 1 from wrapping round the byte: 200 by 0.5 gives 100, 255
// by 1.2 gives 255 instead of 306.
std::uint8_t Scale(std::uint8_t a, float by) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(float(a) * by), 0L, 255L));
}

}  // namespace

// Members are initialised in declaration order, not in the order of this list, so layout_ has to
// be declared ahead of pictures_, shapes_ and layer_, which read it. Both caches draw on the same
// serials_.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const ShaderRegistry& shaders,
                         const std::vector<std::string>& fontFiles)
    : renderer_(renderer),
      shaders_(shaders),
      layout_(WindowLayout(renderer)),
      pictures_(renderer, layout_, serials_),
      texts_(renderer, fontFiles, serials_),
      shapes_(renderer, layout_.alpha),
      layer_(renderer, layout_.opaque) {}

void SdlRenderer::AddText(const TextLabel& label, const UiElement& e, const CanvasFit& fit, ScreenSize pixels) {
  if (label.text.empty()) return;
  // The absolute value keeps a vertically mirrored element's size positive. A 40-unit font at fit
  // 0.5 and scale 1.5 is rendered at 30 pixels.
  const int px = RoundPixel(label.fontSize * fit.scale * std::abs(e.scale.y));
  if (px < 1) return;
  const Rgba c = Unpack(label.colour);
  // The alpha goes into the command, not into the texture, so a fading label keeps using one
  // texture.
  const std::uint8_t alpha = Scale(c.a, e.alpha);
  if (alpha == 0) return;
  const TextRenderMode& mode = shaders_.ForText(label.shader);
  const TextTexture* t = texts_.Get(label.text, px, c, label.align, mode, frame_);
  if (!t) return;
  const float left = fit.centre.x + e.rect.xMin * fit.scale;
  const float right = fit.centre.x + e.rect.xMax * fit.scale;
  // Canvas y grows upwards and window y downwards, so yMax gives the top: in a window 1920 high
  // with the centre at 960, a yMax of 100 at scale 1 lands at 860.
  const float top = float(pixels.height) - (fit.centre.y + e.rect.yMax * fit.scale);
  const float bottom = float(pixels.height) - (fit.centre.y + e.rect.yMin * fit.scale);
  // Alignment goes by the glyphs without their outline, and the pad is taken off afterwards. A
  // texture 84 wide with pad 2 has a body of 80; centred between 100 and 300 the body starts at
  // 160 and the texture at 158.
  const float body = float(t->width - 2 * t->pad);
  float x = label.align == 0 ? left : label.align == 2 ? right - body : (left + right - body) / 2;
  float y = (top + bottom - float(t->height - 2 * t->pad)) / 2;
  x -= float(t->pad);
  y -= float(t->pad);
  if (mode.exactPixels) {
    x = std::round(x);
    y = std::round(y);
  }
  list_.AddText(t->texture.get(), t->serial, {x, y, float(t->width), float(t->height)}, alpha);
}

bool SdlRenderer::Prepare(Engine& engine, ScreenSize pixels) {
  // Raised before any cache lookup, because the lookups below and the sweeps at the end have to
  // agree on the frame number.
  ++frame_;
  list_.Clear();
  const float w = float(pixels.width), h = float(pixels.height);
  const Camera* camera = engine.MainCamera();
  clear_ = camera ? Unpack(camera->backgroundColour) : Rgba{0, 0, 0, 255};
  const AssetStore& assets = engine.Assets();

  if (camera) {
    for (const SpriteRenderer* sr : WorldSprites(engine.GetScene())) {
      const Rect b = sr->WorldBounds();
      const Vec2 lo = camera->WorldToScreen({b.xMin, b.yMin, 0.0f}, pixels);
      const Vec2 hi = camera->WorldToScreen({b.xMax, b.yMax, 0.0f}, pixels);
      // Sprites wholly outside the view are dropped before their picture is looked up, so they
      // cause no decoding. One that just touches an edge stays.
      if (hi.x < 0 || lo.x > w || hi.y < 0 || lo.y > h) continue;
      const SDL_Rect r = Snap(lo.x, h - hi.y, hi.x, h - lo.y);
      const Rgba shape = Unpack(sr->sprite->colour) * Unpack(sr->colour);
      // In a window 1080 wide the limit is 1058.4: a sprite 1058 pixels wide may have round
      // corners, one of 1059 is square.
      const bool rounded = float(r.w) < w * kBackdropShare;
      if (Picture* picture = pictures_.PictureOf(*sr->sprite, assets)) {
        // The shape colour travels with the picture as the fallback for a file that turns out to
        // hold none.
        list_.AddPicture(picture, r, Unpack(sr->colour), 1.0f, shape, rounded);
      } else {
        list_.AddShape(r, shape, rounded);
      }
    }
  }

  for (const UiLayer& layer : LayOutUi(engine.GetScene())) {
    const CanvasFit fit = FitCanvas(*layer.canvas, pixels);
    // In canvas units, because it is compared with the element's unscaled width.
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
        if (Picture* picture = image->sprite ? pictures_.PictureOf(*image->sprite, assets) : nullptr) {
          list_.AddPicture(picture, r, tint, fill, shape, rounded);
        } else {
          // A partial fill shortens the shape from the right: 200 pixels at 0.25 leave 50.
          list_.AddShape({r.x, r.y, RoundPixel(float(r.w) * fill), r.h}, shape, rounded);
        }
      }
      if (e.text) AddText(*e.text, e, fit, pixels);
    }
  }

  // Pictures hidden now are decoded on the worker for a later frame.
  list_.Cull(
      pixels, plain_,
      [this](Picture& p) { return DrawList::PictureLook{pictures_.Decode(p), p.opaque}; },
      [this](Picture& p) {
        if (!p.decoded) pictures_.DecodeLater(p);
      });
  // Has to follow Cull: Place dereferences the picture's decoded surface, and commands that Cull
  // removes need no scaled copy.
  for (DrawCommand& c : list_.Commands()) {
    if (c.kind != DrawCommand::Kind::Picture) continue;
    const TextureCache::Placed placed = pictures_.Place(*c.picture, c.full, c.dst.w, c.fill, plain_, frame_);
    c.texture = placed.texture;
    c.serial = placed.serial;
    c.src = placed.src;
  }
  // Commands hold bare texture pointers, so sweeping waits until every lookup of this frame is
  // done.
  texts_.Sweep(frame_);
  pictures_.Sweep(frame_);
  hashes_.clear();
  for (const DrawCommand& c : list_.Commands()) hashes_.push_back(HashOf(c));
  layer_.Plan(hashes_, pixels, plain_);
  // drawn_ changes in Render and ForgetLayer, not here, so repeated calls without a Render keep
  // comparing with the frame last drawn.
  return Signature(pixels) != drawn_;
}

std::uint64_t SdlRenderer::Signature(ScreenSize pixels) const {
  FrameHash h;
  // The width fills the upper 32 bits and the height the lower, so 1080x1920 and 1920x1080 differ.
  h.Mix(std::uint64_t(std::uint32_t(pixels.width)) << 32 | std::uint32_t(pixels.height));
  h.Mix(std::uint64_t(clear_.r) << 16 | std::uint64_t(clear_.g) << 8 | clear_.b);
  for (std::uint64_t c : hashes_) h.Mix(c);
  return h.Value();
}

void SdlRenderer::ForgetLayer() {
  layer_.Forget();
  // Resetting the signature as well makes the next Prepare report a change even if the scene stood
  // still.
  drawn_ = 0;
}

// Serves both the cached layer and the frame itself. Colour, alpha and blend mode are state of the
// texture, which several commands may share, so they are set again before each copy.
void SdlRenderer::Paint(const DrawCommand& c) {
  switch (c.kind) {
    case DrawCommand::Kind::Shape: shapes_.Fill(c.dst, c.colour, c.rounded, frame_); break;
    case DrawCommand::Kind::Picture:
      SDL_SetTextureColorMod(c.texture, c.colour.r, c.colour.g, c.colour.b);
      SDL_SetTextureAlphaMod(c.texture, c.colour.a);
      // An opaque picture at full strength is copied; blending it would cost
      // the same per pixel and change nothing.
      SDL_SetTextureBlendMode(c.texture, c.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_RenderCopy(renderer_, c.texture, &c.src, &c.dst);
      break;
    case DrawCommand::Kind::Text:
      // Only the alpha is set, as the text's colour is already in its pixels.
      SDL_SetTextureAlphaMod(c.texture, c.colour.a);
      SDL_RenderCopyF(renderer_, c.texture, nullptr, &c.at);
      break;
  }
}

void SdlRenderer::Render(ScreenSize pixels) {
  const std::vector<DrawCommand>& commands = list_.Commands();
  layer_.Compose([this, &commands](std::size_t i) { Paint(commands[i]); }, list_.Covered(), clear_);
  const std::size_t fromLayer = layer_.Use();
  // A covering picture or the layer overwrites the whole frame, so a clear would be wasted.
  skippedClear_ = list_.Covered() || fromLayer > 0;
  if (!skippedClear_) {
    SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, 255);
    SDL_RenderClear(renderer_);
  }
  if (fromLayer > 0) {
    const SDL_Rect all{0, 0, pixels.width, pixels.height};
    SDL_RenderCopy(renderer_, layer_.Texture(), nullptr, &all);
  }
  layerUsed_ = fromLayer;
  // The layer stands for the first commands only: with 8 of 12 taken from it, numbers 8 to 11 are
  // painted here, over it.
  for (std::size_t i = fromLayer; i < commands.size(); ++i) Paint(commands[i]);
  // Paint looks discs up under this frame's number, so they are swept only after the last command.
  shapes_.Sweep(frame_);
  drawn_ = Signature(pixels);
}

void SdlRenderer::Draw(Engine& engine, ScreenSize pixels) {
  // The result is ignored: this renders even when nothing changed.
  Prepare(engine, pixels);
  Render(pixels);
}

}  // namespace tarvix::platform
