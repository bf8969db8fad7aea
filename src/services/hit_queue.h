// Analytics hits waiting to be sent, kept in a file of the data folder so that
// hits made offline, or just before the program was killed, go out later. The
// file is rewritten atomically on every change: it holds the old queue or the
// new one, never a mix. The writing (flushed to the device, milliseconds on a
// slow disk) happens on a writer thread that takes only the finished bytes, so
// no frame waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvix::services {

struct QueuedHit {
  std::string payload;         // the encoded hit, without its queue time
  std::int64_t queuedAtMs = 0;  // wall-clock time it was made, ms since the epoch
};

class HitQueue {
 public:
  using LogFn = std::function<void(const std::string&)>;
  // Loads the file when it exists; entries that are not hits are left out.
  HitQueue(std::filesystem::path file, std::size_t cap, LogFn log);

  ~HitQueue();
  HitQueue(const HitQueue&) = delete;
  HitQueue& operator=(const HitQueue&) = delete;

  // Appends a hit; past the cap the oldest hits are dropped, and that is logged.
  // The file follows at the next Flush, so the hits of one game over cost one write.
  void Push(QueuedHit hit);
  // Hands the queue to the writer when a push changed it since, and logs a
  // write that failed before.
  void Flush();
  // Waits until everything handed to the writer is on disk (shutdown, tests).
  void Sync();
  // Drops hits older than the collectors accept, then returns the oldest hits
  // that fit one batch (by count and bytes, queue times included).
  std::vector<QueuedHit> NextBatch(std::int64_t nowMs, std::size_t maxHits);
  // Removes the hits of a batch that was delivered. Hits the cap dropped while
  // the batch was on its way are already gone; newer hits stay.
  void RemoveSent(const std::vector<QueuedHit>& sent);
  void Clear();

  std::size_t Size() const { return hits_.size(); }
  const std::deque<QueuedHit>& Hits() const { return hits_; }

 private:
  void Load();
  void Save();

  std::filesystem::path file_;
  std::size_t cap_;
  LogFn log_;
  std::deque<QueuedHit> hits_;
  bool dirty_ = false;
  class Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace tarvix::services
