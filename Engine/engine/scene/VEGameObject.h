#pragma once
// The game shell: a game object owns an engine data on a render context and
// offers scripts the frame cycle (LoadFromURL, Initialize, Update, Render,
// Close). The map is the game object that loads a map folder: the engine's
// documents from the default folder and then the map's, the light volumes,
// sounds, the level stream, the collision trees and the level script,
// logging each step with its time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

class TVEDynamicDecalLib;
class TVEEngineData;
class TVELevel;
class TVEMapRender;
class TVEPerfTimer;
class TVERenderContext;
class TVETimeMonitor;

class EVELoadingException : public EVEException {
 public:
  using EVEException::EVEException;
};

class EVEMapLoadingException : public EVELoadingException {
 public:
  using EVELoadingException::EVELoadingException;
};

class TVEGameObject : public TVEComponentObject {
 public:
  // The engine data is made on the context (which may be nil).
  explicit TVEGameObject(TVERenderContext* renderContext);
  ~TVEGameObject() override;
  TVEGameObject(const TVEGameObject&) = delete;
  TVEGameObject& operator=(const TVEGameObject&) = delete;

  virtual TVEURL GetDefaultUrl() const;
  virtual void Initialize() {}
  // Both make the engine data current.
  virtual void Update();
  virtual void Render();
  virtual bool LoadFromURL(std::string_view url);
  virtual void Close() {}

  TVEEngineData& EngineData() const { return *FEngineData; }
  TVERenderContext* RenderContext() const { return FRenderContext; }
  bool NeedUpdate = true;
  TVEURL DefaultUrl;

 protected:
  // Derived classes set DefaultUrl from their own GetDefaultUrl.
  void TakeDefaultUrl() { DefaultUrl = GetDefaultUrl(); }

 private:
  std::unique_ptr<TVEEngineData> FEngineData;
  TVERenderContext* FRenderContext;
};

// The step log of one map load or initialisation: a Debug line (category
// "TVEMap") as a step starts, then the timer ticks; at its end the timer
// ticks and an Info line follows with "%delta%" replaced by the step's time
// and "%total%" by the time since the log began, each as a number with two
// decimals in the current format settings and " sec".
class TVEMapStepLog {
 public:
  // A timer of TVEMap::TimerFactory, started.
  TVEMapStepLog();
  ~TVEMapStepLog();
  void Step(std::string_view text);
  void Done(std::string_view text);

 private:
  std::unique_ptr<TVEPerfTimer> FTimer;
};

// Made and freed by the map; it has no operations.
class TVECommandInterface {};

class TVEMap : public TVEGameObject {
 public:
  // Makes the timer of one LoadFromURL or Initialize; an engine timer by
  // default. Tests hand in a timer on a counter of their own.
  using TTimerFactory = std::function<std::unique_ptr<TVEPerfTimer>()>;
  static TTimerFactory TimerFactory;

  explicit TVEMap(TVERenderContext* renderContext);
  ~TVEMap() override;

  TVEURL GetDefaultUrl() const override;
  // Loads the map folder the URL names; raises EVEMapLoadingException when
  // it holds neither "level.map" nor "level.dat".
  bool LoadFromURL(std::string_view url) override;
  // Reloads the textures and compiles the shaders.
  void Initialize() override;
  void Update() override;
  void Render() override;
  void Close() override;

  void InitializeIndirectLight(std::int32_t value) { (void)value; }
  void ClearIndirectLightData() {}
  void AddIndirectLight() {}
  void PrepareIndirectLightData();

  TVEMapRender& MapRender() const { return *FMapRender; }
  TVELevel& Level() const { return *FLevel; }
  TVEDynamicDecalLib& DecalManager() const { return *FDecalManager; }
  double AccumulatedTime() const { return FAccumulatedTime; }
  // The map renderer's counters of the last frame.
  std::int32_t DrawCalls() const;
  std::int64_t DrawnVertice() const;
  std::int32_t LightUpdates() const;
  std::int32_t ModelsRendered() const;

  // (map, step): 0, 2, 3, 4, 9 while loading, 7, 8 while initialising.
  std::function<void(TVEMap& map, std::int32_t step)> OnProgress;

 private:
  void Progress(std::int32_t step);
  void LoadLevel(const TVEURL& mapUrl, std::string_view urlText);
  void LoadCollision(const TVEURL& mapUrl);
  void InitializeLights(const TVEURL& mapUrl);
  void UpdateIndirectLights();

  std::unique_ptr<TVECommandInterface> FCommandInterface;
  std::unique_ptr<TVEMapRender> FMapRender;
  std::unique_ptr<TVELevel> FLevel;
  float FAccumulatedTime = 0;
  std::unique_ptr<TVEDynamicDecalLib> FDecalManager;
  TVETimeMonitor* FRenderMonitor = nullptr;
};

}  // namespace vesk
