// The game's counters stop at the largest int instead of wrapping round: a
// saved game may bring one back at its limit, and the next drop must not turn
// it negative.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tarvix {

inline int SaturatingAdd(int value, std::int64_t added) {
  return static_cast<int>(std::clamp<std::int64_t>(value + added, INT32_MIN, INT32_MAX));
}

}  // namespace tarvix
