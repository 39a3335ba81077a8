// Atmosphere and cloud tweaks on small fragments: the couplings between the
// fog tweaks, and between the cloud tweaks that meet on the same lines.
#include <gtest/gtest.h>

#include "logic/always.h"
#include "logic/tweaks_atmosphere.h"
#include "logic/tweaks_clouds.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::CountContaining;
using test::IndexOf;
using test::RunTweak;
using test::SetParameter;

// The two fog functions as the fog gamma preparation leaves them.
TLineList FogFunctions() {
  // FogPS and VolumetricFogPS as the shader holds them; the gamma tweak then runs on them, and
  // every fog test starts from its output.
  TLineList lines = SplitLines(R"(float3 FogPS(const float3 cColor,
             const float  fDistance,
             const float  fFogDensitySquared,
             const float3 cFog)
{
#if defined(SHD_NO_FOG)
    return cColor;
#else
		return lerp(cFog, cColor, saturate(exp(-fDistance*fDistance*fFogDensitySquared)));
#endif
}

float4 VolumetricFogPS(const float fPositionY,
                       const float4 cColor,
                       const float  fDistance,
                       const float  fFogDensity,
                       const float3 cFog)
{
    float4 FinalColor = cColor;
#if !defined(SHD_NO_FOG)
    const float distQuared = fDistance * fDistance;
    float horizonFogDensity = fFogDensity;
    float3 layerEnableFade = float3(1, 1, 1);
    FinalColor.rgb = lerp(cFog, FinalColor.rgb, saturate(exp(-distQuared * horizonFogDensity)));
#endif
    return FinalColor;

}
)");
  auto prep = MakeModification<TAddGammaCorrectionToFog>();
  // The EXPECT inside a helper records a failed preparation but still returns the lines, so the
  // calling test carries on.
  EXPECT_TRUE(RunTweak(*prep, lines));
  return lines;
}

// Members initialize in declaration order, so skyFog must stay above rayleigh and haze, which take
// its pointer, and rayleigh must stay above haze, which takes it by reference.
struct FogTweaks {
  std::unique_ptr<TSkyFogTuning> skyFog = MakeModification<TSkyFogTuning>();
  std::unique_ptr<TRaylengthScattering> rayleigh = MakeModification<TRaylengthScattering>(skyFog.get());
  std::unique_ptr<THazeEffect> haze = MakeModification<THazeEffect>(*rayleigh, skyFog.get());

  // Runs the active ones in catalogue order.
  bool Run(TLineList& lines) {
    // The tweak is called before && so that a failure does not stop the later tweaks from running,
    // while ok still records it.
    bool ok = true;
    for (TModification* t : {static_cast<TModification*>(skyFog.get()), static_cast<TModification*>(rayleigh.get()),
                             static_cast<TModification*>(haze.get())})
      if (t->Active()) ok = RunTweak(*t, lines) && ok;
    return ok;
  }
};

// Whether sky fog is active decides the density in the FogPS2 return line: with it, the line uses
// fDens, which is declared once; without it, the line keeps fFogDensitySquared. In both cases
// #endif follows right below.
TEST(FogTweaks, SkyFogDecidesTheDensityOfTheReturnLines) {
  for (const bool skyFog : {false, true}) {
    SCOPED_TRACE(skyFog);
    FogTweaks t;
    t.skyFog->SetActive(skyFog);
    t.rayleigh->SetActive(true);
    TLineList lines = FogFunctions();
    ASSERT_TRUE(t.Run(lines));
    const std::string density = skyFog ? "fDens" : "fFogDensitySquared";
    const int ret = IndexOf(lines, "\t\treturn pow(abs(lerp(cFog, FinalColor, saturate(exp(-fDistance*fDistance*" +
                                       density + ")))), fGammaCorrection);");
    ASSERT_GE(ret, 0);
    EXPECT_EQ(lines[ret + 1], "\t#endif");
    EXPECT_EQ(CountContaining(lines, "float fDens = fFogDensitySquared;"), skyFog ? 1 : 0);
  }
}

// With Rayleigh and haze both active, FogPS2 gets one SHD_VOLUMETRIC_FOG block and one gamma
// colour line, and both tweaks' lines go inside that block.
TEST(FogTweaks, RayleighAndHazeShareOneBlockInFogPS2) {
  FogTweaks t;
  t.rayleigh->SetActive(true);
  t.haze->SetActive(true);
  TLineList lines = FogFunctions();
  ASSERT_TRUE(t.Run(lines));
  EXPECT_EQ(CountContaining(lines, "#if !defined(SHD_VOLUMETRIC_FOG)"), 1);
  EXPECT_EQ(CountContaining(lines, "float3 FinalColor = pow(abs(cColor), 1.0 / fGammaCorrection);"), 1);
  // Positions below are offsets from this gamma line: the haze colour at +3 and its density at +4,
  // the object type test at +6, Rayleigh's density factor at +8, the return at +12 and #endif at
  // +13.
  const int gammaColor = IndexOf(lines, "\t\tfloat3 FinalColor = pow(abs(cColor), 1.0 / fGammaCorrection);");
  ASSERT_GE(gammaColor, 0);
  // First the haze lines, then Rayleigh's, one return and one #endif.
  EXPECT_NE(lines[gammaColor + 3].find("cb_mFogColor.rgb * float3(1.10, 1.00, 1.00)"), std::string::npos);
  EXPECT_EQ(lines[gammaColor + 4],
            "\t\t\t\tFinalColor.rgb, saturate(exp(-fDistance*fDistance * 0.00000000100 * saturate(1.0f - "
            "cb_Altitude/15000))));");
  EXPECT_EQ(lines[gammaColor + 6],
            "\t\tif ((cb_mObjectType != (uint)1) && (cb_mObjectType != (uint)21) && (cb_mObjectType != (uint)19))");
  EXPECT_EQ(lines[gammaColor + 8], "\t\t\tconst float DensFactor = 0.0000000200 * saturate(1.0f - cb_Altitude/15000);");
  // rfind from position 0 checks only that the line starts with the return text.
  EXPECT_EQ(lines[gammaColor + 12].rfind("\t\treturn pow(abs(lerp(cFog, FinalColor", 0), 0u);
  EXPECT_EQ(lines[gammaColor + 13], "\t#endif");
  EXPECT_EQ(CountContaining(lines, "return pow(abs(lerp(cFog, FinalColor"), 1);
  // In the volumetric function each block follows its own anchor.
  const int horizon = IndexOf(lines, "    float horizonFogDensity = fFogDensity;");
  const int fade = IndexOf(lines, "    float3 layerEnableFade = float3(1, 1, 1);");
  ASSERT_GT(fade, horizon);
  EXPECT_NE(lines[horizon + 5].find("saturate(exp(-distQuared * 0.00000000100"), std::string::npos);
  EXPECT_EQ(lines[fade + 1], "\t#if !defined(SHD_ADDITIVE) && !defined(SHD_MULTIPLICATIVE)");
}

// Rayleigh altitude dependence off makes the FogPS2 factor a plain constant, while the volumetric
// factor still uses the 2000 height. Haze with altitude off gets no altitude term, so its 3000
// height appears nowhere.
TEST(FogTweaks, DensityOptionsShapeTheDensityLines) {
  FogTweaks t;
  t.rayleigh->SetActive(true);
  t.haze->SetActive(true);
  SetParameter(*t.rayleigh, "Density depends on altitude", "0");
  SetParameter(*t.rayleigh, "Exclude clouds", "");  // anything but "0" is on
  SetParameter(*t.rayleigh, "Volumetric Density height", "2000");
  SetParameter(*t.haze, "Density depends on altitude", "0");
  SetParameter(*t.haze, "Volumetric density height", "3000");  // ignored without the altitude option
  TLineList lines = FogFunctions();
  ASSERT_TRUE(t.Run(lines));
  EXPECT_GE(IndexOf(lines, "\t\t\tconst float DensFactor = 0.0000000200;"), 0);
  EXPECT_GE(IndexOf(lines,
                    "\t\t\tconst float DensFactor = 0.0000000200 * pow(saturate(1.0 - (fPositionY + cb_Altitude) / "
                    "2000), 2.0);"),
            0);
  // With Exclude clouds on, object type 3 joins the exclusion test on four lines.
  EXPECT_EQ(CountContaining(lines, "(cb_mObjectType != (uint)3)"), 4);
  EXPECT_GE(IndexOf(lines, "\t\t\t\tFinalColor.rgb, saturate(exp(-distQuared * 0.00000000100 )));"), 0);
  EXPECT_EQ(CountContaining(lines, "3000"), 0);
}

// Rayleigh is active but has not run, so the haze tweak finds no Rayleigh edit; it fails and
// leaves every line as it was.
TEST(FogTweaks, HazeFailsWhenTheActiveRayleighEditIsMissing) {
  FogTweaks t;
  t.rayleigh->SetActive(true);
  TLineList lines = FogFunctions();
  const TLineList before = lines;
  EXPECT_FALSE(RunTweak(*t.haze, lines));
  EXPECT_EQ(lines, before);
}

// One added line between the FogPS head and its brace is enough to make the sky-fog tweak fail,
// with nothing changed.
TEST(FogTweaks, SkyFogNeedsTheBraceFiveLinesBelowTheHead) {
  TLineList lines = FogFunctions();
  lines.insert(lines.begin() + 1, "             // the colour to fog");
  const TLineList before = lines;
  auto skyFog = MakeModification<TSkyFogTuning>();
  EXPECT_FALSE(RunTweak(*skyFog, lines));
  EXPECT_EQ(lines, before);
}

// Cloud.fx fragment with the pixel shader of 4.2 and later.
TLineList CloudPixelShader() {
  // The cloud pixel shader with both fog calls, one in each SHD_VOLUMETRIC_FOG branch.
  return SplitLines(R"(float4 PS(PS_INPUT In
    ) : SV_TARGET
{
    float4 cColor = In.diffuse * txBase.Sample(samWrap, In.uv);
    #if defined(SHD_VOLUMETRIC_FOG)
        cColor = VolumetricFogPS( In.mAlt, cColor, In.fFogDistance / 2.0, cb_mFogDensity, cb_mFogColor.xyz);
    #else
        cColor = float4( FogPS( cColor.xyz, In.fFogDistance / 2.0, cb_mFogDensity, cb_mFogColor.xyz ), cColor.a );
    #endif
    return cColor;
}
)");
}

TEST(CloudsLightingTunting, GammaPatchesBothFogCallsAlsoAfterTheCloudFogTuning) {
  for (const bool fogTuned : {false, true}) {
    SCOPED_TRACE(fogTuned);
    TLineList lines = SplitLines(
        "\tdiffuse = saturate(float4(.85f * colorIntensity.rgb + (0.33f * saturate(colorIntensity.rgb - 1)), "
        "colorIntensity.a));");
    const TLineList shader = CloudPixelShader();
    lines.insert(lines.end(), shader.begin(), shader.end());
    if (fogTuned) {
      auto fog = MakeModification<TCloudFogTuning>();
      SetParameter(*fog, "Fog influence", "0.3");
      ASSERT_TRUE(RunTweak(*fog, lines));
    }
    auto tweak = MakeModification<TCloudsLightingTunting>();
    SetParameter(*tweak, "Gamma Correction", "2.2");
    ASSERT_TRUE(RunTweak(*tweak, lines));
    EXPECT_EQ(lines[5], "    float gammaCorrection = 2.2;");
    EXPECT_EQ(lines[6], "    cColor = pow(abs(cColor), gammaCorrection);");
    const std::string distance = fogTuned ? "In.fFogDistance * 0.3" : "In.fFogDistance / 2.0";
    EXPECT_EQ(lines[8].substr(lines[8].find("cColor =")),
              "cColor = VolumetricFogPS2( In.mAlt, cColor, " + distance +
                  ", cb_mFogDensity, cb_mFogColor.xyz, gammaCorrection);");
    EXPECT_EQ(lines[10].substr(lines[10].find("cColor =")),
              "cColor = float4( FogPS2( cColor.xyz, " + distance +
                  ", cb_mFogDensity, cb_mFogColor.xyz, gammaCorrection ), cColor.a );");
  }
}

// Saturation runs first and adds its line below the diffuse line. Lighting then rewrites the
// diffuse line in place, with 0.9 for .85f and 0.33 for 0.33f, so the saturation line stays
// second.
TEST(CloudsLightingTunting, SaturationLineStaysBelowTheReplacedLightLine) {
  TLineList lines = SplitLines(
      "\tdiffuse = saturate(float4(.85f * colorIntensity.rgb + (0.33f * saturate(colorIntensity.rgb - 1)), "
      "colorIntensity.a));\n\treturn diffuse;");
  auto saturation = MakeModification<TCloudsSaturation>();
  auto lighting = MakeModification<TCloudsLightingTunting>();
  SetParameter(*lighting, "Light Factor", "0.9");
  ASSERT_TRUE(RunTweak(*saturation, lines));
  ASSERT_TRUE(RunTweak(*lighting, lines));
  EXPECT_EQ(lines, (TLineList{"\tdiffuse = saturate(float4(0.9 * colorIntensity.rgb + (0.33 * saturate(colorIntensity.rgb - "
                              "1)), colorIntensity.a));",
                              "\tdiffuse.rgb = saturate(lerp(dot(diffuse.rgb, float3(0.299f, 0.587f, 0.114f)), "
                              "diffuse.rgb, 1.0));",
                              "\treturn diffuse;"}));
}

// The generic version lacks the facingDir parameter and the rotationMatrix[2] argument that later
// versions carry; the commented-out diffuse line is checked to come through untouched.
TLineList LightingFunction(TP3DVersion p3d) {
  const bool later = p3d != TP3DVersion::p3dGeneric;
  TLineList lines = {
      later ? "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 groupCenter, in float3 facingDir  )"
            : "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 groupCenter )",
      "{",
      "\tfloat  fIntensity = -1.0f * max(dot(lightDirection, cloudGroupNormal), dot(lightDirection, facingDirection));",
      "\tdiffuse = colorIntensity;",
      "\t//diffuse = colorIntensity;",
      "}",
      later ? "\t\tGetPointDiffuse(Out.diffuse[i], position, spriteCenter.xyz, rotationMatrix[2]);"
            : "\t\tGetPointDiffuse(Out.diffuse[i], position, spriteCenter.xyz);",
      later ? "\t\tGetPointDiffuse( Out.diffuse[i], position, spriteCenter.xyz, rotationMatrix[2]);"
            : "\t\tGetPointDiffuse( Out.diffuse[i], position, spriteCenter.xyz );"};
  return lines;
}

TEST(NoPopcornModificator, PassesTheDistanceToTheCallsOfEachVersion) {
  for (const auto p3d : {TP3DVersion::p3dGeneric, TP3DVersion::p3d42_0, TP3DVersion::p3d43_0}) {
    for (const bool groupLighting : {false, true}) {
      SCOPED_TRACE(static_cast<int>(p3d) * 10 + groupLighting);
      auto group = MakeModification<TAlternateLightingForCloudGroups>();
      group->SetActive(groupLighting);
      auto popcorn = MakeModification<TNoPopcornModificator>(group.get());
      TLineList lines = LightingFunction(p3d);
      if (groupLighting) {
        // Group lighting runs first when active, and popcorn then passes groupCenter.xyz instead
        // of spriteCenter.xyz in both calls.
        ASSERT_TRUE(RunTweak(*group, lines, p3d));
      }
      ASSERT_TRUE(RunTweak(*popcorn, lines, p3d));
      const std::string centre = groupLighting ? "groupCenter.xyz" : "spriteCenter.xyz";
      const bool later = p3d != TP3DVersion::p3dGeneric;
      EXPECT_EQ(lines[0], later ? "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 groupCenter, in "
                                  "float cloudDistance, in float3 facingDir )"
                                : "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 groupCenter, in "
                                  "float cloudDistance )");
      // Popcorn adds two lines after the intensity line (3 and 4) and one after the diffuse line
      // (6), which moves the comment line to 7 and the two calls to 9 and 10.
      EXPECT_EQ(lines[3], "\tconst float fExp = saturate(exp(-cloudDistance * cloudDistance * 0.00000000060));");
      EXPECT_EQ(lines[4], "\tfIntensity = lerp(0.35f, fIntensity, fExp);");
      EXPECT_EQ(lines[6], "\tif (diffuse.a > 0.3) { diffuse.a = lerp(0.3, diffuse.a, fExp); }");
      EXPECT_EQ(lines[7], "\t//diffuse = colorIntensity;");
      EXPECT_EQ(lines[9], "\t\tGetPointDiffuse(Out.diffuse[i], position, " + centre + ", cloudDistance" +
                              (later ? ", rotationMatrix[2]);" : ");"));
      EXPECT_EQ(lines[10], "\t\tGetPointDiffuse( Out.diffuse[i], position, " + centre + ", cloudDistance" +
                               (later ? ", rotationMatrix[2]);" : " );"));
    }
  }
}

// Group lighting is active but was never run, so popcorn fails before touching any line.
TEST(NoPopcornModificator, GroupLightingActiveButNotAppliedFailsBeforeAnyEdit) {
  auto group = MakeModification<TAlternateLightingForCloudGroups>();
  group->SetActive(true);
  auto popcorn = MakeModification<TNoPopcornModificator>(group.get());
  TLineList lines = LightingFunction(TP3DVersion::p3d43_0);
  const TLineList before = lines;
  EXPECT_FALSE(RunTweak(*popcorn, lines));
  EXPECT_EQ(lines, before);
}

// The tweak puts a saturate line first and wraps the eight lines of the median rule in a block
// comment. With no patterns on, it also comments out the height gradient and adds a white colour,
// so two lines are added instead of one.
TEST(CloudsLightScattering, CommentsOutTheMedianRuleAndWithNoPatternTheGradient) {
  const TLineList fragment = SplitLines(R"(	if (fIntensity < -cb_mMedianLine)
	{
		fIntensity = -cb_mMedianLine;
	}
	else
	{
		fIntensity = fIntensity * 0.5f;
	}
	float height = corner.y;
	float s = saturate(height / cb_mCloudHeight);
	float4 color = lerp(baseColor, topColor, s);
	float4 colorIntensity = color;
)");
  for (const std::string noPattern : {"0", "1"}) {
    SCOPED_TRACE(noPattern);
    // A fresh tweak each round, so the parameter set in one round cannot carry into the next.
    auto tweak = MakeModification<TCloudsLightScattering>();
    SetParameter(*tweak, "Don't use light patterns", noPattern);
    TLineList lines = fragment;
    ASSERT_TRUE(RunTweak(*tweak, lines));
    EXPECT_EQ(lines[0], "\tfIntensity =  saturate(2.5 * fIntensity + 1.3);");
    EXPECT_EQ(lines[1], "/*   if (fIntensity < -cb_mMedianLine)");
    EXPECT_EQ(lines[8], "\t} */");
    if (noPattern == "0") {
      // With patterns kept, only the saturate line is added, and the gradient follows unchanged.
      EXPECT_EQ(lines.size(), fragment.size() + 1);
      EXPECT_EQ(lines[9], fragment[8]);
      continue;
    }
    EXPECT_EQ(lines[9], "\t/* float height = corner.y;");
    EXPECT_EQ(lines[11], "\tfloat4 color = lerp(baseColor, topColor, s); */");
    // The white colour is a complete statement.
    EXPECT_EQ(lines[12], "\tfloat4 color = float4(1.0f, 1.0f, 1.0f, 1.0f);");
    EXPECT_EQ(lines[13], fragment[11]);
  }
}

// Both tweaks insert above the IR comment; the brightness block, run first, ends up above the
// lighting block, with nine new lines in all.
TEST(CirrusTweaks, BrightnessBlockStandsAboveTheLightingBlock) {
  TLineList lines = {"\tcColor = Shade(cColor);", "\t// Apply IR if active"};
  auto brightness = MakeModification<TReduceCirrusBrightnessAtDarkness>();
  auto lighting = MakeModification<TCirrusLighting>();
  ASSERT_TRUE(RunTweak(*brightness, lines));
  ASSERT_TRUE(RunTweak(*lighting, lines));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[3], "\t\tfloat kk = 1.0f / (1.0f + saturate(cColor.g/(cb_mFogColor.g + 0.00001) - 2.0f));");
  EXPECT_EQ(lines[8],
            "\t\tcColor.rgb = 1.00 * saturate(lerp(dot(cColor.rgb, float3(0.299f, 0.587f, 0.114f)), cColor.rgb, 1.00));");
  EXPECT_EQ(lines[10], "\t// Apply IR if active");
  // The editor lists the light factor first; the preset stores the saturation first.
  EXPECT_EQ(test::Captions(*lighting), (std::vector<std::string>{"Light Factor", "Saturation"}));
}

}  // namespace
}  // namespace brelvan
