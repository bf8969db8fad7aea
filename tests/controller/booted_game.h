// The game booted in-process on a headless backend whose audio device records
// what it is asked to do, for tests that call the controller directly.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../app/scenario.h"
#include "app/game_host.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"

namespace tarvix::test {

// Sound requests from the game end up in plain vectors: the host is given a backend whose Audio()
// hands out the recorder, and a test reads the vectors afterwards. Building the fixture boots the
// host, runs two frames and fetches the controller, throwing if boot fails or no controller
// exists, so a constructed fixture has a non-null game.
class RecordingAudio : public platform::AudioDevice {
 public:
  struct Voice {
    std::string clip;
    // The state at the start only; later changes go to mutes and leave this as it was.
    bool muted = false;
  };
  int OpenSource() override { return sources++; }
  int Start(int, const platform::AudioClip& clip, bool, bool muted) override {
    voices.push_back({clip.name, muted});
    // The first start returns 0, the next 1. Stop erases nothing, so an id stays a valid index.
    return static_cast<int>(voices.size()) - 1;
  }
  void Stop(int voice) override { stops.push_back(voice); }
  void SetMuted(int voice, bool muted) override { mutes.emplace_back(voice, muted); }

  std::vector<Voice> voices;  // index = voice id
  std::vector<int> stops;
  int sources = 0;
  std::vector<std::pair<int, bool>> mutes;
};

struct RecordingBackend : platform::HeadlessBackend {
  RecordingAudio audio;
  platform::AudioDevice& Audio() override { return audio; }
};

struct BootedGame {
  // Declared before host, whose constructor uses the folder and the backend, and so destroyed
  // after it.
  TempFolder folder;
  RecordingBackend backend;
  app::GameHost host;
  Tarvix* game = nullptr;

  BootedGame() : host(backend, Options(folder)) {
    std::string error;
    if (!host.Boot(error)) throw std::runtime_error(error);
    Frames(2);
    game = host.Controller();
    if (!game) throw std::runtime_error("no game controller after start-up");
  }

  platform::Engine& Engine() { return host.GetEngine(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) host.GetEngine().RunFrame();
  }
  static void Click(const platform::Ref<platform::Button>& button) {
    if (platform::Button* b = button.Get()) b->Click();
  }

 private:
  static app::HostOptions Options(const TempFolder& folder) {
    app::HostOptions options;
    options.seed = 1;
    options.dataDir = folder.Path().string();
    return options;
  }
};

}  // namespace tarvix::test
