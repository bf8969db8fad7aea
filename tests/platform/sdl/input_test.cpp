// The pointer through real SDL events: mouse and touch pushed onto SDL's queue,
// read by the backend's poll, routed to the interface and then to the world.
#include <gtest/gtest.h>

#include <vector>

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "platform/engine.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using test::SdlGame;

// Queues one mouse event; a which of SDL_TOUCH_MOUSEID marks it as one SDL made up from a touch.
// The ASSERT leaves only this helper when it fails, so the calling test runs on and is still
// reported as failed.
void PushMouse(Uint32 type, SDL_Point at, Uint32 which = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  // SDL_Event is a union, so only the member that matches the type may be filled: motion and
  // button keep x and y at different offsets.
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = at.x;
    e.motion.y = at.y;
  } else {
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = at.x;
    e.button.y = at.y;
  }
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Touch positions are shares of the window, 0..1.
void PushFinger(Uint32 type, SDL_Point at, platform::ScreenSize window, SDL_TouchID touch = 1) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.tfinger.touchId = touch;
  // The same finger id in each event ties press, moves and release into one touch.
  e.tfinger.fingerId = 3;
  // In a window 540 wide, x = 270 becomes 0.5.
  e.tfinger.x = float(at.x) / float(window.width);
  e.tfinger.y = float(at.y) / float(window.height);
  e.tfinger.pressure = 1.0f;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// SDL_Point holds whole pixels; rounding keeps the point within half a pixel of the canvas
// position, where a plain cast would cut towards zero.
SDL_Point CanvasPoint(const test::Layout& l, float x, float y) {
  return {int(std::lround(l.CanvasX(x))), int(std::lround(l.CanvasY(y)))};
}

struct ClickCase {
  const char* name;
  platform::Vec2 down, move, up;  // canvas units; the Play button is 560 x 170 around (0, -80)
  bool clicks;
};

TEST(SdlInputTest, APressOnPlayClicksItOnlyWhenReleasedOverIt) {
  // The button spans x from -280 to 280 and y from -165 to 5. So (-240, -120) and (240, -40) are
  // both on it, (0, 200) and (0, 300) are above it, and (0, 0) is just inside its upper edge.
  const ClickCase cases[] = {
      {"pressed and released on it", {0, -80}, {0, -80}, {0, -80}, true},
      {"slid across it", {-240, -120}, {0, -60}, {240, -40}, true},
      {"slid off before release", {0, -80}, {0, 200}, {0, 300}, false},
      {"pressed beside it, released on it", {0, 300}, {0, 0}, {0, -80}, false},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    SdlGame game;
    // This must match the size of the window SdlGame opens by default, or the canvas points land
    // beside the button.
    const test::Layout layout{540, 960};
    ASSERT_TRUE(SdlGame::Open(game.Controller().bindings.homeScreen));
    PushMouse(SDL_MOUSEBUTTONDOWN, CanvasPoint(layout, c.down.x, c.down.y));
    game.Step();
    PushMouse(SDL_MOUSEMOTION, CanvasPoint(layout, c.move.x, c.move.y));
    game.Step();
    PushMouse(SDL_MOUSEBUTTONUP, CanvasPoint(layout, c.up.x, c.up.y));
    game.Step(2);
    // The click is seen by its effect: the home screen is no longer open.
    EXPECT_EQ(!SdlGame::Open(game.Controller().bindings.homeScreen), c.clicks);
  }
}

enum class Device { Mouse, Touch };

struct DragCase {
  const char* name;
  Device device;
  bool playFirst;  // false: the home card still covers the board and the hand
  bool places;
  platform::ScreenSize window{540, 960};
};

// Presses device's pointer at `at`, moves, releases; before each step SDL's own
// echo of it on the other device (which this backend must ignore) goes elsewhere.
class Gesture {
 public:
  Gesture(Device device, platform::ScreenSize window, SDL_Point echoAt)
      : device_(device), window_(window), echo_(echoAt) {}

  void Down(SDL_Point at) { Send(SDL_MOUSEBUTTONDOWN, SDL_FINGERDOWN, at); }
  void Move(SDL_Point at) { Send(SDL_MOUSEMOTION, SDL_FINGERMOTION, at); }
  void Up(SDL_Point at) { Send(SDL_MOUSEBUTTONUP, SDL_FINGERUP, at); }

 private:
  // The echo is queued ahead of the real event and at another place. If the backend took it for a
  // pointer of its own, the press would miss the block or the drag would jump to the echo's point.
  void Send(Uint32 mouse, Uint32 finger, SDL_Point at) {
    if (device_ == Device::Touch) {
      PushMouse(mouse, echo_, SDL_TOUCH_MOUSEID);  // SDL sends its made-up mouse event first
      PushFinger(finger, at, window_);
    } else {
      PushFinger(finger, echo_, window_, SDL_MOUSE_TOUCHID);
      PushMouse(mouse, at);
    }
  }
  Device device_;
  platform::ScreenSize window_;
  SDL_Point echo_;
};

TEST(SdlInputTest, DraggingAHandBlockOntoTheBoardPlacesItWithMouseOrTouch) {
  const DragCase cases[] = {
      {"mouse", Device::Mouse, true, true},
      {"touch", Device::Touch, true, true},
      {"touch while the home card is up", Device::Touch, false, false},
      // The play area keeps its portrait shape in a landscape window, centred.
      {"mouse in a landscape window", Device::Mouse, true, true, {800, 600}},
      {"touch in a landscape window", Device::Touch, true, true, {800, 600}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ScreenSize window = c.window;
    SdlGame game(window);
    if (c.playFirst) {
      const test::Layout layout{window.width, window.height};
      // The mouse starts the game in the touch cases too. Press and release are queued together
      // here, so the click must also work when one poll reads both.
      PushMouse(SDL_MOUSEBUTTONDOWN, CanvasPoint(layout, 0, -80));
      PushMouse(SDL_MOUSEBUTTONUP, CanvasPoint(layout, 0, -80));
      game.Step(2);
      ASSERT_FALSE(SdlGame::Open(game.Controller().bindings.homeScreen));
    }
    // An empty board at the start lets the count at the end stand for this block's units alone.
    ASSERT_EQ(game.OccupiedCells(), 0);
    platform::SceneObject* dealt = (*game.Controller().session.currentBlockList)[0].Get();
    BlockParent* block = dealt->GetComponentInChildren<BlockParent>(true);
    ASSERT_NE(block, nullptr);
    const int units = static_cast<int>(dealt->GetComponentsInChildren<BlockUnit>(true).size());

    // Pointer at (4, 2): the block, held above it, lands with its origin on cell (4, 4).
    Gesture gesture(c.device, window, game.WindowPointOfWorld({9.2f, 10.5f, 0}));
    // Taken before the press, because the block moves once it is held; every later pointer
    // position is worked out from this fixed point.
    const platform::Vec3 start = block->Object().WorldPosition();
    // The block hangs yPosOffset above the pointer, so the pointer aims that much below the cell:
    // with an offset of 2, y = 2 brings the block to y = 4.
    const platform::Vec3 target{4.0f, 4.0f - block->yPosOffset, 0.0f};
    gesture.Down(game.WindowPointOfWorld(start));
    game.Step(12);  // picked up: it scales up and starts following
    // Six equal moves with a frame after each: i = 3 is halfway and i = 6 is the target itself, so
    // the release adds no further movement.
    for (int i = 1; i <= 6; ++i) {
      gesture.Move(game.WindowPointOfWorld(start + (target - start) * (float(i) / 6)));
      game.Step();
    }
    gesture.Up(game.WindowPointOfWorld(target));
    game.Step(3);

    // The block's own flag and the board's cells must agree; under the home card the same gesture
    // has to leave both untouched.
    EXPECT_EQ(block->placed, c.places);
    EXPECT_EQ(game.OccupiedCells(), c.places ? units : 0);
  }
}

// The events are read in a single poll, and expected is the whole result in order, so an extra
// event fails the case as surely as a lost one.
struct KeyCase {
  const char* name;
  platform::RuntimePlatform platform;
  std::vector<SDL_Event> events;
  std::vector<platform::InputEventType> expected;
};

// Only the scancode is set and the keycode stays zero, so the backend has to recognise keys by
// scancode. A nonzero repeat marks the auto-repeat of a held key, which must not give a second
// BackKey.
SDL_Event Key(SDL_Scancode code, Uint8 repeat = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event Window(Uint8 what) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

SDL_Event Plain(Uint32 type) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  return e;
}

TEST(SdlInputTest, KeysFocusAndLifecycleBecomeTheEnginesEvents) {
  using T = platform::InputEventType;
  using platform::RuntimePlatform;
  // Pause and resume are reported only on a change. Focus gained while already active gives
  // nothing, so three focus events yield two; on Android, losing focus after entering the
  // background adds no second pause, and the two events of the return give one resume.
  const KeyCase cases[] = {
      {"back key", RuntimePlatform::Desktop, {Key(SDL_SCANCODE_AC_BACK), Key(SDL_SCANCODE_AC_BACK, 1)}, {T::BackKey}},
      {"escape on the desktop", RuntimePlatform::Desktop, {Key(SDL_SCANCODE_ESCAPE)}, {}},
      {"escape as Android's back key", RuntimePlatform::Android, {Key(SDL_SCANCODE_ESCAPE)}, {T::BackKey}},
      {"focus lost and gained",
       RuntimePlatform::Desktop,
       {Window(SDL_WINDOWEVENT_FOCUS_GAINED), Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_GAINED)},
       {T::AppPause, T::AppResume}},
      {"Android background: one pause for focus and lifecycle",
       RuntimePlatform::Android,
       {Plain(SDL_APP_WILLENTERBACKGROUND), Window(SDL_WINDOWEVENT_FOCUS_LOST), Plain(SDL_APP_DIDENTERFOREGROUND),
        Window(SDL_WINDOWEVENT_FOCUS_GAINED)},
       {T::AppPause, T::AppResume}},
      {"quit", RuntimePlatform::Desktop, {Plain(SDL_QUIT)}, {T::Quit}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::UseOffscreenSdl();
    platform::SdlOptions options;
    options.platform = c.platform;
    options.softwareRenderer = true;
    std::string error;
    auto backend = platform::SdlBackend::Open(options, error);
    ASSERT_TRUE(backend) << error;
    std::vector<platform::InputEvent> drained;
    backend->PollEvents(drained);  // whatever the window itself reported on opening
    // Each event is copied because SDL_PushEvent takes a pointer to a non-const event, while the
    // case is const.
    for (SDL_Event e : c.events) ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::vector<platform::InputEvent> out;
    backend->PollEvents(out);
    std::vector<T> types;
    for (const auto& e : out) types.push_back(e.type);
    EXPECT_EQ(types, c.expected);
  }
}

}  // namespace
}  // namespace tarvix
