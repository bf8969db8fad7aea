// What a block needs of the game it belongs to: the board, the hand, the sound
// pool, scoring and the end of a game. The game controller implements it, so
// the blocks do not depend on the controller's code.
#pragma once

#include <optional>
#include <vector>

#include "board/board_rules.h"
#include "platform/core/handle.h"

namespace tarvix {

enum class BlockSound { Picking, Placing, IncorrectPlacement, RowCompleted };

class BlockHost {
 public:
  // The game the blocks play in; nullptr when no game controller exists.
  static BlockHost* Current() { return current_; }
  static void SetCurrent(BlockHost* host) { current_ = host; }

  virtual Board GameSlots() const = 0;
  // Plays once on the first idle source of the pool; dropped when all are busy.
  virtual void PlayBlockSound(BlockSound sound) = 0;
  // A block landed: counts it for the game.
  virtual void CountPlacedBlock() = 0;
  // A block of the hand landed: one fewer waiting; the last one deals the next hand.
  virtual void HandBlockLanded() = 0;
  // Shows the number of lines of the last drop on the count labels.
  virtual void ShowLineCount(int lines) = 0;
  // Adds the score of a drop that cleared `lines` lines.
  virtual void ScoreDrop(int lines) = 0;
  virtual bool HandDealt() const = 0;
  // The dealt objects of the current hand, index = block slot; none before the first deal.
  virtual const std::optional<std::vector<platform::ObjectRef>>& HandObjects() const = 0;
  virtual void EndGame() = 0;

 protected:
  ~BlockHost() = default;

 private:
  static inline BlockHost* current_ = nullptr;
};

}  // namespace tarvix
