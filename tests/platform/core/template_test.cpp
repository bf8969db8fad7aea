// Templates: detached trees that are only copied, and the copies made from them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../test_engine.h"
#include "platform/core/component_registry.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::Component;
using platform::ObjectRef;
using platform::Ref;
using platform::RemapTable;
using platform::SceneObject;
using platform::Vec3;
using test::Probe;
using test::TestEngine;

// Checks that Instantiate copies objects, components and placement, and that reference fields with
// a remap function are turned towards the new copy. A template is filled like a live tree, with
// AddComponent and with CreateObject given the template as parent, but its components receive no
// calls. Linker and RegisterLinker supply a component type with reference fields, and it has to be
// registered before the copies that depend on it are made. The counters in Probe and the value
// Linker stores in OnCreate show when a call came, not only that it came.
class Tag : public platform::ComponentOf<Tag> {
 public:
  static constexpr std::string_view kTypeName = "TestTemplateTag";
  std::string name;
};

// Holds references into the scene; registered with remap functions for `target` and `probe`.
class Linker : public platform::ComponentOf<Linker> {
 public:
  static constexpr std::string_view kTypeName = "TestLinker";
  ObjectRef target;
  Ref<Probe> probe;
  ObjectRef unmapped;  // registered without a remap: copied as it is
  // Kept apart from target so that a check made later can still tell whether the remap ran before
  // OnCreate or after it.
  ObjectRef targetAtCreation;

  // A live copy overwrites the field here, so whatever value it held before that does not matter.
  void OnCreate() override { targetAtCreation = target; }
};

// Registers a factory for empty Linkers and one field entry per reference. Two entries carry a
// function that redirects the reference inside a copy; the third has none and so shows what
// happens by default.
void RegisterLinker(platform::ComponentRegistry& registry) {
  // This has to be a reference: fields added to a copy of the type would not reach the registry.
  platform::ComponentType& type =
      registry.Register(std::string(Linker::kTypeName), [] { return std::make_unique<Linker>(); });
  type.fields.push_back({"target", nullptr, [](Component& c, const RemapTable& table) {
                           // The cast holds because this function is registered with the Linker
                           // type alone.
                           auto& link = static_cast<Linker&>(c);
                           // The copy starts out pointing at the original's target. The table
                           // leads from each original object to its copy, so a target inside the
                           // copied tree is found and replaced, and one outside it is not found
                           // and stays.
                           if (auto it = table.objects.find(link.target.Get()); it != table.objects.end()) {
                             link.target = it->second;
                           }
                         }});
  type.fields.push_back({"probe", nullptr, [](Component& c, const RemapTable& table) {
                           auto& link = static_cast<Linker&>(c);
                           if (auto it = table.components.find(link.probe.Get()); it != table.components.end()) {
                             // Components have a table of their own, whose values are of the base
                             // type. The cast back relies on a copy having the same type as its
                             // original.
                             link.probe = static_cast<Probe*>(it->second);
                           }
                         }});
  type.fields.push_back({"unmapped", nullptr, nullptr});
}

struct TemplateTest : ::testing::Test {
  TestEngine te;
  // Initialised from te, so te must stay declared before it.
  platform::Scene& scene = te.GetScene();
};

TEST_F(TemplateTest, TemplateComponentsGetNoCallsButTheirCopiesDo) {
  SceneObject* tmpl = scene.CreateTemplate("piece");
  auto* rootProbe = tmpl->AddComponent<Probe>();
  // A child created under a template becomes part of the template, as the next check shows, so its
  // probe must stay uncalled too.
  auto* childProbe = scene.CreateObject("cell", tmpl)->AddComponent<Probe>();
  EXPECT_TRUE(tmpl->Child(0)->IsTemplate());
  te.Step(3);

  SceneObject* instance = scene.Instantiate(*tmpl);
  EXPECT_FALSE(instance->IsTemplate());
  auto* copyProbe = instance->GetComponent<Probe>();
  auto* copyChildProbe = instance->Child(0)->GetComponent<Probe>();
  ASSERT_NE(copyProbe, rootProbe);
  ASSERT_NE(copyChildProbe, childProbe);
  // No frame has run since Instantiate, so the creation call was made inside it. Start and update
  // calls come with the frames that follow.
  EXPECT_EQ(copyProbe->created, 1) << "a copy is created as it is made";
  EXPECT_EQ(copyChildProbe->created, 1);
  te.Step(2);

  // The counters only count calls, so a sum of 0 means that none of the three kinds reached the
  // template.
  for (const Probe* p : {rootProbe, childProbe}) {
    EXPECT_EQ(p->created + p->started + p->updates, 0);
  }
  for (const Probe* p : {copyProbe, copyChildProbe}) {
    EXPECT_EQ(p->started, 1);
    // Two steps give two updates, so a component is both started and updated in its first frame.
    EXPECT_EQ(p->updates, 2);
  }
}

TEST_F(TemplateTest, WhatIsAddedToATemplateLaterReachesOnlyLaterCopies) {
  SceneObject* tmpl = scene.CreateTemplate("piece");
  SceneObject* earlier = scene.Instantiate(*tmpl);
  // Changed between the two copies: a copy takes what the template holds at that moment and keeps
  // no link to it.
  tmpl->AddComponent<Tag>();
  scene.CreateObject("cell", tmpl);
  SceneObject* later = scene.Instantiate(*tmpl);

  EXPECT_EQ(earlier->GetComponent<Tag>(), nullptr);
  EXPECT_EQ(earlier->ChildCount(), 0u);
  EXPECT_NE(later->GetComponent<Tag>(), nullptr);
  EXPECT_EQ(later->ChildCount(), 1u);
}

TEST_F(TemplateTest, InstantiatePlacesTheCopy) {
  SceneObject* tmpl = scene.CreateTemplate("piece");
  tmpl->SetLocalPosition({7, 7, 7});
  tmpl->SetLocalScale({2, 2, 2});
  scene.CreateObject("cell", tmpl)->SetLocalPosition({1, 0, 0});
  SceneObject* parent = scene.CreateObject("board");
  parent->SetLocalPosition({2, 3, 0});
  parent->SetLocalScale({0.5f, 0.5f, 0.5f});

  struct Case {
    const char* name;
    // The copy is made inside the loop and not while the table is built. Otherwise the later
    // copies would already be there, and the check for the last child or last root would fail for
    // the earlier ones.
    std::function<SceneObject*()> make;
    SceneObject* parent;
    Vec3 world;
    Vec3 cellWorld;  // the copied child, placed through the copy's scale
  };
  // The cell sits at local x = 1 below the copy's scale of 2. Under the parent the combined scale
  // is 0.5 * 2 = 1, which moves it from 4 to 5; at the top level the scale is 2, which moves it
  // from 4 to 6. Keeping the local (7, 7, 7) under the parent gives (2 + 3.5, 3 + 3.5, 0 + 3.5).
  const Case cases[] = {
      {"at a world position under a parent",
       [&] {
         // The given position is a world position, so the parent's placement is undone: the copy's
         // local position becomes (4, 2, 2).
         return scene.Instantiate(*tmpl, Vec3{4, 4, 1}, parent);
       },
       parent,
       {4, 4, 1},
       {5, 4, 1}},
      {"at a world position at the top level",
       [&] {
         return scene.Instantiate(*tmpl, Vec3{4, 4, 1}, nullptr);
       },
       nullptr,
       {4, 4, 1},
       {6, 4, 1}},
      {"keeping the local placement under a parent",
       [&] { return scene.Instantiate(*tmpl, parent); },
       parent,
       {5.5f, 6.5f, 3.5f},
       {6.5f, 6.5f, 3.5f}},
      {"at the top level", [&] { return scene.Instantiate(*tmpl); }, nullptr, {7, 7, 7}, {9, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject* copy = c.make();
    EXPECT_EQ(copy->Parent(), c.parent);
    if (c.parent) {
      EXPECT_EQ(c.parent->Child(c.parent->ChildCount() - 1), copy);
    } else {
      EXPECT_EQ(scene.Roots().back().get(), copy);
    }
    // The local scale is copied as it is, even where the parent's scale makes the copy look
    // smaller.
    EXPECT_EQ(copy->LocalScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(copy->WorldPosition(), c.world);
    ASSERT_EQ(copy->ChildCount(), 1u);
    EXPECT_EQ(copy->Child(0)->WorldPosition(), c.cellWorld);
  }
}

TEST_F(TemplateTest, RegisteredReferencesPointIntoTheNewCopy) {
  RegisterLinker(te.engine.Registry());
  SceneObject* outside = scene.CreateObject("board");
  SceneObject* tmpl = scene.CreateTemplate("piece");
  auto* rootProbe = tmpl->AddComponent<Probe>();
  SceneObject* first = scene.CreateObject("a", tmpl);
  // The inner call runs first, so "b" becomes child 1 after "a" and "b0" its first child; the
  // checks reach it as "1/0".
  SceneObject* deep = scene.CreateObject("b0", scene.CreateObject("b", tmpl));
  auto* deepLink = deep->AddComponent<Linker>();
  deepLink->target = first;
  deepLink->probe = rootProbe;
  // Has the same target as the mapped field, so the two differ after copying only through the
  // remap function.
  deepLink->unmapped = first;
  auto* rootLink = tmpl->AddComponent<Linker>();
  rootLink->target = tmpl;
  auto* outwardLink = first->AddComponent<Linker>();
  outwardLink->target = outside;

  SceneObject* copy = scene.Instantiate(*tmpl);
  // The first copy's links already point into that copy, so this works only if the table is built
  // from the tree being copied, not from the template.
  SceneObject* copyOfCopy = scene.Instantiate(*copy);  // live trees copy the same way
  for (SceneObject* instance : {copy, copyOfCopy}) {
    SCOPED_TRACE(instance == copy ? "copy of the template" : "copy of a copy");
    const auto* link = instance->ChildAt("1/0")->GetComponent<Linker>();
    EXPECT_EQ(link->target.Get(), instance->Child(0));
    EXPECT_EQ(link->targetAtCreation.Get(), instance->Child(0)) << "references are remapped before creation calls";
    EXPECT_EQ(link->probe.Get(), instance->GetComponent<Probe>());
    EXPECT_EQ(link->unmapped.Get(), first) << "a field without a remap is copied as it is";
    EXPECT_EQ(instance->GetComponent<Linker>()->target.Get(), instance);
    EXPECT_EQ(instance->Child(0)->GetComponent<Linker>()->target.Get(), outside)
        << "references out of the tree are kept";
  }
  EXPECT_EQ(deepLink->target.Get(), first) << "the template keeps its own references";
  EXPECT_EQ(deepLink->probe.Get(), rootProbe);
  EXPECT_EQ(rootLink->target.Get(), tmpl);
}

TEST_F(TemplateTest, CopiesAreIndependentOfTheTemplateAndOfEachOther) {
  SceneObject* tmpl = scene.CreateTemplate("piece");
  tmpl->AddComponent<Tag>()->name = "original";
  SceneObject* cell = scene.CreateObject("cell", tmpl);
  cell->SetLocalPosition({1, 2, 0});
  scene.CreateObject("hidden", tmpl)->SetActive(false);

  SceneObject* first = scene.Instantiate(*tmpl);
  EXPECT_EQ(first->Child(0)->Name(), "cell");
  EXPECT_EQ(first->Child(0)->LocalPosition(), (Vec3{1, 2, 0}));
  EXPECT_FALSE(first->Child(1)->ActiveSelf());

  first->GetComponent<Tag>()->name = "changed";
  first->Child(0)->SetLocalPosition({9, 9, 9});
  first->Child(0)->SetName("renamed");
  first->Child(1)->SetActive(true);
  // The changed copy is removed completely, with a frame run to its end, so that neither its
  // changes nor its destruction can reach the template unnoticed.
  scene.Destroy(first);
  te.Step();

  SceneObject* second = scene.Instantiate(*tmpl);
  // Reading the template and the later copy with the same checks shows both that the template was
  // left alone and that it still produces the original content.
  for (const SceneObject* o : {static_cast<const SceneObject*>(tmpl), static_cast<const SceneObject*>(second)}) {
    SCOPED_TRACE(o == tmpl ? "template" : "later copy");
    EXPECT_EQ(o->GetComponent<Tag>()->name, "original");
    EXPECT_EQ(o->Child(0)->Name(), "cell");
    EXPECT_EQ(o->Child(0)->LocalPosition(), (Vec3{1, 2, 0}));
    EXPECT_FALSE(o->Child(1)->ActiveSelf());
  }

  // The other direction: a change to the template must not show in a copy that already exists.
  tmpl->GetComponent<Tag>()->name = "template changed";
  EXPECT_EQ(second->GetComponent<Tag>()->name, "original");
  EXPECT_NE(second->GetComponent<Tag>(), tmpl->GetComponent<Tag>());
}

}  // namespace
}  // namespace tarvix
