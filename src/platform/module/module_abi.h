// What a code module and the engine agree on: the entry point's name and the
// table it returns. A module is built against one engine ABI version and is
// refused by an engine of another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvix::platform {

struct ComponentType;

// Raise whenever a header a module compiles against changes in a way that moves
// a field, a virtual function or the table below.
inline constexpr std::uint32_t kEngineAbiVersion = 3;

// The one symbol a module exports, with C linkage.
inline constexpr const char* kModuleEntryName = "TarvixModuleEntry";

struct ModuleTable {
  std::uint32_t abiVersion = 0;  // the kEngineAbiVersion the module was built with
  std::size_t typeCount = 0;
  const ComponentType* const* types = nullptr;  // typeCount types, each with its name
};

using ModuleEntryFunction = const ModuleTable* (*)();

}  // namespace tarvix::platform
