// The game in-process on the headless backend, driven by a script frame by
// frame, for tests that look at what a frame shows (the scene) rather than at
// the state dump.
#pragma once

#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/game_host.h"
#include "app/script.h"
#include "app/script_player.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "scenario.h"

namespace tarvix::test {

class SceneRun {
 public:
  // `loader`: start as the program does, with the loader and its loading screen.
  // `preferences`: the preference file the game finds (empty: none).
  SceneRun(std::uint64_t seed, const std::string& script, platform::ScreenSize screen = {1080, 1920},
           bool loader = false, const std::string& preferences = "")
      : backend_(screen), host_(backend_, Options(seed, folder_, loader)) {
    if (!preferences.empty()) WriteTextFile(folder_.Path() / "preferences.json", preferences);
    std::string error;
    if (!host_.Boot(error)) throw std::runtime_error(error);
    app::ScriptError parseError;
    std::optional<app::Script> parsed = app::ParseScript(script, "script", parseError);
    if (!parsed) throw std::runtime_error(parseError.message);
    player_.emplace(*parsed, host_, [this](const platform::InputEvent& e) { backend_.Push(e); }, err_);
  }

  double Time() { return host_.GetEngine().GetTime().realtimeSinceStartup; }
  Tarvix& Game() {
    Tarvix* t = host_.Controller();
    if (!t) throw std::runtime_error("no game controller");
    return *t;
  }
  platform::Engine& Engine() { return host_.GetEngine(); }
  platform::HeadlessBackend& Backend() { return backend_; }

  // One frame, with the script's commands that are due.
  void Frame() {
    if (!player_->Step(Time())) throw std::runtime_error("the script failed: " + err_.str());
    host_.GetEngine().RunFrame();
  }
  // Frames until `done` holds after one (true), or until `seconds` of clock have passed (false).
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const double end = Time() + seconds;
    while (Time() < end) {
      Frame();
      if (done()) return true;
    }
    return false;
  }
  void Run(double seconds) {
    RunUntil([] { return false; }, seconds);
  }

 private:
  static app::HostOptions Options(std::uint64_t seed, const TempFolder& folder, bool loader) {
    app::HostOptions options;
    options.seed = seed;
    options.startLoader = loader;
    options.dataDir = folder.Path().string();
    return options;
  }

  TempFolder folder_;
  platform::HeadlessBackend backend_;
  app::GameHost host_;
  std::ostringstream err_;
  std::optional<app::ScriptPlayer> player_;
};

}  // namespace tarvix::test
