// Touches the pages of a freshly made buffer on a worker, so that the first
// frame drawn into it does not stop at each page for the kernel to supply it.
// A 1080x1920 window's buffer is 8 MB: some 2000 page faults, several
// milliseconds on the first frame, which the worker spends while the game
// loads its content instead.
#pragma once

#include <cstddef>

#include "platform/core/job_runner.h"

namespace tarvix::platform {

class Prefault {
 public:
  Prefault() = default;
  ~Prefault() { Finish(); }
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;

  // Starts on `bytes` bytes at `data`. Its content does not change; nothing
  // may write there until Finish().
  void Start(void* data, std::size_t bytes);
  // Waits for the worker: the buffer is free to draw into.
  void Finish();

 private:
  Job worker_;
};

}  // namespace tarvix::platform
