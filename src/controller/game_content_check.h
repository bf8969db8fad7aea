// Whether an asset bundle holds a game the controller can bind and play. A
// bundle that opens but lacks what the binding reads would start a game with no
// board, no hand or no buttons, so such a bundle is refused before it is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvix {

namespace platform {
class AssetBundle;
}  // namespace platform

// nullopt when the bundle is a usable game for `gameName` (its template is the
// name followed by "Game"), otherwise one line saying what is missing, naming
// the template and the path. Checked: every place of the game root with the
// component it must carry, the cell template, the fifteen block templates each
// with its block at child 0, the colour and sound-switch sprites and the clips;
// then every one of those templates is built as the binding builds it (the
// content loader, the game's component types, in a scratch engine), so a field
// or type the game would refuse is refused here in the loader's words.
std::optional<std::string> CheckGameBundle(const platform::AssetBundle& bundle, std::string_view gameName);

}  // namespace tarvix
