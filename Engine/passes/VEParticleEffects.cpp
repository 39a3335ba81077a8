/*
 * Keeps particle effects, each owning its emitters, and timed controllers that make an emitter
 * emit bursts from their own position, velocity and color. An effect wires each new emitter to its
 * collision tree and back-pointer and reports additions and removals through OnEmitterAdded and
 * OnEmitterRemoved. The effect library hooks the removal event, so a removed emitter vanishes from
 * every SubEmitter link and loses its controllers. Update loops run backwards and re-check counts
 * and liveness watches, because handlers called inside them may free emitters, controllers or the
 * effect itself. Effects save version 1, then position, visibility, enabled flag, count and
 * emitters, and relink sub-emitters by name on load.
 */
#include "Engine/passes/VEParticleEffects.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {
using H = TVEStreamHelper;
}  // namespace

// --- effect --------------------------------------------------------------------------------------

TVEParticleEffect::TVEParticleEffect() = default;

TVEParticleEffect::~TVEParticleEffect() {
  // The liveness ends first, so a Process running on this effect when a handler freed it sees its
  // watch fail and stops.
  FLiveness.End();
  // Clear goes through Delete, so OnEmitterRemoved still fires for each emitter while a hook is
  // set.
  Clear();
}

TVEParticleEmitter* TVEParticleEffect::AddEmitter(std::unique_ptr<TVEParticleEmitter> emitter) {
  TVEParticleEmitter* raw = emitter.get();
  if (!raw) return nullptr;
  FEmitters.push_back(std::move(emitter));
  // The collision tree is copied at add time; a later change of the effect's tree does not reach
  // emitters added before it.
  raw->CollisionTree = FCollisionTree;
  raw->SetEffect(this);
  // The hook runs once the emitter is in the list and wired.
  if (OnEmitterAdded) OnEmitterAdded(*this, *raw);
  return raw;
}

void TVEParticleEffect::Delete(std::int32_t index) {
  // Out of range is ignored, so Remove of an emitter that is not here (IndexOf -1) does nothing.
  if (index < 0 || index >= GetCount()) return;
  TVEParticleEmitter* emitter = FEmitters[static_cast<std::size_t>(index)].get();
  // Reported while the emitter is still intact; a library's hook clears links in all effects and
  // deletes the emitter's controllers.
  if (OnEmitterRemoved) OnEmitterRemoved(*this, *emitter);
  for (const auto& other : FEmitters)
    if (other->SubEmitter == emitter) other->SubEmitter = nullptr;
  // Out of the list before it is freed: nothing may find it half gone.
  std::unique_ptr<TVEParticleEmitter> owned = std::move(FEmitters[static_cast<std::size_t>(index)]);
  FEmitters.erase(FEmitters.begin() + index);
}

void TVEParticleEffect::Remove(const TVEParticleEmitter* emitter) { Delete(IndexOf(emitter)); }

void TVEParticleEffect::Clear() {
  // Deleting from the end shifts no remaining element.
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) Delete(i);
}

TVEParticleEmitter* TVEParticleEffect::GetItemByName(std::string_view name) const { return GetItem(IndexOf(name)); }

std::int32_t TVEParticleEffect::IndexOf(std::string_view name) const {
  // Searches from the end, so with duplicate names the last emitter is found.
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (FEmitters[static_cast<std::size_t>(i)]->Name() == name) return i;
  return -1;
}

std::int32_t TVEParticleEffect::IndexOf(const TVEParticleEmitter* emitter) const {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (FEmitters[static_cast<std::size_t>(i)].get() == emitter) return i;
  return -1;
}

void TVEParticleEffect::SetPosition(const TGLVectorf3& position) {
  // Every emitter's start moves by the same delta: a move from (1,0,0) to (3,0,0) shifts each
  // start by (2,0,0).
  const TGLVectorf3 d{position.x - FPosition.x, position.y - FPosition.y, position.z - FPosition.z};
  FPosition = position;
  for (const auto& e : FEmitters)
    e->StartPosition = {e->StartPosition.x + d.x, e->StartPosition.y + d.y, e->StartPosition.z + d.z};
}

void TVEParticleEffect::Assign(const TVEParticleEffect& other) {
  // Without this check, Clear would empty the source before copying.
  if (&other == this) return;
  Clear();
  for (const auto& source : other.FEmitters) {
    auto copy = std::make_unique<TVEParticleEmitter>();
    copy->Assign(*source);
    copy->SetName(source->Name());
    // AddEmitter wires each copy to this effect and fires OnEmitterAdded.
    AddEmitter(std::move(copy));
  }
  // Set directly, not through SetPosition, so the copied start positions are not shifted again.
  FPosition = other.FPosition;
}

void TVEParticleEffect::Process(TVERenderInfo& info, const TVEPerfTimer& timer, const TVEPointView* camera) {
  if (!Enabled) return;
  // The emitters' handlers may free emitters, or this effect.
  const TVELiveness::TWatch alive = FLiveness.Watch();
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
    // Handlers may have removed several emitters, leaving i past the end.
    if (i >= GetCount()) continue;
    FEmitters[static_cast<std::size_t>(i)]->Update(info, timer, camera);
    if (!alive.Alive()) return;
  }
}

void TVEParticleEffect::Render(TVERenderInfo& info, bool lit, bool skipMaterial, TVEShaderLib* shaderLib) {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    FEmitters[static_cast<std::size_t>(i)]->Render(info, lit, skipMaterial, shaderLib);
}

bool TVEParticleEffect::HasLitParticles() const {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
    const TVEParticleEmitter& e = *FEmitters[static_cast<std::size_t>(i)];
    // Only a visible emitter with particles counts.
    if (e.Visible && e.Container().Count() > 0 && e.MaterialIsLit()) return true;
  }
  return false;
}

bool TVEParticleEffect::HasUnlitParticles() const {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
    const TVEParticleEmitter& e = *FEmitters[static_cast<std::size_t>(i)];
    if (e.Visible && e.Container().Count() > 0 && !e.MaterialIsLit()) return true;
  }
  return false;
}

std::string TVEParticleEffect::NewEmitterName() const {
  // At most Count() names are taken, so one of 1..Count()+1 is free.
  for (std::int32_t n = 1;; ++n) {
    std::string name = "Effect" + std::to_string(n);
    // Example: with Effect1 and Effect3 taken, the result is Effect2.
    if (IndexOf(name) < 0) return name;
  }
}

void TVEParticleEffect::LoadFromStream(TStream& stream, TVEMaterialLib* materials) {
  // Any version but 1 calls RaiseVersionError before anything is cleared.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  Clear();
  // After Clear there are no emitters, so this only sets FPosition; loaded emitters keep their
  // stored start positions.
  SetPosition(H::ReadVec3(stream));
  Visible = H::ReadByte(stream) != 0;
  Enabled = H::ReadByte(stream) != 0;
  // The smallest emitter record (version 1, empty material name) is well
  // over 100 bytes; 32 is a safe floor for the count check.
  const std::int32_t count = ReadCheckedCount(stream, 32);
  for (std::int32_t i = 0; i < count; ++i) {
    auto emitter = std::make_unique<TVEParticleEmitter>();
    // The emitter has its effect while it reads; AddEmitter sets it again.
    emitter->SetEffect(this);
    emitter->LoadFromStream(stream, materials);
    AddEmitter(std::move(emitter));
  }
  // By an index: a long stream must not cost a scan per emitter. The last
  // emitter of a name wins, as the name search finds it first.
  std::unordered_map<std::string_view, TVEParticleEmitter*> byName;
  // The keys view the emitters' own names, so they stay valid only while no name changes during
  // this relinking.
  for (const auto& e : FEmitters) byName[e->Name()] = e.get();
  for (const auto& e : FEmitters) {
    // An empty name is what the writer stores for "no sub-emitter".
    const auto it = e->SubEmitterName.empty() ? byName.end() : byName.find(e->SubEmitterName);
    e->SubEmitter = it == byName.end() ? nullptr : it->second;
  }
}

void TVEParticleEffect::SaveToStream(TStream& stream) const {
  H::WriteVersion(stream, 1);
  H::WriteVec3(stream, FPosition);
  H::WriteByte(stream, Visible ? 1 : 0);
  H::WriteByte(stream, Enabled ? 1 : 0);
  // Same order as LoadFromStream reads.
  H::WriteInteger(stream, GetCount());
  for (const auto& e : FEmitters) e->SaveToStream(stream);
}

// --- controllers ---------------------------------------------------------------------------------

TVEParticleController::TVEParticleController(TVEParticleEmitter* control, const TGLVectorf3& velocity,
                                             const TGLVectorf3& position, double emissionTime)
    : Control(control), EmissionTime(emissionTime), Velocity(velocity), Position(position) {}

bool TVEParticleController::Process(const TVEPerfTimer& timer) {
  // A controller without an emitter does nothing and reports itself alive.
  if (!Control) return true;
  const double dt = timer.GetDeltaTime(), total = timer.TotalTime();
  // On the first call, LastTime is backdated by one frame, so the first burst spans one delta.
  if (LastTime == -1) LastTime = total - dt;
  // Example: an EmissionTime of 0.05 with a dt of 0.033 emits and leaves 0.017, emits again and
  // leaves -0.016; then the library removes it. A start value of 0 emits exactly once.
  if (EmissionTime >= 0) {
    TVEParticleEmitter& e = *Control;
    const double lastEmission = e.LastEmissionTime;
    const TGLVectorf3 start = e.StartPosition, velocity = e.StartVelocity;
    const TGLVectorf4 overlay = e.OverlayColor;
    // The emitter's own state is saved, overwritten with the controller's for one Emit, then
    // restored below.
    e.LastEmissionTime = LastTime;
    e.OverlayColor = Color;
    e.StartPosition = RunTimeMatrix ? Matrix4TransformPoint(*RunTimeMatrix, Position) : Position;
    e.StartVelocity = Velocity;
    const TVELiveness::TWatch alive = e.Liveness().Watch();
    e.Emit(timer);
    // If Emit freed the emitter, nothing is restored, since that would write freed memory; false
    // tells the library not to touch this controller.
    if (!alive.Alive()) return false;
    e.LastEmissionTime = lastEmission;
    e.StartPosition = start;
    e.StartVelocity = velocity;
    e.OverlayColor = overlay;
  }
  EmissionTime -= dt;
  LastTime = total;
  return true;
}

TVEParticleController* TVEParticleControllerLib::Add(TVEParticleEmitter* control, const TGLVectorf3& position,
                                                     const TGLVectorf3& velocity, double emissionTime) {
  // The constructor takes velocity before position, the reverse of Add's order.
  FItems.push_back(std::make_unique<TVEParticleController>(control, velocity, position, emissionTime));
  return FItems.back().get();
}

void TVEParticleControllerLib::Delete(const TVEParticleEmitter* emitter) {
  // Every controller of that emitter goes, not only the first.
  std::erase_if(FItems, [emitter](const auto& c) { return c->Control == emitter; });
}

void TVEParticleControllerLib::Process(const TVEPerfTimer& timer) {
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    if (i >= Count()) continue;
    TVEParticleController* c = FItems[static_cast<std::size_t>(i)].get();
    // Its emitter freed by a handler took its controllers along (this one too).
    if (!c->Process(timer) || c->EmissionTime > 0) continue;
    // Handlers may have removed others' controllers: found again by address.
    std::erase_if(FItems, [c](const auto& item) { return item.get() == c; });
  }
}

// --- library -------------------------------------------------------------------------------------

TVEParticleEffectLib::TVEParticleEffectLib() : FController(std::make_unique<TVEParticleControllerLib>()) {}

// Clear reports every emitter, so controllers are removed before the effects are freed.
TVEParticleEffectLib::~TVEParticleEffectLib() { Clear(); }

std::int32_t TVEParticleEffectLib::AddEffect(std::unique_ptr<TVEParticleEffect> effect) {
  if (!effect) return -1;
  // Any hooks the effect had before are replaced.
  effect->OnEmitterRemoved = [this](TVEParticleEffect& e, TVEParticleEmitter& emitter) { EmitterRemoved(e, emitter); };
  effect->OnEmitterAdded = [](TVEParticleEffect&, TVEParticleEmitter&) {};
  FEffects.push_back(std::move(effect));
  // The new effect is last, so its index is the count minus one.
  return GetCount() - 1;
}

void TVEParticleEffectLib::EmitterRemoved(TVEParticleEffect&, TVEParticleEmitter& emitter) {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
    TVEParticleEffect& effect = *FEffects[static_cast<std::size_t>(i)];
    // Links are cleared in every effect, including the emitter's own.
    for (std::int32_t k = effect.GetCount() - 1; k >= 0; --k)
      if (effect.GetItem(k)->SubEmitter == &emitter) effect.GetItem(k)->SubEmitter = nullptr;
  }
  // A controller must not outlive the emitter it drives.
  FController->Delete(&emitter);
}

void TVEParticleEffectLib::Delete(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  TVEParticleEffect& effect = *FEffects[static_cast<std::size_t>(index)];
  // Each emitter is reported first, so its links and controllers go before the effect is freed.
  for (std::int32_t k = effect.GetCount() - 1; k >= 0; --k) EmitterRemoved(effect, *effect.GetItem(k));
  std::unique_ptr<TVEParticleEffect> owned = std::move(FEffects[static_cast<std::size_t>(index)]);
  FEffects.erase(FEffects.begin() + index);
  // With the hooks cleared, the effect's destructor, run when owned leaves scope, no longer calls
  // back into this library for emitters already reported above.
  owned->OnEmitterRemoved = nullptr;
  owned->OnEmitterAdded = nullptr;
}

void TVEParticleEffectLib::Remove(const TVEParticleEffect* effect) { Delete(IndexOf(effect)); }

void TVEParticleEffectLib::Clear() {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) Delete(i);
}

std::int32_t TVEParticleEffectLib::IndexOf(const TVEParticleEffect* effect) const {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (FEffects[static_cast<std::size_t>(i)].get() == effect) return i;
  return -1;
}

void TVEParticleEffectLib::IndexOf(const TVEParticleEmitter* emitter, std::int32_t& effectIndex,
                                   std::int32_t& emitterIndex) const {
  // Searches from the last effect. When the emitter is not found, both outputs are -1.
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) {
    const std::int32_t k = FEffects[static_cast<std::size_t>(i)]->IndexOf(emitter);
    if (k >= 0) {
      effectIndex = i;
      emitterIndex = k;
      return;
    }
  }
  effectIndex = emitterIndex = -1;
}

void TVEParticleEffectLib::Process(TVERenderInfo& info, const TVEPerfTimer& timer, const TVEPointView* camera) {
  // Controllers run before the effects, so their bursts are in place for this frame's updates.
  if (FController->Count() > 0) FController->Process(timer);
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (i < GetCount()) FEffects[static_cast<std::size_t>(i)]->Process(info, timer, camera);
}

void TVEParticleEffectLib::Render(TVERenderInfo& info, bool lit, bool skipMaterial) {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    FEffects[static_cast<std::size_t>(i)]->Render(info, lit, skipMaterial, ShaderLib);
}

bool TVEParticleEffectLib::HasLitParticles() const {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (FEffects[static_cast<std::size_t>(i)]->HasLitParticles()) return true;
  return false;
}

bool TVEParticleEffectLib::HasUnlitParticles() const {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (FEffects[static_cast<std::size_t>(i)]->HasUnlitParticles()) return true;
  return false;
}

}  // namespace vesk
