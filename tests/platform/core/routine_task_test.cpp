// Tasks: what an awaited step hands back, when the scheduler resumes it, and
// that its whole chain goes with the owner of the routine that awaits it.
#include "platform/core/routine_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../test_engine.h"
#include "platform/core/routine_job.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::EndOfFrame;
using platform::NextFrame;
using platform::Routine;
using platform::Task;
using platform::WaitSeconds;
using test::Hooks;
using test::TestEngine;
using test::Trace;
using Events = std::vector<std::string>;

// Counts live frames: made as a local of a coroutine, it goes with the frame.
struct FrameCounter {
  explicit FrameCounter(int* live) : live_(live) { ++*live_; }
  // Not copyable, so each increment is matched by exactly one decrement.
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;
  ~FrameCounter() { --*live_; }
  int* live_;
};

Task<int> AfterAFrame(Trace* t, int value) {
  t->Mark("step");
  co_await NextFrame{};
  co_return value;
}
Task<int> AtOnce(int value) { co_return value; }
Task<> Pause(Trace* t) {
  co_await NextFrame{};
  t->Mark("paused");
}
// The second task is made only after the first has handed back its value, so the two waits add up:
// 3 arrives in frame 1, 4 in frame 2, and 7 is returned then.
Task<int> Sum(Trace* t) {
  const int a = co_await AfterAFrame(t, 3);
  const int b = co_await AfterAFrame(t, 4);
  co_return a + b;
}
Task<int> AfterSeconds(Trace* t) {
  co_await WaitSeconds{0.5};
  t->Mark("waited");
  co_return 1;
}
Task<int> AtEndOfFrame(Trace* t) {
  co_await EndOfFrame{};
  t->Mark("end-of-frame");
  co_return 2;
}
// Compares thread ids taken before, during and after the jobs. Both kinds of job are awaited, one
// with a result and one without, and the final comparison comes after both, so "back" covers the
// return from each.
Task<std::string> WorkerThread() {
  const std::thread::id frameThread = std::this_thread::get_id();
  Task<std::thread::id> asking = platform::OnWorker([] { return std::this_thread::get_id(); });
  const std::thread::id worker = co_await asking;
  Task<> nothing = platform::OnWorker([] {});
  co_await nothing;
  const bool backOnFrameThread = std::this_thread::get_id() == frameThread;
  co_return std::string(worker != frameThread ? "off" : "on") + (backOnFrameThread ? ",back" : ",stays");
}

// The task is a by-value parameter and so lives in the routine's own frame, staying alive while
// the routine is suspended. It is awaited as an rvalue here and as a named variable in ReportText;
// ReportVoid awaits a temporary.
Routine Report(Trace* t, Task<int> task) {
  const int value = co_await std::move(task);
  t->Mark("value " + std::to_string(value));
}
Routine ReportText(Trace* t, Task<std::string> task) {
  const std::string value = co_await task;
  t->Mark(value);
}
Routine ReportVoid(Trace* t) {
  co_await Pause(t);
  t->Mark("after");
}

TEST(RoutineTaskTest, AwaitedTasksHandBackTheirValueWhenTheSchedulerResumesThem) {
  struct Case {
    const char* name;
    std::function<Routine(Trace*)> start;
    int frames;
    Events expected;
  };
  // Marks carry the frame number after "@". Half a second is 30 frames of 1/60 s, hence
  // "waited@30". Each case steps past its last expected mark, so a late or repeated resumption
  // would show as well.
  const Case cases[] = {
      {"a value after a wait", [](Trace* t) { return Report(t, AfterAFrame(t, 7)); }, 3, {"step@0", "value 7@1"}},
      {"a value without a wait", [](Trace* t) { return Report(t, AtOnce(5)); }, 2, {"value 5@0"}},
      {"no value", [](Trace* t) { return ReportVoid(t); }, 3, {"paused@1", "after@1"}},
      {"tasks awaiting tasks", [](Trace* t) { return Report(t, Sum(t)); }, 4, {"step@0", "step@1", "value 7@2"}},
      {"game-time seconds", [](Trace* t) { return Report(t, AfterSeconds(t)); }, 40, {"waited@30", "value 1@30"}},
      {"the end of the frame", [](Trace* t) { return Report(t, AtEndOfFrame(t)); }, 2,
       {"end-of-frame@0", "value 2@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine te;
    Trace trace{&te.engine};
    auto* host = te.GetScene().CreateObject("host")->AddComponent<Hooks>();
    // Starting from onStart puts the first run inside frame 0, so a NextFrame wait ends in frame
    // 1. Started before the step, it would already end in frame 0.
    host->onStart = [&] { host->StartRoutine(c.start(&trace)); };
    te.Step(c.frames);
    EXPECT_EQ(trace.events, c.expected);
    EXPECT_EQ(te.engine.Routines().ActiveCount(), 0u);
  }
}

TEST(RoutineTaskTest, AJobsResultReachesTheTaskBackOnTheFrameThread) {
  TestEngine te;
  Trace trace{&te.engine};
  auto* host = te.GetScene().CreateObject("host")->AddComponent<Hooks>();
  host->StartRoutine(ReportText(&trace, WorkerThread()));
  // Frames go on until the work is back; the bound only keeps a broken build from hanging.
  for (int i = 0; i < 20000 && te.engine.Routines().ActiveCount() > 0; ++i) {
    te.Step();
    // Gives the worker time to finish; 20000 rounds of at least a millisecond make the bound 20
    // seconds or more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(trace.events.size(), 1u);
  // The frame number is cut off because it depends on how long the worker took. The size check
  // above doesn't end the test, so an empty list has to be handled here.
  EXPECT_EQ(trace.events.empty() ? "" : trace.events[0].substr(0, trace.events[0].find('@')), "off,back");
}

// Never finishes by itself, so its counter can fall only when something destroys the suspended
// frame.
Task<> WaitForever(int* live, int* steps) {
  FrameCounter frame(live);
  for (;;) {
    co_await NextFrame{};
    ++*steps;
  }
}
Task<int> Middle(int* live, int* steps) {
  FrameCounter frame(live);
  co_await WaitForever(live, steps);
  co_return 0;
}
Routine Outer(int* live, int* steps, Trace* t) {
  FrameCounter frame(live);
  const int never = co_await Middle(live, steps);
  t->Mark("resumed " + std::to_string(never));
}

// The innermost task is the one waiting, two awaits below the routine the component owns. Ending
// the owner must therefore release frames the component never started directly; live counts one
// for each of Outer, Middle and WaitForever.
TEST(RoutineTaskTest, StoppingTheOwnerMidAwaitDestroysEveryFrameOfTheChain) {
  enum class Ending { StopRoutines, DestroyComponent, DestroyObject };
  for (const Ending ending : {Ending::StopRoutines, Ending::DestroyComponent, Ending::DestroyObject}) {
    SCOPED_TRACE(static_cast<int>(ending));
    TestEngine te;
    Trace trace{&te.engine};
    platform::SceneObject* object = te.GetScene().CreateObject("host");
    auto* host = object->AddComponent<Hooks>();
    int live = 0;
    int steps = 0;
    host->StartRoutine(Outer(&live, &steps, &trace));
    te.Step(3);
    ASSERT_EQ(live, 3) << "the routine and both tasks wait";
    // The routine was started outside the frame loop, so its first wait ends in frame 0, and
    // frames 0, 1 and 2 make three steps.
    ASSERT_EQ(steps, 3);
    switch (ending) {
      case Ending::StopRoutines: host->StopAllRoutines(); break;
      case Ending::DestroyComponent: te.GetScene().Destroy(host); break;
      case Ending::DestroyObject: te.GetScene().Destroy(object); break;
    }
    te.Step(1);  // a destroyed owner goes at the end of this frame
    EXPECT_EQ(live, 0);
    // Taken after the step, since a chain whose owner is only marked for destruction may still run
    // once in that frame.
    const int stepsAtEnd = steps;
    te.Step(3);
    EXPECT_EQ(steps, stepsAtEnd) << "nothing of the chain resumed after its owner went";
    EXPECT_TRUE(trace.events.empty());
    EXPECT_EQ(te.engine.Routines().ActiveCount(), 0u);
  }
}

}  // namespace
}  // namespace tarvix
