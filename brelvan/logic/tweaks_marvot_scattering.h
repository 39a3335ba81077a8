/*
 * Declares three shading tweaks: atmosphere scattering, fog scattering and image based aircraft
 * lighting. Each is a TModification that overrides Execute and GetSubTitle, and keeps its settings
 * as one string field per value. The atmosphere and image based lighting tweaks each hold a const
 * pointer to another tweak that their work depends on. The image based lighting tweak is the only
 * one here that also overrides Prepare and GetDescription.
 */
#pragma once
// Marvot-Mode shading models: atmosphere scattering on the terrain, colour
// dependent fog scattering, and image based light for the user's aircraft.
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

// Forward declarations are enough because only const pointers to these tweaks are stored.
class TSoftenSolidShadowRendering;
class TAircraftLighting;

class TAdvancedAtmosphereScattering : public TModification {
 public:
  // SoftShadows may be null: it then counts as inactive.
  explicit TAdvancedAtmosphereScattering(const TSoftenSolidShadowRendering* SoftShadows);
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  // Takes the text by value and returns the result, so the caller's string is left unchanged.
  std::string FillPlaceholders(std::string text) const;

  // Only read through this const pointer, never changed.
  const TSoftenSolidShadowRendering* FSoftShadows;
  // Each string field from here on holds the text of one setting, not a parsed number.
  std::string FPlanetRadius;
  std::string FAtmosphereHeight;
  std::string FAtmoBaseHeightOutScattering;
  std::string FAtmoBaseHeightInScattering;
  std::string FAbsorptionFactorRed;
  std::string FAbsorptionFactorGreen;
  std::string FAbsorptionFactorBlue;
  std::string FAbsorptionScaleInRed;
  std::string FAbsorptionScaleInGreen;
  std::string FAbsorptionScaleInBlue;
  std::string FAbsorptionScaleGamma;
  std::string FInScatteringFactorAmbient;
  std::string FInScatteringFactorDiffuse;
  std::string FInScatteringDiffuseGamma;
  std::string FInScatteringStartFullDist;
  std::string FTerrainOutputContrast;
  std::string FShadowsInflunceScattering;
};

class TAdvancedFogScattering : public TModification {
 public:
  TAdvancedFogScattering();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  std::string FScatteringHeightPower;
  std::string FScatteringHeightLimit;
  std::string FScatteringDistanceBlue;
  std::string FScatteringDistanceGreen;
  std::string FScatteringDistanceRed;
  std::string FScatteringPowerBlue;
  std::string FScatteringPowerGreen;
  std::string FScatteringPowerRed;
  std::string FInScatteringSky;
  std::string FInScatteringSun;
};

// Declared inline constexpr, so every file that includes this header shares one definition of the
// message.
inline constexpr std::string_view kMsgIBLNeedsAircraftLighting =
    "You must have \"Aircraft Lighting\" active to use the image based lighting tweak";

class TImagesBasedAircraftLighting : public TModification {
 public:
  // AircraftLighting may be null: it then counts as inactive.
  explicit TImagesBasedAircraftLighting(const TAircraftLighting* AircraftLighting);
  // The only tweak in this header that overrides Prepare as well as Execute.
  bool Prepare(TExecutionContext& context) override;
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  // Read only, like FSoftShadows above.
  const TAircraftLighting* FAircraftLighting;
  std::string FDaylightAmbientIntensity;
  std::string FDaylightDiffuseIntensity;
  std::string FNightIntensity;
};

// Catalogue places 43 to 45.
inline constexpr int kPlaceImageBasedAircraftLighting = 45;
// Adds entries for this header's tweaks to the given catalogue list.
void AddMarvotScatteringTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
