/*
 * Turns SDL events into the engine's pointer, key, pause and quit events, and builds SDL events
 * from those for scripted input. Translate reads the mouse and finger flags before it accepts a
 * pointer event, so one press owns the pointer until its release. ToSdl inverts the window mapping
 * and leaves that state alone; it changes only when the built event comes back through Translate.
 * SetSizes must run first, since positions are scaled by the stored sizes.
 */
#include "platform/sdl/sdl_input.h"

#include <cmath>

namespace tarvix::platform {

// Scales window units to pixels, then flips y. With a 540x960 window and 1080x1920 pixels, (100,
// 200) becomes (200, 1920 - 400) = (200, 1520). A zero window size falls back to scale 1 to avoid
// dividing by zero.
Vec2 SdlInput::FromWindow(float x, float y) const {
  const float sx = window_.width > 0 ? float(pixels_.width) / float(window_.width) : 1.0f;
  const float sy = window_.height > 0 ? float(pixels_.height) / float(window_.height) : 1.0f;
  return {x * sx, float(pixels_.height) - y * sy};
}

// SDL gives finger positions as fractions of the window, so the window size plays no part: (0.25,
// 0.25) on 1080x1920 pixels gives (270, 1440).
Vec2 SdlInput::FromTouch(float x, float y) const {
  return {x * float(pixels_.width), float(pixels_.height) * (1.0f - y)};
}

void SdlInput::Translate(const SDL_Event& e, std::vector<InputEvent>& out) {
  auto pointer = [&out](InputEventType type, Vec2 at) { out.push_back({type, at}); };
  // Focus and the app lifecycle both report a pause on Android; the game hears it once.
  auto pause = [&](bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    out.push_back({paused ? InputEventType::AppPause : InputEventType::AppResume, {}});
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown_) return;
      mouseDown_ = true;
      pointer(InputEventType::PointerDown, FromWindow(float(e.button.x), float(e.button.y)));
      return;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || fingerDown_) return;
      pointer(InputEventType::PointerMove, FromWindow(float(e.motion.x), float(e.motion.y)));
      return;
    case SDL_MOUSEBUTTONUP:
      // A release counts only if its press was reported; one ignored while a finger was down gets
      // no stray PointerUp.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) return;
      mouseDown_ = false;
      pointer(InputEventType::PointerUp, FromWindow(float(e.button.x), float(e.button.y)));
      return;
    case SDL_FINGERDOWN:
      // Further fingers are ignored until the first lifts. finger_ means something only while
      // fingerDown_ is true.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || fingerDown_ || mouseDown_) return;
      fingerDown_ = true;
      finger_ = e.tfinger.fingerId;
      pointer(InputEventType::PointerDown, FromTouch(e.tfinger.x, e.tfinger.y));
      return;
    case SDL_FINGERMOTION:
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || !fingerDown_ || e.tfinger.fingerId != finger_) return;
      pointer(InputEventType::PointerMove, FromTouch(e.tfinger.x, e.tfinger.y));
      return;
    case SDL_FINGERUP:
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || !fingerDown_ || e.tfinger.fingerId != finger_) return;
      fingerDown_ = false;
      pointer(InputEventType::PointerUp, FromTouch(e.tfinger.x, e.tfinger.y));
      return;
    case SDL_KEYDOWN: {
      // A held key repeats its key-down, but must give one BackKey.
      if (e.key.repeat) return;
      const SDL_Scancode key = e.key.keysym.scancode;
      // Desktop builds playing Android let Escape stand in for the back key.
      if (key == SDL_SCANCODE_AC_BACK || (key == SDL_SCANCODE_ESCAPE && platform_ == RuntimePlatform::Android)) {
        out.push_back({InputEventType::BackKey, {}});
      }
      return;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pause(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) pause(false);
      return;
    case SDL_APP_WILLENTERBACKGROUND: pause(true); return;
    case SDL_APP_DIDENTERFOREGROUND: pause(false); return;
    case SDL_QUIT: out.push_back({InputEventType::Quit, {}}); return;
    default: return;
  }
}

bool SdlInput::ToSdl(const InputEvent& event, std::uint32_t windowId, SDL_Event& out) const {
  // Zeroing matters to the way back: `which` is then not SDL_TOUCH_MOUSEID and `repeat` is 0, so
  // Translate does not drop the event.
  SDL_zero(out);
  const float sx = pixels_.width > 0 ? float(window_.width) / float(pixels_.width) : 1.0f;
  const float sy = pixels_.height > 0 ? float(window_.height) / float(pixels_.height) : 1.0f;
  // Rounding to whole window units can shift a pixel: at scale 0.5, x = 201 gives 100.5, rounds to
  // 101, and returns as 202.
  const int x = static_cast<int>(std::lround(event.screen.x * sx));
  const int y = static_cast<int>(std::lround((float(pixels_.height) - event.screen.y) * sy));
  switch (event.type) {
    case InputEventType::PointerDown:
    case InputEventType::PointerUp:
      out.type = event.type == InputEventType::PointerDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      out.button.windowID = windowId;
      out.button.button = SDL_BUTTON_LEFT;
      out.button.state = event.type == InputEventType::PointerDown ? SDL_PRESSED : SDL_RELEASED;
      out.button.clicks = 1;
      out.button.x = x;
      out.button.y = y;
      return true;
    case InputEventType::PointerMove:
      out.type = SDL_MOUSEMOTION;
      out.motion.windowID = windowId;
      out.motion.state = mouseDown_ ? SDL_BUTTON_LMASK : 0;
      out.motion.x = x;
      out.motion.y = y;
      return true;
    case InputEventType::BackKey:
      out.type = SDL_KEYDOWN;
      out.key.windowID = windowId;
      out.key.state = SDL_PRESSED;
      // Translate accepts this scancode on either platform, while Escape works only for Android.
      out.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
      out.key.keysym.sym = SDLK_AC_BACK;
      return true;
    case InputEventType::AppPause:
    case InputEventType::AppResume:
      out.type = SDL_WINDOWEVENT;
      out.window.windowID = windowId;
      out.window.event =
          event.type == InputEventType::AppPause ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
      return true;
    case InputEventType::Quit: out.type = SDL_QUIT; return true;
  }
  return false;
}

}  // namespace tarvix::platform
