#pragma once
// Work counted on an input of size n and on one scale times larger: it may
// grow with the input (twice the scale at most), not with its square.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace vesk::test {

inline void ExpectLinearGrowth(const std::function<std::uint64_t(int n)>& work, int n, int scale, const char* what) {
  const std::uint64_t small = work(n), large = work(n * scale);
  ASSERT_GT(small, 0u) << "no " << what << " counted: the case measures nothing";
  EXPECT_LE(large, 2u * static_cast<std::uint64_t>(scale) * small)
      << small << " " << what << " for " << n << ", " << large << " for " << n * scale;
}

}  // namespace vesk::test
