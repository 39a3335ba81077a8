#pragma once
// The libraries an importer fills, wired the way a caller does, and an OBJ
// importer that reads the files beside its model from memory.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEModelImporter.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"

namespace vesk::test {

struct ImportRig {
  TVEXMLTextureDataLib TextureData;
  TVEXMLTextureLib Textures;
  TVEXMLMaterialShaderLib Shaders{nullptr};
  TVEXMLMaterialLib Materials{&Textures, &Shaders};
  TVEMeshLib Meshes;

  // The material shader sets an OBJ import chooses from.
  ImportRig() {
    for (const char* kind : {"forward", "deferred"})
      for (const char* set : {"notexture", "diffuse", "bump"})
        Shaders.Add(std::string("materialshader/") + kind + "/" + set + ".matshader");
  }

  // The model's URL is file:///models/<file>.
  void Wire(TVEModelImporter& importer, const std::string& file, bool withShaders = true) {
    importer.MaterialLib = &Materials;
    importer.TextureLib = &Textures;
    importer.TextureDataLib = &TextureData;
    importer.MeshLib = &Meshes;
    importer.MaterialShaderLib = withShaders ? &Shaders : nullptr;
    importer.SourceURL = TVEURLHelper::Parse("file:///models/" + file);
  }
};

class MemoryObjImporter : public TVEObjModelImporter {
 public:
  // Files by their path below the model's folder ("a.mtl", "sub/b.mtl").
  std::map<std::string, std::string> Files;
  std::vector<std::string> Opened;

 protected:
  std::unique_ptr<TStream> OpenFile(const TVEURL& url) override {
    std::string relative = url.Path == "models" ? "" : url.Path.substr(std::string("models/").size()) + "/";
    relative += url.FileName;
    Opened.push_back(relative);
    const auto it = Files.find(relative);
    if (it == Files.end()) return nullptr;
    return std::make_unique<TMemoryStream>(it->second);
  }
};

}  // namespace vesk::test
