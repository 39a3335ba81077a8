#pragma once
// One bounce of light into the cell grids of an indirect light layer: probe
// rays from each light hit the level's collision tree, and every hit spreads
// its reflected colour into the cells it can reach through their open
// neighbour links.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/services/VEVolumetricData.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVECollisionTree;
class TVELight;
class TVEMapSector;
class TVEMaterial;
class TVEMaterialLib;
class TVETextureData;
class TVEVolumetricIndirectLight;

struct TVEPotentialPoint {
  std::int32_t Index = -1;  // -1: merged into an earlier entry
  float Weight = 0;
};
using TVEPotentialPointList = std::vector<TVEPotentialPoint>;

// The cells a hit in one start cell can reach: a flood fill through open
// links that never turns back towards the start, plus one step across each
// closed side.
class TVEPotentialPoints {
 public:
  explicit TVEPotentialPoints(TVEVolumetricLightData* data);
  void Clear();
  void Push(std::int32_t index, float weight);
  // Rebuilds the list from the start cell, up to maxDistance from its position.
  void Build(const TVEVolumetricIndirectLight& generator, const TGLVectori3& start, float maxDistance);

  const TVEPotentialPointList& Points() const { return FPoints; }
  std::int32_t Count() const { return FCount; }
  const TGLVectori3& Start() const { return FStart; }

 private:
  TVEVolumetricLightData* FData;
  std::vector<std::uint32_t> FListed;  // FStamp where the cell is in the current list
  std::uint32_t FStamp = 0;
  TVEPotentialPointList FPoints;
  std::int32_t FCount = 0;
  TGLVectori3 FStart{-1, -1, -1};
};

// One probe hit.
struct TVEDirectLightIntersection {
  TGLVectorf3 Point{};
  TGLVectorf3 Normal{};
  TGLVectorf3 LightDirection{};  // normalised (Point - RayStart)
  TVEMaterial* Material = nullptr;
  TGLVectorf3 Color{};
  float Distance = 0;  // from the light's position
  TGLVectorf3 RayStart{};
  const TVEIndirectLightSource* Light = nullptr;
  bool Valid = false;
  std::int32_t CellX = 0, CellY = 0, CellZ = 0;
};
using TVEDirectLightIntersectionLib = std::vector<TVEDirectLightIntersection>;

class TVEVolumetricIndirectLight : public TVEIndirectLightGenerator {
 public:
  // A probe count comes from level files: more are not shot.
  static constexpr std::int32_t kMaxProbes = 65536;

  explicit TVEVolumetricIndirectLight(TVEVolumetricLightData* volume);
  ~TVEVolumetricIndirectLight() override;

  void Initialize(std::int32_t w, std::int32_t h, std::int32_t d) override;
  bool Initialized() const;
  bool Ready() const { return Initialized(); }
  TGLVectori3 GridSize() const override;
  void SetSize(const TGLVectorf3& size) override;
  void SetCenter(const TGLVectorf3& center) override { Center = center; }
  const TGLVectorf3& Size() const { return FSize; }
  const TGLVectorf3& InvSize() const { return FInvSize; }
  const TGLVectorf3& TexelSize() const { return FTexelSize; }
  const TGLVectorf3& InvTexelSize() const { return FInvTexelSize; }
  TVEVolumetricLightData* Volume() const { return FVolume; }
  TGLVectorf3 Center{};

  // Cell 0 on the box's lower corner.
  TGLVectorf3 IndexToPosition(int x, int y, int z) const override;
  TGLVectorf3 ArrayToPosition(std::int64_t index) const;
  // The cell nearest the point, taken on the reference's side; clamped to the grid.
  TGLVectori3 PositionToIndex(const TGLVectorf3& point, const TGLVectorf3& reference) const;
  TGLVectorf3 AlignPointToGrid(const TGLVectorf3& point, const TGLVectorf3& reference) const;
  // The cell holding the point (truncated); clamped to the grid.
  TGLVectori3 CellOf(const TGLVectorf3& point) const;

  // The neighbour links, from line queries between cell positions.
  void CalculatePointVisibilities(const TVECollisionTree& tree);
  // The other generator's links (copied); nil raises.
  void CopyPointVisibilities(const TVEVolumetricIndirectLight* other);
  bool GetHasNeighbour(int x, int y, int z, std::uint8_t direction) const;
  std::uint8_t GetHasNeighbour(int i, int j, int k) const override;
  bool IsValid(int i, int j, int k) const override;
  std::uint32_t GetBuildValue(int i, int j, int k) const override;
  TGLVectorf3 CellStep() const override;

  void ClearLightData() override;
  TVEIndirectLightSource SourceOf(const TVELight& light) const override;
  void AddLight(const TVECollisionTree* tree, const TVEIndirectLightSource& light, bool queryFlag, bool rayTest,
                bool usePrecomputed, const std::vector<TVEMapSector*>* sectors, std::int32_t probes) override;
  // The light as it is now; the material library is not used.
  void AddLight(const TVECollisionTree* tree, const TVELight& light, bool queryFlag, bool rayTest,
                bool usePrecomputed, const std::vector<TVEMapSector*>* sectors, std::int32_t probes,
                TVEMaterialLib* materials);
  // The probe hits of a light, in probe order (no tree: none).
  TVEDirectLightIntersectionLib ShootProbes(const TVECollisionTree* tree, const TVEIndirectLightSource& light,
                                            std::int32_t probes) const;
  void RenderToTexture(TVETextureData& color, TVETextureData* normal) override;

 private:
  void Distribute(TVEDirectLightIntersectionLib& hits, const TVEIndirectLightSource& light, bool queryFlag,
                  bool rayTest, const TVECollisionTree* tree, const std::vector<TVEMapSector*>* sectors);
  void Spread(const TVEDirectLightIntersection& hit, const TVEIndirectLightSource& light, bool queryFlag,
              bool rayTest, const TVECollisionTree* tree, const std::vector<TVEMapSector*>* sectors);

  TVEVolumetricLightData* FVolume;
  TGLVectorf3 FSize{};
  TGLVectorf3 FInvSize{};
  TGLVectorf3 FTexelSize{1, 1, 1};
  TGLVectorf3 FInvTexelSize{1, 1, 1};
  std::unique_ptr<TVEPotentialPoints> FPotential;
  // The flood fill's bound for the current run of hits in one cell.
  float FReach = 0;
};

}  // namespace vesk
