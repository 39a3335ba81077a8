/*
 * Tests for the vector, matrix, plane, intersection, quaternion and fast sine/cosine routines.
 * Matrices are 16 floats in the OpenGL layout and transform row vectors, so Mul(A, B) applies A
 * first; HandTransform writes that product out by hand as an independent check. Most comparisons
 * use the kEps tolerance. The Translate and SinCos tests instead demand identical bits or at most
 * one unit in the last place.
 */
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VESinCos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

using namespace vesk;

namespace {

// Default absolute tolerance for float comparisons, since results that pass through sine and
// cosine rarely land exactly.
constexpr float kEps = 1e-5f;

void ExpectVec3Near(const TGLVectorf3& a, const TGLVectorf3& b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectMatNear(const TGLMatrixf4& a, const TGLMatrixf4& b, float eps = kEps) {
  // Compares all 16 entries and names the one that fails.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

// Row vector times matrix, by hand: the oracle for the matrix routines.
TGLVectorf3 HandTransform(const TGLVectorf3& p, const TGLMatrixf4& m) {
  TGLVectorf3 r;
  // Column j of the upper 3x3 gives output component j, and entries 12..14 add the translation
  // with w taken as 1.
  for (int j = 0; j < 3; ++j) r[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + m[12 + j];
  return r;
}

TEST(Scalars, ClampTestsMinFirstAndLerpIntRoundsTiesToEven) {
  // The min test runs before the max test, so with min 10 above max 0, the value 5 is raised to 10
  // and then cut to 0.
  EXPECT_EQ(ClampFloat(5, 10, 0), 0);
  EXPECT_EQ(ClampFloat(-1, 0, 1), 0);
  EXPECT_EQ(ClampInt(7, 0, 5), 5);
  struct Case { int a, b; float t; int expected; };
  // 0..3 at 0.5 is 1.5, which rounds to 2; 2.5 rounds to 2 and 3.5 to 4, each half going to the
  // even neighbour. 12.6 rounds normally to 13.
  for (const Case& c : {Case{0, 3, 0.5f, 2}, Case{0, 5, 0.5f, 2}, Case{0, 7, 0.5f, 4},
                        Case{10, 20, 0.26f, 13}}) {
    EXPECT_EQ(LerpInt(c.a, c.b, c.t), c.expected) << c.a << ".." << c.b << " at " << c.t;
  }
  EXPECT_FLOAT_EQ(LerpFloat(2, 4, 0.25f), 2.5f);
}

TEST(Vectors, ZeroVectorNormalisesToItself) {
  // A zero vector comes back as zero rather than dividing by a zero length.
  EXPECT_TRUE(Vec3Equal(Vec3Normalize(Vec3(0, 0, 0)), Vec3(0, 0, 0)));
  const TGLVectord3 d = Vec3dNormalize(Vec3d(0, 0, 0));
  EXPECT_TRUE(d.x == 0 && d.y == 0 && d.z == 0);
  EXPECT_TRUE(Vec4Equal(Vec4Normalize(Vec4(0, 0, 0, 0)), Vec4(0, 0, 0, 0)));
  const TGLVectorf4 n = Vec4Normalize(Vec4(0, 3, 0, 4));  // w takes part in the length
  EXPECT_FLOAT_EQ(n.y, 0.6f);
  EXPECT_FLOAT_EQ(n.w, 0.8f);
}

TEST(Vectors, CrossProductsFollowTheirComponentRules) {
  const TGLVectorf2 c2 = Vec2Cross(Vec2(1, 0), Vec2(0, 1));  // (-k, k) with k the signed area
  EXPECT_FLOAT_EQ(c2.x, -1);
  EXPECT_FLOAT_EQ(c2.y, 1);
  EXPECT_TRUE(Vec3Equal(Vec3Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1)));
  // Cyclic over four: x = a.y*b.z - b.y*a.z, y = a.z*b.w - b.z*a.w, ...
  const TGLVectorf4 c4 = Vec4Cross(Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8));
  EXPECT_TRUE(Vec4Equal(c4, Vec4(2 * 7 - 6 * 3, 3 * 8 - 7 * 4, 4 * 5 - 8 * 1, 1 * 6 - 5 * 2)));
}

TEST(Vectors, MinMaxAndSameValue) {
  EXPECT_TRUE(Vec3Equal(Vec3Min(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(1, 4, 3)));
  EXPECT_TRUE(Vec3Equal(Vec3Max(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(2, 5, 3)));
  // The check holds when the difference is within the tolerance: 0.05 is inside 0.1 and 0.2 is not
  // (here only x differs).
  EXPECT_TRUE(Vec3SameValue(Vec3(1, 2, 3), Vec3(1.05f, 2, 3), 0.1));
  EXPECT_FALSE(Vec3SameValue(Vec3(1, 2, 3), Vec3(1.2f, 2, 3), 0.1));
  EXPECT_TRUE(Vec4iEqual(Vec4i(1, 2, 3, 4), Vec4i(1, 2, 3, 4)));
  EXPECT_EQ(Vec4b(0x11, 0x22, 0x33, 0x44).x, 0x11);
}

TEST(Planes, DistanceAndConstructionKeepNormalsAsGiven) {
  // w = -dot(normal, point) = -(2 * 3) = -6.
  const TGLVectorf4 p = PlaneFromNormalPoint(Vec3(0, 2, 0), Vec3(0, 3, 0));
  EXPECT_FLOAT_EQ(p.w, -6);  // normal not normalised
  // The distance is dot(normal, p) + w = 8 - 6 = 2. It is scaled by the normal's length of 2; the
  // point is really 1 away.
  EXPECT_FLOAT_EQ(PlaneDistance(p, Vec3(0, 4, 0)), 2);
  EXPECT_DOUBLE_EQ(PlaneDistanceD(Vec4d(0, 0, 1, -1), Vec3(0, 0, 3)), 2);
  const TGLVectorf4 skew = PlaneFromPoints(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 1, 0));
  EXPECT_NEAR(skew.z, -std::sqrt(0.5f), kEps);  // cross of two unit vectors at 45 degrees
  EXPECT_FLOAT_EQ(skew.w, 0);
}

TEST(Matrices, ColumnsAndRowsOfMatrix4) {
  const TGLVectorf4 a = Vec4(1, 2, 3, 4), b = Vec4(5, 6, 7, 8), c = Vec4(9, 10, 11, 12),
                    d = Vec4(13, 14, 15, 16);
  // Matrix4 takes the four vectors as columns, so row 0 gathers the x of each.
  const TGLMatrixf4 m = TMatrix4::Matrix4(a, b, c, d);
  EXPECT_TRUE(Vec4Equal(TMatrix4::GetMatrixCol(m, 0), a));
  EXPECT_TRUE(Vec4Equal(TMatrix4::GetMatrixRow(m, 0), Vec4(a.x, b.x, c.x, d.x)));
  EXPECT_TRUE(Matrix4Equal(TMatrix4::Transponse(TMatrix4::Transponse(m)), m));
  // Transposing moves entry 4 to entry 1.
  EXPECT_EQ(TMatrix4::Transponse(m)[1], m[4]);
  const TGLMatrixf3 m3 = TMatrix3::Matrix3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9));
  // Row 1 of a matrix built from columns collects their y components.
  EXPECT_TRUE(Vec3Equal(TMatrix3::GetMatrixRow(m3, 1), Vec3(2, 5, 8)));
}

TEST(Matrices, TranslationAppliesBeforeTheMatrixItMultiplies) {
  EXPECT_TRUE(Vec3Equal(Matrix4TransformPoint(TMatrix4::Trans(Vec3(1, 2, 3)), Vec3(0, 0, 0)),
                        Vec3(1, 2, 3)));
  const TGLMatrixf4 rz = TMatrix4::RotateZ(90);
  // Translate to (1, 2, 3) first, then turn 90 degrees about Z: (-2, 1, 3).
  ExpectVec3Near(Matrix4TransformPoint(TMatrix4::Mul(TMatrix4::Trans(Vec3(1, 2, 3)), rz), Vec3(0, 0, 0)),
                 Vec3(-2, 1, 3));
  TGLMatrixf4 m = rz;
  // Translate must match pre-multiplying by Trans, which puts the translation before the rotation.
  TMatrix4::Translate(m, Vec3(1, 2, 3));
  ExpectMatNear(m, TMatrix4::Mul(TMatrix4::Trans(Vec3(1, 2, 3)), rz));
  // The 16 values are the OpenGL layout: translation in 12..14.
  EXPECT_EQ(TMatrix4::Trans(Vec3(4, 5, 6))[13], 5);
}

TEST(Matrices, EulerRotationComposesXThenYThenZ) {
  // (0, 1, 0) turned 90 about X is (0, 0, 1); then 90 about Y gives (1, 0, 0).
  // The other order would leave (0, 0, 1).
  ExpectVec3Near(Matrix4TransformPoint(TMatrix4::Rotation(Vec3(90, 90, 0)), Vec3(0, 1, 0)),
                 Vec3(1, 0, 0));
  // The 3x3 Mul takes the vector on the left, the same row-vector rule as the 4x4 routines.
  ExpectVec3Near(TMatrix3::Mul(Vec3(0, 1, 0), TMatrix3::Rotation(Vec3(90, 90, 0))), Vec3(1, 0, 0));
  // RotateX turns y towards z.
  ExpectVec3Near(Matrix4TransformPoint(TMatrix4::RotateX(90), Vec3(0, 1, 0)), Vec3(0, 0, 1));
  ExpectVec3Near(Matrix4TransformPoint(TMatrix4::RotateY(90), Vec3(0, 0, 1)), Vec3(1, 0, 0));
  ExpectVec3Near(Matrix4TransformPoint(TMatrix4::RotateZ(90), Vec3(1, 0, 0)), Vec3(0, 1, 0));
}

TEST(Matrices, PointRotationMatchesMatrixProductsInEveryOrder) {
  const TGLVectorf3 angles = Vec3(30, -50, 75), centre = Vec3(1, -2, 0.5f), p = Vec3(3, 4, -5);
  const TGLMatrixf4 rx = TMatrix4::RotateX(angles.x), ry = TMatrix4::RotateY(angles.y),
                    rz = TMatrix4::RotateZ(angles.z);
  struct Case { TVEVectorOrder order; TGLMatrixf4 first, second, third; };
  // Each order names the axes in the order they are applied, which for row vectors is the
  // left-to-right matrix product.
  const Case cases[] = {{TVEVectorOrder::orderXYZ, rx, ry, rz}, {TVEVectorOrder::orderXZY, rx, rz, ry},
                        {TVEVectorOrder::orderYXZ, ry, rx, rz}, {TVEVectorOrder::orderYZX, ry, rz, rx},
                        {TVEVectorOrder::orderZXY, rz, rx, ry}, {TVEVectorOrder::orderZYX, rz, ry, rx}};
  for (const Case& c : cases) {
    const TGLMatrixf4 m = TMatrix4::Mul(TMatrix4::Mul(c.first, c.second), c.third);
    // The expected point rotates p about centre: shift to the origin, transform, then shift back.
    const TGLVectorf3 expected = Vec3Add(HandTransform(Vec3Sub(p, centre), m), centre);
    SCOPED_TRACE(static_cast<int>(c.order));
    // The looser 1e-4 allows for three chained rotations of coordinates up to about 5.
    ExpectVec3Near(Vec3RotateOrdered(p, centre, angles, c.order), expected, 1e-4f);
  }
  ExpectVec3Near(TVector3::Rotate(Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 90), false), Vec3(0, 1, 0));
  // With the flag true, Rotate applies Z, then Y, then X.
  ExpectVec3Near(TVector3::Rotate(p, centre, angles, true),
                 Vec3RotateOrdered(p, centre, angles, TVEVectorOrder::orderZYX));
  // One angle about every flagged axis, X then Y then Z.
  ExpectVec3Near(Vec3RotateAngle(Vec3(0, 1, 0), Vec3(0, 0, 0), 90, true, true, false), Vec3(1, 0, 0));
}

TEST(Matrices, ReflectMirrorsAcrossThePlane) {
  const TGLMatrixf4 m = TMatrix4::Reflect(Vec4(0, 1, 0, -2));  // plane y = 2
  // (1, 0, 3) lies 2 below the plane and lands 2 above it at y = 4, while a point on the plane
  // stays put.
  ExpectVec3Near(Matrix4TransformPoint(m, Vec3(1, 0, 3)), Vec3(1, 4, 3));
  ExpectVec3Near(Matrix4TransformPoint(m, Vec3(1, 2, 3)), Vec3(1, 2, 3));
  // The last column stays (0, 0, 0, 1), so the reflection is affine.
  EXPECT_EQ(m[3], 0);
  EXPECT_EQ(m[15], 1);
}

TEST(Matrices, Inverse4FindsPermutationsAndRejectsSingular) {
  TGLMatrixf4 cyc;
  cyc[2] = 1;   // row 0: (0, 0, 1, 0)
  cyc[4] = 1;   // row 1: (1, 0, 0, 0)
  cyc[9] = 1;   // row 2: (0, 1, 0, 0)
  cyc[15] = 1;  // row 3: (0, 0, 0, 1)
  TGLMatrixf4 inv;
  ASSERT_TRUE(TMatrix4::Inverse(cyc, inv));
  // A permutation matrix's inverse is its transpose.
  EXPECT_TRUE(Matrix4Equal(inv, TMatrix4::Transponse(cyc)));
  EXPECT_FALSE(TMatrix4::Inverse(TMatrix4::Null(), inv));
  // When the inverse fails, the helper falls back to the identity.
  EXPECT_TRUE(Matrix4Equal(Matrix4InverseOrIdentity(TMatrix4::Null()), TMatrix4::Identity()));

  TGLMatrixf4 m = TMatrix4::Mul(TMatrix4::Rotation(Vec3(10, 20, 30)), TMatrix4::Scale(Vec3(2, 3, 4)));
  TMatrix4::Translate(m, Vec3(5, -6, 7));
  ASSERT_TRUE(TMatrix4::Inverse(m, inv));
  // Rotation, scale and translation together test the general case through m * inv = identity.
  ExpectMatNear(TMatrix4::Mul(m, inv), TMatrix4::Identity());
}

TEST(Matrices, Inverse3RejectsTinyDeterminants) {
  const TGLMatrixf3 tiny = TMatrix3::Scale(Vec3(1e-2f, 1e-2f, 1e-2f));  // det 1e-6
  TGLMatrixf3 out;
  // The determinant test rejects 1e-6 even though the matrix is invertible in exact arithmetic.
  EXPECT_FALSE(Matrix3Inverse(tiny, out));
  EXPECT_EQ(out[0], tiny[0]);  // the output keeps the copy
  const TGLMatrixf3 id = Matrix3InverseOrIdentity(tiny);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(id[i], TMatrix3::Identity()[i]);

  const TGLMatrixf3 m = TMatrix3::Matrix3(Vec3(2, 0, 1), Vec3(1, 3, 0), Vec3(0, 1, 4));
  ASSERT_TRUE(Matrix3Inverse(m, out));
  const TGLMatrixf3 prod = TMatrix3::Mul(m, out);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], TMatrix3::Identity()[i], kEps);
}

TEST(Matrices, Matrix3ToMatrix4Overloads) {
  const TGLMatrixf3 m = TMatrix3::Matrix3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9));
  const TGLMatrixf4 a = TMatrix3Helper::ToMatrix4(m, Vec4(10, 11, 12, 13), Vec3(20, 21, 22));
  // The Vec4 column fills entries 3, 7, 11 and 15.
  EXPECT_EQ(a[3], 10);
  EXPECT_EQ(a[15], 13);
  EXPECT_EQ(a[12], 20);  // the translation overwrites the fourth row after the column
  const TGLMatrixf4 b = TMatrix3Helper::ToMatrix4(m, Vec3(10, 11, 12), Vec4(20, 21, 22, 23));
  // In this overload, the Vec3 column fills 3, 7 and 11 and the Vec4 row fills 12..15, so entry 15
  // comes from the row.
  EXPECT_EQ(b[11], 12);
  EXPECT_EQ(b[15], 23);
  const TGLMatrixf3 back = TMatrix4Helper::ToMatrix3(b);
  // ToMatrix3 takes back the upper-left 3x3, which the extra row and column leave untouched.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back[i], m[i]);
}

TEST(Projections, FrustumPerspectiveAndOrthoMapToClipSpace) {
  auto ndcZ = [](const TGLMatrixf4& m, float z) {
    // Clip coordinates are the row vector times the matrix; dividing z by w gives normalised
    // depth.
    const TGLVectorf4 c = TMatrix4::Mul(Vec4(0, 0, z, 1), m);
    return c.z / c.w;
  };
  const TGLMatrixf4 f = FrustumMatrix(-1, 1, -1, 1, 1, 10);
  EXPECT_NEAR(ndcZ(f, -1), -1, kEps);
  // Near plane 1 maps to depth -1 and far plane 10 to +1, looking down -z.
  EXPECT_NEAR(ndcZ(f, -10), 1, kEps);
  // Entry 11 = -1 makes w = -z for the perspective divide.
  EXPECT_EQ(f[11], -1);
  const TGLMatrixf4 p = PerspectiveMatrix(90, 2, 1, 10);
  EXPECT_NEAR(p[5], 1, kEps);    // tan(45) * near = top = 1
  EXPECT_NEAR(p[0], 0.5f, kEps);  // right = top * aspect = 2
  TGLMatrixf4 o;
  OrthoMatrixTo(0, 2, 0, 4, -1, 1, o);
  // The box [0,2] x [0,4] x [-1,1] maps onto the unit cube with z negated, so z = -1 goes to +1.
  ExpectVec3Near(Matrix4TransformPoint(o, Vec3(2, 4, -1)), Vec3(1, 1, 1));
  ExpectVec3Near(Matrix4TransformPoint(o, Vec3(0, 0, 1)), Vec3(-1, -1, -1));
}

TEST(Intersections, SegmentAgainstPolygon) {
  const std::vector<TGLVectorf3> square = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
  TGLVectorf3 hit;
  EXPECT_TRUE(SegmentPolygonIntersect(square, Vec3(0.25f, 0.5f, -1), Vec3(0.25f, 0.5f, 1), &hit));
  ExpectVec3Near(hit, Vec3(0.25f, 0.5f, 0));
  // A segment that crosses the plane outside the square misses.
  EXPECT_FALSE(SegmentPolygonIntersect(square, Vec3(2, 2, -1), Vec3(2, 2, 1), &hit));
  EXPECT_FALSE(SegmentPolygonIntersect(square, Vec3(0.5f, 0.5f, 0), Vec3(0.5f, 0.5f, 1)));  // end on plane
  EXPECT_FALSE(SegmentPolygonIntersect(square, Vec3(0.5f, 0.5f, 1), Vec3(0.5f, 0.5f, 2)));  // no crossing
  // Through a vertex: that vertex's angle counts 0, so the sum stays short of a full turn.
  EXPECT_FALSE(SegmentPolygonIntersect(square, Vec3(0, 0, -1), Vec3(0, 0, 1)));
  const std::vector<TGLVectorf3> line = {Vec3(0, 0, 0), Vec3(1, 0, 0)};
  // A polygon of two points has no area and never reports a hit.
  EXPECT_FALSE(SegmentPolygonIntersect(line, Vec3(0, 0, -1), Vec3(0, 0, 1)));
}

TEST(Intersections, SegmentAgainstTriangleNeedsCounterClockwiseWinding) {
  const TGLVectorf3 a = Vec3(0, 0, 0), b = Vec3(1, 0, 0), c = Vec3(0, 1, 0), n = Vec3(0, 0, 1);
  TGLVectorf3 hit;
  EXPECT_TRUE(SegmentTriangleIntersect(a, b, c, n, Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, -3), &hit));
  ExpectVec3Near(hit, Vec3(0.25f, 0.25f, 0));
  // Swapping b and c makes the winding clockwise about n, so the same segment misses.
  EXPECT_FALSE(SegmentTriangleIntersect(a, c, b, n, Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, -3)));
  EXPECT_FALSE(SegmentTriangleIntersect(a, b, c, n, Vec3(2, 2, 1), Vec3(2, 2, -1)));
  // Both ends lie above the plane, so there is no crossing.
  EXPECT_FALSE(SegmentTriangleIntersect(a, b, c, n, Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, 2)));
}

TEST(Intersections, TangentBasisOfAnAxisAlignedTriangle) {
  TGLVectorf3 t, bt;
  CalcTangentBasis(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 2), Vec2(0, 0), Vec2(1, 0),
                   Vec2(0, 1), t, bt);
  ExpectVec3Near(t, Vec3(1, 0, 0));
  ExpectVec3Near(bt, Vec3(0, 1, 0));  // f > 0 negates Cross(t, n) = (0, -1, 0)
}

TEST(Quaternions, AxisAngleProductAndRotation) {
  // The axis is normalised, so an axis of length 5 gives the same turn as a unit axis.
  const TVEQuaternion q = QuaternionFromAxisAngle(Vec3(0, 0, 5), 90);
  ExpectVec3Near(QuaternionRotateVec3(q, Vec3(1, 0, 0)), Vec3(0, 1, 0));
  const TVEQuaternion q2 = QuaternionMul(q, q);
  // Two quarter turns compose to a half turn, and the product stays unit length.
  ExpectVec3Near(QuaternionRotateVec3(q2, Vec3(1, 0, 0)), Vec3(-1, 0, 0));
  EXPECT_NEAR(QuaternionLength(q2), 1, kEps);
  const TVEQuaternion zero = QuaternionFromAxisAngle(Vec3(0, 0, 0), 60);
  // The half angle goes into w even for a zero axis, while x, y and z stay 0.
  EXPECT_NEAR(zero.w, std::cos(30 * M_PI / 180), kEps);
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.z, 0);
  // The Vec4 form puts w first.
  EXPECT_TRUE(Vec4Equal(QuaternionToVec4(QuaternionIdentity()), Vec4(1, 0, 0, 0)));
  // Hamilton product: i * j = k.
  const TVEQuaternion k = QuaternionMul({0, 1, 0, 0}, {0, 0, 1, 0});
  EXPECT_TRUE(Vec4Equal(QuaternionToVec4(k), Vec4(0, 0, 0, 1)));
}

TEST(Matrices, TranslateGivesTheBitsOfTheFullProduct) {
  // Translate updates the last row only; the product it stands for must come
  // out the same to the bit, rounding included.
  std::uint32_t seed = 12345;
  // A fixed-seed linear congruential generator gives the same 200 matrices on every run, with
  // values spread over about ±28.
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(seed >> 8) - (1 << 23)) / 3.0e5f;
  };
  for (int round = 0; round < 200; ++round) {
    TGLMatrixf4 m;
    for (int i = 0; i < 16; ++i) m[i] = next();
    const TGLVectorf3 v = Vec3(next(), next(), next());
    TGLMatrixf4 fast = m;
    TMatrix4::Translate(fast, v);
    const TGLMatrixf4 full = TMatrix4::Mul(TMatrix4::Trans(v), m);
    // Bit patterns are compared, so even -0 against +0 or a last-bit rounding difference fails.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[i]), std::bit_cast<std::uint32_t>(full[i])) << i;
  }
}

// Floats apart on the number line, -0 and +0 as one; NaN only matches NaN.
std::int64_t UlpsApart(float a, float b) {
  // One NaN against a number counts as the greatest possible distance.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<std::int64_t>::max();
  const auto ordered = [](float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // Sign-magnitude bits become a signed integer line: -0 maps to 0 like +0, and the floats next
    // to zero on either side are 1 away.
    return bits < 0 ? -std::int64_t{bits & 0x7fffffff} : std::int64_t{bits};
  };
  // Both values lie within ±2^31, so the 64-bit difference can't overflow.
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// The library's sine and cosine taken in double, rounded once.
void ExpectSinCosWithinOneUlp(float x) {
  const TSinCosF got = SinCosF(x);
  const auto wantSin = static_cast<float>(std::sin(double{x}));
  const auto wantCos = static_cast<float>(std::cos(double{x}));
  // ASSERT inside a void helper returns only from the helper, so the calling loop goes on with the
  // next angle.
  ASSERT_LE(UlpsApart(got.Sin, wantSin), 1) << std::hexfloat << "sin of " << x << ": " << got.Sin << " for " << wantSin;
  ASSERT_LE(UlpsApart(got.Cos, wantCos), 1) << std::hexfloat << "cos of " << x << ": " << got.Cos << " for " << wantCos;
}

TEST(SinCos, WithinOneUlpOfTheRoundedLibraryResult) {
  // Angles reach it as degrees turned to float radians; every float of
  // [-4pi, 4pi] by a stride through the representations.
  const auto top = std::bit_cast<std::uint32_t>(static_cast<float>(4 * std::numbers::pi));
  // Stepping the raw bits by 509 tries about one float in 509, from +0 up to 4π in order, and each
  // one is tried negated as well.
  for (std::uint32_t bits = 0; bits <= top; bits += 509) {
    ExpectSinCosWithinOneUlp(std::bit_cast<float>(bits));
    ExpectSinCosWithinOneUlp(-std::bit_cast<float>(bits));
  }
  // Beyond, up to and past the end of the reduction in double, coarser.
  for (std::uint32_t bits = top; bits <= std::bit_cast<std::uint32_t>(0x1p20f); bits += 4099) {
    ExpectSinCosWithinOneUlp(std::bit_cast<float>(bits));
    ExpectSinCosWithinOneUlp(-std::bit_cast<float>(bits));
  }
}

TEST(SinCos, FloatsNextToMultiplesOfHalfPiKeepTheirRemainder) {
  // The reduction's hardest inputs: the floats around every multiple of
  // pi/2 that the reduction in double takes.
  for (int k = 1; k * (std::numbers::pi / 2) <= 0x1p18; ++k) {
    // Takes the float nearest k·π/2, steps down two, then tests five floats upward: the nearest
    // one and two neighbours on each side.
    float x = static_cast<float>(k * (std::numbers::pi / 2));
    for (int i = 0; i < 2; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 5; ++i, x = std::nextafter(x, 1e30f)) {
      ExpectSinCosWithinOneUlp(x);
      ExpectSinCosWithinOneUlp(-x);
    }
  }
}

TEST(SinCos, SpecialAngles) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f, -0.0f, DegToRad(90), DegToRad(-90), DegToRad(180), DegToRad(-180), DegToRad(270),
                         DegToRad(360), DegToRad(1e7), 0x1p18f, std::nextafter(0x1p18f, inf), 1e30f,
                         std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(), inf, -inf};
  // For NaN and the infinities the double functions return NaN, and UlpsApart counts two NaNs as
  // equal, so SinCosF must return NaN there too.
  for (float x : cases) ExpectSinCosWithinOneUlp(x);
  // A zero keeps its sign and gives the cosine 1 exactly.
  EXPECT_TRUE(std::signbit(SinCosF(-0.0f).Sin));
  EXPECT_EQ(SinCosF(0.0f).Cos, 1.0f);
  // The sine of the float nearest π/2 rounds to exactly 1.
  EXPECT_EQ(SinCosF(DegToRad(90)).Sin, 1.0f);
  // Likewise, the cosine of the float nearest -π rounds to exactly -1.
  EXPECT_EQ(SinCosF(DegToRad(-180)).Cos, -1.0f);
}

}  // namespace
