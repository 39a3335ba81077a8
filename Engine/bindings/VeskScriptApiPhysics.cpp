/*
 * Exposes the physics world, collision shapes and bodies to scripts. kSource declares the script
 * unit's classes, whose members are all external; kMethods binds each external member by name to a
 * native adapter; kClasses links each script class name to its native descriptor. Shapes reach
 * scripts either as host handles, when they sit in a world, or as kept objects the script owns.
 * Bodies are always kept objects. The world's body walks call back into a script method for each
 * body, and RegisterScriptUnit hands the source and both binders to the module registry.
 */
#include "Engine/bindings/VeskScriptApiPhysics.h"

#include <cstdint>
#include <memory>

#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace VeskApiClasses {
// Each descriptor names its script class and its parent descriptor. The chain mirrors kSource:
// every shape descends from NewtonCollision, and the tree shape descends from the static one.
const TQelNativeClass NewtonWorld{"TVENewtonWorld", &QelHostClasses::Object};
const TQelNativeClass NewtonCollision{"TVENewtonCollision", &QelHostClasses::Object};
const TQelNativeClass NewtonCollisionBox{"TVENewtonCollisionBox", &NewtonCollision};
const TQelNativeClass NewtonCollisionCylinder{"TVENewtonCollisionCylinder", &NewtonCollision};
const TQelNativeClass NewtonCollisionSphere{"TVENewtonCollisionSphere", &NewtonCollision};
const TQelNativeClass NewtonCollisionStatic{"TVENewtonCollisionStatic", &NewtonCollision};
const TQelNativeClass NewtonCollisionHull{"TVENewtonCollisionHull", &NewtonCollision};
// Tree's parent is NewtonCollisionStatic, not the base collision, so a tree handle also passes as
// a static shape on the script side.
const TQelNativeClass NewtonCollisionTree{"TVENewtonCollisionTree", &NewtonCollisionStatic};
const TQelNativeClass NewtonBody{"TVENewtonBody", &QelHostClasses::Object};
}  // namespace VeskApiClasses

namespace veskScriptApiPhysics {

namespace {

// Script-side interface of the unit. Each external member here has a row in kMethods keyed as
// "Class.Member[0]". Private accessors carry a "|" before the member name, as in
// "TVENewtonBody.|GetMass[0]". Renaming a member here without renaming its row breaks that
// pairing.
constexpr std::u16string_view kSource = uR"(unit Vesk.System.Physics;

interface

uses
  Vesk.System.Types;

type
  TVENewtonWorld = class;
  TVENewtonBody = class;

  TVENewtonBodyIteratorEvent = procedure(World: TVENewtonWorld; Body: TVENewtonBody; UserData: Pointer) of object;

  TVENewtonWorld = class(TExternalObject)
  private
    function GetWorld: Pointer; external;
    function GetActive: Boolean; external;
    procedure SetActive(const Value: Boolean); external;
    function GetGravity: TVector3; external;
    procedure SetGravity(const Value: TVector3); external;
  public
    constructor Create; external;
    procedure Process(Timer: TVEPerfTimer); external;
    procedure Clear; external;
    function RaycastWorld(const p1, p2: TVector3; OnlyDynamic: Boolean; var Body: TVENewtonBody; var intersectionPoint, intersectNormal: TVector3): Boolean; external;
    procedure AllBodiesInAABB(const AABB0, AABB1: TVector3; Iterator: TVENewtonBodyIteratorEvent; UserData: Pointer); external;
    procedure AllBodies(Iterator: TVENewtonBodyIteratorEvent; UserData: Pointer); external;
    property World: Pointer read GetWorld;
    property Active: Boolean read GetActive write SetActive;
    property Gravity: TVector3 read GetGravity write SetGravity;
  end;

  TVENewtonCollision = class(TExternalObject)
  private
    function GetWorld: TVENewtonWorld; external;
    function GetCollision: Pointer; external;
    procedure SetCollision(const Value: Pointer); external;
  public
    procedure Release; external;
    function Duplicate: TVENewtonCollision; external;
    function NearestPoint(const ToPoint: TVector3; const Mat: TMatrix4; var NearestPoint, NearestNormal: TVector3): Boolean; external;
    property World: TVENewtonWorld read GetWorld;
    property Collision: Pointer read GetCollision write SetCollision;
  end;

  TVENewtonCollisionBox = class(TVENewtonCollision)
  private
    function GetSize: TVector3; external;
  public
    constructor Create(World: TVENewtonWorld; const Size: TVector3); external;
    property Size: TVector3 read GetSize;
  end;

  TVENewtonCollisionCylinder = class(TVENewtonCollision)
  private
    function GetHeight: Single; external;
    function GetRadius: Single; external;
  public
    constructor Create(World: TVENewtonWorld; const Radius, Height: Single); external;
    property Height: Single read GetHeight;
    property Radius: Single read GetRadius;
  end;

  TVENewtonCollisionSphere = class(TVENewtonCollision)
  private
    function GetSize: TVector3; external;
  public
    constructor Create(World: TVENewtonWorld; const Size: TVector3); external;
    property Size: TVector3 read GetSize;
  end;

  TVENewtonCollisionStatic = class(TVENewtonCollision)
  end;

  TVENewtonCollisionHull = class(TVENewtonCollision)
  private
    function GetTolerance: Single; external;
    procedure SetTolerance(const Value: Single); external;
  public
    constructor Create(World: TVENewtonWorld); external;
    procedure BeginUpdate; external;
    procedure AddPoint(const p: TVector3); external;
    procedure EndUpdate; external;
    property Tolerance: Single read GetTolerance write SetTolerance;
  end;

  TVENewtonCollisionTree = class(TVENewtonCollisionStatic)
  public
    constructor Create(World: TVENewtonWorld); external;
    procedure BeginUpdate; external;
    procedure AddTriangle(const p1, p2, p3: TVector3; const Id: Integer); external;
    procedure EndUpdate(Optimize: Boolean); external;
  end;

  TVENewtonBody = class(TExternalObject)
  private
    function GetWorld: TVENewtonWorld; external;
    function GetCollision: TVENewtonCollision; external;
    procedure SetCollision(const Value: TVENewtonCollision); external;
    function GetBody: Pointer; external;
    procedure SetBody(const Value: Pointer); external;
    function GetUserData: Pointer; external;
    procedure SetUserData(const Value: Pointer); external;
    function GetLevelObject: TObject; external;
    procedure SetLevelObject(const Value: TObject); external;
    function GetExactCalculation: Boolean; external;
    procedure SetExactCalculation(const Value: Boolean); external;
    function GetCurrentMatrix: TMatrix4; external;
    procedure SetCurrentMatrix(const Value: TMatrix4); external;
    function GetMass: Single; external;
    procedure SetMass(const Value: Single); external;
    function GetInteria: TVector3; external;
    procedure SetInteria(const Value: TVector3); external;
    function GetUseGravity: Boolean; external;
    procedure SetUseGravity(const Value: Boolean); external;
    function GetPosition: TVector3; external;
    procedure SetPosition(const Value: TVector3); external;
    function GetForce: TVector3; external;
    procedure SetForce(const Value: TVector3); external;
    function GetOmega: TVector3; external;
    procedure SetOmega(const Value: TVector3); external;
    function GetTorque: TVector3; external;
    procedure SetTorque(const Value: TVector3); external;
    function GetVelocity: TVector3; external;
    procedure SetVelocity(const Value: TVector3); external;
  public
    constructor Create(World: TVENewtonWorld; Collision: TVENewtonCollision); external;
    function NearestPoint(const ToPoint: TVector3; var NearestPoint, NearestNormal: TVector3): Boolean; external;
    procedure Freeze; external;
    procedure Unfreeze; external;
    procedure SetMassMatrixGeneric(const Mass: Single); external;
    procedure SetMassMatrix(const Mass: Single; const Interia: TVector3); external;
    procedure SetMassMatrixBox(const Mass: Single; const Size: TVector3); external;
    procedure SetMassMatrixSphere(const Mass, Radius: Single); external;
    procedure SetMassMatrixCylinder(const Mass, Radius, Height: Single); external;
    procedure AddImpulse(const ImpactPoint, Force: TVector3); external;
    property World: TVENewtonWorld read GetWorld;
    property Collision: TVENewtonCollision read GetCollision write SetCollision;
    property Body: Pointer read GetBody write SetBody;
    property UserData: Pointer read GetUserData write SetUserData;
    property LevelObject: TObject read GetLevelObject write SetLevelObject;
    property ExactCalculation: Boolean read GetExactCalculation write SetExactCalculation;
    property CurrentMatrix: TMatrix4 read GetCurrentMatrix write SetCurrentMatrix;
    property Mass: Single read GetMass write SetMass;
    property Interia: TVector3 read GetInteria write SetInteria;
    property UseGravity: Boolean read GetUseGravity write SetUseGravity;
    property Position: TVector3 read GetPosition write SetPosition;
    property Force: TVector3 read GetForce write SetForce;
    property Omega: TVector3 read GetOmega write SetOmega;
    property Torque: TVector3 read GetTorque write SetTorque;
    property Velocity: TVector3 read GetVelocity write SetVelocity;
  end;

implementation

end.
)";

using D = TQelExecutionData;
using V3 = TGLVectorf3;
using M4 = TGLMatrixf4;
using K = TQelRowKind;
using World = TVENewtonWorld;
using Shape = TVENewtonCollision;
using Body = TVENewtonBody;

// Script pointers are 32-bit words; native handles keep them as addresses.
void* PointerOf(std::uint32_t word) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word)); }
// Inverse of PointerOf. It turns native addresses (world, collision, body, user data) back into
// script words. For iteration user data, the round trip returns the same word the script passed
// in.
std::uint32_t WordOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Picks the descriptor that matches the shape's dynamic type. Tests run top to bottom and the
// first match wins. The tree test therefore sits before the static test, matching the script
// hierarchy in which a tree is a static shape. Any shape that matches none of them maps to the
// plain collision class.
const TQelNativeClass& ShapeClass(const Shape& s) {
  if (dynamic_cast<const TVENewtonCollisionBox*>(&s)) return VeskApiClasses::NewtonCollisionBox;
  if (dynamic_cast<const TVENewtonCollisionCylinder*>(&s)) return VeskApiClasses::NewtonCollisionCylinder;
  if (dynamic_cast<const TVENewtonCollisionSphere*>(&s)) return VeskApiClasses::NewtonCollisionSphere;
  if (dynamic_cast<const TVENewtonCollisionHull*>(&s)) return VeskApiClasses::NewtonCollisionHull;
  if (dynamic_cast<const TVENewtonCollisionTree*>(&s)) return VeskApiClasses::NewtonCollisionTree;
  if (dynamic_cast<const TVENewtonCollisionStatic*>(&s)) return VeskApiClasses::NewtonCollisionStatic;
  return VeskApiClasses::NewtonCollision;
}

// A shape without a world belongs to the script, which frees it.
struct TOwnedShape final : TVeskKeptBase {
  // The only owner of a world-less shape; dropping the holder deletes the shape.
  std::unique_ptr<Shape> Object;
  // Hands the raw shape to method dispatch without giving up ownership.
  void* Value() override { return Object.get(); }
};

// A shape in a world belongs to the world's collision list: the script gets
// a host-owned handle, which goes stale when the world frees the shape, so
// a Free after the world's raises instead of freeing twice.
std::uint32_t ShapeHandle(D& d, Shape* s) {
  // A null shape, for example a failed Duplicate, becomes handle 0 rather than a kept object.
  if (!s) return 0;
  // The class comes from ShapeClass, so a box fetched through a base-typed path still reaches the
  // script as TVENewtonCollisionBox.
  if (s->World()) return d.HandleOfHostObject(static_cast<void*>(s), &ShapeClass(*s));
  // From here the holder takes ownership of the raw pointer. Callers pass freshly created shapes
  // and must not delete them afterwards.
  auto holder = std::make_shared<TOwnedShape>();
  holder->Object.reset(s);
  // Without this the script would see the object under no class, so typed members such as GetSize
  // could not bind to it.
  holder->HostClass = &ShapeClass(*s);
  return d.KeepHostObject(std::move(holder));
}

namespace world {
// The script's Process takes only the timer, so the native second argument is always passed as
// null.
void Process(World& w, TVEPerfTimer& timer) { w.Process(timer, nullptr); }
void Clear(World& w) { w.Clear(); }
bool Raycast(D& d, std::uint32_t self, TQelRecordRef p1, TQelRecordRef p2, bool onlyDynamic, TQelVar<std::uint32_t> body,
             TQelRecordRef point, TQelRecordRef normal) {
  // self is the world the script called the method on.
  World& w = *VeskObject<World>(d, self);
  // The var Body's incoming value is read with the extra true flag, as every optional object
  // argument in this file is. It seeds the native call, which may replace it.
  Body* b = VeskObject<Body>(d, body.Get(), true);
  // The var point and normal records seed the native out parameters, so on a miss they keep
  // whatever the native call leaves in them.
  V3 ip = point.Get<V3>(0), in = normal.Get<V3>(0);
  // RaycastWorld casts from p1 to p2. With onlyDynamic set, it is asked to consider only dynamic
  // bodies.
  const bool hit = w.RaycastWorld(p1.Get<V3>(0), p2.Get<V3>(0), onlyDynamic, b, ip, in);
  // Write-back happens whether or not anything was hit. The script always sees b as a host handle
  // under the body class, not a handle it owns.
  body.Set(QelHostHandle(d, b, VeskApiClasses::NewtonBody));
  point.Set<V3>(0, ip);
  normal.Set<V3>(0, in);
  // The three var parameters are written before this returns, so the script can read them right
  // after the call.
  return hit;
}
// The script's iterator(World, Body, UserData) for each body.
TVENewtonBodyIterator Iterator(D& d, std::uint32_t self, TQelNativeMethodPointer p) {
  // Captures d by reference and self and p by value. The iterator is valid only while the
  // execution data lives; both callers pass it straight into the world's walk.
  return [&d, self, p](Body* b, void* userData) {
    // Arguments follow TVENewtonBodyIteratorEvent's order: the world's own handle, the visited
    // body as a host handle, then the user data as a word. A script word such as 0x1234 goes
    // through PointerOf into the walk and comes back out of WordOf as 0x1234.
    QelCallScriptMethod(d, p,
                        {TQelCallArg::Tagged(TQelCallArg::Object, self),
                         TQelCallArg::Tagged(TQelCallArg::Object, QelHostHandle(d, b, VeskApiClasses::NewtonBody)),
                         TQelCallArg::Tagged(TQelCallArg::Pointer, WordOf(userData))});
  };
}
// a and b are the two box corners, each read from field 0 of its record. userData is carried
// through to every callback unchanged.
void AllInAABB(D& d, std::uint32_t self, TQelRecordRef a, TQelRecordRef b, TQelNativeMethodPointer it,
               std::uint32_t userData) {
  VeskObject<World>(d, self)->AllBodiesInAABB(a.Get<V3>(0), b.Get<V3>(0), Iterator(d, self, it), PointerOf(userData));
}
// Same as AllInAABB without the box; each body in the world reaches the script iterator.
void All(D& d, std::uint32_t self, TQelNativeMethodPointer it, std::uint32_t userData) {
  VeskObject<World>(d, self)->AllBodies(Iterator(d, self, it), PointerOf(userData));
}
// The native world pointer reaches the script as a 32-bit word, and it is the same word in every
// read.
std::uint32_t GetWorld(World& w) { return WordOf(w.World()); }
// Active and Gravity are plain fields; reads and writes touch them directly with no side effects
// here.
bool GetActive(World& w) { return w.Active; }
void SetActive(World& w, bool v) { w.Active = v; }
V3 GetGravity(World& w) { return w.Gravity; }
void SetGravity(World& w, const V3& v) { w.Gravity = v; }
}  // namespace world

namespace shape {
void Release(Shape& s) { s.Release(); }
// The copy goes through ShapeHandle, so its ownership follows whether the copy reports a world,
// not how the original was owned.
std::uint32_t Duplicate(D& d, std::uint32_t self) { return ShapeHandle(d, VeskObject<Shape>(d, self)->Duplicate()); }
// NearestPoint is tested against the shape placed by matrix m. np and nn are out parameters filled
// by the native call.
bool Nearest(Shape& s, const V3& p, const M4& m, V3& np, V3& nn) { return s.NearestPoint(p, m, np, nn); }
World* GetWorld(Shape& s) { return s.World(); }
std::uint32_t GetCollision(Shape& s) { return WordOf(s.Collision()); }
// Replaces the native collision handle with the address rebuilt from the script word. The shape
// object itself stays the same.
void SetCollision(Shape& s, std::uint32_t v) { s.SetCollision(PointerOf(v)); }

// Shared constructor path for every shape kind. The world argument is read with the true flag and
// the extra arguments are forwarded in order. The raw new goes straight to ShapeHandle, which
// either keeps it as a script-owned object or hands out a host handle, so nothing here deletes it.
template <class T, class... A>
std::uint32_t Create(D& d, std::uint32_t world, A... a) {
  return ShapeHandle(d, new T(VeskObject<World>(d, world, true), a...));
}
// The box size is the vector in field 0 of the script record.
std::uint32_t CreateBox(D& d, std::uint32_t w, TQelRecordRef size) {
  return Create<TVENewtonCollisionBox>(d, w, size.Get<V3>(0));
}
std::uint32_t CreateSphere(D& d, std::uint32_t w, TQelRecordRef size) {
  return Create<TVENewtonCollisionSphere>(d, w, size.Get<V3>(0));
}
// Radius comes before height, matching the script's Create(World, Radius, Height).
std::uint32_t CreateCylinder(D& d, std::uint32_t w, float radius, float height) {
  return Create<TVENewtonCollisionCylinder>(d, w, radius, height);
}
std::uint32_t CreateHull(D& d, std::uint32_t w) { return Create<TVENewtonCollisionHull>(d, w); }
std::uint32_t CreateTree(D& d, std::uint32_t w) { return Create<TVENewtonCollisionTree>(d, w); }
V3 BoxSize(TVENewtonCollisionBox& s) { return s.Size(); }
V3 SphereSize(TVENewtonCollisionSphere& s) { return s.Size(); }
float Height(TVENewtonCollisionCylinder& s) { return s.Height(); }
float Radius(TVENewtonCollisionCylinder& s) { return s.Radius(); }
// Hull building is driven by the script: BeginUpdate, then AddPoint calls, then EndUpdate, each
// forwarded unchanged.
void HullBegin(TVENewtonCollisionHull& s) { s.BeginUpdate(); }
void HullAdd(TVENewtonCollisionHull& s, const V3& p) { s.AddPoint(p); }
void HullEnd(TVENewtonCollisionHull& s) { s.EndUpdate(); }
// Tolerance is a plain field, so reads and writes have no side effects here.
float GetTolerance(TVENewtonCollisionHull& s) { return s.Tolerance; }
void SetTolerance(TVENewtonCollisionHull& s, float v) { s.Tolerance = v; }
void TreeBegin(TVENewtonCollisionTree& s) { s.BeginUpdate(); }
// Each triangle carries the script's Integer id as a 32-bit value, forwarded with its three
// corners.
void TreeAdd(TVENewtonCollisionTree& s, const V3& a, const V3& b, const V3& c, std::int32_t id) {
  s.AddTriangle(a, b, c, id);
}
// The script's Optimize flag reaches the native EndUpdate unchanged.
void TreeEnd(TVENewtonCollisionTree& s, bool optimize) { s.EndUpdate(optimize); }
}  // namespace shape

namespace body {
// Unlike shapes, a body is always a kept object the script owns, whether or not it has a world.
// The world and collision arguments are both read with the true flag before the body is built.
std::uint32_t Create(D& d, std::uint32_t world, std::uint32_t collision) {
  auto o = std::make_shared<TVeskKept<Body>>(VeskObject<World>(d, world, true), VeskObject<Shape>(d, collision, true));
  // Sets the class the script sees, as ShapeHandle does for world-less shapes.
  o->HostClass = &VeskApiClasses::NewtonBody;
  return d.KeepHostObject(std::move(o));
}
// Unlike the shape version, no matrix is passed; the body's own placement applies.
bool Nearest(Body& b, const V3& p, V3& np, V3& nn) { return b.NearestPoint(p, np, nn); }
void Freeze(Body& b) { b.Freeze(); }
void Unfreeze(Body& b) { b.Unfreeze(); }
// The mass matrix setters forward mass plus the inertia, box size, radius or radius and height, in
// the script's argument order.
void MassGeneric(Body& b, float m) { b.SetMassMatrixGeneric(m); }
void Mass(Body& b, float m, const V3& i) { b.SetMassMatrix(m, i); }
void MassBox(Body& b, float m, const V3& s) { b.SetMassMatrixBox(m, s); }
void MassSphere(Body& b, float m, float r) { b.SetMassMatrixSphere(m, r); }
void MassCylinder(Body& b, float m, float r, float h) { b.SetMassMatrixCylinder(m, r, h); }
// The impact point comes first, then the force, as in AddImpulse's declaration.
void Impulse(Body& b, const V3& p, const V3& f) { b.AddImpulse(p, f); }
World* GetWorld(Body& b) { return b.World(); }
// A body whose world went keeps a pointer to a shape the world freed.
std::uint32_t GetCollision(D& d, std::uint32_t self) {
  Body& b = *VeskObject<Body>(d, self);
  Shape* s = b.Collision();
  return s && b.World() ? d.HandleOfHostObject(static_cast<void*>(s), &ShapeClass(*s)) : 0;
}
// Stores the shape pointer on the body; the body takes no ownership through this path.
void SetCollision(Body& b, Shape* s) { b.SetCollision(s); }
// Body and UserData are raw addresses that the script reads and writes as 32-bit words, with no
// checks.
std::uint32_t GetBody(Body& b) { return WordOf(b.Body); }
void SetBody(Body& b, std::uint32_t v) { b.Body = PointerOf(v); }
std::uint32_t GetUserData(Body& b) { return WordOf(b.UserData); }
void SetUserData(Body& b, std::uint32_t v) { b.UserData = PointerOf(v); }
// A script may store any level object here and free it later: a freed one
// reads nil instead of handing the script a handle to freed memory.
TVELObject* GetLevelObject(Body& b) { return TVEComponentLibrary::IsAlive(b.LevelObject) ? b.LevelObject : nullptr; }
// The store is unchecked; only the read side tests whether the object is still alive.
void SetLevelObject(Body& b, TVELObject* o) { b.LevelObject = o; }
float GetMass(Body& b) { return b.Mass(); }
// Mass, ExactCalculation and Interia are written through body methods, while UseGravity and
// CurrentMatrix are assigned as plain fields.
void SetMass(Body& b, float m) { b.SetMass(m); }
bool GetUseGravity(Body& b) { return b.UseGravity; }
void SetUseGravity(Body& b, bool v) { b.UseGravity = v; }
bool GetExact(Body& b) { return b.ExactCalculation; }
void SetExact(Body& b, bool v) { b.SetExactCalculation(v); }
M4 GetMatrix(Body& b) { return b.CurrentMatrix; }
void SetMatrix(Body& b, const M4& m) { b.CurrentMatrix = m; }
V3 GetInteria(Body& b) { return b.Interia; }
void SetInteria(Body& b, const V3& v) { b.SetInteria(v); }
// The shell writes nothing into the result: it starts as zeros.
template <void (Body::*Get)(V3&) const>
V3 Read(Body& b) {
  V3 v{};
  (b.*Get)(v);
  return v;
}
// Forwards the script's vector to one of the body's vector setters, chosen at compile time.
template <void (Body::*Set)(const V3&)>
void Write(Body& b, const V3& v) {
  (b.*Set)(v);
}
}  // namespace body

// Expands to two rows for one vector property: a getter through Read and a setter through Write.
// For example, VX_BODY_VECTOR(Force) binds "TVENewtonBody.|GetForce[0]" to Body::GetForce and
// "TVENewtonBody.|SetForce[0]" to Body::SetForce, and both rows use the Forward kind.
#define VX_BODY_VECTOR(Name)                                                                          \
  VeskRecordRow<&body::Read<&Body::Get##Name>>(u"TVENewtonBody.|Get" #Name "[0]", K::Forward),       \
      VeskRecordRow<&body::Write<&Body::Set##Name>>(u"TVENewtonBody.|Set" #Name "[0]", K::Forward)

// Rows in brace form bind functions that take the execution data and raw handle words themselves.
// VeskRecordRow rows bind functions that take native references. Each row also carries a kind,
// such as FieldRead, RecordValue, VirtualCall or Constructor. Shape and body constructors use
// brace rows because they must decide how the new object is owned.
constexpr TQelMethodRow kMethods[] = {
    // TVENewtonWorld
    VeskConstructor<World>(u"TVENewtonWorld.Create[0]"),
    VeskRecordRow<&world::Process>(u"TVENewtonWorld.Process[0]", K::Adapter),
    VeskRecordRow<&world::Clear>(u"TVENewtonWorld.Clear[0]", K::Forward),
    {u"TVENewtonWorld.RaycastWorld[0]", K::Forward, &VeskNative<&world::Raycast>},
    {u"TVENewtonWorld.AllBodiesInAABB[0]", K::Forward, &VeskNative<&world::AllInAABB>},
    {u"TVENewtonWorld.AllBodies[0]", K::Forward, &VeskNative<&world::All>},
    VeskRecordRow<&world::GetWorld>(u"TVENewtonWorld.|GetWorld[0]", K::FieldRead),
    VeskRecordRow<&world::GetActive>(u"TVENewtonWorld.|GetActive[0]", K::FieldRead),
    VeskRecordRow<&world::SetActive>(u"TVENewtonWorld.|SetActive[0]", K::FieldWrite),
    VeskRecordRow<&world::GetGravity>(u"TVENewtonWorld.|GetGravity[0]", K::RecordValue),
    VeskRecordRow<&world::SetGravity>(u"TVENewtonWorld.|SetGravity[0]", K::RecordValue),
    // TVENewtonCollision
    VeskRecordRow<&shape::Release>(u"TVENewtonCollision.Release[0]", K::VirtualCall),
    {u"TVENewtonCollision.Duplicate[0]", K::VirtualCall, &VeskNative<&shape::Duplicate>},
    VeskRecordRow<&shape::Nearest>(u"TVENewtonCollision.NearestPoint[0]", K::Forward),
    VeskRecordRow<&shape::GetWorld>(u"TVENewtonCollision.|GetWorld[0]", K::FieldRead),
    VeskRecordRow<&shape::GetCollision>(u"TVENewtonCollision.|GetCollision[0]", K::FieldRead),
    VeskRecordRow<&shape::SetCollision>(u"TVENewtonCollision.|SetCollision[0]", K::FieldWrite),
    // the shapes
    {u"TVENewtonCollisionBox.Create[0]", K::Constructor, &VeskNative<&shape::CreateBox>},
    VeskRecordRow<&shape::BoxSize>(u"TVENewtonCollisionBox.|GetSize[0]", K::RecordValue),
    {u"TVENewtonCollisionCylinder.Create[0]", K::Constructor, &VeskNative<&shape::CreateCylinder>},
    VeskRecordRow<&shape::Height>(u"TVENewtonCollisionCylinder.|GetHeight[0]", K::FieldRead),
    VeskRecordRow<&shape::Radius>(u"TVENewtonCollisionCylinder.|GetRadius[0]", K::FieldRead),
    {u"TVENewtonCollisionSphere.Create[0]", K::Constructor, &VeskNative<&shape::CreateSphere>},
    VeskRecordRow<&shape::SphereSize>(u"TVENewtonCollisionSphere.|GetSize[0]", K::RecordValue),
    {u"TVENewtonCollisionHull.Create[0]", K::Constructor, &VeskNative<&shape::CreateHull>},
    VeskRecordRow<&shape::HullBegin>(u"TVENewtonCollisionHull.BeginUpdate[0]", K::Forward),
    VeskRecordRow<&shape::HullAdd>(u"TVENewtonCollisionHull.AddPoint[0]", K::Forward),
    VeskRecordRow<&shape::HullEnd>(u"TVENewtonCollisionHull.EndUpdate[0]", K::Forward),
    VeskRecordRow<&shape::GetTolerance>(u"TVENewtonCollisionHull.|GetTolerance[0]", K::FieldRead),
    VeskRecordRow<&shape::SetTolerance>(u"TVENewtonCollisionHull.|SetTolerance[0]", K::FieldWrite),
    {u"TVENewtonCollisionTree.Create[0]", K::Constructor, &VeskNative<&shape::CreateTree>},
    VeskRecordRow<&shape::TreeBegin>(u"TVENewtonCollisionTree.BeginUpdate[0]", K::Forward),
    VeskRecordRow<&shape::TreeAdd>(u"TVENewtonCollisionTree.AddTriangle[0]", K::Forward),
    VeskRecordRow<&shape::TreeEnd>(u"TVENewtonCollisionTree.EndUpdate[0]", K::Forward),
    // TVENewtonBody
    {u"TVENewtonBody.Create[0]", K::Constructor, &VeskNative<&body::Create>},
    VeskRecordRow<&body::Nearest>(u"TVENewtonBody.NearestPoint[0]", K::Forward),
    VeskRecordRow<&body::Freeze>(u"TVENewtonBody.Freeze[0]", K::Forward),
    VeskRecordRow<&body::Unfreeze>(u"TVENewtonBody.Unfreeze[0]", K::Forward),
    VeskRecordRow<&body::MassGeneric>(u"TVENewtonBody.SetMassMatrixGeneric[0]", K::Forward),
    VeskRecordRow<&body::Mass>(u"TVENewtonBody.SetMassMatrix[0]", K::Forward),
    VeskRecordRow<&body::MassBox>(u"TVENewtonBody.SetMassMatrixBox[0]", K::Forward),
    VeskRecordRow<&body::MassSphere>(u"TVENewtonBody.SetMassMatrixSphere[0]", K::Forward),
    VeskRecordRow<&body::MassCylinder>(u"TVENewtonBody.SetMassMatrixCylinder[0]", K::Forward),
    VeskRecordRow<&body::Impulse>(u"TVENewtonBody.AddImpulse[0]", K::Forward),
    VeskRecordRow<&body::GetWorld>(u"TVENewtonBody.|GetWorld[0]", K::FieldRead),
    {u"TVENewtonBody.|GetCollision[0]", K::FieldRead, &VeskNative<&body::GetCollision>},
    VeskRecordRow<&body::GetBody>(u"TVENewtonBody.|GetBody[0]", K::FieldRead),
    VeskRecordRow<&body::GetUserData>(u"TVENewtonBody.|GetUserData[0]", K::FieldRead),
    VeskRecordRow<&body::GetLevelObject>(u"TVENewtonBody.|GetLevelObject[0]", K::FieldRead),
    VeskRecordRow<&body::GetMass>(u"TVENewtonBody.|GetMass[0]", K::FieldRead),
    VeskRecordRow<&body::GetUseGravity>(u"TVENewtonBody.|GetUseGravity[0]", K::FieldRead),
    VeskRecordRow<&body::GetExact>(u"TVENewtonBody.|GetExactCalculation[0]", K::FieldRead),
    VeskRecordRow<&body::SetBody>(u"TVENewtonBody.|SetBody[0]", K::FieldWrite),
    VeskRecordRow<&body::SetUserData>(u"TVENewtonBody.|SetUserData[0]", K::FieldWrite),
    VeskRecordRow<&body::SetLevelObject>(u"TVENewtonBody.|SetLevelObject[0]", K::FieldWrite),
    VeskRecordRow<&body::SetUseGravity>(u"TVENewtonBody.|SetUseGravity[0]", K::FieldWrite),
    VeskRecordRow<&body::SetCollision>(u"TVENewtonBody.|SetCollision[0]", K::Forward),
    VeskRecordRow<&body::SetExact>(u"TVENewtonBody.|SetExactCalculation[0]", K::Forward),
    VeskRecordRow<&body::SetMatrix>(u"TVENewtonBody.|SetCurrentMatrix[0]", K::Forward),
    VeskRecordRow<&body::SetMass>(u"TVENewtonBody.|SetMass[0]", K::Forward),
    VeskRecordRow<&body::SetInteria>(u"TVENewtonBody.|SetInteria[0]", K::Forward),
    VeskRecordRow<&body::GetMatrix>(u"TVENewtonBody.|GetCurrentMatrix[0]", K::RecordValue),
    VeskRecordRow<&body::GetInteria>(u"TVENewtonBody.|GetInteria[0]", K::RecordValue),
    VX_BODY_VECTOR(Position),
    VX_BODY_VECTOR(Force),
    VX_BODY_VECTOR(Omega),
    VX_BODY_VECTOR(Torque),
    VX_BODY_VECTOR(Velocity),
};

#undef VX_BODY_VECTOR

// Pairs each native descriptor with its script class name. The names match the descriptors' own
// names and the class names in kSource.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::NewtonWorld, u"TVENewtonWorld"},
    {&VeskApiClasses::NewtonCollision, u"TVENewtonCollision"},
    {&VeskApiClasses::NewtonCollisionBox, u"TVENewtonCollisionBox"},
    {&VeskApiClasses::NewtonCollisionCylinder, u"TVENewtonCollisionCylinder"},
    {&VeskApiClasses::NewtonCollisionSphere, u"TVENewtonCollisionSphere"},
    {&VeskApiClasses::NewtonCollisionStatic, u"TVENewtonCollisionStatic"},
    {&VeskApiClasses::NewtonCollisionHull, u"TVENewtonCollisionHull"},
    {&VeskApiClasses::NewtonCollisionTree, u"TVENewtonCollisionTree"},
    {&VeskApiClasses::NewtonBody, u"TVENewtonBody"},
};

}  // namespace

// Bundles the unit's module, its method and class rows and an empty fourth part. Both binders
// below read this single table.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return kSource; }
// Binds every row of kMethods to the run that access refers to.
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
// Binds every row of kClasses to the run that access refers to.
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Registers the unit's source together with both binders under the same module, so the script text
// and its native rows arrive together.
void RegisterScriptUnit() { VeskRegisterModuleUnits(kModule, GetScriptSource(), BindMethods, BindClasses); }

}  // namespace veskScriptApiPhysics

}  // namespace vesk
