// Keeps the hand honest: a block of the hand that can land nowhere on the
// board is drawn dimmed, and brightens again as soon as clearing makes room.
#pragma once

#include <vector>

#include "board/board_state.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace tarvix {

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
