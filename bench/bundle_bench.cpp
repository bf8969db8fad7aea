// Asset bundle figures: opening throughput of the game's own bundle and of a
// 100 MB bundle, the frame times of the loop while a worker opens the large
// one (p99 and the longest frame, in milliseconds), and the whole signed
// download path of the large one.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <httplib.h>

#include "delivery/download_limit.h"
#include "delivery/korvel_flow.h"
#include "delivery/stored_release.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_record.h"
#include "platform/content/engine_components.h"
#include "platform/net/http_client.h"
#include "platform/storage/preferences.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

namespace tarvix {
// Builds bundle archives at run time and times them through a headless engine. Each archive is
// packed into a temp file whose name carries the process id, read back into a string and deleted,
// all before the timed loop. Two benchmarks only call AssetBundle::Open on those bytes. The other
// two call RunFrame by hand at a 60 Hz pace until a job or routine reports completion, collecting
// one sample per frame and sorting them for the counters.
void RegisterGameComponents(platform::ComponentRegistry& registry);
}

namespace {

namespace fs = std::filesystem;
using namespace tarvix::platform;

std::string GameBundle() {
  const fs::path path = fs::temp_directory_path() / ("tarvix-bundle-bench-" + std::to_string(::getpid()) + ".zip");
  tarvix::publish::Pack(tarvix::publish::DefaultContentDir(), path);
  std::string bytes = *ReadWholeFile(path);
  fs::remove(path);
  return bytes;
}

// 100 entries of 1 MB of noise (stored, as pictures and sounds barely
// compress) plus a manifest: about 100 MB.
const std::string& LargeBundle() {
  // Built on the first call and kept for the process, so the benchmarks that use it share one
  // copy. They fetch it before their loops, which keeps the building out of the measured time.
  static const std::string bytes = [] {
    const fs::path path = fs::temp_directory_path() / ("tarvix-bundle-bench-large-" + std::to_string(::getpid()) + ".zip");
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // zip_source_buffer does not copy, and libzip reads the data only in zip_close, so every blob
    // has to stay alive until then.
    static std::vector<std::string> blobs;
    std::mt19937_64 random(1);
    const std::string manifest = "{}";
    zip_file_add(zip, "manifest.json", zip_source_buffer(zip, manifest.data(), manifest.size(), 0), 0);
    for (int i = 0; i < 100; ++i) {
      std::string blob(1 << 20, '\0');
      // Eight bytes at a time: 1,048,576 / 8 = 131,072 writes, the last at k = 1,048,568, which
      // fills the blob exactly.
      for (std::size_t k = 0; k + 8 <= blob.size(); k += 8) {
        const std::uint64_t v = random();
        std::memcpy(blob.data() + k, &v, 8);
      }
      // The blob moves into the vector before its address is taken. When the vector grows, its
      // strings are moved and keep their heap buffers, so pointers already given to libzip stay
      // valid.
      blobs.push_back(std::move(blob));
      const std::string name = "data/blob" + std::to_string(i);
      const zip_int64_t index = zip_file_add(zip, name.c_str(), zip_source_buffer(zip, blobs.back().data(), blobs.back().size(), 0), 0);
      // Without this, libzip would deflate the entry by default and spend time on noise that does
      // not shrink.
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive is written here, so this must come before the blobs are cleared and the file is
    // read.
    zip_close(zip);
    blobs.clear();
    std::string out = *ReadWholeFile(path);
    fs::remove(path);
    return out;
  }();
  return bytes;
}

void BM_OpenGameBundle(benchmark::State& state) {
  const std::string bytes = GameBundle();
  for (auto _ : state) benchmark::DoNotOptimize(AssetBundle::Open(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenGameBundle)->Unit(benchmark::kMillisecond);

void BM_OpenLargeBundle(benchmark::State& state) {
  const std::string& bytes = LargeBundle();
  for (auto _ : state) benchmark::DoNotOptimize(AssetBundle::Open(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenLargeBundle)->Unit(benchmark::kMillisecond)->Iterations(3);

// The frame loop keeps running frames while the worker opens the bundle; the
// counters are the wall time of those frames.
void BM_FramesWhileLargeBundleOpens(benchmark::State& state) {
  const std::string& bytes = LargeBundle();
  std::vector<double> frames;
  for (auto _ : state) {
    HeadlessBackend backend;
    Engine engine(backend);
    auto job = BundleOpenJob::Start(bytes);
    while (!job->Done()) {
      const auto start = std::chrono::steady_clock::now();
      // The engine runs on this thread while the job works, so contention between the two shows up
      // in the samples.
      engine.RunFrame();
      // A frame of a 60 Hz game: the loop would wait out the rest of 16 ms.
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
      // Taken after the sleep, so an undisturbed frame reads about 16.7 ms; larger values mean an
      // overrun or a late wake-up.
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(job->Take());
  }
  std::sort(frames.begin(), frames.end());
  // The job may finish before the first Done check, leaving no samples; size() - 1 would then wrap
  // around and back() would be invalid.
  if (!frames.empty()) {
    state.counters["frames"] = static_cast<double>(frames.size());
    // With 200 samples the index is 198, the second largest. With 100 or fewer it is the last one,
    // so p99 equals the maximum.
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["max_ms"] = frames.back();
  }
}
BENCHMARK(BM_FramesWhileLargeBundleOpens)->Unit(benchmark::kMillisecond)->Iterations(2);

// Gives the flow a component to belong to and the benchmark something to start its routine on.
struct Owner : ComponentOf<Owner> {
  static constexpr std::string_view kTypeName = "BenchOwner";
};

tarvix::platform::Routine AwaitBundle(tarvix::delivery::KorvelFlow& flow, bool* done) {
  co_await flow.LoadAssetBundle();
  *done = true;
}

// Resident memory of the process in bytes: "VmRSS" now, "VmHWM" at its peak.
double StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
  }
  return 0.0;
}

// The whole download path of the full flow for a 100 MB signed bundle holding
// the game's content: its record, then the GET from loopback streamed to a
// temporary file and hashed as it arrives, the open on a worker, the game
// asset loaded, the file and its record put in place. Counters: wall time of
// each frame's own work (p99, longest), the throughput of the whole path, and
// resident memory above what the process held before (the peak while the
// bytes arrive, and the peak of the whole path, which holds the open bundle).
void BM_DownloadStoreOpenLargeBundle(benchmark::State& state) {
  // The game's content plus 100 MB of stored noise.
  const fs::path content = fs::temp_directory_path() / ("tarvix-bundle-bench-content-" + std::to_string(::getpid()));
  fs::remove_all(content);
  fs::copy(tarvix::publish::DefaultContentDir(), content, fs::copy_options::recursive);
  {
    std::mt19937_64 random(2);
    for (int i = 0; i < 100; ++i) {
      std::string blob(1 << 20, '\0');
      for (std::size_t k = 0; k + 8 <= blob.size(); k += 8) {
        const std::uint64_t v = random();
        std::memcpy(blob.data() + k, &v, 8);
      }
      fs::create_directories(content / "padding");
      WriteFileAtomically(content / "padding" / ("blob" + std::to_string(i)), blob);
    }
  }
  const fs::path zipPath = content.string() + ".zip";
  tarvix::publish::Pack(content, zipPath);
  const std::string bundle = *ReadWholeFile(zipPath);
  fs::remove(zipPath);
  fs::remove_all(content);
  ReleaseDigest digest;
  digest.Update(bundle);
  const SecretKey key = *SecretKeyFromHex(*ReadWholeFile(fs::path(TARVIX_DEV_KEY_DIR) / "module.key"));
  const std::string record = SignReleaseRecord({ReleaseKind::Bundle, "Tarvix", 1, bundle.size(), digest.Digest(), std::string(tarvix::platform::kAnyMachine)}, key);

  httplib::Server server;
  // Served from the one copy the benchmark holds, so that the process's
  // memory figures are the player's side alone.
  server.Get("/bundle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(bundle.size(), "application/zip",
                             [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(bundle.data() + offset, std::min<std::size_t>(length, 1 << 20));
                             });
  });
  server.Get("/bundle.record", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(record, "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const fs::path data = fs::temp_directory_path() / ("tarvix-bundle-bench-data-" + std::to_string(::getpid()));
  std::vector<double> frames;
  double seconds = 0;
  double downloadPeak = 0;
  double pathPeak = 0;
  for (auto _ : state) {
    fs::remove_all(data);
    fs::create_directories(data);
    HeadlessBackend backend;
    Engine engine(backend);
    RegisterEngineComponents(engine.Registry());
    tarvix::RegisterGameComponents(engine.Registry());
    Preferences prefs(data / "prefs.json");
    engine.SetPreferences(&prefs);
    engine.SetDataFolder(data.string());
    HttpClient http;
    engine.SetHttp(&http);
    engine.AddFramePoller([&http] { http.Poll(); });
    ModuleCache modules;
    tarvix::delivery::LoaderState loaderState;
    loaderState.devGameName = "Tarvix";
    loaderState.assetBundleURL = "http://127.0.0.1:" + std::to_string(port) + "/bundle";
    loaderState.newAssetBundleVersion = 1;
    loaderState.SetPaths(tarvix::delivery::ComposeKorvelPaths(data.string(), "Tarvix"));
    tarvix::delivery::KorvelLoaderSteps steps;
    steps.setProgressTarget = [](float) {};
    SceneObject* loader = engine.GetScene().CreateObject("GameDownloader");
    loader->AddComponent<tarvix::delivery::DownloadLimit>()->bytes = 256ull << 20;
    Component* owner = loader->AddComponent(std::make_unique<Owner>());
    tarvix::delivery::KorvelFlow flow(*owner, loaderState, /*korvelEdition=*/true, steps, modules);
    bool done = false;
    // The peak counts from here: what the process held before is its own.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = StatusBytes("VmRSS");
    const auto begin = std::chrono::steady_clock::now();
    owner->StartRoutine(AwaitBundle(flow, &done));
    bool downloading = true;
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      engine.RunFrame();
      const auto end = std::chrono::steady_clock::now();
      frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      if (downloading && !http.InFlight()) {
        downloading = false;
        downloadPeak = std::max(downloadPeak, StatusBytes("VmHWM") - before);
      }
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    pathPeak = std::max(pathPeak, StatusBytes("VmHWM") - before);
    if (!fs::exists(tarvix::delivery::StoredRecordPath(loaderState.assetBundleFilePath))) {
      for (const auto& line : engine.GetLog().History()) std::fprintf(stderr, "%s\n", line.text.c_str());
      state.SkipWithError("the bundle was not stored");
    }
  }
  server.stop();
  serving.join();
  fs::remove_all(data);
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["max_ms"] = frames.back();
  state.counters["MB_per_s"] = static_cast<double>(bundle.size()) * static_cast<double>(state.iterations()) / seconds / 1e6;
  state.counters["download_peak_MiB"] = downloadPeak / (1 << 20);
  state.counters["path_peak_MiB"] = pathPeak / (1 << 20);
}
BENCHMARK(BM_DownloadStoreOpenLargeBundle)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
