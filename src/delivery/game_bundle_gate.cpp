#include "delivery/game_bundle_gate.h"

#include "platform/bundle/asset_bundle.h"

namespace tarvix::delivery {

std::optional<std::string> RefuseGameBundle(const platform::AssetBundle& bundle, std::string_view gameName) {
  // The game's own checks of its content (every template, sprite and clip the
  // binding reads) belong here beside this one, so that the flow applies them
  // at both of its gates at once.
  const std::string gameAsset = std::string(gameName) + "Game";
  if (!bundle.Contains(gameAsset, platform::AssetKind::Template)) return "it holds no " + gameAsset + " template";
  return std::nullopt;
}

}  // namespace tarvix::delivery
