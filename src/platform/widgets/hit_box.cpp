#include "platform/widgets/hit_box.h"

#include "platform/core/scene_object.h"

namespace tarvix::platform {

SceneObject* PressTargetOf(SceneObject* hit) {
  if (!hit) return nullptr;
  // An object is hit through its first collider only; that one decides.
  if (auto* box = ComponentCast<HitBox>(hit->GetComponent<BoxCollider2D>())) return box->target.Get();
  return hit;
}

}  // namespace tarvix::platform
