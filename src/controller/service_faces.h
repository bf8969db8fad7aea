// What the game controller sees of the ad and analytics clients (small
// interfaces and the hooks through which the host program plugs the clients
// in), and what the clients see of the game. Without hooks (a host that runs no
// services) the game shows no video and sends no hits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace tarvix::platform {
class Button;
class Engine;
class SceneObject;
}  // namespace tarvix::platform

namespace tarvix::platform_ext {

// An ad request: no targeting, no extras.
struct AdRequest {};

// The one rewarded-video object of the application: loaded, queried and shown.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;
  // Returns at once; a later successful load makes IsLoaded true. A failed load
  // leaves it false and is not reported.
  virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  // Presents the loaded video over the game; does nothing when none is loaded.
  virtual void Show() = 0;
  // The handler runs on the frame loop after the player dismissed a shown video.
  virtual void SetClosedHandler(std::function<void()> handler) = 0;
  // A shown video covers the game until the player closes it.
  virtual bool IsShowing() const = 0;
  // The close button of a video drawn by the game's own widgets, once it can be
  // closed; nullptr otherwise (and always for a platform's own ad screens).
  virtual platform::Button* CloseButton() const { return nullptr; }
};

// The ad client: initialised once with the application id, before any load.
class MobileAds {
 public:
  virtual ~MobileAds() = default;
  virtual void Initialize(const std::string& appId) = 0;
  virtual RewardedVideoAd& RewardBasedVideo() = 0;
};

// The analytics client component. Added to an object and disabled at once, it
// takes its settings when it is started enabled on an active object; from then
// on one shared client exists.
class AnalyticsTracker : public platform::Component {
 public:
  virtual void SetTrackingId(std::string trackingId) = 0;
  // None: the hits carry no application name.
  virtual void SetAppName(std::optional<std::string> appName) = 0;
};

// The shared analytics client. Sending is fire and forget: queuing, delivery and
// retries are the client's business.
class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  // The player's opt-out: true means no hit may be sent.
  virtual bool AnalyticsDisabled() const = 0;
  virtual void SendEventHit(const std::string& category, const std::string& action, const std::string& label,
                            std::int64_t value) = 0;
};

// Installed once by the host program before the game starts; each engine the
// host starts keeps its own copy among its services, where the controller
// (the program's or a code module's) finds it.
struct ServiceHooks {
  static constexpr std::string_view kServiceName = "ServiceHooks";
  // The engine's ad client; nullptr when the host runs none.
  std::function<MobileAds*(platform::Engine&)> mobileAds;
  // Adds the analytics client component to `object`; nullptr when the host runs none.
  std::function<AnalyticsTracker*(platform::SceneObject& object)> addAnalyticsTracker;
  // The shared analytics client once a tracker has been started; nullptr before.
  std::function<AnalyticsClient*(platform::Engine&)> sharedAnalytics;
};

inline ServiceHooks& Hooks() {
  static ServiceHooks hooks;
  return hooks;
}

}  // namespace tarvix::platform_ext

namespace tarvix {

class Tarvix;

// What the services read of a game: the home screen, which carries the
// player's analytics switch, and the ad and analytics settings the state dump
// reports. All empty when there is no game.
struct GameForServices {
  platform::SceneObject* homeScreen = nullptr;
  int deathAdInterval = 0;
  bool analyticsSetupDone = false;
};

GameForServices ForServices(const Tarvix* game);

// The game the program runs, or nullptr before it started.
const Tarvix* RunningGame(platform::Engine& engine);

}  // namespace tarvix
