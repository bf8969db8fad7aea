/*
 * Once a frame, compares the board's occupied cells and the hand's references with the last ones
 * seen. A difference re-aims the slots' hit areas and works out again which waiting blocks can
 * land. Tints are updated every frame either way.
 */
#include "board/hand_shade.h"

#include "board/block_host.h"
#include "board/block_parent.h"
#include "platform/core/scene_object.h"
#include "platform/widgets/hit_box.h"

namespace tarvix {

void AimSlotHitAreas(const std::vector<platform::ObjectRef>& hand) {
  for (const platform::ObjectRef& dealtRef : hand) {
    platform::SceneObject* dealt = dealtRef.Get();
    platform::SceneObject* slot = dealt ? dealt->Parent() : nullptr;
    auto* box = slot ? slot->GetComponent<platform::HitBox>() : nullptr;
    if (!box) continue;
    BlockParent* block = dealt->GetComponentInChildren<BlockParent>(true);
    // A slot whose block is missing, placed or inactive gets a null target, so no earlier target
    // stays behind.
    box->target = block && !block->placed && dealt->ActiveInHierarchy() ? &block->Object() : nullptr;
  }
}

void HandShade::OnUpdate() {
  BlockHost* host = BlockHost::Current(GetEngine());
  if (!host) return;
  const auto& hand = host->HandObjects();
  if (!hand) return;
  const BoardState& board = host->GameBoard();
  // The answer changes only with the board or the hand: worked out again then.
  const bool changed = !seen_ || seenBoard_ != board.Occupied() || seenHand_ != *hand;
  seen_ = true;
  seenBoard_ = board.Occupied();
  seenHand_ = *hand;
  if (changed) AimSlotHitAreas(*hand);
  for (const platform::ObjectRef& dealtRef : *hand) {
    platform::SceneObject* dealt = dealtRef.Get();
    BlockParent* block = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
    // A placed block keeps its last fitsSomewhere and tint state, as nothing below runs for it.
    if (!block || block->placed) continue;
    if (changed) block->fitsSomewhere = block->FitsSomewhere(board);
    block->UpdateTint();
  }
}

}  // namespace tarvix
