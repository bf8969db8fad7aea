// Routines: when they run, when their waits end, and when they end with their owner.
#include "platform/core/routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::EndOfFrame;
using platform::NextFrame;
using platform::Routine;
using platform::WaitSeconds;
using test::Hooks;
using test::TestEngine;
using test::Trace;
using Events = std::vector<std::string>;

// Counts its own destruction, to prove that a routine's frame (and so its locals) is gone.
class DestructionCounter {
 public:
  explicit DestructionCounter(int* count) : count_(count) {}
  // A copy would count a second destruction for the same frame.
  DestructionCounter(const DestructionCounter&) = delete;
  DestructionCounter& operator=(const DestructionCounter&) = delete;
  ~DestructionCounter() { ++*count_; }

 private:
  int* count_;
};

// The label is taken by value, so the string is kept in the routine's frame; a reference to the
// caller's temporary would dangle once the wait suspends.
Routine MarkAroundWait(Trace* trace, double seconds, std::string label) {
  trace->Mark(label + ":begin");
  co_await WaitSeconds{seconds};
  trace->Mark(label);
}

Routine Ticks(Trace* trace, int count) {
  trace->Mark("start");
  for (int i = 0; i < count; ++i) {
    co_await NextFrame{};
    trace->Mark("tick");
  }
}

// Loops for good, so destroyed rises only when the scheduler destroys the suspended frame, never
// through a normal finish. Both pointers are written from the routine and must stay valid until
// then.
Routine CountFrames(int* steps, int* destroyed) {
  DestructionCounter guard(destroyed);
  for (;;) {
    co_await NextFrame{};
    ++*steps;
  }
}

// The order of the members matters: trace takes its engine from te, and host is created in te's
// scene. The host is a plain pointer to a component the scene holds, so it must not be used once
// destroyed.
struct RoutineTest : ::testing::Test {
  TestEngine te;
  Trace trace{&te.engine};
  Hooks* host = te.GetScene().CreateObject("host")->AddComponent<Hooks>();
};

Routine TwoStepsThenWait(Trace* trace) {
  trace->Mark("a");
  trace->Mark("b");
  co_await NextFrame{};
  trace->Mark("c");
}

Routine NoWait(Trace* trace) {
  trace->Mark("only");
  co_return;
}

// No frame is stepped here, so every mark comes from inside the StartRoutine calls themselves.
TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWait) {
  host->StartRoutine(TwoStepsThenWait(&trace));
  EXPECT_EQ(trace.events, (Events{"a@0", "b@0"}));
  EXPECT_EQ(te.engine.Routines().ActiveCount(), 1u);

  host->StartRoutine(NoWait(&trace));
  EXPECT_EQ(trace.events.back(), "only@0");
  EXPECT_EQ(te.engine.Routines().ActiveCount(), 1u) << "a routine that never waits is over at once";
}

// One wait and the frame it must end in. The seconds are game time, so with a time scale s one
// frame advances them by s/60.
struct SecondsCase {
  int startFrame;
  double seconds;
  float timeScale;
  int expectedFrame;
};

TEST_F(RoutineTest, WaitSecondsResumesInTheFirstFrameAtOrPastItsGameTime) {
  const SecondsCase cases[] = {
      {0, 0.5, 1.0f, 30},        // game time 0.5 is 30 frames of 1/60 later
      {0, 1.0 / 60.0, 1.0f, 1},  // one frame
      {0, 0.0, 1.0f, 1},         // a zero wait still yields to a later frame
      {0, 0.51, 1.0f, 31},       // between two frames: the later one
      {10, 0.25, 1.0f, 25},      // measured from the frame it began waiting in
      {0, 0.5, 0.5f, 60},        // half speed: twice the frames
      {0, 0.5, 2.0f, 15},        // double speed: half the frames
  };
  for (const SecondsCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.startFrame << ", wait " << c.seconds << " s, scale "
                                      << c.timeScale);
    TestEngine local;
    Trace localTrace{&local.engine};
    // Set before the first step, so the scale applies to the whole wait: at 0.5 a frame adds 1/120
    // s, and 0.5 s takes 60 frames.
    local.GetTime().timeScale = c.timeScale;
    auto* starter = local.GetScene().CreateObject("host")->AddComponent<Hooks>();
    starter->onUpdate = [&] {
      // Started from an update inside the frame loop, so the wait is measured from that frame's
      // game time: frame 10 plus 15 frames for 0.25 s gives 25.
      if (local.Frame() == static_cast<std::uint64_t>(c.startFrame)) {
        starter->StartRoutine(MarkAroundWait(&localTrace, c.seconds, "resumed"));
      }
    };
    // Ten frames beyond the expected one, so a late resumption is reported with its frame and a
    // second one would appear as an extra mark.
    local.Step(c.expectedFrame + 10);
    EXPECT_EQ(localTrace.events,
              (Events{"resumed:begin@" + std::to_string(c.startFrame), "resumed@" + std::to_string(c.expectedFrame)}));
  }
}

TEST_F(RoutineTest, TimeScaleZeroHoldsSecondWaitsButNotFrameWaits) {
  // Begun in onStart so that the wait is measured from frame 0, at game time zero. The counting
  // routine beside it waits by frames only and serves as the control.
  host->onStart = [&] { host->StartRoutine(MarkAroundWait(&trace, 0.5, "resumed")); };
  int frameSteps = 0;
  int destroyed = 0;
  host->StartRoutine(CountFrames(&frameSteps, &destroyed));

  te.Step(10);  // frames 0..9: 9/60 s of game time pass
  te.GetTime().timeScale = 0.0f;
  // Steps are compared with this count, not with a fixed number, so the check covers just the 200
  // held frames.
  const int stepsBeforeHold = frameSteps;
  te.Step(200);  // frames 10..209
  EXPECT_EQ(trace.events, (Events{"resumed:begin@0"}));
  EXPECT_EQ(frameSteps, stepsBeforeHold + 200) << "frame waits do not depend on game time";

  te.GetTime().timeScale = 1.0f;
  // The hold kept the 9/60 s already passed. Frame 210 brings it to 10/60 and frame 230 to 30/60,
  // which is the 0.5 s waited for.
  te.Step(40);  // game time reaches 0.5 s again 21 frames later, in frame 230
  EXPECT_EQ(trace.events, (Events{"resumed:begin@0", "resumed@230"}));
  // The counting routine writes to this test's locals: it ends with them, not with the engine.
  host->StopAllRoutines();
}

Routine EndThenNext(Trace* trace) {
  co_await EndOfFrame{};
  trace->Mark("end-of-frame");
  co_await NextFrame{};
  trace->Mark("next");
}

// Covers the wait begun from a start call, from an update, from a resumed routine and at the end
// of a frame. Routines are resumed after the updates, yet one started in frame 4's update must not
// tick until frame 5, or a NextFrame wait could end in the frame it began in.
TEST_F(RoutineTest, NextFrameResumesInTheFollowingFrame) {
  host->onStart = [&] { host->StartRoutine(Ticks(&trace, 1)); };
  host->onUpdate = [&] {
    if (te.Frame() == 4) host->StartRoutine(Ticks(&trace, 3));
    if (te.Frame() == 8) host->StartRoutine(EndThenNext(&trace));
  };
  te.Step(12);
  EXPECT_EQ(trace.events, (Events{"start@0", "tick@1",                      // from a first-frame call
                                  "start@4", "tick@5", "tick@6", "tick@7",  // waiting again after resuming
                                  "end-of-frame@8", "next@9"}));            // from the end of a frame
}

TEST_F(RoutineTest, NextFrameFromOutsideTheFrameLoopResumesInTheComingFrame) {
  // As when content built before the first frame starts routines in its creation calls.
  te.Step(3);
  // Three frames have run, so the frame number is already 3 while frame 3 itself is still to come.
  // The start and the first tick therefore share that number, unlike a start from an update.
  host->StartRoutine(Ticks(&trace, 1));
  te.Step(1);  // frame 3
  EXPECT_EQ(trace.events, (Events{"start@3", "tick@3"}));
}

// Reaches its first end-of-frame wait from the routine phase and its second from the end-of-frame
// phase. The second must hold until the next frame, otherwise a routine looping on EndOfFrame
// would never let the frame finish.
Routine TimedThenEndOfFrame(Trace* trace) {
  co_await NextFrame{};
  trace->Mark("timed");
  co_await EndOfFrame{};
  trace->Mark("timed:end-of-frame");
  co_await EndOfFrame{};
  trace->Mark("timed:end-of-frame-again");
}

Routine EndOfFrameOnce(Trace* trace) {
  co_await EndOfFrame{};
  trace->Mark("end-of-frame");
}

// The second routine begins its end-of-frame wait in frame 2's update, before the first is even
// resumed in that frame. The first still comes out ahead, because it was started in frame 1: the
// order follows the starts, not the moments the waits began.
TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrameAfterRoutinesAndRender) {
  // Marks from updates and renders are limited to the two frames under test, which keeps the
  // expected list short.
  auto inFrames = [&] { return te.Frame() == 2 || te.Frame() == 3; };
  te.backend.onPresent = [&] {
    if (inFrames()) trace.Mark("render");
  };
  host->onUpdate = [&] {
    if (te.Frame() == 1) host->StartRoutine(TimedThenEndOfFrame(&trace));
    if (inFrames()) trace.Mark("update");
    if (te.Frame() == 2) host->StartRoutine(EndOfFrameOnce(&trace));
  };
  te.Step(4);
  EXPECT_EQ(trace.events, (Events{"update@2", "timed@2", "render@2",         //
                                  "timed:end-of-frame@2", "end-of-frame@2",  // waits begun in phases 3 and 4
                                  "update@3", "render@3", "timed:end-of-frame-again@3"}));  // begun in phase 6
}

enum class Ending { DestroyComponent, DestroyObject, DestroyParent };

// Three routines tell the effects apart: one on the component under test, one on a sibling
// component of the same object, and one on an unrelated object. The sibling must survive only when
// the component alone is destroyed; the bystander survives all three endings.
TEST_F(RoutineTest, EndsWhenItsComponentOrObjectIsDestroyed) {
  for (Ending ending : {Ending::DestroyComponent, Ending::DestroyObject, Ending::DestroyParent}) {
    SCOPED_TRACE(static_cast<int>(ending));
    // Declared before the engine, so that the routines still running when it goes
    // never write to counters that are already gone.
    int steps = 0, destroyed = 0;
    int siblingSteps = 0, siblingDestroyed = 0;
    int bystanderSteps = 0, bystanderDestroyed = 0;
    TestEngine local;
    platform::Scene& scene = local.GetScene();
    platform::SceneObject* parent = scene.CreateObject("parent");
    platform::SceneObject* object = scene.CreateObject("object", parent);
    auto* owner = object->AddComponent<Hooks>();
    auto* sibling = object->AddComponent<Hooks>();
    auto* bystander = scene.CreateObject("bystander")->AddComponent<Hooks>();

    owner->StartRoutine(CountFrames(&steps, &destroyed));
    sibling->StartRoutine(CountFrames(&siblingSteps, &siblingDestroyed));
    bystander->StartRoutine(CountFrames(&bystanderSteps, &bystanderDestroyed));
    local.Step(3);
    ASSERT_GT(steps, 0);

    switch (ending) {
      case Ending::DestroyComponent: scene.Destroy(owner); break;
      case Ending::DestroyObject: scene.Destroy(object); break;
      // The object is a child of this one, so its components and their routines must go with it.
      case Ending::DestroyParent: scene.Destroy(parent); break;
    }
    // The starting value of -1 can't pass for a count, so the check also fails if the frame never
    // presents.
    int destroyedAtRender = -1;
    local.backend.onPresent = [&] { destroyedAtRender = destroyed; };
    local.Step(1);
    EXPECT_EQ(destroyedAtRender, 0) << "the routine lives until the destruction phase";
    EXPECT_EQ(destroyed, 1);

    const int stepsAfter = steps;
    const int bystanderBefore = bystanderSteps;
    local.Step(3);
    EXPECT_EQ(steps, stepsAfter);
    EXPECT_EQ(destroyed, 1);
    // Shows that the scheduler went on resuming routines in these frames, so the unchanged count
    // above means an ended routine and not a stalled scheduler.
    EXPECT_EQ(bystanderSteps, bystanderBefore + 3);
    EXPECT_EQ(bystanderDestroyed, 0);
    EXPECT_EQ(siblingDestroyed, ending == Ending::DestroyComponent ? 0 : 1)
        << "destroying one component leaves the routines of the others on its object";
  }
}

Routine StopAfter(Hooks* host, int frames, const int* steps, int* stepsAtStop, Trace* trace) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  // This stops the very routine that is running. Its frame has to stay usable until it next
  // suspends, because the following statement still reads and writes through its parameters.
  host->StopAllRoutines();
  *stepsAtStop = *steps;
  // The stopped routine suspends here for the last time; a mark after this line would mean it had
  // been resumed.
  co_await NextFrame{};
  trace->Mark("after-stop");
}

TEST_F(RoutineTest, StopAllRoutinesEndsEveryRoutineOfTheComponentAtOnce) {
  enum class From { UpdateCall, OwnRoutine };
  for (From from : {From::UpdateCall, From::OwnRoutine}) {
    SCOPED_TRACE(from == From::UpdateCall ? "stopped from an update call" : "stopped from one of its routines");
    TestEngine local;
    Trace localTrace{&local.engine};
    auto* owner = local.GetScene().CreateObject("owner")->AddComponent<Hooks>();
    // Stays at -1 unless the stop is reached, which the assertion on it relies on.
    int steps = 0, destroyed = 0, stepsAtStop = -1;
    owner->StartRoutine(CountFrames(&steps, &destroyed));
    if (from == From::OwnRoutine) {
      // A second routine on the same component, so the stop has to end both itself and the
      // counting one.
      owner->StartRoutine(StopAfter(owner, 3, &steps, &stepsAtStop, &localTrace));
    } else {
      owner->onUpdate = [&] {
        // Updates come before routines are resumed, so the count is 3 at this point, from frames 0
        // to 2, and frame 3 must add nothing.
        if (local.Frame() == 3) {
          owner->StopAllRoutines();
          stepsAtStop = steps;
        }
      };
    }
    // Runs several frames past either stop, enough for a routine left behind to take another step.
    local.Step(8);
    ASSERT_GT(stepsAtStop, 0) << "the stop never happened";
    EXPECT_EQ(steps, stepsAtStop) << "a stopped routine takes no further step";
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(localTrace.events.empty());
    EXPECT_EQ(local.engine.Routines().ActiveCount(), 0u);
  }
}

Routine Counted(int* begun, int* ended) {
  ++*begun;
  co_await NextFrame{};
  ++*ended;
}

Routine Child(Trace* trace) {
  trace->Mark("child:begin");
  co_await NextFrame{};
  trace->Mark("child:end");
}

// The nested start runs the child to its first wait before returning, which puts "child:begin"
// between the parent's first two marks. The loop after the wait starts routines while the
// scheduler is in the middle of resuming them, so adding to its storage must not disturb that
// pass.
Routine Parent(Hooks* host, Trace* trace, int* begun, int* ended) {
  trace->Mark("parent:begin");
  host->StartRoutine(Child(trace));
  trace->Mark("parent:after-child");
  co_await NextFrame{};
  // Enough starts from a resumed routine to make the scheduler grow its storage.
  for (int i = 0; i < 32; ++i) host->StartRoutine(Counted(begun, ended));
  trace->Mark("parent:after-many");
  co_await NextFrame{};
  trace->Mark("parent:end");
}

TEST_F(RoutineTest, ARoutineCanStartRoutines) {
  int begun = 0, ended = 0;
  host->onStart = [&] { host->StartRoutine(Parent(host, &trace, &begun, &ended)); };
  // The 32 routines are started in frame 1's routine phase, so their own waits end in frame 2 and
  // not later in the same pass. The child, started in frame 0, does end in frame 1, after the
  // parent that was started before it.
  te.Step(2);  // frames 0 and 1
  EXPECT_EQ(begun, 32) << "each runs at once up to its first wait";
  EXPECT_EQ(ended, 0) << "routines started while routines resume wait for a later frame";
  te.Step(1);
  EXPECT_EQ(ended, 32);
  EXPECT_EQ(trace.events, (Events{"parent:begin@0", "child:begin@0", "parent:after-child@0", "parent:after-many@1",
                                  "child:end@1", "parent:end@2"}));
  EXPECT_EQ(te.engine.Routines().ActiveCount(), 0u);
}

// The second wait counts from where the first ended: 0.1 s ends in frame 6, and 0.15 s more is
// nine frames, giving frame 15.
Routine TwoWaits(Trace* trace, double first, double second, std::string label) {
  co_await WaitSeconds{first};
  co_await WaitSeconds{second};
  trace->Mark(label);
}

// The due time decides first and the start order only breaks ties, so "late" comes last although
// it was started first.
TEST_F(RoutineTest, RoutinesDueAtTheSameMomentResumeInStartOrder) {
  auto* other = te.GetScene().CreateObject("other")->AddComponent<Hooks>();
  host->onStart = [&] {
    host->StartRoutine(MarkAroundWait(&trace, 0.3, "late"));  // started first, due later
    other->StartRoutine(MarkAroundWait(&trace, 0.25, "x"));
    host->StartRoutine(MarkAroundWait(&trace, 0.25, "y"));
    other->StartRoutine(TwoWaits(&trace, 0.1, 0.15, "z"));  // due at 0.25 through a second wait
  };
  host->onUpdate = [&] {
    // This wait begins in frame 6's update, before "z" is resumed in that frame to begin its
    // second one. "z" must still come first at frame 15, since the tie goes to the routine started
    // earlier and not to the wait begun earlier.
    if (te.Frame() == 6) host->StartRoutine(MarkAroundWait(&trace, 0.15, "w"));  // due at 0.25 too
  };
  te.Step(20);
  std::vector<std::string> resumed;
  for (const std::string& e : trace.events) {
    // Drops the marks made at the start of each wait, leaving only the order of resumption.
    if (e.find(":begin") == std::string::npos) resumed.push_back(e);
  }
  EXPECT_EQ(resumed, (Events{"x@15", "y@15", "z@15", "w@15", "late@18"}));
}

}  // namespace
}  // namespace tarvix
