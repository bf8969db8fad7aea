#include "platform/engine.h"

#include <algorithm>
#include <cassert>

#include "platform/widgets/camera.h"
#include "platform/widgets/event_system.h"
#include "platform/widgets/pointer.h"
#include "platform/widgets/ui.h"
#include "platform/widgets/ui_pointer.h"

namespace tarvix::platform {

Engine::Engine(Backend& backend)
    : backend_(backend), scene_(std::make_unique<Scene>(*this)), events_(std::make_unique<EventSystem>(*this)) {
  log_.SetClock([this] { return time_.realtimeSinceStartup; });
  // Every backend routes presses to the user interface first, then to the
  // pointer raycaster: what is seen on top is what is touched.
  ui_ = std::make_unique<UiPointer>();
  ui_->Install(*this);
  time_.realtimeSinceStartup = backend_.Now();
  lastNow_ = time_.realtimeSinceStartup;
}

Engine::~Engine() {
  scene_->DestroyAll();
  scene_->FlushDestroyed();
  routines_.Clear();
  scene_.reset();
}

void Engine::RecordSound(SoundStart sound) {
  if (sounds_.size() >= kSoundHistoryCapacity) {
    sounds_.pop_front();
    ++soundsDropped_;
  }
  sounds_.push_back(std::move(sound));
}

Preferences& Engine::GetPreferences() const {
  assert(preferences_ && "The host program sets the preference store (Engine::SetPreferences) before the game starts.");
  return *preferences_;
}

Camera* Engine::MainCamera() const {
  for (const auto& ref : cameras_) {
    auto* camera = static_cast<Camera*>(ref.Get());
    if (camera && camera->IsActiveAndEnabled()) return camera;
  }
  return nullptr;
}

void Engine::OnComponentEntered(Component& component) {
  if (component.created_) return;
  component.created_ = true;
  live_.emplace_back(&component);
  pendingStart_.emplace_back(&component);
  // Kept apart so that finding the main camera, on every pointer event and
  // frame, does not walk every component.
  if (component.IsA(Camera::kTypeChain.id)) cameras_.emplace_back(&component);
  if (component.IsA(BoxCollider2D::kTypeChain.id)) colliders_.emplace_back(&component);
  if (component.IsA(Canvas::kTypeChain.id)) canvases_.emplace_back(&component);
  // Only the types that declare an every-frame call are visited by it.
  if (component.UpdatesEveryFrame()) updaters_.emplace_back(&component);
  component.OnCreate();
}

void Engine::OnComponentLeaving(Component& component) {
  component.OnDestroy();
  routines_.StopAll(component);
  ++deadInLive_;
}

void Engine::RunFrame() {
  // 1. Poll the backend; advance the clocks.
  time_.inFrame = true;
  const double now = backend_.Now();
  time_.unscaledDeltaTime = firstFrame_ ? 0.0f : static_cast<float>(now - lastNow_);
  time_.deltaTime = time_.unscaledDeltaTime * time_.timeScale;
  time_.gameTime += time_.deltaTime;
  time_.realtimeSinceStartup = now;
  lastNow_ = now;
  firstFrame_ = false;
  input_.backKeyDown_ = false;
  pendingEvents_.clear();
  backend_.PollEvents(pendingEvents_);
  for (auto& poller : pollers_) poller();

  // 2. Pointer and key events: user interface first, then the pointer raycaster.
  DeliverInput(pendingEvents_);
  std::vector<std::function<void()>> actions;
  actions.swap(inputActions_);
  for (auto& action : actions) action();

  // 3. First-frame calls of components created since the last frame, then every-frame calls.
  RunStartCalls();
  RunUpdateCalls();

  // 4. Routines whose waits are over.
  routines_.ResumeTimed();

  // 5. Render.
  backend_.Present(*this);

  // 6. Routines waiting for the end of the frame.
  routines_.ResumeEndOfFrame();

  // 7. Destroy what was marked this frame. Last, because anything above may
  // expect an object it destroyed to exist until the frame is over.
  scene_->FlushDestroyed();
  if (deadInLive_ > 64 && deadInLive_ * 2 > live_.size()) {
    std::erase_if(live_, [](const Ref<Component>& r) { return r.IsNone(); });
    std::erase_if(cameras_, [](const Ref<Component>& r) { return r.IsNone(); });
    std::erase_if(updaters_, [](const Ref<Component>& r) { return r.IsNone(); });
    std::erase_if(colliders_, [](const Ref<Component>& r) { return r.IsNone(); });
    std::erase_if(canvases_, [](const Ref<Component>& r) { return r.IsNone(); });
    deadInLive_ = 0;
  }

  time_.inFrame = false;
  backend_.EndFrame(time_);
  ++time_.frameCount;
}

void Engine::DeliverInput(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    switch (e.type) {
      case InputEventType::PointerDown:
      case InputEventType::PointerMove:
      case InputEventType::PointerUp:
        input_.pointer_ = e.screen;
        if (e.type == InputEventType::PointerDown) input_.held_ = true;
        if (e.type == InputEventType::PointerUp) input_.held_ = false;
        events_->Deliver(e);
        break;
      case InputEventType::BackKey: input_.backKeyDown_ = true; break;
      case InputEventType::AppPause: DeliverPause(true); break;
      case InputEventType::AppResume: DeliverPause(false); break;
      case InputEventType::Quit: quitRequested_ = true; break;
    }
  }
}

void Engine::DeliverPause(bool paused) {
  std::vector<Ref<Component>> snapshot = live_;
  for (const auto& ref : snapshot) {
    Component* c = ref.Get();
    if (c && c->IsActiveAndEnabled()) c->OnApplicationPause(paused);
  }
}

void Engine::RunStartCalls() {
  // Components created by a first-frame call start in this same pass; those
  // that are disabled or inactive wait for a frame in which they are not. The
  // waiting ones come first, as they were created first; they are looked at
  // again only when activity changed since they were last looked at.
  if (!waitingStart_.empty() && waitingCheckedAt_ != Component::activityStamp) {
    waitingStart_.insert(waitingStart_.end(), pendingStart_.begin(), pendingStart_.end());
    pendingStart_.swap(waitingStart_);
    waitingStart_.clear();
  }
  waitingCheckedAt_ = Component::activityStamp;
  std::vector<Ref<Component>> stillWaiting;
  for (std::size_t guard = 0; !pendingStart_.empty() && guard < 64; ++guard) {
    std::vector<Ref<Component>> batch;
    batch.swap(pendingStart_);
    for (const auto& ref : batch) {
      Component* c = ref.Get();
      if (!c) continue;
      if (!c->IsActiveAndEnabled()) {
        stillWaiting.push_back(ref);
        continue;
      }
      c->started_ = true;
      c->OnStart();
    }
  }
  // Any made by a 64th round of first-frame calls stay pending for the next frame.
  if (waitingStart_.empty()) {
    waitingStart_.swap(stillWaiting);
  } else {
    // Not looked at this frame: they stay in front.
    waitingStart_.insert(waitingStart_.end(), stillWaiting.begin(), stillWaiting.end());
  }
}

void Engine::RunUpdateCalls() {
  const std::size_t count = updaters_.size();  // components made during updates start next frame
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = updaters_[i].Get();
    if (c && c->started_ && c->IsActiveAndEnabled()) c->OnUpdate();
  }
}

}  // namespace tarvix::platform
