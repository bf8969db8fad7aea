/*
 * Forwards each read to the game behind the view, through one helper that turns the held pointer
 * into a reference. The view keeps nothing but that pointer, so the game must outlive both the
 * view and the references it hands out. The static members need no game.
 */
#include "controller/game_view.h"

#include <cassert>

#include "controller/tarvix.h"

namespace tarvix {

namespace {
const Tarvix& Game(const Tarvix* game) {
  // The string is always true and is there only to be printed when the assertion fails.
  assert(game && "A GameView of no game: check the view (it reads false) before reading it.");
  return *game;
}
}  // namespace

const GameSession& GameView::Session() const { return Game(game_).session; }
const Bindings& GameView::Bound() const { return Game(game_).bindings; }
const SoundPool& GameView::Sounds() const { return Game(game_).sounds; }
platform::Engine& GameView::GetEngine() const { return Game(game_).GetEngine(); }
int GameView::Points() const { return Game(game_).points; }
int GameView::DeathAdInterval() const { return Game(game_).DeathAdInterval(); }
bool GameView::AnalyticsSetupDone() const { return Game(game_).AnalyticsSetupDone(); }
const std::vector<platform::ObjectRef>& GameView::BlockVariants() const { return Game(game_).BlockVariants; }
const std::vector<const platform::Sprite*>& GameView::ColourSprites() const { return Game(game_).ColourSprites; }
platform::ObjectRef GameView::GameOverPanel() const { return Game(game_).gameOverPanel; }
platform::ObjectRef GameView::PauseScreen() const { return Game(game_).PauseScreen(); }
platform::ObjectRef GameView::GainLabel() const { return Game(game_).gainLabel; }
bool GameView::IsOpen(const platform::ObjectRef& screen) { return Tarvix::IsOpen(screen); }
platform::Button* GameView::ButtonField(std::string_view field) const { return Game(game_).ButtonField(field); }
const std::vector<std::string_view>& GameView::ButtonFieldNames() { return Tarvix::ButtonFieldNames(); }
bool GameView::VideoShowing() const { return Game(game_).VideoShowing(); }
platform::Button* GameView::AdCloseButton() const { return Game(game_).AdCloseButton(); }
// Summary reads and parses the file on each call, so the answer describes what is saved, not the
// position in play.
SavedGameSummary GameView::SavedGame() const { return Game(game_).savedGame.Summary(Game(game_)); }

std::string GameView::ClipRole(const platform::AudioClip* clip) const {
  const Tarvix& t = Game(game_);
  const std::pair<const char*, const platform::AudioClip*> fields[] = {
      {"gameOverSFX", t.gameOverSFX},   {"Bgm", t.Bgm},
      {"pickingSFX", t.pickingSFX},     {"placingSFX", t.placingSFX},
      {"incorrectPlacementSFX", t.incorrectPlacementSFX}, {"rowCompletedSFX", t.rowCompletedSFX}};
  for (const auto& [name, held] : fields) {
    // An empty field is skipped, or a null clip would be named after the first one. When two
    // fields hold the same clip, the earlier in the list gives the name.
    if (held && held == clip) return name;
  }
  return clip ? clip->name : std::string();
}

}  // namespace tarvix
