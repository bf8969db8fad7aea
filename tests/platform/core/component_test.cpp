// Components: the calls the engine makes to them and when.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using platform::Routine;
using platform::SceneObject;
using test::Hooks;
using test::Probe;
using test::TestEngine;
using test::Trace;
using Events = std::vector<std::string>;

// The trace outlives the engine: the engine's teardown still reports destructions.
struct ComponentTest : ::testing::Test {
  // The engine pointer can be set only here: `trace` is built before `te`, so there is no engine
  // yet when it starts out with null. Members are destroyed in reverse order, so swapping the two
  // would leave the teardown reporting to a dead trace.
  ComponentTest() { trace.engine = &te.engine; }
  Trace trace{nullptr};
  TestEngine te;
};

TEST_F(ComponentTest, CreatedAtOnceStartedOnceThenUpdatedEveryFrame) {
  auto* probe = te.GetScene().CreateObject("object")->AddComponent<Probe>(&trace);
  EXPECT_EQ(trace.events, (Events{"probe:create@0"})) << "creation is part of adding to a live object";
  // Runs frames 0, 1 and 2. The first-frame call and the first update both fall in frame 0, in
  // that order.
  te.Step(3);
  EXPECT_EQ(trace.events,
            (Events{"probe:create@0", "probe:start@0", "probe:update@0", "probe:update@1", "probe:update@2"}));
  EXPECT_TRUE(probe->IsStarted());
}

// The action is taken by value, so the routine's frame owns it while it waits and the caller's
// copy may go.
Routine AfterNextFrame(std::function<void()> action) {
  co_await platform::NextFrame{};
  action();
}

Routine AtEndOfFrame(std::function<void()> action) {
  co_await platform::EndOfFrame{};
  action();
}

TEST_F(ComponentTest, FirstFrameCallComesInTheFirstFrameCallPhaseAfterCreation) {
  // The places differ in whether the frame's first-frame calls are still to come. Where they are
  // over, the new component has to wait for the next frame.
  enum class Where { BetweenFrames, FirstFrameCall, UpdateCall, TimedRoutine, EndOfFrameRoutine };
  struct Case {
    const char* name;
    Where where;
    int startFrame;  // every case creates the component in frame 2 (or just before it)
  };
  const Case cases[] = {
      {"between frames", Where::BetweenFrames, 2},
      {"another's first-frame call", Where::FirstFrameCall, 2},
      {"an every-frame call", Where::UpdateCall, 3},
      {"a timed routine", Where::TimedRoutine, 3},
      {"an end-of-frame routine", Where::EndOfFrameRoutine, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Local to the loop, as is the engine, so the frame count starts from zero in each case.
    Trace localTrace{nullptr};  // outlives the engine, whose teardown reports destructions
    TestEngine local;
    localTrace.engine = &local.engine;
    auto spawn = [&] { local.GetScene().CreateObject("spawned")->AddComponent<Probe>(&localTrace); };
    SceneObject* spawnerObject = local.GetScene().CreateObject("spawner");
    Hooks* spawner = spawnerObject->AddComponent<Hooks>();
    spawner->onUpdate = [&] {
      // Started one frame early, in frame 1, because the routine waits for the next frame and so
      // creates the component in frame 2.
      if (local.Frame() == 1 && c.where == Where::TimedRoutine) spawner->StartRoutine(AfterNextFrame(spawn));
      if (local.Frame() != 2) return;
      if (c.where == Where::UpdateCall) spawn();
      // Started in frame 2 itself, since the end of that same frame is what it waits for.
      if (c.where == Where::EndOfFrameRoutine) spawner->StartRoutine(AtEndOfFrame(spawn));
    };
    // Runs frames 0 and 1, so whatever is added next is created with frame 2 as the current one.
    local.Step(2);
    if (c.where == Where::BetweenFrames) spawn();
    // The callback is set after the component is added but still in time, because its first-frame
    // call waits for frame 2. The spawned probe then gets its own in that same phase.
    if (c.where == Where::FirstFrameCall) spawnerObject->AddComponent<Hooks>()->onStart = spawn;
    // Runs frames 2, 3 and 4, enough for a probe that starts in frame 3 to be updated.
    local.Step(3);

    const std::string start = std::to_string(c.startFrame);
    // Must stop the test on failure, as the next lines take the first three events and would read
    // past the end of a shorter list.
    ASSERT_GE(localTrace.events.size(), 3u);
    // Later updates are left out because their number depends on the start: a probe that starts in
    // frame 2 gets three updates, and one that starts in frame 3 gets two.
    EXPECT_EQ(Events(localTrace.events.begin(), localTrace.events.begin() + 3),
              (Events{"probe:create@2", "probe:start@" + start, "probe:update@" + start}));
  }
}

TEST_F(ComponentTest, DisabledOrInactiveComponentsWaitForTheirFirstFrameAndGetNoUpdates) {
  enum class Off { DisabledComponent, InactiveObject, InactiveParent };
  for (Off off : {Off::DisabledComponent, Off::InactiveObject, Off::InactiveParent}) {
    SCOPED_TRACE(static_cast<int>(off));
    Trace localTrace{nullptr};  // outlives the engine, whose teardown reports destructions
    TestEngine local;
    localTrace.engine = &local.engine;
    SceneObject* parent = local.GetScene().CreateObject("parent");
    SceneObject* object = local.GetScene().CreateObject("object", parent);
    auto* probe = object->AddComponent<Probe>(&localTrace);
    // One switch for the three ways of being off. With the parent switched off, the object's own
    // flag is untouched, yet the component must still wait.
    auto setOn = [&](bool on) {
      switch (off) {
        case Off::DisabledComponent: probe->SetEnabled(on); break;
        case Off::InactiveObject: object->SetActive(on); break;
        case Off::InactiveParent: parent->SetActive(on); break;
      }
    };
    setOn(false);
    // Runs frames 0 to 4, so the first-frame call can come in frame 5 at the earliest.
    local.Step(5);
    EXPECT_EQ(localTrace.events, (Events{"probe:create@0"})) << "created, but neither started nor updated";

    setOn(true);
    local.Step(2);  // frames 5, 6
    setOn(false);
    local.Step(2);  // frames 7, 8
    setOn(true);
    local.Step(1);  // frame 9
    // Switching off and on again resumes the updates in frame 9 without a second first-frame call.
    EXPECT_EQ(localTrace.events,
              (Events{"probe:create@0", "probe:start@5", "probe:update@5", "probe:update@6", "probe:update@9"}));
  }
}

TEST_F(ComponentTest, ApplicationPauseEventsReachComponentsInOrderBeforeUpdates) {
  te.GetScene().CreateObject("object")->AddComponent<Probe>(&trace);
  te.Step();
  // Drops the events of frame 0, so the list below holds only what the pause events cause and the
  // updates after them.
  trace.events.clear();

  te.backend.Push(InputEvent{InputEventType::AppPause, {}});
  te.Step();
  te.backend.Push(InputEvent{InputEventType::AppResume, {}});
  // Three events wait for one frame. All are delivered, in the order pushed, even though the last
  // one undoes the one before it.
  te.backend.Push(InputEvent{InputEventType::AppPause, {}});
  te.backend.Push(InputEvent{InputEventType::AppResume, {}});
  te.Step();
  EXPECT_EQ(trace.events, (Events{"probe:pause@1", "probe:update@1",  //
                                  "probe:resume@2", "probe:pause@2", "probe:resume@2", "probe:update@2"}));
}

TEST_F(ComponentTest, RegisteredTypesAreCreatedByName) {
  platform::ComponentRegistry& registry = te.engine.Registry();
  // The factory captures the fixture to reach its trace, which works because the registry belongs
  // to the engine and the engine goes before the trace.
  registry.Register(std::string(Probe::kTypeName), [this] { return std::make_unique<Probe>(&trace, "named"); });

  std::unique_ptr<platform::Component> made = registry.Create("TestProbe");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->TypeName(), "TestProbe");
  ASSERT_NE(dynamic_cast<Probe*>(made.get()), nullptr);
  // An unknown name gives null, so callers must check the result before using it.
  EXPECT_EQ(registry.Create("TestMissing"), nullptr);

  // A component made by name is handed over to the object and from here on gets the same calls as
  // one added by type. `made` is empty afterwards.
  te.GetScene().CreateObject("object")->AddComponent(std::move(made));
  te.Step();
  EXPECT_EQ(trace.events, (Events{"named:create@0", "named:start@0", "named:update@0"}));
}

}  // namespace
}  // namespace tarvix
