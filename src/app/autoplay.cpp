#include "app/autoplay.h"

#include "app/pointer_reach.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/board_rules.h"
#include "controller/game_view.h"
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

bool CanTap(const GameView& game, const char* field) {
  return CheckTap(game.GetEngine(), game.ButtonField(field)).problem.empty();
}

// Nothing on the interface is over the block where it rests in the hand.
bool CanPickUp(const GameView& game, int slot) {
  const platform::SceneObject* dealt = (*game.Session().currentBlockList)[static_cast<std::size_t>(slot)].Get();
  const BlockParent* block = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
  if (!block) return false;
  platform::Engine& engine = game.GetEngine();
  return InterfaceOver(engine, ScreenPointOf(engine, block->Object().WorldPosition())).empty();
}

}  // namespace

Autoplayer::Action Autoplayer::Next(const GameView& game) {
  if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
  // Counted every frame: the game resets its count at game over.
  if (game.Session().numberOfBlocksPlaced > placedSeen_) {
    current_.drops += game.Session().numberOfBlocksPlaced - placedSeen_;
    current_.lines += pendingLines_;
    pendingLines_ = 0;
  }
  placedSeen_ = game.Session().numberOfBlocksPlaced;
  if (settleFrames_ > 0) {
    --settleFrames_;
    return {};
  }
  if (GameView::IsOpen(game.GameOverPanel())) {
    if (!awaitingRestart_) {
      current_.score = game.Session().score;
      results_.push_back(current_);
      current_ = {};
      awaitingRestart_ = true;
      if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
    }
    return Tap(game, "restartButton");
  }
  awaitingRestart_ = false;
  if (GameView::IsOpen(game.Bound().homeScreen)) return Tap(game, "playButton");
  if (GameView::IsOpen(game.PauseScreen())) return Tap(game, "resumeButton");
  const GameSession& session = game.Session();
  if (!session.currentBlockList || game.Bound().gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return {};

  std::vector<std::optional<Shape>> hand;
  for (const auto& dealt : *session.currentBlockList) hand.push_back(ShapeOf(dealt));
  std::optional<Placement> choice = BestPlacement(session.boardState, hand);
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

Autoplayer::Action Autoplayer::Tap(const GameView& game, const char* field) {
  if (!CanTap(game, field)) return {};
  settleFrames_ = 2;
  return Action::Of(Action::Kind::Click, field);
}

}  // namespace tarvix::app
