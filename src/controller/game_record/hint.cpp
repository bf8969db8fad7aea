/*
 * Wraps the board rules' best placement as a Hint, passing on "no placement" as nullopt, and
 * writes a Hint as one line of JSON without spaces.
 */
#include "controller/game_record/hint.h"

namespace tarvix::record {

std::optional<Hint> ChooseHint(const BoardState& board, std::span<const std::optional<Shape>> hand) {
  const std::optional<Placement> best = BestPlacement(board, hand);
  if (!best) return std::nullopt;
  return Hint{best->slot, {best->x, best->y}};
}

std::string HintDump(const Hint& hint) {
  return "{\"slot\":" + std::to_string(hint.slot) + ",\"cell\":[" + std::to_string(hint.cell.x) + "," +
         std::to_string(hint.cell.y) + "]}";
}

}  // namespace tarvix::record
