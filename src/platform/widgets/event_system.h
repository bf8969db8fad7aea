// Routes pointer events: the user interface first (a handler the front end
// installs), then the pointer raycaster over 2D colliders. One pointer at a time.
#pragma once

#include <functional>

#include "platform/core/handle.h"
#include "platform/core/input.h"
#include "platform/widgets/pointer.h"

namespace tarvix::platform {

class Engine;

class EventSystem {
 public:
  explicit EventSystem(Engine& engine) : engine_(engine) {}

  void Deliver(const InputEvent& event);
  // The user interface gets each pointer-down first; returning true consumes the
  // whole press (its moves and its release).
  std::function<bool(const InputEvent&)> uiHandler;
  // The scene object hit at a screen point (topmost collider), or nullptr. A
  // press there goes to PressTargetOf (hit_box.h) of it.
  SceneObject* Raycast(Vec2 screen) const;
  bool Dragging() const { return dragging_; }

 private:
  Engine& engine_;
  ObjectRef pressTarget_;
  ObjectRef dragTarget_;
  PointerEventData data_{};
  bool pressed_ = false;
  bool pressedOnUi_ = false;
  bool dragging_ = false;
};

}  // namespace tarvix::platform
