// Level streams with every level object kind registered. Any input loads or
// raises an engine exception; a failed load leaves the level as it was; what
// loads saves into bytes that load again and save the same.
#include <memory>
#include <string>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "fuzz_support.h"

namespace {
std::string Saved(const vesk::TVELevel& level) {
  vesk::TMemoryStream out;
  level.SaveToStream(out, false);
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::RegisterLevelObjectClasses();
  vesk::RegisterSceneObjectClasses();
  vesk::RegisterAnimationClasses();
  vesk::RegisterWorldServices();
  vesk::RegisterLevelLightClasses();
  vesk::RegisterCurveObjectClasses();
  vesk::RegisterCSGObjectClasses();
  // No GL context here: loaded geometry leaves its buffers to be made at their first draw.
  static vesk::TVEEngineData engine(nullptr, true);
  vesk::TVELevel level(&engine);
  const std::string empty = Saved(level);
  vesk::TMemoryStream input(std::string(vxfuzz::AsText(data, size)));
  try {
    level.LoadFromStream(input, &engine, true, false);
  } catch (const vesk::EVEException&) {
    vxfuzz::Check(Saved(level) == empty, "a failed load changed the level");
    return 0;
  }
  vesk::TMemoryStream first(Saved(level));
  vesk::TVELevel again(&engine);
  try {
    again.LoadFromStream(first, &engine, true, false);
  } catch (const vesk::EVEException&) {
    vxfuzz::Fail("a saved level does not load");
  }
  vxfuzz::Check(Saved(again) == first.Bytes(), "saving a loaded level again changes its bytes");
  return 0;
}
