/*
 * Answers each frame's look at the game with one action. Next counts landed blocks before it can
 * wait, then checks settling, game over, open screens and the board in that order; the first that
 * applies decides. An action a finger could not make yet becomes a wait, and a later call tries
 * again.
 */
#include "app/autoplay.h"

#include "app/pointer_reach.h"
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
    // Rounds rather than truncates because the offsets are floating point: 0.9999 must become cell
    // 1, not 0.
    offsets.push_back({platform::RoundHalfEven(d.x), platform::RoundHalfEven(d.y)});
  }
  return Shape(offsets);
}

bool CanTap(Tarvix& game, const char* field) {
  return CheckTap(game.GetEngine(), game.ButtonField(field)).problem.empty();
}

// Nothing on the interface is over the block where it rests in the hand.
bool CanPickUp(Tarvix& game, int slot) {
  const platform::SceneObject* dealt = (*game.currentBlockList)[static_cast<std::size_t>(slot)].Get();
  const BlockParent* block = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
  if (!block) return false;
  platform::Engine& engine = game.GetEngine();
  return InterfaceOver(engine, ScreenPointOf(engine, block->Object().WorldPosition())).empty();
}

}  // namespace

Autoplayer::Action Autoplayer::Next(Tarvix& game) {
  if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
  // Counted every frame: the game resets its count at game over.
  if (game.numberOfBlocksPlaced > placedSeen_) {
    current_.drops += game.numberOfBlocksPlaced - placedSeen_;
    // Lines are credited only once the count rises; if a drag never lands, the next choice
    // overwrites its pending lines.
    current_.lines += pendingLines_;
    pendingLines_ = 0;
  }
  // Follows the count down too: after a reset from 12 to 0, the next landing reads 1 against 0 and
  // adds one drop.
  placedSeen_ = game.numberOfBlocksPlaced;
  if (settleFrames_ > 0) {
    --settleFrames_;
    return {};
  }
  if (Tarvix::IsOpen(game.gameOverPanel)) {
    // The panel can stay open over several calls; the flag lets only the first of them record the
    // game.
    if (!awaitingRestart_) {
      current_.score = game.score;
      results_.push_back(current_);
      current_ = {};
      awaitingRestart_ = true;
      if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
    }
    return Tap(game, "restartButton");
  }
  awaitingRestart_ = false;
  if (Tarvix::IsOpen(game.homeScreen)) return Tap(game, "playButton");
  if (Tarvix::IsOpen(game.PauseScreen())) return Tap(game, "resumeButton");
  if (!game.currentBlockList || game.gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return {};

  std::vector<std::optional<Shape>> hand;
  // Empty or placed slots stay in the list without a shape, so an index in the hand is still the
  // slot number.
  for (const auto& dealt : *game.currentBlockList) hand.push_back(ShapeOf(dealt));
  std::optional<Placement> choice = BestPlacement(game.boardState, hand);
  if (!choice) return {};  // the game-over search will end this game
  if (!CanPickUp(game, choice->slot)) return {};
  pendingLines_ = choice->lines;
  settleFrames_ = kSettleFrames;
  Action drag = Action::Of(Action::Kind::Drag);
  drag.slot = choice->slot;
  drag.x = choice->x;
  drag.y = choice->y;
  return drag;
}

Autoplayer::Action Autoplayer::Tap(Tarvix& game, const char* field) {
  if (!CanTap(game, field)) return {};
  // The next two calls wait, so the press is not repeated on the following frame.
  settleFrames_ = 2;
  return Action::Of(Action::Kind::Click, field);
}

}  // namespace tarvix::app
