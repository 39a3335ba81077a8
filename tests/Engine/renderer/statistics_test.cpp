/*
 * Tests TVERenderStatistics against a hand-moved tick source: merging of consecutive passes,
 * nesting and single times, closing of open entries, a bound on entries outside frames, and
 * physics and collision timings. Tests TVETimeMonitor on accumulation, start and stop rules,
 * number formatting with the global separators, and the sorted report that frees every monitor.
 * The time monitor fixture saves the global separators and installs a counter in SetUp, then
 * restores them in TearDown.
 */
#include <gtest/gtest.h>

#include <string>

#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/renderer/VETimeMonitor.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/foundation/util/VEXML.h"
#include "log_capture.h"

namespace vesk {
namespace {

// A clock the test moves by hand: one tick is one microsecond.
struct FakeClock {
  std::int64_t now = 0;
  // The lambda captures this, so the clock must outlive the source. The fixture declares clock
  // before stats so that it is built first.
  TVETickSource Source() {
    return {[this] { return now; }, [](std::int64_t ticks) { return ticks; }};
  }
};

class RenderStatisticsTest : public ::testing::Test {
 protected:
  FakeClock clock;
  TVERenderStatistics stats{clock.Source()};
  const int a = 0, b = 0, c = 0;  // three passes, told apart by address

  // Opens a pass, advances the clock by the given microseconds and closes the pass.
  void Run(const char* name, const void* pass, std::int64_t micros) {
    stats.BeginRenderPass(name, pass);
    clock.now += micros;
    stats.EndRenderPass();
  }
};

TEST_F(RenderStatisticsTest, RepeatedPassesShareAnEntryOnlyWhenConsecutive) {
  // The frame time is 0.02 s divided by the scale of 2, which is 0.01 s.
  stats.BeginFrame(0.02, 2);
  EXPECT_DOUBLE_EQ(stats.FrameTime(), 0.01);
  Run("A", &a, 100);
  Run("B", &b, 200);
  // A comes back after B, so it is not consecutive and gets a third entry.
  Run("A", &a, 300);
  stats.EndFrame();
  ASSERT_EQ(stats.Count(), 3);
  EXPECT_EQ(stats.RenderPassName(0), "A");
  EXPECT_EQ(stats.RenderPassName(2), "A");
  // 200 ticks is 0.0002 s, and the percentage is a fraction of the 600 ticks summed: 200/600.
  EXPECT_DOUBLE_EQ(stats.RenderPassTime(1), 0.0002);
  EXPECT_DOUBLE_EQ(stats.RenderPassPercent(1), 200.0 / 600.0);

  stats.BeginFrame(0.02, 0);  // a scale of 0 counts as 1
  EXPECT_DOUBLE_EQ(stats.FrameTime(), 0.02);
  Run("A", &a, 100);
  // Two consecutive A passes merge: render count 2, time 100+50 = 150 ticks (0.00015 s), 100% of
  // the frame.
  Run("A", &a, 50);
  stats.EndFrame();
  ASSERT_EQ(stats.Count(), 1);
  EXPECT_EQ(stats.RenderPassRenderCount(0), 2);
  EXPECT_DOUBLE_EQ(stats.RenderPassTime(0), 0.00015);
  EXPECT_DOUBLE_EQ(stats.RenderPassPercent(0), 1.0);
}

TEST_F(RenderStatisticsTest, FrameTimeComesFromThePerformanceTimer) {
  std::int64_t counter = 0;
  // The counter runs at 1000 per second, so each unit is one millisecond.
  TVEWinPerfTimer timer([&] { return counter; }, 1000);  // milliseconds
  timer.Start();
  counter += 20;
  timer.Tick();  // one 20 ms delta of four: a smooth delta of 5 ms
  timer.Scale = 2;
  // A 5 ms smoothed delta divided by a scale of 2 gives a frame time of 0.0025 s.
  stats.BeginFrame(timer);
  EXPECT_DOUBLE_EQ(stats.FrameTime(), 0.0025);
}

TEST_F(RenderStatisticsTest, NestedPassesAndSingleTimes) {
  stats.BeginFrame(0.016, 1);
  // RTT lasts 10 + 30 + 40 + 20 = 100 ticks, and its children take 70 of them.
  stats.BeginRenderPass("RTT", &a);
  clock.now += 10;
  stats.AddImmediateBatch();
  Run("child", &b, 30);
  Run("other child", &c, 40);
  stats.AddImmediateBatch();
  clock.now += 20;
  stats.EndRenderPass();
  Run("after", &b, 100);
  stats.EndFrame();
  ASSERT_EQ(stats.Count(), 4);
  EXPECT_EQ(stats.RenderPassLevel(0), 0);
  EXPECT_EQ(stats.RenderPassLevel(1), 1);
  EXPECT_EQ(stats.RenderPassLevel(3), 0);
  EXPECT_DOUBLE_EQ(stats.RenderPassTime(0), 0.0001);
  EXPECT_DOUBLE_EQ(stats.RenderPassSingleTime(0), 0.00003);  // 100 less 30 and 40
  EXPECT_DOUBLE_EQ(stats.RenderPassSingleTime(1), 0.00003);
  // Percentages are among siblings: child gets 30/70 at level 1, and RTT gets 100 of the 200 ticks
  // at level 0.
  EXPECT_DOUBLE_EQ(stats.RenderPassPercent(1), 30.0 / 70.0);
  EXPECT_DOUBLE_EQ(stats.RenderPassPercent(0), 0.5);
  // Both batches are counted on the pass open at the time, and on the frame total.
  EXPECT_EQ(stats.RenderPassImmediateBatch(0), 2);
  EXPECT_EQ(stats.ImmediateBatch(), 2);
  // Out of range.
  EXPECT_EQ(stats.RenderPassName(4), "");
  EXPECT_EQ(stats.RenderPassTime(-1), 0.0);
  EXPECT_EQ(stats.RenderPassLevel(9), 0);
}

TEST_F(RenderStatisticsTest, EndFrameClosesOpenEntriesAndFrameBracketsNest) {
  stats.BeginFrame(0.016, 1);
  stats.BeginRenderPass("outer", &a);
  stats.BeginRenderPass("inner", &b);
  clock.now += 50;
  stats.BeginFrame(1, 1);  // ignored inside a frame
  EXPECT_EQ(stats.Count(), 2);
  // EndFrame closes both open passes at the current tick, giving each 50 ticks.
  stats.EndFrame();
  EXPECT_FALSE(stats.InFrame());
  EXPECT_DOUBLE_EQ(stats.RenderPassTime(0), 0.00005);
  EXPECT_DOUBLE_EQ(stats.RenderPassTime(1), 0.00005);
  stats.EndRenderPass();  // nothing open: nothing happens
  stats.EndFrame();       // no frame: nothing happens
  EXPECT_EQ(stats.Count(), 2);
}

TEST_F(RenderStatisticsTest, PassesOutsideAFrameStayBounded) {
  // A driver that never brackets frames, as the editor's preview.
  for (int i = 0; i < 5000; ++i) {
    Run("A", &a, 1);
    Run("B", &b, 1);
  }
  // Alternating passes never merge, yet outside a frame the count stays at or below the cap.
  EXPECT_LE(stats.Count(), TVERenderStatistics::kMaxEntriesOutsideFrame);
  EXPECT_GE(stats.Count(), 2);
  // Inside a frame every run is kept.
  stats.BeginFrame(0.01, 1);
  for (int i = 0; i < 400; ++i) {
    Run("A", &a, 1);
    Run("B", &b, 1);
  }
  // Exactly 800 shows that BeginFrame dropped the entries made before it.
  EXPECT_EQ(stats.Count(), 800);
}

TEST_F(RenderStatisticsTest, PhysicsAndCollisionTimings) {
  stats.BeginPhysicsTiming();
  clock.now += 70;
  // EndPhysicsTiming records the count it is given, 3, and later 1.
  stats.EndPhysicsTiming(3);
  stats.BeginPhysicsTiming();
  clock.now += 20;
  stats.EndPhysicsTiming(1);
  EXPECT_EQ(stats.PhysicsTiming().Elapsed, 20);  // not accumulated
  EXPECT_EQ(stats.PhysicsTiming().Count, 1);
  for (int i = 0; i < 2; ++i) {
    stats.BeginCollisionTiming();
    clock.now += 15;
    stats.EndCollisionTiming();
  }
  EXPECT_EQ(stats.CollisionTiming().Elapsed, 30);  // accumulated
  EXPECT_EQ(stats.CollisionTiming().Count, 2);
}

// --- time monitors ---

class TimeMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The separators and the counter source are global, so they are saved here and restored in
    // TearDown. A rate of 1000000 per second makes now count microseconds.
    savedDecimal = TVEConverter::DecimalSeparator();
    savedThousand = TVETimeMonitor::ThousandSeparator();
    TVEConverter::SetDecimalSeparator(".");
    TVETimeMonitor::SetThousandSeparator(",");
    TVETimeMonitor::SetCounterSource([this] { return now; }, 1000000);
  }
  void TearDown() override {
    // Detaches the counter before the fixture, whose now it reads, is destroyed.
    TVETimeMonitor::SetCounterSource(nullptr, 0);
    TVEConverter::SetDecimalSeparator(savedDecimal);
    TVETimeMonitor::SetThousandSeparator(savedThousand);
  }
  void Sample(TVETimeMonitor& m, std::int64_t micros) {
    m.Start();
    now += micros;
    m.Stop();
  }
  std::int64_t now = 0;
  std::string savedDecimal, savedThousand;
};

TEST_F(TimeMonitorTest, AccumulatesAndWritesItsText) {
  TVETimeMonitor& m = TVETimeMonitor::GetMonitor("Scene Pass");
  // Samples of 0.1, 0.3 and 0.2 s give Last 200 ms, Total 0.60 s and Average 200 ms.
  for (std::int64_t micros : {100000, 300000, 200000}) Sample(m, micros);
  EXPECT_EQ(m.Count(), 3);
  EXPECT_DOUBLE_EQ(m.Minimum(), 0.1);
  EXPECT_DOUBLE_EQ(m.Maximum(), 0.3);
  EXPECT_EQ(m.ToText(),
            "Scene Pass: Last=200.00ms Total=0.60s (Average=200.00ms) Min=100.00ms Max=300.00ms");

  m.Stop();  // not running: ignored
  EXPECT_EQ(m.Count(), 3);
  m.Start();
  now += 5;
  m.Start();  // running: ignored, the first start counts
  now += 5;
  m.Stop();
  // Only the first Start counts, so the measurement is 10 ticks, or 0.00001 s.
  EXPECT_DOUBLE_EQ(m.Last(), 0.00001);
  // Lookup ignores case and returns the same monitor object.
  EXPECT_EQ(&TVETimeMonitor::GetMonitor("SCENE pass"), &m);
}

TEST_F(TimeMonitorTest, TimesUseTheLocaleNumberFormat) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0.3, "300.00ms"},  {0.30001, "0.30s"},      {0.0001234, "0.12ms"},
      {0, "0.00ms"},      {1234.5678, "1,234.57s"}, {1234567.0, "1,234,567.00s"},
  };
  // 0.3 s still prints as 300.00ms, while 0.30001 s switches to seconds with two decimals.
  // Thousands are grouped, as in 1,234,567.00s.
  for (const auto& c : cases) EXPECT_EQ(TVETimeMonitor::FormatTime(c.seconds), c.text);

  TVEConverter::SetDecimalSeparator(",");
  TVETimeMonitor::SetThousandSeparator(".");
  EXPECT_EQ(TVETimeMonitor::FormatTime(1234.5678), "1.234,57s");
  EXPECT_EQ(TVETimeMonitor::FormatTime(0.2), "200,00ms");
  // An empty thousand separator turns grouping off.
  TVETimeMonitor::SetThousandSeparator("");
  EXPECT_EQ(TVETimeMonitor::FormatTime(1234567.0), "1234567,00s");
}

TEST_F(TimeMonitorTest, TheReportLogsEveryMonitorInNameOrder) {
  Sample(TVETimeMonitor::GetMonitor("zeta"), 1000);
  Sample(TVETimeMonitor::GetMonitor("Alpha"), 2000);
  testing::CapturedLog::Get().Take();
  // Every monitor is logged at level 1 under "Performance", in name order, and then freed.
  TVETimeMonitor::ReportAndFreeAll();
  const auto lines = testing::CapturedLog::Get().Take();
  auto alpha = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Alpha:") != std::string::npos; });
  auto zeta = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("zeta:") != std::string::npos; });
  ASSERT_NE(alpha, lines.end());
  ASSERT_NE(zeta, lines.end());
  EXPECT_LT(alpha, zeta);
  EXPECT_EQ(*alpha, "1|Performance|Alpha: Last=2.00ms Total=2.00ms (Average=2.00ms) Min=2.00ms Max=2.00ms");
  // Freed: a new request makes a fresh monitor.
  EXPECT_EQ(TVETimeMonitor::GetMonitor("zeta").Count(), 0);
}

}  // namespace
}  // namespace vesk
