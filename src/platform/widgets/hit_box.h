// A hit area that stands in for another object. The pointer raycaster hits it
// like any 2D collider, but the press goes to its target (and from there up
// the tree), so a small thing can be given a generous place to be grabbed by
// without drawing anything or changing its own shape. A hit box whose target is
// none, or gone, is not hit at all: presses pass through it.
#pragma once

#include "platform/core/handle.h"
#include "platform/widgets/pointer.h"

namespace tarvix::platform {

class HitBox : public ComponentOf<HitBox, BoxCollider2D> {
 public:
  static constexpr std::string_view kTypeName = "HitBox";
  ObjectRef target;
};

// The object that a press on `hit` goes to: a hit box's target, or `hit` itself.
SceneObject* PressTargetOf(SceneObject* hit);

}  // namespace tarvix::platform
