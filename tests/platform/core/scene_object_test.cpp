// Scene objects: placement through the tree, activity, lookups and scene changes.
#include "platform/core/scene_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::ObjectRef;
using platform::SceneObject;
using platform::Vec3;
using test::TestEngine;

// Builds small object trees in a fresh engine and checks world placement, activity, path and name
// lookups, component searches and scene replacement against values worked out by hand. The
// placement tests share BuildChain, which nests one object per Placement, so a case is just a list
// of positions and scales. The component classes further down let the search test tell results
// apart by type and by name. Tree changes show at once, but destruction waits for the end of a
// frame, so the scene change test has to step the engine before it looks for what is gone.
struct Placement {
  Vec3 position;
  Vec3 scale;
};

struct WorldCase {
  const char* name;
  std::vector<Placement> chain;  // outermost first; the last is the object looked at
  Vec3 expected;
};

// Builds the chain of objects, each under the previous one, and returns the last.
SceneObject* BuildChain(TestEngine& te, const std::vector<Placement>& chain) {
  // A null parent puts the first link at the top level. The chain needs at least one placement, or
  // null is returned and the caller's chain.back() has nothing to read.
  SceneObject* parent = nullptr;
  for (const Placement& p : chain) {
    parent = te.GetScene().CreateObject("link", parent);
    parent->SetLocalPosition(p.position);
    parent->SetLocalScale(p.scale);
  }
  return parent;
}

TEST(SceneObjectTest, WorldPositionFollowsParentPositionsAndScalesAndSetWorldPositionInvertsIt) {
  const Vec3 one = Vec3::One();
  // An object's world position is its parent's world position plus its local position times the
  // scales of all its parents; its own scale plays no part. In "scales compose" the middle object
  // lands at (12, 2, 0) with a combined scale of (1, 0.5, 2), so the leaf at local (2, 4, 1) lands
  // at (14, 4, 2).
  const WorldCase cases[] = {
      {"top level", {{{4, 5, 6}, {3, 3, 3}}}, {4, 5, 6}},
      {"scaled parent", {{{2, 3, 0}, {0.5f, 0.5f, 0.5f}}, {{1, 0, 0}, one}}, {2.5f, 3, 0}},
      {"uneven scale", {{{0, 0, 0}, {2, 3, 4}}, {{1, 1, 1}, one}}, {2, 3, 4}},
      {"scales compose",
       {{{10, 0, 0}, {2, 2, 2}}, {{1, 1, 0}, {0.5f, 0.25f, 1}}, {{2, 4, 1}, one}},
       {12 + 2 * 1.0f, 2 + 4 * 0.5f, 0 + 1 * 2.0f}},
      {"negative scale", {{{1, 1, 0}, {-1, 1, 1}}, {{3, 0, 0}, one}}, {-2, 1, 0}},
  };
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine te;
    SceneObject* leaf = BuildChain(te, c.chain);
    const Vec3 world = leaf->WorldPosition();
    EXPECT_EQ(world, c.expected) << world.x << ", " << world.y << ", " << world.z;

    const Vec3 target{-7.5f, 0.25f, 3};
    leaf->SetWorldPosition(target);
    EXPECT_EQ(leaf->WorldPosition(), target);
    // Going back to the expected world position has to restore the local position the case began
    // with. For "negative scale" the x axis gives (-2 - 1) / -1 = 3.
    leaf->SetWorldPosition(c.expected);
    EXPECT_EQ(leaf->LocalPosition(), c.chain.back().position);
  }
}

TEST(SceneObjectTest, SetWorldPositionKeepsTheLocalValueOfAnAxisScaledToZero) {
  TestEngine te;
  // The parent's y scale is 0, so no local y can bring the leaf to a world y of 100, and dividing
  // by the scale is impossible. The other axes are still solved: x is (3 - 1) / 2 = 1 and z is (2
  // - 1) / 1 = 1, while y stays 6.
  SceneObject* leaf = BuildChain(te, {{{1, 1, 1}, {2, 0, 1}}, {{5, 6, 7}, Vec3::One()}});
  leaf->SetWorldPosition({3, 100, 2});
  EXPECT_EQ(leaf->LocalPosition(), (Vec3{1, 6, 1}));
}

TEST(SceneObjectTest, ActiveInHierarchyNeedsEveryParentActive) {
  TestEngine te;
  SceneObject* root = te.GetScene().CreateObject("root");
  SceneObject* middle = te.GetScene().CreateObject("middle", root);
  SceneObject* leaf = te.GetScene().CreateObject("leaf", middle);

  // Only the root's own flag changes. The leaf's own flag stays true, yet both objects below the
  // root count as inactive.
  root->SetActive(false);
  EXPECT_TRUE(leaf->ActiveSelf());
  EXPECT_FALSE(leaf->ActiveInHierarchy());
  EXPECT_FALSE(middle->ActiveInHierarchy());

  root->SetActive(true);
  middle->SetActive(false);
  EXPECT_TRUE(root->ActiveInHierarchy());
  EXPECT_FALSE(leaf->ActiveInHierarchy());

  // The leaf's flag was not touched at any point, so it is active again as soon as everything
  // above it is.
  middle->SetActive(true);
  EXPECT_TRUE(leaf->ActiveInHierarchy());
}

TEST(SceneObjectTest, ChildAtFollowsAPathOfChildIndices) {
  TestEngine te;
  platform::Scene& scene = te.GetScene();
  SceneObject* root = scene.CreateObject("root");
  for (int i = 0; i < 3; ++i) scene.CreateObject("r" + std::to_string(i), root);
  for (int i = 0; i < 4; ++i) scene.CreateObject("r2." + std::to_string(i), root->Child(2));
  // This level is built through ChildAt itself, after "2/3" exists. A null result here would put
  // the new objects at the top level, and the "2/3/1" case would then fail.
  for (int i = 0; i < 2; ++i) scene.CreateObject("r2.3." + std::to_string(i), root->ChildAt("2/3"));

  struct PathCase {
    const char* path;
    const char* expected;  // nullptr: no such object
  };
  // Each name spells the path that leads to it. "3" and "2/4" are one past the last child,
  // "2/3/1/0" and "0/0/0" continue below an object without children, and "2/x", "2//1" and "-1"
  // hold steps that are not child indices.
  const PathCase cases[] = {
      {"2/3/1", "r2.3.1"},  {"0", "r0"},        {"2/0", "r2.0"},  {"3", nullptr},    {"2/4", nullptr},
      {"2/3/1/0", nullptr}, {"0/0/0", nullptr}, {"2/x", nullptr}, {"2//1", nullptr}, {"-1", nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    SceneObject* found = root->ChildAt(c.path);
    if (c.expected) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Name(), c.expected);
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
}

TEST(SceneObjectTest, FindLooksUpTopLevelObjectsByName) {
  TestEngine te;
  platform::Scene& scene = te.GetScene();
  SceneObject* first = scene.CreateObject("Board");
  // A second object with the same name shows that Find returns the one created first.
  scene.CreateObject("Board");
  scene.CreateObject("Panel", scene.CreateObject("Canvas"));
  scene.CreateTemplate("Piece");

  EXPECT_EQ(scene.Find("Board"), first);
  EXPECT_EQ(scene.Find("Panel"), nullptr) << "only top-level objects";
  EXPECT_EQ(scene.Find("Piece"), nullptr) << "templates are not part of the live scene";
  EXPECT_EQ(scene.Find("Missing"), nullptr);
}

class Tag : public platform::ComponentOf<Tag> {
 public:
  static constexpr std::string_view kTypeName = "TestTag";
  // The empty default lets a derived class be built without handing a name down; DerivedTag
  // assigns the name in its own constructor body.
  explicit Tag(std::string n = {}) : name(std::move(n)) {}
  std::string name;
};

// Naming Tag as the base makes a search for Tag find this type as well, while a search for
// DerivedTag passes over plain tags.
class DerivedTag : public platform::ComponentOf<DerivedTag, Tag> {
 public:
  static constexpr std::string_view kTypeName = "TestDerivedTag";
  explicit DerivedTag(std::string n) { name = std::move(n); }
};

// Shares no base with Tag, so it must stay out of the lists of tags although it sits on the same
// object as two of them.
class Other : public platform::ComponentOf<Other> {
 public:
  static constexpr std::string_view kTypeName = "TestOther";
};

// Turns found components into their names in the same order, so a failed comparison prints
// readable text and not addresses. T needs a public name, and the entries must not be null.
template <class T>
std::vector<std::string> Names(const std::vector<T*>& tags) {
  std::vector<std::string> names;
  for (const T* t : tags) names.push_back(t->name);
  return names;
}

TEST(SceneObjectTest, ComponentsInChildrenComeInTreeOrderAndSkipInactiveObjectsUnlessAsked) {
  TestEngine te;
  platform::Scene& scene = te.GetScene();
  // root(a, b)
  //   hidden [inactive] (c)
  //     deep (d)
  //   shown (e, derived f, other)
  //     leaf (g)
  SceneObject* root = scene.CreateObject("root");
  root->AddComponent<Tag>("a");
  root->AddComponent<Tag>("b");
  SceneObject* hidden = scene.CreateObject("hidden", root);
  hidden->AddComponent<Tag>("c");
  // This also takes "deep" out of the default search, although that object's own flag stays true.
  hidden->SetActive(false);
  scene.CreateObject("deep", hidden)->AddComponent<Tag>("d");
  SceneObject* shown = scene.CreateObject("shown", root);
  shown->AddComponent<Tag>("e");
  shown->AddComponent<DerivedTag>("f");
  auto* other = shown->AddComponent<Other>();
  scene.CreateObject("leaf", shown)->AddComponent<Tag>("g");

  using Expected = std::vector<std::string>;
  // An object's own components come first, in the order they were added, followed by those of each
  // child in turn. Without the flag, "c" and "d" are left out because "hidden" is inactive.
  EXPECT_EQ(Names(root->GetComponentsInChildren<Tag>()), (Expected{"a", "b", "e", "f", "g"}));
  EXPECT_EQ(Names(root->GetComponentsInChildren<Tag>(true)), (Expected{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(Names(root->GetComponentsInChildren<DerivedTag>()), (Expected{"f"}));
  EXPECT_EQ(root->GetComponentInChildren<Other>(), other);
  EXPECT_EQ(root->GetComponentInChildren<Tag>()->name, "a");
  // The inactive rule holds for the object the search starts from too, so its own "c" is not found
  // until inactive objects are asked for.
  EXPECT_EQ(hidden->GetComponentInChildren<Tag>(), nullptr);
  EXPECT_EQ(hidden->GetComponentInChildren<Tag>(true)->name, "c");
  EXPECT_EQ(Names(hidden->GetComponentsInChildren<Tag>(true)), (Expected{"c", "d"}));
}

TEST(SceneObjectTest, LoadNewSceneDestroysAllButPersistentObjectsAtTheEndOfTheFrame) {
  TestEngine te;
  platform::Scene& scene = te.GetScene();
  SceneObject* keeper = scene.CreateObject("keeper");
  // Only the parent is marked. Its child is expected to survive with it, without a mark of its
  // own.
  keeper->MarkPersistent();
  ObjectRef keeperChild = scene.CreateObject("keeper-child", keeper);
  ObjectRef level = scene.CreateObject("level");
  ObjectRef levelChild = scene.CreateObject("level-child", level.Get());
  auto* levelProbe = levelChild->AddComponent<test::Probe>();
  platform::Ref<test::Probe> levelProbeRef = levelProbe;
  SceneObject* tmpl = scene.CreateTemplate("piece");
  te.Step();

  scene.LoadNewScene();
  // Created while the old objects still exist, so what goes cannot simply be whatever unmarked
  // object is in the scene when the frame ends.
  ObjectRef next = scene.CreateObject("next-level");  // the new scene's content
  EXPECT_TRUE(level && levelChild) << "destruction waits for the end of the frame";
  te.Step();

  // The references report none once their targets are gone; plain pointers to the level's objects
  // would be left dangling here.
  EXPECT_TRUE(level.IsNone());
  EXPECT_TRUE(levelChild.IsNone());
  EXPECT_TRUE(levelProbeRef.IsNone());
  EXPECT_TRUE(keeperChild);
  EXPECT_TRUE(next) << "objects made after the call belong to the new scene";
  // The roots keep their creation order, and the surviving child is not counted because it is not
  // a root.
  ASSERT_EQ(scene.Roots().size(), 2u);
  EXPECT_EQ(scene.Roots()[0].get(), keeper);
  EXPECT_EQ(scene.Roots()[1].get(), next.Get());
  ASSERT_EQ(scene.Templates().size(), 1u);
  EXPECT_EQ(scene.Templates()[0].get(), tmpl);
}

}  // namespace
}  // namespace tarvix
