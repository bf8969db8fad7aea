// The loader's side of the KorvelStore full flow: the flow itself lives in
// korvel_flow.cpp and works on this loader's fields; the document stage and
// the finishing step it runs are the loader's own.
#include "delivery/game_downloader.h"
#include "delivery/korvel_flow.h"
#include "platform/engine.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::delivery {

platform::Routine GameDownloader::LoadAssetBundleAndDLL(std::string url) {
  // The initializer is positional, so its order has to follow the members of the view. The flow
  // writes its results through these fields, while the edition is worked out once here, and a
  // later change of storePlatform does not reach a running flow.
  KorvelLoaderView view{devGameName,        showDebug,         forceLoadNewScriptAssetBundle,
                        mainJsonData,       useLocalGamePrefab, loadGameFromLocalStoredAssetBundle,
                        assetBundle,        assetBundleURL,     newAssetBundleVersion,
                        scriptURL,          newScriptDLLVersion, folderPath,
                        gameFolderName,     assetBundleFileName, scriptFileName,
                        assetBundleFilePath, scriptFilePath,    assembly,
                        isTargetKorvelStore()};
  KorvelLoaderSteps steps;
  steps.documentStage = [this](std::string u, bool* received, DoneFlag done) {
    return KorvelDocumentStage(std::move(u), received, std::move(done));
  };
  steps.finishingStep = [this](DoneFlag done) { return KorvelFinishingStep(std::move(done)); };
  steps.setProgressTarget = [this](float v) { SetTargetLoadingBarImageAmount(v); };
  // Without a client the callback runs before this call returns. The empty body then takes the
  // flow down the same path as a download that brought nothing, so it does not wait for ever.
  Fetch fetch = [this](const std::string& u, std::function<void(FetchResult)> done) {
    if (platform::HttpClient* http = GetEngine().Http()) {
      HttpFetch(*http, KorvelFlow::kMaxBundleBytes)(u, std::move(done));
    } else {
      done({"no HTTP client", {}});
    }
  };
  // The member keeps the flow readable for the state dump after it ends, while the routine holds a
  // share of its own. Starting again replaces the member only.
  korvelFlow = std::make_shared<KorvelFlow>(*this, view, std::move(steps), std::move(fetch), platform::ProcessModules());
  return KorvelFlow::Run(korvelFlow, std::move(url));
}

platform::Routine GameDownloader::KorvelDocumentStage(std::string url, bool* received, std::shared_ptr<bool> done) {
  // Held from the first line, so the early return below also sets the flag the flow is waiting on.
  DoneGuard guard{std::move(done)};
  if (!BeginDocumentStage(url)) co_return;
  platform::HttpClient::Awaitable request = Request(url);
  const platform::HttpResponse response = co_await request;
  // The stage marks a failed request by turning to the stored bundle.
  const bool earlier = loadGameFromLocalStoredAssetBundle;
  // EndDocumentStage only ever raises this flag, and only on failure, so it is lowered first to
  // make the result readable. If it was true before and the document is good, it reads false here,
  // received becomes true, and the earlier true is put back afterwards.
  loadGameFromLocalStoredAssetBundle = false;
  EndDocumentStage(url, response);
  *received = !loadGameFromLocalStoredAssetBundle;
  loadGameFromLocalStoredAssetBundle = loadGameFromLocalStoredAssetBundle || earlier;
}

platform::Routine GameDownloader::KorvelFinishingStep(std::shared_ptr<bool> done) {
  DoneGuard guard{std::move(done)};
  if (!StoredBundleFallback()) co_return;
  SetTargetLoadingBarImageAmount(0.75f);
  // At the fill speed of 5.0 a second the bar needs about 0.15 seconds from 0 to 0.75, so it has
  // time to arrive before the game is made.
  co_await platform::WaitSeconds{1.0};
  SetupLocalGamePrefab();
}

bool GameDownloader::StoredBundleHoldsGame() {
  // HandOver drops the loader's bundle, so after it the stored file is opened afresh here. The
  // path stays empty until the full flow composes it, and then the answer is no.
  if (!assetBundle && !assetBundleFilePath.empty() && platform::FileExists(assetBundleFilePath)) {
    std::string error;
    assetBundle = platform::AssetBundle::OpenFile(assetBundleFilePath, {}, {}, &error);
    if (!assetBundle) GetEngine().GetLog().Error("stored asset bundle refused: " + error);
  }
  // The name is read now, after the document may have changed it: "Demo" looks for the template
  // "DemoGame".
  return assetBundle && assetBundle->Contains(devGameName + "Game", platform::AssetKind::Template);
}

}  // namespace tarvix::delivery
