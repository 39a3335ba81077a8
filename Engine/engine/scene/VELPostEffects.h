#pragma once
// Level objects that place a post-scene effect (light glow, lens flare): each
// makes its effect, hands it to the engine data's effect library (which owns
// it), moves it with the object and stores its settings in the level stream.
// The library may free the effect first (Clear, Remove, its own end): the
// object is told, keeps the effect's last values for saving and from then on
// reads as invisible and moves nothing.
#include <memory>

#include "Engine/services/VEPostEffectKinds.h"
#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVELPostEffectElement : public TVELObject, public IVEPostSceneEffectOwner {
 public:
  using TVELObject::TVELObject;
  // SetEffect(nil).
  ~TVELPostEffectElement() override;

  // The old effect leaves the library, which frees it (or is freed here when
  // it was in none); the new one is handed to the engine data's library, or
  // owned here without engine data. Nil keeps the old effect's values.
  void SetEffect(TVEPostSceneCurvedVisibility* effect);
  TVEPostSceneCurvedVisibility* Effect() const { return FEffect; }

  virtual void UpdateEffectTransform();
  virtual void UpdateEffect() { UpdateEffectTransform(); }

  void Apply(bool keepVertices, bool updateVertices) override;
  void MatRotate(const TGLVectorf3& centre, float x, float y, float z) override;
  void MatTranslate(float x, float y, float z) override;
  void MatReset() override;
  void MatMultiply(const TGLMatrixf4& m) override;
  bool GetVisible() const override { return FEffect && FEffect->Enabled(); }
  void SetVisible(bool value) override;
  // Hits when the infinite line passes within 0.1 of Translate.
  bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  void Assign(const TVELObject& source) override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void SaveStateToStream(TStream& stream) const override;
  void LoadStateFromStream(TStream& stream) override;

  void PostEffectFreed(TVEPostSceneEffect& effect) override;

 protected:
  // The effect, or the values it had when the library freed it.
  TVEPostSceneCurvedVisibility& Values() const { return FEffect ? *FEffect : *FKept; }
  // A detached effect of the object's kind holding all of source's values.
  virtual std::unique_ptr<TVEPostSceneCurvedVisibility> KeepValues(const TVEPostSceneCurvedVisibility& source) const = 0;
  // The kind's record (with its version byte) after the element's, or its
  // part of the state block (without).
  virtual void ReadKind(TStream& stream, bool state) = 0;
  virtual void WriteKind(TStream& stream, bool state) const = 0;

 private:
  // Takes the effect out of the library (which frees it) or frees it here.
  void ReleaseEffect();
  TVEPostSceneCurvedVisibility* FEffect = nullptr;
  bool FOwnsEffect = false;  // no library took it
  bool FEditedEnabled = true;
  std::unique_ptr<TVEPostSceneCurvedVisibility> FKept;
};

class TVELPostEffectLightGlow : public TVELPostEffectElement {
  VE_LOBJECT_KIND(TVELPostEffectLightGlow)

 public:
  explicit TVELPostEffectLightGlow(TVEEngineData* engineData);
  TVEPostSceneLightGlow* Glow() const { return static_cast<TVEPostSceneLightGlow*>(Effect()); }
  // Transform, then the glow's material from the vertex list.
  void UpdateEffect() override;
  void Assign(const TVELObject& source) override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

 protected:
  std::unique_ptr<TVEPostSceneCurvedVisibility> KeepValues(const TVEPostSceneCurvedVisibility& source) const override;
  void ReadKind(TStream& stream, bool state) override;
  void WriteKind(TStream& stream, bool state) const override;

 private:
  TVEPostSceneLightGlow& GlowValues() const { return static_cast<TVEPostSceneLightGlow&>(Values()); }
};

class TVELPostEffectLensflare : public TVELPostEffectElement {
  VE_LOBJECT_KIND(TVELPostEffectLensflare)

 public:
  explicit TVELPostEffectLensflare(TVEEngineData* engineData);
  TVEPostSceneLensflare* Flare() const { return static_cast<TVEPostSceneLensflare*>(Effect()); }
  // Neither StreakWidth nor NumSecs is copied.
  void Assign(const TVELObject& source) override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

 protected:
  std::unique_ptr<TVEPostSceneCurvedVisibility> KeepValues(const TVEPostSceneCurvedVisibility& source) const override;
  // Resolution and NumStreaks above the limit read as the limit, with a Warning.
  void ReadKind(TStream& stream, bool state) override;
  void WriteKind(TStream& stream, bool state) const override;

 private:
  TVEPostSceneLensflare& FlareValues() const { return static_cast<TVEPostSceneLensflare&>(Values()); }
};

}  // namespace vesk
