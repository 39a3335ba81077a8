/*
 * Loads and saves the settings of the dynamic, spot and point lights as XML, each class running
 * its base's load or save before its own. A spot light keeps its field-of-view, scale and
 * spot-texture settings on a Texture child and its volume scale on a Scale child. A point light
 * owns six face spot lights and maps the element children of its Lights child onto them by
 * position. InitShadowMap only raises update flags, and Initialize reaches it for either subclass.
 */
#include "Engine/renderer/VEDynamicLight.h"

#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VERenderPass.h"
#include "Engine/services/VEServiceXML.h"
#include "Engine/util/VEStrings.h"

namespace vesk {

namespace {

// An absent attribute gives def; a present one is converted with def passed as TextToFloat's
// fallback.
double AttrDouble(const TVEXMLElement& e, const char* name, double def) {
  const pugi::xml_attribute a = e.attribute(name);
  return a ? TVEConverter::TextToFloat(a.value(), def) : def;
}

void SetNumber(TVEXMLElement& e, const char* name, double v) { XMLSetAttr(e, name, TVEConverter::FloatToText(v, 8)); }

// The attribute is read as 64 bits, and a value outside the int32 range falls back to def instead
// of being truncated: 5000000000 gives def.
std::int32_t AttrInt32(const TVEXMLElement& e, const char* name, std::int32_t def) {
  const std::int64_t v = XMLAttrInt(e, name, def);
  return v < INT32_MIN || v > INT32_MAX ? def : static_cast<std::int32_t>(v);
}

}  // namespace

// ---- dynamic light

TVEDynamicLight::TVEDynamicLight(std::string_view name) : TVELight(name) { NeedLightPass = true; }

// LoadFromXML leaves OwnsRenderPass as it is, so a pass taken from the RenderPasses library is not
// deleted here unless the flag was set elsewhere.
TVEDynamicLight::~TVEDynamicLight() {
  if (OwnsRenderPass) delete DepthPass;
}

// The maximum is applied first, so the minimum wins when the limits cross: Max 256, Min 1024 and
// value 2048 give 256, then 1024.
void TVEDynamicLight::SetDepthTexSize(std::int32_t value) {
  if (MaxDepthSize > 0 && MaxDepthSize < value) value = MaxDepthSize;
  if (MinDepthSize > 0 && value < MinDepthSize) value = MinDepthSize;
  DepthTexSize = value;
}

void TVEDynamicLight::Initialize(TVERenderInfo& info) {
  (void)info;
  InitShadowMap();
}

void TVEDynamicLight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVELight::LoadFromXML(element, libraries);
  const std::string pass = XMLAttrText(element, "RenderPass");
  // A missing library or an empty RenderPass attribute clears DepthPass to null.
  DepthPass = libraries.RenderPasses && !pass.empty() ? libraries.RenderPasses->Items(pass) : nullptr;
  // These sizes are stored directly, without SetDepthTexSize, so DepthTexSize is not clamped to
  // MinTexSize and MaxTexSize on load.
  DepthTexSize = AttrInt32(element, "DepthTexSize", 512);
  ShadowFilter = AttrInt32(element, "ShadowFilter", 1);
  MaxDepthSize = AttrInt32(element, "MaxTexSize", 0);
  MinDepthSize = AttrInt32(element, "MinTexSize", 0);
}

void TVEDynamicLight::SaveToNode(TVEXMLElement element) const {
  TVELight::SaveToNode(element);
  if (DepthPass) XMLSetAttr(element, "RenderPass", DepthPass->Name());
  XMLSetAttr(element, "DepthTexSize", TVEConverter::IntToText(DepthTexSize));
  XMLSetAttr(element, "ShadowFilter", TVEConverter::IntToText(ShadowFilter));
  // A limit of 0 is not written, and loading reads a missing limit back as 0.
  if (MaxDepthSize > 0) XMLSetAttr(element, "MaxTexSize", TVEConverter::IntToText(MaxDepthSize));
  if (MinDepthSize > 0) XMLSetAttr(element, "MinTexSize", TVEConverter::IntToText(MinDepthSize));
}

// ---- spot light

TVEDynamicSpotLight::TVEDynamicSpotLight(std::string_view name) : TVEDynamicLight(name) {
  LightPasses = 1;
  UseClipPlane = false;
}

void TVEDynamicSpotLight::InitShadowMap() {
  ShadowRefresh = true;
  NeedUpdate = true;
}

void TVEDynamicSpotLight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVEDynamicLight::LoadFromXML(element, libraries);
  // Without a Texture child these fields keep their values. With one, each missing attribute
  // resets to its default (45, 45, 0.5), and a missing SpotTexture clears the material.
  if (const TVEXMLElement texture = element.child("Texture")) {
    DepthFOV = AttrDouble(texture, "DepthFOV", 45);
    TextureFOV = AttrDouble(texture, "TextureFOV", 45);
    LightScale = AttrDouble(texture, "TexScale", 0.5);
    const std::string spot = XMLAttrText(texture, "SpotTexture");
    SpotTexture = libraries.Materials && !spot.empty() ? libraries.Materials->GetItemN(spot) : nullptr;
  }
  if (const TVEXMLElement scale = element.child("Scale")) VolumeScale = XMLReadVec2(scale, "x", "y");
}

void TVEDynamicSpotLight::SaveToNode(TVEXMLElement element) const {
  TVEDynamicLight::SaveToNode(element);
  TVEXMLElement texture = element.append_child("Texture");
  SetNumber(texture, "DepthFOV", DepthFOV);
  SetNumber(texture, "TextureFOV", TextureFOV);
  SetNumber(texture, "TexScale", LightScale);
  if (SpotTexture) XMLSetAttr(texture, "SpotTexture", SpotTexture->Name());
  // Scale is written only when it differs from (1, 1). On load, a missing Scale child leaves
  // VolumeScale unchanged, so the default round-trips.
  if (VolumeScale.x != 1 || VolumeScale.y != 1) XMLWriteVec2(VolumeScale, element.append_child("Scale"), "x", "y");
}

// ---- point light

TVEDynamicPointLight::TVEDynamicPointLight(std::string_view name) : TVEDynamicLight(name) {
  // Each face gets a 90-degree depth and texture field of view, which is what six faces of a cube
  // need to surround the light.
  for (auto& face : FFaces) {
    face = std::make_unique<TVEDynamicSpotLight>();
    face->DepthFOV = 90;
    face->TextureFOV = 90;
    face->LightScale = 0.01;
    face->ShadowFilter = 1;
  }
  LightPasses = kFaceCount;
}

const TVEFrustum* TVEDynamicPointLight::GetFrustum(int index) const {
  return index >= 0 && index < kFaceCount ? FFaces[static_cast<std::size_t>(index)]->GetFrustum(0) : nullptr;
}

TVEFrustum* TVEDynamicPointLight::Frustum(int index) {
  return index >= 0 && index < kFaceCount ? FFaces[static_cast<std::size_t>(index)]->Frustum() : nullptr;
}

// Unlike a lone spot light, every face is also given a clip plane and a light pass, and is
// enabled.
void TVEDynamicPointLight::InitShadowMap() {
  for (auto& face : FFaces) {
    face->InitShadowMap();
    face->UseClipPlane = true;
    face->NeedLightPass = true;
    face->SetEnabled(true);
  }
  NeedUpdate = true;
}

void TVEDynamicPointLight::SetDepthPass(TVERenderPass* pass) {
  TVEDynamicLight::SetDepthPass(pass);
  for (auto& face : FFaces) face->SetDepthPass(pass);
}

void TVEDynamicPointLight::SetSpotTexture(TVEMaterial* material) {
  FSpotTexture = material;
  for (auto& face : FFaces) face->SpotTexture = material;
}

void TVEDynamicPointLight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVEDynamicLight::LoadFromXML(element, libraries);
  // Faces by position; a face without a child keeps its settings.
  int i = 0;
  // Non-element children such as comments undo the increment, so i counts only elements. For
  // example, a comment, then Light0, then Light1 fill faces 0 and 1. Elements beyond the sixth are
  // ignored.
  for (TVEXMLElement child = element.child("Lights").first_child(); child && i < kFaceCount;
       child = child.next_sibling(), ++i) {
    if (child.type() != pugi::node_element) {
      --i;
      continue;
    }
    TVEDynamicSpotLight& face = *FFaces[static_cast<std::size_t>(i)];
    face.LoadFromXML(child, libraries);
    // The face's own load sets DepthFOV from its Texture child (45 when the attribute is absent),
    // so it is forced back to 90. TextureFOV is not forced.
    face.DepthFOV = 90;
  }
}

void TVEDynamicPointLight::SaveToNode(TVEXMLElement element) const {
  TVEDynamicLight::SaveToNode(element);
  // The children are named Light0 to Light5, but LoadFromXML ignores the names and matches faces
  // by order.
  TVEXMLElement lights = element.append_child("Lights");
  for (int i = 0; i < kFaceCount; ++i)
    FFaces[static_cast<std::size_t>(i)]->SaveToNode(lights.append_child(("Light" + std::to_string(i)).c_str()));
}

}  // namespace vesk
