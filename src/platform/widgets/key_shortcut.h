// Keyboard shortcuts for buttons: a key that does what a click on the button
// does. Put beside a Button; the key is named as SDL names it ("Escape", "P").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace tarvix::platform {

class Scene;

class KeyShortcut : public ComponentOf<KeyShortcut> {
 public:
  static constexpr std::string_view kTypeName = "KeyShortcut";
  std::vector<std::string> keys;
};

// Clicks the first button, in tree order, whose shortcut names the key, as a
// player would: only a button that is shown and can be pressed reacts.
// Whether one did.
bool PressKeyShortcut(const Scene& scene, std::string_view key);

}  // namespace tarvix::platform
