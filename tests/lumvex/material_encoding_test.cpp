// The stored form of the editor's reflection and glossiness choices: the
// figures the reflection shaders rely on, every setting the panel can choose
// read back, and the write of changed choices into materials.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "Logic.MaterialEncoding.h"
#include "content/model/material_info.h"
#include "platform/dialogs.h"
#include "scripted_dialogs.h"

namespace lumvex {

// Prints a reflection setting in failure messages as scale k, factor F, PBR flag P and smoothing
// steps S, so a failing case shows all four parts at once.
std::ostream& operator<<(std::ostream& out, const TReflectionSetting& s) {
  return out << "{k=" << s.Scale << " F=" << s.Factor << " P=" << s.Pbr << " S=" << s.Smoothing << "}";
}
std::ostream& operator<<(std::ostream& out, const TGlossinessSetting& s) {
  return out << "{m=" << s.Mode << " G=" << s.Factor << " I=" << s.Invert << " g=" << s.Gamma << "}";
}

namespace {

// For k ≥ 1 the expected figures follow R = -(10·(k-1) + F + 10,000 with PBR + 10,000 per
// smoothing step), and for the default scale k = 0, R is F itself; for example {4, 2, PBR, 2}
// gives -(30 + 2 + 10,000 + 20,000) = -30,032, and {12, 3, PBR, 0} gives -(110 + 3 + 10,000) =
// -10,113.
TEST(MaterialEncodingTest, EncodesTheFiguresTheShadersRead) {
  struct Case {
    TReflectionSetting setting;
    float r;
  };
  for (const Case& c : {Case{{9, 0.5f, false, 0}, -80.5f}, Case{{4, 2.0f, true, 2}, -30032.0f},
                        Case{{0, 0.5f, false, 0}, 0.5f}, Case{{1, 0.25f, false, 0}, -0.25f},
                        Case{{12, 3.0f, true, 0}, -10113.0f}})
    EXPECT_EQ(EncodeReflectivity(c.setting), c.r) << c.setting;

  struct GlossCase {
    TGlossinessSetting setting;
    float q;
  };
  // Glossiness follows Q = ±(10·mode + G + 10,000 per gamma step), with the minus sign for an
  // inverted choice; {6, 1, inverted, 3} gives -(60 + 1 + 30,000) = -30,061, and the same setting
  // without inversion would be +30,061.
  for (const GlossCase& c : {GlossCase{{2, 0.8f, false, 1}, 10020.8f}, GlossCase{{2, 0.8f, true, 1}, -10020.8f},
                             GlossCase{{0, 0.5f, false, 0}, 0.5f}, GlossCase{{6, 1.0f, true, 3}, -30061.0f}})
    EXPECT_EQ(EncodeGlossiness(c.setting), c.q) << c.setting;
}

TEST(MaterialEncodingTest, DecodesStoredValues) {
  struct Case {
    const char* what;
    float r;
    TReflectionSetting expected;
  };
  // The default scale stores F unsigned, so adding PBR's 10,000 gives 0.5 - 10,000 = -9,999.5, a
  // magnitude too small to carry a PBR mark. The decoder therefore reads it as a large scale
  // without PBR, as the case below expects.
  const float kZeroWithPbr = EncodeReflectivity({0, 0.5f, true, 0});
  ASSERT_EQ(kZeroWithPbr, 0.5f - 10000.0f);
  // The expected results trace the decoding order: smoothing steps come off while the magnitude is
  // strictly above 20,000 (at most five), then PBR's 10,000 comes off a larger magnitude, and what
  // is left splits into the highest scale its tens allow, at most 12, plus a factor that takes the
  // rest. So 20,000 keeps no step, drops 10,000 for PBR and reads as scale 12 with factor 10,000 -
  // 110 = 9,890.
  for (const Case& c : {
           Case{"an unedited model", 0.5f, {0, 0.5f, false, 0}},
           Case{"-20,000 holds no smoothing step (the test is strict)", -20000.0f, {12, 9890.0f, true, 0}},
           Case{"-20,000.5 holds one", -20000.5f, {1, 0.5f, true, 1}},
           Case{"k = 0 with PBR written directly", kZeroWithPbr, {12, 9889.5f, false, 0}},
           Case{"more than five smoothing steps: the rest stays", -70020.0f, {12, 9910.0f, true, 5}},
       })
    EXPECT_EQ(DecodeReflectivity(c.r), c.expected) << c.what;

  struct GlossCase {
    const char* what;
    float q;
    TGlossinessSetting expected;
  };
  // Glossiness steps come off while the magnitude is strictly above 10,000, at most five, and the
  // sign gives the invert flag. The mode is capped at 12 and the factor keeps the rest, so 200
  // reads as mode 12 with factor 200 - 120 = 80, and 60,020 keeps one step in its factor: 10,020 -
  // 120 = 9,900.
  for (const GlossCase& c : {
           GlossCase{"negative zero is not below zero", -0.0f, {0, 0.0f, false, 0}},
           GlossCase{"inverted", -25.5f, {2, 5.5f, true, 0}},
           GlossCase{"six gamma steps: five come off, the rest stays", 60020.0f, {12, 9900.0f, false, 5}},
           GlossCase{"a mode beyond the list", 200.0f, {12, 80.0f, false, 0}},
       })
    EXPECT_EQ(DecodeGlossiness(c.q), c.expected) << c.what;
}

TEST(MaterialEncodingTest, StepsStopAtFive) {
  // Adding steps is capped at five, so a sixth request adds nothing more; each step adds 10,000 to
  // the magnitude and keeps the sign, as -10 becoming -50,010 shows.
  EXPECT_EQ(AddReflectivitySteps(6, -10.0f), AddReflectivitySteps(5, -10.0f));
  EXPECT_EQ(AddReflectivitySteps(5, -10.0f), -50010.0f);
  EXPECT_EQ(AddGlossinessSteps(6, 20.0f), 50020.0f);
  EXPECT_EQ(AddGlossinessSteps(6, -20.0f), -50020.0f);
  EXPECT_EQ(GlossinessSteps(AddGlossinessSteps(6, 20.0f)), 5);

  // Stripping takes at most five steps even though -20,010 is still above 20,000 in magnitude, so
  // a sixth step stays in the value.
  float r = -70010.0f;
  EXPECT_EQ(StripReflectivitySteps(r), 5);
  EXPECT_EQ(r, -20010.0f) << "what is left after five steps stays";
  float q = -30010.0f;
  EXPECT_EQ(StripGlossinessSteps(q), 3) << "the glossiness steps stop at -10,000";
  EXPECT_EQ(q, -10.0f) << "the sign is kept";
  EXPECT_EQ(RemoveGlossinessSteps(20010.0f), 10.0f);
  EXPECT_EQ(RemoveGlossinessSteps(10000.0f), 10000.0f) << "strictly below";
}

TEST(MaterialEncodingTest, FactorValidationAndLimit) {
  // kFactorMaximum is the value LimitFactor limits to, yet FactorIsValid rejects it. A factor
  // limited by a live write therefore still fails validation at Set, which the panel's wheel test
  // relies on.
  EXPECT_EQ(static_cast<double>(kFactorMaximum), 9.9999904632568359);
  struct Case {
    float factor;
    bool valid;
  };
  // The valid range starts at 0 inclusive and ends below kFactorMaximum; 9.99998 passes while
  // 9.99999 fails, and negatives and NaN fail too.
  for (const Case& c : {Case{0.0f, true}, Case{9.99998f, true}, Case{9.99999f, false}, Case{kFactorMaximum, false},
                        Case{10.0f, false}, Case{-0.001f, false}, Case{-1.0f, false},
                        Case{std::numeric_limits<float>::quiet_NaN(), false}})
    EXPECT_EQ(FactorIsValid(c.factor), c.valid) << c.factor;

  // LimitFactor clamps to [0, kFactorMaximum] and maps NaN to 0, so an unreadable factor, which
  // reads as -1, is stored as 0.
  EXPECT_EQ(LimitFactor(-1.0f), 0.0f);
  EXPECT_EQ(LimitFactor(12.0f), kFactorMaximum);
  EXPECT_EQ(LimitFactor(3.5f), 3.5f);
  EXPECT_EQ(LimitFactor(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// ------------------------------------------------------- every panel setting

// Factors as the panel shows and reads them: three decimals.
long long Thousandths(double v) { return std::llround(v * 1000.0); }
// Gives the magnitude a setting has before PBR and step additions. Band is scale - 1 for
// reflection and the mode for glossiness; band 3 with factor 2 gives 32.
double Combined(int band, float factor) { return 10.0 * band + factor; }
// The distance to the next Single: how far a stored value may be off.
double Spacing(float stored) {
  const float magnitude = std::fabs(stored);
  // Steps towards 2·m + 1, which always lies above m, even for m = 0. Near 50,000 the spacing is
  // 1/256 ≈ 0.0039, more than a thousandth, so three decimals of the factor can no longer survive
  // there.
  return static_cast<double>(std::nextafter(magnitude, 2 * magnitude + 1)) - magnitude;
}

// A round-trip loss the sweeps accept: a text for the report, a predicate on the input setting and
// its decoded output, and a count of the inputs it explained. Each entry must match at least once,
// so an entry that no longer happens fails the test.
template <class Setting>
struct TKnownLoss {
  const char* Name;
  std::function<bool(const Setting& In, const Setting& Out)> Applies;
  int Seen = 0;
};

TEST(MaterialEncodingTest, EveryReflectionSettingReadsBackExceptTheKnownLosses) {
  // Losses are tried in order and the first one whose predicate holds takes the case, so an input
  // counts towards one entry only.
  std::vector<TKnownLoss<TReflectionSetting>> losses = {
      {"k = 1 with F = 0 (or a factor the Single rounds away next to the steps) stores -0 or whole "
       "steps of -10,000, which read as another scale",
       [](const auto& in, const auto&) {
         // Compares the stored value with that of the same setting at F = 0, so factors the Single
         // absorbs next to whole steps of 10,000 count as well as F = 0 itself.
         return in.Scale == 1 && EncodeReflectivity(in) == EncodeReflectivity({1, 0.0f, in.Pbr, in.Smoothing});
       }},
      {"the factor's last digit, once smoothing steps push R past a Single's precision",
       [](const auto& in, const auto& out) {
         // Accepts a mismatch only when PBR, smoothing and a non-default scale survive, and the
         // scale-and-factor magnitude moved by no more than one Single spacing of the stored
         // value.
         return in.Smoothing > 0 && out.Pbr == in.Pbr && out.Smoothing == in.Smoothing && out.Scale > 0 &&
                std::fabs(Combined(out.Scale - 1, out.Factor) - Combined(in.Scale - 1, in.Factor)) <=
                    Spacing(EncodeReflectivity(in));
       }},
  };
  // The unexplained count covers every miss, while the stream keeps only the first five for the
  // failure message.
  int unexplained = 0;
  std::ostringstream first;
  for (int k = 0; k < kScaleCount; ++k)
    for (int pbr = 0; pbr < 2; ++pbr)
      for (int s = 0; s < (pbr ? kMaxSteps + 1 : 1); ++s) {
        // The panel refuses PBR with the default scale, and smoothing without PBR.
        if (pbr && k == 0) continue;
        // i / 1000.0 walks the factors 0.000 to 9.999 in thousandths, each rounded to a Single as
        // the panel would store it.
        for (int i = 0; i < 10000; ++i) {
          const TReflectionSetting in{k, static_cast<float>(i / 1000.0), pbr != 0, s};
          const TReflectionSetting out = DecodeReflectivity(EncodeReflectivity(in));
          // A round trip passes when scale, PBR and smoothing match and the factors agree to the
          // three decimals the panel shows.
          if (out.Scale == in.Scale && out.Pbr == in.Pbr && out.Smoothing == in.Smoothing &&
              Thousandths(out.Factor) == Thousandths(in.Factor))
            continue;
          bool known = false;
          for (auto& loss : losses)
            if (loss.Applies(in, out)) {
              ++loss.Seen;
              known = true;
              break;
            }
          // The post-increment counts every unexplained case but prints only while fewer than five
          // have been seen.
          if (!known && unexplained++ < 5) first << in << " -> " << out << "\n";
        }
      }
  EXPECT_EQ(unexplained, 0) << first.str();
  // Fails for any listed loss that the sweep never met, so the list stays in step with the
  // encoder.
  for (const auto& loss : losses) EXPECT_GT(loss.Seen, 0) << "never happens: " << loss.Name;
}

// Unlike the reflection sweep, no combination is skipped: every mode, both invert values and every
// gamma count from 0 to kMaxSteps.
TEST(MaterialEncodingTest, EveryGlossinessSettingReadsBackExceptTheKnownLosses) {
  std::vector<TKnownLoss<TGlossinessSetting>> losses = {
      {"Q = -0 (mode 0, factor 0, inverted) reads back not inverted",
       [](const auto& in, const auto& out) {
         // Q = -0 compares as not below zero, so the sign that carries the invert flag is lost.
         return in.Mode == 0 && in.Factor == 0 && in.Invert && in.Gamma == 0 && !out.Invert;
       }},
      {"mode 0 with factor 0 (or one the Single rounds away) and gamma steps: the last step is exactly "
       "10,000 and stays",
       [](const auto& in, const auto&) {
         // Compares magnitudes, so one entry covers both invert values; a stored magnitude of
         // exactly 10,000 is not stripped, because stripping needs a value strictly above it.
         return in.Mode == 0 && in.Gamma > 0 &&
                std::fabs(EncodeGlossiness(in)) == std::fabs(EncodeGlossiness({0, 0.0f, in.Invert, in.Gamma}));
       }},
      {"the factor's last digit, once gamma steps push Q past a Single's precision",
       [](const auto& in, const auto& out) {
         // Only from two gamma steps on does Q grow past a Single's precision for thousandths, and
         // then only the factor may move, within one spacing.
         return in.Gamma >= 2 && out.Gamma == in.Gamma && out.Invert == in.Invert &&
                std::fabs(Combined(out.Mode, out.Factor) - Combined(in.Mode, in.Factor)) <=
                    Spacing(EncodeGlossiness(in));
       }},
  };
  int unexplained = 0;
  std::ostringstream first;
  for (int m = 0; m < kModeCount; ++m)
    for (int invert = 0; invert < 2; ++invert)
      for (int g = 0; g <= kMaxSteps; ++g)
        for (int i = 0; i < 10000; ++i) {
          const TGlossinessSetting in{m, static_cast<float>(i / 1000.0), invert != 0, g};
          const TGlossinessSetting out = DecodeGlossiness(EncodeGlossiness(in));
          if (out.Mode == in.Mode && out.Invert == in.Invert && out.Gamma == in.Gamma &&
              Thousandths(out.Factor) == Thousandths(in.Factor))
            continue;
          bool known = false;
          for (auto& loss : losses)
            if (loss.Applies(in, out)) {
              ++loss.Seen;
              known = true;
              break;
            }
          if (!known && unexplained++ < 5) first << in << " -> " << out << "\n";
        }
  EXPECT_EQ(unexplained, 0) << first.str();
  for (const auto& loss : losses) EXPECT_GT(loss.Seen, 0) << "never happens: " << loss.Name;
}

// ------------------------------------------------------------ WriteEditorValues

class WriteEditorValuesTest : public ::testing::Test {
 protected:
  // Each fixture starts with three textures and two materials, each holding R = 0.5 (default
  // scale, factor 0.5), Q = 0, specular power 32 and only the diffuse flag. Materials holds raw
  // pointers into Owned, which keeps the objects alive; calling SetUp again appends more of both.
  void SetUp() override {
    for (const char* name : {"BODY.DDS", "BODY_SPEC.DDS", "WING_SPEC.DDS"})
      Textures.push_back(std::make_unique<content::TTextureInfo>(name));
    for (int i = 0; i < 2; ++i) {
      auto m = std::make_unique<content::TMaterialInfo>(false);
      m->AllTextures = &Textures;
      m->Flags1 = content::TMaterialInfo::kHasDiffuse;
      m->SetEnvironmentAmount(0.5f);
      m->SetPrecipitationOffset(0.0f);
      m->SetSpecularPower(32.0f);
      Materials.push_back(m.get());
      Owned.push_back(std::move(m));
    }
  }

  // Turns the listed changes into the flag set WriteEditorValues reads. Validation is on unless a
  // test asks otherwise.
  bool Write(const TEditorChoices& choices, std::initializer_list<TEditorChange> changes, bool validate = true) {
    TEditorChanges changed;
    for (TEditorChange c : changes) changed.set(c);
    return WriteEditorValues(choices, changed, Materials, validate, Dialogs);
  }

  content::TTextureList Textures;
  std::vector<std::unique_ptr<content::TMaterialInfo>> Owned;
  std::vector<content::TMaterialInfo*> Materials;
  ui::testing::TScriptedDialogs Dialogs;
};

TEST_F(WriteEditorValuesTest, NothingSelectedWritesNothing) {
  TEditorChoices choices;
  choices.Reflection = {3, -5.0f, false, 0};
  TEditorChanges changed;
  changed.set();
  // set() with no argument raises every change flag, so only the empty material list can make the
  // write return false, and no dialog appears even though -5 is an invalid factor.
  EXPECT_FALSE(WriteEditorValues(choices, changed, {}, true, Dialogs));
  EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(WriteEditorValuesTest, InvalidChangedFactorsAreRefusedReflectivityFirst) {
  struct Case {
    float reflection, glossiness;
    std::initializer_list<TEditorChange> changes;
    const char* message;  // null: written
  };
  // Each row holds both factors, the changes and the expected refusal text. When both factors are
  // invalid, reflectivity's text wins, and an invalid factor whose change is not flagged is never
  // checked.
  const Case cases[] = {
      {9.99999f, 1.0f, {ecReflection, ecGlossiness, ecDynamicReflections}, kInvalidReflectivityText},
      {-1.0f, -1.0f, {ecReflection, ecGlossiness, ecDynamicReflections}, kInvalidReflectivityText},
      {1.0f, 10.0f, {ecReflection, ecGlossiness, ecDynamicReflections}, kInvalidGlossinessText},
      {9.99998f, 9.99998f, {ecReflection, ecGlossiness, ecDynamicReflections}, nullptr},
      {-1.0f, 1.0f, {ecGlossiness, ecDynamicReflections}, nullptr},  // the bad factor did not change
  };
  for (const Case& c : cases) {
    // SetUp runs again and appends fresh textures and materials; only the newest material is
    // selected, so no earlier case's write can carry over.
    SetUp();
    Materials = {Owned.back().get()};
    Dialogs.Calls.clear();
    TEditorChoices choices;
    choices.UseDynamicReflections = true;
    choices.Reflection = {2, c.reflection, false, 0};
    choices.Glossiness = {1, c.glossiness, false, 0};
    const bool written = Write(choices, c.changes);
    content::TMaterialInfo& m = *Materials[0];
    if (c.message) {
      EXPECT_FALSE(written);
      ASSERT_EQ(Dialogs.Calls.size(), 1u);
      EXPECT_EQ(Dialogs.Calls[0].Caption, kInvalidValueCaption);
      EXPECT_EQ(Dialogs.Calls[0].Text, c.message);
      EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
      EXPECT_EQ(m.EnvironmentAmount(), 0.5f) << "nothing is written";
      EXPECT_EQ(m.PrecipitationOffset(), 0.0f);
      // A refusal leaves even the dynamic-reflections flag unwritten, although its change was
      // flagged: a refused write is all or nothing.
      EXPECT_FALSE(m.UsesP3DEnvironmentTexture());
    } else {
      EXPECT_TRUE(written) << c.reflection << " " << c.glossiness;
      EXPECT_TRUE(Dialogs.Calls.empty());
      EXPECT_TRUE(m.UsesP3DEnvironmentTexture());
    }
  }
}

TEST_F(WriteEditorValuesTest, WithoutValidationFactorsAreLimited) {
  TEditorChoices choices;
  choices.Reflection = {0, -1.0f, false, 0};  // unreadable text
  choices.Glossiness = {1, 25.0f, true, 0};
  EXPECT_TRUE(Write(choices, {ecReflection, ecGlossiness}, false));
  EXPECT_TRUE(Dialogs.Calls.empty());
  for (auto* m : Materials) {
    // The default scale with the unreadable -1 limits to factor 0, so R = 0.
    EXPECT_EQ(m->EnvironmentAmount(), 0.0f);
    // Mode 1 with factor 25 limits to kFactorMaximum, and the inverted choice negates it: -(10·1 +
    // kFactorMaximum).
    EXPECT_EQ(m->PrecipitationOffset(), -(10.0f + kFactorMaximum));
  }
}

TEST_F(WriteEditorValuesTest, ScaleAndFactorKeepTheEarlierSmoothingAndGamma) {
  // Material 0 starts with two smoothing steps and three gamma steps; material 1 gets the
  // reflection value only and keeps Q = 0.
  Materials[0]->SetEnvironmentAmount(EncodeReflectivity({4, 2.0f, true, 2}));
  Materials[0]->SetPrecipitationOffset(EncodeGlossiness({2, 0.5f, false, 3}));
  Materials[1]->SetEnvironmentAmount(EncodeReflectivity({4, 2.0f, true, 2}));
  TEditorChoices choices;
  choices.Reflection = {5, 1.5f, true, 0};
  choices.Glossiness = {3, 0.25f, true, 0};
  ASSERT_TRUE(Write(choices, {ecReflection, ecGlossiness}));
  // The ecReflection write takes scale, factor and PBR from the choices but keeps the two stored
  // smoothing steps, although the choice holds none.
  EXPECT_EQ(DecodeReflectivity(Materials[0]->EnvironmentAmount()), (TReflectionSetting{5, 1.5f, true, 2}));
  EXPECT_EQ(DecodeGlossiness(Materials[0]->PrecipitationOffset()), (TGlossinessSetting{3, 0.25f, true, 3}));
  // Material 1 held Q = 0, so there were no gamma steps to keep.
  EXPECT_EQ(DecodeGlossiness(Materials[1]->PrecipitationOffset()), (TGlossinessSetting{3, 0.25f, true, 0}));

  // Without PBR the smoothing goes with it.
  choices.Reflection.Pbr = false;
  ASSERT_TRUE(Write(choices, {ecReflection}));
  // With PBR off, the smoothing steps are dropped too: -(10·4 + 1.5) = -41.5.
  EXPECT_EQ(Materials[0]->EnvironmentAmount(), -41.5f);
}

TEST_F(WriteEditorValuesTest, SmoothingAndGammaAreWrittenAnew) {
  TEditorChoices choices;
  choices.Reflection = {4, 2.0f, true, 1};
  choices.Glossiness = {2, 0.5f, false, 4};
  Materials[0]->SetEnvironmentAmount(-70032.0f);  // seven steps, more than the editor writes
  Materials[0]->SetPrecipitationOffset(-30020.5f);
  // Only the step counts change here: R loses more than the five steps one strip takes, and the
  // expected -20,032 is the base -10,032 (PBR and scale 4, factor 2) plus the one chosen step. Q
  // -30,020.5 loses its three steps to -20.5 and gains four.
  ASSERT_TRUE(Write(choices, {ecSmoothing, ecGamma}));
  EXPECT_EQ(Materials[0]->EnvironmentAmount(), -20032.0f) << "every step went, then one came";
  EXPECT_EQ(Materials[0]->PrecipitationOffset(), -40020.5f) << "the sign stays";

  // Both at once: the value is written first, then its steps.
  ASSERT_TRUE(Write(choices, {ecReflection, ecSmoothing, ecGlossiness, ecGamma}));
  EXPECT_EQ(DecodeReflectivity(Materials[1]->EnvironmentAmount()), (TReflectionSetting{4, 2.0f, true, 1}));
  EXPECT_EQ(DecodeGlossiness(Materials[1]->PrecipitationOffset()), (TGlossinessSetting{2, 0.5f, false, 4}));
}

// A smoothing choice left over from before PBR was turned off adds no steps:
// the stored value must decode as what the panel shows, PBR off.
TEST_F(WriteEditorValuesTest, SmoothingAddsNoStepsWithPbrTurnedOff) {
  struct Case {
    float Stored;
    TEditorChanges Changed;
    TReflectionSetting Expected;
  };
  const Case cases[] = {
      {0.5f, TEditorChanges().set(ecReflection).set(ecSmoothing), {4, 2.0f, false, 0}},
      {EncodeReflectivity({4, 2.0f, true, 2}), TEditorChanges().set(ecReflection).set(ecSmoothing),
       {4, 2.0f, false, 0}},
      // A second selected material that still has PBR keeps it, without smoothing.
      {EncodeReflectivity({4, 2.0f, true, 2}), TEditorChanges().set(ecSmoothing), {4, 2.0f, true, 0}},
  };
  for (const Case& c : cases) {
    // One material is reused across the cases, and its stored value is reset each time.
    Materials[0]->SetEnvironmentAmount(c.Stored);
    TEditorChoices choices;
    // The choices hold smoothing 2 with PBR off, as the panel keeps a smoothing index left over
    // after PBR was unchecked.
    choices.Reflection = {4, 2.0f, false, 2};
    ASSERT_TRUE(WriteEditorValues(choices, c.Changed, {Materials[0]}, true, Dialogs));
    EXPECT_EQ(DecodeReflectivity(Materials[0]->EnvironmentAmount()), c.Expected) << c.Stored;
  }
}

TEST_F(WriteEditorValuesTest, FlagsSpecularValuesAndMap) {
  TEditorChoices choices;
  choices.UseDynamicReflections = true;
  choices.UseFresnelForDiffuse = true;
  choices.Refractions = true;
  choices.HasEmissiveTexture = true;
  choices.SpecularIntensity = 12.5f;
  // The name is given in lower case while the texture list holds BODY_SPEC.DDS, so the map is
  // matched regardless of case.
  choices.SpecularMap = "body_spec.dds";
  ASSERT_TRUE(Write(choices, {ecDynamicReflections, ecDiffuseFresnel, ecRefractions, ecEmissiveTexture,
                              ecSpecularIntensity, ecSpecularMap}));
  for (auto* m : Materials) {
    // Refractions sets kPrecipitationDepended and the specular map sets kHasSpecular, while
    // kHasDiffuse from SetUp stays.
    EXPECT_EQ(m->Flags1, content::TMaterialInfo::kHasDiffuse | content::TMaterialInfo::kUsesP3DEnvironment |
                             content::TMaterialInfo::kHasDiffuseFresnel |
                             content::TMaterialInfo::kPrecipitationDepended | content::TMaterialInfo::kHasEmissive |
                             content::TMaterialInfo::kHasSpecular);
    EXPECT_EQ(m->SpecularPower(), 12.5f);
    EXPECT_EQ(m->SpecularTexture(), "BODY_SPEC.DDS");
    EXPECT_EQ(m->EnvironmentAmount(), 0.5f) << "unchanged choices are not written";
  }

  // Unset again; an unreadable specular intensity keeps the value.
  choices = {};
  ASSERT_TRUE(Write(choices, {ecDynamicReflections, ecDiffuseFresnel, ecRefractions, ecEmissiveTexture,
                              ecSpecularIntensity}));
  EXPECT_EQ(Materials[0]->Flags1, content::TMaterialInfo::kHasDiffuse | content::TMaterialInfo::kHasSpecular);
  EXPECT_EQ(Materials[0]->SpecularPower(), 12.5f);
}

}  // namespace
}  // namespace lumvex
