// The game controller: the component that owns the game in play (GameSession),
// binds it to the scene (Bindings) and plays its sounds (SoundPool). Blocks
// reach it as their engine's BlockHost; the host program reads it through GameView. Its operations are spread over files by concern: start-up (tarvix.cpp),
// scene binding, screens, sound, game values, dealing and scoring, game over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/block_host.h"
#include "board/grid_column.h"
#include "controller/game_bindings.h"
#include "controller/game_components.h"
#include "controller/game_session.h"
#include "controller/saturating.h"
#include "controller/saved_game.h"
#include "controller/sound_pool.h"
#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/json/json.h"
#include "platform/widgets/audio_source.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix {

namespace platform_ext {
class RewardedVideoAd;   // the rewarded-video ad client
}  // namespace platform_ext
namespace platform {
class AssetBundle;   // an opened asset bundle
class LoadedModule;  // a verified, loaded code module
class BundleOpenJob;  // a bundle being opened off the frame thread
}  // namespace platform

class LoaderLink;
class Slot;

class Tarvix : public platform::ComponentOf<Tarvix>, public BlockHost {
 public:
  static constexpr std::string_view kTypeName = "Tarvix";
  static constexpr bool kEveryFrame = true;  // the back-key check
  // Offered as an engine service from its creation on: the controller created
  // last is the one the blocks and the host program reach.
  static constexpr std::string_view kServiceName = "Tarvix";

  using ObjectRef = platform::ObjectRef;
  template <class T>
  using Ref = platform::Ref<T>;

  // Set by scene content, by these names. Defaults are the initial values.
  int gridSize = 10;
  ObjectRef slotPrefab;                            // board cell template
  std::vector<ObjectRef> BlockVariants;            // block templates
  ObjectRef gameOverPanel;
  std::vector<const platform::Sprite*> ColourSprites;
  platform::Vec3 cameraPos{4.5f, 2.7f, -10.0f};
  const platform::Sprite* soundOn = nullptr;
  const platform::Sprite* soundOff = nullptr;
  const platform::TextAsset* localJsonGameValuesText = nullptr;
  const platform::AudioClip* gameOverSFX = nullptr;
  const platform::AudioClip* Bgm = nullptr;
  const platform::AudioClip* pickingSFX = nullptr;
  const platform::AudioClip* placingSFX = nullptr;
  const platform::AudioClip* incorrectPlacementSFX = nullptr;
  const platform::AudioClip* rowCompletedSFX = nullptr;
  float horizontalResolution = 1920.0f;
  std::vector<ObjectRef> tutorialImages;
  ObjectRef PauseScreenObject;
  Ref<platform::Button> homeFromPauseButton;
  Ref<platform::Button> resumeButton;
  bool volumeStatus = true;
  int deathAdInterval = 3;
  // The best score kept across runs, shown on the home screen and the game-over panel.
  Ref<platform::TextLabel> homeBestScoreText;
  Ref<platform::TextLabel> finalBestScoreText;

  // The game in play, what binding found, and the sources effects play on.
  GameSession session;
  Bindings bindings;
  SoundPool sounds;
  // The game in progress kept across runs.
  SavedGameKeeper savedGame;

  // Edition and content.
  bool isGooglePlayStoreVersion = false;
  std::shared_ptr<platform::LoadedModule> assembly;
  std::shared_ptr<platform::AssetBundle> mainAssetBundle;
  std::optional<platform::Json> gameValuesData;
  int points = 0;  // what one cleared line is worth, from the game values
  // Component types looked up in the code module (the names are the types' own).
  const platform::ComponentType* BlockParent = nullptr;
  const platform::ComponentType* Slot = nullptr;
  const platform::ComponentType* BlockUnit = nullptr;

  // The blocks dealt so far and what they left on the board.
  std::vector<ObjectRef> allBlocks;

  // Play feel: the score label counts up to a new score, a "+N" rises in its
  // own place under the combo's, the game-over panel says when a score is a new best.
  int scoreCounts = 0;                             // score count-ups started; a later one takes over the label
  bool scoreCounting = false;
  int gainFloats = 0;
  ObjectRef gainLabel;                             // made on the first scoring drop
  // The position that ended the game, drawn dimmed under the panel until the
  // next game starts; the board itself is already empty.
  ObjectRef finalBoardPicture;

  // Engine calls.
  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  // Start-up and binding.
  void SetScreenOrientation();
  void GetMainJsonDataGoogleVersion();
  void GetMainAssetBundleAndJsonData();
  void BgImageScaler();
  void SetStringsFromMainJsonAndLoadPrefs();
  platform::Routine GetGameValues();
  void GetReferences();
  void SetMaterialShaders();
  void GetCurrentSoundStateFromPrefs();
  void LoadLocalGameValues();
  // The KorvelStore edition's values until a download brings others: the
  // cached file, else the bundle's document, else the built-in one.
  void LoadStoredGameValues();
  void StartGame();

  // Dealing and scoring.
  void BlockSpawner();
  void scoreUpdater(int rowCount);
  platform::Routine CountScoreUp(int from, int to);
  platform::Routine FloatGain(int gain);

  // Screens.
  void OnPlayButtonClicked();
  void InfoWindowActivator();
  void tutorialImageChanger();
  // Lights the dot of the page shown; the dots sit in the window, one per page.
  void ShowPageDots();
  void Restart();
  void HomeScreen();
  void PauseButtonClicked();

  // Sound.
  void volumeFunctions();
  // Applies the stored sound switch (0 on, 1 off) to the pool and the icon.
  void ApplyStoredSoundState();
  int BestScore() const;
  void ShowBestScore();
  // Keeps the best score when a game ends, by game over or by going home from the pause screen.
  void RecordBestScore();
  // Plays a clip once on the first idle source of the pool; dropped when all are busy.
  void PlayEffect(const platform::AudioClip* clip) { sounds.Play(clip); }

  // Monetisation and analytics (wired by their own code).
  void SetUpAnalytics();
  void InitializeMobileAds();
  void RequestRewardBasedVideo();
  void ShowVideoAd();
  void HandleDeathVideoAd();
  void SendGameoverAnalyticsEvents();
  // A rewarded video covers the game; the back key belongs to it meanwhile.
  bool VideoShowing() const;
  // The shown video's close button once it can be closed (the script's `click adCloseButton`).
  platform::Button* AdCloseButton() const;

  void GameOver();
  void ShowFinalBoard();
  void HideFinalBoard();

  // A screen is open when it is active in the scene tree (itself and every parent).
  static bool IsOpen(const ObjectRef& screen) {
    const platform::SceneObject* o = screen.Get();
    return o && o->ActiveInHierarchy();
  }
  // The controller fields that hold buttons, and the button a field holds (nullptr when none).
  static const std::vector<std::string_view>& ButtonFieldNames();
  platform::Button* ButtonField(std::string_view field) const;

  // What the blocks need of the game.
  BoardState& GameBoard() override { return session.boardState; }
  std::span<const GridColumn> GameSlots() const override { return bindings.gameSlots; }
  BoardState::Colour ColourOf(const platform::Sprite* sprite) const override;
  void PlayBlockSound(BlockSound sound) override;
  void CountPlacedBlock() override { session.numberOfBlocksPlaced = SaturatingAdd(session.numberOfBlocksPlaced, 1); }
  void HandBlockLanded() override;
  void ShowLineCount(int lines) override;
  void ScoreDrop(int lines) override { scoreUpdater(lines); }
  bool HandDealt() const override { return session.blocksSpawned; }
  const std::optional<std::vector<ObjectRef>>& HandObjects() const override { return session.currentBlockList; }
  void EndGame() override { GameOver(); }

  // Read-only views for the host program's state dump and for tests.
  int NumOfDeaths() const { return session.numOfDeaths; }
  int CurrentSoundState() const { return currentSoundState; }
  const std::string& SoundStringPrefs() const { return soundStringPrefs; }
  const std::string& GameValuesVersionPrefs() const { return gameValuesVersionPrefs; }
  const std::string& GameFolderName() const { return gameFolderName; }
  const std::optional<platform::Json>& MainJsonData() const { return mainJsonData; }
  ObjectRef PauseScreen() const { return PauseScreenObject; }
  Ref<platform::Button> ResumeButton() const { return resumeButton; }
  int TutorialImageCounter() const { return tutorialImageCounter; }
  int DeathAdInterval() const { return deathAdInterval; }
  bool AnalyticsSetupDone() const { return analyticsSetupDone; }

  // The whole seconds of real time since launch.
  int WholeSecondsSinceStart() const;
  // Key and file names: the game name (absent counts as empty) followed by a suffix.
  std::string Named(std::string_view suffix) const;

 private:
  platform::Routine StartUp();
  platform::Routine TarvixRowCountActivator();
  void AddAudioSources();
  // GetReferences step 5: the game root, templates and media from the bundle.
  void BindFromAssetBundle();
  void AddListeners();
  void ResumeGame();
  void HomeFromPauseScreen();
  void DisplayPauseScreen();
  void HandlleBackButton(bool canQuit);
  void HandleRewardBasedVideoClosed();
  void OnUpdate() override;  // the every-frame back-key check
  void OnApplicationPause(bool paused) override;

  // Start-up state: the main document, the names made from it, the loader.
  std::optional<std::string> devGameName;
  std::optional<std::string> gameTitle;
  std::optional<std::string> korvelGamesLink;
  std::optional<platform::Json> mainJsonData;
  LoaderLink* gameDownloader = nullptr;
  std::string mainJsonDataText;
  std::string scriptFilePath;
  std::shared_ptr<platform::BundleOpenJob> storedBundleOpening;  // the stored bundle, opening on a worker
  std::string gameFolderName;
  ObjectRef TarvixPrefab;
  std::string gameValuesVersionPrefs;
  std::string gameValuesFileName;
  // Sound switch as stored: 0 on, 1 off, under soundStringPrefs.
  int currentSoundState = 0;
  std::string soundStringPrefs;
  int tutorialImageCounter = 0;
  // Services.
  bool analyticsSetupDone = false;
  ObjectRef analyticsGameobject;
  platform_ext::RewardedVideoAd* rewardBasedVideo = nullptr;
};

}  // namespace tarvix
