// MTL material libraries alone: any input loads or raises the conversion
// error; every alias leads from a material of the library to another.
#include <string>

#include "Engine/models/VEObjImporter.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::TVEOBJMaterialLib lib;
  try {
    lib.LoadFromText(vxfuzz::AsText(data, size), "lib.mtl");
  } catch (const vesk::EVEConvertError&) {
    return 0;
  }
  for (const std::string& alias : lib.Aliases()) {
    const std::size_t eq = alias.find('=');
    vxfuzz::Check(eq != std::string::npos, "an alias without '='");
    bool from = false, to = false;
    for (int i = 0; i < lib.GetCount(); ++i) {
      from = from || lib.GetMtl(i).Name == alias.substr(0, eq);
      to = to || lib.GetMtl(i).Name == alias.substr(eq + 1);
    }
    vxfuzz::Check(from && to, "an alias names a material the library does not hold");
  }
  return 0;
}
