#pragma once
// Reduces the triangle count of a level object's base vertices after a CSG
// operation: within each group of connected coplanar triangles, pairs whose
// union is again a triangle are merged into it.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/renderer/VEVBOLib.h"
#include "Engine/util/VEVectors.h"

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

// The same on a bare primitive (the level object's base vertices).
bool MinimizeTriangles(TVEPrimitive& primitive);

}  // namespace vesk
