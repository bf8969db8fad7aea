// The engine: one scene, one clock, one random generator, one log, the input
// state, the routines and the assets, driven one frame at a time by RunFrame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core/assets.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine_services.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/scene.h"
#include "platform/core/scene_host.h"
#include "platform/core/time.h"

namespace tarvix::platform {

class Camera;
class EventSystem;
class HttpClient;
class Preferences;
class UiPointer;

enum class ScreenOrientation { Portrait, Landscape };

// One clip started on an audio source, as the game's sound history keeps it.
struct SoundStart {
  double time = 0.0;  // real time since launch
  const AudioClip* clip = nullptr;
  Ref<Component> source;
  bool oneShot = false;
};

class Engine final : public SceneHost {
 public:
  // The sound starts the history keeps; older ones are dropped and counted.
  static constexpr std::size_t kSoundHistoryCapacity = 1024;

  explicit Engine(Backend& backend);
  // Destroys every object through the frame's own destruction path, so every
  // component gets its OnDestroy, then ends what routines are left.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One frame, in this order: poll, deliver input, first-frame and every-frame
  // calls, timed routines, render, end-of-frame routines, destruction.
  void RunFrame();

  Scene& GetScene() { return *scene_; }
  Backend& GetBackend() { return backend_; }
  Time& GetTime() { return time_; }
  const Time& GetTime() const { return time_; }
  Log& GetLog() { return log_; }
  Random& GetRandom() { return random_; }
  Input& GetInput() { return input_; }
  Engine& GetEngine() override { return *this; }
  RoutineScheduler& Routines() override { return routines_; }
  AssetStore& Assets() { return assets_; }
  ComponentRegistry& Registry() override { return registry_; }
  EventSystem& Events() { return *events_; }

  // The first enabled camera on an active object.
  Camera* MainCamera() const;
  // Every live component of the kinds the pointer looks for, in creation order
  // (none destroyed for long): 2D colliders and user-interface canvases.
  const std::vector<Ref<Component>>& Colliders() const { return colliders_; }
  const std::vector<Ref<Component>>& Canvases() const { return canvases_; }
  ScreenSize Screen() const { return backend_.Screen(); }

  // The preference store and the persistent data folder; set by the host program.
  void SetPreferences(Preferences* preferences) { preferences_ = preferences; }
  Preferences& GetPreferences() const;
  void SetDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
  const std::string& DataFolder() const { return dataFolder_; }

  ScreenOrientation orientation = ScreenOrientation::Portrait;

  // Runs `action` in the next frame's input phase, after the backend's events:
  // how a host program makes a player's action happen at the right moment.
  void QueueInputAction(std::function<void()> action) { inputActions_.push_back(std::move(action)); }

  // The last kSoundHistoryCapacity sound starts, oldest first; an all-day
  // session stays in flat memory.
  void RecordSound(SoundStart sound);
  const std::deque<SoundStart>& SoundHistory() const { return sounds_; }
  // Sound starts dropped from the front of the history so far.
  std::uint64_t SoundsDropped() const { return soundsDropped_; }

  // The HTTP client the host program runs (polled in phase 1 through a frame
  // poller); nullptr when the host runs none.
  void SetHttp(HttpClient* http) { http_ = http; }
  HttpClient* Http() const { return http_; }

  // Work the host adds to phase 1, after the backend's events: network
  // completions, finished asynchronous loads. Run in the order added.
  void AddFramePoller(std::function<void()> poller) { pollers_.push_back(std::move(poller)); }

  // The services the parts of the program offer each other through this engine.
  EngineServices& Services() { return services_; }
  const EngineServices& Services() const { return services_; }

  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // Scene bookkeeping: a component entered the live scene or is leaving it.
  void OnComponentEntered(Component& component) override;
  void OnComponentLeaving(Component& component) override;

 private:
  void DeliverInput(const std::vector<InputEvent>& events);
  void RunStartCalls();
  void RunUpdateCalls();
  void DeliverPause(bool paused);

  Backend& backend_;
  Time time_;
  Log log_;
  Random random_;
  Input input_;
  ComponentRegistry registry_;
  AssetStore assets_;
  RoutineScheduler routines_{time_};
  // Before the scene: what the engine owns outlives every object's OnDestroy.
  EngineServices services_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<EventSystem> events_;
  std::unique_ptr<UiPointer> ui_;  // the user interface takes pointer presses first
  std::vector<Ref<Component>> live_;          // creation order
  std::vector<Ref<Component>> pendingStart_;
  // Created but disabled or inactive: tried again in a frame after something
  // was enabled, shown or moved (Component::activityStamp).
  std::vector<Ref<Component>> waitingStart_;
  std::uint64_t waitingCheckedAt_ = 0;
  std::vector<Ref<Component>> updaters_;      // the components of live_ whose type updates every frame
  std::vector<Ref<Component>> cameras_;       // the cameras among live_, in creation order
  std::vector<Ref<Component>> colliders_;
  std::vector<Ref<Component>> canvases_;
  std::vector<InputEvent> pendingEvents_;
  std::deque<SoundStart> sounds_;
  std::uint64_t soundsDropped_ = 0;
  std::vector<std::function<void()>> inputActions_;
  std::vector<std::function<void()>> pollers_;
  HttpClient* http_ = nullptr;
  Preferences* preferences_ = nullptr;
  std::string dataFolder_;
  double lastNow_ = 0.0;
  bool firstFrame_ = true;
  bool quitRequested_ = false;
  std::size_t deadInLive_ = 0;
};

}  // namespace tarvix::platform
