/*
 * Holds HLSL fragments as string_view constants, which the reflection tweaks copy, fill at their
 * {{...}} placeholders, split into lines and insert at anchors in the simulator's shaders.
 * kBumpMixin and kRefractionNormal are themselves placeholder contents of kMaterial. kMaterial
 * declares the pbr values, pbrNormal and refract_normal with neutral defaults before its SHD_ENV
 * test. The dynamic light lines, GGX arguments and specular, highlights, reflection and refraction
 * all read these, so kMaterial must be inserted ahead of them. Indentation inside each raw string
 * is copied as is and sets how the inserted lines line up.
 */
#pragma once
// HLSL that the reflection tweaks put into the simulator's shaders. The
// per-material values come from Lumvex: the material's environment level
// scale carries the reflectivity R and its precipitation offset the
// glossiness Q, encoded as
//   R = F (scale index k = 0) or -(10 (k - 1) + F), minus 10000 for a PBR
//       material, minus 10000 per smoothing step (at most five);
//   Q = 10 m + G, negated for "invert", its magnitude grown by 10000 per
//       gamma step (at most five).
// Placeholders in {{...}} are filled by the tweaks.
#include <string_view>

namespace brelvan::reflection_hlsl {

// Fog for the reflection map; one function of 15 lines at file scope, in
// GPUTerrain.fx and in General.fx alike.
inline constexpr std::string_view kFogFunction =
    R"(float4 ReflectionMapFog(float fHeight, float4 cColor, float fDistance, float fFogDensity, float3 cFog)
{
    // Thinner with height (halved every 1500 m); lit by the sun, so it darkens at night.
    const float fAltitude = max(cb_Altitude + fHeight, 0.0);
    const float fFogAmount = saturate(exp(-fDistance * fDistance * fFogDensity * exp2(-fAltitude / 1500.0)));
    const float3 cFogLit = cFog * saturate(cb_mSun.mAmbient.xyz + cb_mSun.mDiffuse.xyz);
#if defined(SHD_ADDITIVE)
    cColor.rgb *= fFogAmount;
#elif defined(SHD_MULTIPLICATIVE)
    cColor.rgb = lerp(float3(1.0, 1.0, 1.0), cColor.rgb, fFogAmount);
#else
    cColor.rgb = lerp(cFogLit, cColor.rgb, fFogAmount);
#endif
    return cColor;
})";

// The terrain's fog use: one line on 4.3; 4.0 to 4.2 compile it only for
// fogged variants.
inline constexpr std::string_view kTerrainFogUse43 =
    "        BaseColor = ReflectionMapFog(Input.vPosWS.y, BaseColor, Input.fEyeDistance, cb_mFogDensity, "
    "cb_mFogColor.xyz);";
// ReflectionMapFog must stand earlier in the file than this call, and the distance is copied to a
// local first. Worked numbers for that function: at a combined altitude of 1500 m the density is
// halved by exp2(-1). With distance 1000 and density 1e-6, the fog amount is exp(-1e6 * 1e-6 *
// 0.5) = exp(-0.5), so about 0.61 of the original colour is kept.
inline constexpr std::string_view kTerrainFogUse = R"(        #if !defined(SHD_NO_FOG)
        const float fReflectionFogDistance = Input.fEyeDistance;
        BaseColor = ReflectionMapFog(Input.vPosWS.y, BaseColor, fReflectionFogDistance, cb_mFogDensity, cb_mFogColor.xyz);
        #endif)";

// General.fx, end of the cube-map pixel shader: fog by object kind.
inline constexpr std::string_view kGeneralFinalColour = R"(    #if !defined(SHD_NO_FOG)
    {
        // The sky (object types below 3) carries its own fog.
        const bool bReflectionFog = cb_mObjectType >= (uint)3;
        const float fReflectionDistance = In.cAdditionalParameter;
    #if defined(SHD_PRELIT)
        // Pre-lit objects glow at night: their fog follows the sun's light.
        const float3 cReflectionFog = cb_mFogColor.xyz * saturate(cb_mSun.mAmbient.xyz + cb_mSun.mDiffuse.xyz + 0.1);
    #else
        const float3 cReflectionFog = cb_mFogColor.xyz;
    #endif
        if (bReflectionFog)
        {
            cColor = ReflectionMapFog(In.vPositionWS.y, cColor, fReflectionDistance, cb_mFogDensity, cReflectionFog);
        }
    #if defined(SHD_ADDITIVE) || defined(SHD_MULTIPLICATIVE)
        // Blended layers must not add light above the altitude of the camera's haze.
        cColor.rgb *= saturate(1.0 - (cb_Altitude * 0.00001));
    #endif
    }
    #endif)";

// Main material snippet: decodes the material values. Everything the later
// edits use is declared outside the SHD_ENV test, so every variant compiles.
inline constexpr std::string_view kMaterial = R"(        // Per-material reflection set-up (values encoded by Lumvex).
        float pbrReflectivity = 0.0;
        float pbrReflectionScale = 0.0;
        float pbrRoughness = 1.0;
        float pbrMetal = 0.0;
        bool pbrActive = false;
        float3 pbrNormal = vNormalWS;
        float3 refract_normal = vNormalWS;
#if defined(SHD_ENV)
        {
            float4 pbrSpecularMap = float4(0.0, 0.0, 0.0, 0.0);
#if defined(SHD_SPECULARMAP) || defined(SHD_BLENDENVBYSPECULARMAPALPHA)
            pbrSpecularMap = cSpecularMap;
#endif
            // "Available specular alpha" follows the simulator's own environment blend.
#if defined(SHD_BLENDENVBYINVBASEALPHA)
            const float pbrAvailableAlpha = 1.0 - cBase.a;
#elif defined(SHD_BLENDENVBYSPECULARMAPALPHA) || defined(SHD_SPECULARMAP)
            const float pbrAvailableAlpha = pbrSpecularMap.a;
#else
            const float pbrAvailableAlpha = cb_cSpecular.a;
#endif
            // Reflectivity: smoothing steps below -20000, the PBR step below -10000.
            float pbrR = cb_fEnvironmentLevelScale;
            int pbrSmoothing = 0;
            [unroll] for (int pbrStep = 0; pbrStep < 5; ++pbrStep)
            {
                if (pbrR < -20000.0)
                {
                    pbrR += 10000.0;
                    ++pbrSmoothing;
                }
            }
            if (pbrR < -10000.0)
            {
                pbrR += 10000.0;
                pbrMetal = 1.0;
            }
            const int pbrScaleIndex = (pbrR >= 0.0) ? 0 : (int)clamp(trunc(-pbrR / 10.0) + 1.0, 1.0, 12.0);
            const float pbrScaleFactor = (pbrR >= 0.0) ? pbrR : (-pbrR - 10.0 * (pbrScaleIndex - 1));

            // Glossiness: the sign inverts, gamma steps below -10000 of -|Q|.
#if defined(SHD_PRECIP_OFFSET)
            // The simulator's own precipitation offset is no encoded glossiness.
            const float pbrQ = 0.0;
#else
            const float pbrQ = cb_fMaterialPrecipOffset;
#endif
            float pbrA = -abs(pbrQ);
            int pbrGammaIndex = 0;
            [unroll] for (int pbrGammaStep = 0; pbrGammaStep < 5; ++pbrGammaStep)
            {
                if (pbrA < -10000.0)
                {
                    pbrA += 10000.0;
                    ++pbrGammaIndex;
                }
            }
            const int pbrModeIndex = (int)clamp(trunc(-pbrA / 10.0), 0.0, 12.0);
            const float pbrModeFactor = -pbrA - 10.0 * pbrModeIndex;

            // The sources of the scale list; the mode list names them in another order.
            const float pbrSource[13] = {
                pbrAvailableAlpha, 1.0,
                1.0 - cb_cSpecular.a, pbrSpecularMap.a, 1.0 - pbrSpecularMap.a,
                cBase.a, 1.0 - cBase.a,
                cb_cSpecular.r, 1.0 - cb_cSpecular.r,
                pbrSpecularMap.r, 1.0 - pbrSpecularMap.r,
                cBase.r, 1.0 - cBase.r };
            const int pbrModeSource[13] = { 0, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11, 12 };
            pbrReflectionScale = max(pbrScaleFactor * pbrSource[pbrScaleIndex], 0.0);
            pbrReflectivity = saturate(pbrReflectionScale);

            const float pbrGlossFactor = (pbrModeIndex == 0) ? (1.0 - pbrModeFactor) : pbrModeFactor;
            float pbrGloss = saturate(pbrGlossFactor * pbrSource[pbrModeSource[pbrModeIndex]]);
            if (pbrQ < 0.0) pbrGloss = 1.0 - pbrGloss;
            const float pbrGammas[6] = { 1.0, 1.4, 1.8, 0.6, 0.2, 0.05 };
            pbrGloss = pow(max(pbrGloss, 0.0001), pbrGammas[pbrGammaIndex]);
            pbrRoughness = saturate(1.0 - pbrGloss);
{{MARVOT-MIXIN-BUMP-SPECULAR}}
            // Smoothing squeezes the roughness into a range.
            const float2 pbrRanges[6] = { float2(0.0, 1.0), float2(0.12, 0.6), float2(0.12, 0.3),
                                          float2(0.20, 0.6), float2(0.20, 0.8), float2(0.20, 0.3) };
            pbrRoughness = lerp(pbrRanges[pbrSmoothing].x, pbrRanges[pbrSmoothing].y, pbrRoughness);

            // Wet surfaces reflect more and sharper.
            const float pbrWet = saturate(cb_fPrecipitationLevel * {{IndirectSpecularPrecipScale}});
            pbrRoughness = lerp(pbrRoughness, pbrRoughness * 0.4, pbrWet);
            pbrReflectivity = lerp(pbrReflectivity, max(pbrReflectivity, 0.25), pbrWet);

            // The aircraft and the sim objects of types 14 to 17 take part; trees and
            // other transformed scenery parts keep the simulator's reflection.
            pbrActive = (cb_mObjectType == (uint)19) || ((cb_mObjectType >= (uint)14) && (cb_mObjectType <= (uint)17));
#if defined(SHD_AUTOGEN_TREE) || defined(SHD_IR_ACTIVE)
            pbrActive = false;
#endif
#if defined(SHD_RENDERABLE_TRANSFORM)
            pbrActive = pbrActive && (cb_mObjectType == (uint)19);
#endif
#if defined(SHD_PRECIP_BLEND)
{{MARVOT-ADDIN-REFRACTION-NORMAL}}
#endif
        }
#endif)";

// Rougher reflections where the bump map tilts the surface.
inline constexpr std::string_view kBumpMixin = R"(#if defined(SHD_BUMP)
            {
                // A tilted texel of the bump map scatters the light it reflects.
                const float3 pbrBump = txBump.Sample(samBump, In.TexBump.xy).xyz * 2.0 - 1.0;
                const float pbrTilt = saturate(1.0 - abs(normalize(pbrBump).z));
                pbrRoughness = saturate(pbrRoughness + pbrTilt * 0.5 * (1.0 - pbrRoughness));
            }
#else
            // Without a bump map the roughness stays as encoded.
            pbrRoughness = saturate(pbrRoughness);
#endif)";

// Droplet normal for the windshield refraction: the mask's alpha is read as a
// height and its screen-space slope tilts the normal (surface gradient).
inline constexpr std::string_view kRefractionNormal = R"(#if defined(SHD_BASE)
            if (cb_mObjectType == (uint)19)
            {
#if defined(SHD_DETAIL) && defined(SHD_DETAIL_ALPHA_AS_BLEND_MASK)
                const float rnHeight = txDetail.Sample(samWrap, In.TexDetail.xy).a;
#else
                const float rnHeight = txBase.Sample(samWrap, In.TexBase.xy).a;
#endif
                const float3 rnDPdx = ddx(In.vPositionWS);
                const float3 rnDPdy = ddy(In.vPositionWS);
                const float rnDHdx = ddx(rnHeight) * 0.05;
                const float rnDHdy = ddy(rnHeight) * 0.05;
                const float3 rnR1 = cross(rnDPdy, vNormalWS);
                const float3 rnR2 = cross(vNormalWS, rnDPdx);
                const float rnDet = dot(rnDPdx, rnR1);
                const float3 rnGradient = sign(rnDet) * (rnDHdx * rnR1 + rnDHdy * rnR2);
                // A degenerate pixel footprint keeps the plain normal.
                if (abs(rnDet) > 1e-12)
                {
                    refract_normal = normalize(abs(rnDet) * vNormalWS - rnGradient);
                }
#if defined(SHD_BUMP)
                // The glass's own bump map adds its distortion.
                refract_normal = normalize(refract_normal + (pbrNormal - vNormalWS));
#endif
            }
            else
            {
                refract_normal = vNormalWS;
            }
#else
            refract_normal = vNormalWS;
#endif)";

// Dynamic lights on sim objects of types 14 to 17 (without GGX).
inline constexpr std::string_view kDynamicLightLines =
    R"(                    vDynamicLightingNormal = pbrNormal;
                    specularColor = lerp(specularColor, specularColor * cBase.rgb, pbrMetal) * (0.25 + pbrReflectivity);
                    specularPower = 2.0 / max(pbrRoughness * pbrRoughness * pbrRoughness * pbrRoughness, 0.001) - 2.0;
                    specularPower = clamp(specularPower, 1.0, 2048.0);)";

// Normal, reflectivity and roughness of the extended DynamicLighting call.
inline constexpr std::string_view kGGXArguments = R"(                pbrNormal,
                pbrReflectivity,
                pbrRoughness,)";

// Aircraft diffuse light: indirect light from the reflection map, direct
// light from sun and moon.
inline constexpr std::string_view kIndirectDiffuse =
    R"(            const float3 colorDiffuseSun = cb_mSun.mDiffuse.xyz;
            const float3 colorAmbientSun = cb_mSun.mAmbient.xyz;
            const float3 colorDiffuseMoon = cb_mMoon.mDiffuse.xyz;
            const float3 colorAmbientMoon = cb_mMoon.mAmbient.xyz;
            const float idSunAngle = saturate(dot(vNormalWS, normalize(cb_mSun.mDirection)));
            const float idMoonAngle = saturate(dot(vNormalWS, normalize(cb_mMoon.mDirection)));
            // The blurred map along the normal, and its average over the upper sky.
            const float idMipmap = {{DiffuseMipmapLevel}};
            const float3 idAlongNormal = txEnvironment.SampleLevel(samWrap, vNormalWS, idMipmap).xyz;
            const float3 idSky = txEnvironment.SampleLevel(samWrap, float3(0.0, 1.0, 0.0), idMipmap + 2.0).xyz;
            float3 idIndirect = lerp(idSky, idAlongNormal, saturate({{DiffuseNormalStrength}}));
            idIndirect = lerp(idIndirect, colorAmbientSun + colorAmbientMoon, saturate({{DiffuseDaylightConstantFactor}}));
            idIndirect *= {{DiffuseAmbientOcclusion}};
            const float3 idSun = colorDiffuseSun * {{DiffuseSunFactor}} * idSunAngle;
            const float3 idMoon = colorDiffuseMoon * {{DiffuseMoonFactor}} * idMoonAngle;
            directionalDiffuse = saturate(idIndirect + shadowContrib * (idSun + idMoon));
            // The moon light alone never brightens the aircraft above its ambient level.
            directionalDiffuse = max(directionalDiffuse, colorAmbientMoon);
            directionalDiffuse = min(directionalDiffuse, float3(1.0, 1.0, 1.0));)";

// Sun and moon specular with GGX.
inline constexpr std::string_view kGGXSpecular =
    R"(                cSpecularSun = cb_mSun.mDiffuse.xyz * lerp(float3(1.0, 1.0, 1.0), cBase.rgb, pbrMetal) * T_GGX(pbrNormal, vEyeDirWS, normalize(cb_mSun.mDirection), pbrRoughness, max(pbrReflectivity, 0.04));
                cSpecularMoon = cb_mMoon.mDiffuse.xyz * lerp(float3(1.0, 1.0, 1.0), cBase.rgb, pbrMetal) * T_GGX(pbrNormal, vEyeDirWS, normalize(cb_mMoon.mDirection), pbrRoughness, max(pbrReflectivity, 0.04));)";

// Highlights of bright spots of the reflection map (lamps, the sun's glare).
inline constexpr std::string_view kIndirectSpecular = R"(#if defined(SHD_ENV)
                if (pbrActive)
                {
                    const float3 ishDirection = reflect(-vEyeDirWS, pbrNormal);
                    const float ishMipmap = pbrRoughness * 6.0;
                    const float3 ishSharp = txEnvironment.SampleLevel(samClamp, ishDirection, ishMipmap).xyz;
                    const float3 ishBlurred = txEnvironment.SampleLevel(samClamp, ishDirection, ishMipmap + 2.0).xyz;
                    // What stands out of its surroundings is a light source.
                    const float3 ishPeak = max(ishSharp - ishBlurred * 1.5, 0.0);
                    // Lamps stand out more against the night sky.
                    const float ishNight = lerp(0.5, 1.5, cb_mDayNightInterpolant);
                    const float ishNdotV = saturate(dot(pbrNormal, vEyeDirWS));
                    const float ishFresnel = pbrReflectivity + (1.0 - pbrReflectivity) * pow(1.0 - ishNdotV, 5.0);
                    finalDirectSpecular += ishPeak * ishNight * ishFresnel * (1.0 - pbrRoughness);
                }
#endif)";

// Step 11 inserts this as the test of the new reflection branch, so only object type 19 with
// pbrActive set takes it; outside SHD_ENV, pbrActive keeps its false default. Decode example from
// kMaterial: a scale of -10025.5 is below -10000, so 10000 is added and pbrMetal becomes 1,
// leaving -25.5. The index is trunc(2.55) + 1 = 3 and the factor 25.5 - 20 = 5.5, so
// pbrReflectionScale is 5.5 times pbrSpecularMap.a. A gloss value of 25.5 likewise gives mode 2
// and factor 5.5, and pbrModeSource maps mode 2 to that same source.
inline constexpr std::string_view kReflectionCondition =
    "            if (pbrActive && (cb_mObjectType == (uint)19))";

// The aircraft's reflection: roughness picks the mipmap, Schlick's fresnel
// the strength, metals tint it with their base colour.
inline constexpr std::string_view kReflection =
    R"(                const float3 rbDirection = reflect(-vEyeDirWS, pbrNormal);
                float3 rbColor = txEnvironment.SampleLevel(samClamp, rbDirection, pbrRoughness * 8.0).xyz;
                // At night the map holds little more than the moonlit sky and lights.
                const float3 rbNightLimit = cb_mMoon.mDiffuse.xyz + cb_mMoon.mAmbient.xyz + 0.05;
                rbColor = lerp(rbColor, min(rbColor, rbNightLimit), cb_mDayNightInterpolant * 0.5);
                const float rbNdotV = saturate(dot(pbrNormal, vEyeDirWS));
                const float rbFresnel = pbrReflectivity + (1.0 - pbrReflectivity) * pow(1.0 - rbNdotV, 5.0) * (1.0 - pbrRoughness);
#if defined(SHD_BASE)
                const float3 rbTint = lerp(float3(1.0, 1.0, 1.0), cBase.rgb, pbrMetal);
#else
                const float3 rbTint = float3(1.0, 1.0, 1.0);
#endif
                const float rbAmount = saturate(rbFresnel * max(pbrReflectionScale, pbrReflectivity));
                cColor.rgb = lerp(cColor.rgb, rbColor * rbTint, rbAmount);
                cColor.a = max(cColor.a, rbAmount);)";

// Refraction through water droplets (fixed text).
inline constexpr std::string_view kRefraction = R"(                #if defined(SHD_BASE) && defined(SHD_PRECIP_BLEND)
                if (cb_mObjectType == 19) {
                    #if defined(SHD_DETAIL) && defined(SHD_DETAIL_ALPHA_AS_BLEND_MASK)
                    float4 RF_STC1 = cDetail;
                    #else
                    float4 RF_STC1 = cBase;
                    #endif
                    float3 RF_DIR = refract(-vEyeDirWS, refract_normal, 0.7);
                    float3 RF_CLR = txEnvironment.SampleLevel(samClamp, RF_DIR, 2.5).xyz;
                    float RF_ALP = saturate(smoothstep(0.01, 0.03, RF_STC1.a));
                    cColor.xyz = lerp(cColor.xyz, RF_CLR, RF_ALP);
                    #if defined(SHD_DETAIL) && defined(SHD_DETAIL_ALPHA_AS_BLEND_MASK)
                    cDetail.a = saturate(smoothstep(0.01, {{WaterDropsUpperOpacityThreshold}}, RF_STC1.a));
                    cColor.a = saturate(smoothstep(0.01, 0.3, cColor.a));
                    detailBlendWeight = saturate(smoothstep(0.0, 0.5, detailBlendWeight));
                    #else
                    cColor.a  = saturate(smoothstep(0.01, {{WaterDropsUpperOpacityThreshold}}, RF_STC1.a));
                    #endif
                }
                #endif)";

}  // namespace brelvan::reflection_hlsl
