// The search's binary heap and the navigation mesh: linking, containment,
// closest cells, snapping, pushing away from walls, segment intersection and
// sight tests, on meshes of a few triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Engine/engine/collision/VEMinMaxHeap.h"
#include "Engine/engine/collision/VENavMesh.h"
#include "Engine/foundation/util/VERandom.h"
#include "VENavEveryPairLinks.h"

namespace vesk {
namespace {

// ---- heap

struct HeapItem {
  int Key;
  int Id;
};

TVEHeapCompareEvent CompareHeapItems(int* calls = nullptr) {
  return [calls](TVEAbstractHeap*, void* a, void* b, int& result) {
    if (calls) ++*calls;
    const int ka = static_cast<HeapItem*>(a)->Key, kb = static_cast<HeapItem*>(b)->Key;
    result = ka < kb ? -1 : (ka == kb ? 0 : 1);
  };
}

int KeyAt(const TVEAbstractHeap& heap, int i) { return static_cast<HeapItem*>(heap.GetItem(i))->Key; }

::testing::AssertionResult HeapOrdered(const TVEAbstractHeap& heap) {
  for (int i = 1; i < heap.Count(); ++i)
    if (KeyAt(heap, (i - 1) / 2) > KeyAt(heap, i))
      return ::testing::AssertionFailure() << "item " << i << " orders before its parent";
  return ::testing::AssertionSuccess();
}

TEST(NavHeap, RandomPushesAndPopsKeepTheOrder) {
  std::mt19937 random(61);
  for (int round = 0; round < 40; ++round) {
    std::vector<HeapItem> items(200);
    for (int i = 0; i < 200; ++i) items[std::size_t(i)] = {static_cast<int>(random() % 8), i};  // many equal keys
    TVEMinHeapList heap(CompareHeapItems());
    std::size_t next = 0;
    while (next < items.size() || !heap.IsEmpty()) {
      const unsigned op = random() % 3;
      if (op < 2 && next < items.size()) {
        heap.Push(&items[next++]);
      } else if (op == 2 && heap.Count() > 0) {
        // Any index, inner ones included.
        const int index = static_cast<int>(random() % static_cast<unsigned>(heap.Count()));
        const int before = heap.Count();
        ASSERT_NE(heap.Pop(index), nullptr);
        ASSERT_EQ(heap.Count(), before - 1);
      } else if (next == items.size()) {
        break;
      }
      ASSERT_TRUE(HeapOrdered(heap)) << "round " << round;
    }
    int last = -1;
    while (!heap.IsEmpty()) {
      const int key = static_cast<HeapItem*>(heap.PopTop())->Key;
      ASSERT_GE(key, last);
      last = key;
    }
  }
}

TEST(NavHeap, PopOutsideTheHeapChangesNothing) {
  HeapItem a{1, 0};
  TVEMinHeapList heap(CompareHeapItems());
  EXPECT_EQ(heap.Pop(0), nullptr);
  EXPECT_EQ(heap.PopTop(), nullptr);
  heap.Push(&a);
  for (int index : {-1, 1, std::numeric_limits<int>::min()}) {
    EXPECT_EQ(heap.Pop(index), nullptr) << index;
    EXPECT_EQ(heap.Count(), 1);
  }
  EXPECT_EQ(heap.Pop(0), &a);
  EXPECT_TRUE(heap.IsEmpty());
}

TEST(NavHeap, InnerPopMovesTheLastItemUpWhenItOrdersFirst) {
  std::vector<HeapItem> items{{0, 0}, {10, 1}, {1, 2}, {11, 3}, {12, 4}, {2, 5}, {3, 6}};
  TVEMinHeapList heap(CompareHeapItems());
  for (HeapItem& item : items) heap.Push(&item);
  ASSERT_EQ(KeyAt(heap, 4), 12);
  // The last item (3) lands under 10 and must climb above it.
  EXPECT_EQ(static_cast<HeapItem*>(heap.Pop(4))->Key, 12);
  EXPECT_TRUE(HeapOrdered(heap));
  EXPECT_EQ(KeyAt(heap, 1), 3);
}

TEST(NavHeap, SortLeavesAMinHeapListValidAndAPlainHeapToBeRebuilt) {
  // Equal keys tell a rebuild apart: sifting swaps equal children up.
  std::vector<HeapItem> items{{1, 0}, {1, 1}, {1, 2}, {2, 3}};
  auto ids = [](const TVEAbstractHeap& heap) {
    std::vector<int> out;
    for (int i = 0; i < heap.Count(); ++i) out.push_back(static_cast<HeapItem*>(heap.GetItem(i))->Id);
    return out;
  };
  TVEMinHeapList list(CompareHeapItems());
  TVEAbstractHeap plain(CompareHeapItems());
  for (TVEAbstractHeap* heap : {static_cast<TVEAbstractHeap*>(&list), &plain}) {
    for (int i = 0; i < 3; ++i) heap->Push(&items[std::size_t(i)]);
    heap->Sort();
    EXPECT_EQ(ids(*heap), (std::vector<int>{0, 1, 2}));
  }
  EXPECT_TRUE(list.Valid());
  EXPECT_FALSE(plain.Valid());
  list.Push(&items[3]);
  plain.Push(&items[3]);
  EXPECT_EQ(ids(list), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ids(plain), (std::vector<int>{2, 1, 0, 3}));
  EXPECT_TRUE(plain.Valid());
  EXPECT_TRUE(HeapOrdered(plain));

  // Pop after Sort heapifies the plain heap first too.
  plain.Sort();
  EXPECT_EQ(static_cast<HeapItem*>(plain.PopTop())->Key, 1);
  EXPECT_TRUE(plain.Valid());
  EXPECT_TRUE(HeapOrdered(plain));
  EXPECT_EQ(static_cast<HeapItem*>(list.Pop(0))->Id, 0);
  EXPECT_TRUE(HeapOrdered(list));
  // Create makes a heap of the same class.
  EXPECT_NE(dynamic_cast<TVEMinHeapList*>(list.Create(CompareHeapItems()).get()), nullptr);
}

// ---- mesh

TGLVectorf3 P(float x, float y, float z) { return {x, y, z}; }

// The wall of the cell running between the two corners (x, z), either way; -1 for none.
int WallBetween(const TVENavMeshCell& cell, TGLVectorf2 a, TGLVectorf2 b) {
  for (int i = 0; i < 3; ++i) {
    const TVENavMeshLine2D& w = cell.Wall(i);
    if ((Vec2SameValue(w.PointA(), a, 0.01) && Vec2SameValue(w.PointB(), b, 0.01)) ||
        (Vec2SameValue(w.PointA(), b, 0.01) && Vec2SameValue(w.PointB(), a, 0.01)))
      return i;
  }
  return -1;
}

TEST(NavMesh, SharedEdgesLinkWithinTheTolerance) {
  struct Case {
    const char* name;
    TGLVectorf3 b, c, d;  // second triangle; b and c lie on the shared edge
    bool linked;
  } cases[] = {
      {"opposite windings", P(1, 0, 0), P(0, 0, 1), P(1, 0, 1), true},
      {"equal windings", P(0, 0, 1), P(1, 0, 0), P(1, 0, 1), true},
      {"corners 0.0009 apart", P(1.0009f, 0, 0), P(0, 0, 1.0009f), P(1, 0, 1), true},
      {"corners 0.0011 apart", P(1.0011f, 0, 0), P(0, 0, 1), P(1, 0, 1), false},
      {"a corner 0.0011 above", P(1, 0.0011f, 0), P(0, 0, 1), P(1, 0, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVENavMesh mesh;
    TVENavMeshCell* first = mesh.AddCell(P(0, 0, 0), P(1, 0, 0), P(0, 0, 1));
    TVENavMeshCell* second = mesh.AddCell(c.b, c.c, c.d);
    mesh.LinkCells();
    const int w1 = WallBetween(*first, {1, 0}, {0, 1}), w2 = WallBetween(*second, {1, 0}, {0, 1});
    ASSERT_GE(w1, 0);
    ASSERT_GE(w2, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(first->Link(i), c.linked && i == w1 ? second : nullptr) << "wall " << i;
      EXPECT_EQ(second->Link(i), c.linked && i == w2 ? first : nullptr) << "wall " << i;
    }
  }
}

TEST(NavMesh, AShuffledGridLinksEveryInnerWallBothWays) {
  // A grid of squares, two triangles each, added in a shuffled order and with
  // mixed windings; every inner wall links both ways to the cell across it.
  std::vector<std::array<TGLVectorf3, 3>> triangles;
  for (int x = 0; x < 6; ++x)
    for (int z = 0; z < 4; ++z) {
      const float fx = float(x), fz = float(z);
      triangles.push_back({P(fx, 0, fz), P(fx + 1, 0, fz), P(fx + 1, 0, fz + 1)});
      triangles.push_back({P(fx, 0, fz), P(fx, 0, fz + 1), P(fx + 1, 0, fz + 1)});
    }
  std::shuffle(triangles.begin(), triangles.end(), std::mt19937(3));
  TVENavMesh mesh;
  for (const auto& t : triangles) mesh.AddFace(t[0], t[1], t[2]);
  mesh.LinkCells();
  int inner = 0, border = 0;
  for (int i = 0; i < mesh.Count(); ++i) {
    const TVENavMeshCell& cell = *mesh.Cells(i);
    for (int w = 0; w < 3; ++w) {
      const TVENavMeshLine2D& wall = cell.Wall(w);
      const TGLVectorf2 mid = Vec2Scale(Vec2Add(wall.PointA(), wall.PointB()), 0.5);
      const bool onBorder = mid.x == 0 || mid.x == 6 || mid.y == 0 || mid.y == 4;
      if (onBorder) {
        EXPECT_EQ(cell.Link(w), nullptr);
        ++border;
        continue;
      }
      ++inner;
      ASSERT_NE(cell.Link(w), nullptr) << i << " " << w;
      EXPECT_EQ(cell.Link(w)->WallIndexTo(&cell), WallBetween(*cell.Link(w), wall.PointA(), wall.PointB()));
    }
  }
  EXPECT_EQ(border, 20);
  EXPECT_EQ(inner, 48 * 3 - 20);
}

// Every link as the plain pass over every ordered pair of cells sets it.
void ExpectPlainPassLinks(const TVENavMesh& mesh) {
  const std::vector<std::array<int, 3>> expected = test::NavEveryPairLinks(mesh);
  for (int i = 0; i < mesh.Count(); ++i)
    for (int w = 0; w < 3; ++w) {
      const int e = expected[std::size_t(i)][std::size_t(w)];
      ASSERT_EQ(mesh.Cells(i)->Link(w), e < 0 ? nullptr : mesh.Cells(e)) << "cell " << i << " wall " << w;
    }
}

TEST(NavMesh, LinkCellsSetsTheLinksOfThePlainPassOnMessyMeshes) {
  // Corners from a small pool, some moved by less and some by more than the
  // tolerance: shared edges, fins of three or more cells on one edge,
  // duplicates, cells that are no triangles, a corner that is not a number.
  std::mt19937 random(5);
  const float jitter[] = {0, 0.0004f, -0.0004f, 0.0009f, 0.0015f, -0.003f};
  for (int round = 0; round < 30; ++round) {
    TVENavMesh mesh;
    auto corner = [&] {
      TGLVectorf3 p = P(float(random() % 4), float(random() % 2), float(random() % 4));
      if (random() % 3 == 0) p.x += jitter[random() % 6];
      if (random() % 3 == 0) p.y += jitter[random() % 6];
      if (random() % 4 == 0) p.z = p.z * 1000 + jitter[random() % 6] * 1000;  // far away, same test
      return p;
    };
    for (int i = 0; i < 80; ++i) mesh.AddCell(corner(), corner(), corner());
    mesh.AddCell(P(0, 0, 0), P(std::numeric_limits<float>::quiet_NaN(), 0, 0), P(1, 0, 1));
    mesh.LinkCells();
    SCOPED_TRACE(round);
    ExpectPlainPassLinks(mesh);
  }
}

TEST(NavMesh, LinkCellsSetsTheLinksOfThePlainPassOnAJitteredGrid) {
  // Cells of a grid 0.1 wide with corners at random fractions: walls this
  // long get corner buckets wider than the narrowest, and some corners lie
  // within the tolerance of a bucket border. A corner of every other cell
  // is moved by just less or just more than the tolerance; some cells come
  // twice and some squares are split both ways.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> offset(-0.03f, 0.03f), height(0.0f, 0.2f);
  constexpr int kSide = 16;
  std::vector<TGLVectorf3> grid;
  for (int x = 0; x <= kSide; ++x)
    for (int z = 0; z <= kSide; ++z)
      grid.push_back(P(0.1f * float(x) + offset(random), height(random), 0.1f * float(z) + offset(random)));
  auto at = [&](int x, int z) { return grid[std::size_t(x * (kSide + 1) + z)]; };
  // Moves along all three axes: 0.0005 each is within the tolerance, 0.0007 each not.
  const float jitter[] = {0.0005f, -0.0005f, 0.0007f};
  TVENavMesh mesh;
  for (int x = 0; x < kSide; ++x)
    for (int z = 0; z < kSide; ++z) {
      std::array<TGLVectorf3, 3> first{at(x, z), at(x + 1, z), at(x + 1, z + 1)};
      TGLVectorf3& moved = first[random() % 3];
      for (float* v : {&moved.x, &moved.y, &moved.z}) *v += jitter[random() % 3] * (random() % 2 ? 1.0f : -1.0f);
      mesh.AddFace(first[0], first[1], first[2]);
      mesh.AddFace(at(x, z), at(x + 1, z + 1), at(x, z + 1));
      if (random() % 7 == 0) mesh.AddFace(first[2], first[1], first[0]);
      if (random() % 7 == 0) mesh.AddFace(at(x, z), at(x + 1, z), at(x, z + 1));
    }
  mesh.LinkCells();
  ExpectPlainPassLinks(mesh);
  int linked = 0;
  for (int i = 0; i < mesh.Count(); ++i)
    for (int w = 0; w < 3; ++w) linked += mesh.Cells(i)->Link(w) != nullptr;
  EXPECT_GT(linked, mesh.Count());  // most inner walls found their neighbour
}

TEST(NavMesh, AddFaceDropsDegenerateAndNonFiniteTriangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    TGLVectorf3 a, b, c;
  } cases[] = {
      {"a and b within 1e-6", P(0, 0, 0), P(5e-7f, 5e-7f, 0), P(0, 0, 1)},
      {"b and c within 1e-6", P(0, 0, 0), P(1, 0, 0), P(1, 0, 9e-7f)},
      {"c and a within 1e-6", P(0, 0, 0), P(1, 0, 0), P(0, -9e-7f, 0)},
      {"NaN", P(0, 0, 0), P(1, nan, 0), P(0, 0, 1)},
      {"infinity", P(inf, 0, 0), P(1, 0, 0), P(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVENavMesh mesh;
    EXPECT_EQ(mesh.AddFace(c.a, c.b, c.c), nullptr);
    EXPECT_EQ(mesh.Count(), 0);
    EXPECT_NE(mesh.AddCell(c.a, c.b, c.c), nullptr);
    EXPECT_EQ(mesh.Count(), 1);
    mesh.LinkCells();  // a cell that is no triangle links to nothing and harms nothing
    mesh.AddFace(P(0, 0, 0), P(1, 0, 0), P(0, 0, 1));
    EXPECT_EQ(mesh.Count(), 2);
  }
}

TEST(NavMesh, CornersAreStoredWithTheInteriorOnTheRight) {
  // C lies left of A->B in (x, z): stored with B and C swapped.
  TVENavMeshCell cell(P(0, 0, 0), P(4, 0, 0), P(0, 0, 4));
  EXPECT_TRUE(Vec3Equal(cell.Point(1), P(0, 0, 4)));
  EXPECT_TRUE(Vec3Equal(cell.Point(2), P(4, 0, 0)));
  TVENavMeshCell kept(P(0, 0, 0), P(0, 0, 4), P(4, 0, 0));
  EXPECT_TRUE(Vec3Equal(kept.Point(1), P(0, 0, 4)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(cell.Wall(i).SignedDistance(NavPoint2D(cell.Center())), 0) << "normal " << i << " points inward";
    EXPECT_LT(cell.Wall(i).Cross(NavPoint2D(cell.Center())), 0);
  }
  EXPECT_TRUE(cell.Contains(cell.Center()));
  for (TGLVectorf2 onWall : {TGLVectorf2{2, 0}, TGLVectorf2{0, 2}, TGLVectorf2{2, 2}, TGLVectorf2{0, 0}})
    EXPECT_TRUE(cell.Contains(onWall)) << onWall.x << " " << onWall.y;
  for (TGLVectorf2 outside : {TGLVectorf2{2, -0.01f}, TGLVectorf2{-0.01f, 2}, TGLVectorf2{2.01f, 2.01f}})
    EXPECT_FALSE(cell.Contains(outside)) << outside.x << " " << outside.y;
}

TEST(NavMesh, ClosestCellPrefersTheNearestHeightThenTheNearestExit) {
  TVENavMesh mesh;
  TVENavMeshCell* low = mesh.AddFace(P(0, 0, 0), P(4, 0, 0), P(0, 0, 4));
  TVENavMeshCell* high = mesh.AddFace(P(0, 10, 0), P(4, 10, 0), P(0, 10, 4));
  EXPECT_EQ(mesh.FindClosestCell(P(1, 2, 1)), low);
  EXPECT_EQ(mesh.FindClosestCell(P(1, 7, 1)), high);
  EXPECT_EQ(mesh.FindClosestCell(P(1, 5, 1)), low);  // equal: the first
  TVENavMeshCell* far = mesh.AddFace(P(20, 0, 0), P(24, 0, 0), P(20, 0, 4));
  EXPECT_EQ(mesh.FindClosestCell(P(25, 0, 0.5f)), far);
  EXPECT_EQ(mesh.FindClosestCell(P(-1, 8, 1)), high);
  EXPECT_EQ(TVENavMesh().FindClosestCell(P(0, 0, 0)), nullptr);
}

TEST(NavMesh, SnappingMovesAnOutsidePointNineTenthsToTheBoundaryThenOntoThePlane) {
  TVENavMesh mesh;
  // The plane y = x.
  TVENavMeshCell* cell = mesh.AddFace(P(0, 0, 0), P(4, 4, 0), P(0, 0, 4));
  const float c = 4.0f / 3;
  TGLVectorf3 point = P(-2, 9, c);
  mesh.SnapPointToCell(*cell, 0, point);
  EXPECT_NEAR(point.x, c - 0.9f * c, 1e-5);
  EXPECT_NEAR(point.z, c, 1e-5);
  EXPECT_NEAR(point.y, point.x, 1e-5);
  TGLVectorf3 inside = P(1, 7, 1);
  EXPECT_NEAR(mesh.SnapPointToMesh(0, inside).y, 1, 1e-5);
  EXPECT_FLOAT_EQ(inside.x, 1);
}

TEST(NavMesh, AdjustingForEntitySizeKeepsTheRadiusFromBorderWalls) {
  TVENavMesh mesh;
  mesh.AddFace(P(0, 0, 0), P(10, 0, 0), P(0, 0, 10));
  mesh.AddFace(P(10, 0, 0), P(10, 0, 10), P(0, 0, 10));
  mesh.LinkCells();
  struct Case {
    const char* name;
    TGLVectorf3 in, out;
  } cases[] = {
      {"one wall", P(5, 3, 0.3f), P(5, 3, 1)},
      {"one wall, split over two cells", P(5, 3, 9.6f), P(5, 3, 9)},
      {"corner, 0.9 radius from both", P(0.9f, 2, 0.9f), P(1, 2, 1)},
      {"corner, on both walls", P(0, 0, 0), P(1, 0, 1)},
      {"corner of the other cell", P(9.5f, 0, 9.8f), P(9, 0, 9)},
      {"no wall near", P(3, 1, 3), P(3, 1, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TGLVectorf3 out = mesh.AdjustPositionForEntitySize(c.in, 1);
    EXPECT_NEAR(out.x, c.out.x, 1e-5);
    EXPECT_NEAR(out.y, c.out.y, 1e-6);
    EXPECT_NEAR(out.z, c.out.z, 1e-5);
  }
  EXPECT_TRUE(Vec3Equal(TVENavMesh().AdjustPositionForEntitySize(P(1, 2, 3), 1), P(1, 2, 3)));
}

TEST(NavMesh, SegmentIntersections) {
  using L = TVENavMeshLine2D;
  struct Case {
    const char* name;
    L a, b;
    TVELineIntersect result;
    TGLVectorf2 point;  // when written
  } cases[] = {
      {"shared end point", L({0, 0}, {1, 0}), L({1, 0}, {1, 1}), TVELineIntersect::liSegmentsIntersect, {1, 0}},
      {"crossing", L({0, 0}, {2, 2}), L({0, 2}, {2, 0}), TVELineIntersect::liSegmentsIntersect, {1, 1}},
      {"collinear", L({0, 0}, {1, 0}), L({2, 0}, {3, 0}), TVELineIntersect::liCoLinear, {}},
      {"parallel", L({0, 0}, {1, 0}), L({0, 1}, {1, 1}), TVELineIntersect::liParallel, {}},
      {"A's line bisects B", L({0, 0}, {1, 0}), L({2, -1}, {2, 1}), TVELineIntersect::liABisectsB, {2, 0}},
      {"B's line bisects A", L({2, -1}, {2, 1}), L({0, 0}, {1, 0}), TVELineIntersect::liBBisectsA, {2, 0}},
      {"lines only", L({0, 0}, {1, 0}), L({2, 1}, {2, 2}), TVELineIntersect::liLinesIntersect, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLVectorf2 point{-7, -7};
    EXPECT_EQ(c.a.Intersect(c.b, point), c.result);
    const bool written = c.result != TVELineIntersect::liCoLinear && c.result != TVELineIntersect::liParallel;
    const TGLVectorf2 expected = written ? c.point : TGLVectorf2{-7, -7};
    EXPECT_NEAR(point.x, expected.x, 1e-6);
    EXPECT_NEAR(point.y, expected.y, 1e-6);
  }
  // Moved along their normals first: (0,0)->(1,0) has the normal (0, -1).
  TGLVectorf2 point;
  EXPECT_EQ(L({0, 0}, {1, 0}).Intersect(L({0.5f, -2}, {0.5f, 2}), 1, 0, point), TVELineIntersect::liSegmentsIntersect);
  EXPECT_NEAR(point.y, -1, 1e-6);
  EXPECT_EQ(L({0, 0}, {1, 0}).GetSide({0.5f, -0.5f}, 0, 1), TVELine2DPointSide::psLeft);
  EXPECT_FLOAT_EQ(L({0, 0}, {2, 0}).DistanceToPoint({3, 4}), std::sqrt(17.0f));
  EXPECT_FLOAT_EQ(L({0, 0}, {2, 0}).DistanceToPoint({1, -4}), 4);
  EXPECT_FLOAT_EQ(L({1, 1}, {1, 1}).DistanceToPoint({1, 3}), 2);
}

// A strip of cells along x: squares [i, i+1] x [0, 1], two triangles each.
TVENavMesh& Strip(TVENavMesh& mesh, int squares) {
  for (int i = 0; i < squares; ++i) {
    const float x = float(i);
    mesh.AddFace(P(x, 0, 0), P(x + 1, 0, 0), P(x + 1, 0, 1));
    mesh.AddFace(P(x, 0, 0), P(x + 1, 0, 1), P(x, 0, 1));
  }
  mesh.LinkCells();
  return mesh;
}

TEST(NavMesh, LineOfSightAlongAChainAndAcrossABorder) {
  TVENavMesh mesh;
  Strip(mesh, 4);
  TVENavMeshCell* start = mesh.FindClosestCell(P(0.2f, 0, 0.5f));
  TVENavMeshDebugInfo debug;
  EXPECT_TRUE(mesh.LineOfSightTest(start, P(0.2f, 0, 0.5f), 0, P(3.8f, 0, 0.5f), &debug));
  EXPECT_EQ(debug.EndCell, mesh.FindClosestCell(P(3.8f, 0, 0.5f)));
  EXPECT_GE(debug.SightCells.size(), 7u);
  EXPECT_EQ(debug.BlockedCell, nullptr);

  debug.Clear();
  EXPECT_FALSE(mesh.LineOfSightTest(start, P(0.2f, 0, 0.5f), 0, P(2.5f, 0, 1.5f), &debug));
  ASSERT_NE(debug.BlockedCell, nullptr);
  EXPECT_TRUE(debug.BlockedCell->Contains(P(1.45f, 0, 0.99f)));
  // Blocked in the start cell itself: none recorded.
  debug.Clear();
  EXPECT_FALSE(mesh.LineOfSightTest(start, P(0.2f, 0, 0.5f), 0, P(-1, 0, 0.5f), &debug));
  EXPECT_EQ(debug.BlockedCell, nullptr);
  // Within the start cell.
  EXPECT_TRUE(mesh.LineOfSightTest(start, P(0.2f, 0, 0.5f), 0, P(0.25f, 0, 0.6f)));
  // Exactly along a shared wall (the diagonal of the second square), from
  // either cell beside it: the walk ends within the mesh's cell count.
  for (const TGLVectorf3& inCell : {P(1.9f, 0, 0.5f), P(1.1f, 0, 0.5f)}) {
    debug.Clear();
    mesh.LineOfSightTest(mesh.FindClosestCell(inCell), P(1, 0, 0), 0, P(2, 0, 1), &debug);
    EXPECT_LE(debug.SightCells.size(), std::size_t(mesh.Count()) + 1);
    debug.Clear();
    mesh.LineOfSightTestRadius(mesh.FindClosestCell(inCell), P(1, 0, 0), 0, 0.1f, P(2, 0, 1), &debug);
    EXPECT_LE(debug.SightCells.size(), std::size_t(mesh.Count()));
  }
  // The radius form keeps away from the walls: a line hugging the border is blocked.
  EXPECT_TRUE(mesh.LineOfSightTestRadius(start, P(0.2f, 0, 0.5f), 0, 0.1f, P(3.8f, 0, 0.5f)));
  EXPECT_FALSE(mesh.LineOfSightTestRadius(start, P(0.2f, 0, 0.5f), 0, 0.1f, P(3.8f, 0, 0.97f)));
}

TEST(NavMesh, SightTestsEndOnMeshesThatLeadInCircles) {
  // Two copies of one triangle link to each other across two walls, so a
  // line leaving one enters the other and leaves it back into the first.
  TVENavMesh mesh;
  TVENavMeshCell* x = mesh.AddCell(P(0, 0, 0), P(0, 0, 4), P(4, 0, 0));
  TVENavMeshCell* z = mesh.AddCell(P(0, 0, 0), P(0, 0, 4), P(4, 0, 0));
  mesh.LinkCells();
  ASSERT_EQ(x->Link(0), z);
  ASSERT_EQ(z->Link(0), x);
  const TGLVectorf3 from = P(1, 0, 1), to = P(-1, 0, 1);  // out through wall 0 (x = 0)
  TVENavMeshDebugInfo debug;
  EXPECT_FALSE(mesh.LineOfSightTest(x, from, 0, to, &debug));
  EXPECT_EQ(debug.SightCells.size(), 3u);
  debug.Clear();
  EXPECT_FALSE(mesh.LineOfSightTestRadius(x, from, 0, 0.1f, to, &debug));
  EXPECT_EQ(debug.SightCells, (std::vector<TVENavMeshCell*>{z, x}));
}

TEST(NavMesh, RandomPointsLieInTheirCellsAndRepeatWithTheSeed) {
  TVENavMesh mesh;
  mesh.AddFace(P(0, 0, 0), P(4, 2, 0), P(0, 1, 4));
  mesh.AddFace(P(10, 0, 0), P(14, 0, 0), P(10, 0, 4));
  VESetRandSeed(1234);
  std::vector<TGLVectorf3> first;
  for (int i = 0; i < 50; ++i) {
    const TGLVectorf3 p = mesh.GetRandomPoint();
    TVENavMeshCell* cell = mesh.FindClosestCell(p);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->Contains(p));
    EXPECT_NEAR(p.y, cell->HeightOnCell(p), 1e-4);
    first.push_back(p);
  }
  VESetRandSeed(1234);
  for (const TGLVectorf3& p : first) EXPECT_TRUE(Vec3Equal(mesh.GetRandomPoint(), p));

  TVENavMesh empty;
  EXPECT_TRUE(Vec3Equal(empty.GetRandomPoint(), {}));
  TGLVectorf3 point = P(1, 2, 3);
  EXPECT_TRUE(Vec3Equal(empty.SnapPointToMesh(0, point), P(1, 2, 3)));
  EXPECT_TRUE(Vec3Equal(point, P(1, 2, 3)));
}

}  // namespace
}  // namespace vesk
