// The process-wide random generator: its recurrence, its range, and draws
// from several threads at once (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Engine/foundation/util/VERandom.h"

using namespace vesk;

namespace {

// The seed after n steps from `seed`, by the recurrence written out.
std::uint32_t Stepped(std::uint32_t seed, int n) {
  for (int i = 0; i < n; ++i) seed = static_cast<std::uint32_t>((std::uint64_t{seed} * 134775813u + 1u) & 0xFFFFFFFFu);
  return seed;
}

}  // namespace

TEST(RandomGenerator, StepsFromZeroToOneThenTheNextSeed) {
  VESetRandSeed(0);
  EXPECT_EQ(VERandSeed(), 0u);
  EXPECT_EQ(VERandomNextSeed(), 1u);
  EXPECT_EQ(VERandSeed(), 1u);
  EXPECT_DOUBLE_EQ(VERandom(), 134775814.0 / 4294967296.0);
  EXPECT_EQ(VERandSeed(), 134775814u);
}

TEST(RandomGenerator, ValuesLieInTheHalfOpenUnitRange) {
  VESetRandSeed(0);
  for (int i = 0; i < 10000; ++i) {
    const double v = VERandom();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  // The seed whose successor is 2^32 - 1 (the multiplier is odd, so it has
  // an inverse modulo 2^32, found by Newton's iteration).
  std::uint32_t inv = 1;
  for (int i = 0; i < 5; ++i) inv *= 2u - 134775813u * inv;
  const std::uint32_t before = (0xFFFFFFFFu - 1u) * inv;
  VESetRandSeed(before);
  const double top = VERandom();
  EXPECT_EQ(VERandSeed(), 0xFFFFFFFFu);
  EXPECT_LT(top, 1.0);
  EXPECT_GT(top, 0.99999999);
}

TEST(RandomGenerator, TwoThreadsDrawingAdvanceTheSeedOncePerDraw) {
  constexpr int kDraws = 100000;
  VESetRandSeed(12345);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kDraws; ++i) (void)VERandom();
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(VERandSeed(), Stepped(12345, 2 * kDraws));
}
