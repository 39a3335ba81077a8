// The triangle minimizer on small coplanar meshes: what merges, what must
// not, and that the covered area never changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VETriangleMinimizer.h"

namespace vesk {
namespace {

using Tri = std::vector<TGLVectorf3>;

void AddTriangles(TVEPrimitive& p, const std::vector<Tri>& tris) {
  for (const Tri& t : tris)
    for (const TGLVectorf3& v : t) p.AddVertex(v, {0, 0, 1}, TGLVectorf2{v.x, v.y});
}

std::vector<Tri> TrianglesOf(const TVEPrimitive& p) {
  std::vector<Tri> out;
  for (int i = 0; i + 2 < p.GetCount(); i += 3)
    out.push_back({p.GetItem(i)->Position, p.GetItem(i + 1)->Position, p.GetItem(i + 2)->Position});
  return out;
}

double AreaOf(const TVEPrimitive& p) {
  double area = 0;
  for (const Tri& t : TrianglesOf(p)) area += 0.5 * Vec3Length(Vec3Cross(Vec3Sub(t[1], t[0]), Vec3Sub(t[2], t[0])));
  return area;
}

void ExpectTriangles(const TVEPrimitive& p, const std::vector<Tri>& expected) {
  const auto got = TrianglesOf(p);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t t = 0; t < got.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(got[t][k].x, expected[t][k].x) << "triangle " << t << " corner " << k;
      EXPECT_FLOAT_EQ(got[t][k].y, expected[t][k].y) << "triangle " << t << " corner " << k;
      EXPECT_FLOAT_EQ(got[t][k].z, expected[t][k].z) << "triangle " << t << " corner " << k;
    }
}

const TGLVectorf3 A{0, 1, 0}, B{0, 0, 0}, C{-1, 0, 0}, D{1, 0, 0};

TEST(TriangleMinimizer, MergesTwoTrianglesWhoseUnionIsATriangle) {
  // C, B, D on one line with B between: (A, B, C) + (A, D, B) = (A, D, C).
  TVELObject object(nullptr);
  AddTriangles(object.Vertice.Base(), {{A, B, C}, {A, D, B}});
  EXPECT_TRUE(TVEObjectMinimizer::Minimize(&object));
  ExpectTriangles(object.Vertice.Base(), {{A, D, C}});
  EXPECT_FALSE(TVEObjectMinimizer::Minimize(&object));
  ExpectTriangles(object.Vertice.Base(), {{A, D, C}});
}

TEST(TriangleMinimizer, LeavesAQuadAndALoneTriangle) {
  TVEPrimitive p;
  const TGLVectorf3 q0{0, 0, 0}, q1{1, 0, 0}, q2{1, 1, 0}, q3{0, 1, 0};
  // A lone triangle in another plane comes first in the output, unchanged,
  // with its texture coordinates.
  const Tri lone{{5, 5, 5}, {6, 5, 6}, {5, 6, 5}};
  AddTriangles(p, {{q0, q1, q2}, {q0, q2, q3}, lone});
  EXPECT_FALSE(MinimizeTriangles(p));
  ExpectTriangles(p, {lone, {q0, q1, q2}, {q0, q2, q3}});
  EXPECT_FLOAT_EQ(p.GetItem(1)->TexCoords[0].x, 6.0f);
}

TEST(TriangleMinimizer, AFanKeepsItsAreaWhateverMerges) {
  // After (A, B, C) becomes (A, D, C), its edge out of A runs to D; the
  // triangle (A, C, E) continues the old edge A->B beyond A, so comparing
  // against the old edge would merge it into (E, D, C), which it is not.
  const TGLVectorf3 E{0, 3, 0};
  TVEPrimitive p;
  AddTriangles(p, {{A, B, C}, {A, D, B}, {A, C, E}});
  const double area = AreaOf(p);
  ASSERT_NEAR(area, 2.0, 1e-6);
  bool merged = true;
  for (int run = 0; run < 4 && merged; ++run) {
    merged = MinimizeTriangles(p);
    EXPECT_NEAR(AreaOf(p), area, 1e-5) << "run " << run;
  }
  EXPECT_FALSE(merged);
  ExpectTriangles(p, {{A, D, C}, {A, C, E}});
}

TEST(TriangleMinimizer, ChainsOfMergesInOneGroup) {
  // A strip along the x axis under one apex: every piece merges into the first.
  const TGLVectorf3 apex{0, 2, 0};
  TVEPrimitive p;
  std::vector<Tri> tris;
  for (int i = 0; i < 4; ++i)
    tris.push_back({apex, {static_cast<float>(i), 0, 0}, {static_cast<float>(i) + 1, 0, 0}});
  AddTriangles(p, tris);
  const double area = AreaOf(p);
  EXPECT_TRUE(MinimizeTriangles(p));
  EXPECT_NEAR(AreaOf(p), area, 1e-5);
  ExpectTriangles(p, {{apex, {0, 0, 0}, {4, 0, 0}}});
}

}  // namespace
}  // namespace vesk
