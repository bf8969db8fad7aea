// The full flow of the KorvelStore edition (the asset bundle and the code
// module, cached by version) is not built in yet: that edition starts as it
// would offline, from what is stored, and says so.
#include "delivery/game_downloader.h"
#include "platform/engine.h"

namespace tarvix::delivery {

platform::Routine GameDownloader::LoadAssetBundleAndDLL(std::string url) {
  GetEngine().GetLog().Info(
      "the KorvelStore flow (asset bundle and code module) is not available in this build; "
      "starting from the stored data without downloads");
  (void)url;
  isInternetConnectionAvailable = false;
  BeginDocumentStage();
  if (!StoredBundleFallback()) co_return;
  SetTargetLoadingBarImageAmount(0.75f);
  co_await platform::WaitSeconds{1.0};
  SetupLocalGamePrefab();
}

bool GameDownloader::StoredBundleHoldsGame() { return false; }

}  // namespace tarvix::delivery
