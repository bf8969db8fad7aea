// Screens and navigation: home, tutorial, play, pause and game over. A screen is
// open when it is active in the scene tree; pause stops game time.
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/engine.h"

namespace tarvix {
namespace {

void Show(const platform::ObjectRef& screen, bool shown) {
  if (platform::SceneObject* o = screen.Get()) o->SetActive(shown);
}

}  // namespace

namespace {

// Every button a script or the bot may click, by its field's name; ButtonField
// lists their getters in the same order.
constexpr std::string_view kButtonFieldNames[] = {
    "playButton",   "restartButton",       "homeButton",    "soundButton", "infoButton",   "tutorialButton",
    "resumeButton", "homeFromPauseButton", "newGameButton", "pauseButton", "adCloseButton"};

}  // namespace

const std::vector<std::string_view>& Tarvix::ButtonFieldNames() {
  static const std::vector<std::string_view> names(std::begin(kButtonFieldNames), std::end(kButtonFieldNames));
  return names;
}

platform::Button* Tarvix::ButtonField(std::string_view field) const {
  using Getter = platform::Button* (*)(const Tarvix&);
  // The video's close button is the ad client's, and exists only while the video can be closed.
  static constexpr Getter getters[] = {
      [](const Tarvix& t) { return t.playButton.Get(); },
      [](const Tarvix& t) { return t.restartButton.Get(); },
      [](const Tarvix& t) { return t.homeButton.Get(); },
      [](const Tarvix& t) { return t.soundButton.Get(); },
      [](const Tarvix& t) { return t.infoButton.Get(); },
      [](const Tarvix& t) { return t.tutorialButton.Get(); },
      [](const Tarvix& t) { return t.resumeButton.Get(); },
      [](const Tarvix& t) { return t.homeFromPauseButton.Get(); },
      [](const Tarvix& t) { return t.savedGame.newGameButton.Get(); },
      [](const Tarvix& t) { return t.pauseButton.Get(); },
      [](const Tarvix& t) { return t.AdCloseButton(); },
  };
  static_assert(std::size(getters) == std::size(kButtonFieldNames), "one getter for each button name");
  for (std::size_t i = 0; i < std::size(getters); ++i) {
    if (kButtonFieldNames[i] == field) return getters[i](*this);
  }
  return nullptr;
}

void Tarvix::AddListeners() {
  platform::Log& log = GetEngine().GetLog();
  log.Info("add listeners  called");
  auto connect = [&](const Ref<platform::Button>& button, void (Tarvix::*handler)(), const char* field) {
    platform::Button* b = button.Get();
    if (!b) {
      log.Error(std::string("no button bound to ") + field);
      return;
    }
    const Ref<Tarvix> self(this);
    b->AddListener([self, handler] {
      if (Tarvix* t = self.Get()) (t->*handler)();
    });
  };
  connect(playButton, &Tarvix::OnPlayButtonClicked, "playButton");
  if (platform::Button* play = playButton.Get()) log.Info(play->Object().Name());
  connect(homeButton, &Tarvix::HomeScreen, "homeButton");
  connect(restartButton, &Tarvix::Restart, "restartButton");
  connect(soundButton, &Tarvix::volumeFunctions, "soundButton");
  connect(infoButton, &Tarvix::InfoWindowActivator, "infoButton");
  connect(tutorialButton, &Tarvix::tutorialImageChanger, "tutorialButton");
  connect(resumeButton, &Tarvix::ResumeGame, "resumeButton");
  connect(homeFromPauseButton, &Tarvix::HomeFromPauseScreen, "homeFromPauseButton");
  savedGame.Bind(*this);
  connect(pauseButton, &Tarvix::PauseButtonClicked, "pauseButton");
}

void Tarvix::PauseButtonClicked() {
  // As the back key in play; the button shows only in play.
  if (IsOpen(homeScreen) || IsOpen(gameOverPanel)) return;
  HandlleBackButton(false);
}

void Tarvix::OnPlayButtonClicked() {
  // With a saved game the button reads Continue and brings it back first.
  savedGame.OnPlay(*this);
  Show(homeScreen, false);
  if (platform::SceneObject* home = homeScreen.Get()) GetEngine().GetLog().Info(home->Name());
  // The music stops with everything else; play goes on with the hand dealt before.
  for (const auto& ref : audioSources) {
    if (auto* source = ref.Get()) source->Stop();
  }
}

void Tarvix::InfoWindowActivator() {
  Show(tutorialWindow, true);
  ShowPageDots();
}

void Tarvix::ShowPageDots() {
  constexpr std::uint32_t kLit = 0xf8fafcffu, kUnlit = 0xf8fafc59u;
  platform::SceneObject* window = tutorialWindow.Get();
  platform::SceneObject* dots = nullptr;
  for (std::size_t i = 0; window && i < window->ChildCount(); ++i) {
    if (window->Child(i)->Name() == "PageDots") dots = window->Child(i);
  }
  if (!dots) return;
  for (std::size_t i = 0; i < dots->ChildCount(); ++i) {
    if (auto* dot = dots->Child(i)->GetComponent<platform::Image>()) {
      dot->colour = static_cast<int>(i) == tutorialImageCounter ? kLit : kUnlit;
    }
  }
}

void Tarvix::tutorialImageChanger() {
  if (tutorialImages.empty()) return;
  for (const auto& page : tutorialImages) Show(page, false);
  if (tutorialImageCounter >= static_cast<int>(tutorialImages.size()) - 1) {
    Show(tutorialWindow, false);
    Show(tutorialImages.front(), true);
    tutorialImageCounter = 0;
  } else {
    ++tutorialImageCounter;
    Show(tutorialImages[static_cast<std::size_t>(tutorialImageCounter)], true);
  }
  ShowPageDots();
}

void Tarvix::Restart() {
  sessionStartTime = WholeSecondsSinceStart();
  score = 0;
  if (auto* label = scoreText.Get()) label->text = "0";
  Show(gameOverPanel, false);
  HideFinalBoard();
  BlockSpawner();
  blocksCount = 3;
  // Going home restarts too; there the saved game is kept, offered as Continue.
  if (!IsOpen(homeScreen)) savedGame.OnRestart(*this);
}

void Tarvix::HomeScreen() {
  Show(homeScreen, true);
  // Every source busy: no music.
  if (platform::AudioSource* source = FirstIdleSource()) {
    source->clip = Bgm;
    source->loop = true;
    source->Play();
  }
  Restart();
  savedGame.OnHome(*this);
}

void Tarvix::DisplayPauseScreen() {
  Show(PauseScreenObject, true);
  GetEngine().GetTime().timeScale = 0.0f;
}

void Tarvix::ResumeGame() {
  GetEngine().GetTime().timeScale = 1.0f;
  Show(PauseScreenObject, false);
  GetEngine().GetLog().Info("resumed");
}

void Tarvix::HomeFromPauseScreen() {
  GetEngine().GetTime().timeScale = 1.0f;
  Show(PauseScreenObject, false);
  // Leaving a game this way counts no death, but a score it reached still counts as a best.
  RecordBestScore();
  // The model restarts the board below; the game left behind lives on as the saved game.
  savedGame.OnLeave(*this);
  for (const auto& block : allBlocks) GetEngine().GetScene().Destroy(block.Get());
  for (tarvix::Slot* slot : allSlot) slot->empty = true;
  allBlocks.clear();
  HomeScreen();
}

void Tarvix::OnUpdate() {
  savedGame.EveryFrame(*this);
  platform::Engine& engine = GetEngine();
  // The pause button belongs to the play screen.
  if (platform::Button* pause = pauseButton.Get()) {
    const bool playing = !IsOpen(homeScreen) && !IsOpen(gameOverPanel) && !IsOpen(PauseScreenObject);
    if (pause->Object().ActiveSelf() != playing) pause->Object().SetActive(playing);
  }
  if (engine.GetBackend().Platform() != platform::RuntimePlatform::Android || !isGooglePlayStoreVersion) return;
  if (!engine.GetInput().BackKeyDown()) return;
  HandlleBackButton(IsOpen(homeScreen) || IsOpen(gameOverPanel));
}

void Tarvix::HandlleBackButton(bool canQuit) {
  if (!canQuit) {
    DisplayPauseScreen();
    return;
  }
  GetEngine().GetLog().Info("Game Quit");
  GetEngine().Quit();
}

void Tarvix::OnApplicationPause(bool paused) {
  // Written first: on a phone the system may end a paused game without warning.
  savedGame.OnPause(*this, paused);
  // Pausing or resuming the application during play opens the pause screen.
  if (IsOpen(homeScreen) || IsOpen(gameOverPanel)) return;
  HandlleBackButton(false);
}

}  // namespace tarvix
