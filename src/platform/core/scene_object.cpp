#include "platform/core/scene_object.h"

#include <cassert>
#include <charconv>

#include "platform/core/scene.h"
#include "platform/core/scene_host.h"

namespace tarvix::platform {

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), handle_(HandleTable::Add(this)) {}

SceneObject::~SceneObject() {
  // Components first, then children, so a component's destructor still sees its object.
  components_.clear();
  children_.clear();
  HandleTable::Remove(handle_);
}

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (!o->active_) return false;
  }
  return true;
}

SceneObject* SceneObject::Child(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

SceneObject* SceneObject::ChildAt(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty() && at) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
    if (ec != std::errc() || end != step.data() + step.size()) return nullptr;
    at = at->Child(index);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at);
}

const SceneObject& SceneObject::Root() const {
  const SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return *o;
}

bool SceneObject::IsTemplate() const { return Root().isTemplateRoot_; }

bool SceneObject::IsDestroyRequested() const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (o->destroyRequested_) return true;
  }
  return false;
}

void SceneObject::SetParent(SceneObject* parent) {
  if (parent == parent_) return;
  assert(parent != this && "An object cannot be its own parent.");
  const bool wasTemplate = IsTemplate();
  auto& from = scene_->SiblingsOf(parent_, wasTemplate);
  std::unique_ptr<SceneObject> self;
  for (auto it = from.begin(); it != from.end(); ++it) {
    if (it->get() == this) {
      self = std::move(*it);
      from.erase(it);
      break;
    }
  }
  assert(self && "Scene tree out of step: object not found among its siblings.");
  parent_ = parent;
  auto& to = scene_->SiblingsOf(parent, parent ? parent->IsTemplate() : wasTemplate && isTemplateRoot_);
  to.push_back(std::move(self));
}

Vec3 SceneObject::WorldScale() const {
  Vec3 s = localScale_;
  for (const SceneObject* p = parent_; p; p = p->parent_) s = s.Scaled(p->localScale_);
  return s;
}

Vec3 SceneObject::WorldPosition() const {
  if (!parent_) return localPosition_;
  return parent_->WorldPosition() + localPosition_.Scaled(parent_->WorldScale());
}

void SceneObject::SetWorldPosition(Vec3 p) {
  if (!parent_) {
    localPosition_ = p;
    return;
  }
  const Vec3 origin = parent_->WorldPosition();
  const Vec3 scale = parent_->WorldScale();
  // An axis scaled to zero cannot be inverted; its local value is kept.
  auto axis = [](float want, float from, float s, float keep) { return s != 0.0f ? (want - from) / s : keep; };
  localPosition_ = {axis(p.x, origin.x, scale.x, localPosition_.x), axis(p.y, origin.y, scale.y, localPosition_.y),
                    axis(p.z, origin.z, scale.z, localPosition_.z)};
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  assert(component && "AddComponent needs a component");
  Component* c = component.get();
  c->owner_ = this;
  components_.push_back(std::move(component));
  if (!IsTemplate()) scene_->Host().OnComponentEntered(*c);
  return c;
}

}  // namespace tarvix::platform
