#pragma once
// The small level that tests, fuzz targets and benchmarks of the collision
// tree build from, and that tests/fixtures/collision/make_collision_trees.py
// names: "floor" (two triangles at y = 0 over -4..4, normals up), "box" (a
// cube around (0, 2, 0) with half-size 1, faces outward, fixed GUID) and
// "wall" (two triangles in the plane x = 0 over y -0.3..0.3, z 0.6..1.2).
#include <array>
#include <memory>

#include "Engine/engine/scene/VELObject.h"

namespace vesk::test {

inline TGUID CollisionBoxGUID() {
  return TGUID{0x0B0C0D0E, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
}

inline TVECollisionTypes StaticBothTrees() { return {ctStatic, ctSimple, ctDetailed}; }

// One triangle per three vertices, each with the triangle's own normal.
inline void AddTriangle(TVELObject& o, const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
  const TGLVectorf3 n = TriangleNormal(a, b, c);
  for (const TGLVectorf3& p : {a, b, c}) o.Vertice.Add(p, n);
}

inline void AddQuad(TVELObject& o, const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c,
                    const TGLVectorf3& d) {
  AddTriangle(o, a, b, c);
  AddTriangle(o, a, c, d);
}

// An axis-aligned box of outward faces (36 vertices).
inline void AddBox(TVELObject& o, const TGLVectorf3& c, float h) {
  const auto p = [&](float x, float y, float z) { return TGLVectorf3{c.x + x * h, c.y + y * h, c.z + z * h}; };
  AddQuad(o, p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1));      // +y
  AddQuad(o, p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1));  // -y
  AddQuad(o, p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1));      // +x
  AddQuad(o, p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1));  // -x
  AddQuad(o, p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1));      // +z
  AddQuad(o, p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1));  // -z
}

inline TVELObject& AddObject(TVELObject& parent, const char* name, TVECollisionTypes types = StaticBothTrees()) {
  auto* o = new TVELObject(nullptr);
  o->SetName(name);
  o->Vertice.Collisions = types;
  o->SetParent(&parent);
  return *o;
}

inline std::unique_ptr<TVELObject> MakeCollisionTestLevel() {
  auto root = std::make_unique<TVELObject>(nullptr);
  root->SetName("level");
  TVELObject& floor = AddObject(*root, "floor");
  AddQuad(floor, {-4, 0, -4}, {-4, 0, 4}, {4, 0, 4}, {4, 0, -4});
  TVELObject& box = AddObject(*root, "box");
  box.SetGUID(CollisionBoxGUID());
  AddBox(box, {0, 2, 0}, 1);
  TVELObject& wall = AddObject(*root, "wall");
  AddQuad(wall, {0, -0.3f, 0.6f}, {0, 0.3f, 0.6f}, {0, 0.3f, 1.2f}, {0, -0.3f, 1.2f});
  root->Apply(false, true);
  return root;
}

}  // namespace vesk::test
