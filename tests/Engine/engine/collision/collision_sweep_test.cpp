// Entries and queries over generated terrains, against what a closed floor
// must do: nothing that moves falls through it, however fast or wherever it
// meets the leaves' borders, and a thick ray hits what the thin ray hits.
// Every set is generated from fixed seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/scene/VELObject.h"
#include "VECollisionTestLevel.h"
#include "VECollisionTestTimer.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Fixed-seed numbers in [0, 1).
class TSequence {
 public:
  explicit TSequence(std::uint64_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return double(state_ >> 11) / double(1ull << 53);
  }
  float Between(double lo, double hi) { return float(lo + (hi - lo) * Next()); }

 private:
  std::uint64_t state_;
};

// A height field of Columns x Rows square cells, each split along the
// diagonal from its (x0, z0) corner into two triangles facing up.
struct TTerrain {
  float X0, Z0, Cell;
  int Columns, Rows;
  std::vector<float> Heights;  // (Columns + 1) x (Rows + 1)

  template <class Height>
  TTerrain(float x0, float z0, float cell, int columns, int rows, const Height& height)
      : X0(x0), Z0(z0), Cell(cell), Columns(columns), Rows(rows) {
    for (int i = 0; i <= Columns; ++i)
      for (int j = 0; j <= Rows; ++j) Heights.push_back(height(i, j, X(i), Z(j)));
  }
  float X(int i) const { return X0 + Cell * float(i); }
  float Z(int j) const { return Z0 + Cell * float(j); }
  float XMax() const { return X(Columns); }
  float ZMax() const { return Z(Rows); }
  TGLVectorf3 Corner(int i, int j) const { return {X(i), Heights[std::size_t(i * (Rows + 1) + j)], Z(j)}; }

  // The height of the triangle under (x, z).
  double Under(float x, float z) const {
    const int i = std::clamp(int(std::floor((x - X0) / Cell)), 0, Columns - 1);
    const int j = std::clamp(int(std::floor((z - Z0) / Cell)), 0, Rows - 1);
    const double u = (double(x) - X(i)) / Cell, v = (double(z) - Z(j)) / Cell;
    const double a = Corner(i, j).y, b = Corner(i, j + 1).y, c = Corner(i + 1, j + 1).y, d = Corner(i + 1, j).y;
    return v >= u ? a + (c - b) * u + (b - a) * v : a + (d - a) * u + (c - d) * v;
  }

  std::unique_ptr<TVELObject> Level() const {
    auto root = std::make_unique<TVELObject>(nullptr);
    TVELObject& terrain = AddObject(*root, "terrain");
    for (int i = 0; i < Columns; ++i)
      for (int j = 0; j < Rows; ++j) {
        AddTriangle(terrain, Corner(i, j), Corner(i, j + 1), Corner(i + 1, j + 1));
        AddTriangle(terrain, Corner(i, j), Corner(i + 1, j + 1), Corner(i + 1, j));
      }
    root->Apply(false, true);
    return root;
  }
};

// Uneven ground away from whole coordinates, so leaf borders and corners
// round as they would in a level.
TTerrain UnevenGround(int cells, float cell, float x0, float z0) {
  return TTerrain(x0, z0, cell, cells, cells, [](int i, int j, float x, float z) {
    return 0.21f + 0.0127f * x - 0.0091f * z + 0.137f * float((i * 7 + j * 3) % 5);
  });
}

// A floor of 32 x 32 unit cells lying between 0.3 and 0.55: within one
// layer of leaves, away from the split plane y = 0.
TTerrain ThinFloor() {
  return TTerrain(-16, -16, 1, 32, 32, [](int i, int j, float, float) {
    return 0.3f + 0.05f * float((i * 5 + j * 3) % 6);
  });
}

struct TWorld {
  explicit TWorld(TTerrain terrain, int maxVertice) : Terrain(std::move(terrain)), Level(Terrain.Level()) {
    Tree.BuildTree(*Level, 0, 12, maxVertice, false);
  }
  TTerrain Terrain;
  std::unique_ptr<TVELObject> Level;
  TVECollisionTree Tree;
};

}  // namespace

// Points that lose their whole move at a hit used to end exactly on the
// plane, and the next frame's segment, starting there, crossed nothing: they
// sank through the floor the frame after they landed.
TEST(CollisionSweeps, PointsStayOnTheFloorFrameAfterFrame) {
  const TWorld world(UnevenGround(24, 3.17f, -38.3f, -41.9f), 48);
  const TTerrain& t = world.Terrain;
  const struct {
    float loose;
    int points;
    float sideways;
  } cases[] = {{1, 400, 2}, {0.5f, 100, 1}, {0, 100, 1}};
  TFixedFrameTimer frame(0.1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "CollPowerLoose " << c.loose);
    TSequence random(7 + std::uint64_t(c.loose * 10));
    int below = 0, resting = 0;
    for (int k = 0; k < c.points; ++k) {
      TVECollisionPoint point;
      point.CollPowerLoose = c.loose;
      const float x = random.Between(t.X0 + 3 * t.Cell, t.XMax() - 3 * t.Cell);
      const float z = random.Between(t.Z0 + 3 * t.Cell, t.ZMax() - 3 * t.Cell);
      point.Position = {x, float(t.Under(x, z)) + random.Between(0.2, 3), z};
      point.Velocity = {random.Between(-c.sideways, c.sideways), random.Between(-40, -5),
                        random.Between(-c.sideways, c.sideways)};
      bool sank = false;
      for (int f = 0; f < 40; ++f) {
        point.GravityStep = {0, -9.81f, 0};
        point.Process(world.Tree, *frame);
        const TGLVectorf3& at = point.Position;
        // A bounce off a slope may carry it off the terrain, where it falls.
        if (at.x < t.X0 || at.x > t.XMax() || at.z < t.Z0 || at.z > t.ZMax()) break;
        sank = sank || at.y < t.Under(at.x, at.z) - 1e-4;
      }
      below += sank;
      resting += std::fabs(point.Position.y - t.Under(point.Position.x, point.Position.z)) < 1e-3 &&
                 Vec3Length(point.Velocity) < 1e-3f;
    }
    EXPECT_EQ(below, 0) << "of " << c.points;
    if (c.loose == 1) {
      EXPECT_EQ(resting, c.points);
    }
  }
}

// A sphere moving further than its diameter in a frame: the leaves between
// its start and its end hold the floor it has to meet.
TEST(CollisionSweeps, FastSpheresMeetTheFloorBetweenTheirEnds) {
  const TWorld world(ThinFloor(), 30);
  const TTerrain& t = world.Terrain;
  const struct {
    float radius;
    TGLVectorf3 velocity;
  } cases[] = {{0.5f, {0, -50, 0}}, {0.5f, {7, -50, -4}}, {0.25f, {0, -120, 0}}, {1, {-3, -80, 5}}};
  TFixedFrameTimer frame(0.1);
  TSequence random(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " falling " << -c.velocity.y);
    int through = 0, missed = 0;
    for (int k = 0; k < 50; ++k) {
      TVECollisionSphere sphere;
      sphere.Radius = c.radius;
      sphere.CollPowerLoose = 1;
      const float x = random.Between(-10, 10), z = random.Between(-10, 10);
      // Ends well below the floor: 1.5 units past it along the fall.
      sphere.Position = {x, float(t.Under(x, z)) + 0.1f * -c.velocity.y - 1.5f, z};
      ASSERT_GT(sphere.Position.y, t.Under(x, z) + c.radius);
      sphere.Velocity = c.velocity;
      missed += !sphere.Process(world.Tree, *frame);
      through += sphere.Position.y < t.Under(sphere.Position.x, sphere.Position.z) + 0.5 * c.radius;
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(through, 0);
  }
}

// A box moving 2 and 10 times its size a frame onto a floor of no thickness.
TEST(CollisionSweeps, FastBoxesDoNotPassThroughAThinFloor) {
  const TWorld world(ThinFloor(), 30);
  const TTerrain& t = world.Terrain;
  TFixedFrameTimer frame(0.1);
  TSequence random(13);
  for (const float sizes : {2.0f, 10.0f}) {
    SCOPED_TRACE(testing::Message() << sizes << " sizes a frame");
    int through = 0, missed = 0;
    for (int k = 0; k < 100; ++k) {
      TVECollisionAABB box;
      box.Size = {0.25f, 0.25f, 0.25f};
      const float move = sizes * 0.5f;
      const float x = random.Between(-10, 10), z = random.Between(-10, 10);
      // The box's bottom starts above the floor by less than the move.
      box.Position = {x, float(t.Under(x, z)) + 0.35f + random.Between(0, move - 0.2f), z};
      box.Velocity = {0, -move * 10, 0};
      missed += !box.Process(world.Tree, *frame);
      through += box.Position.y < t.Under(box.Position.x, box.Position.z);
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(through, 0);
  }
}

// Each child cube shares every face with its neighbour exactly: rounding
// centre ± h separately left gaps of a few ULP that the line test rejects on
// both sides, and points falling inside them missed the terrain.
TEST(CollisionSweeps, NeighbouringLeavesShareTheirFacesExactly) {
  // The root's half-size, 1 + 91.7713, takes all 24 bits, and rounding each
  // child's centre ± h on its own opened gaps with a float inside on some
  // splits of x and z (one of few binary digits, such as 82.5, rounds
  // nowhere).
  const TWorld world(UnevenGround(40, 3.9713f, -91.7713f, -79.53f), 24);
  const TTerrain& t = world.Terrain;
  std::set<float> xs, zs;
  int inner = 0;
  const auto walk = [&](const auto& self, const TVECollisionNode& n) -> void {
    if (n.IsLeaf()) {
      for (const float x : {n.Lo().x, n.Hi().x})
        if (x > t.X0 + 1 && x < t.XMax() - 1) xs.insert(x);
      for (const float z : {n.Lo().z, n.Hi().z})
        if (z > t.Z0 + 1 && z < t.ZMax() - 1) zs.insert(z);
      return;
    }
    ++inner;
    // Per axis the lower children end where the upper ones begin, and the
    // outer faces are the parent's.
    for (int k = 0; k < 3; ++k) {
      std::set<float> splits;
      for (const auto& c : n.Children) {
        const bool upper = c->Centre[k] > n.Centre[k];
        EXPECT_EQ(upper ? c->Hi()[k] : c->Lo()[k], upper ? n.Hi()[k] : n.Lo()[k]);
        splits.insert(upper ? c->Lo()[k] : c->Hi()[k]);
      }
      EXPECT_EQ(splits.size(), 1u) << "axis " << k;
    }
    for (const auto& c : n.Children) self(self, *c);
  };
  walk(walk, world.Tree.Root());
  ASSERT_GT(inner, 100);
  ASSERT_GT(xs.size(), 20u);
  ASSERT_GT(zs.size(), 20u);

  // Vertical falls on each leaf border and a few ULP either side of it.
  TSequence random(17);
  int falls = 0, missed = 0;
  const auto fall = [&](float x, float z) {
    TVECollisionPoint point;
    point.CollPowerLoose = 1;
    point.Position = {x, 30, z};
    TGLVectorf3 velocity{0, -60, 0};
    const bool hit = point.MaxPossibleVelocity(world.Tree, velocity);
    missed += !hit || std::fabs(point.Position.y + velocity.y - t.Under(x, z)) > 1e-3;
    ++falls;
  };
  for (const bool alongX : {true, false})
    for (const float border : alongX ? xs : zs)
      for (int step = -2; step <= 2; ++step) {
        float at = border;
        for (int s = 0; s < std::abs(step); ++s) at = std::nextafter(at, step < 0 ? -1e9f : 1e9f);
        const float across = alongX ? random.Between(t.Z0 + 2, t.ZMax() - 2) : random.Between(t.X0 + 2, t.XMax() - 2);
        alongX ? fall(at, across) : fall(across, at);
      }
  EXPECT_EQ(missed, 0) << "of " << falls;
}

// The thick ray tests each triangle with a segment of its own, moved along
// that triangle's normal; across a seam between triangles of different
// normals both moved segments can pass. It must hit what the thin ray hits.
TEST(CollisionSweeps, ThickRaysHitWhatTheThinRayHits) {
  // A valley along the grid line x = 0.47 + 10 cells, and uneven ground.
  const TTerrain valley(-13.23f, -12.71f, 1.37f, 20, 20, [](int i, int, float, float z) {
    return 0.83f * float(std::abs(i - 10)) * 1.37f + 0.031f * z;
  });
  const float valleyX = valley.X(10);
  const TWorld worlds[] = {TWorld(valley, 24), TWorld(UnevenGround(12, 1.93f, -11.7f, -10.3f), 24)};
  const struct {
    const char* name;
    bool first, culling;
  } cases[] = {{"nearest", false, false}, {"first", true, false}, {"culling", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TWorld& world : worlds) {
      const bool isValley = &world == &worlds[0];
      SCOPED_TRACE(isValley ? "valley" : "uneven ground");
      const TTerrain& t = world.Terrain;
      TSequence random(isValley ? 19 : 23);
      int thin = 0, missed = 0;
      for (int k = 0; k < 1000; ++k) {
        // Near the valley's edge, or on a corner or edge of the ground's cells.
        TGLVectorf3 p;
        if (isValley) {
          const float z = random.Between(t.Z0 + 1, t.ZMax() - 1);
          const float x = valleyX + random.Between(-0.01, 0.01);
          p = {x, float(t.Under(x, z)), z};
        } else {
          const int i = 1 + int(random.Next() * (t.Columns - 2)), j = 1 + int(random.Next() * (t.Rows - 2));
          const int edge = int(random.Next() * 4);  // corner, or the midpoint of one of three edges
          const TGLVectorf3 a = t.Corner(i, j);
          const TGLVectorf3 b = edge == 1 ? t.Corner(i + 1, j) : edge == 2 ? t.Corner(i, j + 1) : t.Corner(i + 1, j + 1);
          p = edge == 0 ? a : Vec3Scale(Vec3Add(a, b), 0.5);
        }
        const TGLVectorf3 d = Vec3Normalize({random.Between(-0.6, 0.6), -1, random.Between(-0.6, 0.6)});
        const TGLVectorf3 start = Vec3Sub(p, Vec3Scale(d, random.Between(0.5, 4)));
        const TGLVectorf3 end = Vec3Add(p, Vec3Scale(d, random.Between(0.5, 4)));
        TVECollisionInfo info;
        if (!world.Tree.LineIntersection(TVECollisionQuery{start, end, c.first, nullptr, 0, c.culling}, info)) continue;
        ++thin;
        const TGLVectorf3 thinAt = info.IntersectPoint;
        TVECollisionInfo thick;
        if (!world.Tree.LineIntersection(TVECollisionQuery{start, end, c.first, nullptr, 0.01f, c.culling}, thick)) {
          ++missed;
          continue;
        }
        // Never beyond the thin hit by more than the diameter.
        if (!c.first) {
          EXPECT_LE(Vec3Dot(Vec3Sub(thick.IntersectPoint, thinAt), d), 0.02f);
        }
      }
      EXPECT_GT(thin, 900);
      EXPECT_EQ(missed, 0) << "of " << thin;
    }
  }
}

namespace {

// A square of two triangles, `half` from its centre to each side, turned by
// `degrees` about z; its normal points up.
struct TSlope {
  TSlope(double degrees, const TGLVectorf3& centre, float half = 100) : Centre(centre) {
    const double a = degrees * 3.14159265358979323846 / 180;
    const TGLVectord3 u{std::cos(a), std::sin(a), 0}, w{0, 0, 1};
    for (int k = 0; k < 4; ++k) {
      const double su = (k == 0 || k == 3) ? -half : half, sw = k < 2 ? -half : half;
      Corners[k] = {float(centre.x + su * u.x), float(centre.y + su * u.y), float(centre.z + sw * w.z)};
    }
    Build();
  }
  // The square of four given corners, in the order the one above makes them.
  TSlope(const std::array<TGLVectorf3, 4>& corners, const TGLVectorf3& centre) : Centre(centre) {
    std::copy(corners.begin(), corners.end(), Corners);
    Build();
  }
  void Build() {
    Normal = Vec3dNormalize(Vec3dCross(Vec3dSub(Vec3ToVec3d(Corners[2]), Vec3ToVec3d(Corners[0])),
                                       Vec3dSub(Vec3ToVec3d(Corners[1]), Vec3ToVec3d(Corners[0]))));
    if (Normal.y < 0) Normal = Vec3dScale(Normal, -1);
    Along = Vec3dNormalize(Vec3dSub(Vec3ToVec3d(Corners[1]), Vec3ToVec3d(Corners[0])));
    Level = std::make_unique<TVELObject>(nullptr);
    TVELObject& plane = AddObject(*Level, "slope");
    AddQuad(plane, Corners[0], Corners[3], Corners[2], Corners[1]);
    Level->Apply(false, true);
    Tree.BuildTree(*Level, 0, 12, 48, false);
  }
  // Signed distance above the worse of the two triangles' planes: their
  // corners are rounded to float, so the two are not quite one plane.
  double Above(const TGLVectorf3& p) const {
    double worst = 1e300;
    for (const auto& t : {std::array{0, 3, 2}, std::array{0, 2, 1}}) {
      const TGLVectord3 a = Vec3ToVec3d(Corners[t[0]]);
      TGLVectord3 n = Vec3dNormalize(Vec3dCross(Vec3dSub(Vec3ToVec3d(Corners[t[1]]), a),
                                                Vec3dSub(Vec3ToVec3d(Corners[t[2]]), a)));
      if (n.y < 0) n = Vec3dScale(n, -1);
      worst = std::min(worst, Vec3dDot(n, Vec3dSub(Vec3ToVec3d(p), a)));
    }
    return worst;
  }
  // The point at (u, w) on the slope, `height` above it.
  TGLVectorf3 At(double u, double w, double height) const {
    const TGLVectord3 p = Vec3dAdd(Vec3dAdd(Vec3ToVec3d(Centre), Vec3dScale(Along, u)),
                                   Vec3dAdd(TGLVectord3{0, 0, w}, Vec3dScale(Normal, height)));
    return Vec3dToVec3(p);
  }

  TGLVectorf3 Centre;
  TGLVectorf3 Corners[4];
  TGLVectord3 Normal, Along;
  std::unique_ptr<TVELObject> Level;
  TVECollisionTree Tree;
};

}  // namespace

// A point that bounces straight back ends exactly where its move says, and
// one that loses its whole move ends on the plane: only the latter is kept
// a few ULP off the plane, and that nudge is no speed.
TEST(CollisionSweeps, PointsEndWhereTheirMoveSays) {
  const TSlope floor(0, {0, 0, 0});
  const struct {
    const char* name;
    float loose;
    TGLVectorf3 start, velocity, end;
  } cases[] = {
      {"bounce back to the start", 0, {0.3f, 1, 0.2f}, {0, -20, 0}, {0.3f, 1, 0.2f}},
      {"bounce half way", 0, {0.3f, 1, 0.2f}, {0, -15, 0}, {0.3f, 0.5f, 0.2f}},
      {"lose all at the hit", 1, {0.3f, 1, 0.2f}, {0, -20, 0}, {0.3f, 0, 0.2f}},
  };
  TFixedFrameTimer frame(0.1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionPoint point;
    point.CollPowerLoose = c.loose;
    point.Position = c.start;
    point.Velocity = c.velocity;
    int moves = 0, collisions = 0;
    point.OnMove = [&](TVECollisionEntry*, float, float, float) { ++moves; };
    point.OnCollision = [&](TVECollisionEntry*) { ++collisions; };
    EXPECT_TRUE(point.Process(floor.Tree, *frame));
    EXPECT_EQ(collisions, 1);
    const bool stays = Vec3Equal(c.start, c.end);
    EXPECT_EQ(moves, stays ? 0 : 1);
    if (c.loose == 0) {
      // Straight back is exact; half way only as exact as the arithmetic.
      const double within = stays ? 0 : 1e-6;
      EXPECT_TRUE(Vec3SameValue(point.Position, c.end, within)) << point.Position.y;
      EXPECT_TRUE(Vec3SameValue(point.Velocity, Vec3Scale(Vec3Sub(c.end, c.start), 10), 10 * within))
          << point.Velocity.y;
    } else {
      // Above the floor by a few ULP, moving as far as the hit.
      EXPECT_GT(point.Position.y, 0);
      EXPECT_LT(point.Position.y, 1e-5f);
      EXPECT_TRUE(Vec3Equal(point.Velocity, {0, -10, 0})) << point.Velocity.y;
      // Resting now: the next frame's move is lost at once.
      EXPECT_TRUE(point.Process(floor.Tree, *frame));
      EXPECT_TRUE(Vec3Equal(point.Velocity, {0, 0, 0})) << point.Velocity.y;
      EXPECT_LT(point.Position.y, 1e-5f);
    }
  }
}

// Points that lose their whole move where they land rest there for good, on
// slopes and far from the origin, where a few ULP are a hundredth of a unit:
// they neither slip through the plane nor glide off along it.
TEST(CollisionSweeps, LandedPointsRestOnSlopesForAThousandFrames) {
  const struct {
    double degrees;
    TGLVectorf3 centre;
  } cases[] = {{5, {0, 0, 0}},  {20, {0, 0, 0}},         {70, {0, 0, 0}},
               {85, {0, 0, 0}}, {70, {3000, 0, 3000}}, {70, {20000, 0, 20000}}};
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees at (" << c.centre.x << ", " << c.centre.z << ")");
    const TSlope slope(c.degrees, c.centre);
    // Rounding of the corners and of a coordinate there.
    const double ulp = 1.2e-7 * std::max({1.0, double(std::fabs(c.centre.x)), 100.0});
    TSequence random(29 + std::uint64_t(c.degrees) + std::uint64_t(c.centre.x));
    std::vector<std::pair<TGLVectorf3, TGLVectorf3>> starts;
    for (int k = 0; k < 40; ++k) {
      const TGLVectorf3 p = slope.At(random.Between(-60, 60), random.Between(-60, 60), random.Between(0.3, 3));
      // Towards the plane, and sideways along it.
      const TGLVectorf3 v = Vec3dToVec3(Vec3dAdd(
          Vec3dScale(slope.Normal, -random.Between(2, 8)),
          Vec3dAdd(Vec3dScale(slope.Along, random.Between(-1.5, 1.5)), TGLVectord3{0, 0, random.Between(-1.5, 1.5)})));
      starts.push_back({p, v});
    }
    if (c.degrees == 5 && c.centre.x == 0)
      starts.push_back({{29.3406906f, 3.80120373f, -11.7278137f}, {1.02887774f, -5.22170925f, -0.479168892f}});
    int sank = 0, glided = 0, unlanded = 0;
    for (const auto& [p, v] : starts) {
      TVECollisionPoint point;
      point.CollPowerLoose = 1;
      point.Position = p;
      point.Velocity = v;
      bool landed = false, under = false;
      TGLVectorf3 landing{};
      double drift = 0;
      for (int f = 0; f < 1000 && !under; ++f) {
        point.GravityStep = {0, float(-9.81 * dt), 0};
        const bool hit = point.Process(slope.Tree, *frame);
        if (hit && !landed) {
          landed = true;
          landing = point.Position;
        }
        if (landed) drift = std::max(drift, double(Vec3Distance(point.Position, landing)));
        under = slope.Above(point.Position) < -2 * ulp;
      }
      sank += under;
      unlanded += !landed;
      glided += drift > 0.05;
    }
    EXPECT_EQ(unlanded, 0);
    EXPECT_EQ(sank, 0) << "of " << starts.size();
    EXPECT_EQ(glided, 0) << "of " << starts.size();
  }
}

// A sphere stops where the swept sphere first touches: its centre on the
// line of its move, the radius off the surface, not the radius back along
// the line to the contact point.
TEST(CollisionSweeps, SpheresStopWhereTheyFirstTouch) {
  const TSlope floor(0, {0, 0, 0});
  const double a = 80 * 3.14159265358979323846 / 180;
  const struct {
    const char* name;
    float loose;
    TGLVectorf3 start, move, end;
  } cases[] = {
      {"straight down", 1, {0, 3, 0}, {0, -4, 0}, {0, 1, 0}},
      {"at 45 degrees", 1, {0, 3, 0}, {4, -4, 0}, {2, 1, 0}},
      {"at 80 degrees", 1, {0, 3, 0}, {float(20 * std::sin(a)), float(-20 * std::cos(a)), 0},
       {float(2 * std::tan(a)), 1, 0}},
      {"at 45 degrees, reflected", 0, {0, 3, 0}, {4, -4, 0}, {4, 3, 0}},
  };
  TFixedFrameTimer frame(0.1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionSphere sphere;
    sphere.Radius = 1;
    sphere.CollPowerLoose = c.loose;
    sphere.Position = c.start;
    sphere.Velocity = Vec3Scale(c.move, 10);
    EXPECT_TRUE(sphere.Process(floor.Tree, *frame));
    EXPECT_TRUE(Vec3SameValue(sphere.Position, c.end, 1e-4))
        << sphere.Position.x << " " << sphere.Position.y << " " << sphere.Position.z;
  }
}

namespace {

// 80 x 80 unit cells of random heights between 0 and 1.2.
TTerrain RoughGround() {
  TSequence heights(31);
  std::vector<float> random;
  for (int k = 0; k < 81 * 81; ++k) random.push_back(heights.Between(0, 1.2));
  return TTerrain(-40.3f, -39.7f, 1, 80, 80, [&](int i, int j, float, float) { return random[std::size_t(i * 81 + j)]; });
}

}  // namespace

// Spheres thrown onto rough ground: the centre never ends under the surface.
TEST(CollisionSweeps, SpheresStayAboveRoughGround) {
  const TWorld world(RoughGround(), 48);
  const TTerrain& t = world.Terrain;
  const double dt = 0.05;
  TFixedFrameTimer frame(dt);
  TSequence r(37);
  int under = 0, runs = 0;
  for (int k = 0; k < 1200; ++k) {
    TVECollisionSphere sphere;
    sphere.Radius = r.Between(0.15, 1);
    sphere.CollPowerLoose = float(k % 3) * 0.5f;
    const float x = r.Between(-30, 30), z = r.Between(-30, 30);
    sphere.Position = {x, float(t.Under(x, z)) + sphere.Radius + r.Between(0.2, 3), z};
    sphere.Velocity = {r.Between(-15, 15), r.Between(-60, -5), r.Between(-15, 15)};
    bool sank = false;
    for (int f = 0; f < 8 && !sank; ++f) {
      sphere.GravityStep = {0, float(-9.81 * dt), 0};
      sphere.Process(world.Tree, *frame);
      const TGLVectorf3& at = sphere.Position;
      if (at.x < t.X0 || at.x > t.XMax() || at.z < t.Z0 || at.z > t.ZMax()) break;
      sank = at.y < t.Under(at.x, at.z);
    }
    under += sank;
    ++runs;
  }
  EXPECT_EQ(under, 0) << "of " << runs;
}

// Boxes fall onto a floor of two large triangles, whose leaves lie all
// around them, and end on it: from rest under gravity, or fast enough to
// reach it within one frame.
TEST(CollisionSweeps, BoxesFallAndEndOnTheFloor) {
  const struct {
    const char* name;
    double degrees;
    bool fast;
  } cases[] = {{"released at rest", 0, false}, {"released at rest on a slope", 10, false}, {"fast", 0, true},
               {"fast onto a slope", 10, true}};
  const double dt = 0.05;
  TFixedFrameTimer frame(dt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSlope floor(c.degrees, {0.7f, -0.3f, 0.4f}, 150);
    TSequence random(41 + std::uint64_t(c.degrees) + c.fast);
    int below = 0, hovering = 0;
    double highest = 0;
    for (int k = 0; k < 50; ++k) {
      TVECollisionAABB box;
      const float half = random.Between(0.2, 1);
      box.Size = {half, half, half};
      // The lowest corner's height over the plane.
      const auto gap = [&] {
        double g = 1e300;
        for (const TGLVectorf3& corner : vesk::BoxCorners(box.Position, box.Size)) g = std::min(g, floor.Above(corner));
        return g;
      };
      const float u = random.Between(-50, 50), w = random.Between(-50, 50);
      box.Position = floor.At(u, w, 0);
      box.Position.y += 2 * half + (c.fast ? random.Between(0.1, 3) : random.Between(0.5, 20));
      const double start = gap();
      if (c.fast) box.Velocity = {0, float(-(start + random.Between(0.5, 3)) / dt), 0};
      bool sank = false;
      for (int f = 0; f < (c.fast ? 1 : 60); ++f) {
        box.GravityStep = {0, float(-9.81 * dt), 0};
        box.Process(floor.Tree, *frame);
        sank = sank || gap() < -1e-4;
      }
      below += sank;
      hovering += gap() > 1e-3;
      highest = std::max(highest, gap());
    }
    EXPECT_EQ(below, 0);
    EXPECT_EQ(hovering, 0) << "up to " << highest << " above";
  }
}

namespace {

// A plane at 70 degrees whose corners lie 290 units from its middle.
TSlope SteepPlane() {
  return TSlope({TGLVectorf3{-100, -274.747742f, -100}, {100, 274.747742f, -100}, {100, 274.747742f, 100}, {-100, -274.747742f, 100}},
                {0, 0, 0});
}

// Where a point lies along the slope and across it, from the slope's middle.
bool OnTheSlope(const TSlope& slope, const TGLVectorf3& p, double within) {
  const TGLVectord3 d = Vec3dSub(Vec3ToVec3d(p), Vec3ToVec3d(slope.Centre));
  return std::fabs(Vec3dDot(d, slope.Along)) < within && std::fabs(d.z) < within;
}

}  // namespace

// A segment that starts or ends on a plane crosses nothing: a point whose move
// ended exactly on the floor, or one placed on it, passed through it on its
// next move. A point on a plane moving into it hits it.
TEST(CollisionSweeps, PointsOnAPlaneMovingIntoItHitIt) {
  const TSlope floor(0, {0, 0, 0});
  const struct {
    const char* name;
    float loose;
    TGLVectorf3 start, velocity;
  } cases[] = {
      {"a move ending exactly on the plane", 0, {0.3f, 1, 0.2f}, {0, -60, 0}},
      {"a move ending exactly on the plane, losing it", 1, {0.3f, 1, 0.2f}, {0, -60, 0}},
      {"placed on the plane", 0, {0.3f, 0, 0.2f}, {1, -60, -0.5f}},
      {"placed on the plane, losing the move", 1, {0.3f, 0, 0.2f}, {1, -60, -0.5f}},
      {"placed on the plane, creeping into it", 1, {0.3f, 0, 0.2f}, {0, -1e-4f, 0}},
  };
  TFixedFrameTimer frame(1.0 / 60, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionPoint point;
    point.CollPowerLoose = c.loose;
    point.Position = c.start;
    point.Velocity = c.velocity;
    EXPECT_TRUE(point.Process(floor.Tree, *frame));
    float lowest = point.Position.y;
    int lowestAt = 0;
    for (int f = 1; f < 1000; ++f) {
      point.Process(floor.Tree, *frame);
      if (point.Position.y < lowest) {
        lowest = point.Position.y;
        lowestAt = f;
      }
    }
    EXPECT_GE(lowest, 0.0f) << "at frame " << lowestAt;
  }
}

// Points placed where a ray meets a floor or a slope, as a program places
// what the user clicked: rounded to float they lie a hair above or under the
// plane, and move into it at once.
TEST(CollisionSweeps, PointsPlacedWhereARayMeetsAPlaneStayOnIt) {
  const struct {
    double degrees;
    TGLVectorf3 centre;
  } cases[] = {{0, {0, 0, 0}}, {20, {0, 0, 0}}, {70, {0, 0, 0}}, {20, {3000, 0, 3000}}};
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees at (" << c.centre.x << ", " << c.centre.z << ")");
    const TSlope slope(c.degrees, c.centre);
    const double ulp = 1.2e-7 * std::max({1.0, double(std::fabs(c.centre.x)), 100.0});
    TSequence random(43 + std::uint64_t(c.degrees) + std::uint64_t(c.centre.x));
    int through = 0, placed = 0;
    for (int k = 0; k < 200; ++k) {
      const double u = random.Between(-50, 50), w = random.Between(-50, 50);
      bool hit = false;
      const TGLVectorf3 at = slope.Tree.LineIntersection(slope.At(u, w, 2), slope.At(u, w, -2), &hit);
      if (!hit) continue;
      ++placed;
      TVECollisionPoint point;
      point.CollPowerLoose = float(k % 3) * 0.5f;
      point.Position = at;
      point.Velocity = Vec3dToVec3(Vec3dAdd(
          Vec3dScale(slope.Normal, -random.Between(0.5, 10)),
          Vec3dAdd(Vec3dScale(slope.Along, random.Between(-2, 2)), TGLVectord3{0, 0, random.Between(-2, 2)})));
      bool under = false;
      for (int f = 0; f < 1000 && !under; ++f) {
        point.GravityStep = {0, float(-9.81 * dt), 0};
        point.Process(slope.Tree, *frame);
        if (!OnTheSlope(slope, point.Position, 95)) break;
        under = slope.Above(point.Position) < -2 * ulp;
      }
      through += under;
    }
    EXPECT_EQ(placed, 200);
    EXPECT_EQ(through, 0) << "of " << placed;
  }
}

// After a hit a point is kept off the plane by a margin measured against the
// plane the segment test sees: measured with a float normal from a corner
// 290 units away it was off by more than the margin, and left points just
// under a steep plane, through which they fell the next frame.
TEST(CollisionSweeps, PointsStayAboveASteepPlaneAfterAHit) {
  const TSlope steep = SteepPlane();
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  std::vector<std::pair<TGLVectorf3, TGLVectorf3>> starts = {
      {{-0.526327133f, 0.502282858f, -0.588537216f}, {-0.723680258f, -11.8965645f, 0.69910574f}}};
  TSequence random(47);
  for (int k = 0; k < 500; ++k) {
    const TGLVectorf3 p = steep.At(random.Between(-60, 60), random.Between(-60, 60), random.Between(0.3, 3));
    const TGLVectorf3 v = Vec3dToVec3(Vec3dAdd(
        Vec3dScale(steep.Normal, -random.Between(2, 12)),
        Vec3dAdd(Vec3dScale(steep.Along, random.Between(-1.5, 1.5)), TGLVectord3{0, 0, random.Between(-1.5, 1.5)})));
    starts.push_back({p, v});
  }
  const double ulp = 1.2e-7 * 300;
  int through = 0, unlanded = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    TVECollisionPoint point;
    point.CollPowerLoose = 1;
    point.Position = starts[k].first;
    point.Velocity = starts[k].second;
    bool landed = false, under = false;
    for (int f = 0; f < 1000 && !under; ++f) {
      point.GravityStep = {0, float(-9.81 * dt), 0};
      landed = point.Process(steep.Tree, *frame) || landed;
      under = steep.Above(point.Position) < -2 * ulp;
      if (under && k == 0) ADD_FAILURE() << "the reported point fell through at frame " << f;
    }
    through += under;
    unlanded += !landed;
  }
  EXPECT_EQ(unlanded, 0);
  EXPECT_EQ(through, 0) << "of " << starts.size();
}

// Gravity moves a point wherever nothing is below it, leaves near or not: a
// point released at rest falls to the floor, one bouncing off it comes down
// again, and both end resting on it.
TEST(CollisionSweeps, PointsFallWhereNothingIsBelow) {
  const TSlope floor(0, {0, 0, 0});
  const struct {
    const char* name;
    float loose;
    TGLVectorf3 velocity;
  } cases[] = {{"released at rest", 1, {0, 0, 0}},
               {"released at rest, bouncing", 0.5f, {0, 0, 0}},
               {"thrown down, bouncing", 0.5f, {0.3f, -8, 0.2f}},
               {"thrown up", 1, {0, 5, 0}}};
  TFixedFrameTimer frame(1.0 / 60, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionPoint point;
    point.CollPowerLoose = c.loose;
    point.Position = {0.3f, 5.5f, 0.2f};
    point.Velocity = c.velocity;
    TVECollisionEntries list;
    list.Add(&point);
    bool landed = false;
    point.OnCollision = [&](TVECollisionEntry*) { landed = true; };
    float lowest = point.Position.y, highestAfterLanding = 0;
    for (int f = 0; f < 1000; ++f) {
      list.Process({0, -9.81f, 0}, floor.Tree, *frame);
      lowest = std::min(lowest, point.Position.y);
      if (landed) highestAfterLanding = std::max(highestAfterLanding, point.Position.y);
      if (f == 239) {
        EXPECT_TRUE(landed) << "4 s on, still at " << point.Position.y;
      }
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(highestAfterLanding, 5.5f);
    EXPECT_LT(point.Position.y, 0.01f);
    EXPECT_LT(Vec3Length(point.Velocity), 0.5f);
    list.Remove(&point);
  }
}

namespace {

// A flat floor of 100 x 100 cells of 2 at y 0, and rough ground of 80 x 80
// cells of 1 with heights within 0.4 of 0, each centred at (c, 0, c).
TTerrain SmallCellFloor(float c) {
  return TTerrain(c - 100, c - 100, 2, 100, 100, [](int, int, float, float) { return 0.0f; });
}

TTerrain SmallCellRoughGround(float c) {
  TSequence heights(53);
  std::vector<float> random;
  for (int k = 0; k < 81 * 81; ++k) random.push_back(heights.Between(-0.4, 0.4));
  return TTerrain(c - 40, c - 40, 1, 80, 80,
                  [&](int i, int j, float, float) { return random[std::size_t(i * 81 + j)]; });
}

}  // namespace

// A ray's hit carries the rounding of the ray's own coordinates: straight
// down from 60 it lies up to 1e-5 under the surface, however small the
// triangle it hit. A point placed there and moved into the surface must not
// pass through it on small triangles any more than on large ones.
TEST(CollisionSweeps, PointsPlacedAtARayHitStayOnSmallTriangles) {
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  const struct {
    const char* name;
    bool rough;
    float centre;
    int points;
  } cases[] = {{"flat floor", false, 0, 12},
               {"rough ground", true, 0, 48},
               {"flat floor at 20,000", false, 20000, 3},
               {"rough ground at 3,000", true, 3000, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TWorld world(c.rough ? SmallCellRoughGround(c.centre) : SmallCellFloor(c.centre), 48);
    const TTerrain& t = world.Terrain;
    const double within = 1e-4 + 4 * 1.2e-7 * c.centre;
    TSequence random(67 + std::uint64_t(c.rough));
    struct TStart {
      TGLVectorf3 at, velocity;
      float loose;
    };
    std::vector<TStart> starts;
    if (!c.rough && c.centre == 0) starts.push_back({{8.87915611f, -3.81469727e-06f, -11.2371616f}, {1, -2, 0.5f}, 1});
    while (int(starts.size()) < c.points) {
      const float x = random.Between(t.X0 + 10, t.XMax() - 10), z = random.Between(t.Z0 + 10, t.ZMax() - 10);
      bool hit = false;
      const TGLVectorf3 at = world.Tree.ShootRay({x, 60, z}, {0, -1, 0}, &hit);
      ASSERT_TRUE(hit);
      const TGLVectorf3 v{random.Between(-1, 1), random.Between(-3, -0.5), random.Between(-1, 1)};
      starts.push_back({at, v, float(starts.size() % 3) * 0.5f});
    }
    int through = 0, unhit = 0;
    for (const TStart& s : starts) {
      TVECollisionPoint point;
      point.CollPowerLoose = s.loose;
      point.Position = s.at;
      point.Velocity = s.velocity;
      bool under = false;
      for (int f = 0; f < 1000 && !under; ++f) {
        point.GravityStep = {0, float(-9.81 * dt), 0};
        const bool hit = point.Process(world.Tree, *frame);
        // It lies on the surface and moves into it.
        if (f == 0) unhit += !hit;
        const TGLVectorf3& at = point.Position;
        if (at.x < t.X0 || at.x > t.XMax() || at.z < t.Z0 || at.z > t.ZMax()) break;
        under = at.y < t.Under(at.x, at.z) - within;
      }
      through += under;
    }
    EXPECT_EQ(through, 0) << "of " << starts.size();
    EXPECT_EQ(unhit, 0) << "of " << starts.size();
  }
}

// A point whose gravity step meets the floor ends on it, kept off by the
// margin, not up to a step above it, where it hovered with no event; at
// rest there it still follows a later sideways gravity.
TEST(CollisionSweeps, PointsWhoseGravityStepMeetsTheFloorEndOnIt) {
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  for (const float centre : {0.0f, 20000.0f}) {
    SCOPED_TRACE(testing::Message() << "floor at (" << centre << ", 0, " << centre << ")");
    const TSlope floor(0, {centre, 0, centre});
    struct TStart {
      TGLVectorf3 at, velocity;
      float loose;
    };
    std::vector<TStart> starts;
    if (centre == 0) starts.push_back({{22.5277996f, 0.00193754572f, 41.0675125f}, {0, 0, 0}, 0});
    TSequence random(71 + std::uint64_t(centre));
    for (int k = 0; k < 24; ++k) {
      // Released within a gravity step of the floor, or falling onto it.
      const float height = k % 2 ? random.Between(1e-4, 3e-3) : random.Between(0.2, 2);
      const TGLVectorf3 at = floor.At(random.Between(-50, 50), random.Between(-50, 50), height);
      TGLVectorf3 v{};
      if (k % 4 >= 2) v = {random.Between(-1, 1), random.Between(-2, 0), random.Between(-1, 1)};
      starts.push_back({at, v, k / 2 % 2 ? 1.0f : 0.5f});
    }
    int above = 0, under = 0, restless = 0, stuck = 0, eventful = 0;
    for (const TStart& s : starts) {
      TVECollisionPoint point;
      point.CollPowerLoose = s.loose;
      point.Position = s.at;
      point.Velocity = s.velocity;
      TVECollisionEntries list;
      list.Add(&point);
      int events = 0;
      point.OnCollision = [&](TVECollisionEntry*) { ++events; };
      double lowest = 0;
      for (int f = 0; f < 1000; ++f) {
        list.Process({0, -9.81f, 0}, floor.Tree, *frame);
        lowest = std::min(lowest, floor.Above(point.Position));
      }
      // The margin the point is kept off the floor by, and half again for
      // the rounding of where it was put.
      const TGLVectorf3& p = point.Position;
      const double margin = std::max(1e-6, 8 * 1.2e-7 * std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
      above += floor.Above(p) > 1.5 * margin;
      // Those that lose their whole move at a hit come to rest.
      const bool resting = Vec3Equal(point.Velocity, {0, 0, 0});
      restless += s.loose == 1 && !resting;
      // A later sideways gravity moves it along the floor, 19.6 in 2 s, with
      // no hit for one at rest.
      events = 0;
      const float x = p.x;
      for (int f = 0; f < 120; ++f) {
        list.Process({9.81f, 0, 0}, floor.Tree, *frame);
        lowest = std::min(lowest, floor.Above(point.Position));
      }
      under += lowest < -2 * margin;
      stuck += point.Position.x - x < 15;
      eventful += resting && events > 0;
      list.Remove(&point);
    }
    EXPECT_EQ(above, 0) << "of " << starts.size();
    EXPECT_EQ(under, 0) << "of " << starts.size();
    EXPECT_EQ(restless, 0) << "of " << starts.size();
    EXPECT_EQ(stuck, 0) << "of " << starts.size();
    EXPECT_EQ(eventful, 0) << "of " << starts.size();
  }
}

namespace {

// Adds the triangle facing up.
void AddUpTriangle(TVELObject& o, const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
  if (TriangleNormal(a, b, c).y < 0)
    AddTriangle(o, a, c, b);
  else
    AddTriangle(o, a, b, c);
}

}  // namespace

// A sphere that stopped a hair inside an edge or a corner, moving further in,
// touches it at once, as one a hair inside a face does; it used to find no
// touch there and sink through the edge.
TEST(CollisionSweeps, SpheresAHairInsideAnEdgeOrCornerTouchIt) {
  // A roof whose ridge runs along z at y 0, and a pyramid whose apex is the
  // origin: the sphere's nearest feature is the ridge or the apex, and its
  // foot on either face plane lies outside that face.
  const auto roof = [](float x, float) { return -std::fabs(x) / 3; };
  const auto pyramid = [](float x, float z) { return -std::max(std::fabs(x), std::fabs(z)) / 2; };
  const struct {
    const char* name;
    bool ridge;
    TGLVectorf3 feature;
  } cases[] = {{"edge", true, {0, 0, 0.3f}}, {"corner", false, {0, 0, 0}}};
  const float r = 0.5f;
  TFixedFrameTimer frame(0.1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVELObject root(nullptr);
    TVELObject& shape = AddObject(root, "shape");
    if (c.ridge) {
      AddUpTriangle(shape, {0, 0, -2}, {0, 0, 2}, {-3, -1, 2});
      AddUpTriangle(shape, {0, 0, -2}, {-3, -1, 2}, {-3, -1, -2});
      AddUpTriangle(shape, {0, 0, -2}, {0, 0, 2}, {3, -1, 2});
      AddUpTriangle(shape, {0, 0, -2}, {3, -1, 2}, {3, -1, -2});
    } else {
      const TGLVectorf3 base[4] = {{-2, -1, -2}, {2, -1, -2}, {2, -1, 2}, {-2, -1, 2}};
      for (int k = 0; k < 4; ++k) AddUpTriangle(shape, {0, 0, 0}, base[k], base[(k + 1) % 4]);
    }
    root.Apply(false, true);
    TVECollisionTree tree;
    tree.BuildTree(root, 0, 12, 48, false);
    const auto surface = [&](const TGLVectorf3& p) { return c.ridge ? roof(p.x, p.z) : pyramid(p.x, p.z); };
    for (const float loose : {0.0f, 0.5f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "CollPowerLoose " << loose);
      TVECollisionSphere sphere;
      sphere.Radius = r;
      sphere.CollPowerLoose = loose;
      sphere.Position = Vec3Add(c.feature, {0, r - 1.1e-5f, 0});
      sphere.Velocity = {0, -3, 0};
      EXPECT_TRUE(sphere.Process(tree, *frame));
      EXPECT_GE(Vec3Distance(sphere.Position, c.feature), r - 2e-5f) << sphere.Position.y;
      // Then under gravity until it rolls off: never under the surface.
      bool under = false;
      for (int f = 0; f < 1000 && !under; ++f) {
        sphere.GravityStep = {0, -0.981f, 0};
        sphere.Process(tree, *frame);
        const TGLVectorf3& p = sphere.Position;
        if (std::fabs(p.x) > 1.9f || std::fabs(p.z) > 1.9f) break;
        under = p.y < surface(p);
      }
      EXPECT_FALSE(under) << sphere.Position.x << " " << sphere.Position.y << " " << sphere.Position.z;
    }
  }
}

// A sphere moving less than 1e-5 a frame towards a face still touches it:
// an absolute test took such a move for one along the face, and a small
// sphere far from the origin crept through a slope.
TEST(CollisionSweeps, SlowSpheresTouchTheFaceTheyMoveTowards) {
  const TSlope slope(30, {3000, 0, 3000});
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  TSequence random(53);
  int through = 0;
  for (int k = 0; k < 100; ++k) {
    TVECollisionSphere sphere;
    sphere.Radius = 0.001f;
    sphere.CollPowerLoose = k % 2 ? 1 : 0.5f;
    sphere.Position = slope.At(random.Between(-60, 60), random.Between(-60, 60), 0.001 + random.Between(0, 5e-4));
    // 9.8e-6 a frame, towards the slope and a little along it.
    const TGLVectord3 towards = Vec3dNormalize(
        Vec3dAdd(Vec3dScale(slope.Normal, -1), Vec3dScale(slope.Along, random.Between(-0.3, 0.3))));
    sphere.Velocity = Vec3dToVec3(Vec3dScale(towards, 9.8e-6 / dt));
    bool under = false;
    for (int f = 0; f < 1000 && !under; ++f) {
      sphere.Process(slope.Tree, *frame);
      under = slope.Above(sphere.Position) < 0;
    }
    through += under;
  }
  EXPECT_EQ(through, 0) << "of 100";
}

// Spheres bouncing on rough ground for 1,000 frames: one that stops a hair
// inside an edge two triangles share must not sink through it.
TEST(CollisionSweeps, BouncingSpheresStayAboveRoughGroundForAThousandFrames) {
  const TWorld world(RoughGround(), 48);
  const TTerrain& t = world.Terrain;
  const double dt = 0.05;
  TFixedFrameTimer frame(dt);
  TSequence r(59);
  int under = 0, runs = 0;
  for (int k = 0; k < 200; ++k) {
    TVECollisionSphere sphere;
    sphere.Radius = 0.5f;
    sphere.CollPowerLoose = 0.5f;
    const float x = r.Between(-25, 25), z = r.Between(-25, 25);
    sphere.Position = {x, float(t.Under(x, z)) + sphere.Radius + r.Between(0.2, 3), z};
    sphere.Velocity = {r.Between(-6, 6), r.Between(-30, -5), r.Between(-6, 6)};
    bool sank = false;
    for (int f = 0; f < 1000 && !sank; ++f) {
      sphere.GravityStep = {0, float(-9.81 * dt), 0};
      sphere.Process(world.Tree, *frame);
      const TGLVectorf3& at = sphere.Position;
      if (at.x < t.X0 + 1 || at.x > t.XMax() - 1 || at.z < t.Z0 + 1 || at.z > t.ZMax() - 1) break;
      sank = at.y < t.Under(at.x, at.z);
    }
    under += sank;
    ++runs;
  }
  EXPECT_EQ(under, 0) << "of " << runs;
}

namespace {

// The distance from p to the triangle abc, in double.
double TriangleDistance(const TGLVectorf3& point, const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
  const TGLVectord3 p = Vec3ToVec3d(point), A = Vec3ToVec3d(a), B = Vec3ToVec3d(b), C = Vec3ToVec3d(c);
  const TGLVectord3 ab = Vec3dSub(B, A), ac = Vec3dSub(C, A), ap = Vec3dSub(p, A);
  const auto at = [&](const TGLVectord3& q) { return Vec3dLength(Vec3dSub(p, q)); };
  const auto on = [](const TGLVectord3& s, const TGLVectord3& e, double f) { return Vec3dAdd(s, Vec3dScale(e, f)); };
  const double d1 = Vec3dDot(ab, ap), d2 = Vec3dDot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return at(A);
  const TGLVectord3 bp = Vec3dSub(p, B);
  const double d3 = Vec3dDot(ab, bp), d4 = Vec3dDot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return at(B);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(on(A, ab, d1 / (d1 - d3)));
  const TGLVectord3 cp = Vec3dSub(p, C);
  const double d5 = Vec3dDot(ab, cp), d6 = Vec3dDot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return at(C);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(on(A, ac, d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return at(on(B, Vec3dSub(C, B), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double den = 1 / (va + vb + vc);
  return at(Vec3dAdd(on(A, ab, vb * den), Vec3dScale(ac, vc * den)));
}

}  // namespace

// A sphere far from the origin sliding across a ridge two triangles share:
// a deflection smaller than a coordinate's ULP must still keep it out, not
// leave it inside the face with a hit every frame.
TEST(CollisionSweeps, SpheresFarFromTheOriginStayOutOfARidge) {
  const TGLVectorf3 a{2968.69995f, 1.19442523f, 2966.30005f}, b{2968.69995f, 0.453227878f, 2967.30005f},
      c{2969.69995f, 1.06387389f, 2967.30005f}, d{2969.69995f, 0.327063859f, 2966.30005f};
  TVELObject root(nullptr);
  TVELObject& ridge = AddObject(root, "ridge");
  AddTriangle(ridge, a, b, c);
  AddTriangle(ridge, a, c, d);
  root.Apply(false, true);
  TVECollisionTree tree;
  tree.BuildTree(root, 0, 12, 48, false);
  TFixedFrameTimer frame(1.0 / 60);
  for (const float loose : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "CollPowerLoose " << loose);
    TVECollisionSphere sphere;
    sphere.Radius = 0.5f;
    sphere.CollPowerLoose = loose;
    sphere.Position = {2969.15454f, 1.62395179f, 2966.86621f};
    sphere.Velocity = {-0.592398584f, -0.085826382f, -0.379525453f};
    TVECollisionEntries entries;
    entries.Add(&sphere);
    double deepest = 0;
    int f = 0;
    for (; f < 1000; ++f) {
      entries.Process({0, -9.81f, 0}, tree, *frame);
      const TGLVectorf3& p = sphere.Position;
      if (p.x < a.x || p.x > c.x || p.z < a.z || p.z > c.z) break;
      const double gap = std::min(TriangleDistance(p, a, b, c), TriangleDistance(p, a, c, d)) - sphere.Radius;
      deepest = std::min(deepest, gap);
    }
    EXPECT_GT(f, 10) << "left the ridge at once";
    EXPECT_GT(deepest, -1e-3) << "frame " << f;
  }
}

// Points bouncing on a floor of 20,000 triangles for 1,000 frames, coming
// down under gravity again and again: a bounce that ends on a plane must not
// pass through it the next frame.
TEST(CollisionSweeps, BouncingPointsStayOnALargeFloorForAThousandFrames) {
  const TWorld world(UnevenGround(100, 1, -50.3f, -49.7f), 48);
  const TTerrain& t = world.Terrain;
  const double dt = 0.05;
  TFixedFrameTimer frame(dt);
  TSequence random(61);
  int through = 0;
  for (int k = 0; k < 100; ++k) {
    TVECollisionPoint point;
    point.CollPowerLoose = 0.5f;
    const float x = random.Between(-30, 30), z = random.Between(-30, 30);
    point.Position = {x, float(t.Under(x, z)) + random.Between(0.2, 3), z};
    point.Velocity = {random.Between(-1, 1), random.Between(-5, -1), random.Between(-1, 1)};
    bool under = false;
    for (int f = 0; f < 1000 && !under; ++f) {
      point.GravityStep = {0, float(-9.81 * dt), 0};
      point.Process(world.Tree, *frame);
      const TGLVectorf3& at = point.Position;
      if (at.x < t.X0 || at.x > t.XMax() || at.z < t.Z0 || at.z > t.ZMax()) break;
      under = at.y < t.Under(at.x, at.z) - 1e-4;
    }
    through += under;
  }
  EXPECT_EQ(through, 0) << "of 100";
}

namespace {

// Floor y 0 for x < 0, a step whose top is y 0.5 for x >= 0, and the riser
// between them at x 0 facing the floor; all 200 wide in z. Coordinates are
// relative to the origin the step is placed at.
struct TStep {
  static constexpr float kTop = 0.5f;
  explicit TStep(const TGLVectorf3& origin) : Origin(origin), Level(std::make_unique<TVELObject>(nullptr)) {
    const auto at = [&](float x, float y, float z) { return Vec3Add(origin, {x, y, z}); };
    TVELObject& step = AddObject(*Level, "step");
    AddQuad(step, at(-100, 0, -100), at(-100, 0, 100), at(0, 0, 100), at(0, 0, -100));
    AddQuad(step, at(0, kTop, -100), at(0, kTop, 100), at(100, kTop, 100), at(100, kTop, -100));
    AddQuad(step, at(0, 0, -100), at(0, 0, 100), at(0, kTop, 100), at(0, kTop, -100));
    Level->Apply(false, true);
    Tree.BuildTree(*Level, 0, 12, 48, false);
  }
  // The box stands on the floor, or on the top: over it or at its edge.
  bool Supported(const TVECollisionAABB& box) const {
    const double bottom = Bottom(box), ulp = Ulp();
    const bool atTop = Right(box) >= -1e-4 - ulp;
    return std::fabs(bottom) <= 1e-3 + ulp || (atTop && std::fabs(bottom - kTop) <= 1e-3 + ulp);
  }
  // Under the floor, or reaching into the step below its top.
  bool Sunk(const TVECollisionAABB& box) const {
    const double bottom = Bottom(box), ulp = Ulp();
    const bool overTop = Right(box) > 1e-4 + ulp;
    return bottom < -1e-4 - ulp || (overTop && bottom < kTop - 1e-4 - ulp);
  }
  double Bottom(const TVECollisionAABB& box) const { return double(box.Position.y) - box.Size.y - Origin.y; }
  double Right(const TVECollisionAABB& box) const { return double(box.Position.x) + box.Size.x - Origin.x; }
  // Rounding of a coordinate there.
  double Ulp() const { return 1.2e-7 * std::max(std::fabs(Origin.x), std::fabs(Origin.z)); }
  TGLVectorf3 Origin;
  std::unique_ptr<TVELObject> Level;
  TVECollisionTree Tree;
};

}  // namespace

// A box that landed rests: its velocity is zero, it reports no hit frame
// after frame, and it follows a gravity that turns later, as a box put down
// there at rest does (it slides the free fall's distance). The first landing
// is the one that crept towards the floor for good; then boxes of all sizes
// from all heights, on the flat and on a slope they grip, near the origin
// and 3,000 away.
TEST(CollisionSweeps, LandedBoxesRestAndFollowALaterGravity) {
  const struct {
    const char* name;
    double degrees;
    TGLVectorf3 centre;
  } floors[] = {{"flat", 0, {0, 0, 0}}, {"10 degrees", 10, {0, 0, 0}}, {"flat far off", 0, {3000, 0, 3000}},
                {"10 degrees far off", 10, {3000, 0, 3000}}};
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt);
  const TGLVectorf3 down{0, -9.81f, 0};
  for (const auto& c : floors) {
    SCOPED_TRACE(c.name);
    const TSlope floor(c.degrees, c.centre);
    struct TDrop {
      float half;
      TGLVectorf3 start;
    };
    std::vector<TDrop> drops;
    if (c.degrees == 0 && c.centre.x == 0) drops.push_back({0.5f, {0.3f, 5.5f, 0.2f}});
    TSequence random(61 + std::uint64_t(c.degrees) + std::uint64_t(c.centre.x));
    for (int k = 0; k < 12; ++k) {
      const float half = random.Between(0.1, 1.2);
      TGLVectorf3 start = floor.At(random.Between(-60, 60), random.Between(-60, 60), 0);
      start.y += 2 * half + random.Between(0.05, 8);
      drops.push_back({half, start});
    }
    int unlanded = 0, events = 0, moving = 0, shifted = 0, off = 0, unfollowed = 0;
    for (const TDrop& drop : drops) {
      TVECollisionAABB box;
      box.Size = {drop.half, drop.half, drop.half};
      box.Position = drop.start;
      int hits = 0;
      box.OnCollision = [&](TVECollisionEntry*) { ++hits; };
      TVECollisionEntries list;
      list.Add(&box);
      for (int f = 0; f < 200 && hits == 0; ++f) list.Process(down, floor.Tree, *frame);
      unlanded += hits == 0;
      // Settled within a few frames, then at rest for 600.
      for (int f = 0; f < 5; ++f) list.Process(down, floor.Tree, *frame);
      hits = 0;
      const TGLVectorf3 rest = box.Position;
      for (int f = 0; f < 600; ++f) {
        list.Process(down, floor.Tree, *frame);
        moving += !Vec3Equal(box.Velocity, {0, 0, 0});
      }
      events += hits;
      shifted += !Vec3Equal(box.Position, rest);
      double gap = 1e300;
      for (const TGLVectorf3& corner : vesk::BoxCorners(box.Position, box.Size))
        gap = std::min(gap, floor.Above(corner));
      off += gap < -1e-3 || gap > 1e-3;
      if (c.degrees != 0) continue;
      // Gravity along the floor: it slides from rest, k steps of g dt^2 in
      // frame k.
      const int frames = 120;
      for (int f = 0; f < frames; ++f) list.Process({9.81f, 0, 0}, floor.Tree, *frame);
      const double slid = double(box.Position.x) - rest.x, fall = 9.81 * dt * dt * frames * (frames + 1) / 2;
      unfollowed += std::fabs(slid - fall) > 1e-2 || box.Position.y != rest.y;
    }
    EXPECT_EQ(unlanded, 0) << "of " << drops.size();
    EXPECT_EQ(events, 0) << "hits at rest";
    EXPECT_EQ(moving, 0) << "frames at rest with a speed";
    EXPECT_EQ(shifted, 0) << "of " << drops.size();
    EXPECT_EQ(off, 0) << "of " << drops.size();
    EXPECT_EQ(unfollowed, 0) << "of " << drops.size();
  }
}

// Boxes thrown against a step: none is left hanging beside it. A box that
// comes to a stop stands on the floor or on the step's top; none sinks.
TEST(CollisionSweeps, BoxesAgainstAStepDoNotHangOnItsEdge) {
  struct TThrow {
    float half;
    TGLVectorf3 start, velocity;
  };
  std::vector<TThrow> throws = {
      {0.385128528f, {-3.8970325f, 1.59850025f, -0.496278524f}, {10.3009233f, -1.06049395f, 0}}};
  TSequence random(53);
  for (int k = 0; k < 100; ++k) {
    const float half = random.Between(0.15, 0.6);
    const TGLVectorf3 start{random.Between(-5, -2), half + random.Between(0.05, 1.5), random.Between(-3, 3)};
    throws.push_back({half, start, {random.Between(2, 12), random.Between(-3, 0.5), random.Between(-1, 1)}});
  }
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt);
  for (const TGLVectorf3 origin : {TGLVectorf3{0, 0, 0}, TGLVectorf3{3000, 20, -3000}}) {
    SCOPED_TRACE(testing::Message() << "step at " << origin.x << ", " << origin.y << ", " << origin.z);
    const TStep step(origin);
    int hanging = 0, sunk = 0, stopped = 0;
    for (std::size_t k = 0; k < throws.size(); ++k) {
      const TThrow& t = throws[k];
      TVECollisionAABB box;
      box.Size = {t.half, t.half, t.half};
      box.Position = Vec3Add(origin, t.start);
      box.Velocity = t.velocity;
      TVECollisionEntries list;
      list.Add(&box);
      bool hung = false, sank = false, rest = false;
      // Up to 1,000 frames. A frame that changes neither position nor speed
      // repeats for good: the box is at rest. A box wholly over the top has
      // climbed the step.
      for (int f = 0; f < 1000 && !rest; ++f) {
        if (step.Right(box) > 2 * t.half || step.Bottom(box) < -10) break;
        const TGLVectorf3 before = box.Position, speed = box.Velocity;
        list.Process({0, -9.81f, 0}, step.Tree, *frame);
        rest = Vec3Equal(box.Position, before) && Vec3Equal(box.Velocity, speed);
        if (rest && !step.Supported(box)) {
          hung = true;
          ADD_FAILURE() << "box " << k << " hangs from frame " << f << " at (" << box.Position.x << ", "
                        << box.Position.y << ", " << box.Position.z << "), half size " << t.half;
        }
        sank = sank || step.Sunk(box);
      }
      hanging += hung;
      sunk += sank;
      stopped += rest && !hung;
    }
    EXPECT_EQ(hanging, 0) << "of " << throws.size();
    EXPECT_EQ(sunk, 0) << "of " << throws.size();
    // Most end against the riser, on the floor.
    EXPECT_GT(stopped, 50);
  }
}

namespace {

// The lowest corner's height over the slope.
double BoxGap(const TSlope& slope, const TVECollisionAABB& box) {
  double gap = 1e300;
  for (const TGLVectorf3& corner : vesk::BoxCorners(box.Position, box.Size)) gap = std::min(gap, slope.Above(corner));
  return gap;
}

}  // namespace

// Boxes sliding along a slope they touch. Far from the origin a coordinate's
// rounding takes part of each frame's move, and what is left of a move along
// the slope runs into it: the box must not sink frame after frame. Under
// gravity, thrown along the slope; without, pushed along it.
TEST(CollisionSweeps, BoxesSlidingAlongASlopeStayOnIt) {
  struct TSlide {
    float half;
    TGLVectorf3 start, velocity, gravity;
  };
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  for (const TGLVectorf3 centre : {TGLVectorf3{0, 0, 0}, TGLVectorf3{3000, 0, 3000}, TGLVectorf3{20000, 0, 20000}}) {
    SCOPED_TRACE(testing::Message() << "slope at " << centre.x);
    const TSlope slope(20, centre);
    const double ulp = 1.2e-7 * std::fabs(centre.x);
    const TGLVectorf3 down{0, -9.81f, 0};
    std::vector<TSlide> slides;
    if (centre.x == 20000)
      slides.push_back(
          {0.5f, {20028.1016f, 10.9100084f, 19982.1094f}, {-0.164057955f, 0.110749558f, -0.301335931f}, down});
    TSequence random(67 + std::uint64_t(centre.x));
    for (int k = 0; k < 40; ++k) {
      const float half = random.Between(0.05, 1);
      const bool pushed = k % 2;
      // The lowest corner on the slope, or a hair above it moving a little
      // away from it.
      const TGLVectord3& n = slope.Normal;
      const double lift = half * (std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z)) +
                          (pushed ? 0 : random.Between(0, 0.005));
      const TGLVectorf3 start = slope.At(random.Between(-40, 40), random.Between(-40, 40), lift);
      const TGLVectorf3 velocity = Vec3dToVec3(Vec3dAdd(
          Vec3dAdd(Vec3dScale(slope.Along, random.Between(-0.6, 0.6)), TGLVectord3{0, 0, random.Between(-0.6, 0.6)}),
          Vec3dScale(n, pushed ? 0 : random.Between(0, 0.02))));
      slides.push_back({half, start, velocity, pushed ? TGLVectorf3{} : down});
    }
    int sank = 0;
    double deepest = 0;
    for (const TSlide& s : slides) {
      TVECollisionAABB box;
      box.Size = {s.half, s.half, s.half};
      box.CollPowerLoose = 1;
      box.Position = s.start;
      box.Velocity = s.velocity;
      TVECollisionEntries list;
      list.Add(&box);
      double lowest = 0;
      for (int f = 0; f < 1000; ++f) {
        list.Process(s.gravity, slope.Tree, *frame);
        lowest = std::min(lowest, BoxGap(slope, box));
      }
      sank += lowest < -(1e-3 + ulp);
      deepest = std::min(deepest, lowest);
    }
    EXPECT_EQ(sank, 0) << "of " << slides.size() << ", down to " << deepest;
  }
}

// Elastic spheres on a 45 degree slope slide down it, gaining the speed of
// what they drop, and follow a gravity that turns along the slope later. Far
// from the origin one glided at a frozen speed with a hit every frame, deaf
// to gravity.
TEST(CollisionSweeps, ElasticSpheresGainSpeedDownASlopeAndFollowALaterGravity) {
  struct TRun {
    const TSlope* slope;
    float half;
    TGLVectorf3 start;
    int frames;  // before gravity turns
  };
  const double dt = 1.0 / 60, g = 9.81;
  TFixedFrameTimer frame(dt, 60);
  const int later = 120;
  const double fall = g * dt * dt * later * (later + 1) / 2;
  for (const TGLVectorf3 centre : {TGLVectorf3{0, 0, 0}, TGLVectorf3{3000, 0, 3000}, TGLVectorf3{20000, 0, 20000}}) {
    SCOPED_TRACE(testing::Message() << "slope at " << centre.x);
    const double ulp = 1.2e-7 * std::fabs(centre.x);
    // Released at rest just above the slope: the glide that froze from frame
    // 21 on, then high on a slope long enough for 1,000 frames of sliding and
    // the turned gravity's.
    const TSlope slope(45, centre), longSlope(45, centre, 900);
    std::vector<TRun> runs;
    if (centre.x == 20000) runs.push_back({&slope, 100, {19982.9785f, -16.216753f, 20011.834f}, 120});
    TSequence random(71 + std::uint64_t(centre.x));
    for (int k = 0; k < 10; ++k)
      runs.push_back({&longSlope, 900,
                      longSlope.At(random.Between(600, 700), random.Between(-50, 50), 0.5 + random.Between(0, 0.05)),
                      1000});
    int sank = 0, slow = 0, fast = 0, unfollowed = 0;
    for (const TRun& run : runs) {
      TVECollisionSphere sphere;
      sphere.Radius = 0.5f;
      sphere.CollPowerLoose = 0;
      sphere.Position = run.start;
      TVECollisionEntries list;
      list.Add(&sphere);
      double deepest = 0;
      const auto step = [&](const TGLVectorf3& gravity) {
        list.Process(gravity, run.slope->Tree, *frame);
        if (OnTheSlope(*run.slope, sphere.Position, run.half - 1))
          deepest = std::min(deepest, run.slope->Above(sphere.Position) - sphere.Radius);
      };
      for (int f = 0; f < run.frames; ++f) step({0, -9.81f, 0});
      // Without loss, its speed is that of its drop.
      const double speed = Vec3Length(sphere.Velocity);
      const double expected = std::sqrt(2 * g * (run.start.y - sphere.Position.y));
      slow += speed < 0.9 * expected;
      fast += speed > 1.02 * expected;
      const TGLVectorf3 turned = sphere.Position;
      for (int f = 0; f < later; ++f) step({0, 0, 9.81f});
      unfollowed += std::fabs(double(sphere.Position.z) - turned.z - fall) > 0.01 * fall;
      sank += deepest < -(1e-4 + ulp);
    }
    EXPECT_EQ(sank, 0) << "of " << runs.size();
    EXPECT_EQ(slow, 0) << "of " << runs.size();
    EXPECT_EQ(fast, 0) << "of " << runs.size();
    EXPECT_EQ(unfollowed, 0) << "of " << runs.size();
  }
}

// Spheres and boxes released at rest over a floor, some within a gravity
// step of it: the step that meets the floor takes them onto it, not to
// somewhere up to a step above. Then they rest there, with no hit, and
// follow a gravity that turns sideways.
TEST(CollisionSweeps, EntriesWhoseGravityStepMeetsAFloorEndOnIt) {
  const double dt = 1.0 / 60;
  TFixedFrameTimer frame(dt, 60);
  const int later = 120;
  const double fall = 9.81 * dt * dt * later * (later + 1) / 2;
  for (const TGLVectorf3 centre : {TGLVectorf3{0, 0, 0}, TGLVectorf3{20000, 0, 20000}}) {
    const TSlope floor(0, centre);
    for (const bool sphere : {true, false})
      for (const float size : {0.5f, 0.05f}) {
        SCOPED_TRACE(testing::Message() << (sphere ? "sphere " : "box ") << size << " on a floor at " << centre.x);
        std::vector<TGLVectorf3> bottoms;  // where the lowest point starts
        if (centre.x == 0) bottoms.push_back({22.5277996f, 0.00193754572f, 41.0675125f});
        TSequence random(73 + std::uint64_t(centre.x) + std::uint64_t(size * 100) + sphere);
        for (int k = 0; k < 16; ++k)
          bottoms.push_back(floor.At(random.Between(-60, 60), random.Between(-60, 60),
                                     k % 2 ? random.Between(0, 2.7e-3) : random.Between(2.7e-3, 3)));
        int off = 0, moving = 0, events = 0, unfollowed = 0;
        double farthest = 0;
        for (const TGLVectorf3& bottom : bottoms) {
          std::unique_ptr<TVECollisionEntry> entry;
          if (sphere) {
            auto s = std::make_unique<TVECollisionSphere>();
            s->Radius = size;
            entry = std::move(s);
          } else {
            auto b = std::make_unique<TVECollisionAABB>();
            b->Size = {size, size, size};
            entry = std::move(b);
          }
          entry->CollPowerLoose = 1;
          entry->Position = {bottom.x, bottom.y + size, bottom.z};
          int hits = 0;
          entry->OnCollision = [&](TVECollisionEntry*) { ++hits; };
          TVECollisionEntries list;
          list.Add(entry.get());
          for (int f = 0; f < 1000; ++f) {
            if (f == 900) hits = 0;
            list.Process({0, -9.81f, 0}, floor.Tree, *frame);
            moving += f >= 900 && !Vec3Equal(entry->Velocity, {0, 0, 0});
          }
          events += hits;
          const TGLVectorf3 rest = entry->Position;
          const double gap = double(rest.y) - size - centre.y;
          off += std::fabs(gap) > 1e-4;
          farthest = std::max(farthest, std::fabs(gap));
          for (int f = 0; f < later; ++f) list.Process({9.81f, 0, 0}, floor.Tree, *frame);
          unfollowed += std::fabs(double(entry->Position.x) - rest.x - fall) > 0.01 * fall ||
                        std::fabs(entry->Position.y - rest.y) > 1e-4;
        }
        EXPECT_EQ(off, 0) << "of " << bottoms.size() << ", up to " << farthest << " off";
        EXPECT_EQ(moving, 0) << "frames at rest with a speed";
        EXPECT_EQ(events, 0) << "hits at rest";
        EXPECT_EQ(unfollowed, 0) << "of " << bottoms.size();
      }
  }
}
