#pragma once
// Sectors and portals of a level as level object kinds. Until the sector code
// arrives a sector is a box for visibility, its octree holds no nodes, and
// the records keep what they read so a level saves back unchanged.
#include <cstdint>
#include <string>

#include "Engine/scene/VELObject.h"
#include "Engine/services/VEMapSector.h"
#include "Engine/services/VEServiceLog.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

class TVEFrustum;
class TVEMaterial;

// The box tree over a sector's static geometry. Its nodes come with the
// sector code; a read octree record is kept as bytes and written back.
class TVESectorOctree {
 public:
  // Points the octree's copy of the object's geometry at the material.
  void SetMaterial(TVELObject* object, TVEMaterial* material);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  std::string FRecord;  // empty: no record read, an empty octree is written
  TVEAbsentService FAbsent;
};

class TVEMapSector : public TVELObject {
  VE_LOBJECT_KIND(TVEMapSector)

 public:
  using TVELObject::TVELObject;

  // Fills the visibility set with the sectors of the list whose box the
  // frustum sees; the camera position is kept for portal walks.
  static void CheckVisibility(const TGLVectorf3& position, const TVEFrustum& frustum,
                              TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors);

  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  // The box follows the final geometry of the sector and its children.
  void Apply(bool keepVertices, bool updateVertices) override;
  void UpdateBox();

  TVESectorOctree Octree;
  TVEMapPortalList Portals;  // not owned; the level fills it after loading
  std::int32_t OctreeMinLevel = 0;
  std::int32_t OctreeMaxLevel = 4;
  std::int32_t OctreeVertice = 5000;
  TGLVectorf3 BoxMin{};
  TGLVectorf3 BoxMax{};
};

class TVEMapPortal : public TVELObject {
  VE_LOBJECT_KIND(TVEMapPortal)

 public:
  using TVELObject::TVELObject;

  void Assign(const TVELObject& source) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  // Sectors are named in records by absolute name under the root.
  void ResolveReferences(TVELObject& root) override;

  TVEMapSector* Front = nullptr;  // borrowed; either may be nil
  TVEMapSector* Back = nullptr;
  bool Enabled = true;
  bool FrontEnabled = true;
  bool BackEnabled = true;

 private:
  // A name found nowhere is kept and written back, so no reference is lost.
  std::string FFrontName, FBackName;
};

// TVEMapSector, TVEMapPortal in this order, after RegisterLevelObjectClasses;
// a second call does nothing.
void RegisterMapSectorClasses();

}  // namespace vesk
