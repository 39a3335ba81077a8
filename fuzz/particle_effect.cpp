// A particle effect stream read with a small material library ("Fire"),
// as level streams carry it. Any input loads or raises an engine exception;
// what loads writes a stream that reads to the same stream again.
#include <string>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/passes/VEParticleEffects.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vesk::TVEXMLMaterialLib* materials = [] {
    auto* lib = new vesk::TVEXMLMaterialLib(nullptr, nullptr);
    lib->Add("Fire");
    return lib;
  }();
  vesk::TMemoryStream input(std::string(vxfuzz::AsText(data, size)));
  vesk::TVEParticleEffect effect;
  try {
    effect.LoadFromStream(input, materials);
  } catch (const vesk::EVEException&) {
    return 0;
  }
  vesk::TMemoryStream first;
  effect.SaveToStream(first);
  first.SetPosition(0);
  vesk::TVEParticleEffect again;
  again.LoadFromStream(first, materials);
  vesk::TMemoryStream second;
  again.SaveToStream(second);
  vxfuzz::Check(first.Bytes() == second.Bytes(), "a written effect reads to a different stream");
  vxfuzz::Check(again.Count() == effect.Count(), "the emitter count changed on the way back");
  return 0;
}
