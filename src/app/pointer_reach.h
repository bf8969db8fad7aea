// Where a player's finger would land: the place a button shows on screen, and
// what the interface draws on top at a point. Script input and the bot go
// through these, so that neither presses what no player could reach (a button
// under the loading screen, one that is hidden, a block behind a panel).
#pragma once

#include <optional>
#include <string>

#include "platform/core/math.h"

namespace tarvix::platform {
class Button;
class Engine;
}  // namespace tarvix::platform

namespace tarvix::app {

struct TapCheck {
  // The middle of the button where it shows, in screen pixels; none when it is not shown.
  std::optional<platform::Vec2> at;
  // Empty when a tap there presses the button; otherwise why it does not.
  std::string problem;
};

// Whether a tap presses `button` (nullptr: the game has no such button now).
TapCheck CheckTap(platform::Engine& engine, const platform::Button* button);

// The interface object a press at `screen` lands on, as "NAME (in ROOT)"; empty
// when the press reaches the world below the interface.
std::string InterfaceOver(platform::Engine& engine, platform::Vec2 screen);

// A world point in screen pixels, through the main camera.
platform::Vec2 ScreenPointOf(platform::Engine& engine, platform::Vec3 world);

}  // namespace tarvix::app
