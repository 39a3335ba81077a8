/*
 * Implements trigger zones that track which collision entries lie inside them, raise
 * OnCollisionEnter, OnCollisionStay and OnCollisionExit for those entries, and answer geometry
 * tests for spheres and rotated boxes. A zone joins its level's AreaObjects list when it is built.
 * Each frame runs BeginFrame, then EntryStep for each entry, then EndFrame. FInside holds the
 * entries that have had Enter, and FFrame holds the entries seen this frame. An entry that is in
 * FInside but missing from FFrame at EndFrame gets Exit. The zone stays attached as holder to each
 * listed entry, so EntryDestroyed can remove a dying entry from both lists.
 */
#include "Engine/engine/collision/VELevelZone.h"

#include <cmath>
#include <numbers>
#include <span>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/component/VEPropertyEditor.h"
#include "Engine/engine/scene/VELevel.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

// A zone's lists are short: ten cached nodes each.
constexpr int kZoneListCache = 10;

}  // namespace

// ---- TVELZone

TVELZone::TVELZone(TVEEngineData* engineData)
    : TVELObject(engineData),
      FInside(new TVELinkedListCache(kZoneListCache), true),
      FFrame(new TVELinkedListCache(kZoneListCache), true) {
  // Without engine data or a current level, the zone joins no list, and the destructor then has
  // nothing to remove.
  if (engineData && engineData->Level) {
    FLevel = engineData->Level;
    FLevelNode = FLevel->AreaObjects.Add(this);
  }
}

// Detaches from every entry still listed, so that no entry keeps a pointer to the freed zone.
TVELZone::~TVELZone() {
  // The node belongs to the level joined, whichever level is current now.
  if (FLevelNode && FLevel) FLevel->AreaObjects.RemoveEntity(FLevelNode);
  for (TVELinkedListNode* n = FInside.Head(); n; n = n->Next)
    static_cast<TVECollisionEntry*>(n->Data)->DetachHolder(this);
  for (TVELinkedListNode* n = FFrame.Head(); n; n = n->Next)
    static_cast<TVECollisionEntry*>(n->Data)->DetachHolder(this);
  // Freed by the Exit handler: the entry has left both lists but still holds us.
  if (FRaising) FRaising->DetachHolder(this);
}

// The casts are tried in the order box, sphere, point, and the first one that succeeds picks the
// test. A point entry is tested by its Position alone.
bool TVELZone::EntryInArea(const TVECollisionEntry& entry) const {
  if (const auto* box = dynamic_cast<const TVECollisionAABB*>(&entry)) return AABBEntryInArea(*box);
  if (const auto* sphere = dynamic_cast<const TVECollisionSphere*>(&entry)) return SphereEntryInArea(*sphere);
  if (dynamic_cast<const TVECollisionPoint*>(&entry)) return PointIsIn(entry.Position);
  return false;
}

// FFrame is copied before it is cleared because ReleaseIfGone checks list membership. After the
// clear, an entry still in FInside stays attached and an entry in neither list is detached.
void TVELZone::BeginFrame() {
  std::vector<TVECollisionEntry*> seen;
  for (TVELinkedListNode* n = FFrame.Head(); n; n = n->Next) seen.push_back(static_cast<TVECollisionEntry*>(n->Data));
  FFrame.Clear();
  for (TVECollisionEntry* entry : seen) ReleaseIfGone(entry);
}

// Entries outside the area are skipped here, and their absence from FFrame is what causes Exit at
// EndFrame. AttachHolder runs before Enter, so EntryDestroyed reaches this zone if a handler
// destroys the entry.
void TVELZone::EntryStep(TVECollisionEntry* entry) {
  if (!entry || !EntryInArea(*entry)) return;
  entry->AttachHolder(this);
  if (!FInside.ContainsItem(entry)) {
    FInside.Add(entry);
    if (!RaiseEvent("OnCollisionEnter", entry)) return;
  }
  // The Enter handler may have destroyed the entry, which then left the zone.
  if (FInside.ContainsItem(entry)) FFrame.Add(entry);
}

void TVELZone::EndFrame() {
  // From the last to the first. Handlers may destroy entries, which then
  // leave both lists, so each step checks the entry is still listed.
  std::vector<TVECollisionEntry*> gone, inside;
  // This pass only collects entries, because raising Exit while walking FInside would change the
  // list under the walk.
  for (TVELinkedListNode* n = FInside.Tail(); n; n = n->Prev) {
    auto* entry = static_cast<TVECollisionEntry*>(n->Data);
    if (!FFrame.ContainsItem(entry)) gone.push_back(entry);
  }
  for (TVECollisionEntry* entry : gone) {
    if (!FInside.ContainsItem(entry)) continue;
    FInside.Remove(entry);
    // Still attached through the handler: its destruction clears FRaising.
    FRaising = entry;
    if (!RaiseEvent("OnCollisionExit", entry)) return;
    // If FRaising was cleared, EntryDestroyed has already detached the entry. Otherwise the entry
    // is detached unless a handler put it back in a list.
    if (FRaising) ReleaseIfGone(entry);
    FRaising = nullptr;
  }
  // An entry first stepped this frame is in both lists, so it gets Enter during EntryStep and Stay
  // here in the same frame.
  for (TVELinkedListNode* n = FInside.Tail(); n; n = n->Prev) inside.push_back(static_cast<TVECollisionEntry*>(n->Data));
  for (TVECollisionEntry* entry : inside) {
    if (FInside.ContainsItem(entry) && !RaiseEvent("OnCollisionStay", entry)) return;
  }
}

// Runs the host callback first and then the component event, and returns false as soon as either
// one has freed the zone.
bool TVELZone::RaiseEvent(std::string_view event, TVECollisionEntry* entry) {
  // Scripts get the entry under its kind's class; the handle goes stale with it.
  const TVEEventObject argument{entry, &VECollisionClasses::Of(*entry)};
  // A false result from Fire means the host callback freed the zone, so no member may be touched
  // afterwards.
  if (!FLiveness.Fire(OnCollisionEvent, *this, event, entry)) return false;
  // An entry the host's handler destroyed has left the zone: no event names it.
  if (FRaising != entry && !FInside.ContainsItem(entry)) return true;
  // The watch is taken before SendEvent, so Alive reports whether the zone survived the script
  // handlers.
  const TVELiveness::TWatch alive = FLiveness.Watch();
  SendEvent(event, argument);
  return alive.Alive();
}

// Drops the zone's hold only when the entry is in neither list.
void TVELZone::ReleaseIfGone(TVECollisionEntry* entry) {
  if (!FInside.ContainsItem(entry) && !FFrame.ContainsItem(entry)) entry->DetachHolder(this);
}

// Clearing FRaising tells EndFrame that the entry is gone, so it skips ReleaseIfGone on freed
// memory. The loops repeat until Remove finds no more copies of the entry.
void TVELZone::EntryDestroyed(TVECollisionEntry* entry) {
  if (FRaising == entry) FRaising = nullptr;
  while (FInside.Remove(entry)) {
  }
  while (FFrame.Remove(entry)) {
  }
  entry->DetachHolder(this);
}

void TVELZone::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  editor.RemoveCategory("Rendering");
  editor.RemoveCategory("Collision");
}

// The shape fields follow the transform before the base class applies it.
void TVELZone::Apply(bool keepVertices, bool updateVertices) {
  ShapeFromTransform();
  TVELObject::Apply(keepVertices, updateVertices);
}

void TVELZone::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  // Only record version 1 is accepted. The shape is not stored in the record, since SaveRecord
  // writes only the version, so it is rebuilt from the loaded transform.
  if (H::ReadVersion(*context.Stream) != 1) H::RaiseVersionError();
  ShapeFromTransform();
}

void TVELZone::SaveRecord(TStream& stream, bool vertexMode) const {
  TVELObject::SaveRecord(stream, vertexMode);
  H::WriteVersion(stream, 1);
}

// Sets a translucent magenta fill with alpha 0.08 and turns culling off so the inner faces show.
// EndHighlight then sets culling on and blending off, whatever they were before.
void TVELZone::BeginHighlight() {
  TVERenderState& state = VERenderState();
  state.SetColor4f(1, 0, 1, 0.08f);
  state.SetLineWidth(2);
  state.SetEnabled(GL_CULL_FACE, false);
  state.SetEnabled(GL_BLEND, true);
  state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void TVELZone::EndHighlight() {
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_CULL_FACE, true);
  state.SetEnabled(GL_BLEND, false);
}

// ---- TVELSphereZone

void TVELSphereZone::ShapeFromTransform() {
  // Only the x scale sets the radius, and the y and z scales are ignored.
  Position = Vertice.Transform.Translate;
  Radius = Vertice.Transform.Scale.x;
}

bool TVELSphereZone::PointIsIn(const TGLVectorf3& point) const { return Vec3Distance(point, Position) <= Radius; }

// With a unit vector a, b is 1, and the b == 0 check catches a direction that normalizes to zero.
// The roots (c ± sqrt(d)) / b are where origin + t·a lies on the sphere. Example: origin 0, centre
// (10,0,0), Radius 2 and direction +x give c = 10, d = 4 and a far root of 12, so the result is
// true. Direction −x gives a far root of −8, which is below −2, so the result is false.
bool TVELSphereZone::RayCutsArea(const TGLVectorf3& origin, const TGLVectorf3& direction) const {
  const TGLVectorf3 a = Vec3Normalize(direction);
  const TGLVectorf3 v = Vec3Sub(Position, origin);
  const float b = Vec3Dot(a, a);
  if (b == 0) return false;
  const float c = Vec3Dot(a, v);
  const float d = c * c - b * (Vec3Dot(v, v) - Radius * Radius);
  if (d < 0) return false;
  return (c + std::sqrt(d)) / b >= -Radius;
}

// Example with centre (10,0,0) and Radius 2, starting from 0: the roots are 8 and 12. An end at
// (5,0,0) gives length 5, so the result is false. An end at (9,0,0) gives length 9, so 8 counts
// and the result is true.
bool TVELSphereZone::LineCutsArea(const TGLVectorf3& start, const TGLVectorf3& end) const {
  const TGLVectorf3 a = Vec3Normalize(Vec3Sub(end, start));
  const TGLVectorf3 v = Vec3Sub(Position, start);
  const float b = Vec3Dot(a, a);
  if (b == 0) return PointIsIn(start);
  if (Vec3Dot(v, v) <= Radius * Radius) return true;  // starts inside
  const float c = Vec3Dot(a, v);
  const float d = c * c - b * (Vec3Dot(v, v) - Radius * Radius);
  if (d < 0) return false;
  // A root counts only on the segment: one behind the start does not.
  const float length = Vec3Distance(start, end);
  const float t1 = (c - std::sqrt(d)) / b, t2 = (c + std::sqrt(d)) / b;
  return (t1 >= 0 && t1 <= length) || (t2 >= 0 && t2 <= length);
}

bool TVELSphereZone::SphereEntryInArea(const TVECollisionSphere& entry) const {
  // The spheres overlap when the centre distance is at most the sum of the radii, and touching
  // counts.
  return Vec3Distance(entry.Position, Position) <= entry.Radius + Radius;
}

bool TVELSphereZone::SphereInArea(const TGLVectorf4& sphere) const {
  return Vec3Distance({sphere.x, sphere.y, sphere.z}, Position) <= sphere.w + Radius;
}

// Rejects the zone as soon as its centre lies more than Radius on the positive side of any plane.
bool TVELSphereZone::PlanesInArea(const TVEBoxPlanes& planes) const {
  for (const TGLVectorf4& plane : planes)
    if (PlaneSide(plane, Position) > Radius) return false;
  return true;
}

bool TVELSphereZone::AABBEntryInArea(const TVECollisionAABB& entry) const {
  // An entry whose plane normals are all zero has no sweep planes yet.
  bool swept = false;
  for (const TGLVectorf4& plane : entry.Planes) swept = swept || plane.x != 0 || plane.y != 0 || plane.z != 0;
  if (!swept) return AABBInArea(entry.Position, entry.Size);
  return PlanesInArea(entry.Planes);
}

bool TVELSphereZone::AABBInArea(const TGLVectorf3& position, const TGLVectorf3& half) const {
  return PlanesInArea(BoxPlanes(BoxCorners(position, half)));
}

void TVELSphereZone::Assign(const TVELObject& source) {
  TVELZone::Assign(source);
  // The shape is copied only from another sphere zone. Any other source copies only the base
  // fields.
  if (const auto* other = dynamic_cast<const TVELSphereZone*>(&source)) {
    Position = other->Position;
    Radius = other->Radius;
  }
}

void TVELSphereZone::RenderSelection() {
  // Draws 10 bands by 10 segments, each split into two triangles, which makes 600 vertices.
  // Latitude runs from −π/2 to π/2, and segment 10 lands back on segment 0.
  constexpr int kBands = 10, kSegments = 10;
  const auto at = [this](int band, int segment) {
    const double lat = std::numbers::pi * band / kBands - std::numbers::pi / 2;
    const double lon = 2 * std::numbers::pi * segment / kSegments;
    return TGLVectorf3{Position.x + static_cast<float>(Radius * std::cos(lat) * std::cos(lon)),
                       Position.y + static_cast<float>(Radius * std::sin(lat)),
                       Position.z + static_cast<float>(Radius * std::cos(lat) * std::sin(lon))};
  };
  BeginHighlight();
  glBegin(GL_TRIANGLES);
  for (int band = 0; band < kBands; ++band)
    for (int segment = 0; segment < kSegments; ++segment) {
      const TGLVectorf3 p[4] = {at(band, segment), at(band, segment + 1), at(band + 1, segment + 1),
                                at(band + 1, segment)};
      // The pattern {0,1,2,0,2,3} splits the quad p0..p3 into two triangles that share the edge
      // p0–p2.
      for (int k : {0, 1, 2, 0, 2, 3}) glVertex3f(p[k].x, p[k].y, p[k].z);
    }
  glEnd();
  EndHighlight();
}

// ---- TVELCubeZone

void TVELCubeZone::ShapeFromTransform() {
  Position = Vertice.Transform.Translate;
  // Halved, so that a scale of 4 makes the box span ±2 around Position.
  Size = Vec3Scale(Vertice.Transform.Scale, 0.5f);
  Rotation = Vertice.Transform.Rotate;
}

// The corners are recomputed on every query, so the queries always reflect the current fields.
TVEBoxCorners TVELCubeZone::Corners() const { return TVECollisionAABB::RotatedBoxCorners(Position, Size, Rotation); }

bool TVELCubeZone::Contains(const TVEBoxPlanes& planes, const TGLVectorf3& p, float tolerance) const {
  // The rotated corner order gives planes whose normals point into the box.
  for (const TGLVectorf4& plane : planes)
    if (PlaneSide(plane, p) < -tolerance) return false;
  return true;
}

// With a tolerance of 0, points on a face count as inside.
bool TVELCubeZone::PointIsIn(const TGLVectorf3& point) const { return Contains(BoxPlanes(Corners()), point, 0); }

bool TVELCubeZone::RayCutsArea(const TGLVectorf3& origin, const TGLVectorf3& direction) const {
  // The ray is treated as a segment 10000 units long, so the box is not found beyond that
  // distance.
  return LineCutsArea(origin, Vec3Add(origin, Vec3Scale(Vec3Normalize(direction), 10000.0f)));
}

// Rejects when both ends lie outside the same face plane, and accepts when either end is inside.
// Otherwise it tests the segment against each face polygon.
bool TVELCubeZone::LineCutsArea(const TGLVectorf3& start, const TGLVectorf3& end) const {
  const TVEBoxCorners corners = Corners();
  const TVEBoxPlanes planes = BoxPlanes(corners);
  for (const TGLVectorf4& plane : planes)
    if (PlaneSide(plane, start) < 0 && PlaneSide(plane, end) < 0) return false;
  if (Contains(planes, start, 0) || Contains(planes, end, 0)) return true;
  for (const auto& face : kBoxFaces) {
    const TGLVectorf3 polygon[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
    if (SegmentPolygonIntersect(std::span<const TGLVectorf3>(polygon), start, end)) return true;
  }
  return false;
}

bool TVELCubeZone::SphereEntryInArea(const TVECollisionSphere& entry) const {
  // The centre may lie up to the entry's radius outside each face plane.
  return Contains(BoxPlanes(Corners()), entry.Position, entry.Radius);
}

bool TVELCubeZone::SphereInArea(const TGLVectorf4& sphere) const {
  return Contains(BoxPlanes(Corners()), {sphere.x, sphere.y, sphere.z}, sphere.w);
}

// Uses the entry's current Position and Size only, with no sweep planes.
bool TVELCubeZone::AABBEntryInArea(const TVECollisionAABB& entry) const {
  return AABBInArea(entry.Position, entry.Size);
}

bool TVELCubeZone::AABBInArea(const TGLVectorf3& position, const TGLVectorf3& half) const {
  // The zone's axes are the unit axes rotated about the origin. The entry is axis-aligned, so the
  // world axes stand for its axes, and BoxesOverlap compares the two boxes using their
  // half-extents.
  const TGLVectorf3 origin{};
  const std::array<TGLVectorf3, 3> axes{TVector3::Rotate({1, 0, 0}, origin, Rotation, false),
                                        TVector3::Rotate({0, 1, 0}, origin, Rotation, false),
                                        TVector3::Rotate({0, 0, 1}, origin, Rotation, false)};
  const std::array<TGLVectorf3, 3> world{TGLVectorf3{1, 0, 0}, TGLVectorf3{0, 1, 0}, TGLVectorf3{0, 0, 1}};
  return TVECollisionAABB::BoxesOverlap(Position, position, axes, world, Size, half);
}

void TVELCubeZone::Assign(const TVELObject& source) {
  TVELZone::Assign(source);
  // The shape is copied only from another cube zone.
  if (const auto* other = dynamic_cast<const TVELCubeZone*>(&source)) {
    Position = other->Position;
    Size = other->Size;
    Rotation = other->Rotation;
  }
}

void TVELCubeZone::RenderSelection() {
  // Emits one quad per face listed in kBoxFaces.
  const TVEBoxCorners corners = Corners();
  BeginHighlight();
  glBegin(GL_QUADS);
  for (const auto& face : kBoxFaces)
    for (int k : face) glVertex3f(corners[k].x, corners[k].y, corners[k].z);
  glEnd();
  EndHighlight();
}

}  // namespace vesk
