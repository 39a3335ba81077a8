/*
 * Binds the engine's collision system into the script machine. Three interface texts declare the
 * script-side unit, and a method table maps the declared external methods to native wrappers over
 * the tree, the entries, their containers and the listener. Script calls arrive as handles, which
 * the wrappers resolve with VeskObject; outputs go back as handles through QelHostHandle or
 * EntryHandle. Node queries collect their nodes through a TVeskNodeTarget slot, and packed records
 * pass through TVECollisionRecordCodec. RegisterScriptUnit hands the module's texts and its two
 * binders to VeskRegisterModuleUnits.
 */
#include "Engine/bindings/VeskScriptApiCollision.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionRecords.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace VeskApiClasses {
// Each descriptor pairs a script class name with the base QelHostClasses::Object; these are the
// classes that handles made here are tagged with.
const TQelNativeClass CollisionEntries{"TVECollisionEntries", &QelHostClasses::Object};
const TQelNativeClass CollisionManager{"TVECollisionManager", &QelHostClasses::Object};
const TQelNativeClass CollisionEntryListener{"TVECollisionEntryListener", &QelHostClasses::Object};
const TQelNativeClass CollisionNode{"TVECollisionNode", &QelHostClasses::Object};
const TQelNativeClass CollisionTree{"TVECollisionTree", &QelHostClasses::Object};
// Registered under the script name TVEList; Codec tags record objects of kind 4 with it.
const TQelNativeClass MaterialList{"TVEList", &QelHostClasses::Object};
}  // namespace VeskApiClasses

namespace veskScriptApiCollision {
namespace {
// Where the tree's node queries put their nodes: a list of the tree's own,
// whose nodes go to the script's list as their handles once the query has
// run. A host address in a script list would be cut to a 32-bit word.
struct TVeskNodeTarget {
  // Bound to the slot's own heap list, never to the script's list, so the tree only ever sees host
  // pointers.
  TVELinkedList& Found;
};
}  // namespace
}  // namespace veskScriptApiCollision

namespace api_row {
// Builds a TVeskNodeTarget argument from the script's word w, which is the handle of the script's
// TVELinkedList.
template <>
struct Slot<veskScriptApiCollision::TVeskNodeTarget> {
  using W = std::uint32_t;
  // Kept so Done can make handles in the same execution data the call came from.
  D& data;
  // The script's list, resolved from the handle word when the slot is built; Done appends to its
  // List.
  TVeskOwn<TVELinkedList> target;
  // On the heap: slots are moved into place.
  std::unique_ptr<TVELinkedList> found = std::make_unique<TVELinkedList>();
  // Binds to *found, so found must be declared above v: members initialize in declaration order,
  // and v would otherwise bind a null list.
  veskScriptApiCollision::TVeskNodeTarget v{*found};
  Slot(D& d, W w) : data(d), target(VeskOwn<TVELinkedList>(d, w)) {}
  veskScriptApiCollision::TVeskNodeTarget& Get() { return v; }
  // Nodes are appended after whatever the script's list already held; nothing is cleared, and an
  // empty query adds nothing.
  void Done() {
    // Walks in the tree's order, so the script's list gets the handles in the same order the query
    // found the nodes.
    for (const TVELinkedListNode* n = found->Head(); n; n = n->Next) {
      const std::uint32_t handle =
          QelHostHandle(data, static_cast<TVECollisionNode*>(n->Data), VeskApiClasses::CollisionNode);
      // The handle, not the node's address, is stored in the pointer-sized slot, widened through
      // uintptr_t; readers cast it back to a 32-bit word, as LProcess does for zones.
      target.List.Add(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
    }
  }
};
}  // namespace api_row

namespace veskScriptApiCollision {

namespace {

// First interface text: the tree, its node type and the two packed records. It declares the same
// unit name as the other two texts.
constexpr std::u16string_view kSource = uR"(unit Vesk.System.Collision;

interface

uses
  System.Collections, Vesk.System.Render, Vesk.System.Map.Objects, Vesk.System.Types;

type
  TVECollisionNode = class(TExternalObject)
  end;

  TVECollisionInfo = packed record
    IntersectPoint: TVector3;
    IntersectNormal: TVector3;
    IntersectMat: TVEMaterial;
    IntersectObj: TVELObject;
    IntersectNode: TVECollisionNode;
  end;

  TVECollisionQuery = packed record
    StartPoint: TVector3;
    EndPoint: TVector3;
    AbortOnFirst: Boolean;
    IgnoreMaterials: TList;
    RayDiameter: Single;
    UseCulling: Boolean;
    OnlyCheckNodes: Boolean;
  end;

  TVECollisionTree = class(TExternalObject)
  public
    constructor Create; external;
    procedure NodesInSphere(const Sphere: TVector4; Target: TVELinkedList); external;
    procedure NodesInPoint(const Point: TVector3; Target: TVELinkedList); external;
    procedure NodesInTriangle(const p1, p2, p3: TVector3; List: TVELinkedList); external;
    procedure NodesInLine(const Start, Stop: TVector3; Target: TVELinkedList); external;
    procedure NodesInSpheres(const Start, Stop: TVector4; Target: TVELinkedList); external;
    procedure NodesInAABB(const StartPos, EndPos, Size: TVector3; Target: TVELinkedList); external;
    procedure GetMapDimension(RootObj: TVELObject; var minDimension, maxDimension: TVector3); external;
    procedure BuildTree(Level: TVELObject; MinLevel, MaxLevel, MaxVertice: Integer; SimpleCollision: Boolean); external;
    function ShootRay(const StartPoint, Direction: TVector3): TVector3; overload; external;
    function ShootRay(const StartPoint, Direction: TVector3; var Intersected: Boolean): TVector3; overload; external;
    function ShootRay(const StartPoint, Direction: TVector3; var Intersected: Boolean; var IntersectNormal: TVector3): TVector3; overload; external;
    function LineIntersection(const StartPoint, EndPoint: TVector3): TVector3; overload; external;
    function LineIntersection(const StartPoint, EndPoint: TVector3; var Intersected: Boolean): TVector3; overload; external;
    function LineIntersection(const StartPoint, EndPoint: TVector3; var Intersected: Boolean; var Obj: TVEMaterial): TVector3; overload; external;
    function LineIntersection(const StartPoint, EndPoint: TVector3; var IntersectInfo: TVECollisionInfo): Boolean; overload; external;
    function LineIntersection(const CollisionQuery: TVECollisionQuery; var IntersectInfo: TVECollisionInfo): Boolean; overload; external;
    function MoveIntersection(const StartPoint, EndPoint: TVector3; var IntersectPoint, IntersectNormal: TVector3): Boolean; external;
  end;

implementation

end.
)";

// Second interface text: the entry base class, the point, sphere and box kinds, the entry
// container and the manager that exposes it.
constexpr std::u16string_view kSource2 = uR"(unit Vesk.System.Collision;

interface

uses
  System.Collections, Vesk.System.Render, Vesk.System.Map.Objects, Vesk.System.Types;

type
  TVEMoveEvent = procedure(Sender: TObject; const x, y, z: Single) of object;

  TVECollisionEntry = class(TExternalObject)
  private
    function GetPosition: TVector3; external;
    procedure SetPosition(const Value: TVector3); external;
    function GetVelocity: TVector3; external;
    procedure SetVelocity(const Value: TVector3); external;
    function GetCollPowerLoose: Single; external;
    procedure SetCollPowerLoose(const Value: Single); external;
    function GetSpeedPowerLoose: Single; external;
    procedure SetSpeedPowerLoose(const Value: Single); external;
    function GetUseReflection: Boolean; external;
    procedure SetUseReflection(const Value: Boolean); external;
    function GetOnMove: TVEMoveEvent; external;
    procedure SetOnMove(const Value: TVEMoveEvent); external;
    function GetOnCollision: TNotifyEvent; external;
    procedure SetOnCollision(const Value: TNotifyEvent); external;
    function GetOnDestroy: TNotifyEvent; external;
    procedure SetOnDestroy(const Value: TNotifyEvent); external;
  public
    procedure AddVelocity(const x, y, z: Single); overload; external;
    procedure AddVelocity(const v: TVector3); overload; external;
    function MaxPossibleVelocity(CollisionTree: TVECollisionTree; var velocity: TVector3): Boolean; overload; external;
    function MaxPossibleVelocity(CollisionTree: TVECollisionTree; var velocity: TVector3; var Material: TVEMaterial): Boolean; overload; external;
    function MaxPossibleVelocity(CollisionTree: TVECollisionTree; var velocity: TVector3; var Material: TVEMaterial; var LevelObject: TVELObject): Boolean; overload; external;
    function Process(CollisionTree: TVECollisionTree; PerfTimer: TVEPerfTimer): Boolean; external;
    function IsInZone(Zone: TVELZone): Boolean; external;
    property Position: TVector3 read GetPosition write SetPosition;
    property Velocity: TVector3 read GetVelocity write SetVelocity;
    property CollPowerLoose: Single read GetCollPowerLoose write SetCollPowerLoose;
    property SpeedPowerLoose: Single read GetSpeedPowerLoose write SetSpeedPowerLoose;
    property UseReflection: Boolean read GetUseReflection write SetUseReflection;
    property OnMove: TVEMoveEvent read GetOnMove write SetOnMove;
    property OnCollision: TNotifyEvent read GetOnCollision write SetOnCollision;
    property OnDestroy: TNotifyEvent read GetOnDestroy write SetOnDestroy;
  end;

  TVECollisionPoint = class(TVECollisionEntry)
  public
    constructor Create; external;
  end;

  TVECollisionSphere = class(TVECollisionEntry)
  private
    function GetRadius: Single; external;
    procedure SetRadius(const Value: Single); external;
  public
    constructor Create; external;
    property Radius: Single read GetRadius write SetRadius;
  end;

  TVECollisionAABB = class(TVECollisionEntry)
  private
    function GetSize: TVector3; external;
    procedure SetSize(const Value: TVector3); external;
  public
    constructor Create; external;
    property Size: TVector3 read GetSize write SetSize;
  end;

  TVECollisionEntries = class(TExternalObject)
  private
    function GetItems(Index: Integer): TVECollisionEntry; external;
    function GetCount: Integer; external;
  public
    constructor Create; external;
    procedure Clear; external;
    procedure Add(Entry: TVECollisionEntry); external;
    procedure Remove(Entry: TVECollisionEntry); external;
    procedure Delete(Index: Integer); external;
    property Items[Index: Integer]: TVECollisionEntry read GetItems; default;
    property Count: Integer read GetCount;
  end;

  TVECollisionManager = class(TExternalObject)
  private
    function GetEntries: TVECollisionEntries; external;
  public
    property Entries: TVECollisionEntries read GetEntries;
  end;

implementation

end.
)";

// Third interface text: only the listener, which tracks entries and processes them against a list
// of zones.
constexpr std::u16string_view kSource3 = uR"(unit Vesk.System.Collision;

interface

uses
  Vesk.System.Types;

type
  TVECollisionEntryListener = class(TExternalObject)
  private
    function GetItems(Index: Integer): TVECollisionEntry; external;
    function GetCount: Integer; external;
  public
    constructor Create; external;
    procedure Clear; external;
    function IndexOf(Item: TVECollisionEntry): Integer; external;
    procedure Add(Item: TVECollisionEntry); external;
    procedure Remove(Item: TVECollisionEntry); external;
    procedure Process(Zones: TVELinkedList); external;
    property Items[Index: Integer]: TVECollisionEntry read GetItems; default;
    property Count: Integer read GetCount;
  end;

implementation

end.
)";

using D = TQelExecutionData;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using Tree = TVECollisionTree;
using Entry = TVECollisionEntry;
using K = TQelRowKind;

// An entry reaches a script as its own class.
std::uint32_t EntryHandle(D& d, Entry* e) {
  // A null entry gives handle 0. Otherwise the handle is tagged with the class
  // VECollisionClasses::Of picks for the entry's own kind, not with the base entry class.
  return e ? d.HandleOfHostObject(e, &VECollisionClasses::Of(*e)) : 0;
}

namespace tree {
// Targets are the script's own lists: the tree adds its nodes' handles to them.
using Target = TVeskNodeTarget;
// Each query fills target.Found, the slot's list; the slot's Done then turns those nodes into
// handles in the script's list.
void InSphere(Tree& t, const V4& s, Target target) { t.NodesInSphere(s, target.Found); }
void InPoint(Tree& t, const V3& p, Target target) { t.NodesInPoint(p, target.Found); }
void InTriangle(Tree& t, const V3& a, const V3& b, const V3& c, Target target) {
  t.NodesInTriangle(a, b, c, target.Found);
}
void InLine(Tree& t, const V3& a, const V3& b, Target target) { t.NodesInLine(a, b, target.Found); }
void InSpheres(Tree& t, const V4& a, const V4& b, Target target) { t.NodesInSpheres(a, b, target.Found); }
void InAABB(Tree& t, const V3& a, const V3& b, const V3& size, Target target) {
  t.NodesInAABB(a, b, size, target.Found);
}
// The tree argument is ignored: GetMapDimension is called as a static member, and the script's
// tree only selects the overload.
void MapDimension(Tree&, TVELObject& root, V3& min, V3& max) { Tree::GetMapDimension(root, min, max); }
void Build(Tree& t, TVELObject& level, std::int32_t minLevel, std::int32_t maxLevel, std::int32_t maxVertice,
           bool simple) {
  t.BuildTree(level, minLevel, maxLevel, maxVertice, simple);
}
// ShootRay takes its optional outputs as pointers. These three wrappers match the three script
// overloads, passing the var arguments' addresses or nothing.
V3 Ray0(Tree& t, const V3& s, const V3& dir) { return t.ShootRay(s, dir); }
V3 Ray1(Tree& t, const V3& s, const V3& dir, bool& hit) { return t.ShootRay(s, dir, &hit); }
V3 Ray2(Tree& t, const V3& s, const V3& dir, bool& hit, V3& normal) { return t.ShootRay(s, dir, &hit, &normal); }
V3 Line0(Tree& t, const V3& s, const V3& e) { return t.LineIntersection(s, e); }
V3 Line1(Tree& t, const V3& s, const V3& e, bool& hit) { return t.LineIntersection(s, e, &hit); }
bool Move(Tree& t, const V3& s, const V3& e, V3& point, V3& normal) { return t.MoveIntersection(s, e, point, normal); }

// The material comes back as a handle in the script's variable.
void Line2(D& d, std::uint32_t self, TQelRecordRef s, TQelRecordRef e, TQelVar<bool> hit, TQelVar<std::uint32_t> obj,
           TQelRecordRef out) {
  // The script's handle is resolved directly; this row is native, so it gets raw handles rather
  // than adapted arguments.
  Tree& t = *VeskObject<Tree>(d, self);
  // The var's current value goes in, and the value LineIntersection leaves is written back, so hit
  // is both read and set.
  bool h = hit.Get();
  // The material var is also in/out: its current handle is resolved, passed by address, and
  // whatever the call leaves in m is written back as a Material handle.
  TVEMaterial* m = VeskObject<TVEMaterial>(d, obj.Get(), true);
  const V3 r = t.LineIntersection(s.Get<V3>(0), e.Get<V3>(0), &h, &m);
  hit.Set(h);
  obj.Set(QelHostHandle(d, m, VeskApiClasses::Material));
  // The result vector goes to the record at offset 0, because native rows return results through
  // the out record.
  out.Set<V3>(0, r);
}

// The packed records: object fields are handles, checked for their class
// when read; written as the handles the script machine gives host objects.
TVECollisionRecordCodec Codec(D& d) {
  // The lambda captures d by reference, so a codec must not outlive the call that made it; each
  // use below builds and drops one within the same call.
  return TVECollisionRecordCodec(d.Handles(), {1, 2, 3, 4}, [&d](void* o, std::uint8_t kind) -> std::uint32_t {
    // kind indexes this array directly. Slot 0 is null, so kind 1 is Material, 2 LevelObject, 3
    // CollisionNode and 4 MaterialList.
    static const TQelNativeClass* const kClasses[] = {nullptr, &VeskApiClasses::Material,
                                                      &VeskApiClasses::LevelObject, &VeskApiClasses::CollisionNode,
                                                      &VeskApiClasses::MaterialList};
    return d.HandleOfHostObject(o, kClasses[kind]);
  });
}
// Encodes the info with its object fields as handles and copies the whole byte image to the
// script's record from offset 0.
void WriteInfo(D& d, TQelRecordRef to, const TVECollisionInfo& info) {
  const auto bytes = Codec(d).EncodeInfo(info);
  to.Write(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}
// Reads the whole packed query image from the script's record before decoding it.
TVECollisionQuery ReadQuery(D& d, TQelRecordRef from) {
  TVECollisionRecordCodec::TQueryBytes bytes{};
  from.Read(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  std::uint32_t ignore;
  // The four bytes at offset 25 hold the handle that this function itself resolves into
  // IgnoreMaterials.
  std::memcpy(&ignore, bytes.data() + 25, 4);
  // They are zeroed before decoding, and IgnoreMaterials is overwritten afterwards, so whatever
  // DecodeQuery makes of that field is always replaced by the resolved list.
  std::memset(bytes.data() + 25, 0, 4);
  TVECollisionQuery q = Codec(d).DecodeQuery(bytes.data());
  q.IgnoreMaterials = VeskObject<TVEList>(d, ignore, true);
  return q;
}
// The info record is written whether or not the line hit, so the script always gets the fields as
// LineIntersection left them in i.
bool Line3(D& d, std::uint32_t self, TQelRecordRef s, TQelRecordRef e, TQelRecordRef info) {
  Tree& t = *VeskObject<Tree>(d, self);
  TVECollisionInfo i;
  const bool hit = t.LineIntersection(s.Get<V3>(0), e.Get<V3>(0), i);
  WriteInfo(d, info, i);
  return hit;
}
// Same as Line3, but start, end and options come from a script query record decoded by ReadQuery.
bool Line4(D& d, std::uint32_t self, TQelRecordRef query, TQelRecordRef info) {
  Tree& t = *VeskObject<Tree>(d, self);
  const TVECollisionQuery q = ReadQuery(d, query);
  TVECollisionInfo i;
  const bool hit = t.LineIntersection(q, i);
  WriteInfo(d, info, i);
  return hit;
}
}  // namespace tree

namespace entry {
// Adapts the three-float overload to the engine's vector form.
void AddVelocity0(Entry& e, float x, float y, float z) { e.AddVelocity(Vec3(x, y, z)); }
void AddVelocity1(Entry& e, const V3& v) { e.AddVelocity(v); }
// The engine call always takes material and object outputs. This overload passes nulls and drops
// whatever comes back, so the script sees only the bool and the clipped velocity.
bool MaxVelocity0(Entry& e, Tree& t, V3& v) {
  TVEMaterial* m = nullptr;
  TVELObject* o = nullptr;
  return e.MaxPossibleVelocity(t, v, m, o);
}
// Velocity is copied out of the record, clipped by the call and written back, making the script's
// var parameter in/out. The material goes in and back as a handle, while the level object starts
// null and is discarded.
bool MaxVelocity1(D& d, std::uint32_t self, std::uint32_t tree, TQelRecordRef v, TQelVar<std::uint32_t> mat) {
  Entry& e = *VeskObject<Entry>(d, self);
  V3 vel = v.Get<V3>(0);
  TVEMaterial* m = VeskObject<TVEMaterial>(d, mat.Get(), true);
  TVELObject* o = nullptr;
  const bool r = e.MaxPossibleVelocity(*VeskObject<Tree>(d, tree), vel, m, o);
  v.Set<V3>(0, vel);
  mat.Set(QelHostHandle(d, m, VeskApiClasses::Material));
  return r;
}
// Like MaxVelocity1, but the level object is also in/out and returns as a LevelObject handle.
bool MaxVelocity2(D& d, std::uint32_t self, std::uint32_t tree, TQelRecordRef v, TQelVar<std::uint32_t> mat,
                  TQelVar<std::uint32_t> obj) {
  Entry& e = *VeskObject<Entry>(d, self);
  V3 vel = v.Get<V3>(0);
  TVEMaterial* m = VeskObject<TVEMaterial>(d, mat.Get(), true);
  TVELObject* o = VeskObject<TVELObject>(d, obj.Get(), true);
  const bool r = e.MaxPossibleVelocity(*VeskObject<Tree>(d, tree), vel, m, o);
  v.Set<V3>(0, vel);
  mat.Set(QelHostHandle(d, m, VeskApiClasses::Material));
  obj.Set(QelHostHandle(d, o, VeskApiClasses::LevelObject));
  return r;
}
bool Process(Entry& e, Tree& t, TVEPerfTimer& timer) { return e.Process(t, timer); }
// The test is asked of the zone with the entry as argument, not the other way round.
bool InZone(Entry& e, TVELZone& zone) { return zone.EntryInArea(e); }
// These accessors read and write the entry's public members directly, so setting them runs no
// engine code.
V3 GetPosition(Entry& e) { return e.Position; }
void SetPosition(Entry& e, const V3& v) { e.Position = v; }
V3 GetVelocity(Entry& e) { return e.Velocity; }
void SetVelocity(Entry& e, const V3& v) { e.Velocity = v; }
float GetCollPowerLoose(Entry& e) { return e.CollPowerLoose; }
void SetCollPowerLoose(Entry& e, float v) { e.CollPowerLoose = v; }
float GetSpeedPowerLoose(Entry& e) { return e.SpeedPowerLoose; }
void SetSpeedPowerLoose(Entry& e, float v) { e.SpeedPowerLoose = v; }
bool GetUseReflection(Entry& e) { return e.UseReflection; }
void SetUseReflection(Entry& e, bool v) { e.UseReflection = v; }
// Radius and Size exist only on the sphere and box kinds, so these take the derived types and
// their rows live under those classes.
float GetRadius(TVECollisionSphere& e) { return e.Radius; }
void SetRadius(TVECollisionSphere& e, float v) { e.Radius = v; }
V3 GetSize(TVECollisionAABB& e) { return e.Size; }
void SetSize(TVECollisionAABB& e, const V3& v) { e.Size = v; }
}  // namespace entry

namespace lists {
using Own = TVeskOwn<TVECollisionEntries>;
// Own wraps the script's container, which is reached through its List member.
void Clear(Own l) { l.List.Clear(); }
void Add(Own l, Entry& e) { l.List.Add(&e); }
void Remove(Own l, Entry* e) { l.List.Remove(e); }
void Delete(Own l, std::int32_t i) { l.List.Delete(i); }
// Items go out through EntryHandle, so each entry arrives typed as its own kind. A null item comes
// back as handle 0.
std::uint32_t Items(D& d, std::uint32_t self, std::int32_t i) {
  return EntryHandle(d, VeskObject<TVECollisionEntries>(d, self)->Items(i));
}
std::int32_t Count(TVECollisionEntries& l) { return l.Count(); }
// Hands out the manager's own container by address, not a copy, so script changes act on the
// manager's entries.
TVECollisionEntries* Entries(TVECollisionManager& m) { return &m.Entries(); }

void LClear(TVECollisionEntryListener& l) { l.Clear(); }
std::int32_t LIndexOf(TVECollisionEntryListener& l, Entry* e) { return l.IndexOf(e); }
void LAdd(TVECollisionEntryListener& l, Entry& e) { l.Add(&e); }
void LRemove(TVECollisionEntryListener& l, Entry& e) { l.Remove(&e); }
// The zones, each checked before any is processed: a script's list holds the
// zones' handles (as zone queries give them), a host's list (a level's
// AreaObjects) the zones themselves, each still a live zone. Anything else
// refuses the list. A handler may free a zone: one freed leaves a host's list,
// and a script's list is walked by the zones' liveness, so none is used freed.
void LProcess(D& d, std::uint32_t self, std::uint32_t list) {
  // Not held for the call: the walk watches the listener's liveness, so a
  // handler that frees it ends the walk there.
  TVECollisionEntryListener& l = *VeskObjectOf<TVECollisionEntryListener>(
      QelReceiver(d, self, TQelHostType<TVECollisionEntryListener>::Class()));
  // The list is resolved both as a receiver, whose Kept flag picks which layout to expect, and as
  // the linked list to walk.
  TQelReceiver r = VeskReceiver(d, list, VeskApiClasses::LinkedList);
  TVELinkedList& given = *VeskObject<TVELinkedList>(d, list);
  // Every zone is checked and collected before any is processed, so a bad element throws before
  // any zone is touched.
  std::vector<std::pair<TVELZone*, TVELiveness::TWatch>> zones;
  for (const TVELinkedListNode* n = given.Head(); n; n = n->Next) {
    TVELZone* zone = nullptr;
    // A script's list stores handle words widened into its pointer slots; they are narrowed back
    // and resolved as zones.
    if (r.Kept) {
      zone = VeskObject<TVELZone>(d, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(n->Data)));
    } else {
      // A host's list holds objects; a dead object or one that isn't a zone leaves zone null and
      // throws.
      auto* object = static_cast<TVEComponentObject*>(n->Data);
      if (TVEComponentLibrary::IsAlive(object)) zone = dynamic_cast<TVELZone*>(object);
      if (!zone) throw EQelHostError(QelHostClasses::InvalidPointer, "The list holds an object that is no zone");
    }
    // Each zone gets a liveness watch now, so a zone a later handler frees can be told apart when
    // the walk reaches it.
    zones.emplace_back(zone, zone->Liveness().Watch());
  }
  // A host's list, once checked, goes whole to the listener's own Process; the watches taken above
  // are not consulted on this path.
  if (!r.Kept) {
    l.Process(given);
    return;
  }
  // A handler that frees the listener ends the walk.
  for (const auto& [zone, alive] : zones)
    if (alive.Alive() && !l.ProcessZone(*zone)) break;
}
// Same as Items: listener entries go out typed as their own kind through EntryHandle.
std::uint32_t LItems(D& d, std::uint32_t self, std::int32_t i) {
  return EntryHandle(d, VeskObject<TVECollisionEntryListener>(d, self)->Items(i));
}
std::int32_t LCount(TVECollisionEntryListener& l) { return l.Count(); }
}  // namespace lists

// Each row names a script method as Class.Method[n], where n counts that method's overloads in
// declaration order. For example, ShootRay[1] is the overload with Intersected and binds Ray1.
// Names with | are the methods the interface texts declare private. VeskRecordRow rows adapt a
// typed function; braced rows bind a native that takes the execution data and raw handles.
constexpr TQelMethodRow kMethods[] = {
    // TVECollisionTree
    VeskConstructor<Tree>(u"TVECollisionTree.Create[0]"),
    VeskRecordRow<&tree::InSphere>(u"TVECollisionTree.NodesInSphere[0]", K::Forward),
    VeskRecordRow<&tree::InPoint>(u"TVECollisionTree.NodesInPoint[0]", K::Forward),
    VeskRecordRow<&tree::InTriangle>(u"TVECollisionTree.NodesInTriangle[0]", K::Forward),
    VeskRecordRow<&tree::InLine>(u"TVECollisionTree.NodesInLine[0]", K::Forward),
    VeskRecordRow<&tree::InSpheres>(u"TVECollisionTree.NodesInSpheres[0]", K::Forward),
    VeskRecordRow<&tree::InAABB>(u"TVECollisionTree.NodesInAABB[0]", K::Forward),
    VeskRecordRow<&tree::MapDimension>(u"TVECollisionTree.GetMapDimension[0]", K::Forward),
    VeskRecordRow<&tree::Build>(u"TVECollisionTree.BuildTree[0]", K::Forward),
    VeskRecordRow<&tree::Ray0>(u"TVECollisionTree.ShootRay[0]", K::Forward),
    VeskRecordRow<&tree::Ray1>(u"TVECollisionTree.ShootRay[1]", K::Forward),
    VeskRecordRow<&tree::Ray2>(u"TVECollisionTree.ShootRay[2]", K::Forward),
    VeskRecordRow<&tree::Line0>(u"TVECollisionTree.LineIntersection[0]", K::Forward),
    VeskRecordRow<&tree::Line1>(u"TVECollisionTree.LineIntersection[1]", K::Forward),
    {u"TVECollisionTree.LineIntersection[2]", K::Forward, &VeskNative<&tree::Line2>},
    {u"TVECollisionTree.LineIntersection[3]", K::Forward, &VeskNative<&tree::Line3>},
    {u"TVECollisionTree.LineIntersection[4]", K::Forward, &VeskNative<&tree::Line4>},
    VeskRecordRow<&tree::Move>(u"TVECollisionTree.MoveIntersection[0]", K::Forward),
    // TVECollisionEntry
    VeskRecordRow<&entry::AddVelocity0>(u"TVECollisionEntry.AddVelocity[0]", K::Adapter),
    VeskRecordRow<&entry::AddVelocity1>(u"TVECollisionEntry.AddVelocity[1]", K::VirtualCall),
    VeskRecordRow<&entry::MaxVelocity0>(u"TVECollisionEntry.MaxPossibleVelocity[0]", K::Adapter),
    {u"TVECollisionEntry.MaxPossibleVelocity[1]", K::VirtualCall, &VeskNative<&entry::MaxVelocity1>},
    {u"TVECollisionEntry.MaxPossibleVelocity[2]", K::VirtualCall, &VeskNative<&entry::MaxVelocity2>},
    VeskRecordRow<&entry::Process>(u"TVECollisionEntry.Process[0]", K::VirtualCall),
    VeskRecordRow<&entry::InZone>(u"TVECollisionEntry.IsInZone[0]", K::VirtualCall),
    VeskRecordRow<&entry::GetPosition>(u"TVECollisionEntry.|GetPosition[0]", K::RecordValue),
    VeskRecordRow<&entry::SetPosition>(u"TVECollisionEntry.|SetPosition[0]", K::RecordValue),
    VeskRecordRow<&entry::GetVelocity>(u"TVECollisionEntry.|GetVelocity[0]", K::RecordValue),
    VeskRecordRow<&entry::SetVelocity>(u"TVECollisionEntry.|SetVelocity[0]", K::RecordValue),
    VeskRecordRow<&entry::GetCollPowerLoose>(u"TVECollisionEntry.|GetCollPowerLoose[0]", K::FieldRead),
    VeskRecordRow<&entry::SetCollPowerLoose>(u"TVECollisionEntry.|SetCollPowerLoose[0]", K::FieldWrite),
    VeskRecordRow<&entry::GetSpeedPowerLoose>(u"TVECollisionEntry.|GetSpeedPowerLoose[0]", K::FieldRead),
    VeskRecordRow<&entry::SetSpeedPowerLoose>(u"TVECollisionEntry.|SetSpeedPowerLoose[0]", K::FieldWrite),
    VeskRecordRow<&entry::GetUseReflection>(u"TVECollisionEntry.|GetUseReflection[0]", K::FieldRead),
    VeskRecordRow<&entry::SetUseReflection>(u"TVECollisionEntry.|SetUseReflection[0]", K::FieldWrite),
    // A handler the host (or a container) set reads back as nil. Entries, the
    // host's too, outlive the run time: its handlers then call nothing.
    {u"TVECollisionEntry.|GetOnMove[0]", K::EventRead, &VeskNative<&VeskGetNotify<Entry, &Entry::OnMove>>},
    {u"TVECollisionEntry.|SetOnMove[0]", K::EventWrite, &VeskNative<&VeskSetNotify<Entry, &Entry::OnMove>>},
    {u"TVECollisionEntry.|GetOnCollision[0]", K::EventRead, &VeskNative<&VeskGetNotify<Entry, &Entry::OnCollision>>},
    {u"TVECollisionEntry.|SetOnCollision[0]", K::EventWrite, &VeskNative<&VeskSetNotify<Entry, &Entry::OnCollision>>},
    {u"TVECollisionEntry.|GetOnDestroy[0]", K::EventRead, &VeskNative<&VeskGetNotify<Entry, &Entry::OnDestroy>>},
    {u"TVECollisionEntry.|SetOnDestroy[0]", K::EventWrite, &VeskNative<&VeskSetNotify<Entry, &Entry::OnDestroy>>},
    // the entry kinds
    VeskConstructor<TVECollisionPoint>(u"TVECollisionPoint.Create[0]"),
    VeskConstructor<TVECollisionSphere>(u"TVECollisionSphere.Create[0]"),
    VeskRecordRow<&entry::GetRadius>(u"TVECollisionSphere.|GetRadius[0]", K::FieldRead),
    VeskRecordRow<&entry::SetRadius>(u"TVECollisionSphere.|SetRadius[0]", K::FieldWrite),
    VeskConstructor<TVECollisionAABB>(u"TVECollisionAABB.Create[0]"),
    VeskRecordRow<&entry::GetSize>(u"TVECollisionAABB.|GetSize[0]", K::RecordValue),
    VeskRecordRow<&entry::SetSize>(u"TVECollisionAABB.|SetSize[0]", K::RecordValue),
    // TVECollisionEntries
    VeskConstructor<TVECollisionEntries>(u"TVECollisionEntries.Create[0]"),
    VeskRecordRow<&lists::Clear>(u"TVECollisionEntries.Clear[0]", K::Forward),
    VeskRecordRow<&lists::Add>(u"TVECollisionEntries.Add[0]", K::Forward),
    VeskRecordRow<&lists::Remove>(u"TVECollisionEntries.Remove[0]", K::Forward),
    VeskRecordRow<&lists::Delete>(u"TVECollisionEntries.Delete[0]", K::Forward),
    {u"TVECollisionEntries.|GetItems[0]", K::Forward, &VeskNative<&lists::Items>},
    VeskRecordRow<&lists::Count>(u"TVECollisionEntries.|GetCount[0]", K::Forward),
    // TVECollisionManager
    VeskRecordRow<&lists::Entries>(u"TVECollisionManager.|GetEntries[0]", K::FieldRead),
    // TVECollisionEntryListener
    VeskConstructor<TVECollisionEntryListener>(u"TVECollisionEntryListener.Create[0]"),
    VeskRecordRow<&lists::LClear>(u"TVECollisionEntryListener.Clear[0]", K::Forward),
    VeskRecordRow<&lists::LIndexOf>(u"TVECollisionEntryListener.IndexOf[0]", K::Forward),
    VeskRecordRow<&lists::LAdd>(u"TVECollisionEntryListener.Add[0]", K::Forward),
    VeskRecordRow<&lists::LRemove>(u"TVECollisionEntryListener.Remove[0]", K::Forward),
    {u"TVECollisionEntryListener.Process[0]", K::Forward, &VeskNative<&lists::LProcess>},
    {u"TVECollisionEntryListener.|GetItems[0]", K::Forward, &VeskNative<&lists::LItems>},
    VeskRecordRow<&lists::LCount>(u"TVECollisionEntryListener.|GetCount[0]", K::Forward),
};

// Nine class rows tie the script class names to their native descriptors; the name strings must
// match the type names in the interface texts.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::CollisionEntry, u"TVECollisionEntry"},
    {&VeskApiClasses::CollisionPoint, u"TVECollisionPoint"},
    {&VeskApiClasses::CollisionSphere, u"TVECollisionSphere"},
    {&VeskApiClasses::CollisionAABB, u"TVECollisionAABB"},
    {&VeskApiClasses::CollisionEntries, u"TVECollisionEntries"},
    {&VeskApiClasses::CollisionManager, u"TVECollisionManager"},
    {&VeskApiClasses::CollisionEntryListener, u"TVECollisionEntryListener"},
    {&VeskApiClasses::CollisionNode, u"TVECollisionNode"},
    {&VeskApiClasses::CollisionTree, u"TVECollisionTree"},
};

}  // namespace

// Shared by both binders, so methods and classes are bound from one table.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return kSource; }
std::u16string_view GetScriptSource2() { return kSource2; }
std::u16string_view GetScriptSource3() { return kSource3; }
// Binds every row of kMethods for a run.
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// textOf maps 3 to kSource3, 2 to kSource2 and any other number to kSource. For example, a unit
// whose row has Text 2 hands out the entry and manager text.
void RegisterScriptUnit() {
  VeskRegisterModuleUnits(
      kModule,
      [](int text) { return text == 3 ? GetScriptSource3() : text == 2 ? GetScriptSource2() : GetScriptSource(); },
      BindMethods, BindClasses);
}

}  // namespace veskScriptApiCollision

namespace VeskApiEvents {
// Same VeskGetNotify instantiation the |GetOnDestroy row uses, exposed so callers outside this
// module reach an entry's OnDestroy by handle.
TQelNativeMethodPointer GetEntryOnDestroy(TQelExecutionData& d, std::uint32_t self) {
  return VeskGetNotify<TVECollisionEntry, &TVECollisionEntry::OnDestroy>(d, self);
}
// Same setter as the |SetOnDestroy row, taking the entry's handle and the method pointer to store.
void SetEntryOnDestroy(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  VeskSetNotify<TVECollisionEntry, &TVECollisionEntry::OnDestroy>(d, self, pointer);
}
}  // namespace VeskApiEvents

}  // namespace vesk
