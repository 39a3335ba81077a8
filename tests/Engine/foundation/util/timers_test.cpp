/*
 * Tests for the engine's frame timers, interval timer and method profiler, driven by a clock moved
 * by hand so every delta is exact. A TVEWinPerfTimer turns raw counts into seconds through a
 * frequency, applies Scale and the MaxDelta cap, and keeps a four-frame average. On each Tick it
 * calls its registered notifiers; TVETimer sits on that list and fires OnTimer once its interval
 * has passed. The profiler tests fill sample lists and check the log lines that Report writes, as
 * seen through CapturedLog.
 */
#include "Engine/foundation/util/VETimers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"

using namespace vesk;
using vesk::testing::CapturedLog;

namespace {

// A clock the test moves by hand, in milliseconds.
struct FakeClock {
  std::int64_t now = 1000;
  // The lambda captures this, so the clock must outlive every timer given the source; a copy of
  // the clock would still feed the original's time.
  TVECounterSource Source() {
    return [this] { return now; };
  }
};

class Recorder : public TVEPerfTimerNotifier {
 public:
  // calls_ is held by reference, so the vector must outlive the recorder.
  Recorder(TVEPerfTimer* timer, std::string name, std::vector<std::string>& calls)
      : TVEPerfTimerNotifier(timer), name_(std::move(name)), calls_(calls) {}
  // Appends the recorder's name so the test can read the order in which the timer called its
  // notifiers.
  void Notification(TVEPerfTimer&) override { calls_.push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

TEST(PerfTimer, DeltaIsScaledAndCapped) {
  struct Case {
    double scale, maxDelta;
    int frameMs;
    double exact;
  };
  // Delta is the frame's seconds times Scale, then capped by MaxDelta unless MaxDelta is 0. For
  // example, 30 ms * 2 = 0.06 stays under 0.1, while 300 ms * 2 = 0.6 is cut to 0.1. With MaxDelta
  // 0, the 0.3 passes uncapped.
  const Case cases[] = {
      {2.0, 0.1, 30, 0.06}, {1.0, 0.1, 300, 0.1}, {1.0, 0.0, 300, 0.3}, {2.0, 0.1, 300, 0.1}, {0.5, 0.1, 100, 0.05},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    // A frequency of 1000 counts per second matches the clock's milliseconds.
    TVEWinPerfTimer timer(clock.Source(), 1000);
    timer.Scale = c.scale;
    timer.MaxDelta = c.maxDelta;
    timer.Start();
    clock.now += c.frameMs;
    timer.Tick();
    EXPECT_DOUBLE_EQ(timer.ExactDeltaTime(), c.exact) << c.scale << " " << c.frameMs;
    // After one tick the total holds only that frame's scaled, capped delta.
    EXPECT_DOUBLE_EQ(timer.TotalTime(), c.exact);
  }
}

TEST(PerfTimer, SmoothDeltaRampsOverFourTicks) {
  FakeClock clock;
  TVEWinPerfTimer timer(clock.Source(), 1000);
  timer.Start();
  // SmoothDeltaTime averages the last four frames over a history that starts at zero. One tick
  // gives 0.02 / 4 = 0.005, and each tick adds 0.005 until four real frames fill the history.
  const double smooth[] = {0.005, 0.01, 0.015, 0.02, 0.02};
  for (int i = 0; i < 5; ++i) {
    clock.now += 20;
    timer.Tick();
    EXPECT_DOUBLE_EQ(timer.SmoothDeltaTime(), smooth[i]) << i;
    // DeltaTime reports the smoothed value, not the exact one.
    EXPECT_DOUBLE_EQ(timer.DeltaTime(), smooth[i]);
  }
  EXPECT_NEAR(timer.TotalTime(), 0.1, 1e-12);
  clock.now += 40;
  timer.Tick();
  // A 40 ms frame replaces one 20 ms entry: (3 * 0.02 + 0.04) / 4 = 0.025.
  EXPECT_DOUBLE_EQ(timer.SmoothDeltaTime(), 0.025);
  timer.Stop();
  // Stop clears both the total and the history.
  EXPECT_EQ(timer.TotalTime(), 0);
  EXPECT_EQ(timer.SmoothDeltaTime(), 0);
  // Start reads the clock again: time spent stopped does not count.
  clock.now += 5000;
  timer.Start();
  clock.now += 20;
  timer.Tick();
  EXPECT_DOUBLE_EQ(timer.TotalTime(), 0.02);
}

TEST(PerfTimer, NotifiersAreCalledLastRegisteredFirstAndOnce) {
  FakeClock clock;
  TVEWinPerfTimer timer(clock.Source(), 1000);
  timer.Start();
  std::vector<std::string> calls;
  Recorder a(&timer, "A", calls), b(&timer, "B", calls);
  a.Register();
  b.Register();
  // Registering a notifier twice leaves one entry and does not move it, so the order stays B then
  // A.
  a.Register();
  EXPECT_EQ(timer.NotifierCount(), 2);
  timer.Tick();
  // Notifiers run from the most recently registered back to the first.
  EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));
  calls.clear();
  {
    // c is destroyed at the end of this block, and the next tick calls only A, so destruction
    // takes c off the list.
    Recorder c(&timer, "C", calls);
    c.Register();
  }
  b.Unregister();
  timer.Tick();
  EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
}

TEST(PerfTimer, PlatformClocksReportSeconds) {
  FakeClock ticks, wall;
  TVEWinTickTimer tick(ticks.Source());
  TVEWinDateTimer date(wall.Source());
  for (TVEPerfTimer* t : {static_cast<TVEPerfTimer*>(&tick), static_cast<TVEPerfTimer*>(&date)}) {
    // MaxDelta 0 turns the cap off, so the 1.5 s frame passes whole.
    t->MaxDelta = 0;
    t->Start();
  }
  std::vector<std::string> calls;
  Recorder r(&date, "date", calls);
  r.Register();
  ticks.now += 250;
  wall.now += 1500;
  tick.Tick();
  date.Tick();
  EXPECT_DOUBLE_EQ(tick.ExactDeltaTime(), 0.25);
  // Both sources count milliseconds here: 250 and 1500 counts become 0.25 and 1.5 seconds.
  EXPECT_DOUBLE_EQ(date.ExactDeltaTime(), 1.5);
  // Only the date timer has the recorder, and it ticked once.
  EXPECT_EQ(calls.size(), 1u);
  // The tick timer takes a count as milliseconds, so 3 counts are 3000 microseconds.
  EXPECT_EQ(tick.ToMicroseconds(3), 3000);
  // Counter returns the source's raw value.
  EXPECT_EQ(date.Counter(), wall.now);

  TVEWinPerfTimer perf([] { return std::int64_t(0); }, 0);
  // A frequency of 0 is replaced by 1.
  EXPECT_EQ(perf.Frequency(), 1);
  TVEWinPerfTimer counter([] { return std::int64_t(0); }, 3000000);
  // 4,500,000 counts at 3,000,000 per second are 1.5 s, or 1,500,000 microseconds.
  EXPECT_EQ(counter.ToMicroseconds(4500000), 1500000);
}

TEST(PerfTimer, TimerClassChoiceAndEngineTimers) {
  // The first flag that holds picks the class, in the order perf, tick, date; when none holds, the
  // tick class is the fallback.
  EXPECT_EQ(&ChooseTimerClass(true, true, true), &VEWinPerfTimerClass);
  EXPECT_EQ(&ChooseTimerClass(false, true, true), &VEWinTickTimerClass);
  EXPECT_EQ(&ChooseTimerClass(false, false, true), &VEWinDateTimerClass);
  EXPECT_EQ(&ChooseTimerClass(false, false, false), &VEWinTickTimerClass);
  EXPECT_EQ(&VEPerfTimerClass(), &VEWinPerfTimerClass);
  EXPECT_EQ(VEWinPerfTimerClass.ToMicroseconds(2500), 3);  // nanoseconds, rounded
  // The engine timer reads the real clock, so only a loose range is checked: one tick right after
  // creation must count between 0 and 0.1 s.
  auto timer = CreateEngineTimer();
  timer->Tick();
  EXPECT_GE(timer->TotalTime(), 0);
  EXPECT_LE(timer->TotalTime(), 0.1);
}

TEST(PerfTimer, CreationLogLines) {
  // Take empties the captured log first, so only lines written by this test are compared.
  CapturedLog::Get().Take();
  FakeClock clock;
  TVEWinPerfTimer perf(clock.Source(), 1000);
  TVEWinTickTimer tick(clock.Source());
  TVEWinDateTimer date(clock.Source());
  EXPECT_EQ(CapturedLog::Get().Take(),
            std::vector<std::string>{"0|TVEWinPerfTimer|Creating Windows Performance Counter"});
  tick.Start();
  date.Start();
  perf.Start();
  // The tick and date timers log on Start, in the order they are started; starting the performance
  // timer adds nothing.
  EXPECT_EQ(CapturedLog::Get().Take(),
            (std::vector<std::string>{"0|TVEWinTickTimer|Creating Windows Tick Counter",
                                      "0|TVEWinDateTimer|Creating Windows Time Counter"}));
}

TEST(IntervalTimer, FiresOncePerIntervalWithoutMakingUpLateTicks) {
  FakeClock clock;
  TVEWinPerfTimer perf(clock.Source(), 1000);
  perf.MaxDelta = 0;
  perf.Start();
  TVETimer timer(&perf);
  // With 0.2 s frames, the elapsed time passes 0.5 only at 0.6. The 0.1 over is dropped on firing,
  // so fires come 0.6 s apart rather than 0.5.
  timer.Interval = 0.5;
  std::vector<double> fired;
  timer.OnTimer = [&](TVETimer& sender) {
    EXPECT_EQ(&sender, &timer);
    fired.push_back(perf.TotalTime());
  };
  // The loop moves the clock after each tick, so the first tick after enabling sees a 0.4 s frame.
  for (int i = 0; i < 3; ++i, clock.now += 200) perf.Tick();  // not enabled yet
  EXPECT_TRUE(fired.empty());
  timer.SetEnabled(true);
  const double start = perf.TotalTime();
  for (int i = 0; i < 10; ++i) {
    clock.now += 200;
    perf.Tick();
  }
  ASSERT_EQ(fired.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fired[i] - start, 0.6 * (i + 1), 1e-9);

  // One long frame fires once; the next interval counts from it.
  fired.clear();
  // The elapsed time stands at 0.4 from the last two frames. Adding 1.3 gives 1.7, more than three
  // intervals, yet the timer fires once and restarts from zero, so the following 0.4 does not
  // fire.
  clock.now += 1300;
  perf.Tick();
  clock.now += 400;
  perf.Tick();
  EXPECT_EQ(fired.size(), 1u);
  timer.SetEnabled(false);
  clock.now += 1000;
  perf.Tick();
  EXPECT_EQ(fired.size(), 1u);
  // Disabling takes the timer off the notifier list.
  EXPECT_EQ(perf.NotifierCount(), 0);
}

TEST(IntervalTimer, DisablingItselfInsideTheEvent) {
  FakeClock clock;
  TVEWinPerfTimer perf(clock.Source(), 1000);
  perf.Start();
  std::vector<std::string> calls;
  Recorder first(&perf, "first", calls);
  first.Register();
  // Registered after first, so it is notified before first.
  TVETimer once(&perf);
  // An interval of 0 fires on the first tick.
  once.Interval = 0;
  once.OnTimer = [&](TVETimer& t) {
    calls.push_back("once");
    t.SetEnabled(false);
  };
  once.SetEnabled(true);
  clock.now += 10;
  perf.Tick();
  perf.Tick();
  // Unregistering inside the event doesn't skip first in the same tick, and the timer doesn't fire
  // again on the next tick.
  EXPECT_EQ(calls, (std::vector<std::string>{"once", "first", "first"}));
}

TEST(MethodProfiler, ReportLines) {
  TVEMethodProfiler profiler;
  auto add = [&](int list, const char* name, std::int64_t total, std::int64_t min, std::int64_t max,
                 std::int64_t samples, std::int64_t frames) {
    // Each sample is owned by the list it is pushed onto; the list numbers used need not be
    // contiguous.
    auto s = std::make_unique<TVEProfilerSampleData>();
    s->Name = name;
    s->Total = total;
    s->Minimum = min;
    s->Maximum = max;
    s->Samples = samples;
    s->Frames = frames;
    profiler.List(list).push_back(std::move(s));
  };
  // Raw counts of the chosen class are nanoseconds here.
  add(3, "Render", 900000, 100000, 500000, 3, 7);
  add(0, "Draw", 3000000000, 1234567890, 1765432110, 2, 0);
  CapturedLog::Get().Take();
  profiler.Report();
  // Report walks the lists in index order, so list 0's Draw comes before list 3's Render. The
  // average is Total / Samples: 3,000,000,000 / 2 ns = 1,500.00 ms and 900,000 / 3 ns = 0.30 ms.
  // Frames is left out when it is 0.
  EXPECT_EQ(CapturedLog::Get().Take(),
            (std::vector<std::string>{
                "1|Profiler|Draw Samples: 2 Times: [min = 1,234.57ms, max = 1,765.43ms, avg = 1,500.00ms]",
                "1|Profiler|Render Samples: 3 Times: [min = 0.10ms, max = 0.50ms, avg = 0.30ms] Frames: 7"}));
  // The output isn't exact: 123,456,789.01 ms prints as 123,456,790.00ms, with thousands
  // separators and two decimals.
  EXPECT_EQ(TVEMethodProfiler::FormatTime(123456789012345), "123,456,790.00ms");
  EXPECT_EQ(TVEMethodProfiler::FormatTime(0), "0.00ms");
  TVEMethodProfiler empty;
  // With no samples, Report writes no line at all.
  empty.Report();
  EXPECT_TRUE(CapturedLog::Get().Take().empty());
}

}  // namespace
