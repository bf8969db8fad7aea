// The hint: the placement the bot would play, shown to the player as the ghost
// on the board. The choice itself is the board rules' BestPlacement, so the hint
// and the bot never disagree.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "board/board_rules.h"

namespace tarvix::record {

struct Hint {
  int slot = 0;  // block slot of the hand
  Cell cell;     // where the block's own position goes
  bool operator==(const Hint&) const = default;
};

// Nullopt when no block of the hand fits anywhere (the game is about to end).
// `hand` by block slot; none for a block already placed.
std::optional<Hint> ChooseHint(const BoardState& board, std::span<const std::optional<Shape>> hand);

// What the state dump shows while the hint is up: {"slot": 1, "cell": [x, y]}.
std::string HintDump(const Hint& hint);

}  // namespace tarvix::record
