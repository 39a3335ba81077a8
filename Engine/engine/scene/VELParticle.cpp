/*
 * Ties a particle effect to a level object. The constructor makes the effect and hands it to the
 * engine data's particle library, or keeps it in FOwnEffect when there is no engine data. The
 * effect's OnDestroy clears Effect, so each method checks Effect before use and the destructor
 * frees only an effect that is still alive. Apply keeps the effect at Translate and switches it
 * with the vertex data's Enabled. The stream methods write the effect's bytes after the
 * level-object record, and write an empty effect when the library has already freed it.
 */
#include "Engine/engine/scene/VELParticle.h"

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/component/VEPropertyEditor.h"

namespace vesk {

TVELParticle::TVELParticle(TVEEngineData* engineData) : TVELObject(engineData) {
  auto effect = std::make_unique<TVEParticleEffect>();
  // Each link of the chain is checked; if any one is missing, the effect gets no collision tree.
  if (engineData && engineData->Level && engineData->Level->DetailColl)
    effect->SetCollisionTree(engineData->Level->DetailColl.get());
  Effect = effect.get();
  // The library may free the effect first (Delete, Clear, its own end).
  Effect->OnDestroy = [this](TVEComponentObject&) { Effect = nullptr; };
  if (engineData)
    engineData->Particle().AddEffect(std::move(effect));
  else
    FOwnEffect = std::move(effect);
}

TVELParticle::~TVELParticle() {
  if (!Effect) return;
  // Cleared first, so freeing the effect below cannot run the lambda on this half-destroyed
  // object.
  Effect->OnDestroy = nullptr;
  if (FOwnEffect)
    FOwnEffect.reset();
  else
    EngineData()->Particle().Remove(Effect);
  Effect = nullptr;
}

void TVELParticle::Apply(bool keepVertices, bool updateVertices) {
  if (Effect) {
    Effect->SetPosition(Vertice.Transform.Translate);
    Effect->Visible = Effect->Enabled = Vertice.Enabled();
  }
  TVELObject::Apply(keepVertices, updateVertices);
}

void TVELParticle::Assign(const TVELObject& source) {
  if (const auto* other = dynamic_cast<const TVELParticle*>(&source); other && other != this && Effect &&
                                                                       other->Effect)
    Effect->Assign(*other->Effect);
  TVELObject::Assign(source);
}

void TVELParticle::CheckMaterial() {
  TVELObject::CheckMaterial();
  if (!Effect) return;
  for (std::int32_t i = 0; i < Effect->Count(); ++i) UpdateMaterial(Effect->Items(i)->Material);
}

void TVELParticle::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  editor.RemoveCategory("Rendering");
  editor.RemoveCategory("Collision");
}

bool TVELParticle::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  const TGLVectorf3& at = Vertice.Transform.Translate;
  const TGLVectorf3 n = Vec3Normalize(Vec3Sub(end, start));
  const TGLVectorf3 m = Vec3Sub(start, at);
  const float b = Vec3Dot(m, n);
  // A line-sphere test with radius 0.1, where 0.01 is its square: b² − (|m|² − 0.01) > 0 when the
  // line's closest approach is under 0.1. For start (0,0,−5), end at the origin and position
  // (0.05,0,0): b = −5 and |m|² = 25.0025, so 25 − 24.9925 = 0.0075 > 0, a hit.
  if (b * b - (Vec3Dot(m, m) - 0.01f) <= 0) return false;
  hit = at;
  return true;
}

void TVELParticle::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TVEMaterialLib* materials = context.EngineData ? &context.EngineData->Material() : nullptr;
  if (Effect) {
    Effect->LoadFromStream(*context.Stream, materials);
  } else {
    TVEParticleEffect skipped;  // the bytes still belong to this record
    skipped.LoadFromStream(*context.Stream, materials);
  }
}

void TVELParticle::SaveRecord(TStream& stream, bool vertexMode) const {
  TVELObject::SaveRecord(stream, vertexMode);
  if (Effect) {
    Effect->SaveToStream(stream);
    return;
  }
  // The library freed the effect: an empty one keeps the record readable.
  TVEParticleEffect().SaveToStream(stream);
}

}  // namespace vesk
