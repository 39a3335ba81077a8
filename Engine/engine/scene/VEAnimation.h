#pragma once
// Key-frame animation of level objects: easing curves, key frames, an object
// animation as an ordered chain of key frames, the library of animation
// templates and the level object that carries one animation. Nothing here
// keeps a clock: times are passed in, in seconds; rotations are degrees.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/engine/scene/VELObject.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

class TStream;

// Stored as one byte.
enum TVEAnimationCurve : std::uint8_t {
  acNone = 0,  // always 1: jump to the target
  acLinear,
  acEaseIn,
  acEaseOut,
  acEaseInOut,
  acEaseOutIn,
  acBackIn,
  acBackOut,
  acBackInOut,
  acBackOutIn,
  acElasticIn,
  acElasticOut,
  acElasticInOut,
  acElasticOutIn,
  acBounceIn,
  acBounceOut,
  acBounceInOut,
  acBounceOutIn,
};

class TVEAnimationInterpolation {
 public:
  TVEAnimationInterpolation() = delete;
  static float Linear(float x);
  static float EaseIn(float x);
  static float EaseOut(float x);
  static float EaseInBack(float x);
  static float EaseOutBack(float x);
  static float EaseInElastic(float x);
  static float EaseOutElastic(float x);
  static float EaseOutBounce(float x);
  // 0 for x <= 0 and 1 for x >= 1 whatever the kind, so every curve ends
  // exactly on its target (elastic-out alone would miss it by 2^-11).
  static float Interpolate(std::uint8_t curve, float x);
};

// An owned list of component objects in playing or registration order, with
// lookups by identity from the end and, through the name index, by name.
template <class T>
class TVEOwnedComponentList {
 public:
  TVEOwnedComponentList() = default;
  TVEOwnedComponentList(const TVEOwnedComponentList&) = delete;
  TVEOwnedComponentList& operator=(const TVEOwnedComponentList&) = delete;
  ~TVEOwnedComponentList() { Clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  T* Items(int index) const { return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr; }
  T* Append(std::unique_ptr<T> item) {
    FItems.push_back(std::move(item));
    FIndex.Appended(*FItems.back(), Count() - 1);
    return FItems.back().get();
  }
  // Takes the item over unless it is listed already.
  bool AddIfAbsent(T* item) {
    if (!item || IndexOf(item) >= 0) return false;
    Append(std::unique_ptr<T>(item));
    return true;
  }
  bool Delete(int index) {
    if (index < 0 || index >= Count()) return false;
    std::unique_ptr<T> gone = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    FIndex.Invalidate();
    return true;
  }
  // Hands the item over to the caller; nil for one not listed.
  std::unique_ptr<T> Extract(const T* item) {
    const int index = IndexOf(item);
    if (index < 0) return nullptr;
    std::unique_ptr<T> out = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    FIndex.Invalidate();
    return out;
  }
  int IndexOf(const T* item) const {
    for (int i = Count() - 1; i >= 0; --i)
      if (FItems[static_cast<std::size_t>(i)].get() == item) return i;
    return -1;
  }
  int IndexOf(std::string_view name) const { return FIndex.Find(name, FItems); }
  bool Exchange(int a, int b) {
    if (a < 0 || b < 0 || a >= Count() || b >= Count()) return false;
    std::swap(FItems[static_cast<std::size_t>(a)], FItems[static_cast<std::size_t>(b)]);
    FIndex.Invalidate();
    return true;
  }
  // Last first.
  void Clear() {
    while (!FItems.empty()) {
      std::unique_ptr<T> gone = std::move(FItems.back());
      FItems.pop_back();
    }
    FIndex.Invalidate();
  }
  const std::vector<std::unique_ptr<T>>& Raw() const { return FItems; }

 private:
  std::vector<std::unique_ptr<T>> FItems;
  TVEComponentNameIndex FIndex;
};

// A library of named components it owns: animation templates, sequences,
// storyboards.
template <class T>
class TVEComponentItemLib : public TVEComponentObject {
 public:
  void Clear() { FItems.Clear(); }
  T* Add() { return FItems.Append(std::make_unique<T>()); }
  // Takes the item over unless it is listed already.
  bool Add(T* item) { return FItems.AddIfAbsent(item); }
  bool Delete(int index) { return FItems.Delete(index); }
  bool Remove(T* item) { return Delete(IndexOf(item)); }
  std::unique_ptr<T> Extract(const T* item) { return FItems.Extract(item); }
  int IndexOf(const T* item) const { return FItems.IndexOf(item); }
  // Exact name; the last of a name.
  int IndexOf(std::string_view name) const { return FItems.IndexOf(name); }
  // The base name, its trailing number counted up until free.
  std::string GetUnusedName(std::string_view baseName) const {
    return UnusedName(baseName, [this](const std::string& name) { return IndexOf(name) >= 0; });
  }
  T* Items(int index) const { return FItems.Items(index); }
  int Count() const { return FItems.Count(); }

 private:
  TVEOwnedComponentList<T> FItems;
};

class TVEAnimationKeyFrame : public TVEComponentObject {
 public:
  TVEAnimationKeyFrame() = default;
  // Not the name.
  void Assign(const TVEAnimationKeyFrame& source);
  // The eased fraction at a time from the frame's start; 1 without a duration.
  float Interpolate(float time) const;
  // The transform at that time on the way from `from` to this frame's.
  void TransInterpolate(const TVETransform& from, const TGLVectorf3& origin, TVETransform& result, float time) const;
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s) const;

  float Duration = 1.0f;
  std::uint8_t Curve = acLinear;
  bool InterpolateOffsets = false;
  bool CenterOnTranslate = true;
  TVETransform Transform;
};

class TVEMapObjectAnimation : public TVEComponentObject {
 public:
  // Two frames: the start pose (duration 0) and one of a second.
  TVEMapObjectAnimation();

  void Clear() { FItems.Clear(); }
  TVEAnimationKeyFrame* Add();
  bool Add(TVEAnimationKeyFrame* frame) { return FItems.AddIfAbsent(frame); }
  bool Delete(int index) { return FItems.Delete(index); }
  bool Remove(TVEAnimationKeyFrame* frame) { return Delete(IndexOf(frame)); }
  int IndexOf(const TVEAnimationKeyFrame* frame) const { return FItems.IndexOf(frame); }
  bool MoveUp(int index) { return index > 0 && FItems.Exchange(index, index - 1); }
  bool MoveDown(int index) { return index < Count() - 1 && FItems.Exchange(index, index + 1); }
  bool MoveUp(const TVEAnimationKeyFrame* frame) { return MoveUp(IndexOf(frame)); }
  bool MoveDown(const TVEAnimationKeyFrame* frame) { return MoveDown(IndexOf(frame)); }
  float StartTime(int index) const;
  float StartTime(const TVEAnimationKeyFrame* frame) const { return StartTime(IndexOf(frame)); }
  float TotalTime() const;
  void AnimationMatrixForTime(const TGLVectorf3& origin, TVETransform& result, float time) const;
  TVETransform PoseAt(const TGLVectorf3& origin, float time) const;
  void AnimationMatrixForOffset(int index, const TGLVectorf3& origin, TVETransform& result) const;
  // Poses the object and its children at that time; nothing for nil.
  void SetTimeOffset(TVELObject* object, float time) const;
  void Assign(const TVEMapObjectAnimation& source);
  // Keeps the frames read completely when a record fails.
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s) const;

  TVEAnimationKeyFrame* Items(int index) const { return FItems.Items(index); }
  int Count() const { return FItems.Count(); }

 private:
  TVEOwnedComponentList<TVEAnimationKeyFrame> FItems;
};

class TVEMapObjectAnimationLib : public TVEComponentItemLib<TVEMapObjectAnimation> {
 public:
  TVEMapObjectAnimation* Templates(int index) const { return Items(index); }
  int TemplateCount() const { return Count(); }
};

// Carries one animation in a level; sequence entities find it by GUID and
// play it on another object. No geometry of its own.
class TVELObjectAnimation : public TVELObject {
  VE_LOBJECT_KIND(TVELObjectAnimation)
 public:
  explicit TVELObjectAnimation(TVEEngineData* engineData);
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void Assign(const TVELObject& source) override;

  TVEMapObjectAnimation& Animation() const { return *FAnimation; }

 private:
  std::unique_ptr<TVEMapObjectAnimation> FAnimation;
};

}  // namespace vesk
