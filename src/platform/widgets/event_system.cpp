#include "platform/widgets/event_system.h"

#include "platform/engine.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/hit_box.h"
#include "platform/widgets/pointer.h"
#include "platform/widgets/sprite_renderer.h"

namespace tarvix::platform {
namespace {

template <class Handler>
SceneObject* FindHandlerUpwards(SceneObject* from) {
  for (SceneObject* o = from; o; o = o->Parent()) {
    for (const auto& c : o->Components()) {
      if (ComponentCast<Handler>(c.get()) && c->IsActiveAndEnabled()) return o;
    }
  }
  return nullptr;
}

template <class Handler, class F>
void Send(const ObjectRef& target, F&& call) {
  SceneObject* o = target.Get();
  if (!o || o->IsDestroyRequested()) return;
  // Copy the list: a handler may add components.
  std::vector<Ref<Component>> components;
  for (const auto& c : o->Components()) components.emplace_back(c.get());
  for (const auto& ref : components) {
    Component* c = ref.Get();
    if (!c || !c->IsActiveAndEnabled()) continue;
    if (auto* h = ComponentCast<Handler>(c)) call(*h);
  }
}

}  // namespace

SceneObject* EventSystem::Raycast(Vec2 screen) const {
  Camera* camera = engine_.MainCamera();
  if (!camera || !camera->Object().GetComponent<PointerRaycaster>()) return nullptr;
  const Vec3 w = camera->ScreenToWorld(screen, engine_.Screen());
  // The hit drawn on top wins: the highest sorting order, and of equal orders
  // the one later in tree order (drawn later). An object is hit through its
  // first collider only.
  SceneObject* best = nullptr;
  int bestOrder = 0;
  for (const auto& ref : engine_.Colliders()) {
    auto* collider = static_cast<BoxCollider2D*>(ref.Get());
    if (!collider || !collider->Enabled()) continue;
    SceneObject& o = collider->Object();
    if (o.GetComponent<BoxCollider2D>() != collider || !o.ActiveInHierarchy()) continue;
    // A hit box that stands in for nothing lets the press through.
    if (auto* box = ComponentCast<HitBox>(collider); box && !box->target.Get()) continue;
    if (!collider->WorldBounds().Contains({w.x, w.y})) continue;
    const auto* sprite = o.GetComponent<SpriteRenderer>();
    const int order = sprite ? sprite->sortingOrder : 0;
    if (!best || order > bestOrder || (order == bestOrder && engine_.GetScene().ComesBefore(*best, o))) {
      best = &o;
      bestOrder = order;
    }
  }
  return best;
}

void EventSystem::Deliver(const InputEvent& event) {
  switch (event.type) {
    case InputEventType::PointerDown: {
      if (pressed_) return;  // one pointer at a time
      pressed_ = true;
      dragging_ = false;
      data_.position = data_.pressPosition = event.screen;
      pressedOnUi_ = uiHandler && uiHandler(event);
      if (pressedOnUi_) return;
      SceneObject* hit = PressTargetOf(Raycast(event.screen));
      pressTarget_ = FindHandlerUpwards<PointerDownHandler>(hit);
      dragTarget_ = FindHandlerUpwards<DragHandler>(hit);
      Send<PointerDownHandler>(pressTarget_, [&](PointerDownHandler& h) { h.OnPointerDown(data_); });
      break;
    }
    case InputEventType::PointerMove: {
      data_.position = event.screen;
      if (!pressed_) return;
      if (pressedOnUi_) {
        if (uiHandler) uiHandler(event);
        return;
      }
      if (!dragTarget_) return;
      dragging_ = true;
      Send<DragHandler>(dragTarget_, [&](DragHandler& h) { h.OnDrag(data_); });
      break;
    }
    case InputEventType::PointerUp: {
      if (!pressed_) return;
      data_.position = event.screen;
      pressed_ = false;
      if (pressedOnUi_) {
        pressedOnUi_ = false;
        if (uiHandler) uiHandler(event);
        return;
      }
      Send<PointerUpHandler>(pressTarget_, [&](PointerUpHandler& h) { h.OnPointerUp(data_); });
      // The end of a drag comes in the same frame as the release that ends it.
      if (dragging_) Send<EndDragHandler>(dragTarget_, [&](EndDragHandler& h) { h.OnEndDrag(data_); });
      dragging_ = false;
      pressTarget_ = nullptr;
      dragTarget_ = nullptr;
      break;
    }
    default: break;
  }
}

}  // namespace tarvix::platform
