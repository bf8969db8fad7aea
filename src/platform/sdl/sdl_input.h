// SDL events to the engine's input events. Mouse and touch are one pointer, in
// screen pixels with the origin bottom-left; the mouse events SDL makes up from
// touches (and the touches it makes up from the mouse) are dropped, so a finger
// never counts twice.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/core/input.h"

namespace tarvix::platform {

class SdlInput {
 public:
  explicit SdlInput(RuntimePlatform platform) : platform_(platform) {}

  // Window size in SDL's event coordinates, and the drawable size in pixels:
  // the game's screen, which pointer positions are reported in.
  void SetSizes(ScreenSize window, ScreenSize pixels) {
    window_ = window;
    pixels_ = pixels;
  }
  void Translate(const SDL_Event& event, std::vector<InputEvent>& out);
  // The SDL event that translates back into `event`: how scripted input takes
  // the same road as a player's. False for an event that has none.
  bool ToSdl(const InputEvent& event, std::uint32_t windowId, SDL_Event& out) const;

 private:
  Vec2 FromWindow(float x, float y) const;
  Vec2 FromTouch(float x, float y) const;

  RuntimePlatform platform_;
  ScreenSize window_{};
  ScreenSize pixels_{};
  bool mouseDown_ = false;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
  bool paused_ = false;
};

}  // namespace tarvix::platform
