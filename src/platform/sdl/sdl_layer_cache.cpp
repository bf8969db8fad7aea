/*
 * Plan compares the new hashes with the previous frame's and decides how many bottom commands the
 * layer stands for; Compose then paints them into it if its pixels are out of date. Use() is read
 * after Compose, because a failed switch of render target drops the count to 0.
 */
#include "platform/sdl/sdl_layer_cache.h"

#include <algorithm>

namespace tarvix::platform {

void LayerCache::Plan(const std::vector<std::uint64_t>& hashes, ScreenSize pixels, bool plain) {
  std::size_t stable = 0;
  while (stable < hashes.size() && stable < last_.size() && hashes[stable] == last_[stable]) ++stable;
  last_ = hashes;

  use_ = 0;
  compose_ = false;
  if (plain) return;
  const bool sameSize = texture_ && size_.width == pixels.width && size_.height == pixels.height;
  const bool holds = sameSize && holds_.size() <= hashes.size() && std::equal(holds_.begin(), holds_.end(), hashes.begin());
  auto keep = [this] {
    use_ = holds_.size();
    compose_ = !composed_;
  };
  // Composed anew when what it holds changed, or when much more has come to stand still.
  const bool worthMore = stable >= kMinCommands && stable > holds_.size() + kMinCommands;
  // With 10 commands held, 18 stable ones keep the layer and 19 have it composed anew.
  if (holds && !worthMore) {
    keep();
    return;
  }
  if (stable < kMinCommands || !SDL_RenderTargetSupported(renderer_)) {
    // Without a match use_ stays 0, but holds_ and the texture remain, so a later frame that
    // starts with the same hashes can use them again.
    if (holds) keep();
    return;
  }
  holds_.assign(hashes.begin(), hashes.begin() + static_cast<std::ptrdiff_t>(stable));
  composed_ = false;
  if (!sameSize) {
    texture_.reset(SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, pixels.width, pixels.height));
    size_ = pixels;
    if (!texture_) {
      holds_.clear();
      return;
    }
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
  }
  use_ = holds_.size();
  compose_ = true;
}

void LayerCache::Compose(const std::function<void(std::size_t)>& paint, bool covered, Rgba clear) {
  if (!compose_) return;
  compose_ = false;
  // Switching targets changes the viewport, so the window's is saved here and set again
  // afterwards.
  SDL_Rect viewport{};
  SDL_RenderGetViewport(renderer_, &viewport);
  if (SDL_SetRenderTarget(renderer_, texture_.get()) != 0) {
    holds_.clear();
    use_ = 0;
    return;
  }
  // A reused texture still has its older composition, which would show wherever the commands leave
  // gaps.
  if (!covered) {
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderClear(renderer_);
  }
  for (std::size_t i = 0; i < use_; ++i) paint(i);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetViewport(renderer_, &viewport);
  composed_ = true;
}

// last_ survives, so the next Plan can already find stable commands and compose a new layer.
void LayerCache::Forget() {
  texture_.reset();
  holds_.clear();
  use_ = 0;
  compose_ = false;
  composed_ = false;
}

}  // namespace tarvix::platform
