// Registers the engine's own component types (widgets) with their content fields.
#pragma once

namespace tarvix::platform {

class ComponentRegistry;

void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace tarvix::platform
