#include "Engine/services/VEPostSceneEffects.h"

#include "Engine/renderer/VECamera.h"
#include "Engine/renderer/VERenderInfo.h"

namespace vesk {

int TVEPostSceneEffectLib::Add(std::unique_ptr<TVEPostSceneEffect> effect) {
  if (!effect) return -1;
  FItems.push_back(std::move(effect));
  return GetCount() - 1;
}

TVEPostSceneEffect* TVEPostSceneEffectLib::GetItemI(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

void TVEPostSceneEffectLib::PrepareEffects(TVERenderInfo& info, TVECollisionTree* collisionTree,
                                           const TVEMapSectorList* sectors, TVECamera* camera) {
  FViewMatrix = camera ? camera->GetViewMatrix() : info.CameraMatrix;
  FViewPosition = camera ? camera->Position : info.CameraPosition;
  if (!collisionTree) FAbsent.Report("TVEPostSceneEffectLib", "PrepareEffects", "occlusion by a level's collision tree");
  FBusy = true;
  for (int i = GetCount() - 1; i >= 0; --i) FItems[static_cast<std::size_t>(i)]->UpdateVisibility(info, collisionTree, sectors);
  FBusy = false;
}

void TVEPostSceneEffectLib::RenderEffects(TVERenderInfo& info) {
  for (const auto& effect : FItems)
    if (effect->Enabled && effect->Visible) effect->Render(info);
}

void TVEPostSceneEffectLib::FinishEffects(TVEPerfTimer* timer) {
  for (const auto& effect : FItems)
    if (effect->Enabled) effect->Finish(timer);
}

}  // namespace vesk
