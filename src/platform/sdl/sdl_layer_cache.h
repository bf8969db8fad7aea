// The bottom of the frame that stays the same from frame to frame (the
// background, the board's tray and cells), composed once into a layer the
// size of the window and copied whole, until it changes or the window is
// resized. A command is known by its hash: the commands two frames share from
// the bottom up are the part of the picture that stands still.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/sdl_draw_basics.h"

namespace tarvix::platform {

class LayerCache {
 public:
  LayerCache(SDL_Renderer* renderer, std::uint32_t format) : renderer_(renderer), format_(format) {}

  // Plans the coming render from the hashes of the frame just prepared. Every
  // frame plans afresh: a composition planned for a frame that was not
  // rendered (it looked like the one on screen) is redone for the one that is,
  // at its size, or dropped.
  void Plan(const std::vector<std::uint64_t>& hashes, ScreenSize pixels, bool plain);
  // Composes the layer when the plan asks for it, drawing the commands it
  // stands for with `paint` (over the clear colour unless they cover it).
  void Compose(const std::function<void(std::size_t)>& paint, bool covered, Rgba clear);
  // Commands of the coming render the layer stands for (0: none), and the layer.
  std::size_t Use() const { return texture_ ? use_ : 0; }
  SDL_Texture* Texture() const { return texture_.get(); }
  // The layer's texture is gone with its renderer's targets.
  void Forget();

 private:
  static constexpr std::size_t kMinCommands = 8;  // a few commands are not worth a layer

  SDL_Renderer* renderer_;
  std::uint32_t format_;
  std::vector<std::uint64_t> last_;  // the hashes of the frame prepared before
  TexturePtr texture_;
  ScreenSize size_{0, 0};
  std::vector<std::uint64_t> holds_;  // the commands the layer holds
  std::size_t use_ = 0;
  bool compose_ = false;   // the layer is to be composed at the coming render
  bool composed_ = false;  // the layer's pixels hold the commands of holds_
};

}  // namespace tarvix::platform
