// Hands the game's records the input a replay keeps: pointer presses that reach
// the board and the hand (a press on a button is kept as that button's click),
// the back key and the application's pause and resume. Both runners pass every
// event through it on its way to the game.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/backend.h"
#include "platform/core/input.h"

namespace tarvix::app {

class GameHost;

class RecordTap {
 public:
  // The event as the game must get it: a recorded pointer position is the one
  // the replay keeps, so that live play and playback see the same input.
  platform::InputEvent Pass(GameHost& host, platform::InputEvent event);

 private:
  bool pressed_ = false;  // one pointer at a time, as the game takes them
  bool recorded_ = false;  // the press in progress reaches the world and is kept
};

// A backend whose input passes a filter first (the window's events): each
// event comes back as the game must get it, or not at all.
class FilteredBackend : public platform::Backend {
 public:
  using Filter = std::function<std::optional<platform::InputEvent>(const platform::InputEvent&)>;
  FilteredBackend(platform::Backend& inner, Filter filter) : inner_(inner), filter_(std::move(filter)) {}

  double Now() override { return inner_.Now(); }
  void PollEvents(std::vector<platform::InputEvent>& out) override;
  platform::ScreenSize Screen() const override { return inner_.Screen(); }
  platform::RuntimePlatform Platform() const override { return inner_.Platform(); }
  void Present(platform::Engine& engine) override { inner_.Present(engine); }
  void EndFrame(const platform::Time& time) override { inner_.EndFrame(time); }
  platform::AudioDevice& Audio() override { return inner_.Audio(); }
  // An event of the program's own for the next poll, past the filter.
  void Inject(const platform::InputEvent& event) { injected_.push_back(event); }

 private:
  platform::Backend& inner_;
  Filter filter_;
  std::vector<platform::InputEvent> polled_;
  std::vector<platform::InputEvent> injected_;
};

}  // namespace tarvix::app
