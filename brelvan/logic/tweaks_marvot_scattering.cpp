/*
 * Builds three shader tweaks that edit shader source held as a line list: terrain atmosphere
 * scattering with in- and out-scattering, per-channel fog scattering, and a quick image-based
 * approximation of aircraft lighting. Each Execute locates anchor lines in sequence with FindLine,
 * each search starting at the previous hit, then inserts HLSL templates through
 * TCustomAdjustmentExecute after replacing their {{...}} placeholders with the current parameter
 * text. An insert shifts every later index, so any anchor used after an insert is searched for
 * again. The atmosphere tweak asks the context whether the soft-shadow tweak applies, and the
 * aircraft tweak refuses in Prepare unless the aircraft lighting tweak applies. The registration
 * function wires both pointers from the catalogue builder.
 */
#include "logic/tweaks_marvot_scattering.h"

#include <utility>
#include <vector>

#include "logic/tweak_lines.h"
#include "logic/tweaks_lighting.h"
#include "logic/tweaks_marvot_light.h"

namespace brelvan {

using tweak_lines::Blanks;

namespace {


using Fills = std::vector<std::pair<std::string_view, const std::string*>>;

// Replaces every occurrence of each placeholder with the shader form of the string it points to.
// Because the pairs hold pointers to member fields, the values are read at call time and reflect
// the latest settings. A placeholder that does not occur leaves the text unchanged.
std::string Fill(std::string text, const Fills& fills) {
  for (const auto& [placeholder, value] : fills)
    ReplaceAll(text, placeholder, TModification::ConvertShaderText(*value));
  return text;
}

// Each line of a template after the given number of blanks.
TLineList IndentLines(int blanks, std::string_view text) {
  // Empty lines are left empty, so the inserted block gets no lines made only of blanks.
  TLineList lines = SplitLines(text);
  for (auto& line : lines)
    if (!line.empty()) line = Blanks(blanks, line);
  return lines;
}

// This placeholder is absent from the FillPlaceholders list, so Execute replaces it separately.
// The template line ends right after it, so the replacement call must carry its own semicolon.
constexpr std::string_view kShadowCallPlaceholder = "{{SHADOW-CALC-WITH-SOFT-SHADOWS}}";

// buildDepths returns optical depth as a float2: x uses the out-scattering density height and y
// the in-scattering one, matching how the baseScale pair is built. scatterShadowContrib uses the
// same cascade pick as ground shadows: the first cascade whose coordinates fall inside the border
// padding and whose depth lies within 0.01 to 0.99.
constexpr std::string_view kAtmosphereFunctions = R"(#pragma warning( disable : 3571 )
// Optical depth of the atmosphere above a height, along a direction.
float2 atmoHeightDepth(float heightScale, float angle, float2 baseScale)
{
    return exp(-baseScale * heightScale) * ((pow(18.8125 * angle + 1.0, -1.28125) * 32.53323 + 0.29103) / baseScale);
}

float atmoDepthScale(float heightScale, float angle)
{
    return clamp(((heightScale * {{ATMO-HEIGHT}} + {{PLANET-RADIUS}}) * sqrt(1.0 - angle * angle) - {{PLANET-RADIUS}}) / {{ATMO-HEIGHT}}, 0.0, 1.0);
}

float2 atmoBuildDepth(float heightScale, float angle, float2 baseScale)
{
    if (angle < 0.0)
    {
        // Looking down: the path through the lowest point of the ray, minus the part behind it.
        return 2.0 * atmoHeightDepth(atmoDepthScale(heightScale, angle), 0.0, baseScale) - atmoHeightDepth(heightScale, -angle, baseScale);
    }
    return atmoHeightDepth(heightScale, angle, baseScale);
}

float2 atmoDepthAt(float3 p, float3 direction, float2 baseScale)
{
    return atmoBuildDepth(clamp((length(p) - {{PLANET-RADIUS}}) / {{ATMO-HEIGHT}}, 0.0, 1.0), dot(normalize(p), direction), baseScale);
}

float2 buildDepths(in float3 p, in float3 baseCamera)
{
    float3 camera = baseCamera + float3(0.0, {{PLANET-RADIUS}}, 0.0);
    float3 object = p + float3(0.0, {{PLANET-RADIUS}}, 0.0);
    if (camera.y < object.y)
    {
        const float3 upper = object;
        object = camera;
        camera = upper;
    }
    const float3 direction = normalize(camera - object);
    const float2 baseScale = float2({{ATMO-BASE-HEIGHT-OUT}}, {{ATMO-BASE-HEIGHT-IN}});
    return atmoDepthAt(object, direction, baseScale) - atmoDepthAt(camera, direction, baseScale);
}

float3 calcOutScatteringFactor(float depth)
{
    const float3 absorption = float3({{ABSORPTION-FACTOR-RED}}, {{ABSORPTION-FACTOR-GREEN}}, {{ABSORPTION-FACTOR-BLUE}});
    return exp(-absorption * depth);
}

float3 calcInScatteringFactor(float depth)
{
    const float3 absorption = float3({{ABSORPTION-FACTOR-RED}}, {{ABSORPTION-FACTOR-GREEN}}, {{ABSORPTION-FACTOR-BLUE}})
        * float3({{ABSORPTION-SCALE-IN-RED}}, {{ABSORPTION-SCALE-IN-GREEN}}, {{ABSORPTION-SCALE-IN-BLUE}});
    return pow(saturate(1.0 - exp(-absorption * depth)), {{ABSORPTION-SCALE-GAMMA}});
}
#pragma warning( default : 3571 )

// Opaque shadow at a point on the way to the terrain pixel; 1.0 is lit.
float scatterShadowContrib(float pixelDepth, float3 positionWS)
{
    float result = 1.0f;
#if defined(SHADER_MODEL_5_0)
    const float4 shadowPosition = mul(float4(positionWS, 1.0f), cb_mShadow);
    const float3 shadowTexCoordDDX = ddx_fine(shadowPosition.xyz);
    const float3 shadowTexCoordDDY = ddy_fine(shadowPosition.xyz);
    [branch]
    if (pixelDepth < cb_mOpaqueShadowDistance)
    {
        int pixelCascadeIndex = -1;
        float3 shadowMapTextureCoord = float3(0.0f, 0.0f, 0.0f);
        [loop]
        for (int i = 0; i < cb_mNumberCascades; ++i)
        {
            const float3 candidate = shadowPosition.xyz * cb_mCascadeScale[i].xyz + cb_mCascadeOffset[i].xyz;
            [flatten]
            if ((pixelCascadeIndex < 0) &&
                (min(candidate.x, candidate.y) > cb_mMinBorderPadding) &&
                (max(candidate.x, candidate.y) < cb_mMaxBorderPadding) &&
                (candidate.z > 0.01f) && (candidate.z < 0.99f))
            {
                pixelCascadeIndex = i;
                shadowMapTextureCoord = candidate;
            }
        }
        [branch]
        if (pixelCascadeIndex >= 0)
        {
            const float3 groundShadowTexCoordDDX = shadowTexCoordDDX * cb_mCascadeScale[pixelCascadeIndex].xyz;
            const float3 groundShadowTexCoordDDY = shadowTexCoordDDY * cb_mCascadeScale[pixelCascadeIndex].xyz;
#if USE_VARIANCE_SHADOWS == 1
            result = CalculateVSM(shadowMapTextureCoord, groundShadowTexCoordDDX, groundShadowTexCoordDDY, pixelCascadeIndex);
#else
            result = {{SHADOW-CALC-WITH-SOFT-SHADOWS}}
#endif
        }
    }
#endif
    return result;
}
)";

// The pixel's world y is negated before the depth lookup, and the camera sits at (0, cb_Altitude,
// 0). The in-scattering base and sun amounts are declared non-const so that the optional shadow
// block can lower them before kScatteringEnd uses them.
constexpr std::string_view kScatteringStart = R"(// Out-scattering dims the terrain, in-scattering adds the sky's light.
const float2 opticalDepth = buildDepths(float3(Input.vPositionWS.x, -Input.vPositionWS.y, Input.vPositionWS.z), float3(0.0, cb_Altitude, 0.0));
float3 outScatterTint = calcOutScatteringFactor(opticalDepth.x);
const float3 inScatterTint = calcInScatteringFactor(opticalDepth.y);
float inScatterBase = {{IN-SCATTERING-FACTOR-AMBIENT}};
float inScatterSun = {{IN-SCATTERING-FACTOR-DIFFUSE}};)";

// Walks nine samples from the pixel toward the origin, at 9/9, 8/9 down to 1/9 of its position.
// Each fully shadowed sample removes a tenth of the factor. With the diffuse factor at 0.7 and all
// nine samples shadowed, inScatterSun drops by 9 × 0.07 to 0.07, never to zero.
constexpr std::string_view kScatteringShadows = R"(#if !defined(SHD_VIEW_SHADOW) && !defined(SHD_VIEW_TYPE_REFLECTION) && defined(SHD_RECEIVE_SHADOWS) && !defined(SHD_GPU_DEM_SKIP_WATER)
const float3 scatterStep = Input.vPositionWS.xyz / 9.0;
float3 scatterPosition = Input.vPositionWS.xyz;
[loop]
for (int scatterIndex = 0; scatterIndex < 9; ++scatterIndex)
{
    const float scatterShadow = 1.0 - saturate(scatterShadowContrib(Input.vPosition.w, scatterPosition));
    inScatterSun -= ({{IN-SCATTERING-FACTOR-DIFFUSE}} / 10.0) * scatterShadow;
    inScatterBase -= ({{IN-SCATTERING-FACTOR-AMBIENT}} / 10.0) * scatterShadow;
    scatterPosition -= scatterStep;
}
#endif)";

// Bright pixels keep their colour: when dot(FinalColor, FinalColor) reaches 3.0, (3.0 - 1.7) ×
// 0.7692307 saturates to about 1, so the out-scatter tint becomes white. In-scattering fades in
// with distance: eyeDist 10000 against the default 20000 adds half of it.
constexpr std::string_view kScatteringEnd = R"(const float reflectionIntensity = saturate((dot(FinalColor, FinalColor) - 1.7) * 0.7692307);
outScatterTint = lerp(outScatterTint, float3(1.0, 1.0, 1.0), reflectionIntensity);
const float sunFactor = pow(abs(cb_mSun.mDiffuse.g), {{IN-SCATTERING-DIFFUSE-GAMMA}});
FinalColor.rgb *= outScatterTint;
FinalColor.rgb += (inScatterTint * inScatterBase * cb_mSun.mDiffuse.g + inScatterTint * inScatterSun * cb_mSun.mDiffuse.rgb * sunFactor) * saturate(eyeDist / {{IN-SCATTERING-START-FULL-DIST}});)";

}  // namespace

// ---------------------------------------------------------------------------

TAdvancedAtmosphereScattering::TAdvancedAtmosphereScattering(
    const TSoftenSolidShadowRendering* SoftShadows)
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_ADVANCED ATMOSPHERE SCATTERING", "Advanced atmosphere scattering"),
      FSoftShadows(SoftShadows) {
  // Every value here is text that Fill converts with ConvertShaderText and writes into the shader
  // as is. Only the contrast and the check box are read outside FillPlaceholders.
  DeclareParameter("Planet Radius", FPlanetRadius, "PlanetRadius", "6371e3",
                   "Defines the planet base radius in meter");
  DeclareParameter("Atmosphere Height", FAtmosphereHeight, "AtmosphereHeight", "100000.0",
                   "Defines the height of the atmosphere in meter");
  DeclareParameter("Out Scattering Atmosphere density height", FAtmoBaseHeightOutScattering,
                   "AtmoBaseHeightOutScattering", "0.00017",
                   "Defines the height the atmosphere has the average density for out-scattering. "
                   "Reducing the value increases the effect power. Modify in small steps");
  DeclareParameter("In Scattering Atmosphere density height", FAtmoBaseHeightInScattering,
                   "AtmoBaseHeightInScattering", "0.00013",
                   "Defines the height the atmosphere has the average density for in-scattering. "
                   "Reducing the value increases the effect power. Modify in small steps");
  DeclareParameter("Red Absorption Factor", FAbsorptionFactorRed, "AbsorptionFactorRed",
                   "0.596e-5",
                   "Defines the amount of red component absorption. Increase the value to increase "
                   "the absorption.");
  DeclareParameter("Green Absorption Factor", FAbsorptionFactorGreen, "AbsorptionFactorGreen",
                   "1.324e-5",
                   "Defines the amount of green component absorption. Increase the value to "
                   "increase the absorption.");
  DeclareParameter("Blue Absorption Factor", FAbsorptionFactorBlue, "AbsorptionFactorBlue",
                   "3.310e-5",
                   "Defines the amount of blue component absorption. Increase the value to increase "
                   "the absorption.");
  DeclareParameter("Red In-Scattering factor", FAbsorptionScaleInRed, "AbsorptionScaleInRed", "0.9",
                   "In-Scattering red-component amount scale");
  DeclareParameter("Green In-Scattering factor", FAbsorptionScaleInGreen, "AbsorptionScaleInGreen",
                   "1.1", "In-Scattering green-component amount scale");
  DeclareParameter("Blue In-Scattering factor", FAbsorptionScaleInBlue, "AbsorptionScaleInBlue",
                   "1.3", "In-Scattering blue-component amount scale");
  DeclareParameter("In-Scattering Gamma", FAbsorptionScaleGamma, "AbsorptionScaleGamma", "2.5",
                   "Defines the inverse-gamma of the in-scattering-color. Increase the value to "
                   "make the overall value darker.");
  DeclareParameter("In-Scattering Ambient Color Factor", FInScatteringFactorAmbient,
                   "InScatteringFactorAmbient", "0.2",
                   "Defines the amount of ambient color added to the in-scattering color");
  DeclareParameter("In-Scattering Diffuse Color Factor", FInScatteringFactorDiffuse,
                   "InScatteringFactorDiffuse", "0.7",
                   "Defines the amount of diffuse color added to the in-scattering color");
  DeclareParameter("In-Scattering Diffuse Gamma", FInScatteringDiffuseGamma,
                   "InScatteringDiffuseGamma", "0.2",
                   "Defines the inverse-gamma of the in-scattering diffuse color value. Increase "
                   "the value to make the overall value darker.");
  // This value divides eyeDist in kScatteringEnd, hence the greater-than-zero rule in the
  // description.
  DeclareParameter("In-Scattering full power distance", FInScatteringStartFullDist,
                   "InScatteringStartFullDist", "20000.0",
                   "Defines the distance in meter where the in-scattering color is fully blended "
                   "with the terrain. Must be greater than zero");
  // Applied as max(0, (rgb - 0.5) × max(contrast, 0) + 0.5). With the default 1.07875, a channel
  // at 0.9 becomes 0.4 × 1.07875 + 0.5 ≈ 0.93. A negative contrast is treated as 0, which turns
  // every channel into a flat 0.5.
  DeclareParameter("Terrain Contrast", FTerrainOutputContrast, "TerrainOutputContrast", "1.07875",
                   "Defines the color contrast of the terrain");
  // The final true argument declares this parameter as a check box. Execute reads it with
  // CheckBoxTicked and adds the nine-sample shadow loop only when the box is ticked.
  DeclareParameter("Check shadows for scattering", FShadowsInflunceScattering,
                   "ShadowsInflunceScattering", "0",
                   "If enabled, the shadow map will get sampled a few times to adjust the "
                   "in-scattering. The output difference is minimal",
                   true);
}

std::string TAdvancedAtmosphereScattering::GetSubTitle() const {
  return "More sophisticated atmosphere scattering with in- and out-scattering";
}

// Serves all three atmosphere templates. It deliberately leaves the shadow-call placeholder for
// Execute to replace.
std::string TAdvancedAtmosphereScattering::FillPlaceholders(std::string text) const {
  return Fill(std::move(text),
              {{"{{PLANET-RADIUS}}", &FPlanetRadius},
               {"{{ATMO-HEIGHT}}", &FAtmosphereHeight},
               {"{{ATMO-BASE-HEIGHT-OUT}}", &FAtmoBaseHeightOutScattering},
               {"{{ATMO-BASE-HEIGHT-IN}}", &FAtmoBaseHeightInScattering},
               {"{{ABSORPTION-FACTOR-RED}}", &FAbsorptionFactorRed},
               {"{{ABSORPTION-FACTOR-GREEN}}", &FAbsorptionFactorGreen},
               {"{{ABSORPTION-FACTOR-BLUE}}", &FAbsorptionFactorBlue},
               {"{{ABSORPTION-SCALE-IN-RED}}", &FAbsorptionScaleInRed},
               {"{{ABSORPTION-SCALE-IN-GREEN}}", &FAbsorptionScaleInGreen},
               {"{{ABSORPTION-SCALE-IN-BLUE}}", &FAbsorptionScaleInBlue},
               {"{{ABSORPTION-SCALE-GAMMA}}", &FAbsorptionScaleGamma},
               {"{{IN-SCATTERING-FACTOR-AMBIENT}}", &FInScatteringFactorAmbient},
               {"{{IN-SCATTERING-FACTOR-DIFFUSE}}", &FInScatteringFactorDiffuse},
               {"{{IN-SCATTERING-DIFFUSE-GAMMA}}", &FInScatteringDiffuseGamma},
               {"{{IN-SCATTERING-START-FULL-DIST}}", &FInScatteringStartFullDist}});
}

bool TAdvancedAtmosphereScattering::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kFinalColor = "FinalColor = float4(FinalLighting, fAlpha);";
  constexpr std::string_view kInfrared = "#if defined(SHD_IR_ACTIVE)";
  // The final colour anchor is searched from the hull-shader comment, and the infrared anchor from
  // the final colour line. All three must be present, in that order, before anything is edited.
  const int a = FindLine(l, "//\tHull Shader Dynamic Stage", 0);
  const int b = a < 0 ? -1 : FindLine(l, kFinalColor, a);
  // The functions go above the line before the hull-shader comment.
  if (b < 0 || FindLine(l, kInfrared, b) < 0 || a < 1) return false;

  std::string functions = FillPlaceholders(std::string(kAtmosphereFunctions));
  // FSoftShadows is the tweak built at the soft-shadow catalogue place. The context decides
  // whether it applies in this run, and that choice selects which of the two PCF calls is emitted.
  const bool softShadows = context.Applies(FSoftShadows);
  ReplaceAll(functions, kShadowCallPlaceholder,
             softShadows ? "CalculateGroundPCF(shadowMapTextureCoord, groundShadowTexCoordDDX, "
                           "groundShadowTexCoordDDY, pixelCascadeIndex, 100);"
                         : "CalculateGroundPCF(shadowMapTextureCoord, groundShadowTexCoordDDX, "
                           "groundShadowTexCoordDDY, pixelCascadeIndex);");
  TCustomAdjustmentExecute editor;
  // Inserted at a - 1, which a < 1 ruled out from being negative. Every later index grows by the
  // number of inserted lines.
  editor.ExecuteInsert(context, a - 1, SplitLines(functions));

  // Searched again because the insert moved the line down. Starting at a - 1 scans the inserted
  // functions, but they never contain the final colour text, so the original line is found.
  const int c = FindLine(l, kFinalColor, a - 1);
  if (c < 0) return false;
  // The block is assembled in order: depths and base amounts first, then the optional shadow loop
  // that lowers them, then the final blend that uses them.
  TLineList scattering = IndentLines(8, FillPlaceholders(std::string(kScatteringStart)));
  if (CheckBoxTicked(FShadowsInflunceScattering))
    for (auto& line : IndentLines(8, FillPlaceholders(std::string(kScatteringShadows))))
      scattering.push_back(std::move(line));
  for (auto& line : IndentLines(8, FillPlaceholders(std::string(kScatteringEnd))))
    scattering.push_back(std::move(line));
  // Placed directly after FinalColor is assigned, so the scattering works on the lit colour.
  editor.ExecuteInsert(context, c + 1, scattering);

  // Found after c, so it lies below the scattering block just inserted. The contrast line goes
  // directly above the infrared branch and therefore runs after scattering.
  const int d = FindLine(l, kInfrared, c);
  return d >= 0 &&
         InsertLines(l, d,
                     {Blanks(8, "FinalColor.rgb = max(0.0f, ((FinalColor.rgb - 0.5f) * max(" +
                                    ConvertShaderText(FTerrainOutputContrast) + ", 0)) + 0.5f);")});
}

// ---------------------------------------------------------------------------

namespace {

constexpr std::string_view kFogScattering = R"(if ((cb_mObjectType != 1) && (cb_mObjectType != 21) && (cb_mObjectType != 19))
{
    // Distance through this layer, shortened where the layer is dense.
    float scatterDistance = ratio * fDistance;
    scatterDistance -= (1.0 - saturate(exp(-scatterDistance * scatterDistance * fog.cb_mFogDensity))) * scatterDistance * 0.7;
    float scatterHeight = 0.85;
    const float scatterTop = saturate(pow(abs(fPositionY), {{OBJECT-SCATTERING-HEIGHT-POWER}}) / {{OBJECT-SCATTERING-HEIGHT-LIMIT}}) * scatterHeight;
    scatterHeight += scatterTop;
    scatterHeight -= saturate(0.230184433 - pow(abs(cb_Altitude), {{OBJECT-SCATTERING-HEIGHT-POWER}}) / {{OBJECT-SCATTERING-HEIGHT-LIMIT}}) * 0.5;
    scatterHeight *= saturate((fPositionY - cb_Altitude) * 0.08) * 5.0 + 1.0;
    const float scatterHeightOut = 2.0 * scatterHeight;
    // Out-scattering: blue fades first, red last.
    fogColor.b *= pow(saturate(1.0 - saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-BLUE}} * scatterHeightOut))), {{OBJECT-SCATTERING-BLUE-POWER}});
    fogColor.g *= pow(saturate(1.0 - saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-GREEN}} * scatterHeightOut))), {{OBJECT-SCATTERING-GREEN-POWER}});
    fogColor.r *= pow(saturate(1.0 - saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-RED}} * scatterHeightOut))), {{OBJECT-SCATTERING-RED-POWER}});
    // In-scattering of the sky.
    const float skyScatter = {{OBJECT-SCATTERING-IN-SKY}} * (1.0 - cb_mDayNightInterpolant);
    fogColor.b = saturate(fogColor.b + saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-BLUE}} * scatterHeight)) * skyScatter);
    fogColor.g = saturate(fogColor.g + saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-GREEN}} * scatterHeight)) * skyScatter);
    fogColor.r = saturate(fogColor.r + saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-RED}} * scatterHeight)) * skyScatter);
    // In-scattering of the sun.
    const float sunScatter = pow(abs(1.0 - cb_mDayNightInterpolant), 0.2);
    fogColor.b = saturate(fogColor.b + saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-BLUE}} * scatterHeight)) * {{OBJECT-SCATTERING-IN-SUN}} * cb_mSun.mDiffuse.b * sunScatter);
    fogColor.g = saturate(fogColor.g + saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-GREEN}} * scatterHeight)) * {{OBJECT-SCATTERING-IN-SUN}} * cb_mSun.mDiffuse.g * sunScatter);
    fogColor.r = saturate(fogColor.r + saturate(scatterDistance / ({{OBJECT-SCATTERING-DISTANCE-RED}} * scatterHeight)) * {{OBJECT-SCATTERING-IN-SUN}} * cb_mSun.mDiffuse.r * sunScatter);
})";

}  // namespace

// These parameters carry no description text. Each one fills one placeholder in kFogScattering.
TAdvancedFogScattering::TAdvancedFogScattering()
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_ADVANCED FOG SCATTERING", "Advanced fog scattering") {
  DeclareParameter("Height Power", FScatteringHeightPower, "ScatteringHeightPower", "2.5");
  DeclareParameter("Height Upper Limit", FScatteringHeightLimit, "ScatteringHeightLimit",
                   "119716000000.0f");
  DeclareParameter("Max Distance Blue", FScatteringDistanceBlue, "ScatteringDistanceBlue", "82000");
  DeclareParameter("Max Distance Green", FScatteringDistanceGreen, "ScatteringDistanceGreen",
                   "145000");
  DeclareParameter("Max Distance Red", FScatteringDistanceRed, "ScatteringDistanceRed", "301000");
  DeclareParameter("Blue Power", FScatteringPowerBlue, "ScatteringPowerBlue", "0.85");
  DeclareParameter("Green Power", FScatteringPowerGreen, "ScatteringPowerGreen", "0.65");
  DeclareParameter("Red Power", FScatteringPowerRed, "ScatteringPowerRed", "0.6");
  DeclareParameter("Sky In-Scattering factor", FInScatteringSky, "InScatteringSky", "0.05");
  DeclareParameter("Sun In-Scattering factor", FInScatteringSun, "InScatteringSun", "0.05");
}

std::string TAdvancedFogScattering::GetSubTitle() const {
  return "More sophisticated fog scattering with color channel independend calculations";
}

bool TAdvancedFogScattering::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // Chained searches ensure that the fogColor line found is the one inside the layer loop of
  // VolumetricFogPS2, and not another occurrence elsewhere in the library.
  const int a = FindLine(l, "float4 VolumetricFogPS2(const float fPositionY,", 0);
  const int b = a < 0 ? -1 : FindLine(l, "[unroll]for(int i = 0; i < NUM_FOG_LAYERS; i++)", a);
  const int c = b < 0 ? -1 : FindLine(l, "float3 fogColor = fog.cb_mFogColor.xyz;", b);
  // Insertion happens at c + 2, after the fogColor line and the line following it, so that index
  // must not exceed the list size.
  if (c < 0 || c + 2 > static_cast<int>(l.size())) return false;
  const std::string text =
      Fill(std::string(kFogScattering),
           {{"{{OBJECT-SCATTERING-HEIGHT-POWER}}", &FScatteringHeightPower},
            {"{{OBJECT-SCATTERING-HEIGHT-LIMIT}}", &FScatteringHeightLimit},
            {"{{OBJECT-SCATTERING-DISTANCE-BLUE}}", &FScatteringDistanceBlue},
            {"{{OBJECT-SCATTERING-DISTANCE-GREEN}}", &FScatteringDistanceGreen},
            {"{{OBJECT-SCATTERING-DISTANCE-RED}}", &FScatteringDistanceRed},
            {"{{OBJECT-SCATTERING-BLUE-POWER}}", &FScatteringPowerBlue},
            {"{{OBJECT-SCATTERING-GREEN-POWER}}", &FScatteringPowerGreen},
            {"{{OBJECT-SCATTERING-RED-POWER}}", &FScatteringPowerRed},
            {"{{OBJECT-SCATTERING-IN-SKY}}", &FInScatteringSky},
            {"{{OBJECT-SCATTERING-IN-SUN}}", &FInScatteringSun}});
  TCustomAdjustmentExecute editor;
  // Indents by 15 blanks to match the loop body. The result of the insert becomes the tweak's
  // result.
  return editor.ExecuteInsert(context, c + 2, IndentLines(15, text));
}

// ---------------------------------------------------------------------------

namespace {

// Guarded by SHD_ENV, the same define that wraps the template's calls, so CalculateAmbientColor
// exists wherever the inserted aircraft code uses it.
constexpr std::string_view kEnvironmentSampling = R"(
#if defined(SHD_ENV)
float4 SampleAmbientTexture(float3 txCoord)
{
    return txEnvironment.Sample(samClamp, txCoord);
}

float3 CalculateAmbientColor(const float3 vNormal)
{
    return SampleAmbientTexture(vNormal).xyz;
}
#endif

)";

constexpr std::string_view kAircraftLightTemplate = R"(float3 colorAmbientSun = cb_mSun.mAmbient.xyz;
float3 colorAmbientMoon = cb_mMoon.mAmbient.xyz;
float3 colorDiffuseSun = cb_mSun.mDiffuse.xyz;
float3 colorDiffuseMoon = cb_mMoon.mDiffuse.xyz;
#if defined(SHD_ENV)
// The aircraft's environment map stands in for the light around it.
const float3 colorDiffuseTexture = CalculateAmbientColor(vNormalWS);
float3 colorAmbientTexture = (colorDiffuseTexture
    + CalculateAmbientColor(normalize(vNormalWS + float3(0.1, 0.0, 0.0)))
    + CalculateAmbientColor(normalize(vNormalWS - float3(0.1, 0.0, 0.0)))
    + CalculateAmbientColor(normalize(vNormalWS + float3(0.0, 0.1, 0.0)))
    + CalculateAmbientColor(normalize(vNormalWS - float3(0.0, 0.1, 0.0)))
    + CalculateAmbientColor(normalize(vNormalWS + float3(0.0, 0.0, 0.1)))
    + CalculateAmbientColor(normalize(vNormalWS - float3(0.0, 0.0, 0.1)))) * 0.142857142;
float ambientMix = 0.6;
#if defined(SHD_BLENDENVBYINVBASEALPHA)
ambientMix = (1.0 - cBase.a) * 0.5 + 0.1;
#elif defined(SHD_SPECULARMAP) && defined(SHD_BLENDENVBYSPECULARMAPALPHA)
ambientMix = cSpecularMap.a * 0.5 + 0.1;
#endif
colorAmbientTexture = colorAmbientTexture * (1.0 - ambientMix) + colorDiffuseTexture * ambientMix;
colorAmbientSun *= {{DAY-AMBIENT-INTENSITY}} * colorAmbientTexture + (1.0 - {{DAY-AMBIENT-INTENSITY}});
colorAmbientMoon *= {{NIGHT-INTENSITY}} * colorAmbientTexture + (1.0 - {{NIGHT-INTENSITY}});
colorDiffuseSun *= {{DAY-DIFFUSE-INTENSITY}} * colorDiffuseTexture + (1.0 - {{DAY-DIFFUSE-INTENSITY}});
#endif)";

}  // namespace

TImagesBasedAircraftLighting::TImagesBasedAircraftLighting(const TAircraftLighting* AircraftLighting)
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_FAST APPROXIMATION IMAGE BASED AIRCRAFT LIGHTING",
                    "Aircraft Image Based Lighting"),
      FAircraftLighting(AircraftLighting) {
  DeclareParameter("Daylight Ambient Intensity", FDaylightAmbientIntensity,
                   "DaylightAmbientIntensity", "0.2",
                   "Specifies the general intensity of the reflection map during day time (value "
                   "must be between 0 and 1)");
  DeclareParameter("Daylight Diffuse Intensity", FDaylightDiffuseIntensity,
                   "DaylightDiffuseIntensity", "0.15",
                   "Specifies the added intensity of the reflection map on surfaces receiving "
                   "direct sun light (value must be between 0 and 1)");
  DeclareParameter("Night time Intensity", FNightIntensity, "NightIntensity", "0.2",
                   "Specifies the intensity of the reflection map during night time (value must be "
                   "between 0 and 1)");
}

std::string TImagesBasedAircraftLighting::GetDescription() const {
  return "This effect produces a fast approximation of image-based-lighting on the aircraft "
         "surface. Because P3D is not designed to have this feature, it has a few flaws. It is "
         "based on the reflection map of the aircraft model and only works if the material "
         "property has reflections enabled and the model supports dynamic reflections. Note: you "
         "have to enable \"dynamic reflections\" in P3D. The lowest value has no significant "
         "performance impact, so try it. ";
}

std::string TImagesBasedAircraftLighting::GetSubTitle() const {
  return "A quick approximation of IBL for aircraft. While it works without further changes, it "
         "is very limited in the output";
}

// The aircraft branch it rewrites exists only when the aircraft lighting
// tweak writes it earlier in the same apply.
bool TImagesBasedAircraftLighting::Prepare(TExecutionContext& context) {
  // The base checks run first. Only then is the dependency on the aircraft lighting tweak tested,
  // and a missing dependency is logged as an error so this tweak is not applied.
  if (!TModification::Prepare(context)) return false;
  if (context.Applies(FAircraftLighting)) return true;
  context.Log(this, TLogEventType::eventError, std::string(kMsgIBLNeedsAircraftLighting));
  return false;
}

bool TImagesBasedAircraftLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kDynamicLighting = "DynamicLighting(pointLightBuffer,";
  constexpr std::string_view kAircraft = "if (cb_mObjectType == 19)";
  // The function used as the starting anchor depends on the P3D version class.
  const std::string_view start = context.P3D == TP3DVersion::p3dGeneric
                                     ? "float4 PS(VS_OUTPUT In) : SV_TARGET"
                                     : "VS_OUTPUT VS( VS_INPUT In )";
  const int a = FindLine(l, start, 0);
  const int b = a < 0 ? -1 : FindLine(l, kDynamicLighting, a);
  // The branch must follow the DynamicLighting call, and its else must follow the branch; all are
  // checked before the first insert.
  const int c = b < 0 ? -1 : FindLine(l, kAircraft, b);
  // The sampling functions go above the line before the start anchor.
  if (c < 0 || FindLine(l, "else", c) < 0 || a < 1) return false;

  TCustomAdjustmentExecute editor;
  // This insert shifts every anchor below a - 1, so f, g and h are found afresh. The sampling text
  // contains none of the anchor strings, so the searches land on the original lines.
  editor.ExecuteInsert(context, a - 1, SplitLines(kEnvironmentSampling));

  const int f = FindLine(l, kDynamicLighting, a);
  const int g = f < 0 ? -1 : FindLine(l, kAircraft, f);
  const int h = g < 0 ? -1 : FindLine(l, "else", g);
  if (h < 0) return false;

  // Everything between the aircraft if and its else is cut out here and reinserted later,
  // rewritten, inside a braced block.
  TLineList branch(l.begin() + g + 1, l.begin() + h);
  l.erase(l.begin() + g + 1, l.begin() + h);
  // Opens a block on the if line. The closing brace is added at the end of the inserted lines, so
  // the new local colour variables stay scoped to this branch before the else.
  l[static_cast<std::size_t>(g)] += " {";

  // Filled inline, without Fill, because this template has only three placeholders.
  std::string lighting(kAircraftLightTemplate);
  for (const auto& [placeholder, value] :
       {std::pair<std::string_view, const std::string*>{"{{DAY-AMBIENT-INTENSITY}}",
                                                        &FDaylightAmbientIntensity},
        {"{{DAY-DIFFUSE-INTENSITY}}", &FDaylightDiffuseIntensity},
        {"{{NIGHT-INTENSITY}}", &FNightIntensity}})
    ReplaceAll(lighting, placeholder, ConvertShaderText(*value));
  TLineList inserted = IndentLines(12, lighting);
  // The rewrite touches only the moved branch lines. The template lines were added earlier, so
  // their own reads of cb_mSun and cb_mMoon stay as they are and feed the locals the branch now
  // uses.
  for (auto& line : branch) {
    ReplaceAll(line, "cb_mSun.mAmbient", "colorAmbientSun");
    ReplaceAll(line, "cb_mMoon.mAmbient", "colorAmbientMoon");
    ReplaceAll(line, "cb_mSun.mDiffuse", "colorDiffuseSun");
    ReplaceAll(line, "cb_mMoon.mDiffuse", "colorDiffuseMoon");
    inserted.push_back(std::move(line));
  }
  inserted.push_back("\t\t}");
  return editor.ExecuteInsert(context, g + 1, inserted);
}

// ---------------------------------------------------------------------------

void AddMarvotScatteringTweaks(TCatalogueEntries& entries) {
  // Places 43 and 44 follow the light tweaks' places. The atmosphere tweak receives the tweak
  // built at the soft-shadow place, and the image-based tweak receives the aircraft lighting
  // tweak, so each can query the context about it at run time.
  entries.push_back({43, [](TCatalogueBuilder& builder) {
                       return MakeModification<TAdvancedAtmosphereScattering>(
                           &builder.At<TSoftenSolidShadowRendering>(kPlaceSoftenSolidShadows));
                     }});
  entries.push_back({44, [](TCatalogueBuilder&) { return MakeModification<TAdvancedFogScattering>(); }});
  entries.push_back({kPlaceImageBasedAircraftLighting, [](TCatalogueBuilder& builder) {
                       return MakeModification<TImagesBasedAircraftLighting>(
                           &builder.At<TAircraftLighting>(kPlaceAircraftLighting));
                     }});
}

}  // namespace brelvan
