#pragma once
// A smooth path through 3D points: a natural cubic spline per axis, the
// points taken one parameter unit apart, evaluated at t from 0 (first point)
// to 1 (last point).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

// Owns its points. Adding, setting and deleting fire OnChange; extracting does not.
class TVEVectorList {
 public:
  ~TVEVectorList();

  std::int32_t Add(const TGLVectorf3& v);
  // An index outside the list raises ERangeError; an empty slot reads as zero.
  TGLVectorf3 GetPoint(std::int32_t index) const;
  void SetPoint(std::int32_t index, const TGLVectorf3& v);
  void Delete(std::int32_t index);
  // Takes the point out without freeing it and without telling.
  std::unique_ptr<TGLVectorf3> Extract(std::int32_t index);
  // Deletes from the last point to the first.
  void Clear();
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  TGLVectorf3 operator[](std::int32_t index) const { return GetPoint(index); }

  // Version byte 1, int32 count, then x, y, z as singles per point.
  void SaveToStream(TStream& stream) const;
  // Replaces the contents without a call per point; tells once at the end.
  void LoadFromStream(TStream& stream);

  std::function<void(TVEVectorList& list)> OnChange;

 private:
  void Check(std::int32_t index) const;
  void Changed();
  std::vector<std::unique_ptr<TGLVectorf3>> items_;
};

// Per spline segment the coefficients a, b, c, d.
using TVEFloatArray = std::vector<float>;
struct TVESplineData {
  TVEFloatArray X, Y, Z;
};

class TVECubicSpline {
 public:
  TVECubicSpline();
  ~TVECubicSpline();
  TVECubicSpline(const TVECubicSpline&) = delete;
  TVECubicSpline& operator=(const TVECubicSpline&) = delete;

  // Fits when there are three points or more; with fewer the spline has no
  // coefficients.
  void CalculateSplineData();
  // Zero with fewer than three points; t is clamped to 0..1.
  TGLVectorf3 SplinePointAt(float t);

  TVEVectorList& Points() { return points_; }
  bool Calculated() const { return calculated_; }
  std::function<void(TVECubicSpline& sender)> OnChanged;

 private:
  TVEVectorList points_;
  TVESplineData data_;
  bool calculated_ = false;
};

}  // namespace vesk
