// The one gate every asset bundle of the game passes: a downloaded bundle
// before it is stored, a stored one before the game is handed it. A bundle
// the game cannot play must never replace a working one, nor reach the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvix::platform {
class AssetBundle;
}

namespace tarvix::delivery {

// Why the bundle is no playable game of this name, or nullopt when it is.
std::optional<std::string> RefuseGameBundle(const platform::AssetBundle& bundle, std::string_view gameName);

}  // namespace tarvix::delivery
