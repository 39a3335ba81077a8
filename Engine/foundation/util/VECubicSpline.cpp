/*
 * Keeps an owned list of 3D points and fits a natural cubic spline through them, one per axis, on
 * demand. Each change to the points reaches the spline through the list's OnChange hook, which
 * clears calculated_ and forwards to OnChanged. SplinePointAt then refits lazily on its next call.
 * FitAxis solves a tridiagonal system and stores a, b, c, d per segment, so evaluation is one
 * Horner polynomial per axis. Points pass through streams as a version, a count and three singles
 * each.
 */
#include "Engine/foundation/util/VECubicSpline.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

namespace {

// Natural cubic spline with unit spacing through y, as a, b, c, d per segment,
// each segment expanded about its right knot.
TVEFloatArray FitAxis(const std::vector<float>& y) {
  // Needs at least three values: r, p and q hold n-2 entries, and r[0] is read unconditionally.
  // CalculateSplineData checks the count first.
  const std::size_t n = y.size();
  std::vector<double> r(n - 2), m(n - 1), p(n - 2), q(n - 2);
  // Three times the second difference of y is the right side of a system with 4 on the diagonal
  // and 1 on each side of it.
  for (std::size_t i = 0; i + 2 < n; ++i) r[i] = 3.0 * (double(y[i + 2]) - 2.0 * y[i + 1] + y[i]);
  m[1] = 0.25;
  p[0] = 4;
  q[0] = r[0] / 4;
  // Forward elimination (Thomas algorithm): p is the reduced diagonal and q the reduced right
  // side.
  for (std::size_t j = 1; j + 2 < n; ++j) {
    m[j] = 1 / p[j - 1];
    p[j] = 4 - m[j];
    q[j] = (r[j] - q[j - 1]) / p[j];
  }
  // Back substitution runs from the second-last unknown down; the last q already holds its
  // solution.
  for (std::size_t k = n - 3; k-- > 0;) q[k] -= m[k + 1] * q[k + 1];

  const std::size_t segments = n - 1;
  TVEFloatArray out(4 * segments);
  for (std::size_t k = 0; k < segments; ++k) {
    // Both ends take c=0, the natural-spline condition of zero curvature at the end knots.
    const double c = k + 2 < n ? q[k] : 0.0;
    const double cPrev = k > 0 ? q[k - 1] : 0.0;
    const double a = y[k + 1];
    const double d = k == 0 ? c / 3 : (c - cPrev) / 3;
    // Example: y=0,1,0 gives r[0]=-6 and q[0]=-1.5. Segment 0 then gets a=1, b=0, c=-1.5, d=-0.5,
    // which evaluates to 1 at s=0 and to 0 at s=-1.
    const double b = k == 0 ? double(y[1]) - y[0] + c * 2 / 3 : double(y[k + 1]) - y[k] + (2 * c + cPrev) / 3;
    out[4 * k] = float(a);
    out[4 * k + 1] = float(b);
    out[4 * k + 2] = float(c);
    out[4 * k + 3] = float(d);
  }
  return out;
}

}  // namespace

// --- TVEVectorList ---------------------------------------------------------------------------

TVEVectorList::~TVEVectorList() {
  VEForgetHostObject(this);
  // Cleared before Clear, so the owner is not called once per deleted point while this list is
  // destroyed.
  OnChange = nullptr;
  Clear();
}

// The message carries the offending index.
void TVEVectorList::Check(std::int32_t index) const {
  if (index < 0 || index >= Count())
    throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

void TVEVectorList::Changed() {
  if (OnChange) OnChange(*this);
}

std::int32_t TVEVectorList::Add(const TGLVectorf3& v) {
  items_.push_back(std::make_unique<TGLVectorf3>(v));
  Changed();
  return Count() - 1;
}

TGLVectorf3 TVEVectorList::GetPoint(std::int32_t index) const {
  Check(index);
  return items_[index] ? *items_[index] : TGLVectorf3{};
}

void TVEVectorList::SetPoint(std::int32_t index, const TGLVectorf3& v) {
  Check(index);
  if (items_[index]) {
    *items_[index] = v;
  } else {
    items_[index] = std::make_unique<TGLVectorf3>(v);
  }
  Changed();
}

void TVEVectorList::Delete(std::int32_t index) {
  Check(index);
  items_.erase(items_.begin() + index);
  Changed();
}

std::unique_ptr<TGLVectorf3> TVEVectorList::Extract(std::int32_t index) {
  Check(index);
  std::unique_ptr<TGLVectorf3> point = std::move(items_[index]);
  items_.erase(items_.begin() + index);
  return point;
}

// Each Delete fires Changed, so clearing n points calls OnChange n times.
void TVEVectorList::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

void TVEVectorList::SaveToStream(TStream& stream) const {
  TVEStreamHelper::WriteVersion(stream, 1);
  TVEStreamHelper::WriteInteger(stream, Count());
  for (std::int32_t i = 0; i < Count(); ++i) TVEStreamHelper::WriteVec3(stream, GetPoint(i));
}

void TVEVectorList::LoadFromStream(TStream& stream) {
  if (TVEStreamHelper::ReadVersion(stream) != 1) TVEStreamHelper::RaiseVersionError();
  // Moving the callback out silences Clear and every Add during the load.
  auto callback = std::move(OnChange);
  OnChange = nullptr;
  try {
    Clear();
    const std::int32_t n = TVEStreamHelper::ReadInteger(stream);
    for (std::int32_t i = 0; i < n; ++i) Add(TVEStreamHelper::ReadVec3(stream));
  } catch (...) {
    OnChange = std::move(callback);
    Changed();
    throw;
  }
  OnChange = std::move(callback);
  // One call for the whole load, so whoever caches what the points give
  // (a spline's coefficients) does not keep stale results.
  Changed();
}

// --- TVECubicSpline --------------------------------------------------------------------------

TVECubicSpline::TVECubicSpline() {
  // Captures this; the spline owns points_, so the list and its hook never outlive it.
  points_.OnChange = [this](TVEVectorList&) {
    calculated_ = false;
    if (OnChanged) OnChanged(*this);
  };
}

TVECubicSpline::~TVECubicSpline() {
  VEForgetHostObject(this);
  points_.OnChange = nullptr;
}

void TVECubicSpline::CalculateSplineData() {
  const std::int32_t n = points_.Count();
  // With fewer than three points FitAxis cannot run. The empty coefficients and the false flag
  // make SplinePointAt return zero.
  if (n < 3) {
    data_ = {};
    calculated_ = false;
    return;
  }
  std::vector<float> xs(n), ys(n), zs(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const TGLVectorf3 p = points_.GetPoint(i);
    xs[i] = p.x;
    ys[i] = p.y;
    zs[i] = p.z;
  }
  data_.X = FitAxis(xs);
  data_.Y = FitAxis(ys);
  data_.Z = FitAxis(zs);
  calculated_ = true;
}

TGLVectorf3 TVECubicSpline::SplinePointAt(float t) {
  if (!calculated_) CalculateSplineData();
  // Still false after a fit attempt means there are fewer than three points.
  if (!calculated_) return {};
  const std::int32_t segments = points_.Count() - 1;
  t = t > 1 ? 1.0f : (t >= 0 ? t : 0.0f);  // NaN reads as the start
  const float u = float(segments) * t;
  // Example with 3 points: t=0.75 gives u=1.5, segment k=1 and s=-0.5. t=1 gives u=2, which is
  // pulled back to k=1 with s=0, the last point.
  std::int32_t k = static_cast<std::int32_t>(u);
  if (k == segments) --k;
  // Each segment is expanded about its right knot, so s runs from -1 at the left knot to 0 at the
  // right one.
  const float s = u - float(k) - 1;
  auto eval = [&](const TVEFloatArray& c) {
    const float* q = &c[4 * k];
    return ((q[3] * s + q[2]) * s + q[1]) * s + q[0];
  };
  return {eval(data_.X), eval(data_.Y), eval(data_.Z)};
}

}  // namespace vesk
