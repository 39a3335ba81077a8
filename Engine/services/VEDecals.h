#pragma once
// The dynamic decals of a level or a map: run-time marks on surfaces, some
// with a limited life. This is the library's frame face (create, clear,
// process); the decals and their geometry come with the effects subsystem.
#include <cstdint>

#include "Engine/script/VEComponent.h"

namespace vesk {

class TVEEngineData;
class TVEPerfTimer;

class TVEDynamicDecalLib : public TVEComponentObject {
 public:
  explicit TVEDynamicDecalLib(TVEEngineData* engineData) : FEngineData(engineData) {}
  TVEDynamicDecalLib(const TVEDynamicDecalLib&) = delete;
  TVEDynamicDecalLib& operator=(const TVEDynamicDecalLib&) = delete;

  virtual void Clear();
  // Ends the decals whose time ran out; once per frame.
  virtual void Process(const TVEPerfTimer& timer);

  TVEEngineData* EngineData() const { return FEngineData; }
  // Frames processed since the last Clear.
  std::int64_t ProcessedFrames() const { return FProcessed; }
  // No limit when 0 or less.
  std::int32_t MaxElements = 1000;

 private:
  TVEEngineData* FEngineData;
  std::int64_t FProcessed = 0;
};

}  // namespace vesk
