#pragma once

#include <cstddef>
#include <vector>

namespace vesk::bench {

// One vertex of the benchmark meshes: position and normal, as the fixed
// pipeline reads them.
struct TGridRow {
  float Position[3];
  float Normal[3];
};

// count small triangles facing +Z, one per cell of a columns-wide grid over
// [-half, half] in x and y at depth z, so the cost is in the vertices and not
// in the pixels.
inline std::vector<TGridRow> TriangleGrid(int count, int columns, int rows, float half, float z) {
  std::vector<TGridRow> out;
  out.reserve(static_cast<std::size_t>(count) * 3);
  for (int t = 0; t < count; ++t) {
    const float x = -half + 2 * half * static_cast<float>(t % columns) / static_cast<float>(columns);
    const float y = -half + 2 * half * static_cast<float>(t / columns) / static_cast<float>(rows);
    const float corners[3][2] = {{0, 0}, {0.02f, 0}, {0, 0.02f}};
    for (const auto& c : corners) out.push_back({{x + c[0], y + c[1], z}, {0, 0, 1}});
  }
  return out;
}

}  // namespace vesk::bench
