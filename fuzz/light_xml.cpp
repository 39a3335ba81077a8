// A light element with its "LightSettings", "Glow" and "DepthMapMode"
// children, read against small libraries; "Type" "SpotLight" or "PointLight"
// reads a shadow-mapped light with its "Texture", "LightShaft", "Scale" and
// "Lights" children. What loads writes back to an element that reads to the
// same text again.
#include <sstream>
#include <string>

#include <memory>
#include <string_view>

#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "fuzz_support.h"

namespace {

// One entry in each library ("spot", "flare", "cellar", "noise") gives names in the input
// something to resolve against; the instance at 476 is static, so it is built once and shared by
// every run.
struct TLibraries {
  TLibraries() : materials(nullptr, nullptr) {
    auto shader = std::make_unique<vesk::TVEShader>();
    shader->SetName("spot");
    shaders.Add(std::move(shader));
    materials.Add("flare");
    layers.Add("cellar");
    auto noise = std::make_unique<vesk::TVETexture>();
    noise->SetName("noise");
    textures.Add(std::move(noise));
  }
  vesk::TVEXMLShaderLib shaders;
  vesk::TVEXMLMaterialLib materials;
  vesk::TVEIndirectLightLayerLib layers;
  vesk::TVEXMLTextureLib textures;
};

// Any "Type" other than the three names, including a missing attribute (pugixml reads it as an
// empty string), gets the base light.
std::unique_ptr<vesk::TVELight> NewLight(std::string_view type) {
  if (type == "SpotLight") return std::make_unique<vesk::TVEDynamicSpotLight>();
  if (type == "PointLight") return std::make_unique<vesk::TVEDynamicPointLight>();
  if (type == "DynamicLight") return std::make_unique<vesk::TVEDynamicLight>();
  return std::make_unique<vesk::TVELight>();
}

// Unindented output makes two saves comparable byte for byte.
std::string Saved(const vesk::TVELight& light) {
  pugi::xml_document doc;
  light.SaveToNode(doc.append_child("Light"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TLibraries libs;
  pugi::xml_document doc;
  // Input that is not well-formed XML is skipped without checks.
  if (!doc.load_buffer(data, size)) return 0;
  // The fourth library slot is left null.
  const vesk::TVELightLibraries libraries{&libs.shaders, &libs.materials, &libs.layers, nullptr, &libs.textures};
  // If the root element is not "Light", pugixml returns an empty node, so the type reads as empty
  // and the base light loads from an empty element.
  const pugi::xml_node element = doc.child("Light");
  const std::string_view type = element.attribute("Type").value();
  const auto light = NewLight(type);
  light->LoadFromXML(element, libraries);
  // The first save, not the input, is the reference: input text may differ from its written form,
  // but that form must be stable.
  const std::string first = Saved(*light);
  pugi::xml_document again;
  vxfuzz::Check(static_cast<bool>(again.load_string(first.c_str())), "a written light does not parse");
  // The copy is made from the type taken from the input, not from the written element, so both
  // loads use the same class.
  const auto back = NewLight(type);
  back->LoadFromXML(again.child("Light"), libraries);
  vxfuzz::Check(Saved(*back) == first, "a written light reads back different");
  return 0;
}
