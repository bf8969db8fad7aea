// The random generator: reproducible from a seed, bounded and even.
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "../test_engine.h"

namespace tarvix {
namespace {

using platform::Random;

std::vector<int> Draws(Random& random, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(random.Range(1 + i % 50));
  return out;
}

TEST(RandomTest, ASeedGivesTheSameSequence) {
  Random a(7);
  Random b(7);
  const std::vector<int> first = Draws(a, 1000);
  EXPECT_EQ(first, Draws(b, 1000));

  a.Seed(7);
  EXPECT_EQ(Draws(a, 1000), first) << "seeding again starts the sequence over";

  test::TestEngine te;
  te.engine.GetRandom().Seed(7);
  EXPECT_EQ(Draws(te.engine.GetRandom(), 1000), first);

  Random other(8);
  EXPECT_NE(Draws(other, 1000), first);
}

TEST(RandomTest, TheSequenceOfASeedNeverChanges) {
  // Saved seeds and recorded runs depend on it: PCG32 (XSH RR) on its default stream.
  Random words(42);
  const std::vector<std::uint32_t> expectedWords = {0xc2f57bd6u, 0x6b07c4a9u, 0x72b7b29bu, 0x44215383u};
  for (std::uint32_t expected : expectedWords) EXPECT_EQ(words.NextU32(), expected);

  Random draws(2024);
  std::vector<int> got;
  for (int i = 0; i < 12; ++i) got.push_back(draws.Range(7));
  EXPECT_EQ(got, (std::vector<int>{4, 4, 1, 6, 6, 6, 2, 2, 0, 2, 3, 5}));
}

TEST(RandomTest, RangeStaysWithinBoundsAndReachesEveryValue) {
  Random random(99);
  for (int n : {1, 2, 3, 7, 10, 1000, INT_MAX}) {
    SCOPED_TRACE(n);
    std::vector<bool> seen(static_cast<std::size_t>(n <= 10 ? n : 0), false);
    for (int i = 0; i < 5000; ++i) {
      const int r = random.Range(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
      if (n <= 10) seen[static_cast<std::size_t>(r)] = true;
    }
    for (std::size_t v = 0; v < seen.size(); ++v) EXPECT_TRUE(seen[v]) << "never drew " << v;
  }
}

TEST(RandomTest, RangeIsRoughlyUniform) {
  Random random(12345);
  constexpr int kValues = 10;
  constexpr int kDraws = 100000;
  std::vector<int> counts(kValues, 0);
  for (int i = 0; i < kDraws; ++i) ++counts[static_cast<std::size_t>(random.Range(kValues))];
  for (int v = 0; v < kValues; ++v) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(counts[static_cast<std::size_t>(v)], kDraws / kValues, 500);  // about five standard deviations
  }

  // With n = 3 * 2^29, reducing a 32-bit draw modulo n without rejecting the
  // short top range would put values below 2^30 in 3/4 of the draws, not 2/3.
  constexpr int kLarge = 3 << 29;
  constexpr int kLargeDraws = 20000;
  int below = 0;
  for (int i = 0; i < kLargeDraws; ++i) below += random.Range(kLarge) < (1 << 30) ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(below) / kLargeDraws, 2.0 / 3.0, 0.02);
}

}  // namespace
}  // namespace tarvix
