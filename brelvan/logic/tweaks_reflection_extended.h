#pragma once
// Extended reflection rendering: the aircraft's pixel shader becomes an
// approximation of a physically based pipeline that reads the per-material
// values Lumvex writes. Also adds the catalogue entries of the whole
// reflection group (places 56 to 65).
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

class TMarvotAircraftPBR : public TModification {
 public:
  // None of the six may be null; the tweak asks the run whether it applies them.
  TMarvotAircraftPBR(const TModification& AircraftLighting, const TModification& ImageBasedLighting,
                     const TModification& AlternateSpecular, const TModification& FixGeneralRendering,
                     const TModification& FixTerrainRendering, const TModification& FixCloudsRendering);

  bool Execute(TExecutionContext& context) override;
  bool Prepare(TExecutionContext& context) override;
  void LoadDefaults() override;
  bool IsExtendedReflectionSwitch() const override { return true; }

 protected:
  void DoSaveConfig(platform::IniDocument& ini) const override;
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FDiffuseMipmapLevel;
  std::string FDiffuseAmbientOcclusion;
  std::string FDiffuseNormalStrength;
  std::string FDiffuseDaylightConstantFactor;
  std::string FDiffuseSunFactor;
  std::string FDiffuseMoonFactor;
  std::string FIndirectSpecularPrecipScale;
  std::string FEnhanceRoughnessWithBumpMap;
  std::string FSpecularExtendedLighting;
  std::string FAddIndirectSpecularLights;
  std::string FAddSupportForRefractions;
  std::string FWaterDropletsUpperOpacityThreshold;

  const TModification* FAircraftLighting;
  const TModification* FImageBasedLighting;
  const TModification* FAlternateSpecular;
  const TModification* FFixGeneralRendering;
  const TModification* FFixTerrainRendering;
  const TModification* FFixCloudsRendering;
};

// Catalogue places of the reflection group.
inline constexpr int kPlaceReflectionTerrainRendering = 58;
inline constexpr int kPlaceReflectionGeneralRendering = 59;
inline constexpr int kPlaceOptimizeCloudReflections = 60;
inline constexpr int kPlaceExtendedReflectionRendering = 61;
void AddReflectionTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
