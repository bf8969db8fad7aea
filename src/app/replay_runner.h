// `tarvix --replay FILE`: a recorded game played again. Headless it runs to the
// replay's end on the virtual clock and writes the dump; in the window it plays
// at the recorded pace with a progress bar, pause, x1/x2/x4/x8 and a way out.
// Either way it runs in a throwaway data folder: watching never touches the
// player's own saved game or records.
#pragma once

#include <iosfwd>

#include "app/headless_runner.h"
#include "app/windowed_runner.h"

namespace tarvix::app {

// The host options a replay is played with: the built-in game, no loader,
// nothing recorded, and the data folder given (a fresh one).
HostOptions ReplayHostOptions(const HostOptions& from, const std::string& dataFolder);

// Exit status: 0 played as recorded, 1 the replay ended differently or the game
// could not start, 2 a file that is no replay of this game version, or bad output.
int RunReplayHeadless(const RunnerOptions& options, std::ostream& out, std::ostream& err);
// The same in the window (replay_window.cpp; a build without a window says so).
int RunReplayWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvix::app
