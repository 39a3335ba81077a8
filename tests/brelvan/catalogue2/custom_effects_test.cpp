// The custom post-processing effects: call lines, function placement, order
// against custom tweaks, and the parameter block through presets.
#include <gtest/gtest.h>

#include <algorithm>

#include "logic/tweaks_custom_effects.h"
#include "platform/ini_document.h"
#include "test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;

// The composite pass as the simulator writes it, with its three lines above.
TLineList CompositeShader() {
  return {"float4 BrightPass(PsQuad vert) : SV_Target",
          "{",
          "    return float4(0, 0, 0, 1);",
          "}",
          "//------------------------------------------",
          "// Final composite of scene and bloom.",
          "//------------------------------------------",
          "float4 Composite( PsQuad vert ) : SV_Target",
          "{",
          "    float3 finalColor = srcTex.Sample(samLinear, vert.vTexCoord).rgb;",
          "    float alpha = 1.0f;",
          "    return float4(finalColor, alpha);",
          "}"};
}

// Builds a list holding only the custom post-process effects, so each effect is reached through
// its "POSTPROCESS_SHADER <name>" config key.
TModificationList EffectCatalogue() {
  TCatalogueEntries entries;
  AddCustomPostProcessTweaks(entries);
  return TModificationList(std::move(entries));
}

template <class T>
T& Find(const TModificationList& list, std::string_view key) {
  // The cast checks that the entry under the key really is a T; a missing key or another type
  // yields null, and the key is named in the failure.
  auto* t = dynamic_cast<T*>(list.FindByConfigKey(key));
  EXPECT_NE(t, nullptr) << key;
  return *t;
}

// Matches whole lines exactly, not substrings; -1 means absent, so callers can compare against 0.
int IndexOf(const TLineList& lines, std::string_view text) {
  const auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

bool Apply(TModification& tweak, TLineList& lines) {
  // Executes one tweak against in-memory lines for version p3d43_0 with no logger; the result is
  // Execute's success flag.
  TExecutionContext context(TP3DVersion::p3d43_0, nullptr);
  context.Lines = &lines;
  return tweak.Execute(context);
}

platform::IniDocument Preset(std::string_view sections) {
  // Every preset gets the version section with "Preset format=2" first; callers append their own
  // sections, each line ending in CRLF.
  return platform::IniDocument::Parse("[KSV VERSION]\r\nPreset format=2\r\n" + std::string(sections));
}

// Parameter blocks and patterns travel through presets hex-encoded, so the tests encode them with
// the same converter.
std::string Hex(std::string_view text) { return TModification::TextToHex(text); }

TEST(CustomEffects, DayNightUseGuardsTheCallLine) {
  // DayNightUse selects the guard around the call line: 3 means between 0.01 and 0.89, 1 means
  // exactly 0, 5 means above 0.01; 0, 7, -1 and non-numeric text all give the plain call.
  const struct {
    const char* value;
    std::string call;
  } cases[] = {
      {"3", "\tif ((cb_mDayNightInterpolant > 0.01) && (cb_mDayNightInterpolant < 0.89)) { "
            "finalColor = SepiaPass(finalColor); }"},
      {"1", "\tif (cb_mDayNightInterpolant == 0) { finalColor = SepiaPass(finalColor); }"},
      {"5", "\tif (cb_mDayNightInterpolant > 0.01) { finalColor = SepiaPass(finalColor); }"},
      {"0", "\tfinalColor = SepiaPass(finalColor);"},
      {"7", "\tfinalColor = SepiaPass(finalColor);"},
      {"-1", "\tfinalColor = SepiaPass(finalColor);"},
      {"abc", "\tfinalColor = SepiaPass(finalColor);"},
  };
  for (const auto& c : cases) {
    TModificationList list = EffectCatalogue();
    // The Params value is the hex of a single "DayNightUse=<value>" line, so each case changes
    // that key alone and every other parameter keeps its default.
    list.Load(Preset("[POSTPROCESS_SHADER Sepia]\r\nIsActive=1\r\nIndex=0\r\nParams=" +
                     Hex(std::string("DayNightUse=") + c.value + "\r\n") + "\r\n"));
    TLineList lines = CompositeShader();
    ASSERT_TRUE(Apply(Find<TSepia>(list, "POSTPROCESS_SHADER Sepia"), lines)) << c.value;
    // The call goes directly above the composite's return, so the line before the return holds the
    // expected call.
    const int ret = IndexOf(lines, "    return float4(finalColor, alpha);");
    ASSERT_GT(ret, 0);
    EXPECT_EQ(lines[ret - 1], c.call) << c.value;
  }
}

// Exercises placement only: the tweak is built with its defaults and no preset, so its parameter
// block is what the effect starts with.
TEST(CustomEffects, FunctionStandsAboveTheLinesBeforeTheComposite) {
  auto sepia = MakeModification<TSepia>();
  TLineList lines = CompositeShader();
  ASSERT_TRUE(Apply(*sepia, lines));
  // Inserted at the composite's index - 3: after "}" of BrightPass, above the
  // comment block, starting with the template's empty line.
  EXPECT_EQ(lines[3], "}");
  // The composite header sits at index 7, so the function starts at 7 - 3 = 4 with its template's
  // empty line, while BrightPass's "}" stays at index 3.
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "float3 SepiaPass(in float3 inputColor)");
  EXPECT_GE(IndexOf(lines, "\tconst float3 ColorTone = float3(1.4, 1.1, 0.9);"), 0);
  EXPECT_GE(IndexOf(lines, "\tconst float SepiaPower = 0.58;"), 0);
  const int comment = IndexOf(lines, "// Final composite of scene and bloom.");
  // The comment block's upper separator is at comment - 1, so comment - 2 must be the inserted
  // function's closing brace.
  EXPECT_EQ(lines[comment - 2], "}") << "the function ends right above the comment block";
}

TEST(CustomEffects, EveryEffectFillsAllItsPlaceholders) {
  TModificationList list = EffectCatalogue();
  for (const auto& item : list.Items()) {
    TLineList lines = CompositeShader();
    ASSERT_TRUE(Apply(*item, lines)) << item->Name();
    // A '~' left anywhere in the output counts as a placeholder the effect failed to fill.
    for (const auto& line : lines) EXPECT_EQ(line.find('~'), std::string::npos) << line;
  }
  // DPX's contrast is fixed; its colour gamma fills the colourfulness.
  auto dpx = MakeModification<TDPXPostProcessing>();
  TLineList lines = CompositeShader();
  ASSERT_TRUE(Apply(*dpx, lines));
  // For DPX the Contrast value is fixed at 0.1, and the ColorGamma default of 2.5 is what lands in
  // Colorfulness.
  EXPECT_GE(IndexOf(lines, "\tconst float Contrast = 0.1;"), 0);
  EXPECT_GE(IndexOf(lines, "\tconst float Colorfulness = 2.5;"), 0);
  EXPECT_GE(IndexOf(lines, "\tconst float3 RGB_C = float3(0.36, 0.36, 0.34);"), 0);
}

TEST(CustomEffects, EffectWithoutParameterBlockAppliesItsFields) {
  // After LoadDefaults (and so after a preset without the effect's section)
  // the block is empty; the effect still applies with its defaults.
  auto vibrance = MakeModification<TVibrance>();
  vibrance->LoadDefaults();
  ASSERT_TRUE(vibrance->Params().empty());
  TLineList lines = CompositeShader();
  ASSERT_TRUE(Apply(*vibrance, lines));
  EXPECT_GE(IndexOf(lines, "\tconst float Vibrance = 0.2;"), 0);
}

TEST(CustomEffects, MissingOrTooHighAnchorFailsWithoutEdit) {
  // The first two shaders put the composite above index 3, leaving no room for three lines above
  // it; the third has no return line, and the fourth has its return only above the composite.
  const TLineList shaders[] = {
      {"float4 Composite( PsQuad vert ) : SV_Target", "{", "    return float4(finalColor, alpha);", "}"},
      {"", "", "float4 Composite( PsQuad vert ) : SV_Target", "    return float4(finalColor, alpha);"},
      {"", "", "", "float4 Composite( PsQuad vert ) : SV_Target", "{", "}"},
      {"", "", "", "    return float4(finalColor, alpha);", "float4 Composite( PsQuad vert ) : SV_Target"},
  };
  for (const auto& shader : shaders) {
    auto tech = MakeModification<TTechniColor>();
    TLineList lines = shader;
    EXPECT_FALSE(Apply(*tech, lines));
    // On failure the lines must equal the input, so nothing may be written before every anchor is
    // found.
    EXPECT_EQ(lines, shader);
  }
}

TEST(CustomEffects, EffectsGradeInOrderAfterCustomTweaks) {
  // A custom tweak with Index 5 runs before Sepia with Index 2 (10002), and
  // that before Tonemap with Index 3: calls and functions in that order.
  const fs::path backup = fs::temp_directory_path() / "brelvan_cat2_order";
  fs::remove_all(backup);
  std::string hdr;
  for (const auto& line : CompositeShader()) hdr += line + "\r\n";
  test::WriteBytes(backup / "PostProcess" / "HDR.hlsl", hdr);

  TModificationList list = EffectCatalogue();
  list.Load(Preset(
      "[POSTPROCESS_SHADER Tonemap]\r\nIsActive=1\r\nIndex=3\r\n"
      "[POSTPROCESS_SHADER Sepia]\r\nIsActive=1\r\nIndex=2\r\n"
      "[CUSTOM_TWEAK1]\r\nIsActive=1\r\nIndex=5\r\nShader=PostProcess\\HDR.hlsl\r\nName=Half\r\n"
      "OldPattern=" + Hex("    return float4(finalColor, alpha);") + "\r\n"
      "NewPattern=" + Hex("    finalColor *= 0.5;\r\n    return float4(finalColor, alpha);") + "\r\n"));
  // An effect's Order is 10000 plus its Index, so Sepia with Index 2 gets 10002 and sorts after
  // the custom tweak with Index 5.
  EXPECT_EQ(Find<TSepia>(list, "POSTPROCESS_SHADER Sepia").Order(), 10002);

  TModificationExecution run(backup);
  run.Execute(list.ItemPointers(), TP3DVersion::p3d43_0);
  ASSERT_TRUE(run.Successful());
  // The executed HDR file is read back from the run's content, keyed by tfHDR.
  const TLineList& lines = *run.Content().Content().at(TFileNameType::tfHDR);
  const int custom = IndexOf(lines, "finalColor *= 0.5;");
  const int sepiaCall = IndexOf(lines, "\tfinalColor = SepiaPass(finalColor);");
  const int toneCall = IndexOf(lines, "\tfinalColor = TonemapPass(finalColor);");
  // Execution follows Order: the custom tweak's line comes first, then Sepia's call, then
  // Tonemap's (Index 3, Order 10003).
  EXPECT_LT(custom, sepiaCall);
  EXPECT_LT(sepiaCall, toneCall);
  EXPECT_LT(IndexOf(lines, "float3 SepiaPass(in float3 inputColor)"),
            IndexOf(lines, "float3 TonemapPass(in float3 inputColor)"));
  fs::remove_all(backup);
}

TEST(CustomEffects, IndexAndParameterBlockRoundTripThroughPresets) {
  TModificationList list = EffectCatalogue();
  list.Load(Preset("[POSTPROCESS_SHADER Sepia]\r\nIsActive=1\r\nIndex=5\r\nParams=" +
                   Hex("dAYnIGHTuSE=2\r\nsepiapower=0.3\r\nFutureKey=7\r\n") + "\r\n"));
  auto& sepia = Find<TSepia>(list, "POSTPROCESS_SHADER Sepia");
  // Index 5 gives Order 10005.
  EXPECT_EQ(sepia.Order(), 10005);
  // Names are found without regard to case.
  TLineList lines = CompositeShader();
  ASSERT_TRUE(Apply(sepia, lines));
  EXPECT_GE(IndexOf(lines, "\tconst float SepiaPower = 0.3;"), 0);
  // DayNightUse=2 is the fourth guard form: above 0.89 only.
  EXPECT_EQ(lines[IndexOf(lines, "    return float4(finalColor, alpha);") - 1],
            "\tif (cb_mDayNightInterpolant > 0.89) { finalColor = SepiaPass(finalColor); }");

  platform::IniDocument saved;
  list.Save(saved);
  // Saving writes the Index back, not the Order.
  EXPECT_EQ(saved.ValueOr("POSTPROCESS_SHADER Sepia", "Index", ""), "5");
  const std::string block = TModification::HexToText(saved.ValueOr("POSTPROCESS_SHADER Sepia", "Params", ""));
  EXPECT_NE(block.find("FutureKey=7\r\n"), std::string::npos) << block;
  // The loaded line of that name is replaced, not repeated.
  EXPECT_NE(block.find("SepiaPower=0.3\r\n"), std::string::npos) << block;
  EXPECT_EQ(block.find("sepiapower="), std::string::npos) << block;
  // DayNightUse stays the first line of the saved block, at offset 0.
  EXPECT_EQ(block.find("DayNightUse=2\r\n"), 0u) << block;

  // A preset without the section: Order 0, saved as -10000, loaded back as 0.
  TModificationList other = EffectCatalogue();
  other.Load(Preset(""));
  platform::IniDocument empty;
  other.Save(empty);
  // Without a section the Order is 0, and 0 - 10000 is saved as the Index; loading -10000 back
  // yields Order 0 again.
  EXPECT_EQ(empty.ValueOr("POSTPROCESS_SHADER DPX", "Index", ""), "-10000");
  TModificationList again = EffectCatalogue();
  again.Load(empty);
  EXPECT_EQ(Find<TDPXPostProcessing>(again, "POSTPROCESS_SHADER DPX").Order(), 0);

  // An Index at the top of the range does not overflow.
  TModificationList big = EffectCatalogue();
  big.Load(Preset("[POSTPROCESS_SHADER DPX]\r\nIsActive=1\r\nIndex=2147483647\r\n"));
  // At the top of the int range the Order equals the Index instead of adding 10000, so no overflow
  // occurs.
  EXPECT_EQ(Find<TDPXPostProcessing>(big, "POSTPROCESS_SHADER DPX").Order(), 2147483647);
}

TEST(CustomEffects, EmptyValueKeepsItsLineAndEmptiesItsPlaceholder) {
  TModificationList list = EffectCatalogue();
  auto& sepia = Find<TSepia>(list, "POSTPROCESS_SHADER Sepia");
  TParameterList params;
  sepia.CollectParameter(params);
  // Sepia exposes six editor rows with DayNightUse last; row 3 is GreyPower.
  ASSERT_EQ(params.size(), 6u);
  EXPECT_EQ(params.back()->Name(), "DayNightUse");
  params[3]->SetValue("");  // GreyPower
  TLineList lines = CompositeShader();
  ASSERT_TRUE(Apply(sepia, lines));
  // An empty value still produces its constant line, with nothing between "=" and ";".
  EXPECT_GE(IndexOf(lines, "\tconst float GreyPower = ;"), 0);
  EXPECT_TRUE(sepia.ConfigParams().Has("GreyPower"));
  // The emptied key stays in the block with an empty value instead of being dropped.
  EXPECT_EQ(sepia.ConfigParams().Value("GreyPower"), "");

  // DPX lists its rows in the editor's order, not the block's.
  auto dpx = MakeModification<TDPXPostProcessing>();
  TParameterList rows;
  dpx->CollectParameter(rows);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green", "Blue", "ColorGamma", "DPXSaturation",
                                             "RedC", "GreenC", "BlueC", "Blend", "DayNightUse"}));
  // The stored block keeps its own key order, starting with DayNightUse, while the editor rows
  // above follow a different order.
  EXPECT_EQ(TModification::HexToText(dpx->Params()),
            "DayNightUse=0\r\nRed=8.0\r\nGreen=8.0\r\nBlue=8.0\r\nRedC=0.36\r\nGreenC=0.36\r\n"
            "BlueC=0.34\r\nDPXSaturation=3.0\r\nColorGamma=2.5\r\nBlend=0.2\r\n");
}

}  // namespace
}  // namespace brelvan
