// The autoplay bot: plays whole games through the same pointer events a player
// makes. For each drop it picks a placement of an unplaced hand block that fits,
// preferring the one that clears the most lines, then the one that leaves the
// fewest isolated free cells (the board rules' BestPlacement). Like a player, it
// waits until the game takes input: it taps a button only where a tap presses
// it, and picks up a block only when nothing covers it (the loading screen).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvix {
class Tarvix;
}

namespace tarvix::app {

struct GameResult {
  int score = 0;
  int drops = 0;  // blocks that landed on the board, as the game counts them
  int lines = 0;  // lines those drops cleared
};

class Autoplayer {
 public:
  struct Action {
    enum class Kind { Wait, Click, Drag, Finished };
    Kind kind = Kind::Wait;
    std::string field;  // Click: the button field
    int slot = 0;       // Drag: block slot and target cell
    int x = 0;
    int y = 0;
    static Action Of(Kind kind, std::string field = {}) {
      Action a;
      a.kind = kind;
      a.field = std::move(field);
      return a;
    }
  };

  explicit Autoplayer(int games) : games_(games) {}

  // Called once per frame while no drag is in progress. A Click or Drag it
  // returns is one a player's finger can make now.
  Action Next(Tarvix& game);
  const std::vector<GameResult>& Results() const { return results_; }

 private:
  // A click on that button once a tap presses it; until then, a wait.
  Action Tap(Tarvix& game, const char* field);

  int games_;
  std::vector<GameResult> results_;
  GameResult current_;
  int settleFrames_ = 0;
  bool awaitingRestart_ = false;
  // The game's count of landed blocks when last seen, and the lines the last
  // chosen drop clears once it lands.
  int placedSeen_ = 0;
  int pendingLines_ = 0;
};

}  // namespace tarvix::app
