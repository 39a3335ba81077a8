// "Vesk.System.Map.Objects": the class table and the keys of the level
// object base and of the scene's object kinds; the world services' objects
// are in VeskScriptApiLevelObjects2.cpp.
#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELNavMesh.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELParticle.h"
#include "Engine/engine/scene/VELPostEffects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskLevelObjectRows.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/sound/VESoundBase.h"

namespace vesk {

namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Map.Objects"
const TQelNativeClass LevelObject{"TVELObject", &TVEScript::ComponentObjectClass()};
// The CSG boolean, the camera and the other kinds below each name their direct parent. ObjectClass
// returns the most specific of them.
const TQelNativeClass LevelCSGBoolean{"TVELevelCSGBoolean", &LevelObject};
const TQelNativeClass LCamera{"TVELCamera", &LevelObject};
// Decals and their library derive from the component object class, not from the level object, and
// ObjectClass never returns them.
const TQelNativeClass DynamicDecal{"TVEDynamicDecal", &TVEScript::ComponentObjectClass()};
const TQelNativeClass DynamicDecalLib{"TVEDynamicDecalLib", &TVEScript::ComponentObjectClass()};
const TQelNativeClass LLight{"TVELLight", &LevelObject};
const TQelNativeClass LSpotLight{"TVELSpotLight", &LLight};
const TQelNativeClass LPointLight{"TVELPointLight", &LLight};
const TQelNativeClass LIndirectLightLayer{"TVELIndirectLightLayer", &LevelObject};
const TQelNativeClass LSkipObject{"TVELSkipObject", &LevelObject};
const TQelNativeClass LNullObject{"TVELNullObject", &LevelObject};
const TQelNativeClass LParticle{"TVELParticle", &LevelObject};
// Physics bodies sit under the skip object, so a script check for TVELSkipObject accepts every
// physics body.
const TQelNativeClass LPhysicBodyBase{"TVELPhysicBodyBase", &LSkipObject};
const TQelNativeClass LPhysicObject{"TVELPhysicObject", &LPhysicBodyBase};
const TQelNativeClass LPhysicBox{"TVELPhysicBox", &LPhysicObject};
const TQelNativeClass LPhysicCylinder{"TVELPhysicCylinder", &LPhysicObject};
const TQelNativeClass LPhysicSphere{"TVELPhysicSphere", &LPhysicObject};
const TQelNativeClass LPhysicConvexHull{"TVELPhysicConvexHull", &LPhysicObject};
const TQelNativeClass LPhysicStaticObject{"TVELPhysicStaticObject", &LPhysicBodyBase};
const TQelNativeClass LPostEffectElement{"TVELPostEffectElement", &LevelObject};
const TQelNativeClass LPostEffectLightGlow{"TVELPostEffectLightGlow", &LPostEffectElement};
const TQelNativeClass LPostEffectLensflare{"TVELPostEffectLensflare", &LPostEffectElement};
// The sector path, visibility and octree classes derive from the host's plain object class,
// outside the level object tree.
const TQelNativeClass SectorPathNode{"TVESectorPathNode", &H::Object};
const TQelNativeClass SectorPathTree{"TVESectorPathTree", &H::Object};
const TQelNativeClass MapSectorVisibility{"TVEMapSectorVisibility", &H::Object};
const TQelNativeClass SectorOctreeNode{"TVESectorOctreeNode", &H::Object};
const TQelNativeClass SectorOctree{"TVESectorOctree", &H::Object};
// Sectors and portals are level objects.
const TQelNativeClass MapSector{"TVEMapSector", &LevelObject};
const TQelNativeClass MapPortal{"TVEMapPortal", &LevelObject};
const TQelNativeClass LSound{"TVELSound", &LevelObject};
const TQelNativeClass LTrigger{"TVELTrigger", &LevelObject};
const TQelNativeClass LevelZone{"TVELZone", &LevelObject};
// Sphere and cube zones share TVELZone as parent, so a zone check accepts both.
const TQelNativeClass LSphereZone{"TVELSphereZone", &LevelZone};
const TQelNativeClass LCubeZone{"TVELCubeZone", &LevelZone};
const TQelNativeClass LObjectAnimation{"TVELObjectAnimation", &LevelObject};
// Animation and animation-sequence level objects are level objects in their own right. Their inner
// animation or sequence is reached through a getter row.
const TQelNativeClass LObjectAnimationSequence{"TVELObjectAnimationSequence", &LevelObject};
const TQelNativeClass LNavMesh{"TVELNavMesh", &LevelObject};
}  // namespace VeskApiClasses

namespace level_rows {

namespace C = VeskApiClasses;

// Maps a level object to its most specific script class by dynamic_cast tests. Each branch tests a
// base and then its subclasses. Because a base test also matches its subclasses, a class must be
// tested before its base. For example, a TVELPhysicSphere passes the TVELPhysicObject test, fails
// the Box and Cylinder tests, and returns LPhysicSphere. The class chain above puts
// TVELPhysicStaticObject under TVELPhysicBodyBase under TVELSkipObject, so its test runs before
// both of theirs.
const TQelNativeClass& ObjectClass(const TVELObject* o) {
  // Most derived first.
  if (dynamic_cast<const TVELPhysicObject*>(o)) {
    if (dynamic_cast<const TVELPhysicBox*>(o)) return C::LPhysicBox;
    if (dynamic_cast<const TVELPhysicCylinder*>(o)) return C::LPhysicCylinder;
    if (dynamic_cast<const TVELPhysicSphere*>(o)) return C::LPhysicSphere;
    if (dynamic_cast<const TVELPhysicConvexHull*>(o)) return C::LPhysicConvexHull;
    // A physics object of none of the four shapes gets the generic physics object class.
    return C::LPhysicObject;
  }
  if (dynamic_cast<const TVELPhysicStaticObject*>(o)) return C::LPhysicStaticObject;
  if (dynamic_cast<const TVELPhysicBodyBase*>(o)) return C::LPhysicBodyBase;
  if (dynamic_cast<const TVELSkipObject*>(o)) return C::LSkipObject;
  if (dynamic_cast<const TVELNullObject*>(o)) return C::LNullObject;
  // Spot and point lights are tested inside the light branch. A light of any other kind gets
  // LLight.
  if (dynamic_cast<const TVELLight*>(o)) {
    if (dynamic_cast<const TVELSpotLight*>(o)) return C::LSpotLight;
    if (dynamic_cast<const TVELPointLight*>(o)) return C::LPointLight;
    return C::LLight;
  }
  // Sphere and cube zones are tested inside the zone branch; any other zone gets LevelZone.
  if (dynamic_cast<const TVELZone*>(o)) {
    if (dynamic_cast<const TVELSphereZone*>(o)) return C::LSphereZone;
    if (dynamic_cast<const TVELCubeZone*>(o)) return C::LCubeZone;
    return C::LevelZone;
  }
  // The glow and lens flare elements are tested inside the post-effect branch.
  if (dynamic_cast<const TVELPostEffectElement*>(o)) {
    if (dynamic_cast<const TVELPostEffectLightGlow*>(o)) return C::LPostEffectLightGlow;
    if (dynamic_cast<const TVELPostEffectLensflare*>(o)) return C::LPostEffectLensflare;
    return C::LPostEffectElement;
  }
  // From here on, each remaining kind has no subclass tested here, so the order among them does
  // not change the result.
  if (dynamic_cast<const TVELCamera*>(o)) return C::LCamera;
  if (dynamic_cast<const TVELSound*>(o)) return C::LSound;
  if (dynamic_cast<const TVELTrigger*>(o)) return C::LTrigger;
  if (dynamic_cast<const TVELIndirectLightLayer*>(o)) return C::LIndirectLightLayer;
  if (dynamic_cast<const TVELevelCSGBoolean*>(o)) return C::LevelCSGBoolean;
  if (dynamic_cast<const TVELParticle*>(o)) return C::LParticle;
  // Sectors and portals are tested like any other kind, since they are level objects.
  if (dynamic_cast<const TVEMapSector*>(o)) return C::MapSector;
  if (dynamic_cast<const TVEMapPortal*>(o)) return C::MapPortal;
  if (dynamic_cast<const TVELObjectAnimation*>(o)) return C::LObjectAnimation;
  if (dynamic_cast<const TVELObjectAnimationSequence*>(o)) return C::LObjectAnimationSequence;
  if (dynamic_cast<const TVELNavMesh*>(o)) return C::LNavMesh;
  // Any object none of the tests match, including a null pointer, for which every dynamic_cast
  // yields null, gets the level object base class.
  return C::LevelObject;
}

// Hands a freshly made object to the script: the holder owns it and carries its script class.
Obj Own(std::unique_ptr<TVELObject> o) {
  // Null stays null, so a failed load or copy reaches the script as nil.
  if (!o) return nullptr;
  auto holder = std::make_shared<TVeskOwned<TVELObject>>();
  // The class is taken before the move below, because o is empty after it.
  holder->HostClass = &ObjectClass(o.get());
  holder->Owned = std::move(o);
  return holder;
}

}  // namespace level_rows

namespace veskScriptApiLevel {

namespace {

using namespace level_rows;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using M4 = TGLMatrixf4;
using Str = std::string;
using LO = TVELObject;

// Passes only the raw pointer and the class to QelHostHandle; no unique_ptr is handed over here.
template <class T>
std::uint32_t HandleOf(D& d, T* o, const TQelNativeClass& c) {
  return QelHostHandle(d, o, c);
}

// Files a script names go through the script file policy: a "file" URL is
// read beneath a root and written beneath a writable one; "resource" and
// "vfs" are read through the file manager; anything else is refused with
// EStreamError "Access denied" before a byte moves.
std::filesystem::path ScriptPath(TVEURL u) {
  // NormalizeURL works on the by-value copy, so the caller's URL stays as it was.
  TVEFileManager::NormalizeURL(u);
  // Only the "file" scheme can produce a path; any other scheme gets an empty one.
  const std::filesystem::path path = u.Scheme == "file" ? TVEURLHelper::ToPath(u) : std::filesystem::path();
  // An empty path throws, with the normalized URL in the message. This covers every scheme other
  // than "file", and a file URL that ToPath turns into nothing.
  if (path.empty()) throw EQelStreamError("Access denied: " + u.ToString());
  return path;
}
Obj ReadNode(const TVEURL& url, TVEEngineData* e, TVELevel* level) {
  // These two schemes bypass the path rule, and FromNode receives the URL itself.
  if (url.Scheme == "resource" || url.Scheme == "vfs") return Own(TVELObject::FromNode(url, e, level));
  // Every other scheme goes through ScriptPath, which throws for anything but "file". The file is
  // opened read-only and its stream is moved into FromNode.
  auto file = std::make_unique<TQelHandleStream>(QelOpenScriptHostPath(ScriptPath(url), O_RDONLY));
  // Own picks the script class from whatever FromNode built.
  return Own(TVELObject::FromNode(std::move(file), e, level));
}
void WriteNode(const LO& o, const TVEURL& url) {
  // The path check runs first, so a refused URL throws before the object is serialized.
  const std::filesystem::path path = ScriptPath(url);
  // Whole or not at all: the record is made before the file is opened.
  TMemoryStream bytes;
  o.ToNode(bytes);
  // O_TRUNC empties an existing file only at this point, after ToNode has finished without
  // throwing.
  TQelHandleStream file(QelOpenScriptHostPath(path, O_WRONLY | O_CREAT | O_TRUNC));
  // The whole buffer is written in one call. Its size is converted to the signed 64-bit length
  // that WriteBuffer takes.
  file.WriteBuffer(bytes.Bytes().data(), static_cast<std::int64_t>(bytes.Bytes().size()));
}

namespace lobj {
// Virtual calls
bool IsInFrustum(LO& o, TVEFrustum& f) { return o.IsInFrustum(f); }
// This form writes the sphere into target, and useFinal is passed through.
// CalculateBoundingSphere[1] recomputes without arguments.
void BoundingSphere0(LO& o, V4& target, bool useFinal) { o.CalculateBoundingSphere(target, useFinal); }
void CheckMaterial(LO& o) { o.CheckMaterial(); }
void ClearBasicPrimitives(LO& o) { o.ClearBasicPrimitives(); }
// Copies from another level object through the object's own Assign.
void Assign(LO& o, LO& source) { o.Assign(source); }
void RenderSelection(LO& o) { o.RenderSelection(); }
// Both flags are passed through to the object's Apply.
void Apply(LO& o, bool keep, bool update) { o.Apply(keep, update); }
void Changed(LO& o) { o.Changed(); }
void MatRotate(LO& o, const V3& centre, float x, float y, float z) { o.MatRotate(centre, x, y, z); }
void MatTranslate(LO& o, float x, float y, float z) { o.MatTranslate(x, y, z); }
void MatReset(LO& o) { o.MatReset(); }
void MatMultiply(LO& o, const M4& m) { o.MatMultiply(m); }
void SetCollisionEntry(LO& o, TVECollisionEntry* e) { o.SetCollisionEntry(e); }
bool GetVisible(LO& o) { return o.GetVisible(); }
void SetVisible(LO& o, bool v) { o.SetVisible(v); }
// Forwards
void BoundingSphere1(LO& o) { o.CalculateBoundingSphere(); }
// The object hit is returned as a plain pointer, so the script does not own it.
LO* NearestIntersection(LO& o, const V3& start, const V3& end) { return o.GetNearestIntersection(start, end); }
Str AbsoluteName(LO& o) { return o.GetAbsoluteName(); }
// Looks an item up by path string, returning a plain pointer.
LO* FindItem(LO& o, Str path) { return o.FindItem(path); }
// Passes the other object, which may be null, straight to the object's own test.
bool IsChildOfObj(LO& o, LO* other) { return o.IsChildOfObj(other); }
// The copy becomes the script's through Own, tagged with the copy's most specific class.
Obj Duplicate(LO& o) { return Own(o.Duplicate()); }
// Raises the object's child-list notification without changing the list.
void RaiseChildListChanged(LO& o) { o.ChildListChanged(); }
void SetMaterial1(LO& o, TVEMaterial* m, bool recursive) { o.SetMaterial(m, recursive); }
void InvertVerticeOrder(LO& o) { o.InvertVerticeOrder(); }
void Mirror(LO& o, bool x, bool y, bool z) { o.Mirror(x, y, z); }
// The current position and the three direction vectors are returned by value as records.
V3 CurrentPosition(LO& o) { return o.CurrentPosition(); }
V3 DirectionX(LO& o) { return o.CurrentDirectionX(); }
V3 DirectionY(LO& o) { return o.CurrentDirectionY(); }
V3 DirectionZ(LO& o) { return o.CurrentDirectionZ(); }
// Passes the matrix by reference to the object's TransformApply.
void TransformApply(LO& o, const M4& m) { o.TransformApply(m); }
// The first descendant whose class is the script's class or derives from it.
const LO* FindOfClass(const LO& o, const TQelNativeClass* c) {
  // Searches depth first: a child is tested, then its whole subtree, before the next sibling. For
  // example, take children A, a null object whose own child B is a spot light, and C, a light. A
  // search for TVELLight returns B, not C.
  for (int i = 0; i < o.Count(); ++i) {
    const LO* child = o.Items(i);
    const TQelNativeClass& own = ObjectClass(child);
    // Matches the class itself or any class deriving from it, so a search for TVELLight also finds
    // spot and point lights.
    if (&own == c || own.InheritsFrom(c)) return child;
    if (const LO* found = FindOfClass(*child, c)) return found;
  }
  return nullptr;
}
std::uint32_t InternalFindChild(D& d, std::uint32_t self, std::uint32_t classRef) {
  const LO& o = *VeskObject<LO>(d, self);
  // If the class handle names no class, no search is made and 0 (nil) is returned.
  const TQelNativeClass* c = QelHostClassOfHandle(d, classRef);
  const LO* found = c ? FindOfClass(o, c) : nullptr;
  // const_cast is used only to make the handle. The handle carries the found object's own class,
  // not the class searched for.
  return found ? HandleOf(d, const_cast<LO*>(found), ObjectClass(found)) : 0;
}
// Finds a child by name, returning a plain pointer.
LO* FindChild1(LO& o, Str name) { return o.FindChild(name); }
Obj FromStream0(TQelStream& s, TVEEngineData* e, TVELevel* level) {
  // FromStream[0] is FromStream[1] with skipBasic set to false.
  return Own(TVELObject::FromStream(s.Stream(), e, level, false));
}
Obj FromStream1(TQelStream& s, TVEEngineData* e, TVELevel* level, bool skipBasic) {
  return Own(TVELObject::FromStream(s.Stream(), e, level, skipBasic));
}
Obj FromNode0(TVEURL url, TVEEngineData* e, TVELevel* level) { return ReadNode(url, e, level); }
// The string form parses the URL first. Both forms then follow ReadNode's scheme rules.
Obj FromNode1(Str url, TVEEngineData* e, TVELevel* level) { return ReadNode(TVEURL::URL(url), e, level); }
void ToNode0(LO& o, TVEURL url) { WriteNode(o, url); }
void ToNode1(LO& o, Str url) { WriteNode(o, TVEURL::URL(url)); }
// Clear goes through the object's own method. The ownership checks that Add and SetParent make are
// not applied here.
void Clear(LO& o) { o.Clear(); }
// Whether child is the object or one of its ancestors: placed under the
// object, it would close a ring that tree walks never leave.
bool ClosesRing(const LO& object, const LO& child) {
  // Walks from object up through its parents; a match means child is the object itself or one of
  // its ancestors. For example, with A the parent of B, adding A under B starts at B, moves up to
  // A, and returns true.
  for (const LO* p = &object; p; p = p->Parent())
    if (p == &child) return true;
  return false;
}
// A child the script does not keep moves only from a parent that frees it
// (its flag, or a child it made) to one that will: another owner (the level
// holding its root, a parent that frees no children) would free it a second
// time, or never. The new parent did not make it, so its flag decides.
void CheckMovable(D& d, std::uint32_t handle, const LO& child, const LO& to) {
  // Nothing is checked when the child already sits under to, or when the script's handle holds the
  // child, because that ownership goes along with it.
  if (child.Parent() == &to || d.HostObject(handle)) return;
  const LO* from = child.Parent();
  // The one other allowed move is from an old parent that owns the child to a new parent that owns
  // its children. A parentless child the script does not hold always throws.
  if (from && from->OwnsChild(&child) && to.OwnsChildren) return;
  throw EQelHostError(QelHostClasses::InvalidPointer, "The object belongs to another owner");
}
// A child has one place: Add moves it from the object that held it, which
// would otherwise free it too, and links it back to its new parent.
std::int32_t Add(D& d, std::uint32_t self, std::uint32_t child) {
  LO& o = *VeskObject<LO>(d, self);
  LO* c = VeskObject<LO>(d, child);
  // A ring is refused with -1 before anything changes.
  if (ClosesRing(o, *c)) return -1;
  // Throws before HandOver, so a refused move leaves ownership and parent as they were.
  CheckMovable(d, child, *c, o);
  HandOver(d, child, *c, o);
  // SetParent runs only when the parent differs, so a child already under o is not relinked. o.Add
  // still runs, and its result goes back to the script.
  if (c->Parent() != &o) c->SetParent(&o);
  return o.Add(c);
}
// Delete's bool result goes back to the script.
bool Delete(LO& o, std::int32_t index) { return o.Delete(index); }
// IndexOf has a child-pointer form at overload 0 and a name form at overload 1.
std::int32_t IndexOf0(LO& o, LO* child) { return o.IndexOf(child); }
std::int32_t IndexOf1(LO& o, Str name) { return o.IndexOf(name); }
Str UnusedName(LO& o, Str base) { return o.GetUnusedName(base); }
// An opaque word, as the engine modules give addresses.
std::uint32_t RunTimeMatrixReference(LO& o) {
  // Gives the address of the object's RunTimeMatrix field, narrowed to 32 bits.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&o.RunTimeMatrix));
}
LO* Items(LO& o, std::int32_t i) { return o.Items(i); }
// StaticGeometry goes through accessors rather than a field, so setting it runs the object's own
// setter.
bool GetStaticGeometry(LO& o) { return o.StaticGeometry(); }
void SetStaticGeometry(LO& o, bool v) { o.SetStaticGeometry(v); }
// HasChanged is set through the object's setter, and its getter is a field-read row below.
void SetHasChanged(LO& o, bool v) { o.SetHasChanged(v); }
// Taken out of a parent that freed it (nil), an object has no owner but the
// script: it becomes the script's, which frees it with Free or its end.
void SetParent(D& d, std::uint32_t self, std::uint32_t parent) {
  LO& o = *VeskObject<LO>(d, self);
  // The true argument lets parent be nil, which means detaching the object.
  LO* p = VeskObject<LO>(d, parent, true);
  // A ring is ignored silently here, whereas Add returns -1.
  if (p && ClosesRing(*p, o)) return;
  if (p) CheckMovable(d, self, o, *p);
  if (p) HandOver(d, self, o, *p);
  // Computed before SetParent changes Parent(). It is true only when the object leaves an owning
  // parent for nil and the script holds no owned handle to it. For example, a child made by an
  // owning parent and set to nil becomes the script's. One the script already holds stays as it
  // is.
  const bool detached = !p && o.Parent() && o.Parent()->OwnsChild(&o) && !d.HostObject(self);
  o.SetParent(p);
  // The object's address goes into a unique_ptr, so from here on the script's handle frees it.
  if (detached) VeskGiveBack(d, self, std::unique_ptr<LO>(&o));
}
// Adapters
void SetMaterial0(LO& o, TVEMaterial* m) { o.SetMaterial(m, true); }
// Record values: the sphere record is the three 4-vectors in order.
void GetBoundingSphere(D& d, std::uint32_t self, TQelRecordRef out) {
  const LO& o = *VeskObject<LO>(d, self);
  // Copies the raw bytes of the three 4-vectors into the record at offset 0, so the record's
  // layout has to match the array.
  out.Write(0, o.BoundingSphere.data(), sizeof(o.BoundingSphere));
}
void SetBoundingSphere(D& d, std::uint32_t self, TQelRecordRef in) {
  std::array<V4, 3> s;
  // Reads into a local array first, so the object changes only after the read has finished.
  in.Read(0, s.data(), sizeof(s));
  VeskObject<LO>(d, self)->BoundingSphere = s;
}
// Returns a copy of the matrix; setting it writes the whole matrix back.
M4 GetRunTimeMatrix(LO& o) { return o.RunTimeMatrix; }
void SetRunTimeMatrix(LO& o, const M4& m) { o.RunTimeMatrix = m; }
V3 GetCenter(LO& o) { return o.Center; }
// Field reads and writes
std::uint32_t GetAttributes(D& d, std::uint32_t self) {
  // Gives a handle to the Attributes field inside the object, tagged AttributeList. It points into
  // the object and does not copy it.
  return HandleOf(d, &VeskObject<LO>(d, self)->Attributes, VeskApiClasses::AttributeList);
}
// The collision entry is read through the object's accessor and set through the virtual
// SetCollisionEntry row.
TVECollisionEntry* GetCollisionEntry(LO& o) { return o.CollisionEntry(); }
bool GetHasChanged(LO& o) { return o.HasChanged(); }
TVEEngineData* GetEngineData(LO& o) { return o.EngineData(); }
// Reads the plain flag that CheckMovable consults for the new parent.
bool GetOwnsChildren(LO& o) { return o.OwnsChildren; }
// Only on an object without children: turned on, the parent would free
// children the script or the host still owns (a second time); turned off,
// the children it took would be freed by nobody. Which child the script
// keeps is not known from the object, so none may be there.
void SetOwnsChildren(LO& o, bool v) {
  // Setting the current value is allowed even with children, since nothing changes.
  if (v == o.OwnsChildren) return;
  // Any child blocks a change, whoever owns it.
  if (o.Count() > 0)
    throw EQelHostError(QelHostClasses::InvalidPointer,
                        "OwnsChildren changes only on an object without children: each child has one owner");
  o.OwnsChildren = v;
}
// The parent comes back as a plain pointer, which may be null.
LO* GetParent(LO& o) { return o.Parent(); }
std::uint32_t GetVertice(D& d, std::uint32_t self) {
  // Gives a handle to the Vertice field inside the object, tagged with the renderer's VertexList
  // class.
  return HandleOf(d, &VeskObject<LO>(d, self)->Vertice, VeskRenderClasses::VertexList);
}
std::int32_t GetCount(LO& o) { return o.Count(); }
bool GetUseSeperateVBO(LO& o) { return o.UseSeperateVBO; }
// UseSeperateVBO is a plain field written directly, with no checks.
void SetUseSeperateVBO(LO& o, bool v) { o.UseSeperateVBO = v; }
}  // namespace lobj

namespace kinds {
std::uint32_t LightOf(D& d, std::uint32_t self) {
  // Returns 0 when the level light holds no dynamic light.
  TVEDynamicLight* l = VeskObject<TVELLight>(d, self)->Light();
  if (!l) return 0;
  const TQelNativeClass* c = &VeskApiClasses::DynamicLight;
  // Spot is tested before point, and both before the generic class, so the handle gets the most
  // specific of the three.
  if (dynamic_cast<TVEDynamicSpotLight*>(l)) c = &VeskApiClasses::DynamicSpotLight;
  else if (dynamic_cast<TVEDynamicPointLight*>(l)) c = &VeskApiClasses::DynamicPointLight;
  // The handle is tagged with the class chosen above, which TypedLight then checks.
  return HandleOf(d, l, *c);
}
// The light field checked for the kind the key names; EInvalidCast else.
template <class L>
std::uint32_t TypedLight(D& d, std::uint32_t self) {
  const std::uint32_t h = LightOf(d, self);
  if (!h) return 0;
  // Any L other than the spot type is checked against the point class; only the two instances used
  // in the rows below exist.
  const TQelNativeClass& wanted = std::is_same_v<L, TVEDynamicSpotLight> ? VeskApiClasses::DynamicSpotLight
                                                                         : VeskApiClasses::DynamicPointLight;
  // Compares the class LightOf chose with the kind the key names. For example, a spot light read
  // through a TVELPointLight key fails this check.
  QelCheckHostClass(d.HostRef(h).HostClass, wanted);
  return h;
}
std::uint32_t Camera(D& d, std::uint32_t self) {
  // Gives a handle to the camera the level camera holds, tagged with the renderer's camera class.
  return HandleOf(d, VeskObject<TVELCamera>(d, self)->Camera(), VeskRenderClasses::Camera);
}
std::uint32_t Layer(D& d, std::uint32_t self) {
  return HandleOf(d, VeskObject<TVELIndirectLightLayer>(d, self)->Layer(), VeskApiClasses::IndirectLayer);
}
// Returns pointers to the animation and the sequence the objects give by reference, so script
// edits change the level object's own copy.
TVEMapObjectAnimation* Animation(TVELObjectAnimation& o) { return &o.Animation(); }
TVEMapAnimationSequence* Sequence(TVELObjectAnimationSequence& o) { return &o.Sequence(); }
// Rebuilds the navigation mesh on request. GetNavMesh hands out a handle to it.
void CalculateNavMesh(TVELNavMesh& o) { o.CalculateNavMesh(); }
std::uint32_t NavMesh(D& d, std::uint32_t self) {
  return HandleOf(d, VeskObject<TVELNavMesh>(d, self)->NavMesh(), VeskApiClasses::NavMesh);
}
// Runs the CSG operation with the fields set through the rows below.
void Execute(TVELevelCSGBoolean& o) { o.Execute(); }
}  // namespace kinds

namespace sound {
using S = TVELSound;
// Each sound property goes through the sound's accessors. Getters are registered as field reads
// and setters as forwards, so setting a property runs the sound's own setter.
TVESoundResource* Resource(S& s) { return s.Resource(); }
// Takes a plain resource pointer, which may be nil.
void SetResource(S& s, TVESoundResource* r) { s.SetResource(r); }
TVESoundEmitter* Emitter(S& s) { return s.Emitter(); }
bool Enabled(S& s) { return s.Enabled(); }
void SetEnabled(S& s, bool v) { s.SetEnabled(v); }
bool Active(S& s) { return s.Active(); }
void SetActive(S& s, bool v) { s.SetActive(v); }
bool GlobalEmitter(S& s) { return s.GlobalEmitter(); }
void SetGlobalEmitter(S& s, bool v) { s.SetGlobalEmitter(v); }
float Gain(S& s) { return s.Gain(); }
void SetGain(S& s, float v) { s.SetGain(v); }
float RolloffFactor(S& s) { return s.RolloffFactor(); }
void SetRolloffFactor(S& s, float v) { s.SetRolloffFactor(v); }
float MaxDistance(S& s) { return s.MaxDistance(); }
void SetMaxDistance(S& s, float v) { s.SetMaxDistance(v); }
float ReferenceDistance(S& s) { return s.ReferenceDistance(); }
void SetReferenceDistance(S& s, float v) { s.SetReferenceDistance(v); }
float Pitch(S& s) { return s.Pitch(); }
void SetPitch(S& s, float v) { s.SetPitch(v); }
}  // namespace sound

using CSG = TVELevelCSGBoolean;

// Method rows for the level object base and its kinds. The Create rows build each kind. The
// RenderSelection row is wrapped in VESK_GL_ROW, and the FromStream and FromNode rows are
// class-level, taking no instance.
constexpr TQelMethodRow kMethods[] = {
    // TVELObject
    Create<LO>(u"TVELObject.Create[0]"),
    Row<&lobj::IsInFrustum>(u"TVELObject.IsInFrustum[0]", K::VirtualCall),
    Row<&lobj::BoundingSphere0>(u"TVELObject.CalculateBoundingSphere[0]", K::VirtualCall),
    Row<&lobj::CheckMaterial>(u"TVELObject.CheckMaterial[0]", K::VirtualCall),
    Row<&lobj::ClearBasicPrimitives>(u"TVELObject.ClearBasicPrimitives[0]", K::VirtualCall),
    Row<&lobj::Assign>(u"TVELObject.Assign[0]", K::VirtualCall),
    VESK_GL_ROW(Row<&lobj::RenderSelection>(u"TVELObject.RenderSelection[0]", K::VirtualCall)),
    Row<&lobj::Apply>(u"TVELObject.Apply[0]", K::VirtualCall),
    Row<&lobj::Changed>(u"TVELObject.Changed[0]", K::VirtualCall),
    Row<&lobj::MatRotate>(u"TVELObject.MatRotate[0]", K::VirtualCall),
    Row<&lobj::MatTranslate>(u"TVELObject.MatTranslate[0]", K::VirtualCall),
    Row<&lobj::MatReset>(u"TVELObject.MatReset[0]", K::VirtualCall),
    Row<&lobj::MatMultiply>(u"TVELObject.MatMultiply[0]", K::VirtualCall),
    Row<&lobj::SetCollisionEntry>(u"TVELObject.|SetCollisionEntry[0]", K::VirtualCall),
    Row<&lobj::GetVisible>(u"TVELObject.|GetVisible[0]", K::VirtualCall),
    Row<&lobj::SetVisible>(u"TVELObject.|SetVisible[0]", K::VirtualCall),
    Row<&lobj::BoundingSphere1>(u"TVELObject.CalculateBoundingSphere[1]", K::Forward),
    Row<&lobj::NearestIntersection>(u"TVELObject.GetNearestIntersection[0]", K::Forward),
    Row<&lobj::AbsoluteName>(u"TVELObject.GetAbsoluteName[0]", K::Forward),
    Row<&lobj::FindItem>(u"TVELObject.FindItem[0]", K::Forward),
    Row<&lobj::IsChildOfObj>(u"TVELObject.IsChildOfObj[0]", K::Forward),
    Row<&lobj::Duplicate>(u"TVELObject.Duplicate[0]", K::Forward),
    Row<&lobj::RaiseChildListChanged>(u"TVELObject.RaiseChildListChanged[0]", K::Forward),
    Row<&lobj::SetMaterial1>(u"TVELObject.SetMaterial[1]", K::Forward),
    Row<&lobj::InvertVerticeOrder>(u"TVELObject.InvertVerticeOrder[0]", K::Forward),
    Row<&lobj::Mirror>(u"TVELObject.Mirror[0]", K::Forward),
    Row<&lobj::CurrentPosition>(u"TVELObject.CurrentPosition[0]", K::Forward),
    Row<&lobj::DirectionX>(u"TVELObject.CurrentDirectionX[0]", K::Forward),
    Row<&lobj::DirectionY>(u"TVELObject.CurrentDirectionY[0]", K::Forward),
    Row<&lobj::DirectionZ>(u"TVELObject.CurrentDirectionZ[0]", K::Forward),
    Row<&lobj::TransformApply>(u"TVELObject.TransformApply[0]", K::Forward),
    {u"TVELObject.InternalFindChild[0]", K::Forward, &VeskNative<&lobj::InternalFindChild>},
    Row<&lobj::FindChild1>(u"TVELObject.FindChild[1]", K::Forward),
    Row<&lobj::FromStream1>(u"TVELObject.FromStream[1]", K::ClassLevel),
    Row<&lobj::FromNode1>(u"TVELObject.FromNode[1]", K::ClassLevel),
    Row<&lobj::ToNode0>(u"TVELObject.ToNode[0]", K::Forward),
    Row<&lobj::ToNode1>(u"TVELObject.ToNode[1]", K::Forward),
    Row<&lobj::Clear>(u"TVELObject.Clear[0]", K::Forward),
    {u"TVELObject.Add[0]", K::Forward, &VeskNative<&lobj::Add>},
    Row<&lobj::Delete>(u"TVELObject.Delete[0]", K::Forward),
    Row<&lobj::IndexOf0>(u"TVELObject.IndexOf[0]", K::Forward),
    Row<&lobj::IndexOf1>(u"TVELObject.IndexOf[1]", K::Forward),
    Row<&lobj::UnusedName>(u"TVELObject.GetUnusedName[0]", K::Forward),
    Row<&lobj::RunTimeMatrixReference>(u"TVELObject.|GetRunTimeMatrixReference[0]", K::Forward),
    Row<&lobj::Items>(u"TVELObject.|GetItems[0]", K::Forward),
    Row<&lobj::GetStaticGeometry>(u"TVELObject.|GetStaticGeometry[0]", K::Forward),
    Row<&lobj::SetStaticGeometry>(u"TVELObject.|SetStaticGeometry[0]", K::Forward),
    Row<&lobj::SetHasChanged>(u"TVELObject.|SetHasChanged[0]", K::Forward),
    {u"TVELObject.|SetParent[0]", K::Forward, &VeskNative<&lobj::SetParent>},
    Row<&lobj::SetMaterial0>(u"TVELObject.SetMaterial[0]", K::Adapter),
    Row<&lobj::FromStream0>(u"TVELObject.FromStream[0]", K::ClassLevel),
    Row<&lobj::FromNode0>(u"TVELObject.FromNode[0]", K::ClassLevel),
    {u"TVELObject.|GetBoundingSphere[0]", K::RecordValue, &VeskNative<&lobj::GetBoundingSphere>},
    {u"TVELObject.|SetBoundingSphere[0]", K::RecordValue, &VeskNative<&lobj::SetBoundingSphere>},
    Row<&lobj::GetRunTimeMatrix>(u"TVELObject.|GetRunTimeMatrix[0]", K::RecordValue),
    Row<&lobj::SetRunTimeMatrix>(u"TVELObject.|SetRunTimeMatrix[0]", K::RecordValue),
    Row<&lobj::GetCenter>(u"TVELObject.|GetCenter[0]", K::RecordValue),
    {u"TVELObject.|GetAttributes[0]", K::FieldRead, &VeskNative<&lobj::GetAttributes>},
    Row<&lobj::GetCollisionEntry>(u"TVELObject.|GetCollisionEntry[0]", K::FieldRead),
    Row<&lobj::GetHasChanged>(u"TVELObject.|GetHasChanged[0]", K::FieldRead),
    Row<&lobj::GetEngineData>(u"TVELObject.|GetEngineData[0]", K::FieldRead),
    Row<&lobj::GetOwnsChildren>(u"TVELObject.|GetOwnsChildren[0]", K::FieldRead),
    Row<&lobj::GetParent>(u"TVELObject.|GetParent[0]", K::FieldRead),
    {u"TVELObject.|GetVertice[0]", K::FieldRead, &VeskNative<&lobj::GetVertice>},
    Row<&lobj::GetCount>(u"TVELObject.|GetCount[0]", K::FieldRead),
    Row<&lobj::GetUseSeperateVBO>(u"TVELObject.|GetUseSeperateVBO[0]", K::FieldRead),
    Row<&lobj::SetOwnsChildren>(u"TVELObject.|SetOwnsChildren[0]", K::FieldWrite),
    Row<&lobj::SetUseSeperateVBO>(u"TVELObject.|SetUseSeperateVBO[0]", K::FieldWrite),
    // the scene's object kinds
    Create<TVELSkipObject>(u"TVELSkipObject.Create[0]"),
    Create<TVELNullObject>(u"TVELNullObject.Create[0]"),
    Create<TVELTrigger>(u"TVELTrigger.Create[0]"),
    {u"TVELLight.|GetLight[0]", K::FieldRead, &VeskNative<&kinds::LightOf>},
    Create<TVELSpotLight>(u"TVELSpotLight.Create[0]"),
    {u"TVELSpotLight.|GetLight[0]", K::FieldRead, &VeskNative<&kinds::TypedLight<TVEDynamicSpotLight>>},
    Create<TVELPointLight>(u"TVELPointLight.Create[0]"),
    {u"TVELPointLight.|GetLight[0]", K::FieldRead, &VeskNative<&kinds::TypedLight<TVEDynamicPointLight>>},
    Create<TVELCamera>(u"TVELCamera.Create[0]"),
    {u"TVELCamera.|GetCamera[0]", K::FieldRead, &VeskNative<&kinds::Camera>},
    Create<TVELSound>(u"TVELSound.Create[0]"),
    Row<&sound::Resource>(u"TVELSound.|GetResource[0]", K::FieldRead),
    Row<&sound::SetResource>(u"TVELSound.|SetResource[0]", K::Forward),
    Row<&sound::Emitter>(u"TVELSound.|GetEmitter[0]", K::FieldRead),
    Row<&sound::Enabled>(u"TVELSound.|GetEnabled[0]", K::FieldRead),
    Row<&sound::SetEnabled>(u"TVELSound.|SetEnabled[0]", K::Forward),
    Row<&sound::Active>(u"TVELSound.|GetActive[0]", K::FieldRead),
    Row<&sound::SetActive>(u"TVELSound.|SetActive[0]", K::Forward),
    Row<&sound::GlobalEmitter>(u"TVELSound.|GetGlobalEmitter[0]", K::FieldRead),
    Row<&sound::SetGlobalEmitter>(u"TVELSound.|SetGlobalEmitter[0]", K::Forward),
    Row<&sound::Gain>(u"TVELSound.|GetGain[0]", K::FieldRead),
    Row<&sound::SetGain>(u"TVELSound.|SetGain[0]", K::Forward),
    Row<&sound::RolloffFactor>(u"TVELSound.|GetRolloffFactor[0]", K::FieldRead),
    Row<&sound::SetRolloffFactor>(u"TVELSound.|SetRolloffFactor[0]", K::Forward),
    Row<&sound::MaxDistance>(u"TVELSound.|GetMaxDistance[0]", K::FieldRead),
    Row<&sound::SetMaxDistance>(u"TVELSound.|SetMaxDistance[0]", K::Forward),
    Row<&sound::ReferenceDistance>(u"TVELSound.|GetReferenceDistance[0]", K::FieldRead),
    Row<&sound::SetReferenceDistance>(u"TVELSound.|SetReferenceDistance[0]", K::Forward),
    Row<&sound::Pitch>(u"TVELSound.|GetPitch[0]", K::FieldRead),
    Row<&sound::SetPitch>(u"TVELSound.|SetPitch[0]", K::Forward),
    Create<TVELIndirectLightLayer>(u"TVELIndirectLightLayer.Create[0]"),
    {u"TVELIndirectLightLayer.|GetLayer[0]", K::FieldRead, &VeskNative<&kinds::Layer>},
    Create<TVELObjectAnimation>(u"TVELObjectAnimation.Create[0]"),
    Row<&kinds::Animation>(u"TVELObjectAnimation.|GetAnimation[0]", K::FieldRead),
    Create<TVELObjectAnimationSequence>(u"TVELObjectAnimationSequence.Create[0]"),
    Row<&kinds::Sequence>(u"TVELObjectAnimationSequence.|GetSequence[0]", K::FieldRead),
    Create<TVELNavMesh>(u"TVELNavMesh.Create[0]"),
    Row<&kinds::CalculateNavMesh>(u"TVELNavMesh.CalculateNavMesh[0]", K::Forward),
    {u"TVELNavMesh.|GetNavMesh[0]", K::FieldRead, &VeskNative<&kinds::NavMesh>},
    Create<CSG>(u"TVELevelCSGBoolean.Create[0]"),
    Row<&kinds::Execute>(u"TVELevelCSGBoolean.Execute[0]", K::Forward),
    VeskFieldRead<&CSG::AType>(u"TVELevelCSGBoolean.|GetAType[0]"),
    VeskFieldWrite<&CSG::AType>(u"TVELevelCSGBoolean.|SetAType[0]"),
    VeskFieldRead<&CSG::Invert>(u"TVELevelCSGBoolean.|GetInvert[0]"),
    VeskFieldWrite<&CSG::Invert>(u"TVELevelCSGBoolean.|SetInvert[0]"),
    VeskFieldRead<&CSG::IncludeBounding>(u"TVELevelCSGBoolean.|GetIncludeBounding[0]"),
    VeskFieldWrite<&CSG::IncludeBounding>(u"TVELevelCSGBoolean.|SetIncludeBounding[0]"),
    VeskFieldRead<&CSG::InvertBounding>(u"TVELevelCSGBoolean.|GetInvertBounding[0]"),
    VeskFieldWrite<&CSG::InvertBounding>(u"TVELevelCSGBoolean.|SetInvertBounding[0]"),
};

namespace C = VeskApiClasses;
// Classes registered by script name. The order does not follow the hierarchy: TVELObject comes
// after several of its subclasses.
constexpr TQelClassRow kClasses[] = {
    {&C::LevelCSGBoolean, u"TVELevelCSGBoolean"},
    {&C::LCamera, u"TVELCamera"},
    {&C::DynamicDecal, u"TVEDynamicDecal"},
    {&C::DynamicDecalLib, u"TVEDynamicDecalLib"},
    {&C::LLight, u"TVELLight"},
    {&C::LSpotLight, u"TVELSpotLight"},
    {&C::LPointLight, u"TVELPointLight"},
    {&C::LIndirectLightLayer, u"TVELIndirectLightLayer"},
    {&C::LevelObject, u"TVELObject"},
    {&C::LSkipObject, u"TVELSkipObject"},
    {&C::LNullObject, u"TVELNullObject"},
    {&C::LParticle, u"TVELParticle"},
    {&C::LPhysicBodyBase, u"TVELPhysicBodyBase"},
    {&C::LPhysicObject, u"TVELPhysicObject"},
    {&C::LPhysicBox, u"TVELPhysicBox"},
    {&C::LPhysicCylinder, u"TVELPhysicCylinder"},
    {&C::LPhysicSphere, u"TVELPhysicSphere"},
    {&C::LPhysicConvexHull, u"TVELPhysicConvexHull"},
    {&C::LPhysicStaticObject, u"TVELPhysicStaticObject"},
    {&C::LPostEffectElement, u"TVELPostEffectElement"},
    {&C::LPostEffectLightGlow, u"TVELPostEffectLightGlow"},
    {&C::LPostEffectLensflare, u"TVELPostEffectLensflare"},
    {&C::SectorPathNode, u"TVESectorPathNode"},
    {&C::SectorPathTree, u"TVESectorPathTree"},
    {&C::MapSectorVisibility, u"TVEMapSectorVisibility"},
    {&C::SectorOctreeNode, u"TVESectorOctreeNode"},
    {&C::SectorOctree, u"TVESectorOctree"},
    {&C::MapSector, u"TVEMapSector"},
    {&C::MapPortal, u"TVEMapPortal"},
    {&C::LSound, u"TVELSound"},
    {&C::LTrigger, u"TVELTrigger"},
    {&C::LevelZone, u"TVELZone"},
    {&C::LSphereZone, u"TVELSphereZone"},
    {&C::LCubeZone, u"TVELCubeZone"},
    // Listed twice in the module's table; registering again changes nothing.
    {&C::LPhysicConvexHull, u"TVELPhysicConvexHull"},
    {&C::LPhysicStaticObject, u"TVELPhysicStaticObject"},
    {&C::LObjectAnimation, u"TVELObjectAnimation"},
    {&C::LObjectAnimationSequence, u"TVELObjectAnimationSequence"},
    {&C::LNavMesh, u"TVELNavMesh"},
};

}  // namespace

// This file's module table, built from its module key, its method rows and its class rows.
const TQelModuleTable ObjectsTable{kObjectsModule, kMethods, kClasses, {}};

// Binds this file's method rows first, then the world service objects' table.
void BindMapObjectsMethods(TQelRunAccess& access) {
  QelBindMethodTable(access, ObjectsTable);
  QelBindMethodTable(access, WorldObjectsTable);
}
// Binds only this file's class rows; WorldObjectsTable's classes are not bound here.
void BindMapObjectsClasses(TQelRunAccess& access) { QelBindClassTable(access, ObjectsTable); }

}  // namespace veskScriptApiLevel

}  // namespace vesk
