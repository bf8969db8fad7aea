/*
 * Ties the ad and analytics clients to the game through hooks that look up one host component per
 * engine, found by its object's name in the scene. Asking for ads or adding a tracker creates and
 * builds the host on demand, while the shared-analytics hook and the state dump only look for an
 * existing one. Once built, the host drives the transport and both clients from its frame update
 * and keeps the home screen's switch in step with the opt-out.
 */
#include "services/services.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/storage/preferences.h"

namespace tarvix::services {

// Defined with the network client the host runs; nullptr when there is none.
std::unique_ptr<Transport> MakeTransport(platform::Engine& engine);

namespace {

ServiceSettings& Settings() {
  static ServiceSettings settings;
  return settings;
}

constexpr const char* kQueueFile = "analytics_queue.json";

}  // namespace

// Build reads these settings once, so a second call does not alter a host that is already built.
void InstallServices(ServiceSettings settings) {
  Settings() = std::move(settings);
  platform_ext::ServiceHooks& hooks = platform_ext::Hooks();
  hooks.mobileAds = [](platform::Engine& engine) -> platform_ext::MobileAds* { return &ServiceHost::For(engine).Ads(); };
  hooks.addAnalyticsTracker = [](platform::SceneObject& object) -> platform_ext::AnalyticsTracker* {
    ServiceHost::For(object.GetScene().GetEngine());  // the stored opt-out and the switch, from the start
    return object.AddComponent<AnalyticsTrackerComponent>();
  };
  hooks.sharedAnalytics = [](platform::Engine& engine) -> platform_ext::AnalyticsClient* {
    ServiceHost* host = ServiceHost::Find(engine);
    // Null until a tracker's OnStart has configured the client, so callers must expect no client
    // early on.
    return host && host->Analytics().Configured() ? &host->Analytics() : nullptr;
  };
}

// Passes on only the base: a copy has no clients, which OnUpdate checks for, and its own alive_
// token, so the token's lifetime stays that of one host.
ServiceHost::ServiceHost(const ServiceHost& other) : ComponentOf<ServiceHost>(other) {}

ServiceHost::~ServiceHost() { *alive_ = false; }

ServiceHost* ServiceHost::Find(platform::Engine& engine) {
  platform::SceneObject* object = engine.GetScene().Find(kObjectName);
  return object ? object->GetComponent<ServiceHost>() : nullptr;
}

ServiceHost& ServiceHost::For(platform::Engine& engine) {
  if (ServiceHost* host = Find(engine)) return *host;
  platform::SceneObject* object = engine.GetScene().CreateObject(kObjectName);
  object->MarkPersistent();
  auto* host = object->AddComponent<ServiceHost>();
  // Built before anyone gets the reference, because Ads() and Analytics() dereference their
  // pointers unchecked.
  host->Build();
  return *host;
}

void ServiceHost::Build() {
  platform::Engine& engine = GetEngine();
  const ServiceSettings& settings = Settings();
  // Comes first because both clients are handed this raw pointer; it may be null.
  transport_ = MakeTransport(engine);
  ads_ = std::make_unique<TestAdClient>(engine, settings.adEndpoint, transport_.get());
  AnalyticsClock clock;
  clock.realSeconds = [&engine] { return engine.GetTime().realtimeSinceStartup; };
  // Wall time still compares after a restart, whereas seconds since startup begin again with each
  // run.
  clock.wallMillis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  platform::Log& log = engine.GetLog();
  analytics_ = std::make_unique<AnalyticsService>(engine.GetPreferences(),
                                                  std::filesystem::path(engine.DataFolder()) / kQueueFile,
                                                  settings.analyticsEndpoint, transport_.get(), std::move(clock),
                                                  [&log](const std::string& line) { log.Info(line); });
  // With no value given, nothing is overridden here. Applied before WireSwitch so that the switch
  // is first drawn with the final choice.
  if (settings.analytics) analytics_->SetOptedOut(!*settings.analytics);
  WireSwitch();
}

TestAdClient& ServiceHost::Ads() { return *ads_; }
AnalyticsService& ServiceHost::Analytics() { return *analytics_; }

void ServiceHost::OnUpdate() {
  if (!ads_) return;
  // Answers are delivered first, so a video description that arrives now is already in place when
  // the ad client updates.
  if (transport_) transport_->Poll();
  ads_->Update();
  analytics_->Poll();
  // The home screen may not exist yet when the host is built, so the search repeats each frame
  // until a button is held.
  if (!switch_.Get()) WireSwitch();
}

// The home screen's settings switch: the player's opt-out, shown as on or off.
void ServiceHost::WireSwitch() {
  Tarvix* game = Tarvix::instance.Get();
  platform::SceneObject* home = game ? game->homeScreen.Get() : nullptr;
  if (!home) return;
  for (std::size_t i = 0; i < home->ChildCount(); ++i) {
    platform::SceneObject* child = home->Child(i);
    // Only direct children count, and one with the right name but no Button is passed over.
    platform::Button* button = child->Name() == kSwitchName ? child->GetComponent<platform::Button>() : nullptr;
    if (!button) continue;
    // Set before ShowSwitch, which draws nothing without it.
    switch_ = button;
    // The button may outlive the host; the expired token stops the listener before it touches a
    // dangling this.
    std::weak_ptr<bool> alive = alive_;
    button->AddListener([this, alive] {
      if (alive.expired()) return;
      analytics_->SetOptedOut(!analytics_->AnalyticsDisabled());
      ShowSwitch();
    });
    ShowSwitch();
    return;
  }
}

void ServiceHost::ShowSwitch() {
  platform::Button* button = switch_.Get();
  if (!button) return;
  const bool on = !analytics_->AnalyticsDisabled();
  platform::SceneObject& row = button->Object();
  if (auto* label = row.GetComponentInChildren<platform::TextLabel>(true)) {
    label->text = on ? "Share stats: on" : "Share stats: off";
  }
  // The switch itself: a lit track with the knob at its right end, or a grey one with the knob at its left.
  platform::SceneObject* track = nullptr;
  platform::SceneObject* knob = nullptr;
  for (std::size_t i = 0; i < row.ChildCount(); ++i) {
    if (row.Child(i)->Name() == "Track") track = row.Child(i);
    if (row.Child(i)->Name() == "Knob") knob = row.Child(i);
  }
  auto* trackImage = track ? track->GetComponent<platform::Image>() : nullptr;
  const auto* trackRect = track ? track->GetComponent<platform::UiRect>() : nullptr;
  // The label is already updated by now, so a row lacking these parts still shows its state as
  // text.
  if (!trackImage || !trackRect || !knob) return;
  trackImage->colour = on ? 0x22c55effu : 0x475569ffu;
  // Distance from the track's centre to the centre of a knob as wide as the track is high, resting
  // at one end: a 64 by 32 track gives 16, so the knob sits at +16 or -16.
  const float travel = (trackRect->size.x - trackRect->size.y) / 2.0f;
  const platform::Vec3 centre = track->LocalPosition();
  knob->SetLocalPosition({centre.x + (on ? travel : -travel), centre.y, centre.z});
}

// The setters only store their values, so both must be called before the start to reach the shared
// client.
void AnalyticsTrackerComponent::OnStart() {
  ServiceHost::For(GetEngine()).Analytics().Configure(trackingId_, appName_);
}

void DumpServices(nlohmann::json& state, platform::Engine& engine, const Tarvix* game) {
  // Find rather than For, so taking a dump never creates a host; without one the entries fall back
  // to "not initialised", zero and false.
  ServiceHost* host = ServiceHost::Find(engine);
  const TestAdClient* ads = host ? &host->Ads() : nullptr;
  state["ads"] = {{"state", AdStateName(ads ? ads->State() : AdState::NotInitialised)},
                  {"requests", ads ? ads->Requests() : 0},
                  {"shown", ads ? ads->Shown() : 0},
                  {"deathAdInterval", game ? game->DeathAdInterval() : 0}};
  const AnalyticsService* analytics = host ? &host->Analytics() : nullptr;
  state["analytics"] = {{"setupDone", game && game->AnalyticsSetupDone()},
                        {"optedOut", analytics && analytics->AnalyticsDisabled()},
                        {"queued", analytics ? analytics->Queued() : 0},
                        {"sent", analytics ? analytics->Sent() : 0}};
}

}  // namespace tarvix::services
