/*
 * Builds a fixed test level under one root: each room is a sector holding an inward box, and a
 * plain object under a shared geometry parent holds that room's triangles. Portals link
 * neighbouring rooms, and each room then builds an octree over the geometry, with VBOs in the
 * shared library. The constructor applies the root before it builds any octree. It also stores a
 * camera's combined matrix, frustum and eye point for use in culling.
 */
#pragma once
// A generated level of 20 rooms in a row (sectors, inward boxes of 10 units)
// holding 200,000 small triangles in one object per room, the first three
// rooms joined by open portals (the portals further on are closed), and the
// camera in the first room looking down the row. Shared by the sector and
// post-scene effect benchmarks.
#include <vector>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/view/VEPointView.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VEMapSector.h"

namespace vxbench {

using namespace vesk;

// kRooms times kTrianglesPerRoom gives the 200,000 triangles, and rooms of kRoomSize make the row
// run from x = 0 to x = 200.
constexpr int kRooms = 20;
constexpr int kTrianglesPerRoom = 10000;
constexpr float kRoomSize = 10;

// A quad becomes two triangles, p0 p1 p2 and p0 p2 p3, and all six vertices share normal n.
inline void AddFace(TVELObject& o, TGLVectorf3 p0, TGLVectorf3 p1, TGLVectorf3 p2, TGLVectorf3 p3, TGLVectorf3 n) {
  for (const TGLVectorf3& p : {p0, p1, p2, p0, p2, p3}) o.Vertice.Add(p, n);
}

// The inward hull of the box lo..hi.
inline void AddInwardBox(TVELObject& o, const TGLVectorf3& lo, const TGLVectorf3& hi) {
  // Each normal points into the box; for example, the face at lo.x has normal +x.
  AddFace(o, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {1, 0, 0});
  AddFace(o, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {-1, 0, 0});
  AddFace(o, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, 1, 0});
  AddFace(o, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, -1, 0});
  AddFace(o, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 0, 1});
  AddFace(o, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, -1});
}

struct TSectorRooms {
  TSectorRooms() {
    auto* geometry = new TVELObject(nullptr);
    geometry->SetParent(&root);
    std::uint32_t seed = 12345;
    // A linear congruential step modulo 2^32 with a fixed seed, so every run builds the same
    // level. The top 24 bits divided by 2^24 give a value in [0, 1).
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int r = 0; r < kRooms; ++r) {
      const float x = kRoomSize * static_cast<float>(r);
      auto* room = new TVEMapSector(nullptr);
      room->SetParent(&root);
      AddInwardBox(*room, {x, 0, 0}, {x + kRoomSize, kRoomSize, kRoomSize});
      room->Octree.SetVBOLib(&lib);
      rooms.push_back(room);
      auto* stuff = new TVELObject(nullptr);
      stuff->Vertice.Collisions = {ctStatic, ctDetailed};
      stuffs.push_back(stuff);
      stuff->SetParent(geometry);
      for (int t = 0; t < kTrianglesPerRoom; ++t) {
        // Corners fall in [x + 0.5, x + 9.5) on each axis, and the 0.2 legs reach at most x + 9.7,
        // so every triangle stays inside its room.
        const TGLVectorf3 p{x + 0.5f + 9 * next(), 0.5f + 9 * next(), 0.5f + 9 * next()};
        for (const TGLVectorf3& q : {p, TGLVectorf3{p.x + 0.2f, p.y, p.z}, TGLVectorf3{p.x, p.y + 0.2f, p.z}})
          stuff->Vertice.Add(q, {0, 0, 1});
      }
    }
    for (int r = 0; r + 1 < kRooms; ++r) {
      auto* portal = new TVEMapPortal(nullptr);
      portal->SetParent(&root);
      const float at = kRoomSize * static_cast<float>(r + 1);
      AddFace(*portal, {at, 3, 3}, {at, 7, 3}, {at, 7, 7}, {at, 3, 7}, {-1, 0, 0});
      portal->FrontSector = rooms[r];
      portal->BackSector = rooms[r + 1];
      // Only portals 0 and 1, between rooms 0 and 1 and rooms 1 and 2, are enabled. Each of the 19
      // portals goes into the lists of both rooms it joins.
      portal->Enabled = r < 2;
      rooms[r]->Portals.push_back(portal);
      rooms[r + 1]->Portals.push_back(portal);
    }
    // Apply runs on the whole tree before any octree is built from the geometry.
    root.Apply(false, true);
    for (TVEMapSector* room : rooms) {
      room->BuildOctree(geometry);
      room->Octree.BuildVBOs(false);
    }
    // The eye sits at x = 1 in the first room and looks toward x = 100, along the row of rooms.
    const TGLVectorf3 eye{1, 5, 5};
    TGLMatrixf4 view = TVEPointView::LookAtMatrix(eye, {100, 5, 5}, {0, 1, 0});
    TMatrix4::Translate(view, {-eye.x, -eye.y, -eye.z});
    const TGLMatrixf4 projection = PerspectiveMatrix(90, 1, 0.1, 1000);
    matrix = TMatrix4::Mul(view, projection);
    frustum.CalcFrustumFromMatrices(projection, view);
    viewpoint = eye;
  }
  // lib is declared before root, so it is destroyed after the rooms whose octrees were given its
  // address.
  TVEVBOLib lib;
  TVELObject root{nullptr};
  // These vectors only point at objects that were created with new and handed to a parent in the
  // tree.
  std::vector<TVEMapSector*> rooms;
  std::vector<TVELObject*> stuffs;  // the triangles of each room
  TGLMatrixf4 matrix{};
  TVEFrustum frustum;
  TGLVectorf3 viewpoint{};
};

}  // namespace vxbench
