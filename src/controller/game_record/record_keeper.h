// Keeps the records of the games played: the statistics at every game over, a
// replay of every game (finished, left for the home screen, or still going when
// the program ends), the daily game and the hint. The host program calls it
// once before every frame; it reads the controller's public state and acts
// only through the controller's public operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/game_record/daily_game.h"
#include "controller/game_record/hint.h"
#include "controller/game_record/replay.h"
#include "controller/game_record/replay_recorder.h"
#include "controller/game_record/replay_store.h"
#include "controller/game_record/statistics_store.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"

namespace tarvix {
class Tarvix;
namespace platform {
class Button;
class Engine;
}  // namespace platform
}  // namespace tarvix

namespace tarvix::record {

class RecordsScreens;

struct RecordSettings {
  std::string gameVersion;
  // False: nothing is recorded nor written (a replay being watched, the bot
  // playing in the player's own folder).
  bool keep = true;
  // The date the program believes it is; none: the UTC date by the system clock.
  std::optional<CalendarDate> date;
  // What "Watch replay" and a best game's button do with a replay file.
  std::function<void(const std::filesystem::path&)> watch;
};

// How long a hint stays on the board, in seconds of game time.
inline constexpr double kHintSeconds = 3.0;

class RecordKeeper {
 public:
  RecordKeeper(platform::Engine& engine, RecordSettings settings);
  ~RecordKeeper();

  // Before each frame: what the last frame changed (a game began or ended, a drop scored).
  void BeforeFrame(Tarvix* game);
  // Input the next frame delivers to the game's world (not to a button): kept
  // in the replay of the game being played. Pointer positions come back as the
  // replay keeps them, which is what the game must be given.
  platform::Vec2 WorldInput(ReplayEventKind kind, platform::Vec2 world);
  bool Recording() const { return recorder_ != nullptr; }
  // The program ends: a game in progress is kept as a replay.
  void Finish();

  // The day's game: the board emptied, the day's seed, a new hand, play.
  void StartDaily(Tarvix& game);
  // Shows the bot's best placement as the ghost for kHintSeconds.
  void ShowHint(Tarvix& game);
  // The hint on the board now.
  const std::optional<Hint>& ShownHint() const { return hint_; }
  int HintsUsed() const { return hintsUsed_; }
  bool PlayingDaily() const { return daily_ && playing_; }

  CalendarDate Today() const;
  const Statistics& Figures() const { return stats_.Figures(); }
  // The replay of the game that ended last, when it was kept.
  const std::optional<StoredReplay>& LastReplay() const { return lastReplay_; }
  std::vector<StoredReplay> BestGames() const { return replays_.BestGames(); }
  // Asks for a replay file to be watched (RecordSettings::watch).
  void Watch(const std::filesystem::path& file);
  const std::optional<std::filesystem::path>& Watched() const { return watched_; }
  // A button of the records' screens by its field name ("dailyButton"); nullptr when none.
  platform::Button* ButtonNamed(std::string_view field) const;

 private:
  void Attach(Tarvix& game);
  void HookButtons(Tarvix& game);
  void StartGame(Tarvix& game);
  // Counts a game that ended (over) or was left, and keeps its replay.
  void EndGame(bool over);
  void ClearHint();
  static platform::Routine HintTimeout(RecordKeeper* keeper, int run);
  // The moment now, in 1/60 s frames of the real clock; and since the recording began.
  std::uint64_t Frame() const;
  std::uint64_t RecordFrame() const;

  platform::Engine& engine_;
  RecordSettings settings_;
  StatisticsStore stats_;
  ReplayStore replays_;
  std::unique_ptr<RecordsScreens> screens_;
  platform::Ref<Tarvix> game_;
  std::vector<platform::Ref<platform::Button>> hooked_;

  // The game being played, as last seen.
  bool playing_ = false;
  bool daily_ = false;
  bool dailyStarting_ = false;
  // The daily game turned the saved game off; what it was before.
  bool savedGameHeld_ = false;
  bool savedGameWas_ = true;
  int lastScore_ = 0;
  BoardMask lastOccupied_ = 0;
  int lines_ = 0;
  double seconds_ = 0.0;
  int hintsUsed_ = 0;
  std::unique_ptr<ReplayRecorder> recorder_;
  std::uint64_t recordFrom_ = 0;  // the moment (Frame) a recording's frame 0 is

  std::optional<Hint> hint_;
  int hintRun_ = 0;  // a hint's timeout clears only the hint it was started for
  platform::ObjectRef hintGhost_;

  std::optional<StoredReplay> lastReplay_;
  std::optional<std::filesystem::path> watched_;
};

}  // namespace tarvix::record
