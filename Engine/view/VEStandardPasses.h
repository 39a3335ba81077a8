#pragma once
// The engine's stock pass kinds that need no lighting or effect services:
// scene passes (colour, depth), the GUI, debug-draw and callback passes, and
// the screen-brightness measure.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/passes/VERenderPass.h"

namespace vesk {

class TVECamera;

constexpr TVERenderElements RenderElementBit(TVERenderElement e) {
  return static_cast<TVERenderElements>(1u << e);
}
// All nine vertex-buffer element kinds.
inline constexpr TVEVBOBinds kAllVBOBinds = (1u << 9) - 1;
// What a colour pass draws: materials, static, dynamic and blended objects, lights.
inline constexpr TVERenderElements kColorPassElements =
    RenderElementBit(reMaterial) | RenderElementBit(reRenderStatic) | RenderElementBit(reRenderDynamic) |
    RenderElementBit(reRenderBlend) | RenderElementBit(reLighting);

// Draws `draw` once, or for each eye when the pass is stereo and the current
// camera renders two sides; setEye also marks the render info's eye.
void RenderSideBySide(TVERenderPass& pass, TVERenderInfo& info, bool setEye,
                      const std::function<void()>& draw);

class TVENormalPass : public TVERenderPass {
 public:
  TVENormalPass();
  std::string GetTypeName() const override { return "ColorPass"; }
  int GetShaderType(bool lit) const override { return lit ? 3 : (IsAmbient ? 5 : 2); }
  void Render(TVERenderInfo& info) override;
};

class TVEDepthPass : public TVERenderPass {
 public:
  TVEDepthPass();
  std::string GetTypeName() const override { return "DepthPass"; }
  int GetShaderType(bool) const override { return 1; }
  void Render(TVERenderInfo& info) override;
};

class TVEGUIRenderPass : public TVERenderPass {
 public:
  TVEGUIRenderPass();
  std::string GetTypeName() const override { return "GUIPass"; }
  void Render(TVERenderInfo& info) override;
};

class TVEDebugDrawRenderPass : public TVERenderPass {
 public:
  std::string GetTypeName() const override { return "DebugDraw"; }
  void Render(TVERenderInfo& info) override;
  // The engine data's default camera.
  TVECamera* Camera = nullptr;
};

class TVECallBackPass : public TVERenderPass {
 public:
  using TEvent = std::function<void(TVERenderPass& sender, TVERenderInfo& info)>;
  std::string GetTypeName() const override { return "CallBack"; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;
  void EndRender(TVERenderInfo& info) override;
  TEvent OnPrepare, OnRenderCall, OnEndRender;
};

// Centre-weighted brightness of a size x size block of RGB floats: weight 1
// at the centre, 1 - distance / size elsewhere; the weighted sum over size²,
// times 1.2.
float BrightnessWeight(int x, int y, int size);
float MeasureBrightness(const std::vector<float>& rgb, int size);

// Kinds built in libraries above this one, registered at their places.
struct TVEStandardPassKinds {
  std::vector<std::pair<std::string, TVERenderPassFactory>> Deferred;  // the deferred-shading kinds
  TVERenderPassFactory LightGlow;
  TVERenderPassFactory PostEffects;
};

// Every stock kind in start-up order, once per program: the first call decides
// which of the upper kinds are there.
void RegisterStandardRenderPasses(const TVEStandardPassKinds& upper = {});

}  // namespace vesk
