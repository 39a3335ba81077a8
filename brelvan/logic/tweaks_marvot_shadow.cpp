/*
 * Implements the Marvot-Mode shadow, cloud, specular and precipitation tweaks declared in the
 * matching header. Each Execute finds anchor lines in the shader text in context.Lines with
 * FindLine, searching forward from an earlier hit. It checks that every anchor it needs is present
 * and, where it matters, where each one sits. Only then does it rewrite lines in place with
 * PutLine, erase a range, or insert new HLSL. If an anchor is missing, Execute returns false
 * without editing anything. Blocks that use light constants go through InsertConverted; plain
 * lines go through InsertLines. AddMarvotShadowTweaks then registers a factory for each tweak at
 * catalogue places 46 to 54.
 */
#include "logic/tweaks_marvot_shadow.h"

#include "logic/always.h"
#include "logic/tweak_lines.h"

namespace brelvan {

using tweak_lines::Blanks;

namespace {

// Shared by the general and terrain shadow receive tweaks, which differ only in the shader they
// edit.
constexpr std::string_view kShadowReceiveSubTitle =
    "Reduces the GPU usage by ignoring shadow calculations if the result can be determinated "
    "before easily";
// Shared as the description of both cloud shadow tweaks.
constexpr std::string_view kCloudShadowDescription =
    "This is a work-in-progress tweak. The goal is to fix the \"aircraft suddenly in the cloud "
    "shadow\" bug as good as possible. This is not finished yet, but might already give some "
    "improvements";

// A std::string copy of kPlanetShadowFunction, so that it can be joined with + into shader lines.
// The inserted shader code calls it as name(position, lightDirection) and multiplies a light term
// by the result.
const std::string kVisibility(kPlanetShadowFunction);

// Indented by blanks; empty lines stay empty.
TLineList Indented(int blanks, std::initializer_list<std::string_view> lines) {
  TLineList out;
  // Empty entries stay empty strings instead of going through Blanks, so separator lines carry no
  // indentation.
  for (const auto line : lines) out.push_back(line.empty() ? std::string() : Blanks(blanks, line));
  return out;
}

// Through the block editor, which renames the light constants.
bool InsertConverted(TExecutionContext& context, int at, const TLineList& lines) {
  // A new editor is used for each call, and its result is passed back unchanged, so a failed
  // insert makes the calling Execute return false.
  TCustomAdjustmentExecute editor;
  return editor.ExecuteInsert(context, at, lines);
}

}  // namespace

// ---------------------------------------------------------------------------

TOptimizeGeneralShadowReceive::TOptimizeGeneralShadowReceive()
    : TMarvotShadowTweak(TFileNameType::tfGeneral, TGroupNameType::gnMarvotOptimize,
                         "MARVOT-MODE_IMPROVE GENERAL SHADOW RECEIVE",
                         "Shadow Receive Optimization - General",
                         "Improves performance by removing unneccessary shadow texture lookups for "
                         "general rendering",
                         std::string(kShadowReceiveSubTitle)) {}

bool TOptimizeGeneralShadowReceive::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The opening #if of the shadow receive block; the call it guards is searched for only from here
  // on.
  const int a = FindLine(l, "#if defined(SHD_RECEIVE_SHADOWS) && !defined(INPUT_SCREENSPACE_POSITION)", 0);
  const int s = a < 0 ? -1
                      : FindLine(l, "shadowContrib = ShadowContribution(In.vPosition.w, In.vPositionWS);", a);
  // The edit goes ahead only when the call is the first line inside the #if. For example, a at 120
  // needs s at 121. A missing line gives -1 and fails here too, before anything is changed.
  if (s < 0 || s != a + 1) return false;
  // The original call is blanked rather than erased, so the line count is unchanged and the block
  // inserted at s lands above the blank line.
  PutLine(l, s, "");
  // Both uses of fPrecalcDotLight sit inside #if SHD_MARVOT_HAS_PRECALC_DOT_VALUE, so without that
  // define the block reduces to the original call. With it, a dot of 0 or less (light behind the
  // surface) sets the distance to 100000000.0f before the lookup and then forces shadowContrib to
  // 0.
  return InsertConverted(
      context, s,
      Indented(8, {"float shadowVertexDistance = In.vPosition.w;", "",
                   "#if defined(SHD_MARVOT_HAS_PRECALC_DOT_VALUE)", "if (fPrecalcDotLight <= 0.0)", "{",
                   "    shadowVertexDistance = 100000000.0f;", "}", "#endif", "",
                   "shadowContrib = ShadowContribution(shadowVertexDistance, In.vPositionWS);",
                   "#if defined(SHD_MARVOT_HAS_PRECALC_DOT_VALUE)", "if (fPrecalcDotLight <= 0.0)", "{",
                   "    shadowContrib = 0.0f;", "}", "#endif"}));
}

// ---------------------------------------------------------------------------

TOptimizeTerrainShadowReceive::TOptimizeTerrainShadowReceive()
    : TMarvotShadowTweak(TFileNameType::tfGPUTerrain, TGroupNameType::gnMarvotOptimize,
                         "MARVOT-MODE_IMPROVE TERRAIN SHADOW RECEIVE",
                         "Shadow Receive Optimization - Terrain",
                         "Improves performance by removing unneccessary shadow texture lookups for "
                         "terrain rendering",
                         std::string(kShadowReceiveSubTitle)) {}

bool TOptimizeTerrainShadowReceive::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The same pattern as the general tweak: the call must sit directly below this #if.
  const int a = FindLine(l, "#if defined(SHD_RECEIVE_SHADOWS) && !defined(SHD_GPU_DEM_SKIP_WATER)", 0);
  const int s = a < 0 ? -1
                      : FindLine(l, "shadowContrib = ShadowContribution(Input.vPosition.w,ShadowPositionWS);", a);
  if (s < 0 || s != a + 1) return false;
  PutLine(l, s, "");
  // The extra four blanks place the line inside the else braces. The Indented call below adds 12
  // more, for 16 in all.
  const std::string visibility =
      "    shadowContrib *= " + kVisibility + "(ShadowPositionWS.xyz, shadowLightDirection);";
  // The terrain shader gets no precomputed dot, so the block computes its own. The light is the
  // sun, or the moon once cb_mDayNightInterpolant reaches 1, and it is dotted with runningNormal.
  // Facing away gives 0; facing the light gives the shadow lookup scaled by the planet visibility
  // function.
  return InsertConverted(
      context, s,
      Indented(12, {"float3 shadowLightDirection = normalize(sunDirection);",
                    "if (cb_mDayNightInterpolant >= 1.0)", "{",
                    "    shadowLightDirection = normalize(moonDirection);", "}",
                    "const float fPrecalcDotLight = dot(runningNormal, shadowLightDirection);",
                    "float shadowVertexDistance = Input.vPosition.w;", "if (fPrecalcDotLight <= 0.0)",
                    "{", "    shadowVertexDistance = 100000000.0f;", "}",
                    "shadowContrib = ShadowContribution(shadowVertexDistance, ShadowPositionWS);",
                    "if (fPrecalcDotLight <= 0.0)", "{", "    shadowContrib = 0.0;", "}", "else", "{",
                    visibility, "}"}));
}

// ---------------------------------------------------------------------------

TOptimizeCloudMatrixCalculation::TOptimizeCloudMatrixCalculation()
    : TMarvotShadowTweak(TFileNameType::tfCloud, TGroupNameType::gnMarvotOptimize,
                         "MARVOT-MODE_OPTIMIZE CLOUD MATRIX CALCULATION",
                         "Cloud Matrix Calc Performance",
                         "This small tweak optimizes the performance of cloud rendering a little "
                         "bit by removing unneccessary calculations",
                         "Reduces GPU usage by removing unneeded, expensive methods from the cloud "
                         "rendering shader") {}

bool TOptimizeCloudMatrixCalculation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kRow0Float =
      "rotationMatrix[0] = normalize(cross(rotationMatrix[2], float3(0, 1.0f, 0)));";
  constexpr std::string_view kRow1 =
      "rotationMatrix[1] = normalize(-cross(rotationMatrix[2], rotationMatrix[0]));";
  constexpr std::string_view kRow2 = "rotationMatrix[2] = normalize(cameraFacingVector);";
  constexpr std::string_view kRow0Int =
      "rotationMatrix[0] = normalize(cross(rotationMatrix[2], float3(0, 1, 0)));";
  // These anchors must appear in this order. The kRow1 and kRow0Int texts each occur more than
  // once, so their position in this array tells the hits apart.
  const std::string_view anchors[] = {kRow0Float, kRow1, kRow2, kRow0Int, kRow1, kRow0Int, kRow1};
  // One slot for each of the seven anchors.
  int found[7];
  int from = 0;
  for (int i = 0; i < 7; ++i) {
    found[i] = FindLine(l, anchors[i], from);
    if (found[i] < 0) return false;
    // Each search starts at the previous hit itself, not after it. Neighbouring anchors always
    // differ in text, so no line is matched twice.
    from = found[i];
  }
  const std::string row1 = Blanks(4, "rotationMatrix[1] = (-cross(rotationMatrix[2], rotationMatrix[0]));");
  const std::string row0 = Blanks(4, "rotationMatrix[0] = (cross(rotationMatrix[2], float3(0, 1, 0)));");
  // All seven positions are found before any change, and PutLine replaces a line in place, so the
  // stored indexes stay valid throughout. Every rewrite just drops the normalize call.
  PutLine(l, found[2], Blanks(4, "rotationMatrix[2] = cameraFacingVector;"));
  PutLine(l, found[0], Blanks(4, "rotationMatrix[0] = (cross(rotationMatrix[2], float3(0, 1.0f, 0)));"));
  // Slots 1, 4 and 6 are the kRow1 hits; slots 3 and 5 are the integer-literal kRow0Int hits.
  for (const int i : {1, 4, 6}) PutLine(l, found[i], row1);
  for (const int i : {3, 5}) PutLine(l, found[i], row0);
  return true;
}

// ---------------------------------------------------------------------------

TChangeCloudShadowReceiveCalculation::TChangeCloudShadowReceiveCalculation()
    : TMarvotShadowTweak(TFileNameType::tfShadowHeader, TGroupNameType::gnMarvotOptimize,
                         "MARVOT_MODE_CHANGE CLOUD SHADOW RECEIVE CALCULATION",
                         "Cloud Shadow Receive Adjust", std::string(kCloudShadowDescription),
                         "Changes the method of determinating the cloud shadow map used for the "
                         "pixel. Can reduce the performance a tiny little bit") {}

bool TChangeCloudShadowReceiveCalculation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The block runs from this #if through the first #endif found after it, inclusive.
  const int s = FindLine(l, "#if defined(SHD_RECEIVE_TRANSLUCENT_SHADOWS)", 0);
  const int e = s < 0 ? -1 : FindLine(l, "#endif", s);
  // e is -1 both when the #if is missing (s is -1) and when no #endif follows it.
  if (e < 0) return false;
  // e + 1 makes the erase include the #endif line. The replacement is inserted at s, so it takes
  // the old block's place.
  l.erase(l.begin() + s, l.begin() + e + 1);
  // The new code picks the first cascade whose coordinates lie inside the border padding and whose
  // depth is between 0.01 and 0.99. If none does, it counts how many of up to 12 cascade depths
  // the pixel lies beyond. For example, beyond only [0][0] and [0][1] gives index 2.
  return InsertConverted(
      context, s,
      Indented(8, {
          "#if defined(SHD_RECEIVE_TRANSLUCENT_SHADOWS)",
          "[branch]",
          "if ((pixelDepth < cb_mTranslucentShadowDistance) && (percentLit > 0.0f))",
          "{",
          "    int translucentCascadeIndex = -1;",
          "    [loop]",
          "    for (int i = 0; i < cb_mNumberCascades; ++i)",
          "    {",
          "        const float3 candidate = shadowMapTextureCoordViewSpace * cb_mTranslucentCascadeScale[i].xyz + cb_mTranslucentCascadeOffset[i].xyz;",
          "        [flatten]",
          "        if ((translucentCascadeIndex < 0) &&",
          "            (min(candidate.x, candidate.y) > cb_mMinBorderPadding) &&",
          "            (max(candidate.x, candidate.y) < cb_mMaxBorderPadding) &&",
          "            (candidate.z > 0.01f) && (candidate.z < 0.99f))",
          "        {",
          "            translucentCascadeIndex = i;",
          "        }",
          "    }",
          "    if (translucentCascadeIndex < 0)",
          "    {",
          "        // No cascade holds the pixel: count the cascade depths it lies beyond.",
          "        translucentCascadeIndex = 0;",
          "        [unroll]",
          "        for (int j = 0; j < 3; ++j)",
          "        {",
          "            [unroll]",
          "            for (int k = 0; k < 4; ++k)",
          "            {",
          "                if ((j * 4 + k) < MAX_SHADOW_CASCADES)",
          "                {",
          "                    translucentCascadeIndex += (pixelDepth > cb_mTranslucentCascadeDepths[j][k]) ? 1 : 0;",
          "                }",
          "            }",
          "        }",
          "    }",
          "    const float3 translucentTexCoord = shadowMapTextureCoordViewSpace * cb_mTranslucentCascadeScale[translucentCascadeIndex].xyz + cb_mTranslucentCascadeOffset[translucentCascadeIndex].xyz;",
          "    percentLit = min(percentLit, CalculateTranslucentIntensity(translucentTexCoord, translucentCascadeIndex));",
          "}",
          "#endif"}));
}

// ---------------------------------------------------------------------------

TChangeCloudShadowCalcCalculation::TChangeCloudShadowCalcCalculation()
    : TMarvotShadowTweak(TFileNameType::tfCloud, TGroupNameType::gnMarvotOptimize,
                         "MARVOT_MODE_CHANGE CLOUD SHADOW BUILD CALCULATION",
                         "Cloud Shadow Build Adjust", std::string(kCloudShadowDescription),
                         "Changes how cloud shadows are generated. This is still work-in-progress") {}

bool TChangeCloudShadowCalcCalculation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  int found[4];
  int from = 0;
  // Searching from f + 1 makes the four hits distinct lines. All four must exist before any line
  // is changed; any further occurrences are left alone.
  for (int& f : found) {
    f = FindLine(l, "output.position.z *= saturate(output.position.z); // pancake just in case", from);
    if (f < 0) return false;
    from = f + 1;
  }
  // z * saturate(z) and max(0, z) agree below 0 and at 1 or above, but differ in between. For
  // example, z = 0.5 used to give 0.25 and now stays 0.5.
  for (const int f : found)
    PutLine(l, f, Blanks(8, "output.position.z = max(0, output.position.z); // pancake just in case"));
  return true;
}

// ---------------------------------------------------------------------------

TAddConditionalDynamicLighting::TAddConditionalDynamicLighting()
    : TMarvotShadowTweak(TFileNameType::tfGeneral, TGroupNameType::gnMarvotOptimize,
                         "MARVOT_MODE_ADD CONDITIONAL DYNAMIC LIGHTING",
                         "Conditional dynamic lighting",
                         "This tweak removes dynamic lighting calculation from pixel fragments "
                         "which won't be visible on the final output. This can result in a "
                         "performance increase",
                         "Skips dynamic lighting calculation for some pixels which won't be visible "
                         "on the screen") {}

// Both ends of the call are found before the first edit, so a call without
// its closing line never leaves an opened branch behind.
bool TAddConditionalDynamicLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "DynamicLighting(pointLightBuffer,", 0);
  // b is the first line from a onward that matches the closing text, which can be a itself.
  const int b = a < 0 ? -1 : FindLine(l, ");", a);
  if (b < 0) return false;
  const TLineList closing =
      Indented(12, {"#if defined(SHD_MARVOT_HAS_OUTPUT_BLEND_ALPHA)", "}", "#endif"});
  const TLineList opening =
      Indented(12, {"#if defined(SHD_MARVOT_HAS_OUTPUT_BLEND_ALPHA)", "[branch]",
                    "if (outputBlendAlpha > SHD_MARVOT_HAS_OUTPUT_BLEND_ALPHA) {", "#endif"});
  // The lines after b are inserted first, which leaves a unchanged. For example, with a = 200 and
  // b = 203, the closing lines go to 204 to 206, then the opening lines at 200 push the call down
  // to 204 to 207. The && skips the opening insert if the closing one fails.
  return InsertLines(l, b + 1, closing) && InsertLines(l, a, opening);
}

// ---------------------------------------------------------------------------

TAlternateSpecularLighting::TAlternateSpecularLighting()
    : TMarvotShadowTweak(TFileNameType::tfGeneral, TGroupNameType::gnMarvotAdjust,
                         "MARVOT_MODE_ALTERNATE SPECULAR LIGHTING", "Alternate specular lighting",
                         "This tweak changes the behaviour of moon and sun specular lighting on "
                         "objects. As a result, specular lighting will produce less artifacts when "
                         "sun and moon are visible simulatinously and the specular lights won't be "
                         "visible if the sun/moon are below the horizon",
                         "More robust specular lighting calculation") {}

bool TAlternateSpecularLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The comment line is kept; everything after it, up to and including the cColor line, is
  // replaced.
  const int a = FindLine(l, "// Specular:  S = N.H ^ Power", 0);
  const int i = a < 0 ? -1 : FindLine(l, "cColor.rgb += cSpecular;", a);
  if (i < 0) return false;
  const std::string dynamicSpecular =
      context.P3D == TP3DVersion::p3d43_0
          ? "#if defined(SHD_DYNAMIC_LIGHTING) && defined(SHD_DYNAMIC_LIGHTING_SPECULAR)"
          : "#if defined(SHD_DYNAMIC_LIGHTING)";
  const std::string sunVisibility = "sunSpecular *= " + kVisibility +
                                    "(In.vPositionWS.xyz, sunSpecularDirection) * "
                                    "pow(saturate(dot(sunSpecularDirection, vNormalWS)), 0.2);";
  const std::string moonVisibility =
      "moonSpecular *= " + kVisibility + "(In.vPositionWS.xyz, moonSpecularDirection);";
  // The erase includes line i. The inserted block ends by adding the same cColor line back, so
  // what follows it is unchanged.
  l.erase(l.begin() + a + 1, l.begin() + i + 1);
  // Shadowing applies to the moon term once cb_mDayNightInterpolant reaches 1, and to the sun term
  // otherwise. The moon fade saturate(x * 4 - 3) gives 0 at 0.75, 0.5 at 0.875 and 1 at 1.
  return InsertConverted(
      context, a + 1,
      Indented(12, {
          "const float3 sunSpecularDirection = normalize(cb_mSun.mDirection);",
          "const float3 moonSpecularDirection = normalize(cb_mMoon.mDirection);",
          "#if defined(SHD_SPECULARMAP)",
          "float3 sunSpecular = CalculateSpecularFromMap(vEyeDirWS, sunSpecularDirection, vNormalWS, cSpecularMap, cb_mSun.mDiffuse.xyz, cb_fSpecularMapPowerScale, HdrSpecularScale);",
          "float3 moonSpecular = CalculateSpecularFromMap(vEyeDirWS, moonSpecularDirection, vNormalWS, cSpecularMap, cb_mMoon.mDiffuse.xyz, cb_fSpecularMapPowerScale, HdrSpecularScale);",
          "#else",
          "float3 sunSpecular = CalculateSpecular(vEyeDirWS, sunSpecularDirection, vNormalWS, cb_cSpecular.rgb, cb_mSun.mDiffuse.xyz, cb_cSpecular.a * 255.0f, HdrSpecularScale);",
          "float3 moonSpecular = CalculateSpecular(vEyeDirWS, moonSpecularDirection, vNormalWS, cb_cSpecular.rgb, cb_mMoon.mDiffuse.xyz, cb_cSpecular.a * 255.0f, HdrSpecularScale);",
          "#endif",
          "#if defined(SHD_FRESNEL_SPECULAR)",
          "sunSpecular *= cFresnel.rgb;",
          "moonSpecular *= cFresnel.rgb;",
          "#endif",
          "// No specular light from below the horizon; the sun fades at grazing angles.",
          sunVisibility,
          moonVisibility,
          "if (cb_mDayNightInterpolant >= 1)",
          "{",
          "    moonSpecular *= shadowContrib;",
          "}",
          "else",
          "{",
          "    sunSpecular *= shadowContrib;",
          "}",
          "moonSpecular *= saturate(cb_mDayNightInterpolant * 4.0 - 3.0);",
          "float3 cSpecular = sunSpecular + moonSpecular;",
          dynamicSpecular,
          "cSpecular += accumSpecLighting;",
          "#endif",
          "cColor.rgb += cSpecular;"}));
}

// ---------------------------------------------------------------------------

TCloudPerPixelFogDensity::TCloudPerPixelFogDensity()
    : TMarvotShadowTweak(TFileNameType::tfCloud, TGroupNameType::gnMarvotAdjust,
                         "MARVOT_MODE_PER PIXEL CLOUD FOG", "Per Pixel Cloud Fog Density",
                         "Normally the cloud fog density is calculated by the top left position of "
                         "the cloud sprite. This tweak makes the density pixel height dependend. "
                         "The performance cost is negligible",
                         "Fog density is now dependend on the actual pixel position of the cloud") {}

// All four append lines are found before the first insertion, so a sprite
// is never left with some vertices changed.
bool TCloudPerPixelFogDensity::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The existing altitude line stays; each Append found after it gets its own altitude assigned
  // just above it.
  const int a = FindLine(l, "output.mAlt = input[0].mAlt.y;", 0);
  if (a < 0) return false;
  int appends[4];
  int from = a;
  // Each search starts after the previous hit, so the four Appends are distinct and in file order.
  for (int& p : appends) {
    p = FindLine(l, "SpriteStream.Append(output);", from);
    if (p < 0) return false;
    from = p + 1;
  }
  // The first two entries are midpoints of altitude pairs. For example, mAlt[0] = 100 and mAlt[1]
  // = 300 give 200. The last two entries copy a single corner.
  const std::string_view altitudes[] = {
      "output.mAlt = (input[0].mAlt[0] + (input[0].mAlt[1] - input[0].mAlt[0]) * 0.5);",
      "output.mAlt = (input[0].mAlt[2] + (input[0].mAlt[3] - input[0].mAlt[2]) * 0.5);",
      "output.mAlt = input[0].mAlt[1];", "output.mAlt = input[0].mAlt[3];"};
  // From the last one up, so the earlier indexes stay valid.
  for (int k = 3; k >= 0; --k)
    if (!InsertLines(l, appends[k], {Blanks(8, altitudes[k])})) return false;
  return true;
}

// ---------------------------------------------------------------------------

TPrecipitationOpacity::TPrecipitationOpacity()
    : TMarvotShadowTweak(TFileNameType::tfPrecipParticle, TGroupNameType::gnMarvotAdjust,
                         "MARVOT_MODE_PRECIPITATION OPACITY", "Precipitation opacity",
                         "Allows to change the opacity of rain drops / snow flakes",
                         "This tweak allows you to adjust the opacity of the rain / snow particles "
                         "in P3D. The less the opacity will get, the less visible each particle "
                         "will be on the screen") {
  // Each parameter is given its display name, field, config key, default text and hint. The
  // default 1.0 leaves the opacity unchanged.
  DeclareParameter("Rain Opacity", FOpacityRain, "OpacityRain", "1.0",
                   "This factor influences the opacity of the rain drops. 1.0 is P3D default "
                   "value. Values the lower the value, the more transparent/invisible each drop "
                   "will get.");
  DeclareParameter("Snow Opacity", FOpacitySnow, "OpacitySnow", "1.0",
                   "This factor influences the opacity of the snow flakes. 1.0 is P3D default "
                   "value. Values the lower the value, the more transparent/invisible each snow "
                   "flake will get.");
}

bool TPrecipitationOpacity::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // The multiplier is inserted just below this line, so it scales the alpha after the texture,
  // intensity and clip fade have been applied.
  const int a = FindLine(l, "finalColor.a = texAlpha.a * input.mIntensity * nearClipFade;", 0);
  return a >= 0 &&
         InsertLines(l, a + 1,
                     {Blanks(4, "finalColor.a *= ((cb_uPrecipType == 0) ? (" +
                                    ConvertShaderText(FOpacityRain) + ") : (" +
                                    ConvertShaderText(FOpacitySnow) + "));")});
}

// ---------------------------------------------------------------------------

void AddMarvotShadowTweaks(TCatalogueEntries& entries) {
  entries.push_back({46, [](TCatalogueBuilder&) { return MakeModification<TOptimizeCloudMatrixCalculation>(); }});
  entries.push_back({47, [](TCatalogueBuilder&) { return MakeModification<TAlternateSpecularLighting>(); }});
  entries.push_back({48, [](TCatalogueBuilder&) { return MakeModification<TPrecipitationOpacity>(); }});
  entries.push_back({49, [](TCatalogueBuilder&) { return MakeModification<TOptimizeGeneralShadowReceive>(); }});
  entries.push_back({50, [](TCatalogueBuilder&) { return MakeModification<TOptimizeTerrainShadowReceive>(); }});
  entries.push_back({51, [](TCatalogueBuilder&) {
                       return MakeModification<TChangeCloudShadowReceiveCalculation>();
                     }});
  entries.push_back({52, [](TCatalogueBuilder&) {
                       return MakeModification<TChangeCloudShadowCalcCalculation>();
                     }});
  entries.push_back({53, [](TCatalogueBuilder&) { return MakeModification<TAddConditionalDynamicLighting>(); }});
  entries.push_back({54, [](TCatalogueBuilder&) { return MakeModification<TCloudPerPixelFogDensity>(); }});
}

}  // namespace brelvan
