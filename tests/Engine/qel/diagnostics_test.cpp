// The counter behind the stopwatch natives of "System.Diagnostics".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Engine/scriptlib/QelDiagnostics.h"

using namespace vesk;
namespace diag = vesk::uQelIncDiagnosticsDebug;

// Puts the process's own counter back after each case.
class DiagnosticsCounter : public ::testing::Test {
 protected:
  void TearDown() override { diag::SetCounterSources({}); }
};

TEST_F(DiagnosticsCounter, WithoutTheHighResolutionCounterTicksAreMilliseconds) {
  std::atomic<std::uint32_t> ms{0xFFFFFFF0u};
  // The first source supplies the high-resolution ticks and the second says whether they can be
  // used; answering false sends ticks to the third source, a 32-bit millisecond count.
  diag::SetCounterSources({[] { return std::int64_t{-1}; }, [] { return false; }, [&] { return ms.load(); }});
  EXPECT_EQ(diag::GetFrequency(), 1000);
  // The 32-bit tick count, widened without sign.
  EXPECT_EQ(diag::GetCurrentTicks(), 4294967280);
  // 0xFFFFFFF0 + 15 is 0xFFFFFFFF, the largest count before the 32-bit value wraps, still read as
  // positive.
  ms += 15;
  EXPECT_EQ(diag::GetCurrentTicks(), 4294967295);
}

TEST_F(DiagnosticsCounter, TheMonotonicCounterCountsNanosecondsAndNeverGoesBack) {
  // Empty sources return to the process's own counter, as TearDown does.
  diag::SetCounterSources({});
  EXPECT_EQ(diag::GetFrequency(), 1'000'000'000);
  std::int64_t last = diag::GetCurrentTicks();
  for (int k = 0; k < 1000; ++k) {
    const std::int64_t now = diag::GetCurrentTicks();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST_F(DiagnosticsCounter, TheFrequencyIsFetchedOnceHoweverManyThreadsAskFirst) {
  std::atomic<int> asked{0};
  std::atomic<bool> go{false};
  diag::SetCounterSources({[] { return std::int64_t{5}; },
                           [&] {
                             // Counts each availability check, so the test can see how often it is
                             // made.
                             ++asked;
                             return true;
                           },
                           {}});
  std::vector<std::thread> threads;
  std::vector<std::int64_t> seen(8);
  for (std::size_t k = 0; k < seen.size(); ++k)
    threads.emplace_back([&, k] {
      while (!go) std::this_thread::yield();
      seen[k] = k % 2 ? diag::GetFrequency() : diag::GetCurrentTicks();
    });
  // Releases all eight threads at once, so their first reads race.
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(asked, 1);
  // Odd threads asked for the frequency (1,000,000,000); even ones got the first source's 5 ticks.
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], k % 2 ? 1'000'000'000 : 5);
  // A later call reuses the stored answer instead of asking again.
  diag::GetFrequency();
  EXPECT_EQ(asked, 1);
}
