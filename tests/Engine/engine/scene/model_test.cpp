// Models, their animations, the import configuration, the model class
// registry and the animated model library, without a GL context.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/engine/models/VEModel.h"
#include "Engine/engine/models/VEModelImportConfig.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VETimers.h"
#include "VETestModel.h"

namespace vesk {
namespace {

using test::TVETestModel;

// Turns a small integer into a distinct pointer value so that materials can be told apart by
// identity, e.g. n = 1 and n = 2 give different pointers. n = 0 would give a null pointer, so the
// tests use 1 and up.
TVEMaterial* FakeMaterial(std::uintptr_t n) { return reinterpret_cast<TVEMaterial*>(n * 16); }

// Walks the animation library through start, finish and hand-over by NextAnim, with the model's
// Started list recording each animation that actually began.
TEST(ModelAnimations, StartFinishAndNext) {
  TVETestModel model;
  TVEModelAnimationLib& lib = model.Animations();
  TVEModelAnimation* walk = lib.Add(std::make_unique<TVEModelAnimation>("walk"));
  TVEModelAnimation* jump = lib.Add(std::make_unique<TVEModelAnimation>("jump"));
  jump->NextAnim = "walk";

  // A name with no matching animation returns false and starts nothing, so the model is not told
  // of any start.
  EXPECT_FALSE(lib.StartAnimation("swim"));
  EXPECT_EQ(lib.ActiveAnimation, nullptr);
  EXPECT_TRUE(model.Started.empty());

  ASSERT_TRUE(lib.StartAnimation("jump"));
  EXPECT_EQ(lib.ActiveAnimation, jump);
  // Finishing looks up the finished animation's NextAnim by name and starts it, which is why
  // Started then holds both "jump" and "walk".
  jump->Finished();  // its NextAnim starts
  EXPECT_EQ(lib.ActiveAnimation, walk);
  EXPECT_THAT(model.Started, ::testing::ElementsAre("jump", "walk"));
  // walk has an empty NextAnim, so finishing it leaves no active animation.
  walk->Finished();  // none next
  EXPECT_EQ(lib.ActiveAnimation, nullptr);

  // An unknown name stops the one playing.
  lib.StartAnimation("walk");
  EXPECT_FALSE(lib.StartAnimation("nothing"));
  EXPECT_EQ(lib.ActiveAnimation, nullptr);

  // Deleting the active one clears it; out of range is ignored.
  lib.StartAnimation("walk");
  lib.Delete(5);
  // Index 0 is walk, the first one added, so deleting it removes the active animation; jump then
  // moves to index 0.
  lib.Delete(0);
  EXPECT_EQ(lib.ActiveAnimation, nullptr);
  EXPECT_EQ(lib.GetCount(), 1);
  EXPECT_EQ(lib.GetItemByIndex(0), jump);
  EXPECT_EQ(lib.GetItemByIndex(1), nullptr);
  // A new test model has time scale 1 and renders in both colour and shadow passes.
  EXPECT_EQ(model.TimeScale(), 1.0f);
  EXPECT_TRUE(model.RenderColor);
  EXPECT_TRUE(model.RenderShadow);
}

// Shadow frustum of the clip cube |x|, |y|, |z| < 1.
class TestShadowLight : public TVELight {
 public:
  // Identity view and projection matrices make the frustum the clip cube. One light pass means a
  // single shadow frustum, which GetFrustum returns for any index.
  TestShadowLight() {
    Frustum.CalcFrustumFromMatrices(TMatrix4::Identity(), TMatrix4::Identity());
    LightPasses = 1;
  }
  const TVEFrustum* GetFrustum(int) const override { return &Frustum; }
  TVEFrustum Frustum;
};

// Counts its updates and finishes after two.
class TwoFrameAnimation : public TVEModelAnimation {
 public:
  using TVEModelAnimation::TVEModelAnimation;
  // Each call counts once; the second call finishes the animation, which hands over to its
  // NextAnim.
  void Update(const TVEPerfTimer&) override {
    if (++Updates == 2) Finished();
  }
  int Updates = 0;
};

TEST(AnimModelLib, UpdateAdvancesTheActiveAnimationsThenMarksLights) {
  TVEAnimModelLib lib;
  auto* model = new TVETestModel;
  auto* wave = static_cast<TwoFrameAnimation*>(model->Animations().Add(std::make_unique<TwoFrameAnimation>("wave")));
  auto* idle = static_cast<TwoFrameAnimation*>(model->Animations().Add(std::make_unique<TwoFrameAnimation>("idle")));
  wave->NextAnim = "idle";
  model->Animations().StartAnimation("wave");
  model->Animated = true;
  model->CullBySphere = true;
  lib.Add(model);
  TVELightLib lights;
  auto light = std::make_unique<TestShadowLight>();
  // A large reach, so the model counts as within the light's reach and only the frustum and model
  // flags decide the mark.
  light->LightProp().LinearAttenuation = 5;
  TVELight* l = light.get();
  lights.Add(std::move(light));
  // The clock always returns 0, so no time passes between updates; the animations here count calls
  // rather than reading time.
  TVEWinPerfTimer timer([] { return std::int64_t{0}; }, 1);
  lib.Update(timer, lights);
  EXPECT_EQ(wave->Updates, 1);
  // The first update advanced the animated, shadow-casting model and then marked the light whose
  // frustum holds it.
  EXPECT_TRUE(l->NeedUpdate);
  lib.Update(timer, lights);  // wave ends, idle starts
  EXPECT_EQ(model->Animations().ActiveAnimation, idle);
  // wave is no longer active and stays at 2 updates, while idle gets its first.
  lib.Update(timer, lights);
  EXPECT_EQ(wave->Updates, 2);
  EXPECT_EQ(idle->Updates, 1);
  model->SetTimeScale(0.5f);
  EXPECT_EQ(model->TimeScale(), 0.5f);
}

TEST(AnimModelLib, ModelsOnceMaterialsOnceAndRebuiltOnChange) {
  TVEAnimModelLib lib;
  auto* a = new TVETestModel;
  a->Materials = {FakeMaterial(1), FakeMaterial(2)};
  auto* b = new TVETestModel;
  b->Materials = {FakeMaterial(2), FakeMaterial(3)};
  // Add returns the model's index. Adding the same model again returns its existing index, and a
  // null model returns -1 without being stored.
  EXPECT_EQ(lib.Add(a), 0);
  EXPECT_EQ(lib.Add(b), 1);
  EXPECT_EQ(lib.Add(a), 0);  // kept once, owned once
  EXPECT_EQ(lib.Add(nullptr), -1);
  EXPECT_EQ(lib.Count(), 2);
  // Materials are gathered once each in first-seen order: a gives 1 and 2, and b adds only 3
  // because 2 is already listed, so there are 3.
  ASSERT_EQ(lib.GetMaterialCount(), 3);
  EXPECT_EQ(lib.GetMaterial(0), FakeMaterial(1));
  EXPECT_EQ(lib.GetMaterial(1), FakeMaterial(2));
  EXPECT_EQ(lib.GetMaterial(2), FakeMaterial(3));
  // An index equal to the count is out of range and throws ERangeError.
  EXPECT_THROW(lib.GetMaterial(3), ERangeError);

  // Deleting by model returns true; Delete(7) names no stored model and returns false.
  EXPECT_TRUE(lib.Delete(a));
  EXPECT_FALSE(lib.Delete(7));
  // The material list is rebuilt from the remaining model b alone, giving 2 then 3.
  ASSERT_EQ(lib.GetMaterialCount(), 2);
  EXPECT_EQ(lib.GetMaterial(0), FakeMaterial(2));
  lib.Clear();
  EXPECT_EQ(lib.GetMaterialCount(), 0);
}

// Render draws a model only when it is visible, uses the given material and suits the pass kind.
TEST(AnimModelLib, PassKindsPickTheModels) {
  TVEAnimModelLib lib;
  TVEMaterial* m = FakeMaterial(1);
  // shadow-only, colour-only, both, hidden, other material
  struct Setup {
    bool color, shadow, visible;
    TVEMaterial* material;
  };
  const Setup setups[] = {{false, true, true, m}, {true, false, true, m}, {true, true, true, m},
                          {true, true, false, m}, {true, true, true, FakeMaterial(2)}};
  std::vector<TVETestModel*> models;
  for (const Setup& s : setups) {
    auto* model = new TVETestModel;
    model->RenderColor = s.color;
    model->RenderShadow = s.shadow;
    model->InFrustum = s.visible;
    model->Materials = {s.material};
    lib.Add(model);
    models.push_back(model);
  }
  // Culling copies each test model's InFrustum into Visible, so the hidden model drops out of
  // every pass.
  lib.CullModels(TVEFrustum{});
  EXPECT_FALSE(models[3]->Visible);
  TVERenderInfo info;
  const struct {
    int kind;
    std::vector<bool> drawn;
  } rows[] = {{1, {true, false, true, false, false}}, {2, {false, true, true, false, false}},
              {3, {false, true, true, false, false}}, {4, {false, true, true, false, false}},
              {0, {true, true, true, false, false}},  {5, {true, true, true, false, false}}};
  for (const auto& row : rows) {
    // Clearing each model's draw record before a row keeps each row's counts to its own Render
    // call.
    for (TVETestModel* model : models) model->Drawn.clear();
    int expected = 0;
    for (bool d : row.drawn) expected += d ? 1 : 0;
    // Render returns how many models it drew; for kind 1 that is two.
    EXPECT_EQ(lib.Render(info, m, row.kind), expected) << row.kind;
    for (std::size_t i = 0; i < models.size(); ++i)
      EXPECT_EQ(models[i]->Drawn.size(), row.drawn[i] ? 1u : 0u) << "kind " << row.kind << " model " << i;
  }
}

TEST(AnimModelLib, MarkShadowLightsWithinReachAndSight) {
  const struct {
    const char* name;
    TGLVectorf3 modelPos;
    float reach;  // the light's linear attenuation
    bool animated, shadow, enabled, changed;
    bool marked;
  } rows[] = {
      {"near and seen", {0.5f, 0, 0}, 1, true, true, true, false, true},
      {"out of reach", {0.9f, 0, 0}, 0.2f, true, true, true, false, false},
      {"outside the frustum", {5, 0, 0}, 10, true, true, true, false, false},
      {"not animated", {0.5f, 0, 0}, 1, false, true, true, false, false},
      {"casts no shadow", {0.5f, 0, 0}, 1, true, false, true, false, false},
      {"light off", {0.5f, 0, 0}, 1, true, true, false, false, false},
      {"light just changed", {0.5f, 0, 0}, 1, true, true, true, true, false},
  };
  for (const auto& row : rows) {
    TVELightLib lights;
    auto light = std::make_unique<TestShadowLight>();
    light->LightProp().LinearAttenuation = row.reach;
    light->SetEnabled(row.enabled);
    // A light whose matrix has just changed is not marked by this call, as the last row shows.
    light->MatrixDirty = row.changed;
    TVELight* l = light.get();
    lights.Add(std::move(light));
    TVEAnimModelLib lib;
    auto* model = new TVETestModel;
    model->CullBySphere = true;
    model->Extent = {0.1f, 0, 0};
    model->Position = row.modelPos;
    model->Animated = row.animated;
    model->RenderShadow = row.shadow;
    lib.Add(model);
    lib.MarkShadowLights(lights);
    // Only the first row meets every condition; each other row breaks exactly one and expects the
    // light to stay unmarked.
    EXPECT_EQ(l->NeedUpdate, row.marked) << row.name;
  }
}

TEST(ModelImportConfig, QueriesAndTransforms) {
  TVEModelImportConfig config;
  ASSERT_TRUE(config.LoadFromBytes(
      "<config><type value=\"human\"/><render><timescale value=\"2.5\"/></render>"
      "<import><human skin=\"a\"/><vertice invert=\"1\"><scale x=\"2\" y=\"2\" z=\"2\"/>"
      "<shear x=\"9\" y=\"9\" z=\"9\"/><translate x=\"1\" y=\"0\" z=\"0\"/></vertice></import></config>"));
  EXPECT_EQ(config.GetTypeName(), "human");
  EXPECT_EQ(XMLAttrText(config.GetTypeElement(), "skin"), "a");
  EXPECT_FLOAT_EQ(config.GetTimeScale(), 2.5f);
  EXPECT_TRUE(config.GetInvertVertices());
  ASSERT_EQ(config.GetTransforms().Count(), 2);  // "shear" is skipped
  // Transforms keep document order with their kind codes: scale has kind 2 and translate has kind
  // 0.
  EXPECT_EQ(config.GetTransforms().GetItem(0).Kind, 2);
  EXPECT_EQ(config.GetTransforms().GetItem(1).Kind, 0);
  TGLMatrixf4 m;
  BuildImportMatrix(config, m);
  // Scaled first, then moved: (1, 1, 1) -> (2, 2, 2) -> (3, 2, 2).
  const TGLVectorf3 p = TMatrix4::Mul(m, TGLVectorf3{1, 1, 1});
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, 2);

  // Rotations are Euler degrees.
  ASSERT_TRUE(config.LoadFromBytes("<c><import><vertice><rotate x=\"0\" y=\"0\" z=\"90\"/></vertice></import></c>"));
  BuildImportMatrix(config, m);
  const TGLVectorf3 r = TMatrix4::Mul(m, TGLVectorf3{1, 0, 0});
  // Only the magnitude is checked, so either turning direction passes; a 90 degree turn about z
  // moves x onto y.
  EXPECT_NEAR(std::fabs(r.y), 1, 1e-6);
  EXPECT_NEAR(r.x, 0, 1e-6);

  // Defaults: no document, a document that does not parse, a time scale that is no number.
  for (const char* text : {"", "<config><type value=", "<c><render><timescale value=\"fast\"/></render></c>"}) {
    TVEModelImportConfig empty;
    // The load's result is ignored here: an empty, unparsable or partly invalid document must
    // still leave every default in place.
    empty.LoadFromBytes(text);
    EXPECT_EQ(empty.GetTypeName(), "") << text;
    EXPECT_EQ(empty.GetTypeElement(), TVEXMLElement{}) << text;
    EXPECT_FLOAT_EQ(empty.GetTimeScale(), 1.0f) << text;
    EXPECT_FALSE(empty.GetInvertVertices()) << text;
    EXPECT_EQ(empty.GetTransforms().Count(), 0) << text;
    BuildImportMatrix(empty, m);
    EXPECT_TRUE(Matrix4Equal(m, TMatrix4::Identity())) << text;
  }
}

class ModelLoadTest : public ::testing::Test {
 protected:
  // The model class registry is shared by all tests, so it is emptied on both set-up and
  // tear-down. Each test also gets a folder named after itself, so tests share no files.
  void SetUp() override {
    ClearModelClasses();
    dir = std::filesystem::temp_directory_path() /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    ClearModelClasses();
    std::filesystem::remove_all(dir);
  }
  std::string ModelURL(const std::string& folder, const char* config) {
    std::filesystem::create_directories(dir / folder);
    // Only import.config is written, and only when config text is given; the returned URL names a
    // model.md3 in the same folder.
    if (config) std::ofstream(dir / folder / "import.config", std::ios::binary) << config;
    return "file:///" + (dir / folder / "model.md3").string();
  }
  std::filesystem::path dir;
};

TEST_F(ModelLoadTest, FirstRegisteredKindSupportingTheTypeLoads) {
  // The config starts with a UTF-8 byte order mark, which loading must skip before parsing.
  const std::string url = ModelURL("m", "\xEF\xBB\xBF<config><type value=\"testmodel\"/>"
                                        "<render><timescale value=\"0.5\"/></render></config>");
  // With nothing registered, no class is found and Load returns null.
  EXPECT_EQ(FindModelClass(TVEURL::URL(url)), nullptr);  // nothing registered
  EXPECT_EQ(TVEModel::Load(url, nullptr), nullptr);

  RegisterModelClass<test::TVEOtherTestModel>("other");
  RegisterModelClass<TVETestModel>("test");
  RegisterModelClass<TVETestModel>("test");  // once
  RegisterModelClass<TVETestModel>("second");  // supports the type too, but later
  // The duplicate "test" registration was ignored, leaving other, test and second.
  ASSERT_EQ(ModelClasses().size(), 3u);
  // The class is chosen from the config's type "testmodel": "other" does not support it, and
  // "test" was registered before "second".
  const TVEModelClass* found = FindModelClass(TVEURL::URL(url));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->Name, "test");

  TVEEngineData engine{nullptr, true};
  std::unique_ptr<TVEModel> model = TVEModel::Load(url, &engine);
  ASSERT_NE(model, nullptr);
  auto* loaded = dynamic_cast<TVETestModel*>(model.get());
  ASSERT_NE(loaded, nullptr);
  // Loading handed the model the config's type and time scale, the engine pointer and the URL.
  EXPECT_EQ(loaded->LoadedType, "testmodel");
  EXPECT_FLOAT_EQ(loaded->LoadedTimeScale, 0.5f);
  EXPECT_EQ(loaded->LoadedEngine, &engine);
  EXPECT_NE(loaded->LoadedURL.find("model.md3"), std::string::npos);
}

// Covers three cases: no config file, a config that does not parse, and a type that no registered
// class supports.
TEST_F(ModelLoadTest, MissingOrBrokenConfigLoadsNothing) {
  RegisterModelClass<TVETestModel>("test");
  RegisterModelClass<test::TVEOtherTestModel>("other");
  for (const char* config : {static_cast<const char*>(nullptr), "<config><type value=\"testmodel\"",
                             "<config><type value=\"nothing\"/></config>"}) {
    // Each case gets its own folder, named after the config's length or "none".
    const std::string url = ModelURL(config ? std::to_string(std::strlen(config)) : "none", config);
    // A missing file still yields a config object, holding the defaults checked below.
    const std::unique_ptr<TVEModelImportConfig> c = LoadImportConfig(TVEURL::URL(url));
    if (!config) {
      EXPECT_EQ(c->GetTypeName(), "");
      EXPECT_FLOAT_EQ(c->GetTimeScale(), 1.0f);
      EXPECT_EQ(c->GetTransforms().Count(), 0);
    }
    // None of the three cases finds a class, so Load returns null for each.
    EXPECT_EQ(FindModelClass(TVEURL::URL(url)), nullptr) << (config ? config : "none");
    EXPECT_EQ(TVEModel::Load(url, nullptr), nullptr);
  }
}

}  // namespace
}  // namespace vesk
