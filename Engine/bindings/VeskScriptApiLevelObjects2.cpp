// "Vesk.System.Map.Objects", the world services' objects: trigger zones,
// sectors and portals with their path and visibility helpers, the sector
// octree, dynamic decals, particle and post-effect objects, physics objects.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/collision/VESectorOctree.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/engine/scene/VELParticle.h"
#include "Engine/engine/scene/VELPostEffects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/bindings/VeskLevelObjectRows.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiPhysics.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace veskScriptApiLevel {

namespace {

using namespace level_rows;
using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using M4 = TGLMatrixf4;
using Sector = TVEMapSector;
using Portal = TVEMapPortal;
using PathNode = TVESectorPathNode;
using Octree = TVESectorOctree;
using ONode = TVESectorOctreeNode;
using Visibility = TVEMapSectorVisibility;
using Decal = TVEDynamicDecal;
using DecalLib = TVEDynamicDecalLib;
namespace CL = VeskApiClasses;

// Builds a script-kept T from the given arguments and tags it with T's host class, so the script
// sees the object under T's class; path::Create, path::CreateTree and vis::Create use it as their
// constructors.
template <class T, class... A>
Obj Keep(A... a) {
  // The arguments are taken by value and passed on as lvalues to T's constructor inside TVeskKept,
  // so pointers such as a parent node or a sector are stored as given.
  auto o = std::make_shared<TVeskKept<T>>(a...);
  o->HostClass = &TQelHostType<T>::Class();
  return o;
}

// Octree nodes are the only sector nodes.
std::uint32_t NodeHandle(D& d, IVESectorNode* n) {
  return QelHostHandle(d, static_cast<ONode*>(n), CL::SectorOctreeNode);
}
// Adds to a list the script already holds instead of making a new one, so repeated visibility
// checks can gather into one list; each node goes in as an octree-node handle.
void AppendNodes(D& d, std::uint32_t list, const std::vector<IVESectorNode*>& nodes) {
  TQelScriptListBase* target = VeskObject<TQelScriptListBase>(d, list);
  for (IVESectorNode* n : nodes) target->Add(NodeHandle(d, n));
}
// A new TList of the nodes' handles for the script; nil for none.
std::uint32_t NodeList(D& d, const std::vector<IVESectorNode*>* nodes) {
  // A null vector pointer yields handle 0, which the script reads as nil. vis::Nodes relies on
  // this when a sector has no node vector.
  if (!nodes) return 0;
  auto list = std::make_shared<TQelScriptList>();
  for (IVESectorNode* n : *nodes) list->Add(NodeHandle(d, n));
  // The new list is handed to d, and the handle d returns is what the script gets. Each call
  // therefore makes a separate list object.
  return d.KeepHostObject(std::move(list));
}

namespace zone {
// Each zone test forwards to the zone's own member; the table registers these rows as VirtualCall.
bool PointIsIn(TVELZone& z, const V3& p) { return z.PointIsIn(p); }
bool RayCutsArea(TVELZone& z, const V3& origin, const V3& dir) { return z.RayCutsArea(origin, dir); }
bool LineCutsArea(TVELZone& z, const V3& a, const V3& b) { return z.LineCutsArea(a, b); }
bool SphereInArea(TVELZone& z, const V4& s) { return z.SphereInArea(s); }
bool AABBInArea(TVELZone& z, const V3& p, const V3& half) { return z.AABBInArea(p, half); }
}  // namespace zone

namespace sector {
void StartQuery(Sector& s, const V3& viewpoint, Visibility& v) { s.StartQuery(viewpoint, v); }
// The query record: viewpoint, matrix, top, left, right, bottom.
static_assert(sizeof(TVESectorQuery) == 92);
// Takes raw handles and a record reference rather than typed arguments. The query has to be copied
// out of the script's record before the sector and visibility object are resolved and the query
// runs.
void ExecuteQuery(D& d, std::uint32_t self, TQelRecordRef query, std::uint32_t visibility) {
  TVESectorQuery q;
  // Copies exactly sizeof(TVESectorQuery) bytes from offset 0 of the script record into the local
  // struct.
  query.Read(0, &q, sizeof(q));
  VeskObject<Sector>(d, self)->ExecuteQuery(q, *VeskObject<Visibility>(d, visibility));
}
bool PointInSector(Sector& s, const V3& p) { return s.PointInSector(p); }
void BuildOctree(Sector& s, TVELObject* root) { s.BuildOctree(root); }
void PathToSector(Sector& s, Sector* target, PathNode& node) { s.PathToSector(target, node); }
bool PointMightSeePoint(D& d, std::uint32_t self, TQelRecordRef a, TQelRecordRef b, std::uint32_t sectors) {
  VeskObject<Sector>(d, self);
  // Each point is read from offset 0 of its record, and the sector list is turned from a script
  // list into native sectors. The test itself is a static member of Sector.
  return Sector::PointMightSeePoint(a.Get<V3>(0), b.Get<V3>(0), FromList<Sector>(d, sectors));
}
// Class-level; the position is a copy.
void CheckVisibility(D& d, TQelRecordRef position, std::uint32_t frustum, std::uint32_t visibility,
                     std::uint32_t sectors) {
  const V3 p = position.Get<V3>(0);
  Sector::CheckVisibility(p, *VeskObject<TVEFrustum>(d, frustum), *VeskObject<Visibility>(d, visibility),
                          FromList<Sector>(d, sectors));
}
// Each read of Portals builds a fresh script list of portal handles under the MapPortal class, so
// scripts that change the list do not change the sector's own.
std::uint32_t Portals(D& d, std::uint32_t self) {
  return d.KeepHostObject(ListOf(d, VeskObject<Sector>(d, self)->Portals, CL::MapPortal));
}
// Returns the address of the sector's own Octree member, so the octree lives exactly as long as
// that sector.
Octree* GetOctree(Sector& s) { return &s.Octree; }
}  // namespace sector

namespace portal {
// Both inFront and rect are in/out parameters. Their current values are read before the call so
// that Portal2D sees them, and the results are written back after it.
void Portal2D(D& d, std::uint32_t self, TQelRecordRef matrix, TQelVar<bool> inFront, TQelRecordRef rect) {
  bool front = inFront.Get();
  TVEPortalRect r;
  rect.Read(0, &r, sizeof(r));
  VeskObject<Portal>(d, self)->Portal2D(matrix.Get<M4>(0), front, r);
  // Writing back after the call is what makes the flag changed by Portal2D visible to the script.
  inFront.Set(front);
  rect.Write(0, &r, sizeof(r));
}
bool PointInFront(Portal& p, const V3& point) { return p.PointInFront(point); }
}  // namespace portal

namespace path {
// A path node kept by the script. Parent, sector and portal are stored as the plain pointers
// given, which is why the getters below check them with Alive.
Obj Create(PathNode* parent, Sector* s, Portal* p) { return Keep<PathNode>(parent, s, p); }
// A node keeps plain pointers to its sector and portal, which may have been
// freed since: such a one reads nil, never a handle to freed memory (nor to
// another object made at its address).
template <class T>
T* Alive(T* o) {
  // IsAlive rules out a pointer to freed memory first. The dynamic_cast then returns o only when
  // the live object at that address is a T whose T part starts there. An object of another type
  // made at the same address therefore reads nil.
  if (!TVEComponentLibrary::IsAlive(o)) return nullptr;
  return dynamic_cast<T*>(static_cast<TVEComponentObject*>(o)) == o ? o : nullptr;
}
PathNode* GetParent(PathNode& n) { return n.Parent(); }
void SetParent(PathNode& n, PathNode* parent) { n.SetParent(parent); }
// Only reads are checked; the setters registered for Sector and Portal write the pointer fields
// directly.
Sector* GetSector(PathNode& n) { return Alive(n.Sector); }
Portal* GetPortal(PathNode& n) { return Alive(n.Portal); }
// Gathers every node in this path tree whose sector is the one given and appends their handles to
// the script's list. The third argument true is the form of lookup used where a null result is
// allowed (Add0 tests it).
void Collect(D& d, std::uint32_t self, std::uint32_t sector, std::uint32_t list) {
  std::vector<PathNode*> found;
  VeskObject<PathNode>(d, self)->CollectNodesWithSector(VeskObject<Sector>(d, sector, true), found);
  TQelScriptListBase* target = VeskObject<TQelScriptListBase>(d, list);
  for (PathNode* n : found) target->Add(QelHostHandle(d, n, CL::SectorPathNode));
}
bool SectorInTree(PathNode& n, Sector* s) { return n.SectorInTree(s); }
bool ReachesSector(PathNode& n, Sector* s) { return n.ReachesSector(s); }
// SubNodes holds owning pointers, so the list gets raw pointers from get(). The sub-nodes stay
// owned by their parent node, and the script receives handles, not ownership.
std::uint32_t SubNodes(D& d, std::uint32_t self) {
  std::vector<PathNode*> nodes;
  for (const auto& n : VeskObject<PathNode>(d, self)->SubNodes) nodes.push_back(n.get());
  return d.KeepHostObject(ListOf(d, nodes, CL::SectorPathNode));
}
// The tree is kept by the script, and RootNode below hands out the address of its RootNode member
// rather than a separate object.
Obj CreateTree(Sector* root) { return Keep<TVESectorPathTree>(root); }
PathNode* RootNode(TVESectorPathTree& t) { return &t.RootNode; }
}  // namespace path

namespace vis {
Obj Create() { return Keep<Visibility>(); }
void Clear(Visibility& v) { v.Clear(); }
// AddSector returns the node vector it keeps for that sector. Its address goes to NodeList, which
// copies the nodes into a new script list on each call.
std::uint32_t AddSector(D& d, std::uint32_t self, std::uint32_t sector) {
  return NodeList(d, &VeskObject<Visibility>(d, self)->AddSector(VeskObject<Sector>(d, sector, true)));
}
std::int32_t IndexOf(Visibility& v, Sector* s) { return v.IndexOf(s); }
void AssignVisibility(Visibility& v, bool value) { v.AssignVisibility(value); }
bool Overlapping(Visibility& v, Visibility& other) { return v.VisibleNodesOverlappingWithState(other); }
std::int32_t Count(Visibility& v) { return v.Count(); }
Sector* Sectors(Visibility& v, std::int32_t i) { return v.Sectors(i); }
// The node list of the index-th sector; nil outside the range.
std::uint32_t Nodes(D& d, std::uint32_t self, std::int32_t i) {
  Visibility& v = *VeskObject<Visibility>(d, self);
  const Sector* s = v.Sectors(i);
  return s ? NodeList(d, v.Nodes(s)) : 0;
}
}  // namespace vis

namespace onode {
bool IsParentOfNode(ONode& n, ONode* other) { return n.IsParentOfNode(other); }
bool PointInNode(ONode& n, const V3& p) { return n.PointInNode(p); }
void CalculateBounds(ONode& n) { n.CalculateBounds(); }
void SetVBOsEnabled(ONode& n, bool v) { n.SetVBOsEnabled(v); }
bool IsVisibleFromFrustum(ONode& n, TVEFrustum& f) { return n.IsVisibleFromFrustum(f); }
// The nodes found are added to the script's list.
bool CheckVisibility(D& d, std::uint32_t self, std::uint32_t frustum, std::uint32_t list) {
  std::vector<IVESectorNode*> found;
  const bool r = VeskObject<ONode>(d, self)->CheckVisibility(*VeskObject<TVEFrustum>(d, frustum), found);
  AppendNodes(d, list, found);
  return r;
}
bool HasChildren(ONode& n) { return n.HasChildren(); }
}  // namespace onode

namespace octree {
void Clear(Octree& o) { o.Clear(); }
// The level limits and vertex count are passed straight to BuildOctree. The sector's
// OctreeMinLevel, OctreeMaxLevel and OctreeVertice fields, exposed below, are separate settings.
void Build(Octree& o, TVELObject* root, std::int32_t minLevel, std::int32_t maxLevel, std::int32_t maxVertice) {
  o.BuildOctree(root, minLevel, maxLevel, maxVertice);
}
void BuildVBOs(Octree& o) { o.BuildVBOs(); }
// Like the node check, but the octree's result is discarded. Only the appended nodes reach the
// script.
void CheckVisibilty(D& d, std::uint32_t self, std::uint32_t frustum, std::uint32_t list) {
  std::vector<IVESectorNode*> found;
  VeskObject<Octree>(d, self)->CheckVisibilty(*VeskObject<TVEFrustum>(d, frustum), found);
  AppendNodes(d, list, found);
}
// The objects keep a pointer to the sector list: the level's own, never a
// list that goes with the call (nil: none).
void MarkObjectsAsManaged(Octree& o, TVELevel* level) { o.MarkObjectsAsManaged(level ? &level->Sectors : nullptr); }
void SetVBOsVisible(Octree& o, bool v) { o.SetVBOsVisible(v); }
void SetMaterial(Octree& o, TVELObject* object, TVEMaterial* m) { o.SetMaterial(object, m); }
ONode* RootNode(Octree& o) { return o.RootNode(); }
}  // namespace octree

namespace decal {
// A decal frees its object (OwnsObject), so only an object the script keeps
// goes to it: one of another owner (a parent that frees its children, the
// level, another decal) would be freed twice (EInvalidPointer). Nil is none.
std::unique_ptr<TVELObject> TakeObject(D& d, std::uint32_t object) {
  return object ? VeskTakeOwned<TVELObject>(d, object) : nullptr;
}
// The object is taken from the script before the decal exists. release() then passes it to the
// decal's constructor, and from then on the decal frees it.
std::uint32_t Create(D& d, std::uint32_t object, double time) {
  std::unique_ptr<TVELObject> o = TakeObject(d, object);
  auto holder = std::make_shared<TVeskOwned<Decal>>();
  holder->HostClass = &CL::DynamicDecal;
  // The holder owns the decal through Owned, and d keeps the holder. The script's handle thus
  // controls the decal's lifetime until a library takes it.
  holder->Owned = std::make_unique<Decal>(o.release(), time);
  return d.KeepHostObject(std::move(holder));
}
void Process(Decal& c, TVEPerfTimer& timer) { c.Process(timer); }
// An object the decal does not own may have been freed since: nil then.
TVELObject* GetDecalObj(Decal& c) { return TVEComponentLibrary::IsAlive(c.DecalObj) ? c.DecalObj : nullptr; }
// An owning decal frees the object it lets go for another: no one else can.
void SetDecalObj(D& d, std::uint32_t self, std::uint32_t object) {
  // An object lookup that may be nil. Handing nil to an owning decal frees its current object and
  // leaves DecalObj null.
  Decal& c = *VeskObject<Decal>(d, self);
  TVELObject* o = VeskObject<TVELObject>(d, object, true);
  // Setting the decal's current object again must change nothing. Without this return, an owning
  // decal would take the object and then free it as the "previous" one while still pointing at it.
  if (o == c.DecalObj) return;
  // A decal that does not own its object just stores the pointer; the script or another owner
  // keeps it.
  if (!c.OwnsObject) {
    c.DecalObj = o;
    return;
  }
  // The new object is taken first. If the take throws, the decal still holds and owns its previous
  // object unchanged.
  std::unique_ptr<TVELObject> taken = TakeObject(d, object);
  // Wrapping the old object in a unique_ptr frees it when the function returns, which is after
  // DecalObj already points at the new one.
  const std::unique_ptr<TVELObject> previous(c.DecalObj);
  c.DecalObj = taken.release();
}
// Letting go is always allowed; a decal that holds an object it does not own
// cannot take it over: its owner frees it too.
void SetOwnsObject(Decal& c, bool v) { VeskSetOwnsFlag(c.OwnsObject, v, c.DecalObj != nullptr, "decal", "object"); }

// The library is built around the engine data pointer and returned as an Obj holder tagged
// DynamicDecalLib. Unlike decal::Create, this path does not call KeepHostObject here.
Obj CreateLib(TVEEngineData* e) {
  auto holder = std::make_shared<TVeskOwned<DecalLib>>();
  holder->HostClass = &CL::DynamicDecalLib;
  holder->Owned = std::make_unique<DecalLib>(e);
  return holder;
}
void Clear(DecalLib& l) { l.Clear(); }
// The library frees its decals: a script's decal goes to it; one another
// library holds raises EInvalidPointer.
Decal* Add0(D& d, std::uint32_t self, std::uint32_t decal) {
  DecalLib& l = *VeskObject<DecalLib>(d, self);
  Decal* c = VeskObject<Decal>(d, decal, true);
  // A nil decal, or one this library already holds, reads nil without taking anything. Adding the
  // same decal twice would otherwise leave it freed twice by the library.
  if (!c || l.IndexOf(c) >= 0) return nullptr;
  // Ownership leaves the script here, and the library's Add returns the decal pointer that becomes
  // the script's new handle.
  return l.Add(VeskTakeOwned<Decal>(d, decal).release());
}
std::uint32_t Add0Native(D& d, std::uint32_t self, std::uint32_t decal) {
  return QelHostHandle(d, Add0(d, self, decal), CL::DynamicDecal);
}
// The object is taken from the script (nil allowed), and the library builds and owns a decal
// around it with the given time.
std::uint32_t Add1(D& d, std::uint32_t self, std::uint32_t object, double time) {
  DecalLib& l = *VeskObject<DecalLib>(d, self);
  std::unique_ptr<TVELObject> o = TakeObject(d, object);
  return QelHostHandle(d, l.Add(o.release(), time), CL::DynamicDecal);
}
Decal* AddPlane0(DecalLib& l, const V3& p, const V3& n, const V2& size, TVEMaterial* m, double time) {
  return l.AddPlane(p, n, size, m, time);
}
// The [1] overload of AddPlane. It differs from [0] only by the rotation passed to the library.
Decal* AddPlane1(DecalLib& l, const V3& p, const V3& n, const V2& size, float rotation, TVEMaterial* m,
                 double time) {
  return l.AddPlane(p, n, size, rotation, m, time);
}
Decal* AddVolume(DecalLib& l, const V3& centre, float size, TVEMaterial* m, double time, TVECollisionTree* tree) {
  return l.AddVolume(centre, size, m, time, tree);
}
void Delete(DecalLib& l, std::int32_t i) { l.Delete(i); }
std::int32_t IndexOf(DecalLib& l, Decal* c) { return l.IndexOf(c); }
void LibProcess(DecalLib& l, TVEPerfTimer& timer) { l.Process(timer); }
Decal* Items(DecalLib& l, std::int32_t i) { return l.Items(i); }
std::int32_t Count(DecalLib& l) { return l.Count(); }
}  // namespace decal

namespace effects {
// Hands out the particle object's own Effect member under the ParticleEffect class. It stays the
// particle's, and the script gets only a handle.
std::uint32_t ParticleEffect(D& d, std::uint32_t self) {
  return QelHostHandle(d, VeskObject<TVELParticle>(d, self)->Effect, CL::ParticleEffect);
}
std::uint32_t PostEffect(D& d, std::uint32_t self) {
  // Effect() is cast to TVEPostSceneEffect so that the handle carries the PostSceneEffect class.
  return QelHostHandle(d, static_cast<TVEPostSceneEffect*>(VeskObject<TVELPostEffectElement>(d, self)->Effect()),
                       CL::PostSceneEffect);
}
}  // namespace effects

namespace physics {
// The body base has no body kind of its own: one that builds none.
class TBodyBase final : public TVELPhysicBodyBase {
 public:
  using TVELPhysicBodyBase::TVELPhysicBodyBase;
  // Overriding BuildBody with an empty body makes the base class constructible, and the table
  // registers it as TVELPhysicBodyBase.Create.
  void BuildBody() override {}
};
TVENewtonBody* Body(TVELPhysicBodyBase& o) { return o.Body(); }
// Bodies scripts make stay the script's, so the object takes none of them:
// nil frees its body, its own body stays, another raises EInvalidPointer.
void SetBody(TVELPhysicBodyBase& o, TVENewtonBody* body) {
  if (body == o.Body()) return;
  // Any non-null body other than the current one is refused before anything changes, so the
  // object's current body is kept.
  if (body) throw EQelHostError(QelHostClasses::InvalidPointer, "The body belongs to another owner");
  o.SetBody(nullptr);
}
void PublishMass(TVELPhysicObject& o) { o.PublishMass(); }
// Getters read fields directly. The matching setters go through the object's Set methods, so
// changes to exactness, mass and inertia pass through the object's own logic.
bool GetExact(TVELPhysicObject& o) { return o.ExactCalculation; }
void SetExact(TVELPhysicObject& o, bool v) { o.SetExactCalculation(v); }
float GetMass(TVELPhysicObject& o) { return o.Mass; }
void SetMass(TVELPhysicObject& o, float v) { o.SetMass(v); }
// Returned by value; the table registers this getter as RecordValue.
V3 GetInteria(TVELPhysicObject& o) { return o.Interia; }
void SetInteria(TVELPhysicObject& o, const V3& v) { o.SetInteria(v); }
void BuildHull(TVELPhysicConvexHull& o) { o.BuildHull(); }
void BuildTree(TVELPhysicStaticObject& o) { o.BuildTree(); }
}  // namespace physics

// Maps each script name "Class.Member[n]" to its wrapper. [n] tells overloads apart (Add[0],
// Add[1]), and a leading "|" marks property accessors. Rows built with VeskNative get the D and
// raw handles, while Row<> wrappers get typed arguments. VESK_GL_ROW wraps the rows that touch
// VBOs.
constexpr TQelMethodRow kMethods[] = {
    // TVELZone
    Row<&zone::PointIsIn>(u"TVELZone.PointIsIn[0]", K::VirtualCall),
    Row<&zone::RayCutsArea>(u"TVELZone.RayCutsArea[0]", K::VirtualCall),
    Row<&zone::LineCutsArea>(u"TVELZone.LineCutsArea[0]", K::VirtualCall),
    Row<&zone::SphereInArea>(u"TVELZone.SphereInArea[0]", K::VirtualCall),
    Row<&zone::AABBInArea>(u"TVELZone.AABBInArea[0]", K::VirtualCall),
    // TVELSphereZone
    Create<TVELSphereZone>(u"TVELSphereZone.Create[0]"),
    VeskFieldRead<&TVELSphereZone::Position>(u"TVELSphereZone.|GetPosition[0]"),
    VeskFieldWrite<&TVELSphereZone::Position>(u"TVELSphereZone.|SetPosition[0]"),
    VeskFieldRead<&TVELSphereZone::Radius>(u"TVELSphereZone.|GetRadius[0]"),
    VeskFieldWrite<&TVELSphereZone::Radius>(u"TVELSphereZone.|SetRadius[0]"),
    // TVELCubeZone
    Create<TVELCubeZone>(u"TVELCubeZone.Create[0]"),
    VeskFieldRead<&TVELCubeZone::Position>(u"TVELCubeZone.|GetPosition[0]"),
    VeskFieldWrite<&TVELCubeZone::Position>(u"TVELCubeZone.|SetPosition[0]"),
    VeskFieldRead<&TVELCubeZone::Size>(u"TVELCubeZone.|GetSize[0]"),
    VeskFieldWrite<&TVELCubeZone::Size>(u"TVELCubeZone.|SetSize[0]"),
    VeskFieldRead<&TVELCubeZone::Rotation>(u"TVELCubeZone.|GetRotation[0]"),
    VeskFieldWrite<&TVELCubeZone::Rotation>(u"TVELCubeZone.|SetRotation[0]"),
    // TVEMapSector
    Create<Sector>(u"TVEMapSector.Create[0]"),
    Row<&sector::StartQuery>(u"TVEMapSector.StartQuery[0]", K::Forward),
    {u"TVEMapSector.ExecuteQuery[0]", K::Forward, &VeskNative<&sector::ExecuteQuery>},
    Row<&sector::PointInSector>(u"TVEMapSector.PointInSector[0]", K::Forward),
    Row<&sector::BuildOctree>(u"TVEMapSector.BuildOctree[0]", K::Forward),
    Row<&sector::PathToSector>(u"TVEMapSector.PathToSector[0]", K::Forward),
    {u"TVEMapSector.PointMightSeePoint[0]", K::Forward, &VeskNative<&sector::PointMightSeePoint>},
    {u"TVEMapSector.CheckVisibility[0]", K::ClassLevel, &VeskNative<&sector::CheckVisibility>},
    {u"TVEMapSector.|GetPortals[0]", K::FieldRead, &VeskNative<&sector::Portals>},
    Row<&sector::GetOctree>(u"TVEMapSector.|GetOctree[0]", K::FieldRead),
    VeskFieldRead<&Sector::OctreeMinLevel>(u"TVEMapSector.|GetOctreeMinLevel[0]"),
    VeskFieldWrite<&Sector::OctreeMinLevel>(u"TVEMapSector.|SetOctreeMinLevel[0]"),
    VeskFieldRead<&Sector::OctreeMaxLevel>(u"TVEMapSector.|GetOctreeMaxLevel[0]"),
    VeskFieldWrite<&Sector::OctreeMaxLevel>(u"TVEMapSector.|SetOctreeMaxLevel[0]"),
    VeskFieldRead<&Sector::OctreeVertice>(u"TVEMapSector.|GetOctreeVertice[0]"),
    VeskFieldWrite<&Sector::OctreeVertice>(u"TVEMapSector.|SetOctreeVertice[0]"),
    // TVEMapPortal
    Create<Portal>(u"TVEMapPortal.Create[0]"),
    {u"TVEMapPortal.Portal2D[0]", K::Forward, &VeskNative<&portal::Portal2D>},
    Row<&portal::PointInFront>(u"TVEMapPortal.PointInFront[0]", K::Forward),
    VeskFieldRead<&Portal::Enabled>(u"TVEMapPortal.|GetEnabled[0]"),
    VeskFieldWrite<&Portal::Enabled>(u"TVEMapPortal.|SetEnabled[0]"),
    VeskFieldRead<&Portal::FrontSector>(u"TVEMapPortal.|GetFrontSector[0]"),
    VeskFieldWrite<&Portal::FrontSector>(u"TVEMapPortal.|SetFrontSector[0]"),
    VeskFieldRead<&Portal::BackSector>(u"TVEMapPortal.|GetBackSector[0]"),
    VeskFieldWrite<&Portal::BackSector>(u"TVEMapPortal.|SetBackSector[0]"),
    VeskFieldRead<&Portal::FrontEnabled>(u"TVEMapPortal.|GetFrontEnabled[0]"),
    VeskFieldWrite<&Portal::FrontEnabled>(u"TVEMapPortal.|SetFrontEnabled[0]"),
    VeskFieldRead<&Portal::BackEnabled>(u"TVEMapPortal.|GetBackEnabled[0]"),
    VeskFieldWrite<&Portal::BackEnabled>(u"TVEMapPortal.|SetBackEnabled[0]"),
    // TVESectorPathNode
    Row<&path::Create>(u"TVESectorPathNode.Create[0]", K::Constructor),
    {u"TVESectorPathNode.CollectNodesWithSector[0]", K::Forward, &VeskNative<&path::Collect>},
    Row<&path::SectorInTree>(u"TVESectorPathNode.SectorInTree[0]", K::Forward),
    Row<&path::ReachesSector>(u"TVESectorPathNode.ReachesSector[0]", K::Forward),
    Row<&path::GetParent>(u"TVESectorPathNode.|GetParent[0]", K::FieldRead),
    Row<&path::SetParent>(u"TVESectorPathNode.|SetParent[0]", K::FieldWrite),
    Row<&path::GetSector>(u"TVESectorPathNode.|GetSector[0]", K::FieldRead),
    VeskFieldWrite<&PathNode::Sector>(u"TVESectorPathNode.|SetSector[0]"),
    Row<&path::GetPortal>(u"TVESectorPathNode.|GetPortal[0]", K::FieldRead),
    VeskFieldWrite<&PathNode::Portal>(u"TVESectorPathNode.|SetPortal[0]"),
    {u"TVESectorPathNode.|GetSubNodes[0]", K::FieldRead, &VeskNative<&path::SubNodes>},
    // TVESectorPathTree
    Row<&path::CreateTree>(u"TVESectorPathTree.Create[0]", K::Constructor),
    Row<&path::RootNode>(u"TVESectorPathTree.|GetRootNode[0]", K::FieldRead),
    // TVEMapSectorVisibility
    Row<&vis::Create>(u"TVEMapSectorVisibility.Create[0]", K::Constructor),
    Row<&vis::Clear>(u"TVEMapSectorVisibility.Clear[0]", K::Forward),
    {u"TVEMapSectorVisibility.AddSector[0]", K::Forward, &VeskNative<&vis::AddSector>},
    Row<&vis::IndexOf>(u"TVEMapSectorVisibility.IndexOf[0]", K::Forward),
    Row<&vis::AssignVisibility>(u"TVEMapSectorVisibility.AssignVisibility[0]", K::Forward),
    Row<&vis::Overlapping>(u"TVEMapSectorVisibility.VisibleNodesOverlappingWithState[0]", K::Forward),
    Row<&vis::Count>(u"TVEMapSectorVisibility.|GetCount[0]", K::Forward),
    Row<&vis::Sectors>(u"TVEMapSectorVisibility.|GetSectors[0]", K::Forward),
    {u"TVEMapSectorVisibility.|GetNodes[0]", K::Forward, &VeskNative<&vis::Nodes>},
    // TVESectorOctreeNode
    Row<&onode::IsParentOfNode>(u"TVESectorOctreeNode.IsParentOfNode[0]", K::Forward),
    Row<&onode::PointInNode>(u"TVESectorOctreeNode.PointInNode[0]", K::Forward),
    Row<&onode::CalculateBounds>(u"TVESectorOctreeNode.CalculateBounds[0]", K::Forward),
    VESK_GL_ROW(Row<&onode::SetVBOsEnabled>(u"TVESectorOctreeNode.SetVBOsEnabled[0]", K::Forward)),
    Row<&onode::IsVisibleFromFrustum>(u"TVESectorOctreeNode.IsVisibleFromFrustum[0]", K::Forward),
    {u"TVESectorOctreeNode.CheckVisibility[0]", K::Forward, &VeskNative<&onode::CheckVisibility>},
    Row<&onode::HasChildren>(u"TVESectorOctreeNode.|GetHasChildren[0]", K::Forward),
    VeskFieldRead<&ONode::Parent>(u"TVESectorOctreeNode.|GetParent[0]"),
    VeskFieldWrite<&ONode::Parent>(u"TVESectorOctreeNode.|SetParent[0]"),
    VeskFieldRead<&ONode::Position>(u"TVESectorOctreeNode.|GetPosition[0]"),
    VeskFieldWrite<&ONode::Position>(u"TVESectorOctreeNode.|SetPosition[0]"),
    VeskFieldRead<&ONode::HalfSize>(u"TVESectorOctreeNode.|GetHalfSize[0]"),
    VeskFieldWrite<&ONode::HalfSize>(u"TVESectorOctreeNode.|SetHalfSize[0]"),
    // TVESectorOctree
    Row<&octree::Clear>(u"TVESectorOctree.Clear[0]", K::Forward),
    Row<&octree::Build>(u"TVESectorOctree.BuildOctree[0]", K::Forward),
    VESK_GL_ROW(Row<&octree::BuildVBOs>(u"TVESectorOctree.BuildVBOs[0]", K::Forward)),
    {u"TVESectorOctree.CheckVisibilty[0]", K::Forward, &VeskNative<&octree::CheckVisibilty>},
    Row<&octree::MarkObjectsAsManaged>(u"TVESectorOctree.MarkObjectsAsManaged[0]", K::Forward),
    Row<&octree::SetVBOsVisible>(u"TVESectorOctree.SetVBOsVisible[0]", K::Forward),
    Row<&octree::SetMaterial>(u"TVESectorOctree.SetMaterial[0]", K::Forward),
    Row<&octree::RootNode>(u"TVESectorOctree.|GetRootNode[0]", K::FieldRead),
    // TVEDynamicDecal
    {u"TVEDynamicDecal.Create[0]", K::Constructor, &VeskNative<&decal::Create>},
    Row<&decal::Process>(u"TVEDynamicDecal.Process[0]", K::Forward),
    VeskFieldRead<&Decal::TimedDecal>(u"TVEDynamicDecal.|GetTimedDecal[0]"),
    VeskFieldWrite<&Decal::TimedDecal>(u"TVEDynamicDecal.|SetTimedDecal[0]"),
    Row<&decal::GetDecalObj>(u"TVEDynamicDecal.|GetDecalObj[0]", K::FieldRead),
    {u"TVEDynamicDecal.|SetDecalObj[0]", K::FieldWrite, &VeskNative<&decal::SetDecalObj>},
    VeskFieldRead<&Decal::OwnsObject>(u"TVEDynamicDecal.|GetOwnsObject[0]"),
    Row<&decal::SetOwnsObject>(u"TVEDynamicDecal.|SetOwnsObject[0]", K::FieldWrite),
    VeskFieldRead<&Decal::RemainTime>(u"TVEDynamicDecal.|GetRemainTime[0]"),
    VeskFieldWrite<&Decal::RemainTime>(u"TVEDynamicDecal.|SetRemainTime[0]"),
    // TVEDynamicDecalLib
    Row<&decal::CreateLib>(u"TVEDynamicDecalLib.Create[0]", K::Constructor),
    Row<&decal::Clear>(u"TVEDynamicDecalLib.Clear[0]", K::Forward),
    {u"TVEDynamicDecalLib.Add[0]", K::Forward, &VeskNative<&decal::Add0Native>},
    {u"TVEDynamicDecalLib.Add[1]", K::Forward, &VeskNative<&decal::Add1>},
    Row<&decal::AddPlane0>(u"TVEDynamicDecalLib.AddPlane[0]", K::Forward),
    Row<&decal::AddPlane1>(u"TVEDynamicDecalLib.AddPlane[1]", K::Forward),
    Row<&decal::AddVolume>(u"TVEDynamicDecalLib.AddVolume[0]", K::Forward),
    Row<&decal::Delete>(u"TVEDynamicDecalLib.Delete[0]", K::Forward),
    Row<&decal::IndexOf>(u"TVEDynamicDecalLib.IndexOf[0]", K::Forward),
    Row<&decal::LibProcess>(u"TVEDynamicDecalLib.Process[0]", K::Forward),
    VeskFieldRead<&DecalLib::MaxElements>(u"TVEDynamicDecalLib.|GetMaxElements[0]"),
    VeskFieldWrite<&DecalLib::MaxElements>(u"TVEDynamicDecalLib.|SetMaxElements[0]"),
    Row<&decal::Items>(u"TVEDynamicDecalLib.|GetItems[0]", K::Forward),
    Row<&decal::Count>(u"TVEDynamicDecalLib.|GetCount[0]", K::Forward),
    // particles and post effects
    Create<TVELParticle>(u"TVELParticle.Create[0]"),
    {u"TVELParticle.|GetEffect[0]", K::FieldRead, &VeskNative<&effects::ParticleEffect>},
    {u"TVELPostEffectElement.|GetEffect[0]", K::FieldRead, &VeskNative<&effects::PostEffect>},
    Create<TVELPostEffectLightGlow>(u"TVELPostEffectLightGlow.Create[0]"),
    Create<TVELPostEffectLensflare>(u"TVELPostEffectLensflare.Create[0]"),
    // physics objects
    Create<physics::TBodyBase>(u"TVELPhysicBodyBase.Create[0]"),
    Row<&physics::Body>(u"TVELPhysicBodyBase.|GetBody[0]", K::FieldRead),
    Row<&physics::SetBody>(u"TVELPhysicBodyBase.|SetBody[0]", K::Forward),
    Create<TVELPhysicObject>(u"TVELPhysicObject.Create[0]"),
    Row<&physics::PublishMass>(u"TVELPhysicObject.PublishMass[0]", K::VirtualCall),
    Row<&physics::GetExact>(u"TVELPhysicObject.|GetExactCalculation[0]", K::FieldRead),
    Row<&physics::SetExact>(u"TVELPhysicObject.|SetExactCalculation[0]", K::Forward),
    Row<&physics::GetMass>(u"TVELPhysicObject.|GetMass[0]", K::FieldRead),
    Row<&physics::SetMass>(u"TVELPhysicObject.|SetMass[0]", K::Forward),
    Row<&physics::GetInteria>(u"TVELPhysicObject.|GetInteria[0]", K::RecordValue),
    Row<&physics::SetInteria>(u"TVELPhysicObject.|SetInteria[0]", K::Forward),
    Create<TVELPhysicBox>(u"TVELPhysicBox.Create[0]"),
    Create<TVELPhysicCylinder>(u"TVELPhysicCylinder.Create[0]"),
    Create<TVELPhysicSphere>(u"TVELPhysicSphere.Create[0]"),
    Create<TVELPhysicConvexHull>(u"TVELPhysicConvexHull.Create[0]"),
    Row<&physics::BuildHull>(u"TVELPhysicConvexHull.BuildHull[0]", K::Forward),
    Create<TVELPhysicStaticObject>(u"TVELPhysicStaticObject.Create[0]"),
    Row<&physics::BuildTree>(u"TVELPhysicStaticObject.BuildTree[0]", K::Forward),
};

}  // namespace

// Publishes this module's method table under kObjectsModule. Both trailing lists are empty.
const TQelModuleTable WorldObjectsTable{kObjectsModule, kMethods, {}, {}};

}  // namespace veskScriptApiLevel

}  // namespace vesk
