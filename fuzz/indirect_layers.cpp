// A layer list document read into an indirect light library (with the
// generator the world services install), then each layer written and read
// back: the second reading must give the same element again.
#include <sstream>
#include <string>

#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/services/VEIndirectLight.h"
#include "fuzz_support.h"

namespace {

std::string Saved(const vesk::TVEIndirectLightLayer& layer) {
  pugi::xml_document doc;
  layer.SaveToXML(doc.append_child("entity"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (vesk::RegisterWorldServices(), true);
  (void)registered;
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  vesk::TVEIndirectLightLayerLib library;
  library.LoadFromXML(doc.document_element());
  if (library.GetCount() < 1) __builtin_trap();
  for (int i = 0; i < library.GetCount(); ++i) {
    const vesk::TVEIndirectLightLayer& layer = *library.GetItemI(i);
    for (int axis = 0; axis < 3; ++axis)
      if (layer.VolumeSize[axis] < 1 || layer.VolumeSize[axis] > 256) __builtin_trap();
    const std::string first = Saved(layer);
    pugi::xml_document again;
    if (!again.load_string(first.c_str())) __builtin_trap();
    vesk::TVEIndirectLightLayer copy;
    copy.LoadFromXML(again.document_element());
    if (Saved(copy) != first) __builtin_trap();
  }
  // Only the library's own layers: nothing computed, nothing left running.
  library.IsIlluminated();
  return 0;
}
