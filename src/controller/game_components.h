// The game's component types with the fields scene content may set.
#pragma once

namespace tarvix {

namespace platform {
class ComponentRegistry;
}

void RegisterGameComponents(platform::ComponentRegistry& registry);

}  // namespace tarvix
