// Post-scene effects below the engine data: the library's ownership and frame
// calls, projection and visibility of the base, the fade of the curved
// visibility, and the light glow and lens flare drawn on the test context.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/services/VEPostEffectKinds.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/view/VECamera.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"
#include "VEGLTestFixture.h"

namespace vesk {
namespace {

class TStepTimer : public TVEPerfTimer {
 public:
  // A timer whose own clock never moves: Tick does nothing and Counter stays 0, so the delta
  // FinishPass reads comes only from SetDelta.
  TStepTimer() { MaxDelta = 0; }
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
  // Fills the smoothing history, so the delta is exactly seconds.
  void SetDelta(double seconds) {
    for (int i = 0; i < 4; ++i) Update(seconds);
  }
};

// Notes the library's calls; its visibility is set by the test.
class TNotingEffect : public TVEPostSceneEffect {
 public:
  // Keeps a reference to the caller's vector, which must outlive the effect; the library frees its
  // effects, and each test declares the vector before the library so it is destroyed after it.
  TNotingEffect(std::vector<std::string>& calls, std::string name) : FCalls(calls), FName(std::move(name)) {}
  void UpdateVisibility(TVERenderInfo&, const TVECollisionTree*, const TVECamera*,
                        const TVEMapSectorList*) override {
    // Appends " busy" when the owning library reports Busy during this call, which shows the
    // library holds that flag for the whole preparation walk.
    FCalls.push_back("visibility " + FName + (Library() && Library()->Busy() ? " busy" : ""));
  }
  void Render(TVERenderInfo&) override { FCalls.push_back("render " + FName); }
  void FinishPass(TVEPerfTimer*) override { FCalls.push_back("finish " + FName); }
  // Writes the base's protected visibility flag directly, because this override of
  // UpdateVisibility computes nothing itself.
  void SetVisible(bool value) { FIsVisible = value; }

 private:
  std::vector<std::string>& FCalls;
  std::string FName;
};

// Records each effect the library reports as freed, in order; the pointers are only compared
// afterwards and are never dereferenced.
struct TOwner : IVEPostSceneEffectOwner {
  void PostEffectFreed(TVEPostSceneEffect& effect) override { Freed.push_back(&effect); }
  std::vector<TVEPostSceneEffect*> Freed;
};

// Add returns the effect's index, returns the existing index for a duplicate and -1 for null.
// GetItem outside 0..count-1 gives null, Remove and Delete ignore what is not held, and freeing
// reports to the effect's Owner.
TEST(PostSceneEffectLib, HoldsEachEffectOnceAndTellsOwnersWhatItFrees) {
  std::vector<std::string> calls;
  TOwner owner;
  auto lib = std::make_unique<TVEPostSceneEffectLib>();
  // Created with new because the library takes them over: Remove and the library's destruction
  // free them.
  auto* a = new TNotingEffect(calls, "a");
  auto* b = new TNotingEffect(calls, "b");
  auto* c = new TNotingEffect(calls, "c");
  EXPECT_EQ(lib->Add(a), 0);
  EXPECT_EQ(lib->Add(b), 1);
  EXPECT_EQ(lib->Add(a), 0);  // already held: nothing added
  EXPECT_EQ(lib->Add(nullptr), -1);
  EXPECT_EQ(lib->GetCount(), 2);
  // Add sets the effect's back-pointer to the library that holds it.
  EXPECT_EQ(a->Library(), lib.get());
  EXPECT_EQ(lib->GetItem(2), nullptr);
  EXPECT_EQ(lib->GetItem(-1), nullptr);

  // A stack object, so Remove must neither free it nor report it to any owner.
  TNotingEffect stranger(calls, "s");
  lib->Remove(&stranger);  // not held: nothing happens
  lib->Delete(5);
  EXPECT_EQ(lib->GetCount(), 2);

  // Owner is set after Add; the library reads it only when it frees the effect.
  a->Owner = &owner;
  b->Owner = &owner;
  // Frees a, reports it to the owner and closes the gap, so b moves from index 1 to 0.
  lib->Remove(a);
  EXPECT_EQ(owner.Freed, (std::vector<TVEPostSceneEffect*>{a}));
  EXPECT_EQ(lib->IndexOf(b), 0);
  lib->Add(c);
  c->Owner = &owner;
  lib.reset();  // the library's end frees the rest, last first
  // After the removal b sits at 0 and c at 1, so freeing last first reports c before b.
  EXPECT_EQ(owner.Freed, (std::vector<TVEPostSceneEffect*>{a, c, b}));
}

// Preparation asks every effect, disabled ones too, from last to first while Busy is true.
// Rendering reaches only enabled effects that are visible, and finishing reaches every enabled
// effect whether it is visible or not.
TEST(PostSceneEffectLib, PreparesLastToFirstWhileBusyAndDrawsEnabledVisibleOnes) {
  std::vector<std::string> calls;
  TVEPostSceneEffectLib lib;
  TVERenderInfo info;
  // With no effects and null tree, camera and sectors, all three passes return without touching
  // the render statistics.
  lib.PrepareEffects(info, nullptr, nullptr, nullptr);  // empty: nothing to do
  lib.RenderEffects(info);
  lib.FinishEffects(nullptr);
  EXPECT_EQ(info.Statistics().Count(), 0);

  TNotingEffect* e[3];
  // Names the effects a, b and c from 'a' + i.
  for (int i = 0; i < 3; ++i) lib.Add(e[i] = new TNotingEffect(calls, std::string(1, static_cast<char>('a' + i))));
  e[0]->SetVisible(true);
  e[2]->SetVisible(true);
  // c is visible but disabled: it is still asked for visibility, but it is neither drawn nor
  // finished.
  e[2]->SetEnabled(false);
  lib.PrepareEffects(info, nullptr, nullptr, nullptr);
  EXPECT_FALSE(lib.Busy());
  lib.RenderEffects(info);
  lib.FinishEffects(nullptr);
  // Visibility runs c, b, a. Only a is enabled and visible, so it alone renders. b is invisible
  // but enabled, so it is still finished.
  EXPECT_EQ(calls, (std::vector<std::string>{"visibility c busy", "visibility b busy", "visibility a busy", "render a",
                                             "finish a", "finish b"}));
}

// A 90-degree square view from the origin down -z, no camera object.
struct TView {
  // With a 90-degree square view a point (x, y, -d) lands at screen x/d, y/d. For example (1, 0,
  // -1) lies exactly on the right border.
  TView() {
    info.ViewPortX = info.ViewPortY = 16;
    info.FieldOfView = 90;
    info.MinZValue = 0.1;
    info.MaxZValue = 100;
    info.ProjectionMatrix = PerspectiveMatrix(90, 1, 0.1, 100);
    frustum.CalcFrustumFromMatrices(info.ProjectionMatrix, TMatrix4::Identity());
    // info keeps a pointer to this struct's own frustum, so a copy of TView would still point at
    // the original's.
    info.CameraFrustum = &frustum;
  }
  TVERenderInfo info;
  TVEFrustum frustum;
};

// Restores a hook a test replaced.
template <class H>
struct THookGuard {
  // Copies the hook's value when constructed and writes it back when destroyed. This matters
  // because test lambdas capture locals that die with the test.
  explicit THookGuard(H& hook) : FHook(hook), FSaved(hook) {}
  ~THookGuard() { FHook = FSaved; }
  H& FHook;
  H FSaved;
};

// A negative MaxDelta ignores Direction. With MaxDelta 0.5 the effect shows when Direction points
// away from the viewer along the view line, (0,0,-1) here, and hides when it points back. A static
// effect exactly on the border, x or y at 1, counts as hidden.
TEST(PostSceneEffect, VisibilityFollowsViewDirectionAndScreenBorder) {
  TView view;
  struct Case {
    const char* name;
    TGLVectorf3 position;
    bool isStatic;
    TGLVectorf3 direction;
    float maxDelta;
    bool visible, behind;
  };
  const Case cases[] = {
      {"ahead", {0, 0, -5}, false, {0, 0, -1}, -1, true, false},
      {"facing the viewer, default delta", {0, 0, -5}, false, {0, 0, 1}, -1, true, false},
      {"facing sideways, default delta", {1, 1, -5}, false, {1, 0, 0}, -1, true, false},
      {"facing away beyond the delta", {0, 0, -5}, false, {0, 0, 1}, 0.5f, false, false},
      {"facing the viewer within the delta", {0, 0, -5}, false, {0, 0, -1}, 0.5f, true, false},
      {"behind", {0, 0, 5}, false, {0, 0, -1}, -1, false, true},
      {"static on the right border", {1, 0, -1}, true, {0, 0, -1}, -1, false, false},
      {"static on the lower border", {0, -1, -1}, true, {0, 0, -1}, -1, false, false},
      {"static just inside", {0.99f, 0, -1}, true, {0, 0, -1}, -1, true, false},
      {"outside the frustum", {20, 0, -5}, false, {0, 0, -1}, -1, false, false},
  };
  for (const Case& c : cases) {
    // Only Render is overridden, so the base's own visibility code is what runs.
    struct TPlain : TVEPostSceneEffect {
      void Render(TVERenderInfo&) override {}
    } e;
    e.Position = c.position;
    e.Static = c.isStatic;
    e.Direction = c.direction;
    e.MaxDelta = c.maxDelta;
    // With no tree, camera or sectors, only the projection, the frustum and Direction decide.
    e.UpdateVisibility(view.info, nullptr, nullptr, nullptr);
    EXPECT_EQ(e.IsVisible(), c.visible) << c.name;
    EXPECT_EQ(e.BehindCamera(), c.behind) << c.name;
    // An effect behind the camera gets a screen position at or past the border.
    if (c.behind) {
      EXPECT_TRUE(std::fabs(e.Position2D().x) >= 1 || std::fabs(e.Position2D().y) >= 1) << c.name;
    }
  }
}

TEST(PostSceneEffect, StaticEffectsSkipSectorsAndAimTheirRayFarAway) {
  THookGuard occlusionGuard(EffectOcclusionHook());
  THookGuard sectorGuard(PointMightSeePointHook());
  std::vector<std::pair<TGLVectorf3, TGLVectorf3>> rays;
  bool blocked = false;
  // Records every ray the effect casts and reports a hit whenever blocked is true.
  EffectOcclusionHook() = [&](const TVECollisionTree&, const TGLVectorf3& s, const TGLVectorf3& e) {
    rays.emplace_back(s, e);
    return blocked;
  };
  // Answers that no point can see another, so any effect checked through the sectors is hidden.
  PointMightSeePointHook() = [](const TGLVectorf3&, const TGLVectorf3&, const TVEMapSectorList&) { return false; };
  // Opaque here: only the hook, which never looks inside, receives it.
  alignas(16) static const unsigned char treeBytes[64]{};
  const auto& tree = *reinterpret_cast<const TVECollisionTree*>(treeBytes);

  TView view;
  TVECamera camera;
  camera.Position = {3, 4, 0};
  view.info.CameraPosition = camera.Position;
  struct TPlain : TVEPostSceneEffect {
    void Render(TVERenderInfo&) override {}
  } sun, lamp;
  sun.Static = true;
  sun.Position = {0, 0, -2};
  // Straight ahead of the camera at (3,4,0), five units down -z.
  lamp.Position = {3, 4, -5};
  TVEMapSectorList sectors;
  // Camera frustum from its own view.
  camera.Frustum().CalcFrustumFromMatrices(view.info.ProjectionMatrix, camera.GetViewMatrix());

  // The lamp is not static, so the sectors are asked first; their refusal hides it before any ray
  // is cast.
  lamp.UpdateVisibility(view.info, &tree, &camera, &sectors);
  EXPECT_FALSE(lamp.IsVisible());  // the sectors hide it before any ray
  EXPECT_TRUE(rays.empty());
  // For a static effect the sectors are skipped and its position is taken as a direction. (0,0,-2)
  // normalises to (0,0,-1), so the ray runs from (3,4,0) to (3,4,-1000).
  sun.UpdateVisibility(view.info, &tree, &camera, &sectors);
  EXPECT_TRUE(sun.IsVisible());
  ASSERT_EQ(rays.size(), 1u);
  EXPECT_TRUE(Vec3Equal(rays[0].first, camera.Position));
  EXPECT_NEAR(Vec3Length(Vec3Sub(rays[0].second, camera.Position)), 1000, 1e-3);
  EXPECT_NEAR(rays[0].second.z, -1000, 1e-3);

  // The sun keeps its screen place while the camera moves without turning.
  const TGLVectorf3 before = sun.Position2D();
  camera.Position = {-50, 7, 30};
  // No tree and no sectors: nothing is cast, and the screen place comes from the direction alone.
  sun.UpdateVisibility(view.info, nullptr, &camera, nullptr);
  EXPECT_NEAR(sun.Position2D().x, before.x, 1e-6);
  EXPECT_NEAR(sun.Position2D().y, before.y, 1e-6);

  // Without sectors the lamp's ray ends at the lamp; a hit hides it.
  camera.Position = {3, 4, 0};
  rays.clear();
  blocked = true;
  lamp.UpdateVisibility(view.info, &tree, &camera, nullptr);
  EXPECT_FALSE(lamp.IsVisible());
  ASSERT_EQ(rays.size(), 1u);
  // A non-static effect's ray ends at its own position rather than 1000 units out.
  EXPECT_TRUE(Vec3Equal(rays[0].second, lamp.Position));
}

// The factor moves by delta/duration each pass. With the defaults and delta 0.05 it rises by
// 0.05/0.1 = 0.5 to 0.5, then 1, and stays clamped. It falls by 0.05/0.3 = 1/6 down to 0.
// Durations of 0 jump straight to 1 or 0.
TEST(PostSceneCurvedVisibility, FadesInAndOutOverItsDurations) {
  struct TSettable : TVEPostSceneLensflare {
    // Sets the raw flag; GetIsVisible reports whether the effect is still drawn, which stays true
    // while the factor fades.
    void SetVisible(bool value) { FIsVisible = value; }
  };
  TStepTimer timer;
  timer.SetDelta(0.05);
  struct Step {
    bool visible;
    float factor;
  };
  struct Case {
    const char* name;
    float inc, dec;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"defaults", 0.1f, 0.3f,
       {{true, 0.5f}, {true, 1}, {true, 1}, {false, 5.0f / 6}, {false, 4.0f / 6}, {false, 0.5f}, {false, 2.0f / 6},
        {false, 1.0f / 6}, {false, 0}, {false, 0}}},
      {"durations 0 jump", 0, 0, {{true, 1}, {false, 0}, {true, 1}}},
  };
  for (const Case& c : cases) {
    TSettable e;
    EXPECT_EQ(e.IncDuration, 0.1f);
    EXPECT_EQ(e.DecDuration, 0.3f);
    e.IncDuration = c.inc;
    e.DecDuration = c.dec;
    EXPECT_FALSE(e.GetIsVisible());
    for (const Step& s : c.steps) {
      e.SetVisible(s.visible);
      e.FinishPass(&timer);
      EXPECT_NEAR(e.VisibilityFactor(), s.factor, 1e-5) << c.name;
      // A hidden effect is drawn while it fades out.
      if (s.visible || s.factor > 1e-3f) {
        EXPECT_TRUE(e.GetIsVisible()) << c.name;
      }
    }
    // Once the fade has ended, the drawn state matches the raw flag again: the defaults end hidden
    // at 0 and the jump case ends visible.
    EXPECT_EQ(e.GetIsVisible(), c.steps.back().visible) << c.name;
  }
}

// The argument is the viewing point. Looking along Direction gives 0, looking across it gives 1,
// and anything beyond is clamped to 1. From (5,0,0) the glow is seen 45 degrees off Direction,
// which gives 0.5 of the 90-degree cone, a fade linear in the angle.
TEST(PostSceneLightGlow, FadeAmountRunsFromTheAxisToTheConeEdge) {
  TVEPostSceneLightGlow glow;
  glow.Position = {0, 0, -5};
  glow.Direction = {0, 0, -1};
  glow.MaxDelta = 0;  // a cone of 90 degrees either side
  EXPECT_NEAR(glow.FadeAmount({0, 0, 0}), 0, 1e-6);  // straight along Direction
  EXPECT_NEAR(glow.FadeAmount({5, 0, -5}), 1, 1e-5);  // on the edge
  EXPECT_NEAR(glow.FadeAmount({5, 0, -10}), 1, 1e-6);  // beyond it, clamped
  EXPECT_NEAR(glow.FadeAmount({5, 0, 0}), 0.5f, 1e-5);
  // A MaxDelta of 1 leaves no cone, and every point gives 0.
  glow.MaxDelta = 1;  // no cone to fade across
  EXPECT_EQ(glow.FadeAmount({5, 0, 0}), 0);
  EXPECT_EQ(glow.FadeAmount({0, 0, 0}), 0);
}

TEST(PostSceneLensflare, DefaultsAsDocumented) {
  TVEPostSceneLensflare flare;
  EXPECT_EQ(flare.Seed, 13603);
  EXPECT_EQ(flare.Elements, 31);
  EXPECT_EQ(flare.NumStreaks, 4);
  EXPECT_EQ(flare.NumSecs, 8);
  EXPECT_EQ(flare.Resolution, 64);
  EXPECT_EQ(flare.StreakWidth, 2.0f);
  EXPECT_EQ(flare.Size, 0.5f);
  EXPECT_EQ(flare.Squeeze, 1.0f);
  // Five From/To colour pairs, compared component by component.
  const TVELensflareGradient expected[5] = {{{1, 1, 0.8f, 0.5f}, {1, 0.2f, 0, 0}},
                                            {{1, 0.2f, 0, 0.3f}, {1, 0.4f, 0, 0}},
                                            {{1, 1, 1, 1}, {0.2f, 0, 1, 0}},
                                            {{1, 0.8f, 0.5f, 0.1f}, {0.5f, 0.2f, 0, 0}},
                                            {{0, 0.2f, 1, 0}, {0, 0.8f, 0.2f, 0.15f}}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Vec4Equal(flare.Gradients[i].From, expected[i].From)) << i;
    EXPECT_TRUE(Vec4Equal(flare.Gradients[i].To, expected[i].To)) << i;
  }
  TVEPostSceneLightGlow glow;
  // A default glow has no material, so, as the drawing test shows, it draws nothing until one is
  // given.
  EXPECT_TRUE(Vec2Equal(glow.Size, TGLVectorf2{0.5f, 0.5f}));
  EXPECT_TRUE(Vec2Equal(glow.FadeSize, TGLVectorf2{0.1f, 0.1f}));
  EXPECT_EQ(glow.Material, nullptr);
}

// ---- drawing

class PostEffectGLTest : public test::GLTest {
 protected:
  // The base SetUp comes first so a context exists. The projection, identity modelview and a delta
  // of 0.05 then give every drawing test the same starting point.
  void SetUp() override {
    GLTest::SetUp();
    view.info.ApplyProjection();
    VERenderState().SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Clear();
    timer.SetDelta(0.05);
  }
  static void Clear() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Reads the whole kSize by kSize target row by row, so two frames can be compared as vectors.
  std::vector<test::TRGBA> Pixels() const {
    std::vector<test::TRGBA> out;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) out.push_back(ReadPixel(x, y));
    return out;
  }
  static bool AllBlack(const std::vector<test::TRGBA>& pixels) {
    for (const test::TRGBA& p : pixels)
      if (p != test::TRGBA{0, 0, 0, 0}) return false;
    return true;
  }
  // Visible in the middle of the view with its factor at 1.
  void Show(TVEPostSceneCurvedVisibility& e) {
    e.Position = {0, 0, -5};
    // A zero fade-in lets the single FinishPass below take the factor straight to 1.
    e.IncDuration = 0;
    e.UpdateVisibility(view.info, nullptr, nullptr, nullptr);
    ASSERT_TRUE(e.IsVisible());
    e.FinishPass(&timer);
  }
  // After drawing, the engine's state cache must agree with GL. Depth test and depth writes must
  // be on, blending off, the matrix mode back to modelview, and the projection equal to the
  // view's.
  void ExpectStateRestored(const char* name) {
    EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{}) << name;
    EXPECT_TRUE(test::GetBoolean(GL_DEPTH_TEST)) << name;
    EXPECT_TRUE(test::GetBoolean(GL_DEPTH_WRITEMASK)) << name;
    EXPECT_FALSE(test::GetBoolean(GL_BLEND)) << name;
    EXPECT_EQ(test::GetInteger(GL_MATRIX_MODE), GL_MODELVIEW) << name;
    std::array<GLfloat, 16> projection{};
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], view.info.ProjectionMatrix[i], 1e-5) << name << " " << i;
  }
  TView view;
  TStepTimer timer;
};

// The wall fills the depth buffer at z = -2, and UpdateVisibilityDepth tests the effect's
// projected point against the depth in the given framebuffer. Behind it (-5) hides and in front
// (-1) shows; with framebuffer 0 no depth is read and the effect shows.
TEST_F(PostEffectGLTest, DepthVariantHidesEffectsBehindDrawnGeometry) {
  // A wall at z = -2 across the whole view.
  VERenderState().SetEnabled(GL_DEPTH_TEST, true);
  VERenderState().SetDepthMask(true);
  glBegin(GL_QUADS);
  glVertex3f(-5, -5, -2);
  glVertex3f(5, -5, -2);
  glVertex3f(5, 5, -2);
  glVertex3f(-5, 5, -2);
  glEnd();
  struct Case {
    const char* name;
    float z;
    bool withBuffer, visible;
  };
  const Case cases[] = {
      {"behind the wall", -5, true, false},
      {"before the wall", -1, true, true},
      {"behind, no buffer given", -5, false, true},
  };
  for (const Case& c : cases) {
    TVEPostSceneLightGlow e;
    e.Position = {0.1f, 0.1f, c.z};
    e.UpdateVisibilityDepth(view.info, c.withBuffer ? FTarget->Framebuffer() : 0, nullptr);
    EXPECT_EQ(e.IsVisible(), c.visible) << c.name;
    if (!c.withBuffer) continue;
    // The call leaves the read framebuffer unbound, so the target is bound again for the next case
    // to read the wall.
    EXPECT_EQ(test::GetInteger(GL_READ_FRAMEBUFFER_BINDING), 0) << c.name;
    gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, FTarget->Framebuffer());
  }
}

TEST_F(PostEffectGLTest, LightGlowDrawsItsTintedSpriteOnlyWithMaterialAndSize) {
  TVEMaterial white;
  white.FaceProperties->Color = {1, 1, 1, 1};
  struct Case {
    const char* name;
    bool material, shown;
  };
  // Drawing needs both a material and a factor above 0: no material draws nothing, and an effect
  // never shown keeps factor 0.
  const Case cases[] = {{"no material", false, true}, {"factor 0", true, false}, {"drawn", true, true}};
  for (const Case& c : cases) {
    Clear();
    // Opening a frame lets ImmediateBatch count just this glow's draw.
    view.info.Statistics().BeginFrame(0.02, 1);
    TVEPostSceneLightGlow glow;
    glow.Material = c.material ? &white : nullptr;
    glow.Size = {0.25f, 0.25f};
    glow.DistanceScale = 0.2f;  // distance 5 counts as 1
    glow.Color = {1, 0.5f, 0.25f, 1};
    if (c.shown) Show(glow);
    glow.Render(view.info);
    const bool drawn = c.material && c.shown;
    EXPECT_EQ(view.info.Statistics().ImmediateBatch(), drawn ? 1 : 0) << c.name;
    view.info.Statistics().EndFrame();
    const test::TRGBA centre = ReadPixel(8, 8);
    if (!drawn) {
      EXPECT_TRUE(AllBlack(Pixels())) << c.name;
      continue;
    }
    // The white material tinted by Color (1, 0.5, 0.25) gives 255, 128 and 64 at the centre.
    EXPECT_NEAR(centre[0], 255, 2) << c.name;
    EXPECT_NEAR(centre[1], 128, 2) << c.name;
    EXPECT_NEAR(centre[2], 64, 2) << c.name;
    EXPECT_EQ(ReadPixel(1, 1), (test::TRGBA{0, 0, 0, 0})) << c.name;
    ExpectStateRestored(c.name);
  }
}

// Before rendering, the generator is seeded with 99 and its next two values are noted. After
// Render the seed and those values must be unchanged, so the flare's own Seed never disturbs other
// users. Two renders must give the same pixels, and no elements must give black.
TEST_F(PostEffectGLTest, LensflareRepeatsItsPictureAndLeavesTheGeneratorAsItWas) {
  TVEPostSceneLensflare flare;
  Show(flare);
  flare.Resolution = 16;
  struct Case {
    const char* name;
    TVELensflareElements elements;
  };
  for (const Case& c : {Case{"every element", kAllLensflareElements}, Case{"no element", 0}}) {
    flare.Elements = c.elements;
    VESetRandSeed(99);
    const double first = VERandom(), second = VERandom();
    // Seeded again, so the check after Render compares against the noted values.
    VESetRandSeed(99);
    Clear();
    flare.Render(view.info);
    const std::vector<test::TRGBA> once = Pixels();
    EXPECT_EQ(VERandSeed(), 99u) << c.name;
    EXPECT_EQ(VERandom(), first) << c.name;
    EXPECT_EQ(VERandom(), second) << c.name;
    ExpectStateRestored(c.name);
    EXPECT_TRUE(test::GetBoolean(GL_CULL_FACE)) << c.name;
    Clear();
    flare.Render(view.info);
    EXPECT_EQ(Pixels(), once) << c.name;
    EXPECT_EQ(AllBlack(once), c.elements == 0) << c.name;
  }
  // A different seed draws a different picture.
  flare.Elements = kAllLensflareElements;
  Clear();
  flare.Render(view.info);
  const std::vector<test::TRGBA> seeded = Pixels();
  // Only the seed changes, so any difference in the picture comes from it.
  flare.Seed = 4;
  Clear();
  flare.Render(view.info);
  EXPECT_NE(Pixels(), seeded);
}

}  // namespace
}  // namespace vesk
