// Lighting tweaks on a small General.fx fragment, with the coupling between
// the object and the aircraft lighting.
#include <gtest/gtest.h>

#include "logic/tweak_lines.h"
#include "logic/tweaks_lighting.h"
#include "platform/ini_document.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::CountContaining;
using test::IndexOf;
using test::RunTweak;
using test::SetParameter;

// The direct-light call of the fragment; the object and aircraft tweaks replace it, so the tests
// expect it gone.
const std::string kCall = "\t\tDirectionalLighting(vNormalWS, shadowContrib, directionalDiffuse);";
// Sun and moon ambient plus shadowed diffuse under one saturate: the line these tweaks leave in
// the else branch of their object-type test.
const std::string kN3 =
    "\t\t\tdirectionalDiffuse = ( saturate( (cb_mSun.mAmbient.xyz + (shadowContrib * (cb_mSun.mDiffuse.xyz * "
    "fDotSun))) + (cb_mMoon.mAmbient.xyz + (shadowContrib * (cb_mMoon.mDiffuse.xyz * fDotMoon)))));";
// The volumetric fog call with the extra fogGammaCorrection argument, which the VC-only aircraft
// test expects after setting a diffuse gamma of 1.3.
const std::string kFV2 =
    "            cColor = VolumetricFogPS2(In.vPositionWS.y, cColor, pixelDistance, cb_mFogDensity, "
    "cb_mFogColor.xyz, fogGammaCorrection);";

// Returns a fresh copy on each call. The tests compare lines by index, so any line added to or
// removed from this fragment shifts every expected position below it.
TLineList GeneralFragment() {
  return SplitLines(R"(		float3 directionalDiffuse;
		DirectionalLighting(vNormalWS, shadowContrib, directionalDiffuse);
		cLighting = directionalDiffuse;

	float4 cColor = float4(cBase.rgb * cLighting, cBase.a);

#if !defined(SHD_BASE) && defined(SHD_RECEIVE_SHADOWS)
	cColor.rgb *= cb_cDiffuse.rgb;
#endif

#if defined(SHD_ADDITIVE_EMISSIVEMAP) || defined(SHD_BLENDED_EMISSIVEMAP) || defined(SHD_MULTIPLY_EMISSIVEMAP)
	cColor.rgb += txEmissive.Sample(samSampler, In.TexBase).rgb;
#endif

	// Apply IR if active
	cColor = ApplyIR(cColor);

#if !defined(SHD_NO_FOG) && !defined(INPUT_SCREENSPACE_POSITION)
	float pixelDistance = length(In.vPositionWS - cb_vEyePoint);
	#if defined(SHD_VOLUMETRIC_FOG)
            cColor = VolumetricFogPS(In.vPositionWS.y, cColor, pixelDistance, cb_mFogDensity, cb_mFogColor.xyz);
	#else
            cColor = float4(FogPS(cColor.xyz, pixelDistance, cb_mFogDensity, cb_mFogColor.xyz), cColor.a);
	#endif
#endif
)");
}

// IsNumberOne trims spaces, reads the text with the given decimal separator and compares it with
// one. Text that is not a number in that format, such as empty text or "1,0" read with '.', reads
// as zero and so gives false.
TEST(LightingNumberTest, ReadsTheLocaleFormatAndTakesOtherTextsAsZero) {
  struct Case {
    const char* text;
    char separator;
    bool one;
  } cases[] = {{"1", '.', true},     {"1.00", '.', true},  {" 1.0 ", '.', true}, {"1.2", '.', false},
               {"abc", '.', false},  {"", '.', false},     {"1,0", '.', false},  {"1.0", ',', false},
               {"1,0", ',', true},   {"1,00", ',', true},  {"0", ',', false}};
  for (const auto& c : cases)
    EXPECT_EQ(tweak_lines::IsNumberOne(c.text, c.separator), c.one) << c.text << " " << c.separator;
}

TEST(TerrainLighting, GammaOfOneWritesNoGammaLines) {
  const TLineList terrain = SplitLines(R"(		const float3 finalSunColor = (sunAmbient + (sunDiffuse * (sunContrib * shadowContrib)));
		const float3 finalMoonColor = (moonAmbient + (moonDiffuse * (moonContrib * shadowContrib)));
		BaseColor.xyz = BaseColor.xyz * finalAmbientDiffuse;
		FinalColor = VolumetricFogPS(Input.vPosWS.y, FinalColor, eyeDist - ( 2.0f * cb_Altitude - cb_SurfaceAlt ),
		    cb_mFogDensity, cb_mFogColor.xyz);
		FinalColor = VolumetricFogPS(Input.vPosWS.y, FinalColor, eyeDist, cb_mFogDensity, cb_mFogColor.xyz);
		FinalColor = float4(FogPS(FinalColor.xyz, eyeDist, cb_mFogDensity, cb_mFogColor.xyz), FinalColor.a);
)");
  // 1.0, 1 and 1.00 all read as one and must leave the gamma lines out. Only 1.2 inserts a pow
  // line and switches the three fog calls to their FogPS2 form.
  for (const std::string gamma : {"1.0", "1", "1.00", "1.2"}) {
    SCOPED_TRACE(gamma);
    auto tweak = MakeModification<TTerrainLighting>();
    SetParameter(*tweak, "Diffuse Gamma", gamma);
    TLineList lines = terrain;
    ASSERT_TRUE(RunTweak(*tweak, lines));
    // The first line is rewritten the same way for every gamma, with the factors at their
    // defaults.
    EXPECT_EQ(lines[0],
              "\t\tconst float3 finalSunColor = (sunAmbient * 1.0 + (saturate(sunDiffuse * 1.0 * (sunContrib * "
              "shadowContrib))));");
    const bool writesGamma = gamma == "1.2";
    EXPECT_EQ(lines.size(), terrain.size() + (writesGamma ? 1 : 0));
    EXPECT_EQ(CountContaining(lines, "FogPS2("), writesGamma ? 3 : 0);
    if (writesGamma) {
      // The pow line goes right after the BaseColor line. This moves the continuation of the first
      // fog call from index 4 to 5, where it gains the gamma as its last argument.
      EXPECT_EQ(lines[3], "\t\tBaseColor.xyz = pow(abs(BaseColor.xyz), 1.2);");
      EXPECT_EQ(lines[5], "                    cb_mFogDensity, cb_mFogColor.xyz, 1.2);");
    }
  }
}

TEST(ObjectLighting, DefaultsReplaceOnlyTheDirectLightCall) {
  auto tweak = MakeModification<TObjectLighting>();
  TLineList lines = GeneralFragment();
  ASSERT_TRUE(RunTweak(*tweak, lines));
  // Eleven lines are added at defaults. With no gamma or saturation set, neither a fog correction
  // nor a saturation block appears.
  EXPECT_EQ(lines.size(), GeneralFragment().size() + 11);
  EXPECT_EQ(IndexOf(lines, kCall), -1);
  EXPECT_EQ(lines[8], "\t\tif (cb_mObjectType != 19)");
  EXPECT_EQ(lines[12], kN3);
  EXPECT_EQ(CountContaining(lines, "FogPS2"), 0);
  EXPECT_EQ(CountContaining(lines, "cb_mObjectType != (uint)0"), 0);
}

TEST(ObjectLighting, SaturationAloneWritesTheConditionBlockWithoutFogCorrection) {
  auto tweak = MakeModification<TObjectLighting>();
  SetParameter(*tweak, "Saturation", "1.1");
  TLineList lines = GeneralFragment();
  ASSERT_TRUE(RunTweak(*tweak, lines));
  // The saturation block skips object types 0 and 19. It is followed by an empty line and then the
  // emissive #if, which places it before the emissive addition.
  const int block = IndexOf(lines, "\tif ((cb_mObjectType != (uint)0) && (cb_mObjectType != (uint)19)) {");
  ASSERT_GE(block, 0);
  EXPECT_EQ(lines[block + 1],
            "\t    cColor.rgb = lerp(dot(cColor.rgb, float3(0.299f, 0.587f, 0.114f)), cColor.rgb, 1.1);");
  EXPECT_EQ(lines[block + 2], "\t}");
  EXPECT_EQ(lines[block + 3], "");
  EXPECT_EQ(lines[block + 4].rfind("#if defined(SHD_ADDITIVE_EMISSIVEMAP)", 0), 0u);
  // Saturation alone adds no fog gamma correction.
  EXPECT_EQ(CountContaining(lines, "fogGammaCorrection"), 0);
}

TEST(AircraftLighting, WithoutObjectLightingBuildsItsOwnBranch) {
  auto aircraft = MakeModification<TAircraftLighting>(nullptr);
  TLineList lines = GeneralFragment();
  ASSERT_TRUE(RunTweak(*aircraft, lines));
  // Dot block, the nine lines of the construct, an empty line, N3, an empty line.
  EXPECT_EQ(lines[1], "\t\t#if defined(SHD_VERTICAL_NORMAL)");
  EXPECT_EQ(lines[8], "\t\tif (cb_mObjectType == 19)");
  EXPECT_EQ(lines[10],
            "\t\t\tdirectionalDiffuse = ( saturate((cb_mSun.mAmbient.xyz * 0.89 + (shadowContrib * "
            "(cb_mSun.mDiffuse.xyz * 2.55 * fDotSun))) +");
  EXPECT_EQ(lines[16], "\t\telse");
  EXPECT_EQ(lines[17], "");
  EXPECT_EQ(lines[18], kN3);
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(IndexOf(lines, kCall), -1);
  // The empty VC factors fall back to the main ones in both branches.
  EXPECT_EQ(lines[10], lines[13]);
  EXPECT_EQ(lines[11], lines[14]);
  // Even at the default saturation the aircraft writes a block for types 0 and 19, ending four
  // lines above the IR comment.
  const int saturation = IndexOf(lines, "\tif ((cb_mObjectType == (uint)0)  ||  (cb_mObjectType == (uint)19))");
  ASSERT_GE(saturation, 0);
  EXPECT_EQ(lines[saturation + 4], "\t// Apply IR if active");
}

TEST(AircraftLighting, VCFactorsGoToTheVCBranchAndBlankOnesFallBack) {
  auto aircraft = MakeModification<TAircraftLighting>(nullptr);
  // A VC factor with a number goes only into the VC branch. A whitespace-only factor counts as
  // blank and falls back to the main factor, so the sun ambient stays 0.89 and the other branch
  // keeps 2.55.
  SetParameter(*aircraft, "VC Sun Diffuse Factor", "3.1");
  SetParameter(*aircraft, "VC Sun Ambient Factor", "  ");
  TLineList lines = GeneralFragment();
  ASSERT_TRUE(RunTweak(*aircraft, lines));
  EXPECT_EQ(lines[10],
            "\t\t\tdirectionalDiffuse = ( saturate((cb_mSun.mAmbient.xyz * 0.89 + (shadowContrib * "
            "(cb_mSun.mDiffuse.xyz * 3.1 * fDotSun))) +");
  EXPECT_NE(lines[13].find("cb_mSun.mDiffuse.xyz * 2.55 * fDotSun"), std::string::npos);
}

TEST(AircraftLighting, VCOnlyWrapsItsBranchesInTheTangentSpaceTest) {
  auto aircraft = MakeModification<TAircraftLighting>(nullptr);
  SetParameter(*aircraft, "Adjust VC only", "1");
  SetParameter(*aircraft, "Diffuse Gamma", "1.3");
  TLineList lines = GeneralFragment();
  ASSERT_TRUE(RunTweak(*aircraft, lines));
  // With VC only, the aircraft branch sits under #if !defined(PS_NEEDS_TANSPACE) as a one-line if,
  // the #else keeps the plain N3 for type 19, and both share the trailing else N3. The twelve
  // lines start at index 8.
  const TLineList expected = {
      "\t\t#if !defined(PS_NEEDS_TANSPACE)",
      "\t\t\tif (cb_mObjectType == 19) directionalDiffuse = ( saturate((cb_mSun.mAmbient.xyz * 0.89 + "
      "(shadowContrib * (cb_mSun.mDiffuse.xyz * 2.55 * fDotSun))) +",
      "\t\t\t\t(cb_mMoon.mAmbient.xyz * 1.00 + (shadowContrib * (cb_mMoon.mDiffuse.xyz * 1.00 * fDotMoon)))));",
      "\t\t#else",
      "\t\t\tif (cb_mObjectType == 19)",
      "\t" + kN3,
      "\t\t#endif",
      "\t\t\telse",
      kN3,
      "",
      "",
      "\t\tcLighting = directionalDiffuse;"};
  EXPECT_EQ(TLineList(lines.begin() + 8, lines.begin() + 8 + expected.size()), expected);
  // The gamma line is wrapped in the same tangent-space test and followed by an empty line. The
  // fog gamma is set once, and the fog call becomes kFV2.
  const int gamma = IndexOf(lines,
                            "\tif ((cb_mObjectType == (uint)0) || (cb_mObjectType == (uint)19)) cColor.rgb = "
                            "pow(abs(cColor.rgb), 1.3);");
  ASSERT_GE(gamma, 1);
  EXPECT_EQ(lines[gamma - 1], "\t#if !defined(PS_NEEDS_TANSPACE)");
  EXPECT_EQ(lines[gamma + 1], "\t#endif");
  EXPECT_EQ(lines[gamma + 2], "");
  EXPECT_EQ(CountContaining(lines, "fogGammaCorrection = 1.3;"), 1);
  EXPECT_EQ(IndexOf(lines, kFV2) >= 0, true);
}

TEST(AircraftLighting, ExtendsTheObjectLightingBlockWhenThatTweakIsActive) {
  auto object = MakeModification<TObjectLighting>();
  object->SetActive(true);
  SetParameter(*object, "Diffuse Gamma", "1.2");
  // The aircraft tweak is given the object tweak so it can extend that tweak's block, so the
  // object tweak has to run first.
  auto aircraft = MakeModification<TAircraftLighting>(object.get());
  SetParameter(*aircraft, "Diffuse Gamma", "1.4");
  TLineList lines = GeneralFragment();
  ASSERT_TRUE(RunTweak(*object, lines));
  ASSERT_TRUE(RunTweak(*aircraft, lines));

  // The aircraft construct is the object lighting's else branch and ends in its N3.
  EXPECT_EQ(lines[8], "\t\tif (cb_mObjectType != 19)");
  EXPECT_EQ(lines[11], "\t\telse");
  EXPECT_EQ(lines[12], "\t\tif (cb_mObjectType == 19)");
  EXPECT_EQ(lines[20], "\t\telse");
  EXPECT_EQ(lines[21], kN3);
  // Only one fog correction block, holding both conditions; the calls are replaced once.
  EXPECT_EQ(CountContaining(lines, "float fogGammaCorrection = 1.0;"), 1);
  // Both gammas go into one SHD_PRELIT-guarded block: the object gamma for types other than 0 and
  // 19, the aircraft gamma for 0 or 19.
  const int prelit = IndexOf(lines, "        #if !defined(SHD_PRELIT)");
  ASSERT_GE(prelit, 0);
  EXPECT_NE(lines[prelit + 1].find("!= (uint)0) && (cb_mObjectType != (uint)19)) fogGammaCorrection = 1.2;"),
            std::string::npos);
  EXPECT_NE(lines[prelit + 2].find("== (uint)0) || (cb_mObjectType == (uint)19)) fogGammaCorrection = 1.4;"),
            std::string::npos);
  EXPECT_EQ(lines[prelit + 3], "        #endif");
  EXPECT_EQ(CountContaining(lines, "VolumetricFogPS2("), 1);
}

TEST(AircraftLighting, ObjectLightingActiveButItsBlockMissingFailsWithoutEdits) {
  auto object = MakeModification<TObjectLighting>();
  object->SetActive(true);  // active, but its edit never ran
  auto aircraft = MakeModification<TAircraftLighting>(object.get());
  TLineList lines = GeneralFragment();  // shadow anchor only six lines from the top
  const TLineList before = lines;
  // The aircraft tweak fails and leaves the lines untouched.
  EXPECT_FALSE(RunTweak(*aircraft, lines));
  EXPECT_EQ(lines, before);

  TLineList padded = GeneralFragment();
  // Ten padding lines move the anchor down, so the failure shows up even when the anchor has more
  // lines above it.
  padded.insert(padded.begin(), 10, "// padding");
  const TLineList paddedBefore = padded;
  EXPECT_FALSE(RunTweak(*aircraft, padded));
  EXPECT_EQ(padded, paddedBefore);
}

TEST(AircraftLighting, EditorListsVCOnlyFirstAndStoresKeysInTheirOwnOrder) {
  auto aircraft = MakeModification<TAircraftLighting>(nullptr);
  // Captions list VC only first and use "---" as a separator row, while Save writes VCOnly after
  // SaturateRatio and saves blank VC factors as empty values.
  EXPECT_EQ(test::Captions(*aircraft),
            (std::vector<std::string>{"Adjust VC only", "Sun Diffuse Factor", "Sun Ambient Factor",
                                      "Moon Diffuse Factor", "Moon Ambient Factor", "Diffuse Gamma",
                                      "Saturation", "---", "VC Sun Diffuse Factor", "VC Sun Ambient Factor",
                                      "VC Moon Diffuse Factor", "VC Moon Ambient Factor"}));
  aircraft->SetActive(true);
  platform::IniDocument ini;
  aircraft->Save(ini);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ini.SectionValues("LIGHTING_AIRCRAFT_LIGHTING")) keys.push_back(key + "=" + value);
  EXPECT_EQ(keys, (std::vector<std::string>{"IsActive=1", "SunDiffuseCoeff=2.55", "SunAmbientCoeff=0.89",
                                            "MoonDiffuseCoeff=1.00", "MoonAmbientCoeff=1.00", "DiffuseGamma=1.0",
                                            "SaturateRatio=1.00", "VCOnly=0", "VCSunDiffuseCoeff=",
                                            "VCSunAmbientCoeff=", "VCMoonDiffuseCoeff=", "VCMoonAmbientCoeff="}));
  // A preset without the section brings the aircraft's own defaults back.
  SetParameter(*aircraft, "Sun Diffuse Factor", "9");
  // Loading a document without the section resets values to the aircraft's defaults and turns the
  // tweak off, even after a parameter was changed.
  aircraft->Load(platform::IniDocument());
  EXPECT_EQ(aircraft->SunDiffuseCoeff(), "2.55");
  EXPECT_FALSE(aircraft->Active());
}

TEST(AutogenEmissiveLighting, SmoothTransitionReplacesTheAdditiveLineUnlessZero) {
  const TLineList fragment = SplitLines(R"(
#if ( VIEW_TYPE == SHD_VIEW_TYPE_REFLECTION )
	fEmissiveScale *= 0.5f;
#endif
#if defined(SHD_BLOOM) && defined(SHD_ALLOW_EMISSIVE_BLOOM)
	fEmissiveScale = cb_mHDREmissiveScale * cEmissive.a;
#endif
#if defined(SHD_ADDITIVE_EMISSIVEMAP)
	cColor += float4(fEmissiveScale * cEmissive.rgb, 0);
#elif defined(SHD_BLENDED_EMISSIVEMAP)
	cColor = lerp(fEmissiveScale * cEmissive, cColor, 1 - cb_mDayNightInterpolant);
#endif
#if defined(VS_INPUT_CONTAINS_NORMAL) && defined(SHD_DYNAMIC_LIGHTING)
	cColor = lerp(emissive, cColor, 1 - cb_mDayNightInterpolant);
#endif
)");
  // Only "0" keeps the additive emissive line; "1" and an empty value both replace it. Every other
  // checked line is rewritten the same way in all three runs.
  for (const std::string smooth : {"0", "1", ""}) {
    SCOPED_TRACE("[" + smooth + "]");
    auto tweak = MakeModification<TAutogenEmissiveLighting>();
    SetParameter(*tweak, "Smooth Transition", smooth);
    SetParameter(*tweak, "Autogen Factor", "0.7");
    TLineList lines = fragment;
    ASSERT_TRUE(RunTweak(*tweak, lines));
    // The empty first line, above the reflection test, becomes the emissive scale gated on object
    // type, using the Autogen Factor 0.7.
    EXPECT_EQ(lines[0], "\t\tif (cb_mObjectType != 19) fEmissiveScale *= 0.7;");
    EXPECT_EQ(lines[5], "\t\tfEmissiveScale = 1.0 * cb_mHDREmissiveScale * cEmissive.a;");
    EXPECT_EQ(lines[10], "\t\t\tcColor = saturate(lerp(fEmissiveScale * cEmissive, cColor, 1 - cb_mDayNightInterpolant));");
    EXPECT_EQ(lines[13], "\t\t\tcColor = saturate(lerp(emissive, cColor, 1 - cb_mDayNightInterpolant));");
    EXPECT_EQ(lines[8] == fragment[8], smooth == "0");
  }
  // The line above the reflection test is rewritten: at the top there is none.
  TLineList top(fragment.begin() + 1, fragment.end());
  const TLineList before = top;
  auto tweak = MakeModification<TAutogenEmissiveLighting>();
  // Without that line the tweak fails and edits nothing.
  EXPECT_FALSE(RunTweak(*tweak, top));
  EXPECT_EQ(top, before);
}

TEST(UrbanAreaAtNight, BrightnessGoesBelowTheFirstEndifHoweverFar) {
  auto tweak = MakeModification<TUrbanAreaAtNight>();
  TLineList lines = {"\tfloat3 EmissiveColor = txEmissive.Sample(samClamp, Input.TexBase.xyw).xyz;   //Input.Emissive;",
                     "\tEmissiveColor = saturate(EmissiveColor);", "#if defined(A)", "\tx = 1;", "\ty = 2;", "#endif",
                     "\treturn;"};
  // The brightness line goes below the first #endif after the saturate line, even four lines
  // further down, and pushes return down by one.
  ASSERT_TRUE(RunTweak(*tweak, lines));
  // At defaults the saturate line is wrapped in pow with 2.0, and the brightness factor is 1.0.
  EXPECT_EQ(lines[1], "\tEmissiveColor = pow(saturate(EmissiveColor), 2.0);");
  EXPECT_EQ(lines[6], "\tEmissiveColor *= 1.0;");
  EXPECT_EQ(lines[7], "\treturn;");
}

}  // namespace
}  // namespace brelvan
