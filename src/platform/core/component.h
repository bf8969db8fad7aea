// Components: the behaviour attached to scene objects. The engine calls a
// component when it is created, on its first frame, every frame and on
// application pause. Each type names itself and can copy itself, which is how a
// template's components are carried into its instances.
#pragma once

#include <memory>
#include <string_view>

#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace tarvix::platform {

class Engine;
class SceneObject;

class Component {
 public:
  Component();
  // A copy is a new component: new handle, no owner, not yet created or started.
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual std::string_view TypeName() const = 0;
  virtual std::unique_ptr<Component> Clone() const = 0;

  // Called once when the component enters the live scene (added to a live object,
  // or its template was instantiated), before any first-frame call.
  virtual void OnCreate() {}
  // Called in the first frame in which the component is enabled on an active object.
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  // Called at the end of the frame in which the component or its object was destroyed.
  virtual void OnDestroy() {}

  SceneObject& Object() const;
  SceneObject* Owner() const { return owner_; }
  Engine& GetEngine() const;
  Handle GetHandle() const { return handle_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsActiveAndEnabled() const;
  bool IsStarted() const { return started_; }

  // Runs the routine at once up to its first wait; it ends when this component is destroyed.
  void StartRoutine(Routine routine);
  void StopAllRoutines();

 private:
  friend class SceneObject;
  friend class Scene;
  friend class Engine;

  SceneObject* owner_ = nullptr;
  Handle handle_{};
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
};

// Implements TypeName and Clone for a component type that declares
// `static constexpr std::string_view kTypeName`.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  std::string_view TypeName() const override { return Derived::kTypeName; }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace tarvix::platform
