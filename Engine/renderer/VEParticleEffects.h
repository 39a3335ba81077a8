#pragma once
// What the render passes ask of the particle effects: whether any lit or
// unlit particles are alive. The effects themselves come with the lighting
// and effects library; this holds only the state those questions read.
#include <cstdint>
#include <vector>

namespace vesk {

class TVERenderInfo;
struct TVERenderSettings;

struct TVEParticleEmitterState {
  bool Active = false;
  std::int32_t ParticleCount = 0;
  bool HasMaterial = false;
  bool MaterialUsesLighting = false;
};

struct TVEParticleEffect {
  std::vector<TVEParticleEmitterState> Emitters;
};

class TVEParticleEffectLib {
 public:
  void Clear() { Effects.clear(); }
  // Some active emitter has particles whose material uses lighting.
  bool HasLitParticles() const;
  // Some active emitter has particles with no material or an unlit one.
  bool HasUnlitParticles() const;
  // Draws the particle effects (only the unlit ones when asked). Particle
  // drawing comes with the effects subsystem: until then a call that finds
  // particles to draw says once that it cannot.
  void Render(TVERenderInfo& info, const TVERenderSettings& settings, bool unlitOnly);

  std::vector<TVEParticleEffect> Effects;

 private:
  bool FReportedAbsent = false;
};

}  // namespace vesk
