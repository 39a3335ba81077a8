// Post-processing and water tweaks on small HDR and terrain fragments.
#include <gtest/gtest.h>

#include <set>

#include "logic/tweaks_postprocess.h"
#include "logic/tweaks_water.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::Logged;
using test::RunTweak;
using test::SetParameter;

// Returns the tone-map function as a line list. Index 8 holds the gamma-colour curve that Contrast
// Tuning rewrites, and index 11 holds the return line that Alternate Tonemap rewrites, so the
// tests below address lines by these indices.
TLineList ToneMapFragment() {
  return SplitLines(R"(// Applies exposure and tone mapping to the specific color, and applies
// the threshold to the exposure value.
float3 ToneMap( float3 color, float avgLuminance, float threshold )
{

    color = CalcExposedColor(color, avgLuminance, threshold);
    color = max(0, color - 0.004f);

    color = (color * (6.2f * color + 0.5f)) / (color * (6.2f * color + 1.7f) + 0.06f); //Gamma Color

    //Result has 1/2.2 baked in.
    return pow(color, 2.2f);
}
)");
}

TEST(ContrastTuning, ValueSetsTheCurveConstantsOrIsRefused) {
  struct Case {
    std::string value;
    std::string t1, t2, t3;  // empty: refused with msg
    // The exact text of the single error entry a refused value must produce; unused for accepted
    // values.
    std::string msg;
  } cases[] = {
      {"0", "1.00", "2.20", "0.06", ""},
      {"1", "0.00", "1.20", "0.04", ""},
      {"0.5", "0.50", "1.70", "0.06", ""},  // the shader's own constants
      {"0.7", "0.30", "1.50", "0.06", ""},  // 0.7 itself still takes 0.06
      {"0.71", "0.29", "1.49", "0.04", ""},
      // Both read as the double 0.7; the decimal decides.
      {"0.70000000000000001", "0.30", "1.50", "0.04", ""},
      {"0.69999999999999999", "0.30", "1.50", "0.06", ""},
      {"7e-1", "0.30", "1.50", "0.06", ""},
      {"1.5", "", "", "", "The parameter value is out of range"},
      {"-0.1", "", "", "", "The parameter value is out of range"},
      {"0,5", "", "", "", "The parameter value has the wrong format"},
      {"", "", "", "", "The parameter value has the wrong format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A fresh pair for each case keeps a refused value from reaching the next case; Contrast
    // Tuning is built on the Alternate Tonemap tweak whose check box it reads.
    auto toneMap = MakeModification<TAlternateToneMap>();
    auto contrast = MakeModification<TContrastTuning>(toneMap.get());
    SetParameter(*contrast, "Contrast", c.value);
    TLineList lines = ToneMapFragment();
    // Kept so a refused value can be shown to leave every line untouched.
    const TLineList before = lines;
    std::vector<Logged> log;
    const bool ok = RunTweak(*contrast, lines, TP3DVersion::p3d43_0, &log);
    // An empty t1 marks a refused case: the run must fail, log exactly one error with the expected
    // message and leave the lines unedited.
    if (c.t1.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(lines, before);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].type, TLogEventType::eventError);
      EXPECT_EQ(log[0].msg, c.msg);
      continue;
    }
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.empty());
    // Only the curve line is checked; the constants are compared as the table's strings, so the
    // two-decimal formatting is part of what is tested.
    EXPECT_EQ(lines[8], "    color = (color * (6.2f * color + " + c.t1 + ")) / (color * (6.2f * color + " +
                            c.t2 + ") + " + c.t3 + "); //Gamma Color");
  }
}

// The Alternate Tonemap tweak is never activated, yet its ticked box alone makes Contrast Tuning
// succeed without touching the lines, and the out-of-range 5 never causes a failure.
TEST(ContrastTuning, UnchartedCheckBoxMakesItANoOpEvenWhenThatTweakIsInactive) {
  auto toneMap = MakeModification<TAlternateToneMap>();
  SetParameter(*toneMap, "Use Uncharted 2 - Tonemap", "1");
  // Precondition: setting the parameter must not switch the tweak on, or the test would not cover
  // the inactive case.
  ASSERT_FALSE(toneMap->Active());
  auto contrast = MakeModification<TContrastTuning>(toneMap.get());
  SetParameter(*contrast, "Contrast", "5");  // would be out of range
  TLineList lines = ToneMapFragment();
  const TLineList before = lines;
  EXPECT_TRUE(RunTweak(*contrast, lines));
  EXPECT_EQ(lines, before);
}

// Any value in Alternate Tonemap's box but a zero leaves Contrast Tuning
// unapplied, whether that tweak is on, off or left out for a refused value:
// the box reads as the editor shows it.
TEST(ContrastTuning, UnchartedCheckBoxMakesItANoOpWhateverThatTweakIsSetTo) {
  // Each box text is crossed with three states of the Alternate Tonemap tweak; the expected lines
  // depend only on the box text, never on the state.
  const struct {
    const char* box;
    bool applied;
  } cases[] = {
      {"1", false}, {"yes", false}, {"1,5", false}, {"x", false}, {"0", true}, {"0.0", true}, {"no", true},
  };
  // LeftOut means the tweak is listed in the context's LeftOut set; Off and On only set its Active
  // flag.
  enum class State { Off, On, LeftOut };
  for (const auto& c : cases)
    for (const State state : {State::Off, State::On, State::LeftOut}) {
      SCOPED_TRACE(::testing::Message() << c.box << ", state " << static_cast<int>(state));
      auto toneMap = MakeModification<TAlternateToneMap>();
      SetParameter(*toneMap, "Use Uncharted 2 - Tonemap", c.box);
      toneMap->SetActive(state != State::Off);
      auto contrast = MakeModification<TContrastTuning>(toneMap.get());
      SetParameter(*contrast, "Contrast", "0.8");
      contrast->SetActive(true);
      const std::set<const TModification*> leftOut = {toneMap.get()};
      // No log callback: this test checks only the return value and the resulting lines.
      TExecutionContext context(TP3DVersion::p3d43_0, nullptr);
      // The LeftOut set is attached only in that state; the other two keep the context's default.
      if (state == State::LeftOut) context.LeftOut = &leftOut;
      TLineList lines = ToneMapFragment();
      context.Lines = &lines;
      // Execute is called directly, not through RunTweak, so the LeftOut set can be attached; it
      // must succeed whether or not the curve is rewritten.
      EXPECT_TRUE(contrast->Execute(context));
      TLineList expected = ToneMapFragment();
      // The value 0.8 gives 1 - 0.8 = 0.20, 2.2 - 0.8 = 1.40 and, being above 0.7, 0.04.
      if (c.applied)
        expected[8] =
            "    color = (color * (6.2f * color + 0.20)) / (color * (6.2f * color + 1.40) + 0.04); //Gamma Color";
      EXPECT_EQ(lines, expected);
    }
}

// With the box off only index 11 changes. With it on, the size check expects 13 fragment lines to
// give way to 31 new ones: the new header at index 0, the same new return line at index 29 and the
// closing brace at index 30.
TEST(AlternateToneMap, CheckBoxOffChangesOnlyTheReturnLineOnReplacesTheFunction) {
  auto toneMap = MakeModification<TAlternateToneMap>();
  TLineList off = ToneMapFragment();
  ASSERT_TRUE(RunTweak(*toneMap, off));
  TLineList expected = ToneMapFragment();
  expected[11] = "    return saturate(pow(color, 2.5f) * 1.2f);";
  EXPECT_EQ(off, expected);

  SetParameter(*toneMap, "Use Uncharted 2 - Tonemap", "1");
  TLineList on = ToneMapFragment();
  ASSERT_TRUE(RunTweak(*toneMap, on));
  EXPECT_EQ(on.size(), ToneMapFragment().size() - 13 + 31);
  EXPECT_EQ(on[0], "float3 tonemap_uncharted2(in float3 x)");
  // The exposure offset line must be gone entirely, so IndexOf returns -1.
  EXPECT_EQ(test::IndexOf(on, "    color = max(0, color - 0.004f);"), -1);
  EXPECT_EQ(on[30], "}");
  EXPECT_EQ(on[29], "    return saturate(pow(color, 2.5f) * 1.2f);");
}

// Only a body made of exactly one return line qualifies; the variant that stores a local first
// must make the tweak fail and leave its lines as they were.
TEST(DisableHDRLuminanceAdaption, OnlyAOneLineBodyIsReplaced) {
  auto tweak = MakeModification<TDisableHDRLuminanceAdaption>();
  TLineList oneLine = {"float GetAvgLuminance( Texture2D lumTex, float2 texCoord )", "{",
                       "    return lumTex.Sample(samClamp, texCoord).r;", "}"};
  ASSERT_TRUE(RunTweak(*tweak, oneLine));
  EXPECT_EQ(oneLine[2], "    return max((1-cb_mDayNightInterpolant) * 0.35, 0.1);");

  TLineList longer = {"float GetAvgLuminance( Texture2D lumTex, float2 texCoord )", "{",
                      "    float l = lumTex.Sample(samClamp, texCoord).r;", "    return l;", "}"};
  const TLineList before = longer;
  EXPECT_FALSE(RunTweak(*tweak, longer));
  EXPECT_EQ(longer, before);
}

// Parameter text is pasted as typed: "0,9" lands inside float3 as though it were two arguments,
// and the channels left alone show 1.00.
TEST(SceneToneAdjustments, InsertsTheTintAboveTheReturnWithValuesAsTheyStand) {
  auto tweak = MakeModification<TSceneToneAdjustments>();
  SetParameter(*tweak, "Green", "0,9");  // not parsed: inserted unchanged
  TLineList lines = {"{", "    return float4(finalColor, alpha);", "}"};
  // The tint line is inserted at index 1, which pushes the return down to index 2.
  ASSERT_TRUE(RunTweak(*tweak, lines));
  EXPECT_EQ(lines[1], "    finalColor.rgb = saturate(finalColor.rgb * float3(1.00, 0,9, 1.00));");
  EXPECT_EQ(lines[2], "    return float4(finalColor, alpha);");
}

// A default-constructed list already holds the water group; the expected names are in ascending
// order.
TEST(WaterTweaks, GroupIsSortedByName) {
  TModificationList list;
  std::vector<TModification*> water;
  list.GetSortedGroup(TGroupNameType::gnWater, water);
  std::vector<std::string> names;
  for (auto* t : water) names.push_back(t->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"FSX-style reflections", "Water Saturation",
                                             "Water surface tuning", "Waves size", "Waves speed"}));
}

// Holds two specularFactor statements, one tab-indented at index 1 and one space-indented at index
// 3, each continued on the next line; the surface tweak must find both.
TLineList WaterSurfaceFragment() {
  return SplitLines(R"(			const float bias = 1 + 3 * saturate( 1.0f - dot( vEyeDirWS,float3(  0, 1, 0 )));
				    specularFactor = (specularBlend *
				        specularBoost);
                    specularFactor = (specularBlend *
                        specularBoost);
				    reflectionFresnel = clamp( .001f + 0.99f * pow( saturate(1 - dot( vEyeDirWS.xyz, fresnelNormal)), 4 ), 0, 1 );
				EnvironmentColor.rgb = .40f * reflectionRefractionColor.rgb * ( 1 - fAlpha );//float4(lerp(reflectionRefractionColor, BaseColor, (1-cb_mDayNightInterpolant) * fAlpha));
                BaseColor *= lerp( .35f, 1.0f, fAlpha );
)");
}

// Defaults are written as well as the two values set: the bias factor 3 becomes 3.00, the fresnel
// exponent 4 becomes 4.0 and .35f becomes 0.35. The specular value is placed before the trailing
// *, the continuation lines and leading whitespace are kept, and "0,5" replaces .40f unparsed.
TEST(WaterSurfaceTuning, PutsEachValueInItsLineAndKeepsTheContinuations) {
  auto tweak = MakeModification<TWaterSurfaceTuning>();
  SetParameter(*tweak, "Specular Blend", "0.8");
  SetParameter(*tweak, "Reflection coefficient", "0,5");
  TLineList lines = WaterSurfaceFragment();
  ASSERT_TRUE(RunTweak(*tweak, lines));
  EXPECT_EQ(lines[0], "\t\t\tconst float bias = 1 + 3.00 * saturate( 1.0f - dot( vEyeDirWS,float3(  0, 1, 0 )));");
  EXPECT_EQ(lines[1], "\t\t\t\t    specularFactor = (specularBlend * 0.8 *");
  EXPECT_EQ(lines[2], WaterSurfaceFragment()[2]);
  EXPECT_EQ(lines[3], "                    specularFactor = (specularBlend * 0.8 *");
  EXPECT_NE(lines[5].find("fresnelNormal)), 4.0 ), 0, 1 );"), std::string::npos);
  // rfind at position 0 checks only the prefix, leaving the long trailing comment out of the
  // comparison.
  EXPECT_EQ(lines[6].rfind("\t\t\t\tEnvironmentColor.rgb = 0,5 * reflectionRefractionColor.rgb", 0), 0u);
  EXPECT_EQ(lines[7], "                BaseColor *= lerp( 0.35, 1.0f, fAlpha );");
}

// Erasing index 3 removes the space-indented specularFactor line. Although the earlier lines still
// match, the tweak must fail before any edit, so the list stays equal to its copy.
TEST(WaterSurfaceTuning, MissingSecondSpecularLineFailsWithoutEdits) {
  auto tweak = MakeModification<TWaterSurfaceTuning>();
  TLineList lines = WaterSurfaceFragment();
  lines.erase(lines.begin() + 3);
  const TLineList before = lines;
  EXPECT_FALSE(RunTweak(*tweak, lines));
  EXPECT_EQ(lines, before);
}

// With default values both factors are 0.0. The eye-distance line gains the altitude divisor, and
// a new Bump.xz line goes in after the lerp line, which moves the return to index 3.
TEST(WaveSize, DefaultsRewriteBothLinesWithZeroFactors) {
  auto tweak = MakeModification<TWaveSize>();
  TLineList lines = {"        const float fLogEyeDist = min(log2(eyeDist) - 7, 7);",
                     "        Bump.xyz = lerp(Bump.xyz, level[1], saturate((eyeDist - 24000) / 24000));",
                     "        return Bump;"};
  ASSERT_TRUE(RunTweak(*tweak, lines));
  EXPECT_EQ(lines, (TLineList{
                       "        const float fLogEyeDist = min(log2(eyeDist/(1 + saturate(cb_Altitude/10000) * 0.0)) - 7, 7);",
                       "        Bump.xyz = lerp(Bump.xyz, level[1], saturate((eyeDist - 24000) / 24000));",
                       "                    Bump.xz *= (1 - saturate(cb_Altitude/10000 * 0.0));",
                       "        return Bump;"}));
}

}  // namespace
}  // namespace brelvan
