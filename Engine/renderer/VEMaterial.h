#pragma once
// Blend function and the material fields the vertex-buffer containers read:
// the drawing order of materials and the texture-coordinate array handlers.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Engine/renderer/VEResource.h"
#include "Engine/util/VEXML.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

class TVEShaderLib;
class TVEVBO;

// Factor names: 0 "Zero" ... 9 "OneMinusDestAlpha".
std::uint8_t BlendFactorFromName(std::string_view name);
GLenum BlendFactorToGL(std::uint8_t index);

class TVEBlendFunc {
 public:
  void LoadFromNode(const TVEXMLElement& element);
  void Bind() const;
  void Unbind() const {}

  std::uint8_t BlendSrc = 1;  // "One"
  std::uint8_t BlendDst = 0;  // "Zero"
  bool Enabled = false;
};

enum class TVEPolyOffset : std::uint8_t { Inherit = 0, Enable = 1, Disable = 2 };

class TVEMaterial : public TVEResource {
 public:
  TVEMaterial() : BlendFunc(std::make_unique<TVEBlendFunc>()) {}

  std::unique_ptr<TVEBlendFunc> BlendFunc;
  TVEPolyOffset PolyOffset = TVEPolyOffset::Inherit;
  std::int32_t Tag = 0;
  bool CastShadows = true;
  bool ReceiveShadows = true;
  bool IsFixed = false;
  bool IsProxy = false;
  bool IsDecal = false;
  bool ForceBind = false;
  bool DecalUsePolyOffset = false;
  std::int32_t DecalLayer = 0;
  TGLVectorf2 DecalPolyOffset{};
};

// The order in which materials are drawn: lower decal layer first, then
// unblended before blended; < 0, 0 or > 0.
int CompareMaterials(const TVEMaterial* a, const TVEMaterial* b);

// Texture-coordinate handlers for vertex buffers (one set every 16 bytes).
void BindTexCoordArrays(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                        std::uintptr_t offset, int firstUnit, int textureSets);
void UnbindTexCoordArrays(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                          std::uintptr_t offset, int firstUnit, int textureSets);

}  // namespace vesk
