/*
 * Holds indirect light on a regular 3D grid of cells. CalculatePointVisibilities line-tests every
 * pair of adjacent cells and records the open ones as link bits per cell. For each light,
 * ShootProbes casts rays and keeps the surface hits. AddLight sorts those hits by cell, and
 * Distribute hands each run of same-cell hits to Spread. Spread floods the open links through
 * TVEPotentialPoints and adds each reached cell's colour and direction into the colour and normal
 * grids. The links must be computed or copied before any light is distributed, since the flood
 * fill follows only open links.
 */
#include "Engine/engine/VEVolumetricIndirectLight.h"

#include <algorithm>
#include <cmath>

#include "Engine/engine/collision/VECollisionRecords.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

// Slots added to the point list whenever a flood fill outgrows its capacity, which starts at one
// point per cell.
constexpr std::int32_t kPotentialGrowth = 2000;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

struct TIndirectNeighbour {
  std::uint8_t Bit;
  std::int32_t Dx, Dy, Dz;
};
// The entries come in pairs, +x then -x, +y then -y, +z then -z. CalculatePointVisibilities relies
// on this order: it treats entry d+1 as the opposite of even entry d.
constexpr TIndirectNeighbour kIndirectNeighbours[] = {{1, 1, 0, 0},  {2, -1, 0, 0}, {4, 0, 1, 0},
                                                      {8, 0, -1, 0}, {16, 0, 0, 1}, {32, 0, 0, -1}};

// Returns 0 for zero and for NaN, since both comparisons fail.
float IndirectSign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

// Keeps v within 0..count-1, and returns 0 when count is 0. With count 8, v=-3 gives 0 and v=12
// gives 7.
std::int32_t ClampCell(std::int64_t v, std::int32_t count) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::max(count - 1, 0)));
}

}  // namespace

// --- TVEPotentialPoints ------------------------------------------------------------------

TVEPotentialPoints::TVEPotentialPoints(TVEVolumetricLightData* data) : FData(data) {
  // A null data pointer leaves the list empty; Push then grows it on demand.
  FPoints.resize(static_cast<std::size_t>(std::max<std::int64_t>(data ? data->Length() : 0, 0)));
  Clear();
}

void TVEPotentialPoints::Clear() {
  FCount = 0;
  // A start of -1 marks "no fill built". Spread's start comparison then always forces a rebuild.
  FStart = {-1, -1, -1};
}

void TVEPotentialPoints::Push(std::int32_t index, float weight) {
  // Grows the list only when it is full, so FCount never exceeds its size.
  if (FCount >= static_cast<std::int32_t>(FPoints.size())) FPoints.resize(FPoints.size() + kPotentialGrowth);
  FPoints[static_cast<std::size_t>(FCount++)] = {index, weight};
}

// A breadth-first flood from start. Each pass grows only the cells the previous pass added,
// following open links to neighbours strictly farther from the start and within maxDistance.
// Afterwards it lists the closed-side neighbours of every reached cell and sorts the whole list by
// cell index.
void TVEPotentialPoints::Build(const TVEVolumetricIndirectLight& generator, const TGLVectori3& start,
                               float maxDistance) {
  const TVEVolumetricData& grid = FData->Color();
  const std::vector<TVEVolumetricAttribute>& attributes = FData->Attributes();
  const auto attributeOf = [&](std::int64_t index) -> std::uint8_t {
    return index >= 0 && index < static_cast<std::int64_t>(attributes.size())
               ? attributes[static_cast<std::size_t>(index)] : 0;
  };
  // Whether a cell is listed: a cell reached again adds nothing new (what it
  // accepts depends only on it and the start), so each is listed and grown
  // once; the list ends sorted by cell, as merging the repeats would leave it.
  if (FListed.size() != static_cast<std::size_t>(grid.Length())) {
    // A change in grid size drops the old marks.
    FListed.assign(static_cast<std::size_t>(grid.Length()), 0);
    FStamp = 0;
  }
  // A fresh stamp per build makes the previous build's marks stale without clearing the array. The
  // array is cleared only when the counter wraps to 0, and counting then restarts at 1.
  if (++FStamp == 0) {
    std::fill(FListed.begin(), FListed.end(), 0);
    FStamp = 1;
  }
  const auto list = [&](std::int64_t index) {
    std::uint32_t& mark = FListed[static_cast<std::size_t>(index)];
    if (mark == FStamp) return;
    mark = FStamp;
    Push(static_cast<std::int32_t>(index), 1);
  };
  Clear();
  FStart = start;
  const std::int32_t startIndex = static_cast<std::int32_t>(grid.IndexToArray(start.x, start.y, start.z));
  const TGLVectorf3 s = generator.IndexToPosition(start.x, start.y, start.z);
  list(startIndex);
  // [passBegin, passEnd) holds the cells added by the previous pass. The loop ends once a pass
  // adds nothing, which must happen because distance from the start strictly grows along every
  // step.
  std::int32_t passBegin = 0, passEnd = FCount;
  while (passBegin < passEnd) {
    for (std::int32_t i = passBegin; i < passEnd; ++i) {
      const std::int32_t index = FPoints[static_cast<std::size_t>(i)].Index;
      const TGLVectori3 c = grid.ArrayToIndex(index);
      const TGLVectorf3 pe = generator.IndexToPosition(c.x, c.y, c.z);
      const float te = Vec3Distance(pe, s);
      const std::uint8_t links = attributeOf(index);
      for (const TIndirectNeighbour& n : kIndirectNeighbours) {
        if ((links & n.Bit) == 0 || !grid.IsValid(c.x + n.Dx, c.y + n.Dy, c.z + n.Dz)) continue;
        const TGLVectorf3 pn = generator.IndexToPosition(c.x + n.Dx, c.y + n.Dy, c.z + n.Dz);
        const float tn = Vec3Distance(pn, s);
        // Equal distances are rejected, so the fill never steps sideways around the start. With
        // te=1.0, tn=1.5 and maxDistance 2, the neighbour is taken; with tn=1.0 it is not.
        if (!(te < tn && tn <= maxDistance)) continue;
        // Never turning back towards the start.
        if (index != startIndex && Vec3Dot(Vec3Normalize(Vec3Sub(pn, pe)), Vec3Normalize(Vec3Sub(pe, s))) < 0)
          continue;
        list(grid.IndexToArray(c.x + n.Dx, c.y + n.Dy, c.z + n.Dz));
      }
    }
    passBegin = passEnd;
    passEnd = FCount;
  }
  // The cells across closed sides are reached, nothing beyond them.
  const std::int32_t reached = FCount;
  // Looping only up to the snapshot keeps cells added here from being expanded in turn.
  for (std::int32_t i = 0; i < reached; ++i) {
    const std::int32_t index = FPoints[static_cast<std::size_t>(i)].Index;
    const TGLVectori3 c = grid.ArrayToIndex(index);
    const std::uint8_t links = attributeOf(index);
    for (const TIndirectNeighbour& n : kIndirectNeighbours)
      if ((links & n.Bit) == 0 && grid.IsValid(c.x + n.Dx, c.y + n.Dy, c.z + n.Dz))
        list(grid.IndexToArray(c.x + n.Dx, c.y + n.Dy, c.z + n.Dz));
  }
  // All weights are 1, so only the order by index matters.
  std::sort(FPoints.begin(), FPoints.begin() + FCount,
            [](const TVEPotentialPoint& a, const TVEPotentialPoint& b) { return a.Index < b.Index; });
}

// --- TVEVolumetricIndirectLight ----------------------------------------------------------

TVEVolumetricIndirectLight::TVEVolumetricIndirectLight(TVEVolumetricLightData* volume) : FVolume(volume) {}

TVEVolumetricIndirectLight::~TVEVolumetricIndirectLight() = default;

// Dropping the point list makes the next Distribute build one sized to the new cell count. SetSize
// recomputes the texel sizes for the new counts while keeping the current extent.
void TVEVolumetricIndirectLight::Initialize(std::int32_t w, std::int32_t h, std::int32_t d) {
  FVolume->Initialize(w, h, d);
  // The flood fill's list is sized to the cell count.
  FPotential.reset();
  SetSize(FSize);
}

bool TVEVolumetricIndirectLight::Initialized() const {
  return FVolume->Width() > 0 && FVolume->Height() > 0 && FVolume->Depth() > 0;
}

TGLVectori3 TVEVolumetricIndirectLight::GridSize() const {
  return {FVolume->Width(), FVolume->Height(), FVolume->Depth()};
}

// Size is a half-extent: IndexToPosition places cell 0 at Center - Size, and neighbouring cells
// lie 2*Size/count apart, which is twice FTexelSize. A zero extent gives a zero inverse; a zero
// count gives a texel size of 1.
void TVEVolumetricIndirectLight::SetSize(const TGLVectorf3& size) {
  FSize = size;
  const TGLVectori3 counts = GridSize();
  for (int i = 0; i < 3; ++i) {
    FInvSize[i] = size[i] != 0 ? 1.0f / size[i] : 0.0f;
    FTexelSize[i] = counts[i] != 0 ? size[i] / static_cast<float>(counts[i]) : 1.0f;
    FInvTexelSize[i] = FTexelSize[i] != 0 ? 1.0f / FTexelSize[i] : 0.0f;
  }
}

TGLVectorf3 TVEVolumetricIndirectLight::IndexToPosition(int x, int y, int z) const {
  const TGLVectori3 counts = GridSize();
  const int cell[3] = {x, y, z};
  TGLVectorf3 p;
  for (int i = 0; i < 3; ++i) {
    // With count 4, Size 2 and Center 0, cells 0..3 map to -2, -1, 0 and 1. Index 4, which is not
    // a cell, would map to +2.
    const float unit = counts[i] > 0 ? 2.0f * static_cast<float>(cell[i]) / static_cast<float>(counts[i]) - 1.0f : 0.0f;
    p[i] = Center[i] + FSize[i] * unit;
  }
  return p;
}

TGLVectorf3 TVEVolumetricIndirectLight::ArrayToPosition(std::int64_t index) const {
  const TGLVectori3 c = FVolume->ArrayToIndex(index);
  return IndexToPosition(c.x, c.y, c.z);
}

// Inverts IndexToPosition, with the rounding biased towards the reference. With count 4, Size 2
// and Center 0, point 0.6 gives 4*0.65=2.6. A reference below the point subtracts 0.5001, giving
// 2.0999, which rounds to cell 2 at position 0. A reference above the point gives 3.1001, which
// rounds to cell 3 at position 1. Non-finite results become cell 0, and every result is clamped to
// the grid.
TGLVectori3 TVEVolumetricIndirectLight::PositionToIndex(const TGLVectorf3& point, const TGLVectorf3& reference) const {
  const TGLVectori3 counts = GridSize();
  TGLVectori3 index;
  for (int i = 0; i < 3; ++i) {
    const double v = ((static_cast<double>(point[i]) - Center[i]) * FInvSize[i] + 1) * 0.5;
    const double bias = point[i] > reference[i] ? -0.5001 : (point[i] < reference[i] ? 0.5001 : 0.0);
    const double at = std::nearbyint(counts[i] * v + bias);
    index[i] = std::isfinite(at) ? ClampCell(static_cast<std::int64_t>(std::clamp(at, -1e9, 1e9)), counts[i]) : 0;
  }
  return index;
}

TGLVectorf3 TVEVolumetricIndirectLight::AlignPointToGrid(const TGLVectorf3& point, const TGLVectorf3& reference) const {
  const TGLVectori3 c = PositionToIndex(point, reference);
  return IndexToPosition(c.x, c.y, c.z);
}

// Truncates without any bias. The same point 0.6 gives 2.6, which becomes cell 2.
TGLVectori3 TVEVolumetricIndirectLight::CellOf(const TGLVectorf3& point) const {
  const TGLVectori3 counts = GridSize();
  TGLVectori3 index;
  for (int i = 0; i < 3; ++i) {
    const double v = ((static_cast<double>(point[i]) - Center[i]) * FInvSize[i] + 1) * 0.5;
    const double at = std::trunc(counts[i] * v);
    index[i] = std::isfinite(at) ? ClampCell(static_cast<std::int64_t>(std::clamp(at, -1e9, 1e9)), counts[i]) : 0;
  }
  return index;
}

// Clears every link, then tests the segment from each cell to its +x, +y and +z neighbours with
// culling off. A segment with no intersection opens the link in both cells. Stopping at the first
// hit suffices, since any hit closes the link.
void TVEVolumetricIndirectLight::CalculatePointVisibilities(const TVECollisionTree& tree) {
  FVolume->CheckAttrSize();
  std::vector<TVEVolumetricAttribute>& attributes = FVolume->Attributes();
  const TVEVolumetricData& grid = FVolume->Color();
  TVECollisionQuery query;
  query.AbortOnFirst = true;
  query.UseCulling = false;
  TVECollisionInfo info;
  std::fill(attributes.begin(), attributes.end(), TVEVolumetricAttribute{0});
  // Each link is one segment: queried once from the lower cell, it opens both
  // directions (the +x, +y and +z entries are followed by their opposites).
  for (int x = 0; x < grid.Width(); ++x)
    for (int y = 0; y < grid.Height(); ++y)
      for (int z = 0; z < grid.Depth(); ++z) {
        const std::size_t at = static_cast<std::size_t>(grid.IndexToArray(x, y, z));
        query.StartPoint = IndexToPosition(x, y, z);
        // The even entries d = 0, 2 and 4 are the +x, +y and +z directions.
        for (int d = 0; d < 6; d += 2) {
          const TIndirectNeighbour& n = kIndirectNeighbours[d];
          if (!grid.IsValid(x + n.Dx, y + n.Dy, z + n.Dz)) continue;
          query.EndPoint = IndexToPosition(x + n.Dx, y + n.Dy, z + n.Dz);
          if (tree.LineIntersection(query, info)) continue;
          attributes[at] |= n.Bit;
          attributes[static_cast<std::size_t>(grid.IndexToArray(x + n.Dx, y + n.Dy, z + n.Dz))] |=
              kIndirectNeighbours[d + 1].Bit;
        }
      }
}

// Throws on a null generator. Otherwise it copies the other generator's link bits wholesale, in
// place of computing them.
void TVEVolumetricIndirectLight::CopyPointVisibilities(const TVEVolumetricIndirectLight* other) {
  if (!other) throw EVEAssertionFailed("CopyPointVisibilities: no generator to copy from");
  FVolume->Attributes() = other->FVolume->Attributes();
}

// A cell outside the grid, or beyond the attribute array, reports no links.
std::uint8_t TVEVolumetricIndirectLight::GetHasNeighbour(int i, int j, int k) const {
  const std::vector<TVEVolumetricAttribute>& attributes = FVolume->Attributes();
  if (!FVolume->Color().IsValid(i, j, k)) return 0;
  const std::int64_t index = FVolume->Color().IndexToArray(i, j, k);
  return index < static_cast<std::int64_t>(attributes.size()) ? attributes[static_cast<std::size_t>(index)] : 0;
}

bool TVEVolumetricIndirectLight::GetHasNeighbour(int x, int y, int z, std::uint8_t direction) const {
  return (GetHasNeighbour(x, y, z) & direction) != 0;
}

bool TVEVolumetricIndirectLight::IsValid(int i, int j, int k) const { return FVolume->Color().IsValid(i, j, k); }

std::uint32_t TVEVolumetricIndirectLight::GetBuildValue(int i, int j, int k) const {
  return FVolume->Color().GetBuildValue(i, j, k);
}

// The distance between neighbouring cell positions. It is the zero vector until the grid has
// cells.
TGLVectorf3 TVEVolumetricIndirectLight::CellStep() const {
  return Initialized() ? Vec3Scale(FTexelSize, 2) : TGLVectorf3{};
}

void TVEVolumetricIndirectLight::ClearLightData() {
  FVolume->Color().MakeZero(true, true);
  FVolume->Normal().MakeZero(true, true);
}

// Only dynamic spot lights get the spot flag, FOV and volume scale here; every other light keeps
// what IndirectLightSourceOf set.
TVEIndirectLightSource TVEVolumetricIndirectLight::SourceOf(const TVELight& light) const {
  TVEIndirectLightSource s = IndirectLightSourceOf(light);
  s.RightVector = light.GetRightVector();
  if (const auto* spot = dynamic_cast<const TVEDynamicSpotLight*>(&light)) {
    s.Spot = true;
    s.DepthFOV = spot->DepthFOV;
    s.VolumeScale = spot->VolumeScale;
  }
  return s;
}

void TVEVolumetricIndirectLight::AddLight(const TVECollisionTree* tree, const TVELight& light, bool queryFlag,
                                          bool rayTest, bool usePrecomputed,
                                          const std::vector<TVEMapSector*>* sectors, std::int32_t probes,
                                          TVEMaterialLib* materials) {
  (void)materials;
  // Converts the light to an indirect source and forwards it, without passing the material library
  // on.
  AddLight(tree, SourceOf(light), queryFlag, rayTest, usePrecomputed, sectors, probes);
}

// Casts up to kMaxProbes rays on an m×m pattern, with m = round(sqrt(probes)). For 9 probes, m=3.
// The cone path spaces u at cell centres -2/3, 0 and 2/3. The ortho path spaces u at -1, -1/3 and
// 1/3.
TVEDirectLightIntersectionLib TVEVolumetricIndirectLight::ShootProbes(const TVECollisionTree* tree,
                                                                     const TVEIndirectLightSource& light,
                                                                     std::int32_t probes) const {
  TVEDirectLightIntersectionLib hits;
  probes = std::min(probes, kMaxProbes);
  if (!tree || probes <= 0) return hits;
  hits.reserve(static_cast<std::size_t>(probes));
  const std::int32_t m = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::nearbyint(std::sqrt(probes))));
  TVECollisionQuery query;
  query.UseCulling = true;
  TVECollisionInfo info;
  // Keeps only rays that hit something. A hit's cell comes from snapping the hit point to the
  // grid, biased towards the ray start, and then truncating it to a cell.
  const auto shoot = [&](const TGLVectorf3& start, const TGLVectorf3& end, bool spot) {
    query.StartPoint = start;
    query.EndPoint = end;
    if (!tree->LineIntersection(query, info)) return;
    TVEDirectLightIntersection h;
    h.Valid = true;
    h.RayStart = start;
    h.Material = info.IntersectMat;
    h.Light = &light;
    h.Point = info.IntersectPoint;
    h.Normal = info.IntersectNormal;
    h.Distance = Vec3Distance(light.Position, h.Point);
    const TGLVectori3 cell = CellOf(AlignPointToGrid(h.Point, start));
    h.CellX = cell.x;
    h.CellY = cell.y;
    h.CellZ = cell.z;
    h.LightDirection = Vec3Normalize(Vec3Sub(h.Point, start));
    // A surface facing the ray head-on gives a dot of -1, so k equals NormalFactor, clamped to
    // 0..1.
    float k = std::clamp(-Vec3Dot(h.Normal, h.LightDirection) * light.NormalFactor, 0.0f, 1.0f);
    if (spot)
      k *= 1 - std::clamp(light.LinearAttenuation != 0 ? h.Distance / light.LinearAttenuation : 1.0f, 0.0f, 1.0f);
    TGLVectorf4 color = Vec4Scale(light.Diffuse, light.ColorIntensity * k);
    // Face properties tint the colour and scale it by illumination.w. A hit with no material keeps
    // a tenth of the colour. A material without face properties leaves it unchanged.
    if (h.Material && h.Material->FaceProperties) {
      const TGLVectorf4& illumination = h.Material->FaceProperties->Illumination;
      color = Vec4Scale(Vec4Mul(color, {illumination.x, illumination.y, illumination.z, 1}), illumination.w);
    } else if (!h.Material) {
      color = Vec4Scale(color, 0.1f);
    }
    h.Color = Vec4ToVec3(color);
    hits.push_back(h);
  };
  // Every non-ortho light, spot or not, fans its rays by rotating the direction about the up and
  // then the right vector. It drops any ray farther than DepthFOV from the axis, and the distance
  // falloff applies to each remaining ray.
  if (!light.OrthoShadow) {
    const TGLVectorf2 scale = light.Spot ? light.VolumeScale : TGLVectorf2{1, 1};
    const double limit = std::cos(light.DepthFOV * kDegToRad);
    const double a = light.IndirectProbeScale.x * scale.x * light.DepthFOV / 2;
    const double b = light.IndirectProbeScale.y * scale.y * light.DepthFOV / 2;
    const TGLVectorf3 axis = Vec3Normalize(light.Direction);
    for (std::int32_t k = 0; k < probes; ++k) {
      const std::int32_t c = k % m, r = k / m;
      const double u = 1.0 / m + 2.0 * c / m - 1, v = 1.0 / m + 2.0 * r / m - 1;
      const TVEQuaternion q1 = QuaternionFromAxisAngle(light.UpVector, static_cast<float>(a * u));
      const TVEQuaternion q2 = QuaternionFromAxisAngle(light.RightVector, static_cast<float>(b * v));
      const TGLVectorf3 dir =
          Vec3Normalize(QuaternionRotateVec3(q2, QuaternionRotateVec3(q1, light.Direction)));
      if (Vec3Dot(dir, axis) < limit) continue;
      shoot(light.Position, Vec3Add(light.Position, Vec3Scale(dir, light.LinearAttenuation)), true);
    }
  } else {
    // Ortho lights cast parallel rays from a rectangle spanning ±IndirectProbeScale along the side
    // and up vectors, with no distance falloff.
    const TGLVectorf3 side = Vec3Cross(light.Direction, light.UpVector);
    for (std::int32_t k = 0; k < probes; ++k) {
      const std::int32_t c = k % m, r = k / m;
      const float u = 2.0f * static_cast<float>(c) / static_cast<float>(m) - 1;
      const float v = 2.0f * static_cast<float>(r) / static_cast<float>(m) - 1;
      const TGLVectorf3 start = Vec3Add(Vec3Add(light.Position, Vec3Scale(side, light.IndirectProbeScale.x * u)),
                                        Vec3Scale(light.UpVector, light.IndirectProbeScale.y * v));
      shoot(start, Vec3Add(start, Vec3Scale(light.Direction, light.LinearAttenuation)), false);
    }
  }
  return hits;
}

void TVEVolumetricIndirectLight::AddLight(const TVECollisionTree* tree, const TVEIndirectLightSource& light,
                                          bool queryFlag, bool rayTest, bool usePrecomputed,
                                          const std::vector<TVEMapSector*>* sectors, std::int32_t probes) {
  // Does nothing until the grid has cells.
  if (!Initialized()) return;
  if (usePrecomputed && light.IndirectLightData) {
    const TVEVolumetricLightData& pre = *light.IndirectLightData;
    // Precomputed data is added cell by cell, so it must match the layer's grid exactly; otherwise
    // the light adds nothing.
    if (pre.Width() != FVolume->Width() || pre.Height() != FVolume->Height() || pre.Depth() != FVolume->Depth()) {
      VEEventLog().Warning("TVEVolumetricIndirectLight",
                           "Light \"" + light.Name + "\": its precomputed indirect light grid has another size than the layer's; skipped");
      return;
    }
    FVolume->Increase(pre);
    FVolume->Color().BuildData(true, 0, 1);
    FVolume->Color().MakeZero(false, true);
    return;
  }
  TVEDirectLightIntersectionLib hits = ShootProbes(tree, light, probes);
  // Valid hits come first, then the hits are ordered by cell x, y and z. Hits of one cell thus
  // form a contiguous run for Distribute. A stable sort keeps the hits of a cell in shooting
  // order.
  std::stable_sort(hits.begin(), hits.end(), [](const TVEDirectLightIntersection& a, const TVEDirectLightIntersection& b) {
    if (a.Valid != b.Valid) return a.Valid;
    if (a.CellX != b.CellX) return a.CellX < b.CellX;
    if (a.CellY != b.CellY) return a.CellY < b.CellY;
    return a.CellZ < b.CellZ;
  });
  Distribute(hits, light, queryFlag, rayTest, tree, sectors);
}

void TVEVolumetricIndirectLight::Distribute(TVEDirectLightIntersectionLib& hits, const TVEIndirectLightSource& light,
                                            bool queryFlag, bool rayTest, const TVECollisionTree* tree,
                                            const std::vector<TVEMapSector*>* sectors) {
  FVolume->Color().MakeZero(false, true);
  // The point list is created lazily. Clearing it resets the start, so the first Spread always
  // builds a fill.
  if (!FPotential) FPotential = std::make_unique<TVEPotentialPoints>(FVolume);
  FPotential->Clear();
  // Per run of hits in one cell, the farthest of them from the cell's
  // position: the flood fill need not pass the cells none of them can light.
  const TGLVectorf3 step = CellStep();
  const float longestStep = std::max({step.x, step.y, step.z});
  // Walks the runs from the back, taking [begin, end) as one cell's hits.
  for (std::size_t end = hits.size(); end > 0;) {
    std::size_t begin = end - 1;
    const auto sameCell = [&](const TVEDirectLightIntersection& a, const TVEDirectLightIntersection& b) {
      return a.CellX == b.CellX && a.CellY == b.CellY && a.CellZ == b.CellZ;
    };
    while (begin > 0 && sameCell(hits[begin - 1], hits[end - 1])) --begin;
    const TGLVectorf3 cell = IndexToPosition(hits[begin].CellX, hits[begin].CellY, hits[begin].CellZ);
    float farthest = 0;
    for (std::size_t i = begin; i < end; ++i) farthest = std::max(farthest, Vec3Distance(hits[i].Point, cell));
    // A cell reaches the hits only within the attenuation; one more step
    // for the cells a closed side adds.
    FReach = light.IndirectAttenuation + farthest + longestStep;
    // A small relative margin lets cells exactly at the reach pass the fill's tn <= maxDistance
    // test despite rounding. A reach of 10 becomes 10.011.
    FReach += 1e-3f * (1 + FReach);
    // All hits of a run share a cell, so the fill is built once per run and reused by the run's
    // later hits.
    for (std::size_t i = end; i > begin; --i)
      if (hits[i - 1].Valid) Spread(hits[i - 1], light, queryFlag, rayTest, tree, sectors);
    end = begin;
  }
  // Each light's mean colour per cell adds onto the build bytes.
  FVolume->Color().BuildData(true, 0, 1);
}

void TVEVolumetricIndirectLight::Spread(const TVEDirectLightIntersection& hit, const TVEIndirectLightSource& light,
                                        bool queryFlag, bool rayTest, const TVECollisionTree* tree,
                                        const std::vector<TVEMapSector*>* sectors) {
  // The plane lies two texels behind the hit, on each axis against the normal's sign; cells behind
  // it get nothing from this hit.
  const TGLVectorf3 offset{2 * FTexelSize.x * IndirectSign(hit.Normal.x), 2 * FTexelSize.y * IndirectSign(hit.Normal.y),
                           2 * FTexelSize.z * IndirectSign(hit.Normal.z)};
  const TGLVectorf3 planePoint = Vec3Sub(hit.Point, offset);
  const TGLVectori3 cell{hit.CellX, hit.CellY, hit.CellZ};
  const TGLVectori3& start = FPotential->Start();
  if (start.x != cell.x || start.y != cell.y || start.z != cell.z)
    FPotential->Build(*this, cell, std::min(Vec3Length(FInvTexelSize) + light.IndirectAttenuation, FReach));
  const float attenuation = light.IndirectAttenuation;
  const auto contribution = [&](const TGLVectorf3& p) {
    const float d = Vec3Distance(hit.Point, p);
    // The facing factor is at least 0.2, so cells off to the side of the incoming ray still
    // receive a fifth.
    const float facing = std::clamp(-Vec3Dot(Vec3Normalize(Vec3Sub(p, hit.Point)), hit.LightDirection), 0.2f, 1.0f);
    // With d=3 and attenuation 12, fall is 0.75. A zero attenuation gives 0.
    const float fall = 1 - std::clamp(attenuation != 0 ? d / attenuation : 1.0f, 0.0f, 1.0f);
    return Vec3Scale(hit.Color, facing * fall * light.IndirectColorScale);
  };
  const TVEVolumetricData& grid = FVolume->Color();
  const std::vector<TVEVolumetricAttribute>& attributes = FVolume->Attributes();
  const bool useSectors = sectors && !sectors->empty();
  TVECollisionQuery query;
  query.AbortOnFirst = true;
  query.UseCulling = true;
  query.OnlyCheckNodes = queryFlag;
  TVECollisionInfo info;
  const TVEPotentialPointList& points = FPotential->Points();
  for (std::int32_t i = 0; i < FPotential->Count(); ++i) {
    const std::int32_t index = points[static_cast<std::size_t>(i)].Index;
    // Skips points marked -1.
    if (index == -1) continue;
    const TGLVectori3 c = grid.ArrayToIndex(index);
    const TGLVectorf3 p = IndexToPosition(c.x, c.y, c.z);
    if (Vec3Dot(hit.Normal, Vec3Sub(p, planePoint)) < 0) continue;
    if (Vec3Distance(hit.Point, p) > attenuation) continue;
    TGLVectorf3 sum = contribution(p);
    // n counts the cell plus its open neighbours, so the mean averages their contributions. With
    // four open links, n=5 and the mean is sum/5.
    float n = 1;
    const std::uint8_t links =
        index < static_cast<std::int32_t>(attributes.size()) ? attributes[static_cast<std::size_t>(index)] : 0;
    for (const TIndirectNeighbour& nb : kIndirectNeighbours) {
      if ((links & nb.Bit) == 0 || !grid.IsValid(c.x + nb.Dx, c.y + nb.Dy, c.z + nb.Dz)) continue;
      sum = Vec3Add(sum, contribution(IndexToPosition(c.x + nb.Dx, c.y + nb.Dy, c.z + nb.Dz)));
      n += 1;
    }
    const TGLVectorf3 mean = Vec3Scale(sum, 1 / n);
    // Dropping zero contributions first spares the costlier sector and ray tests.
    if (mean.x == 0 && mean.y == 0 && mean.z == 0) continue;
    if (useSectors && !SectorPointMightSeePoint(hit.Point, p, sectors)) continue;
    if (rayTest && tree) {
      query.StartPoint = hit.Point;
      query.EndPoint = p;
      // Any blocker between the hit and the cell drops the contribution.
      if (tree->LineIntersection(query, info)) continue;
    }
    // Colour and direction accumulate over all hits and lights until the grid is cleared.
    FVolume->Color().Increase(c.x, c.y, c.z, mean);
    FVolume->Normal().Increase(c.x, c.y, c.z, Vec3Normalize(Vec3Sub(p, hit.Point)));
  }
}

// The colour grid is uploaded as it stands. The normal grid is uploaded only when a target is
// given.
void TVEVolumetricIndirectLight::RenderToTexture(TVETextureData& color, TVETextureData* normal) {
  FVolume->Color().RenderToTexture(color);
  if (!normal) return;
  // Built afresh for each upload: the grid may be uploaded twice between computations.
  FVolume->Normal().MakeZero(true, false);
  FVolume->Normal().BuildData(true, 1, 0.5f);
  FVolume->Normal().RenderToTexture(*normal);
}

}  // namespace vesk
