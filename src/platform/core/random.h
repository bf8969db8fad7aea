// The engine's one random generator. PCG32 with unbiased bounded draws, so a
// seed gives the same sequence on every platform and standard library.
#pragma once

#include <cstdint>

namespace tarvix::platform {

class Random {
 public:
  Random();  // seeded from the operating system
  explicit Random(std::uint64_t seed) { Seed(seed); }

  void Seed(std::uint64_t seed);
  // A whole number drawn uniformly from [0, n); n must be at least 1.
  int Range(int n);
  std::uint32_t NextU32();
  // The whole state: kept with a game's replay, so that the game can be played
  // again from exactly where it began.
  std::uint64_t State() const { return state_; }
  void SetState(std::uint64_t state) { state_ = state; }

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 1442695040888963407ull;
};

}  // namespace tarvix::platform
