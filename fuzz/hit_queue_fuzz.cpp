// The analytics queue file on any bytes: the queue loads what it can use and
// leaves the rest out, never crashes, hands out only hits this client could
// have made, in batches the collectors accept, and what it writes loads back
// to the same queue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "services/hit_queue.h"
#include "services/measurement_protocol.h"

namespace {

using tarvix::services::HitQueue;
using tarvix::services::QueuedHit;

constexpr std::size_t kCap = 50;
constexpr std::int64_t kNowMs = 1'767'225'600'000;  // 2026-01-01, the clock of every run

bool Usable(const QueuedHit& hit) {
  return hit.payload.rfind("v=1&", 0) == 0 && hit.payload.size() <= tarvix::services::kMaxHitBytes &&
         hit.payload.find_first_of("\r\n") == std::string::npos;
}

bool Same(const std::deque<QueuedHit>& a, const std::deque<QueuedHit>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].payload != b[i].payload || a[i].queuedAtMs != b[i].queuedAtMs) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tarvix::fuzz::ScratchFolder scratch("hit-queue");
  const std::filesystem::path file = scratch.Emptied() / "analytics_queue.json";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const HitQueue::LogFn quiet = [](const std::string&) {};

  std::deque<QueuedHit> left;
  {
    HitQueue queue(file, kCap, quiet);
    if (queue.Size() > kCap) std::abort();
    for (const QueuedHit& hit : queue.Hits()) {
      if (!Usable(hit)) std::abort();
    }
    // One delivery round, as the analytics client runs it.
    const std::vector<QueuedHit> batch = queue.NextBatch(kNowMs, tarvix::services::kMaxBatchHits);
    std::size_t bytes = 0;
    for (const QueuedHit& hit : batch) {
      bytes += tarvix::services::WithQueueTime(hit.payload, kNowMs - hit.queuedAtMs).size() + 1;
    }
    if (batch.size() > tarvix::services::kMaxBatchHits) std::abort();
    if (batch.size() > 1 && bytes > tarvix::services::kMaxBatchBytes) std::abort();
    queue.RemoveSent(batch);
    queue.Push({"v=1&t=event&ec=Gameplay", kNowMs});
    queue.Flush();
    queue.Sync();
    left = queue.Hits();
  }
  // What it wrote is its own file: it loads back whole.
  const HitQueue reloaded(file, kCap, quiet);
  if (!Same(reloaded.Hits(), left)) std::abort();
  return 0;
}
