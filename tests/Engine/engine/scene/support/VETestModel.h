#pragma once
// A small model kind for tests: its materials, animation flag, extent and
// frustum answer are set by the test; it records loads and draws.
#include <functional>
#include <string>
#include <vector>

#include "Engine/engine/models/VEModel.h"

namespace vesk::test {

class TVETestModel : public TVEModel {
 public:
  static constexpr const char* kType = "testmodel";

  int GetMaterialCount() const override { return static_cast<int>(Materials.size()); }
  TVEMaterial* GetMaterial(int index) const override { return Materials.at(static_cast<std::size_t>(index)); }
  void LoadFromURL(const TVEURL& url, const TVEModelLoadArgs& args) override;
  bool SupportsType(std::string_view typeName) const override { return typeName == kType; }
  bool IsAnimated() const override { return Animated; }
  // With CullBySphere the sphere at Position of the extent's length, else InFrustum.
  bool IsInFrustum(const TVEFrustum& frustum) const override;
  void GetExtent(TGLVectorf3& extent) const override { extent = Extent; }
  void Initialize() override { ++Initialized; }
  void AnimationStarted(TVEModelAnimationLib&, TVEModelAnimation& animation) override {
    Started.push_back(animation.Name());
  }
  int Render(TVERenderInfo& info, TVEMaterial* material) override;
  bool UsesMaterial(const TVEMaterial* material) const override;
  bool IntersectRay(const TGLVectorf3&, const TGLVectorf3&, TGLVectorf3&) override { return false; }

  std::vector<TVEMaterial*> Materials;
  bool Animated = false;
  bool InFrustum = true;
  bool CullBySphere = false;
  TGLVectorf3 Extent{};
  int Initialized = 0;
  std::vector<std::string> Started;  // names the start event reported
  std::vector<TVEMaterial*> Drawn;  // the material of each Render
  std::function<void()> OnRender;
  std::string LoadedURL;
  std::string LoadedType;
  float LoadedTimeScale = 0;
  TVEEngineData* LoadedEngine = nullptr;
};

// A second kind for another type, to check the registry's order.
class TVEOtherTestModel : public TVETestModel {
 public:
  bool SupportsType(std::string_view typeName) const override { return typeName == "other"; }
};

}  // namespace vesk::test
