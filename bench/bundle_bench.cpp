// Asset bundle figures: opening throughput of the game's own bundle and of a
// 100 MB bundle, and the frame times of the loop while a worker opens the
// large one (p99 and the longest frame, in milliseconds).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/bundle/asset_bundle.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/atomic_file.h"
#include "publish/publish.h"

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
  static const std::string bytes = [] {
    const fs::path path = fs::temp_directory_path() / ("tarvix-bundle-bench-large-" + std::to_string(::getpid()) + ".zip");
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static std::vector<std::string> blobs;
    std::mt19937_64 random(1);
    const std::string manifest = "{}";
    zip_file_add(zip, "manifest.json", zip_source_buffer(zip, manifest.data(), manifest.size(), 0), 0);
    for (int i = 0; i < 100; ++i) {
      std::string blob(1 << 20, '\0');
      for (std::size_t k = 0; k + 8 <= blob.size(); k += 8) {
        const std::uint64_t v = random();
        std::memcpy(blob.data() + k, &v, 8);
      }
      blobs.push_back(std::move(blob));
      const std::string name = "data/blob" + std::to_string(i);
      const zip_int64_t index = zip_file_add(zip, name.c_str(), zip_source_buffer(zip, blobs.back().data(), blobs.back().size(), 0), 0);
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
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
      engine.RunFrame();
      // A frame of a 60 Hz game: the loop would wait out the rest of 16 ms.
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(job->Take());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["max_ms"] = frames.back();
  }
}
BENCHMARK(BM_FramesWhileLargeBundleOpens)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
