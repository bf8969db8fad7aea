// Input as the frame loop sees it: events polled from the backend, the pointer
// position in screen pixels (origin bottom-left, y up) and per-frame key state.
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace tarvix::platform {

enum class InputEventType { PointerDown, PointerMove, PointerUp, BackKey, AppPause, AppResume, Quit };

struct InputEvent {
  InputEventType type = InputEventType::PointerMove;
  Vec2 screen{};  // pointer events: position in screen pixels, origin bottom-left
};

class Input {
 public:
  Vec2 PointerPosition() const { return pointer_; }
  bool PointerHeld() const { return held_; }
  // The back key went down during this frame.
  bool BackKeyDown() const { return backKeyDown_; }
  // Single-pointer mode: further touches are ignored while one is down.
  bool multiTouchEnabled = true;

 private:
  friend class Engine;
  Vec2 pointer_{};
  bool held_ = false;
  bool backKeyDown_ = false;
};

}  // namespace tarvix::platform
