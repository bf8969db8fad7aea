// Figures of the loader in wall time: from start to the first drawn frame (the
// loading screen) and to the first interactive frame (the board dealt), offline
// and against a loopback server; and the frame times while a 1 MiB main
// document downloads slowly. The first frame must never wait for the network.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/game_host.h"
#include "delivery/game_downloader.h"
#include "platform/headless/headless_backend.h"

namespace {

using namespace tarvix;
using SteadyClock = std::chrono::steady_clock;

double Seconds(SteadyClock::time_point from) { return std::chrono::duration<double>(SteadyClock::now() - from).count(); }

std::string FreshFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("tarvix-bench-loader-") + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// A loopback server: /main.json at once, /big.json as 1 MiB sent in 64 KiB
// pieces 20 ms apart (about a third of a second).
struct Server {
  httplib::Server http;
  std::thread thread;
  int port = 0;
  std::atomic<bool> stopping{false};
  Server() {
    http.Get("/main.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"mainData": {"devGameName": "Tarvix", "gameTitle": "Tarvix"}})", "application/json");
    });
    http.Get("/big.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(std::size_t{1} << 20, "application/json",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 static const std::string piece(64 * 1024, ' ');
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 if (stopping) return false;
                                 const std::size_t n = std::min(piece.size(), (std::size_t{1} << 20) - offset);
                                 return sink.write(piece.data(), n);
                               });
    });
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    stopping = true;
    http.stop();
    thread.join();
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// The headless backend, noting when each frame's work begins and when it is drawn.
struct TimedBackend : platform::HeadlessBackend {
  SteadyClock::time_point frameStart;
  std::optional<SteadyClock::time_point> firstDrawn;
  std::function<bool()> inFlight;
  std::vector<double> work;  // seconds from the poll to the draw, per frame with a request running
  void PollEvents(std::vector<platform::InputEvent>& out) override {
    frameStart = SteadyClock::now();
    HeadlessBackend::PollEvents(out);
  }
  void Present(platform::Engine& engine) override {
    if (!firstDrawn) firstDrawn = SteadyClock::now();
    if (inFlight && inFlight()) work.push_back(Seconds(frameStart));
    HeadlessBackend::Present(engine);
  }
};

struct Start {
  TimedBackend backend;
  std::unique_ptr<app::GameHost> host;
  explicit Start(const std::string& url) {
    app::HostOptions options;
    options.seed = 7;
    options.dataDir = FreshFolder("start");
    options.startLoader = true;
    options.mainUrl = url;
    host = std::make_unique<app::GameHost>(backend, options);
    std::string error;
    if (!host->Boot(error)) throw std::runtime_error(error);
    backend.inFlight = [this] { return host->Http().InFlight(); };
  }
  bool Interactive() const {
    const GameView game = host->View();
    return game && game.Session().blocksSpawned;
  }
};

void StartUp(benchmark::State& state, bool online) {
  Server server;
  const std::string url = online ? server.Url("/main.json") : std::string();
  double firstFrame = 0, interactive = 0;
  for (auto _ : state) {
    const SteadyClock::time_point begin = SteadyClock::now();
    Start start(url);
    start.host->GetEngine().RunFrame();
    firstFrame += std::chrono::duration<double>(*start.backend.firstDrawn - begin).count();
    while (!start.Interactive()) start.host->GetEngine().RunFrame();
    interactive += Seconds(begin);
  }
  const double n = double(state.iterations());
  state.counters["first_frame_ms"] = firstFrame / n * 1e3;
  state.counters["interactive_ms"] = interactive / n * 1e3;
}
void BM_StartOffline(benchmark::State& state) { StartUp(state, false); }
void BM_StartWithLoopbackServer(benchmark::State& state) { StartUp(state, true); }
BENCHMARK(BM_StartOffline)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartWithLoopbackServer)->Unit(benchmark::kMillisecond)->Iterations(10);

// Frame work (poll to draw) while a 1 MiB document (exactly the cap) arrives in
// pieces. (Its text is blanks, so the loader then starts from the cache.)
void BM_FramesDuringOneMebibyteDownload(benchmark::State& state) {
  Server server;
  std::vector<double> all;
  std::size_t frames = 0;
  for (auto _ : state) {
    Start start(server.Url("/big.json"));
    platform::Engine& engine = start.host->GetEngine();
    engine.RunFrame();
    while (start.host->Http().History().empty()) engine.RunFrame();
    all.insert(all.end(), start.backend.work.begin(), start.backend.work.end());
    frames += start.backend.work.size();
  }
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all[std::min(all.size() - 1, std::size_t(q * double(all.size())))] * 1e3; };
  state.counters["frames"] = double(frames) / double(state.iterations());
  state.counters["frame_median_ms"] = at(0.5);
  state.counters["frame_p99_ms"] = at(0.99);
  state.counters["frame_max_ms"] = all.back() * 1e3;
}
BENCHMARK(BM_FramesDuringOneMebibyteDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
