// The game in play as a value: the board, the hand, the score, the counters and
// the times. The saved game is made from it and restored into it; the state
// dump and the bot read it through GameView. Nothing here draws or plays.
#pragma once

#include <optional>
#include <vector>

#include "board/board_state.h"
#include "platform/core/handle.h"

namespace tarvix {

struct GameSession {
  // Which cells are occupied and in which colour; the board's slots show it.
  BoardState boardState;
  // The hand: the dealt blocks, index = block slot; none until the first deal.
  std::optional<std::vector<platform::ObjectRef>> currentBlockList;
  int blocksCount = 3;  // hand blocks still waiting to land
  bool blocksSpawned = false;
  int score = 0;
  int numberOfBlocksPlaced = 0;
  int numOfDeaths = 0;
  int numOfGamesPerSession = 0;
  // Whole seconds of real time since launch when the game began and ended.
  int sessionStartTime = 0;
  int sessionEndTime = 0;
};

}  // namespace tarvix
