#pragma once
// Particle effects: named groups of emitters that move, draw and are stored
// together; the library that holds a level's effects and answers whether a
// lit or an unlit particle pass has anything to draw; and the controllers
// that drive an emitter from outside for a limited time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/passes/VEParticles.h"

namespace vesk {

class TVEParticleEffect : public TVEComponentObject {
 public:
  using TEmitterEvent = std::function<void(TVEParticleEffect&, TVEParticleEmitter&)>;

  TVEParticleEffect();
  ~TVEParticleEffect() override;

  // Takes ownership; hands the emitter the effect's tree and the effect.
  TVEParticleEmitter* AddEmitter(std::unique_ptr<TVEParticleEmitter> emitter);
  void Delete(std::int32_t index);
  void Remove(const TVEParticleEmitter* emitter);
  void Clear();
  TVEParticleEmitter* GetItem(std::int32_t index) const {
    return index < 0 || index >= GetCount() ? nullptr : FEmitters[static_cast<std::size_t>(index)].get();
  }
  TVEParticleEmitter* Items(std::int32_t index) const { return GetItem(index); }
  TVEParticleEmitter* GetItemByName(std::string_view name) const;
  std::int32_t IndexOf(std::string_view name) const;
  std::int32_t IndexOf(const TVEParticleEmitter* emitter) const;
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FEmitters.size()); }
  std::int32_t Count() const { return GetCount(); }

  void SetPosition(const TGLVectorf3& position);
  const TGLVectorf3& Position() const { return FPosition; }
  void Assign(const TVEParticleEffect& other);
  virtual void Process(TVERenderInfo& info, const TVEPerfTimer& timer, const TVEPointView* camera);
  void Render(TVERenderInfo& info, bool lit, bool skipMaterial, TVEShaderLib* shaderLib = nullptr);
  bool HasLitParticles() const;
  bool HasUnlitParticles() const;
  std::string NewEmitterName() const;

  // The tree is handed to emitters added afterwards.
  void SetCollisionTree(const TVECollisionTree* tree) { FCollisionTree = tree; }
  const TVECollisionTree* CollisionTree() const { return FCollisionTree; }

  // Raises "Incompatible stream version" for a version other than 1.
  void LoadFromStream(TStream& stream, TVEMaterialLib* materials);
  void SaveToStream(TStream& stream) const;

  TEmitterEvent OnEmitterRemoved, OnEmitterAdded;
  bool Visible = false;
  bool Enabled = false;

 private:
  const TVECollisionTree* FCollisionTree = nullptr;
  std::vector<std::unique_ptr<TVEParticleEmitter>> FEmitters;
  TGLVectorf3 FPosition{};
  // An emitter's handler may free the effect.
  TVELiveness FLiveness;
};

class TVEParticleController : public TVEComponentObject {
 public:
  TVEParticleController(TVEParticleEmitter* control, const TGLVectorf3& velocity, const TGLVectorf3& position,
                        double emissionTime);
  // False when the emission's handlers freed the emitter (and with it this
  // controller).
  bool Process(const TVEPerfTimer& timer);

  TVEParticleEmitter* Control = nullptr;  // not owned
  double EmissionTime = 0;
  double LastTime = -1;  // -1: unset
  const TGLMatrixf4* RunTimeMatrix = nullptr;
  TGLVectorf3 Velocity{};
  TGLVectorf3 Position{};
  TGLVectorf4 Color{1, 1, 1, 1};
  void* Parent = nullptr;
};

class TVEParticleControllerLib : public TVEComponentObject {
 public:
  TVEParticleController* Add(TVEParticleEmitter* control, const TGLVectorf3& position, const TGLVectorf3& velocity,
                             double emissionTime);
  // Frees every controller that drives the emitter.
  void Delete(const TVEParticleEmitter* emitter);
  void Clear() { FItems.clear(); }
  void Process(const TVEPerfTimer& timer);
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEParticleController* Items(std::int32_t index) const {
    return index < 0 || index >= Count() ? nullptr : FItems[static_cast<std::size_t>(index)].get();
  }

 private:
  std::vector<std::unique_ptr<TVEParticleController>> FItems;
};

class TVEParticleEffectLib : public TVEComponentObject {
 public:
  TVEParticleEffectLib();
  ~TVEParticleEffectLib() override;

  // Takes ownership; answers the index.
  std::int32_t AddEffect(std::unique_ptr<TVEParticleEffect> effect);
  // Clears every SubEmitter link to the emitter, in every effect.
  void EmitterRemoved(TVEParticleEffect& effect, TVEParticleEmitter& emitter);
  void Delete(std::int32_t index);
  void Remove(const TVEParticleEffect* effect);
  void Clear();
  std::int32_t IndexOf(const TVEParticleEffect* effect) const;
  // (-1, -1) when no effect holds the emitter.
  void IndexOf(const TVEParticleEmitter* emitter, std::int32_t& effectIndex, std::int32_t& emitterIndex) const;
  TVEParticleEffect* GetItem(std::int32_t index) const {
    return index < 0 || index >= GetCount() ? nullptr : FEffects[static_cast<std::size_t>(index)].get();
  }
  TVEParticleEffect* Items(std::int32_t index) const { return GetItem(index); }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FEffects.size()); }
  std::int32_t Count() const { return GetCount(); }
  TVEParticleControllerLib& Controller() const { return *FController; }

  void Process(TVERenderInfo& info, const TVEPerfTimer& timer, const TVEPointView* camera);
  void Render(TVERenderInfo& info, bool lit, bool skipMaterial);
  bool HasLitParticles() const;
  bool HasUnlitParticles() const;

  // Materials bind their shaders through it; set by the engine data.
  TVEShaderLib* ShaderLib = nullptr;

 private:
  std::vector<std::unique_ptr<TVEParticleEffect>> FEffects;
  std::unique_ptr<TVEParticleControllerLib> FController;
};

}  // namespace vesk
