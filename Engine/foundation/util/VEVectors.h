/*
 * Declares the engine's small value types and the routines that work on them: two-, three- and
 * four-component vectors over float, double, int32 and byte, square matrices and a quaternion
 * stored w first. The component-wise routines are templates in detail that reach elements only
 * through operator[] and the static size constant. Each public name such as Vec3Add is a constexpr
 * pointer to one instantiation of those templates. The matrix, plane, projection, rotation,
 * intersection, tangent and quaternion routines are declared here and pass these types by value,
 * with a few writing through reference parameters instead. No state is shared, and every struct is
 * a plain aggregate.
 */
#pragma once
// The engine's maths layer. Layout is binding: matrices are element [row*4+col],
// vectors are rows multiplied from the left (v * M), and the 16 floats go to
// OpenGL unchanged. Arithmetic runs in double and is stored in the type's own
// precision; nothing here throws on overflow or division by zero.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <utility>

namespace vesk {

// The detail templates need value_type and size; any type that supplies both, plus an int
// operator[], works with them. operator[] sends 0 to x and every other index to y, so [1], [5] and
// [-1] all read y.
template <class T>
struct TGLVector2 {
  using value_type = T;
  static constexpr int size = 2;
  T x{}, y{};
  constexpr T& operator[](int i) { return i == 0 ? x : y; }
  constexpr const T& operator[](int i) const { return i == 0 ? x : y; }
};

// Index 0 gives x, 1 gives y and any other index gives z, so [3] reads z rather than going past
// the struct.
template <class T>
struct TGLVector3 {
  using value_type = T;
  static constexpr int size = 3;
  T x{}, y{}, z{};
  constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Index 0, 1 and 2 give x, y and z, and every other index gives w.
template <class T>
struct TGLVector4 {
  using value_type = T;
  static constexpr int size = 4;
  T x{}, y{}, z{}, w{};
  constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr const T& operator[](int i) const {
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }
};

using TGLVectorf2 = TGLVector2<float>;
using TGLVectorf3 = TGLVector3<float>;
using TGLVectorf4 = TGLVector4<float>;
using TGLVectord2 = TGLVector2<double>;
using TGLVectord3 = TGLVector3<double>;
using TGLVectord4 = TGLVector4<double>;
using TGLVectori3 = TGLVector3<std::int32_t>;
using TGLVectori4 = TGLVector4<std::int32_t>;
using TGLVectorb4 = TGLVector4<std::uint8_t>;  // x is the lowest byte of the packed value

// With no padding, an array of these vectors is a contiguous run of floats or bytes. For example,
// 16 bytes means exactly four 4-byte floats, so such an array can be passed as one buffer.
static_assert(sizeof(TGLVectorf4) == 16 && sizeof(TGLVectorb4) == 4, "vectors must be packed");

// A flat N*N array. operator[] takes the flat index and at(row, col) computes row*N+col, so at(1,
// 2) on a 4x4 matrix is m[6]. data() exposes the array start for passing on unchanged.
template <class T, int N>
struct TMatrixN {
  using value_type = T;
  static constexpr int dim = N;
  // The braces zero every element, so a default-constructed matrix is all zeros, not identity.
  T m[N * N]{};
  constexpr T& operator[](int i) { return m[i]; }
  constexpr const T& operator[](int i) const { return m[i]; }
  constexpr T& at(int row, int col) { return m[row * N + col]; }
  constexpr const T& at(int row, int col) const { return m[row * N + col]; }
  const T* data() const { return m; }
};

using TGLMatrixf3 = TMatrixN<float, 3>;
using TGLMatrixf4 = TMatrixN<float, 4>;
using TGLMatrixd4 = TMatrixN<double, 4>;

// The default is the identity rotation (w = 1). Fields are declared w first, unlike TGLVectorf4,
// which puts w last.
struct TVEQuaternion {
  float w = 1, x = 0, y = 0, z = 0;
};

// The enumerators run consecutively from 0, so their underlying values cover 0 to 5.
enum class TVEVectorOrder { orderXYZ = 0, orderXZY, orderYXZ, orderYZX, orderZXY, orderZYX };

// Degrees to radians as the engine rounds them: Single(Pi / 180 * degrees).
inline float DegToRad(double degrees) { return static_cast<float>(std::numbers::pi / 180.0 * degrees); }

// --- scalars -----------------------------------------------------------------

float ClampFloat(float value, float min, float max);
std::int32_t ClampInt(std::int32_t value, std::int32_t min, std::int32_t max);
float LerpFloat(float a, float b, float t);
std::int32_t LerpInt(std::int32_t a, std::int32_t b, float t);
std::pair<double, double> SinCosDouble(double angle);  // (sin, cos)
std::pair<float, float> SinCosSingle(float angle);     // (sin, cos)

// --- generic component-wise operations (the named routines below use them) ----

namespace detail {

// Every template below casts its double result back to this component type.
template <class V>
using Elem = typename V::value_type;

// r starts zeroed by the member initialisers. Each sum is formed in double and then cast, so float
// inputs are rounded once per component.
template <class V>
constexpr V Add(const V& a, const V& b) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = static_cast<Elem<V>>(double(a[i]) + double(b[i]));
  return r;
}
template <class V>
constexpr V Sub(const V& a, const V& b) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = static_cast<Elem<V>>(double(a[i]) - double(b[i]));
  return r;
}
// The factor stays double. Casting to an integer component truncates toward zero: (3, -3) scaled
// by 0.5 gives (1.5, -1.5) and stores (1, -1).
template <class V>
constexpr V Scale(const V& v, double s) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = static_cast<Elem<V>>(double(v[i]) * s);
  return r;
}
// This is a component-wise product, not a dot product: (1,2,3) and (4,5,6) give (4,10,18).
template <class V>
constexpr V Mul(const V& a, const V& b) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = static_cast<Elem<V>>(double(a[i]) * double(b[i]));
  return r;
}
// The sum stays in double with no cast, so Length and Normalize use an unrounded squared length.
template <class V>
double DotD(const V& a, const V& b) {
  double s = 0;
  for (int i = 0; i < V::size; ++i) s += double(a[i]) * double(b[i]);
  return s;
}
// The result is cast to the component type, so for int32 vectors a fractional sum is truncated.
template <class V>
Elem<V> Dot(const V& a, const V& b) {
  return static_cast<Elem<V>>(DotD(a, b));
}
template <class V>
Elem<V> Length(const V& v) {
  return static_cast<Elem<V>>(std::sqrt(DotD(v, v)));
}
// A zero-length input comes back unchanged, so a zero vector stays zero. Otherwise each component
// is divided by the length: (3, 4) has length 5 and becomes (0.6, 0.8).
template <class V>
V Normalize(const V& v) {
  const double len = std::sqrt(DotD(v, v));
  if (len == 0) return v;
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = static_cast<Elem<V>>(double(v[i]) / len);
  return r;
}
// Sub casts the difference to the component type before Length squares it, so for float vectors
// the difference is rounded to float first.
template <class V>
Elem<V> Distance(const V& a, const V& b) {
  return Length(Sub(a, b));
}
// On ties b is taken. If a comparison involves NaN, >= is false, so a's component is kept.
template <class V>
constexpr V Min(const V& a, const V& b) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = a[i] >= b[i] ? b[i] : a[i];
  return r;
}
// On ties or NaN, > is false, so b's component is kept.
template <class V>
constexpr V Max(const V& a, const V& b) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = a[i] > b[i] ? a[i] : b[i];
  return r;
}
// Every component goes through ClampFloat whatever the vector type, so values pass as float.
template <class V>
V Clamp(const V& v, const V& min, const V& max) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = ClampFloat(v[i], min[i], max[i]);
  return r;
}
// Computes a + (b - a) * t in double with t unclamped: a = 2, b = 10, t = 0.25 gives 4, and t =
// 1.5 extrapolates to 14.
template <class V>
V Lerp(const V& a, const V& b, float t) {
  V r;
  for (int i = 0; i < V::size; ++i)
    r[i] = static_cast<Elem<V>>(double(a[i]) + (double(b[i]) - double(a[i])) * t);
  return r;
}
// The comparison is exact. Written as !(a == b), a NaN component makes the vectors unequal, while
// +0 and -0 compare equal.
template <class V>
constexpr bool Equal(const V& a, const V& b) {
  for (int i = 0; i < V::size; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}
template <class V>
bool SameValue(const V& a, const V& b, double eps) {
  for (int i = 0; i < V::size; ++i)
    if (!(std::fabs(double(a[i]) - double(b[i])) <= eps)) return false;
  return true;
}
template <class V>
constexpr V Fill(Elem<V> s) {
  V r;
  for (int i = 0; i < V::size; ++i) r[i] = s;
  return r;
}

}  // namespace detail

// --- construction and conversion -----------------------------------------------

constexpr TGLVectorf2 Vec2(float x, float y) { return {x, y}; }
constexpr TGLVectorf3 Vec3(float x, float y, float z) { return {x, y, z}; }
constexpr TGLVectorf4 Vec4(float x, float y, float z, float w) { return {x, y, z, w}; }
constexpr TGLVectord2 Vec2d(double x, double y) { return {x, y}; }
constexpr TGLVectord3 Vec3d(double x, double y, double z) { return {x, y, z}; }
constexpr TGLVectord4 Vec4d(double x, double y, double z, double w) { return {x, y, z, w}; }
constexpr TGLVectori3 Vec3i(std::int32_t x, std::int32_t y, std::int32_t z) { return {x, y, z}; }
constexpr TGLVectori4 Vec4i(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w) {
  return {x, y, z, w};
}
constexpr TGLVectorb4 Vec4b(std::uint8_t x, std::uint8_t y, std::uint8_t z, std::uint8_t w) {
  return {x, y, z, w};
}
// These are pointers to functions, so a call looks like Vec3FromScalar(2.0f) and gives (2, 2, 2).
// A pointer cannot carry overloads or default arguments.
inline constexpr auto Vec2FromScalar = &detail::Fill<TGLVectorf2>;
inline constexpr auto Vec3FromScalar = &detail::Fill<TGLVectorf3>;
inline constexpr auto Vec4FromScalar = &detail::Fill<TGLVectorf4>;
inline constexpr auto Vec3dFromScalar = &detail::Fill<TGLVectord3>;

constexpr TGLVectorf3 Vec2ToVec3(const TGLVectorf2& v, float z) { return {v.x, v.y, z}; }
constexpr TGLVectorf4 Vec2ToVec4(const TGLVectorf2& v, float z, float w) { return {v.x, v.y, z, w}; }
constexpr TGLVectorf4 Vec3ToVec4(const TGLVectorf3& v, float w) { return {v.x, v.y, v.z, w}; }
// The float components are widened to double and w is taken as double.
constexpr TGLVectord4 Vec3ToVec4d(const TGLVectorf3& v, double w) { return {v.x, v.y, v.z, w}; }
constexpr TGLVectorf2 Vec3ToVec2(const TGLVectorf3& v) { return {v.x, v.y}; }
constexpr TGLVectorf2 Vec4ToVec2(const TGLVectorf4& v) { return {v.x, v.y}; }
constexpr TGLVectorf3 Vec4ToVec3(const TGLVectorf4& v) { return {v.x, v.y, v.z}; }
// w is dropped, not divided out, and x, y and z are narrowed to float.
constexpr TGLVectorf3 Vec4dToVec3(const TGLVectord4& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
// The scalar comes first, giving (s, x, y, z), the same w-first order that QuaternionToVec4
// documents.
constexpr TGLVectorf4 Vec4FromScalarVec3(float s, const TGLVectorf3& v) { return {s, v.x, v.y, v.z}; }
constexpr TGLVectorf2 Vec2dToVec2(const TGLVectord2& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y)};
}
constexpr TGLVectorf3 Vec3dToVec3(const TGLVectord3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
constexpr TGLVectord2 Vec2ToVec2d(const TGLVectorf2& v) { return {v.x, v.y}; }
constexpr TGLVectord3 Vec3ToVec3d(const TGLVectorf3& v) { return {v.x, v.y, v.z}; }
constexpr TGLVectord4 Vec4ToVec4d(const TGLVectorf4& v) { return {v.x, v.y, v.z, v.w}; }
// Returns its argument by value.
constexpr TGLVectord3 Vec3dCopy(const TGLVectord3& v) { return v; }

// --- vector arithmetic ------------------------------------------------------------

inline constexpr auto Vec2Add = &detail::Add<TGLVectorf2>;
inline constexpr auto Vec2dAdd = &detail::Add<TGLVectord2>;
inline constexpr auto Vec3Add = &detail::Add<TGLVectorf3>;
inline constexpr auto Vec3dAdd = &detail::Add<TGLVectord3>;
inline constexpr auto Vec4Add = &detail::Add<TGLVectorf4>;
inline constexpr auto Vec2Sub = &detail::Sub<TGLVectorf2>;
inline constexpr auto Vec2dSub = &detail::Sub<TGLVectord2>;
inline constexpr auto Vec3Sub = &detail::Sub<TGLVectorf3>;
inline constexpr auto Vec3dSub = &detail::Sub<TGLVectord3>;
inline constexpr auto Vec4Sub = &detail::Sub<TGLVectorf4>;
// The factor is a double for every vector type; see detail::Scale for how integer results
// truncate.
inline constexpr auto Vec2Scale = &detail::Scale<TGLVectorf2>;
inline constexpr auto Vec2dScale = &detail::Scale<TGLVectord2>;
inline constexpr auto Vec3Scale = &detail::Scale<TGLVectorf3>;
inline constexpr auto Vec3dScale = &detail::Scale<TGLVectord3>;
inline constexpr auto Vec4Scale = &detail::Scale<TGLVectorf4>;
inline constexpr auto Vec4dScale = &detail::Scale<TGLVectord4>;
// Multiplies component by component; Vec*Dot gives the scalar product.
inline constexpr auto Vec2Mul = &detail::Mul<TGLVectorf2>;
inline constexpr auto Vec3Mul = &detail::Mul<TGLVectorf3>;
inline constexpr auto Vec4Mul = &detail::Mul<TGLVectorf4>;
// The result has the component type; the square root itself is taken in double.
inline constexpr auto Vec2Length = &detail::Length<TGLVectorf2>;
inline constexpr auto Vec3Length = &detail::Length<TGLVectorf3>;
inline constexpr auto Vec3dLength = &detail::Length<TGLVectord3>;
inline constexpr auto Vec4Length = &detail::Length<TGLVectorf4>;
inline constexpr auto Vec4dLength = &detail::Length<TGLVectord4>;
// A zero vector is returned as is, never divided by zero.
inline constexpr auto Vec2Normalize = &detail::Normalize<TGLVectorf2>;
inline constexpr auto Vec3Normalize = &detail::Normalize<TGLVectorf3>;
inline constexpr auto Vec3dNormalize = &detail::Normalize<TGLVectord3>;
inline constexpr auto Vec4Normalize = &detail::Normalize<TGLVectorf4>;
inline constexpr auto Vec4dNormalize = &detail::Normalize<TGLVectord4>;
inline constexpr auto Vec2Distance = &detail::Distance<TGLVectorf2>;
inline constexpr auto Vec3Distance = &detail::Distance<TGLVectorf3>;
inline constexpr auto Vec3dDistance = &detail::Distance<TGLVectord3>;
inline constexpr auto Vec4Distance = &detail::Distance<TGLVectorf4>;
inline constexpr auto Vec2Dot = &detail::Dot<TGLVectorf2>;
inline constexpr auto Vec3Dot = &detail::Dot<TGLVectorf3>;
inline constexpr auto Vec3dDot = &detail::Dot<TGLVectord3>;
inline constexpr auto Vec4Dot = &detail::Dot<TGLVectorf4>;
inline constexpr auto Vec4dDot = &detail::Dot<TGLVectord4>;
// On ties Min returns b's component and Max returns b's as well; see detail::Min and detail::Max
// for NaN.
inline constexpr auto Vec2Min = &detail::Min<TGLVectorf2>;
inline constexpr auto Vec3Min = &detail::Min<TGLVectorf3>;
inline constexpr auto Vec4Min = &detail::Min<TGLVectorf4>;
inline constexpr auto Vec2Max = &detail::Max<TGLVectorf2>;
inline constexpr auto Vec3Max = &detail::Max<TGLVectorf3>;
inline constexpr auto Vec4Max = &detail::Max<TGLVectorf4>;
// Only float vectors are bound, matching ClampFloat's float parameters.
inline constexpr auto Vec2Clamp = &detail::Clamp<TGLVectorf2>;
inline constexpr auto Vec3Clamp = &detail::Clamp<TGLVectorf3>;
inline constexpr auto Vec4Clamp = &detail::Clamp<TGLVectorf4>;
// t is not limited to 0..1.
inline constexpr auto Vec2Lerp = &detail::Lerp<TGLVectorf2>;
inline constexpr auto Vec3Lerp = &detail::Lerp<TGLVectorf3>;
inline constexpr auto Vec4Lerp = &detail::Lerp<TGLVectorf4>;
// These compare exactly; the SameValue names below compare within a caller-given tolerance.
inline constexpr auto Vec2Equal = &detail::Equal<TGLVectorf2>;
inline constexpr auto Vec3Equal = &detail::Equal<TGLVectorf3>;
inline constexpr auto Vec4Equal = &detail::Equal<TGLVectorf4>;
inline constexpr auto Vec4iEqual = &detail::Equal<TGLVectori4>;
inline constexpr auto Vec2SameValue = &detail::SameValue<TGLVectorf2>;
inline constexpr auto Vec2dSameValue = &detail::SameValue<TGLVectord2>;
inline constexpr auto Vec3SameValue = &detail::SameValue<TGLVectorf3>;
inline constexpr auto Vec3dSameValue = &detail::SameValue<TGLVectord3>;

// (a.y*b.x - b.y*a.x, a.x*b.y - b.x*a.y): the signed area k as (-k, k).
TGLVectorf2 Vec2Cross(const TGLVectorf2& a, const TGLVectorf2& b);
TGLVectorf3 Vec3Cross(const TGLVectorf3& a, const TGLVectorf3& b);
TGLVectord3 Vec3dCross(const TGLVectord3& a, const TGLVectord3& b);
// Cyclic over four components: r[i] = a[i+1]*b[i+2] - b[i+1]*a[i+2], indices mod 4.
TGLVectorf4 Vec4Cross(const TGLVectorf4& a, const TGLVectorf4& b);
TGLVectorf3 TriangleNormal(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2);

// --- planes (a, b, c, d): a*x + b*y + c*z + d = 0 --------------------------------

float PlaneDistance(const TGLVectorf4& plane, const TGLVectorf3& p);
// The plane is in double while the point stays float.
double PlaneDistanceD(const TGLVectord4& plane, const TGLVectorf3& p);
TGLVectorf4 PlaneFromPoints(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2);
// Takes the same float points as PlaneFromPoints but returns the plane in double.
TGLVectord4 PlaneFromPointsD(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2);
TGLVectorf4 PlaneFromNormalPoint(const TGLVectorf3& n, const TGLVectorf3& p);

// --- matrices ------------------------------------------------------------------------

namespace TMatrix3 {
TGLMatrixf3 Matrix3(const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c);  // columns
TGLMatrixf3 Identity();
TGLMatrixf3 Null();
TGLVectorf3 GetMatrixRow(const TGLMatrixf3& m, int i);
TGLVectorf3 GetMatrixCol(const TGLMatrixf3& m, int i);
void _SetMatrixRow(TGLMatrixf3& m, const TGLVectorf3& v, int i);
void _SetMatrixCol(TGLMatrixf3& m, const TGLVectorf3& v, int i);
TGLMatrixf3 Add(const TGLMatrixf3& a, const TGLMatrixf3& b);
TGLMatrixf3 Sub(const TGLMatrixf3& a, const TGLMatrixf3& b);
TGLMatrixf3 Scalar(const TGLMatrixf3& m, float s);
TGLMatrixf3 Mul(const TGLMatrixf3& a, const TGLMatrixf3& b);
TGLVectorf3 Mul(const TGLVectorf3& v, const TGLMatrixf3& m);
TGLMatrixf3 Scale(const TGLVectorf3& v);
TGLMatrixf3 RotateX(float degrees);
TGLMatrixf3 RotateY(float degrees);
TGLMatrixf3 RotateZ(float degrees);
TGLMatrixf3 Rotation(const TGLVectorf3& eulerDegrees);
}  // namespace TMatrix3

namespace TMatrix4 {
TGLMatrixf4 Matrix4(const TGLVectorf4& a, const TGLVectorf4& b, const TGLVectorf4& c,
                    const TGLVectorf4& d);  // columns
TGLMatrixf4 Identity();
TGLMatrixf4 Null();
TGLVectorf4 GetMatrixRow(const TGLMatrixf4& m, int i);
TGLVectorf4 GetMatrixCol(const TGLMatrixf4& m, int i);
void _SetMatrixRow(TGLMatrixf4& m, const TGLVectorf4& v, int i);
void _SetMatrixCol(TGLMatrixf4& m, const TGLVectorf4& v, int i);
TGLMatrixf4 Add(const TGLMatrixf4& a, const TGLMatrixf4& b);
TGLMatrixf4 Sub(const TGLMatrixf4& a, const TGLMatrixf4& b);
TGLMatrixf4 Scalar(const TGLMatrixf4& m, float s);
TGLMatrixf4 Mul(const TGLMatrixf4& a, const TGLMatrixf4& b);  // a first, then b
// The point is extended with w = 1 before multiplying, and the result's w is discarded.
TGLVectorf3 Mul(const TGLMatrixf4& m, const TGLVectorf3& p);  // (p, 1) * m, no division by w
TGLVectorf4 Mul(const TGLVectorf4& v, const TGLMatrixf4& m);
TGLMatrixf4 Trans(const TGLVectorf3& v);
void Translate(TGLMatrixf4& m, const TGLVectorf3& v);  // m := Trans(v) * m
TGLMatrixf4 Scale(const TGLVectorf3& v);
TGLMatrixf4 RotateX(float degrees);
TGLMatrixf4 RotateY(float degrees);
TGLMatrixf4 RotateZ(float degrees);
TGLMatrixf4 Rotation(const TGLVectorf3& eulerDegrees);  // X, then Y, then Z
TGLMatrixf4 Reflect(const TGLVectorf4& plane);
TGLMatrixf4 Transponse(const TGLMatrixf4& m);
// The bool is the only report of the result; out is a caller-owned matrix written through the
// reference.
bool Inverse(const TGLMatrixf4& m, TGLMatrixf4& out);
}  // namespace TMatrix4

namespace TMatrix4Helper {
TGLMatrixf3 ToMatrix3(const TGLMatrixf4& m);
}
namespace TMatrix3Helper {
// Overload 0: column 3 = col4, then elements 12..14 = tr3.
TGLMatrixf4 ToMatrix4(const TGLMatrixf3& m, const TGLVectorf4& col4, const TGLVectorf3& tr3);
// Overload 1: elements 3, 7, 11 = col3; elements 12..15 = row4.
TGLMatrixf4 ToMatrix4(const TGLMatrixf3& m, const TGLVectorf3& col3, const TGLVectorf4& row4);
}  // namespace TMatrix3Helper

TGLVectorf3 Matrix4TransformPoint(const TGLMatrixf4& m, const TGLVectorf3& p);
bool Matrix4Equal(const TGLMatrixf4& a, const TGLMatrixf4& b);
TGLMatrixd4 Matrix4ToMatrix4d(const TGLMatrixf4& m);
// Returns a matrix directly instead of a status plus out-parameter.
TGLMatrixf4 Matrix4InverseOrIdentity(const TGLMatrixf4& m);
bool Matrix3Inverse(const TGLMatrixf3& m, TGLMatrixf3& out);
TGLMatrixf3 Matrix3InverseOrIdentity(const TGLMatrixf3& m);

// Bounds are given in double and the result is a float matrix.
TGLMatrixf4 FrustumMatrix(double left, double right, double bottom, double top, double znear,
                          double zfar);
TGLMatrixf4 PerspectiveMatrix(double fovyDegrees, double aspect, double znear, double zfar);
// Takes the same arguments as PerspectiveMatrix but writes into a caller-owned matrix instead of
// returning one.
void PerspectiveMatrixTo(double fovyDegrees, double aspect, double znear, double zfar,
                         TGLMatrixf4& out);
TGLMatrixf4 OrthoMatrix(double left, double right, double bottom, double top, double znear,
                        double zfar);
// Takes the same arguments as OrthoMatrix and writes into out instead of returning.
void OrthoMatrixTo(double left, double right, double bottom, double top, double znear, double zfar,
                   TGLMatrixf4& out);

// --- rotation of points about a centre ----------------------------------------------

TGLVectorf3 Vec3RotateAxes(const TGLVectorf3& p, const TGLVectorf3& centre, float sin, float cos,
                           bool rotX, bool rotY, bool rotZ);
TGLVectorf3 Vec3RotateAngle(const TGLVectorf3& p, const TGLVectorf3& centre, float degrees,
                            bool rotX, bool rotY, bool rotZ);
namespace TVector3 {
TGLVectorf3 Rotate(const TGLVectorf3& p, const TGLVectorf3& centre, const TGLVectorf3& anglesDeg,
                   bool reverse);
}
TGLVectorf3 Vec3RotateOrdered(const TGLVectorf3& p, const TGLVectorf3& centre,
                              const TGLVectorf3& anglesDeg, TVEVectorOrder order);

// --- intersections and tangent space -------------------------------------------------

// Polygons of fewer than three points never intersect. hit may be null.
bool SegmentPolygonIntersect(std::span<const TGLVectorf3> polygon, const TGLVectorf3& s0,
                             const TGLVectorf3& s1, TGLVectorf3* hit = nullptr);
// The normal is supplied by the caller together with the three corners; TriangleNormal over the
// same points is one declared way to get it.
bool SegmentTriangleIntersect(const TGLVectorf3& t0, const TGLVectorf3& t1, const TGLVectorf3& t2,
                              const TGLVectorf3& normal, const TGLVectorf3& s0,
                              const TGLVectorf3& s1, TGLVectorf3* hit = nullptr);
// tangent and bitangent are written through the reference parameters, and nothing is returned.
void CalcTangentBasis(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2,
                      const TGLVectorf3& normal, const TGLVectorf2& uv0, const TGLVectorf2& uv1,
                      const TGLVectorf2& uv2, TGLVectorf3& tangent, TGLVectorf3& bitangent);

// --- quaternions (w first) -------------------------------------------------------------

TVEQuaternion QuaternionIdentity();
// The angle is given in degrees, like the matrix rotations.
TVEQuaternion QuaternionFromAxisAngle(const TGLVectorf3& axis, float degrees);
TVEQuaternion QuaternionCopy(const TVEQuaternion& q);
TGLVectorf4 QuaternionToVec4(const TVEQuaternion& q);  // (w, x, y, z)
float QuaternionLength(const TVEQuaternion& q);
TVEQuaternion QuaternionMul(const TVEQuaternion& a, const TVEQuaternion& b);
// The vector goes in and comes out as TGLVectorf3; only the quaternion uses the w-first layout.
TGLVectorf3 QuaternionRotateVec3(const TVEQuaternion& q, const TGLVectorf3& v);

}  // namespace vesk
