// What the analytics client costs the frame that makes a game over: encoding
// the three hits, queuing them and writing the queue file once (atomic, flushed
// to the device), and cutting a batch from a full queue.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "services/hit_queue.h"
#include "services/measurement_protocol.h"

namespace {

using namespace tarvix::services;

std::filesystem::path QueueFile(const char* name) {
  const auto dir = std::filesystem::temp_directory_path() / (std::string("tarvix-bench-") + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir / "analytics_queue.json";
}

EventHit SampleHit() {
  return {"UA-1234-5", "01234567-89ab-4def-bedc-ba9876543210", "Session Time", "Game Over", "Session Time", 80,
          std::string("Block Game")};
}

void BM_EncodeHit(benchmark::State& state) {
  const EventHit hit = SampleHit();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeHit(hit));
}
BENCHMARK(BM_EncodeHit);

// The three hits of a game over and the one queue write that follows them, with `range(0)` hits already waiting.
void BM_GameOverHitsQueued(benchmark::State& state) {
  HitQueue queue(QueueFile("queue"), 500, [](const std::string&) {});
  const std::string payload = EncodeHit(SampleHit());
  for (int i = 0; i < state.range(0); ++i) queue.Push({payload, i});
  queue.Flush();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) queue.Push({payload, 1});
    queue.Flush();
    state.PauseTiming();
    for (int i = 0; i < 3; ++i) queue.RemoveSent({queue.Hits().back()});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GameOverHitsQueued)->Arg(0)->Arg(100)->Arg(497)->Unit(benchmark::kMicrosecond);

void BM_NextBatchFromAFullQueue(benchmark::State& state) {
  HitQueue queue(QueueFile("batch"), 500, [](const std::string&) {});
  const std::string payload = EncodeHit(SampleHit());
  for (int i = 0; i < 500; ++i) queue.Push({payload, 1000});
  for (auto _ : state) benchmark::DoNotOptimize(queue.NextBatch(2000, kMaxBatchHits));
}
BENCHMARK(BM_NextBatchFromAFullQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
