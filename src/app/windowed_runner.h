// The windowed runner: the game in an SDL window until the player quits, or, with
// a screenshot file, a reproducible run on the virtual clock whose last frame is
// saved as a PNG. Takes the headless runner's input scripts; scripted pointer
// input goes through SDL's event queue like a player's.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/game_host.h"
#include "app/headless_runner.h"
#include "platform/backend.h"

namespace tarvix::platform {
class SdlBackend;
}

namespace tarvix::app {

struct WindowedOptions {
  // runFor: seconds of game clock; none: until quit (with a screenshot: until the script is done).
  RunnerOptions run;
  // Set: 1/60 s frames on a virtual clock with the software renderer, and the
  // last frame written here. Works with no display (SDL's offscreen video).
  std::string screenshotFile;
  platform::ScreenSize window{540, 960};
};

// Returns the exit status: 0 done, 1 no window or the game could not start, 2 bad input or output.
int RunWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err);

// From now on a resized window is laid out again for its new size before the
// frame that first sees that size is drawn: the layout a launch at that size has.
void FitGameToWindow(platform::SdlBackend& backend, GameHost& host);

// "WxH" with both whole and positive; nullopt otherwise.
std::optional<platform::ScreenSize> ParseWindowSize(std::string_view text);

}  // namespace tarvix::app
