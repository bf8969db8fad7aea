// The host program's frame loop, shared by the runners: ask the runner, run a
// frame, ask again, until the runner or the game ends it. A runner whose clock
// is real may also let the loop sleep: when the last frame showed nothing new
// and no routine, input or piece of the runner's own work is due, the loop
// waits for the next event or for the earliest of those instead of spinning.
#pragma once

#include <functional>

#include "platform/engine.h"

namespace tarvix::app {

enum class LoopStep { Run, Stop, Fail };

struct HostLoopSteps {
  // Before each frame, with the backend's clock: scripted input, stop checks.
  std::function<LoopStep(double now)> beforeFrame;
  // After each frame (empty: nothing).
  std::function<LoopStep()> afterFrame;

  // Sleeping when idle; all three set, or none (a virtual clock never sleeps).
  // The backend clock's time of the runner's own next piece of work (+infinity: none).
  std::function<double()> nextWork;
  // The last frame showed nothing new.
  std::function<bool()> settled;
  // Waits up to `seconds` (+infinity: without end) for an event; true when one came.
  std::function<bool(double seconds)> waitForEvent;
};

enum class LoopEnd { Stopped, Failed };

class HostLoop {
 public:
  HostLoop(platform::Engine& engine, HostLoopSteps steps) : engine_(engine), steps_(std::move(steps)) {}

  // Runs frames until a step stops or fails, or the game asks to quit.
  LoopEnd Run();

  // Real seconds from `now` until something is due: a routine's wait ends (one
  // frame early, so that the frame it resumes in follows an ordinary frame
  // step), or the runner's next piece of work. 0: due now.
  double SecondsUntilDue(double now) const;

  // Frames the loop ran, and the times it slept instead.
  std::uint64_t Frames() const { return frames_; }
  std::uint64_t Sleeps() const { return sleeps_; }

 private:
  platform::Engine& engine_;
  HostLoopSteps steps_;
  std::uint64_t frames_ = 0;
  std::uint64_t sleeps_ = 0;
};

}  // namespace tarvix::app
