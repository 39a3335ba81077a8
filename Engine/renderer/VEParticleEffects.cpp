/*
 * Answers the render passes' questions about live particles by scanning every emitter of every
 * effect. Render uses those answers only to decide whether to log, once per library object, that
 * particle drawing is unavailable.
 */
#include "Engine/renderer/VEParticleEffects.h"

#include "Engine/util/VELogger.h"

namespace vesk {

namespace {
template <class Pred>
bool AnyLiveEmitter(const std::vector<TVEParticleEffect>& effects, Pred pred) {
  // An emitter counts only while it is active and holds at least one particle.
  for (const TVEParticleEffect& effect : effects)
    for (const TVEParticleEmitterState& e : effect.Emitters)
      if (e.Active && e.ParticleCount > 0 && pred(e)) return true;
  return false;
}
}  // namespace

bool TVEParticleEffectLib::HasLitParticles() const {
  // Lit means both a material and a material that uses lighting; an emitter with no material
  // counts as unlit.
  return AnyLiveEmitter(Effects, [](const TVEParticleEmitterState& e) { return e.HasMaterial && e.MaterialUsesLighting; });
}

bool TVEParticleEffectLib::HasUnlitParticles() const {
  return AnyLiveEmitter(Effects, [](const TVEParticleEmitterState& e) { return !e.HasMaterial || !e.MaterialUsesLighting; });
}

void TVEParticleEffectLib::Render(TVERenderInfo&, const TVERenderSettings&, bool unlitOnly) {
  const bool some = unlitOnly ? HasUnlitParticles() : (HasLitParticles() || HasUnlitParticles());
  // FReportedAbsent is never reset, not even by Clear, so the message appears at most once per
  // library object.
  if (!some || FReportedAbsent) return;
  FReportedAbsent = true;
  TVELoggerPool& log = VEEventLog();
  if (log.GetInfoEnabled()) log.Info("Vesk Services", "TVEParticleEffectLib: particle drawing is not available");
}

}  // namespace vesk
