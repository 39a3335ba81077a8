// Level object records (class header and record) with the stock, sector and service kinds
// registered. Any input loads or raises an engine exception; what loads saves
// into bytes that load again and save the same.
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "fuzz_support.h"
#include "lobject_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::RegisterLevelObjectClasses();
  vesk::RegisterSceneObjectClasses();
  vesk::RegisterAnimationClasses();
  vesk::RegisterWorldServices();
  vesk::RegisterLevelLightClasses();
  vesk::RegisterCurveObjectClasses();
  vesk::RegisterCSGObjectClasses();
  vesk::TMemoryStream input(std::string(vxfuzz::AsText(data, size)));
  std::unique_ptr<vesk::TVELObject> object;
  try {
    object = vesk::TVELObject::FromStream(input, nullptr, nullptr);
  } catch (const vesk::EVEException&) {
    return 0;
  }
  vxfuzz::CheckRecordRoundTrip(*object);
  return 0;
}
