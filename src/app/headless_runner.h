// The headless runner: the game on the virtual clock, driven by an input script,
// its state written as JSON. How the game is tested end to end and how a bug is
// reproduced.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "app/game_host.h"
#include "platform/backend.h"

namespace tarvix::app {

struct RunnerOptions {
  HostOptions host;
  std::optional<double> runFor;  // seconds of virtual time; none: until the script is done
  std::string scriptFile;
  std::string dumpFile;
  platform::RuntimePlatform platform = platform::RuntimePlatform::Desktop;
  // Autoplay: the bot plays this many games in a row (0: off).
  int autoplayGames = 0;
  // Set: this replay file is played instead of a game (replay_runner.h).
  std::string replayFile;
};

// Returns the process exit status: 0 done, 1 the game could not start, 2 bad input.
int RunHeadless(const RunnerOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvix::app
