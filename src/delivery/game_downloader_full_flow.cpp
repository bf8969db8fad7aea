// The loader's side of the KorvelStore full flow: the flow itself lives in
// korvel_flow.cpp and works on this loader's state; the document stage and
// the finishing step it runs are the loader's own.
#include "delivery/game_bundle_gate.h"
#include "delivery/game_downloader.h"
#include "delivery/korvel_flow.h"
#include "platform/engine.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::delivery {

platform::Routine GameDownloader::LoadAssetBundleAndDLL(std::string url) {
  KorvelLoaderSteps steps;
  steps.documentStage = [this](std::string u) { return KorvelDocumentStage(std::move(u)); };
  steps.finishingStep = [this] { return KorvelFinishingStep(); };
  steps.setProgressTarget = [this](float v) { SetTargetLoadingBarImageAmount(v); };
  steps.progressTarget = [this] { return loadingBarFillTargetAmount; };
  steps.hasLocalGame = [this] { return static_cast<bool>(GamePrefab); };
  korvelFlow = std::make_shared<KorvelFlow>(*this, static_cast<LoaderState&>(*this), isTargetKorvelStore(),
                                            std::move(steps), platform::ModulesOf(GetEngine().Services()));
  return KorvelFlow::Run(korvelFlow, std::move(url));
}

platform::Task<bool> GameDownloader::KorvelDocumentStage(std::string url) {
  if (!BeginDocumentStage(url)) co_return false;
  // The flow's deadline bounds the document too; with the flow gone there is
  // nothing to bound, and the document limits alone hold.
  const std::shared_ptr<KorvelFlow> flow = korvelFlow;
  platform::HttpRequest request;
  request.url = url;
  if (flow) request.timeLimitMs = flow->RemainingMs();
  platform::HttpClient* http = GetEngine().Http();
  platform::HttpClient::Awaitable asked =
      http ? http->Send(std::move(request)) : platform::HttpClient::Awaitable({}, std::move(request));
  const platform::HttpResponse response = co_await asked;
  // The stage marks a failed request by turning to the stored bundle.
  const bool earlier = loadGameFromLocalStoredAssetBundle;
  loadGameFromLocalStoredAssetBundle = false;
  EndDocumentStage(url, response);
  const bool received = !loadGameFromLocalStoredAssetBundle;
  loadGameFromLocalStoredAssetBundle = loadGameFromLocalStoredAssetBundle || earlier;
  if (!received && flow && flow->Expired()) {
    GetEngine().GetLog().Info("content deadline passed: the main document request is abandoned for this run");
  }
  co_return received;
}

platform::Task<> GameDownloader::KorvelFinishingStep() {
  if (!StoredBundleFallback()) co_return;
  SetTargetLoadingBarImageAmount(0.75f);
  co_await platform::WaitSeconds{1.0};
  SetupLocalGamePrefab();
}

bool GameDownloader::StoredBundleHoldsGame() {
  if (!assetBundle && !assetBundleFilePath.empty() && platform::FileExists(assetBundleFilePath)) {
    std::string error;
    assetBundle = platform::AssetBundle::OpenFile(assetBundleFilePath, {}, {}, &error);
    if (!assetBundle) GetEngine().GetLog().Error("stored asset bundle refused: " + error);
  }
  if (!assetBundle) return false;
  // The same gate as the flow's: a bundle the game cannot play is not handed
  // to the game that starts in its place.
  if (std::optional<std::string> why = RefuseGameBundle(*assetBundle, devGameName)) {
    GetEngine().GetLog().Error("stored asset bundle refused: " + *why);
    assetBundle.reset();
    return false;
  }
  return true;
}

}  // namespace tarvix::delivery
