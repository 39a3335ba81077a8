/*
 * Vector, matrix, plane, intersection and quaternion math for float and double types. Generic
 * helpers over a matrix type's dim, at(row, col) and flat index serve both the 3x3 and the 4x4
 * namespaces. Sums are taken in double and rounded to float once per result. Points are row
 * vectors on the left of a matrix, so translation sits in the last row and a product A*B applies A
 * first. The rotation matrices and the point rotations around a centre share one sign layout, so
 * both turn a point the same way.
 */
#include "Engine/foundation/util/VEVectors.h"

#include <algorithm>

#include "Engine/foundation/util/VESinCos.h"
#include "Engine/foundation/util/VEWatertight.h"

namespace vesk {

namespace {

template <class M>
M IdentityOf() {
  M r;
  for (int i = 0; i < M::dim; ++i) r.at(i, i) = 1;
  return r;
}

template <class M>
M MatMul(const M& a, const M& b) {
  constexpr int n = M::dim;
  M r;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      // Entry (i, j) is row i of a times column j of b, summed in double and rounded once.
      for (int k = 0; k < n; ++k) s += double(a.at(i, k)) * double(b.at(k, j));
      r.at(i, j) = static_cast<typename M::value_type>(s);
    }
  return r;
}

template <class M, class Op>
M ElementWise(const M& a, const M& b, Op op) {
  M r;
  for (int i = 0; i < M::dim * M::dim; ++i)
    r[i] = static_cast<typename M::value_type>(op(double(a[i]), double(b[i])));
  return r;
}

template <class M, class V>
V RowOf(const M& m, int i) {
  V v;
  for (int k = 0; k < M::dim; ++k) v[k] = m.at(i, k);
  return v;
}
template <class M, class V>
V ColOf(const M& m, int i) {
  V v;
  for (int k = 0; k < M::dim; ++k) v[k] = m.at(k, i);
  return v;
}

template <class M, class V>
void SetRowOf(M& m, const V& v, int i) {
  for (int k = 0; k < M::dim; ++k) m.at(i, k) = v[k];
}
template <class M, class V>
void SetColOf(M& m, const V& v, int i) {
  for (int k = 0; k < M::dim; ++k) m.at(k, i) = v[k];
}

// Row vector times matrix.
template <class M, class V>
V VecTimesMat(const V& v, const M& m) {
  V r;
  for (int j = 0; j < M::dim; ++j) {
    double s = 0;
    // r[j] is the sum over k of v[k] * m(k, j): the vector is a row on the left of the matrix.
    for (int k = 0; k < M::dim; ++k) s += double(v[k]) * m.at(k, j);
    r[j] = static_cast<typename M::value_type>(s);
  }
  return r;
}

template <class M>
M AddOf(const M& a, const M& b) {
  return ElementWise(a, b, [](double x, double y) { return x + y; });
}
template <class M>
M SubOf(const M& a, const M& b) {
  return ElementWise(a, b, [](double x, double y) { return x - y; });
}
template <class M>
M ScalarOf(const M& m, float s) {
  // Both operands are m; the lambda ignores the second.
  return ElementWise(m, m, [s](double x, double) { return x * s; });
}

// The three elementary rotations share their layout between 3x3 and 4x4.
template <class M>
M RotX(float degrees) {
  const auto [s, c] = SinCosF(DegToRad(degrees));
  M r = IdentityOf<M>();
  // Rows and columns 1 and 2 hold the rotation, so v * RotX keeps x and turns y towards z.
  r.at(1, 1) = c;
  r.at(1, 2) = s;
  r.at(2, 1) = -s;
  r.at(2, 2) = c;
  return r;
}
template <class M>
M RotY(float degrees) {
  const auto [s, c] = SinCosF(DegToRad(degrees));
  M r = IdentityOf<M>();
  r.at(0, 0) = c;
  r.at(0, 2) = -s;
  r.at(2, 0) = s;
  r.at(2, 2) = c;
  return r;
}
template <class M>
M RotZ(float degrees) {
  const auto [s, c] = SinCosF(DegToRad(degrees));
  M r = IdentityOf<M>();
  r.at(0, 0) = c;
  // With sin 1 and cos 0 (90 degrees), v * RotZ turns (1, 0, 0) into (0, 1, 0).
  r.at(0, 1) = s;
  r.at(1, 0) = -s;
  r.at(1, 1) = c;
  return r;
}

enum class Axis { X, Y, Z };

// Rotates p about centre c in the plane normal to axis, with s and k as sine and cosine. The axis
// coordinate is copied unchanged, and the work is done in double on offsets from c.
TGLVectorf3 RotateStep(const TGLVectorf3& p, const TGLVectorf3& c, double s, double k, Axis axis) {
  const double dx = double(p.x) - c.x, dy = double(p.y) - c.y, dz = double(p.z) - c.z;
  TGLVectorf3 r = p;
  switch (axis) {
    case Axis::X:
      // Matches v * RotX, taken about c: y' = y cos - z sin and z' = y sin + z cos.
      r.y = static_cast<float>(c.y + dy * k - dz * s);
      r.z = static_cast<float>(c.z + dy * s + dz * k);
      break;
    case Axis::Y:
      // Y keeps the matrix sign layout too: z feeds x with +sin.
      r.x = static_cast<float>(c.x + dx * k + dz * s);
      r.z = static_cast<float>(c.z + dz * k - dx * s);
      break;
    case Axis::Z:
      r.x = static_cast<float>(c.x + dx * k - dy * s);
      r.y = static_cast<float>(c.y + dx * s + dy * k);
      break;
  }
  return r;
}

TGLVectorf3 RotateStepDeg(const TGLVectorf3& p, const TGLVectorf3& c, float degrees, Axis axis) {
  // The angle is in degrees and is converted before SinCosF.
  const auto [s, k] = SinCosF(DegToRad(degrees));
  return RotateStep(p, c, s, k, axis);
}

}  // namespace

// --- scalars -------------------------------------------------------------------------

float ClampFloat(float value, float min, float max) {
  // When min is above max the result is max: ClampFloat(5, 10, 0) is 0. A NaN value fails both
  // tests and comes back unchanged.
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

std::int32_t ClampInt(std::int32_t value, std::int32_t min, std::int32_t max) {
  // Same order of tests as ClampFloat, so max wins when min > max.
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

float LerpFloat(float a, float b, float t) {
  // The weights are applied in double: t = 0 gives a and t = 1 gives b for finite inputs, and t
  // outside [0, 1] extrapolates.
  return static_cast<float>((1.0 - t) * a + double(t) * b);
}

std::int32_t LerpInt(std::int32_t a, std::int32_t b, float t) {
  // nearbyint rounds ties to even under the default rounding mode.
  return static_cast<std::int32_t>(std::nearbyint((1.0 - t) * a + double(t) * b));
}

std::pair<double, double> SinCosDouble(double angle) { return {std::sin(angle), std::cos(angle)}; }

// The pair order is (sin, cos), as in SinCosDouble.
std::pair<float, float> SinCosSingle(float angle) {
  const TSinCosF r = SinCosF(angle);
  return {r.Sin, r.Cos};
}

// --- cross products and planes -----------------------------------------------------------

TGLVectorf2 Vec2Cross(const TGLVectorf2& a, const TGLVectorf2& b) {
  // The second component is the scalar cross a.x*b.y - a.y*b.x, and the first is its negation.
  return {static_cast<float>(double(a.y) * b.x - double(b.y) * a.x),
          static_cast<float>(double(a.x) * b.y - double(b.x) * a.y)};
}

template <class V>
static V Cross3(const V& a, const V& b) {
  using T = typename V::value_type;
  // Products are taken in double, then rounded to the vector's own value type.
  return {static_cast<T>(double(a.y) * b.z - double(b.y) * a.z),
          static_cast<T>(double(a.z) * b.x - double(b.z) * a.x),
          static_cast<T>(double(a.x) * b.y - double(b.x) * a.y)};
}

TGLVectorf3 Vec3Cross(const TGLVectorf3& a, const TGLVectorf3& b) { return Cross3(a, b); }
TGLVectord3 Vec3dCross(const TGLVectord3& a, const TGLVectord3& b) { return Cross3(a, b); }

TGLVectorf4 Vec4Cross(const TGLVectorf4& a, const TGLVectorf4& b) {
  TGLVectorf4 r;
  for (int i = 0; i < 4; ++i) {
    // Component i uses indices i+1 and i+2 mod 4: r[0] = a[1]b[2] - b[1]a[2] and r[3] = a[0]b[1] -
    // b[0]a[1].
    const int j = (i + 1) % 4, k = (i + 2) % 4;
    r[i] = static_cast<float>(double(a[j]) * b[k] - double(b[j]) * a[k]);
  }
  return r;
}

TGLVectorf3 TriangleNormal(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2) {
  // Normal of the triangle wound p0, p1, p2: the cross product of the edges from p0, normalized.
  return Vec3Normalize(Vec3Cross(Vec3Sub(p1, p0), Vec3Sub(p2, p0)));
}

float PlaneDistance(const TGLVectorf4& plane, const TGLVectorf3& p) {
  // Computes n·p + w, the signed distance in units of the normal's length, positive on the
  // normal's side.
  return static_cast<float>(double(plane.x) * p.x + double(plane.y) * p.y + double(plane.z) * p.z +
                            plane.w);
}

double PlaneDistanceD(const TGLVectord4& plane, const TGLVectorf3& p) {
  // p is extended with w = 1 so the 4D dot product adds the plane's w.
  return detail::DotD(plane, Vec3ToVec4d(p, 1.0));
}

TGLVectorf4 PlaneFromPoints(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2) {
  // The edges from p1 are normalized before the cross, so the normal's length is the sine of the
  // angle at p1 (1 for a right angle); w puts p0 on the plane.
  const TGLVectorf3 n = Vec3Cross(Vec3Normalize(Vec3Sub(p0, p1)), Vec3Normalize(Vec3Sub(p2, p1)));
  return Vec3ToVec4(n, -Vec3Dot(p0, n));
}

TGLVectord4 PlaneFromPointsD(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2) {
  return Vec4ToVec4d(PlaneFromPoints(p0, p1, p2));
}

TGLVectorf4 PlaneFromNormalPoint(const TGLVectorf3& n, const TGLVectorf3& p) {
  // w = -n·p, so the PlaneDistance of p itself is 0.
  return Vec3ToVec4(n, -Vec3Dot(n, p));
}

// --- 3x3 ------------------------------------------------------------------------------------

namespace TMatrix3 {
TGLMatrixf3 Matrix3(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
  TGLMatrixf3 m;
  // The three vectors become columns, not rows.
  _SetMatrixCol(m, a, 0);
  _SetMatrixCol(m, b, 1);
  _SetMatrixCol(m, c, 2);
  return m;
}
TGLMatrixf3 Identity() { return IdentityOf<TGLMatrixf3>(); }
TGLMatrixf3 Null() { return {}; }
TGLVectorf3 GetMatrixRow(const TGLMatrixf3& m, int i) { return RowOf<TGLMatrixf3, TGLVectorf3>(m, i); }
TGLVectorf3 GetMatrixCol(const TGLMatrixf3& m, int i) { return ColOf<TGLMatrixf3, TGLVectorf3>(m, i); }
void _SetMatrixRow(TGLMatrixf3& m, const TGLVectorf3& v, int i) { SetRowOf(m, v, i); }
void _SetMatrixCol(TGLMatrixf3& m, const TGLVectorf3& v, int i) { SetColOf(m, v, i); }
TGLMatrixf3 Add(const TGLMatrixf3& a, const TGLMatrixf3& b) { return AddOf(a, b); }
TGLMatrixf3 Sub(const TGLMatrixf3& a, const TGLMatrixf3& b) { return SubOf(a, b); }
TGLMatrixf3 Scalar(const TGLMatrixf3& m, float s) { return ScalarOf(m, s); }
TGLMatrixf3 Mul(const TGLMatrixf3& a, const TGLMatrixf3& b) { return MatMul(a, b); }
TGLVectorf3 Mul(const TGLVectorf3& v, const TGLMatrixf3& m) { return VecTimesMat(v, m); }
TGLMatrixf3 Scale(const TGLVectorf3& v) {
  TGLMatrixf3 r;
  // Flat entries 0, 4 and 8 are the 3x3 diagonal.
  r[0] = v.x;
  r[4] = v.y;
  r[8] = v.z;
  return r;
}
TGLMatrixf3 RotateX(float degrees) { return RotX<TGLMatrixf3>(degrees); }
TGLMatrixf3 RotateY(float degrees) { return RotY<TGLMatrixf3>(degrees); }
TGLMatrixf3 RotateZ(float degrees) { return RotZ<TGLMatrixf3>(degrees); }
TGLMatrixf3 Rotation(const TGLVectorf3& e) {
  // X * Y * Z on a row vector applies the X rotation first, then Y, then Z.
  return Mul(Mul(RotateX(e.x), RotateY(e.y)), RotateZ(e.z));
}
}  // namespace TMatrix3

// --- 4x4 ------------------------------------------------------------------------------------

namespace TMatrix4 {
TGLMatrixf4 Matrix4(const TGLVectorf4& a, const TGLVectorf4& b, const TGLVectorf4& c,
                    const TGLVectorf4& d) {
  TGLMatrixf4 m;
  _SetMatrixCol(m, a, 0);
  _SetMatrixCol(m, b, 1);
  _SetMatrixCol(m, c, 2);
  _SetMatrixCol(m, d, 3);
  return m;
}
TGLMatrixf4 Identity() { return IdentityOf<TGLMatrixf4>(); }
TGLMatrixf4 Null() { return {}; }
TGLVectorf4 GetMatrixRow(const TGLMatrixf4& m, int i) { return RowOf<TGLMatrixf4, TGLVectorf4>(m, i); }
TGLVectorf4 GetMatrixCol(const TGLMatrixf4& m, int i) { return ColOf<TGLMatrixf4, TGLVectorf4>(m, i); }
void _SetMatrixRow(TGLMatrixf4& m, const TGLVectorf4& v, int i) { SetRowOf(m, v, i); }
void _SetMatrixCol(TGLMatrixf4& m, const TGLVectorf4& v, int i) { SetColOf(m, v, i); }
TGLMatrixf4 Add(const TGLMatrixf4& a, const TGLMatrixf4& b) { return AddOf(a, b); }
TGLMatrixf4 Sub(const TGLMatrixf4& a, const TGLMatrixf4& b) { return SubOf(a, b); }
TGLMatrixf4 Scalar(const TGLMatrixf4& m, float s) { return ScalarOf(m, s); }
TGLMatrixf4 Mul(const TGLMatrixf4& a, const TGLMatrixf4& b) { return MatMul(a, b); }
// p is taken as a point with w = 1, so the last row's translation applies.
TGLVectorf3 Mul(const TGLMatrixf4& m, const TGLVectorf3& p) { return Vec4ToVec3(Mul(Vec3ToVec4(p, 1), m)); }
TGLVectorf4 Mul(const TGLVectorf4& v, const TGLMatrixf4& m) { return VecTimesMat(v, m); }
TGLMatrixf4 Trans(const TGLVectorf3& v) {
  TGLMatrixf4 r = Identity();
  // The offsets go in flat entries 12 to 14, the last row, which a row vector with w = 1 adds on.
  r[12] = v.x;
  r[13] = v.y;
  r[14] = v.z;
  return r;
}
// Trans(v) * m without the full product: the first three rows stay (summed
// from 0 in double as the product does), the last gains v times them. The
// same bits as the product for every finite matrix.
void Translate(TGLMatrixf4& m, const TGLVectorf3& v) {
  for (int j = 0; j < 4; ++j) {
    double s = 0;
    s += double(v.x) * double(m[j]);
    s += double(v.y) * double(m[4 + j]);
    s += double(v.z) * double(m[8 + j]);
    // Added last, as the product adds 1 * m(3, j) after the three rows; the same order gives the
    // same rounding.
    s += double(m[12 + j]);
    m[12 + j] = static_cast<float>(s);
  }
  // Adding 0.0 turns -0.0 entries into +0.0, as the product's sum from zero does; other finite
  // values are unchanged.
  for (int i = 0; i < 12; ++i) m[i] = static_cast<float>(0.0 + double(m[i]));
}
TGLMatrixf4 Scale(const TGLVectorf3& v) {
  TGLMatrixf4 r = Identity();
  r[0] = v.x;
  r[5] = v.y;
  r[10] = v.z;
  return r;
}
TGLMatrixf4 RotateX(float degrees) { return RotX<TGLMatrixf4>(degrees); }
TGLMatrixf4 RotateY(float degrees) { return RotY<TGLMatrixf4>(degrees); }
TGLMatrixf4 RotateZ(float degrees) { return RotZ<TGLMatrixf4>(degrees); }
TGLMatrixf4 Rotation(const TGLVectorf3& e) {
  return Mul(Mul(RotateX(e.x), RotateY(e.y)), RotateZ(e.z));
}
TGLMatrixf4 Reflect(const TGLVectorf4& plane) {
  // Builds the identity minus 2 n n-transpose in the upper 3x3, with -2w n in the last row. This
  // is a reflection across the plane when (x, y, z) is unit length.
  const double n[3] = {plane.x, plane.y, plane.z};
  TGLMatrixf4 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.at(i, j) = static_cast<float>((i == j ? 1.0 : 0.0) - 2 * n[i] * n[j]);
    r.at(3, i) = static_cast<float>(-2.0 * plane.w * n[i]);
  }
  r[15] = 1;
  return r;
}
TGLMatrixf4 Transponse(const TGLMatrixf4& m) {
  TGLMatrixf4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.at(i, j) = m.at(j, i);
  return r;
}

bool Inverse(const TGLMatrixf4& m, TGLMatrixf4& out) {
  // Gauss-Jordan elimination in double: a is reduced to the identity while the same row operations
  // turn r into the inverse.
  double a[4][4], r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.at(i, j);
      r[i][j] = i == j ? 1.0 : 0.0;
    }
  bool ok = true;
  for (int s = 0; s < 4 && ok; ++s) {
    // Each candidate is compared with the diagonal entry, so the last larger row wins.
    int p = s;
    for (int i = s + 1; i < 4; ++i)
      if (std::fabs(a[i][s]) > std::fabs(a[s][s])) p = i;
    if (p != s) {
      std::swap(a[s], a[p]);
      std::swap(r[s], r[p]);
    }
    // After pivoting, a zero pivot means every entry from row s down in column s is zero, so the
    // matrix is singular. Only an exact zero stops the loop, not a tiny pivot.
    if (a[s][s] == 0) {
      ok = false;
      break;
    }
    const double d = a[s][s];
    for (int k = 0; k < 4; ++k) {
      a[s][k] /= d;
      r[s][k] /= d;
    }
    // Clears column s in all other rows, above as well as below, so no back-substitution pass is
    // needed.
    for (int j = 0; j < 4; ++j) {
      if (j == s) continue;
      const double q = a[j][s];
      for (int k = 0; k < 4; ++k) {
        a[j][k] -= q * a[s][k];
        r[j][k] -= q * r[s][k];
      }
    }
  }
  // out is written even on failure, and then holds the partly reduced r.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.at(i, j) = static_cast<float>(r[i][j]);
  return ok;
}
}  // namespace TMatrix4

namespace TMatrix4Helper {
TGLMatrixf3 ToMatrix3(const TGLMatrixf4& m) {
  TGLMatrixf3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.at(i, j) = m.at(i, j);
  return r;
}
}  // namespace TMatrix4Helper

namespace TMatrix3Helper {
static TGLMatrixf4 Embed(const TGLMatrixf3& m) {
  TGLMatrixf4 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.at(i, j) = m.at(i, j);
  return r;
}
TGLMatrixf4 ToMatrix4(const TGLMatrixf3& m, const TGLVectorf4& col4, const TGLVectorf3& tr3) {
  TGLMatrixf4 r = Embed(m);
  // Column 3 comes whole from col4 (entries 3, 7, 11 and 15). tr3 fills the last row's first three
  // entries, which that column does not touch.
  TMatrix4::_SetMatrixCol(r, col4, 3);
  r[12] = tr3.x;
  r[13] = tr3.y;
  r[14] = tr3.z;
  return r;
}
TGLMatrixf4 ToMatrix4(const TGLMatrixf3& m, const TGLVectorf3& col3, const TGLVectorf4& row4) {
  TGLMatrixf4 r = Embed(m);
  r[3] = col3.x;
  r[7] = col3.y;
  r[11] = col3.z;
  // Row 3 is written after the column entries, so row4 supplies all four of its entries, the
  // corner included.
  TMatrix4::_SetMatrixRow(r, row4, 3);
  return r;
}
}  // namespace TMatrix3Helper

TGLVectorf3 Matrix4TransformPoint(const TGLMatrixf4& m, const TGLVectorf3& p) {
  return TMatrix4::Mul(m, p);
}

bool Matrix4Equal(const TGLMatrixf4& a, const TGLMatrixf4& b) {
  // Exact element comparison: -0 and +0 match, and a NaN entry never does.
  return std::equal(a.m, a.m + 16, b.m);
}

TGLMatrixd4 Matrix4ToMatrix4d(const TGLMatrixf4& m) {
  TGLMatrixd4 r;
  std::copy(m.m, m.m + 16, r.m);
  return r;
}

TGLMatrixf4 Matrix4InverseOrIdentity(const TGLMatrixf4& m) {
  TGLMatrixf4 r;
  // A matrix that Inverse rejects returns the identity, not the partly reduced result.
  return TMatrix4::Inverse(m, r) ? r : TMatrix4::Identity();
}

bool Matrix3Inverse(const TGLMatrixf3& m, TGLMatrixf3& out) {
  // out starts as m, so on failure it holds an unchanged copy.
  out = m;
  const double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6],
               m7 = m[7], m8 = m[8];
  const double det = m0 * (m4 * m8 - m5 * m7) + m1 * (m5 * m6 - m3 * m8) + m2 * (m3 * m7 - m4 * m6);
  // The threshold is absolute: diag(0.01, 0.01, 0.01) has determinant 1e-6 and returns false.
  if (std::fabs(det) <= 1e-5) return false;
  // The adjugate, with its entries rounded to float before the division by det.
  const float cof[9] = {
      float(m4 * m8 - m5 * m7), float(m7 * m2 - m8 * m1), float(m5 * m1 - m4 * m2),
      float(m5 * m6 - m8 * m3), float(m0 * m8 - m6 * m2), float(m3 * m2 - m0 * m5),
      float(m7 * m3 - m4 * m6), float(m1 * m6 - m0 * m7), float(m0 * m4 - m1 * m3)};
  const double inv = 1.0 / det;
  for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(cof[i] * inv);
  return true;
}

TGLMatrixf3 Matrix3InverseOrIdentity(const TGLMatrixf3& m) {
  TGLMatrixf3 r;
  return Matrix3Inverse(m, r) ? r : TMatrix3::Identity();
}

// --- projections ---------------------------------------------------------------------------

TGLMatrixf4 FrustumMatrix(double l, double r, double b, double t, double n, double f) {
  TGLMatrixf4 m;
  // Zero-width ranges (r == l, t == b or f == n) divide by zero here.
  m[0] = static_cast<float>(2 * n / (r - l));
  m[5] = static_cast<float>(2 * n / (t - b));
  m[8] = static_cast<float>((r + l) / (r - l));
  m[9] = static_cast<float>((t + b) / (t - b));
  m[10] = static_cast<float>(-(f + n) / (f - n));
  // The -1 at entry 11 copies -z into w for the perspective divide.
  m[11] = -1;
  m[14] = static_cast<float>(-2 * f * n / (f - n));
  return m;
}

TGLMatrixf4 PerspectiveMatrix(double fovy, double aspect, double n, double f) {
  // fovy is the full vertical angle in degrees, so half of it in radians is fovy*pi/360. Example:
  // fovy 90 at n = 1 gives top 1, and aspect 2 gives right 2.
  const double top = std::tan(fovy * std::numbers::pi / 360.0) * n;
  const double right = top * aspect;
  return FrustumMatrix(-right, right, -top, top, n, f);
}

void PerspectiveMatrixTo(double fovy, double aspect, double n, double f, TGLMatrixf4& out) {
  out = PerspectiveMatrix(fovy, aspect, n, f);
}

TGLMatrixf4 OrthoMatrix(double l, double r, double b, double t, double n, double f) {
  TGLMatrixf4 m = TMatrix4::Identity();
  m[0] = static_cast<float>(2 / (r - l));
  m[5] = static_cast<float>(2 / (t - b));
  m[10] = static_cast<float>(-2 / (f - n));
  // The centring offsets sit in the last row, with the translations.
  m[12] = static_cast<float>(-(r + l) / (r - l));
  m[13] = static_cast<float>(-(t + b) / (t - b));
  m[14] = static_cast<float>(-(f + n) / (f - n));
  return m;
}

void OrthoMatrixTo(double l, double r, double b, double t, double n, double f, TGLMatrixf4& out) {
  out = OrthoMatrix(l, r, b, t, n, f);
}

// --- rotation of points ------------------------------------------------------------------------

TGLVectorf3 Vec3RotateAxes(const TGLVectorf3& p, const TGLVectorf3& centre, float sin, float cos,
                           bool rotX, bool rotY, bool rotZ) {
  TGLVectorf3 r = p;
  // Axes apply in X, Y, Z order, each step turning the already rotated point, all with the same
  // sin and cos.
  if (rotX) r = RotateStep(r, centre, sin, cos, Axis::X);
  if (rotY) r = RotateStep(r, centre, sin, cos, Axis::Y);
  if (rotZ) r = RotateStep(r, centre, sin, cos, Axis::Z);
  return r;
}

TGLVectorf3 Vec3RotateAngle(const TGLVectorf3& p, const TGLVectorf3& centre, float degrees,
                            bool rotX, bool rotY, bool rotZ) {
  // One angle in degrees serves every selected axis.
  const auto [s, c] = SinCosF(DegToRad(degrees));
  return Vec3RotateAxes(p, centre, s, c, rotX, rotY, rotZ);
}

namespace TVector3 {
TGLVectorf3 Rotate(const TGLVectorf3& p, const TGLVectorf3& centre, const TGLVectorf3& angles,
                   bool reverse) {
  // reverse applies Z, then Y, then X.
  return Vec3RotateOrdered(p, centre, angles,
                           reverse ? TVEVectorOrder::orderZYX : TVEVectorOrder::orderXYZ);
}
}  // namespace TVector3

TGLVectorf3 Vec3RotateOrdered(const TGLVectorf3& p, const TGLVectorf3& centre,
                              const TGLVectorf3& angles, TVEVectorOrder order) {
  static constexpr Axis kOrders[6][3] = {
      {Axis::X, Axis::Y, Axis::Z}, {Axis::X, Axis::Z, Axis::Y}, {Axis::Y, Axis::X, Axis::Z},
      {Axis::Y, Axis::Z, Axis::X}, {Axis::Z, Axis::X, Axis::Y}, {Axis::Z, Axis::Y, Axis::X}};
  const int o = static_cast<int>(order);
  // An order outside the six table rows returns p unrotated.
  if (o < 0 || o > 5) return p;
  TGLVectorf3 r = p;
  // Each axis turns by its own component of angles, in degrees, in the row's order.
  for (Axis axis : kOrders[o]) r = RotateStepDeg(r, centre, angles[static_cast<int>(axis)], axis);
  return r;
}

// --- intersections ------------------------------------------------------------------------------

bool SegmentPolygonIntersect(std::span<const TGLVectorf3> q, const TGLVectorf3& s0,
                             const TGLVectorf3& s1, TGLVectorf3* hit) {
  if (q.size() < 3) return false;
  const TGLVectord3 q0 = Vec3ToVec3d(q[0]);
  // The normal is (q2 - q0) × (q1 - q0) scaled to unit length; d puts q0 on the plane.
  TGLVectord3 n = Vec3dCross(Vec3dSub(Vec3ToVec3d(q[2]), q0), Vec3dSub(Vec3ToVec3d(q[1]), q0));
  n = Vec3dScale(n, 1.0 / Vec3dLength(n));
  const double d = -Vec3dDot(n, q0);
  const TGLVectord3 a = Vec3ToVec3d(s0), b = Vec3ToVec3d(s1);
  const double da = Vec3dDot(n, a) + d, db = Vec3dDot(n, b) + d;
  // The two ends must lie strictly on opposite sides, so a segment that touches or lies in the
  // plane returns false.
  if (da * db >= 0) return false;
  const TGLVectord3 dir = Vec3dNormalize(Vec3dSub(b, a));
  const double nd = Vec3dDot(n, dir);
  // Moves from a along the unit direction by the distance to the plane divided by the direction's
  // cosine to the normal.
  const TGLVectord3 p = nd != 0 ? Vec3dAdd(a, Vec3dScale(dir, -da / nd)) : a;
  // hit is written before the inside test, so it holds the plane point even when the result is
  // false.
  if (hit) *hit = Vec3dToVec3(p);
  // Inside is decided from the segment, not from the rounded hit point: the
  // winding of the polygon around the segment's line, summed over a fan of
  // watertight triangle tests. Polygons that share an edge then never both
  // miss a segment through it, nor both take it.
  const TVESegmentFrame frame(s0, Vec3Sub(s1, s0));
  float x0, y0, px, py;
  frame.Project(q[0], x0, y0);
  frame.Project(q[1], px, py);
  int winding = 0;
  // A fan of triangles (q0, q[i-1], q[i]) whose windings add up to the polygon's, convex or not.
  for (std::size_t i = 2; i < q.size(); ++i) {
    float cx, cy;
    frame.Project(q[i], cx, cy);
    winding += TVESegmentFrame::Passes(x0, y0, px, py, cx, cy);
    px = cx;
    py = cy;
  }
  return frame.Valid() && winding != 0;
}

bool SegmentTriangleIntersect(const TGLVectorf3& t0, const TGLVectorf3& t1, const TGLVectorf3& t2,
                              const TGLVectorf3& normal, const TGLVectorf3& s0,
                              const TGLVectorf3& s1, TGLVectorf3* hit) {
  // The given normal is used as is; its length scales d0 and d1 but not their signs.
  const TGLVectord3 n = Vec3ToVec3d(normal);
  const double d0 = Vec3dDot(Vec3ToVec3d(Vec3Sub(s0, t0)), n);
  const double d1 = Vec3dDot(Vec3ToVec3d(Vec3Sub(s1, t0)), n);
  // Strictly opposite sides are required, and d0 == d1 also guards the division below.
  if (d0 * d1 >= 0 || d0 == d1) return false;
  // The fraction along the segment is -d0 / (d1 - d0): d0 = -1 and d1 = 3 give 0.25.
  const TGLVectorf3 p = Vec3Add(s0, Vec3Scale(Vec3Sub(s1, s0), -d0 / (d1 - d0)));
  const TGLVectorf3* edges[3][2] = {{&t0, &t1}, {&t1, &t2}, {&t2, &t0}};
  for (auto& e : edges) {
    const TGLVectorf3 dir = Vec3Sub(*e[1], *e[0]);
    // (n × edge)·(p - start) is non-negative when p is left of the edge seen from the normal's
    // side, so only a triangle wound counter-clockwise there can contain p. Points on an edge
    // count as inside, and a NaN fails.
    const double side = Vec3dDot(Vec3dCross(n, Vec3ToVec3d(dir)), Vec3ToVec3d(Vec3Sub(p, *e[0])));
    if (!(side >= 0)) return false;
  }
  if (hit) *hit = p;
  return true;
}

void CalcTangentBasis(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2,
                      const TGLVectorf3& normal, const TGLVectorf2& uv0, const TGLVectorf2& uv1,
                      const TGLVectorf2& uv2, TGLVectorf3& tangent, TGLVectorf3& bitangent) {
  const TGLVectorf3 e1 = Vec3Sub(p1, p0), e2 = Vec3Sub(p2, p0);
  const TGLVectorf2 d1 = Vec2Sub(uv1, uv0), d2 = Vec2Sub(uv2, uv0);
  const TGLVectorf3 n = Vec3Normalize(normal);
  // f is 1 over the UV determinant; UV triangles of zero area make it infinite.
  const double f = 1.0 / (double(d1.x) * d2.y - double(d2.x) * d1.y);
  tangent = Vec3Normalize(Vec3Scale(Vec3Sub(Vec3Scale(e1, d2.y), Vec3Scale(e2, d1.y)), f));
  // Removes the normal's part so the tangent lies in the surface, then renormalizes.
  tangent = Vec3Normalize(Vec3Sub(tangent, Vec3Scale(n, Vec3Dot(tangent, n))));
  bitangent = Vec3Cross(tangent, n);
  // The sign of f, the UV winding, picks the bitangent's direction.
  if (f > 0) bitangent = Vec3Scale(bitangent, -1);
}

// --- quaternions ---------------------------------------------------------------------------------

TVEQuaternion QuaternionIdentity() { return {1, 0, 0, 0}; }

TVEQuaternion QuaternionFromAxisAngle(const TGLVectorf3& axis, float degrees) {
  // Half the angle, in radians.
  const double h = double(degrees) * 0.5 / 180.0 * std::numbers::pi;
  TVEQuaternion q{static_cast<float>(std::cos(h)), 0, 0, 0};
  const double len = detail::Length(Vec3ToVec3d(axis));
  // The axis is normalized by its length, and a zero axis leaves (cos h, 0, 0, 0). Example: axis
  // (0, 0, 2) at 180 degrees gives about (0, 0, 0, 1).
  if (len != 0) {
    const double k = std::sin(h) / len;
    q.x = static_cast<float>(axis.x * k);
    q.y = static_cast<float>(axis.y * k);
    q.z = static_cast<float>(axis.z * k);
  }
  return q;
}

TVEQuaternion QuaternionCopy(const TVEQuaternion& q) { return q; }

TGLVectorf4 QuaternionToVec4(const TVEQuaternion& q) { return {q.w, q.x, q.y, q.z}; }

float QuaternionLength(const TVEQuaternion& q) { return Vec4Length(QuaternionToVec4(q)); }

TVEQuaternion QuaternionMul(const TVEQuaternion& a, const TVEQuaternion& b) {
  const double aw = a.w, ax = a.x, ay = a.y, az = a.z, bw = b.w, bx = b.x, by = b.y, bz = b.z;
  // Hamilton product a * b, with w as the scalar part.
  return {static_cast<float>(aw * bw - ax * bx - ay * by - az * bz),
          static_cast<float>(aw * bx + ax * bw + ay * bz - az * by),
          static_cast<float>(aw * by + ay * bw + az * bx - ax * bz),
          static_cast<float>(aw * bz + az * bw + ax * by - ay * bx)};
}

TGLVectorf3 QuaternionRotateVec3(const TVEQuaternion& q, const TGLVectorf3& v) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  const double w2 = w * w, x2 = x * x, y2 = y * y, z2 = z * z;
  const double xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
  const double vx = v.x, vy = v.y, vz = v.z;
  // Applies the rotation matrix of q to v; when q is not unit length the result is also scaled by
  // its squared length.
  return {static_cast<float>((w2 + x2 - y2 - z2) * vx + 2 * (xy * vy + xz * vz + wy * vz - wz * vy)),
          static_cast<float>((w2 - x2 + y2 - z2) * vy + 2 * (xy * vx + yz * vz + wz * vx - wx * vz)),
          static_cast<float>((w2 - x2 - y2 + z2) * vz + 2 * (xz * vx + yz * vy - wy * vx + wx * vy))};
}

}  // namespace vesk
