// Components: the behaviour attached to scene objects. The engine calls a
// component when it is created, on its first frame, every frame and on
// application pause. Each type names itself and can copy itself, which is how a
// template's components are carried into its instances.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/core/handle.h"
#include "platform/core/pointer_events.h"
#include "platform/core/routine.h"

namespace tarvix::platform {

class Engine;
class SceneObject;

// A component type's identity: a hash of its name, so that the host and every
// code module agree on it without sharing run-time type information.
using TypeId = std::uint64_t;
constexpr TypeId TypeIdOf(std::string_view name) {
  TypeId h = 14695981039346656037ull;  // FNV-1a
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}
// A type and the component type it derives from, up to the first one.
struct TypeChain {
  TypeId id = 0;
  const TypeChain* base = nullptr;
};

class Component {
 public:
  Component();
  // A copy is a new component: new handle, no owner, not yet created or started.
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual std::string_view TypeName() const = 0;
  virtual std::unique_ptr<Component> Clone() const = 0;
  // Whether the frame loop calls OnUpdate; fixed by the type (see ComponentOf).
  virtual bool UpdatesEveryFrame() const { return false; }

  // This component as the pointer event interface, or nullptr when its type does
  // not implement it.
  virtual void* AsInterface(EventInterface) { return nullptr; }

  // Whether this component is of the type with this id or derives from it.
  bool IsA(TypeId id) const {
    for (const TypeChain* t = typeChain_; t; t = t->base) {
      if (t->id == id) return true;
    }
    return false;
  }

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
  void SetEnabled(bool enabled) {
    if (enabled != enabled_) ++activityStamp;
    enabled_ = enabled;
  }
  // Advanced whenever a component is enabled or disabled, or an object is shown,
  // hidden or moved to another parent: while it stands still, no component has
  // become active or inactive in the tree. Defined in the engine library, not
  // inline: a code module would otherwise count changes made by its own code
  // in a copy the frame loop never reads.
  static std::uint64_t activityStamp;
  bool IsActiveAndEnabled() const;
  bool IsStarted() const { return started_; }

  // Runs the routine at once up to its first wait; it ends when this component is destroyed.
  void StartRoutine(Routine routine);
  void StopAllRoutines();

 protected:
  void SetTypeChain(const TypeChain* chain) { typeChain_ = chain; }

 private:
  friend class SceneObject;
  friend class Scene;
  friend class Engine;

  SceneObject* owner_ = nullptr;
  Handle handle_{};
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  const TypeChain* typeChain_ = nullptr;
};

namespace detail {
template <class C, class R>
C* DeclaringClass(R C::*);

// A type updates every frame when it says so (`static constexpr bool
// kEveryFrame`), or else when it declares OnUpdate itself.
template <class T>
constexpr bool UpdatesEveryFrame() {
  if constexpr (requires { T::kEveryFrame; }) {
    return T::kEveryFrame;
  } else if constexpr (requires { &T::OnUpdate; }) {
    return !std::is_same_v<decltype(DeclaringClass(&T::OnUpdate)), Component*>;
  } else {
    return false;
  }
}

template <class T>
constexpr const TypeChain* ChainOf() {
  if constexpr (requires { T::kTypeChain; }) {
    return &T::kTypeChain;
  } else {
    return nullptr;
  }
}
}  // namespace detail

// Implements TypeName and Clone for a component type that declares
// `static constexpr std::string_view kTypeName`.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  using ComponentSelf = Derived;
  static inline const TypeChain kTypeChain{TypeIdOf(Derived::kTypeName), detail::ChainOf<Base>()};

  ComponentOf() { this->SetTypeChain(&kTypeChain); }
  ComponentOf(const ComponentOf& other) : Base(other) { this->SetTypeChain(&kTypeChain); }

  std::string_view TypeName() const override { return Derived::kTypeName; }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  bool UpdatesEveryFrame() const override { return detail::UpdatesEveryFrame<Derived>(); }
  void* AsInterface(EventInterface which) override {
    Derived* self = static_cast<Derived*>(this);
    switch (which) {
      case EventInterface::PointerDown: return Implemented<PointerDownHandler>(self);
      case EventInterface::PointerUp: return Implemented<PointerUpHandler>(self);
      case EventInterface::Drag: return Implemented<DragHandler>(self);
      case EventInterface::EndDrag: return Implemented<EndDragHandler>(self);
    }
    return nullptr;
  }

 private:
  template <class I>
  static void* Implemented(Derived* self) {
    if constexpr (std::is_base_of_v<I, Derived>) {
      return static_cast<I*>(self);
    } else {
      return nullptr;
    }
  }
};

// The component as a T, or nullptr: by type id for component types made with
// ComponentOf, by the type's own answer for the pointer event interfaces, and
// by dynamic_cast only for any other class.
template <class T>
T* ComponentCast(Component* c) {
  if (!c) return nullptr;
  if constexpr (requires { requires std::is_same_v<typename T::ComponentSelf, T>; }) {
    return c->IsA(T::kTypeChain.id) ? static_cast<T*>(c) : nullptr;
  } else if constexpr (requires { T::kInterface; }) {
    return static_cast<T*>(c->AsInterface(T::kInterface));
  } else {
    return dynamic_cast<T*>(c);
  }
}

}  // namespace tarvix::platform
