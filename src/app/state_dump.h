// The game's state as one JSON object: what the headless runner's `dump` writes
// and what end-to-end tests read.
#pragma once

#include <string>

namespace tarvix::app {

class GameHost;

// The state as JSON text (pretty-printed).
std::string DumpState(GameHost& host);

}  // namespace tarvix::app
