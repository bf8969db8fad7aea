#include "services/hit_queue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "services/measurement_protocol.h"
#include "platform/core/job_runner.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::services {

// One thread that writes the newest queue it was handed; older ones still
// waiting are skipped, since each write replaces the whole file. It also turns
// the hits into the file's text, which for a full queue takes longer than the copy.
class HitQueue::Writer {
 public:
  explicit Writer(std::filesystem::path file)
      : file_(std::move(file)), worker_(platform::Job::Start([this] { Run(); }, platform::Job::Kind::Quiet)) {}
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.Wait();  // after the last bytes are written
  }

  void Write(std::deque<QueuedHit> hits) {
    {
      std::lock_guard lock(mutex_);
      pending_ = std::move(hits);
    }
    wake_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
  }

  std::string TakeError() {
    std::lock_guard lock(mutex_);
    return std::exchange(error_, std::string());
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stop_; });
      if (!pending_) return;  // stopping with nothing left
      const std::deque<QueuedHit> hits = std::move(*pending_);
      pending_.reset();
      busy_ = true;
      lock.unlock();
      std::string error;
      const bool ok = platform::WriteFileAtomically(file_, Text(hits), &error);
      lock.lock();
      busy_ = false;
      if (!ok) error_ = error;
      idle_.notify_all();
    }
  }

  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  static std::string Text(const std::deque<QueuedHit>& queue) {
    nlohmann::json hits = nlohmann::json::array();
    for (const QueuedHit& h : queue) hits.push_back({{"payload", h.payload}, {"queuedAt", h.queuedAtMs}});
    return nlohmann::json{{"version", 1}, {"hits", std::move(hits)}}.dump();
  }

  std::optional<std::deque<QueuedHit>> pending_;
  bool busy_ = false;
  bool stop_ = false;
  std::string error_;
  platform::Job worker_;  // last: starts once everything it uses exists
};

HitQueue::HitQueue(std::filesystem::path file, std::size_t cap, LogFn log)
    : file_(std::move(file)), cap_(cap < 1 ? 1 : cap), log_(std::move(log)) {
  Load();
}

void HitQueue::Load() {
  const std::optional<std::string> text = platform::ReadWholeFile(file_);
  if (!text) return;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  // A const document's operator[] must not meet a missing key: every key is looked up with find.
  const auto hitsAt = doc.is_object() ? doc.find("hits") : doc.end();
  if (!doc.is_object() || hitsAt == doc.end() || !hitsAt->is_array()) {
    log_("analytics queue " + file_.filename().string() + " is unreadable; starting empty");
    return;
  }
  for (const auto& entry : *hitsAt) {
    if (!entry.is_object()) continue;
    const auto payload = entry.find("payload");
    const auto queuedAt = entry.find("queuedAt");
    if (payload == entry.end() || !payload->is_string() || queuedAt == entry.end() ||
        !queuedAt->is_number_integer()) {
      continue;
    }
    QueuedHit hit{payload->get<std::string>(), queuedAt->get<std::int64_t>()};
    // Only hits this client made: the file is ours, but a damaged one must not become a request body.
    // A queue time before the epoch was never written by this client, and its
    // age would not fit the clock's own type.
    if (hit.payload.rfind("v=1&", 0) != 0 || hit.payload.size() > kMaxHitBytes ||
        hit.payload.find_first_of("\r\n") != std::string::npos || hit.queuedAtMs < 0) {
      continue;
    }
    hits_.push_back(std::move(hit));
  }
  while (hits_.size() > cap_) hits_.pop_front();
}

HitQueue::~HitQueue() {
  Flush();
  writer_.reset();  // waits for the last write
}

void HitQueue::Flush() {
  if (dirty_) Save();
  if (writer_) {
    if (std::string error = writer_->TakeError(); !error.empty()) log_("analytics queue not saved: " + error);
  }
}

void HitQueue::Sync() {
  if (writer_) writer_->Wait();
}

void HitQueue::Save() {
  dirty_ = false;
  if (!writer_) writer_ = std::make_unique<Writer>(file_);
  writer_->Write(hits_);
}

void HitQueue::Push(QueuedHit hit) {
  hits_.push_back(std::move(hit));
  std::size_t dropped = 0;
  for (; hits_.size() > cap_; ++dropped) hits_.pop_front();
  if (dropped > 0) {
    log_("analytics queue full (" + std::to_string(cap_) + " hits): dropped the " + std::to_string(dropped) +
         " oldest");
  }
  dirty_ = true;
}

std::vector<QueuedHit> HitQueue::NextBatch(std::int64_t nowMs, std::size_t maxHits) {
  std::size_t expired = 0;
  for (; !hits_.empty() && nowMs - hits_.front().queuedAtMs > kMaxHitAgeMs; ++expired) hits_.pop_front();
  if (expired > 0) {
    log_("analytics: dropped " + std::to_string(expired) + " hits older than the collector accepts");
    Save();
  }
  std::vector<QueuedHit> batch;
  std::size_t bytes = 0;
  for (const QueuedHit& h : hits_) {
    if (batch.size() >= std::min(maxHits, kMaxBatchHits)) break;
    const std::size_t size = WithQueueTime(h.payload, nowMs - h.queuedAtMs).size() + 1;  // with its line end
    if (!batch.empty() && bytes + size > kMaxBatchBytes) break;
    bytes += size;
    batch.push_back(h);
  }
  return batch;
}

void HitQueue::RemoveSent(const std::vector<QueuedHit>& sent) {
  // The batch was the front of the queue; pushes go to the back, drops take the front.
  for (const QueuedHit& s : sent) {
    if (!hits_.empty() && hits_.front().payload == s.payload && hits_.front().queuedAtMs == s.queuedAtMs) {
      hits_.pop_front();
    }
  }
  Save();
}

void HitQueue::Clear() {
  hits_.clear();
  Save();
}

}  // namespace tarvix::services
