#include "app/autoplay.h"

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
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
  Shape shape;
  for (const platform::Vec3& d : block->UnitOffsets()) {
    shape.push_back({platform::RoundHalfEven(d.x), platform::RoundHalfEven(d.y)});
  }
  return shape;
}

}  // namespace

int PlaceAndClear(Occupancy& board, const Shape& shape, int x, int y) {
  for (const auto& [dx, dy] : shape) board[x + dx][y + dy] = true;
  std::array<bool, 10> fullColumn{}, fullRow{};
  for (int i = 0; i < 10; ++i) {
    fullColumn[i] = fullRow[i] = true;
    for (int j = 0; j < 10; ++j) {
      fullColumn[i] = fullColumn[i] && board[i][j];
      fullRow[i] = fullRow[i] && board[j][i];
    }
  }
  int lines = 0;
  for (int i = 0; i < 10; ++i) lines += int(fullColumn[i]) + int(fullRow[i]);
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      if (fullColumn[i]) board[i][j] = false;
      if (fullRow[i]) board[j][i] = false;
    }
  }
  return lines;
}

int CountIsolated(const Occupancy& board) {
  auto blocked = [&](int x, int y) { return x < 0 || y < 0 || x > 9 || y > 9 || board[x][y]; };
  int isolated = 0;
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      if (!board[x][y] && blocked(x - 1, y) && blocked(x + 1, y) && blocked(x, y - 1) && blocked(x, y + 1)) ++isolated;
    }
  }
  return isolated;
}

std::optional<Placement> ChoosePlacement(const Occupancy& board, const std::vector<std::optional<Shape>>& hand) {
  std::optional<Placement> best;
  for (std::size_t slot = 0; slot < hand.size(); ++slot) {
    if (!hand[slot]) continue;
    const Shape& shape = *hand[slot];
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y) {
        bool fits = true;
        for (const auto& [dx, dy] : shape) {
          const int cx = x + dx, cy = y + dy;
          fits = fits && cx >= 0 && cy >= 0 && cx <= 9 && cy <= 9 && !board[cx][cy];
        }
        if (!fits) continue;
        Occupancy after = board;
        Placement p{static_cast<int>(slot), x, y, PlaceAndClear(after, shape, x, y), 0};
        p.isolated = CountIsolated(after);
        if (!best || p.lines > best->lines || (p.lines == best->lines && p.isolated < best->isolated)) best = p;
      }
    }
  }
  return best;
}

Autoplayer::Action Autoplayer::Next(Tarvix& game) {
  if (static_cast<int>(results_.size()) >= games_) return Action::Of(Action::Kind::Finished);
  if (settleFrames_ > 0) {
    --settleFrames_;
    return {};
  }
  if (Tarvix::IsOpen(game.gameOverPanel)) {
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
  if (!game.currentBlockList || game.gameSlots.size() < 10) return {};

  Occupancy board{};
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) board[x][y] = !game.gameSlots[x].slots[y]->empty;
  }
  std::vector<std::optional<Shape>> hand;
  for (const auto& dealt : *game.currentBlockList) hand.push_back(ShapeOf(dealt));
  std::optional<Placement> choice = ChoosePlacement(board, hand);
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
