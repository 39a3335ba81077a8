#pragma once
// Animation sequences: timelines of entities that pose level objects with
// object animations or send events to their components while the sequence
// plays; the sequence library the level advances every frame; the level
// object that places one sequence in a level; and storyboards, a simpler
// script-driven list of timed steps.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VELiveness.h"

namespace vesk {

class TVEPerfTimer;
class TVEMapAnimationSequence;
class TVEMapAnimationSequenceEntity;

// Names a concrete entity kind: its class name in records and its virtual
// constructor.
#define VE_ANIMATION_ENTITY_KIND(Class)                                         \
 public:                                                                        \
  static constexpr const char* StaticClassName = #Class;                        \
  const char* ClassName() const override { return StaticClassName; }            \
  std::unique_ptr<TVEMapAnimationSequenceEntity> Create() const override {      \
    return std::make_unique<Class>();                                           \
  }

// One value handed to a script event as an object argument, since events
// carry component objects only.
class TVEPropertyBox : public TVEComponentObject {
 public:
  TVEProperty Value;
};

class TVEMapAnimationSequenceEntity : public TVEComponentObject {
 public:
  virtual const char* ClassName() const = 0;
  // The virtual constructor: a new entity of this class.
  virtual std::unique_ptr<TVEMapAnimationSequenceEntity> Create() const = 0;
  virtual float GetStopTime() const = 0;
  float StopTime() const { return GetStopTime(); }
  // Changes the time scale so that the entity ends at t; nothing for a t not
  // after StartTime (the scale would be infinite or negative).
  virtual void SetStopTime(float t) = 0;
  virtual std::string GetName() const = 0;
  virtual void Reset() {}
  virtual bool ActiveAtTime(float time) const { return StartTime <= time && time <= GetStopTime(); }
  virtual void Assign(const TVEMapAnimationSequenceEntity& source);
  // GUIDs are looked up below root (nil: none resolves).
  virtual void LoadFromStream(TStream& s, TVELObject* root);
  virtual void SaveToStream(TStream& s) const;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  virtual void SetTimeOffset(float time) = 0;
  std::unique_ptr<TVEMapAnimationSequenceEntity> Duplicate() const;

  TVELObject* AObject = nullptr;  // not owned
  float StartTime = 0;
  float TimeScale = 1.0f;  // local time units per second of sequence time
  std::int32_t Priority = 0;  // lower first
  bool HandleAlways = false;
};

class TVEMapDummyAnimationSequenceEntity : public TVEMapAnimationSequenceEntity {
  VE_ANIMATION_ENTITY_KIND(TVEMapDummyAnimationSequenceEntity)
 public:
  float GetStopTime() const override { return StartTime + 1.0f / TimeScale; }
  void SetStopTime(float t) override;
  std::string GetName() const override { return "Dummy"; }
  bool ActiveAtTime(float) const override { return false; }
  void LoadFromStream(TStream& s, TVELObject* root) override;
  void SaveToStream(TStream& s) const override;
  void SetTimeOffset(float) override {}
};

// Poses AObject with an object animation: reset before, changed after.
class TVEMapBaseObjectAnimationSequenceEntity : public TVEMapAnimationSequenceEntity {
 public:
  virtual TVEMapObjectAnimation* GetObjectAnimation() const = 0;
  float GetStopTime() const override;
  void SetStopTime(float t) override;
  bool ActiveAtTime(float time) const override;
  void Assign(const TVEMapAnimationSequenceEntity& source) override;
  void LoadFromStream(TStream& s, TVELObject* root) override;
  void SaveToStream(TStream& s) const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void SetTimeOffset(float time) override;

  bool Reverse = false;
};

// Plays the animation of a TVELObjectAnimation in the level.
class TVEMapObjectAnimationSequenceEntity : public TVEMapBaseObjectAnimationSequenceEntity {
  VE_ANIMATION_ENTITY_KIND(TVEMapObjectAnimationSequenceEntity)
 public:
  TVEMapObjectAnimation* GetObjectAnimation() const override { return Animation ? &Animation->Animation() : nullptr; }
  std::string GetName() const override { return Animation ? Animation->Name() : std::string(); }
  void Assign(const TVEMapAnimationSequenceEntity& source) override;
  void LoadFromStream(TStream& s, TVELObject* root) override;
  void SaveToStream(TStream& s) const override;

  TVELObjectAnimation* Animation = nullptr;  // not owned
};

// Plays an animation of its own.
class TVEMapInlineObjectAnimationSequenceEntity : public TVEMapBaseObjectAnimationSequenceEntity {
  VE_ANIMATION_ENTITY_KIND(TVEMapInlineObjectAnimationSequenceEntity)
 public:
  TVEMapObjectAnimation* GetObjectAnimation() const override { return &FAnimation; }
  TVEMapObjectAnimation& Animation() const { return FAnimation; }
  std::string GetName() const override { return "Animation"; }
  void Assign(const TVEMapAnimationSequenceEntity& source) override;
  void LoadFromStream(TStream& s, TVELObject* root) override;
  void SaveToStream(TStream& s) const override;

 private:
  // Held in place: a pose reads it right after the entity.
  mutable TVEMapObjectAnimation FAnimation;
};

// Sends component events to AObject: activation once, progress every frame
// over local times 0 to 1 (the time boxed as a Float property), one event at
// a uniformly random point of the span, deactivation once.
class TVEMapEventAnimationSequenceEntity : public TVEMapAnimationSequenceEntity {
  VE_ANIMATION_ENTITY_KIND(TVEMapEventAnimationSequenceEntity)
 public:
  TVEMapEventAnimationSequenceEntity() { HandleAlways = true; }
  float GetStopTime() const override { return StartTime + 1.0f / TimeScale; }
  void SetStopTime(float t) override;
  std::string GetName() const override { return "Event"; }
  void Reset() override { Activated = Deactivated = false; }
  void Assign(const TVEMapAnimationSequenceEntity& source) override;
  void LoadFromStream(TStream& s, TVELObject* root) override;
  void SaveToStream(TStream& s) const override;
  void SetTimeOffset(float time) override;

  std::string OnActivate, OnDeactivate, OnProgress, OnRandomEvent;
  bool Activated = false, Deactivated = false, ProgressSent = false, RandomFired = false;
  float RandomThreshold = 0;
  // Uniform over [0, 1); empty: the engine's shared generator.
  std::function<double()> RandomSource;

 private:
  // False when a handler freed this entity: nothing of it may be read then.
  bool Send(const std::string& event, TVEComponentObject* argument = nullptr);
  TVELiveness FLiveness;
};

// The entity classes records may name; first registration stays.
class TVEAnimationEntityClassList {
 public:
  using TFactory = std::unique_ptr<TVEMapAnimationSequenceEntity> (*)();
  static TVEAnimationEntityClassList& Instance();
  void Add(const char* name, TFactory factory);
  // Exact name, in registration order; nil for none.
  TFactory FindEntityClass(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Name(int index) const { return FItems[static_cast<std::size_t>(index)].first; }

 private:
  std::vector<std::pair<std::string, TFactory>> FItems;
};

template <class T>
void RegisterAnimationEntityClass() {
  TVEAnimationEntityClassList::Instance().Add(
      T::StaticClassName, []() -> std::unique_ptr<TVEMapAnimationSequenceEntity> { return std::make_unique<T>(); });
}

class TVEMapAnimationSequence : public TVEComponentObject {
 public:
  using TEvent = std::function<void(TVEMapAnimationSequence& sender)>;

  void Clear();
  // Takes the entity over unless it is listed already.
  bool Add(TVEMapAnimationSequenceEntity* entity) { return FItems.AddIfAbsent(entity); }
  bool Delete(int index);
  bool Remove(TVEMapAnimationSequenceEntity* entity) { return Delete(IndexOf(entity)); }
  int IndexOf(const TVEMapAnimationSequenceEntity* entity) const { return FItems.IndexOf(entity); }
  void SetTimeOffset(float time);
  void Reset();
  void SetActive(bool active);
  bool Active() const { return FActive; }
  void Process(const TVEPerfTimer& timer);
  // The latest stop time; 0 without entities.
  float GetTotalTime() const;
  float TotalTime() const { return GetTotalTime(); }
  void Assign(const TVEMapAnimationSequence& source);
  // Keeps the entities read completely when a record fails.
  void LoadFromStream(TStream& s, TVELObject* root);
  void SaveToStream(TStream& s) const;

  TVEMapAnimationSequenceEntity* Items(int index) const { return FItems.Items(index); }
  int Count() const { return FItems.Count(); }

  bool Looping = false;
  std::uint8_t Curve = acLinear;  // eases the whole timeline
  bool ResetOnPlay = false;
  float TimeOffset = 0;
  bool PlayOnStart = false;
  TEvent OnPlay, OnStop, OnFinished, OnReset;

 private:
  TVEOwnedComponentList<TVEMapAnimationSequenceEntity> FItems;
  bool FActive = false;
  std::vector<TVEMapAnimationSequenceEntity*> FHandled;  // kept between frames
  // The entity lists of the passes under way (a handler may set the time
  // again, nesting one): an entity removed meanwhile is struck out of each.
  struct TPass {
    std::vector<TVEMapAnimationSequenceEntity*>* Handled;
    TPass* Outer;
  };
  TPass* FPasses = nullptr;
  void StrikeOut(const TVEMapAnimationSequenceEntity* entity);  // nil: every one
  // The entities sorted by priority, then start time, and the keys (in list
  // order) that sort was made from: sorted again only when one changed.
  struct TOrderKey {
    const TVEMapAnimationSequenceEntity* Entity;
    std::int32_t Priority;
    std::uint32_t StartTimeBits;
  };
  std::vector<TOrderKey> FOrderKeys;
  std::vector<TVEMapAnimationSequenceEntity*> FOrder;
  void UpdateOrder();
  // GetTotalTime() > time, mostly from one entity: where to start asking.
  bool RunsPast(float time) const;
  mutable int FRunsPastHint = 0;
  // A handler may free its own sequence.
  TVELiveness FLiveness;
};

class TVEMapAnimationSequenceLib : public TVEComponentItemLib<TVEMapAnimationSequence> {
 public:
  // Every sequence, in list order; a handler may delete sequences meanwhile,
  // or this library (with the level that holds it): the walk ends there.
  void Process(const TVEPerfTimer& timer);

 private:
  TVELiveness FLiveness;
};

// Places one sequence in a level. The sequence lives in the current level's
// sequence library; made without a current level, the object keeps a
// sequence of its own. Its records are read when references resolve.
class TVELObjectAnimationSequence : public TVELObject {
  VE_LOBJECT_KIND(TVELObjectAnimationSequence)
 public:
  explicit TVELObjectAnimationSequence(TVEEngineData* engineData);
  ~TVELObjectAnimationSequence() override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void ResolveReferences(TVELObject& root) override;
  void Assign(const TVELObject& source) override;

  TVEMapAnimationSequence& Sequence() const { return *FSequence; }
  bool HasPendingRecord() const { return FPending != nullptr; }
  // Takes its sequence out of the level's library, which is about to go.
  void KeepOwnSequence();

 private:
  TVEMapAnimationSequenceLib* FLibrary = nullptr;  // the level's, when it holds the sequence
  std::unique_ptr<TVEMapAnimationSequence> FOwnSequence;
  TVEMapAnimationSequence* FSequence = nullptr;
  std::unique_ptr<std::string> FPending;  // the sequence record until references resolve
};

class TVEStoryboardStep : public TVEComponentObject {
 public:
  void Assign(const TVEStoryboardStep& source);
  void SetTime(float time);

  float StartTime = 0;
  TVELObject* AObject = nullptr;              // not owned
  TVEMapObjectAnimation* Animation = nullptr;  // not owned
};

class TVEMapStoryboard : public TVEComponentObject {
 public:
  void Clear() { FItems.Clear(); }
  TVEStoryboardStep* Add() { return FItems.Append(std::make_unique<TVEStoryboardStep>()); }
  bool Add(TVEStoryboardStep* step) { return FItems.AddIfAbsent(step); }
  bool Delete(int index) { return FItems.Delete(index); }
  bool Remove(TVEStoryboardStep* step) { return Delete(IndexOf(step)); }
  int IndexOf(const TVEStoryboardStep* step) const { return FItems.IndexOf(step); }
  void Assign(const TVEMapStoryboard& source);
  void SetTimeOffset(float time);
  TVEStoryboardStep* Items(int index) const { return FItems.Items(index); }
  int Count() const { return FItems.Count(); }

 private:
  TVEOwnedComponentList<TVEStoryboardStep> FItems;
};

class TVEMapStoryboardLib : public TVEComponentItemLib<TVEMapStoryboard> {};

// TVELObjectAnimation and TVELObjectAnimationSequence as level object
// classes, then the dummy, object, inline and event entity classes; after
// RegisterLevelObjectClasses. A second call changes nothing.
void RegisterAnimationClasses();

}  // namespace vesk
