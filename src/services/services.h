// The ad and analytics clients of the host program: their settings, the hooks
// that hand them to the game controller, and their part of the state dump.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "services/analytics_service.h"
#include "services/test_ad_client.h"
#include "services/transport.h"

namespace tarvix {
class Tarvix;
}
namespace tarvix::platform {
class Engine;
}

namespace tarvix::services {

struct ServiceSettings {
  static constexpr std::string_view kServiceName = "ServiceSettings";
  std::string adEndpoint;         // empty: the built-in test video
  std::string analyticsEndpoint;  // empty: the public collector, when a tracking id is configured
  std::optional<bool> analytics;  // --analytics on|off: stored as the player's choice
};

// Plugs the clients into the game; the settings hold for every engine started afterwards.
void InstallServices(ServiceSettings settings);
// Gives `engine` its own copy of the installed hooks and settings, which the
// controller and the clients of that engine find among its services.
void ProvideServices(platform::Engine& engine);

// Carries the clients of one engine on a persistent object, so that they live as
// long as the scene and are driven by its frame loop.
class ServiceHost : public platform::ComponentOf<ServiceHost> {
 public:
  static constexpr std::string_view kTypeName = "TarvixServices";
  static constexpr const char* kObjectName = "TarvixServices";
  static constexpr std::string_view kServiceName = "TarvixServices";
  static constexpr const char* kSwitchName = "AnalyticsSwitch";

  ServiceHost() = default;
  ServiceHost(const ServiceHost&);
  ~ServiceHost() override;

  // The engine's host, created on first use.
  static ServiceHost& For(platform::Engine& engine);
  // The engine's host when one exists.
  static ServiceHost* Find(platform::Engine& engine);

  TestAdClient& Ads();
  AnalyticsService& Analytics();
  void OnUpdate() override;

 private:
  void Build();
  void WireSwitch();
  void ShowSwitch();
  // A frame each display refresh while the video shows: its countdown and
  // progress bar move every frame, and the program must not sleep between
  // frames whose pictures happen to be the same.
  platform::Routine FramesWhileTheVideoShows();

  bool videoFrames_ = false;  // FramesWhileTheVideoShows is running
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<TestAdClient> ads_;
  std::unique_ptr<AnalyticsService> analytics_;
  platform::Ref<platform::Button> switch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The analytics client component the controller adds to its "Analytics" object.
class AnalyticsTrackerComponent : public platform::ComponentOf<AnalyticsTrackerComponent, platform_ext::AnalyticsTracker> {
 public:
  static constexpr std::string_view kTypeName = "AnalyticsTracker";
  void SetTrackingId(std::string trackingId) override { trackingId_ = std::move(trackingId); }
  void SetAppName(std::optional<std::string> appName) override { appName_ = std::move(appName); }
  // Started enabled on an active object: the settings go to the shared client.
  void OnStart() override;

 private:
  std::string trackingId_;
  std::optional<std::string> appName_;
};

// Adds "ads" and "analytics" to a state dump.
void DumpServices(nlohmann::json& state, platform::Engine& engine, const Tarvix* running);

}  // namespace tarvix::services
