// The game as the ad and analytics clients see it, so that they need none of
// the controller's own headers.
#include "controller/game_control.h"
#include "controller/service_faces.h"
#include "controller/tarvix.h"

namespace tarvix {

GameForServices ForServices(const Tarvix* game) {
  if (!game) return {};
  return {game->bindings.homeScreen.Get(), game->DeathAdInterval(), game->AnalyticsSetupDone()};
}

const Tarvix* RunningGame(platform::Engine& engine) { return RunningController(engine); }

}  // namespace tarvix
