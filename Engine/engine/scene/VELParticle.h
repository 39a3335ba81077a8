#pragma once
// The level object through which a level places a particle effect: it owns
// the effect while the engine's effect library holds it, keeps it at the
// object's position, switches it with the object's visibility and stores it
// after its own level-object record.
#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVEParticleEffect;

class TVELParticle : public TVELObject {
  VE_LOBJECT_KIND(TVELParticle)

 public:
  // Made while a level is current, the effect collides with its detailed tree.
  explicit TVELParticle(TVEEngineData* engineData);
  ~TVELParticle() override;

  void Apply(bool keepVertices, bool updateVertices) override;
  void Assign(const TVELObject& source) override;
  void CheckMaterial() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  // A hit when the line passes within 0.1 of the object's position.
  bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;

  // Nil once the library has freed the effect.
  TVEParticleEffect* Effect = nullptr;

 private:
  // Only without engine data, which brings the library.
  std::unique_ptr<TVEParticleEffect> FOwnEffect;
};

}  // namespace vesk
