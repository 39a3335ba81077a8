// "Vesk.System.Map.Animation": easing curves, key-frame animations and their
// library, storyboards, animation sequences with their entities and library.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// The engine's component objects derive from the component object class.
#define VX_COMPONENT(Var, Name) const TQelNativeClass Var{Name, &TVEScript::ComponentObjectClass()};
// Each of these nine classes takes the script name given and derives directly from the component
// object class. The entity kinds declared below chain to the entity class instead.
VX_COMPONENT(AnimationKeyFrame, "TVEAnimationKeyFrame")
VX_COMPONENT(MapObjectAnimation, "TVEMapObjectAnimation")
VX_COMPONENT(MapObjectAnimationLib, "TVEMapObjectAnimationLib")
VX_COMPONENT(StoryboardStep, "TVEStoryboardStep")
VX_COMPONENT(MapStoryboard, "TVEMapStoryboard")
VX_COMPONENT(MapStoryboardLib, "TVEMapStoryboardLib")
VX_COMPONENT(MapAnimationSequenceEntity, "TVEMapAnimationSequenceEntity")
VX_COMPONENT(MapAnimationSequence, "TVEMapAnimationSequence")
VX_COMPONENT(MapAnimationSequenceLib, "TVEMapAnimationSequenceLib")
#undef VX_COMPONENT
const TQelNativeClass MapDummyAnimationSequenceEntity{"TVEMapDummyAnimationSequenceEntity", &MapAnimationSequenceEntity};
// The base object entity is the parent of both the object entity and the inline object entity. A
// script check against it therefore accepts either kind.
const TQelNativeClass MapBaseObjectAnimationSequenceEntity{"TVEMapBaseObjectAnimationSequenceEntity",
                                                           &MapAnimationSequenceEntity};
const TQelNativeClass MapObjectAnimationSequenceEntity{"TVEMapObjectAnimationSequenceEntity",
                                                       &MapBaseObjectAnimationSequenceEntity};
const TQelNativeClass MapInlineObjectAnimationSequenceEntity{"TVEMapInlineObjectAnimationSequenceEntity",
                                                             &MapBaseObjectAnimationSequenceEntity};
// The event entity derives straight from the entity class, beside the dummy and base object kinds.
const TQelNativeClass MapEventAnimationSequenceEntity{"TVEMapEventAnimationSequenceEntity",
                                                      &MapAnimationSequenceEntity};
}  // namespace VeskApiClasses

using Entity = TVEMapAnimationSequenceEntity;

// Entities present as their own class.
template <>
struct render_row::TDynamicClass<Entity> {
  // Picks the script class for an entity by comparing its ClassName with the names of the five
  // entity kinds. The first exact match wins. A name none of them carries falls back to the plain
  // entity class. For example, an entity whose ClassName is
  // "TVEMapInlineObjectAnimationSequenceEntity" gets MapInlineObjectAnimationSequenceEntity, so a
  // script can reach the inline-only GetAnimation row on it.
  static const TQelNativeClass& Of(const Entity* e) {
    namespace C = VeskApiClasses;
    // Built once, on the first call. The order does not change any result, because the five names
    // all differ.
    static const TQelNativeClass* const kClasses[] = {
        &C::MapDummyAnimationSequenceEntity, &C::MapBaseObjectAnimationSequenceEntity,
        &C::MapObjectAnimationSequenceEntity, &C::MapInlineObjectAnimationSequenceEntity,
        &C::MapEventAnimationSequenceEntity};
    // ClassName is asked on each call, so a subclass that overrides it decides the class scripts
    // see.
    for (const TQelNativeClass* c : kClasses)
      if (std::strcmp(c->Name, e->ClassName()) == 0) return *c;
    // The fallback keeps every entity callable through the base entity rows, even when its kind
    // has no entry here.
    return C::MapAnimationSequenceEntity;
  }
};

namespace veskScriptApiLevel {
namespace {

using D = TQelExecutionData;
using K = TQelRowKind;
using V3 = TGLVectorf3;
using Frame = TVEAnimationKeyFrame;
using Anim = TVEMapObjectAnimation;
using AnimLib = TVEMapObjectAnimationLib;
using Step = TVEStoryboardStep;
using Board = TVEMapStoryboard;
using BoardLib = TVEMapStoryboardLib;
using Seq = TVEMapAnimationSequence;
using SeqLib = TVEMapAnimationSequenceLib;

// Shorthand so the rows below name only the function and its kind. It forwards unchanged to the
// render-row builder.
template <auto F>
constexpr TQelMethodRow Row(std::u16string_view key, TQelRowKind kind) {
  return render_row::Row<F>(key, kind);
}

// The base object entity has no animation of its own: a script's entity of
// exactly that class poses nothing.
class TBaseObjectEntity final : public TVEMapBaseObjectAnimationSequenceEntity {
 public:
  // Reports the base object kind's own name, so TDynamicClass maps this entity to
  // MapBaseObjectAnimationSequenceEntity rather than to the plain entity class.
  const char* ClassName() const override { return "TVEMapBaseObjectAnimationSequenceEntity"; }
  // Creates another instance of this same final class, so whatever builds entities through Create
  // keeps this kind.
  std::unique_ptr<Entity> Create() const override { return std::make_unique<TBaseObjectEntity>(); }
  // There is no animation here: callers that read an object animation from this entity get null.
  TVEMapObjectAnimation* GetObjectAnimation() const override { return nullptr; }
  // Returns an empty name, since there is no animation to name.
  std::string GetName() const override { return {}; }
};

// Items a script made and hands to a container: the container takes them
// over (the handle turns host-owned). An item listed already stays.
template <class Base, class C>
bool AddOwned(D& d, std::uint32_t self, std::uint32_t item) {
  // Both handles are resolved before anything changes hands.
  C& container = *VeskObject<C>(d, self);
  // The duplicate check comes first. If the item is already listed, false is returned and the
  // item's handle keeps its current owner, so the container never gets the same pointer twice.
  if (container.IndexOf(VeskObject<Base>(d, item)) >= 0) return false;
  // VeskTakeOwned takes the object away from the script's handle, and release() passes the raw
  // pointer to the container. The container's Add result goes back to the script.
  return container.Add(VeskTakeOwned<Base>(d, item).release());
}

// Wraps a new native object in a host-kept holder tagged with the given script class. Used where a
// method hands back a fresh object the script is to own.
template <class T, class Base = T>
std::uint32_t KeepOwned(D& d, std::unique_ptr<Base> object, const TQelNativeClass& c) {
  // A null object yields handle 0, which the script sees as nil. An entity whose Duplicate gives
  // nothing therefore returns nil and raises no error.
  if (!object) return 0;
  auto o = std::make_shared<TVeskOwned<Base>>();
  o->Owned = std::move(object);
  // The class tag decides which method rows the script may call through the handle.
  o->HostClass = &c;
  // KeepHostObject stores the shared holder and returns the handle the script receives.
  return d.KeepHostObject(std::move(o));
}

// Script events of sequences: the method gets the sequence as Sender.
template <Seq::TEvent Seq::*M>
TQelNativeMethodPointer GetEvent(D& d, std::uint32_t self) {
  // Reads the script method stored in sequence event M. Used by the EventRead rows of
  // TVEMapAnimationSequence.
  return VeskGetNotify<Seq, M>(d, self);
}
template <Seq::TEvent Seq::*M>
void SetEvent(D& d, std::uint32_t self, TQelNativeMethodPointer p) {
  // Stores a script method into event M. One template instance per event gives each row its own
  // function.
  VeskSetNotify<Seq, M>(d, self, p);
}

// The library templates shared by the three libraries.
template <class Lib, class T>
struct LibRows {
  // One set of thin forwarders serves all three libraries. The aliases below instantiate it once
  // for each library and item type.
  static void Clear(Lib& l) { l.Clear(); }
  // Add with no argument has the library make a fresh item. Add[1] goes through AddOwned instead,
  // to take in an item the script built.
  static T* Add0(Lib& l) { return l.Add(); }
  static void Delete(Lib& l, std::int32_t i) { l.Delete(i); }
  static void Remove(Lib& l, T* item) { l.Remove(item); }
  static std::int32_t IndexOf0(Lib& l, T* item) { return l.IndexOf(item); }
  // The name form of IndexOf is registered as overload 1, beside the pointer form at overload 0.
  static std::int32_t IndexOf1(Lib& l, std::string name) { return l.IndexOf(name); }
  // Asks the library for a name derived from base; the library's own rule decides the result.
  static std::string GetUnusedName(Lib& l, std::string base) { return l.GetUnusedName(base); }
  // Items and Count are registered as the GetItems and GetCount property getters.
  static T* Items(Lib& l, std::int32_t i) { return l.Items(i); }
  static std::int32_t Count(Lib& l) { return l.Count(); }
};
using AL = LibRows<AnimLib, Anim>;
using BL = LibRows<BoardLib, Board>;
using SL = LibRows<SeqLib, Seq>;

namespace frame {
// Copies the source frame's settings through the frame's own Assign.
void Assign(Frame& f, Frame& source) { f.Assign(source); }
float Interpolate(Frame& f, float time) { return f.Interpolate(time); }
void TransInterpolate(D& d, std::uint32_t self, TQelRecordRef from, TQelRecordRef origin, TQelRecordRef result,
                      float time) {
  // The script's current result transform is read first and passed in by reference. Whatever
  // TransInterpolate leaves untouched therefore keeps the script's value.
  TVETransform r = result.Get<TVETransform>(0);
  // Field 0 of each record is taken as the typed value: a transform for from and result, and a
  // 3-vector for origin.
  VeskObject<Frame>(d, self)->TransInterpolate(from.Get<TVETransform>(0), origin.Get<V3>(0), r, time);
  // Writes the computed transform back to field 0 of the script's record.
  result.Set(0, r);
}
// Copies the frame's Transform into the out record. SetTransform below does the reverse, so
// scripts handle the transform by value, through RecordValue rows.
void GetTransform(D& d, std::uint32_t self, TQelRecordRef out) { out.Set(0, VeskObject<Frame>(d, self)->Transform); }
void SetTransform(D& d, std::uint32_t self, TQelRecordRef in) {
  VeskObject<Frame>(d, self)->Transform = in.Get<TVETransform>(0);
}
}  // namespace frame

namespace anim {
void Assign(Anim& a, Anim& source) { a.Assign(source); }
void Clear(Anim& a) { a.Clear(); }
// Has the animation make a fresh frame. Add[1] uses AddOwned to take in a frame the script created
// itself.
Frame* Add0(Anim& a) { return a.Add(); }
// Removes by index; Remove below removes by frame pointer.
void Delete(Anim& a, std::int32_t i) { a.Delete(i); }
void Remove(Anim& a, Frame* f) { a.Remove(f); }
// MoveUp and MoveDown each have an index form and a frame form. Both pass the animation's bool
// answer back to the script.
bool MoveUp0(Anim& a, std::int32_t i) { return a.MoveUp(i); }
bool MoveUp1(Anim& a, Frame* f) { return a.MoveUp(f); }
bool MoveDown0(Anim& a, std::int32_t i) { return a.MoveDown(i); }
bool MoveDown1(Anim& a, Frame* f) { return a.MoveDown(f); }
std::int32_t IndexOf(Anim& a, Frame* f) { return a.IndexOf(f); }
// Uses the same read-modify-write pattern as TransInterpolate. The script's result transform seeds
// the call and is written back afterwards; the origin comes from field 0 of its own record.
void ForTime(D& d, std::uint32_t self, TQelRecordRef origin, TQelRecordRef result, float time) {
  TVETransform r = result.Get<TVETransform>(0);
  VeskObject<Anim>(d, self)->AnimationMatrixForTime(origin.Get<V3>(0), r, time);
  result.Set(0, r);
}
// Like ForTime, but the pose is chosen by key frame index instead of by time.
void ForOffset(D& d, std::uint32_t self, std::int32_t index, TQelRecordRef origin, TQelRecordRef result) {
  TVETransform r = result.Get<TVETransform>(0);
  VeskObject<Anim>(d, self)->AnimationMatrixForOffset(index, origin.Get<V3>(0), r);
  result.Set(0, r);
}
// StartTime has an index form and a frame form, registered as overloads 0 and 1.
float StartTime0(Anim& a, std::int32_t i) { return a.StartTime(i); }
float StartTime1(Anim& a, Frame* f) { return a.StartTime(f); }
// Passes a level object and a time through to the animation.
void SetTimeOffset(Anim& a, TVELObject* o, float time) { a.SetTimeOffset(o, time); }
float TotalTime(Anim& a) { return a.TotalTime(); }
Frame* Items(Anim& a, std::int32_t i) { return a.Items(i); }
std::int32_t Count(Anim& a) { return a.Count(); }
// Templates belong to the animation library, not to a single animation. Their rows are registered
// under TVEMapObjectAnimationLib.
Anim* Templates(AnimLib& l, std::int32_t i) { return l.Templates(i); }
std::int32_t TemplateCount(AnimLib& l) { return l.TemplateCount(); }
}  // namespace anim

namespace board {
// SetTime goes through the step's method, while StartTime is also exposed as a plain field row.
void SetTime(Step& s, float time) { s.SetTime(time); }
void AssignStep(Step& s, Step& source) { s.Assign(source); }
// Turns the step's level object pointer into a script handle through LevelObjectHandle.
std::uint32_t GetAObject(D& d, std::uint32_t self) { return LevelObjectHandle(d, VeskObject<Step>(d, self)->AObject); }
void SetAObject(D& d, std::uint32_t self, std::uint32_t o) {
  // The third argument lets the handle resolve to null, so a script can clear the step's object by
  // assigning nil.
  VeskObject<Step>(d, self)->AObject = VeskObject<TVELObject>(d, o, true);
}
void Assign(Board& b, Board& source) { b.Assign(source); }
void Clear(Board& b) { b.Clear(); }
// Has the storyboard make a fresh step. Add[1] takes in a step the script already holds, through
// AddOwned.
Step* Add0(Board& b) { return b.Add(); }
void Delete(Board& b, std::int32_t i) { b.Delete(i); }
void Remove(Board& b, Step* s) { b.Remove(s); }
std::int32_t IndexOf(Board& b, Step* s) { return b.IndexOf(s); }
// The storyboard's offset takes only a time, unlike the animation's, which also takes an object.
void SetTimeOffset(Board& b, float time) { b.SetTimeOffset(time); }
Step* Items(Board& b, std::int32_t i) { return b.Items(i); }
std::int32_t Count(Board& b) { return b.Count(); }
}  // namespace board

namespace entity {
// The entity's own operations: its class answers.
float GetStopTime(Entity& e) { return e.GetStopTime(); }
void SetStopTime(Entity& e, float t) { e.SetStopTime(t); }
std::string GetName(Entity& e) { return e.GetName(); }
// Answers whether the entity is active at the given time, as its own class decides.
bool ActiveAtTime(Entity& e, float time) { return e.ActiveAtTime(time); }
void Assign(Entity& e, Entity& source) { e.Assign(source); }
// The script stream wrapper hands its underlying stream to the entity. The root object is passed
// along unchanged.
void LoadFromStream(Entity& e, TQelStream& s, TVELObject* root) { e.LoadFromStream(s.Stream(), root); }
void SaveToStream(Entity& e, TQelStream& s) { e.SaveToStream(s.Stream()); }
// BeginUpdate and EndUpdate are separate rows, so a script has to pair the calls itself.
void BeginUpdate(Entity& e) { e.BeginUpdate(); }
void EndUpdate(Entity& e) { e.EndUpdate(); }
void SetTimeOffset(Entity& e, float time) { e.SetTimeOffset(time); }
// The copy is the script's, of the entity's own class.
std::uint32_t Duplicate(D& d, std::uint32_t self) {
  // The entity's own Duplicate makes the copy, which may be null.
  std::unique_ptr<Entity> copy = VeskObject<Entity>(d, self)->Duplicate();
  // The copy's class is looked up from its ClassName, so the handle matches its kind. A null copy
  // takes the plain entity class, though KeepOwned then returns 0 anyway.
  const TQelNativeClass& c = copy ? render_row::TDynamicClass<Entity>::Of(copy.get()) : VeskApiClasses::MapAnimationSequenceEntity;
  return KeepOwned<Entity>(d, std::move(copy), c);
}
std::uint32_t GetAObject(D& d, std::uint32_t self) {
  // Returns the entity's object as a level object handle, the same way storyboard steps do.
  return LevelObjectHandle(d, VeskObject<Entity>(d, self)->AObject);
}
void SetAObject(D& d, std::uint32_t self, std::uint32_t o) {
  // As with storyboard steps, a nil handle clears the entity's object.
  VeskObject<Entity>(d, self)->AObject = VeskObject<TVELObject>(d, o, true);
}
// The base object kind is built from the local final subclass, whose ClassName reports the base
// object kind. It is handed to the script as the script's own object.
std::uint32_t CreateBase(D& d) {
  return KeepOwned<Entity>(d, std::make_unique<TBaseObjectEntity>(),
                           VeskApiClasses::MapBaseObjectAnimationSequenceEntity);
}
// Returns a pointer to the animation the entity gives by reference, not a copy, so script edits
// reach the entity's animation.
Anim* InlineAnimation(TVEMapInlineObjectAnimationSequenceEntity& e) { return &e.Animation(); }
}  // namespace entity

namespace seq {
// Sequences have no Add without arguments. They take entities only through AddOwned, from handles
// the script holds.
void Clear(Seq& s) { s.Clear(); }
void Delete(Seq& s, std::int32_t i) { s.Delete(i); }
// Remove takes the entity pointer; Delete above takes an index.
void Remove(Seq& s, Entity* e) { s.Remove(e); }
std::int32_t IndexOf(Seq& s, Entity* e) { return s.IndexOf(e); }
// Registered twice below: as the SetTimeOffset method and as the TimeOffset property setter, whose
// getter reads the plain field.
void SetTimeOffset(Seq& s, float time) { s.SetTimeOffset(time); }
void Reset(Seq& s) { s.Reset(); }
// Advances the sequence with a performance timer the script passes in. LibProcess does the same
// for a whole library.
void Process(Seq& s, TVEPerfTimer& timer) { s.Process(timer); }
void Assign(Seq& s, Seq& source) { s.Assign(source); }
void LoadFromStream(Seq& s, TQelStream& stream, TVELObject* root) { s.LoadFromStream(stream.Stream(), root); }
void SaveToStream(Seq& s, TQelStream& stream) { s.SaveToStream(stream.Stream()); }
// Active goes through accessors rather than the field, so setting it runs the sequence's own
// SetActive.
bool GetActive(Seq& s) { return s.Active(); }
void SetActive(Seq& s, bool v) { s.SetActive(v); }
float TotalTime(Seq& s) { return s.TotalTime(); }
// Items and Count back the GetItems and GetCount property getters.
Entity* Items(Seq& s, std::int32_t i) { return s.Items(i); }
std::int32_t Count(Seq& s) { return s.Count(); }
void LibProcess(SeqLib& l, TVEPerfTimer& timer) { l.Process(timer); }
}  // namespace seq

using I = TVEAnimationInterpolation;
using EE = TVEMapEventAnimationSequenceEntity;

// Each row pairs a script key with a row kind and a native function. The key has the form
// "Class.Member[n]", where n is the overload index and a bar before the member marks a property
// getter or setter. ClassLevel rows take no instance. VirtualCall rows are used for the entity's
// own operations. Rows written as braces bind a function that receives the execution data and raw
// handles.
constexpr TQelMethodRow kMethods[] = {
    // TVEAnimationInterpolation: class-level
    VeskRecordRow<&I::Linear>(u"TVEAnimationInterpolation.Linear[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseIn>(u"TVEAnimationInterpolation.EaseIn[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseOut>(u"TVEAnimationInterpolation.EaseOut[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseInBack>(u"TVEAnimationInterpolation.EaseInBack[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseOutBack>(u"TVEAnimationInterpolation.EaseOutBack[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseInElastic>(u"TVEAnimationInterpolation.EaseInElastic[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseOutElastic>(u"TVEAnimationInterpolation.EaseOutElastic[0]", K::ClassLevel),
    VeskRecordRow<&I::EaseOutBounce>(u"TVEAnimationInterpolation.EaseOutBounce[0]", K::ClassLevel),
    VeskRecordRow<&I::Interpolate>(u"TVEAnimationInterpolation.Interpolate[0]", K::ClassLevel),
    // TVEAnimationKeyFrame
    VeskOwnedConstructor<Frame>(u"TVEAnimationKeyFrame.Create[0]"),
    Row<&frame::Assign>(u"TVEAnimationKeyFrame.Assign[0]", K::Forward),
    Row<&frame::Interpolate>(u"TVEAnimationKeyFrame.Interpolate[0]", K::Forward),
    {u"TVEAnimationKeyFrame.TransInterpolate[0]", K::Forward, &VeskNative<&frame::TransInterpolate>},
    VeskFieldRead<&Frame::InterpolateOffsets>(u"TVEAnimationKeyFrame.|GetInterpolateOffsets[0]"),
    VeskFieldWrite<&Frame::InterpolateOffsets>(u"TVEAnimationKeyFrame.|SetInterpolateOffsets[0]"),
    VeskFieldRead<&Frame::Duration>(u"TVEAnimationKeyFrame.|GetDuration[0]"),
    VeskFieldWrite<&Frame::Duration>(u"TVEAnimationKeyFrame.|SetDuration[0]"),
    VeskFieldRead<&Frame::Curve>(u"TVEAnimationKeyFrame.|GetCurve[0]"),
    VeskFieldWrite<&Frame::Curve>(u"TVEAnimationKeyFrame.|SetCurve[0]"),
    {u"TVEAnimationKeyFrame.|GetTransform[0]", K::RecordValue, &VeskNative<&frame::GetTransform>},
    {u"TVEAnimationKeyFrame.|SetTransform[0]", K::RecordValue, &VeskNative<&frame::SetTransform>},
    // TVEMapObjectAnimation
    VeskOwnedConstructor<Anim>(u"TVEMapObjectAnimation.Create[0]"),
    Row<&anim::Assign>(u"TVEMapObjectAnimation.Assign[0]", K::Forward),
    Row<&anim::Clear>(u"TVEMapObjectAnimation.Clear[0]", K::Forward),
    Row<&anim::Add0>(u"TVEMapObjectAnimation.Add[0]", K::Forward),
    {u"TVEMapObjectAnimation.Add[1]", K::Forward, &VeskNative<&AddOwned<Frame, Anim>>},
    Row<&anim::Delete>(u"TVEMapObjectAnimation.Delete[0]", K::Forward),
    Row<&anim::Remove>(u"TVEMapObjectAnimation.Remove[0]", K::Forward),
    Row<&anim::MoveUp0>(u"TVEMapObjectAnimation.MoveUp[0]", K::Forward),
    Row<&anim::MoveUp1>(u"TVEMapObjectAnimation.MoveUp[1]", K::Forward),
    Row<&anim::MoveDown0>(u"TVEMapObjectAnimation.MoveDown[0]", K::Forward),
    Row<&anim::MoveDown1>(u"TVEMapObjectAnimation.MoveDown[1]", K::Forward),
    Row<&anim::IndexOf>(u"TVEMapObjectAnimation.IndexOf[0]", K::Forward),
    {u"TVEMapObjectAnimation.AnimationMatrixForTime[0]", K::Forward, &VeskNative<&anim::ForTime>},
    {u"TVEMapObjectAnimation.AnimationMatrixForOffset[0]", K::Forward, &VeskNative<&anim::ForOffset>},
    Row<&anim::StartTime0>(u"TVEMapObjectAnimation.StartTime[0]", K::Forward),
    Row<&anim::StartTime1>(u"TVEMapObjectAnimation.StartTime[1]", K::Forward),
    Row<&anim::SetTimeOffset>(u"TVEMapObjectAnimation.SetTimeOffset[0]", K::Forward),
    Row<&anim::TotalTime>(u"TVEMapObjectAnimation.|GetTotalTime[0]", K::Forward),
    Row<&anim::Items>(u"TVEMapObjectAnimation.|GetItems[0]", K::Forward),
    Row<&anim::Count>(u"TVEMapObjectAnimation.|GetCount[0]", K::Forward),
    // TVEMapObjectAnimationLib
    VeskConstructor<AnimLib>(u"TVEMapObjectAnimationLib.Create[0]"),
    Row<&AL::Clear>(u"TVEMapObjectAnimationLib.Clear[0]", K::Forward),
    Row<&AL::Add0>(u"TVEMapObjectAnimationLib.Add[0]", K::Forward),
    {u"TVEMapObjectAnimationLib.Add[1]", K::Forward, &VeskNative<&AddOwned<Anim, AnimLib>>},
    Row<&AL::Delete>(u"TVEMapObjectAnimationLib.Delete[0]", K::Forward),
    Row<&AL::Remove>(u"TVEMapObjectAnimationLib.Remove[0]", K::Forward),
    Row<&AL::IndexOf0>(u"TVEMapObjectAnimationLib.IndexOf[0]", K::Forward),
    Row<&AL::IndexOf1>(u"TVEMapObjectAnimationLib.IndexOf[1]", K::Forward),
    Row<&AL::GetUnusedName>(u"TVEMapObjectAnimationLib.GetUnusedName[0]", K::Forward),
    Row<&anim::Templates>(u"TVEMapObjectAnimationLib.|GetTemplates[0]", K::Forward),
    Row<&anim::TemplateCount>(u"TVEMapObjectAnimationLib.|GetTemplateCount[0]", K::Forward),
    // TVEStoryboardStep
    Row<&board::SetTime>(u"TVEStoryboardStep.SetTime[0]", K::Forward),
    Row<&board::AssignStep>(u"TVEStoryboardStep.Assign[0]", K::Forward),
    VeskFieldRead<&Step::StartTime>(u"TVEStoryboardStep.|GetStartTime[0]"),
    VeskFieldWrite<&Step::StartTime>(u"TVEStoryboardStep.|SetStartTime[0]"),
    {u"TVEStoryboardStep.|GetAObject[0]", K::FieldRead, &VeskNative<&board::GetAObject>},
    {u"TVEStoryboardStep.|SetAObject[0]", K::FieldWrite, &VeskNative<&board::SetAObject>},
    VeskFieldRead<&Step::Animation>(u"TVEStoryboardStep.|GetAnimation[0]"),
    VeskFieldWrite<&Step::Animation>(u"TVEStoryboardStep.|SetAnimation[0]"),
    // TVEMapStoryboard
    VeskOwnedConstructor<Board>(u"TVEMapStoryboard.Create[0]"),
    Row<&board::Assign>(u"TVEMapStoryboard.Assign[0]", K::Forward),
    Row<&board::Clear>(u"TVEMapStoryboard.Clear[0]", K::Forward),
    Row<&board::Add0>(u"TVEMapStoryboard.Add[0]", K::Forward),
    {u"TVEMapStoryboard.Add[1]", K::Forward, &VeskNative<&AddOwned<Step, Board>>},
    Row<&board::Delete>(u"TVEMapStoryboard.Delete[0]", K::Forward),
    Row<&board::Remove>(u"TVEMapStoryboard.Remove[0]", K::Forward),
    Row<&board::IndexOf>(u"TVEMapStoryboard.IndexOf[0]", K::Forward),
    Row<&board::SetTimeOffset>(u"TVEMapStoryboard.SetTimeOffset[0]", K::Forward),
    Row<&board::Items>(u"TVEMapStoryboard.|GetItems[0]", K::Forward),
    Row<&board::Count>(u"TVEMapStoryboard.|GetCount[0]", K::Forward),
    // TVEMapStoryboardLib
    VeskConstructor<BoardLib>(u"TVEMapStoryboardLib.Create[0]"),
    Row<&BL::Clear>(u"TVEMapStoryboardLib.Clear[0]", K::Forward),
    Row<&BL::Add0>(u"TVEMapStoryboardLib.Add[0]", K::Forward),
    {u"TVEMapStoryboardLib.Add[1]", K::Forward, &VeskNative<&AddOwned<Board, BoardLib>>},
    Row<&BL::Delete>(u"TVEMapStoryboardLib.Delete[0]", K::Forward),
    Row<&BL::Remove>(u"TVEMapStoryboardLib.Remove[0]", K::Forward),
    Row<&BL::IndexOf0>(u"TVEMapStoryboardLib.IndexOf[0]", K::Forward),
    Row<&BL::IndexOf1>(u"TVEMapStoryboardLib.IndexOf[1]", K::Forward),
    Row<&BL::GetUnusedName>(u"TVEMapStoryboardLib.GetUnusedName[0]", K::Forward),
    Row<&BL::Items>(u"TVEMapStoryboardLib.|GetItems[0]", K::Forward),
    Row<&BL::Count>(u"TVEMapStoryboardLib.|GetCount[0]", K::Forward),
    // TVEMapAnimationSequenceEntity
    Row<&entity::GetStopTime>(u"TVEMapAnimationSequenceEntity.|GetStopTime[0]", K::VirtualCall),
    Row<&entity::SetStopTime>(u"TVEMapAnimationSequenceEntity.|SetStopTime[0]", K::VirtualCall),
    Row<&entity::GetName>(u"TVEMapAnimationSequenceEntity.|GetName[0]", K::VirtualCall),
    Row<&entity::ActiveAtTime>(u"TVEMapAnimationSequenceEntity.ActiveAtTime[0]", K::VirtualCall),
    Row<&entity::Assign>(u"TVEMapAnimationSequenceEntity.Assign[0]", K::VirtualCall),
    Row<&entity::LoadFromStream>(u"TVEMapAnimationSequenceEntity.LoadFromStream[0]", K::VirtualCall),
    Row<&entity::SaveToStream>(u"TVEMapAnimationSequenceEntity.SaveToStream[0]", K::VirtualCall),
    Row<&entity::BeginUpdate>(u"TVEMapAnimationSequenceEntity.BeginUpdate[0]", K::VirtualCall),
    Row<&entity::EndUpdate>(u"TVEMapAnimationSequenceEntity.EndUpdate[0]", K::VirtualCall),
    Row<&entity::SetTimeOffset>(u"TVEMapAnimationSequenceEntity.SetTimeOffset[0]", K::VirtualCall),
    {u"TVEMapAnimationSequenceEntity.Duplicate[0]", K::Forward, &VeskNative<&entity::Duplicate>},
    VeskFieldRead<&Entity::HandleAlways>(u"TVEMapAnimationSequenceEntity.|GetHandleAlways[0]"),
    VeskFieldWrite<&Entity::HandleAlways>(u"TVEMapAnimationSequenceEntity.|SetHandleAlways[0]"),
    {u"TVEMapAnimationSequenceEntity.|GetAObject[0]", K::FieldRead, &VeskNative<&entity::GetAObject>},
    {u"TVEMapAnimationSequenceEntity.|SetAObject[0]", K::FieldWrite, &VeskNative<&entity::SetAObject>},
    VeskFieldRead<&Entity::StartTime>(u"TVEMapAnimationSequenceEntity.|GetStartTime[0]"),
    VeskFieldWrite<&Entity::StartTime>(u"TVEMapAnimationSequenceEntity.|SetStartTime[0]"),
    VeskFieldRead<&Entity::Priority>(u"TVEMapAnimationSequenceEntity.|GetPriority[0]"),
    VeskFieldWrite<&Entity::Priority>(u"TVEMapAnimationSequenceEntity.|SetPriority[0]"),
    VeskFieldRead<&Entity::TimeScale>(u"TVEMapAnimationSequenceEntity.|GetTimeScale[0]"),
    VeskFieldWrite<&Entity::TimeScale>(u"TVEMapAnimationSequenceEntity.|SetTimeScale[0]"),
    // The entity kinds
    VeskOwnedConstructor<TVEMapDummyAnimationSequenceEntity, Entity>(u"TVEMapDummyAnimationSequenceEntity.Create[0]"),
    {u"TVEMapBaseObjectAnimationSequenceEntity.Create[0]", K::Constructor, &VeskNative<&entity::CreateBase>},
    VeskFieldRead<&TVEMapBaseObjectAnimationSequenceEntity::Reverse>(
        u"TVEMapBaseObjectAnimationSequenceEntity.|GetReverse[0]"),
    VeskFieldWrite<&TVEMapBaseObjectAnimationSequenceEntity::Reverse>(
        u"TVEMapBaseObjectAnimationSequenceEntity.|SetReverse[0]"),
    VeskOwnedConstructor<TVEMapObjectAnimationSequenceEntity, Entity>(u"TVEMapObjectAnimationSequenceEntity.Create[0]"),
    VeskFieldRead<&TVEMapObjectAnimationSequenceEntity::Animation>(u"TVEMapObjectAnimationSequenceEntity.|GetAnimation[0]"),
    VeskFieldWrite<&TVEMapObjectAnimationSequenceEntity::Animation>(
        u"TVEMapObjectAnimationSequenceEntity.|SetAnimation[0]"),
    VeskOwnedConstructor<TVEMapInlineObjectAnimationSequenceEntity, Entity>(
        u"TVEMapInlineObjectAnimationSequenceEntity.Create[0]"),
    Row<&entity::InlineAnimation>(u"TVEMapInlineObjectAnimationSequenceEntity.|GetAnimation[0]", K::FieldRead),
    VeskOwnedConstructor<EE, Entity>(u"TVEMapEventAnimationSequenceEntity.Create[0]"),
    VeskFieldRead<&EE::OnActivate>(u"TVEMapEventAnimationSequenceEntity.|GetOnActivate[0]"),
    VeskFieldWrite<&EE::OnActivate>(u"TVEMapEventAnimationSequenceEntity.|SetOnActivate[0]"),
    VeskFieldRead<&EE::OnDeactivate>(u"TVEMapEventAnimationSequenceEntity.|GetOnDeactivate[0]"),
    VeskFieldWrite<&EE::OnDeactivate>(u"TVEMapEventAnimationSequenceEntity.|SetOnDeactivate[0]"),
    VeskFieldRead<&EE::OnProgress>(u"TVEMapEventAnimationSequenceEntity.|GetOnProgress[0]"),
    VeskFieldWrite<&EE::OnProgress>(u"TVEMapEventAnimationSequenceEntity.|SetOnProgress[0]"),
    VeskFieldRead<&EE::OnRandomEvent>(u"TVEMapEventAnimationSequenceEntity.|GetOnRandomEvent[0]"),
    VeskFieldWrite<&EE::OnRandomEvent>(u"TVEMapEventAnimationSequenceEntity.|SetOnRandomEvent[0]"),
    // TVEMapAnimationSequence
    VeskOwnedConstructor<Seq>(u"TVEMapAnimationSequence.Create[0]"),
    Row<&seq::Clear>(u"TVEMapAnimationSequence.Clear[0]", K::Forward),
    {u"TVEMapAnimationSequence.Add[0]", K::Forward, &VeskNative<&AddOwned<Entity, Seq>>},
    Row<&seq::Delete>(u"TVEMapAnimationSequence.Delete[0]", K::Forward),
    Row<&seq::Remove>(u"TVEMapAnimationSequence.Remove[0]", K::Forward),
    Row<&seq::IndexOf>(u"TVEMapAnimationSequence.IndexOf[0]", K::Forward),
    Row<&seq::SetTimeOffset>(u"TVEMapAnimationSequence.SetTimeOffset[0]", K::Forward),
    Row<&seq::Reset>(u"TVEMapAnimationSequence.Reset[0]", K::Forward),
    Row<&seq::Process>(u"TVEMapAnimationSequence.Process[0]", K::Forward),
    Row<&seq::Assign>(u"TVEMapAnimationSequence.Assign[0]", K::Forward),
    Row<&seq::LoadFromStream>(u"TVEMapAnimationSequence.LoadFromStream[0]", K::Forward),
    Row<&seq::SaveToStream>(u"TVEMapAnimationSequence.SaveToStream[0]", K::Forward),
    VeskFieldRead<&Seq::TimeOffset>(u"TVEMapAnimationSequence.|GetTimeOffset[0]"),
    Row<&seq::SetTimeOffset>(u"TVEMapAnimationSequence.|SetTimeOffset[0]", K::Forward),
    Row<&seq::GetActive>(u"TVEMapAnimationSequence.|GetActive[0]", K::FieldRead),
    Row<&seq::SetActive>(u"TVEMapAnimationSequence.|SetActive[0]", K::Forward),
    VeskFieldRead<&Seq::ResetOnPlay>(u"TVEMapAnimationSequence.|GetResetOnPlay[0]"),
    VeskFieldWrite<&Seq::ResetOnPlay>(u"TVEMapAnimationSequence.|SetResetOnPlay[0]"),
    VeskFieldRead<&Seq::Looping>(u"TVEMapAnimationSequence.|GetLooping[0]"),
    VeskFieldWrite<&Seq::Looping>(u"TVEMapAnimationSequence.|SetLooping[0]"),
    VeskFieldRead<&Seq::PlayOnStart>(u"TVEMapAnimationSequence.|GetPlayOnStart[0]"),
    VeskFieldWrite<&Seq::PlayOnStart>(u"TVEMapAnimationSequence.|SetPlayOnStart[0]"),
    VeskFieldRead<&Seq::Curve>(u"TVEMapAnimationSequence.|GetCurve[0]"),
    VeskFieldWrite<&Seq::Curve>(u"TVEMapAnimationSequence.|SetCurve[0]"),
    Row<&seq::TotalTime>(u"TVEMapAnimationSequence.|GetTotalTime[0]", K::Forward),
    Row<&seq::Items>(u"TVEMapAnimationSequence.|GetItems[0]", K::Forward),
    Row<&seq::Count>(u"TVEMapAnimationSequence.|GetCount[0]", K::Forward),
    {u"TVEMapAnimationSequence.|GetOnPlay[0]", K::EventRead, &VeskNative<&GetEvent<&Seq::OnPlay>>},
    {u"TVEMapAnimationSequence.|SetOnPlay[0]", K::EventWrite, &VeskNative<&SetEvent<&Seq::OnPlay>>},
    {u"TVEMapAnimationSequence.|GetOnStop[0]", K::EventRead, &VeskNative<&GetEvent<&Seq::OnStop>>},
    {u"TVEMapAnimationSequence.|SetOnStop[0]", K::EventWrite, &VeskNative<&SetEvent<&Seq::OnStop>>},
    {u"TVEMapAnimationSequence.|GetOnReset[0]", K::EventRead, &VeskNative<&GetEvent<&Seq::OnReset>>},
    {u"TVEMapAnimationSequence.|SetOnReset[0]", K::EventWrite, &VeskNative<&SetEvent<&Seq::OnReset>>},
    {u"TVEMapAnimationSequence.|GetOnFinished[0]", K::EventRead, &VeskNative<&GetEvent<&Seq::OnFinished>>},
    {u"TVEMapAnimationSequence.|SetOnFinished[0]", K::EventWrite, &VeskNative<&SetEvent<&Seq::OnFinished>>},
    // TVEMapAnimationSequenceLib
    VeskConstructor<SeqLib>(u"TVEMapAnimationSequenceLib.Create[0]"),
    Row<&seq::LibProcess>(u"TVEMapAnimationSequenceLib.Process[0]", K::Forward),
    Row<&SL::Clear>(u"TVEMapAnimationSequenceLib.Clear[0]", K::Forward),
    Row<&SL::Add0>(u"TVEMapAnimationSequenceLib.Add[0]", K::Forward),
    {u"TVEMapAnimationSequenceLib.Add[1]", K::Forward, &VeskNative<&AddOwned<Seq, SeqLib>>},
    Row<&SL::Delete>(u"TVEMapAnimationSequenceLib.Delete[0]", K::Forward),
    Row<&SL::Remove>(u"TVEMapAnimationSequenceLib.Remove[0]", K::Forward),
    Row<&SL::IndexOf0>(u"TVEMapAnimationSequenceLib.IndexOf[0]", K::Forward),
    Row<&SL::IndexOf1>(u"TVEMapAnimationSequenceLib.IndexOf[1]", K::Forward),
    Row<&SL::GetUnusedName>(u"TVEMapAnimationSequenceLib.GetUnusedName[0]", K::Forward),
    Row<&SL::Items>(u"TVEMapAnimationSequenceLib.|GetItems[0]", K::Forward),
    Row<&SL::Count>(u"TVEMapAnimationSequenceLib.|GetCount[0]", K::Forward),
};

// Binds each native class to its script name. All six entity classes are listed, so every class
// TDynamicClass can return has a name.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::AnimationKeyFrame, u"TVEAnimationKeyFrame"},
    {&VeskApiClasses::MapObjectAnimation, u"TVEMapObjectAnimation"},
    {&VeskApiClasses::MapObjectAnimationLib, u"TVEMapObjectAnimationLib"},
    {&VeskApiClasses::StoryboardStep, u"TVEStoryboardStep"},
    {&VeskApiClasses::MapStoryboard, u"TVEMapStoryboard"},
    {&VeskApiClasses::MapStoryboardLib, u"TVEMapStoryboardLib"},
    {&VeskApiClasses::MapAnimationSequenceEntity, u"TVEMapAnimationSequenceEntity"},
    {&VeskApiClasses::MapDummyAnimationSequenceEntity, u"TVEMapDummyAnimationSequenceEntity"},
    {&VeskApiClasses::MapBaseObjectAnimationSequenceEntity, u"TVEMapBaseObjectAnimationSequenceEntity"},
    {&VeskApiClasses::MapObjectAnimationSequenceEntity, u"TVEMapObjectAnimationSequenceEntity"},
    {&VeskApiClasses::MapInlineObjectAnimationSequenceEntity, u"TVEMapInlineObjectAnimationSequenceEntity"},
    {&VeskApiClasses::MapEventAnimationSequenceEntity, u"TVEMapEventAnimationSequenceEntity"},
    {&VeskApiClasses::MapAnimationSequence, u"TVEMapAnimationSequence"},
    {&VeskApiClasses::MapAnimationSequenceLib, u"TVEMapAnimationSequenceLib"},
};

}  // namespace

// The module key, both tables and an empty fourth part make up the module table that both binders
// below use.
const TQelModuleTable AnimationTable{kAnimationModule, kMethods, kClasses, {}};

// Binds only the method rows. BindMapAnimationClasses binds the class rows from the same table.
void BindMapAnimationMethods(TQelRunAccess& access) { QelBindMethodTable(access, AnimationTable); }
void BindMapAnimationClasses(TQelRunAccess& access) { QelBindClassTable(access, AnimationTable); }

}  // namespace veskScriptApiLevel
}  // namespace vesk
