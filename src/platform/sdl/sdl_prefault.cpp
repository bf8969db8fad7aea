#include "platform/sdl/sdl_prefault.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarvix::platform {

void Prefault::Start(void* data, std::size_t bytes) {
  Finish();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (!data || bytes == 0) return;
  worker_ = Job::Start([data, bytes] {
    // The kernel makes the pages present and writable without touching their
    // bytes (Linux 5.14 on; an older kernel refuses, and the first frame
    // faults them in as before).
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  }, Job::Kind::Quiet);
#else
  (void)data;
  (void)bytes;
#endif
}

void Prefault::Finish() { worker_.Wait(); }

}  // namespace tarvix::platform
