// Light glow and lens flare level objects on engine data without a GL
// context: their effects in the engine's library, following the object,
// records, state blocks, editor descriptions, and objects whose effect the
// library freed first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELPostEffects.h"
#include "VERecordingPropertyEditor.h"
#include "level_fixtures.h"
#include "log_capture.h"

namespace vesk {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;

// Each test gets fresh engine data, made after the level object classes and world services are
// registered. FromStream and the class-list lookups below find classes by name through that
// registration. The engine data is held in a unique_ptr so a test can destroy it early and check
// that objects outlive it.
class PostEffectObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterWorldServices();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
  }
  // Reads one object and also expects the stream to be fully consumed. A record that loads but
  // leaves trailing bytes still fails here.
  std::unique_ptr<TVELObject> Load(const std::string& bytes) {
    TMemoryStream stream(bytes);
    std::unique_ptr<TVELObject> o = TVELObject::FromStream(stream, engine.get(), nullptr);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    return o;
  }
  // Returns the raw bytes so that records can be compared byte for byte with fixture files.
  std::string Save(const TVELObject& o) {
    TMemoryStream stream;
    o.SaveToStream(stream, false);
    return stream.Bytes();
  }
  std::unique_ptr<TVEEngineData> engine;
};

// Objects add their effects to the engine library in construction order, so the glow sits at index
// 0 and the flare at 1. Leaving the inner scope destroys both objects, and the count drops from 2
// to 0.
TEST_F(PostEffectObjectTest, EachObjectHoldsItsEffectInTheEngineLibrary) {
  TVEPostSceneEffectLib& lib = engine->PostEffects();
  {
    TVELPostEffectLightGlow glow(engine.get());
    TVELPostEffectLensflare flare(engine.get());
    ASSERT_NE(glow.Glow(), nullptr);
    ASSERT_NE(flare.Flare(), nullptr);
    EXPECT_EQ(lib.GetCount(), 2);
    EXPECT_EQ(lib.IndexOf(glow.Glow()), 0);
    EXPECT_EQ(lib.IndexOf(flare.Flare()), 1);
    EXPECT_EQ(flare.Flare()->Seed, 13603);
    // A new effect replaces the old one in the library.
    auto* other = new TVEPostSceneLensflare();
    // The replacement takes the old effect's slot, index 1, rather than being appended as a third
    // entry.
    flare.SetEffect(other);
    EXPECT_EQ(lib.GetCount(), 2);
    EXPECT_EQ(lib.IndexOf(other), 1);
  }
  EXPECT_EQ(lib.GetCount(), 0);  // destroyed objects take theirs out
}

// Apply copies the transform into the effect's position and direction. The Mat* calls then move
// the effect without touching Vertice.Transform.
TEST_F(PostEffectObjectTest, EffectFollowsTransformRunTimeMatrixAndMaterial) {
  TVEMaterial* material = engine->Material().Add("glowmat");
  ASSERT_NE(material, nullptr);
  TVELPostEffectLightGlow glow(engine.get());
  glow.Vertice.Transform.Translate = {1, 2, 3};
  glow.Vertice.Transform.Rotate = {0, 90, 0};  // (0, 0, 1) turns towards x
  glow.Vertice.SetMaterial(material);
  glow.Apply(false, true);
  TVEPostSceneLightGlow& e = *glow.Glow();
  EXPECT_TRUE(Vec3Equal(e.Position, TGLVectorf3{1, 2, 3}));
  // Only the magnitude is checked, because the sign of the turned axis depends on the rotation
  // convention.
  EXPECT_NEAR(std::fabs(e.Direction.x), 1, 1e-5);
  EXPECT_NEAR(e.Direction.z, 0, 1e-5);
  EXPECT_EQ(e.Material, material);
  // Translating by 10 in x moves the position from 1 to 11.
  glow.MatTranslate(10, 0, 0);
  EXPECT_NEAR(e.Position.x, 11, 1e-5);
  // MatReset goes back to the position taken from the transform, so x returns to 1.
  glow.MatReset();
  EXPECT_NEAR(e.Position.x, 1, 1e-5);
  TGLMatrixf4 lift = TMatrix4::Identity();
  TMatrix4::Translate(lift, {0, 5, 0});
  // Multiplying by a pure translation of 5 in y gives 2 + 5 = 7. The direction must stay unit
  // length.
  glow.MatMultiply(lift);
  EXPECT_NEAR(e.Position.y, 7, 1e-5);
  EXPECT_NEAR(Vec3Length(e.Direction), 1, 1e-5);

  // Visibility is carried by the effect's enabled flag, not by a separate field on the object.
  glow.SetVisible(false);
  EXPECT_FALSE(e.Enabled());
  EXPECT_FALSE(glow.GetVisible());
  glow.SetVisible(true);
  EXPECT_TRUE(glow.GetVisible());
}

// A line hits when it passes within 0.1 of the object's position. The hit point is then the
// position itself, and on a miss hit stays zeroed. Offsets of 0.09 hit and 0.11 misses. The second
// case runs from z=10 to z=9, away from the object at z=3, and still hits.
TEST_F(PostEffectObjectTest, PickedWithinATenthOfItsPositionFromEitherSide) {
  TVELPostEffectLensflare flare(engine.get());
  flare.Vertice.Transform.Translate = {1, 2, 3};
  struct Case {
    TGLVectorf3 start, end;
    bool hit;
  };
  const Case cases[] = {
      {{1.09f, 2, -5}, {1.09f, 2, 0}, true},
      {{1, 2.09f, 10}, {1, 2.09f, 9}, true},  // the object lies behind the start
      {{1.11f, 2, -5}, {1.11f, 2, 0}, false},
  };
  for (const Case& c : cases) {
    TGLVectorf3 hit{};
    EXPECT_EQ(flare.IntersectLine(c.start, c.end, hit), c.hit);
    // A miss must leave hit untouched, so it stays the zero vector it was initialised to.
    EXPECT_TRUE(Vec3Equal(hit, c.hit ? TGLVectorf3{1, 2, 3} : TGLVectorf3{}));
  }
}

// Fixture records load field by field and a version-2 glow saves back to identical bytes. Fields a
// version-1 record lacks keep the effect's defaults. An out-of-range flare resolution is clamped
// with a log entry. Newer versions and truncated data throw.
TEST_F(PostEffectObjectTest, GeneratedRecordsLoadAndBadVersionsRaise) {
  std::unique_ptr<TVELObject> o = Load(test::LevelFixture("glow_v2.bin"));
  auto* glow = dynamic_cast<TVELPostEffectLightGlow*>(o.get());
  ASSERT_NE(glow, nullptr);
  const TVEPostSceneLightGlow& g = *glow->Glow();
  EXPECT_EQ(g.MaxDelta, 0.5f);
  EXPECT_TRUE(g.Enabled());
  EXPECT_TRUE(g.Static);
  EXPECT_EQ(g.DistanceScale, 2.0f);
  EXPECT_TRUE(Vec2Equal(g.Size, TGLVectorf2{0.3f, 0.4f}));
  EXPECT_TRUE(Vec4Equal(g.Color, TGLVectorf4{1, 0.5f, 0.25f, 1}));
  EXPECT_EQ(g.IncDuration, 0.2f);
  EXPECT_EQ(g.DecDuration, 0.6f);
  EXPECT_TRUE(g.UseFadeColor);
  EXPECT_TRUE(Vec4Equal(g.FadeColor, TGLVectorf4{0, 0, 1, 0.5f}));
  EXPECT_TRUE(g.UseFadeSize);
  EXPECT_TRUE(Vec2Equal(g.FadeSize, TGLVectorf2{0.05f, 0.06f}));
  EXPECT_TRUE(g.KeepAspect);
  // What loads saves the same bytes.
  EXPECT_EQ(Save(*o), test::LevelFixture("glow_v2.bin"));

  // Version 1 leaves the fade settings, keep aspect and Static as they were.
  o = Load(test::LevelFixture("glow_v1.bin"));
  const TVEPostSceneLightGlow& old = *dynamic_cast<TVELPostEffectLightGlow&>(*o).Glow();
  EXPECT_EQ(old.DecDuration, 0.6f);
  EXPECT_FALSE(old.UseFadeColor);
  EXPECT_FALSE(old.UseFadeSize);
  EXPECT_TRUE(Vec2Equal(old.FadeSize, TGLVectorf2{0.1f, 0.1f}));
  EXPECT_FALSE(old.KeepAspect);
  EXPECT_FALSE(old.Static);

  // Take() drains earlier log entries so the later Contains check sees only messages from the
  // flare load.
  testing::CapturedLog::Get().Take();
  o = Load(test::LevelFixture("flare.bin"));
  const TVEPostSceneLensflare& f = *dynamic_cast<TVELPostEffectLensflare&>(*o).Flare();
  EXPECT_EQ(f.Seed, 7);
  EXPECT_EQ(f.Size, 0.25f);
  EXPECT_EQ(f.Squeeze, 0.5f);
  EXPECT_EQ(f.NumStreaks, 6);
  EXPECT_EQ(f.Resolution, kMaxLensflareResolution);  // 100,000 in the file
  EXPECT_EQ(f.Elements, 5);
  EXPECT_EQ(f.IncDuration, 0.0f);
  EXPECT_THAT(testing::CapturedLog::Get().Take(),
              Contains("2|Loading|Lens flare Resolution 100000 read as 1024"));

  // Each of these carries a stream version newer than the reader accepts, so it must throw rather
  // than load with defaults.
  for (const char* file : {"glow_v3.bin", "glow_element_v3.bin", "flare_v2.bin"}) {
    TMemoryStream stream(test::LevelFixture(file));
    try {
      TVELObject::FromStream(stream, engine.get(), nullptr);
      ADD_FAILURE() << file << " loaded";
    } catch (const EVEException& e) {
      EXPECT_STREQ(e.what(), "Incompatible stream version") << file;
    }
  }
  TMemoryStream truncated(test::LevelFixture("flare_truncated.bin"));
  EXPECT_THROW(TVELObject::FromStream(truncated, engine.get(), nullptr), EReadError);
  // Reassigning o destroyed the earlier glow objects, and their effects left the library. The one
  // remaining entry is the flare from flare.bin, so the throwing loads left nothing behind.
  EXPECT_EQ(engine->PostEffects().GetCount(), 1);  // the object still held; failed loads kept none
}

// State blocks carry no version number, so their size is exactly the sum of the fields. The glow
// writes 15 four-byte values and 3 bytes, giving 6 + 60 + 3 = 69 bytes beyond the base. The flare
// gives 6 + 28 + 1 = 35.
TEST_F(PostEffectObjectTest, StateBlocksRoundTripWithoutVersions) {
  TVELPostEffectLightGlow glow(engine.get());
  TVEPostSceneLightGlow& g = *glow.Glow();
  g.MaxDelta = 0.25f;
  g.SetEnabled(false);
  g.Static = true;
  g.DistanceScale = 3;
  g.Color = {0.5f, 0.5f, 0.5f, 1};
  g.UseFadeSize = true;
  g.FadeSize = {0.7f, 0.8f};
  g.KeepAspect = true;
  TVELPostEffectLensflare flare(engine.get());
  TVEPostSceneLensflare& f = *flare.Flare();
  f.Seed = -3;
  f.Resolution = 12;
  f.NumStreaks = 9;
  f.Elements = 6;
  f.DecDuration = 2;

  TMemoryStream glowState, flareState, baseState;
  glow.SaveStateToStream(glowState);
  flare.SaveStateToStream(flareState);
  // A bare TVELObject gives the base state size, so subtracting it isolates what the post-effect
  // classes add.
  TVELObject(engine.get()).SaveStateToStream(baseState);
  // Element: single and two bytes; glow: 1 + 2 + 4 + 1 + 1 + 1 + 4 + 1 + 2 singles and bytes.
  EXPECT_EQ(glowState.GetSize() - baseState.GetSize(), 6 + 4 * 15 + 3);
  EXPECT_EQ(flareState.GetSize() - baseState.GetSize(), 6 + 4 * 7 + 1);

  // Both streams are rewound before reading, because saving left their positions at the end.
  glowState.SetPosition(0);
  flareState.SetPosition(0);
  TVELPostEffectLightGlow glowBack(engine.get());
  TVELPostEffectLensflare flareBack(engine.get());
  glowBack.LoadStateFromStream(glowState);
  flareBack.LoadStateFromStream(flareState);
  // Reading must consume exactly what saving wrote; any mismatch in field count would leave the
  // position short or throw.
  EXPECT_EQ(glowState.GetPosition(), glowState.GetSize());
  EXPECT_EQ(flareState.GetPosition(), flareState.GetSize());
  const TVEPostSceneLightGlow& gb = *glowBack.Glow();
  EXPECT_EQ(gb.MaxDelta, 0.25f);
  EXPECT_FALSE(gb.Enabled());
  EXPECT_TRUE(gb.Static);
  EXPECT_EQ(gb.DistanceScale, 3.0f);
  EXPECT_TRUE(Vec4Equal(gb.Color, g.Color));
  EXPECT_TRUE(gb.UseFadeSize);
  EXPECT_TRUE(Vec2Equal(gb.FadeSize, g.FadeSize));
  EXPECT_TRUE(gb.KeepAspect);
  const TVEPostSceneLensflare& fb = *flareBack.Flare();
  EXPECT_EQ(fb.Seed, -3);
  EXPECT_EQ(fb.Resolution, 12);
  EXPECT_EQ(fb.NumStreaks, 9);
  EXPECT_EQ(fb.Elements, 6);
  EXPECT_EQ(fb.DecDuration, 2.0f);
}

// Assign copies the seed, squeeze, gradients, element settings and position. StreakWidth and
// NumSecs are not copied, so the target keeps its own values of 2 and 8.
TEST_F(PostEffectObjectTest, AssignCopiesTheDocumentedSettings) {
  TVELPostEffectLensflare source(engine.get());
  TVEPostSceneLensflare& s = *source.Flare();
  s.Seed = 5;
  s.Squeeze = 0.3f;
  s.Gradients[feRays].To = {1, 2, 3, 4};
  s.StreakWidth = 9;
  s.NumSecs = 2;
  s.MaxDelta = 0.4f;
  s.SetEnabled(false);
  s.Position = {7, 8, 9};
  TVELPostEffectLensflare target(engine.get());
  target.Assign(source);
  const TVEPostSceneLensflare& t = *target.Flare();
  EXPECT_EQ(t.Seed, 5);
  EXPECT_EQ(t.Squeeze, 0.3f);
  EXPECT_TRUE(Vec4Equal(t.Gradients[feRays].To, TGLVectorf4{1, 2, 3, 4}));
  EXPECT_EQ(t.MaxDelta, 0.4f);
  EXPECT_FALSE(t.Enabled());
  EXPECT_TRUE(Vec3Equal(t.Position, s.Position));
  EXPECT_EQ(t.StreakWidth, 2.0f);  // not copied
  EXPECT_EQ(t.NumSecs, 8);

  TVELPostEffectLightGlow glowSource(engine.get());
  glowSource.Glow()->UseFadeColor = true;
  glowSource.Glow()->DistanceScale = 4;
  TVELPostEffectLightGlow glowTarget(engine.get());
  glowTarget.Assign(glowSource);
  EXPECT_TRUE(glowTarget.Glow()->UseFadeColor);
  EXPECT_EQ(glowTarget.Glow()->DistanceScale, 4.0f);
  // When the source is a lens flare, only the shared element settings such as MaxDelta reach the
  // glow. DistanceScale stays at 4 from the earlier assign.
  glowTarget.Assign(source);  // an element of the other kind: only the element's settings
  EXPECT_EQ(glowTarget.Glow()->MaxDelta, 0.4f);
  EXPECT_EQ(glowTarget.Glow()->DistanceScale, 4.0f);
}

// Each class publishes its own group first, then a four-line Post Effect group somewhere later. It
// drops the Collision and Texture groups and keeps Rendering and Transform.
TEST_F(PostEffectObjectTest, EditorDescriptionsInOrder) {
  struct Row {
    const char* kind;
    std::vector<std::string> group;
  };
  const Row rows[] = {
      {"TVELPostEffectLightGlow",
       {"group Light Glow 0", "property Light Glow/Distance Scale 0 Float", "property Light Glow/Size 0 Vec2",
        "property Light Glow/Color 0 Vec4", "property Light Glow/Keep aspect ratio 0 Boolean",
        "property Light Glow/Fade inc duration 0 Float", "property Light Glow/Fade dec duration 0 Float",
        "property Light Glow/Use Fade color 0 Boolean", "property Light Glow/Fade Color 0 Vec4",
        "property Light Glow/Use Fade size 0 Boolean", "property Light Glow/Fade size 0 Vec2"}},
      {"TVELPostEffectLensflare",
       {"group Lensflare 0", "property Lensflare/Seed 0 Int32", "property Lensflare/Size 0 Float",
        "property Lensflare/Squeeze 0 Float", "property Lensflare/NumStreaks 0 Int32",
        "property Lensflare/Resolution 0 Int32", "property Lensflare/Elements 0 TVELensflareElements",
        "property Lensflare/Fade inc duration 0 Float", "property Lensflare/Fade dec duration 0 Float",
        "group Lensflare/Colors 0", "group Lensflare/Colors/Glow 0", "property Lensflare/Colors/Glow/From 0 Vec4",
        "property Lensflare/Colors/Glow/To 0 Vec4", "group Lensflare/Colors/Ring 0",
        "property Lensflare/Colors/Ring/From 0 Vec4", "property Lensflare/Colors/Ring/To 0 Vec4",
        "group Lensflare/Colors/Streaks 0", "property Lensflare/Colors/Streaks/From 0 Vec4",
        "property Lensflare/Colors/Streaks/To 0 Vec4", "group Lensflare/Colors/Rays 0",
        "property Lensflare/Colors/Rays/From 0 Vec4", "property Lensflare/Colors/Rays/To 0 Vec4",
        "group Lensflare/Colors/Secondaries 0", "property Lensflare/Colors/Secondaries/From 0 Vec4",
        "property Lensflare/Colors/Secondaries/To 0 Vec4"}},
  };
  const std::vector<std::string> element{"group Post Effect 0", "property Post Effect/Max. View Delta 0 Float",
                                         "property Post Effect/Enabled 0 Boolean",
                                         "property Post Effect/Static 0 Boolean"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    const TVELObjectClassList& list = TVELObjectClassList::Instance();
    // Objects are built through the registered factory, found by class name, as the editor would
    // build them.
    std::unique_ptr<TVELObject> o = list.Items(list.IndexOf(row.kind))->Factory(engine.get());
    test::TVERecordingPropertyEditor editor;
    o->PublishProperties(nullptr, editor);
    const std::vector<std::string> lines = editor.Lines();
    ASSERT_GE(lines.size(), row.group.size());
    // Only the leading lines are compared, because inherited groups follow the class's own group.
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(row.group.size())),
                ElementsAreArray(row.group));
    const auto post = std::find(lines.begin(), lines.end(), element[0]);
    ASSERT_NE(post, lines.end());
    // The Post Effect group's four lines must appear together in this order, starting at its group
    // line.
    EXPECT_THAT(std::vector<std::string>(post, post + 4), ElementsAreArray(element));
    EXPECT_THAT(lines, Contains("remove Collision"));
    EXPECT_THAT(lines, Contains("remove Texture"));
    EXPECT_THAT(lines, Not(Contains("remove Rendering")));
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("remove Transform"))));
    // "Enabled" edits a copy that reaches the effect through SetEnabled.
    const auto enabled = std::find_if(editor.Entries.begin(), editor.Entries.end(),
                                      [&](const test::TRecordedEntry& e) { return e.Line == element[2]; });
    ASSERT_NE(enabled, editor.Entries.end());
    *static_cast<bool*>(enabled->Value) = false;
    enabled->Setter();
    EXPECT_FALSE(o->GetVisible());
  }
}

// Each of four ways the library can free an effect is run against both object kinds. The object
// must end up with a null effect and read as invisible. It must also survive every operation and
// keep saving the values it last knew.
TEST_F(PostEffectObjectTest, ObjectsOutliveTheEffectsTheLibraryFrees) {
  struct Case {
    const char* name;
    std::function<void(TVEEngineData&, TVELPostEffectElement&)> free;
  };
  const Case cases[] = {
      {"Remove", [](TVEEngineData& e, TVELPostEffectElement& o) { e.PostEffects().Remove(o.Effect()); }},
      {"Delete", [](TVEEngineData& e, TVELPostEffectElement& o) {
         e.PostEffects().Delete(e.PostEffects().IndexOf(o.Effect()));
       }},
      {"Clear", [](TVEEngineData& e, TVELPostEffectElement&) { e.PostEffects().Clear(); }},
      {"engine data Clear", [](TVEEngineData& e, TVELPostEffectElement&) { e.Clear(); }},
  };
  for (const Case& c : cases) {
    for (bool flare : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (flare ? " flare" : " glow"));
      std::unique_ptr<TVELPostEffectElement> o;
      if (flare)
        o = std::make_unique<TVELPostEffectLensflare>(engine.get());
      else
        o = std::make_unique<TVELPostEffectLightGlow>(engine.get());
      o->SetName("kept");
      o->Effect()->MaxDelta = 0.75f;
      o->Effect()->IncDuration = 4;
      // The bytes are captured while the effect is still alive, so later saves can be compared
      // against the last known values.
      const std::string before = Save(*o);
      c.free(*engine, *o);
      EXPECT_EQ(o->Effect(), nullptr);
      EXPECT_FALSE(o->GetVisible());
      // Every operation copes without an effect.
      o->Apply(false, true);
      o->MatTranslate(1, 2, 3);
      // With no effect there is nothing to enable, so the object stays invisible after
      // SetVisible(true).
      o->SetVisible(true);
      EXPECT_FALSE(o->GetVisible());
      TGLVectorf3 hit{};
      o->IntersectLine({0, 0, -1}, {0, 0, 1}, hit);
      test::TVERecordingPropertyEditor editor;
      o->PublishProperties(nullptr, editor);
      EXPECT_EQ(Save(*o), before);  // the last known values
      TMemoryStream state;
      o->SaveStateToStream(state);
      // The copy is loaded from the saved bytes, so it has a live effect of its own in the
      // library. Assigning from the effect-less object must then fill that effect from the cached
      // values, giving MaxDelta 0.75.
      std::unique_ptr<TVELObject> copy = Load(before);
      copy->Assign(*o);
      auto& copied = dynamic_cast<TVELPostEffectElement&>(*copy);
      ASSERT_NE(copied.Effect(), nullptr);
      EXPECT_EQ(copied.Effect()->MaxDelta, 0.75f);
      o.reset();
    }
  }
  // Objects made after the library let go of everything still join it.
  TVELPostEffectLightGlow late(engine.get());
  EXPECT_EQ(engine->PostEffects().IndexOf(late.Glow()), 0);
  // Objects outlive the engine data that held their effects.
  TVELPostEffectLensflare survivor(engine.get());
  // Destroying the engine data clears the survivor's effect pointer instead of leaving it
  // dangling. Saving still writes a record from the cached values.
  engine.reset();
  EXPECT_EQ(survivor.Effect(), nullptr);
  EXPECT_FALSE(Save(survivor).empty());
}

// With no engine data the effect belongs to the object alone and has no library.
// SetEffect(nullptr) drops it, yet saving still writes the last DistanceScale of 6. A null-engine
// load rebuilds it.
TEST_F(PostEffectObjectTest, WithoutEngineDataTheObjectOwnsItsEffect) {
  TVELPostEffectLightGlow glow(nullptr);
  ASSERT_NE(glow.Glow(), nullptr);
  EXPECT_EQ(glow.Glow()->Library(), nullptr);
  glow.SetEffect(new TVEPostSceneLightGlow());  // frees the first
  glow.Glow()->DistanceScale = 6;
  glow.SetEffect(nullptr);
  EXPECT_EQ(glow.Effect(), nullptr);
  TMemoryStream stream;
  glow.SaveToStream(stream, false);
  stream.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, nullptr, nullptr);
  EXPECT_EQ(dynamic_cast<TVELPostEffectLightGlow&>(*back).Glow()->DistanceScale, 6.0f);
}

}  // namespace
}  // namespace vesk
