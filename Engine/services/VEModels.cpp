/*
 * Owns animated models, culls them to mark each visible and to gather the distinct materials of
 * the visible ones, then draws one material's visible models per Render call. CullModels must run
 * first, since GetMaterial and Render read what it leaves.
 */
#include "Engine/services/VEModels.h"

#include <algorithm>

namespace vesk {

int TVEAnimModelLib::Add(std::unique_ptr<TVEAnimModel> model) {
  if (!model) return -1;
  FItems.push_back(std::move(model));
  return GetCount() - 1;
}

void TVEAnimModelLib::CullModels(const TVEFrustum& frustum) {
  // An empty library reports the missing loading service on every cull.
  if (FItems.empty()) FAbsent.Report("TVEAnimModelLib", "CullModels", "loading of animated models");
  FMaterials.clear();
  for (const auto& model : FItems) {
    model->Visible = model->IsInFrustum(frustum);
    if (!model->Visible) continue;
    TVEMaterial* material = model->Material();
    // The linear search keeps each material once, in the order the models first show it.
    if (std::find(FMaterials.begin(), FMaterials.end(), material) == FMaterials.end()) FMaterials.push_back(material);
  }
}

TVEMaterial* TVEAnimModelLib::GetMaterial(int index) const {
  if (index < 0 || index >= GetMaterialCount()) return nullptr;
  return FMaterials[static_cast<std::size_t>(index)];
}

int TVEAnimModelLib::Render(TVERenderInfo& info, TVEMaterial* material, int shaderKind) {
  int drawn = 0;
  for (const auto& model : FItems)
    if (model->Visible && model->Material() == material && model->Render(info, shaderKind)) ++drawn;
  return drawn;
}

}  // namespace vesk
