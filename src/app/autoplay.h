// The autoplay bot: plays whole games through the same pointer events a player
// makes. For each drop it picks a placement of an unplaced hand block that fits,
// preferring the one that clears the most lines, then the one that leaves the
// fewest isolated free cells.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarvix {
class Tarvix;
}

namespace tarvix::app {

// A board as the bot sees it: occupied cells, index [x][y].
using Occupancy = std::array<std::array<bool, 10>, 10>;

struct Placement {
  int slot = 0;
  int x = 0;  // cell of the block's own position
  int y = 0;
  int lines = 0;
  int isolated = 0;
};

// Offsets of a block's units from its own position, at full size.
using Shape = std::vector<std::array<int, 2>>;

// The best placement of any of the shapes (index = block slot; empty = placed), or none.
std::optional<Placement> ChoosePlacement(const Occupancy& board, const std::vector<std::optional<Shape>>& hand);
// Lines a shape completes at (x, y), and the board after they clear.
int PlaceAndClear(Occupancy& board, const Shape& shape, int x, int y);
// Free cells whose four neighbours are all occupied or off the board.
int CountIsolated(const Occupancy& board);

struct GameResult {
  int score = 0;
  int drops = 0;
  int lines = 0;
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

  // Called once per frame while no drag is in progress.
  Action Next(Tarvix& game);
  const std::vector<GameResult>& Results() const { return results_; }

 private:
  int games_;
  std::vector<GameResult> results_;
  GameResult current_;
  int settleFrames_ = 0;
  bool awaitingRestart_ = false;
};

}  // namespace tarvix::app
