/*
 * Declares TMarvotShadowTweak, a base that stores the description and subtitle passed to its
 * constructor and returns them from the two text overrides. Also declares nine tweaks derived from
 * it, each adding only a constructor and an Execute. TPrecipitationOpacity is the only one that
 * adds fields: the two opacity texts it exposes as parameters.
 */
#pragma once
// Marvot-Mode tweaks that skip shadow and dynamic light work, simplify and
// adjust cloud rendering, and change specular lighting and precipitation.
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

// A parameterless tweak whose texts and edit are all its own.
class TMarvotShadowTweak : public TModification {
 protected:
  // Protected, so only derived tweaks construct it. The config key and name go to TModification;
  // the other two texts are kept here.
  TMarvotShadowTweak(TFileNameType file, TGroupNameType group, std::string configKey,
                     std::string name, std::string description, std::string subTitle)
      : TModification(file, group, std::move(configKey), std::move(name)),
        FDescriptionText(std::move(description)), FSubTitleText(std::move(subTitle)) {}
  // Returns the stored text, so a tweak's texts are fixed once it is constructed.
  std::string GetDescription() const override { return FDescriptionText; }
  std::string GetSubTitle() const override { return FSubTitleText; }

 private:
  std::string FDescriptionText;
  std::string FSubTitleText;
};

class TOptimizeGeneralShadowReceive : public TMarvotShadowTweak {
 public:
  TOptimizeGeneralShadowReceive();
  bool Execute(TExecutionContext& context) override;
};

class TOptimizeTerrainShadowReceive : public TMarvotShadowTweak {
 public:
  TOptimizeTerrainShadowReceive();
  bool Execute(TExecutionContext& context) override;
};

class TOptimizeCloudMatrixCalculation : public TMarvotShadowTweak {
 public:
  TOptimizeCloudMatrixCalculation();
  bool Execute(TExecutionContext& context) override;
};

class TChangeCloudShadowReceiveCalculation : public TMarvotShadowTweak {
 public:
  TChangeCloudShadowReceiveCalculation();
  bool Execute(TExecutionContext& context) override;
};

class TChangeCloudShadowCalcCalculation : public TMarvotShadowTweak {
 public:
  TChangeCloudShadowCalcCalculation();
  bool Execute(TExecutionContext& context) override;
};

class TAddConditionalDynamicLighting : public TMarvotShadowTweak {
 public:
  TAddConditionalDynamicLighting();
  bool Execute(TExecutionContext& context) override;
};

class TAlternateSpecularLighting : public TMarvotShadowTweak {
 public:
  TAlternateSpecularLighting();
  bool Execute(TExecutionContext& context) override;
};

class TCloudPerPixelFogDensity : public TMarvotShadowTweak {
 public:
  TCloudPerPixelFogDensity();
  bool Execute(TExecutionContext& context) override;
};

class TPrecipitationOpacity : public TMarvotShadowTweak {
 public:
  TPrecipitationOpacity();
  bool Execute(TExecutionContext& context) override;

 private:
  // Bound to the Rain and Snow Opacity parameters in the constructor; they hold the entered text,
  // not a number.
  std::string FOpacityRain;
  std::string FOpacitySnow;
};

// Catalogue places 46 to 54.
inline constexpr int kPlaceAlternateSpecularLighting = 47;
// Appends the nine tweaks of this header at catalogue places 46 to 54.
void AddMarvotShadowTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
