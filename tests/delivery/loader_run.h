// The whole program in-process on the headless backend, started the way the
// program starts it (the loader scene), over a data folder the test owns.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "../app/scenario.h"
#include "app/game_host.h"
#include "controller/tarvix.h"
#include "delivery/game_downloader.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/preferences.h"

namespace tarvix::test {

struct LoaderRun {
  platform::HeadlessBackend backend;
  std::unique_ptr<app::GameHost> host;

  explicit LoaderRun(const fs::path& data, app::HostOptions options = {}) {
    options.seed = 1;
    options.dataDir = data.string();
    options.startLoader = true;
    host = std::make_unique<app::GameHost>(backend, options);
    std::string error;
    if (!host->Boot(error)) throw std::runtime_error(error);
  }

  platform::Engine& Engine() { return host->GetEngine(); }
  delivery::GameDownloader* Loader() const { return delivery::GameDownloader::instance.Get(); }
  Tarvix* Game() const { return host->Controller(); }
  double Time() { return Engine().GetTime().realtimeSinceStartup; }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine().RunFrame();
  }
  // Runs frames until `done` holds or `seconds` of clock have passed; true when it held.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
    const double end = Time() + seconds;
    while (!done()) {
      if (Time() > end) return false;
      Engine().RunFrame();
    }
    return true;
  }

  // The player sees the home screen: the game is up and the loading screen gone.
  bool AtHome() const {
    const Tarvix* game = Game();
    const delivery::GameDownloader* loader = Loader();
    const platform::SceneObject* canvas = loader ? loader->loadingCanvasObject.Get() : nullptr;
    return game && game->session.blocksSpawned && Tarvix::IsOpen(game->bindings.homeScreen) && canvas && !canvas->ActiveSelf();
  }
  bool InFlight() { return host->Http().InFlight(); }
};

// What a data folder holds that a run must not lose: the preference file and
// the cached game values file, byte for byte.
struct Stored {
  std::optional<std::string> prefs;
  std::optional<std::string> values;
  static Stored Of(const fs::path& data) {
    return {platform::ReadWholeFile(data / "preferences.json"),
            platform::ReadWholeFile(data / "TarvixData" / "TarvixGameValues.json")};
  }
};

}  // namespace tarvix::test
