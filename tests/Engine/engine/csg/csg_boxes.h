#pragma once
// Boxes as CSG operands and what a CSG result encloses, for the modeller and
// the CSG boolean object tests.
#include <array>
#include <memory>
#include <vector>

#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/scene/VELObject.h"

namespace vesk::csgtest {

using ResultTri = std::array<TGLVectorf3, 3>;

// An axis-aligned box as 12 outward-wound triangles with face normals; the
// texture coordinate of a corner is (x + z + texShift, y).
inline void AddBox(TVELObject& object, const TGLVectorf3& lo, const TGLVectorf3& hi, float texShift = 0) {
  const auto corner = [&](int i) {
    return TGLVectorf3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  };
  // Corner indices of each side, counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  const TGLVectorf3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int s = 0; s < 6; ++s) {
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (const int k : order) {
      const TGLVectorf3 p = corner(quads[s][k]);
      object.Vertice.Add(p, normals[s], TGLVectorf2{p.x + p.z + texShift, p.y});
    }
  }
  object.Apply(false, true);
}

inline std::unique_ptr<TVELObject> Box(const TGLVectorf3& lo, const TGLVectorf3& hi, TVEMaterial* material,
                                       float texShift = 0) {
  auto object = std::make_unique<TVELObject>(nullptr);
  AddBox(*object, lo, hi, texShift);
  object->SetMaterial(material, true);
  return object;
}

// The triangles of the target's children (the modeller's groups).
inline std::vector<ResultTri> ResultTriangles(const TVELObject& target) {
  std::vector<ResultTri> out;
  for (int c = 0; c < target.Count(); ++c) {
    const TVEPrimitive& p = target.Items(c)->Vertice.Final();
    for (int i = 0; i + 2 < p.GetCount(); i += 3)
      out.push_back({p.GetItem(i)->Position, p.GetItem(i + 1)->Position, p.GetItem(i + 2)->Position});
  }
  return out;
}

inline double SignedVolume(const std::vector<ResultTri>& tris) {
  double v = 0;
  for (const ResultTri& t : tris) {
    const double ax = t[0].x, ay = t[0].y, az = t[0].z, bx = t[1].x, by = t[1].y, bz = t[1].z;
    const double cx = t[2].x, cy = t[2].y, cz = t[2].z;
    v += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6.0;
  }
  return v;
}

}  // namespace vesk::csgtest
