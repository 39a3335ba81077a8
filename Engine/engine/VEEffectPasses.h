#pragma once
// Passes that hand their drawing to the lighting and effects services: light
// glows and post-scene effects, and the registration of every stock pass kind
// with these two at their places.
#include <string>
#include <utility>
#include <vector>

#include "Engine/passes/VERenderPass.h"

namespace vesk {

class TVECamera;
class TVELightLib;
class TVEPerfTimer;
class TVEPostSceneEffectLib;
class TVELevel;

// Fades and draws the glow sprites of the light library's lights.
class TVELightGlowPass : public TVERenderPass {
 public:
  TVELightGlowPass();
  std::string GetTypeName() const override { return "LightGlow"; }
  int GetShaderType(bool) const override { return 2; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;
  void EndRender(TVERenderInfo& info) override;

  // The engine data's, not owned; without them nothing fades or draws.
  TVELightLib* Lights = nullptr;
  TVEPerfTimer* Timer = nullptr;
};

// Runs the post-scene effects: visibility, drawing (per eye in stereo) and
// their end-of-frame step. It keeps no statistics, timing or masks of its own.
class TVEPostEffectPass : public TVERenderPass {
 public:
  TVEPostEffectPass();
  std::string GetTypeName() const override { return "PostEffects"; }
  int GetShaderType(bool) const override { return 2; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;
  void EndRender(TVERenderInfo& info) override;

  // The engine data's, not owned; a nil level means no level is loaded.
  TVEPostSceneEffectLib* Effects = nullptr;
  TVELevel* Level = nullptr;
  TVECamera* Camera = nullptr;
  TVEPerfTimer* Timer = nullptr;
};

// Every stock pass kind, this file's included, in start-up order; the engine
// data hands in the deferred-shading kinds, which live above this library.
void RegisterEngineRenderPasses(std::vector<std::pair<std::string, TVERenderPassFactory>> deferred = {});

}  // namespace vesk
