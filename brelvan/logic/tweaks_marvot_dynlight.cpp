// The faster dynamic point and spot lights. The new functions keep every
// line the GGX preparation later looks for: the specular parameter block
// after each head and, on 4.3, the cleared specular block before the one
// that computes it.
#include "logic/tweak_lines.h"
#include "logic/tweaks_marvot_light.h"

namespace brelvan {
namespace {

// Placeholder lines in the templates below; Expand replaces a line only when it equals the whole
// token.
constexpr std::string_view kSpotPower = "{{SPOT-POW}}";
constexpr std::string_view kSpecularParameters = "{{SPECULAR-PARAMETERS}}";
constexpr std::string_view kOutputs = "{{OUTPUTS}}";
constexpr std::string_view kClearSpecular = "{{CLEAR-SPECULAR}}";

// Heads both lists. With k = 2 it gives the same value as GetAttenuation2 with k1 = 2 and k2 =
// 0.5, since 1/k is then 0.5.
constexpr std::string_view kGetAttenuation = R"(float GetAttenuation(float k, float distance, float radius, float exponent)
{
    return -(1.0f / k) * (1.0f - (k + 1.0f) / (1.0f + k * pow(abs(distance / radius), exponent)));
})";

// As the simulator ships them, from GetAttenuation to the end of SpotLighting.
constexpr std::string_view kShippedPointLight = R"(void PointLighting(const float3 vPositionWS,
{{SPECULAR-PARAMETERS}}
    const float3 vNormalWS,
    const float3 vEyeDirWS,
    const PointLight pointLight,
{{OUTPUTS}}
{
    const float3 vToLight = pointLight.vPosition - vPositionWS;
    const float fDistance = length(vToLight);
    const float3 vPointLightDirection = vToLight / fDistance;
    const float fAttenuation = saturate(1.0f - (fDistance * fDistance) / (pointLight.fRange * pointLight.fRange));

    vDiffuse = pointLight.mDiffuse.xyz * (fAttenuation * saturate(dot(vNormalWS, vPointLightDirection)));
{{CLEAR-SPECULAR}})";

// Point-light tail for versions other than 4.3; the 4.3 tail wraps the specular code in a branch
// on fAttenuation.
constexpr std::string_view kShippedPointSpecular42 = R"(#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
    vSpecular = CalculateSpecular(vNormalWS, vEyeDirWS, vPointLightDirection, pointLight.mSpecular.xyz, fSpecularPower, fSpecularIntensity) * fAttenuation;
#endif
}
)";

constexpr std::string_view kShippedPointSpecular43 = R"(    [branch] if (fAttenuation > 0.0f)
    {
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
        vSpecular = CalculateSpecular(vNormalWS, vEyeDirWS, vPointLightDirection, pointLight.mSpecular.xyz, fSpecularPower, fSpecularIntensity) * fAttenuation;
#endif
    }
}
)";

constexpr std::string_view kShippedSpotLight = R"(void SpotLighting(const float3 vPositionWS,
{{SPECULAR-PARAMETERS}}
    const float3 vNormalWS,
    const float3 vEyeDirWS,
    const SpotLight spotLight,
{{OUTPUTS}}
{
    const float3 vToLight = spotLight.vPosition - vPositionWS;
    const float fDistance = length(vToLight);
    const float3 vSpotLightDirection = vToLight / fDistance;
    float fDot;
#if defined(SHD_VERTICAL_NORMAL)
    fDot = vSpotLightDirection.y;
#else
    fDot = saturate(dot(vNormalWS, vSpotLightDirection));
#endif
{{SPOT-POW}}
    const float fCone = smoothstep(spotLight.fCosOuterCone, spotLight.fCosInnerCone, dot(-vSpotLightDirection, spotLight.vDirection));
    const float fAttenuation = fCone * saturate(1.0f - (fDistance * fDistance) / (spotLight.fRange * spotLight.fRange));

    vDiffuse = spotLight.mDiffuse.xyz * (fAttenuation * saturate(dot(vNormalWS, vSpotLightDirection)));
{{CLEAR-SPECULAR}}
    [branch] if (fAttenuation > 0.0f)
    {
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
        vSpecular = CalculateSpecular(vNormalWS, vEyeDirWS, vSpotLightDirection, spotLight.mSpecular.xyz, fSpecularPower, fSpecularIntensity) * fAttenuation;
#endif
    }
})";

// The replacement: squared distances first, and each further term only
// where the light can still reach the pixel.
constexpr std::string_view kFastPointLight = R"(float GetAttenuation2(float k1, float k2, float distance, float radius, float exponent)
{
    return -(1.0f * k2) * (1.0f - (k1 + 1.0f) / (1.0f + k1 * pow(abs(distance / radius), exponent)));
}

void PointLighting(const float3 vPositionWS,
{{SPECULAR-PARAMETERS}}
    const float3 vNormalWS,
    const float3 vEyeDirWS,
    const PointLight pointLight,
{{OUTPUTS}}
{
    vDiffuse = float3(0, 0, 0);
{{CLEAR-SPECULAR}}
    const float3 distVec = pointLight.vPosition - vPositionWS;
    const float dist2 = dot(distVec, distVec);
    const float range2 = pointLight.fRange * pointLight.fRange;
    [branch]
#if defined(SHD_BUMP)
    if (dist2 < range2)
#else
    if ((dist2 < range2) && (dot(vNormalWS, distVec) > 0.0f))
#endif
    {
        const float3 vPointLightDirection = distVec * rsqrt(dist2);
        float fDot;
#if defined(SHD_VERTICAL_NORMAL)
        fDot = vPointLightDirection.y;
#else
        fDot = saturate(dot(vNormalWS, vPointLightDirection));
#endif
        [branch]
        if (fDot > 0.0f)
        {
            const float fAttenuation = GetAttenuation2(2, 0.5, sqrt(abs(dist2)), pointLight.fRange, pointLight.fFalloff);
            vDiffuse = pointLight.mDiffuse.xyz * (fAttenuation * fDot * pointLight.mDiffuse.a);
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
            vSpecular = CalculateSpecular(vNormalWS, vEyeDirWS, vPointLightDirection, pointLight.mSpecular.xyz, fSpecularPower, fSpecularIntensity) * fAttenuation;
#endif
        }
    }
}
)";

// The cone is tested only after the range, facing and attenuation checks pass. fRadial ramps
// linearly from the outer to the inner cone cosine and is squared, so outer 0.8, inner 0.9 and cos
// 0.85 give 0.5 and quarter the attenuation. GetAttenuation2(2, 0.5, ...) is 1 at distance 0 and 0
// at the range.
constexpr std::string_view kFastSpotLight = R"(void SpotLighting(const float3 vPositionWS,
{{SPECULAR-PARAMETERS}}
    const float3 vNormalWS,
    const float3 vEyeDirWS,
    const SpotLight spotLight,
{{OUTPUTS}}
{
    vDiffuse = float3(0, 0, 0);
{{CLEAR-SPECULAR}}
    const float3 distVec = spotLight.vPosition - vPositionWS;
    const float dist2 = dot(distVec, distVec);
    const float range2 = spotLight.fRange * spotLight.fRange;
    [branch]
#if defined(SHD_BUMP)
    if (dist2 < range2)
#else
    if ((dist2 < range2) && (dot(vNormalWS, distVec) > 0.0f))
#endif
    {
        float fAttenuation = GetAttenuation2(2, 0.5, sqrt(abs(dist2)), spotLight.fRange, spotLight.fFalloff);
        [branch]
        if (fAttenuation > 0.0f)
        {
            const float3 vSpotLightDirection = distVec * rsqrt(dist2);
            float fDot;
#if defined(SHD_VERTICAL_NORMAL)
            fDot = vSpotLightDirection.y;
#else
            fDot = saturate(dot(vNormalWS, vSpotLightDirection));
#endif
            [branch]
            if (fDot > 0.0f)
            {
                const float fCosAngle = dot(-vSpotLightDirection, spotLight.vDirection);
                [branch]
                if (fCosAngle > spotLight.fCosOuterCone)
                {
{{SPOT-POW}}
                    const float fRadial = (fCosAngle - spotLight.fCosOuterCone) / (spotLight.fCosInnerCone - spotLight.fCosOuterCone);
                    fAttenuation *= fRadial * fRadial;
                    vDiffuse = spotLight.mDiffuse.xyz * (fAttenuation * fDot * spotLight.mDiffuse.a);
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
                    vSpecular = CalculateSpecular(vNormalWS, vEyeDirWS, vSpotLightDirection, spotLight.mSpecular.xyz, fSpecularPower, fSpecularIntensity) * fAttenuation;
#endif
                }
            }
        }
    }
})";

// Expands the version's parameter list, outputs and specular clearing, and
// the spot-light power line (dropped when there is none).
TLineList Expand(std::string_view text, TP3DVersion p3d, bool shipped,
                 const std::optional<std::string>& power, int powerBlanks) {
  // Only the 4.3 version changes the layout: vSpecular joins the specular parameter block and the
  // outputs keep vDiffuse alone.
  const bool p43 = p3d == TP3DVersion::p3d43_0;
  TLineList out;
  for (auto& line : SplitLines(text)) {
    if (line == kSpecularParameters) {
      out.push_back("#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)");
      out.push_back("    in float fSpecularPower,");
      out.push_back("    in float fSpecularIntensity,");
      if (p43) out.push_back("    out float3 vSpecular,");
      out.push_back("#endif");
    } else if (line == kOutputs) {
      if (p43) {
        out.push_back("    out float3 vDiffuse)");
      } else if (shipped) {
        out.push_back("    out float3 vDiffuse,");
        out.push_back("    out float3 vSpecular)");
      } else {
        out.push_back("    out float3 vDiffuse, out float3 vSpecular)");
      }
    } else if (line == kClearSpecular) {
      // On 4.3 vSpecular is declared only with SHD_DYNAMIC_LIGHTING_SPECULAR, so clearing it is
      // guarded the same way.
      if (p43) out.push_back("#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)");
      out.push_back("    vSpecular = float3(0, 0, 0);");
      if (p43) out.push_back("#endif");
    } else if (line == kSpotPower) {
      // With no power value the placeholder line is dropped; powerBlanks sets its indent, 8 in the
      // shipped text and 20 inside the fast spot function's nested blocks.
      if (power) out.push_back(tweak_lines::Blanks(powerBlanks, "fDot = pow(fDot, " + *power + ");"));
    } else {
      out.push_back(std::move(line));
    }
  }
  return out;
}

void Append(TLineList& to, const TLineList& lines) { to.insert(to.end(), lines.begin(), lines.end()); }

}  // namespace

// Spotlights may be null; Execute then builds both lists without a power line.
TImproveDynamicLightingPerformance::TImproveDynamicLightingPerformance(
    const TDynamicSpotLightsLighting* Spotlights)
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnMarvotOptimize,
                    "MARVOT-MODE_IMPROVE DYN LIGHT PERFORMANCE",
                    "Improve dynamic lighting performance"),
      FSpotlights(Spotlights) {}

std::string TImproveDynamicLightingPerformance::GetDescription() const {
  return "This tweak can improve the performance of dynamic lighting. The result depend heavily "
         "on the scene and the number of active lights. In general, you CAN see an improvement of "
         "3-5 FPS with MSAA (did not test with SSAA)";
}

std::string TImproveDynamicLightingPerformance::GetSubTitle() const {
  return "Basically tries to get the best out of the current implementation";
}

TLineList TImproveDynamicLightingPerformance::ShippedLightFunctions(
    TP3DVersion p3d, const std::optional<std::string>& power) {
  // Builds the text to be replaced: GetAttenuation, a blank line, the point light with its
  // version's specular tail, a blank line and the spot light.
  TLineList lines = SplitLines(kGetAttenuation);
  lines.emplace_back();
  Append(lines, Expand(kShippedPointLight, p3d, true, power, 8));
  Append(lines, SplitLines(p3d == TP3DVersion::p3d43_0 ? kShippedPointSpecular43
                                                       : kShippedPointSpecular42));
  lines.emplace_back();
  Append(lines, Expand(kShippedSpotLight, p3d, true, power, 8));
  return lines;
}

TLineList TImproveDynamicLightingPerformance::FastLightFunctions(
    TP3DVersion p3d, const std::optional<std::string>& power) {
  // Same order as the shipped list; the fast point template already holds GetAttenuation2 and its
  // own specular code, so no version tail is appended.
  TLineList lines = SplitLines(kGetAttenuation);
  lines.emplace_back();
  Append(lines, Expand(kFastPointLight, p3d, false, power, 20));
  lines.emplace_back();
  Append(lines, Expand(kFastSpotLight, p3d, false, power, 20));
  return lines;
}

bool TImproveDynamicLightingPerformance::Execute(TExecutionContext& context) {
  // The same power value feeds both lists, so the shipped and fast spot functions carry the same
  // pow line or none.
  const std::optional<std::string> power = FSpotlights ? FSpotlights->PowerValue(context) : std::nullopt;
  TCustomAdjustmentExecute editor;
  // When the editor reports failure the tile edit is not attempted.
  if (!editor.Execute(context, ShippedLightFunctions(context.P3D, power),
                      FastLightFunctions(context.P3D, power)))
    return false;

  // Multiplications in place of two divisions per pixel; skipped quietly
  // where the tile function looks different.
  TLineList& l = *context.Lines;
  // The three anchors are chained; if any is missing g is -1 and the tile code stays as it is, yet
  // Execute still returns true.
  const int e = FindLine(l, "uint LightTileIndex(float2 vPosition)", 0);
  const int f = e < 0 ? -1 : FindLine(l, "float tileResolution = (float)TILE_RESOLUTION;", e);
  const int g = f < 0 ? -1
                      : FindLine(l,
                                 "uint tileIndex = floor(vPosition.x / tileResolution) + "
                                 "floor(vPosition.y / tileResolution) * xTiles;",
                                 f);
  if (g >= 0) {
    // The reciprocal is taken once so that each coordinate is multiplied: with TILE_RESOLUTION 16
    // and x = 40, 40 * 0.0625 = 2.5 floors to 2, as 40 / 16 does.
    PutLine(l, f, tweak_lines::Tabs(1, "float tileResolution = 1.0 / (float)TILE_RESOLUTION;"));
    PutLine(l, g,
            tweak_lines::Tabs(1, "uint tileIndex = floor(vPosition.x * tileResolution) + "
                                 "floor(vPosition.y * tileResolution) * xTiles;"));
  }
  return true;
}

}  // namespace brelvan
