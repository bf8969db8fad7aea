// The scene: owns the live object trees (top-level roots) and the detached
// template trees. Destruction is deferred to the end of the frame, walking a
// copy of the request list so that requests made during teardown are safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"

namespace tarvix::platform {

class Engine;
class SceneHost;

class Scene {
 public:
  explicit Scene(SceneHost& host) : host_(host) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& GetEngine() const;
  SceneHost& Host() const { return host_; }
  // The table every weak reference to this scene's objects and components goes through.
  HandleTable& Handles() { return handles_; }

  // A new live object, at the top level or under `parent`.
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  // A new detached template root. Template trees are never updated and their
  // components are never created or started; they are only copied.
  SceneObject* CreateTemplate(std::string name);

  // Instantiate: deep-copies a tree (a template or a live object) with its
  // components; references between objects of the tree are remapped to the copy.
  // At `worldPosition` (no rotation) under `parent` (nullptr: top level).
  SceneObject* Instantiate(const SceneObject& original, Vec3 worldPosition, SceneObject* parent);
  // Under `parent`, keeping the original's local position and scale.
  SceneObject* Instantiate(const SceneObject& original, SceneObject* parent);
  // At the top level, at the original's stored position.
  SceneObject* Instantiate(const SceneObject& original);

  // Marks for destruction at the end of the frame (phase 7).
  void Destroy(SceneObject* object);
  void Destroy(Component* component);

  // The first top-level live object with this name.
  SceneObject* Find(std::string_view name) const;
  // Destroys every top-level object that is not marked persistent (at the end of the frame).
  void LoadNewScene();
  // Marks every top-level object for destruction, persistent ones included: the
  // engine's teardown, through the same path as a frame's destruction.
  void DestroyAll();

  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots_; }
  const std::vector<std::unique_ptr<SceneObject>>& Templates() const { return templates_; }

  // Whether `a` comes before `b` in tree order (depth first, parents before
  // their children, children in order), over the live roots in order.
  bool ComesBefore(const SceneObject& a, const SceneObject& b) const;

  // Phase 7: carries out the destruction requests of this frame.
  void FlushDestroyed();
  // Destroys every template tree (used when the content that made them is released).
  void DestroyTemplate(SceneObject* templateRoot);

 private:
  friend class SceneObject;
  std::vector<std::unique_ptr<SceneObject>>& SiblingsOf(SceneObject* parent, bool isTemplate);
  SceneObject* InstantiateImpl(const SceneObject& original, SceneObject* parent);
  void Announce(SceneObject& root);

  SceneHost& host_;
  // Before the trees, so that it outlives every object and component in them.
  HandleTable handles_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::vector<std::unique_ptr<SceneObject>> templates_;
  std::vector<ObjectRef> pendingObjects_;
  std::vector<Ref<Component>> pendingComponents_;
};

}  // namespace tarvix::platform
