// Figures of the running game on the headless backend: frames per second of an
// idle game, the game-over search on a crowded board, and whole bot games.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "app/game_host.h"
#include "app/headless_runner.h"
#include "board/block_parent.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"

namespace {

using namespace tarvix;

std::string TempFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("tarvix-bench-") + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

struct Game {
  platform::HeadlessBackend backend;
  app::GameHost host;
  explicit Game(const char* name) : host(backend, app::HostOptions{7, TempFolder(name)}) {
    std::string error;
    if (!host.Boot(error)) throw std::runtime_error(error);
    for (int i = 0; i < 5; ++i) host.GetEngine().RunFrame();
  }
};

void BM_HeadlessIdleFrame(benchmark::State& state) {
  Game game("idle");
  for (auto _ : state) game.host.GetEngine().RunFrame();
  state.SetItemsProcessed(state.iterations());
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessIdleFrame);

// The game-over search as the game runs it, every visible effect included (the
// holder sizes, the block positions, the log lines), on boards where no block
// of the dealt hand fits, so that every unplaced block is tried: a crowded board
// (a few free cells, none side by side) and a checkerboard.
void BM_GameOverSearch(benchmark::State& state) {
  Game game("search");
  Tarvix* t = game.host.Controller();
  const bool checkerboard = state.range(0) == 1;
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      const bool free = checkerboard ? (x + y) % 2 == 0 : (x + y) % 3 == 0 && x % 2 == 0;
      t->session.boardState.SetFree(x, y, free);
    }
  }
  BlockParent* checker = (*t->session.currentBlockList)[0].Get()->GetComponentInChildren<BlockParent>(true);
  checker->SearchForPlacement(*t);
  state.counters["ends_game"] = checker->isGameOver ? 1 : 0;
  for (auto _ : state) {
    checker->SearchForPlacement(*t);
    benchmark::DoNotOptimize(checker->isGameOver);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameOverSearch)->ArgName("checkerboard")->Arg(0)->Arg(1);

// Bot throughput: whole games with every frame simulated, 50 games a run from
// one start-up (as `tarvix --headless --autoplay --games 50` plays them).
void BM_AutoplayGames(benchmark::State& state) {
  constexpr int kGames = 50;
  std::uint64_t seed = 1;
  double frames = 0;
  for (auto _ : state) {
    app::RunnerOptions options;
    options.host.seed = seed++;
    options.host.dataDir = TempFolder("bot");
    options.autoplayGames = kGames;
    std::ostringstream out, err;
    app::RunHeadless(options, out, err);
    // "frames N," from the summary line
    const std::string text = out.str();
    const auto at = text.find("frames ");
    if (at != std::string::npos) frames += std::stod(text.substr(at + 7));
  }
  state.counters["games_per_second"] =
      benchmark::Counter(double(state.iterations()) * kGames, benchmark::Counter::kIsRate);
  state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoplayGames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
