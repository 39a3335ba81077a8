// The CSG modeller on unit cubes, driven the way the CSG boolean object
// drives it (through the modeller factory), and its face splitting case by
// case.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/engine/collision/VECSG.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VERandom.h"
#include "tests/Engine/engine/csg/csg_boxes.h"

namespace vesk {
namespace {

using csgtest::ResultTri;
using csgtest::ResultTriangles;
using csgtest::SignedVolume;

// Two materials, alive for the whole program: the trash may outlive a test.
TVEMaterial* const kMaterialA = new TVEMaterial();
// Boxes given this material instead of kMaterialA land in a separate result group, which the
// touching-faces test uses to see one group per material.
TVEMaterial* const kMaterialB = new TVEMaterial();

// Defaults to kMaterialA with a texture shift of 0. Two boxes made without a material therefore
// share one material, and a result from them holds a single group, as the cube booleans test
// expects.
std::unique_ptr<TVELObject> Box(const TGLVectorf3& lo, const TGLVectorf3& hi, TVEMaterial* material = kMaterialA) {
  return csgtest::Box(lo, hi, material);
}

// RunCSG picks the operation by comparing against these values. The numbers themselves appear only
// as SCOPED_TRACE labels.
enum class Op { Union = 1, Intersection = 2, Difference = 3 };

// One operand pair, as the CSG boolean object runs it.
void RunCSG(Op op, TVELObject& a, TVELObject& b, TVELObject& target) {
  // Each call takes its own modeller from whatever factory is installed and frees it on return, so
  // no modeller state passes from one run to the next.
  std::unique_ptr<IVECSGModeller> modeller = CSGModellerFactory()();
  // The calls go clear, first operand, second operand, classify, then one boolean. The object test
  // logs this same sequence from its recording modeller.
  modeller->Clear();
  modeller->AddFirstObject(a);
  modeller->AddSecondObject(b);
  modeller->ClassifyFaces();
  // Exactly one branch matches for the three enum values. The boolean writes its groups as
  // children of target.
  if (op == Op::Union) modeller->Union(target);
  if (op == Op::Intersection) modeller->Intersection(target);
  if (op == Op::Difference) modeller->Difference(target);
}

// Both solids split and classified, looked at, then the trash freed.
void Classified(TVELObject& a, TVELObject& b, const std::function<void(TVECSGBooleanModeller&)>& check) {
  {
    // Built directly rather than through the factory, so the check can reach SolidA and SolidB
    // after classification.
    TVECSGBooleanModeller modeller;
    modeller.AddFirstObject(a);
    modeller.AddSecondObject(b);
    modeller.ClassifyFaces();
    check(modeller);
  }
  // The enclosing block has closed, so the modeller is already destroyed when the process-wide
  // trash is emptied.
  ClearCSGTrash();
}

// One row: B's corners against the fixed unit cube A, the operation, and the signed volume and
// triangle count the result must have.
struct CubeCase {
  const char* Name;
  Op Operation;
  TGLVectorf3 BLo, BHi;
  // Expected signed volume of the result. It is positive when the result's triangles wind outward.
  double Volume;
  int Triangles;  // -1: not pinned
};

TEST(CSGModeller, CubeBooleansEncloseTheExpectedVolumes) {
  // The far B lies three units away and shares nothing with A. The half B overlaps A in a 0.5 x 1
  // x 1 slab, so the union is 1.5, the intersection 0.5 and the difference 0.5.
  const TGLVectorf3 far{3, 0, 0}, farHi{4, 1, 1};
  const TGLVectorf3 half{0.5f, 0, 0}, halfHi{1.5f, 1, 1};
  // The inner difference removes a 0.5-sided cube from A's middle: 1 - 0.5^3 = 0.875. Only the
  // disjoint rows pin a count: 24 for both untouched boxes, 0 for nothing, 12 for A alone.
  const CubeCase cases[] = {
      {"disjoint union", Op::Union, far, farHi, 2.0, 24},
      {"disjoint intersection", Op::Intersection, far, farHi, 0.0, 0},
      {"disjoint difference", Op::Difference, far, farHi, 1.0, 12},
      {"half union", Op::Union, half, halfHi, 1.5, -1},
      {"half intersection", Op::Intersection, half, halfHi, 0.5, -1},
      {"half difference", Op::Difference, half, halfHi, 0.5, -1},
      {"touching union", Op::Union, {1, 0, 0}, {2, 1, 1}, 2.0, -1},
      {"inner difference", Op::Difference, {0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}, 1.0 - 0.125, -1},
  };
  for (const CubeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto a = Box({0, 0, 0}, {1, 1, 1});
    auto b = Box(c.BLo, c.BHi);
    TVELObject target(nullptr);
    RunCSG(c.Operation, *a, *b, target);
    // RunCSG never clears the trash itself, so an empty trash here means the factory's modeller
    // emptied it on a successful run.
    EXPECT_EQ(CSGTrashCount(), 0u);
    const auto tris = ResultTriangles(target);
    // The sum of origin tetrahedra depends only on the enclosed solid, not on how its faces were
    // split. The 1e-4 tolerance absorbs float split points.
    EXPECT_NEAR(SignedVolume(tris), c.Volume, 1e-4);
    // Overlapping rows leave the count unpinned: only the volume is checked there.
    if (c.Triangles >= 0) {
      EXPECT_EQ(static_cast<int>(tris.size()), c.Triangles);
    }
    // One group object per material, named from "CSG", with the material.
    ASSERT_EQ(target.Count(), 1);
    // Both operands use kMaterialA, so one group results, named CSG1. A second material's group
    // becomes CSG2, as the touching-faces test checks.
    EXPECT_EQ(target.Items(0)->Name(), "CSG1");
    EXPECT_EQ(target.Items(0)->Vertice.Material(), kMaterialA);
  }
}

// The groups are the target's own, also on a target that frees no children
// it is given (a CSG object loaded so): else every run leaked them.
TEST(CSGModeller, TheTargetFreesTheGroupsItGets) {
  // Each operation gets its own operands and a fresh target. B's second material makes the result
  // hold more than one group.
  for (const Op op : {Op::Union, Op::Intersection, Op::Difference}) {
    SCOPED_TRACE(static_cast<int>(op));
    auto a = Box({0, 0, 0}, {1, 1, 1});
    auto b = Box({0.5f, 0, 0}, {1.5f, 1, 1}, kMaterialB);
    TVELObject target(nullptr);
    // Stands for a CSG object loaded from a stream, whose children list does not own what it is
    // handed.
    target.OwnsChildren = false;
    RunCSG(op, *a, *b, target);
    ASSERT_GE(target.Count(), 1);
    // Every group must be parented to the target and owned by it despite OwnsChildren being false.
    for (int i = 0; i < target.Count(); ++i) {
      EXPECT_EQ(target.Items(i)->Parent(), &target);
      EXPECT_TRUE(target.OwnsChild(target.Items(i)));
    }
  }
}

// A UV sphere: slices * (stacks - 1) * 2 outward triangles.
std::unique_ptr<TVELObject> Sphere(int slices, int stacks, const TGLVectorf3& centre) {
  // Pi is taken from acos(-1).
  const double pi = std::acos(-1.0);
  const auto point = [&](int i, int j) {
    // phi runs from 0 at the top pole (y = centre.y + 1) to pi at the bottom. theta goes once
    // around the y axis, and the radius is 1.
    const double phi = pi * i / stacks, theta = 2 * pi * j / slices;
    return TGLVectorf3{centre.x + static_cast<float>(std::sin(phi) * std::cos(theta)),
                       centre.y + static_cast<float>(std::cos(phi)),
                       centre.z + static_cast<float>(std::sin(phi) * std::sin(theta))};
  };
  auto object = std::make_unique<TVELObject>(nullptr);
  // The normal is the unit radial direction. No texture coordinate is passed.
  const auto add = [&](const TGLVectorf3& p) { object->Vertice.Add(p, Vec3Normalize(Vec3Sub(p, centre))); };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // a and b lie on ring i, c and d on ring i + 1. At j = slices, theta = 2*pi closes the ring.
      const TGLVectorf3 a = point(i, j), b = point(i, j + 1), c = point(i + 1, j), d = point(i + 1, j + 1);
      // On the top ring, a and b coincide at the pole, so only the lower triangle is added; the
      // bottom ring likewise skips the upper one. For 12 x 12 this gives 12 * 11 * 2 = 264
      // triangles.
      if (i > 0) add(a), add(b), add(c);
      if (i + 1 < stacks) add(b), add(d), add(c);
    }
  // Apply, then material, in the same order as csgtest::Box.
  object->Apply(false, true);
  object->SetMaterial(kMaterialA, true);
  return object;
}

TEST(CSGModeller, SphereBooleansAddUp) {
  // Union + intersection = A + B, difference = A - intersection: whatever the
  // splitting did, no piece of surface is lost or counted twice.
  const auto volume = [](Op op) {
    // B is the same mesh moved about 0.63 from A. The two unit spheres overlap deeply without
    // either containing the other.
    auto a = Sphere(12, 12, {0, 0, 0});
    auto b = Sphere(12, 12, {0.61f, 0.13f, 0.07f});
    TVELObject target(nullptr);
    RunCSG(op, *a, *b, target);
    return SignedVolume(ResultTriangles(target));
  };
  // The lone sphere's volume is read from its own final vertices, because ResultTriangles reads
  // only a target's children. The polyhedron's volume, not the ideal sphere's, is the reference.
  auto sphere = Sphere(12, 12, {0, 0, 0});
  std::vector<ResultTri> own;
  for (int i = 0; i + 2 < sphere->Vertice.FinalCount(); i += 3)
    own.push_back({sphere->Vertice.GetFinalItem(i)->Position, sphere->Vertice.GetFinalItem(i + 1)->Position,
                   sphere->Vertice.GetFinalItem(i + 2)->Position});
  const double one = SignedVolume(own);
  const double united = volume(Op::Union), common = volume(Op::Intersection), rest = volume(Op::Difference);
  // The lower bound rules out an empty or collapsed intersection. The upper bound rules out a
  // result equal to all of A.
  EXPECT_GT(common, 0.5);
  EXPECT_LT(common, one);
  // B is a translated copy of A with the same volume, so the union plus the intersection must
  // equal twice one sphere.
  EXPECT_NEAR(united + common, 2 * one, 1e-4);
  // The difference must be A minus the common part.
  EXPECT_NEAR(rest, one - common, 1e-4);
}

TEST(CSGModeller, TouchingFacesAreSameOrOppositeAndTheUnionDropsTheOppositePair) {
  auto a = Box({0, 0, 0}, {1, 1, 1});
  // B shares the whole face x = 1 with A, with opposite outward normals.
  auto b = Box({1, 0, 0}, {2, 1, 1}, kMaterialB);
  Classified(*a, *b, [](TVECSGBooleanModeller& modeller) {
    int opposite = 0;
    for (TVECSGObject3D* solid : {&modeller.SolidA(), &modeller.SolidB()})
      for (const TVECSGFace* f : solid->Faces) {
        // Exact corners make a 1e-9 test enough. Two seam triangles per box, left unsplit, give
        // the count of 4.
        const bool onSeam = std::fabs(f->P1->Position.x - 1) < 1e-9 && std::fabs(f->P2->Position.x - 1) < 1e-9 &&
                            std::fabs(f->P3->Position.x - 1) < 1e-9;
        if (onSeam) {
          EXPECT_EQ(f->Status, csg::kOpposite);
          ++opposite;
        } else {
          // The boxes only touch, so every face off the seam is outside the other solid.
          EXPECT_EQ(f->Status, csg::kOutside);
        }
      }
    EXPECT_EQ(opposite, 4);
  });

  TVELObject target(nullptr);
  RunCSG(Op::Union, *a, *b, target);
  // B uses kMaterialB, so the union has two groups, and the second is named CSG2.
  ASSERT_EQ(target.Count(), 2);  // a group per material, A's first
  EXPECT_EQ(target.Items(0)->Vertice.Material(), kMaterialA);
  EXPECT_EQ(target.Items(1)->Name(), "CSG2");
  const auto tris = ResultTriangles(target);
  EXPECT_NEAR(SignedVolume(tris), 2.0, 1e-4);
  // The opposite pair cancels: no union triangle lies wholly in x = 1, yet the volume stays 2.
  for (const ResultTri& t : tris) {
    const bool onSeam = t[0].x == 1 && t[1].x == 1 && t[2].x == 1;
    EXPECT_FALSE(onSeam);
  }
}

TEST(CSGModeller, OverlappingCoplanarFacesAreSame) {
  auto a = Box({0, 0, 0}, {1, 1, 1});
  // A's sides in the planes y = 0, y = 1, z = 0 and z = 1 overlap B's sides with the same outward
  // normal over x from 0.5 to 1.
  auto b = Box({0.5f, 0, 0}, {1.5f, 1, 1});
  Classified(*a, *b, [](TVECSGBooleanModeller& modeller) {
    int same = 0;
    for (const TVECSGFace* f : modeller.SolidA().Faces)
      if (f->Status == csg::kSame) ++same;
    EXPECT_GT(same, 0);
  });
}

TEST(CSGModeller, AFaceTouchedOnlyAtAVertexIsNotSplit) {
  auto a = Box({0, 0, 0}, {1, 1, 1});
  // B touches A only at the corner (1, 1, 1).
  auto b = Box({1, 1, 1}, {2, 2, 2});
  Classified(*a, *b, [](TVECSGBooleanModeller& modeller) {
    // A single shared point gives no segment to split along, so each box keeps its 12 triangles.
    EXPECT_EQ(modeller.SolidA().Faces.size(), 12u);
    EXPECT_EQ(modeller.SolidB().Faces.size(), 12u);
  });
}

TEST(CSGModeller, VerticesStaySeparateByMaterialAndTextureCoordinate) {
  struct Case {
    const char* Name;
    TVEMaterial* Material;
    TGLVectord2 Tex;
    TGLVectord3 Position;
    bool Shared;
  };
  // The texture tolerance is 1e-4 and the position tolerance 1e-5. A change in material alone
  // keeps vertices apart. The last row moves z just below 3, within the tolerance, and still
  // expects one vertex.
  const Case cases[] = {
      {"identical", kMaterialA, {0.5, 0.5}, {1, 2, 3}, true},
      {"other material", kMaterialB, {0.5, 0.5}, {1, 2, 3}, false},
      {"texture beyond 1e-4", kMaterialA, {0.5 + 2e-4, 0.5}, {1, 2, 3}, false},
      {"texture within 1e-4", kMaterialA, {0.5 + 5e-5, 0.5}, {1, 2, 3}, true},
      {"position within 1e-5", kMaterialA, {0.5, 0.5}, {1 + 5e-6, 2, 3}, true},
      {"position beyond 1e-5", kMaterialA, {0.5, 0.5}, {1 + 2e-5, 2, 3}, false},
      {"across a grid cell", kMaterialA, {0.5, 0.5}, {1, 2, 3 - 4e-6}, true},
  };
  // AddVertex needs an active run. A single lock is held across every row.
  TVECSGRunLock run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row gets a fresh solid, so the vertex count starts at zero.
    TVECSGObject3D solid;
    TVECSGVertex* first = solid.AddVertex({1, 2, 3}, {0, 0, 1}, {0.5, 0.5}, kMaterialA, csg::kUnknown);
    TVECSGVertex* second = solid.AddVertex(c.Position, {0, 0, 1}, c.Tex, c.Material, csg::kInside);
    EXPECT_EQ(first == second, c.Shared);
    EXPECT_EQ(solid.Vertices.size(), c.Shared ? 1u : 2u);
    if (c.Shared) {
      // A merged vertex takes the later call's status, kInside replacing kUnknown.
      EXPECT_EQ(first->Status, csg::kInside);  // the new status
    }
  }
  // Empties the trash left by all rows while the run lock is still held.
  ClearCSGTrash();
}

TEST(CSGModeller, MergesCoplanarResultTrianglesThatFormOne) {
  TVEPrimitive p;
  // Triangles A B C and A D B face -z and share edge A-B. B lies on C-D, so together they cover
  // triangle A D C.
  const TGLVectorf3 A{0, 1, 0}, B{0, 0, 0}, C{-1, 0, 0}, D{1, 0, 0};
  for (const TGLVectorf3& v : {A, B, C, A, D, B}) p.AddVertex(v, {0, 0, -1}, TGLVectorf2{v.x, v.y});
  MergeCSGTrianglePairs(p);
  ASSERT_EQ(p.GetCount(), 3);
  const TGLVectorf3 expected[3] = {A, D, C};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.GetItem(k)->Position.x, expected[k].x);
    EXPECT_EQ(p.GetItem(k)->Position.y, expected[k].y);
  }
  // The merged corner is D's own record, so its u equals D's x of 1.
  EXPECT_EQ(p.GetItem(1)->TexCoords[0].x, 1.0f);  // D's own vertex record

  // A quad stays two triangles.
  TVEPrimitive quad;
  // Two triangles forming a square share the diagonal, but their union is not a triangle, so all
  // six vertices must remain.
  for (const TGLVectorf3& v : std::initializer_list<TGLVectorf3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}})
    quad.AddVertex(v, {0, 0, 1});
  MergeCSGTrianglePairs(quad);
  EXPECT_EQ(quad.GetCount(), 6);
}

// ---- face splitting, one face and one segment pair per row

struct ExpectedFace {
  // Expected corners, in the order the split face lists them.
  TGLVectord3 A, B, C;
};

// s1's start, middle and end types come from csg's kVertex, kEdge and kFace.
struct SplitRow {
  const char* Name;
  std::uint8_t StartType, MiddleType, EndType;
  int StartCorner, EndCorner;  // s1's start and end vertex: 0..2
  TGLVectord3 StartPos, EndPos;
  // Distances of the two ends along the segment. For example, P1 to (2, 2, 0) is 2 * sqrt(2).
  double StartDist, EndDist;
  // s2's ends; the same as s1's unless given.
  bool Clip;
  TGLVectord3 ClipStartPos, ClipEndPos;
  double ClipStartDist, ClipEndDist;
  // Replacement faces, in the order SplitFace leaves them in solid.Faces.
  std::vector<ExpectedFace> Expected;
};

TEST(CSGFaceSplit, EachCaseGivesItsTrianglesInOrder) {
  using namespace csg;
  // A right triangle in z = 0 with legs of 4, so midpoints and thirds fall on exact coordinates.
  const TGLVectord3 P1{0, 0, 0}, P2{4, 0, 0}, P3{0, 4, 0};
  const double r2 = std::sqrt(2.0);
  // Examples: "edge: in three" cuts P1-P2 at x = 1 and x = 3 and fans from P3 into three faces.
  // "vertex-face-edge" runs from P1 to (2, 2, 0) on P2-P3 and gives two faces. "face-face-face in
  // five" keeps s2 wholly inside the face and gives five.
  const std::vector<SplitRow> rows = {
      {"vertex-any-vertex", kVertex, kEdge, kVertex, 0, 1, P1, P2, 0, 4, false, {}, {}, 0, 0, {{P1, P2, P3}}},
      {"edge: vertex start", kVertex, kEdge, kVertex, 0, 1, P1, P2, 0, 4, true, P1, {2, 0, 0}, 0, 2,
       {{P1, {2, 0, 0}, P3}, {{2, 0, 0}, P2, P3}}},
      {"edge: vertex end", kVertex, kEdge, kVertex, 0, 1, P1, P2, 0, 4, true, {2, 0, 0}, P2, 2, 4,
       {{P1, {2, 0, 0}, P3}, {{2, 0, 0}, P2, P3}}},
      {"edge: equal distances", kVertex, kEdge, kVertex, 0, 1, P1, P2, 0, 4, true, {2, 0, 0}, {2, 0, 0}, 2, 2,
       {{P1, {2, 0, 0}, P3}, {{2, 0, 0}, P2, P3}}},
      {"edge: in three", kVertex, kEdge, kVertex, 0, 1, P1, P2, 0, 4, true, {1, 0, 0}, {3, 0, 0}, 1, 3,
       {{P1, {1, 0, 0}, P3}, {{1, 0, 0}, {3, 0, 0}, P3}, {{3, 0, 0}, P2, P3}}},
      {"edge: in three against the edge", kVertex, kEdge, kVertex, 1, 0, P2, P1, 0, 4, true, {3, 0, 0}, {1, 0, 0},
       1, 3, {{P1, {1, 0, 0}, P3}, {{1, 0, 0}, {3, 0, 0}, P3}, {{3, 0, 0}, P2, P3}}},
      {"vertex-face-edge", kVertex, kFace, kEdge, 0, 1, P1, {2, 2, 0}, 0, 2 * r2, false, {}, {}, 0, 0,
       {{P2, {2, 2, 0}, P1}, {{2, 2, 0}, P3, P1}}},
      {"edge-face-vertex", kEdge, kFace, kVertex, 1, 0, {2, 2, 0}, P1, 0, 2 * r2, false, {}, {}, 0, 0,
       {{P2, {2, 2, 0}, P1}, {{2, 2, 0}, P3, P1}}},
      {"vertex-face-face", kVertex, kFace, kEdge, 1, 2, P2, {0, 2, 0}, 0, 4, true, P2, {2, 1, 0}, 0, 2,
       {{P2, P3, {2, 1, 0}}, {P3, P1, {2, 1, 0}}, {P1, P2, {2, 1, 0}}}},
      {"face-face-vertex", kEdge, kFace, kVertex, 2, 1, {0, 2, 0}, P2, 0, 4, true, {2, 1, 0}, P2, 2, 4,
       {{P2, P3, {2, 1, 0}}, {P3, P1, {2, 1, 0}}, {P1, P2, {2, 1, 0}}}},
      {"edge-face-edge", kEdge, kFace, kEdge, 0, 1, {2, 0, 0}, {2, 2, 0}, 0, 2, false, {}, {}, 0, 0,
       {{P1, {2, 0, 0}, {2, 2, 0}}, {P1, {2, 2, 0}, P3}, {{2, 0, 0}, P2, {2, 2, 0}}}},
      {"edge-face-face", kEdge, kFace, kEdge, 0, 1, {2, 0, 0}, {2, 2, 0}, 0, 2, true, {2, 0, 0}, {2, 1, 0}, 0, 1,
       {{P1, {2, 0, 0}, {2, 1, 0}}, {{2, 0, 0}, P2, {2, 1, 0}}, {P2, P3, {2, 1, 0}}, {P3, P1, {2, 1, 0}}}},
      {"face-face-edge", kEdge, kFace, kEdge, 0, 1, {2, 0, 0}, {2, 2, 0}, 0, 2, true, {2, 1, 0}, {2, 2, 0}, 1, 2,
       {{P2, {2, 2, 0}, {2, 1, 0}}, {{2, 2, 0}, P3, {2, 1, 0}}, {P3, P1, {2, 1, 0}}, {P1, P2, {2, 1, 0}}}},
      {"face-face-face at a point", kEdge, kFace, kEdge, 0, 1, {2, 0, 0}, {2, 2, 0}, 0, 2, true, {1, 1, 0},
       {1, 1, 0}, 1, 1, {{P1, P2, {1, 1, 0}}, {P2, P3, {1, 1, 0}}, {P3, P1, {1, 1, 0}}}},
      {"face-face-face in five", kEdge, kFace, kEdge, 0, 1, {2, 0, 0}, {2, 2, 0}, 0, 2, true, {2, 0.5, 0},
       {2, 1.5, 0}, 0.5, 1.5,
       {{P1, P2, {2, 0.5, 0}},
        {P1, {2, 0.5, 0}, {2, 1.5, 0}},
        {P2, {2, 1.5, 0}, {2, 0.5, 0}},
        {P1, {2, 1.5, 0}, P3},
        {P2, P3, {2, 1.5, 0}}}},
  };
  TVECSGRunLock run;
  for (const SplitRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TVECSGObject3D solid;
    TVECSGVertex* corners[3];
    const TGLVectord3 positions[3] = {P1, P2, P3};
    // These are the first three vertices of a fresh solid, so any vertex with Index 3 or more was
    // made by the split.
    for (int k = 0; k < 3; ++k) corners[k] = solid.AddVertex(positions[k], {0, 0, 1}, {}, kMaterialA, kUnknown);
    // The one face is face 0, the index SplitFace receives.
    ASSERT_NE(solid.AddFace(corners[0], corners[1], corners[2]), nullptr);
    TVECSGSegment s1;
    s1.Ends = 2;
    s1.StartType = row.StartType;
    s1.MiddleType = row.MiddleType;
    s1.EndType = row.EndType;
    s1.StartVertex = corners[row.StartCorner];
    s1.EndVertex = corners[row.EndCorner];
    s1.StartPos = row.StartPos;
    s1.EndPos = row.EndPos;
    s1.StartDist = row.StartDist;
    s1.EndDist = row.EndDist;
    // s2 starts as s1. Clipped rows then replace only s2's end positions and distances.
    TVECSGSegment s2 = s1;
    if (row.Clip) {
      s2.StartPos = row.ClipStartPos;
      s2.EndPos = row.ClipEndPos;
      s2.StartDist = row.ClipStartDist;
      s2.EndDist = row.ClipEndDist;
    }
    solid.SplitFace(0, s1, s2);
    // The original face is replaced, so the face count is exactly the expected pieces.
    ASSERT_EQ(solid.Faces.size(), row.Expected.size());
    for (std::size_t f = 0; f < row.Expected.size(); ++f) {
      const TVECSGVertex* got[3] = {solid.Faces[f]->P1, solid.Faces[f]->P2, solid.Faces[f]->P3};
      const TGLVectord3 want[3] = {row.Expected[f].A, row.Expected[f].B, row.Expected[f].C};
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(got[k]->Position[c], want[k][c], 1e-12) << "face " << f << " corner " << k;
    }
    // New vertices lie on the boundary; their normal comes from the corners.
    for (const TVECSGVertex* v : solid.Vertices)
      if (v->Index >= 3) {
        EXPECT_EQ(v->Status, kBoundary);
        EXPECT_NEAR(v->Normal.z, 1.0, 1e-12);
      }
  }
  ClearCSGTrash();
}

// ---- failures and the trash

TEST(CSGModeller, InvalidFacesAndTrianglesRaiseAndTheTrashIsFreed) {
  {
    // The inner block's run lock is released before the modeller run below takes its own.
    TVECSGRunLock run;
    TVECSGObject3D solid;
    TVECSGVertex* a = solid.AddVertex({0, 0, 0}, {0, 0, 1}, {}, kMaterialA, csg::kUnknown);
    TVECSGVertex* b = solid.AddVertex({1, 0, 0}, {0, 0, 1}, {}, kMaterialA, csg::kUnknown);
    TVECSGVertex* c = solid.AddVertex({2, 0, 0}, {0, 0, 1}, {}, kMaterialA, csg::kUnknown);
    // The three corners are collinear, so AddFace rejects them with null instead of throwing.
    EXPECT_EQ(solid.AddFace(a, b, c), nullptr);  // adding checks first
    try {
      // Constructing a face directly from the same corners throws instead.
      TVECSGFace face(a, b, c);
      ADD_FAILURE() << "no exception";
    } catch (const ECSGException& e) {
      EXPECT_STREQ(e.what(), "Invalid face detected");
    }
    // The vertices made above stay in the trash until an explicit clear.
    EXPECT_GT(CSGTrashCount(), 0u);
    ClearCSGTrash();
    EXPECT_EQ(CSGTrashCount(), 0u);
  }

  // An operand with a triangle that is not a number.
  auto a = Box({0, 0, 0}, {1, 1, 1});
  auto b = Box({0.5f, 0.5f, 0.5f}, {2, 2, 2});
  const float nan = std::nanf("");
  // Corrupts B's first final vertex. RunCSG catches nothing, so the error reaches this try.
  b->Vertice.Final().GetItem(0)->Position = {nan, nan, nan};
  TVELObject target(nullptr);
  try {
    RunCSG(Op::Union, *a, *b, target);
    ADD_FAILURE() << "no exception";
  } catch (const ECSGException& e) {
    EXPECT_STREQ(e.what(), "Invalid triangle detected");
  }
  // On this failure path the trash is found empty without any clear by the test.
  EXPECT_EQ(CSGTrashCount(), 0u);
  // A failed run adds no group to the target.
  EXPECT_EQ(target.Count(), 0);
}

TEST(CSGModeller, CSGObjectsAreMadeInsideARunOnly) {
  TVECSGObject3D solid;
  // No TVECSGRunLock is in scope, so making a vertex throws.
  EXPECT_THROW(solid.AddVertex({0, 0, 0}, {0, 0, 1}, {}, nullptr, csg::kUnknown), EVEException);
}

// ---- the process-wide generator and threads

std::vector<ResultTri> SeededDifference(std::uint32_t seed) {
  // Seeds the process-wide generator before building and running.
  VESetRandSeed(seed);
  auto a = Box({0, 0, 0}, {1, 1, 1});
  // B tunnels through A along z over x 0.5..1 and y 0.25..0.75. It removes 0.5 * 0.5 * 1 = 0.25,
  // leaving 0.75.
  auto b = Box({0.5f, 0.25f, -0.5f}, {1.5f, 0.75f, 1.5f});
  TVELObject target(nullptr);
  RunCSG(Op::Difference, *a, *b, target);
  return ResultTriangles(target);
}

// Compares exact floats in list order, so a reordered but equal surface counts as different.
bool SameTriangles(const std::vector<ResultTri>& x, const std::vector<ResultTri>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (x[i][k].x != y[i][k].x || x[i][k].y != y[i][k].y || x[i][k].z != y[i][k].z) return false;
  return true;
}

TEST(CSGModeller, ASeededRunRepeatsExactly) {
  const auto first = SeededDifference(77);
  const auto second = SeededDifference(77);
  EXPECT_TRUE(SameTriangles(first, second));
  EXPECT_NEAR(SignedVolume(first), 0.75, 1e-4);

  // A ray that grazes a face is tilted by the process-wide generator: the
  // outcome follows the seed, and the seed has moved.
  const auto classify = [](std::uint32_t seed) {
    VESetRandSeed(seed);
    TVECSGRunLock run;
    TVECSGObject3D s, o;
    TVECSGVertex* a = s.AddVertex({0, 0, 0}, {0, 0, 1}, {}, kMaterialA, csg::kUnknown);
    TVECSGVertex* b = s.AddVertex({3, 0, 0}, {0, 0, 1}, {}, kMaterialA, csg::kUnknown);
    TVECSGVertex* c = s.AddVertex({0, 3, 0}, {0, 0, 1}, {}, kMaterialA, csg::kUnknown);
    s.AddFace(a, b, c);  // centroid (1, 1, 0), ray along +z
    TVECSGVertex* d = o.AddVertex({1, -5, -5}, {1, 0, 0}, {}, kMaterialA, csg::kUnknown);
    TVECSGVertex* e = o.AddVertex({1, 5, -5}, {1, 0, 0}, {}, kMaterialA, csg::kUnknown);
    TVECSGVertex* f = o.AddVertex({1, 0, 5}, {1, 0, 0}, {}, kMaterialA, csg::kUnknown);
    o.AddFace(d, e, f);  // the plane x = 1 holds the ray
    // The ray from the centroid along +z lies in o's plane x = 1, so classification draws from the
    // generator to tilt it.
    s.ClassifyFaces(o);
    const std::uint8_t status = s.Faces[0]->Status;
    ClearCSGTrash();
    return status;
  };
  const std::uint8_t status = classify(5);
  // A changed seed shows the graze consumed random draws.
  EXPECT_NE(VERandSeed(), 5u);
  EXPECT_TRUE(status == csg::kSame || status == csg::kOpposite);
  // Reseeding with 5 reproduces the first status three times.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(classify(5), status);
}

TEST(CSGThreads, TwoRunsAtOnceGiveTheResultsOfOneAfterTheOther) {
  // Each job builds its boxes three times, and out keeps only the last round's triangles.
  const auto job = [](Op op, float shift, std::vector<ResultTri>& out) {
    for (int round = 0; round < 3; ++round) {
      auto a = Box({0, 0, 0}, {1, 1, 1});
      auto b = Box({shift, 0.21f, 0.13f}, {shift + 1, 0.83f, 1.71f});
      TVELObject target(nullptr);
      RunCSG(op, *a, *b, target);
      out = ResultTriangles(target);
    }
  };
  std::vector<ResultTri> union1, difference1, union2, difference2;
  // These runs draw nothing from the shared generator, so their order
  // cannot change what they make.
  VESetRandSeed(9);
  job(Op::Union, 0.37f, union1);
  job(Op::Difference, 0.29f, difference1);
  EXPECT_EQ(VERandSeed(), 9u);
  // Both jobs now run at once on separate threads. They must match the sequential results exactly.
  std::thread t1(job, Op::Union, 0.37f, std::ref(union2));
  std::thread t2(job, Op::Difference, 0.29f, std::ref(difference2));
  t1.join();
  t2.join();
  EXPECT_TRUE(SameTriangles(union1, union2));
  EXPECT_TRUE(SameTriangles(difference1, difference2));
  EXPECT_FALSE(union1.empty());
  // Concurrent runs leave the shared trash empty too.
  EXPECT_EQ(CSGTrashCount(), 0u);
}

}  // namespace
}  // namespace vesk
