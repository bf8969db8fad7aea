// What the KorvelStore edition does with an asset bundle's bytes: opens them,
// puts the bundle through the game's gate, and binds the game from a bundle
// the gate let through: the game root, the cell and every block template,
// built by the content loader, and the game root instantiated.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "controller/game_root_layout.h"
#include "controller/tarvix.h"
#include "delivery/game_bundle_gate.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/content/engine_components.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"

namespace tarvix::fuzz {

inline void UseGameBundle(std::string_view bytes) {
  std::string error;
  const std::unique_ptr<platform::AssetBundle> bundle = platform::AssetBundle::Open(bytes, {}, {}, &error);
  if (!bundle) {
    if (error.rfind("asset bundle: ", 0) != 0) std::abort();  // a refusal says what it refused
    return;
  }
  if (delivery::RefuseGameBundle(*bundle, "Tarvix")) return;

  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  platform::RegisterEngineComponents(engine.Registry());
  RegisterGameComponents(engine.Registry());
  // A bundle the gate let through is stored and bound at every start: each
  // template the binding reads must build, or the stored game would not start.
  auto build = [&](const std::string& name) {
    platform::SceneObject* made = bundle->LoadTemplate(engine, name, &error);
    if (!made) std::abort();
    return made;
  };
  platform::SceneObject* root = build(game_root::GameTemplateName("Tarvix"));
  build(std::string(game_root::kCellTemplate));
  for (int i = 1; i <= game_root::kBlockVariantCount; ++i) build(game_root::BlockVariantName(i));
  // A root carrying a controller would start a whole game: that is the play
  // tests' ground, so only a root without one is instantiated here.
  if (!root->GetComponentInChildren<Tarvix>(true)) engine.GetScene().Instantiate(*root);
}

}  // namespace tarvix::fuzz
