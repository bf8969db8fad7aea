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
#include <SDL_ttf.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  const std::string& FontFile() const { return fontFile_; }
  // Text textures made so far: one per distinct text, size, colour, alignment and mode.
  std::size_t TextsRendered() const { return textsRendered_; }
  // Pictures decoded so far (each file once), and how many commands of the last
  // rendered frame came from the cached bottom layer.
  std::size_t PicturesDecoded() const { return picturesDecoded_; }
  std::size_t LayerCommands() const { return layerUsed_; }
  // True when the last rendered frame began with no clear.
  bool SkippedClear() const { return skippedClear_; }

 private:
  struct Text {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    int pad = 0;  // outline pixels around the glyphs
    std::uint64_t lastUsed = 0;
    std::uint64_t serial = 0;  // never reused, unlike a freed texture's address
  };
  // A picture file, decoded once; `source` stays for scaled copies.
  struct Scaled {
    SDL_Texture* texture = nullptr;
    std::uint64_t serial = 0;
    std::uint64_t lastUsed = 0;
  };
  struct Picture {
    std::string path;
    std::shared_ptr<const std::string> bytes;  // the file's bytes when it is held in memory
    SDL_Surface* source = nullptr;  // nullptr: no picture (missing file), drawn as a shape
    SDL_Texture* texture = nullptr;
    std::uint64_t serial = 0;
    bool opaque = false;
    bool decoded = false;
    std::map<std::pair<int, int>, Scaled> scaled;
  };
  struct Command {
    enum class Kind : std::uint8_t { Shape, Picture, Text };
    Kind kind = Kind::Shape;
    SDL_Rect dst{};
    SDL_Rect src{};
    SDL_Rect full{};  // picture: the whole picture's rect before a fill cuts it
    SDL_FRect at{};   // text: placed to the sub-pixel unless its mode snaps
    Rgba colour{};
    Rgba shape{};  // picture: the flat colour drawn when the file holds no picture
    bool rounded = false;
    bool opaque = false;  // picture: no see-through pixel and no see-through tint
    float fill = 1.0f;
    Picture* picture = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint64_t serial = 0;
  };
  // Decodes queued picture files off the frame thread: pictures hidden in this
  // frame are likely to show in a later one.
  struct Decoder {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    std::map<std::string, std::shared_ptr<const std::string>> bytes;  // of the queued pictures held in memory
    std::map<std::string, std::pair<SDL_Surface*, bool>> done;  // the picture, and whether it is opaque
    std::string busy;
    bool stop = false;
    std::thread thread;
  };

  SDL_Texture* Disc(int radius);
  Picture* PictureOf(const Sprite& sprite, const std::string& folder, const AssetStore* assets);
  bool Decode(Picture& picture);
  SDL_Texture* NativeTexture(Picture& picture);
  void Adopt(Picture& picture, SDL_Surface* decoded, bool opaque);
  void DecodeLater(const Picture& picture);
  void DecoderLoop();
  SDL_Texture* ScaledCopy(Command& cmd);
  void Cull(ScreenSize pixels);
  void EvictScaled();
  void PlanLayer(ScreenSize pixels);
  void Bake();
  void RenderCommand(const Command& c);
  static std::uint64_t Hash(const Command& c);
  void AddShape(const SDL_Rect& r, Rgba colour, bool rounded);
  void AddPicture(Picture* picture, const SDL_Rect& r, Rgba tint, float fill, Rgba shape, bool rounded);
  void AddText(const TextLabel& label, const UiElement& e, const CanvasFit& fit, ScreenSize pixels);
  void FillShape(const SDL_Rect& r, Rgba colour, bool rounded);
  std::uint64_t Signature(ScreenSize pixels) const;
  const Text* TextTexture(const std::string& text, int px, Rgba colour, int align, const TextRenderMode& mode);
  TTF_Font* Font(int px, int outline);
  void EvictTexts();

  SDL_Renderer* renderer_;
  const ShaderRegistry& shaders_;
  std::string fontFile_;
  std::uint32_t opaqueFormat_ = SDL_PIXELFORMAT_RGB888;  // the window's layout
  std::uint32_t alphaFormat_ = SDL_PIXELFORMAT_ARGB8888;  // the same with alpha
  // White discs by radius; their quarters are the rounded corners.
  std::map<int, SDL_Texture*> discs_;
  std::map<std::string, Picture> pictures_;  // by file: two sprites of one file share it
  // A sprite's picture as last looked up; the file name is kept to notice a change.
  std::map<const Sprite*, std::pair<std::string, Picture*>> spritePictures_;
  Decoder decoder_;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
  std::unordered_map<std::string, Text> texts_;
  std::vector<Command> commands_;
  Rgba clear_{0, 0, 0, 255};
  std::uint64_t drawn_ = 0;  // signature of the last rendered frame
  std::uint64_t frame_ = 0;
  std::uint64_t serials_ = 0;  // texture serials: never reused, unlike a freed texture's address
  std::size_t textsRendered_ = 0;
  std::size_t picturesDecoded_ = 0;
  bool plain_ = false;
  bool covered_ = false;  // the first command is opaque and fills the frame
  bool skippedClear_ = false;
  // Hashes of the commands of the last prepared frame: a prefix that repeats
  // is the stable bottom of the picture.
  std::vector<std::uint64_t> hashes_, lastHashes_;
  std::size_t stable_ = 0;  // commands the last two frames share from the bottom up
  // The cached bottom layer: the commands it holds (their hashes) and its size.
  SDL_Texture* layer_ = nullptr;
  ScreenSize layerSize_{0, 0};
  std::vector<std::uint64_t> layerHashes_;
  std::size_t layerUse_ = 0;   // commands of the coming render the layer stands for
  bool layerBake_ = false;     // the layer is to be composed at the coming render
  bool layerBaked_ = false;    // the layer's pixels hold the commands of layerHashes_
  std::size_t layerUsed_ = 0;
};

// 0xRRGGBBAA as components.
Rgba Unpack(std::uint32_t rgba);
// Component-wise product, as a tint applies.
Rgba operator*(Rgba a, Rgba b);

}  // namespace tarvix::platform
