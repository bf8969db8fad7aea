// The game's check of its own asset bundle, as it runs at every start on the
// stored bundle: the shape of the game root, the assets, and every template the
// binding builds, built in a scratch engine. Opening the same bundle is
// BM_OpenGameBundle, for scale.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "controller/game_content_check.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace {

namespace fs = std::filesystem;

const std::string& PackedGame() {
  static const std::string bytes = [] {
    const fs::path path = fs::temp_directory_path() / ("tarvix-check-bench-" + std::to_string(::getpid()) + ".zip");
    tarvix::publish::Pack(tarvix::publish::DefaultContentDir(), path);
    std::string out = *tarvix::platform::ReadWholeFile(path);
    fs::remove(path);
    return out;
  }();
  return bytes;
}

void BM_CheckGameBundle(benchmark::State& state) {
  auto bundle = tarvix::platform::AssetBundle::Open(PackedGame());
  if (!bundle) {
    state.SkipWithError("the game's bundle does not open");
    return;
  }
  for (auto _ : state) {
    auto verdict = tarvix::CheckGameBundle(*bundle, "Tarvix");
    if (verdict) {
      state.SkipWithError(verdict->c_str());
      return;
    }
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_CheckGameBundle)->Unit(benchmark::kMillisecond);

}  // namespace
