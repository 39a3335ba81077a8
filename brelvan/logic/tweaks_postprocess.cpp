/*
 * Implements four HDR post-processing tweaks that edit the simulator's tone mapping shader text.
 * The luminance and scene tone tweaks each make one local edit. The alternate tone map first
 * rewrites ToneMap's return line, and only then can it swap the whole function for the filmic
 * version. The contrast tweak rewrites the gamma curve inside ToneMap, but leaves it alone when
 * the alternate tone map's checkbox is ticked. It reaches that tweak through a pointer taken from
 * the catalogue builder.
 */
#include "logic/tweaks_postprocess.h"

#include <charconv>

namespace brelvan {
namespace {

constexpr std::string_view kToneMapHead =
    "float3 ToneMap( float3 color, float avgLuminance, float threshold )";
// The line the contrast tweak replaces; its constants 0.5, 1.7 and 0.06 are the values that the
// default contrast of 0.5 reproduces.
constexpr std::string_view kGammaColor =
    "color = (color * (6.2f * color + 0.5f)) / (color * (6.2f * color + 1.7f) + 0.06f); //Gamma Color";
constexpr std::string_view kBakedComment = "//Result has 1/2.2 baked in.";
// Must match the return line inside kToneMapBlock, so that the block search finds ToneMap after
// this line is written.
constexpr std::string_view kToneMapReturn = "    return saturate(pow(color, 2.5f) * 1.2f);";

// The simulator's ToneMap once its return line has been rewritten.
constexpr std::string_view kToneMapBlock = R"(// Applies exposure and tone mapping to the specific color, and applies
// the threshold to the exposure value.
float3 ToneMap( float3 color, float avgLuminance, float threshold )
{

    color = CalcExposedColor(color, avgLuminance, threshold);
    color = max(0, color - 0.004f);

    color = (color * (6.2f * color + 0.5f)) / (color * (6.2f * color + 1.7f) + 0.06f); //Gamma Color

    //Result has 1/2.2 baked in.
    return saturate(pow(color, 2.5f) * 1.2f);
})";

// Filmic curve ((x(Ax + CB) + DE) / (x(Ax + B) + DF)) - E/F, white point 11.2.
constexpr std::string_view kUncharted2Block = R"(float3 tonemap_uncharted2(in float3 x)
{
    float A = 0.15;
    float B = 0.50;
    float C = 0.10;
    float D = 0.20;
    float E = 0.02;
    float F = 0.30;

    return ((x*(A*x+C*B)+D*E)/(x*(A*x+B)+D*F))-E/F;
}

// Applies exposure and tone mapping to the specific color, and applies
// the threshold to the exposure value.
float3 ToneMap( float3 color, float avgLuminance, float threshold )
{
    color = CalcExposedColor(color, avgLuminance, threshold);
    color *= 2.0f; // Hardcoded Exposure Adjustment

    float ExposureBias = 2.0f;
    float3 curr = tonemap_uncharted2(ExposureBias * color);

    float W = 11.2f;
    float3 whiteScale = 1.0f / tonemap_uncharted2(W);
    color = curr * whiteScale;

    color = pow(abs(color), 1.0f / 2.2f); // gamma

    //Result has 1/2.2 baked in.
    return saturate(pow(color, 2.5f) * 1.2f);
})";

// Shorthand for converting a parameter's text before it is written into shader code.
std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

// Whether the value is at most 0.7, compared as exact decimals: a text such as
// "0.70000000000000001" reads as the double 0.7 but lies above it. value is the
// text already parsed; the text is only consulted when that double is 0.7.
bool AtMostSevenTenths(std::string_view text, double value) {
  // Only a parse of exactly 0.7 needs the text; every other double already decides the comparison.
  if (value != 0.7) return value < 0.7;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  // A '+' is dropped; a '-' fails the digit test below and returns true.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::string digits;
  int point = 0;  // digits before the decimal point
  bool seenPoint = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      seenPoint = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      digits.push_back(text[i]);
      if (!seenPoint) ++point;
    } else {
      return true;  // not plain decimal; the double said 0.7
    }
  }
  // For example, "7e-1" leaves digits "7" and point 1; adding the exponent -1 gives point 0.
  if (i < text.size()) {
    int exponent = 0;
    std::string_view e = text.substr(i + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    const auto res = std::from_chars(e.data(), e.data() + e.size(), exponent);
    if (res.ec != std::errc() || res.ptr != e.data() + e.size()) return true;
    point += exponent;
  }
  // Now value = 0.<digits> * 10^point; bring it to 0.7's form (point 0).
  const auto first = digits.find_first_not_of('0');
  // All digits are zero: the text cannot reach 0.7 exactly, so the double's verdict of equality
  // stands.
  if (first == std::string::npos) return true;
  point -= static_cast<int>(first);
  digits.erase(0, first);
  // For example, "0.700" has digits "0700" and point 1. Dropping one leading zero gives point 0
  // and "700", and trimming gives "7".
  digits.erase(digits.find_last_not_of('0') + 1);
  if (point != 0) return point < 0;
  // Both sides now start 0.d and ignore trailing zeros, so string order matches numeric order. "7"
  // is below any longer string with "7" as its prefix, so "70000000000000001" is above.
  return digits <= "7";
}

}  // namespace

TDisableHDRLuminanceAdaption::TDisableHDRLuminanceAdaption()
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRADAPTATION", "Turn off HDR Luminance Adaption") {}

bool TDisableHDRLuminanceAdaption::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "float GetAvgLuminance( Texture2D lumTex, float2 texCoord )", 0);
  // Only a body of exactly one line is replaced.
  if (a < 0 || FindLine(l, "{", a + 1) != a + 1 || FindLine(l, "}", a + 1) != a + 3) return false;
  // At a day/night interpolant of 0, this returns 0.35. At 0.8 it gives 0.07, which the floor
  // raises to 0.1.
  return PutLine(l, a + 2, "    return max((1-cb_mDayNightInterpolant) * 0.35, 0.1);");
}

TSceneToneAdjustments::TSceneToneAdjustments()
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRTONE", "Scene Tone Adjustments") {
  DeclareParameter("Red", FRed, "Red", "1.00");
  DeclareParameter("Green", FGreen, "Green", "1.00");
  DeclareParameter("Blue", FBlue, "Blue", "1.00");
}

bool TSceneToneAdjustments::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "return float4(finalColor, alpha);", 0);
  if (a < 0) return false;
  // Inserted just before the return, so every channel is scaled and then clamped to 0..1. For
  // example, Red 1.2 on 0.9 gives 1.0.
  return InsertLines(l, a,
                     {"    finalColor.rgb = saturate(finalColor.rgb * float3(" + Convert(FRed) + ", " +
                      Convert(FGreen) + ", " + Convert(FBlue) + "));"});
}

TAlternateToneMap::TAlternateToneMap()
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRTONEMAP", "Alternate Tonemap") {
  // The default "0" leaves the box unticked, so only the return line is rewritten.
  DeclareParameter("Use Uncharted 2 - Tonemap", FUseUncharted2Tonemap, "Uncharted2Tonemap", "0",
                   "This tonemap is adapted from Uncharted 2. It creates a more bright output result "
                   "because it increases the brightness of dark areas. If you enable this method, the "
                   "tweak \"Contrast Tuning\" will not be applied.",
                   true);
}

bool TAlternateToneMap::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kBakedComment, 0);
  // The return line is rewritten first and always, so ToneMap then matches kToneMapBlock exactly.
  if (a < 0 || !PutLine(l, a + 1, std::string(kToneMapReturn))) return false;
  if (!CheckBoxTicked(FUseUncharted2Tonemap)) return true;
  TCustomAdjustmentExecute editor;
  // Replaces the matched ToneMap with the filmic function and its helper. The replacement has no
  // "Gamma Color" line, which is why the contrast tweak stays off.
  return editor.Execute(context, kToneMapBlock, kUncharted2Block);
}

TContrastTuning::TContrastTuning(const TAlternateToneMap* alternateToneMap)
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRCONTRAST", "Contrast Tuning"),
      FAlternateToneMap(alternateToneMap) {
  DeclareParameter("Contrast", FFactor, "Coeff", "0.5");
}

bool TContrastTuning::Execute(TExecutionContext& context) {
  // The other tone map replaces the curve this tweak tunes. Its box counts
  // whether that tweak is on, off or left out, read as the editor shows it.
  if (FAlternateToneMap && CheckBoxTicked(FAlternateToneMap->UseUncharted2Tonemap())) return true;

  double v = 0;
  if (!TryParseShaderFloat(FFactor, v)) {
    context.Log(this, TLogEventType::eventError, std::string(kMsgWrongFormat));
    return false;
  }
  // The factor must lie between 0 and 1 inclusive; anything else is logged and nothing is edited.
  if (v < 0 || v > 1) {
    context.Log(this, TLogEventType::eventError, std::string(kMsgOutOfRange));
    return false;
  }

  TLineList& l = *context.Lines;
  const int a = FindLine(l, kToneMapHead, 0);
  const int b = a < 0 ? -1 : FindLine(l, kGammaColor, a);
  if (b < 0) return false;
  // Two decimals each. The default 0.5 gives 0.5 and 1.7 with t3 0.06, which is the original line.
  // A factor of 0.9 gives 0.1 and 1.3 with 0.04.
  const std::string t1 = FloatToShaderStr(1 - v, 2);
  const std::string t2 = FloatToShaderStr(2.2 - v, 2);
  // The exact decimal test keeps a text just above 0.7 on the 0.04 branch, even when it parses as
  // 0.7.
  const std::string t3 = AtMostSevenTenths(FFactor, v) ? "0.06" : "0.04";
  return PutLine(l, b,
                 "    color = (color * (6.2f * color + " + t1 + ")) / (color * (6.2f * color + " + t2 +
                     ") + " + t3 + "); //Gamma Color");
}

void AddPostProcessTweaks(TCatalogueEntries& entries) {
  entries.push_back({2, [](TCatalogueBuilder&) { return MakeModification<TDisableHDRLuminanceAdaption>(); }});
  entries.push_back({3, [](TCatalogueBuilder&) { return MakeModification<TSceneToneAdjustments>(); }});
  entries.push_back({4, [](TCatalogueBuilder&) { return MakeModification<TAlternateToneMap>(); }});
  // Asks the builder for the TAlternateToneMap at place 4, the place this function gives that
  // tweak, and passes its address.
  entries.push_back({8, [](TCatalogueBuilder& builder) {
                       return MakeModification<TContrastTuning>(&builder.At<TAlternateToneMap>(4));
                     }});
}

}  // namespace brelvan
