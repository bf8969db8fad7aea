/*
 * Keeps the scene's object trees: makes live objects and templates, deep-copies trees, orders
 * objects and removes them. Copying builds the nodes, clones and remaps their components, attaches
 * the root and only then tells the host, so creation calls meet a complete tree. Removal has two
 * steps: Destroy only queues weak references, and FlushDestroyed tells the host and then erases
 * the owning pointers. Live roots, templates and both queues are the shared state.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <cassert>

#include "platform/core/component_registry.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene_host.h"

namespace tarvix::platform {

Engine& Scene::GetEngine() const { return host_.GetEngine(); }

// Makes no OnDestroy calls itself; the engine's destructor gets those by running DestroyAll and
// FlushDestroyed before it lets the scene go.
Scene::~Scene() {
  // Routines may refer to objects; end them before the trees go.
  host_.Routines().Clear();
  roots_.clear();
  templates_.clear();
}

// Finds the vector that owns an object. The flag matters only without a parent, since a child is
// owned by its parent in either kind of tree.
std::vector<std::unique_ptr<SceneObject>>& Scene::SiblingsOf(SceneObject* parent, bool isTemplate) {
  if (parent) return parent->children_;
  return isTemplate ? templates_ : roots_;
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject* raw = object.get();
  raw->parent_ = parent;
  SiblingsOf(parent, false).push_back(std::move(object));
  return raw;
}

SceneObject* Scene::CreateTemplate(std::string name) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name));
  // Only the root carries the flag; IsTemplate climbs to the root to read it, so children need no
  // mark.
  object->isTemplateRoot_ = true;
  SceneObject* raw = object.get();
  templates_.push_back(std::move(object));
  return raw;
}

namespace {

// Copies one node (placement and flags, no children or components) and records the pair.
std::unique_ptr<SceneObject> CopyNode(Scene& scene, const SceneObject& original, RemapTable& table) {
  // The template-root, persistent and destroy-requested flags keep their defaults, so a copy of a
  // template root counts as live.
  auto copy = std::make_unique<SceneObject>(scene, original.Name());
  copy->SetActive(original.ActiveSelf());
  copy->SetLocalPosition(original.LocalPosition());
  copy->SetLocalScale(original.LocalScale());
  table.objects[&original] = copy.get();
  return copy;
}

}  // namespace

SceneObject* Scene::InstantiateImpl(const SceneObject& original, SceneObject* parent) {
  assert((!parent || !parent->IsTemplate()) && "Instantiate places copies in the live scene only.");
  RemapTable table;
  std::vector<std::pair<const SceneObject*, SceneObject*>> pairs;

  // Build the object tree first, then the components, so that every reference
  // inside the tree has its copy before remapping.
  struct Builder {
    Scene& scene;
    RemapTable& table;
    std::vector<std::pair<const SceneObject*, SceneObject*>>& pairs;
    std::unique_ptr<SceneObject> Build(const SceneObject& from, SceneObject* parentCopy) {
      auto copy = CopyNode(scene, from, table);
      // The root copy can already look up to its parent, but the parent does not list it until the
      // whole tree is built. Copying an object under itself therefore does not meet the new copy
      // in this loop.
      copy->parent_ = parentCopy;
      pairs.emplace_back(&from, copy.get());
      for (std::size_t i = 0; i < from.ChildCount(); ++i) {
        copy->children_.push_back(Build(*from.Child(i), copy.get()));
      }
      return copy;
    }
  };
  Builder builder{*this, table, pairs};
  std::unique_ptr<SceneObject> root = builder.Build(original, parent);

  for (auto& [from, to] : pairs) {
    for (const auto& component : from->Components()) {
      // AddComponent is not used here, because it would notify the host at once, before references
      // are remapped.
      std::unique_ptr<Component> c = component->Clone();
      c->owner_ = to;
      c->handle_ = HandleTable::Move(c->handle_, Handles());
      table.components[component.get()] = c.get();
      to->components_.push_back(std::move(c));
    }
  }
  const ComponentRegistry& registry = host_.Registry();
  // A separate pass, because a component may refer to one on a later node, whose clone must
  // already be in the table.
  for (auto& [from, to] : pairs) {
    for (const auto& c : to->Components()) registry.Remap(*c, table);
  }

  SceneObject* raw = root.get();
  SiblingsOf(parent, false).push_back(std::move(root));
  Announce(*raw);
  return raw;
}

void Scene::Announce(SceneObject& root) {
  // Creation calls run once the whole tree exists, in tree order.
  root.VisitSubtree(true, [&](const SceneObject& o) {
    for (const auto& c : o.Components()) host_.OnComponentEntered(*c);
    return true;
  });
}

SceneObject* Scene::Instantiate(const SceneObject& original, Vec3 worldPosition, SceneObject* parent) {
  SceneObject* copy = InstantiateImpl(original, parent);
  // Creation calls have already run with the original's local position. The world position is
  // converted through the parent: with the parent at x 10 and scale 2, a wanted x of 16 is stored
  // as 3.
  copy->SetWorldPosition(worldPosition);
  return copy;
}

SceneObject* Scene::Instantiate(const SceneObject& original, SceneObject* parent) {
  return InstantiateImpl(original, parent);
}

SceneObject* Scene::Instantiate(const SceneObject& original) { return InstantiateImpl(original, nullptr); }

void Scene::Destroy(SceneObject* object) {
  // The flag keeps an object from being queued twice. Components have no such flag; a repeated
  // request finds its reference empty in FlushDestroyed.
  if (!object || object->destroyRequested_) return;
  assert(!object->IsTemplate() && "Use DestroyTemplate for template trees.");
  object->destroyRequested_ = true;
  pendingObjects_.push_back(object);
}

void Scene::Destroy(Component* component) {
  if (component) pendingComponents_.push_back(component);
}

SceneObject* Scene::Find(std::string_view name) const {
  for (const auto& root : roots_) {
    if (root->Name() == name && !root->destroyRequested_) return root.get();
  }
  return nullptr;
}

void Scene::LoadNewScene() {
  for (const auto& root : roots_) {
    if (!root->IsPersistent()) Destroy(root.get());
  }
}

namespace {

// Child indices from the root down, the root's own index among `roots` first.
std::vector<std::size_t> TreePath(const SceneObject& o, const std::vector<std::unique_ptr<SceneObject>>& roots) {
  std::vector<std::size_t> path;
  const SceneObject* at = &o;
  // Climbing yields the indices deepest first, hence the reverse below: the second child of the
  // third root gives 1, 2 and ends as {2, 1}.
  for (; at->Parent(); at = at->Parent()) {
    const SceneObject* parent = at->Parent();
    std::size_t i = 0;
    while (i < parent->ChildCount() && parent->Child(i) != at) ++i;
    path.push_back(i);
  }
  // For an object in a template tree no root matches, so r ends at roots.size() and the object
  // sorts after every live one.
  std::size_t r = 0;
  while (r < roots.size() && roots[r].get() != at) ++r;
  path.push_back(r);
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

// Paths compare lexicographically, so {0} precedes {0, 3}, which precedes {1}. An object does not
// come before itself.
bool Scene::ComesBefore(const SceneObject& a, const SceneObject& b) const {
  // A parent's path is a prefix of its children's, and so sorts first.
  return TreePath(a, roots_) < TreePath(b, roots_);
}

void Scene::DestroyAll() {
  for (const auto& root : roots_) Destroy(root.get());
}

void Scene::FlushDestroyed() {
  // Walk copies: OnDestroy handlers may request further destruction, handled in the next round.
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    std::vector<Ref<Component>> components;
    components.swap(pendingComponents_);
    for (const auto& ref : components) {
      Component* c = ref.Get();
      if (!c) continue;
      // The host is told while the component is still owned, so its OnDestroy can reach its object
      // and siblings.
      host_.OnComponentLeaving(*c);
      SceneObject* owner = c->owner_;
      auto& list = owner->components_;
      list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }), list.end());
    }
    std::vector<ObjectRef> objects;
    objects.swap(pendingObjects_);
    for (const auto& ref : objects) {
      SceneObject* o = ref.Get();
      if (!o) continue;  // already gone with a destroyed parent
      // Inactive nodes are included, as they were when creation was announced. The whole subtree
      // is told before any of it is erased.
      o->VisitSubtree(true, [&](const SceneObject& node) {
        for (const auto& c : node.Components()) host_.OnComponentLeaving(*c);
        return true;
      });
      auto& siblings = SiblingsOf(o->parent_, false);
      siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [o](const auto& p) { return p.get() == o; }),
                     siblings.end());
    }
  }
}

// Takes effect at once and makes no leaving calls, as template components were never announced to
// the host. A pointer that is not a template root matches nothing.
void Scene::DestroyTemplate(SceneObject* templateRoot) {
  if (!templateRoot) return;
  templates_.erase(std::remove_if(templates_.begin(), templates_.end(),
                                  [templateRoot](const auto& p) { return p.get() == templateRoot; }),
                   templates_.end());
}

}  // namespace tarvix::platform
