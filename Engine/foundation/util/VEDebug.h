#pragma once
// Debugger helpers, per-frame debug counters, the error handler that forwards
// reported errors to one event, and the engine configuration switches.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// Only with a debugger attached: names the calling thread for it.
void NameThreadForDebugger(std::string_view name);
// The debugger output; on Linux standard error unless a sink is set.
void DebugOutput(std::string_view text);
void DebugOutputWide(std::u16string_view text);
// Replaces the destination of DebugOutput; an empty function restores standard error.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

class TVEDebugState {
 public:
  static TVEDebugState& GetInstance();

  void SetVisibleLightCount(std::int32_t v) { visibleLightCount_ = v; }
  void SetActiveLightCount(std::int32_t v) { activeLightCount_ = v; }
  void SetRenderCount(std::int32_t v) { renderCount_ = v; }
  void SetRenderTotal(std::int64_t v) { renderTotal_ = v; }
  std::int32_t VisibleLightCount() const { return visibleLightCount_; }
  std::int32_t ActiveLightCount() const { return activeLightCount_; }
  std::int32_t RenderCount() const { return renderCount_; }
  std::int64_t RenderTotal() const { return renderTotal_; }

 private:
  TVEDebugState() = default;
  std::int32_t visibleLightCount_ = 0;
  std::int32_t activeLightCount_ = 0;
  std::int32_t renderCount_ = 0;
  std::int64_t renderTotal_ = 0;
};

class TVEErrorHandler {
 public:
  using TErrorEvent = std::function<void(const std::string& source, const void* sender,
                                         const std::string& position, const std::string& message)>;
  TErrorEvent OnError;

  // Calls OnError when assigned; silent otherwise.
  void ReportError(const std::string& source, const void* sender, const std::string& position,
                   const std::string& message) const;
};

TVEErrorHandler& VEErrorHandler();

class TVEEngineConfig {
 public:
  std::int32_t ScreenWidth = 640;
  std::int32_t ScreenHeight = 480;
  bool DeferredRendering = true;
  bool Illumination = true;
  bool PostProcessing = true;
  std::int32_t ShadowMapQuality = 1;  // 0 -> 256, 1 -> 512, 2 -> 1024, 3 -> 2048
  std::int32_t ShaderQuality = 3;
  std::int32_t Anisotropy = 0;
  bool FloatTextures = true;
  bool LightShafts = true;
  bool SSAO = true;
  bool GammaCorrection = true;
};

TVEEngineConfig& VEEngineConfig();

}  // namespace vesk
