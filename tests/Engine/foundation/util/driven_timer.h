#pragma once
// An engine timer driven frame by frame at 60 Hz through an injected
// counter, for tests and benchmarks of per-frame work. Four frames run first
// so that the smoothed delta (a mean of four) is the frame's own.
#include <cstdint>

#include "Engine/foundation/util/VETimers.h"

namespace vesk::testing {

class TDrivenFrameTimer {
 public:
  TDrivenFrameTimer() : FTimer([this] { return FCount; }, 60) {
    FTimer.Start();
    for (int i = 0; i < 4; ++i) Tick();
  }
  void Tick() {
    ++FCount;
    FTimer.Tick();
  }
  TVEPerfTimer& operator*() { return FTimer; }

 private:
  std::int64_t FCount = 0;
  TVEWinPerfTimer FTimer;
};

}  // namespace vesk::testing
