/*
 * Turns blend-factor names read from XML into small indices and indices into GL enums, and binds
 * blend state through the render-state cache. It also gives the draw order of materials and the
 * texture-coordinate array hooks for vertex buffers. An index is a position in kBlendFactors, so
 * reordering the table changes what stored indices mean.
 */
#include "Engine/renderer/VEMaterial.h"

#include <strings.h>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEShaderLib.h"
#include "Engine/renderer/VEVBO.h"

namespace vesk {

namespace {

struct TBlendFactor {
  const char* Name;
  GLenum Factor;
};
constexpr TBlendFactor kBlendFactors[] = {
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"SourceColor", GL_SRC_COLOR},
    {"OneMinusSourceColor", GL_ONE_MINUS_SRC_COLOR},
    {"DestColor", GL_DST_COLOR},
    {"OneMinusDestColor", GL_ONE_MINUS_DST_COLOR},
    {"SourceAlpha", GL_SRC_ALPHA},
    {"OneMinusSourceAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DestAlpha", GL_DST_ALPHA},
    {"OneMinusDestAlpha", GL_ONE_MINUS_DST_ALPHA},
};

}  // namespace

std::uint8_t BlendFactorFromName(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kBlendFactors); ++i) {
    const std::string_view known = kBlendFactors[i].Name;
    // Names match case-insensitively and only at equal length, so "sourcealpha" gives 6 while
    // "One" cannot match a longer name. Anything unmatched gives 1, "One".
    if (known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0)
      return static_cast<std::uint8_t>(i);
  }
  return 1;
}

GLenum BlendFactorToGL(std::uint8_t index) {
  return index < std::size(kBlendFactors) ? kBlendFactors[index].Factor : GL_ONE;
}

void TVEBlendFunc::LoadFromNode(const TVEXMLElement& element) {
  Enabled = XMLAttrBool(element, "Enabled", true);
  BlendSrc = BlendFactorFromName(XMLAttrText(element, "Source"));
  BlendDst = BlendFactorFromName(XMLAttrText(element, "Dest"));
}

void TVEBlendFunc::Bind() const {
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_BLEND, Enabled);
  // Disabling leaves the previous factors in place; they are set again only on the next enabled
  // Bind.
  if (Enabled) state.SetBlendFunc(BlendFactorToGL(BlendSrc), BlendFactorToGL(BlendDst));
}

int CompareMaterials(const TVEMaterial* a, const TVEMaterial* b) {
  if (a->DecalLayer != b->DecalLayer) return a->DecalLayer < b->DecalLayer ? -1 : 1;
  // Both materials must have a BlendFunc, since it is dereferenced unchecked.
  const bool blendA = a->BlendFunc->Enabled;
  const bool blendB = b->BlendFunc->Enabled;
  if (blendA != blendB) return blendA ? 1 : -1;
  return 0;
}

void BindTexCoordArrays(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                        std::uintptr_t offset, int firstUnit, int textureSets) {
  // Same steps as the vertex buffer's own default; kept apart so materials
  // can change them without touching every buffer.
  TVEVBO::DefaultActivateTexCoords(vbo, shaderLib, size, type, stride, offset, firstUnit, textureSets);
}

void UnbindTexCoordArrays(TVEVBO&, TVEShaderLib*, GLint, GLenum, GLsizei, std::uintptr_t, int firstUnit,
                          int textureSets) {
  // Leaves the client-active unit at the last one disabled; a textureSets of 0 changes nothing.
  for (int s = 0; s < textureSets; ++s) {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + s));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

}  // namespace vesk
