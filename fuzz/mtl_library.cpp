// MTL material libraries alone: any input loads or raises the conversion
// error; every alias leads from a material of the library to another.
#include <set>
#include <string>

#include "Engine/engine/models/VEObjImporter.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::TVEOBJMaterialLib lib;
  try {
    lib.LoadFromText(vxfuzz::AsText(data, size), "lib.mtl");
  } catch (const vesk::EVEConvertError&) {
    return 0;
  }
  // Names may hold "=" themselves: some split of the entry names two materials.
  std::set<std::string> names;
  for (int i = 0; i < lib.GetCount(); ++i) names.insert(lib.GetMtl(i).Name);
  for (const std::string& alias : lib.Aliases()) {
    bool found = false;
    for (std::size_t eq = alias.find('='); eq != std::string::npos && !found; eq = alias.find('=', eq + 1))
      found = names.count(alias.substr(0, eq)) && names.count(alias.substr(eq + 1));
    vxfuzz::Check(found, "an alias names a material the library does not hold");
  }
  return 0;
}
