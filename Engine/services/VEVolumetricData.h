#pragma once
// Regular 3D grids of cells for indirect light: per cell an accumulated float
// vector with a weight, and the packed RGBA "build" value derived from it that
// goes to the GPU as a 3D texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVETextureData;

class TVEVolumetricData {
 public:
  TVEVolumetricData() = default;
  // A script still holding the grid gets a run-time error from now on.
  ~TVEVolumetricData() { VEForgetHostObject(this); }
  TVEVolumetricData(const TVEVolumetricData&) = default;
  TVEVolumetricData& operator=(const TVEVolumetricData&) = default;
  TVEVolumetricData(TVEVolumetricData&&) = default;
  TVEVolumetricData& operator=(TVEVolumetricData&&) = default;

  void Clear();
  // Clears, then w × h × d zeroed cells; a negative side counts as 0.
  void Initialize(std::int32_t w, std::int32_t h, std::int32_t d);
  bool IsValid(std::int32_t x, std::int32_t y, std::int32_t z) const;
  // No range check.
  std::int64_t IndexToArray(std::int32_t x, std::int32_t y, std::int32_t z) const;
  TGLVectori3 ArrayToIndex(std::int64_t index) const;

  // Range-checked: ERangeError "Index out of range! ...".
  TGLVectorf4 GetData(std::int32_t x, std::int32_t y, std::int32_t z) const;
  void SetData(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf4& value);
  // Cell by cell over this grid; ERangeError when the other grid is smaller.
  void Increase(const TVEVolumetricData& other);
  // Adds the vector and 1 to the weight.
  void Increase(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf3& value);
  void Increase(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf4& value);
  void MakeZero(bool build, bool data);
  // Adds onto the current build values (callers zero them first).
  void BuildData(bool withWeight, float offset, float scale);
  // r in the lowest byte, then g, b, a.
  std::uint32_t GetBuildValue(std::int32_t x, std::int32_t y, std::int32_t z) const;
  // A Width × Height × Depth RGBA texture of the build values; then unbound.
  bool RenderToTexture(TVETextureData& texture) const;

  TGLVectorf3 GetSize3f() const;
  std::int64_t GetDimension(int i) const;
  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  std::int32_t Depth() const { return FDepth; }
  std::int64_t Length() const { return static_cast<std::int64_t>(FData.size()); }
  bool BuildWithWeight() const { return FBuildWithWeight; }
  float BuildOffset() const { return FBuildOffset; }
  float BuildScale() const { return FBuildScale; }
  const std::vector<TGLVectorb4>& BuildValues() const { return FBuild; }

  void SaveToStream(TStream& stream) const;
  // The stream's read error for a grid whose cell count differs from its size,
  // a negative size, or cells beyond the bytes left; the grid is then unchanged.
  void LoadFromStream(TStream& stream);

 private:
  void CheckRange(std::int32_t x, std::int32_t y, std::int32_t z) const;

  std::vector<TGLVectorb4> FBuild;
  std::vector<TGLVectorf4> FData;
  std::int32_t FWidth = 0, FHeight = 0, FDepth = 0;
  bool FBuildWithWeight = false;
  float FBuildOffset = 0;
  float FBuildScale = 1;
};

// Neighbour links of a cell: which straight neighbours can be reached.
enum TVEVolumetricDirection : std::uint8_t {
  vdPosX = 1, vdNegX = 2, vdPosY = 4, vdNegY = 8, vdPosZ = 16, vdNegZ = 32
};
using TVEVolumetricAttribute = std::uint8_t;
inline bool VolumetricHasDirection(TVEVolumetricAttribute a, TVEVolumetricDirection d) { return (a & d) != 0; }
inline void VolumetricSetDirection(TVEVolumetricAttribute& a, TVEVolumetricDirection d, bool on) {
  a = static_cast<TVEVolumetricAttribute>(on ? (a | d) : (a & ~d));
}

// A colour grid with a normal grid of the same size and one attribute byte per cell.
class TVEVolumetricLightData {
 public:
  TVEVolumetricLightData();
  ~TVEVolumetricLightData();

  void Clear();
  void Initialize(std::int32_t w, std::int32_t h, std::int32_t d);
  void CheckAttrSize();
  TGLVectori3 ArrayToIndex(std::int64_t index) const { return FColor->ArrayToIndex(index); }
  void Increase(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf3& normal, const TGLVectorf3& color);
  void Increase(const TVEVolumetricLightData& other);

  TGLVectorf3 GetSize3f() const { return FColor->GetSize3f(); }
  std::int32_t Width() const { return FColor->Width(); }
  std::int32_t Height() const { return FColor->Height(); }
  std::int32_t Depth() const { return FColor->Depth(); }
  std::int64_t Length() const { return FColor->Length(); }
  TVEVolumetricData& Color() const { return *FColor; }
  TVEVolumetricData& Normal() const { return *FNormal; }
  std::vector<TVEVolumetricAttribute>& Attributes() { return FAttributes; }
  const TGLVectorf3& CellStep() const { return FCellStep; }

  void SaveToStream(TStream& stream) const;
  // All or nothing: on a refused grid both grids stay as they were.
  void LoadFromStream(TStream& stream);

 private:
  std::unique_ptr<TVEVolumetricData> FColor;
  std::unique_ptr<TVEVolumetricData> FNormal;
  std::vector<TVEVolumetricAttribute> FAttributes;
  TGLVectorf3 FCellStep{};
};

}  // namespace vesk
