#pragma once
// Animated models as the engine data and the map renderer use them. The
// model kinds come with the scene subsystem; until then the library holds
// what code adds to it and reports what it cannot do. Meshes: Engine/models.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/services/VEServiceLog.h"

namespace vesk {

class TVEFrustum;
class TVEMaterial;
class TVERenderInfo;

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

}  // namespace vesk
