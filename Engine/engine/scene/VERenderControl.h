#pragma once
// The scriptable face of the window that hosts the engine: cursor, loading
// screen, message processing, screen size and render context. Each request
// goes to an event that the hosting window assigns; nothing happens for an
// event left unassigned.
#include <cstdint>
#include <functional>
#include <memory>

#include "Engine/component/VEComponent.h"
#include "Engine/component/VEProperty.h"

namespace vesk {

class TVEEngineData;
class TVERenderContext;

class TVEBaseRenderControl : public TVEComponentObject {
 public:
  using TEvent = std::function<void(TVEBaseRenderControl& sender, std::int32_t argument)>;
  using TEvent2 = std::function<void(TVEBaseRenderControl& sender, std::int32_t first, std::int32_t second)>;

  explicit TVEBaseRenderControl(TVERenderContext* renderContext = nullptr) : RenderContext(renderContext) {}

  void ShowCursor(std::int32_t argument = 0) { Raise(OnShowCursor, argument); }
  void HideCursor(std::int32_t argument = 0) { Raise(OnHideCursor, argument); }
  void BeginLoading(std::int32_t argument = 0) { Raise(OnBeginLoading, argument); }
  void EndLoading(std::int32_t argument = 0) { Raise(OnEndLoading, argument); }
  void ProcessMessages(std::int32_t argument = 0) { Raise(OnProcessMessages, argument); }
  void UpdateLoading(std::int32_t first, std::int32_t second) {
    if (auto handler = OnUpdateLoading) handler(*this, first, second);
  }
  virtual void CenterCursor() {}
  // The cursor's movement since the last call; none here.
  virtual void CursorDelta(TVEPoint& delta) { delta = {}; }
  virtual void Reserved() {}
  // Forwarded to the render context; nothing without one.
  void ClearScreen();
  // Presents the back buffer without drawing a new frame.
  void Invalidate();
  TVEPoint ScreenSize() const { return {ScreenWidth, ScreenHeight}; }

  TVERenderContext* RenderContext;
  TEvent OnShowCursor, OnHideCursor, OnBeginLoading, OnEndLoading, OnProcessMessages;
  TEvent2 OnUpdateLoading;
  std::int32_t ScreenWidth = 0;
  std::int32_t ScreenHeight = 0;

 private:
  void Raise(const TEvent& event, std::int32_t argument) {
    if (auto handler = event) handler(*this, argument);
  }
};

// What the hosting window stores in the control: the game starts through it.
class IVERenderControlHost {
 public:
  virtual ~IVERenderControlHost() = default;
  virtual void Start() = 0;
};

class TVERenderControl : public TVEBaseRenderControl {
 public:
  using TVEBaseRenderControl::TVEBaseRenderControl;
  // Stops being the process-wide control and removes its activation hook.
  ~TVERenderControl() override;

  // Becomes the process-wide control, mirrors the camera settings of every
  // other engine data activated into its own, and makes its engine data
  // (without a render context).
  virtual void CreateData();
  // Starts the host and the engine data's frame timer.
  virtual void Start();

  TVEEngineData* EngineData() const { return FEngineData.get(); }
  // Set by the hosting window; no code of the engine sets it.
  IVERenderControlHost* Host = nullptr;

  // The control that made its data last; nil when none lives.
  static TVERenderControl* Current();

 private:
  std::unique_ptr<TVEEngineData> FEngineData;
};

}  // namespace vesk
