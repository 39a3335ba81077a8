// The level's source module: registration of the three level modules' units
// and "Vesk.System.Map" (the level, its settings and the map renderer).
#include "Engine/bindings/VeskScriptApiLevel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskLevelSources.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/bindings/VeskScriptXML.h"
#include "Engine/engine/VEDecals.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Map". The engine's component objects derive from the
// component object class, as the engine hands them to scripts elsewhere.
const TQelNativeClass LevelSettings{"TVELevelSettings", &H::Object};
// Level and MapRender name the component object class as their parent class, while LevelSettings
// names the plain host object class.
const TQelNativeClass Level{"TVELevel", &TVEScript::ComponentObjectClass()};
const TQelNativeClass MapRender{"TVEMapRender", &TVEScript::ComponentObjectClass()};
}  // namespace VeskApiClasses

namespace veskScriptApiLevel {

// Finds the host class by an exact strcmp of the object's ClassName against each listed class's
// Name, returning the first match. A kind derived from a listed class but not listed itself does
// not match its nearest listed ancestor; it falls to C::LevelObject like any unknown name.
const TQelNativeClass& LevelObjectClass(const TVELObject* object) {
  namespace C = VeskApiClasses;
  // Built once, on the first call, as a function-local static; adding a kind the module should
  // present means adding its class here.
  static const TQelNativeClass* const kClasses[] = {
      &C::LevelCSGBoolean, &C::LCamera,           &C::LLight,          &C::LSpotLight,
      &C::LPointLight,     &C::LIndirectLightLayer, &C::LSkipObject,   &C::LNullObject,
      &C::LParticle,       &C::LPhysicBodyBase,   &C::LPhysicObject,   &C::LPhysicBox,
      &C::LPhysicCylinder, &C::LPhysicSphere,     &C::LPhysicConvexHull, &C::LPhysicStaticObject,
      &C::LPostEffectElement, &C::LPostEffectLightGlow, &C::LPostEffectLensflare, &C::LSound,
      &C::LTrigger,        &C::LevelZone,         &C::LSphereZone,     &C::LCubeZone,
      &C::LObjectAnimation, &C::LObjectAnimationSequence, &C::LNavMesh};
  // A null object skips the search and yields the base class; LevelObjectHandle separately turns
  // null into handle 0.
  if (object) {
    const char* name = object->ClassName();
    // Kinds the module does not name present as the object base.
    for (const TQelNativeClass* c : kClasses)
      if (std::strcmp(c->Name, name) == 0) return *c;
  }
  // Fallback for a null object or for a class name that matches none of the 27 entries.
  return C::LevelObject;
}

std::uint32_t LevelObjectHandle(TQelExecutionData& d, const TVELObject* object) {
  // A null object yields 0, which scripts read as nil. Otherwise the handle is typed by
  // LevelObjectClass, so the script sees the object's own kind. The const_cast is needed because
  // QelHostHandle takes a non-const pointer.
  return object ? QelHostHandle(d, const_cast<TVELObject*>(object), LevelObjectClass(object)) : 0;
}


namespace {

using D = TQelExecutionData;
using K = TQelRowKind;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;

template <auto F>
constexpr TQelMethodRow Row(std::u16string_view key, TQelRowKind kind) {
  // Short alias so the table rows below read Row<&f>(key, kind), as the render rows do.
  return render_row::Row<F>(key, kind);
}

// The level's sector and portal lists cross as handles of their own host
// classes (no script class), so a list read from a level can be handed to a
// map renderer and read back.
const TQelNativeClass SectorListClass{"TVEMapSectorList", &QelHostClasses::Object};
// Shared with the sector list class by the level's getters and the renderer's setters. This is
// what makes a list read from TVELevel.Portals accepted by TVEMapRender.PortalList.
const TQelNativeClass PortalListClass{"TVEMapPortalList", &QelHostClasses::Object};

template <class L>
std::uint32_t ListHandle(D& d, const L* list, const TQelNativeClass& c) {
  // A null list becomes handle 0. Otherwise the handle is tagged with class c, which ListOf later
  // checks against.
  return list ? d.HandleOfHostObject(const_cast<L*>(list), &c) : 0;
}
template <class L>
const L* ListOf(D& d, std::uint32_t handle, const TQelNativeClass& c) {
  // Handle 0 (nil) gives nullptr, so assigning nil to a renderer's list property clears it. A
  // non-zero handle is resolved through VeskReceiver against class c.
  return handle ? static_cast<const L*>(VeskReceiver(d, handle, c).Object) : nullptr;
}

// A TVERenderPass the script holds; the Render module keeps script-made
// passes as TVeskOwned<TVERenderPass>.
TVERenderPass& PassOf(D& d, std::uint32_t handle) {
  // A pass the Render module keeps for a script arrives with Kept set, and the pass sits inside
  // the kept wrapper. Any other handle resolves straight to r.Object. Both paths return the same
  // TVERenderPass reference, so callers need not know who owns it.
  const TQelReceiver r = VeskReceiver(d, handle, VeskRenderClasses::RenderPass);
  if (r.Kept) return *static_cast<TVERenderPass*>(static_cast<TVeskKeptBase*>(r.Kept.get())->Value());
  return *static_cast<TVERenderPass*>(r.Object);
}

// TVEMapRender ----------------------------------------------------------------------------

namespace render {
using R = TVEMapRender;
// Resolves the script's pass handle through PassOf, so kept and host-held passes both work.
void SetupPass(D& d, std::uint32_t self, std::uint32_t pass) { VeskObject<R>(d, self)->SetupPass(PassOf(d, pass)); }
// Overload [1] of Render, taking a pass. Render0 is overload [0] and takes none.
void Render1(D& d, std::uint32_t self, std::uint32_t pass) { VeskObject<R>(d, self)->Render(PassOf(d, pass)); }
void Render0(R& r) { r.Render(); }
void Prepare(R& r) { r.Prepare(); }
void Clear(R& r) { r.Clear(); }
// Only reads the node, so, unlike SaveToNode, it leaves the document unmarked.
void LoadFromNode(R& r, TVEXMLElem& e) { r.LoadFromNode(e.Node); }
void SaveToNode(R& r, TVEXMLElem& e) {
  r.SaveToNode(e.Node);
  // Marks the element's document changed after the node is written.
  e.Doc.Changed();
}
// The renderer takes the pass over: the script's handle turns host-owned.
void AddRenderPass(D& d, std::uint32_t self, std::uint32_t pass) {
  // Resolving the pass first means a bad handle throws before anything is moved.
  R& r = *VeskObject<R>(d, self);
  TVERenderPass& p = PassOf(d, pass);
  const std::shared_ptr<TQelHostObject> held = d.HostObject(pass);
  // The cast succeeds only for a handle whose kept object is a TVeskOwned<TVERenderPass>. A
  // host-held pass has no kept object, so kept stays null and the call throws.
  auto* kept = held ? dynamic_cast<TVeskOwned<TVERenderPass>*>(static_cast<TVeskKeptBase*>(held.get())) : nullptr;
  // Also rejects a pass this wrapper no longer owns. Example: calling AddRenderPass twice with the
  // same handle; the first call moved Owned out, so Owned.get() is null, it differs from &p, and
  // the second call throws.
  if (!kept || kept->Owned.get() != &p)
    throw EQelHostError(QelHostClasses::InvalidPointer, "The object belongs to another owner");
  // The pointer is moved out before DisownHostObject, so that call still receives the pass's
  // address through owned.get(). The handle then no longer owns anything when the renderer takes
  // the pass.
  std::unique_ptr<TVERenderPass> owned = std::move(kept->Owned);
  d.DisownHostObject(pass, owned.get(), kept->HostClass);
  r.AddRenderPass(std::move(owned));
}
std::uint32_t GetSectorList(D& d, std::uint32_t self) {
  return ListHandle(d, VeskObject<R>(d, self)->SectorList, SectorListClass);
}
void SetSectorList(D& d, std::uint32_t self, std::uint32_t list) {
  // Writes the renderer's raw pointer to a list it does not own; passing nil stores nullptr.
  VeskObject<R>(d, self)->SectorList = ListOf<TVEMapSectorList>(d, list, SectorListClass);
}
std::uint32_t GetPortalList(D& d, std::uint32_t self) {
  return ListHandle(d, VeskObject<R>(d, self)->PortalList, PortalListClass);
}
void SetPortalList(D& d, std::uint32_t self, std::uint32_t list) {
  VeskObject<R>(d, self)->PortalList = ListOf<TVEMapPortalList>(d, list, PortalListClass);
}
}  // namespace render

// TVELevelSettings ------------------------------------------------------------------------

namespace settings {
using S = TVELevelSettings;
void LoadFromNode(S& s, TVEXMLElem& e) { s.LoadFromNode(e.Node); }
void SaveToNode(S& s, TVEXMLElem& e) {
  s.SaveToNode(e.Node);
  e.Doc.Changed();
}
std::uint32_t Attributes(D& d, std::uint32_t self) {
  // The handle addresses the Attributes member inside the settings object, typed as an attribute
  // list.
  return QelHostHandle(d, &VeskObject<S>(d, self)->Attributes, VeskApiClasses::AttributeList);
}
}  // namespace settings

// TVELevel --------------------------------------------------------------------------------

namespace level {
using L = TVELevel;
std::uint32_t Create(D& d, std::uint32_t engineData) {
  // The new level is built inside a TVeskKept wrapper from the engine data the handle names. The
  // engine data is resolved before the level is made, so a bad handle throws without creating
  // anything.
  auto o = std::make_shared<TVeskKept<L>>(VeskObject<TVEEngineData>(d, engineData, true));
  // The class is set before KeepHostObject, so the returned handle is typed as a TVELevel from the
  // start.
  o->HostClass = &VeskApiClasses::Level;
  return d.KeepHostObject(std::move(o));
}
void Clear(L& l) { l.Clear(); }
// Scripts' streams were opened through the script file policy (or live in
// memory); the level reads and writes only through them.
void LoadFromStream(L& l, TQelStream& s, TVEEngineData* engineData, bool flag, bool sectorMode) {
  // Only the underlying stream is passed on. engineData, flag and sectorMode go through unchanged.
  l.LoadFromStream(s.Stream(), engineData, flag, sectorMode);
}
void SaveToStream(L& l, TQelStream& s, bool vertexMode) { l.SaveToStream(s.Stream(), vertexMode); }

// The zone queries give the script a new list of its own, of the zones'
// handles (script words, as every script list holds): a freed zone's handle
// then reads stale instead of leaving a host address in the script's list.
std::uint32_t KeepList(D& d, std::unique_ptr<TVELinkedList> list) {
  auto o = std::make_shared<TVeskOwned<TVELinkedList>>();
  // Rewrites each node's Data in place, from a TVELZone pointer to that zone's handle stored in a
  // pointer-sized word. A null Data becomes handle 0. Example: a query that finds two zones yields
  // a two-node list holding their two handles.
  for (TVELinkedListNode* n = list->Head(); n; n = n->Next)
    n->Data = reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(LevelObjectHandle(d, static_cast<const TVELZone*>(n->Data))));
  // The list is moved into the wrapper only after rewriting, and the kept wrapper then owns it;
  // the handle returned is the script's own list.
  o->Owned = std::move(list);
  o->HostClass = &VeskApiClasses::LinkedList;
  return d.KeepHostObject(std::move(o));
}
template <auto F, class... A>
std::uint32_t Zones(D& d, std::uint32_t self, typename api_row::Slot<A>::W... w) {
  // Each script argument becomes a Slot of its parameter type. The tuple keeps the slots alive for
  // the whole call to F, so the references Get() hands out stay valid. Example: ZonesFromRay
  // builds two Slot<const V3&> from the two argument words.
  std::tuple<api_row::Slot<A>...> s{api_row::Slot<A>(d, w)...};
  const L& l = *VeskObject<L>(d, self);
  // F returns a fresh list; KeepList converts its entries to handles and keeps it for the script.
  return KeepList(d, std::apply([&](auto&... x) { return F(l, x.Get()...); }, s));
}
std::unique_ptr<TVELinkedList> Point(const L& l, const V3& p) { return l.ZonesFromPoint(p); }
std::unique_ptr<TVELinkedList> Ray(const L& l, const V3& s, const V3& dir) { return l.ZonesFromRay(s, dir); }
std::unique_ptr<TVELinkedList> Line(const L& l, const V3& s, const V3& e) { return l.ZonesFromLine(s, e); }
// Overload [0] of ZonesFromSphere takes a collision sphere object. Overload [1], below, takes a V4
// and calls the other ZonesFromSphere of the level.
std::unique_ptr<TVELinkedList> Sphere0(const L& l, TVECollisionSphere& e) { return l.ZonesFromSphere(e); }
std::unique_ptr<TVELinkedList> Sphere1(const L& l, const V4& s) { return l.ZonesFromSphere(s); }
// The AABB pair mirrors the spheres: [0] takes a collision AABB object, [1] takes two vectors.
std::unique_ptr<TVELinkedList> AABB0(const L& l, TVECollisionAABB& e) { return l.ZonesFromAABB(e); }
std::unique_ptr<TVELinkedList> AABB1(const L& l, const V3& a, const V3& b) { return l.ZonesFromAABB(a, b); }
std::unique_ptr<TVELinkedList> Entity(const L& l, TVECollisionEntry& e) { return l.ZonesFromCollisionEntity(e); }

void Process(L& l) { l.Process(); }
void ResetPhysics(L& l) { l.ResetPhysics(); }
void StartPlaying(L& l) { l.StartPlaying(); }
void StopPlaying(L& l) { l.StopPlaying(); }
void AddChanged(L& l, TVELObject& o) { l.AddChanged(o); }
bool GetSoundEnabled(L& l) { return l.SoundEnabled(); }
void SetSoundEnabled(L& l, bool v) { l.SetSoundEnabled(v); }

TVEEngineData* EngineData(L& l) { return l.EngineData(); }
// Each getter returns a raw pointer to a member the level owns (via .get() on its smart pointer).
// The level keeps ownership, and a member that is not set reads nullptr.
TVEMapAnimationSequenceLib* AnimationSequences(L& l) { return l.AnimationSequences.get(); }
TVEMapObjectAnimationLib* Animations(L& l) { return l.Animations.get(); }
TVECollisionManager* CollisionMngr(L& l) { return l.CollisionMngr.get(); }
TVECollisionTree* DetailColl(L& l) { return l.DetailColl.get(); }
TVECollisionTree* SimpleColl(L& l) { return l.SimpleColl.get(); }
TVECollisionEntryListener* CollisionListener(L& l) { return l.CollisionListener.get(); }
TVEDynamicDecalLib* DynamicDecals(L& l) { return l.DynamicDecals.get(); }
TVELevelSettings* Settings(L& l) { return &l.Settings; }
// Goes through LevelObjectHandle, so the geometry object presents as its own kind, not as a plain
// object.
std::uint32_t Geometry(D& d, std::uint32_t self) { return LevelObjectHandle(d, &VeskObject<L>(d, self)->Geometry()); }
template <TVELinkedList L::*M>
TVELinkedList* List(L& l) {
  // Returns the address of a list embedded in the level; one template serves AllObjects,
  // AreaObjects, PhysicObjects, Lights and Sounds.
  return &(l.*M);
}
// Portals and sectors use their typed list handles instead of List, so these two can be passed to
// a map renderer's PortalList and SectorList.
std::uint32_t Portals(D& d, std::uint32_t self) { return ListHandle(d, &VeskObject<L>(d, self)->Portals, PortalListClass); }
std::uint32_t Sectors(D& d, std::uint32_t self) { return ListHandle(d, &VeskObject<L>(d, self)->Sectors, SectorListClass); }

// OnProgress: the script's method gets (Sender, Fraction); a handler the
// host set reads nil.
TQelNativeMethodPointer GetOnProgress(D& d, std::uint32_t self) { return VeskGetNotify<L, &L::OnProgress>(d, self); }
// Stores the script's method pointer through VeskSetNotify on the level's OnProgress.
void SetOnProgress(D& d, std::uint32_t self, TQelNativeMethodPointer p) { VeskSetNotify<L, &L::OnProgress>(d, self, p); }
}  // namespace level

// Keys read "Class.Member[n]", where n selects among overloads, as with Render[0] and Render[1]. A
// leading "|" marks property accessors, paired by their Get and Set keys. Rows built with braces
// bind a native wrapper directly because they take handles rather than resolved objects.
constexpr TQelMethodRow kMethods[] = {
    // TVEMapRender
    VeskConstructor<TVEMapRender>(u"TVEMapRender.Create[0]"),
    Row<&render::Clear>(u"TVEMapRender.Clear[0]", K::Forward),
    {u"TVEMapRender.SetupPass[0]", K::Forward, &VeskNative<&render::SetupPass>},
    VESK_GL_ROW(Row<&render::Prepare>(u"TVEMapRender.Prepare[0]", K::Forward)),
    VESK_GL_ROW(Row<&render::Render0>(u"TVEMapRender.Render[0]", K::Forward)),
    VESK_GL_ROW((TQelMethodRow{u"TVEMapRender.Render[1]", K::Forward, &VeskNative<&render::Render1>})),
    Row<&render::LoadFromNode>(u"TVEMapRender.LoadFromNode[0]", K::Forward),
    Row<&render::SaveToNode>(u"TVEMapRender.SaveToNode[0]", K::Forward),
    {u"TVEMapRender.AddRenderPass[0]", K::Forward, &VeskNative<&render::AddRenderPass>},
    VeskFieldRead<&TVEMapRender::ClearColor>(u"TVEMapRender.|GetClearColor[0]"),
    VeskFieldWrite<&TVEMapRender::ClearColor>(u"TVEMapRender.|SetClearColor[0]"),
    VeskFieldRead<&TVEMapRender::AmbientColor>(u"TVEMapRender.|GetAmbientColor[0]"),
    VeskFieldWrite<&TVEMapRender::AmbientColor>(u"TVEMapRender.|SetAmbientColor[0]"),
    VeskFieldRead<&TVEMapRender::EngineData>(u"TVEMapRender.|GetEngineData[0]"),
    VeskFieldWrite<&TVEMapRender::EngineData>(u"TVEMapRender.|SetEngineData[0]"),
    VeskFieldRead<&TVEMapRender::RenderCount>(u"TVEMapRender.|GetRenderCount[0]"),
    VeskFieldWrite<&TVEMapRender::RenderCount>(u"TVEMapRender.|SetRenderCount[0]"),
    VeskFieldRead<&TVEMapRender::Debugging>(u"TVEMapRender.|GetDebugging[0]"),
    VeskFieldWrite<&TVEMapRender::Debugging>(u"TVEMapRender.|SetDebugging[0]"),
    VeskFieldRead<&TVEMapRender::UpdateFrustum>(u"TVEMapRender.|GetUpdateFrustum[0]"),
    VeskFieldWrite<&TVEMapRender::UpdateFrustum>(u"TVEMapRender.|SetUpdateFrustum[0]"),
    VeskFieldRead<&TVEMapRender::ModelsRendered>(u"TVEMapRender.|GetModelsRendered[0]"),
    VeskFieldWrite<&TVEMapRender::ModelsRendered>(u"TVEMapRender.|SetModelsRendered[0]"),
    VeskFieldRead<&TVEMapRender::DrawCalls>(u"TVEMapRender.|GetDrawCalls[0]"),
    VeskFieldWrite<&TVEMapRender::DrawCalls>(u"TVEMapRender.|SetDrawCalls[0]"),
    VeskFieldRead<&TVEMapRender::LightUpdates>(u"TVEMapRender.|GetLightUpdates[0]"),
    VeskFieldWrite<&TVEMapRender::LightUpdates>(u"TVEMapRender.|SetLightUpdates[0]"),
    {u"TVEMapRender.|GetPortalList[0]", K::FieldRead, &VeskNative<&render::GetPortalList>},
    {u"TVEMapRender.|SetPortalList[0]", K::FieldWrite, &VeskNative<&render::SetPortalList>},
    {u"TVEMapRender.|GetSectorList[0]", K::FieldRead, &VeskNative<&render::GetSectorList>},
    {u"TVEMapRender.|SetSectorList[0]", K::FieldWrite, &VeskNative<&render::SetSectorList>},
    VeskFieldRead<&TVEMapRender::VerticeRendered>(u"TVEMapRender.|GetVerticeRendered[0]"),
    VeskFieldWrite<&TVEMapRender::VerticeRendered>(u"TVEMapRender.|SetVerticeRendered[0]"),
    // TVELevelSettings
    VeskConstructor<TVELevelSettings>(u"TVELevelSettings.Create[0]"),
    Row<&settings::LoadFromNode>(u"TVELevelSettings.LoadFromNode[0]", K::Forward),
    Row<&settings::SaveToNode>(u"TVELevelSettings.SaveToNode[0]", K::Forward),
    {u"TVELevelSettings.|GetAttributes[0]", K::FieldRead, &VeskNative<&settings::Attributes>},
    VeskFieldRead<&TVELevelSettings::AmbientColor>(u"TVELevelSettings.|GetAmbientColor[0]"),
    VeskFieldWrite<&TVELevelSettings::AmbientColor>(u"TVELevelSettings.|SetAmbientColor[0]"),
    VeskFieldRead<&TVELevelSettings::BaseGravity>(u"TVELevelSettings.|GetBaseGravity[0]"),
    VeskFieldWrite<&TVELevelSettings::BaseGravity>(u"TVELevelSettings.|SetBaseGravity[0]"),
    VeskFieldRead<&TVELevelSettings::ClearColor>(u"TVELevelSettings.|GetClearColor[0]"),
    VeskFieldWrite<&TVELevelSettings::ClearColor>(u"TVELevelSettings.|SetClearColor[0]"),
    // TVELevel
    {u"TVELevel.Create[0]", K::Constructor, &VeskNative<&level::Create>},
    Row<&level::Clear>(u"TVELevel.Clear[0]", K::Forward),
    Row<&level::LoadFromStream>(u"TVELevel.LoadFromStream[0]", K::Forward),
    Row<&level::SaveToStream>(u"TVELevel.SaveToStream[0]", K::Forward),
    {u"TVELevel.ZonesFromPoint[0]", K::Forward, &VeskNative<&level::Zones<&level::Point, const V3&>>},
    {u"TVELevel.ZonesFromRay[0]", K::Forward, &VeskNative<&level::Zones<&level::Ray, const V3&, const V3&>>},
    {u"TVELevel.ZonesFromLine[0]", K::Forward, &VeskNative<&level::Zones<&level::Line, const V3&, const V3&>>},
    {u"TVELevel.ZonesFromSphere[0]", K::Forward, &VeskNative<&level::Zones<&level::Sphere0, TVECollisionSphere&>>},
    {u"TVELevel.ZonesFromSphere[1]", K::Forward, &VeskNative<&level::Zones<&level::Sphere1, const V4&>>},
    {u"TVELevel.ZonesFromAABB[0]", K::Forward, &VeskNative<&level::Zones<&level::AABB0, TVECollisionAABB&>>},
    {u"TVELevel.ZonesFromAABB[1]", K::Forward, &VeskNative<&level::Zones<&level::AABB1, const V3&, const V3&>>},
    {u"TVELevel.ZonesFromCollisionEntity[0]", K::Forward,
     &VeskNative<&level::Zones<&level::Entity, TVECollisionEntry&>>},
    Row<&level::Process>(u"TVELevel.Process[0]", K::Forward),
    Row<&level::ResetPhysics>(u"TVELevel.ResetPhysics[0]", K::Forward),
    Row<&level::StartPlaying>(u"TVELevel.StartPlaying[0]", K::Forward),
    Row<&level::StopPlaying>(u"TVELevel.StopPlaying[0]", K::Forward),
    Row<&level::AddChanged>(u"TVELevel.AddChanged[0]", K::Forward),
    Row<&level::GetSoundEnabled>(u"TVELevel.|GetSoundEnabled[0]", K::FieldRead),
    Row<&level::SetSoundEnabled>(u"TVELevel.|SetSoundEnabled[0]", K::Forward),
    Row<&level::EngineData>(u"TVELevel.|GetEngineData[0]", K::FieldRead),
    Row<&level::AnimationSequences>(u"TVELevel.|GetAnimationSequences[0]", K::FieldRead),
    Row<&level::Animations>(u"TVELevel.|GetAnimations[0]", K::FieldRead),
    Row<&level::CollisionMngr>(u"TVELevel.|GetCollisionMngr[0]", K::FieldRead),
    Row<&level::DetailColl>(u"TVELevel.|GetDetailColl[0]", K::FieldRead),
    Row<&level::SimpleColl>(u"TVELevel.|GetSimpleColl[0]", K::FieldRead),
    Row<&level::CollisionListener>(u"TVELevel.|GetCollisionListener[0]", K::FieldRead),
    Row<&level::DynamicDecals>(u"TVELevel.|GetDynamicDecals[0]", K::FieldRead),
    Row<&level::Settings>(u"TVELevel.|GetSettings[0]", K::FieldRead),
    {u"TVELevel.|GetGeometry[0]", K::FieldRead, &VeskNative<&level::Geometry>},
    Row<&level::List<&TVELevel::AllObjects>>(u"TVELevel.|GetAllObjects[0]", K::FieldRead),
    Row<&level::List<&TVELevel::AreaObjects>>(u"TVELevel.|GetAreaObjects[0]", K::FieldRead),
    Row<&level::List<&TVELevel::PhysicObjects>>(u"TVELevel.|GetPhysicObjects[0]", K::FieldRead),
    Row<&level::List<&TVELevel::Lights>>(u"TVELevel.|GetLights[0]", K::FieldRead),
    {u"TVELevel.|GetPortals[0]", K::FieldRead, &VeskNative<&level::Portals>},
    {u"TVELevel.|GetSectors[0]", K::FieldRead, &VeskNative<&level::Sectors>},
    Row<&level::List<&TVELevel::Sounds>>(u"TVELevel.|GetSounds[0]", K::FieldRead),
    {u"TVELevel.|GetOnProgress[0]", K::EventRead, &VeskNative<&level::GetOnProgress>},
    {u"TVELevel.|SetOnProgress[0]", K::EventWrite, &VeskNative<&level::SetOnProgress>},
};

// Only the three classes with script names; the sector and portal list classes get no row and stay
// host classes only.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::LevelSettings, u"TVELevelSettings"},
    {&VeskApiClasses::Level, u"TVELevel"},
    {&VeskApiClasses::MapRender, u"TVEMapRender"},
};

// Text of each unit: 1 to 6 for A to F.
std::u16string_view Source(std::int32_t text) {
  // Text 1 gives A through 5 giving E. Every other value, 0 or 7 included, falls to F.
  switch (text) {
    case 1: return VeskLevelSources::A;
    case 2: return VeskLevelSources::B;
    case 3: return VeskLevelSources::C;
    case 4: return VeskLevelSources::D;
    case 5: return VeskLevelSources::E;
    default: return VeskLevelSources::F;
  }
}

}  // namespace

// The map module's table joins kMapModule with the method and class rows above; the last field is
// left empty.
const TQelModuleTable MapTable{kMapModule, kMethods, kClasses, {}};

// Each getter returns one interface text directly, whatever the unit table says.
std::u16string_view GetScriptSource() { return VeskLevelSources::A; }
std::u16string_view GetScriptSource2() { return VeskLevelSources::B; }
std::u16string_view GetScriptSource3() { return VeskLevelSources::C; }
std::u16string_view GetScriptSource4() { return VeskLevelSources::D; }
std::u16string_view GetScriptSource5() { return VeskLevelSources::E; }
std::u16string_view GetScriptSource6() { return VeskLevelSources::F; }

// Both binders read the same MapTable, so every unit of the map module binds identical rows.
void BindMapMethods(TQelRunAccess& access) { QelBindMethodTable(access, MapTable); }
void BindMapClasses(TQelRunAccess& access) { QelBindClassTable(access, MapTable); }

void RegisterScriptUnit() {
  // Walks every unit of every module and takes only the three level modules'; units of other
  // modules hit the continue and are not registered here.
  for (const TVeskApiUnit& u : VeskScriptApiUnits()) {
    // The unit's text comes from Source, so a Text value outside 1 to 6 still gets text F.
    TQelUnitSpec spec{u.Module, u.Order, Source(u.Text)};
    // Module names are compared by value against the three constants, and each matching unit gets
    // its module's binder pair.
    if (u.Module == kMapModule) {
      spec.Methods = BindMapMethods;
      spec.Classes = BindMapClasses;
    } else if (u.Module == kAnimationModule) {
      spec.Methods = BindMapAnimationMethods;
      spec.Classes = BindMapAnimationClasses;
    } else if (u.Module == kObjectsModule) {
      spec.Methods = BindMapObjectsMethods;
      spec.Classes = BindMapObjectsClasses;
    } else {
      continue;
    }
    // Reached only for units of the three level modules.
    QelRegisterUnit(spec);
  }
}

}  // namespace veskScriptApiLevel

namespace VeskApiEvents {
TQelNativeMethodPointer GetLevelOnProgress(TQelExecutionData& d, std::uint32_t self) {
  // Lets hosts and tests read the event through the same code the script rows use.
  return veskScriptApiLevel::level::GetOnProgress(d, self);
}
void SetLevelOnProgress(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  // Forwards to the same setter the TVELevel.|SetOnProgress row binds.
  veskScriptApiLevel::level::SetOnProgress(d, self, pointer);
}
}  // namespace VeskApiEvents
}  // namespace vesk
