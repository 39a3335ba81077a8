/*
 * Implements the level object: a tree node that holds a vertex list (Vertice) with its edit
 * transform, a run-time matrix, three bounding spheres, script components, attributes and a list
 * of child pointers. An object owns its children only as the OwnsChildren and made-by-parent flags
 * decide. Edits to the transform or matrix walk the subtree and report changed objects to the
 * level. Records are written as a class header followed by the class's own record, and children
 * follow recursively. The registry at the end maps a class name to a factory, and a reader uses it
 * to rebuild each record. References between objects are resolved by GUID once the whole tree is
 * read.
 */
#include "Engine/engine/scene/VELObject.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// An object's component list, or an empty one where none was made yet.
const TVEScriptComponentList& ComponentsOrEmpty(const TVELObject& object) {
  if (const TVEScriptComponentList* list = object.Components()) return *list;
  static const TVEScriptComponentList empty(nullptr);
  return empty;
}
using H = TVEStreamHelper;

// The smallest child record: class header (version, empty name) and a version byte.
constexpr std::int64_t kMinChildRecord = 1 + 4 + 1;

TGLVectorf3 Neg3(const TGLVectorf3& v) { return {-v.x, -v.y, -v.z}; }

bool IsIdentity(const TGLMatrixf4& m) { return Matrix4Equal(m, TMatrix4::Identity()); }

void SetPartMatrix(TVEVertexList& v, const TGLMatrixf4& m) {
  if (TVEVBOPart* part = v.VBOPart()) part->SetMatrix(m);
}

// Counts list work on this thread only. Each erase call adds one, a full scan adds the list size,
// and each comparison in IndexOf adds one; ListSteps reads it.
thread_local std::uint64_t gListSteps = 0;

// Single: the object is listed once, in this list; then an entry at either
// end (children freed in order) goes without a scan.
std::size_t EraseFromList(std::deque<TVELObject*>& list, const TVELObject* object, bool single) {
  ++gListSteps;
  if (single && !list.empty() && list.front() == object) {
    list.pop_front();
    return 1;
  }
  if (single && !list.empty() && list.back() == object) {
    list.pop_back();
    return 1;
  }
  // The full scan removes every entry of the object, not only the first. The count it returns lets
  // the caller lower FListings by exactly that many; an object listed twice returns 2.
  gListSteps += list.size();
  const auto kept = std::remove(list.begin(), list.end(), object);
  const auto erased = static_cast<std::size_t>(list.end() - kept);
  list.erase(kept, list.end());
  return erased;
}
}  // namespace

std::uint64_t TVELObject::ListSteps() { return gListSteps; }

TVELObject::TVELObject(TVEEngineData* engineData)
    : TVEFlowComponent(engineData),
      Vertice(engineData ? &engineData->VBOAdapterLib() : nullptr),
      RunTimeMatrix(TMatrix4::Identity()) {
  // The vertex list writes through this pointer into the start of this object's own BoundingSphere
  // array.
  Vertice.BoundingSphere = BoundingSphere.data();
  VEUniqueID::CreateNew(FGUID);
  if (engineData && engineData->Level) {
    FLevel = engineData->Level;
    // The node returned here is handed back on unregister in the destructor.
    FLevelNode = FLevel->RegisterObject(*this);
  }
}

TVELObject::~TVELObject() {
  // Walks from this object up the parent chain and calls only the nearest OnDestroyedObject hook,
  // once, with the object being destroyed.
  for (TVELObject* o = this; o; o = o->FParent)
    if (o->OnDestroyedObject) {
      o->OnDestroyedObject(*this);
      break;
    }
  // Detaches the collision entry, so it keeps no Owner or OnMove that refers to this object.
  SetCollisionEntry(nullptr);
  // Owned children are freed while this object still sits in its parent's list and level.
  Clear();
  // A parent freeing its children took each out of its list first.
  if (FParent && FListings > 0) EraseFromList(FParent->FChildren, this, FListings == 1 && FListedIn == FParent);
  // A level freed first has cleared FLevel.
  if (FLevel) FLevel->UnregisterObject(*this, FLevelNode);
}

void TVELObject::SetGUID(const TGUID& id) {
  const TGUID previous = FGUID;
  FGUID = id;
  // The level is told the old key, so its lookup follows the new GUID.
  if (FLevel) FLevel->ReKeyObject(*this, previous);
}

std::unique_ptr<TVELObject> TVELObject::Create(TVEEngineData* engineData) const {
  return std::make_unique<TVELObject>(engineData);
}

// ---- tree

int TVELObject::Add(TVELObject* child) {
  // A null child is refused with -1.
  if (!child) return -1;
  // Listed nowhere, or only in another list: new here without a look.
  const bool elsewhere = child->FListings == 0 || (child->FListedIn && child->FListedIn != this);
  if (!elsewhere) {
    // A child already in this list keeps its index; no second entry is made.
    const int present = IndexOf(child);
    if (present >= 0) return present;
  }
  FChildren.push_back(child);
  child->Listed(this);
  // The new entry is last, so its index is Count() - 1.
  return Count() - 1;
}

void TVELObject::Unlisted(std::size_t lists) {
  // Lowered by the number of entries actually removed, which can be more than one.
  FListings -= static_cast<std::uint32_t>(lists);
  // Which list still holds it is unknown now: Add looks.
  FListedIn = nullptr;
}

void TVELObject::SetParent(TVELObject* parent) {
  // A new parent did not make it: its own OwnsChildren decides.
  if (parent != FParent) FMadeByParent = false;
  // SetParent with the current parent removes the entry and adds it again, so the child moves to
  // the end of the list.
  if (FParent && FListings > 0)
    Unlisted(EraseFromList(FParent->FChildren, this, FListings == 1 && FListedIn == FParent));
  FParent = parent;
  if (parent) parent->Add(this);
}

void TVELObject::AdoptChild(std::unique_ptr<TVELObject> child) {
  TVELObject* c = child.release();
  c->SetParent(this);
  // Set after SetParent, because SetParent clears the flag whenever the parent changes.
  c->FMadeByParent = true;
}

bool TVELObject::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  TVELObject* child = FChildren[static_cast<std::size_t>(index)];
  // Ownership is decided while the child is still listed and parented.
  const bool owned = OwnsChild(child);
  FChildren.erase(FChildren.begin() + index);
  // A child listed once here drops to zero listings, so its destructor does not scan this list
  // again.
  child->Unlisted(1);
  // A freed child still reaches the hooks up its parent chain.
  if (owned)
    delete child;
  else if (child->FParent == this)
    child->FParent = nullptr;
  return true;
}

void TVELObject::Clear() {
  // The children's parts leave the shared buffers together (a level freed
  // ends here): the parts behind them are written again once, not per child.
  const TVEVBOTeardown teardown;
  // Deletes from the last index down, so each erase takes the back of the deque and leaves lower
  // indices valid.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
}

int TVELObject::IndexOf(const TVELObject* child) const {
  // Searches from the end, so with duplicates the highest index is returned.
  for (int i = Count() - 1; i >= 0; --i) {
    ++gListSteps;
    if (FChildren[static_cast<std::size_t>(i)] == child) return i;
  }
  return -1;
}

int TVELObject::IndexOf(std::string_view name) const {
  // Only direct children are compared; with equal names the last one wins.
  for (int i = Count() - 1; i >= 0; --i)
    if (FChildren[static_cast<std::size_t>(i)]->Name() == name) return i;
  return -1;
}

bool TVELObject::IsChildOfObj(const TVELObject* other) const {
  // Any ancestor counts, not only the parent; the object itself does not.
  for (const TVELObject* p = FParent; p; p = p->FParent)
    if (p == other) return true;
  return false;
}

std::string TVELObject::GetAbsoluteName() const {
  const std::string parent = FParent ? FParent->GetAbsoluteName() : std::string();
  // A parent whose path is empty adds no separator. With an unnamed root, child "a" and grandchild
  // "b", the grandchild gives "a/b".
  return parent.empty() ? Name() : parent + "/" + Name();
}

// Resolves one segment per direct child, taking the last child with that name. Empty segments are
// skipped, so "/a//b" reads as "a/b". An unknown segment gives Items(-1), which is null. An empty
// path returns this object.
TVELObject* TVELObject::FindItem(std::string_view path) {
  TVELObject* at = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment.empty()) continue;
    at = at->Items(at->IndexOf(segment));
    if (!at) return nullptr;
  }
  return at;
}

namespace {
// The hash is taken once for the whole walk; texts are compared on a match only.
TVELObject* FindChildWithHash(const TVELObject& parent, std::string_view name, std::uint32_t hash) {
  // Depth first: each child is tested before its own descendants. The parent itself is never
  // tested.
  for (int i = 0; i < parent.Count(); ++i) {
    TVELObject* child = parent.Items(i);
    if (child->NameHash() == hash && child->Name() == name) return child;
    if (TVELObject* found = FindChildWithHash(*child, name, hash)) return found;
  }
  return nullptr;
}
}  // namespace

TVELObject* TVELObject::FindChild(std::string_view name) const {
  return FindChildWithHash(*this, name, StringHash(name, false));
}

TVELObject* TVELObject::FindChildByGUID(const TGUID& id) {
  // Unlike FindChild, the object itself is tested first, then its subtree depth first.
  if (VEUniqueID::Equal(FGUID, id)) return this;
  for (TVELObject* child : FChildren)
    if (TVELObject* found = child->FindChildByGUID(id)) return found;
  return nullptr;
}

std::string TVELObject::GetUnusedName(std::string_view baseName) const {
  // Only direct children's names are checked for clashes.
  return UnusedName(baseName, [this](const std::string& name) { return IndexOf(name) >= 0; });
}

std::unique_ptr<TVELObject> TVELObject::Duplicate() const {
  std::unique_ptr<TVELObject> copy = Create(EngineData());
  // Create makes an object of this object's kind; Assign then copies state and children into it.
  copy->Assign(*this);
  return copy;
}

TVELObject* TVELObject::Items(int index) const {
  return index >= 0 && index < Count() ? FChildren[static_cast<std::size_t>(index)] : nullptr;
}

// ---- geometry and transform

void TVELObject::Move(float x, float y, float z) {
  // The run-time matrices of the whole subtree are reset first. Each transform translate is then
  // offset, and the same translation is applied to the fresh matrices, so the matrices hold only
  // this move.
  MatReset();
  struct Walk {
    static void Offset(TVELObject& o, const TGLVectorf3& v) {
      o.Offset(v);
      for (TVELObject* c : o.FChildren) Offset(*c, v);
    }
  };
  Walk::Offset(*this, {x, y, z});
  MatTranslate(x, y, z);
  if (OnMove) OnMove(*this, x, y, z);
}

void TVELObject::SetCollisionEntry(TVECollisionEntry* entry) {
  if (FCollisionEntry) {
    // The old entry is disowned, so it no longer drives Move on this object.
    FCollisionEntry->Owner = nullptr;
    FCollisionEntry->OnMove = nullptr;
  }
  FCollisionEntry = entry;
  if (entry) {
    entry->Owner = this;
    // Moves reported by the collision entry are forwarded as Move on this object.
    entry->OnMove = [this](TVECollisionEntry*, float x, float y, float z) { Move(x, y, z); };
  }
}

void TVELObject::Offset(const TGLVectorf3& v) { Vertice.Transform.Translate = Vec3Add(Vertice.Transform.Translate, v); }

void TVELObject::Rotate(const TGLVectorf3& angles, const TGLVectorf3& centre) {
  TGLVectorf3& r = Vertice.Transform.Rotate;
  r = Vec3Add(r, angles);
  // Wraps once per axis per call. For example, 350 + 20 gives 10 and -350 - 20 gives -10.
  for (int i = 0; i < 3; ++i) {
    if (r[i] > 360) r[i] -= 360;
    if (r[i] < -360) r[i] += 360;
  }
  Vertice.Transform.RotateCenter = centre;
}

void TVELObject::Scale(const TGLVectorf3& delta, const TGLVectorf3& centre) {
  // The delta is added to the scale, not multiplied in.
  Vertice.Transform.Scale = Vec3Add(Vertice.Transform.Scale, delta);
  Vertice.Transform.ScaleCenter = centre;
}

void TVELObject::NameChanged() {
  // The editor writes into FEditedName; the name itself changes only here.
  SetName(FEditedName);
  if (OnNameChanged) OnNameChanged(*this);
}

void TVELObject::MaterialChanged() {
  // Setting the current material again makes the vertex list take it up; Apply then rebuilds the
  // vertices.
  Vertice.SetMaterial(Vertice.Material());
  Apply(false, true);
}

void TVELObject::SetVisibleOnly(bool value) { Vertice.SetEnabled(value); }

void TVELObject::SetVisible(bool value) {
  const bool was = Vertice.Enabled();
  Vertice.SetEnabled(value);
  for (TVELObject* c : FChildren) c->SetVisible(value);
  // Events fire only when this object's own state changed; each child sends its own events.
  if (was != value) {
    SendEvent(value ? "OnGotVisible" : "OnGotInvisible");
    SendEvent("OnVisibleChanged");
  }
}

bool TVELObject::IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  // With a run-time matrix set, the segment goes into local space through the inverse and the hit
  // comes back out. A singular matrix reports no hit.
  if (IsIdentity(RunTimeMatrix)) return IntersectLocal(start, end, hit);
  TGLMatrixf4 inverse;
  if (!TMatrix4::Inverse(RunTimeMatrix, inverse)) return false;
  if (!IntersectLocal(TMatrix4::Mul(inverse, start), TMatrix4::Mul(inverse, end), hit)) return false;
  hit = TMatrix4::Mul(RunTimeMatrix, hit);
  return true;
}

bool TVELObject::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  const int count = Vertice.FinalCount();
  // Gives up early when the object is disabled, has fewer than 3 final vertices, or the segment
  // misses local sphere 0.
  if (!Vertice.Enabled() || count <= 2 || !RayCutsSphere(BoundingSphere[0], start, end)) return false;
  const TGLVectorf3 direction = Vec3Normalize(Vec3Sub(end, start));
  bool any = false;
  float best = std::numeric_limits<float>::max();
  // Steps whole triangles only. With 8 vertices it tests 0-2 and 3-5, and vertices 6 and 7 are
  // left out.
  for (int i = 0; i < count - 2; i += 3) {
    const TGLVectorf3 tri[3] = {Vertice.GetFinalItem(i)->Position, Vertice.GetFinalItem(i + 1)->Position,
                                Vertice.GetFinalItem(i + 2)->Position};
    // Triangles whose normal does not face against the ray direction are skipped, so only front
    // faces are hit.
    if (Vec3Dot(direction, TriangleNormal(tri[0], tri[1], tri[2])) >= 0) continue;
    TGLVectorf3 at;
    if (!SegmentPolygonIntersect(tri, start, end, &at)) continue;
    const float d = Vec3Distance(start, at);
    // Keeps the hit nearest to the segment start.
    if (!any || d < best) {
      best = d;
      hit = at;
      any = true;
    }
  }
  return any;
}

TVELObject* TVELObject::GetNearestIntersection(const TGLVectorf3& start, const TGLVectorf3& end) {
  TVELObject* result = nullptr;
  float best = 3.4028235e38f;
  TGLVectorf3 currentEnd = end;
  struct Walk {
    static void Visit(TVELObject& o, const TGLVectorf3& s, TGLVectorf3& e, float& best, TVELObject*& result) {
      TGLVectorf3 hit;
      if (o.IntersectLine(s, e, hit)) {
        const float d = Vec3Distance(s, hit);
        if (d < best) {
          best = d;
          result = &o;
          // The segment end is pulled in to the nearest hit, so later objects are tested along a
          // shorter segment. On equal distance the object visited first, in pre-order, wins.
          e = hit;
        }
      }
      for (TVELObject* c : o.FChildren) Visit(*c, s, e, best, result);
    }
  };
  Walk::Visit(*this, start, currentEnd, best, result);
  return result;
}

void TVELObject::ApplyMatrix(const TGLMatrixf4& m) {
  // Multiplied onto the existing matrix and pushed to the VBO part. Children and the changed flag
  // are left alone.
  RunTimeMatrix = TMatrix4::Mul(RunTimeMatrix, m);
  SetPartMatrix(Vertice, RunTimeMatrix);
}

void TVELObject::OffsetVertices(const TGLVectorf3& v) {
  // Moves base vertices only; null entries are skipped.
  for (TVEVertex* vertex : Vertice.Base().Vertices())
    if (vertex) vertex->Position = Vec3Add(vertex->Position, v);
}

bool TVELObject::IsInFrustum(const TVEFrustum& frustum) const {
  // Counts as visible if either the current world sphere (1) or the previous one (2, saved in
  // Changed) is in the frustum.
  return frustum.IsSphereWithin(BoundingSphere[1]) || frustum.IsSphereWithin(BoundingSphere[2]);
}

void TVELObject::CalculateBoundingBox(TGLVectorf3& min, TGLVectorf3& max, bool withChildren, bool useFinal) const {
  const TVEPrimitive& p = useFinal ? Vertice.Final() : Vertice.Base();
  // Stays at the origin when there are no vertices, and with children that origin is merged into
  // the result.
  min = max = {};
  bool first = true;
  for (const TVEVertex* v : p.Vertices()) {
    if (!v) continue;
    min = first ? v->Position : Vec3Min(min, v->Position);
    max = first ? v->Position : Vec3Max(max, v->Position);
    first = false;
  }
  if (!withChildren) return;
  for (const TVELObject* c : FChildren) {
    TGLVectorf3 cmin, cmax;
    c->CalculateBoundingBox(cmin, cmax, true, useFinal);
    min = Vec3Min(min, cmin);
    max = Vec3Max(max, cmax);
  }
}

void TVELObject::CalculateBoundingSphere(TGLVectorf4& sphere, bool useFinal) {
  TGLVectorf3 min, max;
  CalculateBoundingBox(min, max, false, useFinal);
  // Centre is the box midpoint and radius is half the diagonal. For example, min (0,0,0) and max
  // (2,2,1) give centre (1,1,0.5) and radius 1.5. Only the object's own vertices count.
  const TGLVectorf3 centre = Vec3Add(min, Vec3Scale(Vec3Sub(max, min), 0.5f));
  sphere = {centre.x, centre.y, centre.z, Vec3Distance(min, max) * 0.5f};
}

void TVELObject::CalculateCenter() {
  TGLVectorf3 min, max;
  CalculateBoundingBox(min, max, false, false);
  Center = Vec3Scale(Vec3Add(min, max), 0.5f);
}

void TVELObject::Apply(bool keepVertices, bool updateVertices) {
  // The final vertices are rebuilt only when asked to and not told to keep them.
  if (updateVertices && !keepVertices) Vertice.UpdateVertice();
  // An object drawn through sectors skips updating its own VBO.
  if (!Sectors) Vertice.UpdateVBO();
  if (!keepVertices) CheckMaterial();
  CalculateCenter();
  // Sphere 0 is the local sphere from the final vertices, and sphere 1 restarts from it.
  CalculateBoundingSphere(BoundingSphere[0], true);
  BoundingSphere[1] = BoundingSphere[0];
  if (TVEVBOPart* part = Vertice.VBOPart()) {
    if (IsIdentity(RunTimeMatrix))
      part->ResetMatrix();
    else
      part->SetMatrix(RunTimeMatrix);
  }
  // Children are applied last to first, always with updateVertices true.
  for (int i = Count() - 1; i >= 0; --i) FChildren[static_cast<std::size_t>(i)]->Apply(keepVertices, true);
}

void TVELObject::Changed() {
  // Sphere 2 keeps the previous world sphere for IsInFrustum.
  BoundingSphere[2] = BoundingSphere[1];
  const TGLVectorf4& local = BoundingSphere[0];
  // Only the centre goes through the run-time matrix; the radius stays the local one.
  const TGLVectorf3 c = TMatrix4::Mul(RunTimeMatrix, TGLVectorf3{local.x, local.y, local.z});
  BoundingSphere[1] = {c.x, c.y, c.z, local.w};
  SetHasChanged(true);
  for (TVELObject* child : FChildren) child->Changed();
}

void TVELObject::MatTranslate(float x, float y, float z) {
  MoveBy({x, y, z}, true);
}

void TVELObject::MoveBy(const TGLVectorf3& v, bool withChildren) {
  FRunTimeMatrixSet = true;
  SetHasChanged(true);
  // Translates this object's own matrix. With children, each descendant translates its own matrix
  // by the same vector.
  TMatrix4::Translate(RunTimeMatrix, v);
  SetPartMatrix(Vertice, RunTimeMatrix);
  if (withChildren)
    for (TVELObject* c : FChildren) c->MoveBy(v, true);
}

void TVELObject::MatMultiply(const TGLMatrixf4& m) {
  FRunTimeMatrixSet = true;
  SetHasChanged(true);
  RunTimeMatrix = TMatrix4::Mul(RunTimeMatrix, m);
  SetPartMatrix(Vertice, RunTimeMatrix);
  // Each descendant multiplies its own matrix by the same m; nothing is composed from the parent's
  // matrix.
  for (TVELObject* c : FChildren) c->MatMultiply(m);
}

void TVELObject::MatReset() {
  FRunTimeMatrixSet = false;
  RunTimeMatrix = TMatrix4::Identity();
  if (TVEVBOPart* part = Vertice.VBOPart()) part->ResetMatrix();
  SetHasChanged(true);
  // Also clears FRunTimeMatrixSet on the whole subtree, so CurrentPosition falls back to the plain
  // translate.
  for (TVELObject* c : FChildren) c->MatReset();
}

void TVELObject::TransformApply(const TGLMatrixf4& m) {
  FRunTimeMatrixSet = true;
  SetHasChanged(true);
  // Applied through ApplyMatrix, then repeated on every descendant with the same matrix.
  ApplyMatrix(m);
  for (TVELObject* c : FChildren) c->TransformApply(m);
}

void TVELObject::TransformApply(const TVETransform& t) {
  SetAnimationTransform(t);
  TransformApply(TVETransform::ToMatrix(t, true));
}

TGLVectorf3 TVELObject::CurrentPosition() const {
  const TGLVectorf3 p = Vertice.Transform.Translate;
  // The translate goes through the run-time matrix only once a Mat, MoveBy or TransformApply call
  // has set the flag.
  return FRunTimeMatrixSet ? TMatrix4::Mul(RunTimeMatrix, p) : p;
}

void TVELObject::SetHasChanged(bool value) {
  // The level is told only on a false-to-true change, so an object is queued once until the flag
  // is set false again.
  if (value && !FHasChanged && FLevel) FLevel->AddChanged(*this);
  FHasChanged = value;
}

void TVELObject::SetMaterial(TVEMaterial* material, bool withChildren) {
  Vertice.SetMaterial(material);
  // Sectors drawing this object's geometry hold their own copy of it.
  if (Sectors)
    for (TVEMapSector* sector : *Sectors)
      if (sector) sector->Octree.SetMaterial(this, material);
  if (withChildren)
    for (TVELObject* c : FChildren) c->SetMaterial(material, true);
}

void TVELObject::SetStaticGeometry(bool value) {
  Vertice.SetStaticGeometry(value);
  for (TVELObject* c : FChildren) c->SetStaticGeometry(value);
}

void TVELObject::Assign(const TVELObject& source) {
  Clear();
  // Set once the children held are gone, each freed by the flag it was placed under.
  OwnsChildren = source.OwnsChildren;
  // Copies carry their own duplicates of each child, adopted as made by this object.
  for (const TVELObject* child : source.FChildren) AdoptChild(child->Duplicate());
  // Component lists are made on first use: none on either side stays none.
  if (source.Components() || std::as_const(*this).Components()) Components()->Assign(ComponentsOrEmpty(source));
  Center = source.Center;
  BoundingSphere = source.BoundingSphere;
  Vertice.Assign(source.Vertice);
  StoredValue = source.StoredValue;
  // GUID and level registration are not copied, so the copy keeps the identity it was made with.
  SetName(source.Name());
  OnMove = source.OnMove;
  OnNameChanged = source.OnNameChanged;
  UseSeperateVBO = source.UseSeperateVBO;
  Attributes.Assign(source.Attributes);
  // Rebuilds vertices, centre and spheres for the whole copied subtree.
  Apply(false, true);
}

void TVELObject::MatRotate(const TGLVectorf3& centre, float x, float y, float z) {
  // The pivot is the given centre taken relative to the object's translate.
  const TGLVectorf3 p = Vec3Add(Vertice.Transform.Translate, centre);
  TGLMatrixf4 m = TMatrix4::Identity();
  TMatrix4::Translate(m, Neg3(p));
  if (x != 0) m = TMatrix4::Mul(m, TMatrix4::RotateX(x));
  if (y != 0) m = TMatrix4::Mul(m, TMatrix4::RotateY(y));
  if (z != 0) m = TMatrix4::Mul(m, TMatrix4::RotateZ(z));
  // Undone in Z, Y, X order, so that P stays where it is under any angles.
  TMatrix4::Translate(m, TVector3::Rotate(p, {}, {-x, -y, -z}, true));
  MatMultiply(m);
}

void TVELObject::UpdateMaterial(TVEMaterial* material) {
  FAppliedMaterial = material;
  if (!material) return;
  TVEShaderLib* shaders = EngineData() ? &EngineData()->Shader() : nullptr;
  // With no shader defines yet, they are built once at quality 2 before the material loads its
  // data against them.
  if (shaders && shaders->ShaderDefines().Count() == 0) {
    shaders->Quality = 2;
    shaders->BuildDefines();
  }
  material->LoadDataIfNeeded(shaders ? &shaders->ShaderDefines() : nullptr);
}

void TVELObject::ClearBasicPrimitives() {
  Vertice.Base().Clear();
  for (TVELObject* c : FChildren) c->ClearBasicPrimitives();
}

void TVELObject::CenterPivot() {
  // An object without vertices is left as it is.
  if (Vertice.Count() == 0) return;
  TGLVectorf4 sphere;
  CalculateBoundingSphere(sphere, true);
  const TGLVectorf3 c{sphere.x, sphere.y, sphere.z};
  TGLVectorf3& translate = Vertice.Transform.Translate;
  // Moves the vertices so the sphere centre becomes the translate. The world offset goes through
  // the reverse transform into local units, and the vertices move the opposite way. Moves under
  // 1e-5 are ignored.
  if (Vec3Distance(c, translate) > 1e-5f) {
    const TGLVectorf3 d = Vertice.ApplyReverseTransform(Vec3Sub(c, translate), false);
    OffsetVertices(Neg3(d));
    translate = c;
  }
  CalculateBoundingSphere(BoundingSphere[0], false);
  Apply(false, true);
}

TGLVectorf3 TVELObject::CurrentDirection(const TGLVectorf3& axis) const {
  const TGLVectorf3 d = Vec3RotateOrdered(axis, {}, Vertice.Transform.Rotate, Vertice.RotateOrder);
  if (!FRunTimeMatrixSet) return d;
  // With w = 0 the translation part of the matrix has no effect; the vector is multiplied on the
  // left of the matrix.
  const TGLVectorf4 r = TMatrix4::Mul(TGLVectorf4{d.x, d.y, d.z, 0}, RunTimeMatrix);
  return {r.x, r.y, r.z};
}

void TVELObject::InvertVerticeOrder() {
  const int count = Vertice.Count();
  if (count < 2) return;
  // Swapping the second and third vertex reverses each triangle's winding. With 7 vertices,
  // triangles 0-2 and 3-5 change and vertex 6 is left alone.
  for (int i = 0; i + 2 < count; i += 3) {
    Vertice.Exchange(i + 1, i + 2);
    for (int k = i; k < i + 3; ++k)
      if (TVEVertex* v = Vertice.GetItem(k)) v->Normal = Neg3(v->Normal);
  }
  Apply(false, true);
}

void TVELObject::Mirror(bool x, bool y, bool z) {
  // Only the first requested axis, in x, y, z order, is mirrored. Each normal is rotated 180
  // degrees about that axis.
  for (TVEVertex* v : Vertice.Base().Vertices()) {
    if (!v) continue;
    if (x) {
      v->Position.x = -v->Position.x;
      v->Normal = TVector3::Rotate(v->Normal, {}, {180, 0, 0}, false);
    } else if (y) {
      v->Position.y = -v->Position.y;
      v->Normal = TVector3::Rotate(v->Normal, {}, {0, 180, 0}, false);
    } else if (z) {
      v->Position.z = -v->Position.z;
      v->Normal = TVector3::Rotate(v->Normal, {}, {0, 0, 180}, false);
    }
  }
  // Mirroring one axis reverses the winding, so the order is inverted and the normals are negated
  // again.
  InvertVerticeOrder();
}

void TVELObject::RenderSelection() {
  TVEVBOPart* part = Vertice.VBOPart();
  TVEVBO* vbo = part ? part->GetVBO() : nullptr;
  if (Vertice.Count() == 0 || !vbo) return;
  // Pending data is uploaded before the part is drawn from the buffer.
  vbo->UploadPending();
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_BLEND, false);
  // Draws the part as 2-pixel outlines with blending off; only the polygon mode is set back
  // afterwards.
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  state.SetLineWidth(2);
  TVEShaderLib* shaders = EngineData() ? &EngineData()->Shader() : nullptr;
  const int units = EngineData() ? EngineData()->RenderInfo().UsedTexUnits : 0;
  vbo->Bind();
  vbo->ActivateElement(shaders, TVEVBOElementKind::Vertex, units);
  part->Draw(GL_TRIANGLES);
  vbo->DeactivateElement(shaders, TVEVBOElementKind::Vertex, units);
  vbo->Unbind();
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// ---- editor description

namespace {
template <class Fn>
void ForDescendants(TVELObject& o, Fn fn) {
  for (int i = 0; i < o.Count(); ++i) {
    fn(*o.Items(i));
    ForDescendants(*o.Items(i), fn);
  }
}
}  // namespace

void TVELObject::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  using T = TVEEditorValueType;
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", group, 1);
  editor.AddProperty(group, "Name", entry, [this] { NameChanged(); }, 0, &FEditedName, T::String);
  // The editor holds the field's address, so filling it here shows the current name. NameChanged
  // copies an edit back.
  FEditedName = Name();

  editor.AddCategory(parent, "Components", group, 1);
  // Calling the non-const Components() here makes the component list if none exists yet.
  editor.AddProperty(group, "Components", entry, {}, 0, Components(), T::ScriptComponents);
  editor.AddProperty(group, "Components Prefabs", entry, {}, 0, &Components()->Prefabs(), T::ComponentPrefabs);
  editor.AddProperty(group, "Attributes", entry, {}, 0, &Attributes, T::AttributeList);

  editor.AddCategory(parent, "Rendering", group, 1);
  editor.AddProperty(group, "Material", entry, [this] { MaterialChanged(); }, 0, &Vertice.MaterialValue(),
                     T::Material);
  editor.AddProperty(group, "Visible", entry,
                     [this] {
                       // The editor has already written the new value into the enabled field.
                       // Setting it again applies it, and the value is copied to every descendant
                       // and marks the adapter's rendering dirty.
                       const bool value = Vertice.Enabled();
                       Vertice.SetEnabled(value);
                       ForDescendants(*this, [value](TVELObject& o) { o.Vertice.SetEnabled(value); });
                       if (TVEVBOPart* part = Vertice.VBOPart())
                         if (part->Adapter()) part->Adapter()->Rendering().Dirty = true;
                       Changed();
                     },
                     0, &Vertice.EnabledValue(), T::Boolean);
  editor.AddProperty(group, "Static", entry, {}, 0, &Vertice.StaticGeometry, T::Boolean);
  editor.AddProperty(group, "Template", entry,
                     [this] {
                       const bool value = Vertice.Template;
                       ForDescendants(*this, [value](TVELObject& o) { o.Vertice.Template = value; });
                     },
                     0, &Vertice.Template, T::Boolean);
  editor.AddProperty(group, "Vertex Color", entry,
                     [this] {
                       Vertice.SetIncludeVerticeColor(Vertice.IncludeVerticeColor());
                       Apply(false, true);
                     },
                     0, &Vertice.IncludeVerticeColorValue(), T::Boolean);
  editor.AddProperty(group, "Include tangent", entry, [this] { Apply(false, true); }, 0,
                     &Vertice.ForceIncludeTangent, T::Boolean);

  editor.AddCategory(parent, "Collision", group, 1);
  editor.AddProperty(group, "Types", entry,
                     [this] {
                       // The normalised collision types are stored here and copied to every
                       // descendant.
                       const TVECollisionTypes value = NormalizeCollisionTypes(Vertice.Collisions);
                       Vertice.Collisions = value;
                       ForDescendants(*this, [value](TVELObject& o) { o.Vertice.Collisions = value; });
                     },
                     0, &Vertice.Collisions.Bits, T::CollisionTypes);

  const TVEEditorSetter transformChanged = [this] { TransformChanged(); };
  editor.AddCategory(parent, "Transform", group, 1);
  TVETransform::PublishTransform(editor, group, Vertice.Transform, transformChanged);
  editor.AddProperty(group, "Rotate Order", entry, transformChanged, 0, &Vertice.RotateOrder, T::VectorOrder);

  editor.AddCategory(parent, "Texture", group, Vertice.Material() ? 1 : 0);
  TVETransform::PublishTransform(editor, group, Vertice.Texture, transformChanged);

  editor.AddCategory(parent, "Material Properties", group, 1);
  Vertice.ShaderProperties().AddToPropertyGrid(editor, group, [this] { Vertice.ShaderProperties().UpdateEnabled(); });

  TVEFlowComponent::PublishProperties(parent, editor);
}

void TVELGroupObject::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  // A group object also hides Scripting, which its base publishes through TVEFlowComponent.
  for (const char* category : {"Rendering", "Collision", "Transform", "Texture", "Scripting"})
    editor.RemoveCategory(category);
}

// ---- records

void TVELObject::WriteClassHeader(const TVELObject& object, TStream& stream) {
  // CreateFromStream reads this header to pick the class before the record itself.
  H::WriteVersion(stream, 1);
  H::WriteAnsiString(stream, object.ClassName());
}

void TVELObject::SaveToStream(TStream& stream, bool vertexMode) const {
  WriteClassHeader(*this, stream);
  SaveRecord(stream, vertexMode);
}

// Field order must match LoadFromStream. The GUID came with version 4, attributes with 2 and
// components with 3.
void TVELObject::SaveRecord(TStream& s, bool vertexMode) const {
  H::WriteVersion(s, 4);
  Vertice.SaveToStream(s, vertexMode);
  H::WriteAnsiString(s, Name());
  H::WriteByte(s, UseSeperateVBO ? 1 : 0);
  H::WriteByte(s, OwnsChildren ? 1 : 0);
  H::WriteCardinal(s, StoredValue);
  VEUniqueID::WriteToStream(FGUID, s);
  std::string text;
  if (Attributes.GetCount() > 0) {
    pugi::xml_document doc;
    Attributes.SaveToXML(doc.append_child("a"));
    // No attributes means an empty string, which the loader treats as no document.
    text = RecordDocumentText(doc);
  }
  H::WriteAnsiString(s, text);
  ComponentsOrEmpty(*this).SaveToStream(s);
  H::WriteInteger(s, Count());
  // Each child is written with its own class header, so it can be read as any registered class.
  for (const TVELObject* c : FChildren) c->SaveToStream(s, vertexMode);
}

void TVELObject::LoadFromStream(TVELoadContext& context) {
  TStream& s = *context.Stream;
  const int version = H::ReadVersion(s);
  if (version < 1 || version > 4) H::RaiseVersionError();
  Vertice.LoadFromStream(s, context.EngineData);
  std::string name;
  H::ReadAnsiString(s, name);
  SetName(name);
  UseSeperateVBO = H::ReadByte(s) != 0;
  // Set once the children held now are gone, each freed or left by the flag
  // it was placed under.
  const bool ownsChildren = H::ReadByte(s) != 0;
  StoredValue = H::ReadCardinal(s);
  if (version >= 4) {
    TGUID id;
    VEUniqueID::ReadFromStream(s, id);
    SetGUID(id);
  }
  if (version >= 2) {
    std::string text;
    H::ReadAnsiString(s, text);
    Attributes.Clear();
    if (!text.empty()) {
      pugi::xml_document doc;
      if (!doc.load_buffer(text.data(), text.size())) throw EReadError("Invalid attribute document");
      Attributes.LoadFromXML(doc.document_element());
    }
  }
  if (version >= 3) Components()->LoadFromStream(s);
  const std::int32_t n = H::ReadInteger(s);
  const std::int64_t left = s.BytesLeft();
  // Each child needs at least kMinChildRecord bytes. For example, 1000 children with 5000 bytes
  // left need 6000 and throw. A negative BytesLeft means unknown length, so only the sign of n is
  // checked then.
  if (n < 0 || (left >= 0 && static_cast<std::int64_t>(n) * kMinChildRecord > left))
    throw EReadError("Child count beyond the end of the stream");
  // At the depth limit only a childless object may still be read.
  if (context.Depth >= kMaxLObjectDepth) {
    if (n > 0) throw EReadError("Level objects nested too deeply");
  }
  // Old children are cleared only after all of this object's fields are read, and under the old
  // flag.
  Clear();
  OwnsChildren = ownsChildren;
  // The depth counts nesting only while this object's children are being read.
  ++context.Depth;
  // The children read are this object's to free, whatever the stored flag
  // says: only it holds them (a failed read frees them with it too).
  for (std::int32_t i = 0; i < n; ++i) AdoptChild(ReadObject(context, false));
  --context.Depth;
}

void TVELObject::ResolveReferences(TVELObject& root) {
  // Children resolve first; every lookup searches from the root that was passed in.
  for (TVELObject* c : FChildren) c->ResolveReferences(root);
  // An object without a component list is skipped without creating one.
  if (!std::as_const(*this).Components()) return;
  TVEScriptComponentList& list = *Components();
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    TVEPropertyList& props = list.Items(i)->Properties();
    for (std::int32_t j = 0; j < props.Count(); ++j) {
      TVEProperty* p = props.Items(j);
      if (!p || p->ValueType() != ptLevelObject) continue;
      // A GUID found nowhere keeps its text (the property reads as nil), so
      // saving the tree again loses no reference.
      if (TVELObject* target = root.FindChildByGUID(p->GetAsGUID())) p->SetLevelObject(target);
    }
  }
}

void TVELObject::SaveStateToStream(TStream& s) const {
  H::WriteVersion(s, 1);
  // The material is stored by name and looked up in the engine's material library on load.
  H::WriteString(s, Vertice.Material() ? Vertice.Material()->Name() : std::string());
  for (bool flag : {Vertice.Enabled(), Vertice.StaticGeometry, Vertice.Template, Vertice.IncludeVerticeColor(),
                    Vertice.ForceIncludeTangent})
    H::WriteByte(s, flag ? 1 : 0);
  H::WriteMatrix4(s, RunTimeMatrix);
  Vertice.ShaderProperties().SaveToStream(s);
}

void TVELObject::LoadStateFromStream(TStream& s) {
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  std::string name;
  H::ReadString(s, name);
  TVEMaterial* material = nullptr;
  // An unknown or empty name, or no engine data, gives no material.
  if (!name.empty() && EngineData()) material = EngineData()->Material().GetItemN(name);
  if (material != Vertice.Material()) SetMaterial(material, false);
  std::uint8_t flags[5];
  for (auto& f : flags) f = H::ReadByte(s);
  // Each setter runs only when the stored flag differs from the current state.
  if ((flags[0] != 0) != Vertice.Enabled()) Vertice.SetEnabled(flags[0] != 0);
  if ((flags[1] != 0) != Vertice.StaticGeometry) Vertice.SetStaticGeometry(flags[1] != 0);
  Vertice.Template = flags[2] != 0;
  if ((flags[3] != 0) != Vertice.IncludeVerticeColor()) Vertice.SetIncludeVerticeColor(flags[3] != 0);
  Vertice.ForceIncludeTangent = flags[4] != 0;
  RunTimeMatrix = H::ReadMatrix4(s);
  Vertice.ShaderProperties().LoadFromStream(s);
}

std::unique_ptr<TVELObject> TVELObject::CreateFromStream(TStream& s, TVEEngineData* engineData,
                                                         std::string* className) {
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  std::string name;
  H::ReadAnsiString(s, name);
  // The name is handed back so the caller can report an unknown class.
  if (className) *className = name;
  const TVELObjectClassList& registry = TVELObjectClassList::Instance();
  const TVELObjectClassEntity* entity = registry.Items(registry.IndexOf(name));
  // A name that is not registered gives null.
  return entity ? entity->Factory(engineData) : nullptr;
}

std::unique_ptr<TVELObject> TVELObject::ReadObject(TVELoadContext& context, bool resolve) {
  std::string name;
  std::unique_ptr<TVELObject> object = CreateFromStream(*context.Stream, context.EngineData, &name);
  // The record carries no length, so nothing after an unknown class can be read.
  if (!object) throw EReadError("Unknown level object class: " + name);
  object->LoadFromStream(context);
  // Only the top call resolves, once the whole tree is read. Children are read with false, so
  // references can point anywhere in the tree.
  if (resolve) object->ResolveReferences(*object);
  return object;
}

std::unique_ptr<TVELObject> TVELObject::FromStream(TStream& stream, TVEEngineData* engineData, TVELevel* level,
                                                   bool flag) {
  // Reading starts at depth 0 with the given level and flag.
  TVELoadContext context{&stream, engineData, level, flag, 0};
  return ReadObject(context, true);
}

namespace {
// Gives every object in the tree a fresh GUID. FromNode calls it after references were resolved,
// so links already bound by pointer survive the change.
void Renew(TVELObject& o) {
  TGUID id;
  VEUniqueID::CreateNew(id);
  o.SetGUID(id);
  for (int i = 0; i < o.Count(); ++i) Renew(*o.Items(i));
}
void Prepare(TVELObject& o) {
  o.CheckMaterial();
  for (int i = 0; i < o.Count(); ++i) Prepare(*o.Items(i));
}
}  // namespace

void TVELObject::ToNode(const TVEURL& url) const {
  // The file goes through a buffered adapter into the compressor; Finish writes the compressed
  // tail before the adapters are destroyed.
  std::unique_ptr<TStream> file = TVEFileManager::OpenWrite(url);
  if (!file) throw EFCreateError("Cannot create " + url.ToString());
  auto buffered = std::make_unique<TVEBufferedStreamAdapter>(std::move(file), false, true);
  TVECompressStreamAdapter deflate(std::move(buffered), 1);
  SaveToStream(deflate, false);
  deflate.Finish();
}

void TVELObject::ToNode(TStream& file) const {
  // Writes compressed into a stream the caller holds; the adapter is made with false.
  TVECompressStreamAdapter deflate(std::make_unique<TVEStreamAdapter>(&file, false), 1);
  SaveToStream(deflate, false);
  deflate.Finish();
}

std::unique_ptr<TVELObject> TVELObject::FromNode(const TVEURL& url, TVEEngineData* engineData, TVELevel* level) {
  std::unique_ptr<TStream> file;
  try {
    // An open failure, whether thrown or returned as null, gives null. Errors while reading the
    // record itself still propagate.
    file = TVEFileManager::OpenRead(url, false, false);
  } catch (const EVEException&) {
    return nullptr;
  }
  if (!file) return nullptr;
  return FromNode(std::move(file), engineData, level);
}

std::unique_ptr<TVELObject> TVELObject::FromNode(std::unique_ptr<TStream> file, TVEEngineData* engineData,
                                                 TVELevel* level) {
  auto buffered = std::make_unique<TVEBufferedStreamAdapter>(std::move(file), true, false);
  TVECompressStreamAdapter inflate(std::move(buffered), 0);
  // The tree is read and its references resolved. GUIDs are then renewed, spheres and buffers
  // rebuilt with the loaded vertices kept, and materials checked.
  std::unique_ptr<TVELObject> object = FromStream(inflate, engineData, level);
  Renew(*object);
  object->Apply(true, true);
  Prepare(*object);
  return object;
}

// ---- null and skip objects

void TVELGroupObject::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  // A group object adds its own version byte after the base record; SaveRecord writes it.
  if (H::ReadVersion(*context.Stream) != 1) H::RaiseVersionError();
}

void TVELGroupObject::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
}

// ---- registry

TVELObjectClassList& TVELObjectClassList::Instance() {
  // A function-local static, made on first use.
  static TVELObjectClassList list;
  return list;
}

void TVELObjectClassList::Add(const char* name, std::unique_ptr<TVELObject> (*factory)(TVEEngineData*)) {
  // A name already held keeps its first factory; later ones are ignored.
  if (IndexOf(name) >= 0) return;
  // The hash is kept to 32 bits and used as a quick filter before names are compared.
  FItems.push_back({name, static_cast<std::uint32_t>(std::hash<std::string_view>{}(name)), factory});
}

void TVELObjectClassList::Clear() { FItems.clear(); }

int TVELObjectClassList::IndexOf(std::string_view name) const {
  const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
  // Searches from the end; the name text is compared only when the hashes match.
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].Hash == hash && FItems[static_cast<std::size_t>(i)].Name == name) return i;
  return -1;
}

const TVELObjectClassEntity* TVELObjectClassList::Items(int index) const {
  return index >= 0 && index < Count() ? &FItems[static_cast<std::size_t>(index)] : nullptr;
}

// Registration happens at start-up, before any reader runs; Add ignores a
// name it holds, so calling again changes nothing, and after Clear restores.
void RegisterLevelObjectClasses() {
  RegisterLObjectClass<TVELObject>();
  RegisterLObjectClass<TVELNullObject>();
  RegisterLObjectClass<TVELSkipObject>();
}

}  // namespace vesk
