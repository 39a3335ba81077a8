#pragma once
// The path variants of the material and material-shader libraries: one file
// per item below a root URL (a ".mat" file holding a "Material" element, a
// ".matshader" file holding a material shader set), found through the
// library's routing table.
#include <memory>
#include <string>

#include "Engine/io/VEURL.h"
#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEMaterialShader.h"
#include "Engine/renderer/VEResourceLib.h"

namespace vesk {

class TVEPathMaterialLib : public TVEMaterialLib {
 public:
  TVEPathMaterialLib(TVETextureLib* textures, TVEMaterialShaderLib* shaders, TVEURL root = TVEURLHelper::DefaultURL())
      : TVEMaterialLib(textures, shaders), Root(std::move(root)) {}
  // Routed, then read from its file; none (logged) when the file is missing,
  // leaves the root or holds no material.
  std::unique_ptr<TVEMaterial> LoadItem(const std::string& name) override;
  TVERoutingTable& Routing() { return FRouting; }
  TVEURL Root;

 private:
  TVERoutingTable FRouting;
};

class TVEPathMaterialShaderLib : public TVEMaterialShaderLib {
 public:
  explicit TVEPathMaterialShaderLib(TVEShaderLib* shaderLib, TVEURL root = TVEURLHelper::DefaultURL())
      : TVEMaterialShaderLib(shaderLib), Root(std::move(root)) {}
  std::unique_ptr<TVEMaterialShader> LoadItem(const std::string& name) override;
  TVEURL Root;
};

}  // namespace vesk
