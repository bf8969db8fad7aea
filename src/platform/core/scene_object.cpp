#include "platform/core/scene_object.h"

#include <cassert>
#include <charconv>

#include "platform/core/scene.h"
#include "platform/core/scene_host.h"

namespace tarvix::platform {

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), handle_(scene.Handles().Add(this)) {}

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
  ++Component::activityStamp;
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

SceneObject::Placement SceneObject::WorldPlacement() const {
  // The chain from this object up to its root, read once. Scene trees are a few
  // levels deep; past 16 levels the rest is found from the parent.
  constexpr std::size_t kInline = 16;
  const SceneObject* chain[kInline];
  std::size_t depth = 0;
  for (const SceneObject* o = this; o && depth < kInline; o = o->parent_) chain[depth++] = o;
  if (depth == kInline && chain[kInline - 1]->parent_) {
    const Placement above = parent_->WorldPlacement();
    return {above.position + localPosition_.Scaled(above.scale), localScale_.Scaled(above.scale)};
  }
  // The products are taken in the same order as a walk that starts at each
  // object and multiplies its way up, so the figures are the same to the bit.
  auto scaleFrom = [&](std::size_t i) {
    Vec3 s = chain[i]->localScale_;
    for (std::size_t k = i + 1; k < depth; ++k) s = s.Scaled(chain[k]->localScale_);
    return s;
  };
  Vec3 position = chain[depth - 1]->localPosition_;
  for (std::size_t i = depth - 1; i-- > 0;) position = position + chain[i]->localPosition_.Scaled(scaleFrom(i + 1));
  return {position, scaleFrom(0)};
}

void SceneObject::SetWorldPosition(Vec3 p) {
  if (!parent_) {
    localPosition_ = p;
    return;
  }
  const Placement parent = parent_->WorldPlacement();
  const Vec3 origin = parent.position;
  const Vec3 scale = parent.scale;
  // An axis scaled to zero cannot be inverted; its local value is kept.
  auto axis = [](float want, float from, float s, float keep) { return s != 0.0f ? (want - from) / s : keep; };
  localPosition_ = {axis(p.x, origin.x, scale.x, localPosition_.x), axis(p.y, origin.y, scale.y, localPosition_.y),
                    axis(p.z, origin.z, scale.z, localPosition_.z)};
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  assert(component && "AddComponent needs a component");
  Component* c = component.get();
  c->owner_ = this;
  c->handle_ = HandleTable::Move(c->handle_, scene_->Handles());
  components_.push_back(std::move(component));
  if (!IsTemplate()) scene_->Host().OnComponentEntered(*c);
  return c;
}

}  // namespace tarvix::platform
