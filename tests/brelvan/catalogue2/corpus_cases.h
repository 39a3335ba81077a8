/*
 * Lists the preset cases that the corpus test applies to each version folder of the shader corpus.
 * Each case carries preset text in INI form, which the corpus test parses into a tweak list, and
 * its name heads the case's block in the golden diff. A non-empty tweak name makes the removal
 * test take that tweak's manifest anchors out one at a time; checksFirst then also requires the
 * failing run to leave the file exactly as a run without that tweak does. Effect parameters are
 * passed as hex text in a Params key, built by ParamsHex.
 */
#pragma once
// The preset cases of the corpus test: each tweak with its defaults and with
// other values, the effects in a chosen order, and the tweaks that read
// another tweak's state.
#include <string>
#include <vector>

namespace brelvan::test {

// One preset case; cases with an empty tweak take part only in the golden-edit test.
struct Catalogue2Case {
  // Serves as the trace label and as the "### " heading in the golden text, so renaming a case
  // changes that golden.
  std::string name;
  // Several sections may follow each other in one string, as in the chained light cases, so one
  // case can switch on tweaks that depend on each other.
  std::string ini;          // preset sections
  std::string tweak;        // class whose manifest anchors the case removes; empty: none
  bool checksFirst = false; // the tweak finds every anchor before its first edit
};

// A parameter block of an effect: name=value lines, hex-coded as presets keep them.
inline std::string ParamsHex(const std::string& lines) {
  // Indexed only by a 4-bit value, so every index produced below falls within 0..15.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Taking each byte as unsigned char keeps bytes above 0x7F from becoming negative, so c >> 4
  // stays within 0..15.
  for (const unsigned char c : lines) {
    // High nibble first: 'D' (0x44) gives "44" and the "\r\n" line end gives "0D0A". Each byte
    // becomes exactly two characters, so the output is twice as long as the input.
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  // Empty input gives an empty string.
  return hex;
}

// Builds a fresh list on each call, and both corpus tests walk it in this order for every version
// class. Most cases that only switch a section on name a tweak with checksFirst set, while most
// cases that set values leave the tweak empty.
inline std::vector<Catalogue2Case> Catalogue2Cases() {
  // Prefixed to both image based lighting cases, so the aircraft lighting section is active
  // alongside them.
  const std::string aircraft = "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\n";
  // The two chained "faster dynamic lights" cases differ. In the first the spot-light section is
  // active with AnglePower 0.5, and the case names the performance tweak without checksFirst. In
  // the second that section is inactive with AnglePower 2, and no tweak is named. "effects by
  // index" sets Index 3, 2 and 7 on three effects and names no tweak.
  return {
      // Custom post-processing effects; a section without "Params" applies the defaults.
      {"dpx defaults", "[POSTPROCESS_SHADER DPX]\nIsActive=1\n", "TDPXPostProcessing", true},
      {"dpx", "[POSTPROCESS_SHADER DPX]\nIsActive=1\nIndex=1\nParams=" +
                  ParamsHex("DayNightUse=1\r\nRed=7.5\r\nBlueC=0.3\r\nBlend=0.35\r\n") + "\n",
       "", false},
      {"tonemap defaults", "[POSTPROCESS_SHADER Tonemap]\nIsActive=1\n", "TToneMapProcessing", true},
      {"tonemap", "[POSTPROCESS_SHADER Tonemap]\nIsActive=1\nParams=" +
                      ParamsHex("DayNightUse=2\r\nGamma=1.1\r\nExposure=0.2\r\nFogColorZ=2.0\r\n") + "\n",
       "", false},
      {"lift gamma gain defaults", "[POSTPROCESS_SHADER LiftGammaGain]\nIsActive=1\n", "TLiftGammaGain", true},
      {"lift gamma gain", "[POSTPROCESS_SHADER LiftGammaGain]\nIsActive=1\nParams=" +
                              ParamsHex("DayNightUse=4\r\nRGB_LiftX=0.9\r\nRGB_GammaY=1.2\r\nRGB_GainZ=1.1\r\n") +
                              "\n",
       "", false},
      {"vibrance defaults", "[POSTPROCESS_SHADER Vibrance]\nIsActive=1\n", "TVibrance", true},
      {"vibrance", "[POSTPROCESS_SHADER Vibrance]\nIsActive=1\nParams=" +
                       ParamsHex("DayNightUse=5\r\nVibrance=0.35\r\nVibrance_RGB_balanceZ=0.8\r\n") + "\n",
       "", false},
      {"sepia defaults", "[POSTPROCESS_SHADER Sepia]\nIsActive=1\n", "TSepia", true},
      {"sepia at dawn and dusk", "[POSTPROCESS_SHADER Sepia]\nIsActive=1\nParams=" +
                                     ParamsHex("DayNightUse=3\r\nSepiaPower=0.3\r\n") + "\n",
       "", false},
      {"technicolor defaults", "[POSTPROCESS_SHADER Technicolor]\nIsActive=1\n", "TTechniColor", true},
      {"technicolor", "[POSTPROCESS_SHADER Technicolor]\nIsActive=1\nParams=" +
                          ParamsHex("DayNightUse=0\r\nTechniAmount=0.5\r\nredNegativeAmount=0.9\r\n") + "\n",
       "", false},
      {"effects by index", "[POSTPROCESS_SHADER Tonemap]\nIsActive=1\nIndex=3\n"
                           "[POSTPROCESS_SHADER Sepia]\nIsActive=1\nIndex=2\n"
                           "[POSTPROCESS_SHADER Vibrance]\nIsActive=1\nIndex=7\n",
       "", false},
      // Marvot-Mode light, bloom, particle, texture and shadow tweaks
      {"autogen light size defaults", "[MARVOT-MODE_AUTOGEN DISTANCE SIZE]\nIsActive=1\n",
       "TAutogenLightDistanceSize", true},
      {"autogen light size", "[MARVOT-MODE_AUTOGEN DISTANCE SIZE]\nIsActive=1\nFactor=0.004\nFactorX=1.5\n", "",
       false},
      {"autogen light power defaults", "[MARVOT-MODE_AUTOGEN POWER SMOOTHING]\nIsActive=1\n",
       "TAutogenLightPowerSmoothing", true},
      {"autogen light power",
       "[MARVOT-MODE_AUTOGEN POWER SMOOTHING]\nIsActive=1\nBasePowerFactor=0.8\nMaxLightDistance=60000\n"
       "FullPowerDistance=2000\nDistanceCurvePower=2.0\nSaturation=0.9\nPowerLimit=0.2\n",
       "", false},
      {"adaptive bloom defaults", "[MARVOT-MODE_ADAPTIVE BLOOM]\nIsActive=1\n", "TAdaptiveBloom", true},
      {"adaptive bloom", "[MARVOT-MODE_ADAPTIVE BLOOM]\nIsActive=1\nPower=2.5\n", "", false},
      {"terrain lighting defaults", "[MARVOT-MODE_ALTERNATE TERRAIN LIGHTING]\nIsActive=1\n",
       "TAlternateTerrainLighting", true},
      {"terrain lighting", "[MARVOT-MODE_ALTERNATE TERRAIN LIGHTING]\nIsActive=1\nLightPower=0.4\n", "", false},
      {"particle size defaults", "[MARVOT-MODE_INCREASE PARTICLE SIZE WITH DIST]\nIsActive=1\n",
       "TIncreaseParticleSizeWithDistance", true},
      {"particle size", "[MARVOT-MODE_INCREASE PARTICLE SIZE WITH DIST]\nIsActive=1\nFactor=1.3\n", "", false},
      {"spot lights", "[MARVOT-MODE_DYNAMIC SPOT LIGHTS LIGHTING]\nIsActive=1\nAnglePower=0.5\n",
       "TDynamicSpotLightsLighting", true},
      {"faster dynamic lights", "[MARVOT-MODE_IMPROVE DYN LIGHT PERFORMANCE]\nIsActive=1\n",
       "TImproveDynamicLightingPerformance", true},
      {"faster dynamic lights with spot power",
       "[MARVOT-MODE_DYNAMIC SPOT LIGHTS LIGHTING]\nIsActive=1\nAnglePower=0.5\n"
       "[MARVOT-MODE_IMPROVE DYN LIGHT PERFORMANCE]\nIsActive=1\n",
       "TImproveDynamicLightingPerformance", false},
      {"faster dynamic lights, spot power inactive",
       "[MARVOT-MODE_DYNAMIC SPOT LIGHTS LIGHTING]\nIsActive=0\nAnglePower=2\n"
       "[MARVOT-MODE_IMPROVE DYN LIGHT PERFORMANCE]\nIsActive=1\n",
       "", false},
      {"texture lookups", "[MARVOT-MODE_ADD MULTIPLE TEXTURE LOOKUPS]\nIsActive=1\n", "TAddMultipleTextureLookups",
       true},
      {"soft shadows", "[MARVOT-MODE_SOFTEN SOLID SHADOWS]\nIsActive=1\n", "TSoftenSolidShadowRendering", true},
      // Scattering and image based aircraft lighting
      {"atmosphere scattering defaults", "[MARVOT-MODE_ADVANCED ATMOSPHERE SCATTERING]\nIsActive=1\n",
       "TAdvancedAtmosphereScattering", true},
      {"atmosphere scattering with shadow samples",
       "[MARVOT-MODE_ADVANCED ATMOSPHERE SCATTERING]\nIsActive=1\nPlanetRadius=6360e3\nAtmosphereHeight=80000.0\n"
       "AbsorptionFactorBlue=3.0e-5\nAbsorptionScaleGamma=2.0\nInScatteringFactorDiffuse=0.6\n"
       "InScatteringStartFullDist=15000.0\nTerrainOutputContrast=1.1\nShadowsInflunceScattering=1\n",
       "", false},
      {"atmosphere scattering with soft shadows",
       "[MARVOT-MODE_SOFTEN SOLID SHADOWS]\nIsActive=1\n"
       "[MARVOT-MODE_ADVANCED ATMOSPHERE SCATTERING]\nIsActive=1\nShadowsInflunceScattering=1.0\n",
       "", false},
      {"fog scattering defaults", "[MARVOT-MODE_ADVANCED FOG SCATTERING]\nIsActive=1\n", "TAdvancedFogScattering",
       true},
      {"fog scattering",
       "[MARVOT-MODE_ADVANCED FOG SCATTERING]\nIsActive=1\nScatteringHeightPower=2.0\nScatteringDistanceBlue=70000\n"
       "ScatteringPowerRed=0.5\nInScatteringSky=0.08\nInScatteringSun=0.1\n",
       "", false},
      {"image based lighting defaults",
       aircraft + "[MARVOT-MODE_FAST APPROXIMATION IMAGE BASED AIRCRAFT LIGHTING]\nIsActive=1\n",
       "TImagesBasedAircraftLighting", true},
      {"image based lighting",
       aircraft + "[MARVOT-MODE_FAST APPROXIMATION IMAGE BASED AIRCRAFT LIGHTING]\nIsActive=1\n"
                  "DaylightAmbientIntensity=0.3\nDaylightDiffuseIntensity=0.25\nNightIntensity=0.1\n",
       "", false},
      // Shadow, cloud, specular and precipitation tweaks
      {"general shadow receive", "[MARVOT-MODE_IMPROVE GENERAL SHADOW RECEIVE]\nIsActive=1\n",
       "TOptimizeGeneralShadowReceive", true},
      {"terrain shadow receive", "[MARVOT-MODE_IMPROVE TERRAIN SHADOW RECEIVE]\nIsActive=1\n",
       "TOptimizeTerrainShadowReceive", true},
      {"cloud matrix", "[MARVOT-MODE_OPTIMIZE CLOUD MATRIX CALCULATION]\nIsActive=1\n",
       "TOptimizeCloudMatrixCalculation", true},
      {"cloud shadow receive", "[MARVOT_MODE_CHANGE CLOUD SHADOW RECEIVE CALCULATION]\nIsActive=1\n",
       "TChangeCloudShadowReceiveCalculation", true},
      {"cloud shadow build", "[MARVOT_MODE_CHANGE CLOUD SHADOW BUILD CALCULATION]\nIsActive=1\n",
       "TChangeCloudShadowCalcCalculation", true},
      {"conditional dynamic lighting", "[MARVOT_MODE_ADD CONDITIONAL DYNAMIC LIGHTING]\nIsActive=1\n",
       "TAddConditionalDynamicLighting", true},
      {"alternate specular", "[MARVOT_MODE_ALTERNATE SPECULAR LIGHTING]\nIsActive=1\n", "TAlternateSpecularLighting",
       true},
      {"per pixel cloud fog", "[MARVOT_MODE_PER PIXEL CLOUD FOG]\nIsActive=1\n", "TCloudPerPixelFogDensity", true},
      {"precipitation opacity defaults", "[MARVOT_MODE_PRECIPITATION OPACITY]\nIsActive=1\n", "TPrecipitationOpacity",
       true},
      {"precipitation opacity", "[MARVOT_MODE_PRECIPITATION OPACITY]\nIsActive=1\nOpacityRain=0.5\nOpacitySnow=0.8\n",
       "", false},
  };
}

}  // namespace brelvan::test
