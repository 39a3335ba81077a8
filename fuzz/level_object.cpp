// Level object records (class header and record) with the stock, sector and service kinds
// registered. Any input loads or raises an engine exception; what loads saves
// into bytes that load again and save the same.
#include <memory>
#include <string>

#include "Engine/io/VEStreams.h"
#include "Engine/scene/VELObject.h"
#include "Engine/scene/VEAnimationSequence.h"
#include "Engine/collision/VEWorldServices.h"
#include "Engine/scene/VEMapSector.h"
#include "Engine/scene/VELObjects.h"
#include "Engine/scene/VELCSG.h"
#include "Engine/scene/VELCurves.h"
#include "Engine/scene/VELLights.h"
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
