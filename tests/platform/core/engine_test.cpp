// The engine's own bookkeeping: which components the every-frame call visits,
// what its teardown does, and the bounded sound history.
#include <gtest/gtest.h>

#include "../test_engine.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using test::TestEngine;

// Builds small scenes, steps a test engine and reads counters, casts and the sound history back to
// check the engine's bookkeeping. The component types here differ in how they get or decline the
// every-frame call, and the first tests use them as subjects. A counting component writes through
// a pointer that the test has to set before the first step. Apart from the cast test, which needs
// no engine, the tests build an engine of their own, so no state passes from one to the next.
struct Counted : platform::ComponentOf<Counted> {
  static constexpr std::string_view kTypeName = "TestCounted";
  // Borrowed from the test body; OnUpdate dereferences it unchecked, so a step with it still null
  // would crash.
  int* updates = nullptr;
  void OnUpdate() override { ++*updates; }
};
// Inherits the every-frame call of the type it extends.
struct CountedToo : platform::ComponentOf<CountedToo, Counted> {
  // The counter and OnUpdate come from Counted through the second template argument, so the type
  // needs nothing but a name.
  static constexpr std::string_view kTypeName = "TestCountedToo";
};
// Overrides the call but says it needs none: the type's word is what counts.
struct Quiet : platform::ComponentOf<Quiet> {
  static constexpr std::string_view kTypeName = "TestQuiet";
  // Wins over the override below: the counter has to stay at 0 after four steps.
  static constexpr bool kEveryFrame = false;
  int* updates = nullptr;
  void OnUpdate() override { ++*updates; }
};
struct Still : platform::ComponentOf<Still> {
  static constexpr std::string_view kTypeName = "TestStill";
};

TEST(EngineTest, EveryFrameCallVisitsOnlyTypesThatDeclareIt) {
  TestEngine te;
  int counted = 0, countedToo = 0, quiet = 0;
  platform::SceneObject* o = te.GetScene().CreateObject("o");
  o->AddComponent<Counted>()->updates = &counted;
  o->AddComponent<CountedToo>()->updates = &countedToo;
  o->AddComponent<Quiet>()->updates = &quiet;
  auto* still = o->AddComponent<Still>();
  te.Step(4);
  EXPECT_EQ(counted, 4);
  EXPECT_EQ(countedToo, 4);
  EXPECT_EQ(quiet, 0);
  EXPECT_FALSE(still->UpdatesEveryFrame());
  // Type tests go by type id and see through to the type extended.
  EXPECT_EQ(o->GetComponentsInChildren<Counted>().size(), 2u);
  // Index 1 because it was added second. The plain Counted at index 0 must not answer a request
  // for the type that extends it.
  EXPECT_EQ(o->GetComponent<CountedToo>(), o->Components()[1].get());
  EXPECT_EQ(o->GetComponent<Still>(), still);
}

// The handler is a second base beside the component, so casting between them has to find the other
// subobject and cannot just reuse the address.
struct Pressable : platform::ComponentOf<Pressable>, platform::PointerDownHandler {
  static constexpr std::string_view kTypeName = "TestPressable";
  void OnPointerDown(const platform::PointerEventData&) override {}
};

TEST(EngineTest, PointerInterfacesAreFoundWithoutRunTimeTypeInformation) {
  Pressable pressable;
  Still still;
  platform::Component* asComponent = &pressable;
  // The static_cast from the full type supplies the correctly adjusted address to compare with.
  EXPECT_EQ(platform::ComponentCast<platform::PointerDownHandler>(asComponent),
            static_cast<platform::PointerDownHandler*>(&pressable));
  EXPECT_EQ(platform::ComponentCast<platform::DragHandler>(asComponent), nullptr);
  EXPECT_EQ(platform::ComponentCast<platform::PointerDownHandler>(&still), nullptr);
  EXPECT_EQ(platform::ComponentCast<Pressable>(asComponent), &pressable);
  EXPECT_EQ(platform::ComponentCast<Still>(asComponent), nullptr);
}

TEST(EngineTest, TeardownDestroysEveryObjectThroughTheFramesPath) {
  // Declared outside the inner block because the callbacks write to it while the engine is being
  // torn down.
  int destroyed = 0;
  {
    TestEngine te;
    platform::SceneObject* root = te.GetScene().CreateObject("root");
    platform::SceneObject* kept = te.GetScene().CreateObject("kept");
    kept->MarkPersistent();
    for (platform::SceneObject* o : {root, te.GetScene().CreateObject("child", root), kept}) {
      o->AddComponent<test::Hooks>()->onDestroy = [&destroyed] { ++destroyed; };
    }
    // Nothing is destroyed by request; the three calls come from the engine's destructor at the
    // closing brace.
    te.Step();
  }
  EXPECT_EQ(destroyed, 3) << "persistent objects and children included";
}

// The pointer's hit and the user interface's layers break ties by tree order.
TEST(EngineTest, TreeOrderPutsParentsBeforeChildrenAndRootsInOrder) {
  TestEngine te;
  platform::Scene& scene = te.GetScene();
  platform::SceneObject* first = scene.CreateObject("first");
  platform::SceneObject* a = scene.CreateObject("a", first);
  platform::SceneObject* aChild = scene.CreateObject("a.child", a);
  platform::SceneObject* b = scene.CreateObject("b", first);
  platform::SceneObject* second = scene.CreateObject("second");
  const std::vector<platform::SceneObject*> order = {first, a, aChild, b, second};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = 0; j < order.size(); ++j) {
      SCOPED_TRACE(order[i]->Name() + " against " + order[j]->Name());
      // Covers all 25 pairs. An object compared with itself must give false, so the order is
      // strict.
      EXPECT_EQ(scene.ComesBefore(*order[i], *order[j]), i < j);
    }
  }
  b->SetParent(nullptr);  // now the last root
  // b was created before second, so an order taken from creation alone would fail here.
  EXPECT_TRUE(scene.ComesBefore(*second, *b));
}

TEST(EngineTest, SoundHistoryKeepsTheLatestStartsAndCountsTheDropped) {
  TestEngine te;
  constexpr std::size_t kCapacity = platform::Engine::kSoundHistoryCapacity;
  for (std::size_t i = 0; i < kCapacity + 5; ++i) te.engine.RecordSound({static_cast<double>(i), nullptr, {}, true});
  EXPECT_EQ(te.engine.SoundHistory().size(), kCapacity);
  // Times 0 to 4 were pushed out, which leaves 5 at the front.
  EXPECT_EQ(te.engine.SoundsDropped(), 5u);
  EXPECT_EQ(te.engine.SoundHistory().front().time, 5.0);
  EXPECT_EQ(te.engine.SoundHistory().back().time, static_cast<double>(kCapacity + 4));
}

}  // namespace
}  // namespace tarvix
