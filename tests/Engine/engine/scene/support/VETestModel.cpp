/*
 * Implements the test model's recording and culling answer. A load notes the URL, the engine data
 * and, when a config is given, its type name and time scale; each Render appends its material and
 * then calls OnRender when one is set.
 */
#include "VETestModel.h"

#include <algorithm>
#include <cmath>

#include "Engine/engine/models/VEModelImportConfig.h"
#include "Engine/renderer/VEFrustum.h"

namespace vesk::test {

void TVETestModel::LoadFromURL(const TVEURL& url, const TVEModelLoadArgs& args) {
  LoadedURL = url.ToString();
  LoadedEngine = args.EngineData;
  if (args.Config) {
    LoadedType = args.Config->GetTypeName();
    LoadedTimeScale = args.Config->GetTimeScale();
  }
}

bool TVETestModel::IsInFrustum(const TVEFrustum& frustum) const {
  if (!CullBySphere) return InFrustum;
  // The sphere's radius is the extent's length: an extent of (3, 4, 0) gives a radius of 5.
  const float r = std::sqrt(Extent.x * Extent.x + Extent.y * Extent.y + Extent.z * Extent.z);
  return frustum.IsSphereWithin(Position, r);
}

int TVETestModel::Render(TVERenderInfo&, TVEMaterial* material) {
  Drawn.push_back(material);
  if (OnRender) OnRender();
  return 1;
}

bool TVETestModel::UsesMaterial(const TVEMaterial* material) const {
  return std::find(Materials.begin(), Materials.end(), material) != Materials.end();
}

}  // namespace vesk::test
