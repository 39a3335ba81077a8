#pragma once
// Reduces the triangle count of a level object's base vertices after a CSG
// operation: within each group of connected coplanar triangles, pairs whose
// union is again a triangle are merged into it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Engine/vbo/VEVBOLib.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVELObject;
class TVEPrimitive;

// One group of connected triangles; a removed triangle has -1 as its first index.
class TVETriangleFace {
 public:
  explicit TVETriangleFace(TVETriangleIndexList triangles) : Triangles(std::move(triangles)) {}
  TVETriangleIndexList Triangles;
};

class TVEObjectMinimizer {
 public:
  explicit TVEObjectMinimizer(TVELObject* levelObject) : FObject(levelObject) {}
  // Runs a minimizer on the object; true when a pair was merged.
  static bool Minimize(TVELObject* levelObject);
  // True when a pair was merged.
  bool Run();
  int GroupCount() const { return static_cast<int>(FGroups.size()); }

 private:
  TVELObject* FObject;  // not owned
  std::vector<std::unique_ptr<TVETriangleFace>> FGroups;
};

// The whole triangles of a primitive by the grid cell of their normal, so
// that the triangles of (nearly) one normal are found without a scan.
class TVETriangleNormalIndex {
 public:
  TVETriangleNormalIndex(const TVEPrimitive& primitive, double tolerance);
  // The triangles (by number, ascending, the triangle itself included) whose
  // normal equals this one's within the tolerance.
  std::vector<int> Candidates(int triangle) const;
  const TGLVectorf3& Normal(int triangle) const { return FNormals[static_cast<std::size_t>(triangle)]; }
  // After the triangle changed: later queries compare against this normal.
  void SetNormal(int triangle, const TGLVectorf3& normal) { FNormals[static_cast<std::size_t>(triangle)] = normal; }

 private:
  static std::int64_t Cell(double v);
  static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z);
  double FTolerance;
  std::vector<TGLVectorf3> FNormals;
  std::unordered_map<std::uint64_t, std::vector<int>> FCells;
};

// The same on a bare primitive (the level object's base vertices).
bool MinimizeTriangles(TVEPrimitive& primitive);

}  // namespace vesk
