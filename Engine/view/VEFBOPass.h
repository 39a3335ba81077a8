#pragma once
// A pass that runs child passes into a framebuffer of its own (colour texture
// plus one or two depth textures) and then draws the colour texture over the
// current target with a full-screen quad, optionally through a post-processing
// shader. With a render target (a camera's texture) the children draw into
// that texture and nothing reaches the screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "Engine/passes/VERenderPass.h"

namespace vesk {

class TVECamera;
class TVEFBO;
class TVEMaterial;
class TVEShader;
class TVEShaderProperties;
class TVETexture;

struct TVEChildPassEntry {
  TVERenderPass* Pass = nullptr;
  bool Enabled = true;
  bool CustomBlend = false;
  std::uint8_t Source = 1, Dest = 1;  // blend-factor indexes, "One"
};

class TVEChildPassList {
 public:
  void Add(const TVEChildPassEntry& entry) { FItems.push_back(std::make_unique<TVEChildPassEntry>(entry)); }
  void Delete(int index);
  void Clear() { FItems.clear(); }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TVEChildPassEntry* Items(int index) const;

 private:
  std::vector<std::unique_ptr<TVEChildPassEntry>> FItems;
};

class TVEFBOPass : public TVERenderPass {
 public:
  TVEFBOPass();
  ~TVEFBOPass() override;

  std::string GetTypeName() const override { return "RenderToTexture"; }
  void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library,
                    TVEShaderLib* shaderLib) override;
  void SaveToNode(TVEXMLElement& element) const override;
  void Prepare(TVERenderInfo& info) override;
  void Render(TVERenderInfo& info) override;
  void EndRender(TVERenderInfo& info) override;

  void AddChildPass(TVERenderPass* pass);
  // Takes a usage of the new shader and releases the old one's.
  void SetDrawShader(TVEShader* shader);
  // (width, height) is the logical size; the textures may be scaled or fixed.
  // False, with a log line, when the framebuffer cannot be completed.
  bool CreateBuffers(std::int32_t width, std::int32_t height);
  void DrawResult(TVERenderInfo& info);

  TVEChildPassList& ChildPasses() { return FChildPasses; }
  TVETexture* Texture() const { return FColor.get(); }
  TVETexture* DepthTexture(int i) const { return i == 0 ? FDepth0.get() : FDepth1.get(); }
  TVEShader* DrawShader() const { return FDrawShader; }
  TVEShaderProperties& ShaderProp() { return *FShaderProps; }
  TVEFBO* Framebuffer() const { return FFBO.get(); }
  std::int32_t TextureWidth() const { return FTexWidth; }
  std::int32_t TextureHeight() const { return FTexHeight; }
  std::int32_t TargetWidth() const { return FTargetWidth; }
  std::int32_t TargetHeight() const { return FTargetHeight; }
  int DepthIndex() const { return FDepthIndex; }
  // The texture units "depthTex0" and "depthTex1" got in the last DrawResult.
  int DepthTexUnit(int i) const { return FDepthUnits[i]; }
  // Units of the draw shader's inputs: the material's textures from
  // kMaterialFirstUnit, the geometry data's buffers right after them, so the
  // two never share a unit.
  static constexpr int kMaterialFirstUnit = 3;
  int GeometryDataFirstUnit() const;

  bool SaveDepth = false;
  int TextureType = 5;  // "RGB"
  bool ShaderEnabled = true;
  bool Antialiasing = false;
  bool UseFixedSize = false;
  bool NoBlendChange = false;
  std::int32_t FixedWidth = 0, FixedHeight = 0;
  TGLVectorf2 Scale{};
  TGLVectorf2 MaxScaleSize{};
  TVETexture* RenderTarget = nullptr;
  // Its textures are bound for the draw shader; not owned.
  TVEMaterial* Material = nullptr;
  // A deferred-geometry pass whose buffers the draw shader reads; not owned.
  TVERenderPass* DeferredData = nullptr;
  // The engine data's current camera, applied before the children draw.
  TVECamera* Camera = nullptr;
  // "totalTime" and "deltaTime" for the draw shader.
  double TotalTime = 0, DeltaTime = 0;

 private:
  void FreeBuffers();
  std::unique_ptr<TVETexture> MakeTexture(const std::string& suffix, int content);
  void BindChildTarget(TVERenderInfo& info);

  std::unique_ptr<TVEFBO> FFBO;
  std::unique_ptr<TVETexture> FColor, FDepth0, FDepth1;
  int FDepthIndex = 0;
  TVEChildPassList FChildPasses;
  TVEShader* FDrawShader = nullptr;
  std::unique_ptr<TVEShaderProperties> FShaderProps;
  std::int32_t FSavedWidth = 0, FSavedHeight = 0;
  std::int32_t FTexWidth = 0, FTexHeight = 0;
  std::int32_t FTargetWidth = 0, FTargetHeight = 0;
  std::int32_t FLogicalWidth = -1, FLogicalHeight = -1;
  int FDepthUnits[2] = {-1, -1};
  GLuint FOuterFramebuffer = 0;
};

// The pass a camera renders its view with into its target texture.
class TVERenderToTexturePass : public TVEFBOPass {};

// Cameras made from scripts render through this kind; it has no type name of its own.
class TVECameraRenderPass : public TVERenderToTexturePass {};

// A texture size the driver can allocate: never 0 (a division and an empty
// framebuffer follow from it) and never above the driver's limit.
std::int32_t ClampTextureSize(double size);

void RegisterFBOPass();

}  // namespace vesk
