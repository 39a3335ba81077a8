#pragma once
// Draws one frame of a level: switches cameras, prepares lights and shadow
// maps, runs the engine data's render passes for every render-to-texture
// camera and then for the main view, and is the scene-drawing routine those
// passes call: it walks the VBO library in material order and draws each
// buffer with its material's shader, once or once per light, forward or
// deferred, then the animated models, particles and full-screen lighting.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/passes/VERenderPass.h"
#include "Engine/component/VEComponent.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVECamera;
class TVEEngineData;
class TVEIndirectLightLayer;
class TVELight;
class TVEMaterial;
class TVEShader;
class TVEShaderAccess;
class TVEShaderProperties;
class TVEShaderPropertiesBinder;

class TVEMapRender : public TVEComponentObject {
 public:
  // The lit passes gather the lights in view into a table of this size;
  // further lights are skipped (and logged).
  static constexpr int kMaxLights = 256;

  TVEMapRender();
  ~TVEMapRender() override;

  void Clear();
  // A GUI pass draws the GUI, a deferred pass draws deferred, every other
  // pass draws forward.
  void SetupPass(TVERenderPass& pass);
  void AddRenderPass(std::unique_ptr<TVERenderPass> pass);
  void Prepare();
  // One frame; its statistics count it alone.
  void Render();
  // Zeroes the frame statistics (draw calls, rows, parts, models, light updates).
  void ResetStatistics();
  // One frame counted on top of what was drawn since ResetStatistics: a host
  // that draws shadow maps of its own first counts them with the frame.
  void RenderCounted();
  // One pass, when it is enabled and needs rendering.
  void Render(TVERenderPass& pass);
  void LoadFromNode(const TVEXMLElement& element);
  void SaveToNode(TVEXMLElement element) const;

  TVEEngineData* EngineData = nullptr;
  std::int32_t RenderCount = 0;
  std::int64_t VerticeRendered = 0;
  std::int32_t ModelsRendered = 0;
  std::int32_t DrawCalls = 0;
  std::int32_t PartsDrawn = 0;
  std::int32_t LightUpdates = 0;
  std::int32_t VisibleLightCount = 0;
  bool Debugging = false;
  bool UpdateFrustum = true;
  TGLVectorf3 AmbientColor{0.05f, 0.05f, 0.05f};
  TGLVectorf3 ClearColor{};
  const TVEMapSectorList* SectorList = nullptr;
  const TVEMapPortalList* PortalList = nullptr;

  const TGLVectorf3& AmbientSum() const { return FAmbientSum; }
  const TGLVectorf3& CurrentAmbient() const { return FCurrentAmbient; }
  TVEMapSectorVisibility& SectorVisibility() { return *FVisibility; }
  // Lights skipped because the table was full, in the last lit draw.
  std::int32_t SkippedLights() const { return FSkippedLights; }

 private:
  void SetupView(TVECamera* camera, bool withSectors);
  void RenderView(TVECamera* camera);
  void PrepareLights(TVECamera* camera);
  void UpdateSectorVisibility(TVECamera* camera);
  bool CameraRenders(TVECamera& camera) const;
  // The passes' scene-drawing routines.
  void DrawForward(TVERenderPass& pass, TVERenderSettings& settings);
  void DrawForwardEye(TVERenderPass& pass, TVERenderSettings& settings);
  void DrawDeferred(TVERenderPass& pass, TVERenderSettings& settings);
  void DrawDeferredEye(TVERenderPass& pass, TVERenderSettings& settings);
  void DrawGUI(TVERenderPass& pass, TVERenderSettings& settings);
  // One walk of the VBO library for a draw record.
  void DrawVBOs(TVERenderPass& pass, TVERenderSettings& settings, bool deferred, TVELight* light,
                TVEIndirectLightLayer* layer);
  // Binds the object's shader with the matrix or material uniforms and the
  // ambient factor (and the light's values in a lit draw).
  void BindObjectShader(TVEShader* shader, TVEMaterial* material, TVEShaderProperties* properties, bool deferred,
                        TVELight* light);
  void DrawModels(TVERenderPass& pass, TVERenderSettings& settings, bool deferred, TVELight* light);
  void DrawLight(TVERenderPass& pass, TVERenderSettings& settings, TVELight* light, bool shafts);
  int CollectLights();
  bool RunStereo(TVERenderPass& pass, TVERenderSettings& settings, bool deferred);

  std::unique_ptr<TVEMapSectorVisibility> FVisibility;
  std::unique_ptr<TVEShaderPropertiesBinder> FBinder;
  TGLVectorf3 FAmbientSum{};
  TGLVectorf3 FCurrentAmbient{};
  std::vector<TVECamera*> FMarked;
  bool FInEye = false;
  // Following lights and indirect layers add up: materials keep that blending.
  bool FAdditive = false;
  std::int32_t FSkippedLights = 0;
};

// The process-wide table the lit passes gather visible light indices into.
std::array<std::int32_t, TVEMapRender::kMaxLights>& MapRenderLightTable();

}  // namespace vesk
