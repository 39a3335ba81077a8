// "Vesk.System.Render": particles, emitters, particle effects and their
// controllers and libraries; post-scene effects (light glow, lens flare).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/passes/VEParticles.h"
#include "Engine/view/VEPointView.h"
#include "Engine/services/VEPostEffectKinds.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/bindings/VeskRenderWorldRows.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace VeskRenderClasses {
namespace H = QelHostClasses;
// The native classes of this family, each with its script name and its parent; most descend
// directly from the host Object class.
const TQelNativeClass ParticleAppearanceData{"TVEParticleAppearanceData", &H::Object};
const TQelNativeClass ParticleAppearance{"TVEParticleAppearance", &H::Object};
const TQelNativeClass Particle{"TVEParticle", &H::Object};
const TQelNativeClass ParticleCache{"TVEParticleCache", &H::Object};
const TQelNativeClass ParticleContainer{"TVEParticleContainer", &H::Object};
const TQelNativeClass ParticleEmitter{"TVEParticleEmitter", &H::Object};
// The custom emitter descends from the emitter, so a script holding one can call every
// TVEParticleEmitter row as well.
const TQelNativeClass CustomParticleEmitter{"TVECustomParticleEmitter", &ParticleEmitter};
const TQelNativeClass ParticleEffect{"TVEParticleEffect", &H::Object};
const TQelNativeClass ParticleController{"TVEParticleController", &H::Object};
const TQelNativeClass ParticleControllerLib{"TVEParticleControllerLib", &H::Object};
const TQelNativeClass ParticleEffectLib{"TVEParticleEffectLib", &H::Object};
const TQelNativeClass PostSceneEffect{"TVEPostSceneEffect", &H::Object};
const TQelNativeClass PostSceneEffectLib{"TVEPostSceneEffectLib", &H::Object};
// Post-scene effects form a three-level chain: PostSceneEffect, then CurvedVisibility, then light
// glow and lens flare side by side, both inheriting CurvedVisibility's IncDuration and DecDuration
// rows.
const TQelNativeClass PostSceneCurvedVisibility{"TVEPostSceneCurvedVisibility", &PostSceneEffect};
const TQelNativeClass PostSceneLightGlow{"TVEPostSceneLightGlow", &PostSceneCurvedVisibility};
const TQelNativeClass PostSceneLensflare{"TVEPostSceneLensflare", &PostSceneCurvedVisibility};
}  // namespace VeskRenderClasses

// Ties each host type to its native class from the list above, one line per class in the same
// order.
VX_RENDER_HOST_TYPE(TVEParticleAppearanceData, ParticleAppearanceData)
VX_RENDER_HOST_TYPE(TVEParticleAppearance, ParticleAppearance)
VX_RENDER_HOST_TYPE(TVEParticle, Particle)
VX_RENDER_HOST_TYPE(TVEParticleCache, ParticleCache)
VX_RENDER_HOST_TYPE(TVEParticleContainer, ParticleContainer)
VX_RENDER_HOST_TYPE(TVEParticleEmitter, ParticleEmitter)
VX_RENDER_HOST_TYPE(TVECustomParticleEmitter, CustomParticleEmitter)
VX_RENDER_HOST_TYPE(TVEParticleEffect, ParticleEffect)
VX_RENDER_HOST_TYPE(TVEParticleController, ParticleController)
VX_RENDER_HOST_TYPE(TVEParticleControllerLib, ParticleControllerLib)
VX_RENDER_HOST_TYPE(TVEParticleEffectLib, ParticleEffectLib)
VX_RENDER_HOST_TYPE(TVEPostSceneEffect, PostSceneEffect)
VX_RENDER_HOST_TYPE(TVEPostSceneEffectLib, PostSceneEffectLib)
VX_RENDER_HOST_TYPE(TVEPostSceneCurvedVisibility, PostSceneCurvedVisibility)
VX_RENDER_HOST_TYPE(TVEPostSceneLightGlow, PostSceneLightGlow)
VX_RENDER_HOST_TYPE(TVEPostSceneLensflare, PostSceneLensflare)

namespace api_row {
// Marks the lens flare gradient as a record type, which the Gradients rows rely on to pass it by
// value rather than as an object handle.
template <>
struct IsRecord<TVELensflareGradient> : std::true_type {};
}  // namespace api_row

// Emitters and post-scene effects present as their own class.
template <>
struct render_row::TDynamicClass<TVEParticleEmitter> {
  // Picks the class a script sees for an emitter by its runtime type: a custom emitter gets
  // TVECustomParticleEmitter, so its extra event rows resolve; every other emitter gets the plain
  // class.
  static const TQelNativeClass& Of(const TVEParticleEmitter* e) {
    return dynamic_cast<const TVECustomParticleEmitter*>(e) ? VeskRenderClasses::CustomParticleEmitter
                                                             : VeskRenderClasses::ParticleEmitter;
  }
};
template <>
struct render_row::TDynamicClass<TVEPostSceneEffect> {
  // The tests run from the most derived classes down to the base, matching the chain of the class
  // declarations above; a lens flare thus reports TVEPostSceneLensflare, and an effect of none of
  // the three subclasses reports TVEPostSceneEffect.
  static const TQelNativeClass& Of(const TVEPostSceneEffect* e) {
    namespace C = VeskRenderClasses;
    if (dynamic_cast<const TVEPostSceneLightGlow*>(e)) return C::PostSceneLightGlow;
    if (dynamic_cast<const TVEPostSceneLensflare*>(e)) return C::PostSceneLensflare;
    // Reached only when neither of the two subclasses above matched.
    if (dynamic_cast<const TVEPostSceneCurvedVisibility*>(e)) return C::PostSceneCurvedVisibility;
    return C::PostSceneEffect;
  }
};

namespace veskScriptApiRenderer {

namespace {

using namespace world_row;
using Pair = TGLVector2<std::int32_t>;
using FRenderInfo = TVeskWorldForeign<VeskRenderClasses::RenderInfo, TVERenderInfo>;
using FPointView = TVeskWorldForeign<VeskRenderClasses::PointView, TVEPointView>;
using FVBO = TVeskWorldForeign<VeskRenderClasses::VBO, TVEVBO>;

// Events -----------------------------------------------------------------------------------

template <class T>
TQelCallArg EventArg(D& d, T& o) {
  // Wraps a host object as a tagged object argument, using the handle render_row gives for its
  // address.
  return TQelCallArg::Tagged(TQelCallArg::Object, render_row::Handle(d, &o));
}

// A script's method behind a host event: called with the object that holds
// the event (when it is not the host's first argument already), then the
// host's arguments as handles. Reads find the pair again by this type.
template <class Owner, class... A>
struct TVeskWorldEvent {
  // The execution data the script method runs in; TEventRow::Set stores the one it was called
  // with.
  D* Data;
  // The script method to call; TEventRow::Get reads this back.
  TQelNativeMethodPointer Pointer;
  // Watches the script run's lifetime: once it no longer lives, firing the event does nothing, so
  // a host event that outlives the script never calls into it.
  TQelLifeWatch Life;
  // The object that owns the event, or null when the host already passes it as its first argument.
  Owner* Sender;
  // Example: an emitter's OnNewParticle, declared with a sender, calls the script method with
  // (emitter, particle); a particle's OnCalculate, declared without one, calls it with (particle)
  // only.
  void operator()(A&... a) const {
    if (!Life.Lives()) return;
    std::vector<TQelCallArg> args;
    if (Sender) args.push_back(EventArg(*Data, *Sender));
    (args.push_back(EventArg(*Data, a)), ...);
    QelCallScriptMethod(*Data, Pointer, std::move(args));
  }
};

// Reads and writes one event member of C. The argument types A must be exactly those this event
// was set with, or a read cannot find the handler again.
template <class C, auto Member, bool WithSender, class... A>
struct TEventRow {
  using E = TVeskWorldEvent<C, A...>;
  static TQelNativeMethodPointer Get(D& d, U32 self) {
    // target<E>() yields null when the stored callable is empty or of any other type, such as one
    // the host set itself; those read as an empty pointer.
    const E* e = (VeskObject<C>(d, self)->*Member).template target<E>();
    return e ? e->Pointer : TQelNativeMethodPointer{};
  }
  static void Set(D& d, U32 self, TQelNativeMethodPointer pointer) {
    C* o = VeskObject<C>(d, self);
    auto& event = o->*Member;
    // The old handler is dropped first, so writing a pointer with no code leaves the event empty
    // rather than keeping the previous handler.
    event = nullptr;
    if (!pointer.Code) return;
    // The sender is captured only for events declared WithSender; the life watch is taken from the
    // same execution data at this moment.
    event = E{&d, pointer, d.LifeWatch(), WithSender ? o : nullptr};
  }
};

// Expands to two rows, the read and write keys of one event; for example VX_EVENT(TVEParticle,
// OnCalculate, false, P) gives TVEParticle.|GetOnCalculate[0] and TVEParticle.|SetOnCalculate[0],
// both bound to the same TEventRow instantiation.
#define VX_EVENT(C, Name, WithSender, ...)                                                                  \
  {u"" #C ".|Get" #Name "[0]", K::EventRead, &VeskNative<&TEventRow<C, &C::Name, WithSender, __VA_ARGS__>::Get>}, \
  {u"" #C ".|Set" #Name "[0]", K::EventWrite, &VeskNative<&TEventRow<C, &C::Name, WithSender, __VA_ARGS__>::Set>}

// Particles ----------------------------------------------------------------------------

namespace particle {
using AD = TVEParticleAppearanceData;
using AP = TVEParticleAppearance;
using P = TVEParticle;
// The appearance owns its keys: the script's goes over to it.
U32 Add0(D& d, U32 self, U32 key) {
  // Adding a key already in the appearance is a no-op; otherwise the script's object is taken
  // over. In both cases the script gets the same key back.
  AP& a = *VeskObject<AP>(d, self);
  if (a.IndexOf(VeskObject<AD>(d, key)) < 0) a.Add(VeskTakeOwned<AD>(d, key));
  return key;
}
// Builds a new appearance key from the given values and returns the one the appearance created.
AD* Add1(AP& a, V4 color, TGLVectorf2 size, float mass, float time) { return a.Add(color, size, mass, time); }
void ColorForTime(AP& a, float time, V4& color) { a.ColorForTime(time, color); }
AD* Items(AP& a, I32 i) { return a.Items(i); }
I32 Count(AP& a) { return a.Count(); }

// The pointer travels to and from scripts as a 32-bit word; SetUserData turns the word back into a
// pointer through uintptr_t.
U32 UserData(P& p) { return PointerWord(p.UserData); }
void SetUserData(P& p, U32 w) { p.UserData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); }

using PC = TVEParticleCache;
using CT = TVEParticleContainer;
void CacheClear(PC& c) { c.Clear(); }
void Push(PC& c, P* p) { c.Push(p); }
P* Pop(PC& c) { return c.Pop(); }
void CreateCache(PC& c) { c.CreateCache(); }

// Container edits forward unchanged; Delete takes an index, Remove a particle.
void Add(CT& c, P* p) { c.Add(p); }
void Remove(CT& c, P* p) { c.Remove(p); }
void Delete(CT& c, I32 i) { c.Delete(i); }
void Clear(CT& c) { c.Clear(); }
// Along the view's own direction from its position.
void Sort(CT& c, FPointView& view) { c.Sort(Out(&view)->Position, Out(&view)->GetDirection()); }
void Render(CT& c, FRenderInfo& info, bool textured, bool hasTextures) {
  // The check comes before the container is touched, so a call from a thread without a context
  // raises EVENoRenderContext and draws nothing.
  VeskRequireRenderContext();
  // The textured flag is passed on as the integer 1 or 0.
  c.Render(*Out(&info), textured ? 1 : 0, hasTextures);
}
I32 RenderMode(CT& c) { return c.RenderMode; }
// The value is narrowed to 8 bits, so a script writing 257 reads back 1.
void SetRenderMode(CT& c, I32 v) { c.RenderMode = static_cast<std::uint8_t>(v); }
// Wraps the container's own vertex buffer for scripts; no new buffer is made.
FVBO* VBOData(CT& c) { return In<FVBO>(&c.VBOData()); }
// Indexes the container's particles, as the GetParticle key names it.
P* Item(CT& c, I32 i) { return c.Particle(i); }
I32 ContainerCount(CT& c) { return c.Count(); }
// Returns the address of the container's cache, valid while the container lives.
PC* Cache(CT& c) { return &c.Cache(); }
}  // namespace particle

// Emitters -----------------------------------------------------------------------------

namespace emitter {
using E = TVEParticleEmitter;
TVEParticle* NewParticle(E& e) { return e.NewParticle(); }
// Checked like the container's Render before the host's drawing is reached.
void Render(E& e, FRenderInfo& info, bool lit, bool skipMaterial) {
  VeskRequireRenderContext();
  e.Render(*Out(&info), lit, skipMaterial);
}
void Assign(E& e, const E& other) { e.Assign(other); }
// Material and SetMaterial convert between the host material and its script wrapper with In and
// Out.
FMaterial* Material(E& e) { return In<FMaterial>(e.Material); }
void SetMaterial(E& e, FMaterial* m) { e.Material = Out(m); }
// The two split counts go out as one integer pair record; SetTextureSplit writes x then y.
Pair TextureSplit(E& e) { return {e.TextureSplitX, e.TextureSplitY}; }
void SetTextureSplit(E& e, Pair v) {
  e.TextureSplitX = v.x;
  e.TextureSplitY = v.y;
}
// Goes through the emitter's accessor methods rather than a field, and its write row is bound as a
// forward call, not a field write.
bool AutoEmission(E& e) { return e.AutoEmission(); }
void SetAutoEmission(E& e, bool v) { e.SetAutoEmission(v); }
// The drawing settings live in the emitter's container.
float DistScale(E& e) { return e.Container().DistScale; }
void SetDistScale(E& e, float v) { e.Container().DistScale = v; }
float SmearFactor(E& e) { return e.Container().SmearFactor; }
void SetSmearFactor(E& e, float v) { e.Container().SmearFactor = v; }
bool SmearEffect(E& e) { return e.Container().SmearEffect; }
void SetSmearEffect(E& e, bool v) { e.Container().SmearEffect = v; }
// Both return addresses of parts of the emitter, valid as long as the emitter.
TVEParticleAppearance* Appearance(E& e) { return &e.Appearance(); }
TVEParticleContainer* Container(E& e) { return &e.Container(); }
}  // namespace emitter

// Effects, controllers and their libraries -------------------------------------------------

namespace effect {
using PE = TVEParticleEffect;
using E = TVEParticleEmitter;
// The effect owns its emitters: the script's goes over to it.
U32 AddEmitter(D& d, U32 self, U32 item) {
  // Same pattern as the appearance's Add0: an emitter already in the effect is left alone, any
  // other is taken over, and the script gets its own key back.
  PE& fx = *VeskObject<PE>(d, self);
  if (fx.IndexOf(VeskObject<E>(d, item)) < 0) fx.AddEmitter(VeskTakeOwned<E>(d, item));
  return item;
}
// Remove takes the emitter, Delete an index; both rows are wrapped by VESK_GL_ROW because freeing
// an emitter frees its vertex buffer.
void Remove(PE& fx, const E* e) { fx.Remove(e); }
void Delete(PE& fx, I32 i) { fx.Delete(i); }
// Matches by name; the name is passed to the host unchanged.
I32 IndexOf(PE& fx, std::string name) { return fx.IndexOf(name); }
void Clear(PE& fx) { fx.Clear(); }
void Assign(PE& fx, const PE& other) { fx.Assign(other); }
// Checked for a render context like the other Render natives.
void Render(PE& fx, FRenderInfo& info, bool lit, bool skipMaterial) {
  VeskRequireRenderContext();
  fx.Render(*Out(&info), lit, skipMaterial);
}
// Position is read and written through the effect's methods, not a field.
V3 Position(PE& fx) { return fx.Position(); }
void SetPosition(PE& fx, V3 v) { fx.SetPosition(v); }
E* Items(PE& fx, I32 i) { return fx.Items(i); }
E* ItemByName(PE& fx, std::string name) { return fx.GetItemByName(name); }
I32 Count(PE& fx) { return fx.Count(); }

using PCt = TVEParticleController;
using PCL = TVEParticleControllerLib;
// Control object, emission time, position and velocity, as scripts give them.
U32 NewController(D& d, U32 control, double time, TQelRecordRef position, TQelRecordRef velocity) {
  // Only the first vector of each record is read.
  const V3 p = position.Get<V3>(0), v = velocity.Get<V3>(0);
  // The host constructor takes velocity before position and time last, unlike the script's order
  // of time, position, velocity; swapping the two vectors here would swap the controller's motion
  // and start point.
  auto o = std::make_shared<TVeskKept<PCt>>(VeskObject<E>(d, control, true), v, p, time);
  // Set so the kept object presents to scripts as TVEParticleController.
  o->HostClass = &VeskRenderClasses::ParticleController;
  // The execution data keeps the shared object, and the returned word is the script's handle to
  // it.
  return d.KeepHostObject(std::move(o));
}
void Process(PCt& c, TVEPerfTimer& timer) { c.Process(timer); }
// Scripts read and write back the pointer they read (or nil) only.
U32 RunTimeMatrix(PCt& c) { return PointerWord(c.RunTimeMatrix); }
void SetRunTimeMatrix(PCt& c, U32 w) { SetPointerWord(c.RunTimeMatrix, w); }
U32 Parent(PCt& c) { return PointerWord(c.Parent); }
void SetParent(PCt& c, U32 w) { SetPointerWord(c.Parent, w); }

void LibClear(PCL& l) { l.Clear(); }
// Every controller that drives the same emitter goes with it.
void LibDelete(PCL& l, PCt& c) { l.Delete(c.Control); }
void LibProcess(PCL& l, TVEPerfTimer& timer) { l.Process(timer); }
// Reorders the script's arguments into the host's order of position, velocity, then time.
PCt* LibAdd(PCL& l, E* control, double time, V3 position, V3 velocity) {
  return l.Add(control, position, velocity, time);
}

using EL = TVEParticleEffectLib;
// The library owns its effects: the script's goes over to it.
I32 AddEffect(D& d, U32 self, U32 item) {
  // Unlike AddEmitter, returns an index: the existing one when the effect is already in the
  // library, otherwise the index AddEffect gives after taking the effect over.
  EL& l = *VeskObject<EL>(d, self);
  if (const I32 i = l.IndexOf(VeskObject<PE>(d, item)); i >= 0) return i;
  return l.AddEffect(VeskTakeOwned<PE>(d, item));
}
void LibRemove(EL& l, const PE* fx) { l.Remove(fx); }
void LibDeleteEffect(EL& l, I32 i) { l.Delete(i); }
// Both indices come back through the out parameters, not a return value.
void LibIndexOf(EL& l, const E* e, I32& effectIndex, I32& emitterIndex) { l.IndexOf(e, effectIndex, emitterIndex); }
void EffectLibClear(EL& l) { l.Clear(); }
// Checked for a render context like the other Render natives.
void LibRender(EL& l, FRenderInfo& info, bool lit, bool skipMaterial) {
  VeskRequireRenderContext();
  l.Render(*Out(&info), lit, skipMaterial);
}
// The library's controller list lives inside it; the address is valid while the library is.
PCL* Controller(EL& l) { return &l.Controller(); }
PE* LibItems(EL& l, I32 i) { return l.Items(i); }
I32 LibCount(EL& l) { return l.Count(); }
}  // namespace effect

// Post-scene effects ----------------------------------------------------------------------

namespace post {
using PS = TVEPostSceneEffect;
using PSL = TVEPostSceneEffectLib;
// Enabled goes through the effect's methods rather than a field.
bool Enabled(PS& e) { return e.Enabled(); }
void SetEnabled(PS& e, bool v) { e.SetEnabled(v); }
V3 Position2D(PS& e) { return e.Position2D(); }
// Visibility comes from the host's GetIsVisible.
bool IsVisible(PS& e) { return e.GetIsVisible(); }

void Clear(PSL& l) { l.Clear(); }
// The library owns its effects: the script's goes over to it.
I32 Add(D& d, U32 self, U32 item) {
  PSL& l = *VeskObject<PSL>(d, self);
  if (const I32 i = l.IndexOf(VeskObject<PS>(d, item)); i >= 0) return i;
  return l.Add(VeskTakeOwned<PS>(d, item));
}
I32 IndexOf(PSL& l, const PS* e) { return l.IndexOf(e); }
void Delete(PSL& l, I32 i) { l.Delete(i); }
void Remove(PSL& l, PS* e) { l.Remove(e); }
// Items and Count map to the host's GetItem and GetCount.
PS* Items(PSL& l, I32 i) { return l.GetItem(i); }
I32 Count(PSL& l) { return l.GetCount(); }

// The light glow's material converts to and from its script wrapper like the emitter's.
FMaterial* GlowMaterial(TVEPostSceneLightGlow& g) { return In<FMaterial>(g.Material); }
void SetGlowMaterial(TVEPostSceneLightGlow& g, FMaterial* m) { g.Material = Out(m); }
using LF = TVEPostSceneLensflare;
// The element set travels as an integer and is cast straight back to TVELensflareElements.
I32 Elements(LF& f) { return f.Elements; }
void SetElements(LF& f, I32 v) { f.Elements = static_cast<TVELensflareElements>(v); }
// The five element kinds only: the host's table has no more.
TVELensflareGradient& Gradient(LF& f, I32 kind) {
  // Rejects indices outside the gradient table before any access. Example: with five gradients,
  // kind 5 raises ERangeError "Lens flare element out of range (5)" and the table is unchanged; so
  // does -1.
  if (kind < 0 || kind >= static_cast<I32>(f.Gradients.size()))
    throw ERangeError("Lens flare element out of range (" + std::to_string(kind) + ")");
  return f.Gradients[static_cast<std::size_t>(kind)];
}
// Reading returns a copy; writing assigns through the checked reference, so both share the range
// check.
TVELensflareGradient Gradients(LF& f, I32 kind) { return Gradient(f, kind); }
void SetGradients(LF& f, I32 kind, TVELensflareGradient g) { Gradient(f, kind) = g; }
}  // namespace post

// Natives that do nothing, whatever the arguments: particles move only from
// the level's processing.
struct TVeskNothing final : TQelNativeRoutine {
  // Ignores the call entirely; nothing is read from or written back to it.
  void Invoke(TQelMethodCall&) override {}
};
// Each call builds a fresh routine for a row.
std::unique_ptr<TQelNativeRoutine> MakeNothing() { return std::make_unique<TVeskNothing>(); }

// Rows of this kind bind a key to MakeNothing; the table uses it for UpdateVBO and every Process
// key, leaving particle motion to the level's processing.
#define VX_EMPTY(Key) {u"" Key, K::Empty, &MakeNothing}

using AD = TVEParticleAppearanceData;
using AP = TVEParticleAppearance;
using P = TVEParticle;
using E = TVEParticleEmitter;
using CE = TVECustomParticleEmitter;
using PE = TVEParticleEffect;
using PCt = TVEParticleController;
using PT = const TVEPerfTimer;

// Every key of this family: Class.Method[n], with |Get and |Set marking property reads and writes,
// VX_FIELD rows for plain fields, and VESK_GL_ROW wrapping the removals that free vertex buffers,
// so those need a render context just as Render does.
const TQelMethodRow kEffectRows[] = {
    // TVEParticleAppearanceData
    VeskMember<&AD::Assign>(u"TVEParticleAppearanceData.Assign[0]"),
    VX_FIELD(TVEParticleAppearanceData, Color),
    VX_FIELD(TVEParticleAppearanceData, Size),
    VX_FIELD(TVEParticleAppearanceData, Mass),
    VX_FIELD(TVEParticleAppearanceData, Time),
    // TVEParticleAppearance: Add[0] hands the script's key to the appearance
    VeskConstructor<AP>(u"TVEParticleAppearance.Create[0]"),
    {u"TVEParticleAppearance.Add[0]", K::Forward, &VeskNative<&particle::Add0>},
    VX_ROW(&particle::Add1, "TVEParticleAppearance.Add[1]", K::Forward),
    VeskMember<&AP::Sort>(u"TVEParticleAppearance.Sort[0]"),
    VeskMember<&AP::Delete>(u"TVEParticleAppearance.Delete[0]"),
    VeskMember<&AP::Remove>(u"TVEParticleAppearance.Remove[0]"),
    VeskMember<&AP::Clear>(u"TVEParticleAppearance.Clear[0]"),
    VeskMember<&AP::Assign>(u"TVEParticleAppearance.Assign[0]"),
    VeskMember<&AP::IndexOf>(u"TVEParticleAppearance.IndexOf[0]"),
    VX_ROW(&particle::ColorForTime, "TVEParticleAppearance.ColorForTime[0]", K::Forward),
    VeskMember<&AP::Apply>(u"TVEParticleAppearance.Apply[0]"),
    VX_ROW(&particle::Items, "TVEParticleAppearance.|GetItems[0]", K::Forward),
    VX_ROW(&particle::Count, "TVEParticleAppearance.|GetCount[0]", K::Forward),
    // TVEParticle
    VeskMember<&P::Assign>(u"TVEParticle.Assign[0]"),
    VeskMember<&P::Clear>(u"TVEParticle.Clear[0]"),
    VX_FIELD(TVEParticle, Appearance),
    VX_FIELD(TVEParticle, LifeTime),
    VX_FIELD(TVEParticle, SizeVariance),
    VX_FIELD(TVEParticle, Velocity),
    VX_FIELD(TVEParticle, Mass),
    VX_FIELD(TVEParticle, AirResistance),
    VX_FIELD(TVEParticle, RotationVelo),
    VX_FIELD(TVEParticle, LastPosition),
    VX_FIELD(TVEParticle, Position),
    VX_FIELD(TVEParticle, Color),
    VX_FIELD(TVEParticle, OverlayColor),
    VX_FIELD(TVEParticle, Size),
    VX_FIELD(TVEParticle, Rotation),
    VX_ROW(&particle::UserData, "TVEParticle.|GetUserData[0]", K::FieldRead),
    VX_ROW(&particle::SetUserData, "TVEParticle.|SetUserData[0]", K::FieldWrite),
    VX_FIELD(TVEParticle, PrevParticle),
    VX_FIELD(TVEParticle, NextParticle),
    VX_EVENT(TVEParticle, OnCalculate, false, P),
    VX_EVENT(TVEParticle, OnCollide, false, P),
    // TVEParticleCache
    VeskConstructor<TVEParticleCache>(u"TVEParticleCache.Create[0]"),
    VX_ROW(&particle::CacheClear, "TVEParticleCache.Clear[0]", K::Forward),
    VX_ROW(&particle::Push, "TVEParticleCache.Push[0]", K::Forward),
    VX_ROW(&particle::Pop, "TVEParticleCache.Pop[0]", K::Forward),
    VX_ROW(&particle::CreateCache, "TVEParticleCache.CreateCache[0]", K::Forward),
    VX_FIELD(TVEParticleCache, CacheSize),
    // TVEParticleContainer
    VeskConstructor<TVEParticleContainer>(u"TVEParticleContainer.Create[0]"),
    VX_ROW(&particle::Add, "TVEParticleContainer.Add[0]", K::Forward),
    VX_ROW(&particle::Remove, "TVEParticleContainer.Remove[0]", K::Forward),
    VX_ROW(&particle::Delete, "TVEParticleContainer.Delete[0]", K::Forward),
    VX_ROW(&particle::Clear, "TVEParticleContainer.Clear[0]", K::Forward),
    VX_ROW(&particle::Sort, "TVEParticleContainer.Sort[0]", K::Forward),
    VX_EMPTY("TVEParticleContainer.UpdateVBO[0]"),
    VX_ROW(&particle::Render, "TVEParticleContainer.Render[0]", K::Forward),
    VX_FIELD(TVEParticleContainer, DistScale),
    VX_FIELD(TVEParticleContainer, SmearFactor),
    VX_FIELD(TVEParticleContainer, SmearEffect),
    VX_FIELD(TVEParticleContainer, RequireSort),
    VX_ROW(&particle::RenderMode, "TVEParticleContainer.|GetRenderMode[0]", K::FieldRead),
    VX_ROW(&particle::SetRenderMode, "TVEParticleContainer.|SetRenderMode[0]", K::FieldWrite),
    VX_ROW(&particle::VBOData, "TVEParticleContainer.|GetVBOData[0]", K::FieldRead),
    VX_ROW(&particle::Item, "TVEParticleContainer.|GetParticle[0]", K::Forward),
    VX_ROW(&particle::ContainerCount, "TVEParticleContainer.|GetCount[0]", K::Forward),
    VX_ROW(&particle::Cache, "TVEParticleContainer.|GetCache[0]", K::FieldRead),
    // TVEParticleEmitter
    VeskOwnedConstructor<E>(u"TVEParticleEmitter.Create[0]"),
    VX_ROW(&emitter::NewParticle, "TVEParticleEmitter.NewParticle[0]", K::Forward),
    VX_EMPTY("TVEParticleEmitter.Process[0]"),
    VX_ROW(&emitter::Render, "TVEParticleEmitter.Render[0]", K::Forward),
    VX_ROW(&emitter::Assign, "TVEParticleEmitter.Assign[0]", K::Forward),
    VX_FIELD(TVEParticleEmitter, StartPosition),
    VX_FIELD(TVEParticleEmitter, StartVelocity),
    VX_FIELD(TVEParticleEmitter, StartRotation),
    VX_FIELD(TVEParticleEmitter, StartLifeTime),
    VX_FIELD(TVEParticleEmitter, OverlayColor),
    VX_FIELD(TVEParticleEmitter, PositionSpread),
    VX_FIELD(TVEParticleEmitter, VelocitySpread),
    VX_FIELD(TVEParticleEmitter, RotationSpread),
    VX_FIELD(TVEParticleEmitter, LifeTimeSpread),
    VX_FIELD(TVEParticleEmitter, SizeSpread),
    VX_FIELD(TVEParticleEmitter, Visible),
    VX_FIELD(TVEParticleEmitter, Enabled),
    VX_FIELD(TVEParticleEmitter, EmissionsPerSec),
    VX_FIELD(TVEParticleEmitter, EmissionSpread),
    VX_FIELD(TVEParticleEmitter, CalcCollision),
    VX_FIELD(TVEParticleEmitter, CollisionTree),
    VX_FIELD(TVEParticleEmitter, CalcAirResistance),
    VX_FIELD(TVEParticleEmitter, AirResistance),
    VX_FIELD(TVEParticleEmitter, Gravity),
    VX_FIELD(TVEParticleEmitter, Wind),
    VX_FIELD(TVEParticleEmitter, SubEmitter),
    VX_FIELD(TVEParticleEmitter, SubEmitterName),
    VX_ROW(&emitter::Material, "TVEParticleEmitter.|GetMaterial[0]", K::FieldRead),
    VX_ROW(&emitter::SetMaterial, "TVEParticleEmitter.|SetMaterial[0]", K::FieldWrite),
    VX_ROW(&emitter::TextureSplit, "TVEParticleEmitter.|GetTextureSplit[0]", K::RecordValue),
    VX_ROW(&emitter::SetTextureSplit, "TVEParticleEmitter.|SetTextureSplit[0]", K::RecordValue),
    VX_FIELD(TVEParticleEmitter, UseFixedIndex),
    VX_FIELD(TVEParticleEmitter, TextureIndex),
    VX_ROW(&emitter::AutoEmission, "TVEParticleEmitter.|GetAutoEmission[0]", K::FieldRead),
    VX_ROW(&emitter::SetAutoEmission, "TVEParticleEmitter.|SetAutoEmission[0]", K::Forward),
    VX_ROW(&emitter::DistScale, "TVEParticleEmitter.|GetDistScale[0]", K::Forward),
    VX_ROW(&emitter::SetDistScale, "TVEParticleEmitter.|SetDistScale[0]", K::Forward),
    VX_ROW(&emitter::SmearFactor, "TVEParticleEmitter.|GetSmearFactor[0]", K::Forward),
    VX_ROW(&emitter::SetSmearFactor, "TVEParticleEmitter.|SetSmearFactor[0]", K::Forward),
    VX_ROW(&emitter::SmearEffect, "TVEParticleEmitter.|GetSmearEffect[0]", K::Forward),
    VX_ROW(&emitter::SetSmearEffect, "TVEParticleEmitter.|SetSmearEffect[0]", K::Forward),
    VX_EVENT(TVEParticleEmitter, OnNewParticle, true, P),
    VX_EVENT(TVEParticleEmitter, OnDeleteParticle, true, P),
    VX_ROW(&emitter::Appearance, "TVEParticleEmitter.|GetAppearance[0]", K::FieldRead),
    VX_ROW(&emitter::Container, "TVEParticleEmitter.|GetContainer[0]", K::FieldRead),
    // TVECustomParticleEmitter: the emitter's constructor, for this class
    VeskOwnedConstructor<CE, E>(u"TVECustomParticleEmitter.Create[0]"),
    VX_EVENT(TVECustomParticleEmitter, OnProcessEmission, false, E, PT),
    VX_EVENT(TVECustomParticleEmitter, OnProcessPhysics, false, E, PT),
    VX_EVENT(TVECustomParticleEmitter, OnProcessCollision, true, P, PT),
    // TVEParticleEffect: AddEmitter hands the script's emitter to the effect;
    // freeing emitters frees their vertex buffers
    VeskOwnedConstructor<PE>(u"TVEParticleEffect.Create[0]"),
    {u"TVEParticleEffect.AddEmitter[0]", K::Forward, &VeskNative<&effect::AddEmitter>},
    VESK_GL_ROW(VX_ROW(&effect::Remove, "TVEParticleEffect.Remove[0]", K::Forward)),
    VESK_GL_ROW(VX_ROW(&effect::Delete, "TVEParticleEffect.Delete[0]", K::Forward)),
    VX_ROW(&effect::IndexOf, "TVEParticleEffect.IndexOf[0]", K::Forward),
    VESK_GL_ROW(VX_ROW(&effect::Clear, "TVEParticleEffect.Clear[0]", K::Forward)),
    VX_ROW(&effect::Assign, "TVEParticleEffect.Assign[0]", K::Forward),
    VX_EMPTY("TVEParticleEffect.Process[0]"),
    VX_ROW(&effect::Render, "TVEParticleEffect.Render[0]", K::Forward),
    VX_FIELD(TVEParticleEffect, Visible),
    VX_FIELD(TVEParticleEffect, Enabled),
    VX_ROW(&effect::Position, "TVEParticleEffect.|GetPosition[0]", K::RecordValue),
    VX_ROW(&effect::SetPosition, "TVEParticleEffect.|SetPosition[0]", K::Forward),
    VX_EVENT(TVEParticleEffect, OnEmitterAdded, false, PE, E),
    VX_EVENT(TVEParticleEffect, OnEmitterRemoved, false, PE, E),
    VX_ROW(&effect::Items, "TVEParticleEffect.|GetItems[0]", K::Forward),
    VX_ROW(&effect::ItemByName, "TVEParticleEffect.|GetItemByName[0]", K::Forward),
    VX_ROW(&effect::Count, "TVEParticleEffect.|GetCount[0]", K::Forward),
    // TVEParticleController
    {u"TVEParticleController.Create[0]", K::Constructor, &VeskNative<&effect::NewController>},
    VX_ROW(&effect::Process, "TVEParticleController.Process[0]", K::Forward),
    VX_ROW(&effect::RunTimeMatrix, "TVEParticleController.|GetRunTimeMatrix[0]", K::FieldRead),
    VX_ROW(&effect::SetRunTimeMatrix, "TVEParticleController.|SetRunTimeMatrix[0]", K::FieldWrite),
    VX_ROW(&effect::Parent, "TVEParticleController.|GetParent[0]", K::FieldRead),
    VX_ROW(&effect::SetParent, "TVEParticleController.|SetParent[0]", K::FieldWrite),
    VX_FIELD(TVEParticleController, Control),
    VX_FIELD(TVEParticleController, EmissionTime),
    VX_FIELD(TVEParticleController, Velocity),
    VX_FIELD(TVEParticleController, Position),
    VX_FIELD(TVEParticleController, Color),
    // TVEParticleControllerLib
    VeskConstructor<TVEParticleControllerLib>(u"TVEParticleControllerLib.Create[0]"),
    VX_ROW(&effect::LibClear, "TVEParticleControllerLib.Clear[0]", K::Forward),
    VX_ROW(&effect::LibDelete, "TVEParticleControllerLib.Delete[0]", K::Forward),
    VX_ROW(&effect::LibProcess, "TVEParticleControllerLib.Process[0]", K::Forward),
    VX_ROW(&effect::LibAdd, "TVEParticleControllerLib.Add[0]", K::Forward),
    // TVEParticleEffectLib: AddEffect hands the script's effect to the library;
    // freeing effects frees their emitters' vertex buffers
    VeskConstructor<TVEParticleEffectLib>(u"TVEParticleEffectLib.Create[0]"),
    {u"TVEParticleEffectLib.AddEffect[0]", K::Forward, &VeskNative<&effect::AddEffect>},
    VESK_GL_ROW(VX_ROW(&effect::LibRemove, "TVEParticleEffectLib.Remove[0]", K::Forward)),
    VESK_GL_ROW(VX_ROW(&effect::LibDeleteEffect, "TVEParticleEffectLib.Delete[0]", K::Forward)),
    VX_ROW(&effect::LibIndexOf, "TVEParticleEffectLib.IndexOf[0]", K::Forward),
    VESK_GL_ROW(VX_ROW(&effect::EffectLibClear, "TVEParticleEffectLib.Clear[0]", K::Forward)),
    VX_EMPTY("TVEParticleEffectLib.Process[0]"),
    VX_ROW(&effect::LibRender, "TVEParticleEffectLib.Render[0]", K::Forward),
    VX_ROW(&effect::Controller, "TVEParticleEffectLib.|GetController[0]", K::FieldRead),
    VX_ROW(&effect::LibItems, "TVEParticleEffectLib.|GetItems[0]", K::Forward),
    VX_ROW(&effect::LibCount, "TVEParticleEffectLib.|GetCount[0]", K::Forward),
    // TVEPostSceneEffect
    VX_FIELD(TVEPostSceneEffect, Position),
    VX_FIELD(TVEPostSceneEffect, Direction),
    VX_FIELD(TVEPostSceneEffect, MaxDelta),
    VX_ROW(&post::Enabled, "TVEPostSceneEffect.|GetEnabled[0]", K::FieldRead),
    VX_ROW(&post::SetEnabled, "TVEPostSceneEffect.|SetEnabled[0]", K::VirtualCall),
    VX_FIELD(TVEPostSceneEffect, Static),
    VX_ROW(&post::Position2D, "TVEPostSceneEffect.|GetPosition2D[0]", K::RecordValue),
    VX_ROW(&post::IsVisible, "TVEPostSceneEffect.|GetIsVisible[0]", K::VirtualCall),
    // TVEPostSceneEffectLib: Add hands the script's effect to the library
    VeskConstructor<TVEPostSceneEffectLib>(u"TVEPostSceneEffectLib.Create[0]"),
    VX_ROW(&post::Clear, "TVEPostSceneEffectLib.Clear[0]", K::Forward),
    {u"TVEPostSceneEffectLib.Add[0]", K::Forward, &VeskNative<&post::Add>},
    VX_ROW(&post::IndexOf, "TVEPostSceneEffectLib.IndexOf[0]", K::Forward),
    VX_ROW(&post::Delete, "TVEPostSceneEffectLib.Delete[0]", K::Forward),
    VX_ROW(&post::Remove, "TVEPostSceneEffectLib.Remove[0]", K::Forward),
    VX_ROW(&post::Items, "TVEPostSceneEffectLib.|GetItems[0]", K::Forward),
    VX_ROW(&post::Count, "TVEPostSceneEffectLib.|GetCount[0]", K::Forward),
    // TVEPostSceneCurvedVisibility
    VX_FIELD(TVEPostSceneCurvedVisibility, IncDuration),
    VX_FIELD(TVEPostSceneCurvedVisibility, DecDuration),
    // TVEPostSceneLightGlow
    VeskOwnedConstructor<TVEPostSceneLightGlow, TVEPostSceneEffect>(u"TVEPostSceneLightGlow.Create[0]"),
    VX_FIELD(TVEPostSceneLightGlow, Color),
    VX_FIELD(TVEPostSceneLightGlow, Size),
    VX_ROW(&post::GlowMaterial, "TVEPostSceneLightGlow.|GetMaterial[0]", K::FieldRead),
    VX_ROW(&post::SetGlowMaterial, "TVEPostSceneLightGlow.|SetMaterial[0]", K::FieldWrite),
    VX_FIELD(TVEPostSceneLightGlow, DistanceScale),
    // TVEPostSceneLensflare
    VeskOwnedConstructor<TVEPostSceneLensflare, TVEPostSceneEffect>(u"TVEPostSceneLensflare.Create[0]"),
    VX_FIELD(TVEPostSceneLensflare, Seed),
    VX_FIELD(TVEPostSceneLensflare, Size),
    VX_FIELD(TVEPostSceneLensflare, Squeeze),
    VX_FIELD(TVEPostSceneLensflare, NumStreaks),
    VX_FIELD(TVEPostSceneLensflare, StreakWidth),
    VX_FIELD(TVEPostSceneLensflare, NumSecs),
    VX_FIELD(TVEPostSceneLensflare, Resolution),
    VX_ROW(&post::Elements, "TVEPostSceneLensflare.|GetElements[0]", K::FieldRead),
    VX_ROW(&post::SetElements, "TVEPostSceneLensflare.|SetElements[0]", K::FieldWrite),
    VX_ROW(&post::Gradients, "TVEPostSceneLensflare.|GetGradients[0]", K::RecordValue),
    VX_ROW(&post::SetGradients, "TVEPostSceneLensflare.|SetGradients[0]", K::RecordValue),
};

#undef VX_EMPTY
#undef VX_EVENT

}  // namespace

// The family's table: this module's name and the rows above, with the two remaining members left
// empty.
const TQelModuleTable EffectTable{kModule, kEffectRows, {}, {}};

}  // namespace veskScriptApiRenderer

namespace VeskRenderEvents {
namespace {
using veskScriptApiRenderer::TEventRow;
using NewRow = TEventRow<TVEParticleEmitter, &TVEParticleEmitter::OnNewParticle, true, TVEParticle>;
using DeleteRow = TEventRow<TVEParticleEmitter, &TVEParticleEmitter::OnDeleteParticle, true, TVEParticle>;
}  // namespace
// Any which other than 0 selects OnDeleteParticle; for example 1 and 7 both do. These are the same
// rows as the VX_EVENT keys, so an event set through either path reads back through the other.
TQelNativeMethodPointer GetEmitterEvent(TQelExecutionData& d, std::uint32_t self, int which) {
  return which == 0 ? NewRow::Get(d, self) : DeleteRow::Get(d, self);
}
void SetEmitterEvent(TQelExecutionData& d, std::uint32_t self, int which, TQelNativeMethodPointer pointer) {
  // The conditional expression picks which row's Set runs, with the same mapping as
  // GetEmitterEvent.
  which == 0 ? NewRow::Set(d, self, pointer) : DeleteRow::Set(d, self, pointer);
}
}  // namespace VeskRenderEvents

}  // namespace vesk
