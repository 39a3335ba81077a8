/*
 * Holds the table behind the catalogue1 corpus tests; nothing here runs a tweak. The tests parse
 * each case's preset text with IniDocument::Parse and apply it to every P3D version's shader
 * corpus. The golden test writes one "### name" section per case, in the order CorpusCases returns
 * them, so reordering or renaming a case changes the golden file. The removal test reads the tweak
 * and checksFirst fields only for cases that name a tweak. It also requires every tweak in the
 * catalogue1 manifest to be named by at least one case.
 */
#pragma once
// The preset cases the corpus tests apply: every tweak with its defaults and
// with other values, and the tweaks that meet on the same lines together.
#include <string>
#include <vector>

namespace brelvan::test {

// One preset to apply. Each case must edit at least one shader file compared with the empty
// preset, or the golden test reports that it changes nothing. A "defaults" case is therefore only
// valid while the defaults still produce an edit.
struct CorpusCase {
  // Label used in SCOPED_TRACE messages and as the section header in the golden diff. Two cases
  // with the same name would give golden sections that cannot be told apart.
  std::string name;
  // One or more sections, each with IsActive=1, written back to back in one string. Combined cases
  // list several sections so that tweaks editing the same lines run in one apply. Cases named "...
  // defaults" carry only IsActive=1, so the tweak runs with whatever values its Load gives when
  // the other keys are absent.
  std::string ini;          // preset sections
  // Key into the map from test::ManifestByTweak, which the removal test asserts exists, so it must
  // match the manifest exactly, including a combined key joined by a slash. The tweak actually
  // damaged is the last active grouped tweak the loaded list yields. That tweak's file must be the
  // file of the first anchor that matches the version.
  std::string tweak;        // class whose manifest anchors this case removes; empty: none
  // When true, the removal test also requires the damaged file after the failing run to equal that
  // file after an empty-preset run, so the tweak may not leave partial edits behind. When false,
  // only the reported failure is checked.
  bool checksFirst = false; // the tweak finds every anchor before its first edit
};

// Builds a new vector on each call. Within each version the golden output follows this order, so
// new cases change the golden where they are inserted.
inline std::vector<CorpusCase> CorpusCases() {
  // Grouped by catalogue area. A tweak's defaults case comes before its case with values, and
  // cases that join several sections follow the single-section cases they combine.
  return {
      // HDR & post-processing
      {"luminance adaption", "[HDR & POST-PROCESSING_HDRADAPTATION]\nIsActive=1\n", "TDisableHDRLuminanceAdaption", true},
      {"scene tone defaults", "[HDR & POST-PROCESSING_HDRTONE]\nIsActive=1\n", "", false},
      {"scene tone", "[HDR & POST-PROCESSING_HDRTONE]\nIsActive=1\nRed=1.10\nGreen=0.95\nBlue=0.90\n",
       "TSceneToneAdjustments", true},
      {"alternate tonemap defaults", "[HDR & POST-PROCESSING_HDRTONEMAP]\nIsActive=1\n", "", false},
      {"alternate tonemap uncharted", "[HDR & POST-PROCESSING_HDRTONEMAP]\nIsActive=1\nUncharted2Tonemap=1\n",
       "TAlternateToneMap", false},
      {"contrast defaults", "[HDR & POST-PROCESSING_HDRCONTRAST]\nIsActive=1\n", "", false},
      {"contrast", "[HDR & POST-PROCESSING_HDRCONTRAST]\nIsActive=1\nCoeff=0.8\n", "TContrastTuning", true},
      // Water
      {"water saturation defaults", "[WATER_WATER_SATURATION]\nIsActive=1\n", "", false},
      {"water saturation", "[WATER_WATER_SATURATION]\nIsActive=1\nSaturateRatio=1.25\n", "TWaterSaturation", true},
      {"wave speed defaults", "[WATER_WAVESPEED]\nIsActive=1\n", "", false},
      {"wave speed", "[WATER_WAVESPEED]\nIsActive=1\nSpeedRatio=0.5\n", "TWaveSpeed", true},
      {"wave size defaults", "[WATER_WAVESIZE]\nIsActive=1\n", "", false},
      {"wave size", "[WATER_WAVESIZE]\nIsActive=1\nSizeRatio=2.0\nSmoothRatio=0.8\n", "TWaveSize", true},
      {"water surface defaults", "[WATER_WATERSURFACE]\nIsActive=1\n", "", false},
      {"water surface",
       "[WATER_WATERSURFACE]\nIsActive=1\nReflectionCoeff=0.55\nRefractionCoeff=0.25\nGranularityCoeff=2.00\n"
       "SpecularBlend=0.8\nFresnelAngle=5.0\n",
       "TWaterSurfaceTuning", true},
      {"fsx reflections", "[WATER_FSXREFLECTION]\nIsActive=1\n", "TFSXStyleReflections", true},
      // Atmosphere & fog
      {"sky saturation defaults", "[ATMOSPHERE & FOG_SKY_SATURATION]\nIsActive=1\n", "", false},
      {"sky saturation", "[ATMOSPHERE & FOG_SKY_SATURATION]\nIsActive=1\nSaturateRatio=1.3\n", "TSkySaturation", true},
      {"sky fog defaults", "[ATMOSPHERE & FOG_SKY_FOG_TUNING]\nIsActive=1\n", "", false},
      {"sky fog", "[ATMOSPHERE & FOG_SKY_FOG_TUNING]\nIsActive=1\nFogFactor=0.6\n", "TSkyFogTuning", true},
      {"rayleigh defaults", "[ATMOSPHERE & FOG_RAYLEIGH_SCATTERING]\nIsActive=1\n", "", false},
      {"rayleigh",
       "[ATMOSPHERE & FOG_RAYLEIGH_SCATTERING]\nIsActive=1\nDensityCorrection=0\nExcludeClouds=1\nPower=3.0\n"
       "Density=0.0000000300\nGreen=0.080\nBlue=0.160\nVolumetricDensityHeight=2500\nVolumetricDensityPower=1.5\n",
       "TRaylengthScattering", true},
      {"haze defaults", "[ATMOSPHERE & FOG_ATMO_HAZE]\nIsActive=1\n", "", false},
      {"haze",
       "[ATMOSPHERE & FOG_ATMO_HAZE]\nIsActive=1\nPower=1.2\nDistance=0.0000000020\nRed=1.20\n"
       "NoDensityAltitude=12000\nVolumetricDensityHeight=3000\n",
       "THazeEffect", true},
      {"sky fog, rayleigh and haze",
       "[ATMOSPHERE & FOG_SKY_FOG_TUNING]\nIsActive=1\nFogFactor=0.6\n"
       "[ATMOSPHERE & FOG_RAYLEIGH_SCATTERING]\nIsActive=1\nVolumetricDensityHeight=2500\n"
       "[ATMOSPHERE & FOG_ATMO_HAZE]\nIsActive=1\nVolumetricDensityHeight=3000\n",
       "", false},
      {"cloud fog defaults", "[ATMOSPHERE & FOG_CLOUDS_FOG_TUNING]\nIsActive=1\n", "", false},
      {"cloud fog", "[ATMOSPHERE & FOG_CLOUDS_FOG_TUNING]\nIsActive=1\nFogFactor=0.35\n", "TCloudFogTuning", true},
      // Lighting
      {"urban areas defaults", "[LIGHTING_BOOST_EMISSIVELANDCLASS]\nIsActive=1\n", "", false},
      {"urban areas", "[LIGHTING_BOOST_EMISSIVELANDCLASS]\nIsActive=1\nBoostRatio=1.5\nSaturateRatio=1.8\n",
       "TUrbanAreaAtNight", true},
      {"terrain saturation defaults", "[LIGHTING_TERRAIN_SATURATION]\nIsActive=1\n", "", false},
      {"terrain saturation", "[LIGHTING_TERRAIN_SATURATION]\nIsActive=1\nSaturateRatio=0.9\n", "TTerrainSaturation",
       true},
      {"terrain lighting defaults", "[LIGHTING_TERRAIN_LIGHTING]\nIsActive=1\n", "", false},
      {"terrain lighting",
       "[LIGHTING_TERRAIN_LIGHTING]\nIsActive=1\nSunDiffuseCoeff=1.1\nSunAmbientCoeff=0.9\nMoonDiffuseCoeff=1.2\n"
       "MoonAmbientCoeff=0.8\nDiffuseGamma=1.2\n",
       "TTerrainLighting", true},
      {"specular defaults", "[LIGHTING_SPECULAR_LIGHTING]\nIsActive=1\n", "", false},
      {"specular", "[LIGHTING_SPECULAR_LIGHTING]\nIsActive=1\nSpecularRatio=0.7\n", "TSpecularLighting", true},
      {"object lighting defaults", "[LIGHTING_AUTOGEN_LIGHTING]\nIsActive=1\n", "", false},
      {"object lighting",
       "[LIGHTING_AUTOGEN_LIGHTING]\nIsActive=1\nSunDiffuseCoeff=1.2\nSunAmbientCoeff=0.9\nDiffuseGamma=1.1\n"
       "Saturation=1.2\n",
       "TObjectLighting", false},
      {"aircraft lighting defaults", "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\n", "", false},
      {"aircraft lighting vc only",
       "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\nVCOnly=1\nDiffuseGamma=1.3\nSaturateRatio=1.1\n",
       "TAircraftLighting", false},
      {"aircraft lighting vc factors",
       "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\nDiffuseGamma=1.2\nVCSunDiffuseCoeff=3.0\nVCMoonAmbientCoeff=0.5\n",
       "", false},
      {"object and aircraft lighting",
       "[LIGHTING_AUTOGEN_LIGHTING]\nIsActive=1\nDiffuseGamma=1.2\nSaturation=1.1\n"
       "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\nDiffuseGamma=1.4\nVCSunDiffuseCoeff=3.0\n",
       "TAircraftLighting/TObjectLighting", false},
      {"object lighting plain, aircraft gamma",
       "[LIGHTING_AUTOGEN_LIGHTING]\nIsActive=1\n[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\nVCOnly=1\nDiffuseGamma=1.3\n",
       "", false},
      {"autogen emissive defaults", "[LIGHTING_AUTOGEN_EMISSIVE]\nIsActive=1\n", "", false},
      {"autogen emissive", "[LIGHTING_AUTOGEN_EMISSIVE]\nIsActive=1\nLightsRatio=1.3\nAutogenRatio=0.8\nSmoothTransition=1\n",
       "TAutogenEmissiveLighting", true},
      // Clouds
      {"cloud brightness", "[CLOUDS_CLOUD_BRIGHTNESS_TWILIGHT]\nIsActive=1\n", "TReduceCloudBrightnessAtDarkness", true},
      {"cirrus brightness", "[CLOUDS_CIRRUS_BRIGHTNESS_TWILIGHT]\nIsActive=1\n", "TReduceCirrusBrightnessAtDarkness", true},
      {"cloud shadow size", "[CLOUDS_CLOUD_SHADOWS_SIZE]\nIsActive=1\n", "TCloudShadowExtendSize", true},
      {"cloud shadow depth defaults", "[CLOUDS_CLOUD-SHADOW-DEPTH]\nIsActive=1\n", "", false},
      {"cloud shadow depth", "[CLOUDS_CLOUD-SHADOW-DEPTH]\nIsActive=1\nValue=1.4\n", "TCloudShadowDepth", true},
      {"cloud group lighting", "[CLOUDS_CLOUD_ALTERNATE_LIGHTING]\nIsActive=1\n", "TAlternateLightingForCloudGroups", true},
      {"cloud size defaults", "[CLOUDS_CLOUD_SIZE]\nIsActive=1\n", "", false},
      {"cloud size", "[CLOUDS_CLOUD_SIZE]\nIsActive=1\nCloudSizeHCoeff=0.6\nCloudSizeVCoeff=0.7\n", "TScaleCloudPuffs", true},
      {"cloud saturation defaults", "[CLOUDS_CLOUD_SATURATION]\nIsActive=1\n", "", false},
      {"cloud saturation", "[CLOUDS_CLOUD_SATURATION]\nIsActive=1\nShadeFactor=1.2\n", "TCloudsSaturation", true},
      {"cloud lighting defaults", "[CLOUDS_CLOUDS_LIGHTING_TUNING]\nIsActive=1\n", "", false},
      {"cloud lighting",
       "[CLOUDS_CLOUDS_LIGHTING_TUNING]\nIsActive=1\nCloudLightFactor=0.9\nCloudSaturateFactor=0.3\nDiffuseGamma=2.2\n",
       "TCloudsLightingTunting", false},
      {"cloud fog, saturation and lighting",
       "[ATMOSPHERE & FOG_CLOUDS_FOG_TUNING]\nIsActive=1\nFogFactor=0.35\n"
       "[CLOUDS_CLOUD_SATURATION]\nIsActive=1\nShadeFactor=1.2\n"
       "[CLOUDS_CLOUDS_LIGHTING_TUNING]\nIsActive=1\nDiffuseGamma=2.2\n",
       "", false},
      {"cirrus lighting defaults", "[CLOUDS_CIRRUS_LIGHTING]\nIsActive=1\n", "", false},
      {"cirrus lighting", "[CLOUDS_CIRRUS_LIGHTING]\nIsActive=1\nSaturateRatio=1.2\nLightingRatio=0.9\n",
       "TCirrusLighting", true},
      {"cirrus brightness and lighting",
       "[CLOUDS_CIRRUS_BRIGHTNESS_TWILIGHT]\nIsActive=1\n[CLOUDS_CIRRUS_LIGHTING]\nIsActive=1\n", "", false},
      {"cloud light scattering defaults", "[CLOUDS_CLOUD_VOLUME]\nIsActive=1\n", "", false},
      {"cloud light scattering",
       "[CLOUDS_CLOUD_VOLUME]\nIsActive=1\nScatteringFactor=2.0\nLightingFactor=1.1\nNoPattern=1\n",
       "TCloudsLightScattering", true},
      {"no popcorn defaults", "[CLOUDS_POPCORN_MODIFICATOR]\nIsActive=1\n", "", false},
      {"no popcorn", "[CLOUDS_POPCORN_MODIFICATOR]\nIsActive=1\nCloudDistanceFactor=0.0000000010\nCloudOpacity=0.4\n",
       "TNoPopcornModificator", true},
      {"group lighting and no popcorn",
       "[CLOUDS_CLOUD_ALTERNATE_LIGHTING]\nIsActive=1\n[CLOUDS_POPCORN_MODIFICATOR]\nIsActive=1\n", "", false},
  };
}

}  // namespace brelvan::test
