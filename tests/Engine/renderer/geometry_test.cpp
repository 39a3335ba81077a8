/*
 * Tests the renderer's geometry helpers: frustum planes built from projection and view matrices,
 * and the point, sphere and box tests against them. It also covers push and pop of frustums and
 * matrix stacks, and the normalising of collision type sets. Finally, it compares the engine's GLU
 * maths with the system GLU library on the same inputs.
 */
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <string>

#include "Engine/renderer/VECollisionInfo.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEGLU.h"
#include "Engine/renderer/VEMatrixStack.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {
namespace {

// --- frustum ---

bool Vec4dEqual(const TGLVectord4& a, const TGLVectord4& b) {
  // Exact comparison of all four components, with no tolerance.
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TVEFrustum PerspectiveFrustum() {
  TVEFrustum f;
  // 90 degree field of view, aspect 1, near 1 and far 100, with the identity view. At z = -10 the
  // side planes lie at x = ±10 and y = ±10.
  f.CalcFrustumFromMatrices(PerspectiveMatrix(90, 1, 1, 100), TMatrix4::Identity());
  return f;
}

// Identity matrices give the cube -1..1 with planes at exact unit distances.
TVEFrustum CubeFrustum() {
  TVEFrustum f;
  f.CalcFrustumFromMatrices(TMatrix4::Identity(), TMatrix4::Identity());
  return f;
}

TEST(FrustumTest, PointsInsideOutsideAndOnAPlane) {
  const TVEFrustum f = PerspectiveFrustum();
  struct Case {
    TGLVectorf3 p;
    bool within;
  } cases[] = {
      {{0, 0, -10}, true},
      {{0, 0, 10}, false},
      {{9.9f, 0, -10}, true},
      {{10, 0, -10}, false},  // on the right plane
      {{0, -10, -10}, false},  // on the bottom plane
      {{0, 0, -99}, true},
      {{0, 0, -101}, false},  // beyond the far plane
      {{0, 0, -0.5f}, false},  // before the near plane
  };
  // A point exactly on a plane counts as outside.
  for (const auto& c : cases)
    EXPECT_EQ(f.IsPointWithin(c.p), c.within) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(FrustumTest, PlanesAreInTheirOrderAndNormalised) {
  const TVEFrustum f = CubeFrustum();
  // In order, the planes keep x ≤ 1, x ≥ -1, y ≥ -1, y ≤ 1, z ≤ 1 and z ≥ -1, each with d = 1.
  const TGLVectord4 expected[6] = {{-1, 0, 0, 1}, {1, 0, 0, 1},  {0, 1, 0, 1},
                                   {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Vec4dEqual(f.Planes()[i], expected[i])) << "plane " << i;
  const TVEFrustum perspective = PerspectiveFrustum();
  // The perspective planes must have unit normals too.
  for (const auto& p : perspective.Planes())
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0, 1e-12);
}

TEST(FrustumTest, SpheresTouchingCountAsWithin) {
  const TVEFrustum f = CubeFrustum();
  // The centre lies 2 outside the right plane.
  EXPECT_TRUE(f.IsSphereWithin(TGLVectorf4{3, 0, 0, 2}));
  // The distance to the right plane is 1 - 3 = -2, so a radius of 2 just reaches it and 1.9 falls
  // short. The overload taking a centre and a radius agrees.
  EXPECT_FALSE(f.IsSphereWithin(TGLVectorf4{3, 0, 0, 1.9f}));
  EXPECT_TRUE(f.IsSphereWithin(TGLVectorf3{3, 0, 0}, 2.0f));
  EXPECT_FALSE(f.IsSphereWithin(TGLVectorf3{3, 0, 0}, 1.9f));
  // A zero-radius sphere at the origin is within.
  EXPECT_TRUE(f.IsSphereWithin(TGLVectorf3{0, 0, 0}, 0.0f));
}

TEST(FrustumTest, BoxesAreCulledOnlyWhenWhollyOutsideOnePlane) {
  const TVEFrustum f = CubeFrustum();
  // The fourth component is a half extent. {1.4, 0, 0, 0.5} spans x 0.9..1.9, while {1.6, ...}
  // spans 1.1..2.1 and lies wholly beyond x = 1.
  EXPECT_TRUE(f.IsAABBWithin(TGLVectorf4{0, 0, 0, 0.5f}));
  EXPECT_TRUE(f.IsAABBWithin(TGLVectorf4{1.4f, 0, 0, 0.5f}));  // straddles the right plane
  EXPECT_FALSE(f.IsAABBWithin(TGLVectorf4{1.6f, 0, 0, 0.5f}));
  EXPECT_FALSE(f.IsAABBWithin(TGLVectorf4{1.5f, 0, 0, 0.5f}));  // touching is not within
  // Half extents per axis.
  EXPECT_TRUE(f.IsAABBWithin(TGLVectorf3{3, 0, 0}, TGLVectorf3{2.5f, 0.1f, 0.1f}));
  // x spans 1.5..4.5, all beyond the right plane, however large the other extents are.
  EXPECT_FALSE(f.IsAABBWithin(TGLVectorf3{3, 0, 0}, TGLVectorf3{1.5f, 5, 5}));
  // The test is conservative: turned 45 degrees about z the cube is a diamond
  // in x and y with a corner at x = 1.414; a box just past that corner lies
  // outside, yet neither edge plane has the whole box behind it.
  TVEFrustum diamond;
  diamond.CalcFrustumFromMatrices(TMatrix4::Identity(), TMatrix4::RotateZ(45));
  EXPECT_FALSE(diamond.IsPointWithin({1.45f, 0, 0}));
  // x spans 1.45..1.95 and y spans -0.25..0.25. The corner (1.45, ±0.25) gives x ± y = 1.2 <
  // 1.414, so each edge plane keeps part of the box.
  EXPECT_TRUE(diamond.IsAABBWithin(TGLVectorf4{1.7f, 0, 0, 0.25f}));
  // The nearest corner (0.75, 0.75) has x + y = 1.5 > 1.414, so one edge plane has the whole box
  // behind it.
  EXPECT_FALSE(diamond.IsAABBWithin(TGLVectorf4{1.2f, 1.2f, 0, 0.45f}));

  bool fullyInside = true;
  EXPECT_TRUE(f.IsAABBWithin(TGLVectorf4{0, 0, 0, 0.1f}, fullyInside));
  EXPECT_FALSE(fullyInside);
  fullyInside = true;
  EXPECT_FALSE(f.IsAABBWithin(TGLVectorf4{5, 0, 0, 0.1f}, fullyInside));
  EXPECT_FALSE(fullyInside);
  // A null frustum counts as within, and so does the frustum itself.
  EXPECT_TRUE(f.IsFrustumWithin(nullptr));
  EXPECT_TRUE(f.IsFrustumWithin(&f));
}

TEST(FrustumTest, PushPopAndAssign) {
  TVEFrustum f;
  f.Pop();  // nothing pushed: the zero planes of a new frustum
  for (const auto& p : f.Planes()) EXPECT_TRUE(Vec4dEqual(p, TGLVectord4{}));

  f = CubeFrustum();
  // Saves the cube planes before the perspective ones replace them.
  f.Push();
  f.CalcFrustumFromMatrices(PerspectiveMatrix(90, 1, 1, 100), TMatrix4::Identity());
  EXPECT_TRUE(f.IsPointWithin({0, 0, -10}));
  f.Pop();
  // Pop brings the cube back: z = -10 is outside it and the origin is inside.
  EXPECT_FALSE(f.IsPointWithin({0, 0, -10}));
  EXPECT_TRUE(f.IsPointWithin({0, 0, 0}));

  TVEFrustum g;
  g.Assign(PerspectiveFrustum());
  EXPECT_TRUE(g.IsPointWithin({0, 0, -10}));
  g.Pop();  // Assign copied no saved planes
  // With nothing saved, Pop gives zero planes, and a point that lies on every plane counts as
  // outside.
  EXPECT_FALSE(g.IsPointWithin({0, 0, -10}));
}

// --- matrix stack ---

TEST(MatrixStackTest, UnderflowKeepsTheCurrentMatrix) {
  TVEMatrixStack stack;
  EXPECT_TRUE(Matrix4Equal(stack.Current, TMatrix4::Identity()));
  try {
    // Pop on an empty stack throws and leaves Current at identity.
    stack.Pop();
    FAIL() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Matrix stack underflow");
  }
  EXPECT_TRUE(Matrix4Equal(stack.Current, TMatrix4::Identity()));
}

TEST(MatrixStackTest, PopRestoresInReverseOrderAndClearResets) {
  TVEMatrixStack stack;
  const TGLMatrixf4 a = TMatrix4::Trans({1, 2, 3});
  const TGLMatrixf4 b = TMatrix4::Scale({2, 2, 2});
  stack.Current = a;
  stack.Push();
  stack.Current = b;
  stack.Push();
  stack.Current = TMatrix4::Null();
  // Pop restores the saved matrices last first: b, then a, then underflow.
  stack.Pop();
  EXPECT_TRUE(Matrix4Equal(stack.Current, b));
  stack.Pop();
  EXPECT_TRUE(Matrix4Equal(stack.Current, a));
  EXPECT_THROW(stack.Pop(), EVEException);

  stack.Push();
  stack.Push();
  stack.Current = b;
  // Clear empties the saved matrices and resets Current to identity.
  stack.Clear();
  EXPECT_TRUE(Matrix4Equal(stack.Current, TMatrix4::Identity()));
  EXPECT_EQ(stack.SavedCount(), 0u);
  EXPECT_THROW(stack.Pop(), EVEException);
}

// --- collision types ---

TEST(CollisionTypesTest, StatedSets) {
  // Normalising supplies the second member of each pair when neither member is stated.
  const TVECollisionTypes defaults{ctDynamic, ctNoPhysics, ctTransparent, ctLightTransparent,
                                   ctIgnoreRaycast};
  struct Case {
    TVECollisionTypes in, out;
  } cases[] = {
      {{}, defaults},
      {{ctStatic, ctDynamic},
       {ctStatic, ctNoPhysics, ctTransparent, ctLightTransparent, ctIgnoreRaycast}},
      {{ctSimple, ctCustom2},
       {ctSimple, ctCustom2, ctDynamic, ctNoPhysics, ctTransparent, ctLightTransparent,
        ctIgnoreRaycast}},
      {{ctPhysics, ctOpaque, ctLightBlocker, ctIncludeRaycast, ctReserved3},
       {ctDynamic, ctPhysics, ctOpaque, ctLightBlocker, ctIncludeRaycast, ctReserved3}},
  };
  // When both members of a pair are stated, the first wins, as ctStatic does over ctDynamic. Bits
  // outside the pairs pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(NormalizeCollisionTypes(c.in).Bits, c.out.Bits);
}

TEST(CollisionTypesTest, EveryPairEndsWithExactlyOneMember) {
  const TVECollisionType pairs[][2] = {{ctStatic, ctDynamic},
                                       {ctPhysics, ctNoPhysics},
                                       {ctOpaque, ctTransparent},
                                       {ctLightBlocker, ctLightTransparent},
                                       {ctIncludeRaycast, ctIgnoreRaycast}};
  const std::uint32_t kOthers = 0x3F003u;  // simple, detailed, reserved, custom
  // Assumes the ten pair members occupy consecutive bits starting at ctStatic, so the loop covers
  // all 1024 combinations of them.
  for (std::uint32_t pairBits = 0; pairBits < (1u << 10); ++pairBits) {
    TVECollisionTypes in;
    in.Bits = (pairBits << ctStatic) | kOthers;
    const TVECollisionTypes out = NormalizeCollisionTypes(in);
    for (const auto& p : pairs) {
      // Exactly one member survives, and the first one survives just when the input had it.
      EXPECT_NE(out.Contains(p[0]), out.Contains(p[1]));
      EXPECT_EQ(out.Contains(p[0]), in.Contains(p[0]));
    }
    EXPECT_EQ(out.Bits & kOthers, kOthers);
    // Normalising twice gives the same set.
    EXPECT_EQ(NormalizeCollisionTypes(out), out);
  }
  // ctDetailed does not imply ctSimple.
  EXPECT_EQ(NormalizeCollisionTypes({ctDetailed}).Contains(ctSimple), false);
}

// --- our GLU maths against the utility library ---

struct ProjectionSetup {
  // Matrices in the layout that the system gluProject reads through data().
  glu::TMatrixd model, proj;
  std::array<int, 4> viewport;
};

std::vector<ProjectionSetup> Setups() {
  glu::TMatrixd perspective;
  glu::PerspectiveMatrix(60, 4.0 / 3.0, 0.5, 250, perspective);
  // The last four values put the translation (3, -2, -15) in place.
  glu::TMatrixd model{0.8, 0.1, -0.6, 0, -0.2, 0.97, 0, 0, 0.6, 0.2, 0.8, 0, 3, -2, -15, 1};
  glu::TMatrixd ortho{0.1, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, -0.01, 0, -0.5, 0.25, -1, 1};
  glu::TMatrixd identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Identity with perspective, a moved model with an offset viewport, and the moved model with an
  // orthographic projection.
  return {{identity, perspective, {0, 0, 640, 480}},
          {model, perspective, {10, 20, 300, 200}},
          {model, ortho, {0, 0, 16, 16}}};
}

TEST(GLUMathsTest, ProjectAndUnProjectMatchTheLibrary) {
  const double points[][3] = {{0, 0, -10}, {1.5, -2, -3}, {-4, 7, -120}, {0.25, 0.5, 2}};
  for (const auto& s : Setups()) {
    for (const auto& p : points) {
      double ours[3], theirs[3];
      const bool okOurs =
          glu::Project(p[0], p[1], p[2], s.model, s.proj, s.viewport, ours[0], ours[1], ours[2]);
      const bool okTheirs = gluProject(p[0], p[1], p[2], s.model.data(), s.proj.data(),
                                       s.viewport.data(), &theirs[0], &theirs[1], &theirs[2]);
      ASSERT_EQ(okOurs, okTheirs);
      // Relative tolerance: 1e-9 scaled by 1 + |value|.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-9 * (1 + std::fabs(theirs[i])));

      double back[3], backTheirs[3];
      // Unprojecting our window coordinates must give back the starting point and agree with the
      // library's own round trip.
      ASSERT_TRUE(glu::UnProject(ours[0], ours[1], ours[2], s.model, s.proj, s.viewport, back[0],
                                 back[1], back[2]));
      ASSERT_TRUE(gluUnProject(theirs[0], theirs[1], theirs[2], s.model.data(), s.proj.data(),
                               s.viewport.data(), &backTheirs[0], &backTheirs[1], &backTheirs[2]));
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i], backTheirs[i], 1e-6 * (1 + std::fabs(p[i])));
        EXPECT_NEAR(back[i], p[i], 1e-6 * (1 + std::fabs(p[i])));
      }
    }
  }
}

TEST(GLUMathsTest, DegenerateInputsFailLikeTheLibrary) {
  const auto s = Setups()[0];
  double x, y, z;
  // A point in the eye plane has clip w = 0.
  EXPECT_FALSE(glu::Project(1, 1, 0, s.model, s.proj, s.viewport, x, y, z));
  EXPECT_FALSE(gluProject(1, 1, 0, s.model.data(), s.proj.data(), s.viewport.data(), &x, &y, &z));
  // The third row and column are all zero, so the model-projection product has no inverse.
  const glu::TMatrixd singular{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(glu::UnProject(5, 5, 0.5, singular, s.proj, s.viewport, x, y, z));
  EXPECT_FALSE(gluUnProject(5, 5, 0.5, singular.data(), s.proj.data(), s.viewport.data(), &x, &y, &z));
  // Each bad argument (zero aspect, near equal to far, zero field of view) returns false and
  // leaves m unchanged, as m[0] = 42 shows.
  glu::TMatrixd m{};
  m[0] = 42;
  EXPECT_FALSE(glu::PerspectiveMatrix(60, 0, 1, 10, m));
  EXPECT_FALSE(glu::PerspectiveMatrix(60, 1, 10, 10, m));
  EXPECT_FALSE(glu::PerspectiveMatrix(0, 1, 1, 10, m));
  EXPECT_EQ(m[0], 42);
}

}  // namespace
}  // namespace vesk
