// Script threads draw from the one process-wide generator that Random
// binds; each draw is one atomic step (this program runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Engine/script/ScriptEngine/QelIncMath.h"
#include "Engine/util/VERandom.h"

using namespace vesk;

TEST(ScriptMath, TwoThreadsDrawingThroughTheRowsStepTheSeedOnceEach) {
  constexpr int kDraws = 1000000;
  VESetRandSeed(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([] {
      for (int k = 0; k < kDraws; ++k) (void)QelMath::Next(1000);
    });
  for (std::thread& t : threads) t.join();
  std::uint32_t seed = 0;
  for (int k = 0; k < 2 * kDraws; ++k) seed = seed * 134775813u + 1u;
  EXPECT_EQ(VERandSeed(), seed);
}

