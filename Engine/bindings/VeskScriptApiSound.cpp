/*
 * Exposes the engine's sound layer to scripts as the unit Vesk.System.Sound. kSource declares the
 * script-side classes, whose members are all external. kMethods binds each external member, by its
 * "Class.Member[n]" name, to a native thunk. kClasses ties each native class descriptor to its
 * script class name. RegisterScriptUnit hands the source and both bind callbacks to the module
 * registry. Most rows call engine members directly, while small adapter functions convert time
 * spans, emitter subclasses, camera handles and ownership. An emitter's script OnDestroy handlers
 * live in a global map that the VeskSoundEvents functions and the installed destroy wrapper share
 * under gDestroyLock.
 */
#include "Engine/bindings/VeskScriptApiSound.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/view/VECamera.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Sound"
const TQelNativeClass SoundResource{"TVESoundResource", &H::Object};
// Each descriptor pairs a script class name with its parent descriptor, matching the class(...)
// ancestry declared in kSource.
const TQelNativeClass SoundResources{"TVESoundResources", &H::Object};
// Settings, environment and listener name the script component class as their parent; the other
// sound classes name H::Object.
const TQelNativeClass SoundSettings{"TVESoundSettings", &TVEScript::ComponentObjectClass()};
const TQelNativeClass SoundEmitter{"TVESoundEmitter", &H::Object};
// Both emitter kinds name SoundEmitter as their parent, as TVEStreamSoundEmitter and
// TVEStaticSoundEmitter do in the script source.
const TQelNativeClass StreamSoundEmitter{"TVEStreamSoundEmitter", &SoundEmitter};
const TQelNativeClass StaticSoundEmitter{"TVEStaticSoundEmitter", &SoundEmitter};
const TQelNativeClass SoundEnvironment{"TVESoundEnvironment", &TVEScript::ComponentObjectClass()};
const TQelNativeClass SoundListener{"TVESoundListener", &TVEScript::ComponentObjectClass()};
const TQelNativeClass SoundContext{"TVESoundContext", &H::Object};
const TQelNativeClass SoundResourceLib{"TVESoundResourceLib", &H::Object};
}  // namespace VeskApiClasses

namespace veskScriptApiSound {

namespace {

// The script interface text for the unit. Each external member is matched by a kMethods row named
// "Class.Member[n]", with "|" before the private property accessors. Here n counts overloads in
// declaration order: TVESoundResources declares IndexOf(Resource) before IndexOf(Name), so those
// are [0] and [1]. TVESoundResourceLib declares them the other way round, so its rows swap.
constexpr std::u16string_view kSource = uR"(unit Vesk.System.Sound;

interface

uses
  Vesk.System.Types, Vesk.System.Render;

type
  TVESoundResource = class;
  TVESoundResources = class;
  TVESoundContext = class;

  TVESoundState = (ssReady, ssPlaying, ssPaused);
  TVESoundDistanceModel = (sdmInverseDistance, sdmInverseDistanceClamped, sdmLinearDistance,
    sdmLinearDistanceClamped, sdmNone);

  TVESoundResourceEvent = procedure(Sender: TVESoundResources; Resource: TVESoundResource) of object;
  TVESoundStateChangedEvent = procedure(Sender: TObject; OldState, NewState: TVESoundState) of object;

  EVESoundResourcesException = class(EExternalException)
  end;

  TVESoundResource = class(TExternalObject)
  private
    function GetContext: TVESoundContext; external;
    function GetURL: TVEURL; external;
    function GetParent: TVESoundResources; external;
    function GetLooping: Boolean; external;
    procedure SetLooping(const Value: Boolean); external;
    function GetLoaded: Boolean; external;
    function GetPosition: TTimeSpan; external;
    function GetLength: TTimeSpan; external;
    function GetOnDone: TNotifyEvent; external;
    procedure SetOnDone(const Value: TNotifyEvent); external;
  public
    function LoadFromURL(URL: TVEURL): Boolean; external;
    procedure Close; external;
    procedure DoDone; external;
    property Context: TVESoundContext read GetContext;
    property URL: TVEURL read GetURL;
    property Parent: TVESoundResources read GetParent;
    property Looping: Boolean read GetLooping write SetLooping;
    property Loaded: Boolean read GetLoaded;
    property Position: TTimeSpan read GetPosition;
    property Length: TTimeSpan read GetLength;
    property OnDone: TNotifyEvent read GetOnDone write SetOnDone;
  end;

  TVESoundResources = class(TExternalObject)
  private
    function GetItems(const Name: string): TVESoundResource; external;
    function GetItemByIndex(Index: Integer): TVESoundResource; external;
    function GetCount: Integer; external;
    function GetOnRemove: TVESoundResourceEvent; external;
    procedure SetOnRemove(const Value: TVESoundResourceEvent); external;
  public
    procedure Clear; external;
    procedure Add(Resource: TVESoundResource); external;
    function Delete(Index: Integer): Boolean; external;
    function Remove(Resource: TVESoundResource): Boolean; external;
    function IndexOf(Resource: TVESoundResource): Integer; overload; external;
    function IndexOf(const Name: string): Integer; overload; external;
    property Items[const Name: string]: TVESoundResource read GetItems; default;
    property ItemByIndex[Index: Integer]: TVESoundResource read GetItemByIndex;
    property Count: Integer read GetCount;
    property OnRemove: TVESoundResourceEvent read GetOnRemove write SetOnRemove;
  end;

  TVESoundSettings = class(TExternalObject)
  private
    function GetPosition: TVector3; external;
    procedure SetPosition(const Value: TVector3); external;
    function GetUsePosition: Boolean; external;
    procedure SetUsePosition(const Value: Boolean); external;
    function GetVolume: Single; external;
    procedure SetVolume(const Value: Single); external;
    function GetGain: Single; external;
    procedure SetGain(const Value: Single); external;
    function GetRolloffFactor: Single; external;
    procedure SetRolloffFactor(const Value: Single); external;
    function GetMaxDistance: Single; external;
    procedure SetMaxDistance(const Value: Single); external;
    function GetReferenceDistance: Single; external;
    procedure SetReferenceDistance(const Value: Single); external;
    function GetPitch: Single; external;
    procedure SetPitch(const Value: Single); external;
    function GetOnChanged: TNotifyEvent; external;
    procedure SetOnChanged(const Value: TNotifyEvent); external;
  public
    procedure BeginUpdate; external;
    procedure EndUpdate; external;
    property Position: TVector3 read GetPosition write SetPosition;
    property UsePosition: Boolean read GetUsePosition write SetUsePosition;
    property Volume: Single read GetVolume write SetVolume;
    property Gain: Single read GetGain write SetGain;
    property RolloffFactor: Single read GetRolloffFactor write SetRolloffFactor;
    property MaxDistance: Single read GetMaxDistance write SetMaxDistance;
    property ReferenceDistance: Single read GetReferenceDistance write SetReferenceDistance;
    property Pitch: Single read GetPitch write SetPitch;
    property OnChanged: TNotifyEvent read GetOnChanged write SetOnChanged;
  end;

  TVESoundEmitter = class(TExternalObject)
  private
    function GetContext: TVESoundContext; external;
    function GetResource: TVESoundResource; external;
    function GetState: TVESoundState; external;
    procedure SetState(const Value: TVESoundState); external;
    function GetSettings: TVESoundSettings; external;
    procedure SetSettings(const Value: TVESoundSettings); external;
    function GetPosition: TTimeSpan; external;
    procedure SetPosition(const Value: TTimeSpan); external;
    function GetLength: TTimeSpan; external;
    function GetAutoDestroy: Boolean; external;
    procedure SetAutoDestroy(const Value: Boolean); external;
    function GetOnDone: TNotifyEvent; external;
    procedure SetOnDone(const Value: TNotifyEvent); external;
    function GetOnDestroy: TNotifyEvent; external;
    procedure SetOnDestroy(const Value: TNotifyEvent); external;
    function GetOnStateChanged: TVESoundStateChangedEvent; external;
    procedure SetOnStateChanged(const Value: TVESoundStateChangedEvent); external;
  public
    procedure Play(OnDone: TNotifyEvent); overload; external;
    procedure Play; overload; external;
    procedure Pause; external;
    procedure Stop; external;
    property Context: TVESoundContext read GetContext;
    property Resource: TVESoundResource read GetResource;
    property State: TVESoundState read GetState write SetState;
    property Settings: TVESoundSettings read GetSettings write SetSettings;
    property Position: TTimeSpan read GetPosition write SetPosition;
    property Length: TTimeSpan read GetLength;
    property AutoDestroy: Boolean read GetAutoDestroy write SetAutoDestroy;
    property OnDone: TNotifyEvent read GetOnDone write SetOnDone;
    property OnDestroy: TNotifyEvent read GetOnDestroy write SetOnDestroy;
    property OnStateChanged: TVESoundStateChangedEvent read GetOnStateChanged write SetOnStateChanged;
  end;

  TVEStreamSoundEmitter = class(TVESoundEmitter)
  end;

  TVEStaticSoundEmitter = class(TVESoundEmitter)
  end;

  TVESoundEnvironment = class(TExternalObject)
  private
    function GetContext: TVESoundContext; external;
    function GetScale: Single; external;
    procedure SetScale(const Value: Single); external;
    function GetSpeedOfSound: Single; external;
    procedure SetSpeedOfSound(const Value: Single); external;
    function GetPitch: Single; external;
    procedure SetPitch(const Value: Single); external;
    function GetDistanceModel: TVESoundDistanceModel; external;
    procedure SetDistanceModel(const Value: TVESoundDistanceModel); external;
    function GetMinGain: Single; external;
    procedure SetMinGain(const Value: Single); external;
    function GetMasterVolume: Single; external;
    procedure SetMasterVolume(const Value: Single); external;
  public
    property Context: TVESoundContext read GetContext;
    property Scale: Single read GetScale write SetScale;
    property SpeedOfSound: Single read GetSpeedOfSound write SetSpeedOfSound;
    property Pitch: Single read GetPitch write SetPitch;
    property DistanceModel: TVESoundDistanceModel read GetDistanceModel write SetDistanceModel;
    property MinGain: Single read GetMinGain write SetMinGain;
    property MasterVolume: Single read GetMasterVolume write SetMasterVolume;
  end;

  TVESoundListener = class(TExternalObject)
  private
    function GetContext: TVESoundContext; external;
    function GetGain: Single; external;
    procedure SetGain(const Value: Single); external;
    function GetPosition: TVector3; external;
    function GetDirection: TVector3; external;
    function GetUpVector: TVector3; external;
  public
    procedure Move(const Position, Direction, UpVector: TVector3); overload; external;
    procedure Move(const Matrix: TMatrix4); overload; external;
    procedure Move(Camera: TVECamera); overload; external;
    property Context: TVESoundContext read GetContext;
    property Gain: Single read GetGain write SetGain;
    property Position: TVector3 read GetPosition;
    property Direction: TVector3 read GetDirection;
    property UpVector: TVector3 read GetUpVector;
  end;

  TVESoundContext = class(TExternalObject)
  private
    function GetStreamSounds(Index: Integer): TVESoundEmitter; external;
    function GetStaticSounds(Index: Integer): TVESoundEmitter; external;
    function GetNumStreams: Integer; external;
    function GetNumStatic: Integer; external;
    function GetStreamResource: TVESoundResources; external;
    function GetStaticResource: TVESoundResources; external;
    function GetEnvironment: TVESoundEnvironment; external;
    function GetListener: TVESoundListener; external;
    function GetInitialized: Boolean; external;
  public
    class function CreateContext: TVESoundContext; external;
    function Initialize: Boolean; external;
    procedure Finalize; external;
    procedure BeginUpdate; external;
    procedure EndUpdate; external;
    function NewSoundEmitter(Resource: TVESoundResource): TVESoundEmitter; external;
    function NewStaticSoundEmitter(Resource: TVESoundResource): TVESoundEmitter; external;
    function NewStreamSoundEmitter(Resource: TVESoundResource): TVESoundEmitter; external;
    function NewStaticResource: TVESoundResource; external;
    function NewStreamResource: TVESoundResource; external;
    function NewResource(Static: Boolean): TVESoundResource; external;
    procedure Process(Timer: TVEPerfTimer); external;
    property StreamSounds[Index: Integer]: TVESoundEmitter read GetStreamSounds;
    property StaticSounds[Index: Integer]: TVESoundEmitter read GetStaticSounds;
    property NumStreams: Integer read GetNumStreams;
    property NumStatic: Integer read GetNumStatic;
    property StreamResource: TVESoundResources read GetStreamResource;
    property StaticResource: TVESoundResources read GetStaticResource;
    property Environment: TVESoundEnvironment read GetEnvironment;
    property Listener: TVESoundListener read GetListener;
    property Initialized: Boolean read GetInitialized;
  end;

  TVESoundResourceLib = class(TExternalObject)
  private
    function GetContext: TVESoundContext; external;
    function GetItems(const Name: string): TVESoundResource; external;
    function GetItemByIndex(Index: Integer): TVESoundResource; external;
    function GetIsStatic(Index: Integer): Boolean; external;
    function GetCount: Integer; external;
  public
    constructor Create(Context: TVESoundContext); external;
    procedure Clear; external;
    function AddStatic(const Name: string): TVESoundResource; external;
    function AddStream(const Name: string): TVESoundResource; external;
    procedure Delete(Index: Integer); external;
    function IndexOf(const Name: string): Integer; overload; external;
    function IndexOf(Resource: TVESoundResource): Integer; overload; external;
    property Context: TVESoundContext read GetContext;
    property Items[const Name: string]: TVESoundResource read GetItems; default;
    property ItemByIndex[Index: Integer]: TVESoundResource read GetItemByIndex;
    property IsStatic[Index: Integer]: Boolean read GetIsStatic;
    property Count: Integer read GetCount;
  end;

implementation

end.
)";

using D = TQelExecutionData;
using U32 = std::uint32_t;
using K = TQelRowKind;
using Res = TVESoundResource;
using Resources = TVESoundResources;
using Settings = TVESoundSettings;
using Emitter = TVESoundEmitter;
using Env = TVESoundEnvironment;
using Listener = TVESoundListener;
using Ctx = TVESoundContext;
using Lib = TVESoundResourceLib;
using V3 = TGLVectorf3;

// Wraps a host handle as an object-tagged call argument, for passing Sender and resources to
// script event methods.
TQelCallArg Obj(U32 handle) { return TQelCallArg::Tagged(TQelCallArg::Object, handle); }

// Emitters present as their own kind.
U32 EmitterHandle(D& d, Emitter* e) {
  // A null emitter becomes handle 0, the same value CreateContext returns when no context could be
  // made.
  if (!e) return 0;
  // Picks the descriptor from the emitter's dynamic type, so a static or stream emitter reaches
  // the script as its subclass rather than as the base TVESoundEmitter.
  const TQelNativeClass& c = dynamic_cast<TVEStaticSoundEmitter*>(e)   ? VeskApiClasses::StaticSoundEmitter
                             : dynamic_cast<TVEStreamSoundEmitter*>(e) ? VeskApiClasses::StreamSoundEmitter
                                                                       : VeskApiClasses::SoundEmitter;
  // The pointer and the chosen class go to QelHostHandle, whose result is the handle the script
  // receives.
  return QelHostHandle(d, e, c);
}

// Time spans cross as the script's record of one double, in days; the
// sound layer counts milliseconds.
constexpr double kMsPerDay = 86400000.0;
// Writes the span into slot 0 of the record. For example, 1500 ms becomes 1500 / 86400000 ≈
// 1.736e-5 days, and 86400000 ms becomes exactly 1.0.
void PutSpan(TQelRecordRef out, std::int64_t ms) { out.Set<double>(0, static_cast<double>(ms) / kMsPerDay); }

// Events ------------------------------------------------------------------------------------

// OnRemove(Sender, Resource); notify events and OnStateChanged (Sender,
// OldState, NewState) are TVeskNotify's.
struct TRemoved {
  // The script method and its data, checked with Live() before each call.
  TVeskScriptPair Pair;
  // Handle of the resource list, passed to the script as Sender.
  U32 Sender;
  // The list argument is ignored; the stored Sender handle stands in for it.
  void operator()(Resources&, Res& r) const {
    // The removed resource is turned into a SoundResource handle at call time, and nothing is
    // called once the pair is no longer live.
    if (Pair.Live()) Pair.Call({Obj(Sender), Obj(QelHostHandle(*Pair.Data, &r, VeskApiClasses::SoundResource))});
  }
};

// An emitter's OnDestroy is the context's, which takes it out of its list:
// a script's method runs before it instead of replacing it.
struct TDestroyState {
  // The script's handler; it is empty after the script assigns nil.
  TVeskScriptPair Pair;
  // Handle of the emitter, refreshed on every SetOnDestroy and passed to the script as Sender.
  U32 Sender = 0;
  // The emitter's own OnDestroy, taken over when the first script handler is set, and called after
  // the script's handler.
  TVEComponentObjectEvent Host;
};
// Guards DestroyStates for GetOnDestroy, SetOnDestroy and the wrapper that SetOnDestroy installs
// on each emitter.
std::mutex gDestroyLock;
std::unordered_map<const void*, std::shared_ptr<TDestroyState>>& DestroyStates() {
  // The map is created on first use and never deleted, so no destructor runs on it at exit, and
  // wrappers that fire late still find it.
  static auto* states = new std::unordered_map<const void*, std::shared_ptr<TDestroyState>>;
  return *states;
}

// Resources, lists and emitters ----------------------------------------------------------

namespace res {
// The && short-circuits: a URL the script may not read yields false without LoadFromURL ever being
// called on the resource.
bool LoadFromURL(Res& r, TVEURL url) { return VeskScriptMayRead(url) && r.LoadFromURL(url); }
Ctx* GetContext(Res& r) { return &r.Context(); }
TVEURL GetURL(Res& r) { return r.URL; }
// Position and Length come from the sound layer in milliseconds and leave through PutSpan as days.
void GetPosition(D& d, U32 self, TQelRecordRef out) { PutSpan(out, VeskObject<Res>(d, self)->GetPosition()); }
void GetLength(D& d, U32 self, TQelRecordRef out) { PutSpan(out, VeskObject<Res>(d, self)->GetLength()); }
}  // namespace res

namespace list {
// The lists own their resources, and every resource a script reaches is in
// one already: a second owner would free it twice.
void Add(Resources& l, Res& r) {
  // Adding a resource already in l does nothing. Any other resource, including one with no parent
  // at all, throws.
  if (r.Parent() == &l) return;
  throw EVESoundResourcesException("Resource is already assigned to another resource list");
}
// The index comes from IndexOf and goes straight to Delete, and the Boolean returned is Delete's.
bool Remove(Resources& l, Res* r) { return l.Delete(l.IndexOf(r)); }
std::int32_t IndexOfItem(Resources& l, Res* r) { return l.IndexOf(r); }
std::int32_t IndexOfName(Resources& l, std::string name) { return l.IndexOf(name); }
// Items and ItemByIndex forward to the list's lookups by name and by index.
Res* GetItems(Resources& l, std::string name) { return l.GetItemByName(name); }
Res* GetItemByIndex(Resources& l, std::int32_t i) { return l.GetItem(i); }
}  // namespace list

namespace emitter {
// Play(OnDone). A nil method, one with no Code, leaves the emitter's current OnDone in place
// rather than clearing it. Otherwise OnDone is replaced by a notify that passes this emitter's
// handle as Sender.
void Play0(D& d, U32 self, TQelNativeMethodPointer onDone) {
  Emitter& e = *VeskObject<Emitter>(d, self);
  if (onDone.Code) e.OnDone = TVeskNotify{TVeskScriptPair::Make(d, onDone), self};
  e.Play();
}
// The overload without an argument keeps whatever OnDone is already set.
void Play1(Emitter& e) { e.Play(); }
Ctx* GetContext(Emitter& e) { return &e.Context(); }
// The state crosses as the value of TVESoundState held in one byte.
std::uint8_t GetState(Emitter& e) { return static_cast<std::uint8_t>(e.State()); }
void SetState(Emitter& e, std::uint8_t s) {
  // Any byte greater than Paused's value throws RangeError before the emitter is touched.
  if (s > static_cast<std::uint8_t>(TVESoundState::Paused)) throw EQelHostError(QelHostClasses::RangeError, "Sound state out of range");
  e.SetState(static_cast<TVESoundState>(s));
}
// Returns the emitter's own settings object, so a script editing its fields changes this emitter
// directly.
Settings* GetSettings(Emitter& e) { return &e.Settings(); }
// The emitter owns its settings: it takes a copy of the values given.
void SetSettings(Emitter& e, Settings& s) {
  // Assigning an emitter its own settings is a no-op; without this check it would be replaced by a
  // copy of itself.
  if (&s == &e.Settings()) return;
  // Only the eight values below are copied. The source object's OnChanged handler is not carried
  // over, and the source stays with its current owner.
  auto copy = std::make_unique<Settings>();
  copy->SetPosition(s.Position());
  copy->SetUsePosition(s.UsePosition());
  copy->SetVolume(s.Volume());
  copy->SetGain(s.Gain());
  copy->SetRolloffFactor(s.RolloffFactor());
  copy->SetMaxDistance(s.MaxDistance());
  copy->SetReferenceDistance(s.ReferenceDistance());
  copy->SetPitch(s.Pitch());
  // The emitter takes ownership of the fresh copy through the unique_ptr.
  e.SetSettings(std::move(copy));
}
void GetPosition(D& d, U32 self, TQelRecordRef out) { PutSpan(out, VeskObject<Emitter>(d, self)->GetPosition()); }
// Days go back to milliseconds, truncated toward zero by the cast. For example, 0.5 day becomes
// 43200000 ms, and 1e-8 day (0.864 ms) becomes 0.
void SetPosition(D& d, U32 self, TQelRecordRef span) {
  VeskObject<Emitter>(d, self)->SetPosition(static_cast<std::int64_t>(span.Get<double>(0) * kMsPerDay));
}
void GetLength(D& d, U32 self, TQelRecordRef out) { PutSpan(out, VeskObject<Emitter>(d, self)->GetLength()); }
}  // namespace emitter

namespace listener {
void Move0(Listener& l, const V3& position, const V3& direction, const V3& up) { l.Move(position, direction, up); }
void Move1(Listener& l, const TGLMatrixf4& m) { l.Move(m); }
// Move(Camera) resolves the handle through the render unit's Camera class. A nil camera throws
// EQelNullReferenceError, and otherwise the camera's Position, GetDirection() and UpVector feed
// the three-vector Move.
void Move2(D& d, U32 self, U32 camera) {
  const TVECamera* c = VeskForeignObject<TVECamera>(d, camera, VeskRenderClasses::Camera);
  if (!c) throw EQelNullReferenceError("The given camera is not assigned");
  VeskObject<Listener>(d, self)->Move(c->Position, c->GetDirection(), c->UpVector);
}
Ctx* GetContext(Listener& l) { return &l.Context(); }
}  // namespace listener

// GetContext for TVESoundEnvironment, which has no namespace of its own.
Ctx* EnvContext(Env& e) { return &e.Context(); }

// Contexts and the resource library ------------------------------------------------------

namespace context {
// The script owns the new context through a TVeskOwned holder. If Ctx::CreateContext yields null,
// handle 0 comes back and nothing is kept.
U32 CreateContext(D& d) {
  auto holder = std::make_shared<TVeskOwned<Ctx>>();
  holder->Owned = Ctx::CreateContext();
  if (!holder->Owned) return 0;
  // Tags the kept holder as a TVESoundContext before it is registered.
  holder->HostClass = &VeskApiClasses::SoundContext;
  return d.KeepHostObject(std::move(holder));
}
// Shared by NewSoundEmitter, NewStaticSoundEmitter and NewStreamSoundEmitter, which differ only in
// the Ctx member passed as New. The result goes through EmitterHandle, so the script sees the
// emitter's subclass.
template <Emitter* (Ctx::*New)(Res*)>
U32 NewEmitter(D& d, U32 self, U32 resource) {
  Ctx& c = *VeskObject<Ctx>(d, self);
  return EmitterHandle(d, (c.*New)(VeskObject<Res>(d, resource, true)));
}
// Serves StreamSounds[Index] and StaticSounds[Index]; the Get member picks the list, and a null
// result becomes handle 0.
template <Emitter* (Ctx::*Get)(int)>
U32 Sounds(D& d, U32 self, std::int32_t index) {
  return EmitterHandle(d, (VeskObject<Ctx>(d, self)->*Get)(index));
}
// Process forwards the script's perf timer to the context.
void Process(Ctx& c, TVEPerfTimer& timer) { c.Process(timer); }
// StreamResource and StaticResource hand out the context's own lists by address.
Resources* StreamResource(Ctx& c) { return &c.StreamResource(); }
Resources* StaticResource(Ctx& c) { return &c.StaticResource(); }
}  // namespace context

// A library the script made keeps a context the script made alive.
struct TLibKeep final : TVeskKeptBase {
  // Shared reference to the context's host object. Since ContextHolder is declared before Object,
  // members are destroyed in reverse order: the library is freed first, while the context is still
  // held.
  std::shared_ptr<TQelHostObject> ContextHolder;
  std::unique_ptr<Lib> Object;
  // Hands out the library itself, not the holder.
  void* Value() override { return Object.get(); }
};

namespace lib {
// The context handle is resolved before anything is allocated. The holder then keeps a share of
// that context's host object alongside the new library built on it.
U32 Create(D& d, U32 context) {
  Ctx& c = *VeskObject<Ctx>(d, context);
  auto holder = std::make_shared<TLibKeep>();
  holder->ContextHolder = d.HostObject(context);
  holder->Object = std::make_unique<Lib>(c);
  holder->HostClass = &VeskApiClasses::SoundResourceLib;
  return d.KeepHostObject(std::move(holder));
}
// AddStatic and AddStream forward the name to the library and return the resource it gives back.
Res* AddStatic(Lib& l, std::string name) { return l.AddStatic(name); }
Res* AddStream(Lib& l, std::string name) { return l.AddStream(name); }
// Overloads in the same order as kSource: the name is IndexOf[0] and the resource is IndexOf[1].
std::int32_t IndexOfName(Lib& l, std::string name) { return l.IndexOf(name); }
std::int32_t IndexOfItem(Lib& l, Res* r) { return l.IndexOf(r); }
Ctx* GetContext(Lib& l) { return &l.SoundContext(); }
Res* GetItems(Lib& l, std::string name) { return l.GetItemByName(name); }
Res* GetItemByIndex(Lib& l, std::int32_t i) { return l.GetItem(i); }
// Reports whether the entry at index i was added as static.
bool GetIsStatic(Lib& l, std::int32_t i) { return l.GetIsStaticSound(i); }
}  // namespace lib

// Expands to a getter row and a setter row for one notify event. For example,
// VX_EVENT("TVESoundResource", Res, Done) yields "TVESoundResource.|GetOnDone[0]" as EventRead via
// VeskGetNotify<Res, &Res::OnDone>, and "…|SetOnDone[0]" as EventWrite via VeskSetNotify.
#define VX_EVENT(Key, T, Member)                                                             \
  {u"" Key ".|GetOn" #Member "[0]", K::EventRead, &VeskNative<&VeskGetNotify<T, &T::On##Member>>}, \
      {u"" Key ".|SetOn" #Member "[0]", K::EventWrite, &VeskNative<&VeskSetNotify<T, &T::On##Member>>}

// One row per external member of kSource. A row pairs the member's name with a row kind K and the
// native entry. It is built either by a Vesk* helper around an engine member or adapter, or by
// hand as {name, kind, &VeskNative<fn>} for functions that take the execution data and raw
// handles.
constexpr TQelMethodRow kMethods[] = {
    // TVESoundResource
    VeskRecordRow<&res::LoadFromURL>(u"TVESoundResource.LoadFromURL[0]", K::Forward),
    VeskMember<&Res::Close>(u"TVESoundResource.Close[0]"),
    VeskMember<&Res::DoDone>(u"TVESoundResource.DoDone[0]", K::VirtualCall),
    VeskAdapter<&res::GetContext>(u"TVESoundResource.|GetContext[0]"),
    VeskRecordRow<&res::GetURL>(u"TVESoundResource.|GetURL[0]", K::RecordValue),
    VeskMember<&Res::Parent>(u"TVESoundResource.|GetParent[0]", K::FieldRead),
    VeskFieldRead<&Res::Looping>(u"TVESoundResource.|GetLooping[0]"),
    VeskMember<&Res::SetLooping>(u"TVESoundResource.|SetLooping[0]", K::VirtualCall),
    VeskFieldRead<&Res::Loaded>(u"TVESoundResource.|GetLoaded[0]"),
    {u"TVESoundResource.|GetPosition[0]", K::VirtualCall, &VeskNative<&res::GetPosition>},
    {u"TVESoundResource.|GetLength[0]", K::VirtualCall, &VeskNative<&res::GetLength>},
    VX_EVENT("TVESoundResource", Res, Done),
    // TVESoundResources
    VeskMember<&Resources::Clear>(u"TVESoundResources.Clear[0]"),
    VeskAdapter<&list::Add>(u"TVESoundResources.Add[0]"),
    VeskMember<&Resources::Delete>(u"TVESoundResources.Delete[0]"),
    VeskAdapter<&list::Remove>(u"TVESoundResources.Remove[0]"),
    VeskAdapter<&list::IndexOfItem>(u"TVESoundResources.IndexOf[0]"),
    VeskAdapter<&list::IndexOfName>(u"TVESoundResources.IndexOf[1]"),
    VeskAdapter<&list::GetItems>(u"TVESoundResources.|GetItems[0]"),
    VeskAdapter<&list::GetItemByIndex>(u"TVESoundResources.|GetItemByIndex[0]"),
    VeskMember<&Resources::Count>(u"TVESoundResources.|GetCount[0]"),
    {u"TVESoundResources.|GetOnRemove[0]", K::EventRead,
     &VeskNative<&VeskGetNotify<Resources, &Resources::OnRemove, TRemoved>>},
    {u"TVESoundResources.|SetOnRemove[0]", K::EventWrite,
     &VeskNative<&VeskSetNotify<Resources, &Resources::OnRemove, TRemoved>>},
    // TVESoundSettings
    VeskMember<&Settings::BeginUpdate>(u"TVESoundSettings.BeginUpdate[0]"),
    VeskMember<&Settings::EndUpdate>(u"TVESoundSettings.EndUpdate[0]"),
    VeskMember<&Settings::Position>(u"TVESoundSettings.|GetPosition[0]", K::RecordValue),
    VeskMember<&Settings::SetPosition>(u"TVESoundSettings.|SetPosition[0]", K::VirtualCall),
    VeskMember<&Settings::UsePosition>(u"TVESoundSettings.|GetUsePosition[0]", K::FieldRead),
    VeskMember<&Settings::SetUsePosition>(u"TVESoundSettings.|SetUsePosition[0]", K::VirtualCall),
    VeskMember<&Settings::Volume>(u"TVESoundSettings.|GetVolume[0]", K::FieldRead),
    VeskMember<&Settings::SetVolume>(u"TVESoundSettings.|SetVolume[0]", K::VirtualCall),
    VeskMember<&Settings::Gain>(u"TVESoundSettings.|GetGain[0]", K::FieldRead),
    VeskMember<&Settings::SetGain>(u"TVESoundSettings.|SetGain[0]", K::VirtualCall),
    VeskMember<&Settings::RolloffFactor>(u"TVESoundSettings.|GetRolloffFactor[0]", K::FieldRead),
    VeskMember<&Settings::SetRolloffFactor>(u"TVESoundSettings.|SetRolloffFactor[0]", K::VirtualCall),
    VeskMember<&Settings::MaxDistance>(u"TVESoundSettings.|GetMaxDistance[0]", K::FieldRead),
    VeskMember<&Settings::SetMaxDistance>(u"TVESoundSettings.|SetMaxDistance[0]", K::VirtualCall),
    VeskMember<&Settings::ReferenceDistance>(u"TVESoundSettings.|GetReferenceDistance[0]", K::FieldRead),
    VeskMember<&Settings::SetReferenceDistance>(u"TVESoundSettings.|SetReferenceDistance[0]", K::VirtualCall),
    VeskMember<&Settings::Pitch>(u"TVESoundSettings.|GetPitch[0]", K::FieldRead),
    VeskMember<&Settings::SetPitch>(u"TVESoundSettings.|SetPitch[0]", K::VirtualCall),
    VX_EVENT("TVESoundSettings", Settings, Changed),
    // TVESoundEmitter
    {u"TVESoundEmitter.Play[0]", K::VirtualCall, &VeskNative<&emitter::Play0>},
    VeskRecordRow<&emitter::Play1>(u"TVESoundEmitter.Play[1]", K::VirtualCall),
    VeskMember<&Emitter::Pause>(u"TVESoundEmitter.Pause[0]", K::VirtualCall),
    VeskMember<&Emitter::Stop>(u"TVESoundEmitter.Stop[0]", K::VirtualCall),
    VeskAdapter<&emitter::GetContext>(u"TVESoundEmitter.|GetContext[0]"),
    VeskMember<&Emitter::Resource>(u"TVESoundEmitter.|GetResource[0]", K::FieldRead),
    VeskRecordRow<&emitter::GetState>(u"TVESoundEmitter.|GetState[0]", K::FieldRead),
    VeskRecordRow<&emitter::SetState>(u"TVESoundEmitter.|SetState[0]", K::VirtualCall),
    VeskAdapter<&emitter::GetSettings>(u"TVESoundEmitter.|GetSettings[0]"),
    VeskRecordRow<&emitter::SetSettings>(u"TVESoundEmitter.|SetSettings[0]", K::VirtualCall),
    {u"TVESoundEmitter.|GetPosition[0]", K::VirtualCall, &VeskNative<&emitter::GetPosition>},
    {u"TVESoundEmitter.|SetPosition[0]", K::VirtualCall, &VeskNative<&emitter::SetPosition>},
    {u"TVESoundEmitter.|GetLength[0]", K::VirtualCall, &VeskNative<&emitter::GetLength>},
    VeskFieldRead<&Emitter::AutoDestroy>(u"TVESoundEmitter.|GetAutoDestroy[0]"),
    VeskMember<&Emitter::SetAutoDestroy>(u"TVESoundEmitter.|SetAutoDestroy[0]", K::VirtualCall),
    VX_EVENT("TVESoundEmitter", Emitter, Done),
    {u"TVESoundEmitter.|GetOnDestroy[0]", K::EventRead, &VeskNative<&VeskSoundEvents::GetOnDestroy>},
    {u"TVESoundEmitter.|SetOnDestroy[0]", K::EventWrite, &VeskNative<&VeskSoundEvents::SetOnDestroy>},
    {u"TVESoundEmitter.|GetOnStateChanged[0]", K::EventRead, &VeskNative<&VeskSoundEvents::GetOnStateChanged>},
    {u"TVESoundEmitter.|SetOnStateChanged[0]", K::EventWrite, &VeskNative<&VeskSoundEvents::SetOnStateChanged>},
    // TVESoundEnvironment
    VeskAdapter<&EnvContext>(u"TVESoundEnvironment.|GetContext[0]"),
    VeskFieldRead<&Env::Scale>(u"TVESoundEnvironment.|GetScale[0]"),
    VeskMember<&Env::SetScale>(u"TVESoundEnvironment.|SetScale[0]", K::VirtualCall),
    VeskFieldRead<&Env::SpeedOfSound>(u"TVESoundEnvironment.|GetSpeedOfSound[0]"),
    VeskMember<&Env::SetSpeedOfSound>(u"TVESoundEnvironment.|SetSpeedOfSound[0]", K::VirtualCall),
    VeskFieldRead<&Env::Pitch>(u"TVESoundEnvironment.|GetPitch[0]"),
    VeskMember<&Env::SetPitch>(u"TVESoundEnvironment.|SetPitch[0]", K::VirtualCall),
    VeskFieldRead<&Env::DistanceModel>(u"TVESoundEnvironment.|GetDistanceModel[0]"),
    VeskMember<&Env::SetDistanceModel>(u"TVESoundEnvironment.|SetDistanceModel[0]", K::VirtualCall),
    VeskFieldRead<&Env::MinGain>(u"TVESoundEnvironment.|GetMinGain[0]"),
    VeskMember<&Env::SetMinGain>(u"TVESoundEnvironment.|SetMinGain[0]", K::VirtualCall),
    VeskFieldRead<&Env::MasterVolume>(u"TVESoundEnvironment.|GetMasterVolume[0]"),
    VeskMember<&Env::SetMasterVolume>(u"TVESoundEnvironment.|SetMasterVolume[0]", K::VirtualCall),
    // TVESoundListener
    VeskRecordRow<&listener::Move0>(u"TVESoundListener.Move[0]", K::VirtualCall),
    VeskRecordRow<&listener::Move1>(u"TVESoundListener.Move[1]", K::VirtualCall),
    {u"TVESoundListener.Move[2]", K::Adapter, &VeskNative<&listener::Move2>},
    VeskAdapter<&listener::GetContext>(u"TVESoundListener.|GetContext[0]"),
    VeskFieldRead<&Listener::Gain>(u"TVESoundListener.|GetGain[0]"),
    VeskMember<&Listener::SetGain>(u"TVESoundListener.|SetGain[0]", K::VirtualCall),
    VeskFieldRead<&Listener::Position>(u"TVESoundListener.|GetPosition[0]"),
    VeskFieldRead<&Listener::Direction>(u"TVESoundListener.|GetDirection[0]"),
    VeskFieldRead<&Listener::UpVector>(u"TVESoundListener.|GetUpVector[0]"),
    // TVESoundContext
    VeskMember<&Ctx::Initialize>(u"TVESoundContext.Initialize[0]"),
    VeskMember<&Ctx::Finalize>(u"TVESoundContext.Finalize[0]"),
    VeskMember<&Ctx::BeginUpdate>(u"TVESoundContext.BeginUpdate[0]", K::VirtualCall),
    VeskMember<&Ctx::EndUpdate>(u"TVESoundContext.EndUpdate[0]", K::VirtualCall),
    {u"TVESoundContext.NewSoundEmitter[0]", K::Forward, &VeskNative<&context::NewEmitter<&Ctx::NewSoundEmitter>>},
    {u"TVESoundContext.NewStaticSoundEmitter[0]", K::Forward,
     &VeskNative<&context::NewEmitter<&Ctx::NewStaticSoundEmitter>>},
    {u"TVESoundContext.NewStreamSoundEmitter[0]", K::Forward,
     &VeskNative<&context::NewEmitter<&Ctx::NewStreamSoundEmitter>>},
    VeskMember<&Ctx::NewStaticResource>(u"TVESoundContext.NewStaticResource[0]"),
    VeskMember<&Ctx::NewStreamResource>(u"TVESoundContext.NewStreamResource[0]"),
    VeskMember<&Ctx::NewResource>(u"TVESoundContext.NewResource[0]"),
    {u"TVESoundContext.|GetStreamSounds[0]", K::Forward, &VeskNative<&context::Sounds<&Ctx::GetStreamSound>>},
    {u"TVESoundContext.|GetStaticSounds[0]", K::Forward, &VeskNative<&context::Sounds<&Ctx::GetStaticSound>>},
    VeskMember<&Ctx::NumStreams>(u"TVESoundContext.|GetNumStreams[0]"),
    VeskMember<&Ctx::NumStatic>(u"TVESoundContext.|GetNumStatic[0]"),
    VeskRecordRow<&context::Process>(u"TVESoundContext.Process[0]", K::VirtualCall),
    VeskAdapter<&context::StreamResource>(u"TVESoundContext.|GetStreamResource[0]"),
    VeskAdapter<&context::StaticResource>(u"TVESoundContext.|GetStaticResource[0]"),
    VeskMember<&Ctx::Environment>(u"TVESoundContext.|GetEnvironment[0]", K::FieldRead),
    VeskMember<&Ctx::Listener>(u"TVESoundContext.|GetListener[0]", K::FieldRead),
    VeskMember<&Ctx::Initialized>(u"TVESoundContext.|GetInitialized[0]", K::FieldRead),
    {u"TVESoundContext.CreateContext[0]", K::ClassLevel, &VeskNative<&context::CreateContext>},
    // TVESoundResourceLib
    {u"TVESoundResourceLib.Create[0]", K::Constructor, &VeskNative<&lib::Create>},
    VeskMember<&Lib::Clear>(u"TVESoundResourceLib.Clear[0]"),
    VeskAdapter<&lib::AddStatic>(u"TVESoundResourceLib.AddStatic[0]"),
    VeskAdapter<&lib::AddStream>(u"TVESoundResourceLib.AddStream[0]"),
    VeskMember<&Lib::Delete>(u"TVESoundResourceLib.Delete[0]"),
    VeskAdapter<&lib::IndexOfName>(u"TVESoundResourceLib.IndexOf[0]"),
    VeskAdapter<&lib::IndexOfItem>(u"TVESoundResourceLib.IndexOf[1]"),
    VeskAdapter<&lib::GetContext>(u"TVESoundResourceLib.|GetContext[0]"),
    VeskAdapter<&lib::GetItems>(u"TVESoundResourceLib.|GetItems[0]"),
    VeskAdapter<&lib::GetItemByIndex>(u"TVESoundResourceLib.|GetItemByIndex[0]"),
    VeskAdapter<&lib::GetIsStatic>(u"TVESoundResourceLib.|GetIsStatic[0]"),
    VeskMember<&Lib::Count>(u"TVESoundResourceLib.|GetCount[0]"),
};

#undef VX_EVENT

// Pairs each of the ten VeskApiClasses descriptors with the class name used in kSource.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::SoundResource, u"TVESoundResource"},
    {&VeskApiClasses::SoundResources, u"TVESoundResources"},
    {&VeskApiClasses::SoundSettings, u"TVESoundSettings"},
    {&VeskApiClasses::SoundEmitter, u"TVESoundEmitter"},
    {&VeskApiClasses::StreamSoundEmitter, u"TVEStreamSoundEmitter"},
    {&VeskApiClasses::StaticSoundEmitter, u"TVEStaticSoundEmitter"},
    {&VeskApiClasses::SoundEnvironment, u"TVESoundEnvironment"},
    {&VeskApiClasses::SoundListener, u"TVESoundListener"},
    {&VeskApiClasses::SoundContext, u"TVESoundContext"},
    {&VeskApiClasses::SoundResourceLib, u"TVESoundResourceLib"},
};

}  // namespace

// The module table combines the method rows and class rows; the fourth part is left empty.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

// Returns kSource unchanged.
std::u16string_view GetScriptSource() { return kSource; }
// BindMethods and BindClasses bind the same Table's methods and classes, as two separate
// callbacks.
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Hands the unit source and both bind callbacks to the module registry.
void RegisterScriptUnit() { VeskRegisterModuleUnits(kModule, GetScriptSource(), BindMethods, BindClasses); }

}  // namespace veskScriptApiSound

namespace VeskSoundEvents {
using veskScriptApiSound::TDestroyState;

// OnStateChanged uses the generic notify getter and setter on the emitter's member, with no extra
// wrapping.
TQelNativeMethodPointer GetOnStateChanged(TQelExecutionData& d, std::uint32_t self) {
  return VeskGetNotify<TVESoundEmitter, &TVESoundEmitter::OnStateChanged>(d, self);
}
void SetOnStateChanged(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  VeskSetNotify<TVESoundEmitter, &TVESoundEmitter::OnStateChanged>(d, self, pointer);
}

// Reads the script handler from the shared map rather than from e->OnDestroy, which holds the
// wrapper once a handler has been set. An emitter that was never given one returns an empty
// pointer.
TQelNativeMethodPointer GetOnDestroy(TQelExecutionData& d, std::uint32_t self) {
  const TVESoundEmitter* e = VeskObject<TVESoundEmitter>(d, self);
  std::lock_guard<std::mutex> l(veskScriptApiSound::gDestroyLock);
  const auto& states = veskScriptApiSound::DestroyStates();
  // The lookup is done under gDestroyLock because the destroy wrapper may erase this entry.
  const auto it = states.find(e);
  return it != states.end() ? it->second->Pair.Pointer : TQelNativeMethodPointer{};
}
// Stores the script handler in the map and, on the first call for this emitter, wraps the
// emitter's existing OnDestroy.
void SetOnDestroy(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  TVESoundEmitter* e = VeskObject<TVESoundEmitter>(d, self);
  // The pair is built before the lock is taken. A nil pointer gives an empty pair, which clears
  // the script handler but leaves the wrapper and the host handler in place.
  const TVeskScriptPair pair = pointer.Code ? TVeskScriptPair::Make(d, pointer) : TVeskScriptPair{};
  std::lock_guard<std::mutex> l(veskScriptApiSound::gDestroyLock);
  auto& states = veskScriptApiSound::DestroyStates();
  // operator[] creates an empty entry for an emitter seen for the first time.
  std::shared_ptr<TDestroyState>& state = states[e];
  // The wrapper is installed only once per emitter. Later calls just replace Pair and Sender, so
  // Host is never re-captured, which would otherwise wrap the wrapper.
  if (!state) {
    state = std::make_shared<TDestroyState>();
    // The current handler is moved into Host before the wrapper takes its place.
    state->Host = std::move(e->OnDestroy);
    // The raw address is captured as the map key for the erase in the wrapper.
    const void* key = e;
    // The wrapper holds state through a shared_ptr, so the state outlives the erase of its own map
    // entry below.
    e->OnDestroy = [state, key](TVEComponentObject& object) {
      {
        // The entry is erased in its own scope, so the lock is released before the script and host
        // handlers run. Since std::mutex is not recursive, a handler calling GetOnDestroy or
        // SetOnDestroy would otherwise block on it.
        std::lock_guard<std::mutex> lock(veskScriptApiSound::gDestroyLock);
        veskScriptApiSound::DestroyStates().erase(key);
      }
      // The script handler runs first, with the emitter's stored handle as Sender.
      state->Pair.Call({veskScriptApiSound::Obj(state->Sender)});
      // The host's own handler runs last.
      state->Host(object);
    };
  }
  // Pair and Sender are replaced while the lock is still held.
  state->Pair = pair;
  state->Sender = self;
}
}  // namespace VeskSoundEvents

}  // namespace vesk
