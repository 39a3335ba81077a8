#pragma once
// Passes that work on what earlier passes drew: a copy of the frame through a
// post shader, the screen-brightness measure, a colour pass that hands a
// render-to-texture result to its objects' shaders, and the texture combiner.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/passes/VERenderPass.h"

namespace vesk {

class TVEFBO;
class TVEFBOPass;
class TVEShader;
class TVEShaderProperties;
class TVETexture;
class TVETextureData;

// Copies the current frame into a texture of the viewport's size and draws it
// back over the whole viewport, through Shader when there is one.
class TVESimplePostRenderPass : public TVERenderPass {
 public:
  TVESimplePostRenderPass();
  ~TVESimplePostRenderPass() override;
  std::string GetTypeName() const override { return "SimplePostPass"; }
  int GetShaderType(bool) const override { return 2; }
  void Render(TVERenderInfo& info) override;

  TVEShaderProperties& ShaderProp() { return *FShaderProps; }
  const TVETextureData& CopyTexture() const { return *FTexture; }
  TVEShader* Shader = nullptr;  // not owned

 private:
  std::unique_ptr<TVETextureData> FTexture;
  std::unique_ptr<TVEShaderProperties> FShaderProps;
};

// Draws the colour texture of a render-to-texture pass (or nothing: a cleared
// target) into a small square target and measures its centre-weighted
// brightness.
class TVEScreenBrightness : public TVERenderPass {
 public:
  TVEScreenBrightness();
  ~TVEScreenBrightness() override;
  std::string GetTypeName() const override { return "ScreenBrightness"; }
  void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library, TVEShaderLib* shaderLib) override;
  void SaveToNode(TVEXMLElement& element) const override;
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;

  // Side of the square target; read from XML within 1..kMaxBrightSize.
  static constexpr std::int32_t kMaxBrightSize = 1024;
  std::int32_t BrightSize = 32;
  TVEFBOPass* DrawTexture = nullptr;  // not owned
  float Brightness() const { return FBrightness; }
  const TVETexture* Texture() const { return FTexture.get(); }

 private:
  void CreateBuffers();
  void Measure();

  std::unique_ptr<TVEFBO> FFBO;
  std::unique_ptr<TVETexture> FTexture;
  std::int32_t FBufferSize = 0;  // BrightSize the buffers were made for
  std::vector<float> FPixels;
  float FBrightness = 0;
  GLuint FOuterFramebuffer = 0;
};

// A colour pass whose objects' shaders also see the colour texture of a
// render-to-texture pass (Source), with its size and the camera uniforms.
class TVEFBOAdapterPass : public TVERenderPass {
 public:
  TVEFBOAdapterPass();
  std::string GetTypeName() const override { return "FBOAdapterPass"; }
  int GetShaderType(bool lit) const override { return lit ? 3 : (IsAmbient ? 5 : 2); }
  void DrawScene(TVERenderSettings& settings) override;
  void Render(TVERenderInfo& info) override;

  TVEFBOPass* Source = nullptr;  // not owned; no document key sets it

 private:
  void BeforeObject(TVEShaderAccess* shader, TVERenderInfo& info, TVEMaterial* material);
  void AfterObject(TVEShaderAccess* shader, TVERenderInfo& info, TVEMaterial* material);
  int FColorUnit = -1;  // bound by the last BeforeObject, -1 none
  int FGeometryUnit = 0;  // where the source's geometry buffers start
};

// Would combine a render-to-texture result with two deferred-geometry passes
// through a shader. No document key or property sets its four references, so
// a pass of this kind keeps its place in the pass list and draws nothing.
class TVEFBOTextureOutputRenderPass : public TVERenderPass {
 public:
  TVEFBOTextureOutputRenderPass();
  std::string GetTypeName() const override { return "TextureCombiner"; }
  void Render(TVERenderInfo&) override {}

  TVEFBOPass* Source = nullptr;
  TVERenderPass* SourceGeometry = nullptr;
  TVERenderPass* DestGeometry = nullptr;
  TVEShader* Shader = nullptr;
};

}  // namespace vesk
