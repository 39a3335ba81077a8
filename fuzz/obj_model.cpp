// OBJ files with their MTL libraries served from memory: the input is the OBJ
// text, then a line "%%mtl" and the text every library name is answered with.
// Any input imports or raises an engine exception (the conversion errors);
// every primitive holds whole triangles.
#include <memory>
#include <string>
#include <string_view>

#include "Engine/io/VEStreams.h"
#include "Engine/models/VEMesh.h"
#include "Engine/models/VEObjImporter.h"
#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEMaterialShader.h"
#include "Engine/renderer/VETexture.h"
#include "Engine/renderer/VETextureData.h"
#include "fuzz_support.h"

namespace {

class TMemoryObjImporter : public vesk::TVEObjModelImporter {
 public:
  std::string Library;

 protected:
  std::unique_ptr<vesk::TStream> OpenFile(const vesk::TVEURL&) override {
    return std::make_unique<vesk::TMemoryStream>(Library);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vxfuzz::AsText(data, size);
  const std::size_t split = input.find("\n%%mtl\n");
  vesk::TVEXMLTextureDataLib textureData;
  vesk::TVEXMLTextureLib textures;
  vesk::TVEXMLMaterialShaderLib shaders{nullptr};
  vesk::TVEXMLMaterialLib materials{&textures, &shaders};
  vesk::TVEMeshLib meshes;
  TMemoryObjImporter importer;
  importer.MaterialLib = &materials;
  importer.TextureLib = &textures;
  importer.TextureDataLib = &textureData;
  importer.MeshLib = &meshes;
  importer.MaterialShaderLib = &shaders;
  importer.SourceURL = vesk::TVEURLHelper::Parse("file:///m/model.obj");
  importer.Library = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 7));
  // The options follow the input's length, so every path is reached.
  importer.Options.FlipFaces = size & 1;
  importer.Options.GenerateTangents = size & 2;
  importer.Options.InvertNormals = size & 4;
  importer.Options.ImportGeometry = !(size & 8) || (size & 16);
  importer.Options.ColorSpace = static_cast<std::uint8_t>(size % 7);
  vesk::TMemoryStream in{std::string(input.substr(0, split))};
  try {
    importer.Import(in, importer.Options);
  } catch (const vesk::EVEException&) {
    return 0;
  }
  const vesk::TVEMesh* mesh = meshes.GetItemN("obj:model.obj");
  vxfuzz::Check(mesh != nullptr, "an import without an exception made no mesh");
  for (const vesk::TVEPrimitive* p : mesh->Primitives())
    vxfuzz::Check(p->GetCount() % 3 == 0, "a primitive holds a partial triangle");
  return 0;
}
