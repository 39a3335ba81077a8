/*
 * Defines two render passes that sit on top of the standard ones. The glow pass advances the glow
 * of each visible, enabled light in Prepare and draws the active glows in Render, inside a saved
 * projection and modelview matrix pair. The post-effect pass prepares, renders and finishes the
 * scene effects, once per eye when the camera renders two sides. RegisterEngineRenderPasses hands
 * both factories, with the given deferred kinds, to the standard registration.
 */
#include "Engine/engine/VEEffectPasses.h"

#include <epoxy/gl.h>

#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// Leaves modelview as the current matrix mode; PopMatrices must undo this in the same
// projection-then-modelview order.
void PushMatrices() {
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  glPushMatrix();
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void PopMatrices() {
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  state.SetMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

TVELightGlowPass::TVELightGlowPass() {
  RenderElements = kColorPassElements;
  VBOBinds = kAllVBOBinds;
  ColorMask = {true, true, true, true};
  DepthMask = false;
  DepthFunc = GL_LEQUAL;
}

void TVELightGlowPass::Prepare(TVERenderInfo& info) {
  TVERenderPass::Prepare(info);
  // The push comes before the Lights check, so the pop in EndRender always has a matching push,
  // even with no lights.
  PushMatrices();
  if (!Lights) return;
  // Without a timer, glows are updated with zero elapsed time.
  const double frameTime = Timer ? Timer->DeltaTime() : 0.0;
  for (std::int32_t i = 0; i < Lights->GetCount(); ++i) {
    TVELight* light = Lights->GetItemI(i);
    if (light->IsVisible && light->Enabled() && light->Glow().Enabled) light->UpdateGlow(info, frameTime);
  }
}

void TVELightGlowPass::Render(TVERenderInfo& info) {
  if (!Lights) return;
  for (std::int32_t i = 0; i < Lights->GetCount(); ++i) {
    TVELight* light = Lights->GetItemI(i);
    if (light->GlowActive() && light->Enabled()) light->RenderGlow(info);
  }
}

void TVELightGlowPass::EndRender(TVERenderInfo& info) {
  TVERenderPass::EndRender(info);
  PopMatrices();
}

TVEPostEffectPass::TVEPostEffectPass() {
  // A colour pass without the static objects.
  RenderElements = kColorPassElements & ~RenderElementBit(reRenderStatic);
  VBOBinds = kAllVBOBinds;
  ColorMask = {true, true, true, true};
  DepthMask = false;
  // With GL_ALWAYS and no depth writes, effects draw over the whole scene whatever its depth.
  DepthFunc = GL_ALWAYS;
}

void TVEPostEffectPass::Prepare(TVERenderInfo& info) {
  // For two-side rendering, FinishEffects runs in EndRender instead, so effects are finished once
  // per frame either way.
  if (!Effects || info.CameraTwoSideRendering) return;  // in stereo each eye prepares in Render
  Effects->PrepareEffects(info, Level ? Level->DetailColl.get() : nullptr, Camera, Level ? &Level->Sectors : nullptr);
  Effects->FinishEffects(Timer);
}

void TVEPostEffectPass::Render(TVERenderInfo& info) {
  if (!Effects) return;
  // A single render is used unless stereo is on, the camera renders two sides and a camera exists.
  if (!Stereo || !info.CameraTwoSideRendering || !Camera) {
    Effects->RenderEffects(info);
    return;
  }
  const TVECollisionTree* tree = Level ? Level->DetailColl.get() : nullptr;
  const TVEMapSectorList* sectors = Level ? &Level->Sectors : nullptr;
  Camera->BeginLeftEye(info, true);
  Effects->PrepareEffects(info, tree, Camera, sectors);
  Effects->RenderEffects(info);
  Camera->BeginRightEye(info, true);
  Effects->PrepareEffects(info, tree, Camera, sectors);
  Effects->RenderEffects(info);
  Camera->EndStereo(info);
}

void TVEPostEffectPass::EndRender(TVERenderInfo& info) {
  if (Effects && info.CameraTwoSideRendering) Effects->FinishEffects(Timer);
}

void RegisterEngineRenderPasses(std::vector<std::pair<std::string, TVERenderPassFactory>> deferred) {
  TVEStandardPassKinds upper;
  upper.Deferred = std::move(deferred);
  upper.LightGlow = [] { return std::make_unique<TVELightGlowPass>(); };
  upper.PostEffects = [] { return std::make_unique<TVEPostEffectPass>(); };
  RegisterStandardRenderPasses(upper);
}

}  // namespace vesk
