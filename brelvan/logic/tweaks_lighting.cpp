/*
 * Edits a shader source held as a line list so that terrain, scenery objects, the user's aircraft
 * and night emissive lighting use configurable factors. Each tweak finds fixed anchor lines with
 * FindLine, then overwrites them with PutLine or adds lines with InsertLines, and gives up with
 * false when an anchor it needs is missing. Parameter strings pass through Convert before they are
 * spliced into shader code. When the object tweak applies in the run, the aircraft tweak finds the
 * block that tweak wrote by fixed offsets, nests its own branch inside it and extends that tweak's
 * fog correction block. AddLightingTweaks registers every tweak under its catalogue place.
 */
#include "logic/tweaks_lighting.h"

#include <vector>

#include "logic/tweak_lines.h"

namespace brelvan {
namespace {

using namespace tweak_lines;
using Lines = std::vector<std::string>;

// Anchor for the directional lighting call; the object and aircraft tweaks replace this line with
// their own per-type lighting block.
constexpr std::string_view kDirectionalCall =
    "DirectionalLighting(vNormalWS, shadowContrib, directionalDiffuse);";
// Opening test of the emissive section; the object and aircraft tweaks require it after the
// lighting call and put their colour corrections just above it.
constexpr std::string_view kEmissive =
    "#if defined(SHD_ADDITIVE_EMISSIVEMAP) || defined(SHD_BLENDED_EMISSIVEMAP) || "
    "defined(SHD_MULTIPLY_EMISSIVEMAP)";
// Start of the fog section; the fogGammaCorrection declaration is inserted right after this line
// so that the VolumetricFogPS2 and FogPS2 replacements can read it.
constexpr std::string_view kFogStart =
    "#if !defined(SHD_NO_FOG) && !defined(INPUT_SCREENSPACE_POSITION)";
// Fog calls that FogVolumetric2 and Fog2 overwrite, searched in this order after kFogStart.
constexpr std::string_view kVolumetricFog =
    "cColor = VolumetricFogPS(In.vPositionWS.y, cColor, pixelDistance, cb_mFogDensity, "
    "cb_mFogColor.xyz);";
constexpr std::string_view kFog =
    "cColor = float4(FogPS(cColor.xyz, pixelDistance, cb_mFogDensity, cb_mFogColor.xyz), "
    "cColor.a);";
// Anchor for the aircraft saturation block, which goes right above it.
constexpr std::string_view kApplyIR = "// Apply IR if active";
// Weights for the grey value used by every saturation lerp here: lerp(grey, colour, s) keeps the
// colour at s = 1, gives grey at 0 and pushes the colour away from grey above 1.
constexpr std::string_view kLumaWeights = "float3(0.299f, 0.587f, 0.114f)";

// Reads fogGammaCorrection, so callers insert that declaration after kFogStart before they
// overwrite a fog line with this or Fog2.
std::string FogVolumetric2() {
  return Blanks(12,
                "cColor = VolumetricFogPS2(In.vPositionWS.y, cColor, pixelDistance, "
                "cb_mFogDensity, cb_mFogColor.xyz, fogGammaCorrection);");
}

std::string Fog2() {
  return Blanks(12,
                "cColor = float4(FogPS2(cColor.xyz, pixelDistance, cb_mFogDensity, "
                "cb_mFogColor.xyz, fogGammaCorrection), cColor.a);");
}

// Sun and moon angle factors, for vertical-normal geometry and otherwise.
Lines DotBlock() {
  // Defines fDotSun and fDotMoon, which SunLine, MoonLine and Neutral read, so any block built
  // from those needs this first. It is seven lines long, which is why TAircraftLighting advances q
  // by 7 after inserting it.
  return {Tabs(2, "#if defined(SHD_VERTICAL_NORMAL)"),
          Tabs(3, "const float fDotSun = max(cb_mSun.mDirection.y, 0);"),
          Tabs(3, "const float fDotMoon = max(cb_mMoon.mDirection.y, 0);"),
          Tabs(2, "#else"),
          Tabs(3, "const float fDotSun = saturate(dot(vNormalWS, normalize(cb_mSun.mDirection)));"),
          Tabs(3, "const float fDotMoon = saturate(dot(vNormalWS, normalize(cb_mMoon.mDirection)));"),
          Tabs(2, "#endif")};
}

// Opens a two-line sum that MoonLine closes; the parentheses balance only when prefix opens three
// of them, as both callers' prefixes do. With ambient "0.89" and diffuse "2.55" the tail reads
// "0.89 + (shadowContrib * (cb_mSun.mDiffuse.xyz * 2.55 * fDotSun))) +".
std::string SunLine(std::string_view prefix, const std::string& ambient,
                    const std::string& diffuse) {
  return std::string(prefix) + ambient + " + (shadowContrib * (cb_mSun.mDiffuse.xyz * " + diffuse +
         " * fDotSun))) +";
}

// Closes the saturate and the outer bracket that SunLine left open, and ends the statement.
std::string MoonLine(const std::string& ambient, const std::string& diffuse) {
  return Tabs(4, "(cb_mMoon.mAmbient.xyz * " + ambient +
                     " + (shadowContrib * (cb_mMoon.mDiffuse.xyz * " + diffuse +
                     " * fDotMoon)))));");
}

// The plain direct light, as the simulator's own function computes it.
std::string Neutral(int tabs) {
  // Same sum as SunLine plus MoonLine with no factors; it fills the branch that keeps the
  // unmodified light.
  return Tabs(tabs,
              "directionalDiffuse = ( saturate( (cb_mSun.mAmbient.xyz + (shadowContrib * "
              "(cb_mSun.mDiffuse.xyz * fDotSun))) + (cb_mMoon.mAmbient.xyz + (shadowContrib * "
              "(cb_mMoon.mDiffuse.xyz * fDotMoon)))));");
}

std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

// A VC factor falls back to the main one when it is left empty.
std::string Fallback(const std::string& vcValue, const std::string& mainConverted) {
  // When the converted VC text is blank, the main factor's converted text stands in, so the VC
  // branch then uses the same factor as the other branch.
  std::string converted = Convert(vcValue);
  return IsBlank(converted) ? mainConverted : converted;
}

}  // namespace

// ---------------------------------------------------------------------------

TUrbanAreaAtNight::TUrbanAreaAtNight()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnLighting,
                    "LIGHTING_BOOST_EMISSIVELANDCLASS", "Urban areas lighting at night") {
  // Both values stay strings bound to their preset keys; the saturation ratio becomes an exponent,
  // the brightness a multiplier.
  DeclareParameter("Brightness", FBoostRatio, "BoostRatio", "1.0");
  DeclareParameter("Saturation", FSaturateRatio, "SaturateRatio", "2.0");
}

bool TUrbanAreaAtNight::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // Needs the emissive sample line and the first #endif after it; the line right after the sample
  // is overwritten, not pushed down.
  const int a = FindLine(
      l, "float3 EmissiveColor = txEmissive.Sample(samClamp, Input.TexBase.xyw).xyz;   //Input.Emissive;",
      0);
  if (a < 0) return false;
  const int b = FindLine(l, "#endif", a);
  if (b < 0) return false;
  // pow on the clamped colour with exponent 2.0 turns 0.5 into 0.25 but leaves 1.0 at 1.0,
  // deepening dim channels. The boost is inserted after the #endif, outside the block that #endif
  // closes.
  if (!PutLine(l, a + 1,
               Tabs(1, "EmissiveColor = pow(saturate(EmissiveColor), " + Convert(FSaturateRatio) + ");")))
    return false;
  return InsertLines(l, b + 1, {Tabs(1, "EmissiveColor *= " + Convert(FBoostRatio) + ";")});
}

TTerrainSaturation::TTerrainSaturation()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnLighting,
                    "LIGHTING_TERRAIN_SATURATION", "Terrain Saturation") {
  DeclareParameter("Saturation", FFactor, "SaturateRatio", "1.0");
}

bool TTerrainSaturation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // Adds the saturation step right after the final colour is formed. With factor 2 on (0.6, 0.4,
  // 0.2) the grey is 0.437, giving (0.763, 0.363, -0.037) before saturate clamps the last channel
  // to 0.
  const int a = FindLine(l, "FinalColor = float4(FinalLighting, fAlpha);", 0);
  if (a < 0) return false;
  return InsertLines(l, a + 1,
                     {Tabs(2, "FinalColor.rgb = saturate(lerp(dot(FinalColor.rgb, " +
                                  std::string(kLumaWeights) + "), FinalColor.rgb, " +
                                  Convert(FFactor) + "));")});
}

// ---------------------------------------------------------------------------

TBaseLightingModification::TBaseLightingModification(TFileNameType fileName, std::string configKey,
                                                     std::string name)
    : TModification(fileName, TGroupNameType::gnLighting, std::move(configKey), std::move(name)) {
  // Factors of 1.0 leave the light sums as they were; TAircraftLighting overrides these defaults
  // in LoadDefaults.
  DeclareParameter("Sun Diffuse Factor", FSunDiffuseCoeff, "SunDiffuseCoeff", "1.0");
  DeclareParameter("Sun Ambient Factor", FSunAmbientCoeff, "SunAmbientCoeff", "1.0");
  DeclareParameter("Moon Diffuse Factor", FMoonDiffuseCoeff, "MoonDiffuseCoeff", "1.0");
  DeclareParameter("Moon Ambient Factor", FMoonAmbientCoeff, "MoonAmbientCoeff", "1.0");
}

TBaseLightingWithGamma::TBaseLightingWithGamma(TFileNameType fileName, std::string configKey,
                                               std::string name)
    : TBaseLightingModification(fileName, std::move(configKey), std::move(name)) {
  // A gamma that IsNumberOne accepts makes every subclass skip its gamma and fog edits.
  DeclareParameter("Diffuse Gamma", FDiffuseGamma, "DiffuseGamma", "1.0",
                   "Modifies the diffuse color gamma value. Default value is 1.0");
}

TTerrainLighting::TTerrainLighting()
    : TBaseLightingWithGamma(TFileNameType::tfGPUTerrain, "LIGHTING_TERRAIN_LIGHTING",
                             "Terrain lighting") {}

bool TTerrainLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // Anchors must appear in this order, since each search starts at the previous hit. The fourth is
  // the first line of a two-line fog call whose continuation line is rewritten too.
  static constexpr std::string_view kAnchors[] = {
      "const float3 finalSunColor = (sunAmbient + (sunDiffuse * (sunContrib * shadowContrib)));",
      "const float3 finalMoonColor = (moonAmbient + (moonDiffuse * (moonContrib * shadowContrib)));",
      "BaseColor.xyz = BaseColor.xyz * finalAmbientDiffuse;",
      "FinalColor = VolumetricFogPS(Input.vPosWS.y, FinalColor, eyeDist - ( 2.0f * cb_Altitude - cb_SurfaceAlt ),",
      "FinalColor = VolumetricFogPS(Input.vPosWS.y, FinalColor, eyeDist, cb_mFogDensity, cb_mFogColor.xyz);",
      "FinalColor = float4(FogPS(FinalColor.xyz, eyeDist, cb_mFogDensity, cb_mFogColor.xyz), FinalColor.a);"};
  int at[6];
  int from = 0;
  for (int i = 0; i < 6; ++i) {
    at[i] = FindLine(l, kAnchors[i], from);
    if (at[i] < 0) return false;
    from = at[i];
  }
  const auto [a, b, c, d, e, f] = at;

  const std::string SD = Convert(FSunDiffuseCoeff), SA = Convert(FSunAmbientCoeff);
  const std::string MD = Convert(FMoonDiffuseCoeff), MA = Convert(FMoonAmbientCoeff);
  // Ambient and diffuse factors scale the sun and moon colours, and saturate now caps the scaled
  // diffuse term at 1 per channel.
  PutLine(l, a,
          Tabs(2, "const float3 finalSunColor = (sunAmbient * " + SA + " + (saturate(sunDiffuse * " +
                      SD + " * (sunContrib * shadowContrib))));"));
  PutLine(l, b,
          Tabs(2, "const float3 finalMoonColor = (moonAmbient * " + MA +
                      " + (saturate(moonDiffuse * " + MD + " * (moonContrib * shadowContrib))));"));
  // With gamma 1.0 only the two light lines change and the fog calls keep their shipped form.
  if (IsNumberOne(FDiffuseGamma)) return true;

  const std::string G = Convert(FDiffuseGamma);
  // Gamma acts on the base colour after it is multiplied by finalAmbientDiffuse; abs keeps pow
  // defined for negative input.
  InsertLines(l, c + 1, {Tabs(2, "BaseColor.xyz = pow(abs(BaseColor.xyz), " + G + ");")});
  // Everything below c moved down by one.
  PutLine(l, d + 1,
          Blanks(16, "FinalColor = VolumetricFogPS2(Input.vPosWS.y, FinalColor, eyeDist - ( 2.0f * "
                     "cb_Altitude - cb_SurfaceAlt ),"));
  // d + 2 is the continuation of the two-line volumetric call, now carrying G as its extra
  // argument.
  PutLine(l, d + 2, Blanks(20, "cb_mFogDensity, cb_mFogColor.xyz, " + G + ");"));
  PutLine(l, e + 1,
          Blanks(17, "FinalColor = VolumetricFogPS2(Input.vPosWS.y, FinalColor, eyeDist, "
                     "cb_mFogDensity, cb_mFogColor.xyz, " + G + ");"));
  PutLine(l, f + 1,
          Tabs(3, "FinalColor = float4(FogPS2(FinalColor.xyz, eyeDist, cb_mFogDensity, "
                  "cb_mFogColor.xyz, " + G + "), FinalColor.a);"));
  return true;
}

TSpecularLighting::TSpecularLighting()
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnLighting,
                    "LIGHTING_SPECULAR_LIGHTING", "Specular lighting") {
  DeclareParameter("Factor", FFactor, "SpecularRatio", "1.0");
}

bool TSpecularLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(
      l, "//Final specular = specularIntensity * SpecularColor * Diffuse of directional light.", 0);
  if (a < 0) return false;
  // The line after the specular comment is replaced by a scaled return; factor 1.0 still rewrites
  // it, giving the same product.
  return PutLine(l, a + 1,
                 Tabs(1, "return " + Convert(FFactor) +
                             " * specularIntensity * SpecularColor * DiffuseColor;"));
}

// ---------------------------------------------------------------------------

TObjectLighting::TObjectLighting()
    : TBaseLightingWithGamma(TFileNameType::tfGeneral, "LIGHTING_AUTOGEN_LIGHTING",
                             "Objects lighting") {
  DeclareParameter("Saturation", FSaturation, "Saturation", "1.0", "Adjust the object saturation");
}

bool TObjectLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kDirectionalCall, 0);
  // Both anchors are checked before anything changes, so a failure here leaves the lines
  // untouched.
  if (a < 0 || FindLine(l, kEmissive, a) < 0) return false;

  const std::string SD = Convert(FSunDiffuseCoeff), SA = Convert(FSunAmbientCoeff);
  const std::string MD = Convert(FMoonDiffuseCoeff), MA = Convert(FMoonAmbientCoeff);
  // Replaces the single call with twelve lines: the seven-line dot block, "if type != 19" with the
  // factored sun and moon sum, then "else" with the neutral sum. TAircraftLighting finds this
  // block by exact offsets, so its layout must not change.
  Lines block = DotBlock();
  block.push_back(Tabs(2, "if (cb_mObjectType != 19)"));
  block.push_back(SunLine(Tabs(3, "directionalDiffuse = ( saturate((cb_mSun.mAmbient.xyz * "), SA, SD));
  block.push_back(MoonLine(MA, MD));
  block.push_back(Tabs(2, "else"));
  block.push_back(Neutral(3));
  // Deleting and then inserting at the same index leaves the block exactly where the call was.
  DeleteLine(l, a);
  InsertLines(l, a, block);

  // Searched again because the twelve-line block moved the emissive test eleven lines down.
  int o = FindLine(l, kEmissive, a);
  const bool gammaOne = IsNumberOne(FDiffuseGamma);
  const bool saturationOne = IsNumberOne(FSaturation);
  if (gammaOne && saturationOne) return true;

  const std::string G = Convert(FDiffuseGamma);
  // Correction for all types except 0 and 19, placed just above the emissive test; only the steps
  // whose value differs from 1.0 are written, and a blank line follows.
  Lines correction = {Tabs(1, "if ((cb_mObjectType != (uint)0) && (cb_mObjectType != (uint)19)) {")};
  if (!gammaOne) correction.push_back(Tabs(1, "    cColor.rgb = pow(abs(cColor.rgb), " + G + ");"));
  if (!saturationOne)
    correction.push_back(Tabs(1, "    cColor.rgb = lerp(dot(cColor.rgb, " + std::string(kLumaWeights) +
                                     "), cColor.rgb, " + Convert(FSaturation) + ");"));
  correction.push_back(Tabs(1, "}"));
  correction.emplace_back();
  InsertLines(l, o, correction);
  // Saturation alone needs no fog change, because only gamma is passed to the fog calls.
  if (gammaOne) return true;

  const int fogStart = FindLine(l, kFogStart, o);
  if (fogStart < 0) return false;
  // Declares fogGammaCorrection at 1.0 and, outside SHD_PRELIT, sets it to G for the same types as
  // the colour correction; TAircraftLighting adds its own line after that one, before the #endif.
  InsertLines(l, fogStart + 1,
              {Blanks(8, "float fogGammaCorrection = 1.0;"), Blanks(8, "#if !defined(SHD_PRELIT)"),
               Blanks(8, "if ((cb_mObjectType != (uint)0) && (cb_mObjectType != (uint)19)) "
                         "fogGammaCorrection = " + G + ";"),
               Blanks(8, "#endif")});
  const int volumetric = FindLine(l, kVolumetricFog, fogStart);
  const int fog = volumetric < 0 ? -1 : FindLine(l, kFog, volumetric);
  // Either fog call missing ends with false, although the lighting and correction edits above stay
  // in the list.
  if (fog < 0) return false;
  PutLine(l, volumetric, FogVolumetric2());
  PutLine(l, fog, Fog2());
  return true;
}

// ---------------------------------------------------------------------------

TAircraftLighting::TAircraftLighting(const TObjectLighting* objectLighting)
    : TBaseLightingWithGamma(TFileNameType::tfGeneral, "LIGHTING_AIRCRAFT_LIGHTING",
                             "Aircraft lighting & saturation"),
      FObjectLighting(objectLighting) {
  // Declared in preset-key order; the editor shows "Adjust VC only" first.
  DeclareParameter("Saturation", FSaturateRatio, "SaturateRatio", "1.00");
  // Stored as "0" by default and read through CheckBoxTicked in Execute.
  DeclareParameter("Adjust VC only", FVCOnly, "VCOnly", "0", {}, true);
  DeclareHorizontalLine(
      "If you leave a value empty, the corresponding value from above will be used for VC, too. "
      "These only works if \"Adjust VC only\" is not checked.");
  // VC factors default to empty, so each falls back to its main factor through Fallback unless the
  // user sets it.
  DeclareParameter("VC Sun Diffuse Factor", FVCSunDiffuseCoeff, "VCSunDiffuseCoeff", "");
  DeclareParameter("VC Sun Ambient Factor", FVCSunAmbientCoeff, "VCSunAmbientCoeff", "");
  DeclareParameter("VC Moon Diffuse Factor", FVCMoonDiffuseCoeff, "VCMoonDiffuseCoeff", "");
  DeclareParameter("VC Moon Ambient Factor", FVCMoonAmbientCoeff, "VCMoonAmbientCoeff", "");
}

void TAircraftLighting::LoadDefaults() {
  // Base defaults load first so that these four values replace the 1.0 declared in the base
  // constructor.
  TBaseLightingWithGamma::LoadDefaults();
  FSunDiffuseCoeff = "2.55";
  FSunAmbientCoeff = "0.89";
  FMoonDiffuseCoeff = "1.00";
  FMoonAmbientCoeff = "1.00";
}

// Collects the base rows into a local list, moves the "Adjust VC only" row to target first, then
// appends the rest in declared order. erase comes right before break, so the invalidated iterator
// is never advanced.
void TAircraftLighting::DoCollectParameter(TParameterList& target) {
  TParameterList rows;
  TBaseLightingWithGamma::DoCollectParameter(rows);
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if ((*it)->Name() == "Adjust VC only") {
      target.push_back(std::move(*it));
      rows.erase(it);
      break;
    }
  }
  for (auto& row : rows) target.push_back(std::move(row));
}

bool TAircraftLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const bool vcOnly = CheckBoxTicked(FVCOnly);
  // Whether the run applies that tweak decides, not whether its edit took place.
  const bool objectLighting = context.Applies(FObjectLighting);

  // q ends up as the line the aircraft branch is written over or inserted before.
  int q;
  if (objectLighting) {
    // The object block puts its "if type != 19" line at offset 7 of 12, so with four shipped lines
    // between block and shadow test, shadow - 9 is the if, shadow - 6 the else and shadow - 5 the
    // neutral line; shadow < 9 also keeps these indexes non-negative.
    const int shadow = FindLine(l, "#if !defined(SHD_BASE) && defined(SHD_RECEIVE_SHADOWS)", 0);
    if (shadow < 9) return false;
    if (l[static_cast<std::size_t>(shadow - 9)].find("if (cb_mObjectType != 19)") == std::string::npos ||
        l[static_cast<std::size_t>(shadow - 6)].find("else") == std::string::npos)
      return false;
    q = shadow - 5;  // the object lighting's neutral line
  } else {
    q = FindLine(l, kDirectionalCall, 0);
    if (q < 0) return false;
  }
  // Both the emissive test and the Apply IR comment must follow q, since the gamma and saturation
  // edits anchor on them.
  if (FindLine(l, kEmissive, q) < 0 || FindLine(l, kApplyIR, q) < 0) return false;

  const std::string SD = Convert(FSunDiffuseCoeff), SA = Convert(FSunAmbientCoeff);
  const std::string MD = Convert(FMoonDiffuseCoeff), MA = Convert(FMoonAmbientCoeff);
  const std::string sunPrefix = Tabs(3, "directionalDiffuse = ( saturate((cb_mSun.mAmbient.xyz * ");

  // Direct light: the aircraft (object type 19) branch.
  if (vcOnly) {
    // Three blank lines go above the object block's neutral line and are filled with the
    // PS_NEEDS_TANSPACE test, sun and moon lines; five more follow, so that block's else now holds
    // "type 19 factored, otherwise neutral", with the kept neutral line as the last else body.
    if (objectLighting) {
      InsertLines(l, q, Lines(3));
    } else {
      // After the dot block q is the call line; four blanks push it to q + 4, the five inserted
      // lines to q + 9 and the neutral line at q + 8 to q + 10, where it is blanked so the call no
      // longer runs.
      InsertLines(l, q, DotBlock());
      q += 7;
      InsertLines(l, q, Lines(4));
    }
    PutLine(l, q, Tabs(2, "#if !defined(PS_NEEDS_TANSPACE)"));
    PutLine(l, q + 1,
            SunLine(Tabs(3, "if (cb_mObjectType == 19) directionalDiffuse = ( saturate((cb_mSun.mAmbient.xyz * "),
                    SA, SD));
    PutLine(l, q + 2, MoonLine(MA, MD));
    InsertLines(l, q + 3,
                {Tabs(2, "#else"), Tabs(3, "if (cb_mObjectType == 19)"), Neutral(4), Tabs(2, "#endif"),
                 Tabs(3, "else")});
    if (!objectLighting) {
      InsertLines(l, q + 8, {Neutral(3)});
      PutLine(l, q + 10, "");
    }
  } else {
    if (objectLighting) {
      // The nine blanks above the object block's neutral line are overwritten by construct,
      // leaving that neutral line at q + 9 as the final else body.
      InsertLines(l, q, Lines(9));
    } else {
      InsertLines(l, q, DotBlock());
      q += 7;
      InsertLines(l, q, Lines(10));
    }
    // The VC factors apply where PS_NEEDS_TANSPACE is undefined, the main factors otherwise.
    const std::string VSD = Fallback(FVCSunDiffuseCoeff, SD);
    const std::string VSA = Fallback(FVCSunAmbientCoeff, SA);
    const std::string VMD = Fallback(FVCMoonDiffuseCoeff, MD);
    const std::string VMA = Fallback(FVCMoonAmbientCoeff, MA);
    const Lines construct = {Tabs(2, "if (cb_mObjectType == 19)"),
                             Tabs(3, "#if !defined(PS_NEEDS_TANSPACE)"),
                             SunLine(sunPrefix, VSA, VSD),
                             MoonLine(VMA, VMD),
                             Tabs(3, "#else"),
                             SunLine(sunPrefix, SA, SD),
                             MoonLine(MA, MD),
                             Tabs(3, "#endif"),
                             Tabs(2, "else")};
    for (std::size_t i = 0; i < construct.size(); ++i)
      PutLine(l, q + static_cast<int>(i), construct[i]);
    // Without the object block the call sat at q + 10 after the ten blanks; Neutral goes into q +
    // 10, pushing the call to q + 11, which is blanked.
    if (!objectLighting) {
      InsertLines(l, q + 10, {Neutral(3)});
      PutLine(l, q + 11, "");
    }
  }

  // Gamma of the aircraft colour and of its fog.
  if (!IsNumberOne(FDiffuseGamma)) {
    const std::string G = Convert(FDiffuseGamma);
    // Searched from q, after the lighting edits above moved the emissive test down.
    int b = FindLine(l, kEmissive, q);
    if (b < 0) return false;
    // In vcOnly mode the gamma line is wrapped in the PS_NEEDS_TANSPACE test and its #endif; b is
    // advanced to the last inserted line so b + 1 gets the blank line before the emissive test.
    if (vcOnly) {
      InsertLines(l, b, {Tabs(1, "#if !defined(PS_NEEDS_TANSPACE)")});
      ++b;
    }
    // Applies to types 0 and 19, the complement of the types the object tweak corrects.
    InsertLines(l, b,
                {Tabs(1, "if ((cb_mObjectType == (uint)0) || (cb_mObjectType == (uint)19)) "
                         "cColor.rgb = pow(abs(cColor.rgb), " + G + ");")});
    if (vcOnly) {
      ++b;
      InsertLines(l, b, {Tabs(1, "#endif")});
    }
    InsertLines(l, b + 1, {""});

    const int e = FindLine(l, kFogStart, b);
    if (e < 0) return false;
    const std::string condition =
        Blanks(8, "if ((cb_mObjectType == (uint)0) || (cb_mObjectType == (uint)19)) "
                  "fogGammaCorrection = " + G + ";");
    // When the object tweak does not apply, or applies with gamma 1.0, it wrote no fog correction
    // block, so this branch writes one and switches both fog calls.
    if (!objectLighting || IsNumberOne(FObjectLighting->DiffuseGamma())) {
      InsertLines(l, e + 1,
                  {Blanks(8, "float fogGammaCorrection = 1.0;"), Blanks(8, "#if !defined(SHD_PRELIT)"),
                   condition, Blanks(8, "#endif")});
      const int d = FindLine(l, kVolumetricFog, e);
      const int c = d < 0 ? -1 : FindLine(l, kFog, d);
      if (c < 0) return false;
      PutLine(l, d, FogVolumetric2());
      PutLine(l, c, Fog2());
    } else {
      // The object lighting wrote the correction block; add the aircraft's case to it.
      const int prelit = FindLine(l, "#if !defined(SHD_PRELIT)", e);
      // prelit + 2 is the #endif of the object tweak's block, so the aircraft condition lands
      // after the object's line and still inside the SHD_PRELIT test.
      if (prelit < 0 || !InsertLines(l, prelit + 2, {condition})) return false;
    }
  }

  // Saturation, always written.
  int s = FindLine(l, kApplyIR, q);
  if (s < 0) return false;
  if (vcOnly) {
    InsertLines(l, s, {Tabs(1, "#if !defined(PS_NEEDS_TANSPACE)")});
    ++s;
  }
  InsertLines(l, s,
              {Tabs(1, "if ((cb_mObjectType == (uint)0)  ||  (cb_mObjectType == (uint)19))"), Tabs(1, "{"),
               Tabs(2, "cColor.rgb = saturate(lerp(dot(cColor.rgb, " + std::string(kLumaWeights) +
                           "), cColor.rgb, " + Convert(FSaturateRatio) + " ));"),
               Tabs(1, "}")});
  // s + 4 is the Apply IR line after the four inserted lines, so this #endif closes the block just
  // above it.
  if (vcOnly) InsertLines(l, s + 4, {Tabs(1, "#endif")});
  return true;
}

// ---------------------------------------------------------------------------

TAutogenEmissiveLighting::TAutogenEmissiveLighting()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnLighting, "LIGHTING_AUTOGEN_EMISSIVE",
                    "Autogen emissive lighting") {
  DeclareParameter("Light Factor", FLightsRatio, "LightsRatio", "1.0");
  DeclareParameter("Autogen Factor", FAutogenRatio, "AutogenRatio", "1.0");
  DeclareParameter("Smooth Transition", FSmoothTransition, "SmoothTransition", "0", {}, true);
}

bool TAutogenEmissiveLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "#if ( VIEW_TYPE == SHD_VIEW_TYPE_REFLECTION )", 0);
  // Each anchor is searched after the previous one, and a missing anchor sets every later index to
  // -1; f is searched from the start on its own.
  const int b = a < 0 ? -1 : FindLine(l, "#if defined(SHD_BLOOM) && defined(SHD_ALLOW_EMISSIVE_BLOOM)", a);
  const int c = b < 0 ? -1 : FindLine(l, "#if defined(SHD_ADDITIVE_EMISSIVEMAP)", b);
  const int k = c < 0 ? -1 : FindLine(l, "#elif defined(SHD_BLENDED_EMISSIVEMAP)", c);
  const int m =
      k < 0 ? -1 : FindLine(l, "#if defined(VS_INPUT_CONTAINS_NORMAL) && defined(SHD_DYNAMIC_LIGHTING)", k);
  const int e =
      m < 0 ? -1 : FindLine(l, "cColor = lerp(emissive, cColor, 1 - cb_mDayNightInterpolant);", m);
  const int f = FindLine(l, "cColor = lerp(fEmissiveScale * cEmissive, cColor, 1 - cb_mDayNightInterpolant);", 0);
  // The line above the reflection test is rewritten, so that test cannot be the first line.
  if (e < 0 || f < 0 || a < 1) return false;

  // Overwrites the line just above the reflection test so every type except 19 gets the autogen
  // factor.
  PutLine(l, a - 1,
          Tabs(2, "if (cb_mObjectType != 19) fEmissiveScale *= " + Convert(FAutogenRatio) + ";"));
  // b + 1, e, f and c + 1 are overwritten in place, so the indexes found above stay valid
  // throughout.
  PutLine(l, b + 1,
          Tabs(2, "fEmissiveScale = " + Convert(FLightsRatio) + " * cb_mHDREmissiveScale * cEmissive.a;"));
  // saturate keeps the blended colour within 0 to 1 after the scales are raised.
  PutLine(l, e, Tabs(3, "cColor = saturate(lerp(emissive, cColor, 1 - cb_mDayNightInterpolant));"));
  PutLine(l, f,
          Tabs(3, "cColor = saturate(lerp(fEmissiveScale * cEmissive, cColor, 1 - cb_mDayNightInterpolant));"));
  // Replaces the line after the additive emissive test: types 10 and 28 blend by the day-night
  // interpolant, every other type adds the emission.
  if (CheckBoxTicked(FSmoothTransition))
    PutLine(l, c + 1,
            Tabs(2, "if ((cb_mObjectType == 10) || (cb_mObjectType == 28)) cColor = lerp(fEmissiveScale * "
                    "cEmissive, cColor, 1 - cb_mDayNightInterpolant); else cColor += "
                    "float4(fEmissiveScale * cEmissive.rgb, 0);"));
  return true;
}

// ---------------------------------------------------------------------------

void AddLightingTweaks(TCatalogueEntries& entries) {
  // Each entry pairs a catalogue place with a factory that receives the builder.
  entries.push_back({16, [](TCatalogueBuilder&) { return MakeModification<TUrbanAreaAtNight>(); }});
  entries.push_back({17, [](TCatalogueBuilder&) { return MakeModification<TTerrainSaturation>(); }});
  entries.push_back({18, [](TCatalogueBuilder&) { return MakeModification<TTerrainLighting>(); }});
  entries.push_back({19, [](TCatalogueBuilder&) { return MakeModification<TSpecularLighting>(); }});
  entries.push_back({kPlaceObjectLighting,
                     [](TCatalogueBuilder&) { return MakeModification<TObjectLighting>(); }});
  // The aircraft tweak gets a pointer to the TObjectLighting the builder holds at
  // kPlaceObjectLighting; its Execute reads through it whether that tweak applies and what gamma
  // it uses.
  entries.push_back({kPlaceAircraftLighting, [](TCatalogueBuilder& builder) {
                       return MakeModification<TAircraftLighting>(
                           &builder.At<TObjectLighting>(kPlaceObjectLighting));
                     }});
  entries.push_back({33, [](TCatalogueBuilder&) { return MakeModification<TAutogenEmissiveLighting>(); }});
}

}  // namespace brelvan
