#pragma once
// Frame time: a performance timer measures the time between two ticks, scales
// and caps it, keeps a running total and a four-frame mean and tells its
// notifiers. Three clocks can drive it; the best one is chosen once and every
// engine timer is made from it. Each timer reads its clock through a counter
// source that tests replace, so time is driven exactly.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/util/VELists.h"

namespace vesk {

class TVEPerfTimer;

// Raw counts of one clock.
using TVECounterSource = std::function<std::int64_t()>;

class TVEPerfTimerNotifier {
 public:
  explicit TVEPerfTimerNotifier(TVEPerfTimer* timer) : timer_(timer) {}
  virtual ~TVEPerfTimerNotifier();
  TVEPerfTimerNotifier(const TVEPerfTimerNotifier&) = delete;
  TVEPerfTimerNotifier& operator=(const TVEPerfTimerNotifier&) = delete;

  virtual void Notification(TVEPerfTimer& timer) = 0;
  void Register();
  void Unregister();
  TVEPerfTimer* Timer() const { return timer_; }

 private:
  friend class TVEPerfTimer;
  TVEPerfTimer* timer_;
};

class TVEPerfTimer {
 public:
  TVEPerfTimer() = default;
  // Notifiers still registered lose their timer; scripts' handles go stale.
  virtual ~TVEPerfTimer();
  TVEPerfTimer(const TVEPerfTimer&) = delete;
  TVEPerfTimer& operator=(const TVEPerfTimer&) = delete;

  // Zeroes the history and the times; platform timers then read their clock.
  virtual void Start();
  virtual void Stop();
  virtual void Tick() = 0;

  // Raw count of this timer's clock and its conversion.
  virtual std::int64_t Counter() const = 0;
  virtual std::int64_t ToMicroseconds(std::int64_t count) const = 0;

  // Appends unless registered already.
  void AddNotifier(TVEPerfTimerNotifier* notifier);
  void RemoveNotifier(TVEPerfTimerNotifier* notifier);
  std::int32_t NotifierCount() const { return notifiers_.Count(); }

  double Scale = 1.0;
  // Longest frame a tick reports, in seconds; 0 removes the cap.
  double MaxDelta = 0.1;

  double GetDeltaTime() const { return smoothDeltaTime_; }
  double DeltaTime() const { return smoothDeltaTime_; }
  double SmoothDeltaTime() const { return smoothDeltaTime_; }
  double ExactDeltaTime() const { return exactDeltaTime_; }
  double TotalTime() const { return totalTime_; }

 protected:
  // Scales, caps and records one frame, then notifies from the last
  // registered notifier to the first.
  void Update(double elapsedSeconds);

 private:
  TVEList notifiers_;
  std::array<double, 4> history_{};
  int historyIndex_ = 0;
  double smoothDeltaTime_ = 0;
  double exactDeltaTime_ = 0;
  double totalTime_ = 0;
};

// The high-resolution counter: (count - previous) / frequency seconds.
class TVEWinPerfTimer : public TVEPerfTimer {
 public:
  // Without a source: the monotonic clock in nanoseconds. A frequency of 0 is taken as 1.
  explicit TVEWinPerfTimer(TVECounterSource source = {}, std::int64_t frequency = 0);
  static bool Available();
  void Start() override;
  void Tick() override;
  std::int64_t Counter() const override { return source_(); }
  std::int64_t ToMicroseconds(std::int64_t count) const override;
  std::int64_t Frequency() const { return frequency_; }

 private:
  TVECounterSource source_;
  std::int64_t frequency_;
  std::int64_t previous_ = 0;
};

// A clock read in milliseconds; logs its kind when started.
class TVEMillisecondTimer : public TVEPerfTimer {
 public:
  static bool Available() { return true; }
  void Start() override;
  void Tick() override;
  std::int64_t Counter() const override { return source_(); }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count * 1000; }

 protected:
  TVEMillisecondTimer(TVECounterSource source, const char* startMessage)
      : source_(std::move(source)), startMessage_(startMessage) {}

 private:
  TVECounterSource source_;
  const char* startMessage_;
  std::int64_t previous_ = 0;
};

// The millisecond tick count (monotonic).
class TVEWinTickTimer : public TVEMillisecondTimer {
 public:
  explicit TVEWinTickTimer(TVECounterSource millisecondTicks = {});
};

// The date-time clock.
class TVEWinDateTimer : public TVEMillisecondTimer {
 public:
  explicit TVEWinDateTimer(TVECounterSource wallMilliseconds = {});
};

// What a timer class offers before an instance exists.
struct TVEPerfTimerClass {
  const char* Name;
  bool (*Available)();
  std::int64_t (*ToMicroseconds)(std::int64_t count);
  std::unique_ptr<TVEPerfTimer> (*Create)();
};

extern const TVEPerfTimerClass VEWinPerfTimerClass;
extern const TVEPerfTimerClass VEWinTickTimerClass;
extern const TVEPerfTimerClass VEWinDateTimerClass;

// The high-resolution counter when available, else the tick count.
const TVEPerfTimerClass& ChooseTimerClass(bool perfAvailable, bool tickAvailable, bool dateAvailable);
// Chosen on first use, once for the process.
const TVEPerfTimerClass& VEPerfTimerClass();
// An engine timer of the chosen class, started.
std::unique_ptr<TVEPerfTimer> CreateEngineTimer();

// An interval timer driven by a performance timer's ticks.
class TVETimer : public TVEPerfTimerNotifier {
 public:
  explicit TVETimer(TVEPerfTimer* timer) : TVEPerfTimerNotifier(timer) {}
  ~TVETimer() override;

  void SetEnabled(bool value);
  bool Enabled() const { return enabled_; }
  double Interval = 1.0;
  std::function<void(TVETimer& sender)> OnTimer;

  void Notification(TVEPerfTimer& timer) override;

 private:
  bool enabled_ = false;
  double lastCall_ = 0;
};

struct TVEProfilerSampleData {
  std::string Name;
  // Raw counts of the chosen timer class.
  std::int64_t Total = 0;
  std::int64_t Minimum = 0;
  std::int64_t Maximum = 0;
  std::int64_t Samples = 0;
  std::int64_t Frames = 0;
};

class TVEMethodProfiler {
 public:
  static constexpr int kListCount = 256;

  std::vector<std::unique_ptr<TVEProfilerSampleData>>& List(int index) { return lists_.at(index); }
  // One Info line per sample under "Profiler", list by list.
  void Report() const;
  // The times of a report line: raw count -> "1,234.57ms".
  static std::string FormatTime(std::int64_t rawCount);

 private:
  std::array<std::vector<std::unique_ptr<TVEProfilerSampleData>>, kListCount> lists_;
};

TVEMethodProfiler& VEMethodProfiler();

}  // namespace vesk
