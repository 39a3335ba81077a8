#pragma once
// The scan both programs make: every SimObjects folder of the simulator and
// its add-on packages, in the order the locations give them, then the models
// linked to their aircraft.
#include "content/model_finder.h"

namespace content {

void ScanInstalledAircraft(const TContentEnvironment& Environment, TScannerContext& Target);

}  // namespace content
