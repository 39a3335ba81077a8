// Object files: a level object record deflated with zlib, read through the
// buffered and inflating adapters as an object file is. Any input loads or
// raises an engine exception (zlib's faults included).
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::RegisterLevelObjectClasses();
  vesk::RegisterSceneObjectClasses();
  vesk::RegisterAnimationClasses();
  vesk::RegisterWorldServices();
  vesk::RegisterLevelLightClasses();
  vesk::RegisterCurveObjectClasses();
  vesk::RegisterCSGObjectClasses();
  auto file = std::make_unique<vesk::TMemoryStream>(std::string(vxfuzz::AsText(data, size)));
  auto buffered = std::make_unique<vesk::TVEBufferedStreamAdapter>(std::move(file), true, false);
  vesk::TVECompressStreamAdapter inflate(std::move(buffered), 0);
  try {
    std::unique_ptr<vesk::TVELObject> object = vesk::TVELObject::FromStream(inflate, nullptr, nullptr);
    vxfuzz::Check(object != nullptr, "a read without an exception gave no object");
    object->Apply(true, true);
  } catch (const vesk::EVEException&) {
  }
  return 0;
}
