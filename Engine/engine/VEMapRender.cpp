/*
 * Drives a frame of map rendering. It prepares light visibility for each marked camera and then
 * for the main view, renders the light depth maps that need updating, and draws each marked
 * camera's pass and then every enabled pass in the library. SetupPass gives each pass a scene
 * callback, forward, deferred or GUI, that calls back into this object. The forward path fills a
 * shared table of visible lights and draws the solid, decal and blended buffer walks once per
 * light pass: the first light draws opaque with the ambient term and the rest are added through
 * blending. The deferred path splits into material passes, which fill the buffers, and lighting
 * passes, which draw per-light, ambient, indirect and shaft quads. DrawVBOs keeps a shader and
 * material bound across consecutive buffers that share a material.
 */
#include "Engine/engine/VEMapRender.h"

#include <epoxy/gl.h>

#include "Engine/engine/VEDeferredPasses.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/view/VECamera.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEMatrixStack.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/view/VEPostRenderTask.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// Element and bind sets are bitmasks with one bit per enum value.
constexpr bool Has(TVERenderElements set, TVERenderElement e) { return (set & (1u << e)) != 0; }
constexpr TVEVBOBinds BindBit(TVEVBOElementKind k) { return static_cast<TVEVBOBinds>(1u << static_cast<int>(k)); }

// Which walk of the VBO library a draw is: the material must agree.
enum class TWalk { Solid, Decals, Blend };

// A null material, or one without a blend function, counts as not blended.
bool IsBlended(const TVEMaterial* m) { return m && m->BlendFunc && m->BlendFunc->Enabled; }

}  // namespace

std::array<std::int32_t, TVEMapRender::kMaxLights>& MapRenderLightTable() {
  // A single table is shared by every map renderer. CollectLights fills it with light library
  // indices, and only its first count entries from the latest call are meaningful.
  static std::array<std::int32_t, TVEMapRender::kMaxLights> table{};
  return table;
}

TVEMapRender::TVEMapRender()
    : FVisibility(std::make_unique<TVEMapSectorVisibility>()),
      FBinder(std::make_unique<TVEShaderPropertiesBinder>()) {}

TVEMapRender::~TVEMapRender() = default;

void TVEMapRender::Clear() { FVisibility->Clear(); }

// The GUI test comes before the deferred test, and every other pass type gets the forward
// callback. Each callback holds this, so it must not run after this object is destroyed.
void TVEMapRender::SetupPass(TVERenderPass& pass) {
  if (dynamic_cast<TVEGUIRenderPass*>(&pass)) {
    pass.OnDrawScene = [this](TVERenderPass& p, TVERenderSettings& s) { DrawGUI(p, s); };
  } else if (auto* deferred = dynamic_cast<TVEDeferredRenderer*>(&pass)) {
    // A deferred renderer without engine data receives this renderer's data, so its own drawing
    // can reach the engine.
    if (!deferred->EngineData) deferred->EngineData = EngineData;
    pass.OnDrawScene = [this](TVERenderPass& p, TVERenderSettings& s) { DrawDeferred(p, s); };
  } else {
    pass.OnDrawScene = [this](TVERenderPass& p, TVERenderSettings& s) { DrawForward(p, s); };
  }
}

void TVEMapRender::AddRenderPass(std::unique_ptr<TVERenderPass> pass) {
  // Without engine data the pass is dropped, and the unique_ptr destroys it.
  if (!pass || !EngineData) return;
  // The reference is taken before ownership moves into the library, so the pass can still be set
  // up after the move.
  TVERenderPass& added = *pass;
  EngineData->RenderPass().Add(std::move(pass));
  SetupPass(added);
}

void TVEMapRender::Prepare() {
  if (EngineData) EngineData->Prepare(this);
}

void TVEMapRender::Render(TVERenderPass& pass) {
  TVERenderInfo& info = EngineData->RenderInfo();
  // This draws the single pass without switching cameras or updating sector visibility.
  if (!pass.Enabled || !pass.NeedsRender(info)) return;
  pass.Prepare(info);
  pass.Render(info);
  pass.EndRender(info);
}

bool TVEMapRender::CameraRenders(TVECamera& camera) const {
  // Beyond being enabled, having a pass and a valid configuration, a camera renders only while it
  // is listed in FMarked.
  return camera.Enabled && camera.RenderPass && camera.IsValidConfig() &&
         std::find(FMarked.begin(), FMarked.end(), &camera) != FMarked.end();
}

void TVEMapRender::ResetStatistics() {
  VerticeRendered = 0;
  ModelsRendered = 0;
  DrawCalls = 0;
  PartsDrawn = 0;
  LightUpdates = 0;
}

void TVEMapRender::Render() {
  // Render starts the counters from zero; RenderCounted alone adds to whatever they already hold.
  ResetStatistics();
  RenderCounted();
}

void TVEMapRender::RenderCounted() {
  if (!EngineData) return;
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  TVEPerfTimer& timer = engine.PerfTimer();
  TVEOpenVRRenderer& vr = info.VRRenderer();
  if (vr.Context()) vr.UpdatePoses();
  info.Statistics().BeginFrame(timer);
  // Reordering by material before any walk lets DrawVBOs keep bindings across neighbouring buffers
  // that share a material.
  if (engine.VBO().Changed) engine.VBO().OrderByMaterial();
  VisibleLightCount = 0;
  TVERenderState& state = VERenderState();
  // Depth and colour writes are enabled up front because glClear only clears the buffers whose
  // write masks are on.
  state.SetDepthMask(true);
  state.SetColorMask(true, true, true, true);

  TVECamera& view = engine.ViewPos();
  view.Apply(false);
  view.UpdateFrustum(info);
  engine.Texture().Process(timer.DeltaTime());
  view.CalcViewMatrix();

  TVECameraLib& cameras = engine.Camera();
  for (int i = 0; i < cameras.Count(); ++i) {
    TVECamera* camera = cameras.ItemByIndex(i);
    // Reflection cameras are marked again every frame, since each marked camera is removed from
    // FMarked after it renders.
    if (camera->IsReflection && std::find(FMarked.begin(), FMarked.end(), camera) == FMarked.end())
      FMarked.push_back(camera);
    if (CameraRenders(*camera)) PrepareLights(camera);
  }
  // The main view is prepared last, so the IsVisible flags that the depth-map loop below reads are
  // the ones from the main view.
  PrepareLights(nullptr);

  TVELightLib& lights = engine.Light();
  for (int i = lights.GetCount() - 1; i >= 0; --i) {
    TVELight* light = lights.GetItemI(i);
    if (!light->Enabled() || !light->IsVisible) continue;
    // A one-pass light whose depth map is already done only refreshes a dirty view matrix. Other
    // lights re-render their depth map only when both NeedLightPass and NeedUpdate are set.
    if (light->OnlyOneLightPass() && light->DepthMapDone()) {
      if (light->MatrixDirty) light->CalcViewMatrix();
      light->NeedUpdate = false;
    } else if (light->NeedLightPass && light->NeedUpdate) {
      light->RenderDepthMap(info);
      ++LightUpdates;
      light->NeedUpdate = false;
    }
  }

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < cameras.Count(); ++i) {
    TVECamera* camera = cameras.ItemByIndex(i);
    if (!CameraRenders(*camera)) continue;
    RenderView(camera);
    // Unmarking after rendering means a camera that is not a reflection renders once per marking.
    FMarked.erase(std::find(FMarked.begin(), FMarked.end(), camera));
  }
  RenderView(nullptr);

  info.Statistics().BeginRenderPass("PostRender", this);
  // Buffers are marked unchanged only after every view has drawn, so the reordering check at the
  // next frame's start sees all of this frame's changes.
  engine.VBO().MarkVBOAsUnchanged();
  engine.PostRenderTasks().Process();
  info.Statistics().EndRenderPass();
  info.Statistics().EndFrame();
  TVEDebugState::GetInstance().SetRenderCount(DrawCalls);
  TVEDebugState::GetInstance().SetRenderTotal(VerticeRendered);
  GetDebugDrawManager().Update(timer);
  if (vr.Context()) {
    vr.Capture(info.ViewPortX, info.ViewPortY);
    vr.Submit();
  }
}

void TVEMapRender::SetupView(TVECamera* camera, bool withSectors) {
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  engine.SwitchToCamera(camera);
  info.ApplyProjection();
  TVECamera& current = *engine.CurrentCamera();
  // A two-sided camera is set up for its left eye, and its frustum is recomputed from the eye's
  // projection and view matrices.
  if (current.TwoSideRendering) {
    current.BeginLeftEye(info, true);
    current.Frustum().CalcFrustumFromMatrices(info.ProjectionMatrix, current.ViewMatrix);
  } else {
    current.Apply(false);
    current.UpdateFrustum(info);
  }
  engine.CameraStack().Current = current.ViewMatrix;
  info.CameraMatrix = current.ViewMatrix;
  if (withSectors) UpdateSectorVisibility(camera);
}

void TVEMapRender::RenderView(TVECamera* camera) {
  SetupView(camera, true);
  TVERenderInfo& info = EngineData->RenderInfo();
  if (camera) {
    camera->PrepareCamera();
    camera->BeginCamera(info);
    // A camera's own pass is drawn without checking pass.Enabled, unlike the library passes below.
    TVERenderPass& pass = *camera->RenderPass;
    if (pass.NeedsRender(info)) {
      pass.Prepare(info);
      pass.Render(info);
      pass.EndRender(info);
    }
    camera->EndCamera(info);
    return;
  }
  TVERenderPassLib& passes = EngineData->RenderPass();
  for (int i = 0; i < passes.Count(); ++i) {
    TVERenderPass& pass = *passes.ItemByIndex(i);
    if (!pass.Enabled || !pass.NeedsRender(info)) continue;
    pass.Prepare(info);
    pass.Render(info);
    pass.EndRender(info);
  }
}

void TVEMapRender::PrepareLights(TVECamera* camera) {
  // The camera's view matrix is computed before SetupView switches to it.
  if (camera) camera->CalcViewMatrix();
  SetupView(camera, true);
  TVERenderInfo& info = EngineData->RenderInfo();
  const TVECamera& current = *EngineData->CurrentCamera();
  const TGLVectorf3 at = current.Position;
  const TGLVectorf3 direction = current.GetDirection();
  // The sum restarts from the global ambient on each call, but light ambients are added only for
  // the main view. After the final call it holds the global ambient plus that of every enabled
  // light.
  FAmbientSum = AmbientColor;
  TVELightLib& lights = EngineData->Light();
  int inView = 0;
  for (int i = lights.GetCount() - 1; i >= 0; --i) {
    TVELight* light = lights.GetItemI(i);
    if (!light->Enabled()) continue;
    const TGLVectorf4& ambient = light->LightProp().Ambient;
    if (!camera) FAmbientSum = Vec3Add(FAmbientSum, TGLVectorf3{ambient.x, ambient.y, ambient.z});
    // Lights with an orthographic shadow are always visible; the others are tested against the
    // current view and the sector visibility.
    if (light->OrthoShadow) {
      light->IsVisible = true;
    } else {
      const float signedDistance = Vec3Dot(direction, Vec3Sub(light->Position, at));
      const float distance = Vec3Distance(at, light->Position);
      if (-distance - light->LightProp().LinearAttenuation > signedDistance)
        light->IsVisible = false;
      else
        light->UpdateVisibility(info, FVisibility.get());
    }
    if (light->IsVisible) ++inView;
  }
  // Only the count from the most recent call is kept, which in a full frame is the main view's.
  VisibleLightCount = inView;
  TVEDebugState::GetInstance().SetVisibleLightCount(inView);
}

void TVEMapRender::UpdateSectorVisibility(TVECamera* camera) {
  if (!SectorList) return;
  TVECamera* c = camera ? camera : EngineData->CurrentCamera();
  // The previous set's nodes go dark before the new set shows its own.
  FVisibility->AssignVisibility(false);
  TVEMapSector::CheckVisibility(c->Position, c->Frustum(), *FVisibility, *SectorList);
  FVisibility->AssignVisibility(true);
}

int TVEMapRender::CollectLights() {
  auto& table = MapRenderLightTable();
  TVELightLib& lights = EngineData->Light();
  int count = 0;
  FSkippedLights = 0;
  // Lights are taken in library order, so with room for N lights and N+3 visible ones, the last
  // three in the library are skipped and counted.
  for (int i = 0; i < lights.GetCount(); ++i) {
    const TVELight* light = lights.GetItemI(i);
    if (!light->Enabled() || !light->IsVisible) continue;
    if (count == kMaxLights) {
      ++FSkippedLights;
      continue;
    }
    table[static_cast<std::size_t>(count++)] = i;
  }
  if (FSkippedLights > 0) {
    TVELoggerPool& log = VEEventLog();
    if (log.GetWarningEnabled())
      log.WarningObject(*this, std::to_string(FSkippedLights) + " lights in view beyond the " +
                                   std::to_string(kMaxLights) + " a pass can light with were skipped");
  }
  return count;
}

bool TVEMapRender::RunStereo(TVERenderPass& pass, TVERenderSettings& settings, bool deferred) {
  TVECamera* camera = EngineData->CurrentCamera();
  // FInEye stops a draw made from inside an eye from splitting into two eyes again. A false return
  // tells the caller to draw once in mono.
  if (!settings.Stereo || FInEye || !camera || !camera->TwoSideRendering) return false;
  TVERenderInfo& info = EngineData->RenderInfo();
  FInEye = true;
  camera->BeginLeftEye(info, settings.StereoPerspective);
  // Each eye recomputes the frustum from its own matrices before drawing.
  camera->Frustum().CalcFrustumFromMatrices(info.ProjectionMatrix, camera->ViewMatrix);
  deferred ? DrawDeferredEye(pass, settings) : DrawForwardEye(pass, settings);
  camera->BeginRightEye(info, settings.StereoPerspective);
  camera->Frustum().CalcFrustumFromMatrices(info.ProjectionMatrix, camera->ViewMatrix);
  deferred ? DrawDeferredEye(pass, settings) : DrawForwardEye(pass, settings);
  camera->EndStereo(info);
  FInEye = false;
  return true;
}

void TVEMapRender::DrawForward(TVERenderPass& pass, TVERenderSettings& settings) {
  if (!EngineData) return;
  if (!RunStereo(pass, settings, false)) DrawForwardEye(pass, settings);
}

void TVEMapRender::DrawForwardEye(TVERenderPass& pass, TVERenderSettings& settings) {
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  TVERenderState& state = VERenderState();
  const TVERenderElements r = settings.RenderElements;
  RenderCount = 0;
  // Without the lighting bit the count stays 0, which selects the unlit branch below.
  const int lightCount = Has(r, reLighting) ? CollectLights() : 0;

  auto* passVisibility = static_cast<TVEMapSectorVisibility*>(pass.VisibilityState);
  const bool sectors = SectorList && !SectorList->empty();
  if (sectors) {
    // A pass with its own visibility state hides the map's set and shows its own; the end of this
    // method swaps them back. Without such a state, visibility is recomputed from the current
    // camera.
    if (passVisibility) {
      FVisibility->AssignVisibility(false);
      passVisibility->AssignVisibility(true);
    } else {
      if (UpdateFrustum) engine.CurrentCamera()->UpdateFrustum(info);
      UpdateSectorVisibility(nullptr);
    }
  }

  const TGLVectorf3 ambient = pass.UseGlobalAmbient ? pass.GlobalAmbient : FAmbientSum;
  if (lightCount == 0) {
    FCurrentAmbient = ambient;
    if (Has(r, reParticles)) {
      engine.Particle().ShaderLib = &engine.Shader();
      // Particles are drawn alone; a particle walk draws no buffers.
      engine.Particle().Render(info, Has(r, reLightParticles), !Has(r, reMaterial));
    } else {
      if (Has(r, reRenderStatic) || Has(r, reRenderDynamic) || Has(r, reRenderFixed))
        DrawVBOs(pass, settings, false, nullptr, nullptr);
      if (Has(r, reDecals)) {
        TVERenderSettings decals = settings;
        // Clearing the static, dynamic and model bits makes DrawVBOs take only decal materials and
        // skip DrawModels.
        decals.RenderElements = static_cast<TVERenderElements>(
            r & ~((1u << reRenderStatic) | (1u << reRenderDynamic) | (1u << reModels)));
        DrawVBOs(pass, decals, false, nullptr, nullptr);
      }
      if (Has(r, reRenderBlend)) {
        TVERenderSettings blend = settings;
        blend.VBOBinds |= BindBit(TVEVBOElementKind::TexCoord);
        // The blend walk keeps only the blend bit and the caller's material bit, and always binds
        // texture coordinates.
        blend.RenderElements = static_cast<TVERenderElements>(1u << reRenderBlend) | (r & (1u << reMaterial));
        DrawVBOs(pass, blend, false, nullptr, nullptr);
      }
      if (pass.IsAmbient) {
        // The ambient is zeroed so each indirect layer adds only its own light on top of what is
        // already drawn.
        FCurrentAmbient = {};
        TVEIndirectLightLayerLib& layers = engine.IndirectLayer();
        for (int i = 0; i < layers.GetCount(); ++i) {
          TVEIndirectLightLayer* layer = layers.GetItemI(i);
          if (layer->IsEmpty || layer->ColorScale == 0) continue;
          state.SetEnabled(GL_BLEND, true);
          state.SetBlendFunc(GL_ONE, GL_ONE);
          FAdditive = true;
          DrawVBOs(pass, settings, false, nullptr, layer);
          FAdditive = false;
        }
      }
    }
  } else {
    const auto& table = MapRenderLightTable();
    auto perLight = [&](TVERenderSettings& walk, GLenum followSource, bool followDepthOff, bool counted) {
      for (int k = 0; k < lightCount; ++k) {
        TVELight* light = engine.Light().GetItemI(table[static_cast<std::size_t>(k)]);
        // The first light draws opaque with the ambient term and the pass's depth mask. Each later
        // light is added through blending with no ambient, so the ambient is counted once.
        FAdditive = k > 0;
        if (k == 0) {
          FCurrentAmbient = ambient;
          state.SetEnabled(GL_BLEND, false);
          state.SetDepthMask(pass.DepthMask);
        } else {
          FCurrentAmbient = {};
          state.SetEnabled(GL_BLEND, true);
          state.SetBlendFunc(followSource, GL_ONE);
          // In the decal and blend walks, the later lights stop writing depth, while the solid
          // walk keeps the mask the first light set.
          if (followDepthOff) state.SetDepthMask(false);
        }
        for (int p = 0; p < light->LightPasses; ++p) {
          if (!light->GetRenderPassVisible(p)) continue;
          info.LightPass = p;
          // Only passes of the solid walk are counted in RenderCount.
          if (counted) ++RenderCount;
          DrawVBOs(pass, walk, false, light, nullptr);
        }
      }
      FAdditive = false;
    };
    if (Has(r, reRenderStatic) || Has(r, reRenderDynamic)) perLight(settings, GL_ONE, false, true);
    if (Has(r, reDecals)) {
      TVERenderSettings decals = settings;
      decals.RenderElements = static_cast<TVERenderElements>(
          r & ~((1u << reRenderStatic) | (1u << reRenderDynamic) | (1u << reModels)));
      perLight(decals, GL_SRC_ALPHA, true, false);
    }
    if (Has(r, reRenderBlend)) {
      TVERenderSettings blend = settings;
      blend.VBOBinds |= BindBit(TVEVBOElementKind::TexCoord);
      blend.RenderElements = static_cast<TVERenderElements>(1u << reRenderBlend) | (r & (1u << reMaterial));
      perLight(blend, GL_ONE, true, false);
    }
    // The perLight walks may have turned depth writes off, so the pass's mask is restored here.
    state.SetDepthMask(pass.DepthMask);
  }

  if (sectors && passVisibility) {
    passVisibility->AssignVisibility(false);
    FVisibility->AssignVisibility(true);
  }
  state.SetEnabled(GL_BLEND, false);
}

void TVEMapRender::DrawVBOs(TVERenderPass& pass, TVERenderSettings& settings, bool deferred, TVELight* light,
                            TVEIndirectLightLayer* layer) {
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  TVEVBOLib& vbos = engine.VBO();
  TVEShaderLib& shaderLib = engine.Shader();
  TVERenderState& state = VERenderState();
  const TVERenderElements r = settings.RenderElements;
  const bool fixed = Has(r, reRenderFixed);
  const bool proxy = Has(r, reRenderProxy);
  // The decal walk is chosen when decals are requested without static, dynamic or blend bits. The
  // blend walk is chosen when blend is requested without static or dynamic bits.
  const bool decals = Has(r, reDecals) && !Has(r, reRenderStatic) && !Has(r, reRenderDynamic) && !Has(r, reRenderBlend);
  const bool blendWalk = Has(r, reRenderBlend) && !Has(r, reRenderStatic) && !Has(r, reRenderDynamic);
  const bool needsMaterial = Has(r, reMaterial);
  const int shaderKind = proxy ? 6 : pass.GetShaderType(light != nullptr);

  // The render info gets the full ambient sum, not the per-light FCurrentAmbient.
  info.AmbientColor = Vec3ToVec4(FAmbientSum, 1);
  TVECamera& camera = *engine.CurrentCamera();
  if (fixed) {
    // The matrix pushed here is popped after DrawModels at the end of this method.
    glPushMatrix();
    const TGLMatrixf4 m = TMatrix4::Mul(camera.RotationMatrix(), camera.ScaleTransformMatrix());
    glLoadMatrixf(m.m);
  }

  auto takesPart = [&](int index) -> bool {
    TVEVBO* vbo = vbos.GetVBOi(index);
    if (!vbo || !vbo->Enabled || vbo->Hidden || vbo->Rows() == 0) return false;
    const TVEMaterial* m = vbos.GetMati(index);
    // A buffer without a material takes part only in walks that do not need a material.
    if (!m) return !needsMaterial;
    if (needsMaterial && !m->RenderShader(deferred, shaderKind)) return false;
    if (m->IsFixed != fixed || m->IsProxy != proxy || m->IsDecal != decals) return false;
    if (!decals && IsBlended(m) != blendWalk) return false;
    return m->CastShadows ? pass.RenderShadowItems : pass.RenderNoShadowItems;
  };
  // Taking buffers are collected first, so the loop below can look ahead to the next one's
  // material.
  std::vector<int> taking;
  for (int i = 0; i < vbos.Count(); ++i)
    if (takesPart(i)) taking.push_back(i);

  bool kept = false;
  TVEShader* shader = nullptr;
  for (std::size_t t = 0; t < taking.size(); ++t) {
    const int index = taking[t];
    TVEVBO& vbo = *vbos.GetVBOi(index);
    TVEMaterial* material = vbos.GetMati(index);
    vbo.UploadPending();  // loaded while no context was current
    if (vbo.Adapter) {
      vbo.Adapter->Rendering().Build();
      // A buffer with no parts to draw is skipped. If bindings were kept on the assumption that it
      // would reuse them, they are released now.
      if (vbo.Adapter->Rendering().PartCount() == 0) {
        if (kept) {
          if (shader) shader->Unbind();
          if (material) material->Unbind(&shaderLib, false, info.UsedTexUnits, false);
          if (light && shader) light->UnbindLight(info);
          kept = false;
        }
        continue;
      }
    }
    TVEVBOBinds binds = settings.VBOBinds;
    const bool ownProperties = deferred && vbo.ShaderProperties() && vbo.ShaderProperties()->AnyEnabled();
    // In deferred mode, a buffer with enabled shader properties rebinds the shader even within a
    // run, so its own uniforms are set. The material is bound only at the start of a run.
    if (!kept || ownProperties) {
      shader = material ? material->RenderShader(deferred, shaderKind) : nullptr;
      BindObjectShader(shader, material, vbo.ShaderProperties(), deferred, light);
      if (settings.BeforeObject) settings.BeforeObject(this, shader, info, material);
      // An additive draw keeps the blending it set up over the material's own.
      if (material && !kept) material->Bind(&shaderLib, false, info.UsedTexUnits, FAdditive);
    }
    if (material && material->ForceBind) binds |= BindBit(TVEVBOElementKind::Color) | BindBit(TVEVBOElementKind::TexCoord);
    if (!vbo.Adapter && vbo.ShaderProperties() && vbo.ShaderProperties()->AnyEnabled()) {
      FBinder->Clear();
      FBinder->Add(vbo.ShaderProperties());
      FBinder->Bind(shader);
    }
    const int textureUnits = material ? material->Count() : 0;
    vbo.Bind();
    for (int k = 0; k < kVBOElementKindCount; ++k)
      if (binds & (1u << k)) vbo.ActivateElement(&shaderLib, static_cast<TVEVBOElementKind>(k), info.UsedTexUnits);
    // The material's texture units are counted as in use while drawing, so the indirect layer
    // binds above them. They are given back before the elements are deactivated.
    info.UsedTexUnits += textureUnits;
    if (layer) layer->Bind(info);

    if (vbo.Adapter) {
      TVEVBOAdapterRendering& rendering = vbo.Adapter->Rendering();
      VerticeRendered += rendering.DrawAll(GL_TRIANGLES, shader);
      // As DrawAll issues them: merged ranges in one multi-draw, else one
      // call per range (a part drawn alone is a range of its own).
      const int ranges = rendering.List().Count();
      // For example, three ranges drawn with multi-draw add 1, three without it add 3, and one
      // range adds 1.
      DrawCalls += ranges > 1 && rendering.CanMultiDraw() ? 1 : ranges;
      PartsDrawn += rendering.PartCount();
    } else {
      vbo.Draw(GL_TRIANGLES);
      VerticeRendered += vbo.Rows();
      ++DrawCalls;
      ++PartsDrawn;
    }

    if (layer) layer->Unbind(info);
    info.UsedTexUnits -= textureUnits;
    for (int k = 0; k < kVBOElementKindCount; ++k)
      if (binds & (1u << k)) vbo.DeactivateElement(&shaderLib, static_cast<TVEVBOElementKind>(k), info.UsedTexUnits);
    vbo.Unbind();
    if (settings.AfterObject) settings.AfterObject(this, shader, info, material);

    // The next taking buffer with rows keeps shader and material bound when
    // it has the same material.
    kept = t + 1 < taking.size() && vbos.GetMati(taking[t + 1]) == material;
    if (!kept) {
      if (shader) shader->Unbind();
      if (material) {
        material->Unbind(&shaderLib, false, info.UsedTexUnits, false);
        // After a decal material is unbound, the pass's depth mask and polygon offset are
        // restored.
        if (material->IsDecal) {
          state.SetDepthMask(pass.DepthMask);
          state.SetEnabled(GL_POLYGON_OFFSET_FILL, pass.PolygonOffset);
        }
      }
      if (light && shader) light->UnbindLight(info);
      shader = nullptr;
    }
  }

  // Models are drawn inside the fixed matrix push, after every buffer.
  if (Has(r, reModels)) DrawModels(pass, settings, deferred, light);
  if (fixed) glPopMatrix();
}

void TVEMapRender::BindObjectShader(TVEShader* shader, TVEMaterial* material, TVEShaderProperties* properties,
                                    bool deferred, TVELight* light) {
  if (!shader) return;
  shader->Bind();
  if (deferred) {
    // Deferred shaders receive engine uniforms and "ambientColor"; forward shaders receive matrix
    // uniforms and "ambientLightFactor".
    EngineData->BindUniforms(shader, material, properties);
    shader->SetUniform3f("ambientColor", FCurrentAmbient);
  } else {
    EngineData->SetMatrixUniforms(shader);
    shader->SetUniform3f("ambientLightFactor", FCurrentAmbient);
  }
  // The lit passes hand each material its light through the fixed-function
  // light state and "normalFactor<n>".
  if (light) {
    TVERenderInfo& info = EngineData->RenderInfo();
    // The shader is recorded as active before BindLight runs.
    info.ActiveShader = shader;
    light->BindLight(info);
  }
}

void TVEMapRender::DrawModels(TVERenderPass& pass, TVERenderSettings&, bool deferred, TVELight* light) {
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  TVEAnimModelLib& models = engine.AnimModel();
  // Models are culled once against the current frustum, then drawn material by material. A null
  // material still renders its models with no shader bound.
  models.CullModels(engine.CurrentCamera()->Frustum());
  const int kind = pass.GetShaderType(light != nullptr);
  for (int i = 0; i < models.GetMaterialCount(); ++i) {
    TVEMaterial* material = models.GetMaterial(i);
    TVEShader* shader = material ? material->RenderShader(deferred, kind) : nullptr;
    BindObjectShader(shader, material, nullptr, deferred, light);
    if (material) material->Bind(&engine.Shader(), false, info.UsedTexUnits, false);
    ModelsRendered += models.Render(info, material, kind);
    if (material) material->Unbind(&engine.Shader(), false, info.UsedTexUnits, false);
    if (light && shader) light->UnbindLight(info);
    if (shader) shader->Unbind();
  }
}

void TVEMapRender::DrawDeferred(TVERenderPass& pass, TVERenderSettings& settings) {
  if (!EngineData) return;
  if (!RunStereo(pass, settings, true)) DrawDeferredEye(pass, settings);
}

void TVEMapRender::DrawDeferredEye(TVERenderPass& pass, TVERenderSettings& settings) {
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  TVERenderState& state = VERenderState();
  const TVERenderElements r = settings.RenderElements;
  // Particles are drawn alone, with no buffer or lighting work.
  if (Has(r, reParticles)) {
    engine.Particle().ShaderLib = &engine.Shader();
    engine.Particle().Render(info, Has(r, reLightParticles), !Has(r, reMaterial));
    return;
  }
  if (!Has(r, reMaterial)) {
    // The lighting passes: lights and the ambient term added up on screen.
    if (!Has(r, reRenderBlend)) {
      state.SetEnabled(GL_BLEND, true);
      state.SetBlendFunc(GL_ONE, GL_ONE);
    }
    FCurrentAmbient = pass.UseGlobalAmbient ? pass.GlobalAmbient : FAmbientSum;
    if (Has(r, reLighting)) {
      // The projection and inverse view matrix are refreshed before any light draws. Lights
      // without a shader are skipped.
      info.ApplyProjection();
      engine.CurrentCamera()->Apply(false);
      engine.CurrentCamera()->CalcInverseViewMatrix();
      TVELightLib& lights = engine.Light();
      for (int i = 0; i < lights.GetCount(); ++i) {
        TVELight* light = lights.GetItemI(i);
        if (!light->Shader() || !light->Enabled() || !light->IsVisible) continue;
        for (int p = 0; p < light->LightPasses; ++p) {
          if (!light->GetRenderPassVisible(p)) continue;
          info.LightPass = p;
          DrawLight(pass, settings, light, Has(r, reLightShafts));
        }
      }
    } else if (Has(r, reRenderProxy)) {
      auto* lighting = dynamic_cast<TVEDeferredLighting*>(&pass);
      TVEShader* shader = lighting ? lighting->AmbientShader() : nullptr;
      if (shader) {
        const bool stereo = info.Eye != TVEStereoEye::None;
        shader->Bind();
        info.BindDeferredData(*shader, stereo);
        shader->SetUniform1f("bufferSizeFactorX", stereo ? 0.5f : 1.0f);
        // (An orthographic -1..1 box with near 1 and far -1 is the identity.)
        GetFullScreenQuad().RenderIdentity();
        ++DrawCalls;
        shader->Unbind();
      }
    } else {
      // An orthographic -1..1 projection and an identity modelview let the ambient quads in
      // DrawLight cover the eye's viewport.
      state.SetMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      info.SetEyeViewport(static_cast<int>(info.Eye));
      glOrtho(-1, 1, -1, 1, 1, -1);
      state.SetMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      DrawLight(pass, settings, nullptr, false);
    }
    state.SetEnabled(GL_BLEND, false);
    return;
  }
  state.SetEnabled(GL_BLEND, false);
  // Fixed materials draw first without writing depth. The rest follow with the fixed bit removed,
  // so each buffer falls in only one of the two walks.
  if (Has(r, reRenderFixed)) {
    if (engine.VBO().HasVBOWithFixedMaterial()) {
      state.SetDepthMask(false);
      DrawVBOs(pass, settings, true, nullptr, nullptr);
      state.SetDepthMask(pass.DepthMask);
    }
    TVERenderSettings rest = settings;
    rest.RenderElements = static_cast<TVERenderElements>(r & ~(1u << reRenderFixed));
    DrawVBOs(pass, rest, true, nullptr, nullptr);
    return;
  }
  DrawVBOs(pass, settings, true, nullptr, nullptr);
}

void TVEMapRender::DrawLight(TVERenderPass& pass, TVERenderSettings& settings, TVELight* light, bool shafts) {
  TVEEngineData& engine = *EngineData;
  TVERenderInfo& info = engine.RenderInfo();
  TVERenderState& state = VERenderState();
  const bool stereo = info.Eye != TVEStereoEye::None;
  if (shafts) {
    // Shafts need a light and are never drawn in a decal walk. The active shader is cleared even
    // when the light has no shaft shader.
    if (!light || Has(settings.RenderElements, reDecals)) return;
    if (TVEShaderAccess* shader = light->GetLightShaftShader()) {
      shader->Bind();
      info.BindDeferredData(*shader, stereo);
      light->RenderLightShaft(info);
      shader->Unbind();
    }
    info.ActiveShader = nullptr;
    return;
  }
  auto* lighting = dynamic_cast<TVEDeferredLighting*>(&pass);
  TVEShaderAccess* shader = nullptr;
  TVEIndirectLightLayerLib& layers = engine.IndirectLayer();
  // Indirect illumination needs both the engine setting and illuminated layers; otherwise the
  // plain ambient shader is used.
  const bool illumination = VEEngineConfig().Illumination && layers.IsIlluminated();
  if (light)
    shader = light->Shader();
  else if (lighting)
    shader = illumination ? lighting->AmbientIlluminatedShader() : lighting->AmbientShader();
  if (!shader) {
    info.ActiveShader = nullptr;
    return;
  }
  shader->Bind();
  info.ActiveShader = shader;
  info.BindDeferredData(*shader, stereo);
  shader->SetUniform1f("bufferSizeFactorX", stereo ? 0.5f : 1.0f);
  if (light) {
    light->BindLightPass(info);
    ++DrawCalls;
  } else {
    shader->SetUniform3f("globalAmbient", FCurrentAmbient);
    // At least one quad is drawn, so the ambient lands on screen even when there are no layers.
    const int n = std::max(1, layers.GetCount());
    if (illumination) {
      shader->SetUniform1f("indirectAlphaScale", 1);
      shader->SetUniform1i("layerCount", n);
    }
    bool first = true;
    for (int i = 0; i < n; ++i) {
      TVEIndirectLightLayer* layer = illumination ? layers.GetItemI(i) : nullptr;
      // Layer 0 is always drawn, because it carries the ambient. Later empty or zero-scaled layers
      // are skipped: with three layers and layer 1 empty, layers 0 and 2 are drawn.
      if (layer && i > 0 && (layer->IsEmpty || layer->ColorScale == 0)) continue;
      if (layer) layer->Bind(info);
      ++DrawCalls;
      layer ? GetFullScreenQuad().Render3D() : GetFullScreenQuad().Render();
      if (layer) layer->Unbind(info);
      // After the first quad, the ambient and alpha scale are zeroed and blending switches to
      // ONE,ONE, so later layers add only their indirect light.
      if (first) {
        first = false;
        shader->SetUniform3f("globalAmbient", {});
        if (illumination) shader->SetUniform1f("indirectAlphaScale", 0);
        state.SetEnabled(GL_BLEND, true);
        state.SetBlendFunc(GL_ONE, GL_ONE);
      }
    }
    // With more than one layer, blending is turned off and the blend function reset to the usual
    // alpha blend.
    if (illumination && layers.GetCount() > 1) {
      state.SetEnabled(GL_BLEND, false);
      state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  shader->Unbind();
  info.ActiveShader = nullptr;
}

void TVEMapRender::DrawGUI(TVERenderPass&, TVERenderSettings&) {
  if (!EngineData) return;
  EngineData->GUIRenderer().Render(&EngineData->PerfTimer(), &EngineData->RenderInfo());
}

void TVEMapRender::LoadFromNode(const TVEXMLElement& element) {
  // A missing "GlobalAmbient" child keeps the current colour.
  if (const TVEXMLElement ambient = element.child("GlobalAmbient")) AmbientColor = XMLReadVec3(ambient);
}

void TVEMapRender::SaveToNode(TVEXMLElement element) const {
  TVEXMLElement ambient = element.child("GlobalAmbient");
  // An existing child is reused, so repeated saves do not add duplicates.
  if (!ambient) ambient = element.append_child("GlobalAmbient");
  XMLWriteVec3(AmbientColor, ambient);
}

}  // namespace vesk
