// Rewarded video and analytics hooks of the controller. The built-in edition
// runs without the ad and analytics clients until they are wired.
#include "controller/tarvix.h"

namespace tarvix {

void Tarvix::SetUpAnalytics() {}
void Tarvix::InitializeMobileAds() {}
void Tarvix::RequestRewardBasedVideo() {}
void Tarvix::ShowVideoAd() {}
void Tarvix::HandleDeathVideoAd() {
  ++numOfDeaths;
  // An interval below 1 would divide by zero; such a setting shows no video.
  if (deathAdInterval > 0 && numOfDeaths % deathAdInterval == 0 && isGooglePlayStoreVersion) ShowVideoAd();
}
void Tarvix::HandleRewardBasedVideoClosed() {}
void Tarvix::SendGameoverAnalyticsEvents() {}

}  // namespace tarvix
