#pragma once
// Animated models and meshes as the engine data and the map renderer use
// them. The model and mesh kinds come with the scene subsystem; until then
// both libraries hold what code adds to them and report what they cannot do.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/services/VEServiceLog.h"

namespace vesk {

class TVEFrustum;
class TVEMaterial;
class TVERenderInfo;
class TVEVBOLib;

class TVEAnimModel {
 public:
  virtual ~TVEAnimModel() = default;
  virtual bool IsInFrustum(const TVEFrustum& frustum) const = 0;
  virtual TVEMaterial* Material() const = 0;
  // Draws the model with the bound shader of that kind; answers whether it drew.
  virtual bool Render(TVERenderInfo& info, int shaderKind) = 0;
  bool Visible = false;
};

class TVEAnimModelLib {
 public:
  void Clear() { FItems.clear(); FMaterials.clear(); }
  int Add(std::unique_ptr<TVEAnimModel> model);
  int GetCount() const { return static_cast<int>(FItems.size()); }
  // Marks each model visible or not and collects the visible models'
  // materials in drawing order.
  void CullModels(const TVEFrustum& frustum);
  int GetMaterialCount() const { return static_cast<int>(FMaterials.size()); }
  TVEMaterial* GetMaterial(int index) const;
  // Draws the visible models of that material; answers how many it drew.
  int Render(TVERenderInfo& info, TVEMaterial* material, int shaderKind);

 private:
  std::vector<std::unique_ptr<TVEAnimModel>> FItems;
  std::vector<TVEMaterial*> FMaterials;
  TVEAbsentService FAbsent;
};

class TVEMesh {
 public:
  virtual ~TVEMesh() = default;
  // Builds the mesh's vertex buffers into the library.
  virtual void BuildVBOs(TVEVBOLib& vboLib) = 0;
};

class TVEMeshLib {
 public:
  void Clear() { FItems.clear(); }
  int Add(std::unique_ptr<TVEMesh> mesh);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEMesh* GetItemI(std::int32_t index) const;

 private:
  std::vector<std::unique_ptr<TVEMesh>> FItems;
};

}  // namespace vesk
