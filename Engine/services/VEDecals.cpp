/*
 * Counts processed frames; Clear resets the count and each Process call adds one.
 */
#include "Engine/services/VEDecals.h"

namespace vesk {

void TVEDynamicDecalLib::Clear() { FProcessed = 0; }

void TVEDynamicDecalLib::Process(const TVEPerfTimer& timer) {
  (void)timer;
  ++FProcessed;
}

}  // namespace vesk
