/*
 * Forwards screen clearing and presenting to the render context, and keeps track of the control
 * that made its engine data last. CreateData stores the control in a file-level pointer and
 * installs a hook on engine data activation. The destructor clears both only while this control is
 * still the current one.
 */
#include "Engine/engine/scene/VERenderControl.h"

#include "Engine/engine/VEEngineData.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {
TVERenderControl* gCurrent = nullptr;
}

void TVEBaseRenderControl::ClearScreen() {
  if (RenderContext) RenderContext->ClearScreen();
}

void TVEBaseRenderControl::Invalidate() {
  if (RenderContext) RenderContext->SwapBuffer();
}

TVERenderControl* TVERenderControl::Current() { return gCurrent; }

TVERenderControl::~TVERenderControl() {
  // The hook is the current control's; a later control's stays.
  if (gCurrent != this) return;
  gCurrent = nullptr;
  TVEEngineData::ActivationHook = nullptr;
}

void TVERenderControl::CreateData() {
  TVELoggerPool& log = VEEventLog();
  if (log.GetDebugEnabled()) log.Debug("Creating base data");
  gCurrent = this;
  // The hook is set before the engine data is made. An activation while it is being built sees
  // FEngineData still empty and is ignored, as is an activation of the control's own data.
  TVEEngineData::ActivationHook = [this](TVEEngineData& activated) {
    if (!FEngineData || &activated == FEngineData.get()) return;
    FEngineData->RenderInfo().AssignCameraSettings(activated.RenderInfo());
  };
  FEngineData = std::make_unique<TVEEngineData>(nullptr, true);
}

void TVERenderControl::Start() {
  TVELoggerPool& log = VEEventLog();
  if (log.GetDebugEnabled()) log.Debug("TVERenderControl", "Starting game");
  if (Host) Host->Start();
  if (FEngineData) FEngineData->PerfTimer().Start();
}

}  // namespace vesk
