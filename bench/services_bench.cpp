// What the analytics client costs the frames around a game over: encoding the
// three hits, queuing them and handing the queue file to its writer (the frame's
// share), the write itself (atomic, flushed to the device, on the writer
// thread), and cutting a batch from a full queue.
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

// The three hits of a game over and the hand-over of the queue file that
// follows them (`sync` 0), or that and the write itself (`sync` 1), with
// `waiting` hits already queued (the cap keeps the queue at that size).
void BM_GameOverHitsQueued(benchmark::State& state) {
  const auto waiting = static_cast<std::size_t>(state.range(0));
  HitQueue queue(QueueFile("queue"), waiting + 3, [](const std::string&) {});
  const std::string payload = EncodeHit(SampleHit());
  for (std::size_t i = 0; i < waiting + 3; ++i) queue.Push({payload, 1});
  queue.Flush();
  queue.Sync();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) queue.Push({payload, 1});
    queue.Flush();
    if (state.range(1)) queue.Sync();
    state.PauseTiming();
    queue.Sync();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GameOverHitsQueued)
    ->ArgNames({"waiting", "sync"})
    ->ArgsProduct({{0, 100, 497}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_NextBatchFromAFullQueue(benchmark::State& state) {
  HitQueue queue(QueueFile("batch"), 500, [](const std::string&) {});
  const std::string payload = EncodeHit(SampleHit());
  for (int i = 0; i < 500; ++i) queue.Push({payload, 1000});
  for (auto _ : state) benchmark::DoNotOptimize(queue.NextBatch(2000, kMaxBatchHits));
}
BENCHMARK(BM_NextBatchFromAFullQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
