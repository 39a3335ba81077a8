/*
 * Five independent water tweaks edit the terrain shader text. Each Execute finds fixed original
 * lines in context.Lines and rewrites or extends them with user values passed through
 * ConvertShaderText. Every Execute looks up all of its anchors before it writes anything, so a
 * missing anchor returns false and leaves the text unchanged. AddWaterTweaks registers each class
 * at a catalogue place through a factory that ignores the builder it is given.
 */
#include "logic/tweaks_water.h"

#include "logic/tweak_lines.h"

namespace brelvan {
namespace {

using namespace tweak_lines;

// Short local alias for ConvertShaderText.
std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

// Prefix shared by the two specular lines: searching from b + 1 for the second hit means b and c
// are the first and second occurrence.
constexpr std::string_view kSpecularFactor = "specularFactor = (specularBlend *";

}  // namespace

TWaterSaturation::TWaterSaturation()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnWater, "WATER_WATER_SATURATION",
                    "Water Saturation") {
  DeclareParameter("Saturation", FFactor, "SaturateRatio", "1.00");
}

bool TWaterSaturation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "FinalColor = float4(FinalLighting, fAlpha);", 0);
  if (a < 0) return false;
  // The factor blends from grey to the original colour, using the luminance weights 0.299, 0.587
  // and 0.114. At 0 the result is grey, at the default 1.00 the colour is unchanged, and at 1.5 it
  // is pushed away from grey, with saturate clamping the result to 0..1.
  return InsertLines(
      l, a + 1,
      {Blanks(3, "#if defined(SHD_HAS_WATER)"), Blanks(7, "if (Input.IsWater)"),
       Blanks(11, "FinalColor.rgb = saturate(lerp(dot(FinalColor.rgb, float3(0.299f, 0.587f, 0.114f)), "
                  "FinalColor.rgb, " + Convert(FFactor) + "));"),
       Blanks(3, "#endif")});
}

TWaveSpeed::TWaveSpeed()
    : TModification(TFileNameType::tfGPUTerrainHeader, TGroupNameType::gnWater, "WATER_WAVESPEED",
                    "Waves speed") {
  DeclareParameter("Wave Speed", FFactor, "SpeedRatio", "1.0");
}

bool TWaveSpeed::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a =
      FindLine(l, "const float2 scrollOffset = windScaler * cb_mSimTime * float2(sc.x, sc.y);", 0);
  if (a < 0) return false;
  // The factor multiplies the scroll offset: the default 1.0 keeps the original speed, and 2.0
  // doubles the scroll per unit of cb_mSimTime.
  return PutLine(l, a,
                 Blanks(4, "const float2 scrollOffset = windScaler * " + Convert(FFactor) +
                               " * cb_mSimTime * float2(sc.x, sc.y);"));
}

TWaveSize::TWaveSize()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnWater, "WATER_WAVESIZE",
                    "Waves size") {
  DeclareParameter("Wave Scale", FScale, "SizeRatio", "0.0");
  DeclareParameter("Smoothing Factor", FSmooth, "SmoothRatio", "0.0");
}

bool TWaveSize::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "const float fLogEyeDist = min(log2(eyeDist) - 7, 7);", 0);
  const int b =
      a < 0 ? -1
            : FindLine(l, "Bump.xyz = lerp(Bump.xyz, level[1], saturate((eyeDist - 24000) / 24000));", a);
  if (b < 0) return false;
  // Worked example: at cb_Altitude 5000 with a scale of 1, eyeDist is divided by 1.5 before log2;
  // the default scale 0.0 divides by 1 and leaves the line's effect unchanged.
  PutLine(l, a,
          Blanks(8, "const float fLogEyeDist = min(log2(eyeDist/(1 + saturate(cb_Altitude/10000) * " +
                        Convert(FScale) + ")) - 7, 7);"));
  // Flattens the bump's xz with altitude: at 5000 with a smoothing of 1 it is halved, and the
  // default 0.0 multiplies by 1.
  return InsertLines(l, b + 1,
                     {Blanks(20, "Bump.xz *= (1 - saturate(cb_Altitude/10000 * " + Convert(FSmooth) +
                                     "));")});
}

TWaterSurfaceTuning::TWaterSurfaceTuning()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnWater, "WATER_WATERSURFACE",
                    "Water surface tuning") {
  DeclareParameter("Reflection coefficient", FReflectionCoeff, "ReflectionCoeff", "0.40");
  DeclareParameter("Refraction coefficient", FRefractionCoeff, "RefractionCoeff", "0.35");
  DeclareParameter("Granularity", FGranularityCoeff, "GranularityCoeff", "3.00");
  DeclareParameter("Specular Blend", FSpecularBlend, "SpecularBlend", "1.0");
  DeclareParameter("Water View Angle", FFresnelAngle, "FresnelAngle", "4.0");
}

bool TWaterSurfaceTuning::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(
      l, "const float bias = 1 + 3 * saturate( 1.0f - dot( vEyeDirWS,float3(  0, 1, 0 )));", 0);
  // All five lines are located before the first PutLine, and PutLine replaces a line in place, so
  // the indices a to f stay valid while they are written.
  const int b = a < 0 ? -1 : FindLine(l, kSpecularFactor, a);
  const int c = b < 0 ? -1 : FindLine(l, kSpecularFactor, b + 1);
  const int d = c < 0 ? -1
                      : FindLine(l,
                                 "reflectionFresnel = clamp( .001f + 0.99f * pow( saturate(1 - dot( "
                                 "vEyeDirWS.xyz, fresnelNormal)), 4 ), 0, 1 );",
                                 c);
  const int e = d < 0 ? -1
                      : FindLine(l,
                                 "EnvironmentColor.rgb = .40f * reflectionRefractionColor.rgb * ( 1 - "
                                 "fAlpha );//float4(lerp(reflectionRefractionColor, BaseColor, "
                                 "(1-cb_mDayNightInterpolant) * fAlpha));",
                                 d);
  const int f = e < 0 ? -1 : FindLine(l, "BaseColor *= lerp( .35f, 1.0f, fAlpha );", e);
  if (f < 0) return false;

  // The user's blend value is spliced into both specular lines as an extra factor after
  // specularBlend.
  const std::string blend = "specularFactor = (specularBlend * " + Convert(FSpecularBlend) + " *";
  // The defaults 3.00, 4.0, 0.40 and 0.35 restore the numbers of the original lines, so only the
  // specular factor changes with the default settings.
  PutLine(l, a,
          Tabs(3, "const float bias = 1 + " + Convert(FGranularityCoeff) +
                      " * saturate( 1.0f - dot( vEyeDirWS,float3(  0, 1, 0 )));"));
  PutLine(l, b, Tabs(4, Blanks(4, blend)));
  PutLine(l, c, Blanks(20, blend));
  PutLine(l, d,
          Tabs(4, Blanks(4, "reflectionFresnel = clamp( .001f + 0.99f * pow( saturate(1 - dot( "
                            "vEyeDirWS.xyz, fresnelNormal)), " + Convert(FFresnelAngle) +
                                " ), 0, 1 );")));
  PutLine(l, e,
          Tabs(4, "EnvironmentColor.rgb = " + Convert(FReflectionCoeff) +
                      " * reflectionRefractionColor.rgb * ( 1 - fAlpha );//float4(lerp("
                      "reflectionRefractionColor, BaseColor, (1-cb_mDayNightInterpolant) * fAlpha));"));
  PutLine(l, f, Blanks(16, "BaseColor *= lerp( " + Convert(FRefractionCoeff) + ", 1.0f, fAlpha );"));
  return true;
}

TFSXStyleReflections::TFSXStyleReflections()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnWater, "WATER_FSXREFLECTION",
                    "FSX-style reflections") {}

bool TFSXStyleReflections::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kBumpSpecular =
      "(pow(abs(specularBoost * saturate(float2(dot(vreflect,vEyeDirWS.xyz), dot(Bump.xyz, vHN2))))";
  // The four anchors are located in order, each search starting after the previous hit, so c and d
  // are the two bump-specular lines that follow the running-normal line.
  const int a = FindLine(l, "float3 vEyeDirWS = (vEyeVectWS) / eyeDist; //Same as normalize.", 0);
  const int b = a < 0 ? -1
                      : FindLine(l,
                                 "saturate((pow(abs(specularBoost * saturate(float2(dot(vreflect,"
                                 "vEyeDirWS.xyz), dot(runningNormal, vHN2))))",
                                 a + 1);
  const int c = b < 0 ? -1 : FindLine(l, kBumpSpecular, b + 1);
  const int d = c < 0 ? -1 : FindLine(l, kBumpSpecular, c + 1);
  if (d < 0) return false;

  // The replacement uses Bump.xyz with vHN in place of vreflect with vEyeDirWS in the first dot
  // product of both bump lines.
  const std::string bump = Tabs(5, Blanks(4,
                                          "(pow(abs(specularBoost * saturate(float2(dot(Bump.xyz, vHN), "
                                          "dot(Bump.xyz, vHN2))))"));
  // Scales the eye direction by 0.99, so it is no longer exactly unit length.
  PutLine(l, a, Tabs(2, "float3 vEyeDirWS = (vEyeVectWS) * 0.99/ eyeDist; //Same as normalize."));
  PutLine(l, b,
          Tabs(4, "saturate((pow(abs(specularBoost * saturate(float2(dot(runningNormal, vHN), "
                  "dot(runningNormal, vHN2))))"));
  PutLine(l, c, bump);
  PutLine(l, d, bump);
  return true;
}

void AddWaterTweaks(TCatalogueEntries& entries) {
  // The lambdas ignore the builder, so none of these tweaks depends on another catalogue place.
  entries.push_back({5, [](TCatalogueBuilder&) { return MakeModification<TWaterSaturation>(); }});
  entries.push_back({9, [](TCatalogueBuilder&) { return MakeModification<TWaveSpeed>(); }});
  entries.push_back({10, [](TCatalogueBuilder&) { return MakeModification<TWaveSize>(); }});
  entries.push_back({11, [](TCatalogueBuilder&) { return MakeModification<TWaterSurfaceTuning>(); }});
  entries.push_back({12, [](TCatalogueBuilder&) { return MakeModification<TFSXStyleReflections>(); }});
}

}  // namespace brelvan
