/*
 * Declares the cloud tweaks as TModification subclasses, each applying its change through Execute
 * on a TExecutionContext, and AddCloudTweaks, which adds them to the catalogue entries. Parameter
 * values are held as std::string fields rather than numbers. TNoPopcornModificator is the only
 * class built from an argument: a pointer to another modification, with a field of the same type
 * beside its two value fields.
 */
#pragma once
// Cloud tweaks: brightness, colour, size, lighting and shadows of the
// volumetric cloud puffs (Cloud.fx) and of the cirrus layers (General.fx).
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

class TReduceCloudBrightnessAtDarkness : public TModification {
 public:
  // One of three classes here that override GetSubTitle, with the cirrus brightness tweak and
  // TScaleCloudPuffs; the others keep the base subtitle.
  TReduceCloudBrightnessAtDarkness();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;
};

class TReduceCirrusBrightnessAtDarkness : public TModification {
 public:
  TReduceCirrusBrightnessAtDarkness();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;
};

// Has no fields of its own, like TAlternateLightingForCloudGroups, so it carries no value of its
// own to store.
class TCloudShadowExtendSize : public TModification {
 public:
  TCloudShadowExtendSize();
  bool Execute(TExecutionContext& context) override;
};

class TCloudShadowDepth : public TModification {
 public:
  TCloudShadowDepth();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FValue;
};

class TAlternateLightingForCloudGroups : public TModification {
 public:
  TAlternateLightingForCloudGroups();
  bool Execute(TExecutionContext& context) override;
};

class TScaleCloudPuffs : public TModification {
 public:
  TScaleCloudPuffs();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetSubTitle() const override;

 private:
  // Horizontal and vertical puff size are two separate text values, so each can be set without the
  // other.
  std::string FCloudSizeHCoeff;
  std::string FCloudSizeVCoeff;
};

class TCloudsSaturation : public TModification {
 public:
  TCloudsSaturation();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FFactor;
};

class TCloudsLightingTunting : public TModification {
 public:
  TCloudsLightingTunting();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FCloudLightFactor;
  std::string FCloudSaturateFactor;
  std::string FDiffuseGamma;
};

class TCirrusLighting : public TModification {
 public:
  TCirrusLighting();
  bool Execute(TExecutionContext& context) override;

 protected:
  // The only cloud tweak here that overrides DoCollectParameter; the rest collect their parameters
  // through the base class.
  void DoCollectParameter(TParameterList& target) override;

 private:
  std::string FSaturateRatio;
  std::string FLightingRatio;
};

class TCloudsLightScattering : public TModification {
 public:
  TCloudsLightScattering();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FScatteringFactor;
  std::string FLightingFactor;
  std::string FNoPattern;
};

class TNoPopcornModificator : public TModification {
 public:
  // alternateGroupLighting may be null: it then counts as inactive.
  explicit TNoPopcornModificator(const TModification* alternateGroupLighting);
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FCloudDistanceFactor;
  std::string FCloudOpacity;
  // A plain pointer, not an owning one: whatever it points to has to outlive every use this object
  // makes of it.
  const TModification* FAlternateGroupLighting;
};

// Catalogue places 21 to 31.
void AddCloudTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
