// The state dump's view of the KorvelStore edition: the code module the game
// runs and the asset bundle the loader holds.
#pragma once

#include <nlohmann/json.hpp>

#include "delivery/korvel_flow.h"

namespace tarvix::delivery {

// "module": {loaded, path, verified, source}, "bundle": {open, entries, hasGameAsset}.
// With no full flow (the other edition) the game runs its built-in controller.
inline void DumpKorvel(nlohmann::json& out, const KorvelStatus* status) {
  const KorvelStatus none;
  const KorvelStatus& s = status ? *status : none;
  out["module"] = {{"loaded", s.moduleLoaded},
                   {"path", s.modulePath},
                   {"verified", s.moduleVerified},
                   {"source", s.controllerSource.empty() ? "built-in" : s.controllerSource}};
  out["bundle"] = {{"open", s.bundleOpen}, {"entries", s.bundleEntries}, {"hasGameAsset", s.bundleHasGameAsset}};
}

}  // namespace tarvix::delivery
