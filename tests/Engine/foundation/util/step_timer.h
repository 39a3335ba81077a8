#pragma once
// A frame timer for tests and benchmarks whose every frame lasts exactly the
// time given: no cap, and the smoothing history filled with that time.
#include <cstdint>

#include "Engine/foundation/util/VETimers.h"

namespace vesk::testing {

class StepTimer : public TVEPerfTimer {
 public:
  explicit StepTimer(double seconds = 0) {
    MaxDelta = 0;
    Frame(seconds);
  }
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
  // From now on every frame lasts seconds.
  void Frame(double seconds) {
    for (int i = 0; i < 4; ++i) Update(seconds);
  }
};

}  // namespace vesk::testing
