#pragma once
// The engine's composition root: one object creates, owns and frees every
// resource library, the default camera, the render info, the frame timer and
// the script objects; it loads the libraries from the engine's XML documents,
// sets the uniforms every shader shares and switches the current camera.
#include <functional>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VEComponent.h"

namespace vesk {

class TQelUnitCacheMngr;
class TVEAnimModelLib;
class TVECamera;
class TVECameraLib;
class TVEFontLib;
class TVEFrustumCollection;
class TVEIndirectLightLayerLib;
class TVELightLib;
class TVEMapRender;
class TVEMaterial;
class TVEMaterialLib;
class TVEMaterialShaderLib;
class TVEMatrixStack;
class TVEMeshLib;
class TVENewtonWorld;
class TVEParticleEffectLib;
class TVEPerfTimer;
class TVEPostRenderTaskLib;
class TVEPostSceneEffectLib;
class TVERenderContext;
class TVERenderEventHandlerLib;
class TVERenderInfo;
class TVERenderPassLib;
class TVERenderShaderLib;
class TVEScript;
class TVELevelScript;
class TVEShaderAccess;
class TVEShaderLib;
class TVEShaderProperties;
class TVESoundContext;
class TVESoundResourceLib;
class TVETextureDataLib;
class TVETextureLib;
class TVEVBOAdapterLib;
class TVEVBOLib;
class TVELevel;

class TVEEngineData : public TVEComponentObject {
 public:
  // renderContext may be nil (the preview hands its context over later);
  // xmlMode picks the libraries filled from one listing document, otherwise
  // those reading one file per item below "resource:///data/*".
  TVEEngineData(TVERenderContext* renderContext, bool xmlMode);
  ~TVEEngineData() override;
  TVEEngineData(const TVEEngineData&) = delete;
  TVEEngineData& operator=(const TVEEngineData&) = delete;

  // Empties every library; the object stays usable and the default camera
  // stays, at the origin without rotation.
  void Clear();
  // Runs the process-wide activation hook, then activates the fonts.
  void Activate();
  // Every pass is set up by the map renderer (when given), every light
  // prepared, every mesh builds its buffers and every buffer is made.
  void Prepare(TVEMapRender* mapRenderer);
  // Nil means the default camera; the render info takes its projection values.
  void SwitchToCamera(TVECamera* camera);
  void SwitchToDefaultCamera() { SwitchToCamera(nullptr); }
  // Only stores the camera (scripts' property write); SwitchToCamera switches.
  void StoreCurrentCamera(TVECamera* camera) { FCurrentCamera = camera; }
  void SetRenderContext(TVERenderContext* context);
  // Made on first use.
  TVENewtonWorld* GetPhysics();
  // Script component properties of the material kind that hold no object yet
  // get the material their text names. Components have no script lists yet.
  void PublishObjectsToComponents();
  // Hands the passes that draw through the engine's libraries (light glows,
  // post effects) the lights, effects, level, current camera and timer. Done on
  // loading passes, switching cameras and Prepare; call it after setting Level
  // or adding such a pass by hand.
  void ConnectPasses();

  // Each reads one document; see the .cpp for what answers true.
  bool LoadMaterials(const TVEURL& url, bool logErrors);
  bool LoadMaterialShaders(const TVEURL& url, bool logErrors);
  bool LoadRenderPasses(const TVEURL& url, TVEMapRender* mapRenderer, bool clearFirst, bool logErrors = true);
  bool LoadLevelScript(const TVEURL& baseURL);
  bool LoadShaders(const TVEURL& url, bool logErrors);
  bool LoadSounds(const TVEURL& url, bool logErrors);

  void SetCommonUniforms(TVEShaderAccess* shader, bool usePosition);
  void SetMaterialUniforms(TVEShaderAccess* shader, TVEMaterial* material, TVEShaderProperties* properties);
  void BindUniforms(TVEShaderAccess* shader, TVEMaterial* material, TVEShaderProperties* properties);
  void SetMatrixUniforms(TVEShaderAccess* shader);

  TVETextureDataLib& TextureData() const { return *FTextureData; }
  TVETextureLib& Texture() const { return *FTexture; }
  TVEMaterialLib& Material() const { return *FMaterial; }
  TVESoundResourceLib& SoundResource() const { return *FSoundResource; }
  TVEMaterialShaderLib& MaterialShader() const { return *FMaterialShader; }
  TVEShaderLib& Shader() const { return *FShader; }
  TVEVBOLib& VBO() const { return *FVBO; }
  TVEPerfTimer& PerfTimer() const { return *FPerfTimer; }
  TVEMeshLib& MeshLib() const { return *FMeshLib; }
  TVEAnimModelLib& AnimModel() const { return *FAnimModel; }
  TVELightLib& Light() const { return *FLight; }
  TVEIndirectLightLayerLib& IndirectLayer() const { return *FIndirectLayer; }
  TVECameraLib& Camera() const { return *FCamera; }
  TVERenderInfo& RenderInfo() const { return *FRenderInfo; }
  TVERenderShaderLib& RenderShaderLib() const { return *FRenderShaderLib; }
  TVERenderPassLib& RenderPass() const { return *FRenderPass; }
  TVEParticleEffectLib& Particle() const { return *FParticle; }
  TVEPostSceneEffectLib& PostEffects() const { return *FPostEffects; }
  TVENewtonWorld* Physics() { return GetPhysics(); }
  TVEVBOAdapterLib& VBOAdapterLib() const { return *FVBOAdapterLib; }
  TVERenderEventHandlerLib& GUIRenderer() const { return *FGUIRenderer; }
  TVEMatrixStack& CameraStack() const { return *FCameraStack; }
  TVEMatrixStack& RotationStack() const { return *FRotationStack; }
  TVEMatrixStack& TranslationStack() const { return *FTranslationStack; }
  TVEPostRenderTaskLib& PostRenderTasks() const { return *FPostRenderTasks; }
  TVEFrustumCollection& FrustumCollection() const { return *FFrustumCollection; }
  TVEFontLib& Font() const { return *FFont; }
  TVEScript& Script() const { return *FScript; }
  TVELevelScript& LevelScript() const { return *FLevelScript; }
  TQelUnitCacheMngr& UnitCacheMngr() const { return *FUnitCacheMngr; }
  TVECamera& ViewPos() const { return *FViewPos; }
  TVECamera* CurrentCamera() const { return FCurrentCamera; }
  TVERenderContext* RenderContext() const { return FRenderContext; }
  bool XMLMode() const { return FXMLMode; }

  // The current level; set by the level code, not owned.
  TVELevel* Level = nullptr;
  // Every engine data whose Level is `level` reads nil after: a level being
  // freed, since any code (a script too) may make another engine data point
  // to it.
  static void ForgetLevel(const TVELevel* level);

  // Installed by a render control that mirrors the activated engine data.
  static std::function<void(TVEEngineData&)> ActivationHook;

 private:
  void CreateResourceLibraries();
  void FreeResourceLibraries();

  TVERenderContext* FRenderContext;
  bool FXMLMode;
  // The sound library's context when there is no render context to give one.
  std::unique_ptr<TVESoundContext> FOwnSoundContext;

  std::unique_ptr<TVEScript> FScript;
  std::unique_ptr<TVEShaderLib> FShader;
  std::unique_ptr<TVEMaterialShaderLib> FMaterialShader;
  std::unique_ptr<TVETextureDataLib> FTextureData;
  std::unique_ptr<TVETextureLib> FTexture;
  std::unique_ptr<TVEMaterialLib> FMaterial;
  std::unique_ptr<TVESoundResourceLib> FSoundResource;
  std::unique_ptr<TVEAnimModelLib> FAnimModel;
  std::unique_ptr<TVEVBOLib> FVBO;
  std::unique_ptr<TVEVBOAdapterLib> FVBOAdapterLib;
  std::unique_ptr<TVERenderEventHandlerLib> FGUIRenderer;
  std::unique_ptr<TVEMeshLib> FMeshLib;
  std::unique_ptr<TVECamera> FViewPos;
  std::unique_ptr<TVELightLib> FLight;
  std::unique_ptr<TVEIndirectLightLayerLib> FIndirectLayer;
  std::unique_ptr<TVECameraLib> FCamera;
  std::unique_ptr<TVERenderShaderLib> FRenderShaderLib;
  std::unique_ptr<TVERenderPassLib> FRenderPass;
  std::unique_ptr<TVEParticleEffectLib> FParticle;
  std::unique_ptr<TVEPostRenderTaskLib> FPostRenderTasks;
  std::unique_ptr<TVEMatrixStack> FRotationStack, FTranslationStack, FCameraStack;
  std::unique_ptr<TVEFontLib> FFont;
  std::unique_ptr<TVELevelScript> FLevelScript;
  std::unique_ptr<TQelUnitCacheMngr> FUnitCacheMngr;
  std::unique_ptr<TVEPostSceneEffectLib> FPostEffects;
  std::unique_ptr<TVEFrustumCollection> FFrustumCollection;
  std::unique_ptr<TVEPerfTimer> FPerfTimer;
  std::unique_ptr<TVERenderInfo> FRenderInfo;
  std::unique_ptr<TVENewtonWorld> FPhysics;
  TVECamera* FCurrentCamera = nullptr;
};

}  // namespace vesk
