/*
 * Searches the scene depth first, each object before its children, and stops at the first button
 * that accepts the click.
 */
#include "platform/widgets/key_shortcut.h"

#include <algorithm>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/widgets/ui.h"

namespace tarvix::platform {
namespace {

bool PressIn(const SceneObject& object, std::string_view key) {
  // An inactive object rules out everything below it too.
  if (!object.ActiveSelf()) return false;
  const auto* shortcut = object.GetComponent<KeyShortcut>();
  if (shortcut && shortcut->Enabled() &&
      std::find(shortcut->keys.begin(), shortcut->keys.end(), key) != shortcut->keys.end()) {
    // A refused click does not end the search, so several buttons can share a key and the first
    // one able to react takes it.
    if (Button* button = object.GetComponent<Button>(); button && button->Click()) return true;
  }
  for (std::size_t i = 0; i < object.ChildCount(); ++i) {
    if (PressIn(*object.Child(i), key)) return true;
  }
  return false;
}

}  // namespace

bool PressKeyShortcut(const Scene& scene, std::string_view key) {
  for (const auto& root : scene.Roots()) {
    if (PressIn(*root, key)) return true;
  }
  return false;
}

}  // namespace tarvix::platform
