// Scene objects: a named node of the scene tree with an active flag, a local
// placement (position and scale, no rotation), ordered children and components.
// An object owns its children and its components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace tarvix::platform {

class Scene;

class SceneObject {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Handle GetHandle() const { return handle_; }
  Scene& GetScene() const { return *scene_; }

  bool ActiveSelf() const { return active_; }
  // Active itself and every parent active.
  bool ActiveInHierarchy() const;
  void SetActive(bool active) {
    if (active != active_) ++Component::activityStamp;
    active_ = active;
  }

  SceneObject* Parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(std::size_t index) const;
  // Child by index path from this object, "2/3/1"; nullptr when a step is missing.
  SceneObject* ChildAt(std::string_view path) const;
  // Moves this object under `parent` (nullptr: top level of its scene or template),
  // keeping its local placement.
  void SetParent(SceneObject* parent);
  // The root of this object's tree.
  const SceneObject& Root() const;

  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }
  // World placement follows the parents' positions and scales; both are found
  // in one walk up the tree.
  struct Placement {
    Vec3 position{};
    Vec3 scale = Vec3::One();
  };
  Placement WorldPlacement() const;
  Vec3 WorldPosition() const { return WorldPlacement().position; }
  void SetWorldPosition(Vec3 p);
  Vec3 WorldScale() const { return WorldPlacement().scale; }

  // True for an object of a detached template tree: it is never updated.
  bool IsTemplate() const;
  bool IsDestroyRequested() const;
  // The object (a top-level one) survives Scene::LoadNewScene.
  void MarkPersistent() { persistent_ = true; }
  bool IsPersistent() const { return persistent_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> component);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = ComponentCast<T>(c.get())) return t;
    }
    return nullptr;
  }
  // The first T in this subtree in tree order (this object first); only objects
  // active in the tree unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    T* found = nullptr;
    VisitSubtree(includeInactive, [&](const SceneObject& o) {
      if (!found) found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  // Every T in this subtree in tree order; only active objects unless includeInactive.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    VisitSubtree(includeInactive, [&](const SceneObject& o) {
      for (const auto& c : o.components_) {
        if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
      }
      return true;
    });
    return out;
  }

  // Depth-first pre-order walk; the visitor returns false to stop. Inactive
  // objects (and their subtrees) are skipped unless includeInactive.
  template <class F>
  bool VisitSubtree(bool includeInactive, F&& visit) const {
    if (!includeInactive && !active_) return true;
    if (!visit(*this)) return false;
    for (const auto& child : children_) {
      if (!child->VisitSubtree(includeInactive, visit)) return false;
    }
    return true;
  }

 private:
  friend class Scene;

  Scene* scene_;
  std::string name_;
  Handle handle_{};
  bool active_ = true;
  bool isTemplateRoot_ = false;
  bool destroyRequested_ = false;
  bool persistent_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{};
  Vec3 localScale_ = Vec3::One();
};

}  // namespace tarvix::platform
