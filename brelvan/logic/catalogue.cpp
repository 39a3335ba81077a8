#include "logic/always.h"
#include "logic/tweaks_atmosphere.h"
#include "logic/tweaks_clouds.h"
#include "logic/tweaks_lighting.h"
#include "logic/tweaks_marvot.h"
#include "logic/tweaks_postprocess.h"
#include "logic/tweaks_reflection_extended.h"
#include "logic/tweaks_water.h"
#include "logic/worker.h"

namespace brelvan {

// Every catalogue module adds its tweaks at their places; the places, not
// the order of these calls, give the catalogue order.
TCatalogueEntries CatalogueEntries() {
  TCatalogueEntries entries;
  AddAlwaysAppliedTweaks(entries);
  AddPostProcessTweaks(entries);
  AddWaterTweaks(entries);
  AddAtmosphereTweaks(entries);
  AddLightingTweaks(entries);
  AddCloudTweaks(entries);
  AddMarvotAndCustomEffectTweaks(entries);
  AddReflectionTweaks(entries);
  return entries;
}

}  // namespace brelvan
