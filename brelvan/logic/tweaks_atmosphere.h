#pragma once
// Atmosphere and fog tweaks: sky saturation, fog on the sky, a distance
// colour shift, a haze layer and fog on clouds. Three of them edit the fog
// functions that the fog gamma preparation creates earlier in every apply.
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

class TSkySaturation : public TModification {
 public:
  TSkySaturation();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  std::string FFactor;
};

class TSkyFogTuning : public TModification {
 public:
  TSkyFogTuning();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  std::string FFactor;
};

class TRaylengthScattering : public TModification {
 public:
  // skyFogTuning may be null: it then counts as inactive.
  explicit TRaylengthScattering(const TModification* skyFogTuning);
  bool Execute(TExecutionContext& context) override;

 protected:
  void DoCollectParameter(TParameterList& target) override;
  std::string GetSubTitle() const override;

 private:
  std::string FDensityCorrection;
  std::string FExcludeClouds;
  std::string FPower;
  std::string FDensity;
  std::string FGreen;
  std::string FBlue;
  const TModification* FSkyFogTuning;
  std::string FNoDensityAltitude;
  std::string FVolumetricDensityHeight;
  std::string FVolumetricDensityPower;
};

class THazeEffect : public TModification {
 public:
  // The Rayleigh tweak is required; skyFogTuning may be null.
  THazeEffect(const TModification& raylengthScattering, const TModification* skyFogTuning);
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  std::string FPower;
  std::string FDistance;
  std::string FDensityCorrection;
  std::string FRed;
  std::string FGreen;
  std::string FBlue;
  const TModification* FSkyFogTuning;
  const TModification* FRaylenghScattering;
  std::string FNoDensityAltitude;
  std::string FVolumetricDensityHeight;
};

class TCloudFogTuning : public TModification {
 public:
  TCloudFogTuning();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  std::string FFactor;
};

// Catalogue places 6, 7, 13, 14 and 15.
void AddAtmosphereTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
