#include "platform/widgets/ui.h"

namespace tarvix::platform {

bool Button::Click() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  // Copy: a listener may connect or clear listeners.
  auto listeners = listeners_;
  for (auto& listener : listeners) listener();
  return true;
}

}  // namespace tarvix::platform
