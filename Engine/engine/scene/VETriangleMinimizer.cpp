/*
 * Merges coplanar triangles of a primitive wherever two of them join into one triangle. Run sorts
 * the triangles into groups: TVETriangleNormalIndex buckets each triangle by its normal, and
 * CollectConnectedTriangles runs on a triangle's coplanar candidates to find its connected group.
 * A group of one triangle is copied out unchanged. In the other groups each surviving triangle
 * absorbs later ones through TryMerge, and each absorbed triangle is marked removed. The survivors
 * go into a new primitive that replaces the input.
 */
#include "Engine/engine/scene/VETriangleMinimizer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

namespace {

constexpr float kTolerance = 0.00001f;
constexpr std::uint32_t kRemoved = 0xFFFFFFFFu;

// Compares axis by axis within kTolerance; TryMerge uses it for positions and for unit edge
// directions alike.
bool SamePoint(const TGLVectorf3& a, const TGLVectorf3& b) {
  return std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance && std::fabs(a.z - b.z) <= kTolerance;
}

TGLVectorf3 Direction(const TGLVectorf3& from, const TGLVectorf3& to) { return Vec3Normalize(Vec3Sub(to, from)); }

struct TWorkingTriangle {
  std::uint32_t Index[3];
  TGLVectorf3 Edge[3];  // d1 = P1->P2, d2 = P2->P3, d3 = P3->P1
  TVEVertex Vertex[3];
  TGLVectorf3 Normal;
};

// Recomputes the normal as well, because a merge changes a corner.
void LoadVertices(const TVEPrimitive& primitive, TWorkingTriangle& w) {
  for (int k = 0; k < 3; ++k) TVEPrimitive::CopyVertex(*primitive.GetItem(static_cast<int>(w.Index[k])), w.Vertex[k]);
  w.Normal = TriangleNormal(w.Vertex[0].Position, w.Vertex[1].Position, w.Vertex[2].Position);
}

void LoadEdges(TWorkingTriangle& w) {
  for (int k = 0; k < 3; ++k) w.Edge[k] = Direction(w.Vertex[k].Position, w.Vertex[(k + 1) % 3].Position);
}

TWorkingTriangle Load(const TVEPrimitive& primitive, const TVETriangleIndex& t) {
  TWorkingTriangle w{};
  for (int k = 0; k < 3; ++k) w.Index[k] = t.Index[k];
  LoadVertices(primitive, w);
  LoadEdges(w);
  return w;
}

// Merges t into w when their union is a triangle; w takes the result.
bool TryMerge(const TVEPrimitive& primitive, TWorkingTriangle& w, const TVETriangleIndex& t) {
  const TWorkingTriangle other = Load(primitive, t);
  int pairs = 0;
  int match[3] = {-1, -1, -1};  // per corner of w: the equal corner of t
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (SamePoint(w.Vertex[a].Position, other.Vertex[b].Position)) {
        ++pairs;
        match[a] = b;
      }
  // A degenerate t with two equal corners could match one corner of w twice, so pairs must be 2
  // and exactly two corners must be matched.
  if (pairs != 2 || (match[0] >= 0) + (match[1] >= 0) + (match[2] >= 0) != 2) return false;

  // Corners tried, the w edge compared for each, and whether it runs into the corner.
  struct Try {
    int Corner;
    int Edge;
    bool Into;
  };
  Try tries[2];
  if (match[0] >= 0 && match[1] >= 0) {
    tries[0] = {0, 2, true};
    tries[1] = {1, 1, false};
  } else if (match[1] >= 0 && match[2] >= 0) {
    tries[0] = {1, 0, true};
    tries[1] = {2, 2, false};
  } else {
    tries[0] = {0, 0, false};
    tries[1] = {2, 1, true};
  }
  // An edge of w counts as redundant when its direction equals one of t's edge directions. The
  // shared corner on that edge then moves to t's neighbouring corner: the next one for an edge
  // running into the corner, the previous one otherwise. For example, if match[0] = 1 and Edge[2]
  // is redundant, w.Index[0] becomes t.Index[2].
  for (const Try& attempt : tries) {
    const TGLVectorf3& edge = w.Edge[attempt.Edge];
    bool redundant = false;
    for (const TGLVectorf3& d : other.Edge) redundant = redundant || SamePoint(d, edge);
    if (!redundant) continue;
    const int m = match[attempt.Corner];
    if (m < 0 || m > 2) throw EVEException("Assertion failure");
    const int replacement = attempt.Into ? (m + 1) % 3 : (m + 2) % 3;
    w.Index[attempt.Corner] = other.Index[replacement];
    LoadVertices(primitive, w);
    // The edges change with the corner: a later merge into w must see them.
    LoadEdges(w);
    return true;
  }
  return false;
}

void CopyTriangle(const TVEPrimitive& from, const TVETriangleIndex& t, TVEPrimitive& to) {
  for (const std::uint32_t i : t.Index) to.Add(*from.GetItem(static_cast<int>(i)));
}

bool Run(TVEPrimitive& primitive, std::vector<std::unique_ptr<TVETriangleFace>>& groups) {
  groups.clear();
  TVEPrimitive output;
  const int count = primitive.GetCount();
  std::unordered_set<std::uint32_t> grouped;  // first index of every grouped triple
  // As the collection compares normals.
  const TVETriangleNormalIndex coplanar(primitive, 0.0001);
  TVEPrimitive part;  // the candidates of one collection; its vertex records are reused
  // Triangles are taken by first index; leftover vertices after the last full triple are ignored.
  for (int t = 0; t + 2 < count; t += 3) {
    const auto first = static_cast<std::uint32_t>(t);
    if (grouped.count(first)) continue;
    TVETriangleIndexList list;
    // The collection walks the whole primitive for every group; it runs on
    // the start's coplanar candidates alone (in their order), which is all it
    // could take, and its indices are mapped back.
    const std::vector<int> candidates = coplanar.Candidates(t / 3);
    // The candidates always include the triangle itself, so a size of 1 means it has no coplanar
    // partner.
    if (candidates.size() < 2) {
      list.assign(1, {{first, first + 1, first + 2}});
    } else {
      part.Clear();
      std::uint32_t start = 0;
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        // The start triangle's first index inside part, where the collection begins.
        if (candidates[c] == t / 3) start = static_cast<std::uint32_t>(3 * c);
        for (int k = 0; k < 3; ++k) part.Add(*primitive.GetItem(3 * candidates[c] + k));
      }
      part.CollectConnectedTriangles({{start, start + 1, start + 2}}, list);
      // For example, with candidates {2, 5, 9}, part index 4 is candidate 1, corner 1, which maps
      // back to 3*5+1 = 16.
      for (TVETriangleIndex& member : list)
        for (std::uint32_t& i : member.Index)
          i = static_cast<std::uint32_t>(3 * candidates[i / 3]) + i % 3;
    }
    for (const TVETriangleIndex& member : list) grouped.insert(member.Index[0]);
    groups.push_back(std::make_unique<TVETriangleFace>(std::move(list)));
  }
  // The walk runs backwards so that erasing a group does not shift groups not yet visited. Lone
  // triangles therefore reach the output first, in reverse group order.
  for (int g = static_cast<int>(groups.size()) - 1; g >= 0; --g) {
    if (groups[static_cast<std::size_t>(g)]->Triangles.size() >= 2) continue;
    for (const TVETriangleIndex& t : groups[static_cast<std::size_t>(g)]->Triangles) CopyTriangle(primitive, t, output);
    groups.erase(groups.begin() + g);
  }
  bool merged = false;
  for (const auto& group : groups) {
    TVETriangleIndexList& tris = group->Triangles;
    for (std::size_t i = 0; i < tris.size(); ++i) {
      if (tris[i].Index[0] == kRemoved) continue;
      // w collects every merge in turn, so each later triangle is compared with the grown
      // triangle.
      TWorkingTriangle w = Load(primitive, tris[i]);
      for (std::size_t j = i + 1; j < tris.size(); ++j) {
        if (tris[j].Index[0] == kRemoved) continue;
        if (TryMerge(primitive, w, tris[j])) {
          tris[j].Index[0] = kRemoved;
          merged = true;
        }
      }
      // Writes the possibly moved corners back into the group.
      for (int k = 0; k < 3; ++k) tris[i].Index[k] = w.Index[k];
    }
    for (const TVETriangleIndex& t : tris)
      if (t.Index[0] != kRemoved) CopyTriangle(primitive, t, output);
  }
  primitive.Clear();
  primitive.AddPrimitive(output);
  return merged;
}

}  // namespace

// Keys each triangle's normal by its grid cell; triangle numbers are first index / 3.
TVETriangleNormalIndex::TVETriangleNormalIndex(const TVEPrimitive& primitive, double tolerance)
    : FTolerance(tolerance) {
  for (int t = 0; t + 2 < primitive.GetCount(); t += 3) {
    FNormals.push_back(TriangleNormal(primitive.GetItem(t)->Position, primitive.GetItem(t + 1)->Position,
                                      primitive.GetItem(t + 2)->Position));
    const TGLVectorf3& n = FNormals.back();
    FCells[Key(Cell(n.x), Cell(n.y), Cell(n.z))].push_back(t / 3);
  }
}

std::vector<int> TVETriangleNormalIndex::Candidates(int triangle) const {
  std::vector<int> out;
  const TGLVectorf3& n = FNormals[static_cast<std::size_t>(triangle)];
  std::int64_t lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    // The searched cells cover the normal plus or minus the tolerance. For example, n.x = 0.5 with
    // tolerance 0.0001 gives cells floor(499.9) = 499 through floor(500.1) = 500.
    lo[k] = Cell(n[k] - FTolerance);
    hi[k] = Cell(n[k] + FTolerance);
  }
  for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
    for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
      for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
        const auto cell = FCells.find(Key(x, y, z));
        if (cell == FCells.end()) continue;
        for (const int other : cell->second)
          if (other == triangle || Vec3SameValue(FNormals[static_cast<std::size_t>(other)], n, FTolerance))
            out.push_back(other);
      }
  std::sort(out.begin(), out.end());
  return out;
}

// Cells are 0.001 wide. Values outside (-4000, 4000), NaN included since its comparisons fail, all
// fall into cell 4000.
std::int64_t TVETriangleNormalIndex::Cell(double v) {
  const double c = std::floor(v * 1000.0);
  return c > -4000.0 && c < 4000.0 ? static_cast<std::int64_t>(c) : 4000;  // NaN equals nothing anyway
}

// Adding 8192 makes each cell index positive and below 2^14 (at most 12192), so the three 14-bit
// fields shifted by 28, 14 and 0 do not overlap.
std::uint64_t TVETriangleNormalIndex::Key(std::int64_t x, std::int64_t y, std::int64_t z) {
  return (static_cast<std::uint64_t>(x + 8192) << 28) ^ (static_cast<std::uint64_t>(y + 8192) << 14) ^
         static_cast<std::uint64_t>(z + 8192);
}

bool MinimizeTriangles(TVEPrimitive& primitive) {
  std::vector<std::unique_ptr<TVETriangleFace>> groups;
  return Run(primitive, groups);
}

// The groups die with the temporary minimizer; only the merge result is kept.
bool TVEObjectMinimizer::Minimize(TVELObject* levelObject) {
  TVEObjectMinimizer minimizer(levelObject);
  return minimizer.Run();
}

bool TVEObjectMinimizer::Run() {
  if (!FObject) return false;
  // Afterwards FGroups holds only groups of two or more triangles, with removed entries still
  // marked, which is what GroupCount reports.
  return vesk::Run(FObject->Vertice.Base(), FGroups);
}

}  // namespace vesk
