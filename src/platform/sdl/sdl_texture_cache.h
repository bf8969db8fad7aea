// Pictures by file: decoded once, made into a texture when first drawn at
// their own size, and scaled once to each size they are drawn at (the same
// filter the renderer would scale with, once instead of every frame).
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/assets.h"
#include "platform/sdl/frame_cache.h"
#include "platform/sdl/sdl_draw_basics.h"
#include "platform/sdl/sdl_picture_decoder.h"

namespace tarvix::platform {

struct ScaledPicture {
  TexturePtr texture;
  std::uint64_t serial = 0;
};

// A picture file; `source` stays for scaled copies.
struct Picture {
  static constexpr std::size_t kMaxScaledSizes = 12;
  std::string path;
  std::shared_ptr<const std::string> bytes;  // the file's bytes when it is held in memory
  SurfacePtr source;   // nullptr: no picture (missing file), drawn as a shape
  TexturePtr texture;  // at its own size
  std::uint64_t serial = 0;
  bool opaque = false;
  bool decoded = false;
  FrameCache<std::pair<int, int>, ScaledPicture> scaled{kMaxScaledSizes};
};

class TextureCache {
 public:
  TextureCache(SDL_Renderer* renderer, PixelLayout layout, TextureSerials& serials)
      : renderer_(renderer), decoder_(layout), serials_(serials) {}

  // The sprite's picture, opened where the assets place its file; nullptr for
  // a sprite with no file. Two sprites of one file share it.
  Picture* PictureOf(const Sprite& sprite, const AssetStore& assets);
  // Decodes the picture if that has not been done; false when the file holds none.
  bool Decode(Picture& picture);
  // Decodes it on the worker, for a later frame.
  void DecodeLater(const Picture& picture);

  // What to copy from to draw a decoded picture `width` pixels wide of `full`
  // (a fill cuts it short).
  struct Placed {
    SDL_Texture* texture = nullptr;
    std::uint64_t serial = 0;
    SDL_Rect src{};
  };
  Placed Place(Picture& picture, const SDL_Rect& full, int width, float fill, bool plain, std::uint64_t frame);
  void Sweep(std::uint64_t frame);
  // Pictures decoded so far (each file once).
  std::size_t PicturesDecoded() const { return picturesDecoded_; }

 private:
  SDL_Texture* NativeTexture(Picture& picture);

  SDL_Renderer* renderer_;
  PictureDecoder decoder_;
  TextureSerials& serials_;
  std::map<std::string, Picture> pictures_;
  // A sprite's picture as last looked up; the file name is kept to notice a change.
  std::map<const Sprite*, std::pair<std::string, Picture*>> spritePictures_;
  std::size_t picturesDecoded_ = 0;
};

}  // namespace tarvix::platform
