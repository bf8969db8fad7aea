// Launch to the first frame that takes input, as the program starts by default
// (through the loader): both editions, offline, and against a release published
// into a folder and served on 127.0.0.1 on a first start (everything downloaded)
// and a later one (everything stored, the release still asked). A frame takes
// input once the loading screen is gone and the home screen is up.
//
// wall_ms is the headless run (frames as fast as they go); game_clock_s is the
// clock at that frame, which in a window (where the clock is real time) is how
// long the player looks at the loading screen.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/game_host.h"
#include "controller/game_view.h"
#include "delivery/game_downloader.h"
#include "platform/headless/headless_backend.h"
#include "publish/publish.h"

namespace {

using namespace tarvix;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr double kGiveUpAfter = 60.0;  // wall seconds: a start this slow is stuck

double Seconds(SteadyClock::time_point from) { return std::chrono::duration<double>(SteadyClock::now() - from).count(); }

fs::path Folder(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("tarvix-bench-launch-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A release folder served by a static server on 127.0.0.1.
struct LoopbackRelease {
  fs::path dir = Folder("release");
  httplib::Server http;
  std::thread thread;
  int port = 0;
  LoopbackRelease() {
    if (!http.set_mount_point("/", dir.string())) throw std::runtime_error("cannot serve the release");
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    publish::ReleaseOptions release;
    release.key = publish::DevSecretKey();
    release.baseUrl = "http://127.0.0.1:" + std::to_string(port);
    release.bundleVersion = 1;
    release.moduleVersion = 1;
    release.outDir = dir;
    publish::Release(release);
  }
  ~LoopbackRelease() {
    http.stop();
    thread.join();
    fs::remove_all(dir);
  }
  std::string MainUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/main.json"; }
};

bool TakesInput(app::GameHost& host) {
  const GameView game = host.View();
  const delivery::GameDownloader* loader = delivery::GameDownloader::instance.Get();
  const platform::SceneObject* canvas = loader ? loader->loadingCanvasObject.Get() : nullptr;
  return game && game.Session().blocksSpawned && GameView::IsOpen(game.Bound().homeScreen) && canvas &&
         !canvas->ActiveSelf();
}

enum class Start { Offline, FirstRun, LaterRun };

struct Launch {
  double wall = 0, clock = 0, frames = 0;
};

// One start of the whole program over `data`, up to the first frame that takes
// input; nullopt with `error` set when it never got there.
std::optional<Launch> LaunchOnce(StorePlatform edition, const std::string& url, const fs::path& data,
                                 std::string& error) {
  const SteadyClock::time_point begin = SteadyClock::now();
  platform::HeadlessBackend backend;
  app::HostOptions options;
  options.seed = 7;
  options.dataDir = data.string();
  options.startLoader = true;
  options.edition = edition;
  options.mainUrl = url;
  app::GameHost host(backend, options);
  if (!host.Boot(error)) return std::nullopt;
  platform::Engine& engine = host.GetEngine();
  while (!TakesInput(host)) {
    if (Seconds(begin) > kGiveUpAfter) {
      error = "the loading screen never went";
      return std::nullopt;
    }
    engine.RunFrame();
  }
  return Launch{Seconds(begin), engine.GetTime().realtimeSinceStartup, double(engine.GetTime().frameCount)};
}

void LaunchToInput(benchmark::State& state, StorePlatform edition, Start start) {
  std::unique_ptr<LoopbackRelease> release;
  if (start != Start::Offline) release = std::make_unique<LoopbackRelease>();
  // Offline: nothing listens where the main document would be.
  const std::string url = release ? release->MainUrl() : "http://127.0.0.1:1/main.json";
  Launch sum;
  for (auto _ : state) {
    state.PauseTiming();
    // A first start each time, or a later one over what a first start stored.
    const fs::path data = Folder("data");
    std::string error;
    if (start == Start::LaterRun && !LaunchOnce(edition, url, data, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.ResumeTiming();
    const std::optional<Launch> launch = LaunchOnce(edition, url, data, error);
    state.PauseTiming();
    fs::remove_all(data);
    state.ResumeTiming();
    if (!launch) {
      state.SkipWithError(error.c_str());
      return;
    }
    sum.wall += launch->wall;
    sum.clock += launch->clock;
    sum.frames += launch->frames;
  }
  const double n = double(state.iterations());
  state.counters["wall_ms"] = sum.wall / n * 1e3;
  state.counters["game_clock_s"] = sum.clock / n;
  state.counters["frames"] = sum.frames / n;
}

constexpr StorePlatform kGooglePlay = StorePlatform::GooglePlayStore;
constexpr StorePlatform kKorvel = StorePlatform::KorvelStore;
BENCHMARK_CAPTURE(LaunchToInput, GooglePlayOffline, kGooglePlay, Start::Offline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LaunchToInput, GooglePlayFirstRun, kGooglePlay, Start::FirstRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LaunchToInput, GooglePlayLaterRun, kGooglePlay, Start::LaterRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LaunchToInput, KorvelOffline, kKorvel, Start::Offline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LaunchToInput, KorvelFirstRun, kKorvel, Start::FirstRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LaunchToInput, KorvelLaterRun, kKorvel, Start::LaterRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
