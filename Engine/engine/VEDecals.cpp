/*
 * Keeps an ordered list of decals, each wrapping a scene object and counting down a lifetime when
 * one was given. The library owns every decal in its list and deletes it on Clear, on index
 * Delete, when the count limit pushes it out or when its time runs out. New decals go to the tail
 * and the limit removes from the head, so the oldest go first. A decal is either a flat quad
 * turned onto a surface normal or the collision-tree triangles cut to a cube around a point.
 * Process is called each frame with the timer to age and expire decals.
 */
#include "Engine/engine/VEDecals.h"

#include <algorithm>
#include <array>
#include <set>
#include <cmath>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

TVEDynamicDecal* DecalOf(const TVELinkedListNode* node) { return static_cast<TVEDynamicDecal*>(node->Data); }

}  // namespace

// --- decal ---------------------------------------------------------------------------------------

TVEDynamicDecal::TVEDynamicDecal(TVELObject* object, double time)
    : DecalObj(object), RemainTime(time), TimedDecal(time > 0) {}

// The object is deleted only when OwnsObject is set; otherwise whoever made it keeps it.
TVEDynamicDecal::~TVEDynamicDecal() {
  if (OwnsObject) delete DecalObj;
}

// Untimed decals count down as well, but TimedDecal stays false, so they never expire.
void TVEDynamicDecal::Process(const TVEPerfTimer& timer) { RemainTime -= timer.GetDeltaTime(); }

// --- library -------------------------------------------------------------------------------------

TVEDynamicDecalLib::TVEDynamicDecalLib(TVEEngineData* engineData) : FEngineData(engineData) {}

TVEDynamicDecalLib::~TVEDynamicDecalLib() { Clear(); }

void TVEDynamicDecalLib::Clear() {
  // Every decal is deleted first, then the emptied nodes are cleared.
  for (TVELinkedListNode* n = FDecals.Tail(); n; n = n->Prev) delete DecalOf(n);
  FDecals.Clear();
}

TVEDynamicDecal* TVEDynamicDecalLib::Add(TVEDynamicDecal* decal) {
  // A null or already listed decal returns nullptr and is not deleted; the caller keeps it.
  if (!decal || FDecals.ContainsItem(decal)) return nullptr;
  FDecals.Add(decal);
  ApplyLimit();
  return decal;
}

TVEDynamicDecal* TVEDynamicDecalLib::Add(TVELObject* object, double time) {
  // A new decal cannot be in the list yet, so no duplicate check is needed and the result is never
  // null.
  auto* decal = new TVEDynamicDecal(object, time);
  FDecals.Add(decal);
  ApplyLimit();
  return decal;
}

void TVEDynamicDecalLib::ApplyLimit() {
  // Zero or a negative value means no limit. With MaxElements 3, a fourth decal deletes the head,
  // the oldest.
  if (MaxElements <= 0) return;
  while (FDecals.Count() > MaxElements) {
    TVELinkedListNode* oldest = FDecals.Head();
    TVEDynamicDecal* decal = DecalOf(oldest);
    FDecals.RemoveEntity(oldest);
    delete decal;
  }
}

TVEQuaternion TVEDynamicDecalLib::PlaneOrientation(const TGLVectorf3& normal, float rotation) {
  TVEQuaternion q;
  // Only an exact -z normal takes this branch, where normal + z would be the zero vector and could
  // not be normalized.
  if (normal.x == 0 && normal.y == 0 && normal.z == -1) {
    q = QuaternionFromAxisAngle({0, 1, 0}, 180);
  } else {
    // h lies halfway between +z and the normal; doubling the angle from h to the normal turns +z
    // onto the normal. The normal is expected to have unit length. Example: (1, 0, 0) gives h =
    // (0.707, 0, 0.707), 45 degrees doubled to 90, about the axis (0, 0.707, 0).
    const TGLVectorf3 h = Vec3Normalize(TGLVectorf3{normal.x, normal.y, normal.z + 1});
    // The clamp keeps acos defined when rounding pushes the dot product just past 1.
    const float cosine = std::clamp(Vec3Dot(h, normal), -1.0f, 1.0f);
    const float angle = static_cast<float>(2 * std::acos(cosine) * 180 / 3.14159265358979323846);
    q = QuaternionFromAxisAngle(Vec3Cross(h, normal), angle);
  }
  // A turn about the normal itself spins the quad within the surface plane.
  if (rotation != 0) q = QuaternionMul(QuaternionFromAxisAngle(normal, rotation), q);
  return q;
}

TVEDynamicDecal* TVEDynamicDecalLib::AddPlane(const TGLVectorf3& position, const TGLVectorf3& normal,
                                              const TGLVectorf2& size, TVEMaterial* material, double time) {
  return AddPlane(position, normal, size, 0, material, time);
}

TVEDynamicDecal* TVEDynamicDecalLib::AddPlane(const TGLVectorf3& position, const TGLVectorf3& normal,
                                              const TGLVectorf2& size, float rotation, TVEMaterial* material,
                                              double time) {
  // The x-y plane facing +z, turned onto the normal as it is built.
  TVELPrimitivePlane creator(FEngineData, {});
  creator.Width = size.x;
  creator.Height = size.y;
  creator.Rotation = PlaneOrientation(normal, rotation);
  creator.UseRotation = true;
  // The object is released only when it is handed to Add, which always keeps it.
  std::unique_ptr<TVELObject> object = creator.CreateObject();
  object->MoveBy(position, true);
  object->SetMaterial(material, false);
  object->Apply(false, true);
  return Add(object.release(), time);
}

void TVEDynamicDecalLib::ClipTriangle(const TVECollisionAABB& box, const TVEVertex& p, const TVEVertex& q,
                                      const TVEVertex& r, std::vector<TVEVertex>& out) {
  // New corners copy every attribute of p and take only a new position.
  const bool inP = box.PointInBox(p.Position), inQ = box.PointInBox(q.Position), inR = box.PointInBox(r.Position);
  // Only triangles whose first corner lies inside are kept (and cut).
  if (!inP) return;
  const auto at = [&p](const TGLVectorf3& position) {
    TVEVertex v = p;
    v.Position = position;
    return v;
  };
  TGLVectorf3 x{}, y{};
  if (inQ && inR) {
    out.insert(out.end(), {p, q, r});
  } else if (inQ) {
    box.ClipEdgesToBox(p.Position, q.Position, r.Position, x, y);
    out.insert(out.end(), {p, q, at(x), at(x), q, at(y)});
  } else if (inR) {
    box.ClipEdgesToBox(p.Position, r.Position, q.Position, x, y);
    out.insert(out.end(), {p, at(x), r, r, at(x), at(y)});
  } else {
    // Only p inside: one smaller triangle p, x, y.
    box.ClipEdgesToBox(q.Position, r.Position, p.Position, x, y);
    out.insert(out.end(), {p, at(x), at(y)});
  }
}

TVEDynamicDecal* TVEDynamicDecalLib::AddVolume(const TGLVectorf3& centre, float size, TVEMaterial* material,
                                               double time, const TVECollisionTree* tree) {
  // Without a tree no triangles are found, and an empty object is still added as a decal.
  auto object = std::make_unique<TVELObject>(FEngineData);
  {
    TVECollisionAABB box;
    box.Position = centre;
    box.Size = {size, size, size};
    box.UpdateBox();
    TVEList corners;
    if (tree) box.TrianglesInBox(*tree, corners);
    std::vector<TVEVertex> kept;
    // The tree lists a triangle once per leaf that holds it; the decal takes
    // it once, or its copies would fight over the same depth.
    std::set<std::array<const void*, 3>> seen;
    // Three vertex pointers per triangle; a trailing partial group is ignored.
    for (std::int32_t i = 0; i + 2 < corners.Count(); i += 3) {
      // The key is the three pointers in order, so only copies listed in the same corner order are
      // merged.
      const std::array<const void*, 3> key{corners.GetItem(i), corners.GetItem(i + 1), corners.GetItem(i + 2)};
      if (!seen.insert(key).second) continue;
      ClipTriangle(box, *static_cast<TVEVertex*>(corners.GetItem(i)), *static_cast<TVEVertex*>(corners.GetItem(i + 1)),
                   *static_cast<TVEVertex*>(corners.GetItem(i + 2)), kept);
    }
    for (const TVEVertex& v : kept) object->Vertice.InternalAdd(v);
  }
  object->SetMaterial(material, true);
  object->Apply(false, true);
  return Add(object.release(), time);
}

void TVEDynamicDecalLib::Delete(std::int32_t index) {
  // Out of range indexes do nothing; the decal is deleted before its node is removed.
  if (index < 0 || index >= FDecals.Count()) return;
  delete static_cast<TVEDynamicDecal*>(FDecals.GetItemAt(index));
  FDecals.Delete(index);
}

std::int32_t TVEDynamicDecalLib::IndexOf(const TVEDynamicDecal* decal) const {
  // Walks from the tail, counting down from Count - 1, so the head is index 0; -1 means the decal
  // is not in the list.
  std::int32_t i = FDecals.Count() - 1;
  for (TVELinkedListNode* n = FDecals.Tail(); n; n = n->Prev, --i)
    if (n->Data == decal) return i;
  return -1;
}

TVEDynamicDecal* TVEDynamicDecalLib::GetItem(std::int32_t index) {
  if (index < 0 || index >= FDecals.Count()) return nullptr;
  return static_cast<TVEDynamicDecal*>(FDecals.GetItemAt(index));
}

void TVEDynamicDecalLib::Process(const TVEPerfTimer& timer) {
  for (TVELinkedListNode* n = FDecals.Tail(); n;) {
    // Prev is saved first because the current node may be removed below.
    TVELinkedListNode* previous = n->Prev;
    TVEDynamicDecal* decal = DecalOf(n);
    decal->Process(timer);
    // Not greater than zero also catches exactly zero: 0.05 left with a 0.05 delta expires this
    // frame.
    if (decal->TimedDecal && !(decal->RemainTime > 0)) {
      FDecals.RemoveEntity(n);
      delete decal;
    }
    n = previous;
  }
}

}  // namespace vesk
