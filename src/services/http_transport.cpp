#include <memory>

#include "platform/engine.h"
#include "services/transport.h"

namespace tarvix::services {

std::unique_ptr<Transport> MakeTransport(platform::Engine&) { return nullptr; }

}  // namespace tarvix::services
