// "Vesk.System.Render": textures, texture data, fonts and text output;
// vertex buffers, vertex lists, transforms, point views, cameras and models.
#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/engine/models/VEModel.h"
#include "Engine/view/VECamera.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/view/VEPointView.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "Engine/services/VELight.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/qel/QelTryBlock.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

namespace VeskRenderClasses {
// Script classes for this module, each pairing the name scripts see with a parent class. Camera
// and Model take PointView as parent, and HumanModel takes Model, so rows written for a parent
// also reach its subclasses. The TQelHostType specialisations below tie each engine type to one of
// these.
const TQelNativeClass TextureData{"TVETextureData", &QelHostClasses::Object};
const TQelNativeClass TextureDataLib{"TVETextureDataLib", &QelHostClasses::Object};
const TQelNativeClass TexGenMode{"TVETexGenMode", &QelHostClasses::Object};
const TQelNativeClass TexGenModes{"TVETexGenModes", &QelHostClasses::Object};
const TQelNativeClass Texture{"TVETexture", &QelHostClasses::Object};
const TQelNativeClass TextureLib{"TVETextureLib", &QelHostClasses::Object};
const TQelNativeClass Font{"TVEFont", &QelHostClasses::Object};
const TQelNativeClass FontContext{"TVEFontContext", &QelHostClasses::Object};
const TQelNativeClass FontLib{"TVEFontLib", &QelHostClasses::Object};
const TQelNativeClass TextOut{"TVETextOut", &QelHostClasses::Object};
const TQelNativeClass VBO{"TVEVBO", &QelHostClasses::Object};
const TQelNativeClass VBOLib{"TVEVBOLib", &QelHostClasses::Object};
const TQelNativeClass VertexList{"TVEVertexList", &QelHostClasses::Object};
const TQelNativeClass PointView{"TVEPointView", &QelHostClasses::Object};
const TQelNativeClass Camera{"TVECamera", &PointView};
const TQelNativeClass CameraLib{"TVECameraLib", &QelHostClasses::Object};
const TQelNativeClass ModelAnimation{"TVEModelAnimation", &QelHostClasses::Object};
const TQelNativeClass ModelAnimationLib{"TVEModelAnimationLib", &QelHostClasses::Object};
// Model derives from PointView and HumanModel from Model. ClassOf in the model section can
// therefore report either class for a loaded model, and the point view rows still reach both.
const TQelNativeClass Model{"TVEModel", &PointView};
const TQelNativeClass HumanModel{"TVEHumanModel", &Model};
const TQelNativeClass AnimModelLib{"TVEAnimModelLib", &QelHostClasses::Object};
}  // namespace VeskRenderClasses

// Specialises TQelHostType for an engine type, so VeskObject and the row templates can find the
// script class behind a T* or T&. The macro is undefined straight after its list.
#define VX_HOST_TYPE(T, C)                                                      \
  template <>                                                                   \
  struct TQelHostType<T> {                                                      \
    static const TQelNativeClass& Class() { return VeskRenderClasses::C; }      \
  };
// Every engine type bound in this file gets exactly one class here; two specialisations for the
// same type would not compile.
VX_HOST_TYPE(TVETextureData, TextureData)
VX_HOST_TYPE(TVETextureDataLib, TextureDataLib)
VX_HOST_TYPE(TVETexGenMode, TexGenMode)
VX_HOST_TYPE(TVETexGenModes, TexGenModes)
VX_HOST_TYPE(TVETexture, Texture)
VX_HOST_TYPE(TVETextureLib, TextureLib)
VX_HOST_TYPE(TVEFont, Font)
VX_HOST_TYPE(TVEFontContext, FontContext)
VX_HOST_TYPE(TVEFontLib, FontLib)
VX_HOST_TYPE(TVETextOut, TextOut)
VX_HOST_TYPE(TVEVBO, VBO)
VX_HOST_TYPE(TVEVBOLib, VBOLib)
VX_HOST_TYPE(TVEVertexList, VertexList)
VX_HOST_TYPE(TVEPointView, PointView)
VX_HOST_TYPE(TVECamera, Camera)
VX_HOST_TYPE(TVECameraLib, CameraLib)
VX_HOST_TYPE(TVEModelAnimation, ModelAnimation)
VX_HOST_TYPE(TVEModelAnimationLib, ModelAnimationLib)
VX_HOST_TYPE(TVEModel, Model)
VX_HOST_TYPE(TVEHumanModel, HumanModel)
VX_HOST_TYPE(TVEAnimModelLib, AnimModelLib)
#undef VX_HOST_TYPE

namespace api_row {
// Marks TVETransform as a record type for the row templates. The Identity and ToMatrix rows and
// the vertex list's Transform field then move it as a value record.
template <>
struct IsRecord<TVETransform> : std::true_type {};
}  // namespace api_row

namespace {
// Classes other modules bind: a type of this file stands for each, so no
// specialisation here meets theirs.
template <const TQelNativeClass& C, class T>
struct TVeskForeign {};
}  // namespace
// Gives each TVeskForeign<C, T> the class C it names. An FMaterial* in a row signature is
// therefore checked against the Material class bound by the other module, not against a class of
// this file.
template <const TQelNativeClass& C, class T>
struct TQelHostType<TVeskForeign<C, T>> {
  static const TQelNativeClass& Class() { return C; }
};

namespace veskScriptApiRenderer {

namespace {

using K = TQelRowKind;
using D = TQelExecutionData;
using U32 = std::uint32_t;
using I32 = std::int32_t;
using Str = std::string;
using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using M4 = TGLMatrixf4;
using Pair = TGLVector2<std::int32_t>;

using FMaterial = TVeskForeign<VeskRenderClasses::Material, TVEMaterial>;
using FShaderLib = TVeskForeign<VeskRenderClasses::ShaderLib, TVEShaderLib>;
using FRenderInfo = TVeskForeign<VeskRenderClasses::RenderInfo, TVERenderInfo>;
using FFBOPass = TVeskForeign<VeskRenderClasses::FBOPass, TVEFBOPass>;
using FPerfTimer = TVeskForeign<VeskApiClasses::PerfTimer, TVEPerfTimer>;
using FFrustum = TVeskForeign<VeskApiClasses::Frustum, TVEFrustum>;

// Retags an engine pointer as the matching foreign type, so a row can hand it out under another
// module's class; Out does the reverse. Only the pointer type changes: the object stays the
// engine's type throughout, and a null pointer stays null.
template <class F>
F* In(auto* o) {
  return reinterpret_cast<F*>(o);
}
// C and T are deduced from the foreign type, so Out(&timer) yields a TVEPerfTimer* with no
// template arguments at the call site.
template <class T, const TQelNativeClass& C>
T* Out(TVeskForeign<C, T>* o) {
  return reinterpret_cast<T*>(o);
}

// Render-context guard ---------------------------------------------------------------

template <auto F>
struct TGLGuard;
// Matches F's own signature, so Call takes and returns exactly what F does and can replace F in
// any row.
template <class R, class... A, R (*F)(A...)>
struct TGLGuard<F> {
  // The render context check runs before the pins are made and before F. The pins are a local, so
  // they last for the whole call and are destroyed when F returns or throws.
  static R Call(A... a) {
    VeskRequireRenderContext();
    TVeskCallPins pins;
    return F(std::forward<A>(a)...);
  }
};
// GL<&f> is the address of the guarded wrapper. The row tables use it wherever the host operation
// touches GL; rows without it call f directly, with no context check.
template <auto F>
constexpr auto GL = &TGLGuard<F>::Call;

// Ownership ---------------------------------------------------------------------------

// Objects a library can take over: kept by the script until an Add hands the
// object to the library (the handle then turns host-owned, and the object's
// destructor makes it stale).
struct TVeskLibOwnedBase : TVeskKeptBase {
  // Gives up the object without deleting it. TakeForLibrary calls this only after DisownHostObject
  // has accepted the handle; the caller then owns the returned pointer.
  virtual void* Release() = 0;
};
// Holds a script-made object through a unique_ptr. If the holder is dropped before Release, the
// object is deleted with it; after Release, Owned is empty and the holder deletes nothing.
template <class T>
struct TVeskLibOwned final : TVeskLibOwnedBase {
  explicit TVeskLibOwned(std::unique_ptr<T> o) : Owned(std::move(o)) {}
  std::unique_ptr<T> Owned;
  // After Release, Owned.get() is null, so Value also returns null from then on.
  void* Value() override { return Owned.get(); }
  void* Release() override { return Owned.release(); }
};

// Wraps a new object in a TVeskLibOwned<T>, records the script class to report, and registers the
// holder with the execution data, returning its handle. hostClass need not be T's own class: model
// Load keeps a TVEModel under HumanModel when the loaded object is one.
template <class T, class Made = T>
std::uint32_t KeepOwned(D& d, std::unique_ptr<Made> o, const TQelNativeClass& hostClass) {
  auto holder = std::make_shared<TVeskLibOwned<T>>(std::move(o));
  holder->HostClass = &hostClass;
  return d.KeepHostObject(std::move(holder));
}
// Builds the Create row for classes a library can adopt. Each call default-constructs a T and
// keeps it under T's class, so the object is the script's until an Add takes it.
template <class T>
std::unique_ptr<TQelNativeRoutine> MakeOwnedConstructor() {
  return QelNativeOnData(std::function<U32(D&)>(
      [](D& d) { return KeepOwned<T>(d, std::make_unique<T>(), TQelHostType<T>::Class()); }));
}

// The script's object, taken from its keeping for a library. nil when it is
// not the script's to give (a library's or the host's already).
template <class T>
std::unique_ptr<T> TakeForLibrary(D& d, U32 handle) {
  // VeskObject resolves the handle to a T first. kept is the execution data's record for the same
  // handle and may be null.
  T* o = VeskObject<T>(d, handle);
  const std::shared_ptr<TQelHostObject> kept = d.HostObject(handle);
  // Classes of this file are kept through TVeskKeptBase only (the class check passed).
  auto* owned = kept ? dynamic_cast<TVeskLibOwnedBase*>(static_cast<TVeskKeptBase*>(kept.get())) : nullptr;
  // Two cases give nil: the holder cannot release (it is no TVeskLibOwnedBase), or
  // DisownHostObject refuses the handle. Release runs only after the disown succeeds, so a refused
  // handle keeps its object.
  if (!owned || !d.DisownHostObject(handle, o, kept->HostClass)) return nullptr;
  // Release returns void*; it is cast back to T, the type TakeForLibrary was asked for, and
  // wrapped so the library's Add receives sole ownership.
  return std::unique_ptr<T>(static_cast<T*>(owned->Release()));
}

// A library Add: the object goes to the library, or the call raises when the
// object has an owner already (a second owner would free it twice).
[[noreturn]] void RaiseOwned() { throw EVEException("The object belongs to another owner"); }

// Script file policy -----------------------------------------------------------------

bool IsFileURL(const TVEURL& u) { return u.Scheme.empty() || StringEquals(u.Scheme, "file", false); }

// "file" URLs (and those without a scheme) open beneath the script file
// roots only; other schemes are the file manager's. EStreamError when refused.
std::shared_ptr<TQelFileHandle> OpenScriptReadable(TVEURL u) {
  // A URL with a non-file scheme gets no check here and returns nil. Each caller then decides how
  // to load it: tex::LoadFromFile passes it to the engine's own loader.
  if (!IsFileURL(u)) return nullptr;
  // The URL is normalised before the path is taken from it, so the checks below apply to the
  // normalised form.
  TVEFileManager::NormalizeURL(u);
  const std::filesystem::path path = TVEURLHelper::ToPath(u);
  // An empty or relative path raises EQelStreamError before any open is tried. Callers that catch
  // this error turn it into a failed load.
  if (path.empty() || !path.is_absolute()) throw EQelStreamError("Access denied: " + u.ToString());
  // Opens read-only. The open is itself the check: SetFileName, CreateFont and model Load call
  // this only to validate and drop the handle, while tex::LoadFromFile reads through it.
  return QelOpenScriptHostPath(path, O_RDONLY);
}

// Pixel data: a script address and the bytes GL reads from it (rows aligned
// to four bytes, GL's default unpacking), checked against the script heap.
constexpr std::uint8_t kContentChannels[kContentFormatCount] = {1, 1, 1, 1, 1, 3, 4, 4, 4, 4,
                                                                4, 4, 4, 1, 2, 1, 4, 4, 4, 4};
constexpr std::uint8_t kDataTypeBytes[9] = {1, 1, 2, 2, 4, 4, 4, 2, 1};
// Returns a script heap pointer covering width × height × depth pixels, sized as GL would read
// them. A zero address or any non-positive size yields nil, and the create and update calls pass
// that on as no pixel data.
const void* Pixels(D& d, U32 address, I32 width, I32 height, I32 depth, int content, int dataType) {
  if (!address || width <= 0 || height <= 0 || depth <= 0) return nullptr;
  // Bytes per pixel are the channel count times the bytes per component, each read from its table.
  // If either index is out of range, the count falls back to 16, the largest product the two
  // tables can give (4 × 4). An unknown form is thus checked for at least as many bytes as any
  // known form would need.
  const std::uint64_t bpp = content >= 0 && content < kContentFormatCount && dataType >= 0 && dataType < 9
                                ? std::uint64_t{kContentChannels[content]} * kDataTypeBytes[dataType]
                                : 16;
  // Rows round up to a multiple of four. A row of 5 pixels at 3 bytes each is 15 bytes, and (15 +
  // 3) / 4 × 4 = 16.
  const std::uint64_t row = (std::uint64_t(width) * bpp + 3) / 4 * 4;
  // The product is taken in 64 bits so it cannot wrap. For example, 65536 wide × 16 bytes × 65536
  // high is 2^36, which a 32-bit count would wrap to 0.
  const std::uint64_t bytes = row * std::uint64_t(height) * std::uint64_t(depth);
  // The heap check takes a 32-bit length, so a larger count raises ERangeError instead of being
  // truncated.
  if (bytes > UINT32_MAX) throw ERangeError("Pixel data too large");
  return d.Heap().Ptr(address, static_cast<std::uint32_t>(bytes));
}

// Stored values read and written as they lie.
template <auto M>
typename qel_row::MemberOf<decltype(M)>::Field Get(typename qel_row::MemberOf<decltype(M)>::Class& o) {
  // Get and Set take a member pointer as a template argument, so one template yields a separate
  // row function for each field. qel_row::MemberOf supplies the owning class and the field type.
  return o.*M;
}
template <auto M>
void Set(typename qel_row::MemberOf<decltype(M)>::Class& o, typename qel_row::MemberOf<decltype(M)>::Field v) {
  o.*M = std::move(v);
}
// Integers stored narrower or as enumerations cross as 32 bits.
template <auto M>
I32 GetInt(typename qel_row::MemberOf<decltype(M)>::Class& o) {
  // Enumeration and narrow integer fields cross to scripts as I32.
  return static_cast<I32>(o.*M);
}
template <auto M>
void SetInt(typename qel_row::MemberOf<decltype(M)>::Class& o, I32 v) {
  // Writes narrow with static_cast. For example, 300 written to an 8-bit unsigned field stores 44
  // (300 − 256).
  o.*M = static_cast<typename qel_row::MemberOf<decltype(M)>::Field>(v);
}

// Expands to a read row and a write row, named C.|GetF[0] and C.|SetF[0], over the field as it is
// stored.
#define VX_FIELD(C, F)                                                             \
  VeskRecordRow<&Get<&C::F>>(u"" #C ".|Get" #F "[0]", K::FieldRead),               \
      VeskRecordRow<&Set<&C::F>>(u"" #C ".|Set" #F "[0]", K::FieldWrite)
// Same pair of rows, but through GetInt/SetInt, so the field crosses as a 32-bit integer.
#define VX_INT(C, F)                                                               \
  VeskRecordRow<&GetInt<&C::F>>(u"" #C ".|Get" #F "[0]", K::FieldRead),            \
      VeskRecordRow<&SetInt<&C::F>>(u"" #C ".|Set" #F "[0]", K::FieldWrite)
// Same pair of rows, both of kind RecordValue, so the field is read and written as a whole record
// value.
#define VX_RECORD(C, F)                                                            \
  VeskRecordRow<&Get<&C::F>>(u"" #C ".|Get" #F "[0]", K::RecordValue),             \
      VeskRecordRow<&Set<&C::F>>(u"" #C ".|Set" #F "[0]", K::RecordValue)

// Texture data -----------------------------------------------------------------------
namespace tex {
using TD = TVETextureData;
// Bind and Unbind use the GL_TEXTURE_2D target. Their rows are wrapped in GL in the table, so the
// context check happens there and not here.
void Bind(TD& t) { t.Bind(GL_TEXTURE_2D); }
void Unbind(TD& t) { t.Unbind(GL_TEXTURE_2D); }
// Takes handles rather than a reference because Pixels needs the execution data to reach the
// script heap. VeskNative rows are not wrapped in GL, so the context check is made here by hand,
// before the pixel check.
bool Create0(D& d, U32 self, I32 w, I32 h, U32 pixels, I32 internalFormat, I32 content, I32 dataType) {
  TD& t = *VeskObject<TD>(d, self);
  VeskRequireRenderContext();
  return t.CreateTexture(w, h, internalFormat, content, dataType, Pixels(d, pixels, w, h, 1, content, dataType));
}
// This overload gets no data type from the script; it is derived only to size the heap check.
// Content 8 to 12 checks with type 6, content 7 with type 2, and every other content with type 0.
// CreateTexture itself receives only the content.
bool Create1(D& d, U32 self, I32 w, I32 h, U32 pixels, I32 content) {
  TD& t = *VeskObject<TD>(d, self);
  VeskRequireRenderContext();
  // The content form takes its own pixel type: bytes, shorts or floats.
  const int type = content >= 8 && content <= 12 ? 6 : content == 7 ? 2 : content == 19 ? 0 : 0;
  return t.CreateTexture(w, h, content, Pixels(d, pixels, w, h, 1, content, type));
}
// Like Create0 but with a depth, so the heap check covers depth layers of width × height padded
// rows each.
bool Create2(D& d, U32 self, I32 w, I32 h, I32 depth, U32 pixels, I32 internalFormat, I32 content, I32 dataType) {
  TD& t = *VeskObject<TD>(d, self);
  VeskRequireRenderContext();
  return t.CreateTexture3D(w, h, depth, internalFormat, content, dataType,
                           Pixels(d, pixels, w, h, depth, content, dataType));
}
// Unlike Create0, the pixel address comes second, before the sizes; the heap check covers the
// depth given.
bool Update(D& d, U32 self, U32 pixels, I32 w, I32 h, I32 depth, I32 internalFormat, I32 content, I32 dataType) {
  TD& t = *VeskObject<TD>(d, self);
  VeskRequireRenderContext();
  return t.UpdateTexture(w, h, depth, internalFormat, content, dataType,
                         Pixels(d, pixels, w, h, depth, content, dataType));
}
void FreeTexture(TD& t) { t.FreeTexture(); }
// The object is not consulted: the test is TD's static IsPowerOfTwo, exposed as a method row.
bool IsPowerOfTwo(TD&, I32 n) { return TD::IsPowerOfTwo(n); }
// LogNPOT0 passes a depth of 0; LogNPOT1 passes the script's depth.
void LogNPOT0(TD& t, I32 w, I32 h) { t.LogNPOT(w, h, 0); }
void LogNPOT1(TD& t, I32 w, I32 h, I32 depth) { t.LogNPOT(w, h, depth); }
// A "file" URL loads from the file the policy opened; a refused one loads nothing.
bool LoadFromFile(TD& t, TVEURL u) {
  // A refused file URL returns false instead of raising, so the script sees it as a failed load.
  std::shared_ptr<TQelFileHandle> file;
  try {
    file = OpenScriptReadable(u);
  } catch (const EQelStreamError&) {
    return false;
  }
  // Only a URL with another scheme reaches the engine's own loader. A file URL is read only
  // through the handle that the policy opened.
  if (!file) return t.LoadFromFile(u);
  // URL is set before the stream load, so FileName reports this URL after a file load as well.
  t.URL = u;
  TQelHandleStream stream(std::move(file));
  return t.LoadFromStream(stream, false, u.FileName);
}
// Reads the engine stream behind the script stream. Unlike the file path, no name is given and no
// URL is set.
bool LoadFromStream(TD& t, TQelStream& s) { return t.LoadFromStream(s.Stream(), false); }
TVEURL FileName(TD& t) { return t.URL; }
// Only a URL scripts may read: the texture loads from it later, outside the script.
void SetFileName(TD& t, TVEURL u) {
  // The check's handle is dropped at once. If the URL is refused, the call raises and URL keeps
  // its previous value.
  OpenScriptReadable(u);
  t.URL = std::move(u);
}
// A name the data does not own is another's (a texture's it was handed): it
// may not take it over, or both would delete it.
void SetOwnsTexID(TD& t, bool v) { VeskSetOwnsFlag(t.OwnsTexID, v, t.TexID != 0, "texture data", "texture name"); }
// GL names are unsigned but cross as I32, so a name above 2^31 − 1 reads back as a negative
// number.
I32 TexID(TD& t) { return static_cast<I32>(t.TexID); }
// Writes go through the object's SetTexID rather than the raw field, while the read takes TexID as
// it lies.
void SetTexID(TD& t, I32 v) { t.SetTexID(static_cast<GLuint>(v)); }

using TDL = TVETextureDataLib;
void LibClear(TDL& l) { l.Clear(); }
// An object the library already holds is returned unchanged. A second Add of the same data
// therefore neither raises nor tries to take it twice.
TD* Add0(D& d, U32 self, U32 item) {
  TDL& l = *VeskObject<TDL>(d, self);
  TD* o = VeskObject<TD>(d, item);
  if (l.IndexOf(o) >= 0) return o;
  // A nil result here means the data is already another library's or the host's, so the Add
  // raises.
  std::unique_ptr<TD> owned = TakeForLibrary<TD>(d, item);
  if (!owned) RaiseOwned();
  return l.Add(std::move(owned));
}
// Add1 and Add2 make their data inside the library from a name or a stream, so no ownership moves
// from the script.
TD* Add1(TDL& l, Str name) { return l.Add(name); }
TD* Add2(TDL& l, TQelStream& s, Str name) { return l.Add(s.Stream(), name); }
bool Delete0(TDL& l, I32 i) { return l.Delete(i); }
bool Delete1(TDL& l, Str name) { return l.Delete(std::string_view(name)); }
I32 IndexOf0(TDL& l, TD* o) { return l.IndexOf(o); }
I32 IndexOf1(TDL& l, Str name) { return l.IndexOf(std::string_view(name)); }
TD* Items(TDL& l, Str name) { return l.GetItemN(name); }
TD* ItemByIndex(TDL& l, I32 i) { return l.GetItemI(i); }
I32 Count(TDL& l) { return l.GetCount(); }

// Builds Add0's native from its handle-level signature for the TVETextureDataLib.Add[0] row.
std::unique_ptr<TQelNativeRoutine> MakeAdd0() { return QelNativeOnData(std::function(&Add0)); }
}  // namespace tex

// Coordinate generation ---------------------------------------------------------------
namespace texgen {
using G = TVETexGenMode;
using Gs = TVETexGenModes;
bool IsDefault(G& g) { return g.IsDefault(); }
void Bind(G& g) { g.Bind(); }
void Unbind(G& g) { g.Unbind(); }
// The script's Vector property maps to Plane, and VecTarget maps to VecType.
V4 Vector(G& g) { return g.Plane; }
void SetVector(G& g, V4 v) { g.Plane = v; }
I32 VecTarget(G& g) { return g.VecType; }
void SetVecTarget(G& g, I32 v) { g.VecType = v; }

bool AllDefault(Gs& g) { return g.IsDefault(); }
void AllBind(Gs& g) { g.Bind(); }
void AllUnbind(Gs& g) { g.Unbind(); }
bool AllEnabled(Gs& g) { return g.GetAllEnabled(); }
void SetAllEnabled(Gs& g, bool v) { g.SetAllEnabled(v); }
I32 AllMode(Gs& g) { return g.GetAllMode(); }
void SetAllMode(Gs& g, I32 v) { g.SetAllMode(v); }
I32 AllVecTarget(Gs& g) { return g.GetAllVecTarget(); }
void SetAllVecTarget(Gs& g, I32 v) { g.SetAllVecTarget(v); }
// Returns the address of an element of Coords. The GetMode_S/T/R/Q rows use indices 0 to 3, so
// each mode handed out lives inside its TVETexGenModes and lasts only as long as it does.
template <int N>
G* Mode(Gs& g) {
  return &g.Coords[N];
}
}  // namespace texgen

// Textures ----------------------------------------------------------------------------
namespace texture {
using T = TVETexture;
void LoadIfNeeded(T& t) { t.LoadTextureDataIfNeeded(); }
// Out turns the script's timer, which has the API module's class, back into the engine's
// TVEPerfTimer.
void Process(T& t, FPerfTimer& timer) { t.Process(*Out(&timer)); }
void Bind(T& t) { t.Bind(GL_TEXTURE_2D); }
void Unbind(T& t) { t.Unbind(GL_TEXTURE_2D); }
void ApplySetup(T& t) { t.ApplySetup(); }
// Returns the texture's own TexGenModes by address, so changes a script makes through it change
// the texture itself.
TVETexGenModes* TexGenMode(T& t) { return &t.TexGenModes; }
// A texture frees its data while it owns it; the data a script hands it is
// the script's or a library's, and a texture given no data may later take a
// library's frame: an owning texture keeps its own, and a texture that does
// not own its data never starts to.
void SetTexData(T& t, TVETextureData* data) {
  // VeskCheckOwnedSlot is given the current owning flag, the current data and the new data, and
  // runs before the assignment. If it raises, TexData keeps its old value.
  VeskCheckOwnedSlot(t.OwnsTexData, t.TexData, data, "texture", "texture data");
  t.TexData = data;
}
// The third argument is always true here, whatever TexData holds. The texture-name and VBO library
// setters pass a test of the object's state instead.
void SetOwnsTexData(T& t, bool v) { VeskSetOwnsFlag(t.OwnsTexData, v, true, "texture", "texture data"); }

using TL = TVETextureLib;
// Adopts a texture the same way TVETextureDataLib.Add[0] adopts data: one already held comes back
// unchanged, and one owned elsewhere raises.
T* Add0(D& d, U32 self, U32 item) {
  TL& l = *VeskObject<TL>(d, self);
  T* o = VeskObject<T>(d, item);
  if (l.IndexOf(o) >= 0) return o;
  std::unique_ptr<T> owned = TakeForLibrary<T>(d, item);
  if (!owned) RaiseOwned();
  return l.Add(std::move(owned));
}
// The library's texture of that name, made empty when it has none.
T* Add1(TL& l, Str name) {
  // The name is looked up first, so Add1 with a name already present returns that texture and adds
  // no second one.
  if (const int i = l.IndexOf(std::string_view(name)); i >= 0) return l.GetItemI(i);
  auto t = std::make_unique<T>();
  // The name is set before the library receives the texture.
  t->SetName(name);
  return l.Add(std::move(t));
}
bool Delete0(TL& l, I32 i) { return l.Delete(i); }
bool Delete1(TL& l, Str name) { return l.Delete(std::string_view(name)); }
I32 IndexOf0(TL& l, T* o) { return l.IndexOf(o); }
I32 IndexOf1(TL& l, Str name) { return l.IndexOf(std::string_view(name)); }
T* Items(TL& l, Str name) { return l.GetItemN(name); }
T* ItemByIndex(TL& l, I32 i) { return l.GetItemI(i); }
I32 Count(TL& l) { return l.GetCount(); }
}  // namespace texture

// Fonts and text ----------------------------------------------------------------------
namespace font {
using F = TVEFont;
// A font from a file or URL opens only what scripts may read.
bool CreateFont(F& f) {
  // These checks only open the file and drop the handle. f.CreateFont then builds the font from
  // FontName, so a refused path raises before anything is created.
  if (f.IsFileName) {
    const std::filesystem::path path(f.FontName);
    // A file name must be absolute; a relative name raises before any open is tried.
    if (!path.is_absolute()) throw EQelStreamError("Access denied: " + f.FontName);
    QelOpenScriptHostPath(path, O_RDONLY);
  } else if (f.IsUrl) {
    // A URL name goes through the URL policy: a non-file scheme passes unchecked, and a file URL
    // must open beneath the script roots.
    OpenScriptReadable(TVEURLHelper::Parse(f.FontName));
  }
  // A font that is neither a file name nor a URL is created with no check in this function.
  return f.CreateFont();
}
void FreeFont(F& f) { f.FreeFont(); }
void Bind(F& f) { f.Bind(); }
void Unbind(F& f) { f.Unbind(); }
// The script's argument order is colour, width, strength; the engine's is width, strength, colour.
// V3 and V4 colours each have their own overload.
void Border0(F& f, V3 color, float width, float strength) { f.AddBorderEffect(width, strength, color); }
void Border1(F& f, V4 color, float width, float strength) { f.AddBorderEffect(width, strength, color); }
// x and y come before the blur in the script, and after it in the engine call.
void Shadow0(F& f, I32 x, I32 y, V3 color, float blur) { f.AddShadowEffect(blur, x, y, color); }
void Shadow1(F& f, I32 x, I32 y, V4 color, float blur) { f.AddShadowEffect(blur, x, y, color); }
// The first UTF-16 element of each text; an empty one changes nothing.
U32 Range(D& d, U32 self, const std::u16string& first, const std::u16string& last, bool include, I32 effect) {
  F& f = *VeskObject<F>(d, self);
  // Returns self, the handle it was given, whether or not a range was added.
  if (!first.empty() && !last.empty()) f.AddEffectUsageRange(first[0], last[0], include, effect);
  return self;
}
// Passes −1 as the effect when the script gives none.
U32 Range0(D& d, U32 self, std::u16string first, std::u16string last, bool include) {
  return Range(d, self, first, last, include, -1);
}
U32 Range1(D& d, U32 self, std::u16string first, std::u16string last, bool include, I32 effect) {
  return Range(d, self, first, last, include, effect);
}
// Chars0 always includes the characters; Chars1 lets the script choose.
bool Chars0(F& f, Str chars, I32 effect) { return f.AddEffectUsageChars(chars, true, effect); }
bool Chars1(F& f, Str chars, bool include, I32 effect) { return f.AddEffectUsageChars(chars, include, effect); }
bool DeleteUsages0(F& f) { return f.DeleteEffectUsages(); }
bool DeleteUsages1(F& f, I32 effect) { return f.DeleteEffectUsages(effect); }
bool DeleteEffect(F& f, I32 i) { return f.DeleteEffect(i); }
bool DeleteLast(F& f) { return f.DeleteLastEffect(); }
bool DeleteAll(F& f) { return f.DeleteAllEffects(); }
I32 FontId(F& f) { return static_cast<I32>(f.FontId()); }
void SetFontId(F&, I32) {}  // the face's own: FreeType numbers it

using C = TVEFontContext;
// Kept in a plain TVeskKept rather than the library-owned holder, so nothing in this file offers a
// font context to a library.
U32 NewContext(D& d) {
  auto o = std::make_shared<TVeskKept<C>>();
  o->HostClass = &VeskRenderClasses::FontContext;
  return d.KeepHostObject(std::move(o));
}
void CreateContext(C& c) { c.CreateContext(); }
void ActivateContext(C& c) { c.ActivateContext(); }
void CloseContext(C& c) { c.CloseContext(); }
I32 ContextId(C& c) { return static_cast<I32>(c.ContextId()); }

using L = TVEFontLib;
U32 NewLib(D& d, U32 context) {
  // The library is constructed with the context object the script names, which is looked up before
  // the holder is made.
  auto o = std::make_shared<TVeskKept<L>>(VeskObject<C>(d, context, true));
  o->HostClass = &VeskRenderClasses::FontLib;
  return d.KeepHostObject(std::move(o));
}
void Clear(L& l) { l.Clear(); }
// Presence is checked by scanning the items and comparing pointers, so a font already in the
// library returns quietly. After that, adoption works as in the other libraries.
void Add(D& d, U32 self, U32 item) {
  L& l = *VeskObject<L>(d, self);
  F* o = VeskObject<F>(d, item);
  for (int i = 0; i < l.Count(); ++i)
    if (l.GetItemByIndex(i) == o) return;
  std::unique_ptr<F> owned = TakeForLibrary<F>(d, item);
  if (!owned) RaiseOwned();
  l.Add(std::move(owned));
}
bool Delete(L& l, I32 i) { return l.Delete(i); }
I32 IndexOf(L& l, Str name) { return l.IndexOf(name); }
F* Create0(L& l, Str name, I32 size) { return l.CreateFont(name, size); }
// The style is narrowed to 8 bits, so 257 becomes 1. ByName2 narrows the same way.
F* Create1(L& l, Str name, I32 size, I32 style) { return l.CreateFont(name, size, static_cast<std::uint8_t>(style)); }
F* ByName0(L& l, Str name) { return l.FontByName(name); }
F* ByName1(L& l, Str name, I32 size) { return l.FontByName(name, size); }
F* ByName2(L& l, Str name, I32 size, I32 style) { return l.FontByName(name, size, static_cast<std::uint8_t>(style)); }
void Activate(L& l) { l.Activate(); }
F* Default(L& l) { return l.DefaultFont(); }
F* Items(L& l, Str name) { return l.GetItemByName(name); }
F* ItemByIndex(L& l, I32 i) { return l.GetItemByIndex(i); }
I32 Count(L& l) { return l.Count(); }

using O = TVETextOut;
void Assign(O& o, const O& source) { o.Assign(source); }
// The vector's x, y, z and w fill the rectangle's four fields in that order.
TVETextRect Rect(V4 r) { return {r.x, r.y, r.z, r.w}; }
// BeginBlock[0] always wraps; BeginBlock[1] takes wrap from the script.
void Begin0(O& o, V4 r) { o.BeginBlock(Rect(r), true); }
void Begin1(O& o, V4 r, bool wrap) { o.BeginBlock(Rect(r), wrap); }
void Draw0(O& o, Str text) { o.Draw(text); }
void Draw1(O& o, Str text, V3 at) { o.Draw(text, at); }
void EndBlock(O& o) { o.EndBlock(); }
float Width0(O& o, Str text) { return o.TextWidth(text); }
float Width2(O& o, Str text, float height) { return o.TextWidth(text, height); }
float Width4(O& o) { return o.TextWidth(); }
float Height0(O& o, Str text) { return o.TextHeight(text); }
float Height2(O& o, Str text, float width) { return o.TextHeight(text, width); }
float Height4(O& o) { return o.TextHeight(); }
// lround rounds halves away from zero: 12.5 becomes 13 and −12.5 becomes −13.
Pair Round(V2 v) { return {static_cast<I32>(std::lround(v.x)), static_cast<I32>(std::lround(v.y))}; }
Pair Dimension0(O& o, Str text) { return Round(o.TextDimension(text)); }
Pair Dimension2(O& o) { return Round(o.TextDimension()); }
}  // namespace font

// Vertex buffers ----------------------------------------------------------------------
namespace vbo {
using B = TVEVBO;
// The name arrives as UTF-16 and is stored as UTF-8. A VBO is kept in a plain TVeskKept, not the
// library-owned holder.
U32 New(D& d, std::u16string name) {
  auto o = std::make_shared<TVeskKept<B>>(EncodeUTF8(name));
  o->HostClass = &VeskRenderClasses::VBO;
  return d.KeepHostObject(std::move(o));
}
void Clear(B& b) { b.Clear(); }
// All three overloads pass false as MakeVBO's last argument. Make1 always recreates, and Make2
// also fixes the usage to Static.
void Make0(B& b, I32 sets, I32 usage, bool recreate) {
  b.MakeVBO(sets, static_cast<TVEVBOUsage>(usage), recreate, false);
}
void Make1(B& b, I32 sets, I32 usage) { b.MakeVBO(sets, static_cast<TVEVBOUsage>(usage), true, false); }
void Make2(B& b, I32 sets) { b.MakeVBO(sets, TVEVBOUsage::Static, true, false); }
void FreeVBO(B& b) { b.FreeVBO(); }
// A negative size is clamped to 0 before the unsigned cast, so −5 sets 0 instead of a value near
// 2^32.
void SetEstimated(B& b, I32 bytes) { b.SetEstimatedDataSize(static_cast<std::uint32_t>(std::max(bytes, 0))); }
void InitUpdate(B& b) { b.InitUpdate(); }
// A level buffer loaded or changed with no context current is made here, as the
// engine's own draw does, before the script points arrays into it.
void Bind(B& b) {
  b.UploadPending();
  b.Bind();
}
// Clears the GL_ARRAY_BUFFER binding directly rather than through a VBO, so it needs no object and
// its row is ClassLevel.
void Unbind() { glBindBuffer(GL_ARRAY_BUFFER, 0); }
TVEVBOElementKind Kind(I32 v) { return static_cast<TVEVBOElementKind>(v); }
TVEVBOElementFormat Format(I32 v) { return static_cast<TVEVBOElementFormat>(v); }
// The shader library belongs to another module's class and is turned back into the engine type by
// Out.
void Activate(B& b, FShaderLib* lib, I32 kind, I32 unit) { b.ActivateElement(Out(lib), Kind(kind), unit); }
void Deactivate(B& b, FShaderLib* lib, I32 kind, I32 unit) { b.DeactivateElement(Out(lib), Kind(kind), unit); }
void AddElementType(B& b, I32 kind, I32 format, I32 dataType, bool normalised) {
  // The flag asks for normalised components; the component count follows the format.
  (void)normalised;
  // The component count is read from this table by format index. A format outside its ten entries
  // gives 0.
  static constexpr std::uint8_t kComponents[] = {2, 3, 3, 4, 3, 4, 1, 2, 3, 4};
  const std::uint8_t n = format >= 0 && format < 10 ? kComponents[format] : 0;
  b.AddElementType(Kind(kind), Format(format), static_cast<TVEVBODataType>(dataType), n);
}
// The native holds four bytes: a count beyond them would read past the slot.
std::uint32_t SlotBytes(I32 count) {
  // The count must be 1 to 4: 0 or 5 raises ERangeError with the count in the message.
  if (count < 1 || count > 4) throw ERangeError("Byte count out of range (" + std::to_string(count) + ")");
  return static_cast<std::uint32_t>(count);
}
// The value is copied into a four-byte local, and its first count bytes are written. On a
// little-endian host, a count of 2 writes the low 16 bits.
void Write(B& b, I32 format, U32 value, I32 count) {
  const U32 slot = value;
  b.Write(Format(format), &slot, SlotBytes(count));
}
void Write2(B& b, I32 format, V2 v) { b.WriteVec2f(Format(format), v); }
void Write3(B& b, I32 format, V3 v) { b.WriteVec3f(Format(format), v); }
void Write4(B& b, I32 format, V4 v) { b.WriteVec4f(Format(format), v); }
// The mode integer is used as a GL primitive enum as it stands.
void Draw(B& b, I32 mode) { b.Draw(static_cast<GLenum>(mode)); }
void DrawPart(B& b, I32 mode, I32 first, I32 count) { b.DrawPart(static_cast<GLenum>(mode), first, count); }
// Uses the same four-byte slot and count rule as Write, at a given row and column.
void Update(B& b, I32 row, I32 column, I32 format, U32 value, I32 count) {
  const U32 slot = value;
  b.Update(static_cast<U32>(row), static_cast<U32>(column), Format(format), &slot, SlotBytes(count));
}
void Update2(B& b, I32 row, I32 column, I32 format, V2 v) { b.UpdateVec2f(row, column, Format(format), v); }
void Update3(B& b, I32 row, I32 column, I32 format, V3 v) { b.UpdateVec3f(row, column, Format(format), v); }
void Update4(B& b, I32 row, I32 column, I32 format, V4 v) { b.UpdateVec4f(row, column, Format(format), v); }
// The tag word scripts store; the engine's own object links stay unreadable.
U32 AObject(B& b) { return static_cast<U32>(reinterpret_cast<std::uintptr_t>(b.AObject)); }
// A script value is widened to a pointer-sized word; a read keeps only the low 32 bits of what is
// stored.
void SetAObject(B& b, U32 v) { b.AObject = reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)); }
I32 Tag(B& b) { return static_cast<I32>(b.Tag); }
void SetTag(B& b, I32 v) { b.Tag = v; }
Str Name(B& b) { return b.Name(); }
void SetName(B& b, Str v) { b.SetName(std::move(v)); }
I32 ID(B& b) { return static_cast<I32>(b.ID()); }
// Writes go through SetID rather than the raw field.
void SetID(B& b, I32 v) { b.SetID(static_cast<GLuint>(v)); }
I32 Rows(B& b) { return static_cast<I32>(b.Rows()); }
// No more rows than the data holds: Draw reads that many.
void SetRows(B& b, I32 v) {
  // A negative count raises with the value in the message, before the unsigned cast could turn −1
  // into 4294967295.
  if (v < 0) throw ERangeError("Row count out of range (" + std::to_string(v) + ")");
  b.TruncateRows(static_cast<std::uint32_t>(v));
}
I32 ElementCount(B& b) { return static_cast<I32>(b.GetElementCount()); }

using L = TVEVBOLib;
bool HasFixed(L& l) { return l.HasVBOWithFixedMaterial(); }
// The copy shares the source's buffers: a library that frees its buffers
// would free them under the source (or twice, copied from itself).
void CopyFrom(L& l, const L& source, bool onlyWithRows) {
  // An owning library may copy only from an empty source, since copying nothing shares no buffer.
  if (l.OwnsObjects && source.Count() > 0) throw EVEException("The VBO library owns its buffers");
  l.CopyFrom(source, onlyWithRows);
}
// A library that does not free its buffers may hold another's.
void SetOwnsObjects(L& l, bool v) { VeskSetOwnsFlag(l.OwnsObjects, v, l.Count() > 0, "VBO library", "buffers"); }
void LibClear(L& l) { l.Clear(); }
// AddNew returns an entry; the script receives only its VBO.
B* AddNew(L& l) { return l.AddNew().VBO; }
// Add uses GetVBO for the material, as Items does, so the two rows behave alike.
B* Add(L& l, FMaterial* m) { return l.GetVBO(Out(m)); }
bool Delete0(L& l, FMaterial* m) { return l.Delete(Out(m)); }
bool Delete1(L& l, I32 i) { return l.Delete(i); }
I32 IndexOf(L& l, B* b) { return l.IndexOf(b); }
void Order(L& l) { l.OrderByMaterial(); }
void Unchanged(L& l) { l.MarkVBOAsUnchanged(); }
B* Items(L& l, FMaterial* m) { return l.GetVBO(Out(m)); }
B* ItemByIndex(L& l, I32 i) { return l.GetVBOi(i); }
B* ItemByName(L& l, Str name) { return l.GetVBON(name); }
// The engine's material is handed out under the Material class of the other module through In.
FMaterial* Material(L& l, I32 i) { return In<FMaterial>(l.GetMati(i)); }
I32 Count(L& l) { return l.Count(); }
}  // namespace vbo

// Transforms and vertex lists ---------------------------------------------------------
namespace vlist {
using VL = TVEVertexList;
// Needs no object, so its row is ClassLevel.
TVETransform Identity() { return TVETransform::Identity(); }
// Every script call passes true as ToMatrix's flag.
M4 ToMatrix(TVETransform t) { return TVETransform::ToMatrix(t, true); }

void ResetTransform(VL& l) { l.ResetTransform(); }
void ResetTexTransform(VL& l) { l.ResetTexTransform(); }
void Clear(VL& l) { l.Clear(); }
void Assign(VL& l, const VL& source) { l.Assign(source); }
void Exchange(VL& l, I32 a, I32 b) { l.Exchange(a, b); }
// Vertices are no script objects: the new vertex's index, -1 for none.
I32 Index(VL& l, const TVEVertex* v) {
  // A null vertex gives −1. The search runs from the last vertex down, so a vertex that Add placed
  // at the end is found first.
  if (!v) return -1;
  for (int i = l.Count() - 1; i >= 0; --i)
    if (l.GetItem(i) == v) return i;
  return -1;
}
I32 Add0(VL& l, V3 p, V3 n) { return Index(l, l.Add(p, n)); }
// Add1 and Add4 pass false for the flag that Add2 and Add5 take from the script.
I32 Add1(VL& l, V3 p, V3 n, V2 t) { return Index(l, l.Add(p, n, t, false)); }
I32 Add2(VL& l, V3 p, V3 n, V2 t, bool two) { return Index(l, l.Add(p, n, t, two)); }
I32 Add3(VL& l, V3 p, V3 n, V2 t0, V2 t1) { return Index(l, l.Add(p, n, t0, t1)); }
I32 Add4(VL& l, V3 p, V3 n, V4 t) { return Index(l, l.Add(p, n, t, false)); }
I32 Add5(VL& l, V3 p, V3 n, V4 t, bool two) { return Index(l, l.Add(p, n, t, two)); }
I32 Add6(VL& l, V3 p, V3 n, V4 t0, V4 t1) { return Index(l, l.Add(p, n, t0, t1)); }
bool Delete(VL& l, I32 i) { return l.Delete(i); }
bool FinalDelete(VL& l, I32 i) { return l.FinalDelete(i); }
// The result is written to the out parameter rather than returned, and true is passed as the
// engine's flag.
void ApplyReverse(VL& l, V3 in, V3& out) { out = l.ApplyReverseTransform(in, true); }
void UpdateVertice(VL& l) { l.UpdateVertice(); }
void UpdateVBO(VL& l) { l.UpdateVBO(); }
void Tesselate(VL& l) { l.Tesselate(); }
bool IncludeColor(VL& l) { return l.IncludeVerticeColor(); }
void SetIncludeColor(VL& l, bool v) { l.SetIncludeVerticeColor(v); }
bool StaticGeometry(VL& l) { return l.StaticGeometry; }
void SetStaticGeometry(VL& l, bool v) { l.SetStaticGeometry(v); }
// The collision bits cross as I32 in both directions, so a set bit 31 reads as a negative number.
I32 Collisions(VL& l) { return static_cast<I32>(l.Collisions.Bits); }
void SetCollisions(VL& l, I32 v) { l.Collisions.Bits = static_cast<std::uint32_t>(v); }
bool Enabled(VL& l) { return l.Enabled(); }
void SetEnabled(VL& l, bool v) { l.SetEnabled(v); }
FMaterial* Material(VL& l) { return In<FMaterial>(l.Material()); }
// The script's material is turned back into the engine type by Out before it is set.
void SetMaterial(VL& l, FMaterial* m) { l.SetMaterial(Out(m)); }
I32 Count(VL& l) { return l.Count(); }
}  // namespace vlist

// Point views -------------------------------------------------------------------------
namespace view {
using PV = TVEPointView;
void CalcView(PV& p) { p.CalcViewMatrix(); }
void CalcInverse(PV& p) { p.CalcInverseViewMatrix(); }
void Apply(PV& p, FRenderInfo*) { p.Apply(false); }
void AssignFrom(PV& p, const PV& source) { p.AssignFrom(source); }
void MoveForward(PV& p, float v) { p.MoveForward(v); }
void MoveRight(PV& p, float v) { p.MoveRight(v); }
void MoveUp(PV& p, float v) { p.MoveUp(v); }
void RotateX(PV& p, float v) { p.RotateX(v); }
void RotateY(PV& p, float v) { p.RotateY(v); }
void RotateZ(PV& p, float v) { p.RotateZ(v); }
void Translate(PV& p, float x, float y, float z) { p.Translate(x, y, z); }
void Rotate(PV& p, float x, float y, float z) { p.Rotate(x, y, z); }
void AroundX(PV& p, V3 centre, float a) { p.RotateAroundX(centre, a); }
void AroundY(PV& p, V3 centre, float a) { p.RotateAroundY(centre, a); }
// These matrix getters write to the out parameter. LookAt alone returns its matrix and needs no
// object, which is why its row is ClassLevel.
void AsMatrix(PV& p, M4& m) { m = p.AsMatrix(); }
void AsInverted(PV& p, M4& m) { m = p.AsInvertedMatrix(); }
void AsInvertedRotation(PV& p, M4& m) { m = p.AsInvertedRotation(); }
void RotationMatrix(PV& p, M4& m) { m = p.RotationMatrix(); }
void ScaleMatrix(PV& p, M4& m) { m = p.ScaleMatrix(); }
void ScaleTransform(PV& p, M4& m) { m = p.ScaleTransformMatrix(); }
M4 LookAt(V3 a, V3 b, V3 up) { return PV::LookAtMatrix(a, b, up); }
V3 Position(PV& p) { return p.Position; }
void SetPosition(PV& p, V3 v) { p.Position = v; }
V3 EyeSpace(PV& p) { return p.EyeSpacePosition; }
void SetEyeSpace(PV& p, V3 v) { p.EyeSpacePosition = v; }
V3 Rotation(PV& p) { return p.Rotation; }
void SetRotation(PV& p, V3 v) { p.Rotation = v; }
V3 Up(PV& p) { return p.UpVector; }
void SetUp(PV& p, V3 v) { p.UpVector = v; }
M4 ViewMatrix(PV& p) { return p.ViewMatrix; }
void SetViewMatrix(PV& p, M4 m) { p.ViewMatrix = m; }
bool Dirty(PV& p) { return p.MatrixDirty; }
void SetDirty(PV& p, bool v) { p.MatrixDirty = v; }
V3 Right(PV& p) { return p.GetRightVector(); }
V3 Direction(PV& p) { return p.GetDirection(); }
}  // namespace view

// Cameras -----------------------------------------------------------------------------
namespace camera {
using Cam = TVECamera;
void Prepare(Cam& c) { c.PrepareCamera(); }
bool Valid(Cam& c) { return c.IsValidConfig(); }
// Each conversion takes its input by value and writes its result to out.
void ToScreen(Cam& c, V3 in, V3& out) { out = c.PositionToScreen(in); }
void ToEye(Cam& c, V3 in, V3& out) { out = c.PositionToEyeSpace(in); }
void FromEye(Cam& c, V3 in, V3& out) { out = c.EyeSpaceToPosition(in); }
void FromScreen(Cam& c, V3 in, V3& out) { out = c.ScreenToPosition(in); }
// The pass is upcast to TVEFBOPass and then handed out under the API's FBO pass class.
FFBOPass* RenderPass(Cam& c) { return In<FFBOPass>(static_cast<TVEFBOPass*>(c.RenderPass)); }
void SetRenderPass(Cam& c, FFBOPass* p) {
  // Only a render-to-texture pass is accepted: dynamic_cast gives null for any other FBO pass, and
  // that raises. A nil argument sets RenderPass to null.
  auto* pass = dynamic_cast<TVERenderToTexturePass*>(Out(p));
  if (p && !pass) throw EVEException("The render pass renders to no texture");
  c.RenderPass = pass;
}
V2 DepthRange(Cam& c) { return {c.DepthNear, c.DepthFar}; }
// x is stored as DepthNear and y as DepthFar, as given.
void SetDepthRange(Cam& c, V2 v) {
  c.DepthNear = v.x;
  c.DepthFar = v.y;
}
Pair ViewPort(Cam& c) { return {c.ViewPortWidth, c.ViewPortHeight}; }
// x sets the viewport width and y the height.
void SetViewPort(Cam& c, Pair v) {
  c.ViewPortWidth = v.x;
  c.ViewPortHeight = v.y;
}
// Returns the camera's own frustum by address, under the API's Frustum class.
FFrustum* Frustum(Cam& c) { return In<FFrustum>(&c.Frustum()); }

using CL = TVECameraLib;
void Clear(CL& l) { l.Clear(); }
// Unlike the texture libraries, this Add returns an index: the existing index for a camera already
// held, or else what l.Add returns.
I32 Add(D& d, U32 self, U32 item) {
  CL& l = *VeskObject<CL>(d, self);
  Cam* o = VeskObject<Cam>(d, item);
  if (const int i = l.IndexOf(o); i >= 0) return i;
  std::unique_ptr<Cam> owned = TakeForLibrary<Cam>(d, item);
  if (!owned) RaiseOwned();
  // CameraLib::Add takes a raw pointer, so ownership is released here to the library.
  return l.Add(owned.release());
}
bool Delete(CL& l, I32 i) { return l.Delete(i); }
I32 IndexOf0(CL& l, Cam* c) { return l.IndexOf(c); }
I32 IndexOf1(CL& l, Str name) { return l.IndexOf(std::string_view(name)); }
Cam* Items(CL& l, Str name) { return l.Items(name); }
Cam* ItemByIndex(CL& l, I32 i) { return l.ItemByIndex(i); }
I32 Count(CL& l) { return l.Count(); }
}  // namespace camera

// Animated models ---------------------------------------------------------------------
namespace model {
using MA = TVEModelAnimation;
using MAL = TVEModelAnimationLib;
using M = TVEModel;
using AML = TVEAnimModelLib;
bool Start(MAL& l, Str name) { return l.StartAnimation(name); }
// Returns the library's active animation pointer as it stands, which may be null.
MA* Active(MAL& l) { return l.ActiveAnimation; }
MA* Items(MAL& l, Str name) { return l.GetItemByName(name); }
MA* ItemByIndex(MAL& l, I32 i) { return l.GetItemByIndex(i); }
I32 Count(MAL& l) { return l.GetCount(); }

// A TVEHumanModel reports the HumanModel class, so its head and body rows apply; any other model
// reports Model.
const TQelNativeClass& ClassOf(const M* m) {
  return dynamic_cast<const TVEHumanModel*>(m) ? VeskRenderClasses::HumanModel : VeskRenderClasses::Model;
}
// A null model gives handle 0; otherwise the handle comes from the execution data for that object
// under its class.
U32 Handle(D& d, M* m) { return m ? d.HandleOfHostObject(static_cast<void*>(m), &ClassOf(m)) : 0; }

// A "file" URL loads only beneath the script file roots; the new model is the
// script's until a library takes it.
U32 Load(D& d, std::u16string url, I32 /*loaderValue*/) {
  // The URL is checked before loading. A refused file URL returns handle 0, as does a failed load.
  const std::string text = EncodeUTF8(url);
  try {
    OpenScriptReadable(TVEURL::URL(text));
  } catch (const EQelStreamError&) {
    return 0;
  }
  // M::Load opens the URL text itself; the check above only tested whether a file URL may be read.
  std::unique_ptr<M> m = M::Load(text, nullptr);
  if (!m) return 0;
  // The class is taken before m is moved into the holder.
  const TQelNativeClass& cls = ClassOf(m.get());
  return KeepOwned<M>(d, std::move(m), cls);
}
void Initialize(M& m) { m.Initialize(); }
MAL* Animations(M& m) { return &m.Animations(); }
void SetHead(TVEHumanModel& m, V3 v) { m.SetHeadRotation(v); }
void SetBody(TVEHumanModel& m, V3 v) { m.SetBodyRotation(v); }

void Clear(AML& l) { l.Clear(); }
// Returns the existing index for a model already held. Otherwise the model is adopted as in the
// camera library, and a model owned elsewhere raises.
I32 Add(D& d, U32 self, U32 item) {
  AML& l = *VeskObject<AML>(d, self);
  M* o = VeskObject<M>(d, item);
  if (const int i = l.IndexOf(o); i >= 0) return i;
  std::unique_ptr<M> owned = TakeForLibrary<M>(d, item);
  if (!owned) RaiseOwned();
  return l.Add(std::move(owned));
}
bool Delete0(AML& l, I32 i) { return l.Delete(i); }
bool Delete1(AML& l, M* m) { return l.Delete(m); }
I32 IndexOf(AML& l, M* m) { return l.IndexOf(m); }
// The light library's class belongs to the lights' module: found by its name.
TVELightLib& Lights(D& d, U32 handle) {
  // The class chain of the referenced object is walked by name toward the root, so a subclass of
  // TVELightLib is accepted too.
  const TQelExecutionData::THostRef ref = d.HostRef(handle);
  const TQelNativeClass* c = ref.HostClass;
  while (c && std::string_view(c->Name) != "TVELightLib") c = c->Parent;
  // A null object, or a class chain without TVELightLib, raises EQelNullReferenceError.
  if (!ref.Object || !c) throw EQelNullReferenceError("Light library expected");
  // A light library kept by the script is reached through its holder's Value; otherwise the
  // reference's own object pointer is used.
  if (const std::shared_ptr<TQelHostObject> kept = d.HostObject(handle))
    return *static_cast<TVELightLib*>(static_cast<TVeskKeptBase*>(kept.get())->Value());
  return *static_cast<TVELightLib*>(ref.Object);
}
// The timer and the light library both arrive as handles: the timer through its foreign class, the
// lights through Lights and the class name.
void Update(D& d, U32 self, U32 timer, U32 lights) {
  AML& l = *VeskObject<AML>(d, self);
  const TVEPerfTimer& t = *Out(VeskObject<FPerfTimer>(d, timer));
  l.Update(t, Lights(d, lights));
}
// Returns a handle rather than a pointer, so a human model comes back under HumanModel. A null
// item gives 0.
U32 Item(D& d, U32 self, I32 i) { return Handle(d, VeskObject<AML>(d, self)->GetItem(i)); }
I32 LibCount(AML& l) { return l.Count(); }
}  // namespace model

// A hand-written native whose host operation calls GL.
template <auto F>
std::unique_ptr<TQelNativeRoutine> LogicGL() {
  // Builds a native from the guarded Call of F, so the context check and pins surround a
  // handle-level function.
  return QelNativeOnData(std::function(&TGLGuard<F>::Call));
}

using TD = TVETextureData;
using TDL = TVETextureDataLib;
using TG = TVETexGenMode;
using TGs = TVETexGenModes;
using T = TVETexture;
using TL = TVETextureLib;
using F = TVEFont;
using FC = TVEFontContext;
using FL = TVEFontLib;
using TO = TVETextOut;
using B = TVEVBO;
using BL = TVEVBOLib;
using VL = TVEVertexList;
using Cam = TVECamera;
using MA = TVEModelAnimation;
using M = TVEModel;
using HM = TVEHumanModel;

// Rows for texture data, coordinate generation, textures, fonts, font contexts and libraries, and
// text output. Each row names a script member as Class.Member[n], where n numbers the overloads
// and |Get and |Set mark property accessors; it also gives the row's kind and the native that
// serves it. Rows wrapped in GL need a current render context.
constexpr TQelMethodRow kTextureRows[] = {
    // texture data
    {u"TVETextureData.Create[0]", K::Constructor, &MakeOwnedConstructor<TD>},
    VeskRecordRow<GL<&tex::Bind>>(u"TVETextureData.Bind[0]", K::Adapter),
    VeskRecordRow<GL<&tex::Unbind>>(u"TVETextureData.Unbind[0]", K::Adapter),
    {u"TVETextureData.CreateTexture[0]", K::Forward, &VeskNative<&tex::Create0>},
    {u"TVETextureData.CreateTexture[1]", K::Forward, &VeskNative<&tex::Create1>},
    {u"TVETextureData.CreateTexture[2]", K::Forward, &VeskNative<&tex::Create2>},
    VeskRecordRow<GL<&tex::FreeTexture>>(u"TVETextureData.FreeTexture[0]", K::Forward),
    {u"TVETextureData.UpdateTexture[0]", K::Forward, &VeskNative<&tex::Update>},
    VeskRecordRow<&tex::IsPowerOfTwo>(u"TVETextureData.IsPowerOfTwo[0]", K::Forward),
    VeskRecordRow<&tex::LogNPOT0>(u"TVETextureData.LogNPOT[0]", K::Adapter),
    VeskRecordRow<&tex::LogNPOT1>(u"TVETextureData.LogNPOT[1]", K::Forward),
    VeskRecordRow<GL<&tex::LoadFromFile>>(u"TVETextureData.LoadFromFile[0]", K::Forward),
    VeskRecordRow<GL<&tex::LoadFromStream>>(u"TVETextureData.LoadFromStream[0]", K::Adapter),
    VX_FIELD(TVETextureData, NoMipMap),
    VeskRecordRow<&tex::TexID>(u"TVETextureData.|GetTexID[0]", K::FieldRead),
    VeskRecordRow<&tex::SetTexID>(u"TVETextureData.|SetTexID[0]", K::FieldWrite),
    VeskRecordRow<&tex::FileName>(u"TVETextureData.|GetFileName[0]", K::RecordValue),
    VeskRecordRow<&tex::SetFileName>(u"TVETextureData.|SetFileName[0]", K::RecordValue),
    VeskRecordRow<&Get<&TD::OwnsTexID>>(u"TVETextureData.|GetOwnsTexID[0]", K::FieldRead),
    VeskRecordRow<&tex::SetOwnsTexID>(u"TVETextureData.|SetOwnsTexID[0]", K::FieldWrite),
    VX_FIELD(TVETextureData, NoAnisotropic),
    VX_FIELD(TVETextureData, Anisotropic),
    VeskRecordRow<&Get<&TD::Width>>(u"TVETextureData.|GetWidth[0]", K::FieldRead),
    VeskRecordRow<&Get<&TD::Height>>(u"TVETextureData.|GetHeight[0]", K::FieldRead),
    VeskRecordRow<&Get<&TD::Depth>>(u"TVETextureData.|GetDepth[0]", K::FieldRead),
    // texture data library
    VeskRecordRow<GL<&tex::LibClear>>(u"TVETextureDataLib.Clear[0]", K::Forward),
    {u"TVETextureDataLib.Add[0]", K::Forward, &tex::MakeAdd0},
    VeskRecordRow<&tex::Add1>(u"TVETextureDataLib.Add[1]", K::Forward),
    VeskRecordRow<GL<&tex::Add2>>(u"TVETextureDataLib.Add[2]", K::Forward),
    VeskRecordRow<GL<&tex::Delete0>>(u"TVETextureDataLib.Delete[0]", K::Forward),
    VeskRecordRow<GL<&tex::Delete1>>(u"TVETextureDataLib.Delete[1]", K::Forward),
    VeskRecordRow<&tex::IndexOf0>(u"TVETextureDataLib.IndexOf[0]", K::Forward),
    VeskRecordRow<&tex::IndexOf1>(u"TVETextureDataLib.IndexOf[1]", K::Forward),
    VeskRecordRow<&tex::Items>(u"TVETextureDataLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&tex::ItemByIndex>(u"TVETextureDataLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&tex::Count>(u"TVETextureDataLib.|GetCount[0]", K::Forward),
    // coordinate generation
    VeskRecordRow<&texgen::IsDefault>(u"TVETexGenMode.IsDefault[0]", K::Forward),
    VeskRecordRow<GL<&texgen::Bind>>(u"TVETexGenMode.Bind[0]", K::Adapter),
    VeskRecordRow<GL<&texgen::Unbind>>(u"TVETexGenMode.Unbind[0]", K::Forward),
    VX_INT(TVETexGenMode, Target),
    VX_INT(TVETexGenMode, Mode),
    VeskRecordRow<&texgen::VecTarget>(u"TVETexGenMode.|GetVecTarget[0]", K::FieldRead),
    VeskRecordRow<&texgen::SetVecTarget>(u"TVETexGenMode.|SetVecTarget[0]", K::FieldWrite),
    VeskRecordRow<&texgen::Vector>(u"TVETexGenMode.|GetVector[0]", K::RecordValue),
    VeskRecordRow<&texgen::SetVector>(u"TVETexGenMode.|SetVector[0]", K::RecordValue),
    VX_FIELD(TVETexGenMode, Enabled),
    VeskRecordRow<&texgen::AllDefault>(u"TVETexGenModes.IsDefault[0]", K::Forward),
    VeskRecordRow<GL<&texgen::AllBind>>(u"TVETexGenModes.Bind[0]", K::Forward),
    VeskRecordRow<GL<&texgen::AllUnbind>>(u"TVETexGenModes.Unbind[0]", K::Forward),
    VeskRecordRow<&texgen::AllEnabled>(u"TVETexGenModes.|GetAllEnabled[0]", K::Forward),
    VeskRecordRow<&texgen::SetAllEnabled>(u"TVETexGenModes.|SetAllEnabled[0]", K::Forward),
    VeskRecordRow<&texgen::AllMode>(u"TVETexGenModes.|GetAllMode[0]", K::Forward),
    VeskRecordRow<&texgen::SetAllMode>(u"TVETexGenModes.|SetAllMode[0]", K::Forward),
    VeskRecordRow<&texgen::AllVecTarget>(u"TVETexGenModes.|GetAllVecTarget[0]", K::Forward),
    VeskRecordRow<&texgen::SetAllVecTarget>(u"TVETexGenModes.|SetAllVecTarget[0]", K::Forward),
    VX_FIELD(TVETexGenModes, Enabled),
    VeskRecordRow<&texgen::Mode<0>>(u"TVETexGenModes.|GetMode_S[0]", K::FieldRead),
    VeskRecordRow<&texgen::Mode<1>>(u"TVETexGenModes.|GetMode_T[0]", K::FieldRead),
    VeskRecordRow<&texgen::Mode<2>>(u"TVETexGenModes.|GetMode_R[0]", K::FieldRead),
    VeskRecordRow<&texgen::Mode<3>>(u"TVETexGenModes.|GetMode_Q[0]", K::FieldRead),
    // textures
    {u"TVETexture.Create[0]", K::Constructor, &MakeOwnedConstructor<T>},
    VeskRecordRow<GL<&texture::LoadIfNeeded>>(u"TVETexture.LoadTextureDataIfNeeded[0]", K::Forward),
    VeskRecordRow<&texture::Process>(u"TVETexture.Process[0]", K::Forward),
    VeskRecordRow<GL<&texture::Bind>>(u"TVETexture.Bind[0]", K::Adapter),
    VeskRecordRow<GL<&texture::Unbind>>(u"TVETexture.Unbind[0]", K::Adapter),
    VeskRecordRow<GL<&texture::ApplySetup>>(u"TVETexture.ApplySetup[0]", K::Forward),
    VeskRecordRow<&Get<&T::TexData>>(u"TVETexture.|GetTexData[0]", K::FieldRead),
    VeskRecordRow<&texture::SetTexData>(u"TVETexture.|SetTexData[0]", K::FieldWrite),
    VeskRecordRow<&Get<&T::OwnsTexData>>(u"TVETexture.|GetOwnsTexData[0]", K::FieldRead),
    VeskRecordRow<&texture::SetOwnsTexData>(u"TVETexture.|SetOwnsTexData[0]", K::FieldWrite),
    VX_RECORD(TVETexture, TexMatrix),
    VX_FIELD(TVETexture, UseTexMatrix),
    VX_INT(TVETexture, WrapModeS),
    VX_INT(TVETexture, WrapModeT),
    VX_INT(TVETexture, WrapModeR),
    VeskRecordRow<&texture::TexGenMode>(u"TVETexture.|GetTexGenMode[0]", K::FieldRead),
    // texture library
    {u"TVETextureLib.Add[0]", K::Forward, &VeskNative<&texture::Add0>},
    VeskRecordRow<&texture::Add1>(u"TVETextureLib.Add[1]", K::Forward),
    VeskRecordRow<GL<&texture::Delete0>>(u"TVETextureLib.Delete[0]", K::Forward),
    VeskRecordRow<GL<&texture::Delete1>>(u"TVETextureLib.Delete[1]", K::Forward),
    VeskRecordRow<&texture::IndexOf0>(u"TVETextureLib.IndexOf[0]", K::Forward),
    VeskRecordRow<&texture::IndexOf1>(u"TVETextureLib.IndexOf[1]", K::Forward),
    VeskRecordRow<&texture::Items>(u"TVETextureLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&texture::ItemByIndex>(u"TVETextureLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&texture::Count>(u"TVETextureLib.|GetCount[0]", K::Forward),
    // fonts
    {u"TVEFont.Create[0]", K::Constructor, &MakeOwnedConstructor<F>},
    VeskRecordRow<&font::CreateFont>(u"TVEFont.CreateFont[0]", K::Forward),
    VeskRecordRow<GL<&font::FreeFont>>(u"TVEFont.FreeFont[0]", K::Forward),
    VeskRecordRow<&font::Bind>(u"TVEFont.Bind[0]", K::Forward),
    VeskRecordRow<&font::Unbind>(u"TVEFont.Unbind[0]", K::Forward),
    VeskRecordRow<&font::Border0>(u"TVEFont.AddBorderEffect[0]", K::Forward),
    VeskRecordRow<&font::Border1>(u"TVEFont.AddBorderEffect[1]", K::Forward),
    VeskRecordRow<&font::Shadow0>(u"TVEFont.AddShadowEffect[0]", K::Forward),
    VeskRecordRow<&font::Shadow1>(u"TVEFont.AddShadowEffect[1]", K::Forward),
    {u"TVEFont.AddEffectUsageRange[0]", K::Adapter, &VeskNative<&font::Range0>},
    {u"TVEFont.AddEffectUsageRange[1]", K::Adapter, &VeskNative<&font::Range1>},
    VeskRecordRow<&font::Chars0>(u"TVEFont.AddEffectUsageChars[0]", K::Forward),
    VeskRecordRow<&font::Chars1>(u"TVEFont.AddEffectUsageChars[1]", K::Forward),
    VeskRecordRow<&font::DeleteUsages0>(u"TVEFont.DeleteEffectUsages[0]", K::Forward),
    VeskRecordRow<&font::DeleteUsages1>(u"TVEFont.DeleteEffectUsages[1]", K::Forward),
    VeskRecordRow<&font::DeleteEffect>(u"TVEFont.DeleteEffect[0]", K::Forward),
    VeskRecordRow<&font::DeleteLast>(u"TVEFont.DeleteLastEffect[0]", K::Forward),
    VeskRecordRow<&font::DeleteAll>(u"TVEFont.DeleteAllEffects[0]", K::Forward),
    VX_FIELD(TVEFont, IsFileName),
    VX_FIELD(TVEFont, IsUrl),
    VX_FIELD(TVEFont, Name),
    VeskRecordRow<&font::FontId>(u"TVEFont.|GetFontId[0]", K::FieldRead),
    VeskRecordRow<&font::SetFontId>(u"TVEFont.|SetFontId[0]", K::FieldWrite),
    VX_INT(TVEFont, Style),
    VX_FIELD(TVEFont, FontName),
    VX_FIELD(TVEFont, Antialiasing),
    VX_FIELD(TVEFont, Size),
    // font context and library
    {u"TVEFontContext.Create[0]", K::Constructor, &VeskNative<&font::NewContext>},
    VeskRecordRow<&font::CreateContext>(u"TVEFontContext.CreateContext[0]", K::Forward),
    VeskRecordRow<&font::ActivateContext>(u"TVEFontContext.ActivateContext[0]", K::Forward),
    VeskRecordRow<GL<&font::CloseContext>>(u"TVEFontContext.CloseContext[0]", K::Forward),
    VeskRecordRow<&font::ContextId>(u"TVEFontContext.|GetContextId[0]", K::FieldRead),
    {u"TVEFontLib.Create[0]", K::Constructor, &VeskNative<&font::NewLib>},
    VeskRecordRow<GL<&font::Clear>>(u"TVEFontLib.Clear[0]", K::Forward),
    {u"TVEFontLib.Add[0]", K::Forward, &VeskNative<&font::Add>},
    VeskRecordRow<GL<&font::Delete>>(u"TVEFontLib.Delete[0]", K::Forward),
    VeskRecordRow<&font::IndexOf>(u"TVEFontLib.IndexOf[0]", K::Forward),
    VeskRecordRow<&font::Create0>(u"TVEFontLib.CreateFont[0]", K::Forward),
    VeskRecordRow<&font::Create1>(u"TVEFontLib.CreateFont[1]", K::Forward),
    VeskRecordRow<&font::ByName0>(u"TVEFontLib.FontByName[0]", K::Forward),
    VeskRecordRow<&font::ByName1>(u"TVEFontLib.FontByName[1]", K::Forward),
    VeskRecordRow<&font::ByName2>(u"TVEFontLib.FontByName[2]", K::Forward),
    VeskRecordRow<&font::Activate>(u"TVEFontLib.Activate[0]", K::Forward),
    VX_FIELD(TVEFontLib, Context),
    VeskRecordRow<&font::Default>(u"TVEFontLib.|GetDefaultFont[0]", K::Forward),
    VeskRecordRow<&font::Items>(u"TVEFontLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&font::ItemByIndex>(u"TVEFontLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&font::Count>(u"TVEFontLib.|GetCount[0]", K::Forward),
    // text output
    VeskConstructor<TO>(u"TVETextOut.Create[0]"),
    VeskRecordRow<&font::Assign>(u"TVETextOut.Assign[0]", K::Forward),
    VeskRecordRow<&font::Begin0>(u"TVETextOut.BeginBlock[0]", K::Forward),
    VeskRecordRow<&font::Begin1>(u"TVETextOut.BeginBlock[1]", K::Forward),
    VeskRecordRow<GL<&font::Draw0>>(u"TVETextOut.Draw[0]", K::Forward),
    VeskRecordRow<GL<&font::Draw1>>(u"TVETextOut.Draw[1]", K::Forward),
    VeskRecordRow<GL<&font::Draw0>>(u"TVETextOut.Draw[2]", K::Forward),
    VeskRecordRow<GL<&font::Draw1>>(u"TVETextOut.Draw[3]", K::Forward),
    VeskRecordRow<GL<&font::EndBlock>>(u"TVETextOut.EndBlock[0]", K::Forward),
    VeskRecordRow<&font::Width0>(u"TVETextOut.TextWidth[0]", K::Forward),
    VeskRecordRow<&font::Width0>(u"TVETextOut.TextWidth[1]", K::Forward),
    VeskRecordRow<&font::Width2>(u"TVETextOut.TextWidth[2]", K::Forward),
    VeskRecordRow<&font::Width2>(u"TVETextOut.TextWidth[3]", K::Forward),
    VeskRecordRow<&font::Width4>(u"TVETextOut.TextWidth[4]", K::Forward),
    VeskRecordRow<&font::Height0>(u"TVETextOut.TextHeight[0]", K::Forward),
    VeskRecordRow<&font::Height0>(u"TVETextOut.TextHeight[1]", K::Forward),
    VeskRecordRow<&font::Height2>(u"TVETextOut.TextHeight[2]", K::Forward),
    VeskRecordRow<&font::Height2>(u"TVETextOut.TextHeight[3]", K::Forward),
    VeskRecordRow<&font::Height4>(u"TVETextOut.TextHeight[4]", K::Forward),
    VeskRecordRow<&font::Dimension0>(u"TVETextOut.TextDimension[0]", K::Forward),
    VeskRecordRow<&font::Dimension0>(u"TVETextOut.TextDimension[1]", K::Forward),
    VeskRecordRow<&font::Dimension2>(u"TVETextOut.TextDimension[2]", K::Forward),
    VX_FIELD(TVETextOut, Font),
    VX_INT(TVETextOut, Align),
    VX_INT(TVETextOut, VAlign),
    VX_RECORD(TVETextOut, Color),
    VX_FIELD(TVETextOut, Visible),
};

// Rows for vertex buffers and their library, transforms, vertex lists, point views, cameras, model
// animations, models and the animated model library. Point view rows reach cameras and models
// through their parent class. Camera Create and model Load make objects that a library can later
// adopt.
constexpr TQelMethodRow kGeometryRows[] = {
    // vertex buffers
    {u"TVEVBO.Create[0]", K::Constructor, &VeskNative<&vbo::New>},
    VeskRecordRow<GL<&vbo::Clear>>(u"TVEVBO.Clear[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Make0>>(u"TVEVBO.MakeVBO[0]", K::Adapter),
    VeskRecordRow<GL<&vbo::Make1>>(u"TVEVBO.MakeVBO[1]", K::Adapter),
    VeskRecordRow<GL<&vbo::Make2>>(u"TVEVBO.MakeVBO[2]", K::Adapter),
    VeskRecordRow<GL<&vbo::FreeVBO>>(u"TVEVBO.FreeVBO[0]", K::Forward),
    VeskRecordRow<&vbo::SetEstimated>(u"TVEVBO.SetEstimatedDataSize[0]", K::Forward),
    VeskRecordRow<GL<&vbo::InitUpdate>>(u"TVEVBO.InitUpdate[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Bind>>(u"TVEVBO.Bind[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Unbind>>(u"TVEVBO.Unbind[0]", K::ClassLevel),
    VeskRecordRow<GL<&vbo::Activate>>(u"TVEVBO.ActivateElement[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Deactivate>>(u"TVEVBO.DeactivateElement[0]", K::Forward),
    VeskRecordRow<&vbo::AddElementType>(u"TVEVBO.AddElementType[0]", K::Forward),
    VeskRecordRow<&vbo::Write>(u"TVEVBO.Write[0]", K::Adapter),
    VeskRecordRow<&vbo::Write2>(u"TVEVBO.WriteVec2f[0]", K::Forward),
    VeskRecordRow<&vbo::Write3>(u"TVEVBO.WriteVec3f[0]", K::Forward),
    VeskRecordRow<&vbo::Write4>(u"TVEVBO.WriteVec4f[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Draw>>(u"TVEVBO.Draw[0]", K::Forward),
    VeskRecordRow<GL<&vbo::DrawPart>>(u"TVEVBO.DrawPart[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Update>>(u"TVEVBO.Update[0]", K::Adapter),
    VeskRecordRow<GL<&vbo::Update2>>(u"TVEVBO.UpdateVec2f[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Update3>>(u"TVEVBO.UpdateVec3f[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Update4>>(u"TVEVBO.UpdateVec4f[0]", K::Forward),
    VeskRecordRow<&vbo::AObject>(u"TVEVBO.|GetAObject[0]", K::FieldRead),
    VeskRecordRow<&vbo::SetAObject>(u"TVEVBO.|SetAObject[0]", K::FieldWrite),
    VeskRecordRow<&vbo::Tag>(u"TVEVBO.|GetTag[0]", K::FieldRead),
    VeskRecordRow<&vbo::SetTag>(u"TVEVBO.|SetTag[0]", K::FieldWrite),
    VX_FIELD(TVEVBO, DynamicData),
    VX_FIELD(TVEVBO, Enabled),
    VX_FIELD(TVEVBO, Hidden),
    VeskRecordRow<&vbo::Name>(u"TVEVBO.|GetName[0]", K::FieldRead),
    VeskRecordRow<&vbo::SetName>(u"TVEVBO.|SetName[0]", K::FieldWrite),
    VeskRecordRow<&vbo::ID>(u"TVEVBO.|GetID[0]", K::FieldRead),
    VeskRecordRow<&vbo::SetID>(u"TVEVBO.|SetID[0]", K::FieldWrite),
    VeskRecordRow<&vbo::Rows>(u"TVEVBO.|GetRows[0]", K::FieldRead),
    VeskRecordRow<&vbo::SetRows>(u"TVEVBO.|SetRows[0]", K::FieldWrite),
    VX_FIELD(TVEVBO, Changed),
    VeskRecordRow<&vbo::ElementCount>(u"TVEVBO.|GetElementCount[0]", K::Forward),
    // vertex buffer library
    VeskConstructor<BL>(u"TVEVBOLib.Create[0]"),
    VeskRecordRow<&vbo::HasFixed>(u"TVEVBOLib.HasVBOWithFixedMaterial[0]", K::Forward),
    VeskRecordRow<&vbo::CopyFrom>(u"TVEVBOLib.CopyFrom[0]", K::Forward),
    VeskRecordRow<GL<&vbo::LibClear>>(u"TVEVBOLib.Clear[0]", K::Forward),
    VeskRecordRow<&vbo::AddNew>(u"TVEVBOLib.AddNew[0]", K::Forward),
    VeskRecordRow<&vbo::Add>(u"TVEVBOLib.Add[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Delete0>>(u"TVEVBOLib.Delete[0]", K::Forward),
    VeskRecordRow<GL<&vbo::Delete1>>(u"TVEVBOLib.Delete[1]", K::Forward),
    VeskRecordRow<&vbo::IndexOf>(u"TVEVBOLib.IndexOf[0]", K::Forward),
    VeskRecordRow<&vbo::Order>(u"TVEVBOLib.OrderByMaterial[0]", K::Forward),
    VeskRecordRow<&vbo::Unchanged>(u"TVEVBOLib.MarkVBOAsUnchanged[0]", K::Forward),
    VeskRecordRow<&vbo::Items>(u"TVEVBOLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&vbo::ItemByIndex>(u"TVEVBOLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&vbo::ItemByName>(u"TVEVBOLib.|GetItemByName[0]", K::Forward),
    VeskRecordRow<&vbo::Material>(u"TVEVBOLib.|GetMaterial[0]", K::Forward),
    VeskRecordRow<&vbo::Count>(u"TVEVBOLib.|GetCount[0]", K::Forward),
    VeskRecordRow<&Get<&BL::OwnsObjects>>(u"TVEVBOLib.|GetOwnsObjects[0]", K::FieldRead),
    VeskRecordRow<&vbo::SetOwnsObjects>(u"TVEVBOLib.|SetOwnsObjects[0]", K::FieldWrite),
    VX_FIELD(TVEVBOLib, Changed),
    // transforms
    VeskRecordRow<&vlist::Identity>(u"TVETransform.Identity[0]", K::ClassLevel),
    VeskRecordRow<&vlist::ToMatrix>(u"TVETransform.ToMatrix[0]", K::Adapter),
    // vertex lists
    VeskRecordRow<&vlist::ResetTransform>(u"TVEVertexList.ResetTransform[0]", K::Forward),
    VeskRecordRow<&vlist::ResetTexTransform>(u"TVEVertexList.ResetTexTransform[0]", K::Forward),
    VeskRecordRow<GL<&vlist::Clear>>(u"TVEVertexList.Clear[0]", K::Forward),
    VeskRecordRow<&vlist::Assign>(u"TVEVertexList.Assign[0]", K::Forward),
    VeskRecordRow<&vlist::Exchange>(u"TVEVertexList.Exchange[0]", K::Forward),
    VeskRecordRow<&vlist::Add0>(u"TVEVertexList.Add[0]", K::Forward),
    VeskRecordRow<&vlist::Add1>(u"TVEVertexList.Add[1]", K::Adapter),
    VeskRecordRow<&vlist::Add2>(u"TVEVertexList.Add[2]", K::Forward),
    VeskRecordRow<&vlist::Add3>(u"TVEVertexList.Add[3]", K::Forward),
    VeskRecordRow<&vlist::Add4>(u"TVEVertexList.Add[4]", K::Adapter),
    VeskRecordRow<&vlist::Add5>(u"TVEVertexList.Add[5]", K::Forward),
    VeskRecordRow<&vlist::Add6>(u"TVEVertexList.Add[6]", K::Forward),
    VeskRecordRow<&vlist::Delete>(u"TVEVertexList.Delete[0]", K::Forward),
    VeskRecordRow<&vlist::FinalDelete>(u"TVEVertexList.FinalDelete[0]", K::Forward),
    VeskRecordRow<&vlist::ApplyReverse>(u"TVEVertexList.ApplyReverseTransform[0]", K::Adapter),
    VeskRecordRow<&vlist::UpdateVertice>(u"TVEVertexList.UpdateVertice[0]", K::Forward),
    VeskRecordRow<GL<&vlist::UpdateVBO>>(u"TVEVertexList.UpdateVBO[0]", K::Forward),
    VeskRecordRow<&vlist::Tesselate>(u"TVEVertexList.Tesselate[0]", K::Forward),
    VX_RECORD(TVEVertexList, Transform),
    VX_INT(TVEVertexList, RotateOrder),
    VX_RECORD(TVEVertexList, Texture),
    VeskRecordRow<&vlist::IncludeColor>(u"TVEVertexList.|GetIncludeVerticeColor[0]", K::FieldRead),
    VeskRecordRow<&vlist::SetIncludeColor>(u"TVEVertexList.|SetIncludeVerticeColor[0]", K::Forward),
    VX_FIELD(TVEVertexList, ForceIncludeTangent),
    VX_FIELD(TVEVertexList, Template),
    VeskRecordRow<&vlist::StaticGeometry>(u"TVEVertexList.|GetStaticGeometry[0]", K::FieldRead),
    VeskRecordRow<&vlist::SetStaticGeometry>(u"TVEVertexList.|SetStaticGeometry[0]", K::Forward),
    VeskRecordRow<&vlist::Collisions>(u"TVEVertexList.|GetCollisions[0]", K::FieldRead),
    VeskRecordRow<&vlist::SetCollisions>(u"TVEVertexList.|SetCollisions[0]", K::FieldWrite),
    VeskRecordRow<&vlist::Enabled>(u"TVEVertexList.|GetEnabled[0]", K::FieldRead),
    VeskRecordRow<&vlist::SetEnabled>(u"TVEVertexList.|SetEnabled[0]", K::Forward),
    VeskRecordRow<&vlist::Material>(u"TVEVertexList.|GetMaterial[0]", K::FieldRead),
    VeskRecordRow<&vlist::SetMaterial>(u"TVEVertexList.|SetMaterial[0]", K::Forward),
    VeskRecordRow<&vlist::Count>(u"TVEVertexList.|GetCount[0]", K::Forward),
    // point views
    VeskRecordRow<&view::CalcView>(u"TVEPointView.CalcViewMatrix[0]", K::VirtualCall),
    VeskRecordRow<&view::CalcInverse>(u"TVEPointView.CalcInverseViewMatrix[0]", K::VirtualCall),
    VeskRecordRow<GL<&view::Apply>>(u"TVEPointView.Apply[0]", K::VirtualCall),
    VeskRecordRow<&view::AssignFrom>(u"TVEPointView.AssignFrom[0]", K::VirtualCall),
    VeskRecordRow<&view::MoveForward>(u"TVEPointView.MoveForward[0]", K::VirtualCall),
    VeskRecordRow<&view::MoveRight>(u"TVEPointView.MoveRight[0]", K::VirtualCall),
    VeskRecordRow<&view::MoveUp>(u"TVEPointView.MoveUp[0]", K::VirtualCall),
    VeskRecordRow<&view::RotateX>(u"TVEPointView.RotateX[0]", K::VirtualCall),
    VeskRecordRow<&view::RotateY>(u"TVEPointView.RotateY[0]", K::VirtualCall),
    VeskRecordRow<&view::RotateZ>(u"TVEPointView.RotateZ[0]", K::VirtualCall),
    VeskRecordRow<&view::Translate>(u"TVEPointView.Translate[0]", K::Forward),
    VeskRecordRow<&view::Rotate>(u"TVEPointView.Rotate[0]", K::VirtualCall),
    VeskRecordRow<&view::AroundX>(u"TVEPointView.RotateAroundX[0]", K::Forward),
    VeskRecordRow<&view::AroundY>(u"TVEPointView.RotateAroundY[0]", K::Forward),
    VeskRecordRow<&view::AsMatrix>(u"TVEPointView.AsMatrix[0]", K::Forward),
    VeskRecordRow<&view::AsInverted>(u"TVEPointView.AsInvertedMatrix[0]", K::Forward),
    VeskRecordRow<&view::AsInvertedRotation>(u"TVEPointView.AsInvertedRotation[0]", K::Forward),
    VeskRecordRow<&view::RotationMatrix>(u"TVEPointView.RotationMatrix[0]", K::Forward),
    VeskRecordRow<&view::ScaleMatrix>(u"TVEPointView.ScaleMatrix[0]", K::Forward),
    VeskRecordRow<&view::ScaleTransform>(u"TVEPointView.ScaleTransformMatrix[0]", K::Forward),
    VeskRecordRow<&view::LookAt>(u"TVEPointView.LookAtMatrix[0]", K::ClassLevel),
    VeskRecordRow<&view::Position>(u"TVEPointView.|GetPosition[0]", K::RecordValue),
    VeskRecordRow<&view::SetPosition>(u"TVEPointView.|SetPosition[0]", K::RecordValue),
    VeskRecordRow<&view::EyeSpace>(u"TVEPointView.|GetEyeSpacePosition[0]", K::RecordValue),
    VeskRecordRow<&view::SetEyeSpace>(u"TVEPointView.|SetEyeSpacePosition[0]", K::RecordValue),
    VeskRecordRow<&view::Rotation>(u"TVEPointView.|GetRotation[0]", K::RecordValue),
    VeskRecordRow<&view::SetRotation>(u"TVEPointView.|SetRotation[0]", K::RecordValue),
    VeskRecordRow<&view::Up>(u"TVEPointView.|GetUpVector[0]", K::RecordValue),
    VeskRecordRow<&view::SetUp>(u"TVEPointView.|SetUpVector[0]", K::RecordValue),
    VeskRecordRow<&view::ViewMatrix>(u"TVEPointView.|GetViewMatrix[0]", K::RecordValue),
    VeskRecordRow<&view::SetViewMatrix>(u"TVEPointView.|SetViewMatrix[0]", K::RecordValue),
    VeskRecordRow<&view::Dirty>(u"TVEPointView.|GetMatrixDirty[0]", K::FieldRead),
    VeskRecordRow<&view::SetDirty>(u"TVEPointView.|SetMatrixDirty[0]", K::FieldWrite),
    VeskRecordRow<&view::Right>(u"TVEPointView.|GetRightVector[0]", K::Forward),
    VeskRecordRow<&view::Direction>(u"TVEPointView.|GetDirection[0]", K::VirtualCall),
    // cameras
    {u"TVECamera.Create[0]", K::Constructor, &MakeOwnedConstructor<Cam>},
    VeskRecordRow<&camera::Prepare>(u"TVECamera.PrepareCamera[0]", K::Forward),
    VeskRecordRow<&camera::Valid>(u"TVECamera.IsValidConfig[0]", K::Forward),
    VeskRecordRow<&camera::ToScreen>(u"TVECamera.PositionToScreen[0]", K::Forward),
    VeskRecordRow<&camera::ToEye>(u"TVECamera.PositionToEyeSpace[0]", K::Forward),
    VeskRecordRow<&camera::FromEye>(u"TVECamera.EyeSpaceToPosition[0]", K::Forward),
    VeskRecordRow<&camera::FromScreen>(u"TVECamera.ScreenToPosition[0]", K::Forward),
    VX_FIELD(TVECamera, IsReflection),
    VX_RECORD(TVECamera, ReflectionPlane),
    VX_FIELD(TVECamera, InverseCullFace),
    VX_FIELD(TVECamera, UseClipPlane),
    VX_RECORD(TVECamera, ClipPlane),
    VX_FIELD(TVECamera, StereoIPD),
    VX_FIELD(TVECamera, TwoSideRendering),
    VX_FIELD(TVECamera, OrthoMode),
    VX_FIELD(TVECamera, RenderTarget),
    VeskRecordRow<&camera::RenderPass>(u"TVECamera.|GetRenderPass[0]", K::FieldRead),
    VeskRecordRow<&camera::SetRenderPass>(u"TVECamera.|SetRenderPass[0]", K::FieldWrite),
    VX_FIELD(TVECamera, Enabled),
    VX_FIELD(TVECamera, Changed),
    VX_FIELD(TVECamera, FieldOfView),
    VeskRecordRow<&camera::DepthRange>(u"TVECamera.|GetDepthRange[0]", K::RecordValue),
    VeskRecordRow<&camera::SetDepthRange>(u"TVECamera.|SetDepthRange[0]", K::RecordValue),
    VeskRecordRow<&camera::ViewPort>(u"TVECamera.|GetViewPort[0]", K::RecordValue),
    VeskRecordRow<&camera::SetViewPort>(u"TVECamera.|SetViewPort[0]", K::RecordValue),
    VeskRecordRow<&camera::Frustum>(u"TVECamera.|GetFrustum[0]", K::FieldRead),
    // camera library
    VeskConstructor<TVECameraLib>(u"TVECameraLib.Create[0]"),
    VeskRecordRow<&camera::Clear>(u"TVECameraLib.Clear[0]", K::Forward),
    {u"TVECameraLib.Add[0]", K::Forward, &VeskNative<&camera::Add>},
    VeskRecordRow<&camera::Delete>(u"TVECameraLib.Delete[0]", K::Forward),
    VeskRecordRow<&camera::IndexOf0>(u"TVECameraLib.IndexOf[0]", K::Forward),
    VeskRecordRow<&camera::IndexOf1>(u"TVECameraLib.IndexOf[1]", K::Forward),
    VeskRecordRow<&camera::Items>(u"TVECameraLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&camera::ItemByIndex>(u"TVECameraLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&camera::Count>(u"TVECameraLib.|GetCount[0]", K::Forward),
    // model animations
    VX_FIELD(TVEModelAnimation, Time),
    VX_FIELD(TVEModelAnimation, NextAnim),
    VeskRecordRow<&model::Start>(u"TVEModelAnimationLib.StartAnimation[0]", K::Forward),
    VeskRecordRow<&model::Active>(u"TVEModelAnimationLib.|GetActiveAnimation[0]", K::FieldRead),
    VeskRecordRow<&model::Items>(u"TVEModelAnimationLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&model::ItemByIndex>(u"TVEModelAnimationLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&model::Count>(u"TVEModelAnimationLib.|GetCount[0]", K::Forward),
    // models
    {u"TVEModel.Load[0]", K::ClassLevel, &VeskNative<&model::Load>},
    VeskRecordRow<&model::Initialize>(u"TVEModel.Initialize[0]", K::VirtualCall),
    VeskRecordRow<&model::Animations>(u"TVEModel.|GetAnimations[0]", K::FieldRead),
    VX_FIELD(TVEModel, RenderColor),
    VX_FIELD(TVEModel, RenderShadow),
    VeskRecordRow<&Get<&HM::HeadRotation>>(u"TVEHumanModel.|GetHeadRotation[0]", K::RecordValue),
    VeskRecordRow<&model::SetHead>(u"TVEHumanModel.|SetHeadRotation[0]", K::VirtualCall),
    VeskRecordRow<&Get<&HM::BodyRotation>>(u"TVEHumanModel.|GetBodyRotation[0]", K::RecordValue),
    VeskRecordRow<&model::SetBody>(u"TVEHumanModel.|SetBodyRotation[0]", K::VirtualCall),
    // animated model library
    VeskRecordRow<&model::Clear>(u"TVEAnimModelLib.Clear[0]", K::Forward),
    {u"TVEAnimModelLib.Add[0]", K::Forward, &VeskNative<&model::Add>},
    VeskRecordRow<&model::Delete0>(u"TVEAnimModelLib.Delete[0]", K::Forward),
    VeskRecordRow<&model::Delete1>(u"TVEAnimModelLib.Delete[1]", K::Forward),
    VeskRecordRow<&model::IndexOf>(u"TVEAnimModelLib.IndexOf[0]", K::Forward),
    {u"TVEAnimModelLib.Update[0]", K::Forward, &VeskNative<&model::Update>},
    {u"TVEAnimModelLib.|GetItems[0]", K::Forward, &VeskNative<&model::Item>},
    VeskRecordRow<&model::LibCount>(u"TVEAnimModelLib.|GetCount[0]", K::Forward),
};

#undef VX_FIELD
#undef VX_INT
#undef VX_RECORD

}  // namespace

// The two row tables are exported separately, both under kModule, with the two trailing lists left
// empty.
const TQelModuleTable TextureTable{kModule, kTextureRows, {}, {}};
const TQelModuleTable GeometryTable{kModule, kGeometryRows, {}, {}};

}  // namespace veskScriptApiRenderer

}  // namespace vesk
