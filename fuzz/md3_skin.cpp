// Skin files over an MD3 part. Input: the MD3 bytes, a line "%%skin", then
// the skin text. Names in the skin are only looked up in the material library
// (which holds "md3_feet"): a surface gets that material or none, and the
// library never grows.
#include <memory>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/models/VEMD3Model.h"
#include "Engine/vbo/VEMaterial.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  static TVEEngineData* engine = [] {
    auto* e = new TVEEngineData(nullptr, true);
    e->Material().Add("md3_feet");
    return e;
  }();
  const std::string_view input = vxfuzz::AsText(data, size);
  const std::size_t split = input.find("\n%%skin\n");
  const std::string_view md3 = input.substr(0, split);
  const std::string_view skin = split == std::string_view::npos ? std::string_view{} : input.substr(split + 8);
  TVEMD3ModelSettings settings{engine};
  TVEMD3Model part(&settings);
  part.LoadFromStream(std::make_unique<TMemoryStream>(std::string(md3)));
  part.LoadSkinFromText(skin);
  TVEMaterial* known = engine->Material().GetItemI(0);
  vxfuzz::Check(engine->Material().Count() == 1, "a skin added a material");
  for (const TVEMD3Mesh& mesh : part.Surfaces) {
    vxfuzz::Check(mesh.Material == nullptr || mesh.Material == known, "a surface got a material of no library");
    vxfuzz::Check(mesh.HasMaterial == (mesh.Material != nullptr), "the material flag disagrees");
  }
  vxfuzz::Check(settings.Materials.size() <= 1, "a material listed twice");
  return 0;
}
