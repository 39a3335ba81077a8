// Collision entries moving through a tree built from the small test level,
// with the frame time driven by an injected counter; and the seam table:
// segments, rays and entries aimed at the edges and corners triangles share.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/vbo/VEMaterial.h"
#include "VECollisionTestLevel.h"
#include "VECollisionTestTimer.h"

using namespace vesk;
using namespace vesk::test;

class CollisionEntryTest : public ::testing::Test {
 protected:
  CollisionEntryTest() { tree_.BuildTree(*level_, 1, 3, 12, false); }

  std::unique_ptr<TVELObject> level_ = MakeCollisionTestLevel();
  TVECollisionTree tree_;
  TFixedFrameTimer frame_{0.1};
};

namespace {

bool Finite(const TGLVectorf3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Always reports a hit and keeps its move, counting its passes.
class TStubbornEntry : public TVECollisionPoint {
 public:
  bool Sweep(TGLVectorf3&, TVEMaterial*&, TVELObject*&) override {
    ++Sweeps;
    return true;
  }
  int Sweeps = 0;
};

}  // namespace

TEST_F(CollisionEntryTest, FrameMovement) {
  struct Case {
    const char* name;
    double delta;
    TGLVectorf3 position, velocity, gravity;
    float loose, friction;
    TGLVectorf3 expected;
  };
  const Case cases[] = {
      // Far from every leaf: only the velocity and gravity move it.
      {"long frame taken as 0.1 s", 0.5, {20, 20, 20}, {1, 0, 0}, {}, 0, 0, {20.1f, 20, 20}},
      {"point falls by the gravity step", 0.1, {20, 20, 20}, {}, {0, -10, 0}, 0, 0, {20, 19, 20}},
      {"point bounces with the remaining length", 0.1, {3, 1, 2}, {0, -30, 0}, {}, 0, 0, {3, 2, 2}},
      {"point loses all at the hit", 0.1, {3, 1, 2}, {0, -30, 0}, {}, 1, 0, {3, 0, 2}},
      {"friction beyond the move stops it", 0.1, {20, 20, 20}, {10, 0, 0}, {}, 0, 100, {20, 20, 20}},
      {"a zero frame moves nothing", 0.0, {20, 20, 20}, {10, 0, 0}, {}, 0, 0, {20, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFixedFrameTimer timer(c.delta);
    TVECollisionPoint point;
    point.Position = c.position;
    point.Velocity = c.velocity;
    point.GravityStep = c.gravity;
    point.CollPowerLoose = c.loose;
    point.SpeedPowerLoose = c.friction;
    int moves = 0;
    point.OnMove = [&](TVECollisionEntry* sender, float x, float y, float z) {
      EXPECT_EQ(sender, &point);
      EXPECT_TRUE(Vec3Equal({x, y, z}, point.Position));
      ++moves;
    };
    point.Process(tree_, *timer);
    EXPECT_TRUE(Vec3SameValue(point.Position, c.expected, 1e-4)) << point.Position.x << " " << point.Position.y;
    EXPECT_TRUE(Finite(point.Velocity));
    EXPECT_EQ(moves, Vec3Equal(c.expected, c.position) ? 0 : 1);
  }
}

TEST_F(CollisionEntryTest, FrictionStopsTheMoveExactlyAndAZeroFrameKeepsTheVelocity) {
  TVECollisionPoint point;
  point.Position = {20, 20, 20};
  point.Velocity = {10, 0, 0};
  point.SpeedPowerLoose = 100;
  point.Process(tree_, *frame_);
  EXPECT_TRUE(Vec3Equal(point.Velocity, {0, 0, 0}));
  point.SpeedPowerLoose = 0;
  point.Velocity = {3, 0, 0};
  TFixedFrameTimer zero(0);
  point.Process(tree_, *zero);
  EXPECT_TRUE(Vec3Equal(point.Velocity, {3, 0, 0}));
}

TEST_F(CollisionEntryTest, SpheresFallOnlyWhereNothingIsNear) {
  TVECollisionSphere falling, resting;
  falling.Radius = resting.Radius = 0.5f;
  falling.Position = {20, 20, 20};
  resting.Position = {3, 0.5f, 3};
  for (TVECollisionSphere* s : {&falling, &resting}) {
    s->GravityStep = {0, -10, 0};
    s->Process(tree_, *frame_);
  }
  EXPECT_TRUE(Vec3SameValue(falling.Position, {20, 19, 20}, 1e-5));
  EXPECT_TRUE(Vec3Equal(resting.Position, {3, 0.5f, 3}));
  EXPECT_TRUE(Vec3Equal(resting.Velocity, {0, 0, 0}));
}

TEST_F(CollisionEntryTest, SphereStopsAtItsRadiusFromFaceEdgeAndCorner) {
  // The box spans (-1, 1, -1) to (1, 3, 1).
  struct Case {
    const char* name;
    TGLVectorf3 start, velocity, contact;
  };
  const Case cases[] = {
      {"face", {0, 2, -3}, {0, 0, 20}, {0, 2, -1}},
      {"edge", {2, 2, -2}, {-15, 0, 15}, {1, 2, -1}},
      {"corner", {2, 4, -2}, {-15, -15, 15}, {1, 3, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionSphere sphere;
    sphere.Radius = 0.5f;
    sphere.CollPowerLoose = 1;
    sphere.Position = c.start;
    sphere.Velocity = c.velocity;
    bool told = false;
    sphere.OnCollision = [&](TVECollisionEntry* sender) { told = sender == &sphere; };
    EXPECT_TRUE(sphere.Process(tree_, *frame_));
    EXPECT_TRUE(told);
    EXPECT_NEAR(Vec3Distance(sphere.Position, c.contact), 0.5f, 1e-4);
    // It stopped on its way, short of the contact.
    EXPECT_LT(Vec3Distance(sphere.Position, c.start), Vec3Distance(c.contact, c.start));
  }
}

// A handler may free the entry that raised it (a script frees its Sender):
// Process touches the entry no more and still answers the hit.
TEST_F(CollisionEntryTest, HandlerThatFreesItsEntryEndsTheStep) {
  const struct {
    const char* name;
    bool onMove;  // else OnCollision
    bool hits;
  } cases[] = {{"OnCollision", false, true}, {"OnMove after a hit", true, true}, {"OnMove in the open", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* sphere = new TVECollisionSphere;
    sphere->Radius = 0.5f;
    sphere->SpeedPowerLoose = 0.5f;
    sphere->Position = c.hits ? TGLVectorf3{0, 2, -3} : TGLVectorf3{20, 20, 20};
    sphere->Velocity = c.hits ? TGLVectorf3{0, 0, 20} : TGLVectorf3{1, 0, 0};
    int calls = 0;
    const auto free = [&calls](TVECollisionEntry* sender) {
      ++calls;
      delete sender;
    };
    if (c.onMove)
      sphere->OnMove = [free](TVECollisionEntry* sender, float, float, float) { free(sender); };
    else
      sphere->OnCollision = free;
    EXPECT_EQ(sphere->Process(tree_, *frame_), c.hits);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(CollisionEntryTest, BoxesSlideStopOrEndWithAZeroMove) {
  struct Case {
    const char* name;
    bool reflection;
    TGLVectorf3 start, velocity, expected;
  };
  const Case cases[] = {
      // Into the box's -z face at an angle: the move keeps only its x part.
      {"slides along a wall", true, {0.3f, 2, -2}, {8, 0, 8}, {1.1f, 2, -2}},
      {"stops dead without reflection", false, {0.3f, 2, -2}, {8, 0, 8}, {0.3f, 2, -2}},
      // Onto the floor: still hitting in the third pass, it goes as far as
      // it first touches; resting there, that is nowhere.
      {"onto the floor", true, {3, 0.8f, 3}, {0, -10, 0}, {3, 0.5f, 3}},
      {"still hitting after three passes", true, {3, 0.5f, 3}, {0, -10, 0}, {3, 0.5f, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionAABB box;
    box.Size = {0.5f, 0.5f, 0.5f};
    box.UseReflection = c.reflection;
    box.Position = c.start;
    box.Velocity = c.velocity;
    EXPECT_TRUE(box.Process(tree_, *frame_));
    EXPECT_TRUE(Vec3SameValue(box.Position, c.expected, 1e-4)) << box.Position.x << " " << box.Position.z;
  }
  for (const float y : {0.8f, 0.5f}) {
    TVECollisionAABB box;
    box.Size = {0.5f, 0.5f, 0.5f};
    box.Position = {3, y, 3};
    TGLVectorf3 move{0, -1, 0};
    TVEMaterial* material = nullptr;
    TVELObject* object = nullptr;
    box.CollectNodes(tree_, Vec3Add(box.Position, move));
    EXPECT_TRUE(box.Sweep(move, material, object));
    EXPECT_TRUE(Vec3SameValue(move, {0, 0.5f - y, 0}, 1e-4)) << move.y;
    EXPECT_EQ(object, level_->FindItem("floor"));
  }
}

TEST_F(CollisionEntryTest, ProcessStopsAfterSixPasses) {
  TStubbornEntry entry;
  entry.Position = {3, 1, 3};
  entry.Velocity = {0, -5, 0};
  EXPECT_TRUE(entry.Process(tree_, *frame_));
  EXPECT_EQ(entry.Sweeps, 6);
}

TEST_F(CollisionEntryTest, MaxPossibleVelocityShortensTheMove) {
  TVECollisionPoint point;
  point.Position = {3, 1, 2};
  TGLVectorf3 velocity{0, -3, 0};
  TVEMaterial* material = reinterpret_cast<TVEMaterial*>(&point);
  TVELObject* object = nullptr;
  point.CollPowerLoose = 1;
  EXPECT_TRUE(point.MaxPossibleVelocity(tree_, velocity, material, object));
  EXPECT_EQ(material, nullptr);
  EXPECT_EQ(object, level_->FindItem("floor"));
  EXPECT_TRUE(Vec3SameValue(velocity, {0, -1, 0}, 1e-5));
  TGLVectorf3 away{0, 0, 1};
  point.Position = {20, 20, 20};
  EXPECT_FALSE(point.MaxPossibleVelocity(tree_, away));
  EXPECT_TRUE(Vec3Equal(away, {0, 0, 1}));
}

// A material given to a level object after the tree was built is the one
// that line queries skip and report and that the point and box sweeps report.
TEST_F(CollisionEntryTest, TheObjectsMaterialIsWhatQueriesIgnoreAndSweepsReport) {
  TVEMaterial stone;
  TVELObject& floor = *level_->FindItem("floor");
  floor.SetMaterial(&stone, true);
  TVEList ignoreStone;
  ignoreStone.Add(&stone);

  TVECollisionInfo info;
  ASSERT_TRUE(tree_.LineIntersection(TVECollisionQuery{{3, 3, 2}, {3, -3, 2}}, info));
  EXPECT_EQ(info.IntersectObj, &floor);
  EXPECT_EQ(info.IntersectMat, &stone);
  EXPECT_FALSE(tree_.LineIntersection(TVECollisionQuery{{3, 3, 2}, {3, -3, 2}, false, &ignoreStone}, info));

  TVECollisionPoint point;
  point.Position = {3, 0.5f, 2};
  TVECollisionAABB box;
  box.Size = {0.5f, 0.5f, 0.5f};
  box.Position = {3, 0.8f, 2};
  for (TVECollisionEntry* entry : {static_cast<TVECollisionEntry*>(&point), static_cast<TVECollisionEntry*>(&box)}) {
    SCOPED_TRACE(entry == &point ? "point" : "box");
    TGLVectorf3 move{0, -1, 0};  // the box tests where the move ends
    TVEMaterial* material = nullptr;
    TVELObject* object = nullptr;
    entry->CollectNodes(tree_, Vec3Add(entry->Position, move));
    EXPECT_TRUE(entry->Sweep(move, material, object));
    EXPECT_EQ(object, &floor);
    EXPECT_EQ(material, &stone);
  }

  // Taken off again, the floor is hit whatever the list names.
  floor.SetMaterial(nullptr, true);
  ASSERT_TRUE(tree_.LineIntersection(TVECollisionQuery{{3, 3, 2}, {3, -3, 2}, false, &ignoreStone}, info));
  EXPECT_EQ(info.IntersectMat, nullptr);
}

TEST(CollisionEntryShapes, Overlaps) {
  TVECollisionSphere a, b;
  a.Radius = b.Radius = 1;
  b.Position = {2, 0, 0};
  TVECollisionPoint p, q;
  TVECollisionAABB box;
  box.Size = {5, 5, 5};
  EXPECT_TRUE(a.Overlaps(b));
  b.Position = {2.01f, 0, 0};
  EXPECT_FALSE(a.Overlaps(b));
  p.Position = {0.5f, 0, 0};
  EXPECT_TRUE(p.Overlaps(a));
  EXPECT_TRUE(a.Overlaps(p));
  EXPECT_TRUE(p.Overlaps(q) == false);
  q.Position = p.Position;
  EXPECT_TRUE(p.Overlaps(q));
  EXPECT_FALSE(p.Overlaps(box));
  EXPECT_FALSE(box.Overlaps(p));
  EXPECT_FALSE(box.Overlaps(a));
}

TEST(CollisionEntryShapes, DestroyingTellsOnDestroyAndFreesTheBinding) {
  TVECollisionEntry* seen = nullptr;
  TVELObject owner(nullptr);
  auto* entry = new TVECollisionSphere;
  owner.SetCollisionEntry(entry);
  entry->OnDestroy = [&](TVECollisionEntry* sender) { seen = sender; };
  delete entry;
  EXPECT_EQ(seen, entry);
  EXPECT_EQ(owner.CollisionEntry(), nullptr);
}

TEST(CollisionBoxGeometry, CornerOrderAndOutwardPlanes) {
  const TVEBoxCorners k = TVECollisionAABB::BoxCorners({0, 0, 0}, {1, 2, 3});
  const TGLVectorf3 expected[8] = {{-1, -2, -3}, {-1, -2, 3}, {-1, 2, -3}, {-1, 2, 3},
                                   {1, -2, -3},  {1, -2, 3},  {1, 2, -3},  {1, 2, 3}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Vec3Equal(k[i], expected[i])) << i;
  const TVEBoxPlanes planes = TVECollisionAABB::BoxPlanes(k);
  const TGLVectorf4 outward[6] = {{-1, 0, 0, -1}, {1, 0, 0, -1}, {0, 1, 0, -2},
                                  {0, -1, 0, -2}, {0, 0, -1, -3}, {0, 0, 1, -3}};
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(planes[i][c], outward[i][c], 1e-6) << i << "," << c;
  // Rotated corners flip y: corner 0 lies at +y.
  const TVEBoxCorners r = TVECollisionAABB::RotatedBoxCorners({10, 0, 0}, {1, 2, 3}, {0, 0, 0});
  EXPECT_TRUE(Vec3Equal(r[0], {9, 2, -3}));
  EXPECT_TRUE(Vec3SameValue(TVECollisionAABB::RotatedBoxCorners({0, 0, 0}, {1, 1, 1}, {0, 180, 0})[0],
                            {1, 1, 1}, 1e-5));
}

TEST(CollisionBoxGeometry, OrientedBoxesSeparatedOnlyByAnEdgeAxisDoNotOverlap) {
  // B: the unit cube turned 45 degrees about y, then about z (axes as rows).
  const std::array<TGLVectorf3, 3> a{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const float h = 0.70710678f;
  const std::array<TGLVectorf3, 3> b{{{0.5f, 0.5f, -h}, {-h, h, 0}, {0.5f, 0.5f, h}}};
  const TGLVectorf3 one{1, 1, 1};
  EXPECT_FALSE(TVECollisionAABB::BoxesOverlap({0, 0, 0}, {0, 1.8f, 2.4f}, a, b, one, one));
  EXPECT_TRUE(TVECollisionAABB::BoxesOverlap({0, 0, 0}, {0, 1.5f, 2.0f}, a, b, one, one));
  EXPECT_FALSE(TVECollisionAABB::BoxesOverlap({0, 0, 0}, {0, 0, 3.5f}, a, a, one, one));
}

TEST(CollisionBoxGeometry, TrianglesInBoxListATriangleOncePerLeaf) {
  TVELObject root(nullptr);
  // Straddles x = 0: the leaves (-, +, +) and (+, +, +) both hold it.
  TVELObject& t = AddObject(root, "t");
  AddTriangle(t, {-1, 1, 1.5f}, {1, 1, 1.5f}, {0, 2, 1.5f});
  root.Apply(false, true);
  TVECollisionTree tree;
  tree.BuildTree(root, 1, 1, 100, false);
  ASSERT_EQ(tree.Root().Children.size(), 2u);
  TVECollisionAABB box;
  box.Position = {0, 1.5f, 1.5f};
  box.Size = {1.2f, 1.2f, 1.2f};
  TVEList found;
  box.TrianglesInBox(tree, found);
  ASSERT_EQ(found.Count(), 6);
  const auto& v = t.Vertice.Final().Vertices();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(found[i], v[static_cast<std::size_t>(i % 3)]);
  EXPECT_TRUE(box.PointInBox({1.2f, 0.3f, 2.7f}));
  EXPECT_FALSE(box.PointInBox({1.21f, 0.3f, 2.7f}));
  TGLVectorf3 pr, qr;
  EXPECT_TRUE(box.ClipEdgesToBox({-5, 1.5f, 1.5f}, {0, -5, 1.5f}, {0, 1.5f, 1.5f}, pr, qr));
  EXPECT_TRUE(Vec3SameValue(pr, {-1.2f, 1.5f, 1.5f}, 1e-5));
  EXPECT_TRUE(Vec3SameValue(qr, {0, 0.3f, 1.5f}, 1e-5));
}

// ---- seams

namespace {

// A floor of triangles over shared corners, as a level has them.
struct TSeamFloor {
  const char* Name;
  std::vector<TGLVectorf3> Corners;
  std::vector<std::array<int, 3>> Triangles;

  std::array<TGLVectorf3, 3> Triangle(std::size_t t) const {
    return {Corners[std::size_t(Triangles[t][0])], Corners[std::size_t(Triangles[t][1])],
            Corners[std::size_t(Triangles[t][2])]};
  }

  // Every corner inside the floor and the midpoint of every shared edge.
  std::vector<TGLVectorf3> Seams() const {
    std::map<std::pair<int, int>, int> edges;
    for (const auto& t : Triangles)
      for (int e = 0; e < 3; ++e) ++edges[std::minmax(t[std::size_t(e)], t[std::size_t((e + 1) % 3)])];
    std::set<int> rim;
    std::vector<TGLVectorf3> out;
    for (const auto& [edge, count] : edges) {
      if (count == 1) {
        rim.insert(edge.first);
        rim.insert(edge.second);
      } else {
        out.push_back(Vec3Scale(Vec3Add(Corners[std::size_t(edge.first)], Corners[std::size_t(edge.second)]), 0.5));
      }
    }
    for (std::size_t i = 0; i < Corners.size(); ++i)
      if (!rim.count(int(i))) out.push_back(Corners[i]);
    return out;
  }
};

// The floor of two triangles (a, b, c), (a, c, d) that segments fell
// through on its diagonal.
TSeamFloor TwoTriangleFloor() {
  return {"two triangles",
          {{-7.3f, 0.21f, -6.9f}, {-7.3f, 1.37f, 8.1f}, {8.7f, 0.53f, 8.1f}, {8.7f, -0.61f, -6.9f}},
          {{0, 1, 2}, {0, 2, 3}}};
}

// A grid of 5 x 4 cells over uneven heights, each cell split the same way.
TSeamFloor TiltedGrid() {
  TSeamFloor f{"tilted grid", {}, {}};
  constexpr int kColumns = 5, kRows = 4;
  for (int i = 0; i <= kColumns; ++i)
    for (int j = 0; j <= kRows; ++j) {
      const float x = -7.3f + 3.17f * float(i), z = -6.9f + 3.71f * float(j);
      f.Corners.push_back({x, 0.21f + 0.0727f * x - 0.0431f * z + 0.137f * float((i * 7 + j * 3) % 5), z});
    }
  const auto at = [](int i, int j) { return i * (kRows + 1) + j; };
  for (int i = 0; i < kColumns; ++i)
    for (int j = 0; j < kRows; ++j) {
      f.Triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      f.Triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  return f;
}

}  // namespace

// Segments, rays and falling entries aimed exactly at the corners and edges
// that triangles share: each form finds the floor there, and the segment
// crosses one of the triangles around the point, not none nor two.
TEST(CollisionSeams, NothingFallsThroughASharedEdgeOrCorner) {
  const TGLVectorf3 directions[] = {{0, -1, 0}, {0.31f, -1, 0.17f}, {-0.43f, -0.9f, 0.23f}};
  for (const TSeamFloor& floor : {TwoTriangleFloor(), TiltedGrid()}) {
    SCOPED_TRACE(floor.Name);
    TVELObject root(nullptr);
    TVELObject& object = AddObject(root, "floor");
    for (std::size_t t = 0; t < floor.Triangles.size(); ++t) {
      const auto p = floor.Triangle(t);
      AddTriangle(object, p[0], p[1], p[2]);
    }
    root.Apply(false, true);
    TVECollisionTree tree;
    tree.BuildTree(root, 1, 5, 6, false);  // seams across leaf borders too

    std::vector<TGLVectorf3> points = floor.Seams();
    // The segment of the report, on the two triangles' diagonal.
    // The segment and the falling point of the report, on the two triangles'
    // diagonal.
    if (floor.Triangles.size() == 2) {
      points.push_back({-6.35591221f, 0.228881776f, -6.01491737f});
      points.push_back({-5.89366627f, 0.23812664f, -5.58156204f});
    }
    int checked = 0;
    for (const TGLVectorf3& p : points)
      for (const TGLVectorf3& d : directions) {
        SCOPED_TRACE(testing::Message() << "at (" << p.x << ", " << p.y << ", " << p.z << ") along (" << d.x << ", "
                                        << d.y << ", " << d.z << ")");
        const TGLVectorf3 start = Vec3Sub(p, Vec3Scale(d, 1.3)), end = Vec3Add(p, Vec3Scale(d, 1.3));
        int crossed = 0;
        for (std::size_t t = 0; t < floor.Triangles.size(); ++t) {
          const auto tri = floor.Triangle(t);
          crossed += SegmentPolygonIntersect(tri, start, end);
        }
        EXPECT_EQ(crossed, 1);

        bool hit = false;
        EXPECT_LT(Vec3Distance(tree.LineIntersection(start, end, &hit), p), 1e-3f);
        EXPECT_TRUE(hit);
        TVECollisionInfo info;
        EXPECT_TRUE(tree.LineIntersection(start, end, info));
        EXPECT_TRUE(tree.LineIntersection(TVECollisionQuery{start, end}, info));
        EXPECT_LT(Vec3Distance(info.IntersectPoint, p), 1e-3f);
        hit = false;
        EXPECT_LT(Vec3Distance(tree.ShootRay(start, d, &hit), p), 1e-3f);
        EXPECT_TRUE(hit);
        TGLVectorf3 at, normal;
        EXPECT_TRUE(tree.MoveIntersection(start, end, at, normal));

        // A point entry dropped onto the seam stops on it.
        TFixedFrameTimer frame(0.1);
        TVECollisionPoint point;
        point.Position = start;
        point.Velocity = Vec3Scale(Vec3Sub(end, start), 10);
        point.CollPowerLoose = 1;
        point.Process(tree, *frame);
        EXPECT_LT(Vec3Distance(point.Position, p), 1e-3f);
        // So does a sphere, above the point.
        TVECollisionSphere sphere;
        sphere.Radius = 0.25f;
        sphere.Position = start;
        sphere.Velocity = point.Velocity;
        sphere.CollPowerLoose = 1;
        sphere.Process(tree, *frame);
        EXPECT_GT(sphere.Position.y, p.y + 0.1f);
        ++checked;
      }
    // The diagonal and the two points, or 12 inner corners and 51 shared edges.
    EXPECT_EQ(checked, 3 * (floor.Triangles.size() == 2 ? 3 : 63));
  }
}
