#pragma once
// The hidden preparations that run on every apply; later tweaks find the
// functions and variables they add as anchors.
#include <string_view>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

// Helper functions that TAddRaySphereNoiseFunc adds to FuncLibrary.fxh; the
// tweaks that call them use these names.
inline constexpr std::string_view kRaySphereMissFunction = "RaySphereMiss";
inline constexpr std::string_view kPlanetShadowFunction = "PlanetShadow";
inline constexpr std::string_view kBoxExitDirectionFunction = "BoxExitDirection";

class TAddGammaCorrectionToFog : public THiddenModification {
 public:
  TAddGammaCorrectionToFog();
  bool Execute(TExecutionContext& context) override;
};

class TAddGGXSpecularLighting : public THiddenModification {
 public:
  TAddGGXSpecularLighting();
  bool Execute(TExecutionContext& context) override;
};

class TOptimizationDefinitionPreparation : public THiddenModification {
 public:
  TOptimizationDefinitionPreparation();
  bool Execute(TExecutionContext& context) override;
};

class TAddRaySphereNoiseFunc : public THiddenModification {
 public:
  TAddRaySphereNoiseFunc();
  bool Execute(TExecutionContext& context) override;
};

class TAddCloudDistanceValue : public THiddenModification {
 public:
  TAddCloudDistanceValue();
  bool Execute(TExecutionContext& context) override;
};

// Their places in the catalogue: 1, 55, 66, 67, 68.
void AddAlwaysAppliedTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
