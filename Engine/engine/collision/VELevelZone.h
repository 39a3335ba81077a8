#pragma once
// Trigger zones: level objects, spheres or rotated boxes shaped by their
// transform, that the level's zone listener runs every frame against the
// entries it watches, raising OnCollisionEnter, OnCollisionStay and
// OnCollisionExit. They also answer point, ray, segment, sphere and box
// questions for scripts.
#include <functional>
#include <string_view>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VELiveness.h"

namespace vesk {

class TVELZone : public TVELObject, public IVECollisionEntryHolder {
 public:
  // Joins the zone list of the engine data's current level.
  explicit TVELZone(TVEEngineData* engineData);
  ~TVELZone() override;

  virtual bool PointIsIn(const TGLVectorf3& point) const = 0;
  virtual bool RayCutsArea(const TGLVectorf3& origin, const TGLVectorf3& direction) const = 0;
  virtual bool LineCutsArea(const TGLVectorf3& start, const TGLVectorf3& end) const = 0;
  virtual bool SphereEntryInArea(const TVECollisionSphere& entry) const = 0;
  // sphere: centre x, y, z and radius w.
  virtual bool SphereInArea(const TGLVectorf4& sphere) const = 0;
  virtual bool AABBEntryInArea(const TVECollisionAABB& entry) const = 0;
  virtual bool AABBInArea(const TGLVectorf3& position, const TGLVectorf3& half) const = 0;
  // Box, sphere and point entries by their shape; anything else is outside.
  virtual bool EntryInArea(const TVECollisionEntry& entry) const;

  // The listener's frame: begin, one step per watched entry, end. An event
  // handler may free the zone: the steps stop at once, and callers watch its
  // liveness before going on with the zone.
  void BeginFrame();
  void EntryStep(TVECollisionEntry* entry);
  void EndFrame();

  const TVELiveness& Liveness() const { return FLiveness; }

  const TVELinkedList& InsideList() const { return FInside; }
  const TVELinkedList& FrameList() const { return FFrame; }

  // Told of every zone event before the component event goes out.
  std::function<void(TVELZone& zone, std::string_view event, TVECollisionEntry* entry)> OnCollisionEvent;

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void Apply(bool keepVertices, bool updateVertices) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;

  void EntryDestroyed(TVECollisionEntry* entry) override;

 protected:
  // Takes the shape from the transform.
  virtual void ShapeFromTransform() = 0;
  // Editor highlight state around the kinds' shapes.
  static void BeginHighlight();
  static void EndHighlight();

 private:
  friend class TVELevel;
  // Whether the zone still lives after its handlers.
  bool RaiseEvent(std::string_view event, TVECollisionEntry* entry);
  void ReleaseIfGone(TVECollisionEntry* entry);

  TVELevel* FLevel = nullptr;
  TVELinkedListNode* FLevelNode = nullptr;
  TVELinkedList FInside;
  TVELinkedList FFrame;
  TVECollisionEntry* FRaising = nullptr;  // the entry whose Exit is being raised
  TVELiveness FLiveness;
};

class TVELSphereZone : public TVELZone {
  VE_LOBJECT_KIND(TVELSphereZone)

 public:
  using TVELZone::TVELZone;

  bool PointIsIn(const TGLVectorf3& point) const override;
  // The ray's line meets the sphere no further than Radius behind the origin.
  bool RayCutsArea(const TGLVectorf3& origin, const TGLVectorf3& direction) const override;
  // The segment meets the sphere between its ends, or starts inside it.
  bool LineCutsArea(const TGLVectorf3& start, const TGLVectorf3& end) const override;
  bool SphereEntryInArea(const TVECollisionSphere& entry) const override;
  bool SphereInArea(const TGLVectorf4& sphere) const override;
  // Planes of the entry's last sweep; an entry that never swept uses its
  // current position and size.
  bool AABBEntryInArea(const TVECollisionAABB& entry) const override;
  bool AABBInArea(const TGLVectorf3& position, const TGLVectorf3& half) const override;

  void Assign(const TVELObject& source) override;
  void RenderSelection() override;

  TGLVectorf3 Position{};
  float Radius = 0;

 protected:
  void ShapeFromTransform() override;

 private:
  bool PlanesInArea(const TVEBoxPlanes& planes) const;
};

class TVELCubeZone : public TVELZone {
  VE_LOBJECT_KIND(TVELCubeZone)

 public:
  using TVELZone::TVELZone;

  bool PointIsIn(const TGLVectorf3& point) const override;
  bool RayCutsArea(const TGLVectorf3& origin, const TGLVectorf3& direction) const override;
  bool LineCutsArea(const TGLVectorf3& start, const TGLVectorf3& end) const override;
  bool SphereEntryInArea(const TVECollisionSphere& entry) const override;
  bool SphereInArea(const TGLVectorf4& sphere) const override;
  bool AABBEntryInArea(const TVECollisionAABB& entry) const override;
  bool AABBInArea(const TGLVectorf3& position, const TGLVectorf3& half) const override;

  void Assign(const TVELObject& source) override;
  void RenderSelection() override;

  TGLVectorf3 Position{};
  TGLVectorf3 Size{};  // half-extents
  TGLVectorf3 Rotation{};  // degrees

 protected:
  void ShapeFromTransform() override;

 private:
  TVEBoxCorners Corners() const;
  // Every plane distance (inward normals) at least -tolerance.
  bool Contains(const TVEBoxPlanes& planes, const TGLVectorf3& p, float tolerance) const;
};

}  // namespace vesk
