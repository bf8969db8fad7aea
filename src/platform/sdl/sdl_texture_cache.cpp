#include "platform/sdl/sdl_texture_cache.h"

#include <algorithm>

namespace tarvix::platform {

Picture* TextureCache::PictureOf(const Sprite& sprite, const AssetStore& assets) {
  if (sprite.image.empty()) return nullptr;
  auto known = spritePictures_.find(&sprite);
  if (known != spritePictures_.end() && known->second.first == sprite.image) return known->second.second;
  // A picture held in memory (a bundle's) is read from its bytes, never from the folder.
  const bool inMemory = sprite.image.rfind(AssetStore::kMemoryFilePrefix, 0) == 0;
  const std::string path = inMemory ? sprite.image : assets.FilePlace(sprite.image);
  Picture* picture = &pictures_[path];
  picture->path = path;
  if (inMemory && !picture->bytes) picture->bytes = assets.MemoryFile(sprite.image);
  spritePictures_[&sprite] = {sprite.image, picture};
  return picture;
}

bool TextureCache::Decode(Picture& picture) {
  if (picture.decoded) return picture.source != nullptr;
  DecodedPicture decoded = decoder_.Decode(picture.path, picture.bytes);
  picture.decoded = true;
  picture.source = std::move(decoded.surface);
  if (!picture.source) return false;  // a missing or broken file leaves the shape
  ++picturesDecoded_;
  picture.opaque = decoded.opaque;
  picture.serial = serials_.Next();
  return true;
}

void TextureCache::DecodeLater(const Picture& picture) { decoder_.DecodeLater(picture.path, picture.bytes); }

SDL_Texture* TextureCache::NativeTexture(Picture& picture) {
  // Made when the picture is first drawn at its own size, or scaled by the
  // renderer: a picture only ever drawn scaled needs no texture of it.
  if (!picture.texture && picture.source) {
    picture.texture.reset(SDL_CreateTextureFromSurface(renderer_, picture.source.get()));
    if (picture.texture) SDL_SetTextureScaleMode(picture.texture.get(), SDL_ScaleModeLinear);
  }
  return picture.texture.get();
}

TextureCache::Placed TextureCache::Place(Picture& p, const SDL_Rect& full, int width, float fill, bool plain,
                                         std::uint64_t frame) {
  const int w = full.w, h = full.h;
  const SDL_Surface& source = *p.source;
  // The picture at its own size, the renderer scaling it to the drawn size.
  auto whole = [this, &p, &source, fill] {
    return Placed{NativeTexture(p), p.serial, {0, 0, std::max(1, RoundPixel(float(source.w) * fill)), source.h}};
  };
  if (plain || (w == source.w && h == source.h) || w <= 0 || h <= 0 || w > 8192 || h > 8192) return whole();
  const std::pair<int, int> size{w, h};
  ScaledPicture* copy = p.scaled.Find(size, frame);
  if (!copy) {
    TexturePtr texture;
    if (SurfacePtr s{SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, source.format->format)}) {
      if (SDL_SoftStretchLinear(p.source.get(), nullptr, s.get(), nullptr) == 0) {
        texture.reset(SDL_CreateTextureFromSurface(renderer_, s.get()));
      }
    }
    if (!texture) return whole();
    SDL_SetTextureBlendMode(texture.get(), p.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    copy = &p.scaled.Add(size, ScaledPicture{std::move(texture), serials_.Next()}, frame);
  }
  return {copy->texture.get(), copy->serial, {0, 0, width, h}};
}

void TextureCache::Sweep(std::uint64_t frame) {
  for (auto& [file, picture] : pictures_) picture.scaled.Sweep(frame);
}

}  // namespace tarvix::platform
