// Figures of the SDL front end: the frame time of a game in progress drawn by
// the software renderer at the reference 1080 x 1920 (median and 99th
// percentile), and the processor time an idle home screen costs per second in
// the program's own loop, which sleeps while nothing is due; and the first
// frame a new window draws of a game in progress, where every picture shown
// is decoded and scaled and every text rendered.
// (bench/idle_and_startup.sh measures the program itself in a window.)
#include <benchmark/benchmark.h>
#include <stdlib.h>  // setenv
#include <time.h>    // clock_gettime

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/game_host.h"
#include "app/host_loop.h"
#include "board/block_parent.h"
#include "controller/game_view.h"
#include "platform/headless/headless_backend.h"
#include "platform/widgets/ui.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/widgets/camera.h"

namespace {

using namespace tarvix;

std::string DataFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("tarvix-bench-") + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

struct SdlGame {
  std::unique_ptr<platform::SdlBackend> backend;
  std::unique_ptr<app::GameHost> host;

  SdlGame(const char* name, platform::SdlOptions options) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // a display is not needed, nor used when one is named
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    backend = platform::SdlBackend::Open(options, error);
    if (!backend) throw std::runtime_error(error);
    host = std::make_unique<app::GameHost>(*backend, app::HostOptions{7, DataFolder(name)});
    backend->Attach(host->GetEngine());
    if (!host->Boot(error)) throw std::runtime_error(error);
    Frames(5);
  }
  ~SdlGame() {
    host.reset();
    backend.reset();
  }
  platform::Engine& Engine() { return host->GetEngine(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine().RunFrame();
  }
  void Pointer(platform::InputEventType type, platform::Vec3 world) {
    backend->Push({type, Engine().MainCamera()->WorldToScreen(world, backend->Screen())});
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// A block held over the board, swaying between two cells: the board, the hand,
// the markers under the block and the score are drawn every frame.
void BM_FrameInGameSoftware1080x1920(benchmark::State& state) {
  platform::SdlOptions options;
  options.window = {1080, 1920};
  options.softwareRenderer = true;
  options.fixedStep = true;
  SdlGame game("frame", options);
  const GameView t = game.host->View();
  t.Bound().playButton->Click();
  const BlockParent* block = (*t.Session().currentBlockList)[0].Get()->GetComponentInChildren<BlockParent>(true);
  game.Pointer(platform::InputEventType::PointerDown, block->Object().WorldPosition());
  game.Frames(15);

  std::vector<double> ms;
  bool left = false;
  for (auto _ : state) {
    left = !left;
    game.Pointer(platform::InputEventType::PointerMove, {left ? 3.3f : 4.4f, 3.3f, 0.0f});
    const auto start = std::chrono::steady_clock::now();
    game.Engine().RunFrame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(game.backend->RendererName());
}
BENCHMARK(BM_FrameInGameSoftware1080x1920)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A game in progress (seed 7, its first hand dealt) presented by a new window
// at the reference 1080 x 1920 on the software renderer: the renderer starts
// with nothing decoded, scaled or rendered. Opening the window is not counted.
void BM_FirstFrameSoftware1080x1920(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  platform::HeadlessBackend headless({1080, 1920});
  app::GameHost host(headless, app::HostOptions{7, DataFolder("first-frame")});
  std::string error;
  if (!host.Boot(error)) throw std::runtime_error(error);
  platform::Engine& engine = host.GetEngine();
  for (int i = 0; i < 5; ++i) engine.RunFrame();
  host.View().Bound().playButton->Click();
  for (int i = 0; i < 60; ++i) engine.RunFrame();

  platform::SdlOptions options;
  options.window = {1080, 1920};
  options.softwareRenderer = true;
  options.fixedStep = true;
  options.audio = false;
  std::vector<double> ms;
  std::string renderer;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<platform::SdlBackend> window = platform::SdlBackend::Open(options, error);
    if (!window) throw std::runtime_error(error);
    window->Attach(engine);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    window->Present(engine);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    renderer = window->RendererName();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["max_ms"] = Percentile(ms, 1.0);
  state.SetLabel(renderer);
}
BENCHMARK(BM_FirstFrameSoftware1080x1920)->Unit(benchmark::kMillisecond)->Iterations(20);

double ProcessSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The home screen left alone for two seconds of wall time on the real clock,
// in the loop the windowed program runs: once the screen has settled nothing
// is due, and the loop sleeps. Every thread counts (the mixer's too).
void BM_FrameIdleHomeCpuPerSecond(benchmark::State& state) {
  platform::SdlOptions options;  // the renderer the machine offers, real clock, frame limiter
  SdlGame game("idle-home", options);
  double cpu = 0.0, wall = 0.0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const std::uint64_t frames0 = game.backend->Frames();
    const double end = game.backend->Now() + 2.0;
    app::HostLoopSteps steps;
    steps.beforeFrame = [&](double now) { return now >= end ? app::LoopStep::Stop : app::LoopStep::Run; };
    steps.nextWork = [&] { return end; };
    steps.settled = [&] { return game.backend->Settled(); };
    steps.waitForEvent = [&](double seconds) { return game.backend->WaitForEvent(seconds); };
    app::HostLoop(game.Engine(), std::move(steps)).Run();
    cpu += ProcessSeconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    frames += game.backend->Frames() - frames0;
  }
  state.counters["cpu_s_per_wall_s"] = wall > 0 ? cpu / wall : 0.0;
  state.counters["frames_per_wall_s"] = wall > 0 ? double(frames) / wall : 0.0;
  state.SetLabel(game.backend->RendererName());
}
BENCHMARK(BM_FrameIdleHomeCpuPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
