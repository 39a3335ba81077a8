#pragma once
// The libraries a model importer fills, wired as a caller does, and an OBJ
// importer that answers every file beside the model with one text: shared by
// the importer fuzz targets and the scaling test.
#include <memory>
#include <string>

#include "Engine/io/VEStreams.h"
#include "Engine/io/VEURL.h"
#include "Engine/models/VEMesh.h"
#include "Engine/models/VEModelImporter.h"
#include "Engine/models/VEObjImporter.h"
#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEMaterialShader.h"
#include "Engine/renderer/VETexture.h"
#include "Engine/renderer/VETextureData.h"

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
