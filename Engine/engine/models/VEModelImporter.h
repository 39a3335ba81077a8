#pragma once
// Model importers turn a model file into meshes of the mesh library, with
// materials, textures and texture data in the engine's libraries. An importer
// class is chosen by file extension from the process-wide importer registry.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEMaterial;
class TVEMaterialLib;
class TVEMaterialShaderLib;
class TVEMesh;
class TVEMeshLib;
class TVEPrimitive;
class TVETexture;
class TVETextureDataLib;
class TVETextureLib;

struct TVEModelImportOptions {
  TGLVectorf3 Scale{1, 1, 1};
  TGLVectorf3 Rotation{};  // degrees about X, Y, Z
  TGLVectorf3 Translation{};
  std::string MaterialPrefix;
  bool ImportMaterials = true;
  bool ImportGeometry = true;
  bool FlipFaces = false;
  bool InvertNormals = false;
  bool GenerateTangents = false;
  std::uint8_t ColorSpace = 0;  // see ConvertColor
};

class TVEModelImporter;

// What the registry keeps of an importer class: its class functions and its
// virtual constructor.
struct TVEModelImporterClass {
  const char* ClassName;
  bool (*SupportsExtension)(std::string_view extension);
  std::string (*GetExtension)();
  bool (*CanExport)();
  std::unique_ptr<TVEModelImporter> (*Create)();
};

class TVEModelImporter {
 public:
  TVEModelImporter() = default;
  virtual ~TVEModelImporter() = default;
  TVEModelImporter(const TVEModelImporter&) = delete;
  TVEModelImporter& operator=(const TVEModelImporter&) = delete;

  virtual void Import(TStream& stream, const TVEModelImportOptions& options);
  virtual void Export(TStream& stream, std::span<TVEMesh* const> meshes);

  static bool SupportsExtension(std::string_view) { return false; }
  static bool CanExport() { return false; }
  static std::string GetExtension() { return {}; }
  static const TVEModelImporterClass& Class();

  TVEMaterial* CreateMaterial(const std::string& name, const std::string& prefix);
  // The library's material of prefix + name; created when missing and
  // Options.ImportMaterials is set, else nil.
  TVEMaterial* FindMaterial(const std::string& name, const std::string& prefix);
  // EVEException naming the mesh when the library already holds one of that
  // name: going on would add primitives to a mesh that was never made.
  TVEMesh* CreateMesh(const std::string& name);
  TVEPrimitive* CreatePrimitive(TVEMesh& mesh, TVEMaterial* material);
  // Texture "tex:import:" + name and texture data "texdat:import:" + name
  // (bare names unless prefixed); the data keeps the URL and is loaded later.
  TVETexture* AddTexture(TVEMaterial& material, const std::string& name, bool prefixed, const TVEURL& url);
  // A buffered reader over the file, or nil when it cannot be opened.
  static std::unique_ptr<TStream> OpenStream(const TVEURL& url);
  void TransformVertex(TGLVectorf3& position, TGLVectorf3& normal) const;
  // Modes 0 RGB, 1 HLS, 2 HSV (hues in degrees, passed on as such), 3 CMY,
  // 4 CMYK (w becomes 0), 5 XYZ; others copy.
  static void ConvertColor(std::uint8_t mode, const TGLVectorf4& in, TGLVectorf4& out);

  TVEMaterialLib* MaterialLib = nullptr;
  TVETextureLib* TextureLib = nullptr;
  TVETextureDataLib* TextureDataLib = nullptr;
  TVEMeshLib* MeshLib = nullptr;
  TVEMaterialShaderLib* MaterialShaderLib = nullptr;  // may be nil
  TVEURL SourceURL;
  TVEModelImportOptions Options;
};

// The whole rest of a stream, read once (by its size where the stream knows it).
std::string ReadStreamRest(TStream& stream);

class TVEModelImporterList {
 public:
  static TVEModelImporterList& Instance();
  void Add(const TVEModelImporterClass& importer) { FItems.push_back(&importer); }
  // The last registered class that supports the extension; -1 when none.
  int IndexOfExtension(std::string_view extension) const;
  const TVEModelImporterClass* GetItemByExtension(std::string_view extension) const {
    return GetItemByIndex(IndexOfExtension(extension));
  }
  const TVEModelImporterClass* GetItemByIndex(int index) const;
  int GetCount() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<const TVEModelImporterClass*> FItems;
};

void RegisterModelImporter(const TVEModelImporterClass& importer);
// TVEModelImporter, TVEObjModelImporter, TVEVeskModelImporter in this order;
// a second call does nothing.
void RegisterModelImporters();

// ASCII case folding, as the importers compare names and extensions
// (StringEquals(a, b, false) compares that way).
std::string LowerASCII(std::string_view text);

}  // namespace vesk
