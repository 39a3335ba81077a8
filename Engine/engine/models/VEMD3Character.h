#pragma once
// MD3 characters: legs, torso and head parts from a character folder
// ("mesh/feet.md3", "mesh/body.md3", "mesh/head.md3", their skins in "skins",
// the animation table "animation/animation.cfg"), and the model kind "md3"
// that places one in the scene.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "Engine/engine/models/VEMD3Model.h"
#include "Engine/engine/models/VEModel.h"

namespace vesk {

class TVEMD3BaseModel {
 public:
  TVEMD3BaseModel();
  virtual ~TVEMD3BaseModel();
  TVEMD3BaseModel(const TVEMD3BaseModel&) = delete;
  TVEMD3BaseModel& operator=(const TVEMD3BaseModel&) = delete;

  virtual void LoadMeshes(const TVEURL& url) { (void)url; }
  virtual void LoadSkins(const TVEURL& url) { (void)url; }
  virtual void LoadAnimationConfig(const TVEURL& url) { (void)url; }
  // Raises EVEException without engine data.
  virtual void Load(const TVEURL& url, TVEEngineData* engineData);
  virtual void UpdateBounds() {}

  TVEMD3ModelSettings& Settings() const { return *FSettings; }

 private:
  std::unique_ptr<TVEMD3ModelSettings> FSettings;
};

struct TVEMD3AnimationEntry {
  std::int32_t FirstFrame = 0;
  std::int32_t FrameCount = 0;
  std::int32_t LoopingFrames = 0;
  std::int32_t FramesPerSecond = 0;
};
inline constexpr int kMD3AnimationCount = 26;

class TVEMD3Character : public TVEMD3BaseModel {
 public:
  TVEMD3Character();
  ~TVEMD3Character() override;

  void LoadMeshes(const TVEURL& url) override;
  void LoadSkins(const TVEURL& url) override;
  void LoadAnimationConfig(const TVEURL& url) override;
  void LoadAnimationConfigFromText(std::string_view text);
  void Load(const TVEURL& url, TVEEngineData* engineData) override;
  void UpdateBounds() override;

  void SetAnimation(int index, float speed);
  std::int64_t GetTotalFrameCount() const;
  void Update(const TVEPerfTimer& timer);
  void FlipWinding();
  void Transform(const TGLMatrixf4& matrix);
  // Needs a GL context.
  void BuildBuffers();
  int Draw(TVERenderInfo& info, TVEMaterial* material);
  bool IntersectSegment(const TGLVectorf3& s0, const TGLVectorf3& s1, TVEMD3Hit& hit) const;

  TVEMD3Model& Legs() const { return *FLegs; }
  TVEMD3Model& Torso() const { return *FTorso; }
  TVEMD3Model& Head() const { return *FHead; }

  TGLVectorf3 SphereCentre{};
  float SphereRadius = 0;
  TGLVectorf3 Extent{};
  bool NeedsRebuild = false;
  bool Built = false;
  std::int32_t CurrentTorsoAnimation = 0;
  std::int32_t CurrentLegsAnimation = 0;
  std::array<TVEMD3AnimationEntry, kMD3AnimationCount> Animations{};

 private:
  // Each part with the stem of its mesh and skin file.
  std::array<std::pair<TVEMD3Model*, const char*>, 3> PartFiles() const {
    return {{{FLegs.get(), "feet"}, {FTorso.get(), "body"}, {FHead.get(), "head"}}};
  }
  std::unique_ptr<TVEMD3Model> FLegs, FTorso, FHead;
};

class TVEMD3ModelAnimation : public TVEModelAnimation {
 public:
  using TVEModelAnimation::TVEModelAnimation;
  std::int32_t AnimationIndex = 0;
};

class TVEHumanMD3Model : public TVEHumanModel {
 public:
  TVEHumanMD3Model();
  ~TVEHumanMD3Model() override;

  void AnimationStarted(TVEModelAnimationLib& library, TVEModelAnimation& animation) override;
  int GetMaterialCount() const override;
  TVEMaterial* GetMaterial(int index) const override;
  void LoadFromURL(const TVEURL& url, const TVEModelLoadArgs& args) override;
  bool SupportsType(std::string_view typeName) const override { return typeName == "md3"; }
  bool IsAnimated() const override { return true; }
  bool IsInFrustum(const TVEFrustum& frustum) const override;
  void GetExtent(TGLVectorf3& extent) const override { extent = FCharacter->Extent; }
  void UpdateBuffers() override;
  void Initialize() override;
  void Update(const TVEPerfTimer& timer) override;
  int Render(TVERenderInfo& info, TVEMaterial* material) override;
  bool UsesMaterial(const TVEMaterial* material) const override;
  // The ray from start to end; the hit is in model space.
  bool IntersectRay(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  void SetHeadRotation(const TGLVectorf3& v) override;
  void SetBodyRotation(const TGLVectorf3& v) override;

  TVEMD3Character& Character() const { return *FCharacter; }
  TGLVectorf3 LastDrawnPosition{};

 private:
  std::unique_ptr<TVEMD3Character> FCharacter;
};

// Registers TVEHumanMD3Model under "TVEHumanMD3Model" and builds the MD3
// normal table; called once at start-up.
void RegisterMD3Models();

}  // namespace vesk
