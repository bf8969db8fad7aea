// The game controller: holds the state of a running game and the references to
// everything the game shows and plays. Blocks reach it through `instance`.
// Its operations are spread over files by concern: start-up (tarvix.cpp),
// scene binding, screens, sound, game values, dealing and scoring, game over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/block_host.h"
#include "board/grid_column.h"
#include "controller/saved_game.h"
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
void RegisterGameComponents(platform::ComponentRegistry& registry);

class Tarvix : public platform::ComponentOf<Tarvix>, public BlockHost {
 public:
  static constexpr std::string_view kTypeName = "Tarvix";
  static constexpr bool kEveryFrame = true;  // the back-key check
  // The controller created last; blocks reach the game through it.
  static inline platform::Ref<Tarvix> instance;

  using ObjectRef = platform::ObjectRef;
  template <class T>
  using Ref = platform::Ref<T>;

  // Fields in declared order. Defaults are the initial values; "scene" fields
  // arrive from scene content.
  int gridSize = 10;
  // The board as data: which cells are occupied and in which colour. The slots show it.
  BoardState boardState;
  std::vector<GridColumn> gameSlots;               // the cells' views; the board itself is boardState
  std::vector<ObjectRef> blockSlots;
  std::vector<ObjectRef> allBlocks;
  std::vector<SlotRef> allSlot;
  std::vector<Ref<platform::AudioSource>> audioSources;
  ObjectRef slotPrefab;                            // scene: board cell template
  int blocksCount = 3;
  std::vector<ObjectRef> BlockVariants;            // scene: block templates
  std::optional<std::vector<ObjectRef>> currentBlockList;  // none until the first deal
  ObjectRef gameOverPanel;                         // scene
  std::vector<const platform::Sprite*> ColourSprites;  // scene
  bool blocksSpawned = false;
  Ref<platform::TextLabel> scoreText;
  Ref<platform::TextLabel> finalScoreText;
  int score = 0;
  ObjectRef homeScreen;
  ObjectRef grid;
  platform::Vec3 cameraPos{4.5f, 2.7f, -10.0f};
  bool isGooglePlayStoreVersion = false;

 private:
  std::optional<std::string> devGameName;
  std::optional<std::string> gameTitle;
  std::optional<std::string> korvelGamesLink;
  std::optional<platform::Json> mainJsonData;
  LoaderLink* gameDownloader = nullptr;

 public:
  std::shared_ptr<platform::LoadedModule> assembly;
  std::optional<platform::Json> gameValuesData;
  Ref<platform::TextLabel> TarvixCountDigit;
  Ref<platform::TextLabel> TarvixCountDigitShadow;
  ObjectRef multiplierGameobject;
  std::shared_ptr<platform::AssetBundle> mainAssetBundle;

 private:
  std::string mainJsonDataText;
  std::string scriptFilePath;
  std::shared_ptr<platform::BundleOpenJob> storedBundleOpening;  // the stored bundle, opening on a worker
  std::string gameFolderName;
  bool analyticsSetupDone = false;
  ObjectRef analyticsGameobject;
  int currentSoundState = 0;
  std::string soundStringPrefs;

 public:
  Ref<platform::Button> playButton;
  Ref<platform::Button> restartButton;
  Ref<platform::Button> homeButton;
  Ref<platform::Button> soundButton;
  Ref<platform::Button> infoButton;
  Ref<platform::Button> tutorialButton;
  bool volumeStatus = true;
  Ref<platform::AudioListener> audioListener;
  const platform::Sprite* soundOn = nullptr;       // scene
  const platform::Sprite* soundOff = nullptr;      // scene
  Ref<platform::Image> volumeIcon;
  // Component types looked up in the code module (the names are the types' own).
  const platform::ComponentType* BlockParent = nullptr;
  const platform::ComponentType* Slot = nullptr;
  const platform::ComponentType* BlockUnit = nullptr;

 private:
  ObjectRef TarvixPrefab;

 public:
  const platform::TextAsset* localJsonGameValuesText = nullptr;  // scene

 private:
  std::string gameValuesVersionPrefs;
  std::string gameValuesFileName;

 public:
  int points = 0;
  const platform::AudioClip* gameOverSFX = nullptr;            // scene
  const platform::AudioClip* Bgm = nullptr;                    // scene
  const platform::AudioClip* pickingSFX = nullptr;             // scene
  const platform::AudioClip* placingSFX = nullptr;             // scene
  const platform::AudioClip* incorrectPlacementSFX = nullptr;  // scene
  const platform::AudioClip* rowCompletedSFX = nullptr;        // scene
  float horizontalResolution = 1920.0f;
  Ref<platform::SpriteRenderer> BgRenderer;
  std::vector<ObjectRef> tutorialImages;           // scene
  ObjectRef tutorialWindow;
  ObjectRef PauseScreenObject;                     // scene

 private:
  int tutorialImageCounter = 0;
  Ref<platform::Button> homeFromPauseButton;       // scene
  Ref<platform::Button> resumeButton;              // scene
  platform_ext::RewardedVideoAd* rewardBasedVideo = nullptr;
  int deathAdInterval = 3;
  int numOfDeaths = 0;
  int numOfGamesPerSession = 0;

 public:
  int numberOfBlocksPlaced = 0;
  // The best score kept across runs, shown on the home screen and the game-over panel.
  Ref<platform::TextLabel> homeBestScoreText;      // scene
  Ref<platform::TextLabel> finalBestScoreText;     // scene
  // The game in progress kept across runs.
  SavedGameKeeper savedGame;

 private:
  int sessionStartTime = 0;
  int sessionEndTime = 0;

 public:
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

  // Screens.
  void OnPlayButtonClicked();
  void InfoWindowActivator();
  void tutorialImageChanger();
  // Lights the dot of the page shown; the dots sit in the window, one per page.
  void ShowPageDots();
  void Restart();
  void HomeScreen();

  // Sound.
  void volumeFunctions();
  // Applies the stored sound switch (0 on, 1 off) to the pool and the icon.
  void ApplyStoredSoundState();
  int BestScore() const;
  void ShowBestScore();
  // Plays a clip once on the first idle source of the pool; dropped when all are busy.
  void PlayEffect(const platform::AudioClip* clip);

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
  // The position that ended the game, drawn dimmed under the panel until the
  // next game starts; the board itself is already empty.
  ObjectRef finalBoardPicture;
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
  // The first source of the pool that is not playing, or nullptr when all are busy.
  platform::AudioSource* FirstIdleSource() const;

  // What the blocks need of the game.
  BoardState& GameBoard() override { return boardState; }
  std::span<const GridColumn> GameSlots() const override { return gameSlots; }
  BoardState::Colour ColourOf(const platform::Sprite* sprite) const override;
  void PlayBlockSound(BlockSound sound) override;
  void CountPlacedBlock() override { ++numberOfBlocksPlaced; }
  void HandBlockLanded() override;
  void ShowLineCount(int lines) override;
  void ScoreDrop(int lines) override { scoreUpdater(lines); }
  bool HandDealt() const override { return blocksSpawned; }
  const std::optional<std::vector<ObjectRef>>& HandObjects() const override { return currentBlockList; }
  void EndGame() override { GameOver(); }

  // Play feel: the score label counts up to a new score, a "+N" rises in its
  // own place under the combo's, the game-over panel says when a score is a new best.
  ObjectRef newBestLine;                           // on the game-over panel
  platform::Routine CountScoreUp(int from, int to);
  platform::Routine FloatGain(int gain);
  int scoreCounts = 0;                             // score count-ups started; a later one takes over the label
  bool scoreCounting = false;
  int gainFloats = 0;
  ObjectRef gainLabel;                             // made on the first scoring drop
  // The play screen's pause button: opens the pause screen as the back key does in play.
  Ref<platform::Button> pauseButton;
  void PauseButtonClicked();
  // Keeps the best score when a game ends, by game over or by going home from the pause screen.
  void RecordBestScore();

  // Read-only views for the host program's state dump and for tests.
  int NumOfDeaths() const { return numOfDeaths; }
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

 private:
  friend void RegisterGameComponents(platform::ComponentRegistry& registry);
  friend class SavedGameKeeper;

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

  // The whole seconds of real time since launch.
  int WholeSecondsSinceStart() const;
  // Key and file names: the game name (absent counts as empty) followed by a suffix.
  std::string Named(std::string_view suffix) const;
};

}  // namespace tarvix
