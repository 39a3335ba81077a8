#pragma once
// Terrain and scenery objects in the reflection cube map: per-vertex sun and
// moon light, the land detail texture, fog, distance culling, colour tuning.
#include <string>

#include "logic/modification.h"

namespace brelvan {

class TReflectionFixedTerrainRendering : public TModification {
 public:
  TReflectionFixedTerrainRendering();
  bool Execute(TExecutionContext& context) override;
  bool Prepare(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FAddDetailTexture;
  std::string FMaxTextureLOD;
};

class TReflectionFixGeneralRendering : public TModification {
 public:
  TReflectionFixGeneralRendering();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FEmissionScale;
  std::string FMaxRenderDistance;
};

}  // namespace brelvan
