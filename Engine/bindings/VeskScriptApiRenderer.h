#pragma once
// "Vesk.System.Render" (veskScriptApiRenderer): the rendering classes for
// scripts. 19 method units (orders 0 to 18) share one binder and one class
// registrar; the keys come in one table per class family, each bound once
// per image.
#include <memory>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/qel/QelTryBlock.h"

namespace vesk {

// Host classes of the module, by family.
namespace VeskRenderClasses {
// Render information, render passes, render event handlers.
extern const TQelNativeClass RenderInfo, RenderPass, CallBackPass, NormalPass, DepthPass, LightGlowPass,
    PostEffectPass, FBOPass, CameraRenderPass, SimplePostRenderPass, RenderPassLib, RenderEventHandler,
    RenderEventHandlerLib;
// Shaders, shader properties, materials, blending.
extern const TQelNativeClass BlendFunc, FaceProperties, Material, ShaderOverride, MaterialLib, MaterialShader,
    MaterialShaderLib, ShaderSource, ShaderDefines, ShaderObject, ShaderAccess, Shader, ShaderLib, ShaderProperty,
    ShaderFloat, ShaderInt, ShaderVec2, ShaderVec3, ShaderVec4, ShaderProperties;
// Textures, texture data, fonts, text output.
extern const TQelNativeClass TextureData, TextureDataLib, TexGenMode, TexGenModes, Texture, TextureLib, Font,
    FontContext, FontLib, TextOut;
// Vertex buffers, vertex lists, point views, cameras, animated models.
extern const TQelNativeClass VBO, VBOLib, VertexList, PointView, Camera, CameraLib, ModelAnimation,
    ModelAnimationLib, Model, HumanModel, AnimModelLib;
// Lights, light settings, volumetric data, indirect light.
extern const TQelNativeClass Light, LightProperties, DynamicLight, LightShaft, DynamicSpotLight, DynamicPointLight,
    LightLib, VolumetricData, VolumetricLightData, VolumetricIndirectLight, IndirectLightLayer,
    IndirectLightLayerLib;
// Particles and post-scene effects.
extern const TQelNativeClass ParticleAppearanceData, ParticleAppearance, Particle, ParticleCache, ParticleContainer,
    ParticleEmitter, CustomParticleEmitter, ParticleEffect, ParticleController, ParticleControllerLib,
    ParticleEffectLib, PostSceneEffect, PostSceneEffectLib, PostSceneCurvedVisibility, PostSceneLightGlow,
    PostSceneLensflare;
// The host error of a GL native called on a thread without a current context.
extern const TQelNativeClass NoRenderContext;  // "EVENoRenderContext", derived from Exception
}  // namespace VeskRenderClasses

// Natives whose host operation calls OpenGL check the calling thread first:
// a script thread must never reach GL, nor the process-wide render-state
// cache, without a context of its own.
class EVENoRenderContext : public EQelHostError {
 public:
  EVENoRenderContext() : EQelHostError(VeskRenderClasses::NoRenderContext, "No render context on this thread") {}
};
// Raises EVENoRenderContext unless the calling thread has a current context.
void VeskRequireRenderContext();
// inner behind that check.
std::unique_ptr<TQelNativeRoutine> VeskRenderContextGuard(std::unique_ptr<TQelNativeRoutine> inner);
template <TQelRoutineMaker Make>
std::unique_ptr<TQelNativeRoutine> VeskGuardedMaker() {
  return VeskRenderContextGuard(Make());
}
// A row whose native checks for a render context before the row's own runs.
#define VESK_GL_ROW(row) \
  ::vesk::TQelMethodRow { (row).Key, (row).Kind, &::vesk::VeskGuardedMaker<(row).Make>, (row).NilReceiver }

// Event reads and writes of the module: the script's method pointers.
namespace VeskRenderEvents {
// TVECallBackPass: which 0 OnPrepare, 1 OnRenderCall, 2 OnEndRender; the
// script's method gets (Sender, RenderInfo).
TQelNativeMethodPointer GetPassEvent(TQelExecutionData& d, std::uint32_t self, int which);
void SetPassEvent(TQelExecutionData& d, std::uint32_t self, int which, TQelNativeMethodPointer pointer);
// TVEShaderObject: which 0 OnActivated, 1 OnDeactivated. A handler the host
// set reads as a pair naming it, which written back keeps it.
TQelNativeMethodPointer GetShaderEvent(TQelExecutionData& d, std::uint32_t self, int which);
void SetShaderEvent(TQelExecutionData& d, std::uint32_t self, int which, TQelNativeMethodPointer pointer);
// TVEParticleEmitter: which 0 OnNewParticle, 1 OnDeleteParticle; the
// script's method gets (Sender, Particle).
TQelNativeMethodPointer GetEmitterEvent(TQelExecutionData& d, std::uint32_t self, int which);
void SetEmitterEvent(TQelExecutionData& d, std::uint32_t self, int which, TQelNativeMethodPointer pointer);
}  // namespace VeskRenderEvents

namespace veskScriptApiRenderer {
inline constexpr std::u16string_view kModule = u"Vesk.System.Render";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
std::u16string_view GetScriptSource2();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
// The key tables by family (module kModule, no classes): BindMethods binds
// each; the class table lists every family's classes in the module's order.
extern const TQelModuleTable PassTable;      // render information, passes, event handlers
extern const TQelModuleTable ShaderTable;    // shaders, shader properties, materials
extern const TQelModuleTable TextureTable;   // textures, fonts, text output
extern const TQelModuleTable GeometryTable;  // vertex buffers, vertex lists, views, cameras, models
extern const TQelModuleTable LightTable;     // lights, light settings, volumetric data, indirect light
extern const TQelModuleTable EffectTable;    // particles, post-scene effects
extern const TQelModuleTable ClassTable;     // the class rows, in order
}  // namespace veskScriptApiRenderer

}  // namespace vesk
