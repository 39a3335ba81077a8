/*
 * Declares the lighting tweaks. Each is a TModification whose constructor binds string fields to
 * preset keys through DeclareParameter and whose Execute rewrites the shader line list passed in
 * its context. TBaseLightingModification holds the sun and moon factors and TBaseLightingWithGamma
 * adds the diffuse gamma, both read back through const accessors. AddLightingTweaks registers the
 * tweaks at their catalogue places.
 */
#pragma once
// Lighting tweaks: terrain, scenery objects, the user's aircraft and night
// lighting. The aircraft tweak builds on the object lighting tweak's lines,
// and later tweaks rewrite the aircraft branch it writes.
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

class TUrbanAreaAtNight : public TModification {
 public:
  TUrbanAreaAtNight();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FBoostRatio;
  std::string FSaturateRatio;
};

class TTerrainSaturation : public TModification {
 public:
  TTerrainSaturation();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FFactor;
};

// Sun and moon light factors shared by the terrain, object and aircraft tweaks.
class TBaseLightingModification : public TModification {
 public:
  const std::string& SunDiffuseCoeff() const { return FSunDiffuseCoeff; }
  const std::string& SunAmbientCoeff() const { return FSunAmbientCoeff; }
  const std::string& MoonDiffuseCoeff() const { return FMoonDiffuseCoeff; }
  const std::string& MoonAmbientCoeff() const { return FMoonAmbientCoeff; }

 protected:
  TBaseLightingModification(TFileNameType fileName, std::string configKey, std::string name);

  std::string FSunDiffuseCoeff;
  std::string FSunAmbientCoeff;
  std::string FMoonDiffuseCoeff;
  std::string FMoonAmbientCoeff;
};

class TBaseLightingWithGamma : public TBaseLightingModification {
 public:
  // Read by TAircraftLighting to learn whether the object tweak already wrote the fog gamma block.
  const std::string& DiffuseGamma() const { return FDiffuseGamma; }

 protected:
  TBaseLightingWithGamma(TFileNameType fileName, std::string configKey, std::string name);

  std::string FDiffuseGamma;
};

class TTerrainLighting : public TBaseLightingWithGamma {
 public:
  TTerrainLighting();
  bool Execute(TExecutionContext& context) override;
};

class TSpecularLighting : public TModification {
 public:
  TSpecularLighting();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FFactor;
};

class TObjectLighting : public TBaseLightingWithGamma {
 public:
  TObjectLighting();
  bool Execute(TExecutionContext& context) override;
  const std::string& Saturation() const { return FSaturation; }

 private:
  std::string FSaturation;
};

class TAircraftLighting : public TBaseLightingWithGamma {
 public:
  // objectLighting may be null: it then counts as inactive.
  explicit TAircraftLighting(const TObjectLighting* objectLighting);
  bool Execute(TExecutionContext& context) override;
  // Replaces the four sun and moon defaults after the base defaults load.
  void LoadDefaults() override;

  const std::string& SaturateRatio() const { return FSaturateRatio; }
  const std::string& VCOnly() const { return FVCOnly; }
  const TObjectLighting* ObjectLighting() const { return FObjectLighting; }

 protected:
  void DoCollectParameter(TParameterList& target) override;

 private:
  std::string FSaturateRatio;
  // Checkbox text, "0" by default, read through CheckBoxTicked.
  std::string FVCOnly;
  // Not deleted by this class; the catalogue entry points it at the object tweak the builder
  // holds.
  const TObjectLighting* FObjectLighting;
  // An empty value means the matching main factor is used.
  std::string FVCSunDiffuseCoeff;
  std::string FVCSunAmbientCoeff;
  std::string FVCMoonDiffuseCoeff;
  std::string FVCMoonAmbientCoeff;
};

class TAutogenEmissiveLighting : public TModification {
 public:
  TAutogenEmissiveLighting();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FLightsRatio;
  std::string FAutogenRatio;
  std::string FSmoothTransition;
};

// Catalogue places: 16 to 20, 32 and 33.
inline constexpr int kPlaceObjectLighting = 20;
// The aircraft factory looks up the object tweak by kPlaceObjectLighting, so these two places must
// stay paired.
inline constexpr int kPlaceAircraftLighting = 32;
void AddLightingTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
