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
  // The gate reads the templates' shape, not every field: a template it lets
  // through may still fail to build, which the binding logs and plays on
  // without (a block left out of the draw, or the controller's own root).
  platform::SceneObject* root = bundle->LoadTemplate(engine, game_root::GameTemplateName("Tarvix"), &error);
  bundle->LoadTemplate(engine, std::string(game_root::kCellTemplate), &error);
  for (int i = 1; i <= game_root::kBlockVariantCount; ++i) {
    bundle->LoadTemplate(engine, game_root::BlockVariantName(i), &error);
  }
  // A root carrying a controller would start a whole game: that is the play
  // tests' ground, so only a root without one is instantiated here.
  if (root && !root->GetComponentInChildren<Tarvix>(true)) engine.GetScene().Instantiate(*root);
}

}  // namespace tarvix::fuzz
