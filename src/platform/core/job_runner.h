// Work that touches no game state (opening a bundle, writing a large file,
// decoding pictures) runs off the frame thread as a job, on a thread of its
// own. The frame loop asks Done() and then reads what the work wrote; dropping
// a job waits for its work, so the work may use whatever outlives the job.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tarvix::platform {

// True while a job the game waits for runs. A host on a virtual clock holds
// its clock to the wall clock meanwhile, so the game time it waits means what
// it means in a window.
bool BackgroundWorkPending();

class Job {
 public:
  // Awaited: the game waits for it (counted as background work). Quiet: the
  // frame loop never waits for it (a decoder working ahead, a file written behind).
  enum class Kind : bool { Awaited, Quiet };

  static Job Start(std::function<void()> work, Kind kind = Kind::Awaited);

  Job() = default;  // no work
  Job(Job&&) noexcept = default;
  Job& operator=(Job&& other) noexcept;  // waits for the work it replaces
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() { Wait(); }

  // The work has finished (true for no work); what it wrote may be read.
  bool Done() const { return !state_ || state_->done.load(std::memory_order_acquire); }
  void Wait();

 private:
  struct State {
    std::atomic<bool> done{false};
    std::thread thread;
  };
  std::unique_ptr<State> state_;
};

}  // namespace tarvix::platform
