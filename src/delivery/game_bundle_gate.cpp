#include "delivery/game_bundle_gate.h"

#include "controller/game_content_check.h"

namespace tarvix::delivery {

std::optional<std::string> RefuseGameBundle(const platform::AssetBundle& bundle, std::string_view gameName) {
  // The game's own checks of its content: every template, sprite and clip the
  // binding reads, so that both of the flow's gates apply them at once.
  // The flow's log line already names the bundle, so the check's own prefix goes.
  std::optional<std::string> why = CheckGameBundle(bundle, gameName);
  constexpr std::string_view kPrefix = "asset bundle: ";
  if (why && why->starts_with(kPrefix)) why->erase(0, kPrefix.size());
  return why;
}

}  // namespace tarvix::delivery
