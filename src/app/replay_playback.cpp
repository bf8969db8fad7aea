/*
 * Drives a game from a decoded replay, one call of BeforeFrame per frame. The phases run one way:
 * wait until the game is ready, queue the start position, restore the random state and game values
 * a frame later, then push events until the recorded end frame. Difference afterwards compares the
 * game with the recorded outcome.
 */
#include "app/replay_playback.h"

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/pointer_reach.h"
#include "app/script_player.h"
#include "controller/game_record/replay_store.h"
#include "controller/game_control.h"
#include "controller/game_view.h"
#include "controller/saved_game.h"
#include "platform/engine.h"
#include "platform/widgets/ui.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using record::ReplayEventKind;

// Frames the game is left to settle at its home screen before the replay's start is set up.
constexpr int kReadyFrames = 3;

bool Ready(const GameView& game) {
  return game.Bound().gameSlots.size() >= static_cast<std::size_t>(kBoardSize) &&
         game.Session().currentBlockList.has_value() && game.Session().blocksSpawned;
}

}  // namespace

std::optional<record::Replay> LoadReplay(const std::string& file, std::string& error) {
  // The store's message names the file already.
  std::optional<std::string> bytes = record::ReplayStore::Read(file, error);
  if (!bytes) return std::nullopt;
  std::string reason;
  std::optional<record::Replay> replay = record::DecodeReplay(*bytes, TARVIX_VERSION, reason);
  if (!replay) error = file + ": " + reason;
  return replay;
}

double ReplayPlayback::Progress() const {
  if (phase_ == Phase::Ended) return 1.0;
  // A replay with no frames reports 0 until it has ended, which avoids a division by zero.
  const std::uint64_t end = replay_.outcome.endFrame;
  return end == 0 ? 0.0 : static_cast<double>(frame_) / static_cast<double>(end);
}

void ReplayPlayback::BeforeFrame(GameHost& host, const PushEvent& push) {
  Tarvix* game = host.Controller();
  // A replay is watched, not played: nothing of it is saved as the player's game.
  if (game) KeepSavedGame(*game, false);
  switch (phase_) {
    case Phase::Waiting:
      ++waited_;
      // The order of the tests matters: `ready_` grows only in frames where the game is ready, so
      // the first two such frames return and the third starts the replay.
      if (!game || !Ready(GameView(game)) || ++ready_ < kReadyFrames) return;
      Start(host);
      phase_ = Phase::Restoring;
      return;
    case Phase::Restoring:
      // The position was set in the last frame; what the recording began with follows it.
      host.GetEngine().GetRandom().SetState(replay_.header.seed);
      if (game) {
        // Parsing without exceptions yields a discarded value for bad JSON; is_object() is then
        // false and the points per line stay as they are.
        const nlohmann::json values = nlohmann::json::parse(replay_.header.gameValues, nullptr, false);
        if (values.is_object() && values.contains("ScoreValues") && values["ScoreValues"].is_number_integer()) {
          SetPointsPerLine(*game, values["ScoreValues"].get<int>());
        }
      }
      phase_ = Phase::Playing;
      break;
    case Phase::Playing: break;
    case Phase::Ended: return;
  }
  // Checked after the switch, so a pause holds back events but not the restoring of the start.
  if (paused) return;
  // With an end frame of 2, frames 0 and 1 are played and the third call ends the replay.
  if (frame_ >= replay_.outcome.endFrame) {
    phase_ = Phase::Ended;
    return;
  }
  platform::Engine& engine = host.GetEngine();
  // Relies on events sorted by frame: one numbered below `frame_` would never match and would hold
  // up all that follow.
  for (; next_ < replay_.events.size() && replay_.events[next_].frame == frame_; ++next_) {
    const record::ReplayEvent& e = replay_.events[next_];
    // Events carry world positions, so they're projected through the camera as it is now, whatever
    // the window's size.
    const platform::Vec2 at = ScreenPointOf(engine, {e.world.x, e.world.y, 0.0f});
    switch (e.kind) {
      case ReplayEventKind::PointerDown: push({InputEventType::PointerDown, at}); break;
      case ReplayEventKind::PointerMove: push({InputEventType::PointerMove, at}); break;
      case ReplayEventKind::PointerUp: push({InputEventType::PointerUp, at}); break;
      case ReplayEventKind::Back: push({InputEventType::BackKey, {}}); break;
      case ReplayEventKind::Pause: push({InputEventType::AppPause, {}}); break;
      case ReplayEventKind::Resume: push({InputEventType::AppResume, {}}); break;
      case ReplayEventKind::Click:
        // The action runs later, so it owns a copy of the name and looks the button up only then;
        // a button that is missing is skipped.
        engine.QueueInputAction([&host, name = e.button] {
          if (platform::Button* button = ButtonOf(host, name)) button->Click();
        });
        break;
    }
  }
  ++frame_;
}

void ReplayPlayback::Start(GameHost& host) {
  // Only queued here, which is why the random state waits for the next BeforeFrame. The start
  // position is copied into the action, and an unreadable one is passed on as nullptr.
  host.GetEngine().QueueInputAction([&host, start = replay_.header.startPosition] {
    Tarvix* game = host.Controller();
    if (!game) return;
    std::string reason;
    const std::optional<SavedGameData> data = ReadSavedGame(start, reason);
    StartFromPosition(*game, data ? &*data : nullptr);
  });
}

std::string ReplayPlayback::Difference(GameHost& host) const {
  const GameView game = host.View();
  if (!game) return "the game is gone";
  const record::ReplayOutcome& recorded = replay_.outcome;
  std::string differs;
  const int score = game.Session().score;
  if (score != recorded.score) {
    differs = "score " + std::to_string(score) + ", recorded " + std::to_string(recorded.score);
  }
  const bool over = GameView::IsOpen(game.GameOverPanel());
  // Boards are compared only when neither game is over. A result may read "score 120, recorded
  // 130; another board".
  if (over != recorded.gameOver) {
    differs += std::string(differs.empty() ? "" : "; ") + (recorded.gameOver ? "no game over" : "a game over");
  } else if (!over && game.Session().boardState.Occupied() != recorded.occupied) {
    differs += std::string(differs.empty() ? "" : "; ") + "another board";
  }
  return differs;
}

}  // namespace tarvix::app
