#pragma once
// Render passes: named steps of a frame that set the fixed state they need,
// draw in their own way and close their timing; the pass library holds them
// in drawing order and reads them from the engine's XML documents.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEXML.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEMaterial;
class TVEMaterialLib;
class TVEParticleEffectLib;
class TVERenderInfo;
class TVERenderPassLib;
class TVEShaderAccess;
class TVEShaderLib;
class TVETimeMonitor;

// Bit i stands for name i.
enum TVERenderElement : std::uint16_t {
  reMaterial = 0, reRenderFixed, reRenderStatic, reRenderDynamic, reRenderBlend, reRenderProxy, reLighting,
  reModels, reParticles, reLightParticles, reDecals, reLightShafts
};
using TVERenderElements = std::uint16_t;
using TVEVBOBinds = std::uint16_t;  // bit i: vertex buffer element kind i

// Comma-separated names, case ignored; an unknown name sets the fallback bit.
TVERenderElements RenderElementsFromText(std::string_view text);
TVEVBOBinds VBOBindsFromText(std::string_view text);
std::string RenderElementsToText(TVERenderElements set);
std::string VBOBindsToText(TVEVBOBinds set);
// Unknown names give GL_LEQUAL; unknown values write "LessEqual".
GLenum DepthFuncFromName(std::string_view name);
std::string DepthFuncName(GLenum function);

using TVEObjectHook = std::function<void(void* mapRenderer, TVEShaderAccess* shader, TVERenderInfo& info,
                                         TVEMaterial* material)>;

struct TVERenderSettings {
  TVERenderElements RenderElements = 0;
  TVEVBOBinds VBOBinds = 0;
  bool UseOctree = false;
  bool FrustumUpdate = false;
  bool Stereo = false;
  bool StereoPerspective = false;
  bool StereoExtra = false;
  TVEObjectHook BeforeObject;
  TVEObjectHook AfterObject;
};

class TVERenderPass : public TVEComponentObject {
 public:
  TVERenderPass();
  ~TVERenderPass() override = default;

  virtual void DrawScene(TVERenderSettings& settings);
  // DrawScene with the elements, binds, octree and frustum choice of this pass.
  void DrawSceneWithOwnSettings();
  virtual void LoadFromNode(const TVEXMLElement& element, TVERenderPassLib* library, TVEShaderLib* shaderLib);
  virtual void SaveToNode(TVEXMLElement& element) const;
  virtual std::string GetTypeName() const = 0;
  virtual int GetShaderType(bool lit) const { return 0; }
  virtual bool NeedsRender(TVERenderInfo& info);
  virtual void Prepare(TVERenderInfo& info);
  virtual void Render(TVERenderInfo& info) = 0;
  virtual void EndRender(TVERenderInfo& info);
  // A pass that holds screen buffers (the deferred geometry pass) binds them
  // for another pass's shader from firstUnit on and answers how many units it
  // took; other passes hold none.
  virtual int BindGeometryBuffers(TVEShaderAccess* shader, int firstUnit) { return 0; }
  virtual void UnbindGeometryBuffers(TVEShaderAccess* shader, int firstUnit) {}

  std::function<void(TVERenderPass& sender, TVERenderSettings& settings)> OnDrawScene;
  bool Enabled = true;
  std::int32_t Shaders = 0;
  TVERenderElements RenderElements = 0;
  TVEVBOBinds VBOBinds = 0;
  std::array<bool, 4> ColorMask{};
  bool DepthMask = false;
  bool UseOctree = true;
  bool FrustumUpdate = false;
  GLenum DepthFunc = GL_LEQUAL;
  bool DepthTest = true;
  bool PolygonOffset = false;
  TGLVectorf2 OffsetValues{};
  TGLVectorf3 GlobalAmbient{};
  bool UseGlobalAmbient = false;
  bool IsAmbient = false;
  bool Stereo = false;
  bool StereoPerspective = false;
  bool StereoExtra = false;
  bool RenderShadowItems = true;
  bool RenderNoShadowItems = true;
  void* VisibilityState = nullptr;
  // Where NeedsRender asks about particles; set by the library that holds the pass.
  const TVEParticleEffectLib* ParticleEffects = nullptr;

 private:
  TVETimeMonitor* FTimeMonitor = nullptr;
};

using TVERenderPassFactory = std::function<std::unique_ptr<TVERenderPass>()>;

// The process-wide registry of pass kinds by their XML type name.
class TVERenderPassList {
 public:
  static void RegisterRenderPass(std::string typeName, TVERenderPassFactory factory);
  // The last registered kind of that exact name; empty when none.
  static TVERenderPassFactory FindClass(std::string_view typeName);
  // Type names in registration order, repeats included.
  static std::vector<std::string> RegisteredNames();
};

class TVERenderPassLib {
 public:
  TVERenderPassLib() = default;
  ~TVERenderPassLib() {
    Clear();
    VEForgetHostObject(this);  // scripts hold libraries
  }
  TVERenderPassLib(const TVERenderPassLib&) = delete;
  TVERenderPassLib& operator=(const TVERenderPassLib&) = delete;

  int Add(std::unique_ptr<TVERenderPass> pass);
  // Takes the pass only when no pass has the name; otherwise hands it back.
  std::unique_ptr<TVERenderPass> Add(const std::string& name, std::unique_ptr<TVERenderPass> pass);
  TVERenderPass* AddByClass(const std::string& name, const TVERenderPassFactory& factory);
  bool Delete(int index);
  void Clear();
  int IndexOf(const std::string& name) const;
  TVERenderPass* Items(const std::string& name) const { return ItemByIndex(IndexOf(name)); }
  TVERenderPass* ItemByIndex(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void LoadFromNode(const TVEXMLElement& element, TVEShaderLib* shaderLib);
  // Every enabled pass that needs rendering: Prepare, Render, EndRender.
  void RenderFrame(TVERenderInfo& info);

  void SetParticleEffects(const TVEParticleEffectLib* effects);
  void* Parent = nullptr;  // the engine data, not owned
  // Where passes look up the materials they name; the engine data's, not owned.
  TVEMaterialLib* MaterialLib = nullptr;

 private:
  TVEComponentNameIndex FIndex;  // before FItems: outlives the passes
  std::vector<std::unique_ptr<TVERenderPass>> FItems;
  const TVEParticleEffectLib* FParticleEffects = nullptr;
};

}  // namespace vesk
