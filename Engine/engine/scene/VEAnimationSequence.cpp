/*
 * Plays animation sequences: each sequence holds entities that pose a level object along an
 * animation, send named script events over a span, or only take up time, and on every time change
 * it sorts them by priority and start time and runs every BeginUpdate, then every SetTimeOffset,
 * then every EndUpdate. Event handlers may delete entities or whole sequences mid-pass, so
 * liveness watches and a chain of running passes let the loops stop or skip freed entries. A level
 * object carries one sequence, kept in the level's library when there is one, and holds its record
 * as raw bytes from LoadFromStream until ResolveReferences can look up GUIDs below the root.
 * Storyboards pose objects with plain steps, and a class registry maps saved class names to entity
 * factories.
 */
#include "Engine/engine/scene/VEAnimationSequence.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

// Category under which reference warnings are logged.
constexpr const char* kLogCategory = "Animation Sequence";

// Reads exactly 16 raw bytes with no version or length prefix, mirroring WriteGUID.
TGUID ReadGUID(TStream& s) {
  std::array<std::uint8_t, 16> bytes{};
  s.ReadBuffer(bytes.data(), 16);
  return TGUID::FromBytes(bytes);
}

// A null object is written as the zero GUID, which Resolve reads back as nil without a warning.
void WriteGUID(TStream& s, const TVELObject* object) {
  const std::array<std::uint8_t, 16> bytes = object ? object->GUID().ToBytes() : std::array<std::uint8_t, 16>{};
  s.WriteBuffer(bytes.data(), 16);
}

// Nil for the zero GUID; a GUID found nowhere below root is logged.
TVELObject* Resolve(TVELObject* root, const TGUID& id, const char* missing) {
  // The zero GUID means no reference at all, so it returns nil without logging.
  if (VEUniqueID::Equal(id, TGUID{})) return nullptr;
  TVELObject* found = root ? root->FindChildByGUID(id) : nullptr;
  if (!found) VEEventLog().Warning(kLogCategory, missing);
  return found;
}

// Each class layer of an entity record has its own version block; only version 1 is accepted.
void ReadEntityVersion(TStream& s) {
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
}

}  // namespace

// ---- entities

void TVEMapAnimationSequenceEntity::Assign(const TVEMapAnimationSequenceEntity& source) {
  // Copies the object reference, not the object; derived fields are copied by the overriding
  // Assign methods.
  AObject = source.AObject;
  StartTime = source.StartTime;
  TimeScale = source.TimeScale;
  Priority = source.Priority;
  HandleAlways = source.HandleAlways;
}

// The read order must match SaveToStream: version, start time, time scale, priority, flag byte,
// object GUID.
void TVEMapAnimationSequenceEntity::LoadFromStream(TStream& s, TVELObject* root) {
  ReadEntityVersion(s);
  StartTime = H::ReadSingle(s);
  TimeScale = H::ReadSingle(s);
  Priority = H::ReadInteger(s);
  HandleAlways = H::ReadByte(s) != 0;
  // With a null root, any non-zero GUID logs a warning and leaves AObject nil.
  AObject = Resolve(root, ReadGUID(s), "Unable to locate referenced object");
}

void TVEMapAnimationSequenceEntity::SaveToStream(TStream& s) const {
  H::WriteVersion(s, 1);
  H::WriteSingle(s, StartTime);
  H::WriteSingle(s, TimeScale);
  H::WriteInteger(s, Priority);
  H::WriteByte(s, HandleAlways ? 1 : 0);
  WriteGUID(s, AObject);
}

// Builds a fresh entity through Create and copies the fields through Assign.
std::unique_ptr<TVEMapAnimationSequenceEntity> TVEMapAnimationSequenceEntity::Duplicate() const {
  std::unique_ptr<TVEMapAnimationSequenceEntity> copy = Create();
  copy->Assign(*this);
  return copy;
}

void TVEMapDummyAnimationSequenceEntity::SetStopTime(float t) {
  // Makes local time 0 to 1 span StartTime to t: start 2, t 6 gives scale 1/4; a stop time at or
  // before the start is ignored.
  if (t > StartTime) TimeScale = 1.0f / (t - StartTime);
}

void TVEMapDummyAnimationSequenceEntity::LoadFromStream(TStream& s, TVELObject* root) {
  TVEMapAnimationSequenceEntity::LoadFromStream(s, root);
  // After the base fields comes an empty version block of this class.
  ReadEntityVersion(s);
}

void TVEMapDummyAnimationSequenceEntity::SaveToStream(TStream& s) const {
  TVEMapAnimationSequenceEntity::SaveToStream(s);
  H::WriteVersion(s, 1);
}

// ---- object-posing entities

float TVEMapBaseObjectAnimationSequenceEntity::GetStopTime() const {
  const TVEMapObjectAnimation* a = GetObjectAnimation();
  // Stop time is the animation length stretched by the scale: length 3 at scale 2 ends 1.5 s after
  // the start; without an animation the entity lasts one second.
  return a ? StartTime + a->TotalTime() / TimeScale : StartTime + 1.0f;
}

void TVEMapBaseObjectAnimationSequenceEntity::SetStopTime(float t) {
  // An animation without length has no scale that makes it end at t.
  const TVEMapObjectAnimation* a = GetObjectAnimation();
  // Start 1, stop 5, length 2 gives scale 0.5, and GetStopTime then yields 1 + 2 / 0.5 = 5.
  if (a && t > StartTime && a->TotalTime() > 0) TimeScale = a->TotalTime() / (t - StartTime);
}

bool TVEMapBaseObjectAnimationSequenceEntity::ActiveAtTime(float time) const {
  // Besides the base test, it needs both a target object and an animation to pose it with.
  return TVEMapAnimationSequenceEntity::ActiveAtTime(time) && AObject && GetObjectAnimation();
}

void TVEMapBaseObjectAnimationSequenceEntity::Assign(const TVEMapAnimationSequenceEntity& source) {
  TVEMapAnimationSequenceEntity::Assign(source);
  // Reverse is copied only when the source is also an object-posing entity.
  if (const auto* other = dynamic_cast<const TVEMapBaseObjectAnimationSequenceEntity*>(&source))
    Reverse = other->Reverse;
}

void TVEMapBaseObjectAnimationSequenceEntity::LoadFromStream(TStream& s, TVELObject* root) {
  TVEMapAnimationSequenceEntity::LoadFromStream(s, root);
  ReadEntityVersion(s);
  // Its own version block is followed by the Reverse byte.
  Reverse = H::ReadByte(s) != 0;
}

void TVEMapBaseObjectAnimationSequenceEntity::SaveToStream(TStream& s) const {
  TVEMapAnimationSequenceEntity::SaveToStream(s);
  H::WriteVersion(s, 1);
  H::WriteByte(s, Reverse ? 1 : 0);
}

void TVEMapBaseObjectAnimationSequenceEntity::BeginUpdate() {
  // Resets the target's matrix so that the following SetTimeOffset pass poses it afresh; EndUpdate
  // then reports the change.
  if (AObject) AObject->MatReset();
}

void TVEMapBaseObjectAnimationSequenceEntity::EndUpdate() {
  if (AObject) AObject->Changed();
}

void TVEMapBaseObjectAnimationSequenceEntity::SetTimeOffset(float time) {
  const TVEMapObjectAnimation* a = GetObjectAnimation();
  if (!a) return;
  // Start 2, scale 0.5 and time 6 give local 2; reversed with a 3 s animation that becomes 1.
  // Times before the start go through negative.
  float local = (time - StartTime) * TimeScale;
  if (Reverse) local = a->TotalTime() - local;
  a->SetTimeOffset(AObject, local);
}

void TVEMapObjectAnimationSequenceEntity::Assign(const TVEMapAnimationSequenceEntity& source) {
  TVEMapBaseObjectAnimationSequenceEntity::Assign(source);
  if (const auto* other = dynamic_cast<const TVEMapObjectAnimationSequenceEntity*>(&source))
    Animation = other->Animation;
}

void TVEMapObjectAnimationSequenceEntity::LoadFromStream(TStream& s, TVELObject* root) {
  TVEMapBaseObjectAnimationSequenceEntity::LoadFromStream(s, root);
  ReadEntityVersion(s);
  const TGUID id = ReadGUID(s);
  // Cleared first, so a zero GUID, a missing object or an object of another class all leave it
  // nil.
  Animation = nullptr;
  if (VEUniqueID::Equal(id, TGUID{})) return;
  TVELObject* found = root ? root->FindChildByGUID(id) : nullptr;
  // An object found but of another class gives nil here and logs the same warning.
  Animation = dynamic_cast<TVELObjectAnimation*>(found);
  if (!Animation) VEEventLog().Warning(kLogCategory, "Referenced animation could not be located");
}

void TVEMapObjectAnimationSequenceEntity::SaveToStream(TStream& s) const {
  TVEMapBaseObjectAnimationSequenceEntity::SaveToStream(s);
  H::WriteVersion(s, 1);
  WriteGUID(s, Animation);
}

void TVEMapInlineObjectAnimationSequenceEntity::Assign(const TVEMapAnimationSequenceEntity& source) {
  TVEMapBaseObjectAnimationSequenceEntity::Assign(source);
  if (const auto* other = dynamic_cast<const TVEMapInlineObjectAnimationSequenceEntity*>(&source))
    FAnimation.Assign(other->FAnimation);
}

void TVEMapInlineObjectAnimationSequenceEntity::LoadFromStream(TStream& s, TVELObject* root) {
  TVEMapBaseObjectAnimationSequenceEntity::LoadFromStream(s, root);
  ReadEntityVersion(s);
  // The animation's own record follows this class's version block.
  FAnimation.LoadFromStream(s);
}

void TVEMapInlineObjectAnimationSequenceEntity::SaveToStream(TStream& s) const {
  TVEMapBaseObjectAnimationSequenceEntity::SaveToStream(s);
  H::WriteVersion(s, 1);
  FAnimation.SaveToStream(s);
}

// ---- event entity

void TVEMapEventAnimationSequenceEntity::SetStopTime(float t) {
  // Same rule as the dummy entity: local time 0 to 1 spans StartTime to t.
  if (t > StartTime) TimeScale = 1.0f / (t - StartTime);
}

void TVEMapEventAnimationSequenceEntity::Assign(const TVEMapAnimationSequenceEntity& source) {
  TVEMapAnimationSequenceEntity::Assign(source);
  if (const auto* other = dynamic_cast<const TVEMapEventAnimationSequenceEntity*>(&source)) {
    OnActivate = other->OnActivate;
    OnDeactivate = other->OnDeactivate;
    OnProgress = other->OnProgress;
    OnRandomEvent = other->OnRandomEvent;
  }
}

void TVEMapEventAnimationSequenceEntity::LoadFromStream(TStream& s, TVELObject* root) {
  TVEMapAnimationSequenceEntity::LoadFromStream(s, root);
  ReadEntityVersion(s);
  // The four event names are read in the fixed order SaveToStream writes them.
  for (std::string* name : {&OnActivate, &OnDeactivate, &OnProgress, &OnRandomEvent}) H::ReadString(s, *name);
}

void TVEMapEventAnimationSequenceEntity::SaveToStream(TStream& s) const {
  TVEMapAnimationSequenceEntity::SaveToStream(s);
  H::WriteVersion(s, 1);
  for (const std::string* name : {&OnActivate, &OnDeactivate, &OnProgress, &OnRandomEvent}) H::WriteString(s, *name);
}

bool TVEMapEventAnimationSequenceEntity::Send(const std::string& event, TVEComponentObject* argument) {
  // An empty event name or a missing target is a no-op that counts as still alive.
  if (event.empty() || !AObject) return true;
  // A handler may delete entities of the sequence, this one too.
  const TVELiveness::TWatch self = FLiveness.Watch();
  if (argument)
    AObject->SendEvent(event, argument);
  else
    AObject->SendEvent(event);
  // Returns false when a handler freed this entity; callers must then touch no member and return
  // at once.
  return self.Alive();
}

void TVEMapEventAnimationSequenceEntity::SetTimeOffset(float time) {
  // Local time 0 to 1 spans the entity: start 4, scale 0.5 and time 5 give 0.5.
  const float local = (time - StartTime) * TimeScale;
  // Scripts take object arguments: the time goes boxed, alive for the call.
  const auto progress = [this](float value) {
    if (OnProgress.empty() || !AObject) return true;
    TVEPropertyBox box;
    box.Value.SetFloat(value);
    return Send(OnProgress, &box);
  };
  if (local < 0) {
    // Going back before the start rearms the entity, so playing it again fires OnActivate again.
    Activated = Deactivated = ProgressSent = false;
    return;
  }
  if (!Activated) {
    Activated = true;
    RandomFired = Deactivated = ProgressSent = false;
    // Drawn once per activation; the random event fires the first time local time reaches it.
    RandomThreshold = static_cast<float>(RandomSource ? RandomSource() : VERandom());
    if (!Send(OnActivate)) return;
  }
  // Local time exactly 1 passes both blocks: progress 1 goes out here, then the entity is
  // deactivated below.
  if (local <= 1) {
    ProgressSent = true;
    if (!progress(local)) return;
    if (!RandomFired && local >= RandomThreshold) {
      RandomFired = true;
      if (!Send(OnRandomEvent)) return;
    }
  }
  if (local >= 1) {
    // Progress 1 is sent here only when no progress went out at all since activation, as when one
    // step jumps from before the start to past the end.
    if (!ProgressSent) {
      ProgressSent = true;
      if (!progress(1.0f)) return;  // a span jumped over still ends at full progress
    }
    // A threshold never reached in the span, for instance one above 1 or skipped by a jump, still
    // fires the random event once at the end.
    if (!RandomFired) {
      RandomFired = true;
      if (!Send(OnRandomEvent)) return;
    }
    if (!Deactivated) {
      Deactivated = true;
      Send(OnDeactivate);
    }
  }
}

// ---- entity class registry

TVEAnimationEntityClassList& TVEAnimationEntityClassList::Instance() {
  // One registry for the program, created on first use.
  static TVEAnimationEntityClassList list;
  return list;
}

void TVEAnimationEntityClassList::Add(const char* name, TFactory factory) {
  // A name already registered is ignored, so the first factory for a name wins.
  if (!FindEntityClass(name)) FItems.emplace_back(name, factory);
}

TVEAnimationEntityClassList::TFactory TVEAnimationEntityClassList::FindEntityClass(std::string_view name) const {
  // Linear search by exact name; nullptr when none matches.
  for (const auto& [n, factory] : FItems)
    if (n == name) return factory;
  return nullptr;
}

// ---- sequences

void TVEMapAnimationSequence::Clear() {
  // Empties every slot of every running pass before the entities are freed, so their loops skip
  // them.
  StrikeOut(nullptr);
  FItems.Clear();
}

bool TVEMapAnimationSequence::Delete(int index) {
  // The entity is struck out of running passes before deletion so no pass holds a freed pointer.
  if (const TVEMapAnimationSequenceEntity* e = Items(index)) StrikeOut(e);
  return FItems.Delete(index);
}

void TVEMapAnimationSequence::StrikeOut(const TVEMapAnimationSequenceEntity* entity) {
  // FPasses chains one record per nested SetTimeOffset call, innermost first.
  for (TPass* p = FPasses; p; p = p->Outer)
    for (TVEMapAnimationSequenceEntity*& e : *p->Handled)
      if (!entity || e == entity) e = nullptr;
}

void TVEMapAnimationSequence::SetTimeOffset(float time) {
  TimeOffset = time;
  // A non-linear curve remaps time over the total: total 10 and time 5 become 10 times the curve
  // value at 0.5; a zero total gives time 0.
  if (Curve != acLinear) {
    const float total = GetTotalTime();
    const float a = total == 0 ? 1.0f : TVEAnimationInterpolation::Interpolate(Curve, time / total);
    time = total * a;
  }
  // The member keeps its capacity between frames; a handler that sets the
  // time again meanwhile works on a list of its own.
  std::vector<TVEMapAnimationSequenceEntity*> handled = std::exchange(FHandled, {});
  handled.clear();
  UpdateOrder();
  for (TVEMapAnimationSequenceEntity* e : FOrder)
    if (e->HandleAlways || e->StartTime <= time) handled.push_back(e);
  // Event handlers run inside the steps: they may remove entities (struck
  // out of the list here) or free this sequence (the pass ends at once).
  const TVELiveness::TWatch self = FLiveness.Watch();
  // Pushing the pass lets StrikeOut reach this list while handlers run.
  TPass pass{&handled, FPasses};
  FPasses = &pass;
  struct TPassEnd {
    const TVELiveness::TWatch& Self;
    TVEMapAnimationSequence& Sequence;
    TPass& Pass;
    ~TPassEnd() {
      // The pass is popped on every exit, except when the sequence itself was freed.
      if (Self.Alive()) Sequence.FPasses = Pass.Outer;
    }
  } end{self, *this, pass};
  const auto step = [&](auto&& apply) {
    for (TVEMapAnimationSequenceEntity* e : handled) {
      if (!e) continue;
      apply(*e);
      // Stops as soon as the sequence is freed; the early return then drops the list rather than
      // storing it back.
      if (!self.Alive()) return false;
    }
    return true;
  };
  // Every BeginUpdate runs before any SetTimeOffset, and every SetTimeOffset before any EndUpdate.
  if (!step([](TVEMapAnimationSequenceEntity& e) { e.BeginUpdate(); })) return;
  if (!step([time](TVEMapAnimationSequenceEntity& e) { e.SetTimeOffset(time); })) return;
  if (!step([](TVEMapAnimationSequenceEntity& e) { e.EndUpdate(); })) return;
  // Stored back so its capacity serves the next frame.
  FHandled = std::move(handled);
}

void TVEMapAnimationSequence::UpdateOrder() {
  // Entities, priorities and start times are open to change at any time, so
  // the keys are compared every frame; a sort costs more than the look.
  const auto& items = FItems.Raw();
  const std::size_t n = items.size();
  bool same = FOrderKeys.size() == n;
  for (std::size_t i = 0; same && i < n; ++i) {
    const TVEMapAnimationSequenceEntity* e = items[i].get();
    const TOrderKey& k = FOrderKeys[i];
    // Start times are compared by bits, so an unchanged NaN start time counts as the same and does
    // not force a sort every frame.
    same = k.Entity == e && k.Priority == e->Priority && k.StartTimeBits == std::bit_cast<std::uint32_t>(e->StartTime);
  }
  if (same) return;
  FOrderKeys.clear();
  FOrder.clear();
  for (const auto& item : items) {
    TVEMapAnimationSequenceEntity* e = item.get();
    FOrderKeys.push_back({e, e->Priority, std::bit_cast<std::uint32_t>(e->StartTime)});
    FOrder.push_back(e);
  }
  // Sorted by priority, then start time; entities equal in both have no fixed order among
  // themselves.
  std::sort(FOrder.begin(), FOrder.end(), [](const auto* a, const auto* b) {
    return a->Priority != b->Priority ? a->Priority < b->Priority : a->StartTime < b->StartTime;
  });
}

void TVEMapAnimationSequence::Reset() {
  // Offset back to 0, every entity reset, then OnReset fired last.
  TimeOffset = 0;
  for (int i = 0; i < Count(); ++i) Items(i)->Reset();
  FLiveness.Fire(OnReset, *this);
}

void TVEMapAnimationSequence::SetActive(bool active) {
  // Handlers fire only on a real change of state.
  if (active == FActive) return;
  FActive = active;
  // The state is set before the handler runs, so it sees the new state; a false result means the
  // sequence was freed.
  if (!FLiveness.Fire(active ? OnPlay : OnStop, *this)) return;
  if (active && ResetOnPlay) Reset();
}

void TVEMapAnimationSequence::Process(const TVEPerfTimer& timer) {
  if (!FActive) return;
  const TVELiveness::TWatch self = FLiveness.Watch();
  // Advances by the frame's delta time.
  SetTimeOffset(TimeOffset + static_cast<float>(timer.GetDeltaTime()));
  // Only a sequence that is still alive and has reached its end goes on to finish.
  if (!self.Alive() || RunsPast(TimeOffset)) return;
  if (!FLiveness.Fire(OnFinished, *this)) return;
  // Looping starts again from 0 and stays active; otherwise it stops and fires OnStop.
  if (Looping)
    Reset();
  else
    SetActive(false);
}

bool TVEMapAnimationSequence::RunsPast(float time) const {
  // The total is the largest of 0 and the stop times (NaN ones left out), so
  // it lies after time as soon as 0 or any one stop time does. The entity
  // found last time is asked first: while playing it keeps answering yes.
  if (0.0f > time) return true;
  const int n = Count();
  // The hint falls back to 0 when entities were deleted since it was stored.
  const int first = FRunsPastHint < n ? FRunsPastHint : 0;
  for (int i = 0; i < n; ++i) {
    // Wraps around: with 4 entities and hint 2 the order is 2, 3, 0, 1.
    const int j = first + i < n ? first + i : first + i - n;
    // A NaN stop time fails this test and never keeps the sequence running.
    if (Items(j)->GetStopTime() > time) {
      FRunsPastHint = j;
      return true;
    }
  }
  return false;
}

float TVEMapAnimationSequence::GetTotalTime() const {
  float total = 0;
  // The running total goes first, so a NaN stop time leaves it unchanged; no entities gives 0.
  for (int i = 0; i < Count(); ++i) total = std::max(total, Items(i)->GetStopTime());
  return total;
}

void TVEMapAnimationSequence::Assign(const TVEMapAnimationSequence& source) {
  // Without this guard Clear would free the source's entities before they are copied.
  if (&source == this) return;
  Clear();
  Looping = source.Looping;
  Curve = source.Curve;
  ResetOnPlay = source.ResetOnPlay;
  PlayOnStart = source.PlayOnStart;
  // Each entity is duplicated; object references in them still point to the same objects.
  for (int i = 0; i < source.Count(); ++i) FItems.Append(source.Items(i)->Duplicate());
}

void TVEMapAnimationSequence::LoadFromStream(TStream& s, TVELObject* root) {
  Clear();
  const int version = H::ReadVersion(s);
  // Version 1 records have no PlayOnStart byte, and Clear does not reset it, so its earlier value
  // stays.
  if (version < 1 || version > 2) H::RaiseVersionError();
  Curve = H::ReadByte(s);
  Looping = H::ReadByte(s) != 0;
  ResetOnPlay = H::ReadByte(s) != 0;
  if (version >= 2) PlayOnStart = H::ReadByte(s) != 0;
  // Entities join one by one: a count beyond the data ends at the end of
  // the stream, with the entities read so far kept.
  const std::int32_t n = H::ReadInteger(s);
  const TVEAnimationEntityClassList& classes = TVEAnimationEntityClassList::Instance();
  for (std::int32_t i = 0; i < n; ++i) {
    std::string name;
    H::ReadString(s, name);
    const TVEAnimationEntityClassList::TFactory factory = classes.FindEntityClass(name);
    // An unknown class name throws; entities already read stay in the list.
    if (!factory) H::RaiseVersionError("Unknown animation entity class found");
    std::unique_ptr<TVEMapAnimationSequenceEntity> entity = factory();
    entity->LoadFromStream(s, root);
    // Appended only after its record loaded, so an entity that throws mid-record is never listed.
    FItems.Append(std::move(entity));
  }
}

void TVEMapAnimationSequence::SaveToStream(TStream& s) const {
  // Always writes version 2, PlayOnStart included.
  H::WriteVersion(s, 2);
  H::WriteByte(s, Curve);
  H::WriteByte(s, Looping ? 1 : 0);
  H::WriteByte(s, ResetOnPlay ? 1 : 0);
  H::WriteByte(s, PlayOnStart ? 1 : 0);
  H::WriteInteger(s, Count());
  for (int i = 0; i < Count(); ++i) {
    // The class name comes first so LoadFromStream can find the factory before reading the entity.
    H::WriteString(s, Items(i)->ClassName());
    Items(i)->SaveToStream(s);
  }
}

void TVEMapAnimationSequenceLib::Process(const TVEPerfTimer& timer) {
  // A handler may free the whole library, not just one sequence.
  const TVELiveness::TWatch self = FLiveness.Watch();
  for (int i = 0; i < Count(); ++i) {
    TVEMapAnimationSequence* sequence = Items(i);
    sequence->Process(timer);
    if (!self.Alive()) return;
    // Its handlers may have deleted it (the next one moved up to its place)
    // or others: go on after it, or where it stood.
    if (i < Count() && Items(i) == sequence) continue;
    const int at = IndexOf(sequence);
    i = at >= 0 ? at : i - 1;
  }
}

// ---- the level object

TVELObjectAnimationSequence::TVELObjectAnimationSequence(TVEEngineData* engineData) : TVELObject(engineData) {
  // With a level library the library owns the sequence and drives it; otherwise this object owns
  // it.
  TVELevel* level = engineData ? engineData->Level : nullptr;
  if (level && level->AnimationSequences) {
    FLibrary = level->AnimationSequences.get();
    FSequence = FLibrary->Add();
  } else {
    FOwnSequence = std::make_unique<TVEMapAnimationSequence>();
    FSequence = FOwnSequence.get();
  }
  // Each sequence notification is sent on as an object event with the sequence as argument.
  const auto forward = [this](const char* event) {
    return [this, event](TVEMapAnimationSequence& sequence) { SendEvent(event, &sequence); };
  };
  FSequence->OnPlay = forward("OnAnimationPlay");
  FSequence->OnStop = forward("OnAnimationStop");
  FSequence->OnReset = forward("OnAnimationReset");
  FSequence->OnFinished = forward("OnAnimationFinished");
}

TVELObjectAnimationSequence::~TVELObjectAnimationSequence() {
  // Removing it from the library deletes it; an own sequence goes with FOwnSequence.
  if (FLibrary) FLibrary->Remove(FSequence);
}

void TVELObjectAnimationSequence::KeepOwnSequence() {
  if (!FLibrary) return;
  // Takes ownership out of the library; the destructor then no longer removes it there.
  FOwnSequence = FLibrary->Extract(FSequence);
  FLibrary = nullptr;
}

void TVELObjectAnimationSequence::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", group, 1);
  editor.AddProperty(group, "Sequence", entry, {}, 0, FSequence, TVEEditorValueType::MapAnimationSequence);
  // The object has no geometry, so these categories are dropped from its editor.
  for (const char* category : {"Rendering", "Collision", "Transform", "Texture"}) editor.RemoveCategory(category);
}

void TVELObjectAnimationSequence::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  // A length of zero or less leaves nothing pending and the sequence as it is.
  const std::int32_t length = H::ReadInteger(s);
  FPending.reset();
  if (length <= 0) return;
  const std::int64_t left = s.BytesLeft();
  // A negative BytesLeft means the stream length is unknown, so the check is made only when it is
  // known.
  if (left >= 0 && length > left) throw EReadError("Animation sequence record beyond the end of the stream");
  auto bytes = std::make_unique<std::string>();
  if (left >= 0) {
    bytes->resize(static_cast<std::size_t>(length));
    s.ReadBuffer(bytes->data(), length);
  } else {
    // Memory grows only with the blocks that arrived.
    constexpr std::int32_t kBlock = 64 * 1024;
    // A 150 KiB record is read as blocks of 64, 64 and 22 KiB.
    for (std::int32_t done = 0; done < length;) {
      const std::int32_t n = std::min(kBlock, length - done);
      bytes->resize(static_cast<std::size_t>(done + n));
      s.ReadBuffer(bytes->data() + done, n);
      done += n;
    }
  }
  // The bytes wait for ResolveReferences, since their GUIDs need the root to be looked up.
  FPending = std::move(bytes);
}

void TVELObjectAnimationSequence::SaveRecord(TStream& stream, bool vertexMode) const {
  TVELObject::SaveRecord(stream, vertexMode);
  H::WriteVersion(stream, 1);
  // A record not read yet (references unresolved) is written back as read.
  std::string record;
  if (FPending) {
    // Otherwise the live sequence is serialized.
    record = *FPending;
  } else {
    TMemoryStream ms;
    FSequence->SaveToStream(ms);
    record = ms.Bytes();
  }
  // Length prefix then bytes, the layout LoadFromStream reads.
  H::WriteInteger(stream, static_cast<std::int32_t>(record.size()));
  stream.WriteBuffer(record.data(), static_cast<std::int64_t>(record.size()));
}

void TVELObjectAnimationSequence::ResolveReferences(TVELObject& root) {
  TVELObject::ResolveReferences(root);
  if (!FPending) return;
  // Moving the bytes out first leaves nothing pending even if LoadFromStream throws.
  const std::unique_ptr<std::string> bytes = std::move(FPending);
  TMemoryStream ms(std::move(*bytes));
  FSequence->LoadFromStream(ms, &root);
}

void TVELObjectAnimationSequence::Assign(const TVELObject& source) {
  TVELObject::Assign(source);
  if (const auto* other = dynamic_cast<const TVELObjectAnimationSequence*>(&source)) {
    FSequence->Assign(*other->FSequence);
    // A pending record is copied too, so the copy saves and resolves the same data.
    FPending = other->FPending ? std::make_unique<std::string>(*other->FPending) : nullptr;
  }
}

// ---- storyboards

void TVEStoryboardStep::Assign(const TVEStoryboardStep& source) {
  StartTime = source.StartTime;
  // Object and animation references are copied, not the objects.
  AObject = source.AObject;
  Animation = source.Animation;
}

void TVEStoryboardStep::SetTime(float time) {
  // Step time is the storyboard time less the step's start, with no scaling.
  if (Animation) Animation->SetTimeOffset(AObject, time - StartTime);
}

void TVEMapStoryboard::Assign(const TVEMapStoryboard& source) {
  if (&source == this) return;
  Clear();
  SetName(source.Name());
  // Copies the name and adds a fresh step for each source step.
  for (int i = 0; i < source.Count(); ++i) Add()->Assign(*source.Items(i));
}

void TVEMapStoryboard::SetTimeOffset(float time) {
  // Every step is posed in list order, with no sorting or activity test.
  for (int i = 0; i < Count(); ++i) Items(i)->SetTime(time);
}

// ---- registration

void RegisterAnimationClasses() {
  // Both level object classes and the four entity classes are registered, so LoadFromStream can
  // find factories by saved class name.
  RegisterLObjectClass<TVELObjectAnimation>();
  RegisterLObjectClass<TVELObjectAnimationSequence>();
  RegisterAnimationEntityClass<TVEMapDummyAnimationSequenceEntity>();
  RegisterAnimationEntityClass<TVEMapObjectAnimationSequenceEntity>();
  RegisterAnimationEntityClass<TVEMapInlineObjectAnimationSequenceEntity>();
  RegisterAnimationEntityClass<TVEMapEventAnimationSequenceEntity>();
}

}  // namespace vesk
