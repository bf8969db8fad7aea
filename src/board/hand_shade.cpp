#include "board/hand_shade.h"

#include "board/block_host.h"
#include "board/block_parent.h"
#include "platform/core/scene_object.h"

namespace tarvix {

void HandShade::OnUpdate() {
  BlockHost* host = BlockHost::Current();
  if (!host) return;
  const auto& hand = host->HandObjects();
  if (!hand) return;
  const BoardState& board = host->GameBoard();
  // The answer changes only with the board or the hand: worked out again then.
  const bool changed = !seen_ || seenBoard_ != board.Occupied() || seenHand_ != *hand;
  seen_ = true;
  seenBoard_ = board.Occupied();
  seenHand_ = *hand;
  for (const platform::ObjectRef& dealtRef : *hand) {
    platform::SceneObject* dealt = dealtRef.Get();
    BlockParent* block = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
    if (!block || block->placed) continue;
    if (changed) block->fitsSomewhere = block->FitsSomewhere(board);
    block->UpdateTint();
  }
}

}  // namespace tarvix
