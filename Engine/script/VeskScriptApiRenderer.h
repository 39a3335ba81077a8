#pragma once
// "Vesk.System.Render" (veskScriptApiRenderer): the rendering classes for
// scripts. 19 method units (orders 0 to 18) share one binder and one class
// registrar; the keys come in one table per class family, each bound once
// per image.
#include <string_view>

#include "Engine/script/ScriptEngine/QelLibFrame.h"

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
}  // namespace VeskRenderClasses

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
extern const TQelModuleTable ClassTable;     // the class rows, in order
}  // namespace veskScriptApiRenderer

}  // namespace vesk
