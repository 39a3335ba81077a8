/*
 * Publishes the engine's render information, render passes, render event handlers, shaders, shader
 * properties, material shader sets, materials and blend state to scripts of the renderer module.
 * Each host type gets a script class object chained to its parent, and TQelHostType
 * specializations let code that knows only the C++ type find that class. TDynamicClass picks the
 * most specific class for objects of the pass, property and shader trees. Two method tables bind
 * each script method name to a member, a field accessor or a small adapter. Event rows wrap a
 * script method pointer in a callable stored in the host's event, and reads recognise it again by
 * that callable's type.
 */
#include "Engine/bindings/VeskScriptApiRenderer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/view/VEPostPasses.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/media/VEShaderText.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/bindings/VeskApiEngineClasses.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskRenderSources.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VEAttributes.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace VeskRenderClasses {
namespace H = QelHostClasses;
// Each class object pairs the script class name with its parent class object. CallBackPass through
// SimplePostRenderPass hang under RenderPass, except CameraRenderPass, which hangs under FBOPass.
const TQelNativeClass RenderInfo{"TVERenderInfo", &H::Object};
const TQelNativeClass RenderPass{"TVERenderPass", &H::Object};
const TQelNativeClass CallBackPass{"TVECallBackPass", &RenderPass};
const TQelNativeClass NormalPass{"TVENormalPass", &RenderPass};
const TQelNativeClass DepthPass{"TVEDepthPass", &RenderPass};
const TQelNativeClass LightGlowPass{"TVELightGlowPass", &RenderPass};
const TQelNativeClass PostEffectPass{"TVEPostEffectPass", &RenderPass};
const TQelNativeClass FBOPass{"TVEFBOPass", &RenderPass};
// CameraRenderPass is the only pass class whose parent is not RenderPass itself, which is why
// TDynamicClass tests it before FBOPass.
const TQelNativeClass CameraRenderPass{"TVECameraRenderPass", &FBOPass};
const TQelNativeClass SimplePostRenderPass{"TVESimplePostRenderPass", &RenderPass};
const TQelNativeClass RenderPassLib{"TVERenderPassLib", &H::Object};
const TQelNativeClass RenderEventHandler{"TVERenderEventHandler", &H::Object};
const TQelNativeClass RenderEventHandlerLib{"TVERenderEventHandlerLib", &H::Object};

// The material family: every class here has the plain object class as its parent.
const TQelNativeClass BlendFunc{"TVEBlendFunc", &H::Object};
const TQelNativeClass FaceProperties{"TVEFaceProperties", &H::Object};
const TQelNativeClass Material{"TVEMaterial", &H::Object};
const TQelNativeClass ShaderOverride{"TVEShaderOverride", &H::Object};
const TQelNativeClass MaterialLib{"TVEMaterialLib", &H::Object};
const TQelNativeClass MaterialShader{"TVEMaterialShader", &H::Object};
const TQelNativeClass MaterialShaderLib{"TVEMaterialShaderLib", &H::Object};
// The script string list's class: the source has no members of its own.
const TQelNativeClass ShaderSource{"TVEShaderSource", &QelCollectionClasses::StringList};
// The shader chain runs ShaderObject, then ShaderAccess, then Shader, so a Shader handle is also
// usable wherever the two base classes are expected.
const TQelNativeClass ShaderDefines{"TVEShaderDefines", &H::Object};
const TQelNativeClass ShaderObject{"TVEShaderObject", &H::Object};
const TQelNativeClass ShaderAccess{"TVEShaderAccess", &ShaderObject};
const TQelNativeClass Shader{"TVEShader", &ShaderAccess};
const TQelNativeClass ShaderLib{"TVEShaderLib", &H::Object};
// The five value property classes all derive from ShaderProperty, matching the casts in the
// ShaderProperty TDynamicClass.
const TQelNativeClass ShaderProperty{"TVEShaderProperty", &H::Object};
const TQelNativeClass ShaderFloat{"TVEShaderFloat", &ShaderProperty};
const TQelNativeClass ShaderInt{"TVEShaderInt", &ShaderProperty};
const TQelNativeClass ShaderVec2{"TVEShaderVec2", &ShaderProperty};
const TQelNativeClass ShaderVec3{"TVEShaderVec3", &ShaderProperty};
const TQelNativeClass ShaderVec4{"TVEShaderVec4", &ShaderProperty};
const TQelNativeClass ShaderProperties{"TVEShaderProperties", &H::Object};
}  // namespace VeskRenderClasses

// Unlike the physics header's macro of the same name, this one takes the class object itself, so
// it can name classes from VeskRenderClasses or VeskApiClasses. The macro omits the closing
// semicolon, so each use below supplies it.
#define VX_HOST_TYPE(Type, ClassObject)                             \
  template <>                                                       \
  struct TQelHostType<Type> {                                       \
    static const TQelNativeClass& Class() { return ClassObject; } \
  }
// Code that knows only the C++ type finds its script class through TQelHostType<T>::Class().
VX_HOST_TYPE(TVERenderInfo, VeskRenderClasses::RenderInfo);
VX_HOST_TYPE(TVERenderPass, VeskRenderClasses::RenderPass);
VX_HOST_TYPE(TVECallBackPass, VeskRenderClasses::CallBackPass);
VX_HOST_TYPE(TVENormalPass, VeskRenderClasses::NormalPass);
VX_HOST_TYPE(TVEDepthPass, VeskRenderClasses::DepthPass);
VX_HOST_TYPE(TVELightGlowPass, VeskRenderClasses::LightGlowPass);
VX_HOST_TYPE(TVEPostEffectPass, VeskRenderClasses::PostEffectPass);
VX_HOST_TYPE(TVEFBOPass, VeskRenderClasses::FBOPass);
VX_HOST_TYPE(TVECameraRenderPass, VeskRenderClasses::CameraRenderPass);
VX_HOST_TYPE(TVESimplePostRenderPass, VeskRenderClasses::SimplePostRenderPass);
VX_HOST_TYPE(TVERenderPassLib, VeskRenderClasses::RenderPassLib);
VX_HOST_TYPE(TVERenderEventHandler, VeskRenderClasses::RenderEventHandler);
VX_HOST_TYPE(TVERenderEventHandlerLib, VeskRenderClasses::RenderEventHandlerLib);
VX_HOST_TYPE(TVEBlendFunc, VeskRenderClasses::BlendFunc);
VX_HOST_TYPE(TVEFaceProperties, VeskRenderClasses::FaceProperties);
VX_HOST_TYPE(TVEMaterial, VeskRenderClasses::Material);
VX_HOST_TYPE(TVEShaderOverride, VeskRenderClasses::ShaderOverride);
VX_HOST_TYPE(TVEMaterialLib, VeskRenderClasses::MaterialLib);
VX_HOST_TYPE(TVEMaterialShader, VeskRenderClasses::MaterialShader);
VX_HOST_TYPE(TVEMaterialShaderLib, VeskRenderClasses::MaterialShaderLib);
VX_HOST_TYPE(TVEShaderDefines, VeskRenderClasses::ShaderDefines);
VX_HOST_TYPE(TVEShaderObject, VeskRenderClasses::ShaderObject);
VX_HOST_TYPE(TVEShaderAccess, VeskRenderClasses::ShaderAccess);
VX_HOST_TYPE(TVEShader, VeskRenderClasses::Shader);
VX_HOST_TYPE(TVEShaderLib, VeskRenderClasses::ShaderLib);
VX_HOST_TYPE(TVEShaderProperty, VeskRenderClasses::ShaderProperty);
VX_HOST_TYPE(TVEShaderFloat, VeskRenderClasses::ShaderFloat);
VX_HOST_TYPE(TVEShaderInt, VeskRenderClasses::ShaderInt);
VX_HOST_TYPE(TVEShaderVec2, VeskRenderClasses::ShaderVec2);
VX_HOST_TYPE(TVEShaderVec3, VeskRenderClasses::ShaderVec3);
VX_HOST_TYPE(TVEShaderVec4, VeskRenderClasses::ShaderVec4);
VX_HOST_TYPE(TVEShaderProperties, VeskRenderClasses::ShaderProperties);
VX_HOST_TYPE(TVETexture, VeskRenderClasses::Texture);
// The attribute list maps to the shared API class, not to a render class.
VX_HOST_TYPE(TVEAttributeList, VeskApiClasses::AttributeList);
#undef VX_HOST_TYPE

// Objects of the class trees present as their own class.
template <>
struct render_row::TDynamicClass<TVERenderPass> {
  // The tests run from the most specific class down. If a camera pass is also an FBO pass, testing
  // it first keeps it from reading as a plain FBO pass. A null pointer fails every cast and, like
  // any pass of another kind, reads as RenderPass.
  static const TQelNativeClass& Of(const TVERenderPass* p) {
    namespace C = VeskRenderClasses;
    if (dynamic_cast<const TVECameraRenderPass*>(p)) return C::CameraRenderPass;
    if (dynamic_cast<const TVEFBOPass*>(p)) return C::FBOPass;
    if (dynamic_cast<const TVECallBackPass*>(p)) return C::CallBackPass;
    if (dynamic_cast<const TVENormalPass*>(p)) return C::NormalPass;
    if (dynamic_cast<const TVEDepthPass*>(p)) return C::DepthPass;
    if (dynamic_cast<const TVELightGlowPass*>(p)) return C::LightGlowPass;
    if (dynamic_cast<const TVEPostEffectPass*>(p)) return C::PostEffectPass;
    if (dynamic_cast<const TVESimplePostRenderPass*>(p)) return C::SimplePostRenderPass;
    return C::RenderPass;
  }
};
template <>
struct render_row::TDynamicClass<TVEShaderProperty> {
  // A null pointer, or a property that is none of the five value kinds, reads as the base
  // ShaderProperty class.
  static const TQelNativeClass& Of(const TVEShaderProperty* p) {
    namespace C = VeskRenderClasses;
    if (dynamic_cast<const TVEShaderFloat*>(p)) return C::ShaderFloat;
    if (dynamic_cast<const TVEShaderInt*>(p)) return C::ShaderInt;
    if (dynamic_cast<const TVEShaderVec2*>(p)) return C::ShaderVec2;
    if (dynamic_cast<const TVEShaderVec3*>(p)) return C::ShaderVec3;
    if (dynamic_cast<const TVEShaderVec4*>(p)) return C::ShaderVec4;
    return C::ShaderProperty;
  }
};
template <>
struct render_row::TDynamicClass<TVEShaderAccess> {
  static const TQelNativeClass& Of(const TVEShaderAccess* p) {
    // Only a full TVEShader reads as Shader; any other access object, or null, reads as
    // ShaderAccess.
    return dynamic_cast<const TVEShader*>(p) ? VeskRenderClasses::Shader : VeskRenderClasses::ShaderAccess;
  }
};

namespace veskScriptApiRenderer {

namespace {

using D = TQelExecutionData;
using K = TQelRowKind;
using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;

// Event pairs ------------------------------------------------------------------------------

// A script's method behind a pass event: called with the pass and the render
// information (Sender, RenderInfo). Reads find the pair again by this type.
struct TVeskPassEvent {
  // The execution data that owns the script method; both the call and the handles for its
  // arguments go through it.
  D* Data;
  // The script method exactly as written. GetPassEvent hands this same value back, so reading an
  // event returns what the script set.
  TQelNativeMethodPointer Pointer;
  // Taken from the execution data's LifeWatch when the event is set.
  TQelLifeWatch Life;
  // Passes two tagged object handles in Sender, RenderInfo order. A handle is made for each call
  // from the references the host passes.
  void operator()(TVERenderPass& sender, TVERenderInfo& info) const {
    // Once the watch no longer lives, the call is dropped, so a pass that outlives its script's
    // execution data does not call into it.
    if (!Life.Lives()) return;
    QelCallScriptMethod(*Data, Pointer,
                        {TQelCallArg::Tagged(TQelCallArg::Object, render_row::Handle(*Data, &sender)),
                         TQelCallArg::Tagged(TQelCallArg::Object, render_row::Handle(*Data, &info))});
  }
};
// Which event: 0 is OnPrepare, 1 is OnRenderCall, and any other value (2, or even 7) is
// OnEndRender. The rows only pass 0, 1 and 2.
TVECallBackPass::TEvent& PassEvent(TVECallBackPass& p, int which) {
  return which == 0 ? p.OnPrepare : which == 1 ? p.OnRenderCall : p.OnEndRender;
}

// A shader's activation events: the script's method gets the shader as
// Sender. A handler the host set (a shader library's) reads as a pair that
// names it: the code kHostHandler and the handle of the shader read, so that
// writing the pair back keeps the host's handler.
constexpr std::uint32_t kHostHandler = 0xFFFFFFFFu;
// The shader's counterpart of TVeskPassEvent: same fields and same life check, but its one
// argument is the sender shader.
struct TVeskShaderEvent {
  D* Data;
  TQelNativeMethodPointer Pointer;
  TQelLifeWatch Life;
  void operator()(TVEShaderObject* sender) const {
    if (!Life.Lives()) return;
    // The sender is tagged with its dynamic class, so a full shader arrives as TVEShader rather
    // than as a base class. A null sender is passed as handle 0.
    const std::uint32_t handle =
        sender ? QelHostHandle(*Data, sender,
                               render_row::TDynamicClass<TVEShaderAccess>::Of(static_cast<TVEShaderAccess*>(sender)))
               : 0;
    // The script method receives exactly one argument, the Sender.
    QelCallScriptMethod(*Data, Pointer, {TQelCallArg::Tagged(TQelCallArg::Object, handle)});
  }
};
// 0 selects OnActivated; any other value selects OnDeactivated.
TVEShaderObject::TNotifyEvent& ShaderEvent(TVEShaderObject& s, int which) {
  return which == 0 ? s.OnActivated : s.OnDeactivated;
}

// Fixing the event index as a template argument gives each row its own native with the plain
// (data, self) shape, forwarding to VeskRenderEvents. Indices 0, 1 and 2 are OnPrepare,
// OnRenderCall and OnEndRender.
template <int Which>
TQelNativeMethodPointer GetPassEventRow(D& d, std::uint32_t self) {
  return VeskRenderEvents::GetPassEvent(d, self, Which);
}
// The setter counterpart takes the script's method pointer as a third argument; an empty pointer
// clears the event.
template <int Which>
void SetPassEventRow(D& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  VeskRenderEvents::SetPassEvent(d, self, Which, pointer);
}
// The same pattern for shader events, where 0 is OnActivated and 1 is OnDeactivated.
template <int Which>
TQelNativeMethodPointer GetShaderEventRow(D& d, std::uint32_t self) {
  return VeskRenderEvents::GetShaderEvent(d, self, Which);
}
// A pointer whose code is kHostHandler copies a host handler rather than wrapping a script method;
// see SetShaderEvent.
template <int Which>
void SetShaderEventRow(D& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  VeskRenderEvents::SetShaderEvent(d, self, Which, pointer);
}

// Render information -------------------------------------------------------------------------

namespace info {
// Overload 0, with the field of view, aspect ratio and both clip planes passed straight to the
// host.
void BeginPerspective0(TVERenderInfo& i, double fov, double aspect, double zNear, double zFar) {
  i.BeginPerspective(fov, aspect, zNear, zFar);
}
// Overload 1 takes no arguments and leaves the perspective values to the host's own overload.
void BeginPerspective1(TVERenderInfo& i) { i.BeginPerspective(); }
// The full viewport width always: the half-width flag is the stereo renderer's.
void BindDeferredData(TVERenderInfo& i, TVEShaderAccess& shader) { i.BindDeferredData(shader, false); }
// The camera data binding passes the same fixed full-width flag.
void BindDeferredCameraData(TVERenderInfo& i, TVEShaderAccess& shader) { i.BindDeferredCameraData(shader, false); }
// The ambient colour is a 3-vector to scripts; the host's fourth value stays.
V3 AmbientColor(TVERenderInfo& i) { return {i.AmbientColor.x, i.AmbientColor.y, i.AmbientColor.z}; }
// Writes only x, y and z, so a script's 3-vector never touches the host's fourth component.
void SetAmbientColor(TVERenderInfo& i, V3 v) {
  i.AmbientColor.x = v.x;
  i.AmbientColor.y = v.y;
  i.AmbientColor.z = v.z;
}
// The mouse position: a pair of two 32-bit values, copied whole.
void MousePos(D& d, std::uint32_t self, TQelRecordRef out) {
  // self is the script's handle for the render info, and VeskObject turns it back into the host
  // object.
  const TVERenderInfo* i = VeskObject<TVERenderInfo>(d, self);
  // The record is two 32-bit integers, X at offset 0 and Y at offset 4, written as one 8-byte
  // block.
  const std::int32_t pair[2] = {i->MousePosX, i->MousePosY};
  out.Write(0, pair, sizeof pair);
}
void SetMousePos(D& d, std::uint32_t self, TQelRecordRef from) {
  // The record is read before the object is looked up. SetMousePos keeps the same layout as
  // MousePos, so a value read and written back is unchanged.
  std::int32_t pair[2];
  from.Read(0, pair, sizeof pair);
  TVERenderInfo* i = VeskObject<TVERenderInfo>(d, self);
  i->MousePosX = pair[0];
  i->MousePosY = pair[1];
}
}  // namespace info

// Passes -------------------------------------------------------------------------------------

namespace pass {
// Stored pointer words: a script stores its own word and reads it back; a
// host pointer beyond 32 bits reads as 0 (scripts cannot hold it).
std::uint32_t PointerWord(const void* p) {
  // For example, a stored pointer 0x00401000 reads as 0x00401000, while one at 0x100000000 or
  // above reads as 0.
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}
// Zero-extends the script's word to a full pointer, so a word the script wrote reads back through
// PointerWord as the same word.
void* WordPointer(std::uint32_t w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); }
// VisibilityState is exposed only as this pointer word, in both directions.
std::uint32_t VisibilityState(TVERenderPass& p) { return PointerWord(p.VisibilityState); }
void SetVisibilityState(TVERenderPass& p, std::uint32_t w) { p.VisibilityState = WordPointer(w); }

// Returns the address of the property list the pass holds, so script changes act on the pass's own
// list.
TVEShaderProperties* FBOShaderProp(TVEFBOPass& p) { return &p.ShaderProp(); }
// The simple post pass exposes its property list the same way as the FBO pass.
TVEShaderProperties* PostShaderProp(TVESimplePostRenderPass& p) { return &p.ShaderProp(); }

// Library Add: the script's pass goes to the library; a name the library
// holds hands it back, so it stays the script's.
void LibAdd0(D& d, std::uint32_t self, std::u16string name, std::uint32_t passHandle) {
  // self resolves to the library that receives the pass.
  TVERenderPassLib* lib = VeskObject<TVERenderPassLib>(d, self);
  // The script's name is UTF-16 and is encoded to UTF-8 before the library sees it. VeskTakeOwned
  // takes the pass out of the script's handle before Add runs.
  std::unique_ptr<TVERenderPass> back = lib->Add(EncodeUTF8(name), VeskTakeOwned<TVERenderPass>(d, passHandle));
  // A non-null result is the pass that Add handed back, and it goes back into the same script
  // handle.
  if (back) VeskGiveBack(d, passHandle, std::move(back));
}
// The overload without a name also moves the script's pass into the library. It returns the
// library's Add result as a 32-bit integer and has no hand-back path.
std::int32_t LibAdd1(D& d, std::uint32_t self, std::uint32_t passHandle) {
  TVERenderPassLib* lib = VeskObject<TVERenderPassLib>(d, self);
  return lib->Add(VeskTakeOwned<TVERenderPass>(d, passHandle));
}
// The library's parent is read as engine data; SetParent stores it unconverted.
TVEEngineData* Parent(TVERenderPassLib& l) { return static_cast<TVEEngineData*>(l.Parent); }
void SetParent(TVERenderPassLib& l, TVEEngineData* data) { l.Parent = data; }
}  // namespace pass

// Shaders ------------------------------------------------------------------------------------

namespace shader {
// The define lines are UTF-8 like every engine text.
std::string ToShaderSource(TVEShaderDefines& d) { return d.ToShaderSource(); }
// The library's own define list, by address, so adding defines through it changes what the library
// builds.
TVEShaderDefines* LibDefines(TVEShaderLib& l) { return &l.ShaderDefines(); }
// The shader leaves the script's handle and goes to the library; nothing is handed back.
void LibAdd(D& d, std::uint32_t self, std::uint32_t shaderHandle) {
  TVEShaderLib* lib = VeskObject<TVEShaderLib>(d, self);
  lib->Add(VeskTakeOwned<TVEShader>(d, shaderHandle));
}
// The Delete overloads take an index (0) or a name (1) and return the library's result.
bool Delete0(TVEShaderLib& l, std::int32_t index) { return l.Delete(index); }
bool Delete1(TVEShaderLib& l, std::string name) { return l.Delete(name); }
// The IndexOf and Items adapters give each overload of the host's members a plain function, so
// each script overload index maps to exactly one native.
std::int32_t IndexOf(TVEShaderLib& l, const TVEShader* s) { return l.IndexOf(s); }
TVEShader* Items(TVEShaderLib& l, std::string name) { return l.Items(name); }
// PropIndexOf0 looks up a property by variable name and PropIndexOf1 by object. Both return the
// list's index.
std::int32_t PropIndexOf0(TVEShaderProperties& l, std::string name) { return l.IndexOf(name); }
std::int32_t PropIndexOf1(TVEShaderProperties& l, const TVEShaderProperty* p) { return l.IndexOf(p); }
TVEShaderProperty* PropItems(TVEShaderProperties& l, std::string name) { return l.Items(name); }
}  // namespace shader

// Material shader sets and materials ---------------------------------------------------------

namespace mat {
// Despite its name, this reads the set's shader in slot Type. The rows use slots 1 to 5: depth,
// colour with no light, colour with one light, deferred, and volumetric light.
template <int Type>
TVEShader* SetShader(TVEMaterialShader& s) {
  return s.GetShader(Type);
}
// A set that owns its shaders frees them (a material's override set): the
// script may not put a library's or its own shader in their place, nor make a
// set own the shaders it was handed.
template <int Type>
void SetSetShader(TVEMaterialShader& s, TVEShader* shader) {
  // VeskCheckOwnedSlot runs before SetShader, so it sees the shader still in the slot alongside
  // the new one, together with the set's owns flag.
  VeskCheckOwnedSlot(s.OwnsShader, s.GetShader(Type), shader, "material shader", "shaders");
  s.SetShader(Type, shader);
}
void SetOwnsShader(TVEMaterialShader& s, bool v) {
  // holds becomes true if any slot from 1 to kMaterialShaderSlots has a shader. For example, a set
  // with only a depth shader gives true, and after the first hit no further slot is read.
  bool holds = false;
  for (int type = 1; type <= kMaterialShaderSlots; ++type) holds = holds || s.GetShader(type);
  // The request is passed along with that finding, so flipping the owns flag can depend on whether
  // the set already holds shaders.
  VeskSetOwnsFlag(s.OwnsShader, v, holds, "material shader", "shaders");
}
// Forwarded to the set's own SetActiveShader rather than written as a plain field.
void SetActiveShader(TVEMaterialShader& s, TVEShader* shader) { s.SetActiveShader(shader); }

// Add[0] takes a name and returns the library's set pointer. Add[1] moves a script-owned set into
// the library and returns the library's result.
TVEMaterialShader* LibAdd0(TVEMaterialShaderLib& l, std::string name) { return l.Add(name); }
std::int32_t LibAdd1(D& d, std::uint32_t self, std::uint32_t setHandle) {
  TVEMaterialShaderLib* lib = VeskObject<TVEMaterialShaderLib>(d, self);
  return lib->Add(VeskTakeOwned<TVEMaterialShader>(d, setHandle));
}
// IndexOf overloads by name (0) and by set (1).
std::int32_t LibIndexOf0(TVEMaterialShaderLib& l, std::string name) { return l.IndexOf(name); }
std::int32_t LibIndexOf1(TVEMaterialShaderLib& l, const TVEMaterialShader* s) { return l.IndexOf(s); }

// The override's material shader set by address; it stays part of the override.
TVEMaterialShader* OverrideSet(TVEShaderOverride& o) { return &o.MaterialShader(); }
template <int Type>
TVEShader* OverrideShader(TVEShaderOverride& o) {
  // Reads the given slot of the override's set, with the same slot numbering as SetShader<Type>.
  return o.MaterialShader().GetShader(Type);
}

// The Delete overloads take an index (0), a texture (1) or a name (2). The IndexOf overloads take
// a texture (0) or a name (1).
bool Delete0(TVEMaterial& m, std::int32_t index) { return m.Delete(index); }
bool Delete1(TVEMaterial& m, TVETexture* t) { return m.Delete(t); }
bool Delete2(TVEMaterial& m, std::string name) { return m.Delete(name); }
std::int32_t IndexOf0(TVEMaterial& m, const TVETexture* t) { return m.IndexOf(t); }
std::int32_t IndexOf1(TVEMaterial& m, std::string name) { return m.IndexOf(name); }
// The material picks its render shader for the deferred or forward path and for the given shader
// type.
TVEShader* RenderShader0(TVEMaterial& m, bool deferred, std::int32_t type) { return m.RenderShader(deferred, type); }
// Overload 1 also tells whether the material's shader override gave the shader.
TVEShader* RenderShader1(TVEMaterial& m, bool deferred, std::int32_t type, bool& fromOverride) {
  TVEShader* s = m.RenderShader(deferred, type);
  // fromOverride is true only when a shader was found and it is the override set's shader of the
  // same type. For example, when the chosen shader and the override's slot are both null, the
  // result is false.
  fromOverride = s && s == m.ShaderOverride->MaterialShader().GetShader(type);
  return s;
}
// false selects the forward set and true the deferred set, in both getters.
TVEMaterialShader* Forward(TVEMaterial& m) { return m.MaterialShader(false); }
TVEMaterialShader* Deferred(TVEMaterial& m) { return m.MaterialShader(true); }
// Each part is returned as a raw pointer from the material's unique_ptr, which keeps ownership; an
// empty part reads as null.
TVEShaderOverride* Override(TVEMaterial& m) { return m.ShaderOverride.get(); }
TVEShaderProperties* Properties(TVEMaterial& m) { return m.ShaderProperty.get(); }
TVEFaceProperties* Face(TVEMaterial& m) { return m.FaceProperties.get(); }
TVEBlendFunc* Blend(TVEMaterial& m) { return m.BlendFunc.get(); }
TVEAttributeList* Attributes(TVEMaterial& m) { return m.Attributes.get(); }

// Add[0] moves a script-owned material into the library and returns the library's result.
std::int32_t MatLibAdd0(D& d, std::uint32_t self, std::uint32_t materialHandle) {
  TVEMaterialLib* lib = VeskObject<TVEMaterialLib>(d, self);
  return lib->Add(VeskTakeOwned<TVEMaterial>(d, materialHandle));
}
// Add[1] adds by name and returns the library's material pointer.
TVEMaterial* MatLibAdd1(TVEMaterialLib& l, std::string name) { return l.Add(name); }
// The IndexOf overloads take a name (0) or a material (1); the Delete overloads take an index (0)
// or a name (1).
std::int32_t MatLibIndexOf0(TVEMaterialLib& l, std::string name) { return l.IndexOf(name); }
std::int32_t MatLibIndexOf1(TVEMaterialLib& l, const TVEMaterial* m) { return l.IndexOf(m); }
bool MatLibDelete0(TVEMaterialLib& l, std::int32_t index) { return l.Delete(index); }
bool MatLibDelete1(TVEMaterialLib& l, std::string name) { return l.Delete(name); }
}  // namespace mat

// Concatenating the empty u"" literal with a narrow literal makes the whole key a UTF-16 literal.
// For example, u"" "TVEMaterial.|GetTag[0]" becomes u"TVEMaterial.|GetTag[0]".
#define VX_GET(Key, P) VeskFieldRead<P>(u"" Key)
#define VX_SET(Key, P) VeskFieldWrite<P>(u"" Key)

// Render information, passes, render event handlers.
const TQelMethodRow kPassRows[] = {
    // TVERenderInfo
    VESK_GL_ROW(VeskMember<&TVERenderInfo::BeginOrtho>(u"TVERenderInfo.BeginOrtho[0]")),
    VESK_GL_ROW(render_row::Row<&info::BeginPerspective0>(u"TVERenderInfo.BeginPerspective[0]", K::Forward)),
    VESK_GL_ROW(render_row::Row<&info::BeginPerspective1>(u"TVERenderInfo.BeginPerspective[1]", K::Forward)),
    VeskMember<&TVERenderInfo::PushCameraSettings>(u"TVERenderInfo.PushCameraSettings[0]"),
    VeskMember<&TVERenderInfo::PopCameraSettings>(u"TVERenderInfo.PopCameraSettings[0]"),
    VESK_GL_ROW(VeskAdapter<&info::BindDeferredData>(u"TVERenderInfo.BindDeferredData[0]")),
    VESK_GL_ROW(VeskAdapter<&info::BindDeferredCameraData>(u"TVERenderInfo.BindDeferredCameraData[0]")),
    VeskMember<&TVERenderInfo::GetCameraToClipMatrix>(u"TVERenderInfo.|GetCameraToClipMatrix[0]"),
    VX_GET("TVERenderInfo.|GetActiveFBO[0]", &TVERenderInfo::ActiveFBO),
    VX_SET("TVERenderInfo.|SetActiveFBO[0]", &TVERenderInfo::ActiveFBO),
    VX_GET("TVERenderInfo.|GetViewPortX[0]", &TVERenderInfo::ViewPortX),
    VX_SET("TVERenderInfo.|SetViewPortX[0]", &TVERenderInfo::ViewPortX),
    VX_GET("TVERenderInfo.|GetViewPortY[0]", &TVERenderInfo::ViewPortY),
    VX_SET("TVERenderInfo.|SetViewPortY[0]", &TVERenderInfo::ViewPortY),
    VX_GET("TVERenderInfo.|GetUsedTexUnits[0]", &TVERenderInfo::UsedTexUnits),
    VX_SET("TVERenderInfo.|SetUsedTexUnits[0]", &TVERenderInfo::UsedTexUnits),
    VX_GET("TVERenderInfo.|GetFieldOfView[0]", &TVERenderInfo::FieldOfView),
    VX_SET("TVERenderInfo.|SetFieldOfView[0]", &TVERenderInfo::FieldOfView),
    VX_GET("TVERenderInfo.|GetMinZValue[0]", &TVERenderInfo::MinZValue),
    VX_SET("TVERenderInfo.|SetMinZValue[0]", &TVERenderInfo::MinZValue),
    VX_GET("TVERenderInfo.|GetMaxZValue[0]", &TVERenderInfo::MaxZValue),
    VX_SET("TVERenderInfo.|SetMaxZValue[0]", &TVERenderInfo::MaxZValue),
    VX_GET("TVERenderInfo.|GetActiveLights[0]", &TVERenderInfo::ActiveLights),
    VX_SET("TVERenderInfo.|SetActiveLights[0]", &TVERenderInfo::ActiveLights),
    VX_GET("TVERenderInfo.|GetActiveShader[0]", &TVERenderInfo::ActiveShader),
    VX_SET("TVERenderInfo.|SetActiveShader[0]", &TVERenderInfo::ActiveShader),
    render_row::Row<&info::AmbientColor>(u"TVERenderInfo.|GetAmbientColor[0]", K::RecordValue),
    render_row::Row<&info::SetAmbientColor>(u"TVERenderInfo.|SetAmbientColor[0]", K::RecordValue),
    VX_GET("TVERenderInfo.|GetEngineData[0]", &TVERenderInfo::EngineData),
    VX_SET("TVERenderInfo.|SetEngineData[0]", &TVERenderInfo::EngineData),
    VX_GET("TVERenderInfo.|GetLightPass[0]", &TVERenderInfo::LightPass),
    VX_SET("TVERenderInfo.|SetLightPass[0]", &TVERenderInfo::LightPass),
    {u"TVERenderInfo.|GetMousePos[0]", K::RecordValue, &VeskNative<&info::MousePos>},
    {u"TVERenderInfo.|SetMousePos[0]", K::RecordValue, &VeskNative<&info::SetMousePos>},
    // TVERenderPass
    VeskMember<&TVERenderPass::GetShaderType>(u"TVERenderPass.GetShaderType[0]", K::VirtualCall),
    VESK_GL_ROW(VeskMember<&TVERenderPass::Prepare>(u"TVERenderPass.Prepare[0]", K::VirtualCall)),
    VESK_GL_ROW(VeskMember<&TVERenderPass::Render>(u"TVERenderPass.Render[0]", K::VirtualCall)),
    VESK_GL_ROW(VeskMember<&TVERenderPass::EndRender>(u"TVERenderPass.EndRender[0]", K::VirtualCall)),
    render_row::Row<&pass::VisibilityState>(u"TVERenderPass.|GetVisibilityState[0]", K::FieldRead),
    render_row::Row<&pass::SetVisibilityState>(u"TVERenderPass.|SetVisibilityState[0]", K::FieldWrite),
    VX_GET("TVERenderPass.|GetDepthTest[0]", &TVERenderPass::DepthTest),
    VX_SET("TVERenderPass.|SetDepthTest[0]", &TVERenderPass::DepthTest),
    VX_GET("TVERenderPass.|GetGlobalAmbient[0]", &TVERenderPass::GlobalAmbient),
    VX_SET("TVERenderPass.|SetGlobalAmbient[0]", &TVERenderPass::GlobalAmbient),
    VX_GET("TVERenderPass.|GetUseGlobalAmbient[0]", &TVERenderPass::UseGlobalAmbient),
    VX_SET("TVERenderPass.|SetUseGlobalAmbient[0]", &TVERenderPass::UseGlobalAmbient),
    VX_GET("TVERenderPass.|GetUseOctree[0]", &TVERenderPass::UseOctree),
    VX_SET("TVERenderPass.|SetUseOctree[0]", &TVERenderPass::UseOctree),
    VX_GET("TVERenderPass.|GetPolygonOffset[0]", &TVERenderPass::PolygonOffset),
    VX_SET("TVERenderPass.|SetPolygonOffset[0]", &TVERenderPass::PolygonOffset),
    VX_GET("TVERenderPass.|GetOffsetValues[0]", &TVERenderPass::OffsetValues),
    VX_SET("TVERenderPass.|SetOffsetValues[0]", &TVERenderPass::OffsetValues),
    VX_GET("TVERenderPass.|GetFrustumUpdate[0]", &TVERenderPass::FrustumUpdate),
    VX_SET("TVERenderPass.|SetFrustumUpdate[0]", &TVERenderPass::FrustumUpdate),
    VX_GET("TVERenderPass.|GetDepthMask[0]", &TVERenderPass::DepthMask),
    VX_SET("TVERenderPass.|SetDepthMask[0]", &TVERenderPass::DepthMask),
    VX_GET("TVERenderPass.|GetEnabled[0]", &TVERenderPass::Enabled),
    VX_SET("TVERenderPass.|SetEnabled[0]", &TVERenderPass::Enabled),
    VX_GET("TVERenderPass.|GetShaders[0]", &TVERenderPass::Shaders),
    VX_SET("TVERenderPass.|SetShaders[0]", &TVERenderPass::Shaders),
    VX_GET("TVERenderPass.|GetBindOptions[0]", &TVERenderPass::VBOBinds),
    VX_SET("TVERenderPass.|SetBindOptions[0]", &TVERenderPass::VBOBinds),
    VX_GET("TVERenderPass.|GetIsAmbient[0]", &TVERenderPass::IsAmbient),
    VX_SET("TVERenderPass.|SetIsAmbient[0]", &TVERenderPass::IsAmbient),
    VX_GET("TVERenderPass.|GetRenderShadowItems[0]", &TVERenderPass::RenderShadowItems),
    VX_SET("TVERenderPass.|SetRenderShadowItems[0]", &TVERenderPass::RenderShadowItems),
    VX_GET("TVERenderPass.|GetRenderNoShadowItems[0]", &TVERenderPass::RenderNoShadowItems),
    VX_SET("TVERenderPass.|SetRenderNoShadowItems[0]", &TVERenderPass::RenderNoShadowItems),
    // TVECallBackPass
    VeskOwnedConstructor<TVECallBackPass, TVERenderPass>(u"TVECallBackPass.Create[0]"),
    {u"TVECallBackPass.|GetOnPrepare[0]", K::EventRead, &VeskNative<&GetPassEventRow<0>>},
    {u"TVECallBackPass.|SetOnPrepare[0]", K::EventWrite, &VeskNative<&SetPassEventRow<0>>},
    {u"TVECallBackPass.|GetOnRenderCall[0]", K::EventRead, &VeskNative<&GetPassEventRow<1>>},
    {u"TVECallBackPass.|SetOnRenderCall[0]", K::EventWrite, &VeskNative<&SetPassEventRow<1>>},
    {u"TVECallBackPass.|GetOnEndRender[0]", K::EventRead, &VeskNative<&GetPassEventRow<2>>},
    {u"TVECallBackPass.|SetOnEndRender[0]", K::EventWrite, &VeskNative<&SetPassEventRow<2>>},
    // the other pass kinds
    VeskOwnedConstructor<TVENormalPass, TVERenderPass>(u"TVENormalPass.Create[0]"),
    VeskOwnedConstructor<TVEDepthPass, TVERenderPass>(u"TVEDepthPass.Create[0]"),
    VeskOwnedConstructor<TVELightGlowPass, TVERenderPass>(u"TVELightGlowPass.Create[0]"),
    VeskOwnedConstructor<TVEPostEffectPass, TVERenderPass>(u"TVEPostEffectPass.Create[0]"),
    // TVEFBOPass
    VeskOwnedConstructor<TVEFBOPass, TVERenderPass>(u"TVEFBOPass.Create[0]"),
    VeskMember<&TVEFBOPass::AddChildPass>(u"TVEFBOPass.AddChildPass[0]"),
    VX_GET("TVEFBOPass.|GetSaveDepth[0]", &TVEFBOPass::SaveDepth),
    VX_SET("TVEFBOPass.|SetSaveDepth[0]", &TVEFBOPass::SaveDepth),
    VX_GET("TVEFBOPass.|GetTextureType[0]", &TVEFBOPass::TextureType),
    VX_SET("TVEFBOPass.|SetTextureType[0]", &TVEFBOPass::TextureType),
    VX_GET("TVEFBOPass.|GetMaterial[0]", &TVEFBOPass::Material),
    VX_SET("TVEFBOPass.|SetMaterial[0]", &TVEFBOPass::Material),
    VX_GET("TVEFBOPass.|GetShaderEnabled[0]", &TVEFBOPass::ShaderEnabled),
    VX_SET("TVEFBOPass.|SetShaderEnabled[0]", &TVEFBOPass::ShaderEnabled),
    VeskMember<&TVEFBOPass::DrawShader>(u"TVEFBOPass.|GetDrawShader[0]", K::FieldRead),
    VeskMember<&TVEFBOPass::SetDrawShader>(u"TVEFBOPass.|SetDrawShader[0]"),
    VX_GET("TVEFBOPass.|GetNoBlendChange[0]", &TVEFBOPass::NoBlendChange),
    VX_SET("TVEFBOPass.|SetNoBlendChange[0]", &TVEFBOPass::NoBlendChange),
    VX_GET("TVEFBOPass.|GetUseFixedSize[0]", &TVEFBOPass::UseFixedSize),
    VX_SET("TVEFBOPass.|SetUseFixedSize[0]", &TVEFBOPass::UseFixedSize),
    VX_GET("TVEFBOPass.|GetDeferredData[0]", &TVEFBOPass::DeferredData),
    VX_SET("TVEFBOPass.|SetDeferredData[0]", &TVEFBOPass::DeferredData),
    VX_GET("TVEFBOPass.|GetRenderTarget[0]", &TVEFBOPass::RenderTarget),
    VX_SET("TVEFBOPass.|SetRenderTarget[0]", &TVEFBOPass::RenderTarget),
    VeskMember<&TVEFBOPass::Texture>(u"TVEFBOPass.|GetTexture[0]", K::FieldRead),
    render_row::Row<&pass::FBOShaderProp>(u"TVEFBOPass.|GetShaderProp[0]", K::FieldRead),
    // TVECameraRenderPass: the FBO pass's constructor, made as its own class
    VeskOwnedConstructor<TVECameraRenderPass, TVERenderPass>(u"TVECameraRenderPass.Create[0]"),
    // TVESimplePostRenderPass
    VeskOwnedConstructor<TVESimplePostRenderPass, TVERenderPass>(u"TVESimplePostRenderPass.Create[0]"),
    VX_GET("TVESimplePostRenderPass.|GetShader[0]", &TVESimplePostRenderPass::Shader),
    VX_SET("TVESimplePostRenderPass.|SetShader[0]", &TVESimplePostRenderPass::Shader),
    render_row::Row<&pass::PostShaderProp>(u"TVESimplePostRenderPass.|GetShaderProp[0]", K::FieldRead),
    // TVERenderPassLib: freeing passes frees their GL buffers
    VeskConstructor<TVERenderPassLib>(u"TVERenderPassLib.Create[0]"),
    VESK_GL_ROW(VeskMember<&TVERenderPassLib::Clear>(u"TVERenderPassLib.Clear[0]")),
    {u"TVERenderPassLib.Add[0]", K::Forward, &VeskNative<&pass::LibAdd0>},
    {u"TVERenderPassLib.Add[1]", K::Forward, &VeskNative<&pass::LibAdd1>},
    VESK_GL_ROW(VeskMember<&TVERenderPassLib::Delete>(u"TVERenderPassLib.Delete[0]")),
    VeskMember<&TVERenderPassLib::IndexOf>(u"TVERenderPassLib.IndexOf[0]"),
    render_row::Row<&pass::Parent>(u"TVERenderPassLib.|GetParent[0]", K::FieldRead),
    render_row::Row<&pass::SetParent>(u"TVERenderPassLib.|SetParent[0]", K::FieldWrite),
    VeskMember<&TVERenderPassLib::Items>(u"TVERenderPassLib.|GetItems[0]"),
    VeskMember<&TVERenderPassLib::ItemByIndex>(u"TVERenderPassLib.|GetItemByIndex[0]"),
    VeskMember<&TVERenderPassLib::Count>(u"TVERenderPassLib.|GetCount[0]"),
    // TVERenderEventHandler
    VESK_GL_ROW(VeskMember<&TVERenderEventHandler::Render>(u"TVERenderEventHandler.Render[0]", K::VirtualCall)),
    VeskMember<&TVERenderEventHandler::Process>(u"TVERenderEventHandler.Process[0]", K::VirtualCall),
    VX_GET("TVERenderEventHandler.|GetEnabled[0]", &TVERenderEventHandler::Enabled),
    VX_SET("TVERenderEventHandler.|SetEnabled[0]", &TVERenderEventHandler::Enabled),
    // TVERenderEventHandlerLib (holds the handlers, owns none)
    VeskConstructor<TVERenderEventHandlerLib>(u"TVERenderEventHandlerLib.Create[0]"),
    VeskMember<&TVERenderEventHandlerLib::Clear>(u"TVERenderEventHandlerLib.Clear[0]"),
    VeskMember<&TVERenderEventHandlerLib::Add>(u"TVERenderEventHandlerLib.Add[0]"),
    VeskMember<&TVERenderEventHandlerLib::Delete>(u"TVERenderEventHandlerLib.Delete[0]"),
    VeskMember<&TVERenderEventHandlerLib::Remove>(u"TVERenderEventHandlerLib.Remove[0]"),
    VeskMember<&TVERenderEventHandlerLib::IndexOf>(u"TVERenderEventHandlerLib.IndexOf[0]"),
    VESK_GL_ROW(VeskMember<&TVERenderEventHandlerLib::Render>(u"TVERenderEventHandlerLib.Render[0]")),
    VeskMember<&TVERenderEventHandlerLib::Process>(u"TVERenderEventHandlerLib.Process[0]"),
    VeskMember<&TVERenderEventHandlerLib::Items>(u"TVERenderEventHandlerLib.|GetItems[0]"),
    VeskMember<&TVERenderEventHandlerLib::Count>(u"TVERenderEventHandlerLib.|GetCount[0]"),
};

using TShaderGet1i = std::int32_t (TVEShaderAccess::*)(const std::string&);

// Shaders, shader properties, materials, blending.
const TQelMethodRow kShaderRows[] = {
    // TVEShaderDefines
    VeskMember<&TVEShaderDefines::Clear>(u"TVEShaderDefines.Clear[0]"),
    VeskMember<&TVEShaderDefines::Add>(u"TVEShaderDefines.Add[0]"),
    VeskMember<&TVEShaderDefines::Delete>(u"TVEShaderDefines.Delete[0]"),
    VeskAdapter<&shader::ToShaderSource>(u"TVEShaderDefines.ToShaderSource[0]"),
    VeskMember<&TVEShaderDefines::Items>(u"TVEShaderDefines.|GetItems[0]"),
    VeskMember<&TVEShaderDefines::Count>(u"TVEShaderDefines.|GetCount[0]"),
    // TVEShaderObject (Name has no native)
    VESK_GL_ROW(VeskMember<&TVEShaderObject::ClearShader>(u"TVEShaderObject.ClearShader[0]", K::VirtualCall)),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::CompileShader>(u"TVEShaderObject.CompileShader[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::GetInfoLog>(u"TVEShaderObject.GetInfoLog[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::GetVertexInfoLog>(u"TVEShaderObject.GetVertexInfoLog[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::GetFragmentInfoLog>(u"TVEShaderObject.GetFragmentInfoLog[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::GetProgramInfoLog>(u"TVEShaderObject.GetProgramInfoLog[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::Bind>(u"TVEShaderObject.Bind[0]", K::VirtualCall)),
    VESK_GL_ROW(VeskMember<&TVEShaderObject::Unbind>(u"TVEShaderObject.Unbind[0]", K::VirtualCall)),
    VeskMember<&TVEShaderObject::Active>(u"TVEShaderObject.|GetActive[0]", K::FieldRead),
    {u"TVEShaderObject.|GetOnActivated[0]", K::EventRead, &VeskNative<&GetShaderEventRow<0>>},
    {u"TVEShaderObject.|SetOnActivated[0]", K::EventWrite, &VeskNative<&SetShaderEventRow<0>>},
    {u"TVEShaderObject.|GetOnDeactivated[0]", K::EventRead, &VeskNative<&GetShaderEventRow<1>>},
    {u"TVEShaderObject.|SetOnDeactivated[0]", K::EventWrite, &VeskNative<&SetShaderEventRow<1>>},
    // TVEShaderAccess: uniforms by name through the host's get and set operations
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::GetUniform1i>(u"TVEShaderAccess.|GetUniform1i[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::SetUniform1i>(u"TVEShaderAccess.|SetUniform1i[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::GetUniform1f>(u"TVEShaderAccess.|GetUniform1f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::SetUniform1f>(u"TVEShaderAccess.|SetUniform1f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::GetUniform2f>(u"TVEShaderAccess.|GetUniform2f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::SetUniform2f>(u"TVEShaderAccess.|SetUniform2f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::GetUniform3f>(u"TVEShaderAccess.|GetUniform3f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::SetUniform3f>(u"TVEShaderAccess.|SetUniform3f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::GetUniform4f>(u"TVEShaderAccess.|GetUniform4f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::SetUniform4f>(u"TVEShaderAccess.|SetUniform4f[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderAccess::UnitformCount>(u"TVEShaderAccess.|GetUnitformCount[0]")),
    // TVEShader
    VeskOwnedConstructor<TVEShader>(u"TVEShader.Create[0]"),
    // TVEShaderLib: compiling, loading and freeing shaders reach GL
    VeskMember<&TVEShaderLib::BuildDefines>(u"TVEShaderLib.BuildDefines[0]"),
    VESK_GL_ROW(VeskMember<&TVEShaderLib::CompileShaders>(u"TVEShaderLib.CompileShaders[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderLib::LoadShaders>(u"TVEShaderLib.LoadShaders[0]")),
    VESK_GL_ROW(VeskMember<&TVEShaderLib::Clear>(u"TVEShaderLib.Clear[0]")),
    {u"TVEShaderLib.Add[0]", K::Forward, &VeskNative<&shader::LibAdd>},
    VESK_GL_ROW(render_row::Row<&shader::Delete0>(u"TVEShaderLib.Delete[0]", K::Forward)),
    VESK_GL_ROW(render_row::Row<&shader::Delete1>(u"TVEShaderLib.Delete[1]", K::Forward)),
    render_row::Row<&shader::IndexOf>(u"TVEShaderLib.IndexOf[0]", K::Forward),
    render_row::Row<&shader::LibDefines>(u"TVEShaderLib.|GetShaderDefines[0]", K::FieldRead),
    VESK_GL_ROW(render_row::Row<&shader::Items>(u"TVEShaderLib.|GetItems[0]", K::Forward)),
    VeskMember<&TVEShaderLib::ItemByIndex>(u"TVEShaderLib.|GetItemByIndex[0]"),
    VeskMember<&TVEShaderLib::Count>(u"TVEShaderLib.|GetCount[0]"),
    VeskMember<&TVEShaderLib::Active>(u"TVEShaderLib.|GetActive[0]", K::FieldRead),
    VX_GET("TVEShaderLib.|GetQuality[0]", &TVEShaderLib::Quality),
    VX_SET("TVEShaderLib.|SetQuality[0]", &TVEShaderLib::Quality),
    // shader properties
    VX_GET("TVEShaderProperty.|GetVariableName[0]", &TVEShaderProperty::VariableName),
    VX_SET("TVEShaderProperty.|SetVariableName[0]", &TVEShaderProperty::VariableName),
    VeskFieldRead<&TVEShaderFloat::Value, TVEShaderFloat>(u"TVEShaderFloat.|GetValue[0]"),
    VeskFieldWrite<&TVEShaderFloat::Value, TVEShaderFloat>(u"TVEShaderFloat.|SetValue[0]"),
    VeskFieldRead<&TVEShaderInt::Value, TVEShaderInt>(u"TVEShaderInt.|GetValue[0]"),
    VeskFieldWrite<&TVEShaderInt::Value, TVEShaderInt>(u"TVEShaderInt.|SetValue[0]"),
    VeskFieldRead<&TVEShaderVec2::Value, TVEShaderVec2>(u"TVEShaderVec2.|GetValue[0]"),
    VeskFieldWrite<&TVEShaderVec2::Value, TVEShaderVec2>(u"TVEShaderVec2.|SetValue[0]"),
    VeskFieldRead<&TVEShaderVec3::Value, TVEShaderVec3>(u"TVEShaderVec3.|GetValue[0]"),
    VeskFieldWrite<&TVEShaderVec3::Value, TVEShaderVec3>(u"TVEShaderVec3.|SetValue[0]"),
    VeskFieldRead<&TVEShaderVec4::Value, TVEShaderVec4>(u"TVEShaderVec4.|GetValue[0]"),
    VeskFieldWrite<&TVEShaderVec4::Value, TVEShaderVec4>(u"TVEShaderVec4.|SetValue[0]"),
    VeskMember<&TVEShaderProperties::Clear>(u"TVEShaderProperties.Clear[0]"),
    VeskMember<&TVEShaderProperties::Delete>(u"TVEShaderProperties.Delete[0]"),
    render_row::Row<&shader::PropIndexOf0>(u"TVEShaderProperties.IndexOf[0]", K::Forward),
    render_row::Row<&shader::PropIndexOf1>(u"TVEShaderProperties.IndexOf[1]", K::Forward),
    render_row::Row<&shader::PropItems>(u"TVEShaderProperties.|GetItems[0]", K::Forward),
    VeskMember<&TVEShaderProperties::ItemByIndex>(u"TVEShaderProperties.|GetItemByIndex[0]"),
    VeskMember<&TVEShaderProperties::Count>(u"TVEShaderProperties.|GetCount[0]"),
    // TVEMaterialShader
    VeskMember<&TVEMaterialShader::GetShader>(u"TVEMaterialShader.GetShader[0]"),
    VESK_GL_ROW(VeskMember<&TVEMaterialShader::Bind>(u"TVEMaterialShader.Bind[0]")),
    VESK_GL_ROW(VeskMember<&TVEMaterialShader::Unbind>(u"TVEMaterialShader.Unbind[0]")),
    VESK_GL_ROW(VeskMember<&TVEMaterialShader::CompileShadersIfNeeded>(u"TVEMaterialShader.CompileShadersIfNeeded[0]")),
    VX_GET("TVEMaterialShader.|GetOwnsShader[0]", &TVEMaterialShader::OwnsShader),
    render_row::Row<&mat::SetOwnsShader>(u"TVEMaterialShader.|SetOwnsShader[0]", K::FieldWrite),
    render_row::Row<&mat::SetShader<1>>(u"TVEMaterialShader.|GetDepthShader[0]", K::FieldRead),
    render_row::Row<&mat::SetSetShader<1>>(u"TVEMaterialShader.|SetDepthShader[0]", K::FieldWrite),
    render_row::Row<&mat::SetShader<2>>(u"TVEMaterialShader.|GetColorNoLight[0]", K::FieldRead),
    render_row::Row<&mat::SetSetShader<2>>(u"TVEMaterialShader.|SetColorNoLight[0]", K::FieldWrite),
    render_row::Row<&mat::SetShader<3>>(u"TVEMaterialShader.|GetColorOneLight[0]", K::FieldRead),
    render_row::Row<&mat::SetSetShader<3>>(u"TVEMaterialShader.|SetColorOneLight[0]", K::FieldWrite),
    render_row::Row<&mat::SetShader<4>>(u"TVEMaterialShader.|GetDeferred[0]", K::FieldRead),
    render_row::Row<&mat::SetSetShader<4>>(u"TVEMaterialShader.|SetDeferred[0]", K::FieldWrite),
    render_row::Row<&mat::SetShader<5>>(u"TVEMaterialShader.|GetVolumetricLight[0]", K::FieldRead),
    render_row::Row<&mat::SetSetShader<5>>(u"TVEMaterialShader.|SetVolumetricLight[0]", K::FieldWrite),
    VeskMember<&TVEMaterialShader::ActiveShader>(u"TVEMaterialShader.|GetActiveShader[0]", K::FieldRead),
    render_row::Row<&mat::SetActiveShader>(u"TVEMaterialShader.|SetActiveShader[0]", K::FieldWrite),
    // TVEMaterialShaderLib: loading and freeing sets reach GL
    VESK_GL_ROW(VeskMember<&TVEMaterialShaderLib::Clear>(u"TVEMaterialShaderLib.Clear[0]")),
    VESK_GL_ROW(VeskMember<&TVEMaterialShaderLib::ReloadItem>(u"TVEMaterialShaderLib.ReloadItem[0]", K::VirtualCall)),
    VESK_GL_ROW(render_row::Row<&mat::LibAdd0>(u"TVEMaterialShaderLib.Add[0]", K::Forward)),
    {u"TVEMaterialShaderLib.Add[1]", K::Forward, &VeskNative<&mat::LibAdd1>},
    render_row::Row<&mat::LibIndexOf0>(u"TVEMaterialShaderLib.IndexOf[0]", K::Forward),
    render_row::Row<&mat::LibIndexOf1>(u"TVEMaterialShaderLib.IndexOf[1]", K::Forward),
    VESK_GL_ROW(VeskMember<&TVEMaterialShaderLib::Delete>(u"TVEMaterialShaderLib.Delete[0]")),
    VESK_GL_ROW(VeskMember<&TVEMaterialShaderLib::GetItemByName>(u"TVEMaterialShaderLib.|GetItems[0]")),
    VeskMember<&TVEMaterialShaderLib::GetItemByIndex>(u"TVEMaterialShaderLib.|GetItemByIndex[0]"),
    VeskMember<&TVEMaterialShaderLib::Count>(u"TVEMaterialShaderLib.|GetCount[0]"),
    // TVEFaceProperties
    VESK_GL_ROW(VeskMember<&TVEFaceProperties::Bind>(u"TVEFaceProperties.Bind[0]")),
    VeskMember<&TVEFaceProperties::Unbind>(u"TVEFaceProperties.Unbind[0]"),
    VX_GET("TVEFaceProperties.|GetUseColorMat[0]", &TVEFaceProperties::UseColorMat),
    VX_SET("TVEFaceProperties.|SetUseColorMat[0]", &TVEFaceProperties::UseColorMat),
    VX_GET("TVEFaceProperties.|GetIllumination[0]", &TVEFaceProperties::Illumination),
    VX_SET("TVEFaceProperties.|SetIllumination[0]", &TVEFaceProperties::Illumination),
    VX_GET("TVEFaceProperties.|GetColor[0]", &TVEFaceProperties::Color),
    VX_SET("TVEFaceProperties.|SetColor[0]", &TVEFaceProperties::Color),
    VX_GET("TVEFaceProperties.|GetAmbient[0]", &TVEFaceProperties::Ambient),
    VX_SET("TVEFaceProperties.|SetAmbient[0]", &TVEFaceProperties::Ambient),
    VX_GET("TVEFaceProperties.|GetDiffuse[0]", &TVEFaceProperties::Diffuse),
    VX_SET("TVEFaceProperties.|SetDiffuse[0]", &TVEFaceProperties::Diffuse),
    VX_GET("TVEFaceProperties.|GetSpecular[0]", &TVEFaceProperties::Specular),
    VX_SET("TVEFaceProperties.|SetSpecular[0]", &TVEFaceProperties::Specular),
    VX_GET("TVEFaceProperties.|GetEmission[0]", &TVEFaceProperties::Emission),
    VX_SET("TVEFaceProperties.|SetEmission[0]", &TVEFaceProperties::Emission),
    VX_GET("TVEFaceProperties.|GetShininess[0]", &TVEFaceProperties::Shininess),
    VX_SET("TVEFaceProperties.|SetShininess[0]", &TVEFaceProperties::Shininess),
    VX_GET("TVEFaceProperties.|GetDoColor[0]", &TVEFaceProperties::DoColor),
    VX_SET("TVEFaceProperties.|SetDoColor[0]", &TVEFaceProperties::DoColor),
    VX_GET("TVEFaceProperties.|GetDoLighting[0]", &TVEFaceProperties::DoLighting),
    VX_SET("TVEFaceProperties.|SetDoLighting[0]", &TVEFaceProperties::DoLighting),
    // TVEShaderOverride
    VESK_GL_ROW(VeskMember<&TVEShaderOverride::Update>(u"TVEShaderOverride.Update[0]")),
    VX_GET("TVEShaderOverride.|GetNeedsUpdate[0]", &TVEShaderOverride::NeedsUpdate),
    render_row::Row<&mat::OverrideSet>(u"TVEShaderOverride.|GetMaterialShader[0]", K::FieldRead),
    render_row::Row<&mat::OverrideShader<1>>(u"TVEShaderOverride.|GetDepthShader[0]", K::FieldRead),
    render_row::Row<&mat::OverrideShader<2>>(u"TVEShaderOverride.|GetColorNoLight[0]", K::FieldRead),
    render_row::Row<&mat::OverrideShader<3>>(u"TVEShaderOverride.|GetColorOneLight[0]", K::FieldRead),
    render_row::Row<&mat::OverrideShader<4>>(u"TVEShaderOverride.|GetDeferredShader[0]", K::FieldRead),
    render_row::Row<&mat::OverrideShader<5>>(u"TVEShaderOverride.|GetVolumetricLight[0]", K::FieldRead),
    VX_GET("TVEShaderOverride.|GetNoAutoUpdate[0]", &TVEShaderOverride::NoAutoUpdate),
    VX_SET("TVEShaderOverride.|SetNoAutoUpdate[0]", &TVEShaderOverride::NoAutoUpdate),
    // TVEMaterial
    VeskOwnedConstructor<TVEMaterial>(u"TVEMaterial.Create[0]"),
    VeskMember<&TVEMaterial::Clear>(u"TVEMaterial.Clear[0]"),
    VeskMember<&TVEMaterial::Add>(u"TVEMaterial.Add[0]"),
    render_row::Row<&mat::Delete0>(u"TVEMaterial.Delete[0]", K::Forward),
    render_row::Row<&mat::Delete1>(u"TVEMaterial.Delete[1]", K::Forward),
    render_row::Row<&mat::Delete2>(u"TVEMaterial.Delete[2]", K::Forward),
    render_row::Row<&mat::IndexOf0>(u"TVEMaterial.IndexOf[0]", K::Forward),
    render_row::Row<&mat::IndexOf1>(u"TVEMaterial.IndexOf[1]", K::Forward),
    VeskMember<&TVEMaterial::Process>(u"TVEMaterial.Process[0]"),
    VeskMember<&TVEMaterial::MaterialShader>(u"TVEMaterial.MaterialShader[0]"),
    render_row::Row<&mat::RenderShader0>(u"TVEMaterial.RenderShader[0]", K::Forward),
    render_row::Row<&mat::RenderShader1>(u"TVEMaterial.RenderShader[1]", K::Forward),
    VESK_GL_ROW(VeskMember<&TVEMaterial::BindRenderShader>(u"TVEMaterial.BindRenderShader[0]")),
    VESK_GL_ROW(VeskMember<&TVEMaterial::CompileAllNeededShaders>(u"TVEMaterial.CompileAllNeededShaders[0]")),
    VESK_GL_ROW(VeskMember<&TVEMaterial::LoadDataIfNeeded>(u"TVEMaterial.LoadDataIfNeeded[0]")),
    render_row::Row<&mat::Forward>(u"TVEMaterial.|GetForwardMatShader[0]", K::FieldRead),
    VeskMember<&TVEMaterial::SetForwardMatShader>(u"TVEMaterial.|SetForwardMatShader[0]"),
    render_row::Row<&mat::Deferred>(u"TVEMaterial.|GetDeferredMatShader[0]", K::FieldRead),
    VeskMember<&TVEMaterial::SetDeferredMatShader>(u"TVEMaterial.|SetDeferredMatShader[0]"),
    VeskMember<&TVEMaterial::Texture>(u"TVEMaterial.|GetTexture[0]"),
    VeskMember<&TVEMaterial::SetTexture>(u"TVEMaterial.|SetTexture[0]"),
    VX_GET("TVEMaterial.|GetPolyOffset[0]", &TVEMaterial::PolyOffset),
    VX_SET("TVEMaterial.|SetPolyOffset[0]", &TVEMaterial::PolyOffset),
    VX_GET("TVEMaterial.|GetTag[0]", &TVEMaterial::Tag),
    VX_SET("TVEMaterial.|SetTag[0]", &TVEMaterial::Tag),
    VX_GET("TVEMaterial.|GetDecalLayer[0]", &TVEMaterial::DecalLayer),
    VX_SET("TVEMaterial.|SetDecalLayer[0]", &TVEMaterial::DecalLayer),
    VX_GET("TVEMaterial.|GetDecalUsePolyOffset[0]", &TVEMaterial::DecalUsePolyOffset),
    VX_SET("TVEMaterial.|SetDecalUsePolyOffset[0]", &TVEMaterial::DecalUsePolyOffset),
    VX_GET("TVEMaterial.|GetDecalPolyOffset[0]", &TVEMaterial::DecalPolyOffset),
    VX_SET("TVEMaterial.|SetDecalPolyOffset[0]", &TVEMaterial::DecalPolyOffset),
    VX_GET("TVEMaterial.|GetIsDecal[0]", &TVEMaterial::IsDecal),
    VX_SET("TVEMaterial.|SetIsDecal[0]", &TVEMaterial::IsDecal),
    VX_GET("TVEMaterial.|GetForceBind[0]", &TVEMaterial::ForceBind),
    VX_SET("TVEMaterial.|SetForceBind[0]", &TVEMaterial::ForceBind),
    VX_GET("TVEMaterial.|GetCastShadows[0]", &TVEMaterial::CastShadows),
    VX_SET("TVEMaterial.|SetCastShadows[0]", &TVEMaterial::CastShadows),
    VX_GET("TVEMaterial.|GetReceiveShadows[0]", &TVEMaterial::ReceiveShadows),
    VX_SET("TVEMaterial.|SetReceiveShadows[0]", &TVEMaterial::ReceiveShadows),
    VX_GET("TVEMaterial.|GetIsFixed[0]", &TVEMaterial::IsFixed),
    VX_SET("TVEMaterial.|SetIsFixed[0]", &TVEMaterial::IsFixed),
    render_row::Row<&mat::Override>(u"TVEMaterial.|GetShaderOverride[0]", K::FieldRead),
    render_row::Row<&mat::Properties>(u"TVEMaterial.|GetShaderProperty[0]", K::FieldRead),
    render_row::Row<&mat::Face>(u"TVEMaterial.|GetFaceProperties[0]", K::FieldRead),
    render_row::Row<&mat::Blend>(u"TVEMaterial.|GetBlendFunc[0]", K::FieldRead),
    VeskMember<&TVEMaterial::Count>(u"TVEMaterial.|GetCount[0]"),
    render_row::Row<&mat::Attributes>(u"TVEMaterial.|GetAttributes[0]", K::FieldRead),
    // TVEMaterialLib: loading by name loads textures
    {u"TVEMaterialLib.Add[0]", K::Forward, &VeskNative<&mat::MatLibAdd0>},
    VESK_GL_ROW(render_row::Row<&mat::MatLibAdd1>(u"TVEMaterialLib.Add[1]", K::Forward)),
    render_row::Row<&mat::MatLibIndexOf0>(u"TVEMaterialLib.IndexOf[0]", K::Forward),
    render_row::Row<&mat::MatLibIndexOf1>(u"TVEMaterialLib.IndexOf[1]", K::Forward),
    VeskMember<&TVEMaterialLib::Clear>(u"TVEMaterialLib.Clear[0]"),
    render_row::Row<&mat::MatLibDelete0>(u"TVEMaterialLib.Delete[0]", K::Forward),
    render_row::Row<&mat::MatLibDelete1>(u"TVEMaterialLib.Delete[1]", K::Forward),
    VESK_GL_ROW(VeskMember<&TVEMaterialLib::GetItemN>(u"TVEMaterialLib.|GetItems[0]")),
    VeskMember<&TVEMaterialLib::GetItemI>(u"TVEMaterialLib.|GetItemByIndex[0]"),
    VeskMember<&TVEMaterialLib::Count>(u"TVEMaterialLib.|GetCount[0]"),
    // TVEBlendFunc
    VeskConstructor<TVEBlendFunc>(u"TVEBlendFunc.Create[0]"),
    VESK_GL_ROW(VeskMember<&TVEBlendFunc::Bind>(u"TVEBlendFunc.Bind[0]")),
    VeskMember<&TVEBlendFunc::Unbind>(u"TVEBlendFunc.Unbind[0]"),
    VX_GET("TVEBlendFunc.|GetBlendSrc[0]", &TVEBlendFunc::BlendSrc),
    VX_SET("TVEBlendFunc.|SetBlendSrc[0]", &TVEBlendFunc::BlendSrc),
    VX_GET("TVEBlendFunc.|GetBlendDst[0]", &TVEBlendFunc::BlendDst),
    VX_SET("TVEBlendFunc.|SetBlendDst[0]", &TVEBlendFunc::BlendDst),
    VX_GET("TVEBlendFunc.|GetEnabled[0]", &TVEBlendFunc::Enabled),
    VX_SET("TVEBlendFunc.|SetEnabled[0]", &TVEBlendFunc::Enabled),
};

#undef VX_GET
#undef VX_SET

// The classes of every family, in the module's class order.
namespace C = VeskRenderClasses;
// The class rows cover more than the passes and shaders bound here: cameras, fonts, lights,
// models, particles, post scene effects, textures and buffers as well. Each row pairs a class
// object with its script name.
constexpr TQelClassRow kClasses[] = {
    {&C::BlendFunc, u"TVEBlendFunc"},
    {&C::PointView, u"TVEPointView"},
    {&C::Camera, u"TVECamera"},
    {&C::CameraLib, u"TVECameraLib"},
    {&C::Font, u"TVEFont"},
    {&C::FontContext, u"TVEFontContext"},
    {&C::FontLib, u"TVEFontLib"},
    {&C::VolumetricData, u"TVEVolumetricData"},
    {&C::VolumetricLightData, u"TVEVolumetricLightData"},
    {&C::VolumetricIndirectLight, u"TVEVolumetricIndirectLight"},
    {&C::IndirectLightLayer, u"TVEIndirectLightLayer"},
    {&C::IndirectLightLayerLib, u"TVEIndirectLightLayerLib"},
    {&C::Light, u"TVELight"},
    {&C::LightProperties, u"TVELightProperties"},
    {&C::DynamicLight, u"TVEDynamicLight"},
    {&C::DynamicSpotLight, u"TVEDynamicSpotLight"},
    {&C::LightShaft, u"TVELightShaft"},
    {&C::DynamicPointLight, u"TVEDynamicPointLight"},
    {&C::LightLib, u"TVELightLib"},
    {&C::FaceProperties, u"TVEFaceProperties"},
    {&C::Material, u"TVEMaterial"},
    {&C::ShaderOverride, u"TVEShaderOverride"},
    {&C::MaterialLib, u"TVEMaterialLib"},
    {&C::MaterialShader, u"TVEMaterialShader"},
    {&C::MaterialShaderLib, u"TVEMaterialShaderLib"},
    {&C::ModelAnimation, u"TVEModelAnimation"},
    {&C::ModelAnimationLib, u"TVEModelAnimationLib"},
    {&C::Model, u"TVEModel"},
    {&C::HumanModel, u"TVEHumanModel"},
    {&C::AnimModelLib, u"TVEAnimModelLib"},
    {&C::ParticleAppearanceData, u"TVEParticleAppearanceData"},
    {&C::ParticleAppearance, u"TVEParticleAppearance"},
    {&C::Particle, u"TVEParticle"},
    {&C::ParticleCache, u"TVEParticleCache"},
    {&C::ParticleContainer, u"TVEParticleContainer"},
    {&C::ParticleEmitter, u"TVEParticleEmitter"},
    {&C::CustomParticleEmitter, u"TVECustomParticleEmitter"},
    {&C::ParticleEffect, u"TVEParticleEffect"},
    {&C::ParticleController, u"TVEParticleController"},
    {&C::ParticleControllerLib, u"TVEParticleControllerLib"},
    {&C::ParticleEffectLib, u"TVEParticleEffectLib"},
    {&C::PostSceneEffect, u"TVEPostSceneEffect"},
    {&C::PostSceneEffectLib, u"TVEPostSceneEffectLib"},
    {&C::PostSceneCurvedVisibility, u"TVEPostSceneCurvedVisibility"},
    {&C::PostSceneLightGlow, u"TVEPostSceneLightGlow"},
    {&C::PostSceneLensflare, u"TVEPostSceneLensflare"},
    {&C::RenderInfo, u"TVERenderInfo"},
    {&C::RenderPass, u"TVERenderPass"},
    {&C::CallBackPass, u"TVECallBackPass"},
    {&C::NormalPass, u"TVENormalPass"},
    {&C::DepthPass, u"TVEDepthPass"},
    {&C::LightGlowPass, u"TVELightGlowPass"},
    {&C::PostEffectPass, u"TVEPostEffectPass"},
    {&C::FBOPass, u"TVEFBOPass"},
    {&C::CameraRenderPass, u"TVECameraRenderPass"},
    {&C::SimplePostRenderPass, u"TVESimplePostRenderPass"},
    {&C::RenderPassLib, u"TVERenderPassLib"},
    {&C::ShaderSource, u"TVEShaderSource"},
    {&C::ShaderDefines, u"TVEShaderDefines"},
    {&C::ShaderObject, u"TVEShaderObject"},
    {&C::ShaderAccess, u"TVEShaderAccess"},
    {&C::Shader, u"TVEShader"},
    {&C::ShaderLib, u"TVEShaderLib"},
    {&C::ShaderProperty, u"TVEShaderProperty"},
    {&C::ShaderFloat, u"TVEShaderFloat"},
    {&C::ShaderInt, u"TVEShaderInt"},
    {&C::ShaderVec2, u"TVEShaderVec2"},
    {&C::ShaderVec3, u"TVEShaderVec3"},
    {&C::ShaderVec4, u"TVEShaderVec4"},
    {&C::ShaderProperties, u"TVEShaderProperties"},
    {&C::TextOut, u"TVETextOut"},
    {&C::TexGenMode, u"TVETexGenMode"},
    {&C::TexGenModes, u"TVETexGenModes"},
    {&C::Texture, u"TVETexture"},
    {&C::TextureLib, u"TVETextureLib"},
    {&C::TextureData, u"TVETextureData"},
    {&C::TextureDataLib, u"TVETextureDataLib"},
    {&C::VBO, u"TVEVBO"},
    {&C::VBOLib, u"TVEVBOLib"},
    {&C::VertexList, u"TVEVertexList"},
    {&C::RenderEventHandler, u"TVERenderEventHandler"},
    {&C::RenderEventHandlerLib, u"TVERenderEventHandlerLib"},
};

}  // namespace

// Each table carries the module name. The two method tables hold only rows and the class table
// holds only classes, so each one binds separately.
const TQelModuleTable PassTable{kModule, kPassRows, {}, {}};
const TQelModuleTable ShaderTable{kModule, kShaderRows, {}, {}};
const TQelModuleTable ClassTable{kModule, {}, kClasses, {}};

// Script text 1 is the shader source and text 2 is the render event handler source.
std::u16string_view GetScriptSource() { return VeskRenderSources::Shaders; }
std::u16string_view GetScriptSource2() { return VeskRenderSources::EventHandlers; }

// Binds the pass and shader rows defined here together with the texture, geometry, light and
// effect tables of the same module.
void BindMethods(TQelRunAccess& access) {
  QelBindMethodTable(access, PassTable);
  QelBindMethodTable(access, ShaderTable);
  QelBindMethodTable(access, TextureTable);
  QelBindMethodTable(access, GeometryTable);
  QelBindMethodTable(access, LightTable);
  QelBindMethodTable(access, EffectTable);
}
// Classes bind through their own call, separately from the methods.
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, ClassTable); }

void RegisterScriptUnit() {
  // The text selector returns the event handler source only for 2; any other number, such as 1,
  // gives the shader source.
  VeskRegisterModuleUnits(
      kModule, [](int text) { return text == 2 ? GetScriptSource2() : GetScriptSource(); }, BindMethods, BindClasses);
}

}  // namespace veskScriptApiRenderer

namespace VeskRenderEvents {
using veskScriptApiRenderer::kHostHandler;
TQelNativeMethodPointer GetPassEvent(TQelExecutionData& d, std::uint32_t self, int which) {
  using veskScriptApiRenderer::TVeskPassEvent;
  // self resolves to the callback pass, and which picks the event as in PassEvent.
  // target<TVeskPassEvent>() is null when the event is empty or holds another callable.
  const auto* e = veskScriptApiRenderer::PassEvent(*VeskObject<TVECallBackPass>(d, self), which).target<TVeskPassEvent>();
  // So a handler that is not a script's reads as an empty pointer here, unlike shader events.
  return e ? e->Pointer : TQelNativeMethodPointer{};
}
void SetPassEvent(TQelExecutionData& d, std::uint32_t self, int which, TQelNativeMethodPointer pointer) {
  // The event is cleared before any new callable is stored. A pointer with a zero code therefore
  // leaves the event empty.
  auto& event = veskScriptApiRenderer::PassEvent(*VeskObject<TVECallBackPass>(d, self), which);
  event = nullptr;
  // The callable records this execution data and its life watch, so later calls stop once that
  // data is gone.
  if (pointer.Code) event = veskScriptApiRenderer::TVeskPassEvent{&d, pointer, d.LifeWatch()};
}
TQelNativeMethodPointer GetShaderEvent(TQelExecutionData& d, std::uint32_t self, int which) {
  using veskScriptApiRenderer::TVeskShaderEvent;
  // Unlike pass events, an event the host set is reported rather than hidden.
  const auto& event = veskScriptApiRenderer::ShaderEvent(*VeskObject<TVEShaderObject>(d, self), which);
  if (!event) return {};
  // A script's own handler reads back as the pointer it stored.
  if (const auto* e = event.target<TVeskShaderEvent>()) return e->Pointer;
  // Any other handler reads as kHostHandler paired with this shader's handle, so writing it back
  // can find the shader to copy from.
  return {kHostHandler, self};
}
void SetShaderEvent(TQelExecutionData& d, std::uint32_t self, int which, TQelNativeMethodPointer pointer) {
  // The target shader is resolved before the event is picked.
  TVEShaderObject* shader = VeskObject<TVEShaderObject>(d, self);
  auto& event = veskScriptApiRenderer::ShaderEvent(*shader, which);
  if (pointer.Code == kHostHandler) {
    // The host's handler read from this shader or another one.
    TVEShaderObject* source = VeskObject<TVEShaderObject>(d, pointer.Data);
    // Another shader's event is copied onto this one. For example, reading A's OnActivated and
    // writing it to B gives B a copy of A's handler, while writing it back to A leaves A
    // unchanged.
    if (source != shader) event = veskScriptApiRenderer::ShaderEvent(*source, which);
    return;
  }
  // Any other pointer replaces the handler, and a zero code leaves the event empty.
  event = nullptr;
  // The stored callable records the execution data and its life watch, as pass events do.
  if (pointer.Code) event = veskScriptApiRenderer::TVeskShaderEvent{&d, pointer, d.LifeWatch()};
}
}  // namespace VeskRenderEvents

}  // namespace vesk
