#include "Engine/services/VEIndirectLight.h"

namespace vesk {

void TVEIndirectLightLayer::Bind(TVERenderInfo& info) {
  (void)info;
  FAbsent.Report("TVEIndirectLightLayer", "Bind", "an indirect-light volume");
}

int TVEIndirectLightLayerLib::Add(std::unique_ptr<TVEIndirectLightLayer> layer) {
  if (!layer) return -1;
  FItems.push_back(std::move(layer));
  return static_cast<int>(FItems.size()) - 1;
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetItemI(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

bool TVEIndirectLightLayerLib::IsIlluminated() const {
  for (const auto& layer : FItems)
    if (!layer->SwitchedOff && (layer->ColorScale.x != 0 || layer->ColorScale.y != 0 || layer->ColorScale.z != 0))
      return true;
  return false;
}

}  // namespace vesk
