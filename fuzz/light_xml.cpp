// A light element with its "LightSettings", "Glow" and "DepthMapMode"
// children, read against small libraries. What loads writes back to an
// element that reads to the same text again.
#include <sstream>
#include <string>

#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEShader.h"
#include "Engine/renderer/VEShaderLib.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "fuzz_support.h"

namespace {

struct TLibraries {
  TLibraries() : materials(nullptr, nullptr) {
    auto shader = std::make_unique<vesk::TVEShader>();
    shader->SetName("spot");
    shaders.Add(std::move(shader));
    materials.Add("flare");
    layers.Add("cellar");
  }
  vesk::TVEXMLShaderLib shaders;
  vesk::TVEXMLMaterialLib materials;
  vesk::TVEIndirectLightLayerLib layers;
};

std::string Saved(const vesk::TVELight& light) {
  pugi::xml_document doc;
  light.SaveToXML(doc.append_child("Light"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TLibraries libs;
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  const vesk::TVELightLibraries libraries{&libs.shaders, &libs.materials, &libs.layers};
  vesk::TVELight light;
  light.LoadFromXML(doc.child("Light"), libraries);
  const std::string first = Saved(light);
  pugi::xml_document again;
  vxfuzz::Check(static_cast<bool>(again.load_string(first.c_str())), "a written light does not parse");
  vesk::TVELight back;
  back.LoadFromXML(again.child("Light"), libraries);
  vxfuzz::Check(Saved(back) == first, "a written light reads back different");
  return 0;
}
