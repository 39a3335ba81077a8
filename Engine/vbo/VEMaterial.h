#pragma once
// Blend function and the material fields the vertex-buffer containers read:
// the drawing order of materials and the texture-coordinate array handlers.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/media/VEShaderText.h"

#include "Engine/renderer/VEResource.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VEAttributes.h"
#include "Engine/foundation/util/VEXML.h"
#include "Engine/foundation/util/VEVectors.h"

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
GLenum BlendFactorToGL(std::uint8_t index);

// Scripts hold blend functions, face properties, overrides and libraries:
// their destructors make such handles stale.
class TVEBlendFunc {
 public:
  ~TVEBlendFunc() { VEForgetHostObject(this); }
  void LoadFromNode(const TVEXMLElement& element);
  void Bind() const;
  void Unbind() const {}

  std::uint8_t BlendSrc = 1;  // "One"
  std::uint8_t BlendDst = 0;  // "Zero"
  bool Enabled = false;
};

class TVEFaceProperties {
 public:
  ~TVEFaceProperties() { VEForgetHostObject(this); }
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

class TVEMaterial;

// Kinds of a material's own shader sources, in the order of the set's slots
// (depth, colour without light, colour with one light, deferred, volumetric,
// proxy).
enum class TVEShaderOverrideKind : std::uint8_t { Depth, Ambient, Lighting, Deferred, Volumetric, Proxy };
inline constexpr int kShaderOverrideKinds = 6;

// Per-material shader sources that take precedence over the material's
// shader sets. Each source holds "[Vertex]" and "[Fragment]" sections; the
// override builds and owns one shader per source that has both.
class TVEShaderOverride {
 public:
  explicit TVEShaderOverride(TVEMaterial* owner);
  ~TVEShaderOverride();
  TVEShaderOverride(const TVEShaderOverride&) = delete;
  TVEShaderOverride& operator=(const TVEShaderOverride&) = delete;

  // The "CustomShaders" element: children "Depth" .. "Proxy", each holding its
  // text (normally a CDATA section). Absent or empty children keep their source.
  void LoadFromNode(const TVEXMLElement& element);
  const TVEShaderSource& Source(TVEShaderOverrideKind kind) const {
    return FSources[static_cast<std::size_t>(kind)];
  }
  // A changed source (from scripts): marks the override for an update and,
  // unless NoAutoUpdate, updates at once.
  void SetSource(TVEShaderOverrideKind kind, std::string_view text);
  // Rebuilds the six shaders from the sources and compiles them.
  void Update();

  TVEMaterialShader& MaterialShader() const { return *FSet; }
  TVEMaterial* Owner() const { return FOwner; }
  bool NoAutoUpdate = false;
  bool NeedsUpdate = false;

 private:
  TVEMaterial* FOwner;
  std::unique_ptr<TVEMaterialShader> FSet;
  std::array<TVEShaderSource, kShaderOverrideKinds> FSources;
};

// Material properties of script components refer to materials by name.
class TVEMaterial : public TVEResource, public IVEMaterialReference {
 public:
  TVEMaterial();
  ~TVEMaterial() override;
  std::string GetReferenceName() const override { return Name(); }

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

  TVEMaterialShader* MaterialShader(bool deferred) const { return deferred ? FDeferred : FForward; }
  // The override's shader of that type first, else the chosen set's.
  TVEShader* RenderShader(bool deferred, int shaderType) const;
  TVEShader* BindRenderShader(bool deferred, int shaderType, TVEShaderLib* shaderLib);
  void CompileAllNeededShaders(const TVEShaderDefines* defines);
  // Compiles what is needed, then loads the data of every texture not yet loaded.
  void LoadDataIfNeeded(const TVEShaderDefines* defines);
  // Moves the shader usage counts from the old set to the new one.
  void SetForwardMatShader(TVEMaterialShader* set);
  void SetDeferredMatShader(TVEMaterialShader* set);

  // True when the element is a "Material" element.
  bool LoadFromNode(const TVEXMLElement& element, TVETextureLib* textures, TVEMaterialShaderLib* shaders);
  void Bind(TVEShaderLib* shaderLib, bool skipState, int firstUnit, bool noBlend);
  void Unbind(TVEShaderLib* shaderLib, bool skipState, int firstUnit, bool noBlend);

  std::unique_ptr<TVEBlendFunc> BlendFunc;
  std::unique_ptr<TVEFaceProperties> FaceProperties;
  std::unique_ptr<TVEShaderProperties> ShaderProperty;
  std::unique_ptr<TVEAttributeList> Attributes;
  std::unique_ptr<TVEShaderOverride> ShaderOverride;
  // Script components named by the document ("Components" or "Actors"), kept
  // by name until the component model can attach them.
  std::vector<std::string> ComponentInstanceNames;
  std::vector<std::string> ComponentPrefabNames;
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
  virtual ~TVEMaterialLib() {
    Clear();
    VEForgetHostObject(this);
  }
  TVEMaterialLib(const TVEMaterialLib&) = delete;
  TVEMaterialLib& operator=(const TVEMaterialLib&) = delete;

  // Loads the material of a (routed) name, or none.
  virtual std::unique_ptr<TVEMaterial> LoadItem(const std::string& name) = 0;
  virtual void ReloadItem(const std::string& name) {}

  // A new empty material, or nil when the name is taken.
  TVEMaterial* Add(const std::string& name);
  int Add(std::unique_ptr<TVEMaterial> material);
  int IndexOf(const std::string& name) const;
  int IndexOf(const TVEMaterial* material) const;
  void Clear();
  bool Delete(int index);
  bool Delete(const std::string& name) { return Delete(IndexOf(name)); }
  // Found by name, else loaded from the routed name; a loaded material keeps
  // the asked name so the next lookup finds it.
  TVEMaterial* GetItemN(const std::string& name);
  TVEMaterial* GetItemI(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void LoadFromNode(const TVEXMLElement& element, bool skipDuplicates);
  TVERoutingTable& Routing() { return FRouting; }

 protected:
  TVETextureLib* FTextures;
  TVEMaterialShaderLib* FShaders;

 private:
  TVEComponentNameIndex FIndex;  // before FItems: outlives the materials
  std::vector<std::unique_ptr<TVEMaterial>> FItems;
  TVERoutingTable FRouting;
};

class TVEXMLMaterialLib : public TVEMaterialLib {
 public:
  using TVEMaterialLib::TVEMaterialLib;
  std::unique_ptr<TVEMaterial> LoadItem(const std::string&) override { return nullptr; }
};

// One XML file per material below the root URL.
class TVEPathMaterialLib : public TVEMaterialLib {
 public:
  TVEPathMaterialLib(TVETextureLib* textures, TVEMaterialShaderLib* shaders,
                     TVEURL rootURL = TVEURLHelper::DefaultURL())
      : TVEMaterialLib(textures, shaders), FRootURL(std::move(rootURL)) {}
  // None (logged) when the file is missing, is no XML document or holds no
  // "Material" element.
  std::unique_ptr<TVEMaterial> LoadItem(const std::string& name) override;
  // Reads the material's file again into the same material, then loads its data.
  void ReloadItem(const std::string& name) override;
  const TVEURL& RootURL() const { return FRootURL; }

 private:
  // False when the file cannot be opened, parsed or holds no material; the
  // material is untouched then.
  bool Fill(const std::string& name, TVEMaterial& material);
  TVEURL FRootURL;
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
