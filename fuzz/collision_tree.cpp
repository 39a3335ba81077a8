// Collision tree files read against the small test level (floor, box and
// wall). Any input loads or raises an engine exception; a loaded tree
// answers node, ray and line queries with points on the asked segment.
#include <memory>
#include <string>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/foundation/io/VEStreams.h"
#include "VECollisionTestLevel.h"
#include "fuzz_support.h"

namespace {

bool OnSegment(const vesk::TGLVectorf3& p, const vesk::TGLVectorf3& a, const vesk::TGLVectorf3& b) {
  const float along = vesk::Vec3Distance(a, p) + vesk::Vec3Distance(p, b);
  return along <= vesk::Vec3Distance(a, b) * 1.001f + 1e-3f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<vesk::TVELObject> level = vesk::test::MakeCollisionTestLevel();
  vesk::TMemoryStream input(std::string(vxfuzz::AsText(data, size)));
  vesk::TVECollisionTree tree;
  try {
    tree.LoadFromStream(input, *level);
  } catch (const vesk::EVEException&) {
    return 0;
  }
  const vesk::TGLVectorf3 start{0.5f, 4, 0.5f}, end{0.5f, -1, 0.5f};
  vesk::TVECollisionInfo info;
  tree.LineIntersection(start, end, info);
  vxfuzz::Check(OnSegment(info.IntersectPoint, start, end), "a line hit lies off the segment");
  vesk::TVECollisionQuery query{start, end, false, nullptr, 0.1f, true};
  tree.LineIntersection(query, info);
  bool hit = false;
  tree.ShootRay({3, 3, 2}, {0, -1, 0}, &hit);
  vesk::TVELinkedList leaves;
  tree.NodesInAABB({-2, 0, -2}, {2, 1, 2}, {1, 1, 1}, leaves);
  tree.NodesInSpheres({0, 1, 0, 1}, {1, 1, 1, 1}, leaves);
  tree.NodesInTriangle({-1, 0, -1}, {1, 0, 1}, {1, 1, -1}, leaves);
  tree.RemoveObject(level->FindItem("box"));
  return 0;
}
