/*
 * Four HDR post-processing tweaks edit the HDR shader's line list. Each Execute locates anchor
 * lines with FindLine and rewrites or inserts text, returning false when an anchor is missing. The
 * alternate tone map rewrites the return under the baked-gamma comment, then optionally swaps the
 * whole ToneMap body for an Uncharted 2 curve. Contrast tuning reads that tweak's flag and does
 * nothing while it is on. AddPostProcessTweaks registers them at catalogue places 2, 3, 4 and 8,
 * and the contrast entry takes the tone-map tweak from place 4.
 */
#include "logic/tweaks_postprocess.h"

namespace brelvan {
namespace {

constexpr std::string_view kToneMapHead =
    "float3 ToneMap( float3 color, float avgLuminance, float threshold )";
constexpr std::string_view kGammaColor =
    "color = (color * (6.2f * color + 0.5f)) / (color * (6.2f * color + 1.7f) + 0.06f); //Gamma Color";
constexpr std::string_view kBakedComment = "//Result has 1/2.2 baked in.";
// The same line closes kToneMapBlock, which describes ToneMap after this rewrite.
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

// Passes parameter text through ConvertShaderText before it is spliced into shader code.
std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

}  // namespace

TDisableHDRLuminanceAdaption::TDisableHDRLuminanceAdaption()
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRADAPTATION", "Turn off HDR Luminance Adaption") {}

bool TDisableHDRLuminanceAdaption::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "float GetAvgLuminance( Texture2D lumTex, float2 texCoord )", 0);
  // Only a body of exactly one line is replaced.
  if (a < 0 || FindLine(l, "{", a + 1) != a + 1 || FindLine(l, "}", a + 1) != a + 3) return false;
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
  // The scaling line goes in at index a, so it runs just before the return it precedes.
  return InsertLines(l, a,
                     {"    finalColor.rgb = saturate(finalColor.rgb * float3(" + Convert(FRed) + ", " +
                      Convert(FGreen) + ", " + Convert(FBlue) + "));"});
}

TAlternateToneMap::TAlternateToneMap()
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRTONEMAP", "Alternate Tonemap") {
  DeclareParameter("Use Uncharted 2 - Tonemap", FUseUncharted2Tonemap, "Uncharted2Tonemap", "0",
                   "This tonemap is adapted from Uncharted 2. It creates a more bright output result "
                   "because it increases the brightness of dark areas. If you enable this method, the "
                   "tweak \"Contrast Tuning\" will not be applied.",
                   true);
}

bool TAlternateToneMap::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kBakedComment, 0);
  // The return is rewritten even when the Uncharted 2 option is off; "0" means off and stops here.
  if (a < 0 || !PutLine(l, a + 1, std::string(kToneMapReturn))) return false;
  if (FUseUncharted2Tonemap == "0") return true;
  TCustomAdjustmentExecute editor;
  return editor.Execute(context, kToneMapBlock, kUncharted2Block);
}

TContrastTuning::TContrastTuning(const TAlternateToneMap* alternateToneMap)
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess,
                    "HDR & POST-PROCESSING_HDRCONTRAST", "Contrast Tuning"),
      FAlternateToneMap(alternateToneMap) {
  DeclareParameter("Contrast", FFactor, "Coeff", "0.5");
}

bool TContrastTuning::Execute(TExecutionContext& context) {
  // The other tone map replaces the curve this tweak tunes.
  if (FAlternateToneMap && FAlternateToneMap->UseUncharted2Tonemap() != "0") return true;

  double v = 0;
  // A value that does not parse is a format error, and values outside 0 to 1 inclusive are range
  // errors.
  if (!TryParseShaderFloat(FFactor, v)) {
    context.Log(this, TLogEventType::eventError, std::string(kMsgWrongFormat));
    return false;
  }
  if (v < 0 || v > 1) {
    context.Log(this, TLogEventType::eventError, std::string(kMsgOutOfRange));
    return false;
  }

  TLineList& l = *context.Lines;
  const int a = FindLine(l, kToneMapHead, 0);
  // The gamma line is searched only from the ToneMap head onwards.
  const int b = a < 0 ? -1 : FindLine(l, kGammaColor, a);
  if (b < 0) return false;
  // At the default 0.5 the terms come to 0.5, 1.7 and 0.06, the values of the original line; at
  // 0.8 they are 0.2, 1.4 and 0.04.
  const std::string t1 = FloatToShaderStr(1 - v, 2);
  const std::string t2 = FloatToShaderStr(2.2 - v, 2);
  const std::string t3 = v <= 0.7 ? "0.06" : "0.04";
  return PutLine(l, b,
                 "    color = (color * (6.2f * color + " + t1 + ")) / (color * (6.2f * color + " + t2 +
                     ") + " + t3 + "); //Gamma Color");
}

void AddPostProcessTweaks(TCatalogueEntries& entries) {
  entries.push_back({2, [](TCatalogueBuilder&) { return MakeModification<TDisableHDRLuminanceAdaption>(); }});
  entries.push_back({3, [](TCatalogueBuilder&) { return MakeModification<TSceneToneAdjustments>(); }});
  entries.push_back({4, [](TCatalogueBuilder&) { return MakeModification<TAlternateToneMap>(); }});
  // The builder hands over the tweak made at place 4, so that entry must exist for this one to be
  // built.
  entries.push_back({8, [](TCatalogueBuilder& builder) {
                       return MakeModification<TContrastTuning>(&builder.At<TAlternateToneMap>(4));
                     }});
}

}  // namespace brelvan
