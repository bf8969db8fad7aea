// The state dump's delivery sections: the loader, the preference store and the
// finished requests.
#pragma once

#include <nlohmann/json.hpp>

namespace tarvix::platform {
class Engine;
}

namespace tarvix::delivery {

// Adds "loader", "prefs" and "requests" to `state`.
void DumpDelivery(nlohmann::json& state, platform::Engine& engine);

}  // namespace tarvix::delivery
