/*
 * Declares per-material GL state holders, the material resource, a named material library and the
 * hooks that vertex buffers call while drawing. A blend function keeps its factors as indices into
 * a name table and turns them into GL enums only when bound. A material owns its blend, face,
 * shader and attribute objects through unique_ptr but only points at its textures and shader sets.
 * Libraries own their materials and get new ones from LoadItem, which the XML library never
 * supplies, so its materials come from Add and LoadFromNode.
 */
#pragma once
// Blend function and the material fields the vertex-buffer containers read:
// the drawing order of materials and the texture-coordinate array handlers.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "Engine/renderer/VEResource.h"
#include "Engine/renderer/VEShaderProperty.h"
#include "Engine/util/VEAttributes.h"
#include "Engine/util/VEXML.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

class TVEMaterialShader;
class TVEMaterialShaderLib;
class TVEShader;
class TVEShaderLib;
class TVETexture;
class TVETextureLib;
class TVEVBO;

// Factor names: 0 "Zero" ... 9 "OneMinusDestAlpha".
std::uint8_t BlendFactorFromName(std::string_view name);
// Indices past the table's ten entries give GL_ONE.
GLenum BlendFactorToGL(std::uint8_t index);

// Defaults are blending off with factors One and Zero, which are also OpenGL's initial blend
// factors.
class TVEBlendFunc {
 public:
  void LoadFromNode(const TVEXMLElement& element);
  void Bind() const;
  // Does nothing: blending stays as Bind left it until another Bind changes it.
  void Unbind() const {}

  // Indices into the factor table, not GL enums.
  std::uint8_t BlendSrc = 1;  // "One"
  std::uint8_t BlendDst = 0;  // "Zero"
  bool Enabled = false;
};

class TVEFaceProperties {
 public:
  void LoadFromNode(const TVEXMLElement& element);
  void Bind() const;
  void Unbind() const {}

  TGLVectorf4 Color{}, Ambient{}, Diffuse{}, Specular{}, Emission{}, Illumination{};
  std::uint8_t Shininess = 0;
  bool DoColor = true;
  bool DoLighting = true;
  bool UseColorMat = false;
};

enum class TVEPolyOffset : std::uint8_t { Inherit = 0, Enable = 1, Disable = 2 };

class TVEMaterial : public TVEResource {
 public:
  TVEMaterial();
  ~TVEMaterial() override;

  // Removes the textures (not freed) and clears the attributes.
  void Clear();
  int Add(TVETexture* texture);
  bool Delete(int index);
  bool Delete(const std::string& name);
  bool Delete(TVETexture* texture);
  int IndexOf(const TVETexture* texture) const;
  int IndexOf(const std::string& name) const;
  TVETexture* Texture(int index) const;
  void SetTexture(int index, TVETexture* texture);
  int Count() const { return static_cast<int>(FTextures.size()); }
  void Process() {}

  // Null until a shader set is given for that path.
  TVEMaterialShader* MaterialShader(bool deferred) const { return deferred ? FDeferred : FForward; }
  TVEShader* RenderShader(bool deferred, int shaderType) const;
  TVEShader* BindRenderShader(bool deferred, int shaderType, TVEShaderLib* shaderLib);
  void CompileAllNeededShaders(const TVEShaderDefines* defines);
  // Moves the shader usage counts from the old set to the new one.
  void SetForwardMatShader(TVEMaterialShader* set);
  void SetDeferredMatShader(TVEMaterialShader* set);

  // True when the element is a "Material" element.
  bool LoadFromNode(const TVEXMLElement& element, TVETextureLib* textures, TVEMaterialShaderLib* shaders);
  void Bind(TVEShaderLib* shaderLib, bool skipState, int firstUnit, bool noBlend);
  void Unbind(TVEShaderLib* shaderLib, bool skipState, int firstUnit, bool noBlend);

  // CompareMaterials dereferences this for both materials, so any material that is sorted must
  // have one.
  std::unique_ptr<TVEBlendFunc> BlendFunc;
  std::unique_ptr<TVEFaceProperties> FaceProperties;
  std::unique_ptr<TVEShaderProperties> ShaderProperty;
  std::unique_ptr<TVEAttributeList> Attributes;
  TVEPolyOffset PolyOffset = TVEPolyOffset::Inherit;
  std::int32_t Tag = 0;
  bool CastShadows = true;
  bool ReceiveShadows = true;
  bool IsFixed = false;
  bool IsProxy = false;
  bool IsDecal = false;
  bool ForceBind = false;
  bool DecalUsePolyOffset = false;
  // Compared directly rather than subtracted, so any two int32 layers order without overflow;
  // lower layers draw first.
  std::int32_t DecalLayer = 0;
  TGLVectorf2 DecalPolyOffset{};

 private:
  static void MoveUsage(TVEMaterialShader*& slot, TVEMaterialShader* set);
  std::vector<TVETexture*> FTextures;
  TVEMaterialShader* FForward = nullptr;
  TVEMaterialShader* FDeferred = nullptr;
  bool FSavedPolyOffset = false;
};

class TVEMaterialLib {
 public:
  TVEMaterialLib(TVETextureLib* textures, TVEMaterialShaderLib* shaders) : FTextures(textures), FShaders(shaders) {}
  virtual ~TVEMaterialLib() { Clear(); }
  TVEMaterialLib(const TVEMaterialLib&) = delete;
  TVEMaterialLib& operator=(const TVEMaterialLib&) = delete;

  // Returns the material to add for name, or null; subclasses decide where it comes from.
  virtual std::unique_ptr<TVEMaterial> LoadItem(const std::string& name) = 0;
  // Does nothing unless a subclass overrides it.
  virtual void ReloadItem(const std::string& name) {}

  // A new empty material, or nil when the name is taken.
  TVEMaterial* Add(const std::string& name);
  int Add(std::unique_ptr<TVEMaterial> material);
  int IndexOf(const std::string& name) const;
  int IndexOf(const TVEMaterial* material) const;
  void Clear();
  bool Delete(int index);
  // A name not in the library reaches Delete(int) with whatever IndexOf returns for a miss.
  bool Delete(const std::string& name) { return Delete(IndexOf(name)); }
  TVEMaterial* GetItemN(const std::string& name);
  TVEMaterial* GetItemI(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void LoadFromNode(const TVEXMLElement& element, bool skipDuplicates);

 protected:
  TVETextureLib* FTextures;
  TVEMaterialShaderLib* FShaders;

 private:
  std::vector<std::unique_ptr<TVEMaterial>> FItems;
};

class TVEXMLMaterialLib : public TVEMaterialLib {
 public:
  using TVEMaterialLib::TVEMaterialLib;
  // Always null: this library builds no material on request.
  std::unique_ptr<TVEMaterial> LoadItem(const std::string&) override { return nullptr; }
};

// The order in which materials are drawn: lower decal layer first, then
// unblended before blended; < 0, 0 or > 0.
int CompareMaterials(const TVEMaterial* a, const TVEMaterial* b);

// Texture-coordinate handlers for vertex buffers (one set every 16 bytes).
void BindTexCoordArrays(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                        std::uintptr_t offset, int firstUnit, int textureSets);
// Only firstUnit and textureSets are used; the other parameters match BindTexCoordArrays so that
// both share one signature.
void UnbindTexCoordArrays(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                          std::uintptr_t offset, int firstUnit, int textureSets);

}  // namespace vesk
