#pragma once
// A material shader set names, for one kind of surface, the shader of each
// kind of pass: depth, colour without light, colour with one light,
// deferred geometry, volumetric light and proxy geometry.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEResource.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/shading/VEShader.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEShaderLib;

// One item's file of a path library (sets, materials): the name resolved
// below root, opened and parsed. A name that leaves the root or a missing file
// is logged under category ("Could not append <name>; file "<url>" not
// found"); a file that does not parse is refused as every engine document is
// (ReadXMLDocument). Either answers not parsed and leaves the document empty.
struct TVELibraryDocument {
  bool Parsed = false;
  std::string FileText;  // the file's URL as text
};
TVELibraryDocument ReadLibraryDocument(const TVEURL& root, const std::string& name, std::string_view category,
                                       pugi::xml_document& document);

enum class TVEMaterialShaderType : std::uint8_t {
  None = 0, Depth = 1, ColorNoLight = 2, ColorOneLight = 3, Deferred = 4, VolumetricLight = 5, ProxyGeometry = 6
};
inline constexpr int kMaterialShaderSlots = 6;

class TVEMaterialShader : public TVEResource {
 public:
  TVEMaterialShader() = default;
  ~TVEMaterialShader() override;

  // The type's top bit is ignored; 1..6 give a slot, anything else nil.
  TVEShader* GetShader(int type) const;
  void SetShader(int type, TVEShader* shader);
  TVEShader* Bind(int type);
  void Unbind();
  void CompileShadersIfNeeded(const TVEShaderDefines* defines);
  // Frees owned shaders, forgets every slot and the active shader.
  void ClearShaders();
  void LoadFromNode(const TVEXMLElement& element, TVEShaderLib* shaderLib);
  void SaveToNode(TVEXMLElement& element) const;
  void GetLinkedResources(TVEResourceList& list) const override;

  TVEShader* DepthShader() const { return FShaders[0]; }
  TVEShader* ColorNoLight() const { return FShaders[1]; }
  TVEShader* ColorOneLight() const { return FShaders[2]; }
  TVEShader* Deferred() const { return FShaders[3]; }
  TVEShader* VolumetricLight() const { return FShaders[4]; }
  TVEShader* ProxyGeometry() const { return FShaders[5]; }
  TVEShader* ActiveShader() const { return FActive; }
  // Stores the active shader only (scripts set it); Bind sets it too.
  void SetActiveShader(TVEShader* shader) { FActive = shader; }

  bool OwnsShader = false;

 private:
  std::array<TVEShader*, kMaterialShaderSlots> FShaders{};
  TVEShader* FActive = nullptr;
};

class TVEMaterialShaderLib {
 public:
  explicit TVEMaterialShaderLib(TVEShaderLib* shaderLib) : FShaderLib(shaderLib) {}
  virtual ~TVEMaterialShaderLib();
  TVEMaterialShaderLib(const TVEMaterialShaderLib&) = delete;
  TVEMaterialShaderLib& operator=(const TVEMaterialShaderLib&) = delete;

  virtual std::unique_ptr<TVEMaterialShader> LoadItem(const std::string& name) = 0;
  virtual void ReloadItem(const std::string& name) {}

  // Appends unless the same set is present; answers its index.
  int Add(std::unique_ptr<TVEMaterialShader> set);
  // A new empty set, or nil when the name is taken.
  TVEMaterialShader* Add(const std::string& name);
  int IndexOf(const std::string& name) const;
  int IndexOf(const TVEMaterialShader* set) const;
  bool Delete(int index);
  void Clear();
  // Found by its unchanged name, else routed and loaded (keeping the asked
  // name, so it is read once); a miss is logged.
  TVEMaterialShader* GetItemByName(const std::string& name);
  TVEMaterialShader* GetItemByIndex(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void LoadFromNode(const TVEXMLElement& element);

  TVEShaderLib* ShaderLib() const { return FShaderLib; }
  TVERoutingTable& Routing() { return FRouting; }

 private:
  void Append(std::unique_ptr<TVEMaterialShader> set);
  TVERoutingTable FRouting;
  TVEComponentNameIndex FIndex;  // before FItems: outlives the sets
  std::vector<std::unique_ptr<TVEMaterialShader>> FItems;
  TVEShaderLib* FShaderLib;
};

class TVEXMLMaterialShaderLib : public TVEMaterialShaderLib {
 public:
  using TVEMaterialShaderLib::TVEMaterialShaderLib;
  std::unique_ptr<TVEMaterialShader> LoadItem(const std::string&) override { return nullptr; }
};

// One XML file per set below the root URL; the file's root element is the set.
class TVEPathMaterialShaderLib : public TVEMaterialShaderLib {
 public:
  explicit TVEPathMaterialShaderLib(TVEShaderLib* shaderLib, TVEURL rootURL = TVEURLHelper::DefaultURL())
      : TVEMaterialShaderLib(shaderLib), FRootURL(std::move(rootURL)) {}
  // None when the file is missing or no XML document.
  std::unique_ptr<TVEMaterialShader> LoadItem(const std::string& name) override;
  // Reads the set's file again into the same set and compiles what it names.
  void ReloadItem(const std::string& name) override;
  const TVEURL& RootURL() const { return FRootURL; }

 private:
  // False when the file cannot be opened or parsed; the set is untouched then.
  bool Fill(const std::string& fileName, const std::string& setName, TVEMaterialShader& set);
  TVEURL FRootURL;
};

}  // namespace vesk
