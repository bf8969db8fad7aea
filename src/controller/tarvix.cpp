#include "controller/tarvix.h"

#include "controller/loader_link.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/storage/atomic_file.h"
#include "platform/core/scene.h"
#include "platform/engine.h"
#include "platform/storage/preferences.h"

namespace tarvix {

using platform::Routine;

void Tarvix::OnCreate() {
  // A controller created later is found first; blocks then reach the newer one.
  platform::Engine& engine = GetEngine();
  engine.Services().Provide(this, this);
  BlockHost::SetCurrent(engine, this);
}

void Tarvix::OnDestroy() {
  platform::Engine& engine = GetEngine();
  engine.Services().Withdraw(this);
  BlockHost::Withdraw(engine, this);
}

void Tarvix::OnStart() { StartRoutine(StartUp()); }

void Tarvix::SetScreenOrientation() { GetEngine().orientation = platform::ScreenOrientation::Portrait; }

int Tarvix::WholeSecondsSinceStart() const {
  return static_cast<int>(GetEngine().GetTime().realtimeSinceStartup);
}

std::string Tarvix::Named(std::string_view suffix) const {
  return devGameName.value_or(std::string()) + std::string(suffix);
}

// Steps 1 to 12 run within the first frame; with a main document the routine
// gives the game values download a second's head start before the board is built.
Routine Tarvix::StartUp() {
  platform::Engine& engine = GetEngine();
  SetScreenOrientation();

  // Without a loader (the game root started on its own) this is the built-in edition.
  LoaderLink* loader = LoaderLink::Instance(engine);
  isGooglePlayStoreVersion = !loader || loader->GetStorePlatform() == StorePlatform::GooglePlayStore;

  devGameName = "Tarvix";
  gameTitle = "Tarvix";
  korvelGamesLink = "https://store.korvel.games/tarvix";

  if (isGooglePlayStoreVersion) {
    GetMainJsonDataGoogleVersion();
  } else {
    GetMainAssetBundleAndJsonData();
    // A large bundle is decompressed on a worker; the loading screen goes on meanwhile.
    if (std::shared_ptr<platform::BundleOpenJob> job = std::move(storedBundleOpening)) {
      const platform::WaitUntil opened{[job] { return job->Done(); }};
      co_await opened;
      mainAssetBundle = job->Take();
      if (!mainAssetBundle) engine.GetLog().Error("stored asset bundle refused: " + job->Error());
    }
  }
  SetStringsFromMainJsonAndLoadPrefs();
  GetReferences();
  AddAudioSources();
  AddListeners();
  GetCurrentSoundStateFromPrefs();
  ApplyStoredSoundState();
  SetMaterialShaders();
  engine.GetTime().targetFrameRate = 60;
  if (isGooglePlayStoreVersion) {
    LoadLocalGameValues();
  } else {
    LoadStoredGameValues();
  }

  if (mainJsonData) {
    engine.GetLog().Info("korvel Version");
    StartRoutine(GetGameValues());
    // A fixed head start, not a join: late values apply to the running game.
    co_await platform::WaitSeconds{1.0};
  }

  StartGame();
  ShowBestScore();
  // The game is ready: the loader is told directly, in either edition. A key
  // formed from this controller's name would miss the loader's whenever the
  // cached document names another game or none, and the screen would stay.
  // The loader is looked up again: it may have gone during the wait.
  if (LoaderLink* current = LoaderLink::Instance(engine)) current->SetTargetLoadingBarImageAmount(1.0f);
  if (isGooglePlayStoreVersion) InitializeMobileAds();
  co_await platform::NextFrame{};
}

void Tarvix::GetMainJsonDataGoogleVersion() {
  if (mainJsonData) return;
  platform::Engine& engine = GetEngine();
  mainJsonDataText = engine.GetPreferences().GetString(Named("mainJsonDataText"));
  engine.GetLog().Info("mainJsonDataText");
  engine.GetLog().Info(mainJsonDataText);
  // Shorter texts cannot be a main document and are ignored.
  if (mainJsonDataText.size() >= 11) {
    if (auto parsed = platform::Json::Parse(mainJsonDataText)) mainJsonData = std::move(*parsed);
  }
  engine.GetLog().Info("mainJsonData");
  engine.GetLog().Info(mainJsonData ? mainJsonData->Dump() : std::string("null"));
}

void Tarvix::GetMainAssetBundleAndJsonData() {
  platform::Engine& engine = GetEngine();
  isGooglePlayStoreVersion = false;
  gameDownloader = LoaderLink::Instance(engine);
  const platform::SceneObject* holder = nullptr;
  if (!gameDownloader) {
    holder = engine.GetScene().Find("GameDownloader");
  } else if (platform::Component* component = LoaderLink::InstanceComponent(engine)) {
    holder = component->Owner();
  }
  if (holder) {
    if (!gameDownloader) gameDownloader = LoaderLink::On(*holder, engine);
    if (!gameDownloader) {
      engine.GetLog().Info("GameDownloader component not found");
    } else {
      mainAssetBundle = gameDownloader->GetMainAssetBundle();
      mainJsonData = gameDownloader->GetMainJsonData();
      isGooglePlayStoreVersion = gameDownloader->GetStorePlatform() == StorePlatform::GooglePlayStore;
    }
  } else {
    engine.GetLog().Info("GameDownloader Gameobject not found");
  }
  if (!mainAssetBundle) {
    const std::string stored = engine.GetPreferences().GetString(Named("assetBundleFilePath"));
    if (!stored.empty() && platform::FileExists(stored)) {
      engine.GetLog().Info("mainAssetBundle " + stored);
      storedBundleOpening = platform::BundleOpenJob::StartFile(stored);
    }
  }
  if (!mainJsonData) GetMainJsonDataGoogleVersion();
  scriptFilePath = engine.GetPreferences().GetString(Named("scriptFilePath"));
}

}  // namespace tarvix
