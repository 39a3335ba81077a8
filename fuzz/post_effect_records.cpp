// Light glow and lens flare records as level files carry them, and their
// state blocks. The first byte selects: even, a level object record (class
// header, the level object's record, the element record, then the glow or
// lens flare record); odd, a state block of a light glow (bit 1 clear) or a
// lens flare (bit 1 set). Any input loads or raises an engine exception; what
// loads saves into bytes that load again and save the same.
#include <memory>
#include <string>

#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELPostEffects.h"
#include "fuzz_support.h"
#include "lobject_round_trip.h"

namespace {

std::string SaveState(const vesk::TVELObject& o) {
  vesk::TMemoryStream s;
  o.SaveStateToStream(s);
  return s.Bytes();
}

void RoundTripRecord(const std::string& bytes) {
  std::unique_ptr<vesk::TVELObject> object;
  vesk::TMemoryStream input(bytes);
  try {
    object = vesk::TVELObject::FromStream(input, nullptr, nullptr);
  } catch (const vesk::EVEException&) {
    return;
  }
  if (!object) return;
  object->Apply(false, true);
  object->MatTranslate(1, 2, 3);
  vxfuzz::CheckRecordRoundTrip(*object, [&object](vesk::TVELObject& again) {
    again.Assign(*object);
    vxfuzz::KeepChildGUIDs(*object, again);
  });
}

template <class T>
void RoundTripState(const std::string& bytes) {
  T object(nullptr);
  vesk::TMemoryStream input(bytes);
  try {
    object.LoadStateFromStream(input);
  } catch (const vesk::EVEException&) {
    return;
  }
  const std::string first = SaveState(object);
  T again(nullptr);
  vesk::TMemoryStream saved(first);
  try {
    again.LoadStateFromStream(saved);
  } catch (const vesk::EVEException&) {
    vxfuzz::Fail("a saved state block does not load");
  }
  vxfuzz::Check(SaveState(again) == first, "saving a loaded state block again changes its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::RegisterLevelObjectClasses();
  vesk::RegisterWorldServices();
  if (size == 0) return 0;
  const std::string bytes(vxfuzz::AsText(data + 1, size - 1));
  if (data[0] % 2 == 0)
    RoundTripRecord(bytes);
  else if (data[0] & 2)
    RoundTripState<vesk::TVELPostEffectLensflare>(bytes);
  else
    RoundTripState<vesk::TVELPostEffectLightGlow>(bytes);
  return 0;
}
