/*
 * Drives frame time. On each tick a platform timer reads its counter source and turns the count
 * difference into seconds. It passes that to TVEPerfTimer::Update, which scales, caps and averages
 * the frame and then calls every registered notifier. TVETimer is such a notifier: it fires
 * OnTimer once per Interval of the timer's total time. The timer class is picked once per process,
 * CreateEngineTimer makes and starts one of it, and the method profiler converts its raw counts
 * with that same class's conversion when it reports at exit.
 */
#include "Engine/foundation/util/VETimers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEProcess.h"

namespace vesk {

namespace {

// Nanosecond counts per second. Both the default high-resolution timer and the class-level count
// conversion divide by it.
constexpr std::int64_t kMonotonicFrequency = 1000000000;

// Monotonic nanoseconds cut to whole milliseconds; this is the default tick source.
std::int64_t MonotonicMilliseconds() { return process::MonotonicNanoseconds() / 1000000; }

// Number text with thousands separators, 8 significant digits and 2 decimals.
std::string NumberText(double value) {
  char buf[64];
  // Rounds first through 8-significant-digit scientific form, then prints two decimals: 1234.5678
  // gives "1.2345678e+03", then "1234.57".
  std::snprintf(buf, sizeof buf, "%.7e", value);
  std::snprintf(buf, sizeof buf, "%.2f", std::strtod(buf, nullptr));
  std::string text(buf);
  const bool negative = text[0] == '-';
  std::string digits = text.substr(negative ? 1 : 0);
  const std::size_t point = digits.find('.');
  // A comma goes in every three digits left of the point: for "1234.57" the point is at 4, so one
  // comma goes in at 1, giving "1,234.57". The sign is split off first so no comma follows it.
  for (std::ptrdiff_t i = std::ptrdiff_t(point) - 3; i > 0; i -= 3) digits.insert(std::size_t(i), ",");
  return (negative ? "-" : "") + digits;
}

}  // namespace

// --- notifiers -------------------------------------------------------------------------------

TVEPerfTimerNotifier::~TVEPerfTimerNotifier() { Unregister(); }

void TVEPerfTimerNotifier::Register() {
  if (timer_) timer_->AddNotifier(this);
}

void TVEPerfTimerNotifier::Unregister() {
  if (timer_) timer_->RemoveNotifier(this);
}

// --- TVEPerfTimer ----------------------------------------------------------------------------

TVEPerfTimer::~TVEPerfTimer() {
  // Cleared so that a notifier outliving the timer finds no timer in Register or Unregister.
  for (std::int32_t i = 0; i < notifiers_.Count(); ++i)
    static_cast<TVEPerfTimerNotifier*>(notifiers_.GetItem(i))->timer_ = nullptr;
  VEForgetHostObject(this);
}

void TVEPerfTimer::Start() {
  history_ = {};
  historyIndex_ = 0;
  smoothDeltaTime_ = exactDeltaTime_ = totalTime_ = 0;
}

void TVEPerfTimer::Stop() { TVEPerfTimer::Start(); }

void TVEPerfTimer::AddNotifier(TVEPerfTimerNotifier* notifier) {
  if (notifiers_.IndexOf(notifier) < 0) notifiers_.Add(notifier);
}

void TVEPerfTimer::RemoveNotifier(TVEPerfTimerNotifier* notifier) { notifiers_.Remove(notifier); }

void TVEPerfTimer::Update(double elapsedSeconds) {
  double d = elapsedSeconds * Scale;
  // Scale applies before the cap: at Scale 2 a 0.08 s frame becomes 0.16 s and is cut to the
  // MaxDelta of 0.1.
  if (MaxDelta > 0 && d > MaxDelta) d = MaxDelta;
  exactDeltaTime_ = d;
  totalTime_ += d;
  // The slot advances before the write, so after Start the first frame lands in slot 1.
  historyIndex_ = (historyIndex_ + 1) % 4;
  history_[historyIndex_] = d;
  // All four slots enter the mean, including zeros left by Start: a first frame of 0.016 s gives a
  // smooth delta of 0.004.
  smoothDeltaTime_ = (history_[0] + history_[1] + history_[2] + history_[3]) / 4;
  // A notifier may unregister itself (or another) while being told.
  for (std::int32_t i = notifiers_.Count() - 1; i >= 0; --i) {
    // Walking from the end, a notifier that removes itself leaves the untold ones at their
    // indices; this check covers removals that shrink the list below i.
    if (i >= notifiers_.Count()) continue;
    static_cast<TVEPerfTimerNotifier*>(notifiers_.GetItem(i))->Notification(*this);
  }
}

// --- platform timers -------------------------------------------------------------------------

TVEWinPerfTimer::TVEWinPerfTimer(TVECounterSource source, std::int64_t frequency)
    : source_(std::move(source)), frequency_(frequency) {
  // An empty source means the process monotonic clock, and its nanosecond frequency replaces any
  // frequency given.
  if (!source_) {
    source_ = process::MonotonicNanoseconds;
    frequency_ = kMonotonicFrequency;
  }
  // Never divide by a zero frequency.
  if (frequency_ <= 0) frequency_ = 1;
  VEEventLog().DebugObject(*this, "Creating Windows Performance Counter");
}

bool TVEWinPerfTimer::Available() { return kMonotonicFrequency != 0; }

std::int64_t TVEWinPerfTimer::ToMicroseconds(std::int64_t count) const {
  return std::llround(double(count) / double(frequency_) * 1000000.0);
}

void TVEWinPerfTimer::Start() {
  TVEPerfTimer::Start();
  // The first Tick measures from this reading.
  previous_ = source_();
}

void TVEWinPerfTimer::Tick() {
  const std::int64_t now = source_();
  // Example: a source that advances 16,000,000 at frequency 1e9 gives 0.016 s.
  const double elapsed = double(now - previous_) / double(frequency_);
  previous_ = now;
  Update(elapsed);
}

void TVEMillisecondTimer::Start() {
  VEEventLog().DebugObject(*this, startMessage_);
  TVEPerfTimer::Start();
  previous_ = source_();
}

void TVEMillisecondTimer::Tick() {
  const std::int64_t now = source_();
  // Millisecond difference to seconds: 16 ms gives 0.016.
  const double elapsed = double(now - previous_) / 1000.0;
  previous_ = now;
  Update(elapsed);
}

TVEWinTickTimer::TVEWinTickTimer(TVECounterSource millisecondTicks)
    : TVEMillisecondTimer(millisecondTicks ? std::move(millisecondTicks) : TVECounterSource(MonotonicMilliseconds),
                          "Creating Windows Tick Counter") {}

TVEWinDateTimer::TVEWinDateTimer(TVECounterSource wallMilliseconds)
    : TVEMillisecondTimer(
          wallMilliseconds ? std::move(wallMilliseconds) : TVECounterSource(process::WallClockMilliseconds),
          "Creating Windows Time Counter") {}

// --- timer classes ---------------------------------------------------------------------------

const TVEPerfTimerClass VEWinPerfTimerClass = {
    "TVEWinPerfTimer", &TVEWinPerfTimer::Available,
    [](std::int64_t count) -> std::int64_t { return std::llround(double(count) / double(kMonotonicFrequency) * 1000000.0); },
    []() -> std::unique_ptr<TVEPerfTimer> { return std::make_unique<TVEWinPerfTimer>(); }};
// The two millisecond classes convert counts to microseconds by multiplying by 1000 and differ
// only in the timer they create.
const TVEPerfTimerClass VEWinTickTimerClass = {
    "TVEWinTickTimer", &TVEMillisecondTimer::Available, [](std::int64_t count) { return count * 1000; },
    []() -> std::unique_ptr<TVEPerfTimer> { return std::make_unique<TVEWinTickTimer>(); }};
const TVEPerfTimerClass VEWinDateTimerClass = {
    "TVEWinDateTimer", &TVEMillisecondTimer::Available, [](std::int64_t count) { return count * 1000; },
    []() -> std::unique_ptr<TVEPerfTimer> { return std::make_unique<TVEWinDateTimer>(); }};

const TVEPerfTimerClass& ChooseTimerClass(bool perfAvailable, bool tickAvailable, bool dateAvailable) {
  if (perfAvailable) return VEWinPerfTimerClass;
  if (tickAvailable) return VEWinTickTimerClass;
  if (dateAvailable) return VEWinDateTimerClass;
  // With no clock available the tick class is still returned.
  return VEWinTickTimerClass;
}

const TVEPerfTimerClass& VEPerfTimerClass() {
  // Initialized on the first call only; the reference is to one of the three static classes.
  static const TVEPerfTimerClass& chosen = ChooseTimerClass(
      TVEWinPerfTimer::Available(), TVEMillisecondTimer::Available(), TVEMillisecondTimer::Available());
  return chosen;
}

std::unique_ptr<TVEPerfTimer> CreateEngineTimer() {
  std::unique_ptr<TVEPerfTimer> timer = VEPerfTimerClass().Create();
  // Started here so the previous reading is set before the first Tick.
  timer->Start();
  return timer;
}

// --- TVETimer --------------------------------------------------------------------------------

TVETimer::~TVETimer() { VEForgetHostObject(this); }

void TVETimer::SetEnabled(bool value) {
  // Setting the current state again does nothing, so an enabled timer is not registered twice and
  // its interval is not restarted.
  if (value == enabled_) return;
  enabled_ = value;
  if (!value) {
    Unregister();
    return;
  }
  Register();
  // Counts from the moment of enabling, so the first OnTimer comes one Interval later; with no
  // timer it counts from 0.
  lastCall_ = Timer() ? Timer()->TotalTime() : 0;
}

void TVETimer::Notification(TVEPerfTimer& timer) {
  // Fires once TotalTime reaches lastCall_ + Interval. With Interval 1 and lastCall_ 0, a total of
  // 1.05 fires and moves the next due time to 2.05.
  if (lastCall_ + Interval > timer.TotalTime()) return;
  // From now, not from the missed due time: late ticks are not made up.
  lastCall_ = timer.TotalTime();
  if (OnTimer) OnTimer(*this);
}

// --- profiler --------------------------------------------------------------------------------

std::string TVEMethodProfiler::FormatTime(std::int64_t rawCount) {
  // Converts the raw count to microseconds with the chosen class, then to milliseconds with two
  // decimals.
  return NumberText(double(VEPerfTimerClass().ToMicroseconds(rawCount)) / 1000.0) + "ms";
}

void TVEMethodProfiler::Report() const {
  for (const auto& list : lists_) {
    for (const auto& s : list) {
      std::string line = s->Name + " Samples: " + std::to_string(s->Samples) +
                         " Times: [min = " + FormatTime(s->Minimum) + ", max = " + FormatTime(s->Maximum) +
                         ", avg = " + FormatTime(s->Samples ? s->Total / s->Samples : 0) + "]";
      // The frame count is shown only when it is non-zero.
      if (s->Frames != 0) line += " Frames: " + std::to_string(s->Frames);
      VEEventLog().Info("Profiler", line);
    }
  }
}

namespace {
// Reports at exit. The logger pool is made first, so it outlives the profiler.
struct ProfilerHolder {
  ProfilerHolder() { VEEventLog(); }
  ~ProfilerHolder() { profiler.Report(); }
  TVEMethodProfiler profiler;
};
}  // namespace

TVEMethodProfiler& VEMethodProfiler() {
  // Built on first use; the report runs when this static is destroyed at process exit.
  static ProfilerHolder holder;
  return holder.profiler;
}

}  // namespace vesk
