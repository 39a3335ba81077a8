#pragma once
// Collision entries: moving shapes (point, sphere, axis-aligned box) that a
// level moves every frame through the static geometry of a collision tree.
// Each frame an entry turns its velocity into a move, sweeps the move
// against the tree's triangles, reflects or slides where it hits, applies
// friction and gravity, and moves. A level object can own an entry: it is
// then the entry's owner and follows its moves.
#include <vector>

#include "Engine/engine/collision/VECollisionBox.h"
#include "Engine/engine/collision/VECollisionRecords.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VELiveness.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVECollisionEntry;
class TVECollisionTree;
class TVELObject;
class TVELZone;
struct TQelNativeClass;

// The host classes under which entries reach scripts: here, not with the
// binding module, because zones hand entries to script events.
namespace VECollisionClasses {
extern const TQelNativeClass Entry;
extern const TQelNativeClass Point;
extern const TQelNativeClass Sphere;
extern const TQelNativeClass AABB;
// The class of the entry's own kind.
const TQelNativeClass& Of(const TVECollisionEntry& entry);
}  // namespace VECollisionClasses

// A container of entries (entry list, zone listener, a zone's lists). An
// entry tells every container it joined when it is destroyed, whatever its
// OnDestroy hook says, so no container keeps a freed entry.
class IVECollisionEntryHolder {
 public:
  virtual void EntryDestroyed(TVECollisionEntry* entry) = 0;

 protected:
  ~IVECollisionEntryHolder() = default;
};

class TVEMaterial;
class TVEPerfTimer;

class TVECollisionEntry {
 public:
  TVECollisionEntry();
  // Raises OnDestroy first.
  virtual ~TVECollisionEntry();
  TVECollisionEntry(const TVECollisionEntry&) = delete;
  TVECollisionEntry& operator=(const TVECollisionEntry&) = delete;

  // Fills the node list with the leaves the move from Position to end may touch.
  virtual void CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) = 0;
  // Position += delta, then OnMove with the new position.
  virtual void MoveBy(const TGLVectorf3& delta);
  // Tests the move against the node list's triangles; rewrites it on a hit.
  virtual bool Sweep(TGLVectorf3& move, TVEMaterial*& material, TVELObject*& object) = 0;
  virtual bool Overlaps(const TVECollisionEntry& other) const;
  bool MaxPossibleVelocity(const TVECollisionTree& tree, TGLVectorf3& velocity);
  bool MaxPossibleVelocity(const TVECollisionTree& tree, TGLVectorf3& velocity, TVEMaterial*& material);
  virtual bool MaxPossibleVelocity(const TVECollisionTree& tree, TGLVectorf3& velocity, TVEMaterial*& material,
                                   TVELObject*& object);
  // One frame of movement; true when anything was hit.
  virtual bool Process(const TVECollisionTree& tree, const TVEPerfTimer& timer);
  virtual void AddVelocity(const TGLVectorf3& v) { Velocity = Vec3Add(Velocity, v); }
  // Whether the zone holds the entry; the zone decides by the entry's kind.
  bool IsInZone(const TVELZone& zone) const;

  const TVELinkedList& Nodes() const { return FNodes; }

  // Containers call these when the entry joins and when it leaves them for
  // good; attaching twice keeps one link.
  void AttachHolder(IVECollisionEntryHolder* holder);
  void DetachHolder(IVECollisionEntryHolder* holder);

  float CollPowerLoose = 0;
  float SpeedPowerLoose = 0;
  TGLVectorf3 Position{};
  TGLVectorf3 Velocity{};
  // Set by the entry list every frame, consumed by Process.
  TGLVectorf3 GravityStep{};
  bool UseReflection = true;
  TVEMoveEvent OnMove;
  TVECollisionNotifyEvent OnCollision;
  TVECollisionNotifyEvent OnDestroy;
  // The level object bound to the entry; set and cleared by it.
  TVELObject* Owner = nullptr;

 protected:
  TVELinkedList FNodes;
  // Set by a sweep that moved the entry's end off a surface: the move without
  // that nudge, which is what the entry's speed is made of.
  bool FNudged = false;
  TGLVectorf3 FUnnudgedMove{};

 private:
  std::vector<IVECollisionEntryHolder*> FHolders;
  // A handler may free its own entry.
  TVELiveness FLiveness;
};

class TVECollisionPoint : public TVECollisionEntry {
 public:
  void CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) override;
  bool Sweep(TGLVectorf3& move, TVEMaterial*& material, TVELObject*& object) override;
  bool Overlaps(const TVECollisionEntry& other) const override;
};

class TVECollisionSphere : public TVECollisionEntry {
 public:
  void CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) override;
  bool Sweep(TGLVectorf3& move, TVEMaterial*& material, TVELObject*& object) override;
  bool Overlaps(const TVECollisionEntry& other) const override;

  float Radius = 0;

 private:
  // The first touch of the node list's triangles along the move from
  // `from`: the fraction of the move (0 to 1) and the touched triangle's
  // normal.
  bool FindContact(const TGLVectord3& from, const TGLVectorf3& move, double& time, TGLVectorf3& normal) const;
};

class TVECollisionAABB : public TVECollisionEntry {
 public:
  void CollectNodes(const TVECollisionTree& tree, const TGLVectorf3& end) override;
  bool Sweep(TGLVectorf3& move, TVEMaterial*& material, TVELObject*& object) override;
  bool Overlaps(const TVECollisionEntry&) const override { return false; }

  static TVEBoxCorners BoxCorners(const TGLVectorf3& centre, const TGLVectorf3& half) {
    return vesk::BoxCorners(centre, half);
  }
  // Offsets rotated about the origin by the angles (X, Y, Z order); y
  // positive for corners {0, 1, 4, 5}.
  static TVEBoxCorners RotatedBoxCorners(const TGLVectorf3& centre, const TGLVectorf3& half,
                                         const TGLVectorf3& angles);
  static TVEBoxPlanes BoxPlanes(const TVEBoxCorners& corners) { return vesk::BoxPlanes(corners); }
  // Separating axes of two oriented boxes: three face axes each and the nine
  // cross products, no tolerance.
  static bool BoxesOverlap(const TGLVectorf3& centreA, const TGLVectorf3& centreB,
                           const std::array<TGLVectorf3, 3>& axesA, const std::array<TGLVectorf3, 3>& axesB,
                           const TGLVectorf3& halfA, const TGLVectorf3& halfB);

  // Appends the corner vertices (TVEVertex*) of every triangle in the box at
  // Position, once per leaf that holds it.
  void TrianglesInBox(const TVECollisionTree& tree, TVEList& target);
  bool PointInBox(const TGLVectorf3& point) const;
  bool ClipEdgesToBox(const TGLVectorf3& p, const TGLVectorf3& q, const TGLVectorf3& r, TGLVectorf3& crossPR,
                      TGLVectorf3& crossQR) const;
  void UpdateBox();

  TGLVectorf3 Size{};  // half-extents
  TVEBoxCorners Corners{};
  TVEBoxPlanes Planes{};

 private:
  // The fraction of the move (0 to 1) at which the box at `from` first
  // touches a triangle of the node list it moves against; 1 for none.
  double FirstTouch(const TGLVectorf3& from, const TGLVectorf3& move) const;
};

// True when the ray from start through the point meets the sphere (centre
// x, y, z and radius w) in front of start; a start inside the sphere meets it.
bool RayCutsSphere(const TGLVectorf4& sphere, const TGLVectorf3& start, const TGLVectorf3& through);

}  // namespace vesk
