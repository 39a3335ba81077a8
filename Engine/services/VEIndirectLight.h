#pragma once
// Indirect-light layers: precomputed light volumes that the map renderer binds
// around a draw. The layers themselves come with the lighting subsystem; the
// library and what the renderer reads of a layer live here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/services/VEServiceLog.h"
#include "Engine/util/VEVectors.h"
#include "Engine/util/VEXML.h"

namespace vesk {

class TVERenderInfo;

// A layer's built light volume, as the editor's cell view reads it; the
// lighting subsystem provides it, the seam's layers have none.
class TVEIndirectLightVolume {
 public:
  virtual ~TVEIndirectLightVolume() = default;
  // False for a cell the volume does not hold.
  virtual bool IsValid(int i, int j, int k) const = 0;
  // Packed RGB, red in the low byte.
  virtual std::uint32_t GetBuildValue(int i, int j, int k) const = 0;
  virtual TGLVectorf3 IndexToPosition(int i, int j, int k) const = 0;
  // Neighbour flags: 1 +x, 2 -x, 4 +y, 8 -y, 16 +z, 32 -z.
  virtual std::uint8_t GetHasNeighbour(int i, int j, int k) const = 0;
};

class TVEIndirectLightLayer {
 public:
  virtual ~TVEIndirectLightLayer() = default;
  // The layer's volume texture; a plain layer has none and says so.
  virtual void Bind(TVERenderInfo& info);
  virtual void Unbind(TVERenderInfo& info) { (void)info; }

  // Each fires OnChange when the value differs.
  void SetPosition(const TGLVectorf3& position);
  void SetScale(const TGLVectorf3& scale);
  const TGLVectorf3& Position() const { return FPosition; }
  const TGLVectorf3& Scale() const { return FScale; }
  // Attributes "name", "colorscale", "autoupdate", "editorupdate"; children
  // "position" (x, y, z and "local"), "scale" (x, y, z) and "volumesize"
  // ("width", "height", "depth"). Missing values keep theirs; fires OnChange.
  void LoadFromNode(const TVEXMLElement& element);
  void SaveToNode(TVEXMLElement element) const;

  bool SwitchedOff = false;
  float Intensity = 1;
  TGLVectorf3 ColorScale{};
  std::string Name;
  bool LocalGrid = false;
  float LayerColorScale = 1;  // the "colorscale" of the layer's own light
  bool AutoUpdate = false;
  bool EditorUpdate = false;  // while set, the layer's lights mark it for refresh
  bool NeedsRefresh = false;
  std::int32_t VolumeWidth = 16, VolumeHeight = 16, VolumeDepth = 16;
  // The distance between grid cells; (0, 0, 0) until the volume is built.
  TGLVectorf3 GridScale{};
  std::function<void(TVEIndirectLightLayer&)> OnChange;
  std::unique_ptr<TVEIndirectLightVolume> Volume;  // nil until built

 protected:
  void Change() {
    if (auto handler = OnChange) handler(*this);
  }
  TGLVectorf3 FPosition{};
  TGLVectorf3 FScale{1, 1, 1};
  TVEAbsentService FAbsent;
};

class TVEIndirectLightLayerLib {
 public:
  void Clear() { FItems.clear(); }
  int Add(std::unique_ptr<TVEIndirectLightLayer> layer);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEIndirectLightLayer* GetItemI(std::int32_t index) const;
  int IndexOf(const TVEIndirectLightLayer* layer) const;
  // Frees the layer; false when it is not listed.
  bool RemoveLayer(TVEIndirectLightLayer* layer);
  // Some layer that is not switched off has a non-zero colour scale.
  bool IsIlluminated() const;

 private:
  std::vector<std::unique_ptr<TVEIndirectLightLayer>> FItems;
};

}  // namespace vesk
