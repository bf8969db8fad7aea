/*
 * Hands over queued input once and ends each frame by stepping the virtual clock, sleeping only
 * while busy.
 */
#include "platform/headless/headless_backend.h"

#include <thread>

namespace tarvix::platform {

void HeadlessBackend::PollEvents(std::vector<InputEvent>& out) {
  out.insert(out.end(), queued_.begin(), queued_.end());
  queued_.clear();
}

}  // namespace tarvix::platform

namespace tarvix::platform {

void HeadlessBackend::EndFrame(const Time&) {
  // Read before the increment, so the first held frame already waits one step.
  const double frameStart = Now();
  ++frames_;
  if (!busy_ || !busy_()) {
    holding_ = false;
    return;
  }
  if (!holding_) {
    holding_ = true;
    holdVirtual_ = frameStart;
    holdWall_ = Clock::now();
  }
  // Measured from the hold's start, so oversleeping never accumulates: the third held frame is due
  // 3/60 s after holdWall_.
  const auto due = holdWall_ + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(Now() - holdVirtual_));
  std::this_thread::sleep_until(due);
}

}  // namespace tarvix::platform
