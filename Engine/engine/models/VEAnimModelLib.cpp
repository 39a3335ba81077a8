/*
 * Owns a list of scene models and a derived list of the distinct materials they use, which is
 * rebuilt after each add or delete. Each frame, Update advances every model and then flags enabled
 * lights whose shadow views now hold a moving model that casts shadows. CullModels sets each
 * model's Visible flag, and Render draws the visible models of one material for one pass kind.
 */
#include "Engine/engine/models/VEAnimModelLib.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/engine/models/VEModel.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

TVEAnimModelLib::TVEAnimModelLib() = default;

TVEAnimModelLib::~TVEAnimModelLib() {
  VEForgetHostObject(this);
  FMaterials.clear();
  // Clear deletes from the back, so each Delete erases the last element and rebuilds the material
  // list from the models still left.
  Clear();
}

int TVEAnimModelLib::Add(TVEModel* model) {
  if (!model) return -1;
  // A pointer already in the list is not added again, so the list never owns one model twice.
  if (const int index = IndexOf(model); index >= 0) return index;
  FItems.emplace_back(model);
  RebuildMaterials();
  return Count() - 1;
}

// The raw overload owns the model from here on; an empty unique_ptr reaches its null check and
// nothing is added.
int TVEAnimModelLib::Add(std::unique_ptr<TVEModel> model) { return Add(model.release()); }

bool TVEAnimModelLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // The model is moved out before the erase, so it is destroyed only after it has left the list;
  // the materials are then rebuilt without it.
  std::unique_ptr<TVEModel> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  gone.reset();
  RebuildMaterials();
  return true;
}

int TVEAnimModelLib::IndexOf(const TVEModel* model) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].get() == model) return i;
  return -1;
}

void TVEAnimModelLib::Clear() {
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
}

TVEModel* TVEAnimModelLib::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

TVEMaterial* TVEAnimModelLib::GetMaterial(int index) const {
  if (index < 0 || index >= GetMaterialCount())
    throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return FMaterials[static_cast<std::size_t>(index)];
}

// Keeps first-seen order: models in list order, and each model's materials by index. For example,
// models using {A, B} and {B, C} give A, B, C.
void TVEAnimModelLib::RebuildMaterials() {
  FMaterials.clear();
  for (const auto& model : FItems)
    for (int i = 0; i < model->GetMaterialCount(); ++i) {
      TVEMaterial* material = model->GetMaterial(i);
      if (std::find(FMaterials.begin(), FMaterials.end(), material) == FMaterials.end())
        FMaterials.push_back(material);
    }
}

void TVEAnimModelLib::CullModels(const TVEFrustum& frustum) {
  for (int i = Count() - 1; i >= 0; --i) {
    TVEModel& model = *FItems[static_cast<std::size_t>(i)];
    model.Visible = model.IsInFrustum(frustum);
  }
}

int TVEAnimModelLib::Render(TVERenderInfo& info, TVEMaterial* material, int passKind) {
  const bool shadowPass = passKind == 1;
  const bool colourPass = passKind >= 2 && passKind <= 4;
  int drawn = 0;
  // Walks from the last model to the first, so models added later are drawn first; the count
  // covers only models that passed every check.
  for (int i = Count() - 1; i >= 0; --i) {
    TVEModel& model = *FItems[static_cast<std::size_t>(i)];
    if (!model.Visible || (shadowPass && !model.RenderShadow) || (colourPass && !model.RenderColor)) continue;
    if (!model.UsesMaterial(material)) continue;
    model.Render(info, material);
    ++drawn;
  }
  return drawn;
}

void TVEAnimModelLib::Update(const TVEPerfTimer& timer, TVELightLib& lights) {
  for (int i = Count() - 1; i >= 0; --i) FItems[static_cast<std::size_t>(i)]->Update(timer);
  MarkShadowLights(lights);
}

void TVEAnimModelLib::MarkShadowLights(TVELightLib& lights) {
  for (const auto& model : FItems) {
    // Only animated shadow casters can change a shadow map between frames, so only they mark
    // lights.
    if (!model->IsAnimated() || !model->RenderShadow) continue;
    TGLVectorf3 extent{};
    model->GetExtent(extent);
    const float extentLength = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
    for (int l = 0; l < lights.GetCount(); ++l) {
      TVELight& light = *lights.GetItemI(l);
      // Lights that are off, or that are already due a matrix or shadow update, are skipped.
      if (!light.Enabled() || light.MatrixDirty || light.NeedUpdate) continue;
      const TGLVectorf3 d = Vec3Sub(model->Position, light.Position);
      const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // A model counts as near when its extent length plus the light's linear attenuation exceeds
      // the distance. For example, extent length 2 and attenuation 10 reach a model 11.5 away but
      // not one 12.5 away.
      const float reach = extentLength + light.LightProp().LinearAttenuation;
      // One pass frustum holding the model is enough, and the remaining passes are not tested.
      for (int k = 0; k < light.LightPasses; ++k) {
        const TVEFrustum* frustum = light.GetFrustum(k);
        if (frustum && reach > distance && model->IsInFrustum(*frustum)) {
          light.NeedUpdate = true;
          break;
        }
      }
    }
  }
}

}  // namespace vesk
