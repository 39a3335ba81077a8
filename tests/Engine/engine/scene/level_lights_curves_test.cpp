// Level lights (spot and point) and curve objects on engine data without a GL
// context: what the engine light takes from the object, registration, records
// and state blocks, and where lights, cameras and portals are picked; the
// spline's tube mesh, its editor and its record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEFrustumData.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/view/VECamera.h"
#include "Engine/foundation/util/VECubicSpline.h"
#include "VERecordingPropertyEditor.h"
#include "level_fixtures.h"
#include "log_capture.h"

namespace vesk {
namespace {

// Each test starts with the level, scene, light and curve classes registered, so records and the
// class list can name them. It also gets fresh engine data, and lights built on that engine data
// join its light and frustum lists and leave them when freed.
class LevelLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterLevelLightClasses();
    RegisterCurveObjectClasses();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
  }
  // Reads one object through FromStream and checks that it consumed the whole record, so trailing
  // bytes fail the test although the object is still returned.
  std::unique_ptr<TVELObject> Load(const std::string& bytes) {
    TMemoryStream stream{std::string(bytes)};
    std::unique_ptr<TVELObject> o = TVELObject::FromStream(stream, engine.get(), nullptr);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    return o;
  }
  // As a level load reads it: references resolved only after the whole level.
  std::unique_ptr<TVELObject> LoadUnresolved(const std::string& bytes) {
    TMemoryStream stream{std::string(bytes)};
    // Unlike Load, nothing checks how much of the stream was read, and references stay pending: a
    // light keeps its light text in PendingLightXml until the caller runs ResolveReferences.
    TVELoadContext context{&stream, engine.get(), nullptr, false, 0};
    return TVELObject::ReadObject(context, false);
  }
  // Returns the bytes SaveToStream writes, so records can be compared byte for byte or read back
  // with Load.
  std::string Save(const TVELObject& o) {
    TMemoryStream stream;
    o.SaveToStream(stream, false);
    return stream.Bytes();
  }
  std::unique_ptr<TVEEngineData> engine;
};

// The three values a spot light takes from its scale: cone angle, colour intensity and linear
// attenuation, read from the engine light by ValuesOf.
struct SpotValues {
  double fov;
  float intensity, attenuation;
};
SpotValues ValuesOf(const TVELSpotLight& spot) {
  const TVEDynamicSpotLight* l = spot.SpotLight();
  // SpotLight() is used unchecked, so the spot must have been built on engine data.
  return {l->DepthFOV, l->ColorIntensity, l->LightProp().LinearAttenuation};
}

TEST_F(LevelLightTest, SpotLightScaleDrivesConeIntensityAndReach) {
  // Each value follows one axis of the object's scale times the animation's scale: 45 degrees
  // times x, intensity y and attenuation z. In the last row (2,3,4) times (0.5,2,0.25) is (1,6,1),
  // which gives 45, 6 and 1.
  const struct {
    TGLVectorf3 scale, animation;
    SpotValues expected;
  } rows[] = {
      {{1, 1, 1}, {1, 1, 1}, {45, 1, 1}},
      {{2, 3, 4}, {1, 1, 1}, {90, 3, 4}},
      {{2, 3, 4}, {0.5f, 2, 0.25f}, {45, 6, 1}},
  };
  for (const auto& row : rows) {
    TVELSpotLight spot(engine.get());
    spot.Vertice.Transform.Scale = row.scale;
    TVETransform animation;
    animation.Scale = row.animation;
    spot.ApplyMatrix(animation, TMatrix4::Identity());
    const SpotValues v = ValuesOf(spot);
    EXPECT_DOUBLE_EQ(v.fov, row.expected.fov);
    EXPECT_FLOAT_EQ(v.intensity, row.expected.intensity);
    EXPECT_FLOAT_EQ(v.attenuation, row.expected.attenuation);
    // A reset forgets the animation's scale.
    spot.MatReset();
    // Only the object's own scale is left, so the second and third rows go back to 45 times 2,
    // i.e. 90.
    EXPECT_DOUBLE_EQ(ValuesOf(spot).fov, 45.0 * row.scale.x);
    // An animation hands its transform over as a whole.
    spot.TransformApply(animation);
    // TransformApply with the same animation gives the same combined values that ApplyMatrix gave.
    EXPECT_DOUBLE_EQ(ValuesOf(spot).fov, row.expected.fov);
    EXPECT_FLOAT_EQ(ValuesOf(spot).intensity, row.expected.intensity);
    spot.MatReset();
  }
}

TEST_F(LevelLightTest, SpotLightFollowsTranslateRotateAndTheRunTimeMatrix) {
  TVELSpotLight spot(engine.get());
  // Turned 90 degrees about y, the light's forward (0,0,-1) points along -x while its up stays +y.
  spot.Vertice.Transform.Rotate = {0, 90, 0};
  spot.Move(1, 2, 3);
  TVEDynamicSpotLight& l = *spot.SpotLight();
  EXPECT_TRUE(Vec3SameValue(l.Position, TGLVectorf3{1, 2, 3}, 1e-6f));
  // (0, 0, -1) turned 90 degrees about y.
  EXPECT_TRUE(Vec3SameValue(l.LightProp().Direction, TGLVectorf3{-1, 0, 0}, 1e-5f));
  EXPECT_TRUE(Vec3SameValue(l.UpVector, TGLVectorf3{0, 1, 0}, 1e-5f));
  // The run-time matrix adds 5 along z on top of the moved position, so the engine light goes from
  // z 3 to z 8, and both the light and the object are marked for an update.
  spot.MatTranslate(0, 0, 5);
  EXPECT_TRUE(Vec3SameValue(l.Position, TGLVectorf3{1, 2, 8}, 1e-5f));
  EXPECT_TRUE(l.NeedUpdate);
  EXPECT_TRUE(spot.HasChanged());
}

TEST_F(LevelLightTest, NewLightsAreRegisteredAndLeaveOnDestruction) {
  // A new light takes the depth pass registered under this name; the callback pass is built
  // without a GL context.
  TVERenderPass* depth = engine->RenderPass().AddByClass("RenderPass:Depth:Lighting",
                                                         [] { return std::make_unique<TVECallBackPass>(); });
  ASSERT_NE(depth, nullptr);
  // A spot light adds one frustum to the engine's collection and a point light adds six, one per
  // face.
  const struct {
    const char* kind;
    int frustums;
  } rows[] = {{"TVELSpotLight", 1}, {"TVELPointLight", 6}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const TVELObjectClassList& list = TVELObjectClassList::Instance();
    const int lights = engine->Light().Count();
    const std::size_t frustums = engine->FrustumCollection().Count();
    // Made through the class list's factory by class name, the path a record's class name takes.
    std::unique_ptr<TVELObject> o = list.Items(list.IndexOf(row.kind))->Factory(engine.get());
    TVEDynamicLight* light = static_cast<TVELLight&>(*o).Light();
    ASSERT_NE(light, nullptr);
    EXPECT_GE(engine->Light().IndexOf(light), 0);
    EXPECT_EQ(engine->Light().Count(), lights + 1);
    EXPECT_EQ(engine->FrustumCollection().Count(), frustums + static_cast<std::size_t>(row.frustums));
    for (int i = 0; i < row.frustums; ++i)
      EXPECT_TRUE(engine->FrustumCollection().Contains(const_cast<TVEFrustum*>(light->GetFrustum(i))));
    EXPECT_EQ(light->DepthPass, depth);
    // The pass belongs to the engine's pass list, not to the light, and the depth texture starts
    // at 512.
    EXPECT_FALSE(light->OwnsRenderPass);
    EXPECT_EQ(light->DepthTexSize, 512);
    EXPECT_TRUE(light->Enabled());
    // Freeing the level object takes the engine light and every frustum it added back out of the
    // engine's lists.
    o.reset();
    EXPECT_EQ(engine->Light().Count(), lights);
    EXPECT_EQ(engine->FrustumCollection().Count(), frustums);
  }
}

TEST_F(LevelLightTest, DepthTextureSizeKeepsItsLimits) {
  TVEDynamicSpotLight light;
  // A nonzero max caps the size and a nonzero min raises it, while 0 leaves that side open: 2048
  // under max 1024 stores 1024, 128 over min 256 stores 256, and 4096 and 1 are kept as they are.
  const struct {
    std::int32_t min, max, value, stored;
  } rows[] = {{0, 1024, 2048, 1024}, {256, 0, 128, 256}, {0, 0, 4096, 4096}, {0, 0, 1, 1}};
  for (const auto& row : rows) {
    light.MinDepthSize = row.min;
    light.MaxDepthSize = row.max;
    light.SetDepthTexSize(row.value);
    EXPECT_EQ(light.DepthTexSize, row.stored);
  }
}

TEST_F(LevelLightTest, PickedWithinATenthOfItsPosition) {
  TVELSpotLight spot(engine.get());
  spot.Vertice.Transform.Translate = {1, 2, 3};
  TGLVectorf3 hit{};
  // A line parallel to z at x 1.09 passes 0.09 from the light at (1,2,3) and hits, with the hit
  // put at the light's position; at 1.11 it misses and hit is left as it was.
  EXPECT_TRUE(spot.IntersectLine({1.09f, 2, -5}, {1.09f, 2, 0}, hit));
  EXPECT_TRUE(Vec3Equal(hit, TGLVectorf3{1, 2, 3}));
  hit = {};
  EXPECT_FALSE(spot.IntersectLine({1.11f, 2, -5}, {1.11f, 2, 0}, hit));
  EXPECT_TRUE(Vec3Equal(hit, TGLVectorf3{}));
}

// A light moved at run time shines from, and is picked at, its drawn place.
TEST_F(LevelLightTest, PickedWhereARunTimeMoveDrawsIt) {
  TVELSpotLight spot(engine.get());
  TVELPointLight point(engine.get());
  // The same checks run for both kinds through the common TVELLight interface.
  for (TVELLight* light : {static_cast<TVELLight*>(&spot), static_cast<TVELLight*>(&point)}) {
    SCOPED_TRACE(light->ClassName());
    light->Vertice.Transform.Translate = {1, 2, 3};
    // Translate (1,2,3) plus the run-time 2 along z puts the engine light at (1,2,5). A line along
    // x at z 5 finds it there, and one at z 3, through the stored Translate, misses.
    light->MatTranslate(0, 0, 2);
    ASSERT_TRUE(Vec3SameValue(light->Light()->Position, TGLVectorf3{1, 2, 5}, 1e-5f));
    TGLVectorf3 hit{};
    EXPECT_TRUE(light->IntersectLine({-5, 2, 5}, {5, 2, 5}, hit));
    EXPECT_TRUE(Vec3SameValue(hit, TGLVectorf3{1, 2, 5}, 1e-5f));
    EXPECT_FALSE(light->IntersectLine({-5, 2, 3}, {5, 2, 3}, hit));
  }
}

// A point light and a camera are drawn at Translate plus their run-time
// matrix's translation, and picked there also when the matrix turns or
// scales; a portal's children are asked with the line as it is, since their
// own matrices already hold the portal's. Each row: a line along z through
// the drawn place hits, one through the place the matrix times Translate
// gives does not.
TEST_F(LevelLightTest, PointLikeObjectsArePickedWhereTheyAreDrawn) {
  // Both moves act on the run-time matrix only; MatRotate turns about the object's Translate plus
  // the given centre, which here is Translate itself.
  const auto turn = [](TVELObject& o) { o.MatRotate({0, 0, 0}, 0, 90, 0); };
  const auto grow = [](TVELObject& o) { o.MatMultiply(TMatrix4::Scale({2, 2, 2})); };
  // Each maker hangs the new object under root, so root frees it at the end of the case.
  const auto light = [this](TVELObject& root) -> TVELObject* {
    auto* o = new TVELPointLight(engine.get());
    o->SetParent(&root);
    o->Vertice.Transform.Translate = {1, 2, 3};
    return o;
  };
  const auto camera = [this](TVELObject& root) -> TVELObject* {
    auto* o = new TVELCamera(engine.get());
    o->SetParent(&root);
    o->Vertice.Transform.Translate = {1, 2, 3};
    return o;
  };
  // A portal holding a square of side 2 about (5, 0, 0), facing +z.
  const auto portal = [](TVELObject& root) -> TVELObject* {
    // Built without engine data: for picking, a portal needs only its child square.
    auto* p = new TVEMapPortal(nullptr);
    p->SetParent(&root);
    auto* square = new TVELObject(nullptr);
    square->SetParent(p);
    const TGLVectorf3 n{0, 0, 1};
    for (const TGLVectorf3& v : {TGLVectorf3{4, -1, 0}, TGLVectorf3{6, -1, 0}, TGLVectorf3{6, 1, 0},
                                 TGLVectorf3{4, -1, 0}, TGLVectorf3{6, 1, 0}, TGLVectorf3{4, 1, 0}})
      square->Vertice.Add(v, n);
    square->Apply(false, true);
    return p;
  };
  // Worked numbers: for the turned light the matrix keeps Translate (1,2,3) fixed, so the matrix
  // times Translate stays there, while Translate plus the matrix's translation, here (-2,0,4),
  // gives (-1,2,7). Scaling by 2 about the origin adds no translation, so the drawn place stays
  // (1,2,3) and the matrix times Translate is (2,4,6). The portal's square at x 5 scaled by 2 is
  // drawn about (10,0,0); (20,0,0) is where applying the scale a second time would put it.
  const struct {
    const char* Name;
    std::function<TVELObject*(TVELObject&)> Make;
    std::function<void(TVELObject&)> Move;
    TGLVectorf3 Drawn, NotThere;
  } cases[] = {
      {"point light turned", light, turn, {-1, 2, 7}, {1, 2, 3}},
      {"point light scaled", light, grow, {1, 2, 3}, {2, 4, 6}},
      {"camera turned", camera, turn, {-1, 2, 7}, {1, 2, 3}},
      {"camera scaled", camera, grow, {1, 2, 3}, {2, 4, 6}},
      {"portal turned", portal, [](TVELObject& o) { o.MatRotate({0, 0, 0}, 0, 0, 90); }, {0, 5, 0}, {-5, 0, 0}},
      {"portal scaled", portal, grow, {10, 0, 0}, {20, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVELObject root(nullptr);
    TVELObject* o = c.Make(root);
    c.Move(*o);
    o->Apply(true, false);
    // The engine object sits at the drawn place.
    if (auto* l = dynamic_cast<TVELPointLight*>(o)) {
      EXPECT_TRUE(Vec3SameValue(l->Light()->Position, c.Drawn, 1e-5f));
    }
    if (auto* cam = dynamic_cast<TVELCamera*>(o)) {
      EXPECT_TRUE(Vec3SameValue(cam->Camera()->Position, c.Drawn, 1e-5f));
    }
    // Offsets of 0.05 in x and y keep the line off the square's edges and put it about 0.071 from
    // a point object, inside the 0.1 pick reach.
    const auto line = [](const TGLVectorf3& at, float dz) { return Vec3Add(at, TGLVectorf3{0.05f, 0.05f, dz}); };
    TGLVectorf3 hit{};
    // A portal's square is drawn through its own matrix alone.
    if (o->Count()) {
      // The child square, asked with the line as it is, must already be hit at the drawn place,
      // since its own matrix holds the portal's move.
      ASSERT_TRUE(o->Items(0)->IntersectLine(line(c.Drawn, 10), line(c.Drawn, -10), hit));
    }
    EXPECT_TRUE(o->IntersectLine(line(c.Drawn, 10), line(c.Drawn, -10), hit));
    // Only point objects report their drawn place as the hit; a portal's hit lies somewhere on its
    // square and is not checked.
    if (!o->Count()) {
      EXPECT_TRUE(Vec3SameValue(hit, c.Drawn, 1e-5f));
    }
    // Picking from the root returns the moved object itself, and for the portal that is the
    // portal, not the square under it.
    EXPECT_EQ(root.GetNearestIntersection(line(c.Drawn, 10), line(c.Drawn, -10)), o);
    hit = {};
    // A line through the undrawn place misses, both on the object and from the root.
    EXPECT_FALSE(o->IntersectLine(line(c.NotThere, 10), line(c.NotThere, -10), hit));
    EXPECT_EQ(root.GetNearestIntersection(line(c.NotThere, 10), line(c.NotThere, -10)), nullptr);
  }
}

TEST_F(LevelLightTest, VisibilityIsTheEngineLightsAndWithoutEngineDataNone) {
  TVELPointLight point(engine.get());
  EXPECT_TRUE(point.GetVisible());
  // Visibility is the engine light's enabled flag: hiding the object disables the light.
  point.SetVisible(false);
  EXPECT_FALSE(point.PointLight()->Enabled());
  EXPECT_FALSE(point.GetVisible());
  point.SetVisible(true);
  EXPECT_TRUE(point.GetVisible());

  // With no engine data there is no engine light. The object reads as hidden and SetVisible cannot
  // change that, moves run without failing, and its state block reads back exactly what it wrote.
  TVELSpotLight bare(nullptr);
  EXPECT_EQ(bare.Light(), nullptr);
  EXPECT_FALSE(bare.GetVisible());
  bare.Move(1, 2, 3);
  bare.MatTranslate(1, 0, 0);
  bare.SetVisible(true);
  EXPECT_FALSE(bare.GetVisible());
  TMemoryStream state;
  bare.SaveStateToStream(state);
  state.SetPosition(0);
  bare.LoadStateFromStream(state);
  EXPECT_EQ(state.GetPosition(), state.GetSize());
}

TEST_F(LevelLightTest, LightsJoinTheLevelsLightListAndSurviveItsEnd) {
  auto level = std::make_unique<TVELevel>(engine.get());
  auto spot = std::make_unique<TVELSpotLight>(engine.get());
  auto point = std::make_unique<TVELPointLight>(engine.get());
  // Both lights, made after the level on the same engine data, are in its light list, and freeing
  // one takes it out.
  EXPECT_EQ(level->Lights.Count(), 2);
  spot.reset();
  EXPECT_EQ(level->Lights.Count(), 1);
  // The level is freed first, so the point light is freed after the list it joined is gone.
  level.reset();
  point.reset();  // no freed list touched
}

TEST_F(LevelLightTest, SpotLightRecordRoundTripsThroughItsScale) {
  TVELSpotLight spot(engine.get());
  spot.Vertice.Transform.Scale = {2, 3, 4};
  // UpdateLight derives the cone, intensity and attenuation from the new scale before the save.
  spot.UpdateLight();
  spot.SetName("spot");
  const std::string bytes = Save(spot);
  std::unique_ptr<TVELObject> back = LoadUnresolved(bytes);
  auto& loaded = dynamic_cast<TVELSpotLight&>(*back);
  // Left unresolved, the light's record text is held pending rather than applied.
  EXPECT_FALSE(loaded.PendingLightXml.empty());
  // Saved before the references are resolved, the pending text goes back unchanged.
  EXPECT_EQ(Save(loaded), bytes);
  // A scale reset before resolving shows that ResolveReferences takes the scale back from the
  // pending text, and then clears that text.
  loaded.Vertice.Transform.Scale = {1, 1, 1};
  loaded.ResolveReferences(loaded);
  EXPECT_TRUE(loaded.PendingLightXml.empty());
  EXPECT_TRUE(Vec3SameValue(loaded.Vertice.Transform.Scale, TGLVectorf3{2, 3, 4}, 1e-5f));
  // Updated from the restored scale (2,3,4), the light gives a 90 degree cone, intensity 3 and
  // attenuation 4, as in the scale table.
  loaded.UpdateLight();
  const SpotValues v = ValuesOf(loaded);
  EXPECT_NEAR(v.fov, 90, 1e-4);
  EXPECT_FLOAT_EQ(v.intensity, 3);
  EXPECT_FLOAT_EQ(v.attenuation, 4);
}

// Lights made before any passes were loaded (a level baker) keep the depth
// pass by name: it is saved, found when the level loads where the passes
// are, and a load where it is found nowhere says so.
TEST_F(LevelLightTest, LightsMadeWithoutPassesFindTheirDepthPassWhenLoaded) {
  // Records of a spot light and a point light saved while no depth pass exists; both lights are
  // freed before the loads.
  std::string saved[2];
  {
    TVELSpotLight spot(engine.get());
    TVELPointLight point(engine.get());
    ASSERT_EQ(spot.SpotLight()->DepthPass, nullptr);
    saved[0] = Save(spot);
    saved[1] = Save(point);
  }
  // The attribute each record must carry to name the depth pass.
  const std::string named = "RenderPass=\"RenderPass:Depth:Lighting\"";
  const auto load = [&](const std::string& bytes) {
    std::unique_ptr<TVELObject> o = LoadUnresolved(bytes);
    o->ResolveReferences(*o);
    return o;
  };
  // Counts the log lines since the last Take that report the pass missing; Take also empties the
  // captured log.
  const auto notFoundLines = [] {
    int n = 0;
    for (const std::string& l : testing::CapturedLog::Get().Take())
      n += l.find("depth pass \"RenderPass:Depth:Lighting\" not found") != std::string::npos;
    return n;
  };
  for (const std::string& bytes : saved) {
    EXPECT_NE(bytes.find(named), std::string::npos);
    // Drops earlier log lines so that each load is counted on its own.
    testing::CapturedLog::Get().Take();
    std::unique_ptr<TVELObject> o = load(bytes);
    EXPECT_EQ(static_cast<TVELLight&>(*o).Light()->DepthPass, nullptr);
    // Exactly one warning per load, for the point light with its several faces too.
    EXPECT_EQ(notFoundLines(), 1);
    EXPECT_NE(Save(*o).find(named), std::string::npos);  // still named for the next load
  }
  // Once registered, the pass is found by name when the same records load again.
  TVERenderPass* depth = engine->RenderPass().AddByClass("RenderPass:Depth:Lighting",
                                                         [] { return std::make_unique<TVECallBackPass>(); });
  ASSERT_NE(depth, nullptr);
  for (const std::string& bytes : saved) {
    std::unique_ptr<TVELObject> o = load(bytes);
    TVEDynamicLight* light = static_cast<TVELLight&>(*o).Light();
    EXPECT_EQ(light->DepthPass, depth);
    // A point light also hands the pass to the spot light of each face.
    if (auto* point = dynamic_cast<TVEDynamicPointLight*>(light))
      for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) EXPECT_EQ(point->SpotLights(i).DepthPass, depth) << i;
    EXPECT_EQ(notFoundLines(), 0);
  }
}

// Values typed in the editor that UpdateLight derives from Scale stay through
// the next move, under an animation's scale too.
TEST_F(LevelLightTest, SpotValuesTypedInTheEditorSurviveTheNextMove) {
  // Each row holds the editor line of one value, the value typed and how to read it back; the
  // line's last word is the type its Value points to.
  const struct {
    const char* line;
    double typed;
    double (*read)(const TVEDynamicSpotLight&);
  } rows[] = {
      {"property Light Colors/Intensity 0 Float", 2.5, [](const TVEDynamicSpotLight& l) { return double(l.ColorIntensity); }},
      {"property Light Rendering/LinearAttenuation 0 Float", 7,
       [](const TVEDynamicSpotLight& l) { return double(l.LightProp().LinearAttenuation); }},
      {"property Shadows/Shadow FOV 0 Double", 60, [](const TVEDynamicSpotLight& l) { return l.DepthFOV; }},
  };
  // Both the identity animation and a scale of (0.5,2,0.25) must keep the typed value.
  for (const TGLVectorf3& animationScale : {TGLVectorf3{1, 1, 1}, TGLVectorf3{0.5f, 2, 0.25f}}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.line) + (animationScale.x == 1 ? "" : ", animated"));
      TVELSpotLight spot(engine.get());
      TVETransform animation;
      animation.Scale = animationScale;
      spot.ApplyMatrix(animation, TMatrix4::Identity());
      test::TVERecordingPropertyEditor editor;
      spot.PublishProperties(nullptr, editor);
      // Matched by the whole line rather than with Find, since these captions hold spaces; the
      // last matching entry is used.
      const test::TRecordedEntry* entry = nullptr;
      for (const test::TRecordedEntry& e : editor.Entries)
        if (e.Line == row.line) entry = &e;
      ASSERT_NE(entry, nullptr);
      ASSERT_TRUE(entry->Setter);
      // Shadow FOV is a double and the other two values are floats, so the pointer is cast
      // according to that suffix.
      if (std::string_view(row.line).ends_with("Double"))
        *static_cast<double*>(entry->Value) = row.typed;
      else
        *static_cast<float*>(entry->Value) = static_cast<float>(row.typed);
      // The Setter applies the typed value as an editor would after a change.
      entry->Setter();
      const SpotValues before = ValuesOf(spot);
      // Move makes the light update from its transform again, and the typed value must not be
      // derived back from the scale.
      spot.Move(1, 2, 3);
      EXPECT_NEAR(row.read(*spot.SpotLight()), row.typed, 1e-4);
      // The other two values stay as they were.
      const SpotValues after = ValuesOf(spot);
      EXPECT_NEAR(after.fov, before.fov, 1e-4);
      EXPECT_NEAR(after.intensity, before.intensity, 1e-5);
      EXPECT_NEAR(after.attenuation, before.attenuation, 1e-5);
    }
  }
}

// A direction typed in the editor turns the spot light to face it: it stays
// through the next move, and the turn about z is kept.
TEST_F(LevelLightTest, TypedDirectionTurnsTheSpotLight) {
  // The directions include non-unit ones such as (0,-2,0), which must come out normalised, and
  // ones along each axis.
  const TGLVectorf3 directions[] = {{0.25f, 0.5f, 0.75f}, {1, 0, 0}, {0, -2, 0}, {0, 1, 0},
                                    {0, 0, 1},            {0, 0, -1}, {-0.3f, 0.2f, -0.9f}};
  // The turn (10,20,30) checks that setting a direction leaves rotate.z at 30.
  for (const TGLVectorf3& rotate : {TGLVectorf3{0, 0, 0}, TGLVectorf3{10, 20, 30}}) {
    for (const TGLVectorf3& typed : directions) {
      SCOPED_TRACE(::testing::PrintToString(std::vector<float>{typed.x, typed.y, typed.z, rotate.z}));
      TVELSpotLight spot(engine.get());
      spot.Vertice.Transform.Rotate = rotate;
      spot.UpdateLight();
      test::TVERecordingPropertyEditor editor;
      spot.PublishProperties(nullptr, editor);
      const test::TRecordedEntry* entry = editor.Find("Light Rendering/Direction");
      ASSERT_NE(entry, nullptr);
      ASSERT_TRUE(entry->Setter);
      *static_cast<TGLVectorf3*>(entry->Value) = typed;
      entry->Setter();
      spot.Move(1, 2, 3);
      EXPECT_TRUE(Vec3SameValue(spot.SpotLight()->LightProp().Direction, Vec3Normalize(typed), 1e-4f));
      EXPECT_FLOAT_EQ(spot.Vertice.Transform.Rotate.z, rotate.z);
    }
  }
}

TEST_F(LevelLightTest, LightRecordsFromTheGenerator) {
  {
    std::unique_ptr<TVELObject> o = Load(test::LevelFixture("spot_light.bin"));
    auto& spot = dynamic_cast<TVELSpotLight&>(*o);
    spot.ResolveReferences(spot);
    // 8-bit text in the ANSI code page: the name reads back as "Lámpara".
    EXPECT_EQ(spot.SpotLight()->Name(), "L\xC3\xA1mpara");
    EXPECT_TRUE(Vec3SameValue(spot.Vertice.Transform.Scale, TGLVectorf3{2, 3, 4}, 1e-5f));
    EXPECT_DOUBLE_EQ(spot.SpotLight()->TextureFOV, 30);
    // Written back in the code page too.
    const std::string saved = Save(spot);
    // The name is written with one byte per character, 0xE1 for the accented letter, not as the
    // two UTF-8 bytes it reads back as.
    EXPECT_NE(saved.find("L\xE1mpara"), std::string::npos);
  }
  // A text that does not parse or has no "Light" leaves the light as it was.
  for (const char* name : {"spot_light_no_light.bin", "spot_light_broken.bin"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TVELObject> o = LoadUnresolved(test::LevelFixture(name));
    auto& spot = dynamic_cast<TVELSpotLight&>(*o);
    // A scale set before resolving survives, so the pending text was not applied; the cone stays
    // at the 45 degrees a new spot light has.
    spot.Vertice.Transform.Scale = {1, 2, 1};
    spot.ResolveReferences(spot);
    EXPECT_TRUE(Vec3Equal(spot.Vertice.Transform.Scale, TGLVectorf3{1, 2, 1}));
    EXPECT_DOUBLE_EQ(spot.SpotLight()->DepthFOV, 45);
  }
  {
    std::unique_ptr<TVELObject> o = Load(test::LevelFixture("point_light.bin"));
    auto& point = dynamic_cast<TVELPointLight&>(*o);
    const TGLVectorf4 diffuse{0.5f, 0.25f, 1, 1};
    EXPECT_TRUE(Vec4Equal(point.PointLight()->LightProp().Diffuse, diffuse));
    // The spot light of each face covers 90 degrees.
    for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) EXPECT_DOUBLE_EQ(point.PointLight()->SpotLights(i).DepthFOV, 90);
  }
  TMemoryStream v2{test::LevelFixture("spot_light_v2.bin")};
  // The record in spot_light_v2.bin is refused with EVEException.
  EXPECT_THROW(TVELObject::FromStream(v2, engine.get(), nullptr), EVEException);
}

TEST_F(LevelLightTest, EditingPointLightColoursReachesEveryFace) {
  TVELPointLight point(engine.get());
  test::TVERecordingPropertyEditor editor;
  point.PublishProperties(nullptr, editor);
  const std::vector<std::string> lines = editor.Lines();
  // The point light shows Base, removes Texture and offers the glow material under Light Colors.
  for (const char* line : {"category Base 1", "property Light Colors/Diffuse 1 Vec4", "remove Texture",
                           "property Light Colors/Glow Settings/Material 0 TVEMaterial"})
    EXPECT_THAT(lines, ::testing::Contains(line));
  // Find splits at the first space; the caption "Light Colors" has one.
  const test::TRecordedEntry* diffuse = nullptr;
  for (const test::TRecordedEntry& entry : editor.Entries)
    if (entry.Line == "property Light Colors/Diffuse 1 Vec4") diffuse = &entry;
  ASSERT_NE(diffuse, nullptr);
  *static_cast<TGLVectorf4*>(diffuse->Value) = {0.1f, 0.2f, 0.3f, 1};
  // One edit on the point light reaches the spot light of each of its kFaceCount faces.
  diffuse->Setter();
  for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i)
    EXPECT_TRUE(Vec4Equal(point.PointLight()->SpotLights(i).LightProp().Diffuse, TGLVectorf4{0.1f, 0.2f, 0.3f, 1}));
}

TEST_F(LevelLightTest, StateBlocksRoundTrip) {
  TVELSpotLight spot(engine.get());
  TVEDynamicSpotLight& l = *spot.SpotLight();
  // The light values, distance and enabled flag are all set away from their defaults, so the round
  // trip shows each of them.
  l.LightProp().Ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  l.LightProp().Direction = {0, -1, 0};
  l.LightProp().QuadAttenuation = 0.5f;
  l.ColorIntensity = 7;
  l.MinLightDist = 2;
  l.SetEnabled(false);
  TMemoryStream state;
  spot.SaveStateToStream(state);

  TVELSpotLight other(engine.get());
  state.SetPosition(0);
  // LoadStateFromStream reads exactly what SaveStateToStream wrote: the stream ends where the
  // block does.
  other.LoadStateFromStream(state);
  EXPECT_EQ(state.GetPosition(), state.GetSize());
  const TVEDynamicSpotLight& o = *other.SpotLight();
  EXPECT_TRUE(Vec4Equal(o.LightProp().Ambient, l.LightProp().Ambient));
  EXPECT_TRUE(Vec3Equal(o.LightProp().Direction, TGLVectorf3{0, -1, 0}));
  EXPECT_EQ(o.LightProp().QuadAttenuation, 0.5f);
  EXPECT_EQ(o.ColorIntensity, 7.0f);
  EXPECT_EQ(o.MinLightDist, 2.0f);
  EXPECT_FALSE(o.Enabled());

  // A block cut short changes nothing and raises.
  TVELSpotLight third(engine.get());
  // The block minus its last 10 bytes runs out before its end.
  TMemoryStream cut{state.Bytes().substr(0, state.Bytes().size() - 10)};
  EXPECT_THROW(third.LoadStateFromStream(cut), EVEException);
  // A new spot light starts with intensity 1, so nothing was applied before the throw.
  EXPECT_EQ(third.SpotLight()->ColorIntensity, 1.0f);
}

TEST_F(LevelLightTest, CopiesTakeTheEngineLightOfTheSameKindOnly) {
  TVELSpotLight source(engine.get());
  source.SpotLight()->TextureFOV = 33;
  source.SpotLight()->LightProp().Specular = {0.5f, 0.5f, 0.5f, 1};
  TVELSpotLight copy(engine.get());
  copy.Assign(source);
  EXPECT_DOUBLE_EQ(copy.SpotLight()->TextureFOV, 33);
  EXPECT_TRUE(Vec4Equal(copy.SpotLight()->LightProp().Specular, TGLVectorf4{0.5f, 0.5f, 0.5f, 1}));
  // The values are copied, but each object keeps its own engine light.
  EXPECT_NE(copy.Light(), source.Light());
  TVELPointLight point(engine.get());
  point.Assign(source);  // another kind: the light stays as it was
  // (1,1,1,1) is the point light's own starting specular, so the spot light's values do not reach
  // a light of another kind.
  EXPECT_TRUE(Vec4Equal(point.PointLight()->LightProp().Specular, TGLVectorf4{1, 1, 1, 1}));
}

// ---- curves

TVELSplineObject& Points(TVELSplineObject& s, std::initializer_list<TGLVectorf3> points) {
  // With BuildVertice set, the tube is built from the points as they are added, so callers set the
  // flag first.
  for (const TGLVectorf3& p : points) s.AddPoint(p);
  return s;
}

TEST_F(LevelLightTest, CurveResolutionKeptWithinItsRangeThroughTheEditor) {
  TVELSplineObject spline(engine.get());
  test::TVERecordingPropertyEditor editor;
  spline.PublishProperties(nullptr, editor);
  const test::TRecordedEntry* entry = editor.Find("Nurbs/Resolution");
  ASSERT_NE(entry, nullptr);
  // Resolution is kept within 1 to 100: 0 and -3 store 1, 500 stores 100, and 37 is kept.
  for (auto [typed, stored] : {std::pair{0, 1}, {500, 100}, {-3, 1}, {37, 37}}) {
    *static_cast<std::int32_t*>(entry->Value) = typed;
    entry->Setter();
    EXPECT_EQ(spline.Resolution, stored);
  }
  // The Mesh and Nurbs options are published as well.
  for (const char* line : {"property Mesh/Close End 0 Boolean", "property Mesh/Radial Radius 0 Float",
                           "property Nurbs/BuildVertice 0 Boolean"})
    EXPECT_THAT(editor.Lines(), ::testing::Contains(line));
}

TEST_F(LevelLightTest, TubeVertexCounts) {
  // Resolution 6 and RadialResolution 10 on two points give 12 steps along the curve and 11 around
  // it: 12*11 quads of 6 vertices, 792 in all. Closing the ends adds two caps of 11 triangles, 66
  // vertices, and without RadialMesh nothing is built.
  const struct {
    bool closeEnd, radialMesh;
    int vertices;
  } rows[] = {{false, true, 12 * 11 * 6}, {true, true, 12 * 11 * 6 + 2 * 11 * 3}, {true, false, 0}};
  for (const auto& row : rows) {
    TVELSplineObject spline(nullptr);
    spline.Resolution = 6;
    spline.RadialResolution = 10;
    spline.CloseEnd = row.closeEnd;
    spline.RadialMesh = row.radialMesh;
    spline.BuildVertice = true;
    Points(spline, {{0, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(spline.Vertice.Count(), row.vertices);
  }
}

// A rebuild with other parameters reuses the vertex records of the last one:
// it must give exactly what a fresh spline built that way gives.
TEST_F(LevelLightTest, RebuiltTubeEqualsAFreshOne) {
  const auto make = [](TVELSplineObject& spline, int radial) {
    spline.Resolution = 3;
    spline.RadialResolution = radial;
    spline.BuildVertice = true;
    Points(spline, {{0, 0, 0}, {2, 1, 0}, {3, 0, 2}});
  };
  // Compares raw bytes, which is stricter than a float comparison: 0 and -0 differ, and a NaN
  // equals itself.
  const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  TVELSplineObject rebuilt(nullptr);
  make(rebuilt, 10);
  // The radial count shrinks to 4, grows back to 10 and is then rebuilt with nothing changed, each
  // time over the records of the build before.
  for (const int radial : {4, 10, 10}) {
    SCOPED_TRACE(radial);
    rebuilt.RadialResolution = radial;
    // ParametersChanged rebuilds the existing spline with the new radial count.
    rebuilt.ParametersChanged();
    TVELSplineObject fresh(nullptr);
    make(fresh, radial);
    ASSERT_EQ(rebuilt.Vertice.Count(), fresh.Vertice.Count());
    for (int i = 0; i < fresh.Vertice.Count(); ++i) {
      const TVEVertex &a = *rebuilt.Vertice.GetItem(i), &b = *fresh.Vertice.GetItem(i);
      ASSERT_EQ(a.TexCoords.size(), b.TexCoords.size()) << i;
      EXPECT_TRUE(same(a.Position, b.Position) && same(a.Normal, b.Normal) && a.HasColor == b.HasColor) << i;
      for (std::size_t k = 0; k < a.TexCoords.size(); ++k)
        EXPECT_TRUE(same(a.TexCoords.data()[k], b.TexCoords.data()[k])) << i;
    }
  }
}

TEST_F(LevelLightTest, StraightTubeLiesAtItsRadiusWithRadialNormals) {
  TVELSplineObject spline(nullptr);
  spline.RadialRadius = 0.25f;
  spline.CloseEnd = false;
  spline.BuildVertice = true;
  Points(spline, {{0, 0, 0}, {4, 0, 0}});
  ASSERT_GT(spline.Vertice.Count(), 0);
  // Along x from 0 to 4, each vertex lies 0.25 from the x axis within that span, and its normal
  // points straight out from the axis: the normal times the radius equals the y and z offset.
  for (int i = 0; i < spline.Vertice.Count(); ++i) {
    const TVEVertex& v = *spline.Vertice.GetItem(i);
    EXPECT_NEAR(std::hypot(v.Position.y, v.Position.z), 0.25, 1e-5) << i;
    EXPECT_GE(v.Position.x, -1e-5f);
    EXPECT_LE(v.Position.x, 4 + 1e-5f);
    EXPECT_NEAR(v.Normal.x, 0, 1e-5);
    EXPECT_NEAR(v.Normal.y * 0.25, v.Position.y, 1e-5);
    EXPECT_NEAR(v.Normal.z * 0.25, v.Position.z, 1e-5);
  }
}

TEST_F(LevelLightTest, CurveMeshFollowsBuildVerticeAndThePointCount) {
  TVELSplineObject spline(nullptr);
  spline.BuildVertice = true;
  spline.AddPoint({0, 0, 0});
  EXPECT_EQ(spline.Vertice.Count(), 0);  // one point: no mesh
  spline.AddPoint({0, 3, 0});
  spline.AddPoint({2, 3, 1});
  EXPECT_GT(spline.Vertice.Count(), 0);
  EXPECT_GT(spline.Vertice.FinalCount(), 0);
  // Clearing the flag takes effect through BuildVerticeChanged, which empties the base and final
  // vertices; setting the flag again rebuilds them.
  spline.BuildVertice = false;
  spline.BuildVerticeChanged();
  EXPECT_EQ(spline.Vertice.Count(), 0);
  EXPECT_EQ(spline.Vertice.FinalCount(), 0);
  spline.BuildVertice = true;
  spline.BuildVerticeChanged();
  const int built = spline.Vertice.Count();
  EXPECT_GT(built, 0);
  spline.DeletePoint(7);  // not a point: nothing happens
  EXPECT_EQ(spline.PointCount(), 3);
  // With one point left the mesh is gone again.
  spline.DeletePoint(2);
  spline.DeletePoint(1);
  EXPECT_EQ(spline.Vertice.Count(), 0);
}

TEST_F(LevelLightTest, OffsettingVerticesMovesEveryControlPoint) {
  TVELSplineObject spline(nullptr);
  Points(spline, {{0, 0, 0}, {1, 2, 3}, {4, 0, -1}});
  // Each control point moves by the offset, so (1,2,3) becomes (2,1,3.5).
  spline.OffsetVertices({1, -1, 0.5f});
  EXPECT_TRUE(Vec3Equal(spline.GetPoint(0), TGLVectorf3{1, -1, 0.5f}));
  EXPECT_TRUE(Vec3Equal(spline.GetPoint(1), TGLVectorf3{2, 1, 3.5f}));
  EXPECT_TRUE(Vec3Equal(spline.GetPoint(2), TGLVectorf3{5, -1, -0.5f}));
}

TEST_F(LevelLightTest, SplineRecords) {
  std::unique_ptr<TVELObject> o = Load(test::LevelFixture("spline.bin"));
  auto& spline = dynamic_cast<TVELSplineObject&>(*o);
  ASSERT_EQ(spline.PointCount(), 3);
  EXPECT_TRUE(Vec3Equal(spline.GetPoint(1), TGLVectorf3{1, 2, 3}));
  EXPECT_TRUE(spline.BuildVertice);
  // Loading keeps the stored vertices (none here) instead of building.
  EXPECT_EQ(spline.Vertice.Count(), 0);
  const std::string saved = Save(spline);
  // A saved spline reloads and saves to the same bytes.
  EXPECT_EQ(Save(*Load(saved)), saved);

  TVELSplineObject copy(nullptr);
  // Assign copies the points along with the radial settings, here RadialResolution 10.
  copy.Assign(spline);
  EXPECT_EQ(copy.PointCount(), 3);
  EXPECT_EQ(copy.RadialResolution, 10);

  // A record with a huge point count and the one in spline_v2.bin are both refused with
  // EVEException.
  for (const char* name : {"spline_huge_count.bin", "spline_v2.bin"}) {
    SCOPED_TRACE(name);
    TMemoryStream stream{test::LevelFixture(name)};
    EXPECT_THROW(TVELObject::FromStream(stream, engine.get(), nullptr), EVEException);
  }
}

}  // namespace
}  // namespace vesk
