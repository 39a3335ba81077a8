#pragma once
// Sectors and portals of a level as level object kinds. A sector is a convex
// room whose geometry is its inward-facing hull, drawing its static geometry
// through its sector octree; portals are openings joining two sectors. From
// a viewpoint the portal walk finds the sectors seen through chains of
// portals, narrowing a screen rectangle at each, and their octree nodes in
// the frustum; the same graph answers whether one point might see another.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/collision/VESectorOctree.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEFrustum;
class TVEMapPortal;

// The query passed from sector to sector: viewpoint, modelview x projection
// and the clip rectangle in normalised device coordinates.
struct TVESectorQuery {
  TGLVectorf3 Viewpoint{};
  TGLMatrixf4 Matrix{};
  float Top = 1, Left = -1, Right = 1, Bottom = -1;
};

struct TVEPortalRect {
  float MinX = 3.4028235e38f, MinY = 3.4028235e38f;
  float MaxX = -3.4028235e38f, MaxY = -3.4028235e38f;
};

class TVESectorPathNode {
 public:
  TVESectorPathNode(TVESectorPathNode* parent, TVEMapSector* sector, TVEMapPortal* portal)
      : Sector(sector), Portal(portal) {
    SetParent(parent);
  }
  // Nodes naming this one as parent read nil from now on; scripts can hold
  // nodes: their handles go with them.
  ~TVESectorPathNode();
  TVESectorPathNode(const TVESectorPathNode&) = delete;
  TVESectorPathNode& operator=(const TVESectorPathNode&) = delete;
  TVESectorPathNode* Add(TVEMapSector* sector, TVEMapPortal* portal);
  // Depth first, this node first.
  void CollectNodesWithSector(const TVEMapSector* sector, std::vector<TVESectorPathNode*>& list);
  bool SectorInTree(const TVEMapSector* sector) const;
  bool ReachesSector(const TVEMapSector* sector) const;

  // Nil once the parent is freed. A parent that would close a ring (this node
  // or one below it by parent links) is not taken: walks up would never end.
  TVESectorPathNode* Parent() const { return FParent; }
  void SetParent(TVESectorPathNode* parent);

  TVEMapSector* Sector;
  TVEMapPortal* Portal;
  std::vector<std::unique_ptr<TVESectorPathNode>> SubNodes;

 private:
  TVESectorPathNode* FParent = nullptr;
  // Nodes given this one as parent by SetParent; sub nodes go with it anyway,
  // so Add does not list them (paths add many).
  std::vector<TVESectorPathNode*> FNamedBy;
};

class TVESectorPathTree {
 public:
  explicit TVESectorPathTree(TVEMapSector* root) : RootNode(nullptr, root, nullptr) {}
  TVESectorPathNode RootNode;
};

class TVEMapSector : public TVELObject {
  VE_LOBJECT_KIND(TVEMapSector)

 public:
  // Made for the engine data's current level, it joins that level's list.
  explicit TVEMapSector(TVEEngineData* engineData);
  ~TVEMapSector() override;

  // Inside every plane of the inward hull's triangles (children's too).
  bool PointInSector(const TGLVectorf3& point) const;
  void BuildOctree(TVELObject* root);
  // The walk with the current OpenGL modelview x projection.
  void StartQuery(const TGLVectorf3& viewpoint, TVEMapSectorVisibility& visibility);
  void StartQuery(const TGLVectorf3& viewpoint, const TGLMatrixf4& matrix, TVEMapSectorVisibility& visibility);
  void ExecuteQuery(const TVESectorQuery& query, TVEMapSectorVisibility& visibility);
  void PathToSector(TVEMapSector* target, TVESectorPathNode& node);

  // Refills the set from the sectors containing the viewpoint; the first
  // form reads the OpenGL matrices, the second takes modelview x projection.
  static void CheckVisibility(const TGLVectorf3& viewpoint, const TVEFrustum& frustum,
                              TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors);
  static void CheckVisibility(const TGLVectorf3& viewpoint, const TGLMatrixf4& matrix, const TVEFrustum& frustum,
                              TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors);
  // Also true when only one point lies in a sector: nothing is culled wrongly.
  static bool PointMightSeePoint(const TGLVectorf3& a, const TGLVectorf3& b, const TVEMapSectorList& sectors);

  bool IntersectLocal(const TGLVectorf3&, const TGLVectorf3&, TGLVectorf3&) override { return false; }
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void RenderSelection() override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void ResolveReferences(TVELObject& root) override;

  TVESectorOctree Octree;
  TVEMapPortalList Portals;  // not owned; the level fills it after loading
  std::int32_t OctreeMinLevel = 0;
  std::int32_t OctreeMaxLevel = 4;
  std::int32_t OctreeVertice = 5000;

 private:
  friend class TVELevel;
  TVELevel* FLevel = nullptr;  // the level whose list holds it; nil once freed
};

class TVEMapPortal : public TVELObject {
  VE_LOBJECT_KIND(TVEMapPortal)

 public:
  explicit TVEMapPortal(TVEEngineData* engineData);
  ~TVEMapPortal() override;

  bool PointInFront(const TGLVectorf3& point) const;
  // Projects the geometry's vertices (children's too) by the matrix.
  void Portal2D(const TGLMatrixf4& matrix, bool& inFront, TVEPortalRect& rect) const;
  // The segment crosses one of the portal's triangles where they are drawn,
  // or a child where the child is drawn: the child's matrix already holds
  // the portal's, so the child takes the line as given.
  bool IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void RenderSelection() override;
  void Assign(const TVELObject& source) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  // Sectors are named in records by absolute name under the root.
  void ResolveReferences(TVELObject& root) override;

  // A side picked anew (nil for none): the portal leaves the previous
  // sector's portal list and joins the new one's, so the walk follows the
  // change; an unresolved name read for that side is dropped.
  void SetFrontSector(TVEMapSector* sector);
  void SetBackSector(TVEMapSector* sector);

  TVEMapSector* FrontSector = nullptr;  // borrowed; either may be nil
  TVEMapSector* BackSector = nullptr;
  bool Enabled = true;
  bool FrontEnabled = true;
  bool BackEnabled = true;

 private:
  friend class TVELevel;
  void Relink(TVEMapSector*& side, std::string& name, TVEMapSector* sector);

  // A name found nowhere is kept and written back, so no reference is lost.
  std::string FFrontName, FBackName;
  // What the editor picks; applied by the setters above.
  TVEMapSector* FEditedFront = nullptr;
  TVEMapSector* FEditedBack = nullptr;
  TVELevel* FLevel = nullptr;

 protected:
  // The portal's own triangles only.
  bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
};

}  // namespace vesk
