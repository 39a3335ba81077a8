// Query-record line intersections on one tree from two threads at once: the
// answers match one thread's, also when the threads' first queries make the
// walk's copy of the tree (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "VECollisionTestLevel.h"

using namespace vesk;
using namespace vesk::test;

namespace {

struct TAnswer {
  bool Hit;
  TGLVectorf3 Point;
};

// Short segments walking over the level, as a moving viewer's would.
std::vector<TAnswer> Walk(const TVECollisionTree& tree, int offset) {
  std::vector<TAnswer> out;
  for (int i = 0; i < 400; ++i) {
    const float x = -3.5f + 0.0175f * float((i + offset) % 400);
    TVECollisionInfo info;
    const bool hit = tree.LineIntersection(TVECollisionQuery{{x, 4, 0.3f}, {x, -1, 0.3f}}, info);
    out.push_back({hit, info.IntersectPoint});
  }
  return out;
}

}  // namespace

TEST(CollisionTreeThreads, TwoThreadsQueryOneTreeWithTheAnswersOfOne) {
  auto level = MakeCollisionTestLevel();
  TVECollisionTree tree;
  tree.BuildTree(*level, 1, 4, 6, false);
  TVERenderStatistics statistics;
  tree.SetStatistics(&statistics);
  const std::vector<TAnswer> alone = Walk(tree, 0);
  std::vector<TAnswer> first, second;
  std::thread a([&] { first = Walk(tree, 0); });
  std::thread b([&] { second = Walk(tree, 0); });
  // The frame thread sets the statistics again while the others query.
  tree.SetStatistics(&statistics);
  const std::vector<TAnswer> here = Walk(tree, 0);  // the statistics' own thread, timed
  a.join();
  b.join();
  const std::vector<TAnswer>* runs[] = {&first, &second, &here};
  for (const std::vector<TAnswer>* run : runs) {
    ASSERT_EQ(run->size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ((*run)[i].Hit, alone[i].Hit) << i;
      EXPECT_TRUE(Vec3Equal((*run)[i].Point, alone[i].Point)) << i;
    }
  }
  EXPECT_EQ(statistics.CollisionTiming().Count, 800);
}

TEST(CollisionTreeThreads, FirstQueriesOnTwoThreadsAfterABuildAgree) {
  // The walk's copy of a tree is made by the first query after a change;
  // here two threads ask first, at once.
  auto level = MakeCollisionTestLevel();
  TVECollisionTree tree;
  for (int round = 0; round < 3; ++round) {
    tree.BuildTree(*level, 1, 2 + round, 6, false);
    std::vector<TAnswer> first, second;
    std::thread a([&] { first = Walk(tree, 0); });
    std::thread b([&] { second = Walk(tree, 100); });
    a.join();
    b.join();
    const std::vector<TAnswer> alone = Walk(tree, 0), shifted = Walk(tree, 100);
    ASSERT_EQ(first.size(), alone.size());
    ASSERT_EQ(second.size(), shifted.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(first[i].Hit, alone[i].Hit) << i;
      EXPECT_TRUE(Vec3Equal(first[i].Point, alone[i].Point)) << i;
      EXPECT_EQ(second[i].Hit, shifted[i].Hit) << i;
      EXPECT_TRUE(Vec3Equal(second[i].Point, shifted[i].Point)) << i;
    }
    EXPECT_TRUE(alone[200].Hit);
  }
}
