/*
 * Declares four post-processing tweaks, each a TModification whose Execute works on the run's
 * execution context, along with two shared error texts and the function that adds these tweaks to
 * the catalogue. Parameter values are held as strings. TContrastTuning keeps a non-owning pointer
 * to a TAlternateToneMap and can read that tweak's UseUncharted2Tonemap text.
 */
#pragma once
// Post-processing tweaks of PostProcess\HDR.hlsl: luminance adaption, tint,
// tone mapping and contrast.
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

// Shared log texts: the first for a parameter whose text cannot be parsed, the second for a value
// outside its allowed range.
inline constexpr std::string_view kMsgWrongFormat = "The parameter value has the wrong format";
inline constexpr std::string_view kMsgOutOfRange = "The parameter value is out of range";

class TDisableHDRLuminanceAdaption : public TModification {
 public:
  TDisableHDRLuminanceAdaption();
  bool Execute(TExecutionContext& context) override;
};

class TSceneToneAdjustments : public TModification {
 public:
  TSceneToneAdjustments();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FRed;
  std::string FGreen;
  std::string FBlue;
};

class TAlternateToneMap : public TModification {
 public:
  TAlternateToneMap();
  bool Execute(TExecutionContext& context) override;
  const std::string& UseUncharted2Tonemap() const { return FUseUncharted2Tonemap; }

 private:
  std::string FUseUncharted2Tonemap;
};

class TContrastTuning : public TModification {
 public:
  // alternateToneMap may be null.
  explicit TContrastTuning(const TAlternateToneMap* alternateToneMap);
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FFactor;
  const TAlternateToneMap* FAlternateToneMap;
};

// Catalogue places 2, 3, 4 and 8.
void AddPostProcessTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
