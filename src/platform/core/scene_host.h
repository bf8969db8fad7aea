// What the scene and its components need of the engine that runs them. Core
// sees the engine only through this, so it builds and is tested without it.
#pragma once

namespace tarvix::platform {

class Component;
class ComponentRegistry;
class Engine;
class RoutineScheduler;

class SceneHost {
 public:
  // The engine itself, for components that reach its services by name.
  virtual Engine& GetEngine() = 0;
  virtual RoutineScheduler& Routines() = 0;
  virtual ComponentRegistry& Registry() = 0;
  // A component entered the live scene: its creation call, and its place in the
  // frame's calls.
  virtual void OnComponentEntered(Component& component) = 0;
  // A component leaves the live scene at the end of a frame: its destruction call.
  virtual void OnComponentLeaving(Component& component) = 0;

 protected:
  ~SceneHost() = default;
};

}  // namespace tarvix::platform
