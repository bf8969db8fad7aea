// Pointer presses on the user interface, as EventSystem::uiHandler. A press on
// an image or a button is the interface's (the world below never sees it); a
// press that starts on a button clicks it when released over the same button.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/input.h"
#include "platform/widgets/ui.h"

namespace tarvix::platform {

class Engine;

class UiPointer {
 public:
  // Installs itself as the engine's interface handler; it must outlive the engine's use of it.
  void Install(Engine& engine);
  // Returns whether the interface takes the event.
  bool Handle(Engine& engine, const InputEvent& event);

 private:
  Ref<Button> pressed_;
};

}  // namespace tarvix::platform
