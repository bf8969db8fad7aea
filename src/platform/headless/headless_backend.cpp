#include "platform/headless/headless_backend.h"

namespace tarvix::platform {

void HeadlessBackend::PollEvents(std::vector<InputEvent>& out) {
  out.insert(out.end(), queued_.begin(), queued_.end());
  queued_.clear();
}

}  // namespace tarvix::platform
