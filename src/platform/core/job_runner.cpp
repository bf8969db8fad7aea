/*
 * Runs each job on its own thread and keeps one process-wide count of the awaited jobs still
 * running.
 */
#include "platform/core/job_runner.h"

namespace tarvix::platform {
namespace {

std::atomic<int>& AwaitedJobs() {
  static std::atomic<int> running{0};
  return running;
}

}  // namespace

bool BackgroundWorkPending() { return AwaitedJobs().load(std::memory_order_acquire) > 0; }

Job Job::Start(std::function<void()> work, Kind kind) {
  Job job;
  job.state_ = std::make_unique<State>();
  const bool counted = kind == Kind::Awaited;
  // Raised before the thread exists, so a very short job cannot lower the count first.
  if (counted) AwaitedJobs().fetch_add(1, std::memory_order_acq_rel);
  // Stays valid when the Job is moved: only the unique_ptr changes hands, not the State.
  State* state = job.state_.get();
  // Done before the count drops: whoever sees no work pending finds it done.
  state->thread = std::thread([state, counted, work = std::move(work)] {
    work();
    state->done.store(true, std::memory_order_release);
    if (counted) AwaitedJobs().fetch_sub(1, std::memory_order_acq_rel);
  });
  return job;
}

Job& Job::operator=(Job&& other) noexcept {
  if (this != &other) {
    // Joins first, because destroying a State whose thread is still joinable would terminate the
    // process.
    Wait();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Job::Wait() {
  // After one join the thread is no longer joinable, so a repeated Wait returns at once.
  if (state_ && state_->thread.joinable()) state_->thread.join();
}

}  // namespace tarvix::platform
