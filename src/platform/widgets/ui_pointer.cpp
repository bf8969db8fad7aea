/*
 * Turns pointer events into button clicks. A press lays out the interface afresh and remembers the
 * button it hit; the release repeats the layout and clicks only if it hits that same button.
 */
#include "platform/widgets/ui_pointer.h"

#include "platform/engine.h"
#include "platform/widgets/scene_layout.h"
#include "platform/widgets/event_system.h"

namespace tarvix::platform {

void UiPointer::Install(Engine& engine) {
  engine.Events().uiHandler = [this, &engine](const InputEvent& e) { return Handle(engine, e); };
}

bool UiPointer::Handle(Engine& engine, const InputEvent& event) {
  switch (event.type) {
    case InputEventType::PointerDown: {
      const std::vector<UiLayer> layers = LayOutUi(engine.GetScene(), engine.Canvases());
      const UiElement* hit = HitTest(layers, engine.Screen(), event.screen);
      if (!hit) return false;
      // May be null for a hit without a button: the press is still taken, but its release clicks
      // nothing.
      pressed_ = hit->button;
      return true;
    }
    case InputEventType::PointerUp: {
      Button* pressed = pressed_.Get();
      // Cleared before any return, so a second release without a new press clicks nothing.
      pressed_ = nullptr;
      if (!pressed) return true;
      const std::vector<UiLayer> layers = LayOutUi(engine.GetScene(), engine.Canvases());
      const UiElement* hit = HitTest(layers, engine.Screen(), event.screen);
      if (hit && hit->button == pressed) pressed->Click();
      return true;
    }
    default: return true;
  }
}

}  // namespace tarvix::platform
