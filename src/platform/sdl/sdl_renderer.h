// Draws a frame with an SDL_Renderer: the world through the main camera, then
// each canvas fitted into the window. Pictures, text and the rounded-corner
// mask are textures made once and kept; text is rendered again only when its
// words, size, colour or mode change.
//
// What keeps a frame cheap on SDL's software renderer, where every pixel costs:
// - pictures are kept in the window's own pixel layout (with alpha only when
//   they have see-through pixels), so copies take SDL's fast paths;
// - opaque pictures are copied, not blended;
// - a picture is scaled once to the size it is drawn at, and that copy kept;
// - whatever lies under an opaque picture that fills the frame is neither
//   drawn nor decoded, and the frame is not cleared first;
// - the bottom of the frame that stays the same from frame to frame (the
//   background, the board's tray and cells) is composed once into a layer
//   and copied whole, until it changes or the window is resized.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/sdl_draw_basics.h"
#include "platform/sdl/sdl_draw_list.h"
#include "platform/sdl/sdl_layer_cache.h"
#include "platform/sdl/sdl_picture_decoder.h"
#include "platform/sdl/sdl_shape_painter.h"
#include "platform/sdl/sdl_text_cache.h"
#include "platform/sdl/sdl_texture_cache.h"
#include "platform/widgets/scene_layout.h"
#include "platform/widgets/shader_registry.h"

namespace tarvix::platform {

class Engine;
class TextLabel;

class SdlRenderer {
 public:
  SdlRenderer(SDL_Renderer* renderer, const ShaderRegistry& shaders, const std::vector<std::string>& fontFiles);
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Works out what the scene shows now; true when that differs from what was
  // last rendered (an unchanged frame need not be drawn or shown again).
  bool Prepare(Engine& engine, ScreenSize pixels);
  // Renders what Prepare worked out into the renderer's target (nothing is
  // presented). A frame that covers itself with an opaque picture is not
  // cleared first.
  void Render(ScreenSize pixels);
  // The textures held for the renderer are gone (a lost render target): the
  // cached layer is composed afresh.
  void ForgetLayer();
  // Every command drawn as it comes, blended, from the picture at its own size:
  // the reference the quick ways must match.
  void SetPlain(bool plain) {
    plain_ = plain;
    ForgetLayer();
  }
  // Both.
  void Draw(Engine& engine, ScreenSize pixels);
  // The font file text is drawn with; empty when none could be opened.
  const std::string& FontFile() const { return texts_.FontFile(); }
  // Text textures made so far: one per distinct text, size, colour, alignment and mode.
  std::size_t TextsRendered() const { return texts_.Rendered(); }
  // Pictures decoded so far (each file once), and how many commands of the last
  // rendered frame came from the cached bottom layer.
  std::size_t PicturesDecoded() const { return pictures_.PicturesDecoded(); }
  std::size_t LayerCommands() const { return layerUsed_; }
  // True when the last rendered frame began with no clear.
  bool SkippedClear() const { return skippedClear_; }

 private:
  void AddText(const TextLabel& label, const UiElement& e, const CanvasFit& fit, ScreenSize pixels);
  void Paint(const DrawCommand& c);
  std::uint64_t Signature(ScreenSize pixels) const;

  SDL_Renderer* renderer_;
  const ShaderRegistry& shaders_;
  const PixelLayout layout_;
  TextureSerials serials_;
  TextureCache pictures_;
  TextCache texts_;
  ShapePainter shapes_;
  LayerCache layer_;
  DrawList list_;
  std::vector<std::uint64_t> hashes_;  // of the commands of the last prepared frame
  Rgba clear_{0, 0, 0, 255};
  std::uint64_t drawn_ = 0;  // signature of the last rendered frame
  std::uint64_t frame_ = 0;
  bool plain_ = false;
  bool skippedClear_ = false;
  std::size_t layerUsed_ = 0;
};

}  // namespace tarvix::platform
