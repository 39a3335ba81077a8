#pragma once
// Two rooms side by side for the indirect light tests and benchmarks: a floor
// at y = 0 over x -4.5..4.5, z -2..2, and a closed wall in the plane x = 0
// (both faces) between them. Floor and wall are cut into tiles x tiles quads
// each: the tree's leaves answer small triangles reliably, and a benchmark can
// ask for many triangles.
#include <memory>

#include "Engine/engine/VEDynamicLight.h"
#include "Engine/services/VEIndirectLight.h"
#include "VECollisionTestLevel.h"

namespace vesk::test {

inline std::unique_ptr<TVELObject> MakeTwoRoomLevel(int tiles = 8, bool wall = true) {
  auto root = std::make_unique<TVELObject>(nullptr);
  root->SetName("rooms");
  TVELObject& floor = AddObject(*root, "floor");
  const float x0 = -4.5f, z0 = -2, dx = 9.0f / tiles, dz = 4.0f / tiles;
  for (int i = 0; i < tiles; ++i)
    for (int k = 0; k < tiles; ++k) {
      const float xa = x0 + dx * i, xb = xa + dx, za = z0 + dz * k, zb = za + dz;
      AddQuad(floor, {xa, 0, za}, {xa, 0, zb}, {xb, 0, zb}, {xb, 0, za});
    }
  if (wall) {
    TVELObject& closed = AddObject(*root, "wall");
    const float dy = 4.0f / tiles;
    for (int j = 0; j < tiles; ++j)
      for (int k = 0; k < tiles; ++k) {
        const float ya = -1 + dy * j, yb = ya + dy, za = z0 + dz * k, zb = za + dz;
        AddQuad(closed, {0, ya, za}, {0, yb, za}, {0, yb, zb}, {0, ya, zb});
        AddQuad(closed, {0, ya, za}, {0, ya, zb}, {0, yb, zb}, {0, yb, za});
      }
  }
  root->Apply(false, true);
  return root;
}

// The layer's box: 16 x 4 x 4 cells of 0.5, cell centres at x = -3.75 + 0.5 i
// (the wall between i = 7 and 8), y = 0.25 + 0.5 j, z = -0.75 + 0.5 k.
inline void PlaceTwoRoomLayer(TVEIndirectLightLayer& layer) {
  layer.SetVolumeSize({16, 4, 4});
  layer.SetPosition({0.25f, 1.25f, 0.25f});
  layer.SetScale({4, 1, 1});
}

// A spot light in the left room looking down at the floor.
inline std::unique_ptr<TVEDynamicSpotLight> MakeTwoRoomLight(const TGLVectorf3& at = {-2, 1.5f, 0}) {
  auto light = std::make_unique<TVEDynamicSpotLight>("lamp");
  light->Position = at;
  light->UpVector = {0, 0, 1};
  light->LightProp().Direction = {0, -1, 0};
  light->DepthFOV = 60;
  light->ColorIntensity = 8;
  light->LightProp().IndirectAttenuation = 3;
  return light;
}

}  // namespace vesk::test
