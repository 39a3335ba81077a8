#pragma once
// Custom post-processing effects: colour-grading functions added to the
// composite pass of PostProcess\HDR.hlsl. They run after every other tweak,
// sorted by Order, and each grades the colour the previous one left.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

// name=value lines; names compare without case. Lines that are no pair of
// ours stay as they are, so a loaded block keeps what it carried.
class TNameValueList {
 public:
  void SetText(std::string_view text);
  // Every line followed by CR LF.
  std::string Text() const;
  bool Has(std::string_view name) const;
  std::string Value(std::string_view name) const;
  // An empty value is a line too: a refused one is kept as the file held it.
  void Set(std::string_view name, std::string_view value);
  void Clear() { FLines.clear(); }
  const std::vector<std::string>& Lines() const { return FLines; }

 private:
  int IndexOf(std::string_view name) const;
  std::vector<std::string> FLines;
};

class TParameteredPostProcessing : public TOrderedModification {
 public:
  // Looks a name up and answers the default when the block has no line of it.
  using TLookup = std::function<std::string(std::string_view name, const std::string& fallback)>;

  // An effect read from a preset section runs after the custom tweaks.
  static constexpr int32_t kPresetOrderOffset = 10000;

  bool Execute(TExecutionContext& context) override;
  void LoadDefaults() override;
  // Also a loaded parameter block that is no hex text.
  std::vector<std::string> InvalidValues() override;
  void Saved() override;

  const std::string& Params() const { return FParams; }
  const TNameValueList& ConfigParams() const { return FConfigParams; }
  std::string_view PassFunction() const { return FPassFunction; }

  // The condition around the call line, by the "DayNightUse" value.
  static std::string DayNightOpening(std::string_view dayNightUse);
  static std::string DayNightClosing(std::string_view dayNightUse);

  void ReadParams(const TLookup& lookup);
  void WriteParams(TNameValueList& target) const;

 protected:
  // passFunction is the HLSL function the template defines; the template's
  // placeholders are filled from the parameters' keys.
  TParameteredPostProcessing(std::string configKey, std::string name, std::string passFunction,
                             std::string_view hlslTemplate);

  // One parameter of the effect, in the order the block writes them: its key
  // (editor caption and block name alike), field, default and placeholder.
  void DeclareEffectParameter(std::string key, std::string& field, std::string defaultValue,
                              std::string placeholder);
  // The editor's rows when they differ from the block's order.
  void SetEditorOrder(std::vector<std::string> keys) { FEditorOrder = std::move(keys); }
  // A placeholder that always becomes the same text.
  void DeclareConstant(std::string placeholder, std::string value);

  void DoLoadConfig(const platform::IniDocument& ini) override;
  void DoSaveConfig(platform::IniDocument& ini) const override;
  void DoCollectParameter(TParameterList& target) override;
  void AfterCreate() override;

 private:
  struct EffectParameter {
    std::string key;
    std::string* field;
    std::string defaultValue;
    std::string placeholder;
  };

  void StoreParams() const;
  // The field values, DayNightUse last.
  std::vector<std::string> FieldValues() const;
  // A refused block stands while the fields hold what it left them. An edit
  // replaces it, as an edit replaces any other refused value, for good once
  // a save wrote the edit (Saved); undone before that, it gives the block back.
  bool HoldsRefusedBlock() const { return !FRefusedParams.empty() && FieldValues() == FFieldsAtLoad; }

  std::string FPassFunction;
  std::string_view FTemplate;
  std::vector<EffectParameter> FEffectParams;
  std::vector<std::string> FEditorOrder;
  std::vector<std::pair<std::string, std::string>> FConstants;

  mutable std::string FParams;
  mutable TNameValueList FConfigParams;
  // The loaded block that is no hex text, as the file held it; empty: none,
  // or a save replaced it.
  std::string FRefusedParams;
  std::vector<std::string> FFieldsAtLoad;  // the fields a refused block left
  std::string FDayNightUse;
};

class TDPXPostProcessing : public TParameteredPostProcessing {
 public:
  TDPXPostProcessing();

 private:
  std::string FRed, FGreen, FBlue, FRedC, FGreenC, FBlueC, FDPXSaturation, FColorGamma, FBlend;
};

class TToneMapProcessing : public TParameteredPostProcessing {
 public:
  TToneMapProcessing();

 private:
  std::string FGamma, FExposure, FSaturation, FBleach, FDefog, FFogColorX, FFogColorY, FFogColorZ;
};

class TLiftGammaGain : public TParameteredPostProcessing {
 public:
  TLiftGammaGain();

 private:
  std::string FRGB_LiftX, FRGB_LiftY, FRGB_LiftZ, FRGB_GammaX, FRGB_GammaY, FRGB_GammaZ,
      FRGB_GainX, FRGB_GainY, FRGB_GainZ;
};

class TVibrance : public TParameteredPostProcessing {
 public:
  TVibrance();

 private:
  std::string FVibrance, FVibrance_RGB_balanceX, FVibrance_RGB_balanceY, FVibrance_RGB_balanceZ;
};

class TSepia : public TParameteredPostProcessing {
 public:
  TSepia();

 private:
  std::string FColorToneX, FColorToneY, FColorToneZ, FGreyPower, FSepiaPower;
};

class TTechniColor : public TParameteredPostProcessing {
 public:
  TTechniColor();

 private:
  std::string FTechniAmount, FTechniPower, FredNegativeAmount, FgreenNegativeAmount,
      FblueNegativeAmount;
};

// Catalogue places 69 to 74.
void AddCustomPostProcessTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
