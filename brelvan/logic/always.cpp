/*
 * Registers five hidden modifications that rewrite shader source held as a line list. The fog
 * functions get gamma-correcting variants, GGX specular code and parameters are woven into the
 * dynamic-lighting functions, precomputed alpha, normal and light values go into the general
 * shader, helper functions are added to the function library, and the cloud shader gains a
 * distance value. Each Execute finds anchor lines with FindLine and edits by index, so each later
 * index depends on the inserts made before it. Missing anchors make Execute return false.
 * AddAlwaysAppliedTweaks adds their factories to the catalogue under numeric keys.
 */
#include "logic/always.h"

#include <string>
#include <vector>

namespace brelvan {
namespace {

using Lines = std::vector<std::string>;

// GGX specular functions for the dynamic lights; one block of 49 lines.
constexpr std::string_view kGGXLibrary = R"(#if defined(SHD_ENV)
// GGX specular for the dynamic point and spot lights.
// Fresnel and visibility together: x is the visibility,
// y the Schlick weight times the visibility.
float2 T_GGX_FV(float dotLH, float roughness)
{
    float k = roughness / 2.0;
    float kSquared = k * k;
    float invKSquared = 1.0 - kSquared;
    float vis = rcp(dotLH * dotLH * invKSquared + kSquared);

    // Schlick's approximation of the Fresnel weight.
    float dotLH5 = pow(1.0 - dotLH, 5);
    return float2(vis, dotLH5 * vis);
}

// Normal distribution term.
float T_GGX_D(float dotNH, float roughness)
{
    float alphaSqr = roughness * roughness;
    float pi = 3.14159;
    // Zero only for a perfectly smooth surface seen along the half vector.
    float denom = dotNH * dotNH * (alphaSqr - 1.0) + 1.0;

    return alphaSqr / (pi * denom * denom);
}

// N: surface normal, V: eye direction, L: light direction,
// roughness0: material roughness, F0: reflectance at normal incidence.
float T_GGX(float3 N, float3 V, float3 L, float roughness0, float F0)
{
    float3 H = normalize(V + L);

    float dotNL = saturate(dot(N, L));
    float dotLH = saturate(dot(L, H));
    float dotNH = saturate(dot(N, H));

    // The material roughness is perceptual; cube it for the distribution.
    float roughness = roughness0 * roughness0 * roughness0;

    float D = T_GGX_D(dotNH, roughness);
    float2 FV_helper = T_GGX_FV(dotLH, roughness);
    float FV = F0 * FV_helper.x + (1.0 - F0) * FV_helper.y;

    return dotNL * D * FV;
}

// End of the GGX functions.
#endif)";

// Precomputed alpha, normals and sun-light term for General.fx; 95 lines.
constexpr std::string_view kOptimizationBlock = R"(    #if !defined(SHD_PRELIT)
    #define SHD_MARVOT_HAS_OUTPUT_BLEND_ALPHA 0.0039
    // The alpha the pixel will output, computed once for the later tweaks.
    float outputBlendAlpha = dot(cBase.xyz, cBase.xyz);
    #if defined(SHD_FINAL_ALPHA_BLEND) || defined(SHD_ALPHA_TEST)
        if (outputBlendAlpha > SHD_MARVOT_HAS_OUTPUT_BLEND_ALPHA)
        {
            outputBlendAlpha = In.cDiffuse.a;
        }
        #if defined(SHD_BUMP) || defined(SHD_RECEIVE_SHADOWS)
            outputBlendAlpha = cBase.a * (1.0 + outputBlendAlpha);
            #if defined(SHD_RECEIVE_SHADOWS) && !defined(SHD_BASE)
                outputBlendAlpha *= cb_cDiffuse.a;
            #endif
        #else
            outputBlendAlpha *= cBase.a;
        #endif
        // Blend factors of the material.
        #if defined(SHD_BLENDDIFFUSEVBYBASEALPHA)
            outputBlendAlpha *= cBase.a;
        #elif defined(SHD_SPECULARMAP) && defined(SHD_BLENDDIFFUSEBYINVSPECULARMAPALPHA)
            outputBlendAlpha *= (1.0 - cSpecularMap.a);
        #endif
        #if defined(SHD_BLENDENVBYINVBASEALPHA)
            outputBlendAlpha = cb_cDiffuse.a;
        #endif
        #if defined(SHD_FINAL_ALPHA_BLEND)
            #if defined(SHD_DETAIL) && defined(SHD_DETAIL_ALPHA_AS_BLEND_MASK) && defined(SHD_FINAL_ALPHA_BLEND_BY_DETAIL_BLEND_MASK)
                outputBlendAlpha *= lerp(cb_fFinalAlphaBlendFactor, cDetail.a, detailBlendWeight);
            #else
                outputBlendAlpha *= cb_fFinalAlphaBlendFactor;
            #endif
        #endif
        #if defined(SHD_ALPHA_TEST)
            if (outputBlendAlpha < cb_fAlphaTestThreshold)
            {
                outputBlendAlpha = 0.0;
            }
        #endif
    #endif

    // Normals and the light term of surfaces that receive shadows.
    #if defined(SHD_RECEIVE_SHADOWS)
        float3 vPrecalcVertexNormal = float3(0.0, 1.0, 0.0);
        float3 vPrecalcNormal = float3(0.0, 1.0, 0.0);
        #if defined(SHD_BUMP)
            float3 vSurfaceNormal = SampleBump(In.TexBump);
            #if !defined(SHD_VERTICAL_NORMAL)
                vPrecalcVertexNormal = normalize(In.vNormalWS);
                vPrecalcNormal = TransformVectorByColumnMatrix(vSurfaceNormal,
                                                               normalize(In.vBinormalWS),
                                                               -normalize(In.vTangentWS),
                                                               vPrecalcVertexNormal);
            #else
                vPrecalcNormal = TransformVectorByColumnMatrix(float3(vSurfaceNormal.r, vSurfaceNormal.b, -vSurfaceNormal.g),
                                                               normalize(In.vTangentWS),
                                                               normalize(In.vNormalWS),
                                                               normalize(In.vBinormalWS));
            #endif
        #elif !defined(SHD_VERTICAL_NORMAL)
            #if defined(PS_USES_FRESNEL) || defined(SHD_SPECULAR) || defined(SHD_ENV) || defined(SHD_RECEIVE_SHADOWS)
                #if defined(PS_USES_FRESNEL)
                    vPrecalcVertexNormal = normalize(In.vNormalWS);
                #else
                    vPrecalcNormal = normalize(In.vNormalWS);
                #endif
            #endif
        #endif

        // Moon light at night, sun light by day.
        float fPrecalcDotLight = 0.0;
        if (cb_mDayNightInterpolant >= 1.0)
        {
            #if defined(SHD_VERTICAL_NORMAL)
                fPrecalcDotLight = normalize(cb_mMoon.mDirection).y;
            #else
                fPrecalcDotLight = dot(vPrecalcNormal, normalize(cb_mMoon.mDirection));
            #endif
        }
        else
        {
            #if defined(SHD_VERTICAL_NORMAL)
                fPrecalcDotLight = normalize(cb_mSun.mDirection).y;
            #else
                fPrecalcDotLight = dot(vPrecalcNormal, normalize(cb_mSun.mDirection));
            #endif
            // Light that comes from below the horizon is hidden by the planet.
            if (fPrecalcDotLight > 0.0)
            {
                fPrecalcDotLight *= PlanetShadow(In.vPositionWS.xyz, normalize(cb_mSun.mDirection));
            }
        }
        #define SHD_MARVOT_HAS_PRECALC_DOT_VALUE
    #endif
#endif // SHD_PRELIT)";

// Helpers for FuncLibrary.fxh: planet shadow, noise, box exit, acos; 54 lines.
constexpr std::string_view kRaySphereNoiseBlock = R"(// 1.0 when the ray misses the sphere or points upwards, else 0.0.
float RaySphereMiss(float3 r0, float3 rd, float3 s0, float sr)
{
    if (rd.y > 0.0) return 1.0;
    float3 s0_r0 = r0 - s0;
    float b = 2.0 * dot(rd, s0_r0);
    float c = dot(s0_r0, s0_r0) - (sr * sr);
    return (b * b - 4.0 * dot(rd, rd) * c < 0.0) ? 1.0 : 0.0;
}

// Visibility of the light along rd from r0; the planet casts the shadow.
float PlanetShadow(float3 r0, float3 rd)
{
    const float radius = 6378145.0;
    float A = r0.y + radius + cb_Altitude;
    float lower = RaySphereMiss(float3(r0.x, A - frac(A), r0.z), rd, float3(0.0, 0.0, 0.0), radius);
    float upper = RaySphereMiss(float3(r0.x, A + 1.0 - frac(A), r0.z), rd, float3(0.0, 0.0, 0.0), radius);
    return lerp(lower, upper, frac(A));
}

float hash(float n)
{
    return frac(sin(n) * 43758.5453);
}

float noise(float3 x)
{
    float3 p = floor(x);
    float3 f = frac(x);
    f = f * f * (3.0 - 2.0 * f);
    float n = p.x + p.y * 57.0 + 113.0 * p.z;
    return lerp(lerp(lerp(hash(n + 0.0), hash(n + 1.0), f.x),
                     lerp(hash(n + 57.0), hash(n + 58.0), f.x), f.y),
                lerp(lerp(hash(n + 113.0), hash(n + 114.0), f.x),
                     lerp(hash(n + 170.0), hash(n + 171.0), f.x), f.y), f.z);
}

// Direction from aB to where a ray along aA leaves the box around the camera.
float3 BoxExitDirection(float3 aA, float3 aB)
{
    float3 B = max(float3(3000.0, 3000.0, 3000.0), abs(aB));
    float3 C = float3(-B.x, min(-0.01, max(-B.y, -(cb_Altitude - cb_SurfaceAlt))), -B.z);
    float3 D = normalize(aA);
    #pragma warning( disable : 4008 )
    float3 E = (D > 0.0) ? (B - aB) / D : (C - aB) / D;
    return normalize(aB + D * min(E.x, min(E.y, E.z)));
}

// After the article "Inverse trigonometric functions GPU optimization"; error below 1e-4.
float ACosOpt(float x)
{
    float res = (-0.155972 * abs(x) + 1.56467) * sqrt(1.0 - abs(x));
    return (x >= 0.0) ? res : 3.141593 - res;
})";

// The exact text of the specular "#if" that the wrap helpers search for and insert after.
constexpr std::string_view kSpecular = "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)";

// Prefixes the given number of spaces: Indent(4, "#else") gives "    #else".
std::string Indent(int blanks, std::string_view text) {
  return std::string(static_cast<std::size_t>(blanks), ' ') + std::string(text);
}

// Opening line of every GGX alternative, indented to match the block it sits in.
std::string GGXTest(int blanks) {
  return Indent(blanks, "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)");
}

// Turns a raw block into list lines for InsertLines and ExecuteInsert.
Lines AsLines(std::string_view block) { return SplitLines(block); }

}  // namespace

// ---------------------------------------------------------------------------

TAddGammaCorrectionToFog::TAddGammaCorrectionToFog()
    : THiddenModification(TFileNameType::tfFuncLibrary, "Fog gamma correction preparation") {}

// Renames FogPS to FogPS2 and VolumetricFogPS to VolumetricFogPS2, each with an added
// fGammaCorrection parameter, then adds wrappers under the old names that pass 1.0. pow(x, 1.0) is
// x, so existing callers see unchanged results.
bool TAddGammaCorrectionToFog::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "float3 FogPS(const float3 cColor,", 0);
  // Both functions are confirmed present before any edit is made.
  if (a < 0 || FindLine(l, "float4 VolumetricFogPS(const float fPositionY,", a) < 0) return false;

  // The offsets assume the fixed layout of FogPS. The insert at a+4 shifts every later line by
  // one, and the a+9, a+12 and a+13 offsets count the list as it stands after the earlier inserts.
  if (!PutLine(l, a, "float3 FogPS2(const float3 cColor,") ||
      !PutLine(l, a + 3, "             const float3 cFog,") ||
      !InsertLines(l, a + 4, {"             const float fGammaCorrection)"}) ||
      !PutLine(l, a + 9,
               "\t\treturn lerp(pow(abs(cFog), fGammaCorrection), cColor, "
               "saturate(exp(-fDistance*fDistance*fFogDensitySquared)));") ||
      !InsertLines(l, a + 12, {""}) ||
      !InsertLines(l, a + 13,
                   {"float3 FogPS(const float3 cColor, const float  fDistance, const float  "
                    "fFogDensitySquared, const float3 cFog)",
                    "{", "    return FogPS2(cColor, fDistance, fFogDensitySquared, cFog, 1.0);",
                    "}"}))
    return false;

  // Found again because the inserts above moved it. Searching from a still works, since no
  // inserted line matches the old head.
  const int g = FindLine(l, "float4 VolumetricFogPS(const float fPositionY,", a);
  if (g < 0 || !PutLine(l, g, "float4 VolumetricFogPS2(const float fPositionY,") ||
      !PutLine(l, g + 4, "                       const float3 cFog,") ||
      !InsertLines(l, g + 5, {"                       const float fGammaCorrection)"}))
    return false;

  // The color is raised to 1/gamma here and brought back by gamma at the return, so a gamma of 1.0
  // leaves it unchanged. The alpha is taken from cColor untouched.
  const int o = FindLine(l, "float4 FinalColor = cColor;", g);
  if (o < 0 ||
      !PutLine(l, o, "    float4 FinalColor = pow(abs(cColor), 1.0 / fGammaCorrection);"))
    return false;

  // The wrapper goes three lines below the return, with a blank line after it.
  const int t = FindLine(l, "return FinalColor;", o);
  return t >= 0 &&
         PutLine(l, t, "    return float4(pow(abs(FinalColor.xyz), fGammaCorrection), cColor.a);") &&
         InsertLines(l, t + 3,
                     {"float4 VolumetricFogPS(const float fPositionY, const float4 cColor, const "
                      "float  fDistance, const float  fFogDensity, const float3 cFog)",
                      "{",
                      "    return VolumetricFogPS2(fPositionY, cColor, fDistance, fFogDensity, "
                      "cFog, 1.0);",
                      "}", ""});
}

// ---------------------------------------------------------------------------

namespace {

// Puts a GGX alternative in front of the specular parameters of a function
// head: returns the index of the block's "#if", or -1.
int WrapSpecularParameters(TLineList& l, std::string_view head, int from, bool p3d43,
                           std::string_view extra43) {
  // Produces: specular #if, GGX test, four GGX parameters, the 4.3 extra when p3d43 is set, #else,
  // the original parameters, inner #endif, then the block's own #endif. With d=100 and 4.3 off,
  // the six new lines fill indices 101 to 106.
  const int c = TModification::FindLine(l, head, from);
  if (c < 0) return -1;
  const int d = TModification::FindLine(l, kSpecular, c);
  // The inserted lines contain no "#endif", so this check guarantees that the search at e succeeds
  // after the insert.
  if (d < 0 || TModification::FindLine(l, "#endif", d) < 0) return -1;
  Lines wrap = {GGXTest(4), "    in float3 specularBaseColor,", "    in float3 specularNormal,",
                "    in float specularReflectivity,", "    in float specularRoughness,"};
  if (p3d43) wrap.emplace_back(extra43);
  wrap.emplace_back("    #else");
  l.insert(l.begin() + d + 1, wrap.begin(), wrap.end());
  const int e = TModification::FindLine(l, "#endif", d);
  // Inserted in front of the block's own #endif, which moves down by one.
  l.insert(l.begin() + e, "    #endif");
  return d;
}

// Wraps the lines after a specular "#if" in a GGX alternative; the closing
// "#endif" goes in front of the block's own. Returns that "#endif" index or -1.
int WrapSpecularBlock(TLineList& l, int spec, int blanks, const Lines& ggxLines) {
  // Same pattern as WrapSpecularParameters, but with a caller-chosen indent and GGX lines. After
  // the insert, index e holds the new inner #endif and the original moves to e+1.
  if (TModification::FindLine(l, "#endif", spec) < 0) return -1;
  Lines wrap = {GGXTest(blanks)};
  wrap.insert(wrap.end(), ggxLines.begin(), ggxLines.end());
  wrap.push_back(Indent(blanks, "#else"));
  l.insert(l.begin() + spec + 1, wrap.begin(), wrap.end());
  const int e = TModification::FindLine(l, "#endif", spec);
  l.insert(l.begin() + e, Indent(blanks, "#endif"));
  return e;
}

// The next specular "#if" from a line; on 4.3 the one after it, since 4.3
// opens an extra block first.
int NextSpecular(const TLineList& l, int from, bool p3d43) {
  // Searching from s+1 skips the "#if" just found, so FindLine's start index counts as a
  // candidate.
  int s = TModification::FindLine(l, kSpecular, from);
  if (p3d43 && s >= 0) s = TModification::FindLine(l, kSpecular, s + 1);
  return s;
}

}  // namespace

TAddGGXSpecularLighting::TAddGGXSpecularLighting()
    : THiddenModification(TFileNameType::tfFuncLibrary, "GGX Specular lighting preparation") {}

bool TAddGGXSpecularLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // Chooses whether the extra 4.3 parameter and the skipped leading block apply.
  const bool p43 = context.P3D == TP3DVersion::p3d43_0;

  const int a = FindLine(l, "float3 \tCalculateSpecular(", 0);
  // The library goes in at a-1. That leaves a stale, but it is only a search start that stays
  // above the later anchors.
  if (a < 0 || !InsertLines(l, a - 1, AsLines(kGGXLibrary))) return false;

  // PointLighting and SpotLighting: parameters, then the computation.
  struct Light {
    std::string_view head;
    // Indent of the computation line inside that function's specular block.
    int blanks;
    // GGX replacement for the function's specular line; it uses the parameters that
    // WrapSpecularParameters adds.
    std::string_view specular;
  };
  const Light lights[] = {
      {"void PointLighting(const float3 vPositionWS,", 16,
       "vSpecular = lerp(pointLight.mDiffuse.xyz, pointLight.mDiffuse.xyz * specularBaseColor, "
       "specularReflectivity) * (fAttenuation * T_GGX(specularNormal, vEyeDirWS, "
       "vPointLightDirection, specularRoughness, specularReflectivity));"},
      {"void SpotLighting(const float3 vPositionWS,", 20,
       "vSpecular = lerp(spotLight.mDiffuse.xyz, spotLight.mDiffuse.xyz * specularBaseColor, "
       "specularReflectivity) * (fAttenuation * T_GGX(specularNormal, vEyeDirWS, "
       "vSpotLightDirection, specularRoughness, specularReflectivity));"},
  };
  int from = a;
  for (const auto& light : lights) {
    // The extra 4.3 parameter is the function's own specular output.
    const int d = WrapSpecularParameters(l, light.head, from, p43, "    out float3 vSpecular,");
    if (d < 0) return false;
    // The first "#endif" after d is the inner one just inserted, so the body search starts past
    // the parameter block.
    const int endif = FindLine(l, "#endif", d);
    const int s = NextSpecular(l, endif, p43);
    if (s < 0) return false;
    const Lines computation = {Indent(light.blanks, light.specular)};
    if (WrapSpecularBlock(l, s, light.blanks, computation) < 0) return false;
    // The next function's head is searched from this block onward.
    from = s;
  }

  // DynamicLighting: parameters, then the arguments of its two calls.
  const int d = WrapSpecularParameters(
      l, "void DynamicLighting( in StructuredBuffer<PointLight> pointLightBuffer,", from, p43,
      "    out float3 vAccumSpecLighting,");
  if (d < 0) return false;
  Lines arguments = {"            specularBaseColor,", "            specularNormal,",
                     "            specularReflectivity,", "            specularRoughness,"};
  if (p43) arguments.emplace_back("            lightSpecular,");
  // Starts past the parameter block's "#if" at d and its GGX test line at d+1.
  int next = d + 2;
  // Each call's specular block is searched from the inner #endif of the previous wrap, so the two
  // are found in order.
  for (int call = 0; call < 2; ++call) {
    const int s = NextSpecular(l, next, p43);
    if (s < 0) return false;
    next = WrapSpecularBlock(l, s, 12, arguments);
    if (next < 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

TOptimizationDefinitionPreparation::TOptimizationDefinitionPreparation()
    : THiddenModification(TFileNameType::tfGeneral, "Advanced shader optimization preparation") {}

bool TOptimizationDefinitionPreparation::Execute(TExecutionContext& context) {
  // The block goes in just past this anchor. Besides the values, it defines
  // SHD_MARVOT_HAS_OUTPUT_BLEND_ALPHA and, under shadow receiving,
  // SHD_MARVOT_HAS_PRECALC_DOT_VALUE, marking that they exist.
  const int a =
      FindLine(*context.Lines, "#endif //SHD_SPECULARMAP || SHD_BLENDENVBYSPECULARMAPALPHA", 0);
  if (a < 0) return false;
  TCustomAdjustmentExecute editor;
  return editor.ExecuteInsert(context, a + 1, AsLines(kOptimizationBlock));
}

TAddRaySphereNoiseFunc::TAddRaySphereNoiseFunc()
    : THiddenModification(TFileNameType::tfFuncLibrary, "Add additional shader methods") {}

bool TAddRaySphereNoiseFunc::Execute(TExecutionContext& context) {
  // Inserted at a-1, before the line above the include guard's end. These helpers include
  // PlanetShadow and read cb_Altitude and cb_SurfaceAlt.
  const int a = FindLine(*context.Lines, "#endif // _FUNCLIBRARY_FXH_", 0);
  if (a < 0) return false;
  TCustomAdjustmentExecute editor;
  return editor.ExecuteInsert(context, a - 1, AsLines(kRaySphereNoiseBlock));
}

TAddCloudDistanceValue::TAddCloudDistanceValue()
    : THiddenModification(TFileNameType::tfCloud, "Add required distance value to cloud shader") {}

bool TAddCloudDistanceValue::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  // This facing line occurs twice: once in the anchor's branch and once later.
  constexpr std::string_view kFacing = "float3 cameraFacingVector = normalize(positionVector);";
  constexpr std::string_view kDistance = "    float cloudDistance = length(positionVector);";
  constexpr std::string_view kDivision =
      "    float3 cameraFacingVector = positionVector / cloudDistance;";

  // A first anchor that is not found makes b -1 without a second search.
  const int a =
      FindLine(l, "#elif defined(SHD_VIEW_CUBEMAP) || defined(SHD_CLOUD_ALWAYS_CAMERA_FACE)", 0);
  const int b = a < 0 ? -1 : FindLine(l, kFacing, a);
  if (b < 0) return false;
  // InsertLines puts the distance line at b and pushes the facing line to b+1, which PutLine then
  // turns into a division by the new distance.
  InsertLines(l, b, {std::string(kDistance)});
  PutLine(l, b + 1, std::string(kDivision));

  // Searched from b, where the distance line now sits, so the first facing line, already replaced,
  // is not found again and this is the second one.
  const int c = FindLine(l, kFacing, b);
  const int d = c < 0 ? -1 : FindLine(l, "float cloudDistance = length(positionVector);", c);
  if (d < 0) return false;
  // Inserting at c moves d's existing distance line to d+1, which is deleted so the name is
  // declared only once.
  InsertLines(l, c, {std::string(kDistance)});
  PutLine(l, c + 1, std::string(kDivision));
  return DeleteLine(l, d + 1);
}

// Each factory ignores the builder it is given.
void AddAlwaysAppliedTweaks(TCatalogueEntries& entries) {
  entries.push_back({1, [](TCatalogueBuilder&) { return MakeModification<TAddGammaCorrectionToFog>(); }});
  entries.push_back({55, [](TCatalogueBuilder&) { return MakeModification<TAddGGXSpecularLighting>(); }});
  entries.push_back({66, [](TCatalogueBuilder&) {
                       return MakeModification<TOptimizationDefinitionPreparation>();
                     }});
  entries.push_back({67, [](TCatalogueBuilder&) { return MakeModification<TAddRaySphereNoiseFunc>(); }});
  entries.push_back({68, [](TCatalogueBuilder&) { return MakeModification<TAddCloudDistanceValue>(); }});
}

}  // namespace brelvan
