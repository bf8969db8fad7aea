// Keeps the hand honest: a block of the hand that can land nowhere on the
// board is drawn dimmed, and brightens again as soon as clearing makes room.
#pragma once

#include <vector>

#include "board/board_state.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace tarvix {

// Points the hit area of each hand block's slot at the block while it waits in
// the hand, and at nothing once it has landed: a landed block is pressed
// through its own units on the board.
void AimSlotHitAreas(const std::vector<platform::ObjectRef>& hand);

// Also keeps the slots' hit areas aimed, whoever dealt or restored the hand.
class HandShade : public platform::ComponentOf<HandShade> {
 public:
  static constexpr std::string_view kTypeName = "HandShade";
  static constexpr bool kEveryFrame = true;

  void OnUpdate() override;

 private:
  // What the fits were last worked out for: the board's cells and the hand.
  BoardMask seenBoard_ = 0;
  std::vector<platform::ObjectRef> seenHand_;
  bool seen_ = false;
};

}  // namespace tarvix
