#pragma once
// The libraries a model importer fills, wired as a caller does, and an OBJ
// importer that answers every file beside the model with one text: shared by
// the importer fuzz targets and the scaling test.
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEModelImporter.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"

namespace vxfuzz {

struct ImportTargets {
  vesk::TVEXMLTextureDataLib Data;
  vesk::TVEXMLTextureLib Textures;
  vesk::TVEXMLMaterialShaderLib Shaders{nullptr};
  vesk::TVEXMLMaterialLib Materials{&Textures, &Shaders};
  vesk::TVEMeshLib Meshes;

  // The model's URL is file:///m/<file>.
  void Wire(vesk::TVEModelImporter& importer, const std::string& file) {
    importer.MaterialLib = &Materials;
    importer.TextureLib = &Textures;
    importer.TextureDataLib = &Data;
    importer.MeshLib = &Meshes;
    importer.MaterialShaderLib = &Shaders;
    importer.SourceURL = vesk::TVEURLHelper::Parse("file:///m/" + file);
  }
};

class OneTextObjImporter : public vesk::TVEObjModelImporter {
 public:
  std::string Library;

 protected:
  std::unique_ptr<vesk::TStream> OpenFile(const vesk::TVEURL&) override {
    return std::make_unique<vesk::TMemoryStream>(Library);
  }
};

}  // namespace vxfuzz
