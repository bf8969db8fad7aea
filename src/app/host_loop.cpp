#include "app/host_loop.h"

#include <algorithm>
#include <limits>

namespace tarvix::app {
namespace {

constexpr double kFrame = 1.0 / 60.0;  // the step the loop runs at when something is going on

}  // namespace

double HostLoop::SecondsUntilDue(double now) const {
  const double inf = std::numeric_limits<double>::infinity();
  const platform::Time& time = engine_.GetTime();
  const double wake = engine_.Routines().EarliestWake();
  if (wake == -inf) return 0.0;
  double due = inf;
  // Waits run on game time, which stands still while the time scale is 0.
  if (wake < inf && time.timeScale > 0.0f) {
    const double sinceFrame = std::max(0.0, now - time.realtimeSinceStartup);
    due = (wake - time.gameTime) / double(time.timeScale) - sinceFrame - kFrame;
  }
  if (steps_.nextWork) due = std::min(due, steps_.nextWork() - now - kFrame);
  return std::max(0.0, due);
}

LoopEnd HostLoop::Run() {
  const bool canSleep = steps_.nextWork && steps_.settled && steps_.waitForEvent;
  platform::Backend& backend = engine_.GetBackend();
  for (;;) {
    if (canSleep && frames_ > 0 && steps_.settled()) {
      const double wait = SecondsUntilDue(backend.Now());
      if (wait > 0.0) {
        ++sleeps_;
        if (!steps_.waitForEvent(wait)) continue;  // the time is up: look again
      }
    }
    const LoopStep before = steps_.beforeFrame(backend.Now());
    if (before == LoopStep::Stop) return LoopEnd::Stopped;
    if (before == LoopStep::Fail) return LoopEnd::Failed;
    engine_.RunFrame();
    ++frames_;
    const LoopStep after = steps_.afterFrame ? steps_.afterFrame() : LoopStep::Run;
    if (after == LoopStep::Stop) return LoopEnd::Stopped;
    if (after == LoopStep::Fail) return LoopEnd::Failed;
    if (engine_.QuitRequested()) return LoopEnd::Stopped;
  }
}

}  // namespace tarvix::app
