// The state dump's view of the KorvelStore edition: the code module the game
// runs and the asset bundle the loader holds.
#pragma once

#include <nlohmann/json.hpp>

#include "delivery/korvel_flow.h"

namespace tarvix::delivery {

// "module": {loaded, path, verified, source, version}, "bundle": {open, entries,
// hasGameAsset, content, version, deadlinePassed}. A version is the stored one of
// the file the game runs (null when it runs none). With no full flow (the other
// edition) the game runs its built-in controller and content.
inline void DumpKorvel(nlohmann::json& out, const KorvelStatus* status) {
  const KorvelStatus none;
  const KorvelStatus& s = status ? *status : none;
  out["module"] = {{"loaded", s.moduleLoaded},
                   {"path", s.modulePath},
                   {"verified", s.moduleVerified},
                   {"source", s.controllerSource.empty() ? "built-in" : s.controllerSource},
                   {"version", s.moduleVersion ? nlohmann::json(*s.moduleVersion) : nlohmann::json(nullptr)}};
  out["bundle"] = {{"open", s.bundleOpen},
                   {"entries", s.bundleEntries},
                   {"hasGameAsset", s.bundleHasGameAsset},
                   {"content", s.content.empty() ? "built-in" : s.content},
                   {"version", s.bundleVersion ? nlohmann::json(*s.bundleVersion) : nlohmann::json(nullptr)},
                   {"deadlinePassed", s.deadlinePassed}};
}

}  // namespace tarvix::delivery
