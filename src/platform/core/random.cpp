/*
 * Steps a single 64-bit state: Seed and Range both draw through NextU32, so each draw depends on
 * those before it.
 */
#include "platform/core/random.h"

#include <cassert>
#include <random>

namespace tarvix::platform {

Random::Random() {
  std::random_device device;
  Seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

void Random::Seed(std::uint64_t seed) {
  state_ = 0;
  NextU32();
  state_ += seed;
  NextU32();
}

std::uint32_t Random::NextU32() {
  std::uint64_t old = state_;
  state_ = old * 6364136223846793005ull + increment_;
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Random::Range(int n) {
  assert(n >= 1 && "Random::Range needs n >= 1");
  if (n <= 1) return 0;
  // Rejection of the short top range keeps every result equally likely.
  const auto bound = static_cast<std::uint32_t>(n);
  // This equals 2^32 mod n. For n = 10 it is 6: draws 0 to 5 are repeated, and the 4294967290
  // values left divide evenly by 10.
  const std::uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    std::uint32_t r = NextU32();
    if (r >= threshold) return static_cast<int>(r % bound);
  }
}

}  // namespace tarvix::platform
