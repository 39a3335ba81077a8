/*
 * Reads and writes the pass, light-count and material shader table in XML and looks up a shader
 * through its three levels. Names resolve through TVERenderShaderLibraries only when that library
 * is given; an empty name or a missing library leaves the pointer unchanged.
 */
#include "Engine/view/VERenderPassShader.h"

#include "Engine/vbo/VEMaterial.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"

namespace vesk {

void TVEMaterialPassShader::LoadFromNode(const TVEXMLElement& element,
                                         const TVERenderShaderLibraries& libs) {
  const std::string material = XMLAttrText(element, "Material");
  if (!material.empty() && libs.Material) Material = libs.Material(material);
  const std::string shader = XMLAttrText(element, "Shader");
  if (!shader.empty() && libs.Shaders) Shader = libs.Shaders->Items(shader);
}

void TVEMaterialPassShader::SaveToNode(TVEXMLElement element) const {
  if (Material) XMLSetAttr(element, "Material", Material->Name());
  if (Shader) XMLSetAttr(element, "Shader", Shader->Name());
}

void TVELightPassShader::LoadFromNode(const TVEXMLElement& element,
                                      const TVERenderShaderLibraries& libs) {
  // An absent Lights attribute loads as -1, the same as the field's default.
  Lights = static_cast<std::int32_t>(XMLAttrInt(element, "Lights", -1));
  TVEListClass::LoadFromNode(element, libs);
}

void TVELightPassShader::SaveToNode(TVEXMLElement element) const {
  // Lights is always written, -1 included, so a save and reload keeps the same key.
  XMLSetAttr(element, "Lights", TVEConverter::IntToText(Lights));
  TVEListClass::SaveToNode(element);
}

void TVERenderPassShader::LoadFromNode(const TVEXMLElement& element,
                                       const TVERenderShaderLibraries& libs) {
  const std::string pass = XMLAttrText(element, "RenderPass");
  if (!pass.empty() && libs.RenderPasses) RenderPass = libs.RenderPasses->Items(pass);
  TVEListClass::LoadFromNode(element, libs);
}

void TVERenderPassShader::SaveToNode(TVEXMLElement element) const {
  // An entry with no RenderPass writes no attribute and reloads as null, so only a lookup for a
  // null pass reaches it.
  if (RenderPass) XMLSetAttr(element, "RenderPass", RenderPass->Name());
  TVEListClass::SaveToNode(element);
}

TVEShader* TVERenderShaderLib::GetShader(const TVERenderPass* pass, std::int32_t lights,
                                         const TVEMaterial* material) const {
  // Each level's Items returns the last matching entry, so a later duplicate shadows an earlier
  // one; for example, with two light entries both having Lights 2, the second is used.
  if (!Enabled || !material) return nullptr;
  const TVERenderPassShader* byPass = Items(pass);
  const TVELightPassShader* byLights = byPass ? byPass->Items(lights) : nullptr;
  const TVEMaterialPassShader* entry = byLights ? byLights->Items(material) : nullptr;
  return entry ? entry->Shader : nullptr;
}

}  // namespace vesk
