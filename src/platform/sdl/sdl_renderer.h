// Draws a frame with an SDL_Renderer: the world through the main camera, then
// each canvas fitted into the window. Pictures, text and the rounded-corner
// mask are textures made once and kept; text is rendered again only when its
// words, size, colour or mode change.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/core/assets.h"
#include "platform/widgets/scene_layout.h"
#include "platform/widgets/shader_registry.h"

namespace tarvix::platform {

class Engine;
class TextLabel;

struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

class SdlRenderer {
 public:
  SdlRenderer(SDL_Renderer* renderer, const ShaderRegistry& shaders, const std::vector<std::string>& fontFiles);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Works out what the scene shows now; true when that differs from what was
  // last rendered (an unchanged frame need not be drawn or shown again).
  bool Prepare(Engine& engine, ScreenSize pixels);
  // Renders what Prepare worked out into the renderer's target (nothing is presented).
  void Render(ScreenSize pixels);
  // Both.
  void Draw(Engine& engine, ScreenSize pixels);
  // The font file text is drawn with; empty when none could be opened.
  const std::string& FontFile() const { return fontFile_; }
  // Text textures made so far: one per distinct text, size, colour, alignment and mode.
  std::size_t TextsRendered() const { return textsRendered_; }

 private:
  struct Text {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    int pad = 0;  // outline pixels around the glyphs
    std::uint64_t lastUsed = 0;
    std::uint64_t serial = 0;  // never reused, unlike a freed texture's address
  };
  struct Command {
    enum class Kind : std::uint8_t { Shape, Picture, Text };
    Kind kind = Kind::Shape;
    SDL_Rect dst{};
    SDL_Rect src{};
    SDL_FRect at{};  // text: placed to the sub-pixel unless its mode snaps
    Rgba colour{};
    bool rounded = false;
    SDL_Texture* texture = nullptr;
    std::uint64_t serial = 0;
  };
  struct Picture {
    std::string image;
    SDL_Texture* texture = nullptr;  // nullptr: no picture, drawn as a shape
  };

  SDL_Texture* Disc(int radius);
  SDL_Texture* PictureOf(const Sprite& sprite, const std::string& folder);
  void AddShape(const SDL_Rect& r, Rgba colour, bool rounded);
  void AddPicture(SDL_Texture* texture, const SDL_Rect& r, Rgba tint, float fill);
  void AddText(const TextLabel& label, const UiElement& e, const CanvasFit& fit, ScreenSize pixels);
  void FillShape(const SDL_Rect& r, Rgba colour, bool rounded);
  std::uint64_t Signature(ScreenSize pixels) const;
  const Text* TextTexture(const std::string& text, int px, Rgba colour, int align, const TextRenderMode& mode);
  TTF_Font* Font(int px, int outline);
  void EvictTexts();

  SDL_Renderer* renderer_;
  const ShaderRegistry& shaders_;
  std::string fontFile_;
  // White discs by radius; their quarters are the rounded corners.
  std::map<int, SDL_Texture*> discs_;
  std::map<const Sprite*, Picture> pictures_;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
  std::unordered_map<std::string, Text> texts_;
  std::vector<Command> commands_;
  Rgba clear_{0, 0, 0, 255};
  std::uint64_t drawn_ = 0;  // signature of the last rendered frame
  std::uint64_t frame_ = 0;
  std::size_t textsRendered_ = 0;
};

// 0xRRGGBBAA as components.
Rgba Unpack(std::uint32_t rgba);
// Component-wise product, as a tint applies.
Rgba operator*(Rgba a, Rgba b);

}  // namespace tarvix::platform
