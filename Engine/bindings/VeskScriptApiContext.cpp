/*
 * Binds the "Vesk.System.Context" script unit: kSource declares TVERenderContext to scripts,
 * kMethods maps member names of the render context, render control and engine data to native
 * functions, and kClasses links the three host classes. A context the script makes
 * (CreateSubContext) lives in a TContextKeep. When an engine data the script made starts using
 * that context, VeskUseRenderContext disowns the context's handle to the host and counts users in
 * a map guarded by gUseLock. VeskUnuseRenderContext, reached from the engine data's keep
 * destructor or from SetRenderContext, hands the handle back when the count reaches zero. The file
 * also holds TVeskScriptPair's methods and the script file-read check.
 */
#include "Engine/bindings/VeskScriptApiContext.h"

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/view/VECamera.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VERenderControl.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiPhysics.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Context"
const TQelNativeClass RenderControl{"TVERenderControl", &H::Object};
const TQelNativeClass EngineData{"TVEEngineData", &H::Object};
// Unlike the other two classes, its parent is TVEScript's component object class rather than the
// plain host Object.
const TQelNativeClass RenderContext{"TVERenderContext", &TVEScript::ComponentObjectClass()};
}  // namespace VeskApiClasses

namespace veskScriptApiContext {

namespace {

// The private Get/Set routines behind each property match the "|Get…[0]" and "|Set…[0]" rows in
// kMethods by name. The implementation section is empty because every routine is external.
constexpr std::u16string_view kSource = uR"(unit Vesk.System.Context;

interface

uses
  Vesk.System.Sound, Vesk.System.Types;

type
  TVEVSyncMode = (vsmSync, vsmNoSync);

  TVERenderContext = class(TExternalObject)
  private
    function GetSoundContext: TVESoundContext; external;
    function GetFrameCounter: Int64; external;
    procedure SetFrameCounter(const Value: Int64); external;
    function GetColorBits: Integer; external;
    procedure SetColorBits(const Value: Integer); external;
    function GetZBits: Integer; external;
    procedure SetZBits(const Value: Integer); external;
    function GetStencilBits: Integer; external;
    procedure SetStencilBits(const Value: Integer); external;
    function GetAccumBits: Integer; external;
    procedure SetAccumBits(const Value: Integer); external;
    function GetAuxBuffers: Integer; external;
    procedure SetAuxBuffers(const Value: Integer); external;
    function GetLayer: Integer; external;
    procedure SetLayer(const Value: Integer); external;
    function GetDepthBufferMin: Double; external;
    procedure SetDepthBufferMin(const Value: Double); external;
    function GetDepthBufferMax: Double; external;
    procedure SetDepthBufferMax(const Value: Double); external;
    function GetFieldOfView: Double; external;
    procedure SetFieldOfView(const Value: Double); external;
    function GetVSync: TVEVSyncMode; external;
    procedure SetVSync(const Value: TVEVSyncMode); external;
    function GetOculusRiftEnabled: Boolean; external;
    procedure SetOculusRiftEnabled(const Value: Boolean); external;
  public
    procedure CreateContext; external;
    procedure FreeContext; external;
    procedure ClearScreen; external;
    procedure Render; external;
    procedure SwapBuffer; external;
    procedure Resize(Width, Height: Cardinal); external;
    class function SetScreenResolution(Width, Height, BPP, RefreshRate: Integer): Boolean; external;
    function CheckExtensions(var Supported, Unsupported, Details: string): Boolean; external;
    function IsSoftwareRenderer: Boolean; external;
    function CreateSubContext: TVERenderContext; external;
    procedure Activate; external;
    procedure Deactivate; external;
    function ScreenToScene(const MousePos: TPoint): TVector3; external;
    function SceneToScreen(const Pos: TVector3): TPoint; external;
    property SoundContext: TVESoundContext read GetSoundContext;
    property FrameCounter: Int64 read GetFrameCounter write SetFrameCounter;
    property ColorBits: Integer read GetColorBits write SetColorBits;
    property ZBits: Integer read GetZBits write SetZBits;
    property StencilBits: Integer read GetStencilBits write SetStencilBits;
    property AccumBits: Integer read GetAccumBits write SetAccumBits;
    property AuxBuffers: Integer read GetAuxBuffers write SetAuxBuffers;
    property Layer: Integer read GetLayer write SetLayer;
    property DepthBufferMin: Double read GetDepthBufferMin write SetDepthBufferMin;
    property DepthBufferMax: Double read GetDepthBufferMax write SetDepthBufferMax;
    property FieldOfView: Double read GetFieldOfView write SetFieldOfView;
    property VSync: TVEVSyncMode read GetVSync write SetVSync;
    property OculusRiftEnabled: Boolean read GetOculusRiftEnabled write SetOculusRiftEnabled;
  end;

implementation

end.
)";

using D = TQelExecutionData;
using U32 = std::uint32_t;
using K = TQelRowKind;
using Ctx = TVERenderContext;
using Data = TVEEngineData;
using Control = TVERenderControl;

// The Render module's library classes, handed out as its own keys expect.
constexpr const TQelNativeClass& LightLibClass = VeskRenderClasses::LightLib;
constexpr const TQelNativeClass& IndirectLayerLibClass = VeskRenderClasses::IndirectLightLayerLib;
constexpr const TQelNativeClass& ParticleEffectLibClass = VeskRenderClasses::ParticleEffectLib;
constexpr const TQelNativeClass& PostSceneEffectLibClass = VeskRenderClasses::PostSceneEffectLib;

// Turns a raw engine pointer into a script handle of class c through QelHostHandle. In this file
// it is used only for objects reached through a context, a control or an engine data.
template <class T>
U32 Give(D& d, T* object, const TQelNativeClass& c) {
  return QelHostHandle(d, object, c);
}

// Ownership --------------------------------------------------------------------------------

// A render context the script made (CreateSubContext).
struct TContextKeep final : TVeskKeptBase {
  // Owns the context, so freeing the keep destroys the context.
  std::unique_ptr<Ctx> Context;
  // Lets lookups through TVeskKeptBase reach the context itself.
  void* Value() override { return Context.get(); }
};

// While engine data of the script use a context the script made, the
// context's handle is host-owned (Free raises EInvalidPointer) and its holder
// waits here; the last user gives it back.
struct TContextUse {
  // The execution data whose handle was disowned; the handle is adopted back into it.
  D* Data;
  U32 Handle;
  // The script's holder, taken off the handle and kept alive here while engine data use the
  // context.
  std::shared_ptr<TQelHostObject> Holder;
  // Number of engine data on the context; it starts at 1 and the entry is erased when it falls to
  // 0.
  int Users;
};
// Guards every read and change of Uses().
std::mutex gUseLock;
std::unordered_map<const Ctx*, TContextUse>& Uses() {
  // Allocated once and never deleted, so the map is not destroyed at exit while keep destructors
  // may still call VeskUnuseRenderContext.
  static auto* uses = new std::unordered_map<const Ctx*, TContextUse>;
  return *uses;
}

}  // namespace
}  // namespace veskScriptApiContext

using veskScriptApiContext::D;
using veskScriptApiContext::U32;

// Example: two script engine data on one script-made context. The first call disowns the handle
// and records Users = 1, and the second only raises Users to 2. Later, the first unuse lowers it
// to 1 and returns, and the second adopts the handle back.
void VeskUseRenderContext(D& d, U32 handle, TVERenderContext* ctx) {
  using namespace veskScriptApiContext;
  // A nil context is never counted, which matches VeskUnuseRenderContext ignoring nil.
  if (!ctx) return;
  std::lock_guard<std::mutex> l(gUseLock);
  // Already tracked: the handle is already host-owned, so only the count changes.
  if (auto it = Uses().find(ctx); it != Uses().end()) {
    ++it->second.Users;
    return;
  }
  // Only a handle the script keeps as a TContextKeep is tracked. A context the host owns has no
  // kept object here, or a different one, and is left alone.
  std::shared_ptr<TQelHostObject> held = d.HostObject(handle);
  // Engine classes are kept only through TVeskKeptBase (the class check passed).
  if (!held || !dynamic_cast<TContextKeep*>(static_cast<TVeskKeptBase*>(held.get()))) return;  // the host's
  held.reset();
  // From here the handle refers to ctx as a host-owned RenderContext, and the returned holder
  // carries the script's keep.
  std::shared_ptr<TQelHostObject> holder = d.DisownHostObject(handle, ctx, &VeskApiClasses::RenderContext);
  // If no holder comes back, nothing is recorded, and a later unuse of this context finds no entry
  // and does nothing.
  if (holder) Uses().emplace(ctx, TContextUse{&d, handle, std::move(holder), 1});
}

namespace veskScriptApiContext {
namespace {
// Whether the script made the context (kept, or in use by its engine data).
bool ScriptMade(D& d, U32 handle, const Ctx* ctx) {
  // A handle still kept by the script means the script made the context. Otherwise the context may
  // be one whose handle was disowned into Uses().
  if (d.HostObject(handle)) return true;
  std::lock_guard<std::mutex> l(gUseLock);
  return Uses().count(ctx) != 0;
}
}  // namespace
}  // namespace veskScriptApiContext

// Counterpart of VeskUseRenderContext. It does nothing for nil, for contexts never tracked and
// while other users remain.
void VeskUnuseRenderContext(const TVERenderContext* ctx) {
  using namespace veskScriptApiContext;
  if (!ctx) return;
  // Filled only once the last user is gone; every earlier return leaves it unused.
  TContextUse back;
  {
    std::lock_guard<std::mutex> l(gUseLock);
    const auto it = Uses().find(ctx);
    // The decrement happens under the lock, so two engine data released together cannot both see a
    // count above zero.
    if (it == Uses().end() || --it->second.Users > 0) return;
    // Moved out before erasing so the holder survives the map entry.
    back = std::move(it->second);
    Uses().erase(it);
  }
  // Outside the lock: a holder that cannot go back frees the context.
  back.Data->AdoptHostObject(back.Handle, std::move(back.Holder));
}

// Records the run time's life watch with the pointer, so later calls can tell whether that run
// time is still alive.
TVeskScriptPair TVeskScriptPair::Make(D& d, TQelNativeMethodPointer pointer) { return {&d, pointer, d.LifeWatch()}; }

// A pointer with no code counts as no handler, just like an ended run time.
bool TVeskScriptPair::Live() const { return Pointer.Code && Life.Lives(); }

void TVeskScriptPair::Call(std::vector<TQelCallArg> args) const {
  // A call on a dead or empty pair is dropped without error; args are moved into the call.
  if (Live()) QelCallScriptMethod(*Data, Pointer, std::move(args));
}

// Returns true for URLs left to other schemes' handlers, and for file paths the script host agrees
// to open for reading.
bool VeskScriptMayRead(const TVEURL& url) {
  if (!url.Scheme.empty() && !StringEquals(url.Scheme, "file", false)) return true;
  // Normalized on a copy, so the caller's URL stays unchanged.
  TVEURL u = url;
  TVEFileManager::NormalizeURL(u);
  // A folder URL (file name "*" or none) is checked as the folder.
  if (u.FileName == "*") u.FileName.clear();
  // Turns the normalized URL into a filesystem path for the check below.
  const std::filesystem::path path = TVEURLHelper::ToPath(u);
  // Empty or relative paths are refused before any open is tried.
  if (path.empty() || !path.is_absolute()) return false;
  try {
    // Only whether the open throws matters here; any std::exception becomes a refusal.
    QelOpenScriptHostPath(path, O_RDONLY);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

namespace veskScriptApiContext {
namespace {

using TEngineDataKeep = TVeskOnContext<Data>;

// TVERenderContext -------------------------------------------------------------------------

namespace context {
// Makes a sub-context from the context behind self and hands it to the script as a kept
// TContextKeep, which VeskUseRenderContext later recognizes.
U32 CreateSub(D& d, U32 self) {
  auto holder = std::make_shared<TContextKeep>();
  holder->Context = VeskObject<Ctx>(d, self)->CreateSubContext();
  // No sub-context: the script gets handle 0, that is nil, and the empty holder is dropped.
  if (!holder->Context) return 0;
  // Set before keeping, so class checks on the new handle accept it as a TVERenderContext.
  holder->HostClass = &VeskApiClasses::RenderContext;
  return d.KeepHostObject(std::move(holder));
}
bool CheckExtensions(D& d, U32 self, TQelVar<std::u16string> supported, TQelVar<std::u16string> unsupported,
                     TQelVar<std::u16string> details) {
  // The engine fills these three UTF-8 strings, which are decoded to UTF-16 for the script's var
  // parameters.
  std::string s, u, x;
  const bool all = VeskObject<Ctx>(d, self)->CheckExtensions(s, u, x);
  supported.Set(DecodeUTF8(s));
  unsupported.Set(DecodeUTF8(u));
  details.Set(DecodeUTF8(x));
  // The engine's result is passed through unchanged; the strings are written whatever it returns.
  return all;
}
// A class function: no context is at hand, so it reaches the window-system
// context's own operation (the base has none), on the primary output.
bool SetScreenResolution(std::int32_t width, std::int32_t height, std::int32_t bpp, std::int32_t refreshRate) {
  // Any zero width or height sends all zeros, whatever bpp and rate are. For example, (0, 600, 32,
  // 60) becomes (0, 0, 0, 0, 0).
  if (width == 0 || height == 0) return TVEEGLRenderContext::ChangeScreenResolution(0, 0, 0, 0, 0);
  // Checked before the unsigned casts below, where -1 would otherwise become 4294967295.
  if (width < 0 || height < 0 || bpp < 0 || refreshRate < 0) return false;
  return TVEEGLRenderContext::ChangeScreenResolution(0, static_cast<std::uint32_t>(width),
                                                     static_cast<std::uint32_t>(height),
                                                     static_cast<std::uint32_t>(bpp),
                                                     static_cast<std::uint32_t>(refreshRate));
}
// The script's TPoint arrives as a record, and the function's TVector3 result is written into the
// out record.
void ScreenToScene(D& d, U32 self, TQelRecordRef mouse, TQelRecordRef out) {
  const TVEPoint p = mouse.Get<TVEPoint>(0);
  out.Set<TGLVectorf3>(0, VeskObject<Ctx>(d, self)->ScreenToScene(TVEScreenPoint{p.x, p.y}));
}
void SceneToScreen(D& d, U32 self, TQelRecordRef pos, TQelRecordRef out) {
  // The screen point's X and Y are copied back into the script's TPoint record.
  const TVEScreenPoint p = VeskObject<Ctx>(d, self)->SceneToScreen(pos.Get<TGLVectorf3>(0));
  out.Set<TVEPoint>(0, TVEPoint{p.X, p.Y});
}
void Resize(Ctx& c, std::uint32_t w, std::uint32_t h) { c.Resize(w, h); }
U32 GetSoundContext(D& d, U32 self) {
  // The handle is given under the Sound module's SoundContext class.
  return Give(d, VeskObject<Ctx>(d, self)->SoundContext(), VeskApiClasses::SoundContext);
}
std::uint8_t GetVSync(Ctx& c) { return static_cast<std::uint8_t>(c.GetVSync()); }
// Byte 0 means vsmSync and any other value means vsmNoSync, the order of the script's
// TVEVSyncMode. GetVSync returns the engine value as a byte.
void SetVSync(Ctx& c, std::uint8_t v) { c.SetVSync(v ? TVEVSyncMode::vsmNoSync : TVEVSyncMode::vsmSync); }
}  // namespace context

// TVERenderControl -------------------------------------------------------------------------

namespace control {
// The base's requests, each with its event's argument.
void ShowCursor(Control& c, std::int32_t a) { c.ShowCursor(a); }
void HideCursor(Control& c, std::int32_t a) { c.HideCursor(a); }
void CenterCursor(Control& c) { c.CenterCursor(); }
void BeginLoading(Control& c, std::int32_t a) { c.BeginLoading(a); }
void UpdateLoading(Control& c, std::int32_t a, std::int32_t b) { c.UpdateLoading(a, b); }
void EndLoading(Control& c, std::int32_t a) { c.EndLoading(a); }
void ProcessMessages(Control& c, std::int32_t a) { c.ProcessMessages(a); }
// The record is read before the call and written after it, so the engine's CursorDelta both
// receives the script's point and updates it in place.
void CursorDelta(D& d, U32 self, TQelRecordRef out) {
  TVEPoint delta = out.Get<TVEPoint>(0);
  VeskObject<Control>(d, self)->CursorDelta(delta);
  out.Set<TVEPoint>(0, delta);
}
void ScreenSize(D& d, U32 self, TQelRecordRef out) {
  const Control& c = *VeskObject<Control>(d, self);
  // The control's ScreenWidth and ScreenHeight fields become the result record's point.
  out.Set<TVEPoint>(0, TVEPoint{c.ScreenWidth, c.ScreenHeight});
}
// Both go to the control's context's virtual operation; nothing without one.
void ClearScreen(Control& c) {
  if (c.RenderContext) c.RenderContext->ClearScreen();
}
void Invalidate(Control& c) {
  if (c.RenderContext) c.RenderContext->SwapBuffer();
}
U32 GetRenderContext(D& d, U32 self) {
  return Give(d, VeskObject<Control>(d, self)->RenderContext, VeskApiClasses::RenderContext);
}
}  // namespace control

// TVEEngineData ----------------------------------------------------------------------------

namespace data {
// VeskKeepOnContext makes the engine data on the context behind the handle (nil allowed), keeps it
// for the script and registers it as a user of that context.
U32 Create(D& d, U32 context, bool xmlMode) {
  return VeskKeepOnContext<TEngineDataKeep>(d, context, VeskApiClasses::EngineData,
                                            [xmlMode](Ctx* ctx) { return std::make_unique<Data>(ctx, xmlMode); });
}
// Create[0] is the overload without xmlMode and passes false.
U32 Create0(D& d, U32 context) { return Create(d, context, false); }
U32 Create1(D& d, U32 context, bool xmlMode) { return Create(d, context, xmlMode); }

// Changes the engine data's context while keeping the use counts right. For an engine data the
// host owns, it only refuses script-made contexts.
void SetRenderContext(D& d, U32 self, U32 context) {
  Data& e = *VeskObject<Data>(d, self);
  // true lets a nil handle pass as no context.
  Ctx* ctx = VeskObject<Ctx>(d, context, true);
  // No keep of this type means the engine data is the host's, not the script's.
  TEngineDataKeep* keep = VeskKeptAs<TEngineDataKeep>(d, self);
  if (!keep) {
    // An engine data of the host outlives what the script frees: it takes
    // only contexts the host owns.
    if (ctx && ScriptMade(d, context, ctx)) throw EQelHostError(QelHostClasses::InvalidPointer, "The object belongs to another owner");
    e.SetRenderContext(ctx);
    return;
  }
  // Same context again: it is set once more with no change to the use counts.
  if (keep->Using == ctx) return e.SetRenderContext(ctx);
  // The new context is taken into use before the old one is let go. Example: moving from A to B
  // disowns B's handle (Users = 1), stores B, and then A's count falls and, at zero, A's handle
  // returns to the script. With a nil new context, only the old one is released.
  VeskUseRenderContext(d, context, ctx);
  e.SetRenderContext(ctx);
  const Ctx* old = keep->Using;
  keep->Using = ctx;
  VeskUnuseRenderContext(old);
}

void Prepare(Data& e, TVEMapRender* r) { e.Prepare(r); }
// The camera is another module's class, so it is looked up with VeskForeignObject under the Render
// module's Camera class; handle 0 gives nil.
void SwitchToCamera(D& d, U32 self, U32 camera) {
  VeskObject<Data>(d, self)->SwitchToCamera(VeskForeignObject<TVECamera>(d, camera, VeskRenderClasses::Camera));
}
void SetCurrentCamera(D& d, U32 self, U32 camera) {
  // Stores the camera through StoreCurrentCamera rather than switching to it.
  VeskObject<Data>(d, self)->StoreCurrentCamera(VeskForeignObject<TVECamera>(d, camera, VeskRenderClasses::Camera));
}
// Plain field assignment, with no use counting as for contexts.
void SetLevel(Data& e, TVELevel* l) { e.Level = l; }
U32 GetPhysics(D& d, U32 self) { return Give(d, VeskObject<Data>(d, self)->GetPhysics(), VeskApiClasses::NewtonWorld); }

// Field reads of the engine data's libraries and objects.
template <class T, T& (Data::*Get)() const, const TQelNativeClass& C>
U32 Lib(D& d, U32 self) {
  // The getter returns a reference, so its address is what becomes the handle.
  return Give(d, &(VeskObject<Data>(d, self)->*Get)(), C);
}
template <class T, T* (Data::*Get)() const, const TQelNativeClass& C>
U32 Ptr(D& d, U32 self) {
  // Unlike Lib, the getter returns a pointer, which may be nil.
  return Give(d, (VeskObject<Data>(d, self)->*Get)(), C);
}
U32 GetLevel(D& d, U32 self) {
  // Looks the level up with HandleOfHostObject under the Level class rather than through Give.
  return d.HandleOfHostObject(VeskObject<Data>(d, self)->Level, &VeskApiClasses::Level);
}
}  // namespace data

namespace RC = VeskRenderClasses;
namespace AC = VeskApiClasses;

// Builds the row name by literal concatenation. For example, VX_LIB("Font", …) gives
// u"TVEEngineData.|GetFont[0]" bound to data::Lib over Data::Font.
#define VX_LIB(Name, Type, Get, Class) \
  {u"TVEEngineData.|Get" Name "[0]", K::FieldRead, &VeskNative<&data::Lib<Type, &Data::Get, Class>>}

// Row names have the form Class.Member[index], with Create[0] and Create[1] separating the two
// constructors. Names with "|" are the private Get/Set routines behind properties.
constexpr TQelMethodRow kMethods[] = {
    // TVERenderContext
    VeskMember<&Ctx::CreateContext>(u"TVERenderContext.CreateContext[0]", K::VirtualCall),
    VESK_GL_ROW(VeskMember<&Ctx::ClearScreen>(u"TVERenderContext.ClearScreen[0]", K::VirtualCall)),
    VESK_GL_ROW(VeskMember<&Ctx::Render>(u"TVERenderContext.Render[0]", K::VirtualCall)),
    VESK_GL_ROW(VeskMember<&Ctx::SwapBuffer>(u"TVERenderContext.SwapBuffer[0]", K::VirtualCall)),
    VeskRecordRow<&context::Resize>(u"TVERenderContext.Resize[0]", K::VirtualCall),
    {u"TVERenderContext.CreateSubContext[0]", K::VirtualCall, &VeskNative<&context::CreateSub>},
    VeskMember<&Ctx::Activate>(u"TVERenderContext.Activate[0]", K::VirtualCall),
    VeskMember<&Ctx::Deactivate>(u"TVERenderContext.Deactivate[0]", K::VirtualCall),
    VeskMember<&Ctx::FreeContext>(u"TVERenderContext.FreeContext[0]"),
    VESK_GL_ROW((TQelMethodRow{u"TVERenderContext.CheckExtensions[0]", K::Forward, &VeskNative<&context::CheckExtensions>})),
    VESK_GL_ROW(VeskMember<&Ctx::IsSoftwareRenderer>(u"TVERenderContext.IsSoftwareRenderer[0]")),
    VESK_GL_ROW((TQelMethodRow{u"TVERenderContext.ScreenToScene[0]", K::Forward, &VeskNative<&context::ScreenToScene>})),
    VESK_GL_ROW((TQelMethodRow{u"TVERenderContext.SceneToScreen[0]", K::Forward, &VeskNative<&context::SceneToScreen>})),
    VeskRecordRow<&context::SetScreenResolution>(u"TVERenderContext.SetScreenResolution[0]", K::Forward),
    {u"TVERenderContext.|GetSoundContext[0]", K::FieldRead, &VeskNative<&context::GetSoundContext>},
    VeskFieldRead<&Ctx::FrameCounter>(u"TVERenderContext.|GetFrameCounter[0]"),
    VeskFieldWrite<&Ctx::FrameCounter>(u"TVERenderContext.|SetFrameCounter[0]"),
    VeskFieldRead<&Ctx::ColorBits>(u"TVERenderContext.|GetColorBits[0]"),
    VeskFieldWrite<&Ctx::ColorBits>(u"TVERenderContext.|SetColorBits[0]"),
    VeskFieldRead<&Ctx::ZBits>(u"TVERenderContext.|GetZBits[0]"),
    VeskFieldWrite<&Ctx::ZBits>(u"TVERenderContext.|SetZBits[0]"),
    VeskFieldRead<&Ctx::StencilBits>(u"TVERenderContext.|GetStencilBits[0]"),
    VeskFieldWrite<&Ctx::StencilBits>(u"TVERenderContext.|SetStencilBits[0]"),
    VeskFieldRead<&Ctx::AccumBits>(u"TVERenderContext.|GetAccumBits[0]"),
    VeskFieldWrite<&Ctx::AccumBits>(u"TVERenderContext.|SetAccumBits[0]"),
    VeskFieldRead<&Ctx::AuxBuffers>(u"TVERenderContext.|GetAuxBuffers[0]"),
    VeskFieldWrite<&Ctx::AuxBuffers>(u"TVERenderContext.|SetAuxBuffers[0]"),
    VeskFieldRead<&Ctx::Layer>(u"TVERenderContext.|GetLayer[0]"),
    VeskFieldWrite<&Ctx::Layer>(u"TVERenderContext.|SetLayer[0]"),
    VeskFieldRead<&Ctx::DepthBufferMin>(u"TVERenderContext.|GetDepthBufferMin[0]"),
    VeskFieldWrite<&Ctx::DepthBufferMin>(u"TVERenderContext.|SetDepthBufferMin[0]"),
    VeskFieldRead<&Ctx::DepthBufferMax>(u"TVERenderContext.|GetDepthBufferMax[0]"),
    VeskFieldWrite<&Ctx::DepthBufferMax>(u"TVERenderContext.|SetDepthBufferMax[0]"),
    VeskFieldRead<&Ctx::FieldOfView>(u"TVERenderContext.|GetFieldOfView[0]"),
    VeskFieldWrite<&Ctx::FieldOfView>(u"TVERenderContext.|SetFieldOfView[0]"),
    VeskRecordRow<&context::GetVSync>(u"TVERenderContext.|GetVSync[0]", K::FieldRead),
    VeskRecordRow<&context::SetVSync>(u"TVERenderContext.|SetVSync[0]", K::VirtualCall),
    VeskFieldRead<&Ctx::OculusRiftEnabled>(u"TVERenderContext.|GetOculusRiftEnabled[0]"),
    VeskFieldWrite<&Ctx::OculusRiftEnabled>(u"TVERenderContext.|SetOculusRiftEnabled[0]"),
    // TVERenderControl
    VeskRecordRow<&control::ShowCursor>(u"TVERenderControl.ShowCursor[0]", K::Forward),
    VeskRecordRow<&control::HideCursor>(u"TVERenderControl.HideCursor[0]", K::Forward),
    VeskRecordRow<&control::CenterCursor>(u"TVERenderControl.CenterCursor[0]", K::Forward),
    VeskRecordRow<&control::BeginLoading>(u"TVERenderControl.BeginLoading[0]", K::Forward),
    VeskRecordRow<&control::UpdateLoading>(u"TVERenderControl.UpdateLoading[0]", K::Forward),
    VeskRecordRow<&control::EndLoading>(u"TVERenderControl.EndLoading[0]", K::Forward),
    VeskRecordRow<&control::ProcessMessages>(u"TVERenderControl.ProcessMessages[0]", K::Forward),
    {u"TVERenderControl.CursorDelta[0]", K::VirtualCall, &VeskNative<&control::CursorDelta>},
    VESK_GL_ROW(VeskAdapter<&control::ClearScreen>(u"TVERenderControl.ClearScreen[0]")),
    VESK_GL_ROW(VeskAdapter<&control::Invalidate>(u"TVERenderControl.Invalidate[0]")),
    {u"TVERenderControl.ScreenSize[0]", K::RecordValue, &VeskNative<&control::ScreenSize>},
    {u"TVERenderControl.|GetRenderContext[0]", K::FieldRead, &VeskNative<&control::GetRenderContext>},
    // TVEEngineData
    {u"TVEEngineData.Create[0]", K::Adapter, &VeskNative<&data::Create0>},
    {u"TVEEngineData.Create[1]", K::Constructor, &VeskNative<&data::Create1>},
    VeskMember<&Data::Clear>(u"TVEEngineData.Clear[0]"),
    VeskMember<&Data::Activate>(u"TVEEngineData.Activate[0]"),
    VeskRecordRow<&data::Prepare>(u"TVEEngineData.Prepare[0]", K::Forward),
    {u"TVEEngineData.SwitchToCamera[0]", K::Forward, &VeskNative<&data::SwitchToCamera>},
    VeskMember<&Data::SwitchToDefaultCamera>(u"TVEEngineData.SwitchToDefaultCamera[0]"),
    VeskMember<&Data::PublishObjectsToComponents>(u"TVEEngineData.PublishObjectsToComponents[0]"),
    {u"TVEEngineData.|GetPhysics[0]", K::Forward, &VeskNative<&data::GetPhysics>},
    VX_LIB("Font", TVEFontLib, Font, RC::FontLib),
    VX_LIB("PerfTimer", TVEPerfTimer, PerfTimer, AC::PerfTimer),
    VX_LIB("TextureData", TVETextureDataLib, TextureData, RC::TextureDataLib),
    VX_LIB("Texture", TVETextureLib, Texture, RC::TextureLib),
    VX_LIB("Material", TVEMaterialLib, Material, RC::MaterialLib),
    VX_LIB("SoundResource", TVESoundResourceLib, SoundResource, AC::SoundResourceLib),
    VX_LIB("MaterialShader", TVEMaterialShaderLib, MaterialShader, RC::MaterialShaderLib),
    VX_LIB("Shader", TVEShaderLib, Shader, RC::ShaderLib),
    VX_LIB("AnimModel", TVEAnimModelLib, AnimModel, RC::AnimModelLib),
    VX_LIB("VBO", TVEVBOLib, VBO, RC::VBOLib),
    VX_LIB("GUIRenderer", TVERenderEventHandlerLib, GUIRenderer, RC::RenderEventHandlerLib),
    VX_LIB("Light", TVELightLib, Light, LightLibClass),
    VX_LIB("IndirectLayer", TVEIndirectLightLayerLib, IndirectLayer, IndirectLayerLibClass),
    VX_LIB("Camera", TVECameraLib, Camera, RC::CameraLib),
    VX_LIB("ViewPos", TVECamera, ViewPos, RC::Camera),
    {u"TVEEngineData.|GetCurrentCamera[0]", K::FieldRead,
     &VeskNative<&data::Ptr<TVECamera, &Data::CurrentCamera, RC::Camera>>},
    VX_LIB("RenderInfo", TVERenderInfo, RenderInfo, RC::RenderInfo),
    VX_LIB("RenderPass", TVERenderPassLib, RenderPass, RC::RenderPassLib),
    VX_LIB("Particle", TVEParticleEffectLib, Particle, ParticleEffectLibClass),
    VX_LIB("PostEffects", TVEPostSceneEffectLib, PostEffects, PostSceneEffectLibClass),
    {u"TVEEngineData.|GetRenderContext[0]", K::FieldRead,
     &VeskNative<&data::Ptr<Ctx, &Data::RenderContext, AC::RenderContext>>},
    {u"TVEEngineData.|GetLevel[0]", K::FieldRead, &VeskNative<&data::GetLevel>},
    {u"TVEEngineData.|SetCurrentCamera[0]", K::FieldWrite, &VeskNative<&data::SetCurrentCamera>},
    VeskRecordRow<&data::SetLevel>(u"TVEEngineData.|SetLevel[0]", K::FieldWrite),
    {u"TVEEngineData.|SetRenderContext[0]", K::Forward, &VeskNative<&data::SetRenderContext>},
};

#undef VX_LIB

// Links each host class to the script class name that the method rows use.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::RenderControl, u"TVERenderControl"},
    {&VeskApiClasses::EngineData, u"TVEEngineData"},
    {&VeskApiClasses::RenderContext, u"TVERenderContext"},
};

}  // namespace

// Shared by the binders below and exported through the header.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return kSource; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Registers the module name, its source and both binders with the module registry.
void RegisterScriptUnit() { VeskRegisterModuleUnits(kModule, GetScriptSource(), BindMethods, BindClasses); }

}  // namespace veskScriptApiContext

}  // namespace vesk
