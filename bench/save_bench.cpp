// Figures of the saved game: the every-frame look at the position during play
// (nothing changed), the settle check a changed position goes through, and one
// save written to disk.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/game_host.h"
#include "controller/saved_game.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"

namespace {

using namespace tarvix;

// A game in play on a half-filled board with many dealt blocks behind it.
struct Playing {
  platform::HeadlessBackend backend;
  app::GameHost host;
  Tarvix* t = nullptr;
  explicit Playing(const char* name) : host(backend, app::HostOptions{7, Folder(name)}) {
    std::string error;
    if (!host.Boot(error)) throw std::runtime_error(error);
    host.GetEngine().RunFrame();
    t = host.Controller();
    t->bindings.playButton->Click();
    host.GetEngine().RunFrame();
    SavedGameData half;
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y) {
        if ((x + y) % 2) half.cells.push_back({x, y, "red"});
      }
    }
    half.hand = {{"BlockVariantParent1", "red", false},
                 {"BlockVariantParent2", "blue", false},
                 {"BlockVariantParent3", "green", false}};
    SavedGameKeeper::Restore(*t, half);
    // Forty more hands: the blocks a long game leaves behind.
    for (int i = 0; i < 40; ++i) t->BlockSpawner();
    host.GetEngine().RunFrame();
  }
  static std::string Folder(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string("tarvix-bench-save-") + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
  }
};

// What every frame of play costs when the position has not changed.
void BM_SavedGameUnchangedFrame(benchmark::State& state) {
  Playing game("frame");
  for (auto _ : state) game.t->savedGame.EveryFrame(*game.t);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SavedGameUnchangedFrame);

// A changed position is looked at in full: the capture and the settle check.
void BM_SavedGameCaptureAndSettle(benchmark::State& state) {
  Playing game("settle");
  for (auto _ : state) {
    benchmark::DoNotOptimize(SavedGameKeeper::Capture(*game.t));
    benchmark::DoNotOptimize(SavedGameKeeper::Settled(*game.t));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SavedGameCaptureAndSettle);

// One save: the document and its atomic write (flushed to the device), in the temp folder's file system.
void BM_SavedGameWrite(benchmark::State& state) {
  Playing game("write");
  for (auto _ : state) {
    ++game.t->session.score;  // a new position each time
    game.t->savedGame.EveryFrame(*game.t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SavedGameWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
