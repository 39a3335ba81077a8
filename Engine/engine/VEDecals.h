#pragma once
// Dynamic decals: level objects made at run time to mark a surface, for a
// limited time or until removed. The library holds a bounded list of them and
// builds their geometry, a square turned to a surface normal or the level
// triangles inside a cube cut at its faces. Drawing the objects is not its
// business; it holds and ends them.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/vbo/VEVBOLib.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVECollisionAABB;
class TVECollisionTree;
class TVEEngineData;
class TVELObject;
class TVEMaterial;
class TVEPerfTimer;

class TVEDynamicDecal : public TVEComponentObject {
 public:
  // TimedDecal := time > 0.
  TVEDynamicDecal(TVELObject* object, double time);
  // Frees DecalObj when it owns it.
  ~TVEDynamicDecal() override;
  void Process(const TVEPerfTimer& timer);

  TVELObject* DecalObj = nullptr;
  bool OwnsObject = true;
  double RemainTime = 0;
  bool TimedDecal = false;
};

class TVEDynamicDecalLib : public TVEComponentObject {
 public:
  explicit TVEDynamicDecalLib(TVEEngineData* engineData);
  ~TVEDynamicDecalLib() override;

  void Clear();
  // Nil when the decal is held already; otherwise it is taken over.
  TVEDynamicDecal* Add(TVEDynamicDecal* decal);
  TVEDynamicDecal* Add(TVELObject* object, double time);
  TVEDynamicDecal* AddPlane(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& size,
                            TVEMaterial* material, double time);
  TVEDynamicDecal* AddPlane(const TGLVectorf3& position, const TGLVectorf3& normal, const TGLVectorf2& size,
                            float rotation, TVEMaterial* material, double time);
  // size: the cube's half-extent. A nil tree gives an object without vertices.
  TVEDynamicDecal* AddVolume(const TGLVectorf3& centre, float size, TVEMaterial* material, double time,
                             const TVECollisionTree* tree);
  void Delete(std::int32_t index);
  std::int32_t IndexOf(const TVEDynamicDecal* decal) const;
  TVEDynamicDecal* GetItem(std::int32_t index);
  TVEDynamicDecal* Items(std::int32_t index) { return GetItem(index); }
  std::int32_t GetCount() const { return FDecals.Count(); }
  std::int32_t Count() const { return GetCount(); }
  // Ends the decals whose time ran out; once per frame.
  virtual void Process(const TVEPerfTimer& timer);

  // The orientation that turns the +z plane to the normal, then about it.
  static TVEQuaternion PlaneOrientation(const TGLVectorf3& normal, float rotation);
  // The parts of triangle (P, Q, R) kept inside the box, as vertex triples;
  // nothing when P lies outside. New corners copy P but for the position.
  static void ClipTriangle(const TVECollisionAABB& box, const TVEVertex& p, const TVEVertex& q, const TVEVertex& r,
                           std::vector<TVEVertex>& out);

  // 0 or less: no limit.
  std::int32_t MaxElements = 1000;

 private:
  void ApplyLimit();
  TVEEngineData* FEngineData;
  TVELinkedList FDecals{new TVELinkedListCache(1000), true};
};

}  // namespace vesk
