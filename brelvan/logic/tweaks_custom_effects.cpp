/*
 * Builds colour-grading passes for the HDR composite shader from HLSL templates. Each effect
 * subclass declares its parameters as key, field, default and placeholder rows; Execute writes the
 * fields into a name=value block, fills each placeholder and constant in the template, inserts the
 * function above the Composite signature and adds a call before its return. The same block,
 * hex-encoded, is the "Params" config value: DoLoadConfig decodes it or keeps an undecodable one
 * as refused, and DoSaveConfig writes that back until an edit replaces it. Loaded effects have
 * their Order shifted by kPresetOrderOffset, and AddCustomPostProcessTweaks registers the six
 * effects.
 */
#include "logic/tweaks_custom_effects.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/ini_document.h"

namespace brelvan {
namespace {

// Execute looks for this line first and then for kCompositeReturn below it; if either is missing
// the effect is not applied.
constexpr std::string_view kCompositeHead = "float4 Composite( PsQuad vert ) : SV_Target";
constexpr std::string_view kCompositeReturn = "return float4(finalColor, alpha);";
// One key shared by the parameter block, the lookup in DoLoadConfig and the editor's choice row.
constexpr std::string_view kDayNightUse = "DayNightUse";



// Index plus offset, kept inside the 32-bit range at both ends.
int32_t AddClamped(int32_t value, int64_t offset) {
  // Widening to 64 bits first keeps the sum itself from overflowing; for example 2147483000 +
  // 10000 gives 2147493000, which clamps to 2147483647.
  const int64_t sum = static_cast<int64_t>(value) + offset;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The effect functions; tabs indent, the lines split where they break.
constexpr std::string_view kDPXTemplate = R"(
float3 DPXPass(in float3 inputColor)
{
	const float3 RGB_Curve = float3(~DPX_Red~, ~DPX_Green~, ~DPX_Blue~);
	const float3 RGB_C = float3(~DPX_RedC~, ~DPX_GreenC~, ~DPX_BlueC~);
	const float Contrast = ~DPX_Contrast~;
	const float Saturation = ~DPX_Saturation~;
	const float Colorfulness = ~DPX_Colorfulness~;
	const float Strength = ~DPX_Strength~;

	static const float3x3 RGB = float3x3(
		2.6714711726599600, -1.2672360578624100, -0.4109956021722270,
		-1.0251070293466400, 1.9840911624108900, 0.0439502493584124,
		0.0610009456429445, -0.2236707508128630, 1.1590210416706100);
	static const float3x3 XYZ = float3x3(
		0.5003033835433160, 0.3380975732227390, 0.1645897795458570,
		0.2579688942747580, 0.6761952591447060, 0.0658358459823868,
		0.0234517888692628, 0.1126992737203000, 0.8668396731242010);

	float3 B = inputColor;
	float3 t = 1.0 / (1.0 + exp(RGB_Curve / 2.0));
	B = (1.0 / (1.0 + exp(-RGB_Curve * (B - RGB_C)))) / (1.0 - 2.0 * t) - t / (1.0 - 2.0 * t);

	float value = max(max(B.r, B.g), B.b);
	float3 color = pow(abs(B / value), 1.0 / Colorfulness);

	float3 c0 = mul(XYZ, color * value);
	float luma = dot(c0, float3(0.30, 0.59, 0.11));
	c0 = (1.0 - Saturation) * luma + Saturation * c0;
	c0 = mul(RGB, c0);

	return lerp(inputColor, c0, Strength);
}
)";

// Each ~name~ token is replaced in Execute by the parameter declared with that placeholder, or by
// a constant; a token with neither stays in the HLSL as written.
constexpr std::string_view kTonemapTemplate = R"(
float3 TonemapPass(in float3 inputColor)
{
	const float Gamma = ~Tonemap_Gamma~;
	const float Exposure = ~Tonemap_Exposure~;
	const float Saturation = ~Tonemap_Saturation~;
	const float Bleach = ~Tonemap_Bleach~;
	const float Defog = ~Tonemap_Defog~;
	const float3 FogColor = float3(~Tonemap_FogColorR~, ~Tonemap_FogColorG~, ~Tonemap_FogColorB~);

	float3 color = saturate(inputColor - Defog * FogColor * 2.55);
	color *= pow(2.0f, Exposure);
	color = pow(color, Gamma);

	const float3 coefLuma = float3(0.2126, 0.7152, 0.0722);
	float lum = dot(coefLuma, color);
	float L = saturate(10.0 * (lum - 0.45));
	float3 A2 = Bleach * color;
	float3 result1 = 2.0f * color * lum;
	float3 result2 = 1.0f - 2.0f * (1.0f - lum) * (1.0f - color);
	float3 newColor = lerp(result1, result2, L);
	float3 mixRGB = A2 * newColor;
	color += ((1.0f - A2) * mixRGB);

	float3 middlegray = dot(color, (1.0 / 3.0));
	float3 diffcolor = color - middlegray;
	return (color + diffcolor * Saturation) / (1 + (diffcolor * Saturation));
}
)";

constexpr std::string_view kLiftGammaGainTemplate = R"(
float3 LiftGammaGainPass(in float3 inputColor)
{
	const float3 RGB_Lift = float3(~Lift_Red~, ~Lift_Green~, ~Lift_Blue~);
	const float3 RGB_Gamma = float3(~Gamma_Red~, ~Gamma_Green~, ~Gamma_Blue~);
	const float3 RGB_Gain = float3(~Gain_Red~, ~Gain_Green~, ~Gain_Blue~);

	float3 color = inputColor;
	color = color * (1.5 - 0.5 * RGB_Lift) + 0.5 * RGB_Lift - 0.5;
	color = saturate(color);
	color *= RGB_Gain;
	color = pow(color, 1.0 / RGB_Gamma);
	return saturate(color);
}
)";

constexpr std::string_view kVibranceTemplate = R"(
float3 VibrancePass(in float3 inputColor)
{
	const float Vibrance = ~Vibrance~;
	const float3 Vibrance_RGB_balance = float3(~Vibrance_Balance_R~, ~Vibrance_Balance_G~, ~Vibrance_Balance_B~);

	float3 color = inputColor;
	const float3 coefVibrance = Vibrance_RGB_balance * Vibrance;
	const float3 coefLuma = float3(0.212656, 0.715158, 0.072186);
	float luma = dot(coefLuma, color);

	float max_color = max(color.r, max(color.g, color.b));
	float min_color = min(color.r, min(color.g, color.b));
	float color_saturation = max_color - min_color;

	color = lerp(luma, color, 1.0 + (coefVibrance * (1.0 - (sign(coefVibrance) * color_saturation))));
	return color;
}
)";

constexpr std::string_view kSepiaTemplate = R"(
float3 SepiaPass(in float3 inputColor)
{
	const float3 ColorTone = float3(~Sepia_Red~, ~Sepia_Green~, ~Sepia_Blue~);
	const float GreyPower = ~Sepia_GrayPower~;
	const float SepiaPower = ~Sepia_SepiaPower~;

	float3 color = inputColor;
	float grey = dot(color, float3(0.2126, 0.7152, 0.0722));
	float3 sepia = color * ColorTone;
	float3 blend = (grey * GreyPower) + (color / (GreyPower + 1));
	return lerp(blend, sepia, SepiaPower);
}
)";

// Unlike the other templates, this text starts directly with the signature instead of a line
// break, so the inserted lines begin with the function header.
constexpr std::string_view kTechnicolorTemplate = R"(float3 TechnicolorPass(in float3 colorInput)
{
	#define cyanfilter float3(0.0, 1.30, 1.0)
	#define magentafilter float3(1.0, 0.0, 1.05)
	#define yellowfilter float3(1.6, 1.6, 0.05)
	#define redorangefilter float2(1.05, 0.620)
	#define greenfilter float2(0.30, 1.0)
	#define magentafilter2 magentafilter.rb

	const float TechniAmount = ~TechniAmount~;
	const float TechniPower = ~TechniPower~;
	const float redNegativeAmount = ~TechniRedNegative~;
	const float greenNegativeAmount = ~TechniGreenNegative~;
	const float blueNegativeAmount = ~TechniBlueNegative~;

	float3 tcol = colorInput;
	float2 rednegative_mul = tcol.rg * (1.0 / (redNegativeAmount * TechniPower));
	float2 greennegative_mul = tcol.rg * (1.0 / (greenNegativeAmount * TechniPower));
	float2 bluenegative_mul = tcol.rb * (1.0 / (blueNegativeAmount * TechniPower));

	float rednegative = dot(redorangefilter, rednegative_mul);
	float greennegative = dot(greenfilter, greennegative_mul);
	float bluenegative = dot(magentafilter2, bluenegative_mul);

	float3 redoutput = rednegative.rrr + cyanfilter;
	float3 greenoutput = greennegative.rrr + magentafilter;
	float3 blueoutput = bluenegative.rrr + yellowfilter;

	float3 result = redoutput * greenoutput * blueoutput;
	return lerp(tcol, result, TechniAmount);
}
)";

}  // namespace

// ---------------------------------------------------------------------------
// TNameValueList

int TNameValueList::IndexOf(std::string_view name) const {
  // Linear scan; the name is the text before the first '=', so lines without '=' never match and a
  // value may itself contain '='. With duplicate names the earliest line wins, for Value and Set
  // alike.
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    const auto eq = FLines[i].find('=');
    if (eq != std::string::npos && SameTextIgnoringAsciiCase(std::string_view(FLines[i]).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

// Replaces every line, including any foreign ones kept from an earlier block.
void TNameValueList::SetText(std::string_view text) { FLines = SplitLines(text); }

std::string TNameValueList::Text() const {
  std::string text;
  for (const auto& line : FLines) text += line + "\r\n";
  return text;
}

bool TNameValueList::Has(std::string_view name) const { return IndexOf(name) >= 0; }

std::string TNameValueList::Value(std::string_view name) const {
  const int i = IndexOf(name);
  if (i < 0) return {};
  const std::string& line = FLines[static_cast<std::size_t>(i)];
  // Only the first '=' splits, so "Gamma=1=2" yields "1=2". A missing name also yields an empty
  // string; Has tells the two cases apart.
  return line.substr(line.find('=') + 1);
}

void TNameValueList::Set(std::string_view name, std::string_view value) {
  const int i = IndexOf(name);
  // The line is rebuilt with the name as passed here, so its stored case follows the caller; an
  // absent name is appended at the end.
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0)
    FLines[static_cast<std::size_t>(i)] = std::move(line);
  else
    FLines.push_back(std::move(line));
}

// ---------------------------------------------------------------------------
// TParameteredPostProcessing

TParameteredPostProcessing::TParameteredPostProcessing(std::string configKey, std::string name,
                                                       std::string passFunction,
                                                       std::string_view hlslTemplate)
    : TOrderedModification(TFileNameType::tfHDR, TGroupNameType::gnCustomPostProcess,
                           std::move(configKey), std::move(name)),
      FPassFunction(std::move(passFunction)), FTemplate(hlslTemplate) {}

// The field gets its default at once, so a new effect holds defaults before any load. The pointer
// refers to a subclass member, which already exists because members are built before the subclass
// constructor body runs. Declaration order sets both the block order and the order of FieldValues.
void TParameteredPostProcessing::DeclareEffectParameter(std::string key, std::string& field,
                                                        std::string defaultValue,
                                                        std::string placeholder) {
  field = defaultValue;
  FEffectParams.push_back({std::move(key), &field, std::move(defaultValue), std::move(placeholder)});
}

void TParameteredPostProcessing::DeclareConstant(std::string placeholder, std::string value) {
  FConstants.emplace_back(std::move(placeholder), std::move(value));
}

// DayNightUse first, then each field; the current value is the fallback, so a name missing from
// the block leaves its field unchanged.
void TParameteredPostProcessing::ReadParams(const TLookup& lookup) {
  FDayNightUse = lookup(kDayNightUse, FDayNightUse);
  for (auto& p : FEffectParams) *p.field = lookup(p.key, *p.field);
}

// Set updates matching lines in place and leaves unrelated lines in target alone.
void TParameteredPostProcessing::WriteParams(TNameValueList& target) const {
  target.Set(kDayNightUse, FDayNightUse);
  for (const auto& p : FEffectParams) target.Set(p.key, *p.field);
}

// FConfigParams and FParams are mutable, so the const DoSaveConfig can refresh them; the block
// text is hex-encoded into FParams.
void TParameteredPostProcessing::StoreParams() const {
  WriteParams(FConfigParams);
  FParams = TextToHex(FConfigParams.Text());
}

// This list is what the load snapshot FFieldsAtLoad is compared against, so its order must match
// at both ends.
std::vector<std::string> TParameteredPostProcessing::FieldValues() const {
  std::vector<std::string> values;
  for (const auto& p : FEffectParams) values.push_back(*p.field);
  values.push_back(FDayNightUse);
  return values;
}

// A new effect gets its block filled from its current fields right away, so Params() is not empty
// before a first save.
void TParameteredPostProcessing::AfterCreate() { StoreParams(); }

// Clearing FRefusedParams also ends any refused block; "0" for DayNightUse means the call runs
// unconditionally.
void TParameteredPostProcessing::LoadDefaults() {
  TOrderedModification::LoadDefaults();
  FParams.clear();
  FRefusedParams.clear();
  FConfigParams.Clear();
  FDayNightUse = "0";
  for (auto& p : FEffectParams) *p.field = p.defaultValue;
}

void TParameteredPostProcessing::DoLoadConfig(const platform::IniDocument& ini) {
  TOrderedModification::DoLoadConfig(ini);
  FParams = ReadConfig(ini, "Params", "");
  // A block that is no hex text is refused and kept as the file holds it for
  // the save; the fields keep their defaults.
  if (HexTextFault(FParams).empty()) FConfigParams.SetText(HexToText(FParams));
  else FRefusedParams = FParams;
  // Shifts the stored index, so "Index" 3 becomes Order 10003 and the effect sorts after the
  // custom tweaks; DoSaveConfig subtracts the offset again.
  SetOrder(AddClamped(Order(), kPresetOrderOffset));
  // Fields missing from the block, or every field when the block was refused, keep the values they
  // already hold.
  ReadParams([this](std::string_view name, const std::string& fallback) {
    return FConfigParams.Has(name) ? FConfigParams.Value(name) : fallback;
  });
  // Snapshot taken after the fields are read; HoldsRefusedBlock compares against it to tell
  // whether anything was edited since.
  FFieldsAtLoad = FieldValues();
}

// While a refused block still stands, its original text is written back instead of a block built
// from the fields, so an unedited load and save keeps the file as it was.
void TParameteredPostProcessing::DoSaveConfig(platform::IniDocument& ini) const {
  const bool refused = HoldsRefusedBlock();
  if (!refused) StoreParams();
  // Subtracts in 64 bits, so even a clamped Order converts without overflow; Order 10003 is
  // written as "3".
  WriteConfig(ini, "Index", std::to_string(static_cast<int64_t>(Order()) - kPresetOrderOffset));
  WriteConfig(ini, "Params", refused ? FRefusedParams : FParams);
}

// After a save that wrote the fields, the snapshot is dropped as well, so returning the fields to
// their loaded values no longer brings the refused block back.
void TParameteredPostProcessing::Saved() {
  // The file now holds the edit: the refused block is gone from it.
  if (HoldsRefusedBlock()) return;
  FRefusedParams.clear();
  FFieldsAtLoad.clear();
}

// Adds one message for a refused block, quoting its start and the reason it is not hex text.
std::vector<std::string> TParameteredPostProcessing::InvalidValues() {
  auto refused = TOrderedModification::InvalidValues();
  if (HoldsRefusedBlock())
    refused.push_back("Params: " + QuotedHead(FRefusedParams) + " is not hex text - " +
                      HexTextFault(FRefusedParams));
  return refused;
}

// With an editor order, rows follow that list: a listed key that was never declared gives no row,
// and a declared key left out of the list gives none either.
void TParameteredPostProcessing::DoCollectParameter(TParameterList& target) {
  auto add = [&](const EffectParameter& p) {
    target.push_back(std::make_unique<TModificationParameter>(p.key, p.field));
  };
  if (FEditorOrder.empty()) {
    for (const auto& p : FEffectParams) add(p);
  } else {
    for (const auto& key : FEditorOrder)
      for (const auto& p : FEffectParams)
        if (p.key == key) add(p);
  }
  // When the effect runs: always, or one of the five day-time conditions.
  target.push_back(std::make_unique<TModificationParameter>(
      std::string(kDayNightUse), &FDayNightUse, std::string(), TParameterKind::pkChoice,
      std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

// Text that does not parse, and any number outside 1 to 5, falls to 0 and gives no condition. For
// example "2" gives the opening for cb_mDayNightInterpolant above 0.89, and DayNightClosing then
// gives " }".
std::string TParameteredPostProcessing::DayNightOpening(std::string_view dayNightUse) {
  int32_t value = 0;
  if (!TryParseInt32(dayNightUse, value)) value = 0;
  switch (value) {
    case 1: return "if (cb_mDayNightInterpolant == 0) { ";
    case 2: return "if (cb_mDayNightInterpolant > 0.89) { ";
    case 3: return "if ((cb_mDayNightInterpolant > 0.01) && (cb_mDayNightInterpolant < 0.89)) { ";
    case 4: return "if (cb_mDayNightInterpolant < 0.89) { ";
    case 5: return "if (cb_mDayNightInterpolant > 0.01) { ";
    default: return {};
  }
}

// Derived from the opening, so the closing brace appears exactly when an opening does.
std::string TParameteredPostProcessing::DayNightClosing(std::string_view dayNightUse) {
  return DayNightOpening(dayNightUse).empty() ? std::string() : std::string(" }");
}

// The parameter block is not required: an effect that was never saved or
// loaded applies with the values its fields hold.
bool TParameteredPostProcessing::Execute(TExecutionContext& context) {
  // b is searched from a onward, so the return found belongs to the Composite function or to code
  // after it.
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kCompositeHead, 0);
  const int b = a < 0 ? -1 : FindLine(l, kCompositeReturn, a);
  // The function goes above the three lines before the signature.
  if (b < 0 || a < 3) return false;

  // Writing the fields into the block first lets each placeholder take its value by key, after
  // ConvertShaderText.
  WriteParams(FConfigParams);
  std::string text(FTemplate);
  for (const auto& p : FEffectParams)
    ReplaceAll(text, p.placeholder, ConvertShaderText(FConfigParams.Value(p.key)));
  // Constants are filled after the parameters and come from no field or block line.
  for (const auto& [placeholder, value] : FConstants) ReplaceAll(text, placeholder, value);

  // Example: pass "SepiaPass" with DayNightUse "1" gives a tab, "if (cb_mDayNightInterpolant == 0)
  // { finalColor = SepiaPass(finalColor); }".
  const std::string call = "\t" + DayNightOpening(FDayNightUse) + "finalColor = " + FPassFunction +
                           "(finalColor);" + DayNightClosing(FDayNightUse);
  // The call goes in first because b lies below a - 3: inserting the function first would shift
  // the return line down by its length. If the first insertion fails, the second is not attempted.
  return InsertLines(l, b, {call}) && InsertLines(l, a - 3, SplitLines(text));
}

// ---------------------------------------------------------------------------
// The six effects

TDPXPostProcessing::TDPXPostProcessing()
    : TParameteredPostProcessing("POSTPROCESS_SHADER DPX", "DPX", "DPXPass", kDPXTemplate) {
  // Declaration order is the block order; the editor shows these in the order SetEditorOrder
  // gives.
  DeclareEffectParameter("Red", FRed, "8.0", "~DPX_Red~");
  DeclareEffectParameter("Green", FGreen, "8.0", "~DPX_Green~");
  DeclareEffectParameter("Blue", FBlue, "8.0", "~DPX_Blue~");
  DeclareEffectParameter("RedC", FRedC, "0.36", "~DPX_RedC~");
  DeclareEffectParameter("GreenC", FGreenC, "0.36", "~DPX_GreenC~");
  DeclareEffectParameter("BlueC", FBlueC, "0.34", "~DPX_BlueC~");
  DeclareEffectParameter("DPXSaturation", FDPXSaturation, "3.0", "~DPX_Saturation~");
  DeclareEffectParameter("ColorGamma", FColorGamma, "2.5", "~DPX_Colorfulness~");
  DeclareEffectParameter("Blend", FBlend, "0.2", "~DPX_Strength~");
  // Lists all nine declared keys, so every parameter still gets an editor row.
  SetEditorOrder({"Red", "Green", "Blue", "ColorGamma", "DPXSaturation", "RedC", "GreenC", "BlueC",
                  "Blend"});
  // Contrast is fixed: it has no field, no block line and no editor row.
  DeclareConstant("~DPX_Contrast~", "0.1");
}

// Keys FogColorX, FogColorY and FogColorZ fill the R, G and B placeholders; the block and the
// editor use the keys.
TToneMapProcessing::TToneMapProcessing()
    : TParameteredPostProcessing("POSTPROCESS_SHADER Tonemap", "Tonemap", "TonemapPass",
                                 kTonemapTemplate) {
  DeclareEffectParameter("Gamma", FGamma, "1.0", "~Tonemap_Gamma~");
  DeclareEffectParameter("Exposure", FExposure, "0.0", "~Tonemap_Exposure~");
  DeclareEffectParameter("Saturation", FSaturation, "0.0", "~Tonemap_Saturation~");
  DeclareEffectParameter("Bleach", FBleach, "0.0", "~Tonemap_Bleach~");
  DeclareEffectParameter("Defog", FDefog, "0.0", "~Tonemap_Defog~");
  DeclareEffectParameter("FogColorX", FFogColorX, "0.0", "~Tonemap_FogColorR~");
  DeclareEffectParameter("FogColorY", FFogColorY, "0.0", "~Tonemap_FogColorG~");
  DeclareEffectParameter("FogColorZ", FFogColorZ, "2.55", "~Tonemap_FogColorB~");
}

TLiftGammaGain::TLiftGammaGain()
    : TParameteredPostProcessing("POSTPROCESS_SHADER LiftGammaGain", "LiftGammaGain",
                                 "LiftGammaGainPass", kLiftGammaGainTemplate) {
  DeclareEffectParameter("RGB_LiftX", FRGB_LiftX, "1.0", "~Lift_Red~");
  DeclareEffectParameter("RGB_LiftY", FRGB_LiftY, "1.0", "~Lift_Green~");
  DeclareEffectParameter("RGB_LiftZ", FRGB_LiftZ, "1.0", "~Lift_Blue~");
  DeclareEffectParameter("RGB_GammaX", FRGB_GammaX, "1.0", "~Gamma_Red~");
  DeclareEffectParameter("RGB_GammaY", FRGB_GammaY, "1.0", "~Gamma_Green~");
  DeclareEffectParameter("RGB_GammaZ", FRGB_GammaZ, "1.0", "~Gamma_Blue~");
  DeclareEffectParameter("RGB_GainX", FRGB_GainX, "1.0", "~Gain_Red~");
  DeclareEffectParameter("RGB_GainY", FRGB_GainY, "1.0", "~Gain_Green~");
  DeclareEffectParameter("RGB_GainZ", FRGB_GainZ, "1.0", "~Gain_Blue~");
}

TVibrance::TVibrance()
    : TParameteredPostProcessing("POSTPROCESS_SHADER Vibrance", "Vibrance", "VibrancePass",
                                 kVibranceTemplate) {
  DeclareEffectParameter("Vibrance", FVibrance, "0.2", "~Vibrance~");
  DeclareEffectParameter("Vibrance_RGB_balanceX", FVibrance_RGB_balanceX, "1.0",
                         "~Vibrance_Balance_R~");
  DeclareEffectParameter("Vibrance_RGB_balanceY", FVibrance_RGB_balanceY, "1.0",
                         "~Vibrance_Balance_G~");
  DeclareEffectParameter("Vibrance_RGB_balanceZ", FVibrance_RGB_balanceZ, "1.0",
                         "~Vibrance_Balance_B~");
}

TSepia::TSepia()
    : TParameteredPostProcessing("POSTPROCESS_SHADER Sepia", "Sepia", "SepiaPass", kSepiaTemplate) {
  DeclareEffectParameter("ColorToneX", FColorToneX, "1.4", "~Sepia_Red~");
  DeclareEffectParameter("ColorToneY", FColorToneY, "1.1", "~Sepia_Green~");
  DeclareEffectParameter("ColorToneZ", FColorToneZ, "0.9", "~Sepia_Blue~");
  DeclareEffectParameter("GreyPower", FGreyPower, "0.11", "~Sepia_GrayPower~");
  DeclareEffectParameter("SepiaPower", FSepiaPower, "0.58", "~Sepia_SepiaPower~");
}

TTechniColor::TTechniColor()
    : TParameteredPostProcessing("POSTPROCESS_SHADER Technicolor", "Technicolor", "TechnicolorPass",
                                 kTechnicolorTemplate) {
  DeclareEffectParameter("TechniAmount", FTechniAmount, "0.4", "~TechniAmount~");
  DeclareEffectParameter("TechniPower", FTechniPower, "4.0", "~TechniPower~");
  // Keys starting in lower case still match block lines whatever their case, since IndexOf ignores
  // case.
  DeclareEffectParameter("redNegativeAmount", FredNegativeAmount, "0.88", "~TechniRedNegative~");
  DeclareEffectParameter("greenNegativeAmount", FgreenNegativeAmount, "0.88",
                         "~TechniGreenNegative~");
  DeclareEffectParameter("blueNegativeAmount", FblueNegativeAmount, "0.88", "~TechniBlueNegative~");
}

// Each factory ignores the builder and creates a fresh instance for its catalogue place.
void AddCustomPostProcessTweaks(TCatalogueEntries& entries) {
  entries.push_back({69, [](TCatalogueBuilder&) { return MakeModification<TDPXPostProcessing>(); }});
  entries.push_back({70, [](TCatalogueBuilder&) { return MakeModification<TToneMapProcessing>(); }});
  entries.push_back({71, [](TCatalogueBuilder&) { return MakeModification<TLiftGammaGain>(); }});
  entries.push_back({72, [](TCatalogueBuilder&) { return MakeModification<TVibrance>(); }});
  entries.push_back({73, [](TCatalogueBuilder&) { return MakeModification<TSepia>(); }});
  entries.push_back({74, [](TCatalogueBuilder&) { return MakeModification<TTechniColor>(); }});
}

}  // namespace brelvan
