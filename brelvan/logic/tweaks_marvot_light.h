/*
 * Declares the Marvot-Mode light tweaks. Each class is a TModification that overrides Execute to
 * patch shader text, and GetDescription and GetSubTitle for its catalogue text; where a class has
 * settings, they are held as std::string fields. The dynamic lighting performance tweak holds a
 * pointer to the spot-light tweak so it can ask for the power line that tweak writes in the same
 * run. Its static ShippedLightFunctions and FastLightFunctions return the light functions to find
 * and their replacements for a version class and an optional power.
 */
#pragma once
// Marvot-Mode tweaks of autogen lights, bloom, terrain light, particles,
// dynamic lights, texture lookups and ground shadows.
#include <optional>
#include <string>
#include <string_view>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

class TAutogenLightDistanceSize : public TModification {
 public:
  TAutogenLightDistanceSize();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FScaleFactor;
  std::string FScaleXFactor;
};

class TAutogenLightPowerSmoothing : public TModification {
 public:
  TAutogenLightPowerSmoothing();
  bool Execute(TExecutionContext& context) override;

 protected:
  // Of the classes declared here, only this one overrides DoSaveConfig, so it controls how its
  // settings are written to the ini document.
  void DoSaveConfig(platform::IniDocument& ini) const override;
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FBasePowerFactor;
  std::string FMaxLightDistance;
  std::string FFullPowerDistance;
  std::string FDistanceCurvePower;
  std::string FSaturation;
  std::string FPowerLimit;
};

class TAdaptiveBloom : public TModification {
 public:
  TAdaptiveBloom();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FPower;
};

class TAlternateTerrainLighting : public TModification {
 public:
  TAlternateTerrainLighting();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FLightPower;
};

class TIncreaseParticleSizeWithDistance : public TModification {
 public:
  TIncreaseParticleSizeWithDistance();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FFactor;
};

class TDynamicSpotLightsLighting : public TModification {
 public:
  TDynamicSpotLightsLighting();
  bool Execute(TExecutionContext& context) override;
  // Returns a reference to the stored parameter text, so the reference stays valid only while this
  // tweak object lives.
  const std::string& AnglePower() const { return FAnglePower; }
  // The power line this tweak writes when the run applies it, if it writes one.
  std::optional<std::string> PowerValue(const TExecutionContext& context) const;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  std::string FAnglePower;
};

class TImproveDynamicLightingPerformance : public TModification {
 public:
  // Spotlights may be null: it then counts as inactive.
  explicit TImproveDynamicLightingPerformance(const TDynamicSpotLightsLighting* Spotlights);
  bool Execute(TExecutionContext& context) override;

  // The simulator's attenuation, point and spot light functions, and what
  // replaces them, for a version class and an optional spot-light power.
  static TLineList ShippedLightFunctions(TP3DVersion p3d, const std::optional<std::string>& power);
  static TLineList FastLightFunctions(TP3DVersion p3d, const std::optional<std::string>& power);

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  const TDynamicSpotLightsLighting* FSpotlights;
};

class TAddMultipleTextureLookups : public TModification {
 public:
  TAddMultipleTextureLookups();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;
};

// The atmosphere scattering tweak holds a pointer to this tweak and, when the run applies it,
// emits a ground PCF call with an extra argument in its shadow sampling.
class TSoftenSolidShadowRendering : public TModification {
 public:
  TSoftenSolidShadowRendering();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;
};

// Catalogue places 34 to 42.
inline constexpr int kPlaceDynamicSpotLights = 39;
// The scattering tweaks use this place to fetch the soft-shadow tweak from the catalogue builder
// and pass it to the atmosphere scattering tweak.
inline constexpr int kPlaceSoftenSolidShadows = 42;
void AddMarvotLightTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
