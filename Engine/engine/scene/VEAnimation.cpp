/*
 * Provides the easing curves, key frames and frame lists that animate level objects.
 * TVEAnimationInterpolation maps a frame's progress in [0,1] through the chosen curve kind. A key
 * frame turns elapsed time into that progress and, through StepPose, moves a pose toward its own
 * Transform. TVEMapObjectAnimation chains its frames in order, each starting from the pose the
 * frame before it left, so a time or a frame index decides how far along the chain to go.
 * TVELObjectAnimation owns one such list and streams it after its base record.
 */
#include "Engine/engine/scene/VEAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double Square(double v) { return v * v; }

// InBounce mirrors EaseOutBounce: at 0.25 it gives 1 − EaseOutBounce(0.75) = 1 − 0.97266 ≈ 0.0273.
float InBounce(float x) { return 1.0f - TVEAnimationInterpolation::EaseOutBounce(1.0f - x); }

}  // namespace

// ---- easing

float TVEAnimationInterpolation::Linear(float x) { return x; }

// Squares and cubes as products in double: within a unit in the last place
// of the double of what the power function gives, far below float
// precision, at a fraction of its cost.
float TVEAnimationInterpolation::EaseIn(float x) {
  const double v = x;
  // Example: 0.5 gives 0.125.
  return static_cast<float>(v * v * v);
}

float TVEAnimationInterpolation::EaseOut(float x) {
  const double u = double{x} - 1.0;
  return static_cast<float>(u * u * u + 1.0);
}

float TVEAnimationInterpolation::EaseInBack(float x) {
  const double v = x;
  // The curve dips below zero before it rises. At 0.5 it gives 0.25 × (1.35079 − 1.70158) ≈
  // −0.0877, and at 1 it gives exactly 1.
  return static_cast<float>(v * v * (2.70158 * v - 1.70158));
}

float TVEAnimationInterpolation::EaseOutBack(float x) {
  const double u = double{x} - 1.0;
  return static_cast<float>(u * u * (2.70158 * u + 1.70158) + 1.0);
}

float TVEAnimationInterpolation::EaseInElastic(float x) {
  const double u = double{x} - 1.0;
  // At x = 1, u is 0 and the sine's argument is −π/2, so the result is exactly 1. Near 0, the
  // power of two shrinks the swing toward 0.
  return static_cast<float>(-std::pow(2.0, 10.0 * u) * std::sin((u - 0.075) * kTwoPi / 0.3));
}

float TVEAnimationInterpolation::EaseOutElastic(float x) {
  return static_cast<float>(std::pow(2.0, -10.0 * x) * std::sin((double{x} - 0.075) * kTwoPi / 0.3) + 1.0);
}

float TVEAnimationInterpolation::EaseOutBounce(float x) {
  const double v = x;
  double r;
  // The four parabolas join across [0,1]. The last one reaches exactly 1 at v = 1, because 1 −
  // 2.625/2.75 squared times 7.5625 is 0.015625.
  if (v < 1.0 / 2.75)
    r = 7.5625 * v * v;
  else if (v < 2.0 / 2.75)
    r = 7.5625 * Square(v - 1.5 / 2.75) + 0.75;
  else if (v < 2.5 / 2.75)
    r = 7.5625 * Square(v - 2.25 / 2.75) + 0.9375;
  else
    r = 7.5625 * Square(v - 2.625 / 2.75) + 0.984375;
  return static_cast<float>(r);
}

float TVEAnimationInterpolation::Interpolate(std::uint8_t curve, float x) {
  // Progress is clamped first, so none of the curves ever sees a value outside (0,1).
  if (x >= 1.0f) return 1.0f;
  if (!(x > 0.0f)) return 0.0f;  // NaN too
  // A two-curve kind runs its first curve over the first half, its second
  // over the other.
  const auto halves = [x](float (*first)(float), float (*second)(float)) {
    // Example for acEaseInOut: x 0.25 gives EaseIn(0.5) × 0.5 = 0.0625, and x 0.75 gives
    // EaseOut(0.5) × 0.5 + 0.5 = 0.9375.
    return x < 0.5f ? first(2.0f * x) * 0.5f : second(2.0f * x - 1.0f) * 0.5f + 0.5f;
  };
  switch (curve) {
    // acNone jumps straight to the end pose for any progress inside (0,1).
    case acNone: return 1.0f;
    case acLinear: return Linear(x);
    case acEaseIn: return EaseIn(x);
    case acEaseOut: return EaseOut(x);
    case acEaseInOut: return halves(&EaseIn, &EaseOut);
    case acEaseOutIn: return halves(&EaseOut, &EaseIn);
    case acBackIn: return EaseInBack(x);
    case acBackOut: return EaseOutBack(x);
    case acBackInOut: return halves(&EaseInBack, &EaseOutBack);
    case acBackOutIn: return halves(&EaseOutBack, &EaseInBack);
    case acElasticIn: return EaseInElastic(x);
    case acElasticOut: return EaseOutElastic(x);
    case acElasticInOut: return halves(&EaseInElastic, &EaseOutElastic);
    case acElasticOutIn: return halves(&EaseOutElastic, &EaseInElastic);
    case acBounceIn: return InBounce(x);
    case acBounceOut: return EaseOutBounce(x);
    case acBounceInOut: return halves(&InBounce, &EaseOutBounce);
    case acBounceOutIn: return halves(&EaseOutBounce, &InBounce);
    // An unknown curve value holds at 0 until the progress reaches 1.
    default: return 0.0f;
  }
}

// ---- key frames

void TVEAnimationKeyFrame::Assign(const TVEAnimationKeyFrame& source) {
  Duration = source.Duration;
  Curve = source.Curve;
  Transform = source.Transform;
  InterpolateOffsets = source.InterpolateOffsets;
  CenterOnTranslate = source.CenterOnTranslate;
}

float TVEAnimationKeyFrame::Interpolate(float time) const {
  // Example: with Duration 2 and time 1, a linear curve gives 0.5. A frame of Duration 0 or less
  // always eases by 1, so it jumps.
  return Duration > 0 ? TVEAnimationInterpolation::Interpolate(Curve, time / Duration) : 1.0f;
}

namespace {

// A frame's step, eased by a, from a pose held by value: poses chain a step
// per frame, and a pose kept in registers saves the copy through memory that
// the by-reference form needs when the result is its own source.
inline TVETransform StepPose(const TVEAnimationKeyFrame& frame, const TVETransform& from, const TGLVectorf3& origin,
                             float a) {
  const TVETransform& to = frame.Transform;
  TVETransform r;
  r.Translate = Vec3Lerp(from.Translate, to.Translate, a);
  r.Scale = Vec3Lerp(from.Scale, to.Scale, a);
  r.Rotate = Vec3Lerp(from.Rotate, to.Rotate, a);
  TGLVectorf3 centre;
  // Without InterpolateOffsets, the scale centre and rotate centre snap to the target's values
  // instead of moving with the step.
  if (frame.InterpolateOffsets) {
    r.ScaleCenter = Vec3Lerp(from.ScaleCenter, to.ScaleCenter, a);
    centre = Vec3Lerp(from.RotateCenter, to.RotateCenter, a);
  } else {
    r.ScaleCenter = to.ScaleCenter;
    centre = to.RotateCenter;
  }
  // The rotate centre follows the interpolated translation when CenterOnTranslate is set;
  // otherwise it is the centre shifted by origin. The scale centre is never shifted by origin.
  r.RotateCenter = frame.CenterOnTranslate ? r.Translate : Vec3Add(origin, centre);
  return r;
}

}  // namespace

void TVEAnimationKeyFrame::TransInterpolate(const TVETransform& from, const TGLVectorf3& origin,
                                            TVETransform& result, float time) const {
  result = StepPose(*this, from, origin, Interpolate(time));
}

void TVEAnimationKeyFrame::LoadFromStream(TStream& s) {
  // Fields are read in the order SaveToStream writes them, so the two must change together.
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  Duration = H::ReadSingle(s);
  Curve = H::ReadByte(s);
  InterpolateOffsets = H::ReadByte(s) != 0;
  CenterOnTranslate = H::ReadByte(s) != 0;
  Transform.Read(s);
}

void TVEAnimationKeyFrame::SaveToStream(TStream& s) const {
  H::WriteVersion(s, 1);
  H::WriteSingle(s, Duration);
  H::WriteByte(s, Curve);
  H::WriteByte(s, InterpolateOffsets ? 1 : 0);
  H::WriteByte(s, CenterOnTranslate ? 1 : 0);
  Transform.Write(s);
}

// ---- object animations

TVEMapObjectAnimation::TVEMapObjectAnimation() {
  // The first frame lasts 0, so it snaps the pose to its Transform before any time passes.
  Add()->Duration = 0;
  Add();
}

TVEAnimationKeyFrame* TVEMapObjectAnimation::Add() {
  return FItems.Append(std::make_unique<TVEAnimationKeyFrame>());
}

float TVEMapObjectAnimation::StartTime(int index) const {
  // Example: with durations 0, 2 and 3, StartTime(2) is 2, and StartTime(5) is clamped to index 2,
  // which also gives 2. A negative index gives 0.
  index = std::min(index, Count() - 1);
  float sum = 0;
  for (int i = 0; i < index; ++i) sum += Items(i)->Duration;
  return sum;
}

float TVEMapObjectAnimation::TotalTime() const {
  float sum = 0;
  for (const auto& frame : FItems.Raw()) sum += frame->Duration;
  return sum;
}

TVETransform TVEMapObjectAnimation::PoseAt(const TGLVectorf3& origin, float time) const {
  TVETransform pose = TVETransform::Identity();
  for (const auto& item : FItems.Raw()) {
    const TVEAnimationKeyFrame& frame = *item;
    // A frame the time lies past (so neither is NaN) is eased to its end
    // whatever its curve: its step needs no easing, and eases by exactly 1.
    if (time > frame.Duration) {
      pose = StepPose(frame, pose, origin, 1.0f);
      time -= frame.Duration;
      continue;
    }
    // Example: with durations 0, 2 and 3 and a time of 3, the first two frames step fully, leaving
    // a time of 1. The third frame then eases by its curve at 1/3, and the loop stops. A negative
    // time stops at the first frame, because a zero duration eases by 1.
    pose = StepPose(frame, pose, origin, frame.Interpolate(time));
    // A NaN time fails both tests, so every frame is stepped: by 0 when its duration is positive,
    // and by 1 when it is zero.
    if (time <= frame.Duration) break;
    time -= frame.Duration;
  }
  return pose;
}

void TVEMapObjectAnimation::AnimationMatrixForTime(const TGLVectorf3& origin, TVETransform& result,
                                                   float time) const {
  result = PoseAt(origin, time);
}

void TVEMapObjectAnimation::AnimationMatrixForOffset(int index, const TGLVectorf3& origin,
                                                     TVETransform& result) const {
  TVETransform pose = TVETransform::Identity();
  const int last = std::min(index, Count() - 1);
  for (int i = 0; i <= last; ++i) {
    const TVEAnimationKeyFrame& frame = *Items(i);
    // Interpolate(Duration) gives 1 for every frame, so each frame up to index is applied fully. A
    // negative index leaves the identity pose.
    pose = StepPose(frame, pose, origin, frame.Interpolate(frame.Duration));
  }
  result = pose;
}

void TVEMapObjectAnimation::SetTimeOffset(TVELObject* object, float time) const {
  // The origin is the object's current translation. A null object is ignored.
  if (object) object->TransformApply(PoseAt(object->Vertice.Transform.Translate, time));
}

void TVEMapObjectAnimation::Assign(const TVEMapObjectAnimation& source) {
  // Clear runs before the source frames are read, so a copy from itself has to stop here.
  if (&source == this) return;
  Clear();
  SetName(source.Name());
  for (const auto& frame : source.FItems.Raw()) Add()->Assign(*frame);
}

void TVEMapObjectAnimation::LoadFromStream(TStream& s) {
  // Clear runs first, so the frames from the stream replace the frames held before.
  Clear();
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  // Frames join one by one: a count beyond the data ends at the end of the
  // stream, with the frames read so far kept.
  const std::int32_t n = H::ReadInteger(s);
  for (std::int32_t i = 0; i < n; ++i) {
    auto frame = std::make_unique<TVEAnimationKeyFrame>();
    frame->LoadFromStream(s);
    FItems.Append(std::move(frame));
  }
}

void TVEMapObjectAnimation::SaveToStream(TStream& s) const {
  H::WriteVersion(s, 1);
  H::WriteInteger(s, Count());
  for (const auto& frame : FItems.Raw()) frame->SaveToStream(s);
}

// ---- the level object

TVELObjectAnimation::TVELObjectAnimation(TVEEngineData* engineData)
    : TVELObject(engineData), FAnimation(std::make_unique<TVEMapObjectAnimation>()) {}

void TVELObjectAnimation::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", group, 1);
  editor.AddProperty(group, "Animation", entry, {}, 0, FAnimation.get(), TVEEditorValueType::MapObjectAnimation);
  // The property editor keeps only the base categories plus the Animation entry; the four
  // categories the base class published are removed.
  for (const char* category : {"Rendering", "Collision", "Transform", "Texture"}) editor.RemoveCategory(category);
}

void TVELObjectAnimation::LoadFromStream(TVELoadContext& context) {
  // The base record comes first, then this object's version and the frames, in the same order
  // SaveRecord writes them.
  TVELObject::LoadFromStream(context);
  if (H::ReadVersion(*context.Stream) != 1) H::RaiseVersionError();
  FAnimation->LoadFromStream(*context.Stream);
}

void TVELObjectAnimation::SaveRecord(TStream& stream, bool vertexMode) const {
  TVELObject::SaveRecord(stream, vertexMode);
  H::WriteVersion(stream, 1);
  FAnimation->SaveToStream(stream);
}

void TVELObjectAnimation::Assign(const TVELObject& source) {
  TVELObject::Assign(source);
  // The frames are copied only from another animation object; any other source copies just its
  // base fields.
  if (const auto* other = dynamic_cast<const TVELObjectAnimation*>(&source)) FAnimation->Assign(*other->FAnimation);
}

}  // namespace vesk
