// Rewarded video on death and the game-over analytics events. The clients come
// from the host program through the service hooks its engine holds; a host
// without them runs the game with neither.
#include <string>

#include "controller/tarvix.h"
#include "platform/engine.h"
#include "controller/service_faces.h"

#ifndef TARVIX_DEFAULT_AD_APP_ID
#error "TARVIX_DEFAULT_AD_APP_ID must be defined by the build"
#endif
#ifndef TARVIX_DEFAULT_AD_UNIT_ID
#error "TARVIX_DEFAULT_AD_UNIT_ID must be defined by the build"
#endif

namespace tarvix {
namespace {

// Build-supplied fallbacks, used when the main document is absent or when its admobAppId or
// admobAdId fails the truth test in SetText.
constexpr const char* kDefaultAppId = TARVIX_DEFAULT_AD_APP_ID;
constexpr const char* kDefaultAdUnitId = TARVIX_DEFAULT_AD_UNIT_ID;

// The text of a main-document key that passes the truth test; none otherwise.
// A number passes and reads as its JSON text.
std::optional<std::string> SetText(const platform::Json& value) {
  if (!value.Truth()) return std::nullopt;
  // Text is tried before Dump because dumping a JSON string would keep its quotes; the number 12
  // has no text form and comes back as "12".
  if (auto text = value.Text()) return text;
  return value.Dump();
}

// The hooks of the engine the game runs in; none (empty hooks) when the host installed none.
const platform_ext::ServiceHooks& HooksOf(platform::Engine& engine) {
  static const platform_ext::ServiceHooks none;
  const platform_ext::ServiceHooks* hooks = engine.Services().Find<platform_ext::ServiceHooks>();
  return hooks ? *hooks : none;
}

}  // namespace

void Tarvix::SetUpAnalytics() {
  if (analyticsGameobject.Get() || !isGooglePlayStoreVersion) return;
  platform::SceneObject* object = GetEngine().GetScene().CreateObject("Analytics");
  object->SetActive(false);
  analyticsGameobject = object;
  const auto& add = HooksOf(GetEngine()).addAnalyticsTracker;
  platform_ext::AnalyticsTracker* tracker = add ? add(*object) : nullptr;
  if (tracker) tracker->SetEnabled(false);
  if (!mainJsonData) return;

  const platform::Json mainData = (*mainJsonData)["mainData"];
  const std::string trackingId = SetText(mainData["analyticsTrackingID"]).value_or(std::string());
  std::optional<std::string> appName = gameTitle;
  if (auto named = SetText(mainData["analyticsAppName"])) appName = std::move(named);
  if (tracker) {
    tracker->SetTrackingId(trackingId);
    tracker->SetAppName(appName);
    tracker->SetEnabled(true);
  }
  object->SetActive(true);
  analyticsSetupDone = true;
}

void Tarvix::SendGameoverAnalyticsEvents() {
  if (!analyticsSetupDone || !isGooglePlayStoreVersion) return;
  const auto& shared = HooksOf(GetEngine()).sharedAnalytics;
  platform_ext::AnalyticsClient* client = shared ? shared(GetEngine()) : nullptr;
  if (!client || client->AnalyticsDisabled()) return;
  client->SendEventHit("Gameplay", "Game Over", "Score", session.score);
  client->SendEventHit("Session Time", "Game Over", "Session Time",
                       static_cast<std::int64_t>(session.sessionEndTime) - session.sessionStartTime);
  client->SendEventHit("Blocks Placed", "Game Over", "Blocks Placed", session.numberOfBlocksPlaced);
}

void Tarvix::InitializeMobileAds() {
  const auto& hook = HooksOf(GetEngine()).mobileAds;
  platform_ext::MobileAds* ads = hook ? hook(GetEngine()) : nullptr;
  if (!ads) {
    GetEngine().GetLog().Info("no ad client: rewarded videos are off");
    return;
  }
  std::optional<std::string> appId;
  if (mainJsonData) appId = SetText((*mainJsonData)["mainData"]["admobAppId"]);
  ads->Initialize(appId.value_or(kDefaultAppId));
  rewardBasedVideo = &ads->RewardBasedVideo();
  const Ref<Tarvix> self(this);
  rewardBasedVideo->SetClosedHandler([self] {
    if (Tarvix* t = self.Get()) t->HandleRewardBasedVideoClosed();
  });
  RequestRewardBasedVideo();
}

// Runs at set-up and again after each closed video, reading the ad unit and the death interval
// from the main document each time. An interval that is absent or below 1 leaves the current one
// in force.
void Tarvix::RequestRewardBasedVideo() {
  std::string adUnitId = kDefaultAdUnitId;
  if (mainJsonData) {
    const platform::Json mainData = (*mainJsonData)["mainData"];
    if (auto id = SetText(mainData["admobAdId"])) adUnitId = std::move(*id);
    const platform::Json interval = mainData["deathAdInterval"];
    if (interval.Truth()) {
      const int value = interval.Int();
      // Every n-th death needs n >= 1; anything else would show no video at all.
      if (value >= 1) {
        deathAdInterval = value;
      } else {
        GetEngine().GetLog().Info("deathAdInterval " + std::to_string(value) + " ignored, keeping " +
                                  std::to_string(deathAdInterval) + ": the interval must be at least 1");
      }
    }
  }
  if (rewardBasedVideo) rewardBasedVideo->LoadAd(platform_ext::AdRequest{}, adUnitId);
}

void Tarvix::ShowVideoAd() {
  if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) rewardBasedVideo->Show();
}

void Tarvix::HandleDeathVideoAd() {
  ++session.numOfDeaths;
  // The interval is kept at 1 or more when it is read, so the remainder is defined.
  if (deathAdInterval > 0 && session.numOfDeaths % deathAdInterval == 0 && isGooglePlayStoreVersion) ShowVideoAd();
}

// Loads the next video as soon as one closes, to have it ready for a later death.
void Tarvix::HandleRewardBasedVideoClosed() { RequestRewardBasedVideo(); }

bool Tarvix::VideoShowing() const { return rewardBasedVideo && rewardBasedVideo->IsShowing(); }

// Null when there is no ad client; ButtonField hands that null on to its caller.
platform::Button* Tarvix::AdCloseButton() const { return rewardBasedVideo ? rewardBasedVideo->CloseButton() : nullptr; }

}  // namespace tarvix
