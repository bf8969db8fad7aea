// The host loop sleeps only when nothing is due, and for no longer than until
// the earliest routine wait or piece of the runner's work, one frame early.
#include "app/host_loop.h"

#include <gtest/gtest.h>

#include <limits>

#include "../test_engine.h"
#include "platform/core/routine.h"

namespace tarvix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFrame = 1.0 / 60.0;

platform::Routine WaitFor(double seconds) { co_await platform::WaitSeconds{seconds}; }
platform::Routine WaitForNextFrame() { co_await platform::NextFrame{}; }

TEST(HostLoopTest, TheLoopIsDueWhenTheEarliestWaitEndsOneFrameEarly) {
  struct Case {
    const char* what;
    double seconds;  // a routine's wait; negative: it waits for the next frame; 0: none
    float timeScale;
    double work;  // seconds from now to the runner's next work (+inf: none)
    double due;
  };
  const Case cases[] = {
      {"nothing waits", 0, 1.0f, kInf, kInf},
      {"a wait of 2 s", 2.0, 1.0f, kInf, 2.0 - kFrame},
      {"a wait of 2 s at half speed", 2.0, 0.5f, kInf, 4.0 - kFrame},
      {"a wait of 2 s with the game paused", 2.0, 0.0f, kInf, kInf},
      {"a wait for the next frame", -1, 1.0f, kInf, 0.0},
      {"the runner's work comes first", 2.0, 1.0f, 0.5, 0.5 - kFrame},
      {"the runner's work is due now", 2.0, 1.0f, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestEngine te;
    auto* owner = te.GetScene().CreateObject("owner")->AddComponent<test::Hooks>();
    te.Step(3);
    if (c.seconds > 0) owner->StartRoutine(WaitFor(c.seconds));
    if (c.seconds < 0) owner->StartRoutine(WaitForNextFrame());
    te.GetTime().timeScale = c.timeScale;
    const double now = te.GetTime().realtimeSinceStartup;
    app::HostLoopSteps steps;
    steps.nextWork = [&] { return now + c.work; };
    app::HostLoop loop(te.engine, std::move(steps));
    const double due = loop.SecondsUntilDue(now);
    if (c.due == kInf) {
      EXPECT_EQ(due, kInf);
    } else {
      EXPECT_NEAR(due, c.due, 1e-5);  // waits end a hair early, against rounding of summed steps
    }
  }
}

TEST(HostLoopTest, ItSleepsOnlyWhenSettledAndRunsAFrameWhenAnEventComes) {
  test::TestEngine te;
  te.GetScene().CreateObject("owner")->AddComponent<test::Hooks>()->StartRoutine(WaitFor(5.0));
  bool settled = false;
  std::vector<double> waits;
  app::HostLoopSteps steps;
  steps.beforeFrame = [&](double) { return te.engine.GetTime().frameCount >= 6 ? app::LoopStep::Stop : app::LoopStep::Run; };
  steps.afterFrame = [&] {
    settled = te.engine.GetTime().frameCount >= 3;  // the picture stops changing after three frames
    return app::LoopStep::Run;
  };
  steps.nextWork = [] { return kInf; };
  steps.settled = [&] { return settled; };
  steps.waitForEvent = [&](double seconds) {
    waits.push_back(seconds);
    return waits.size() % 2 == 0;  // each time: the time runs out first, then an event comes
  };
  app::HostLoop loop(te.engine, std::move(steps));
  EXPECT_EQ(loop.Run(), app::LoopEnd::Stopped);
  EXPECT_EQ(loop.Frames(), 6u);
  // Frames 0 to 2 change the picture, so the loop runs them back to back; then,
  // before frames 3, 4 and 5 and the stop, it waits twice: in vain (it looks
  // again and runs no frame), then woken by an event. Never past the routine's wait.
  ASSERT_EQ(waits.size(), 8u);
  for (double w : waits) EXPECT_NEAR(w, 5.0 - 5.0 * kFrame, 2.5 * kFrame);
}

}  // namespace
}  // namespace tarvix
