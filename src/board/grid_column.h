// One board column: a plain record, index = row y.
#pragma once

#include <array>

namespace tarvix {

class Slot;

constexpr int kBoardSize = 10;

struct GridColumn {
  std::array<Slot*, kBoardSize> slots{};
};

}  // namespace tarvix
