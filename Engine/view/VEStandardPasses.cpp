/*
 * Implements the stock pass kinds and registers them. Scene passes set their masks and elements in
 * the constructor and draw through the base scene drawing. The GUI, debug-draw and callback passes
 * go through RenderSideBySide, which repeats the draw in each half of the viewport for stereo. The
 * brightness helpers reduce a read-back block to one number.
 */
#include "Engine/view/VEStandardPasses.h"

#include <cmath>

#include "Engine/view/VECamera.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/view/VEPostPasses.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/context/VERenderInfo.h"

namespace vesk {

namespace {

// Switches to projection mode around the viewport change and always returns to modelview
// afterwards.
void SetViewportInProjection(int x, int y, int w, int h) {
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  state.SetViewport(x, y, w, h);
  state.SetMatrixMode(GL_MODELVIEW);
}

}  // namespace

void RenderSideBySide(TVERenderPass& pass, TVERenderInfo& info, bool setEye,
                      const std::function<void()>& draw) {
  if (!pass.Stereo || !info.CameraTwoSideRendering) {
    draw();
    return;
  }
  // Integer halves: for w = 1280 the two eyes get 640-wide viewports at x 0 and x 640.
  const int w = info.ViewPortX, h = info.ViewPortY;
  const TVEStereoEye saved = info.Eye;
  if (setEye) info.Eye = TVEStereoEye::Left;
  SetViewportInProjection(0, 0, w / 2, h);
  draw();
  if (setEye) info.Eye = TVEStereoEye::Right;
  SetViewportInProjection(w / 2, 0, w / 2, h);
  draw();
  // Restores the caller's eye and the full viewport, so the passes that follow see the single-view
  // state.
  info.Eye = saved;
  SetViewportInProjection(0, 0, w, h);
}

TVENormalPass::TVENormalPass() {
  RenderElements = kColorPassElements;
  VBOBinds = kAllVBOBinds;
  ColorMask = {true, true, true, true};
  DepthMask = true;
  DepthFunc = GL_LEQUAL;
}

void TVENormalPass::Render(TVERenderInfo&) { DrawSceneWithOwnSettings(); }

TVEDepthPass::TVEDepthPass() {
  // Only static and dynamic geometry is drawn, with colour writes off; materials, blended objects
  // and lighting are left out.
  RenderElements = RenderElementBit(reRenderStatic) | RenderElementBit(reRenderDynamic);
  VBOBinds = VBOBindsFromText("Normal,Vertex");
  ColorMask = {false, false, false, false};
  DepthMask = true;
  DepthFunc = GL_LEQUAL;
}

void TVEDepthPass::Render(TVERenderInfo&) { DrawSceneWithOwnSettings(); }

TVEGUIRenderPass::TVEGUIRenderPass() {
  ColorMask = {true, true, true, true};
  DepthMask = false;
  DepthTest = false;
  PolygonOffset = false;
  FrustumUpdate = false;
  UseGlobalAmbient = false;
  Stereo = true;
  StereoPerspective = true;
}

void TVEGUIRenderPass::Render(TVERenderInfo& info) {
  // setEye is false, so info.Eye stays unchanged while both halves are drawn.
  RenderSideBySide(*this, info, false, [this] { DrawSceneWithOwnSettings(); });
}

void TVEDebugDrawRenderPass::Render(TVERenderInfo& info) {
  RenderSideBySide(*this, info, true, [&] {
    // Projection and camera are applied inside draw, so in stereo they are set again for each
    // half; the colour is reset to white afterwards.
    info.ApplyProjection();
    if (Camera) Camera->Apply(false);
    GetDebugDrawManager().Render(&info);
    VERenderState().SetColor4f(1, 1, 1, 1);
  });
}

void TVECallBackPass::Prepare(TVERenderInfo& info) {
  // The callback runs after the base setup and, in EndRender, before the base teardown, so it
  // always sees the prepared pass.
  TVERenderPass::Prepare(info);
  if (OnPrepare) OnPrepare(*this, info);
}

void TVECallBackPass::Render(TVERenderInfo& info) {
  if (!OnRenderCall) return;
  RenderSideBySide(*this, info, true, [&] { OnRenderCall(*this, info); });
}

void TVECallBackPass::EndRender(TVERenderInfo& info) {
  if (OnEndRender) OnEndRender(*this, info);
  TVERenderPass::EndRender(info);
}

float BrightnessWeight(int x, int y, int size) {
  const int c = size / 2;
  // For size 32 the centre is (16,16); pixel (0,16) has d 16 and weight 0.5, and corner (0,0) has
  // d about 22.6 and weight about 0.29.
  if (x == c && y == c) return 1;
  const double d = std::hypot(double(x - c), double(y - c));
  return static_cast<float>(1 - d / size);
}

float MeasureBrightness(const std::vector<float>& rgb, int size) {
  // Returns 0 for a non-positive size or too few floats; size 32 needs 3072.
  if (size <= 0 || rgb.size() < static_cast<std::size_t>(size) * size * 3) return 0;
  double sum = 0;
  std::size_t i = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x, i += 3)
      sum += BrightnessWeight(x, y, size) * (double(rgb[i]) + rgb[i + 1] + rgb[i + 2]);
  return static_cast<float>(sum / (double(size) * size) * 1.2);
}

void RegisterStandardRenderPasses(const TVEStandardPassKinds& upper) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  auto add = [](const char* name, auto make) { TVERenderPassList::RegisterRenderPass(name, make); };
  // An empty factory is skipped, so a kind whose upper library is absent stays unregistered.
  auto addUpper = [](const char* name, const TVERenderPassFactory& make) {
    if (make) TVERenderPassList::RegisterRenderPass(name, make);
  };
  add("SimplePostPass", [] { return std::make_unique<TVESimplePostRenderPass>(); });
  for (const auto& [name, make] : upper.Deferred) addUpper(name.c_str(), make);
  add("ScreenBrightness", [] { return std::make_unique<TVEScreenBrightness>(); });
  add("GUIPass", [] { return std::make_unique<TVEGUIRenderPass>(); });
  add("ColorPass", [] { return std::make_unique<TVENormalPass>(); });
  add("DepthPass", [] { return std::make_unique<TVEDepthPass>(); });
  RegisterFBOPass();
  add("FBOAdapterPass", [] { return std::make_unique<TVEFBOAdapterPass>(); });
  addUpper("LightGlow", upper.LightGlow);
  add("DebugDraw", [] { return std::make_unique<TVEDebugDrawRenderPass>(); });
  add("CallBack", [] { return std::make_unique<TVECallBackPass>(); });
  addUpper("PostEffects", upper.PostEffects);
  add("TextureCombiner", [] { return std::make_unique<TVEFBOTextureOutputRenderPass>(); });
}

}  // namespace vesk
