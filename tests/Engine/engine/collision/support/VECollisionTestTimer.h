#pragma once
// A frame timer for collision entry tests, driven by an injected counter.
#include <cmath>
#include <cstdint>

#include "Engine/foundation/util/VETimers.h"

namespace vesk::test {

// A timer whose smoothed delta is exactly `seconds` (no cap of its own),
// rounded to whole ticks of the counter: a frequency of 60 gives 1/60 s.
class TFixedFrameTimer {
 public:
  explicit TFixedFrameTimer(double seconds, std::int64_t frequency = 1000000)
      : timer_([this] { return ticks_; }, frequency) {
    timer_.MaxDelta = 0;
    timer_.Start();
    for (int i = 0; i < 4; ++i) {
      ticks_ += static_cast<std::int64_t>(std::llround(seconds * double(frequency)));
      timer_.Tick();
    }
  }
  const TVEPerfTimer& operator*() const { return timer_; }

 private:
  std::int64_t ticks_ = 0;
  TVEWinPerfTimer timer_;
};

}  // namespace vesk::test
