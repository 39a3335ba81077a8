/*
 * Five catalogue tweaks that rewrite shader source lines for sky, fog, haze and cloud-fog effects.
 * Each Execute finds anchor lines in context.Lines with FindLine, returns false when an anchor is
 * missing, and puts parameter text into inserted or replaced lines. The Rayleigh and haze tweaks
 * add early-return blocks after the "#else" of FogPS2 and density blocks inside VolumetricFogPS2.
 * They ask the context whether the sky fog and Rayleigh tweaks apply, so their lines fit those
 * tweaks' edits. AddAtmosphereTweaks registers factories that hand these dependencies over from
 * the catalogue builder.
 */
#include "logic/tweaks_atmosphere.h"

#include <vector>

#include "logic/tweak_lines.h"

namespace brelvan {
namespace {

using namespace tweak_lines;
using Lines = std::vector<std::string>;

// Search anchors, matched through FindLine; each Execute fails when its anchors are not found.
constexpr std::string_view kFogHead = "float3 FogPS2(const float3 cColor,";
constexpr std::string_view kVolumetricHead = "float4 VolumetricFogPS2(const float fPositionY,";
constexpr std::string_view kGammaColor = "float3 FinalColor = pow(abs(cColor), 1.0 / fGammaCorrection);";
constexpr std::string_view kLayerFade = "float3 layerEnableFade = float3(1, 1, 1);";
constexpr std::string_view kHorizonDensity = "float horizonFogDensity = fFogDensity;";

// Every parameter value goes through ConvertShaderText before it is spliced into shader source.
std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

// The objects the distance effects leave alone: the sky (1), types 21 and 19,
// and the clouds (3) when they are excluded.
std::string ObjectCondition(bool excludeClouds) {
  return Tabs(2, excludeClouds
                     ? "if ((cb_mObjectType != (uint)1) && (cb_mObjectType != (uint)3) && "
                       "(cb_mObjectType != (uint)21) && (cb_mObjectType != (uint)19))"
                     : "if ((cb_mObjectType != (uint)1) && (cb_mObjectType != (uint)21) && "
                       "(cb_mObjectType != (uint)19))");
}

// With the sky fog tweak on, the density it scaled for the sky is used.
std::string FogReturn(bool skyFog) {
  return Tabs(2, std::string("return pow(abs(lerp(cFog, FinalColor, saturate(exp(-fDistance*fDistance*") +
                     (skyFog ? "fDens" : "fFogDensitySquared") + ")))), fGammaCorrection);");
}

// The "#else" of FogPS2 must lie within ten lines of its head.
int FogElse(const TLineList& l, int head) {
  const int b = TModification::FindLine(l, "#else", head);
  // A missing "#else" and one found more than ten lines down both give -1, so callers return false
  // instead of editing a later function.
  return b < 0 || b > head + 10 ? -1 : b;
}

}  // namespace

// ---------------------------------------------------------------------------

TSkySaturation::TSkySaturation()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnAtmosphere,
                    "ATMOSPHERE & FOG_SKY_SATURATION", "Sky Saturation") {
  // FFactor drives the lerp between grey and colour: 1.00 leaves the sky unchanged, 0 makes it
  // grey, and 2 doubles its distance from grey.
  DeclareParameter("Saturation", FFactor, "SaturateRatio", "1.00");
}

std::string TSkySaturation::GetSubTitle() const { return "Adjust the saturation of the sky"; }

bool TSkySaturation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "// Apply IR if active", 0);
  if (a < 0) return false;
  // The sky block is inserted at the marker's index, so it runs just before the IR step.
  return InsertLines(
      l, a,
      {Blanks(3, "if (cb_mObjectType == (uint)1)"), Blanks(3, "{"),
       Blanks(7, "cColor.rgb = saturate(lerp(dot(cColor.rgb, float3(0.299f, 0.587f, 0.114f)), "
                 "cColor.rgb, " + Convert(FFactor) + "));"),
       Blanks(3, "}")});
}

TSkyFogTuning::TSkyFogTuning()
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnAtmosphere,
                    "ATMOSPHERE & FOG_SKY_FOG_TUNING", "Sky Fog Tuning") {
  DeclareParameter("Fog influence", FFactor, "FogFactor", "1.00");
}

std::string TSkyFogTuning::GetSubTitle() const {
  return "Adjust the amount of fog influence to the sky";
}

bool TSkyFogTuning::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kReturn =
      "return lerp(pow(abs(cFog), fGammaCorrection), cColor, "
      "saturate(exp(-fDistance*fDistance*fFogDensitySquared)));";
  const int a = FindLine(l, kFogHead, 0);
  const int b = a < 0 ? -1 : FindLine(l, "{", a);
  // The opening brace must lie exactly five lines below the multi-line head, and the original
  // return must follow it; otherwise nothing is changed.
  if (b < 0 || b != a + 5 || FindLine(l, kReturn, b) < 0) return false;
  // fDens is declared right after the brace. FogReturn in TRaylengthScattering and THazeEffect
  // names fDens when this tweak applies, relying on this declaration.
  InsertLines(l, b + 1,
              {Blanks(4, "float fDens = fFogDensitySquared;"),
               Blanks(4, "if (cb_mObjectType == (uint)1) fDens *= " + Convert(FFactor) + ";")});
  // The return is searched again from b because the two inserted lines moved it down. It now uses
  // the sky-scaled fDens.
  return PutLine(l, FindLine(l, kReturn, b),
                 Blanks(8, "return lerp(pow(abs(cFog), fGammaCorrection), cColor, "
                           "saturate(exp(-fDistance*fDistance*fDens)));"));
}

// ---------------------------------------------------------------------------

TRaylengthScattering::TRaylengthScattering(const TModification* skyFogTuning)
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnAtmosphere,
                    "ATMOSPHERE & FOG_RAYLEIGH_SCATTERING", "Rayleigh scattering effect"),
      FSkyFogTuning(skyFogTuning) {
  // Declared in preset-key order; the editor order differs (DoCollectParameter).
  DeclareParameter("Density depends on altitude", FDensityCorrection, "DensityCorrection", "1", {},
                   true);
  DeclareParameter("Exclude clouds", FExcludeClouds, "ExcludeClouds", "0", {}, true);
  DeclareParameter("Power", FPower, "Power", "2.75");
  DeclareParameter("Density", FDensity, "Density", "0.0000000200");
  DeclareParameter("Color Tone Green", FGreen, "Green", "0.070");
  DeclareParameter("Color Tone Blue", FBlue, "Blue", "0.150");
  DeclareParameter("Altitude where density gets zero", FNoDensityAltitude, "NoDensityAltitude",
                   "15000",
                   "Sets the altitude the effect reaches zero density. Value is in meter - default is "
                   "15000. \"Depends on altitude\" must be active");
  DeclareParameter("Volumetric Density height", FVolumetricDensityHeight, "VolumetricDensityHeight",
                   "",
                   "Specifies the primitive height in meter where the density gets zero. Leave empty "
                   "to disable this feature. Only works with Volumetric Fog enabled.");
  DeclareParameter("Volumetric Density power", FVolumetricDensityPower, "VolumetricDensityPower", "2.0",
                   "Specifies the power factor of the density. Must be greater than zero and is only "
                   "used is \"Volumetric Density Height\" is active.");
}

void TRaylengthScattering::DoCollectParameter(TParameterList& target) {
  TParameterList rows;
  TModification::DoCollectParameter(rows);
  // Declaration indexes 0 to 8 are listed as Power, Density, Density depends on altitude, Exclude
  // clouds, then the rest in declaration order.
  AppendRowsInOrder(rows, {2, 3, 0, 1, 4, 5, 6, 7, 8}, target);
}

std::string TRaylengthScattering::GetSubTitle() const {
  return "Adds some basic color shifting for distance objects";
}

bool TRaylengthScattering::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kFogHead, 0);
  const int b = a < 0 ? -1 : FogElse(l, a);
  const int c = b < 0 ? -1 : FindLine(l, kVolumetricHead, b);
  // The FogPS2 "#else" and the layerEnableFade line of VolumetricFogPS2 are both checked before
  // the first edit, so a missing anchor here leaves the lines untouched.
  if (c < 0 || FindLine(l, kLayerFade, c) < 0) return false;

  const bool densityCorrection = CheckBoxTicked(FDensityCorrection);
  const std::string condition = ObjectCondition(CheckBoxTicked(FExcludeClouds));
  const std::string power = Convert(FPower), density = Convert(FDensity);
  const std::string green = Convert(FGreen), blue = Convert(FBlue);
  const std::string altitude = Convert(FNoDensityAltitude);
  // Red stays 0, so the shift only lifts green and blue.
  const std::string tone = "float3(0.00, " + green + ", " + blue + ")";
  const std::string distK =
      Tabs(3, "const float DistK = " + power +
                  " * (1 - saturate(exp(-fDistance*fDistance * DensFactor))) * "
                  "saturate(cb_mSun.mDiffuse.g - 0.15);");
  // Each channel moves toward 1 by tone*DistK: with green 0.070 and DistK 1, green becomes 0.93*g
  // + 0.07.
  const std::string shift = Tabs(3, "FinalColor.rgb = FinalColor.rgb * (1 - " + tone + " * DistK) + " +
                                        tone + " * DistK;");
  // With the default 15000, a cb_Altitude of 7500 halves the density, and 15000 or more makes it
  // 0.
  const std::string altitudeFade = " * saturate(1.0f - cb_Altitude/" + altitude + ")";

  const std::string densityLine =
      Tabs(3, "const float DensFactor = " + density + (densityCorrection ? altitudeFade : "") + ";");
  // Inserted after the "#else". Outside volumetric fog, this block computes FinalColor, shifts it
  // for objects ObjectCondition lets through, and returns early.
  InsertLines(l, b + 1,
              {Tabs(1, "#if !defined(SHD_VOLUMETRIC_FOG)"), Tabs(2, std::string(kGammaColor)), condition,
               Tabs(2, "{"), densityLine, distK, shift, Tabs(2, "}"),
               FogReturn(context.Applies(FSkyFogTuning)), Tabs(1, "#endif")});

  // The volumetric head is searched again, because the ten inserted lines moved it.
  const int h = FindLine(l, kVolumetricHead, b);
  const int fade = h < 0 ? -1 : FindLine(l, kLayerFade, h);
  if (fade < 0) return false;
  std::string volumetricDensity = "const float DensFactor = " + density;
  if (densityCorrection) volumetricDensity += altitudeFade;
  // The height term applies only when both height and power hold text. For example, height 1000
  // and power 2.0 scale density by (1 - 500/1000)^2 = 0.25 where fPositionY + cb_Altitude is 500,
  // and by 0 from 1000 up.
  if (!IsBlank(FVolumetricDensityHeight) && !IsBlank(FVolumetricDensityPower))
    volumetricDensity += " * pow(saturate(1.0 - (fPositionY + cb_Altitude) / " +
                         Convert(FVolumetricDensityHeight) + "), " + Convert(FVolumetricDensityPower) +
                         ")";
  volumetricDensity += ";";
  // Inserted after layerEnableFade and skipped for additive and multiplicative shaders. distK and
  // shift are the same lines as in the non-volumetric block.
  return InsertLines(l, fade + 1,
                     {Tabs(1, "#if !defined(SHD_ADDITIVE) && !defined(SHD_MULTIPLICATIVE)"), condition,
                      Tabs(2, "{"), Tabs(3, volumetricDensity), distK, shift, Tabs(2, "}"),
                      Tabs(1, "#endif")});
}

// ---------------------------------------------------------------------------

THazeEffect::THazeEffect(const TModification& raylengthScattering, const TModification* skyFogTuning)
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnAtmosphere,
                    "ATMOSPHERE & FOG_ATMO_HAZE", "Haze effect"),
      FSkyFogTuning(skyFogTuning),
      FRaylenghScattering(&raylengthScattering) {
  DeclareParameter("Power", FPower, "Power", "1.01");
  // The "Density" row is stored under the preset key "Distance" and feeds the exponent of the
  // blend.
  DeclareParameter("Density", FDistance, "Distance", "0.00000000100");
  DeclareParameter("Density depends on altitude", FDensityCorrection, "DensityCorrection", "1", {},
                   true);
  DeclareParameter("Color Tone Red", FRed, "Red", "1.10");
  DeclareParameter("Color Tone Green", FGreen, "Green", "1.00");
  DeclareParameter("Color Tone Blue", FBlue, "Blue", "1.00");
  DeclareParameter("Altitude where density gets zero", FNoDensityAltitude, "NoDensityAltitude", "15000",
                   "Sets the altitude the effect reaches zero density. \"Depends on altitude\" must be "
                   "active");
  DeclareParameter("Volumetric density height", FVolumetricDensityHeight, "VolumetricDensityHeight", "",
                   "Specifies the primitive height in meter where the density gets zero. Leave this "
                   "value empty to deactive this feature. Only works with volumetric fog and with "
                   "\"Depends on altitude\" activated.");
}

std::string THazeEffect::GetSubTitle() const {
  return "Adds a global haze layer to simulate atmospheric effects";
}

bool THazeEffect::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kFogHead, 0);
  const int b = a < 0 ? -1 : FogElse(l, a);
  const int c = b < 0 ? -1 : FindLine(l, kVolumetricHead, b);
  // Fails without any edit when the FogPS2 "#else" or the horizonFogDensity line of
  // VolumetricFogPS2 is missing.
  if (c < 0 || FindLine(l, kHorizonDensity, c) < 0) return false;

  // Inside the Rayleigh block when that tweak is on; its edit must be there.
  const bool rayleigh = context.Applies(FRaylenghScattering);
  int p;
  if (rayleigh) {
    // With Rayleigh on, p is the first FinalColor gamma line after the "#else", the one Rayleigh
    // inserted. The haze therefore goes before Rayleigh's shift and reuses its return and
    // "#endif".
    p = FindLine(l, kGammaColor, b);
    if (p < 0) return false;
  } else {
    // Without Rayleigh, this tweak opens its own non-volumetric block. The gamma line lands at b +
    // 2, and the block below closes it with FogReturn and "#endif".
    InsertLines(l, b + 1, {Tabs(1, "#if !defined(SHD_VOLUMETRIC_FOG)"), Tabs(2, std::string(kGammaColor))});
    p = b + 2;
  }

  const bool densityCorrection = CheckBoxTicked(FDensityCorrection);
  // Haze always excludes the clouds, whatever Rayleigh's checkbox says.
  const std::string condition = ObjectCondition(true);
  const std::string distance = Convert(FDistance);
  const std::string altitudeFade = " * saturate(1.0f - cb_Altitude/" + Convert(FNoDensityAltitude) + ")";
  // haze is the target colour: fog colour tinted by the tone and raised to a power that grows with
  // sun diffuse green above 0.35, up to twice FPower.
  const std::string haze =
      Tabs(3, "FinalColor.rgb = lerp(pow(saturate(cb_mFogColor.rgb * float3(" + Convert(FRed) + ", " +
                  Convert(FGreen) + ", " + Convert(FBlue) +
                  ")), (1 + saturate(cb_mSun.mDiffuse.g - 0.35f)) * " + Convert(FPower) + "),");
  // The blend weight is exp(-d²·density), so FinalColor is kept near the camera and gives way to
  // haze far away. The altitude fade joins the exponent only when the checkbox is ticked.
  const std::string blend =
      densityCorrection
          ? Tabs(4, "FinalColor.rgb, saturate(exp(-fDistance*fDistance * " + distance + altitudeFade + ")));")
          : Tabs(4, "FinalColor.rgb, saturate(exp(-fDistance*fDistance * " + distance + " )));");
  Lines block = {condition, Tabs(2, "{"), haze, blend, Tabs(2, "}")};
  if (!rayleigh) {
    block.push_back(FogReturn(context.Applies(FSkyFogTuning)));
    block.push_back(Tabs(1, "#endif"));
  }
  InsertLines(l, p + 1, block);

  // The search for the volumetric head starts after the inserted block, whose length differs with
  // and without Rayleigh.
  const int f = FindLine(l, kVolumetricHead, p + 1 + static_cast<int>(block.size()));
  const int g = f < 0 ? -1 : FindLine(l, kHorizonDensity, f);
  if (g < 0) return false;
  std::string volumetricBlend = "FinalColor.rgb, saturate(exp(-distQuared * " + distance;
  // The altitude fade and the height term join the volumetric exponent only when density
  // correction is ticked, and the height term only when the height holds text.
  if (densityCorrection) {
    volumetricBlend += altitudeFade;
    if (!IsBlank(FVolumetricDensityHeight))
      volumetricBlend += " * saturate(1.0f - (fPositionY + cb_Altitude)/" +
                         Convert(FVolumetricDensityHeight) + ")";
  }
  volumetricBlend += " )));";
  // Inserted after horizonFogDensity and guarded like Rayleigh's volumetric block. The result is
  // that of this last insert.
  return InsertLines(l, g + 1,
                     {Tabs(1, "#if !defined(SHD_ADDITIVE) && !defined(SHD_MULTIPLICATIVE)"), condition,
                      Tabs(2, "{"), haze, Tabs(4, volumetricBlend), Tabs(2, "}"), Tabs(1, "#endif")});
}

// ---------------------------------------------------------------------------

TCloudFogTuning::TCloudFogTuning()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnAtmosphere,
                    "ATMOSPHERE & FOG_CLOUDS_FOG_TUNING", "Cloud Fog tuning") {
  DeclareParameter("Fog influence", FFactor, "FogFactor", "0.5");
}

std::string TCloudFogTuning::GetSubTitle() const { return "Adjust the fog influence on the clouds"; }

bool TCloudFogTuning::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The pixel shader head differs: p3dGeneric uses the PS(PS_INPUT In) signature, and later
  // versions are found by ") : SV_TARGET".
  const int s = FindLine(l,
                         context.P3D == TP3DVersion::p3dGeneric ? "float4 PS(PS_INPUT In): SV_TARGET"
                                                                : ") : SV_TARGET",
                         0);
  const int v = s < 0 ? -1
                      : FindLine(l,
                                 "cColor = VolumetricFogPS( In.mAlt, cColor, In.fFogDistance / 2.0, "
                                 "cb_mFogDensity, cb_mFogColor.xyz);",
                                 s);
  const int f = s < 0 ? -1
                      : FindLine(l,
                                 "cColor = float4( FogPS( cColor.xyz, In.fFogDistance / 2.0, "
                                 "cb_mFogDensity, cb_mFogColor.xyz ), cColor.a );",
                                 s);
  // Both fog calls must follow the head, or nothing is changed.
  if (v < 0 || f < 0) return false;
  // The factor replaces the "/ 2.0" of both calls, so the default 0.5 keeps the fog distance and
  // 0.25 halves it.
  const std::string factor = Convert(FFactor);
  PutLine(l, v,
          Tabs(2, "cColor = VolumetricFogPS( In.mAlt, cColor, In.fFogDistance * " + factor +
                      ", cb_mFogDensity, cb_mFogColor.xyz);"));
  PutLine(l, f,
          Tabs(2, "cColor = float4( FogPS( cColor.xyz, In.fFogDistance * " + factor +
                      ", cb_mFogDensity, cb_mFogColor.xyz ), cColor.a );"));
  return true;
}

// Entries pair a catalogue place with a factory. builder.At(7) and builder.At(13) hand the sky fog
// and Rayleigh tweaks to the tweaks that check whether they apply.
void AddAtmosphereTweaks(TCatalogueEntries& entries) {
  entries.push_back({6, [](TCatalogueBuilder&) { return MakeModification<TSkySaturation>(); }});
  entries.push_back({7, [](TCatalogueBuilder&) { return MakeModification<TSkyFogTuning>(); }});
  entries.push_back({13, [](TCatalogueBuilder& builder) {
                       return MakeModification<TRaylengthScattering>(&builder.At(7));
                     }});
  entries.push_back({14, [](TCatalogueBuilder& builder) {
                       return MakeModification<THazeEffect>(builder.At(13), &builder.At(7));
                     }});
  entries.push_back({15, [](TCatalogueBuilder&) { return MakeModification<TCloudFogTuning>(); }});
}

}  // namespace brelvan
