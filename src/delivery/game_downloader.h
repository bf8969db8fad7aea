// The loader: brings the game up. It shows the loading screen with its fill
// bar, fetches the main document and caches its text, and starts the game from
// the local game template. One loader per run; it survives scene loads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controller/loader_link.h"
#include "delivery/loader_state.h"
#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/core/routine_task.h"
#include "platform/json/json.h"
#include "platform/net/http_client.h"
#include "platform/widgets/ui.h"

namespace tarvix::delivery {

class KorvelFlow;

// The loader's flow state (loader_state.h) is its own fields, under their own
// names, and the full flow works on it directly.
class GameDownloader : public platform::ComponentOf<GameDownloader>, public LoaderLink, public LoaderState {
 public:
  static constexpr std::string_view kTypeName = "GameDownloader";
  using ObjectRef = platform::ObjectRef;

  // Besides the state's four, these and the three templates come from scene content.
  StorePlatform storePlatform = StorePlatform::GooglePlayStore;
  std::string gameMainAssetUrl;
  ObjectRef GamePrefab;
  ObjectRef LoadingCanvasPrefab;
  ObjectRef EventSystemPrefab;
  // The single loader; reads none once it is destroyed.
  static inline platform::Ref<GameDownloader> instance;
  ObjectRef loadingCanvasObject;
  platform::Ref<platform::CanvasGroup> loadingCanvasGroup;
  platform::Ref<platform::Image> loadingBarFillAmountImage;
  ObjectRef eventSystemObject;
  std::string loadingBarAmountPrefsText = "LoadingBarFillAmount";
  float loadingBarFillTargetAmount = 0.0f;
  std::optional<platform::HttpRequest> localAssetBundleDownload;  // declared; no operation uses it
  bool isInternetConnectionAvailable = false;
  // The KorvelStore full flow (korvel_flow.h), once started; read by the state dump.
  std::shared_ptr<KorvelFlow> korvelFlow;

  void OnCreate() override;
  void OnStart() override;

  void SetupGameDownloaderValues() { StartLoadingGame(); }
  void StartLoadingGame();
  void ShowLoadingCanvas();
  void HideLoadingCanvas();
  void SetTargetLoadingBarImageAmount(float val) override;
  platform::Routine FadeCanvasGroupAndToggleObject(platform::Ref<platform::CanvasGroup> cg, float targetAlpha,
                                                   float delay, ObjectRef obj, bool target, float fadeSpeed);
  platform::Routine FillLoadingBarImageTo(platform::Ref<platform::Image> img, float speed);
  void SetupLocalGamePrefab();
  bool isTargetGooglePlayStore() const { return storePlatform == StorePlatform::GooglePlayStore; }
  bool isTargetKorvelStore() const { return storePlatform == StorePlatform::KorvelStore; }
  void SetAsGooglePlayStore() { storePlatform = StorePlatform::GooglePlayStore; }
  void SetAsKorvel() { storePlatform = StorePlatform::KorvelStore; }

  // The main document.
  std::optional<platform::Json> GetMainJsonData() override;
  std::shared_ptr<platform::AssetBundle> GetMainAssetBundle() override;
  void DownloadMainJsonData();
  StorePlatform GetStorePlatform() const override { return storePlatform; }

  // The progress key: the game name the loader started with, followed by the
  // suffix. It stays the same for the whole run, so a main document that names
  // another game (or none) cannot move it away from what the bar reads.
  std::string ProgressKey() const { return progressKeyName_.value_or(devGameName) + loadingBarAmountPrefsText; }
  // A second loader, destroyed at its creation.
  bool Rejected() const { return rejected_; }

 protected:
  platform::Routine CheckForInternetConnection();
  platform::Routine LoadMainJsonData(std::string url);
  // The full flow of the bundle and code module edition (korvel_flow.h), and
  // the two steps of this class it awaits: the document stage (true when a
  // new document arrived) and the finishing step.
  platform::Routine LoadAssetBundleAndDLL(std::string url);
  platform::Task<bool> KorvelDocumentStage(std::string url);
  platform::Task<> KorvelFinishingStep();

  // Document stage, steps 1 to 3: the folder, the connection line; false when
  // the flow goes on without a document (offline, or no address to ask).
  bool BeginDocumentStage(const std::string& url);
  // Document stage, steps 4 to 6, for a request to `url` that ended with `response`.
  void EndDocumentStage(const std::string& url, const platform::HttpResponse& response);
  // Finishing step 1, the stored-bundle fallback; true when the flow goes on to the local game.
  bool StoredBundleFallback();
  // Opens the stored bundle when there is one; true when it holds the game asset.
  bool StoredBundleHoldsGame();

  // Awaited by a flow: the request through the engine's client, or an error
  // when the host runs none.
  platform::HttpClient::Awaitable Request(const std::string& url);

 private:
  void Debug(std::string_view line);
  void DebugError(std::string_view line);

  bool rejected_ = false;
  std::optional<std::string> progressKeyName_;  // the configured name, taken at the first start-up
  int fadeGeneration_ = 0;  // a newer fade ends an older one, so show and hide never fight
};

// Marks the object made from the input dispatcher template. The engine routes
// pointer presses to the user interface by itself; the object shows where the
// loading screen's input belongs.
class InputDispatcher : public platform::ComponentOf<InputDispatcher> {
 public:
  static constexpr std::string_view kTypeName = "InputDispatcher";
};

void RegisterDeliveryComponents(platform::ComponentRegistry& registry);

}  // namespace tarvix::delivery
