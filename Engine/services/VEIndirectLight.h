#pragma once
// Indirect-light layers: precomputed light volumes that the map renderer binds
// around a draw. The layers themselves come with the lighting subsystem; the
// library and what the renderer reads of a layer live here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/script/VEComponent.h"
#include "Engine/services/VEServiceLog.h"
#include "Engine/util/VEVectors.h"
#include "Engine/io/VEURL.h"
#include "Engine/util/VEXML.h"

namespace vesk {

class TVECollisionTree;
class TVEMapSector;
class TVEMaterialLib;
class TVERenderInfo;
class TVELight;
class TVEIndirectLightLayerLib;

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

// Lights in a layer are not owned; a light and the layers keep each other
// current: the light's layer is always one that lists it, nil when none does.
class TVEIndirectLightLayer : public TVEComponentObject {
 public:
  TVEIndirectLightLayer() = default;
  // The lights it held leave it.
  ~TVEIndirectLightLayer() override;

  // Nothing when already listed; the light's layer becomes this one.
  void RegisterLight(TVELight* light);
  // Nothing when absent; a light whose layer this was moves to another
  // layer that lists it, else to none.
  void RemoveLight(TVELight* light);
  bool HasLight(const TVELight* light) const;
  // Every light leaves (none is freed).
  void Clear();
  const std::vector<TVELight*>& Lights() const { return FLights; }
  bool Changed = false;
  // The library that holds the layer (set by its Add); nil for a free layer.
  TVEIndirectLightLayerLib* Parent = nullptr;

  // The layer's volume texture; a plain layer has none and says so.
  virtual void Bind(TVERenderInfo& info);
  virtual void Unbind(TVERenderInfo& info) { (void)info; }

  // All three sides of the box set.
  bool SizeInitialized() const { return FScale.x != 0 && FScale.y != 0 && FScale.z != 0; }
  // The box around (min, max) widened by 1 on every side.
  void CalculateSize(const TGLVectorf3& min, const TGLVectorf3& max);
  // Recomputes the layer's light for its enabled lights and clears Changed
  // and NeedsRefresh. The light computation comes with the lighting
  // subsystem: until then a layer with enabled lights says once that it
  // cannot, and stays empty.
  virtual void Update(TVEMaterialLib* materials, const TVECollisionTree* tree,
                      const std::vector<TVEMapSector*>* sectors);
  // The same on the engine's job thread; nothing without lights.
  virtual void UpdateAsync(TVEMaterialLib* materials, const TVECollisionTree* tree,
                           const std::vector<TVEMapSector*>* sectors);
  bool IsEmpty = true;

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

 private:
  std::vector<TVELight*> FLights;
};

class TVEIndirectLightLayerLib {
 public:
  TVEIndirectLightLayerLib() = default;
  ~TVEIndirectLightLayerLib() { Clear(); }
  TVEIndirectLightLayerLib(const TVEIndirectLightLayerLib&) = delete;
  TVEIndirectLightLayerLib& operator=(const TVEIndirectLightLayerLib&) = delete;

  // Last first; each layer is out of the list before it is freed.
  void Clear();
  // The layer's Parent becomes this library.
  int Add(std::unique_ptr<TVEIndirectLightLayer> layer);
  // A new layer of that name, held here.
  TVEIndirectLightLayer* Add(std::string_view name);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEIndirectLightLayer* GetItemI(std::int32_t index) const;
  // By name, from the end; nil when absent.
  TVEIndirectLightLayer* GetItemN(std::string_view name) const;
  // The last layer listing the light; -1 / nil when none.
  int GetLayerIndex(const TVELight* light) const;
  TVEIndirectLightLayer* GetLayer(const TVELight* light) const;
  // Out of its current layer, then into the named one; an unknown name
  // leaves the light in no layer.
  void RegisterLight(TVELight* light, std::string_view layerName);
  // Out of the layer GetLayerIndex finds.
  void RemoveLight(TVELight* light);
  int IndexOf(const TVEIndirectLightLayer* layer) const;
  // Frees the layer; false when it is not listed.
  bool RemoveLayer(TVEIndirectLightLayer* layer);
  // Layers of the "entity" children of the document's root; none read gives
  // one ".default" layer. A URL that cannot be opened changes nothing.
  bool LoadFromURL(const TVEURL& url);
  void LoadFromXML(const TVEXMLElement& element);
  // Some layer that is not switched off has a non-zero colour scale.
  bool IsIlluminated() const;

 private:
  std::vector<std::unique_ptr<TVEIndirectLightLayer>> FItems;
};

}  // namespace vesk
