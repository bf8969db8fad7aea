/*
 * Passes input events on to the game while giving the game's records a copy of those a replay
 * needs. RecordTap follows one press from down to up and decides at the down whether the whole
 * press is kept. FilteredBackend wraps another backend and runs its polled events through a filter
 * before the engine gets them.
 */
#include "app/record_tap.h"

#include "app/game_host.h"
#include "app/pointer_reach.h"
#include "platform/widgets/camera.h"

namespace tarvix::app {

using platform::InputEvent;
using platform::InputEventType;
using record::ReplayEventKind;

InputEvent RecordTap::Pass(GameHost& host, InputEvent event) {
  record::RecordKeeper* records = host.Records();
  if (!records) return event;
  platform::Engine& engine = host.GetEngine();
  auto world = [&](ReplayEventKind kind) {
    const platform::Camera* camera = engine.MainCamera();
    if (!camera || !records->Recording()) return;
    const platform::Vec3 w = camera->ScreenToWorld(event.screen, engine.Screen());
    // The records return the position they kept, which may differ from the one passed in;
    // projecting it back to pixels makes the game act on that same point.
    const platform::Vec2 kept = records->WorldInput(kind, {w.x, w.y});
    event.screen = ScreenPointOf(engine, {kept.x, kept.y, 0.0f});
  };
  switch (event.type) {
    case InputEventType::PointerDown:
      if (pressed_) break;  // a second finger: the game ignores it
      pressed_ = true;
      // The interface takes a press over it whole; its button's click is what is kept.
      recorded_ = records->Recording() && InterfaceOver(engine, event.screen).empty();
      if (recorded_) world(ReplayEventKind::PointerDown);
      break;
    case InputEventType::PointerMove:
      if (pressed_ && recorded_) world(ReplayEventKind::PointerMove);
      break;
    case InputEventType::PointerUp:
      if (pressed_ && recorded_) world(ReplayEventKind::PointerUp);
      // Cleared for unrecorded presses too, or the next press would be taken for a second finger.
      pressed_ = recorded_ = false;
      break;
    case InputEventType::BackKey: records->WorldInput(ReplayEventKind::Back, {}); break;
    case InputEventType::AppPause: records->WorldInput(ReplayEventKind::Pause, {}); break;
    case InputEventType::AppResume: records->WorldInput(ReplayEventKind::Resume, {}); break;
    case InputEventType::Quit: break;
  }
  return event;
}

void FilteredBackend::PollEvents(std::vector<InputEvent>& out) {
  polled_.clear();
  inner_.PollEvents(polled_);
  for (const InputEvent& e : polled_) {
    if (std::optional<InputEvent> passed = filter_(e)) out.push_back(*passed);
  }
  // Injected events follow the polled ones and are handed out once.
  out.insert(out.end(), injected_.begin(), injected_.end());
  injected_.clear();
}

}  // namespace tarvix::app
