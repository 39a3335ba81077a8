#pragma once
// Indirect-light layers: precomputed light volumes that the map renderer binds
// around a draw. The layers themselves come with the lighting subsystem; the
// library and what the renderer reads of a layer live here.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/services/VEServiceLog.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

class TVERenderInfo;

class TVEIndirectLightLayer {
 public:
  virtual ~TVEIndirectLightLayer() = default;
  // The layer's volume texture; a plain layer has none and says so.
  virtual void Bind(TVERenderInfo& info);
  virtual void Unbind(TVERenderInfo& info) { (void)info; }

  bool SwitchedOff = false;
  float Intensity = 1;
  TGLVectorf3 ColorScale{};

 protected:
  TVEAbsentService FAbsent;
};

class TVEIndirectLightLayerLib {
 public:
  void Clear() { FItems.clear(); }
  int Add(std::unique_ptr<TVEIndirectLightLayer> layer);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEIndirectLightLayer* GetItemI(std::int32_t index) const;
  // Some layer that is not switched off has a non-zero colour scale.
  bool IsIlluminated() const;

 private:
  std::vector<std::unique_ptr<TVEIndirectLightLayer>> FItems;
};

}  // namespace vesk
