// A read-only look at a running game, for the host program's state dump, its
// bot and its script player: the game in play, what binding found, the sound
// pool, and the few content fields they report. It never changes the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controller/game_bindings.h"
#include "controller/game_session.h"
#include "controller/saved_game.h"
#include "controller/sound_pool.h"

namespace tarvix {

class Tarvix;

namespace platform {
class Engine;
struct AudioClip;
struct Sprite;
}  // namespace platform

class GameView {
 public:
  // No game (before the controller exists) reads as false.
  explicit GameView(const Tarvix* game = nullptr) : game_(game) {}
  explicit operator bool() const { return game_ != nullptr; }

  // Only on a view of a game.
  const GameSession& Session() const;
  const Bindings& Bound() const;
  const SoundPool& Sounds() const;
  platform::Engine& GetEngine() const;

  int Points() const;  // what one cleared line is worth
  int DeathAdInterval() const;
  bool AnalyticsSetupDone() const;
  const std::vector<platform::ObjectRef>& BlockVariants() const;
  const std::vector<const platform::Sprite*>& ColourSprites() const;
  platform::ObjectRef GameOverPanel() const;
  platform::ObjectRef PauseScreen() const;
  platform::ObjectRef GainLabel() const;  // the rising "+N"; none before the first scoring drop

  // A screen (or badge) is open when it is active in the scene tree.
  static bool IsOpen(const platform::ObjectRef& screen);
  // The button a controller field holds (nullptr when none), by the field's name.
  platform::Button* ButtonField(std::string_view field) const;
  static const std::vector<std::string_view>& ButtonFieldNames();
  // The controller field that holds a clip ("placingSFX"), else the clip's own name.
  std::string ClipRole(const platform::AudioClip* clip) const;
  // A rewarded video covers the game, and its close button once it can be closed.
  bool VideoShowing() const;
  platform::Button* AdCloseButton() const;
  SavedGameSummary SavedGame() const;

 private:
  const Tarvix* game_;
};

}  // namespace tarvix
