// Weak references and destruction: when references go none, and what goes with an object.
#include "platform/core/handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::ObjectRef;
using platform::Ref;
using platform::Routine;
using platform::SceneObject;
using test::Hooks;
using test::Probe;
using test::TestEngine;
using test::Trace;

// Follows weak references through destruction: when they turn none within a frame, whether a
// reused slot can fool them, and which objects and components go together. A destroy request takes
// effect in the destruction phase, so targets stay usable through the render and the end of the
// frame. The routine here runs an action at that late point, which lets the first test look at its
// references just before they go. Probes report to a trace that stamps events with the frame
// number, as in "probe:destroy@2".
Routine AtEndOfFrame(std::function<void()> action) {
  co_await platform::EndOfFrame{};
  action();
}

TEST(HandleTest, ReferenceToADestroyedTargetReadsNoneOnlyAfterTheDestructionPhase) {
  for (bool destroyObject : {true, false}) {
    SCOPED_TRACE(destroyObject ? "object" : "component");
    Trace trace{nullptr};  // outlives the engine, whose teardown reports destructions
    TestEngine te;
    // Set by hand because the trace has to be constructed before the engine to be destroyed after
    // it.
    trace.engine = &te.engine;
    platform::Scene& scene = te.GetScene();
    ObjectRef victim = scene.CreateObject("victim");
    Ref<Probe> probe = victim->AddComponent<Probe>(&trace);
    // Sits on an object of its own, so the victim's destruction does not end the routine it
    // starts.
    Hooks* killer = scene.CreateObject("killer")->AddComponent<Hooks>();

    // Both flags start false, so a callback that never runs fails the test.
    bool validAtRender = false;
    bool validAtEndOfFrame = false;
    std::string nameAtEndOfFrame;
    killer->onUpdate = [&] {
      if (te.Frame() != 2) return;
      if (destroyObject) {
        scene.Destroy(victim.Get());
      } else {
        scene.Destroy(probe.Get());
      }
      EXPECT_TRUE(victim && probe);
      // The action is passed by value and lives in the coroutine frame after this update returns.
      // What it captures by reference belongs to the loop body and outlasts the steps.
      killer->StartRoutine(AtEndOfFrame([&] {
        validAtEndOfFrame = victim && probe;
        if (victim) nameAtEndOfFrame = victim->Name();
      }));
    };
    te.backend.onPresent = [&] {
      if (te.Frame() == 2) validAtRender = victim && probe;
    };
    te.Step(3);

    EXPECT_TRUE(validAtRender);
    EXPECT_TRUE(validAtEndOfFrame);
    EXPECT_EQ(nameAtEndOfFrame, "victim");
    EXPECT_TRUE(probe.IsNone());
    // Destroying the component alone leaves its object valid, so the expected value follows the
    // case.
    EXPECT_EQ(victim.IsNone(), destroyObject);
    EXPECT_EQ(trace.events.back(), "probe:destroy@2");
  }
}

// Makes targets until one lands in the slot `old` named; returns its reference.
template <class T, class Make>
Ref<T> MakeInSlotOf(platform::Handle old, Make make) {
  // The freed slot need not be handed out first. Targets made on the way stay alive and keep their
  // slots, so further tries reach other slots until the limit.
  for (int i = 0; i < 1000; ++i) {
    Ref<T> made = make();
    if (made.GetHandle().index == old.index) return made;
  }
  // An empty reference tells the caller that the slot never came back.
  return {};
}

TEST(HandleTest, AReusedSlotDoesNotReviveAnOldReference) {
  TestEngine te;
  platform::Scene& scene = te.GetScene();
  SceneObject* first = scene.CreateObject("first");
  ObjectRef oldObject = first;
  Ref<Probe> oldComponent = first->AddComponent<Probe>();
  scene.Destroy(first);
  te.Step();
  ASSERT_TRUE(oldObject.IsNone());
  ASSERT_TRUE(oldComponent.IsNone());

  // A reference that reads none still gives its old handle, and the index in it is the slot to
  // look for.
  ObjectRef newObject = MakeInSlotOf<SceneObject>(oldObject.GetHandle(), [&] { return scene.CreateObject("next"); });
  ASSERT_TRUE(newObject) << "the freed object slot was never handed out again";
  EXPECT_TRUE(oldObject.IsNone());
  // Both share one slot index here, so equality has to depend on more than the index.
  EXPECT_FALSE(oldObject == newObject);
  EXPECT_EQ(newObject->Name(), "next");

  // A different type now holds the old component's slot: the old reference must not see it.
  Ref<Hooks> newComponent =
      MakeInSlotOf<Hooks>(oldComponent.GetHandle(), [&] { return newObject->AddComponent<Hooks>(); });
  ASSERT_TRUE(newComponent) << "the freed component slot was never handed out again";
  EXPECT_TRUE(oldComponent.IsNone());
  EXPECT_EQ(oldComponent.Get(), nullptr);
}

TEST(HandleTest, DestroyingAnObjectTakesItsChildrenAndTheirComponents) {
  struct Case {
    const char* name;
    std::vector<std::string> requests;  // destroyed in this order within one frame; "component:x" is x's probe
    // Names whose object and probe must both be none afterwards; the other names must keep both.
    std::set<std::string> gone;
  };
  const std::set<std::string> everyone = {"parent", "child", "grandchild", "second"};
  const Case cases[] = {
      {"parent", {"parent"}, everyone},
      {"child, then its parent", {"child", "parent"}, everyone},
      {"parent, then its child", {"parent", "child"}, everyone},
      {"child", {"child"}, {"child", "grandchild"}},
      {"a component, then its object", {"component:child", "child"}, {"child", "grandchild"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace trace{nullptr};  // outlives the engine, whose teardown reports destructions
    TestEngine te;
    trace.engine = &te.engine;
    platform::Scene& scene = te.GetScene();
    // parent -> (child -> grandchild), second; and a bystander at the top level.
    std::map<std::string, SceneObject*> objects;
    objects["parent"] = scene.CreateObject("parent");
    objects["child"] = scene.CreateObject("child", objects["parent"]);
    objects["grandchild"] = scene.CreateObject("grandchild", objects["child"]);
    objects["second"] = scene.CreateObject("second", objects["parent"]);
    objects["bystander"] = scene.CreateObject("bystander");
    std::map<std::string, ObjectRef> objectRefs;
    std::map<std::string, Ref<Probe>> probeRefs;
    // The map iterates by name, so probes are added in alphabetical order and not from parent to
    // child.
    for (auto& [name, object] : objects) {
      objectRefs[name] = object;
      probeRefs[name] = object->AddComponent<Probe>(&trace, name);
    }
    // Uses up frame 0, so the destructions below fall in frame 1 and are stamped "@1".
    te.Step();
    trace.events.clear();

    for (const std::string& request : c.requests) {
      if (request.starts_with("component:")) {
        // "component:" is 10 characters long, so "component:child" yields "child".
        scene.Destroy(probeRefs[request.substr(10)].Get());
      } else {
        // A target already covered by an earlier request, such as the child after its parent,
        // still has a usable pointer because nothing goes before the next step.
        scene.Destroy(objects[request]);
      }
    }
    te.Step();

    for (const auto& [name, ref] : objectRefs) {
      SCOPED_TRACE(name);
      const bool gone = c.gone.contains(name);
      EXPECT_EQ(ref.IsNone(), gone);
      EXPECT_EQ(probeRefs[name].IsNone(), gone);
      // Overlapping requests must not add up: "child:destroy@1" appears once even when the child
      // and its parent were both requested.
      const auto destroyCalls = std::count(trace.events.begin(), trace.events.end(), name + ":destroy@1");
      EXPECT_EQ(destroyCalls, gone ? 1 : 0) << "one destruction call per destroyed component";
    }
    if (!c.gone.contains("parent")) {
      // A destroyed child also leaves its parent's list, so second moves up to index 0.
      ASSERT_EQ(objects["parent"]->ChildCount(), 1u);
      EXPECT_EQ(objects["parent"]->Child(0)->Name(), "second");
    }
    // The top level starts with parent and bystander, and the bystander is in no case's list.
    EXPECT_EQ(scene.Roots().size(), c.gone.contains("parent") ? 1u : 2u);
  }
}

}  // namespace
}  // namespace tarvix

namespace tarvix {
namespace {

// Each engine's objects are named in its own table: a handle is looked up in
// the table of the engine that made it, and a reference read after its engine
// has gone reads none.
TEST(HandleTest, AHandleResolvesOnlyInTheEngineThatMadeIt) {
  auto first = std::make_unique<TestEngine>();
  TestEngine second;
  ObjectRef mine = first->GetScene().CreateObject("first");
  ObjectRef theirs = second.GetScene().CreateObject("second");
  Ref<Probe> probe = mine->AddComponent<Probe>();
  ASSERT_NE(mine.GetHandle().engine, theirs.GetHandle().engine);
  EXPECT_EQ(probe.GetHandle().engine, mine.GetHandle().engine) << "a component goes to its object's table";

  // What a handle names is looked up in its own engine's table only.
  platform::Handle forged = mine.GetHandle();
  forged.engine = theirs.GetHandle().engine;
  const auto* found = static_cast<const SceneObject*>(platform::HandleTable::Resolve(forged));
  EXPECT_NE(found, mine.Get());
  if (found) {
    EXPECT_EQ(&found->GetScene(), &second.GetScene());
  }

  first.reset();
  TestEngine third;  // a new engine takes a new number
  third.GetScene().CreateObject("third");
  EXPECT_FALSE(mine);
  EXPECT_FALSE(probe);
  EXPECT_EQ(theirs->Name(), "second");
}

}  // namespace
}  // namespace tarvix
