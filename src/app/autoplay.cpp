/*
 * Turns the game's state into one action per call. Next waits out a countdown first, then answers
 * an open panel or screen with a click, and only with none open picks a drop from the board and
 * the hand. Drops and lines add up in current_, which moves to results_ at game over.
 */
#include "app/autoplay.h"

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/board_rules.h"
#include "controller/tarvix.h"
#include "platform/core/scene_object.h"

namespace tarvix::app {
namespace {

// After a drop the bot lets the lines clear and the game-over search run.
constexpr int kSettleFrames = 42;

std::optional<Shape> ShapeOf(const platform::ObjectRef& dealtRef) {
  const platform::SceneObject* dealt = dealtRef.Get();
  const BlockParent* block = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
  if (!block || block->placed) return std::nullopt;
  std::vector<Cell> offsets;
  for (const platform::Vec3& d : block->UnitOffsets()) {
    offsets.push_back({platform::RoundHalfEven(d.x), platform::RoundHalfEven(d.y)});
  }
  return Shape(offsets);
}

}  // namespace

Autoplayer::Action Autoplayer::Next(Tarvix& game) {
  if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
  // The runner makes no calls during a drag, so a drop's 42 start once the drag is over: 42 calls
  // wait, the 43rd acts.
  if (settleFrames_ > 0) {
    --settleFrames_;
    return {};
  }
  if (Tarvix::IsOpen(game.gameOverPanel)) {
    // The panel can stay open over several calls: the flag records the game once, while the click
    // repeats every third call.
    if (!awaitingRestart_) {
      current_.score = game.score;
      results_.push_back(current_);
      current_ = {};
      awaitingRestart_ = true;
      if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
    }
    settleFrames_ = 2;
    return Action::Of(Action::Kind::Click, "restartButton");
  }
  awaitingRestart_ = false;
  if (Tarvix::IsOpen(game.homeScreen)) {
    settleFrames_ = 2;
    return Action::Of(Action::Kind::Click, "playButton");
  }
  if (Tarvix::IsOpen(game.PauseScreen())) {
    settleFrames_ = 2;
    return Action::Of(Action::Kind::Click, "resumeButton");
  }
  if (!game.currentBlockList || game.gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return {};

  std::vector<std::optional<Shape>> hand;
  // A slot with nothing to play stays in as an empty entry, so positions in the hand match the
  // dealt slots.
  for (const auto& dealt : *game.currentBlockList) hand.push_back(ShapeOf(dealt));
  std::optional<Placement> choice = BestPlacement(game.boardState, hand);
  if (!choice) return {};  // the game-over search will end this game
  ++current_.drops;
  current_.lines += choice->lines;
  settleFrames_ = kSettleFrames;
  Action drag = Action::Of(Action::Kind::Drag);
  drag.slot = choice->slot;
  drag.x = choice->x;
  drag.y = choice->y;
  return drag;
}

}  // namespace tarvix::app
