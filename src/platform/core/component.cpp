/*
 * Ties a component's life to its handle and reaches the engine and the routine scheduler through
 * the owning object's scene and host. Object, GetEngine and StartRoutine therefore need an
 * attached component, while IsActiveAndEnabled and StopAllRoutines also accept one without an
 * owner.
 */
#include "platform/core/component.h"

#include <cassert>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene_host.h"

namespace tarvix::platform {

std::uint64_t Component::activityStamp = 0;

// Made in the loose table; added to an object, it moves to that scene's.
Component::Component() : handle_(HandleTable::Loose().Add(this)) {}

// Of the base's state only the enabled flag is copied; the type chain is set again by
// ComponentOf's copy constructor.
Component::Component(const Component& other) : handle_(HandleTable::Loose().Add(this)), enabled_(other.enabled_) {}

Component::~Component() { HandleTable::Remove(handle_); }

SceneObject& Component::Object() const {
  assert(owner_ && "This component is not attached to a scene object; add it with SceneObject::AddComponent.");
  return *owner_;
}

Engine& Component::GetEngine() const { return Object().GetScene().Host().GetEngine(); }

bool Component::IsActiveAndEnabled() const { return enabled_ && owner_ && owner_->ActiveInHierarchy(); }

void Component::StartRoutine(Routine routine) { Object().GetScene().Host().Routines().Start(*this, std::move(routine)); }

void Component::StopAllRoutines() {
  if (owner_) owner_->GetScene().Host().Routines().StopAll(*this);
}

}  // namespace tarvix::platform
