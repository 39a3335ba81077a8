#pragma once
// Effects drawn after the scene (lens flares, light coronas and the like): the
// library runs their visibility updates, draws the visible ones and gives them
// their end-of-frame step. Effect kinds come with the effects subsystem.
#include <memory>
#include <vector>

#include "Engine/services/VEMapSector.h"
#include "Engine/services/VEServiceLog.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

class TVECamera;
class TVECollisionTree;
class TVEPerfTimer;
class TVERenderInfo;

class TVEPostSceneEffect {
 public:
  virtual ~TVEPostSceneEffect() = default;
  // Sets Visible; the collision tree answers occlusion, the sectors visibility.
  virtual void UpdateVisibility(TVERenderInfo& info, TVECollisionTree* collisionTree,
                                const TVEMapSectorList* sectors) = 0;
  virtual void Render(TVERenderInfo& info) = 0;
  // End of frame: fades and the like.
  virtual void Finish(TVEPerfTimer* timer) { (void)timer; }

  bool Enabled = true;
  bool Visible = false;
};

class TVEPostSceneEffectLib {
 public:
  void Clear() { FItems.clear(); }
  int Add(std::unique_ptr<TVEPostSceneEffect> effect);
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TVEPostSceneEffect* GetItemI(int index) const;

  // Takes the view from the render info and camera, then updates every
  // effect's visibility from the last to the first while Busy is set.
  void PrepareEffects(TVERenderInfo& info, TVECollisionTree* collisionTree, const TVEMapSectorList* sectors,
                      TVECamera* camera);
  // Every enabled effect whose visibility flag is set.
  void RenderEffects(TVERenderInfo& info);
  void FinishEffects(TVEPerfTimer* timer);

  bool Busy() const { return FBusy; }
  // The view the last PrepareEffects took.
  const TGLMatrixf4& ViewMatrix() const { return FViewMatrix; }
  const TGLVectorf3& ViewPosition() const { return FViewPosition; }

 private:
  std::vector<std::unique_ptr<TVEPostSceneEffect>> FItems;
  TGLMatrixf4 FViewMatrix = TMatrix4::Identity();
  TGLVectorf3 FViewPosition{};
  bool FBusy = false;
  TVEAbsentService FAbsent;
};

}  // namespace vesk
