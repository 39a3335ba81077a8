#pragma once
// Animated models: a point view that owns named animations and draws itself
// for the map renderer's passes. Concrete kinds register in the model class
// registry; TVEModel::Load picks the kind from the model folder's
// "import.config" (VEModelImportConfig.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/view/VEPointView.h"

namespace vesk {

class TVEEngineData;
class TVEFrustum;
class TVEMaterial;
class TVEModelAnimationLib;
class TVEModelImportConfig;
class TVEPerfTimer;
class TVERenderInfo;

class TVEModelAnimation : public TVEComponentObject {
 public:
  TVEModelAnimation() = default;
  explicit TVEModelAnimation(std::string_view name) { SetName(name); }
  virtual void Update(const TVEPerfTimer& timer) { (void)timer; }
  // Kinds call it when the animation reaches its end.
  void Finished() {
    if (auto handler = OnFinished) handler(*this);
  }

  float Time = 0;
  std::string NextAnim;  // started when this one finishes; empty: none
  bool Default = false;  // started by the model's Initialize
  float TimeScale = 1;
  // Set by the library the animation is added to.
  std::function<void(TVEModelAnimation&)> OnFinished;
};

class TVEModelAnimationLib : public TVEComponentObject {
 public:
  TVEModelAnimationLib() = default;
  ~TVEModelAnimationLib() override { Clear(); }

  // Takes ownership; the animation's finished event goes to this library.
  TVEModelAnimation* Add(std::unique_ptr<TVEModelAnimation> animation);
  void AnimationFinished(TVEModelAnimation& animation);
  // The named animation becomes the active one (nil when there is none);
  // answers whether it was found.
  bool StartAnimation(std::string_view name);
  TVEModelAnimation* GetItemByName(std::string_view name) const;
  TVEModelAnimation* GetItemByIndex(int index) const;
  int GetCount() const { return static_cast<int>(FItems.size()); }
  void Delete(int index);
  void Clear();

  TVEModelAnimation* ActiveAnimation = nullptr;
  std::function<void(TVEModelAnimationLib&, TVEModelAnimation&)> OnStart;

 private:
  std::vector<std::unique_ptr<TVEModelAnimation>> FItems;
};

// What a kind's LoadFromURL gets besides the URL.
struct TVEModelLoadArgs {
  TVEEngineData* EngineData = nullptr;
  const TVEModelImportConfig* Config = nullptr;
};

class TVEModel : public TVEPointView {
 public:
  TVEModel();
  ~TVEModel() override;

  virtual void AnimationStarted(TVEModelAnimationLib& library, TVEModelAnimation& animation) {
    (void)library;
    (void)animation;
  }
  virtual int GetMaterialCount() const = 0;
  virtual TVEMaterial* GetMaterial(int index) const = 0;
  virtual void LoadFromURL(const TVEURL& url, const TVEModelLoadArgs& args) = 0;
  virtual void SetTimeScale(float value) { FTimeScale = value; }
  virtual bool SupportsType(std::string_view typeName) const = 0;
  // The vertices change over time: shadow maps that see the model need refreshing.
  virtual bool IsAnimated() const = 0;
  virtual bool IsInFrustum(const TVEFrustum& frustum) const = 0;
  // Half extents; their length is the model's bounding radius.
  virtual void GetExtent(TGLVectorf3& extent) const = 0;
  virtual void UpdateBuffers() {}
  // Starts the default animations.
  virtual void Initialize() = 0;
  virtual void Update(const TVEPerfTimer& timer);
  // The number of primitives drawn.
  virtual int Render(TVERenderInfo& info, TVEMaterial* material) {
    (void)info;
    (void)material;
    return 0;
  }
  virtual bool UsesMaterial(const TVEMaterial* material) const = 0;
  virtual bool IntersectRay(const TGLVectorf3& start, const TGLVectorf3& direction, TGLVectorf3& hit) = 0;

  // The kind registered for the type named by the import configuration of
  // the URL's folder, loaded from the URL; nil when no kind supports it. The
  // caller owns the model.
  static std::unique_ptr<TVEModel> Load(std::string_view url, TVEEngineData* engineData);

  TVEModelAnimationLib& Animations() const { return *FAnimations; }
  float TimeScale() const { return FTimeScale; }
  bool Visible = false;  // the last culling's result
  bool RenderColor = true;
  bool RenderShadow = true;
  bool RebuildPending = false;

 protected:
  float FTimeScale = 1;

 private:
  std::unique_ptr<TVEModelAnimationLib> FAnimations;
};

class TVEHumanModel : public TVEModel {
 public:
  virtual void SetHeadRotation(const TGLVectorf3& v) { HeadRotation = v; }
  virtual void SetBodyRotation(const TGLVectorf3& v) { BodyRotation = v; }
  TGLVectorf3 HeadRotation{};  // degrees about X, Y, Z
  TGLVectorf3 BodyRotation{};
};

// ---- model class registry

struct TVEModelClass {
  const char* Name = nullptr;
  std::unique_ptr<TVEModel> (*Create)() = nullptr;
};

// Appends the class unless its name is registered already.
void RegisterModelClass(const TVEModelClass& modelClass);
template <class T>
void RegisterModelClass(const char* name) {
  RegisterModelClass(TVEModelClass{name, []() -> std::unique_ptr<TVEModel> { return std::make_unique<T>(); }});
}
// In registration order.
const std::vector<TVEModelClass>& ModelClasses();
// Forgets every class (tests).
void ClearModelClasses();
// The first registered class whose instance supports the type of the
// import configuration beside the URL; nil for none.
const TVEModelClass* FindModelClass(const TVEURL& url);

}  // namespace vesk
