#pragma once
// The second half of the visible catalogue: the Marvot-Mode tweaks (places
// 34 to 54) and the custom post-processing effects (69 to 74).
#include "logic/tweaks_custom_effects.h"
#include "logic/tweaks_marvot_light.h"
#include "logic/tweaks_marvot_scattering.h"
#include "logic/tweaks_marvot_shadow.h"

namespace brelvan {

inline void AddMarvotAndCustomEffectTweaks(TCatalogueEntries& entries) {
  AddMarvotLightTweaks(entries);
  AddMarvotScatteringTweaks(entries);
  AddMarvotShadowTweaks(entries);
  AddCustomPostProcessTweaks(entries);
}

}  // namespace brelvan
