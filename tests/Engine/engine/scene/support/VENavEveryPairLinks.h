#pragma once
// The links of a navigation mesh as the plain linking pass sets them, for
// tests and the benchmark to hold LinkCells against.
#include <array>
#include <cmath>
#include <vector>

#include "Engine/engine/collision/VENavMesh.h"

namespace vesk::test {

// Links as the plain pass sets them: every ordered pair of cells in list
// order, X offering its empty walls 0, 1, 2; Y takes the first whose two
// ends are its corners (matched from A, then B, then C) and links back.
inline std::vector<std::array<int, 3>> NavEveryPairLinks(const TVENavMesh& mesh) {
  const int n = mesh.Count();
  std::vector<std::array<int, 3>> links(std::size_t(n), {-1, -1, -1});
  auto near = [](const TGLVectorf3& a, const TGLVectorf3& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= 0.001;
  };
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) {
      if (x == y) continue;
      const TVENavMeshCell &cx = *mesh.Cells(x), &cy = *mesh.Cells(y);
      for (int w = 0; w < 3; ++w) {
        if (links[std::size_t(x)][std::size_t(w)] >= 0) continue;
        const TGLVectorf3 &p1 = cx.Point(w), &p2 = cx.Point((w + 1) % 3);
        int taken = -1;
        if (near(p1, cy.Point(0)))
          taken = near(p2, cy.Point(1)) ? 0 : (near(p2, cy.Point(2)) ? 2 : -1);
        else if (near(p1, cy.Point(1)))
          taken = near(p2, cy.Point(0)) ? 0 : (near(p2, cy.Point(2)) ? 1 : -1);
        else if (near(p1, cy.Point(2)))
          taken = near(p2, cy.Point(0)) ? 2 : (near(p2, cy.Point(1)) ? 1 : -1);
        if (taken < 0) continue;
        links[std::size_t(y)][std::size_t(taken)] = x;
        links[std::size_t(x)][std::size_t(w)] = y;
        break;
      }
    }
  return links;
}

}  // namespace vesk::test
