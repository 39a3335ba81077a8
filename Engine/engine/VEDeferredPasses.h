#pragma once
// Deferred shading on the pass framework: a geometry pass that draws the
// scene into a g-buffer of five textures (depth, albedo, normal, specular,
// ambient), a lighting pass that reads it while lights are added up, a pass
// that draws more geometry into an existing g-buffer, and one that redraws
// into another pass's g-buffer with optional partial clearing.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/passes/VERenderPass.h"

namespace vesk {

class TVEFBO;
class TVEShader;
class TVEShaderAccess;
class TVETexture;

class TVEEngineData;

class TVEDeferredRenderer : public TVERenderPass {
 public:
  // Whose current camera the geometry is drawn from; set from the pass
  // library's owner on loading and by the map renderer.
  TVEEngineData* EngineData = nullptr;

 protected:
  void ApplyCurrentCamera();
};

class TVEDeferredGeometry : public TVEDeferredRenderer {
 public:
  static constexpr int kTextureCount = 5;
  // Texture data names: pass name + ":deferred:" + these.
  static const std::array<const char*, kTextureCount> kTextureNames;

  TVEDeferredGeometry();
  ~TVEDeferredGeometry() override;

  void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library, TVEShaderLib* shaderLib) override;
  void SaveToNode(TVEXMLElement& element) const override;
  std::string GetTypeName() const override { return "DeferredGeometry"; }
  int GetShaderType(bool) const override { return 4; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;

  virtual void FreeGBuffer();
  virtual void CreateGBuffer(int width, int height);

  // Texture i at unit FirstUnit + i, with "texture" + unit set to the unit.
  void BindGBufferTextures(TVEShaderAccess* shader, int firstUnit);
  void BindGBufferTexturesNamed(TVEShaderAccess* shader, int firstIndex, int firstUnit, const std::string& prefix);
  void UnbindGBufferTextures(TVEShaderAccess* shader, int firstUnit);
  int BindGeometryBuffers(TVEShaderAccess* shader, int firstUnit) override {
    BindGBufferTextures(shader, firstUnit);
    return kTextureCount;
  }
  void UnbindGeometryBuffers(TVEShaderAccess* shader, int firstUnit) override {
    UnbindGBufferTextures(shader, firstUnit);
  }

  TVEFBO* Framebuffer() const { return FFramebuffer; }
  // 0 depth, 1 albedo, 2 normal, 3 specular, 4 ambient.
  TVETexture* GBufferTexture(int index) const { return FTextures[static_cast<std::size_t>(index)]; }
  int DepthContent = 15;
  bool SkipClear = false;

 protected:
  TVEFBO* FFramebuffer = nullptr;
  std::array<TVETexture*, kTextureCount> FTextures{};
  // How many times the g-buffer was made.
  int FCreations = 0;

 public:
  int GBufferCreations() const { return FCreations; }
};

class TVEDeferredLighting : public TVEDeferredRenderer {
 public:
  ~TVEDeferredLighting() override;
  void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library, TVEShaderLib* shaderLib) override;
  void SaveToNode(TVEXMLElement& element) const override;
  std::string GetTypeName() const override { return "DeferredLighting"; }
  int GetShaderType(bool lit) const override { return lit ? 3 : 2; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;
  void EndRender(TVERenderInfo& info) override;

  // Setting a shader moves the usage counts from the old one to the new.
  void SetAmbientShader(TVEShader* shader);
  void SetAmbientIlluminatedShader(TVEShader* shader);
  void SetIlluminationShader(TVEShader* shader);
  TVEShader* AmbientShader() const { return FAmbient; }
  TVEShader* AmbientIlluminatedShader() const { return FAmbientIlluminated; }
  TVEShader* IlluminationShader() const { return FIllumination; }

  TVEDeferredGeometry* GeometryPass = nullptr;
  bool Perspective = false;

 private:
  static void Move(TVEShader*& slot, TVEShader* shader);
  TVEShader* FAmbient = nullptr;
  TVEShader* FAmbientIlluminated = nullptr;
  TVEShader* FIllumination = nullptr;
};

class TVEDeferredPostGeometry : public TVEDeferredRenderer {
 public:
  void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library, TVEShaderLib* shaderLib) override;
  void SaveToNode(TVEXMLElement& element) const override;
  std::string GetTypeName() const override { return "DeferredPostGeometry"; }
  int GetShaderType(bool) const override { return 4; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;

  TVEDeferredGeometry* GeometryPass = nullptr;
};

// Draws into the source pass's g-buffer; owns none of it.
class TVEDeferredReplaceGeometry : public TVEDeferredGeometry {
 public:
  ~TVEDeferredReplaceGeometry() override;
  void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library, TVEShaderLib* shaderLib) override;
  void SaveToNode(TVEXMLElement& element) const override;
  std::string GetTypeName() const override { return "DeferredReplaceGeometry"; }
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;
  void FreeGBuffer() override {}
  void CreateGBuffer(int, int) override {}

  void SetSource(TVEDeferredGeometry* pass);
  TVEDeferredGeometry* Source() const { return FSource; }
  bool ClearDepth = false;
  bool ClearColor = false;

 private:
  TVEDeferredGeometry* FSource = nullptr;
};

// The four kinds, in the order geometry, lighting, post-geometry,
// replace-geometry; a program hands them to RegisterEngineRenderPasses once at
// start-up so they land at their places among the stock kinds.
std::vector<std::pair<std::string, TVERenderPassFactory>> DeferredRenderPassKinds();

}  // namespace vesk
