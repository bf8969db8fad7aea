#include "delivery/game_downloader.h"

#include <cmath>

#include "platform/content/field_binding.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/storage/preferences.h"
#include "platform/storage/safe_name.h"

namespace tarvix::delivery {

using platform::Routine;

namespace {

// Moves `value` toward `target` by at most `step`, landing on it exactly.
float MoveToward(float value, float target, float step) {
  if (std::abs(target - value) <= step) return target;
  return value + (target > value ? step : -step);
}

}  // namespace

void GameDownloader::OnCreate() {
  GameDownloader* first = instance.Get();
  if (!first) {
    instance = this;
    LoaderLink::SetInstance(this);
    Object().MarkPersistent();
    return;
  }
  if (first != this) {
    // A second loader goes without showing a screen or starting a flow.
    rejected_ = true;
    Object().GetScene().Destroy(&Object());
  }
}

void GameDownloader::OnStart() {
  if (!rejected_) StartLoadingGame();
}

void GameDownloader::Debug(std::string_view line) {
  if (showDebug) GetEngine().GetLog().Info(line);
}

void GameDownloader::DebugError(std::string_view line) {
  if (showDebug) GetEngine().GetLog().Error(line);
}

void GameDownloader::StartLoadingGame() {
  if (!progressKeyName_) progressKeyName_ = devGameName;
  if (storePlatform == StorePlatform::GooglePlayStore) useLocalGamePrefab = true;
  if (storePlatform == StorePlatform::KorvelStore) useLocalGamePrefab = false;

  // A previous fill bar, fades and flows end before new ones start, so two
  // fill routines never run together.
  StopAllRoutines();

  if (!loadingCanvasObject) {
    platform::Scene& scene = Object().GetScene();
    platform::SceneObject* canvas = LoadingCanvasPrefab ? scene.Instantiate(*LoadingCanvasPrefab, &Object()) : nullptr;
    platform::SceneObject* events = EventSystemPrefab ? scene.Instantiate(*EventSystemPrefab, &Object()) : nullptr;
    loadingCanvasObject = canvas;
    eventSystemObject = events;
    if (canvas) {
      canvas->SetLocalPosition({0.0f, 0.0f, 0.0f});
      platform::SceneObject* bar = canvas->ChildAt("1/0/1");
      loadingBarFillAmountImage = bar ? bar->GetComponent<platform::Image>() : nullptr;
      loadingCanvasGroup = canvas->GetComponent<platform::CanvasGroup>();
    }
  }

  if (loadingCanvasGroup) ShowLoadingCanvas();
  if (!GamePrefab) {
    Debug("GamePrefab is null");
    useLocalGamePrefab = false;
  }
  // A value left under the progress key by an earlier run would fill this
  // run's bar: the key holds only what someone writes during this run.
  if (GetEngine().GetPreferences().HasKey(ProgressKey())) GetEngine().GetPreferences().DeleteKey(ProgressKey());
  SetTargetLoadingBarImageAmount(0.0f);
  StartRoutine(FillLoadingBarImageTo(loadingBarFillAmountImage, 5.0f));
  StartRoutine(CheckForInternetConnection());
}

void GameDownloader::ShowLoadingCanvas() {
  if (platform::CanvasGroup* cg = loadingCanvasGroup.Get()) cg->alpha = 0.0f;
  StartRoutine(FadeCanvasGroupAndToggleObject(loadingCanvasGroup, 1.0f, 0.0f, nullptr, true, 5.0f));
}

void GameDownloader::HideLoadingCanvas() {
  StartRoutine(FadeCanvasGroupAndToggleObject(loadingCanvasGroup, 0.0f, 0.0f, loadingCanvasObject, false, 5.0f));
}

void GameDownloader::SetTargetLoadingBarImageAmount(float val) {
  // Kept in memory: the bar's progress is no reason to rewrite the preference file.
  loadingBarFillTargetAmount = val;
}

Routine GameDownloader::FadeCanvasGroupAndToggleObject(platform::Ref<platform::CanvasGroup> cg, float targetAlpha,
                                                       float delay, ObjectRef obj, bool target, float fadeSpeed) {
  const int generation = ++fadeGeneration_;
  co_await platform::WaitSeconds{delay};
  while (platform::CanvasGroup* group = cg.Get()) {
    // A later fade took over (a hide during the show): this one ends untoggled,
    // or the two would pull the alpha both ways for ever.
    if (generation != fadeGeneration_) co_return;
    if (group->alpha == targetAlpha) break;
    group->alpha = MoveToward(group->alpha, targetAlpha, fadeSpeed * GetEngine().GetTime().deltaTime);
    co_await platform::NextFrame{};
  }
  // Without a canvas group there is nothing to fade: the object is toggled at once.
  if (platform::SceneObject* o = obj.Get()) o->SetActive(target);
}

Routine GameDownloader::FillLoadingBarImageTo(platform::Ref<platform::Image> img, float speed) {
  float checkTime = 0.0f;
  bool hideCanvasStarted = false;
  if (!img) co_return;
  while (platform::Image* image = img.Get()) {
    if (!image->Enabled()) co_return;
    // Once the screen has faded out it is never shown again, so nothing this
    // routine does can be seen: it ends rather than keep every frame awake.
    if (hideCanvasStarted && !image->Object().ActiveInHierarchy()) co_return;
    const float dt = GetEngine().GetTime().deltaTime;
    checkTime += dt;
    if (checkTime > 1.0f && !hideCanvasStarted) {
      // Resync: what content or a code module stored under the progress key
      // during this run wins.
      if (GetEngine().GetPreferences().HasKey(ProgressKey())) {
        image->SetFillAmount(GetEngine().GetPreferences().GetFloat(ProgressKey()));
        loadingBarFillTargetAmount = image->FillAmount();
      }
      checkTime = 0.0f;
    }
    image->SetFillAmount(MoveToward(image->FillAmount(), loadingBarFillTargetAmount, speed * dt));
    if (image->FillAmount() >= 1.0f && !hideCanvasStarted) {
      HideLoadingCanvas();
      hideCanvasStarted = true;
    }
    co_await platform::NextFrame{};
  }
}

void GameDownloader::SetupLocalGamePrefab() {
  if (!GamePrefab) {
    Debug("GamePrefab is null");
    return;
  }
  Object().GetScene().Instantiate(*GamePrefab);
}

std::optional<platform::Json> GameDownloader::GetMainJsonData() {
  if (!mainJsonData) DebugError("mainJsonData is null");
  return mainJsonData;
}

std::shared_ptr<platform::AssetBundle> GameDownloader::GetMainAssetBundle() {
  if (!assetBundle) Debug("main assetBundle is null ");
  return assetBundle;
}

void GameDownloader::DownloadMainJsonData() { StartRoutine(LoadAssetBundleAndDLL(gameMainAssetUrl)); }

Routine GameDownloader::CheckForInternetConnection() {
  // No probe of the network: an unreachable one shows up as a failed request.
  if (storePlatform == StorePlatform::KorvelStore) {
    isInternetConnectionAvailable = true;
    StartRoutine(LoadAssetBundleAndDLL(gameMainAssetUrl));
    co_return;
  }
  if (!useLocalGamePrefab) co_return;
  isInternetConnectionAvailable = true;
  co_await platform::EndOfFrame{};
  StartRoutine(LoadMainJsonData(gameMainAssetUrl));
}

platform::HttpClient::Awaitable GameDownloader::Request(const std::string& url) {
  platform::HttpRequest request;
  request.url = url;
  if (platform::HttpClient* http = GetEngine().Http()) return http->Send(std::move(request));
  return platform::HttpClient::Awaitable({}, std::move(request));
}

bool GameDownloader::BeginDocumentStage(const std::string& url) {
  gameFolderName = devGameName + "Data";
  folderPath = GetEngine().DataFolder() + "/" + gameFolderName;
  Debug(std::string("isInternetConnectionAvailable ") + (isInternetConnectionAvailable ? "True" : "False"));
  if (!isInternetConnectionAvailable) {
    loadGameFromLocalStoredAssetBundle = true;
    return false;
  }
  if (url.empty()) {
    // A player's first start with the shipped content: nothing to ask for.
    GetEngine().GetLog().Info("gameMainAssetUrl is empty: no main document is requested; starting from what is stored");
    loadGameFromLocalStoredAssetBundle = true;
    return false;
  }
  return true;
}

void GameDownloader::EndDocumentStage(const std::string& url, const platform::HttpResponse& response) {
  platform::Log& log = GetEngine().GetLog();
  std::optional<platform::Json> parsed;
  std::string error = response.error;
  const std::string text = response.Text();
  if (error.empty()) {
    Debug(text);
    parsed = platform::Json::Parse(text);
    // Without a "mainData" object there is no configuration: caching it would
    // replace a good document, and adopting it would key everything by the
    // suffixes alone.
    if (!parsed || !parsed->IsObject()) {
      error = "the main document is not a JSON object";
    } else if (!(*parsed)["mainData"].IsObject()) {
      error = "the main document has no mainData object";
    }
  }
  if (!error.empty()) {
    loadGameFromLocalStoredAssetBundle = true;
    DebugError("url");
    DebugError(url);
    DebugError("Could not load main json data");
    log.Error("main document request failed: " + error);
    return;
  }
  mainJsonData = std::move(parsed);
  GetEngine().GetPreferences().SetString(devGameName + "mainJsonDataText", text);
  Debug(mainJsonData->Dump());
  SetTargetLoadingBarImageAmount(0.25f);
  // The name forms keys, folders and file names: only a plain name (or none,
  // which leaves the suffixes alone) is taken.
  const std::string name = (*mainJsonData)["mainData"]["devGameName"].Text().value_or(std::string());
  if (name.empty() || platform::IsSafeName(name)) {
    devGameName = name;
  } else {
    log.Error("devGameName of the main document is not a plain name; keeping " + devGameName);
  }
}

bool GameDownloader::StoredBundleFallback() {
  if (loadGameFromLocalStoredAssetBundle) {
    Debug("checking loading locally stored asset bundle");
    const bool holdsGame = StoredBundleHoldsGame();
    Debug(assetBundle ? "stored asset bundle open" : "null");
    if (holdsGame) {
      SetTargetLoadingBarImageAmount(0.75f);
    } else {
      useLocalGamePrefab = true;
    }
  }
  return useLocalGamePrefab;
}

Routine GameDownloader::LoadMainJsonData(std::string url) {
  if (BeginDocumentStage(url)) {
    platform::HttpResponse response = co_await Request(url);
    EndDocumentStage(url, response);
  }
  if (!StoredBundleFallback()) co_return;
  SetTargetLoadingBarImageAmount(0.75f);
  co_await platform::EndOfFrame{};
  SetupLocalGamePrefab();
}

void RegisterDeliveryComponents(platform::ComponentRegistry& registry) {
  // The state's fields name their type: a member of the state converts to one
  // of the loader only once the type is known.
  platform::RegisterType<GameDownloader>(registry)
      .Field<bool>("forceLoadNewScriptAssetBundle", &GameDownloader::forceLoadNewScriptAssetBundle)
      .Field<bool>("showDebug", &GameDownloader::showDebug)
      .Custom("storePlatform",
              [](GameDownloader& d, const platform::FieldSource& source) {
                const int value = source.Int();
                if (value != 0 && value != 1) source.Fail("storePlatform is 0 (GooglePlayStore) or 1 (KorvelStore)");
                d.storePlatform = value == 1 ? StorePlatform::KorvelStore : StorePlatform::GooglePlayStore;
              })
      .Field<std::string>("devGameName", &GameDownloader::devGameName)
      .Field("gameMainAssetUrl", &GameDownloader::gameMainAssetUrl)
      .Field("GamePrefab", &GameDownloader::GamePrefab)
      .Field<bool>("useLocalGamePrefab", &GameDownloader::useLocalGamePrefab)
      .Field("LoadingCanvasPrefab", &GameDownloader::LoadingCanvasPrefab)
      .Field("EventSystemPrefab", &GameDownloader::EventSystemPrefab);
  platform::RegisterType<InputDispatcher>(registry);
}

}  // namespace tarvix::delivery
