// The entry point of the game's code module: the game's component types (the
// controller, "Slot", "BlockUnit", "BlockParent") by name, built from the same
// registration the host program uses. Everything else in the module is hidden.
#include <array>

#include "platform/core/component_registry.h"
#include "platform/module/module_abi.h"

namespace tarvix {
void RegisterGameComponents(platform::ComponentRegistry& registry);
}

namespace {

struct GameTypes {
  tarvix::platform::ComponentRegistry registry;
  std::array<const tarvix::platform::ComponentType*, 4> types{};
  tarvix::platform::ModuleTable table;

  GameTypes() {
    tarvix::RegisterGameComponents(registry);
    const char* names[] = {"Tarvix", "Slot", "BlockUnit", "BlockParent"};
    for (std::size_t i = 0; i < types.size(); ++i) types[i] = registry.Find(names[i]);
    table.abiVersion = tarvix::platform::kEngineAbiVersion;
    table.typeCount = types.size();
    table.types = types.data();
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tarvix::platform::ModuleTable* TarvixModuleEntry() {
  // Built on first use; it lives in the module and goes with it.
  static const GameTypes types;
  return &types.table;
}
