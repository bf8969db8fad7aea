// Work running on worker threads (bundles being opened, large files being
// written). A host on a virtual clock holds its clock to the wall clock while
// any is running, so the game time it waits means what it means in a window.
#pragma once

#include <atomic>

namespace tarvix::platform {

std::atomic<int>& BackgroundJobCounter();
inline bool BackgroundWorkPending() { return BackgroundJobCounter().load(std::memory_order_acquire) > 0; }

// Counts one job for as long as it lives.
class BackgroundJobScope {
 public:
  BackgroundJobScope() { BackgroundJobCounter().fetch_add(1, std::memory_order_acq_rel); }
  ~BackgroundJobScope() { BackgroundJobCounter().fetch_sub(1, std::memory_order_acq_rel); }
  BackgroundJobScope(const BackgroundJobScope&) = delete;
  BackgroundJobScope& operator=(const BackgroundJobScope&) = delete;
};

}  // namespace tarvix::platform
