#pragma once
// Effects drawn over the finished frame (light glows, lens flares) that
// belong to a point of the scene: the base class projects the point and
// decides whether it can be seen; the library runs their visibility
// updates, draws the visible ones and gives them their end-of-frame step.
// The kinds live in Engine/services/VEPostEffectKinds.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/component/VEComponent.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/services/VEServiceLog.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVECamera;
class TVECollisionTree;
class TVEPerfTimer;
class TVERenderInfo;
class TVEShaderLib;
class TVEPostSceneEffect;
class TVEPostSceneEffectLib;

// Told by the library just before it frees an effect the owner still holds,
// so the owner drops its pointer (and keeps what it needs of the effect).
class IVEPostSceneEffectOwner {
 public:
  virtual void PostEffectFreed(TVEPostSceneEffect& effect) = 0;

 protected:
  ~IVEPostSceneEffectOwner() = default;
};

// True when the segment start..end hits the tree's geometry (the first hit
// ends the search, back faces culled). The collision tree lies above this
// library: RegisterWorldServices installs the hook. Without it nothing
// occludes.
using TVEEffectOcclusionHook =
    std::function<bool(const TVECollisionTree& tree, const TGLVectorf3& start, const TGLVectorf3& end)>;
TVEEffectOcclusionHook& EffectOcclusionHook();

class TVEPostSceneEffect : public TVEComponentObject {
 public:
  TVEPostSceneEffect();
  ~TVEPostSceneEffect() override;

  virtual bool GetIsVisible() const { return FIsVisible; }
  virtual void SetEnabled(bool value) { FEnabled = value; }
  // The line from the camera to OcclusionTarget hits nothing in the tree.
  virtual bool IsNotOccluded(const TVECollisionTree& tree, const TVECamera* camera, const TVERenderInfo& info);
  // Sets IsVisible; the camera may be nil (the render info's view is used).
  virtual void UpdateVisibility(TVERenderInfo& info, const TVECollisionTree* collisionTree, const TVECamera* camera,
                                const TVEMapSectorList* sectors);
  // As UpdateVisibility up to the screen test, then one depth value of
  // depthFramebuffer (0: none) against the projected depth.
  virtual void UpdateVisibilityDepth(TVERenderInfo& info, std::uint32_t depthFramebuffer, const TVECamera* camera);
  virtual void Render(TVERenderInfo& info) = 0;
  virtual void FinishPass(TVEPerfTimer* timer) { (void)timer; }

  // Orthographic projection on the current eye's viewport; near == far puts
  // far at the render info's MaxZValue.
  void BeginOrtho(TVERenderInfo& info, float left, float right, float bottom, float top, float zNear, float zFar);
  void EndOrtho(TVERenderInfo& info);
  // view × projection (row vectors).
  static TGLMatrixf4 ComputeViewProjection(const TVERenderInfo& info, const TVECamera* camera);
  TGLVectorf3 ProjectPosition(const TGLVectorf3& point, const TGLMatrixf4& matrix) const;
  float DirectionFactor(const TGLVectorf3& viewer) const;
  bool InViewDelta(const TGLVectorf3& viewer) const { return DirectionFactor(viewer) >= MaxDelta; }
  TGLVectorf3 OcclusionTarget(const TGLVectorf3& cameraPosition) const;

  bool Enabled() const { return FEnabled; }
  bool IsVisible() const { return FIsVisible; }
  bool BehindCamera() const { return FBehindCamera; }
  const TGLVectorf3& Position2D() const { return FPosition2D; }
  TVEPostSceneEffectLib* Library() const { return FLibrary; }

  TGLVectorf3 Position{};
  bool Static = false;
  TGLVectorf3 Direction{0, 0, -1};
  float MaxDelta = -1;
  // Told before the library frees the effect; not owned.
  IVEPostSceneEffectOwner* Owner = nullptr;

 protected:
  // Steps 1 to 8 of both updates: false when the effect is out of the view.
  bool ProjectAndTestView(const TVERenderInfo& info, const TVECamera* camera);
  bool FIsVisible = false;

 private:
  friend class TVEPostSceneEffectLib;
  TVEPostSceneEffectLib* FLibrary = nullptr;
  bool FEnabled = true;
  bool FBehindCamera = false;
  TGLVectorf3 FPosition2D{};
};

class TVEPostSceneEffectLib {
 public:
  TVEPostSceneEffectLib() = default;
  ~TVEPostSceneEffectLib() {
    Clear();
    VEForgetHostObject(this);
  }
  TVEPostSceneEffectLib(const TVEPostSceneEffectLib&) = delete;
  TVEPostSceneEffectLib& operator=(const TVEPostSceneEffectLib&) = delete;

  // Takes the effect; one it holds already answers its index and stays as
  // it is. Nil answers -1.
  int Add(TVEPostSceneEffect* effect);
  int Add(std::unique_ptr<TVEPostSceneEffect> effect) { return Add(effect.release()); }
  // Searches from the last; -1 when absent.
  int IndexOf(const TVEPostSceneEffect* effect) const;
  // Tells the owner, then frees the effect; nothing outside 0..Count-1.
  void Delete(int index);
  void Remove(TVEPostSceneEffect* effect) { Delete(IndexOf(effect)); }
  void Clear();
  TVEPostSceneEffect* GetItem(int index) const;
  int GetCount() const { return static_cast<int>(FItems.size()); }

  // Caches view × projection, then updates every effect from the last to
  // the first while Busy is set.
  void PrepareEffects(TVERenderInfo& info, const TVECollisionTree* collisionTree, const TVECamera* camera,
                      const TVEMapSectorList* sectors);
  // Every enabled effect that answers GetIsVisible.
  void RenderEffects(TVERenderInfo& info);
  void FinishEffects(TVEPerfTimer* timer);

  bool Busy() const { return FBusy; }
  const TGLMatrixf4& ViewProjection() const { return FViewProjection; }

  // The engine data's, not owned: materials of the effects bind with it.
  TVEShaderLib* ShaderLib = nullptr;

 private:
  std::vector<std::unique_ptr<TVEPostSceneEffect>> FItems;
  TGLMatrixf4 FViewProjection = TMatrix4::Identity();
  bool FBusy = false;
};

}  // namespace vesk
