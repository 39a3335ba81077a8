// Easing curves, key frames, object animations, the animation library and
// the animation level object; records from
// tests/fixtures/scene/make_animation_records.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "animation_fixtures.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {

using test::AnimationFixture;

// Maps the object's local origin through its run-time matrix, giving the point where the animation
// placed the object.
TGLVectorf3 PlacedOrigin(const TVELObject& o) { return TMatrix4::Mul(o.RunTimeMatrix, TGLVectorf3{0, 0, 0}); }

using I = TVEAnimationInterpolation;

// Kinds 0 to 20 all clamp: a time at or below 0 gives 0, and a time at or above 1 gives 1. Each
// compound kind in the table squeezes curve A into the first half of the output range and curve B
// into the second half.
TEST(AnimationEasing, EveryKindEndsOnItsTargets) {
  // One compound kind: the curve for its first half (A) and the curve for its second half (B).
  struct Halves {
    std::uint8_t Kind;
    float (*A)(float);
    float (*B)(float);
  };
  // The in-bounce curve is built as the out-bounce mirrored. At 0.3 it is 1 - EaseOutBounce(0.7).
  const auto inBounce = [](float x) { return 1.0f - I::EaseOutBounce(1.0f - x); };
  // The unary + turns the captureless lambda into a plain function pointer, so it fits the same
  // field as the class's curves.
  const Halves halves[] = {
      {acEaseInOut, &I::EaseIn, &I::EaseOut},
      {acEaseOutIn, &I::EaseOut, &I::EaseIn},
      {acBackInOut, &I::EaseInBack, &I::EaseOutBack},
      {acBackOutIn, &I::EaseOutBack, &I::EaseInBack},
      {acElasticInOut, &I::EaseInElastic, &I::EaseOutElastic},
      {acElasticOutIn, &I::EaseOutElastic, &I::EaseInElastic},
      {acBounceInOut, +inBounce, &I::EaseOutBounce},
      {acBounceOutIn, &I::EaseOutBounce, +inBounce},
  };
  // Kinds past acBounceOutIn up to 20 are included, so unknown values are covered as well as the
  // named ones.
  for (int kind = 0; kind <= 20; ++kind) {
    SCOPED_TRACE(kind);
    const auto k = static_cast<std::uint8_t>(kind);
    EXPECT_EQ(I::Interpolate(k, 0.0f), 0.0f);
    EXPECT_EQ(I::Interpolate(k, -0.5f), 0.0f);
    EXPECT_EQ(I::Interpolate(k, 1.0f), 1.0f);
    EXPECT_EQ(I::Interpolate(k, 1.5f), 1.0f);
    // acNone jumps straight to 1 anywhere inside (0, 1). Kinds above acBounceOutIn hold at 0
    // there.
    if (kind == acNone) {
      for (float x : {0.01f, 0.5f, 0.99f}) EXPECT_EQ(I::Interpolate(k, x), 1.0f);
    } else if (kind > acBounceOutIn) {
      for (float x : {0.01f, 0.5f, 0.99f}) EXPECT_EQ(I::Interpolate(k, x), 0.0f);
    }
  }
  for (const Halves& h : halves) {
    SCOPED_TRACE(int{h.Kind});
    // For acEaseInOut at 0.25 this expects EaseIn(0.5) * 0.5 = 0.125 * 0.5 = 0.0625, using the
    // value that acEaseIn gives at 0.5 below.
    EXPECT_FLOAT_EQ(I::Interpolate(h.Kind, 0.25f), h.A(0.5f) * 0.5f);
    // For acEaseInOut at 0.75 this expects EaseOut(0.5) * 0.5 + 0.5 = 0.875 * 0.5 + 0.5 = 0.9375.
    EXPECT_FLOAT_EQ(I::Interpolate(h.Kind, 0.75f), h.B(0.5f) * 0.5f + 0.5f);
  }
  // The one-curve kinds give their curve.
  EXPECT_FLOAT_EQ(I::Interpolate(acEaseIn, 0.5f), 0.125f);
  EXPECT_FLOAT_EQ(I::Interpolate(acEaseOut, 0.5f), 0.875f);
  EXPECT_FLOAT_EQ(I::Interpolate(acBounceIn, 0.3f), inBounce(0.3f));
  EXPECT_FLOAT_EQ(I::Interpolate(acElasticOut, 0.3f), I::EaseOutElastic(0.3f));
  // Every kind runs its own curve, to the bit, across (0, 1).
  const std::pair<std::uint8_t, float (*)(float)> singles[] = {
      {acLinear, &I::Linear},         {acEaseIn, &I::EaseIn},           {acEaseOut, &I::EaseOut},
      {acBackIn, &I::EaseInBack},     {acBackOut, &I::EaseOutBack},     {acElasticIn, &I::EaseInElastic},
      {acElasticOut, &I::EaseOutElastic}, {acBounceIn, +inBounce},      {acBounceOut, &I::EaseOutBounce},
  };
  // Sixty-three samples are spread evenly inside (0, 1).
  for (int step = 1; step < 64; ++step) {
    // Each sample sits 1/512 below a multiple of 1/64. Step 32 gives 0.498046875, so no sample
    // lands on 0.5, the joint of the compound kinds, or on either clamped end.
    const float x = static_cast<float>(step) / 64.0f - 1.0f / 512.0f;
    SCOPED_TRACE(x);
    // EXPECT_EQ rather than EXPECT_FLOAT_EQ: Interpolate must return exactly the curve's own
    // result, not a close one.
    for (const auto& [kind, curve] : singles) EXPECT_EQ(I::Interpolate(kind, x), curve(x)) << int{kind};
    // The compound kinds feed 2x to A below the half and 2x - 1 to B above it, then rescale into
    // [0, 0.5] or [0.5, 1].
    for (const Halves& h : halves)
      EXPECT_EQ(I::Interpolate(h.Kind, x), x < 0.5f ? h.A(2 * x) * 0.5f : h.B(2 * x - 1) * 0.5f + 0.5f) << int{h.Kind};
  }
}

TEST(AnimationEasing, CurveShapes) {
  // The start is only checked to 1e-6, while the end must be exactly 1.
  EXPECT_NEAR(I::EaseOutBack(0.0f), 0.0f, 1e-6);
  EXPECT_EQ(I::EaseOutBack(1.0f), 1.0f);
  float peak = 0;
  // Sampled at hundredths, the back curve must overshoot 1 by more than 5 percent before it
  // settles.
  for (int i = 1; i < 100; ++i) peak = std::max(peak, I::EaseOutBack(i / 100.0f));
  EXPECT_GT(peak, 1.05f);
  // 0.25 * (1.35079 - 1.70158) = -0.0876975, so the in-back curve dips below zero at the half.
  EXPECT_NEAR(I::EaseInBack(0.5f), 0.25f * (2.70158f * 0.5f - 1.70158f), 1e-6);
  // The curve itself keeps its formula: elastic-out ends 2^-11 above 1.
  EXPECT_NEAR(I::EaseOutElastic(1.0f), 1.0f + 1.0f / 2048.0f, 1e-6);
  // Bounce pieces meet at their joints and end at 1.
  EXPECT_FLOAT_EQ(I::EaseOutBounce(1.0f), 1.0f);
  // 1/2.75 is the first joint of the bounce pieces, where the curve touches 1.
  EXPECT_FLOAT_EQ(I::EaseOutBounce(1.0f / 2.75f), 1.0f);
  // At 0.5 the second piece gives 7.5625 * (1/22)^2 + 0.75 = 0.015625 + 0.75 = 0.765625.
  EXPECT_FLOAT_EQ(I::EaseOutBounce(0.5f), 7.5625f * std::pow(0.5f - 1.5f / 2.75f, 2.0f) + 0.75f);
}

// A new animation holds two identity frames: a start frame of no duration and a frame of one
// second.
TEST(AnimationKeyFrames, NewAnimationPosesAlongItsFrames) {
  TVEMapObjectAnimation anim;
  ASSERT_EQ(anim.Count(), 2);
  EXPECT_EQ(anim.Items(0)->Duration, 0.0f);
  EXPECT_EQ(anim.Items(1)->Duration, 1.0f);
  TVETransform t;
  // The origin {5, 5, 5} does not leak into the translation: at time 0 the pose stays identity.
  anim.AnimationMatrixForTime({5, 5, 5}, t, 0.0f);
  EXPECT_TRUE(Vec3Equal(t.Translate, TGLVectorf3{0, 0, 0}));
  EXPECT_TRUE(Vec3Equal(t.Scale, TGLVectorf3{1, 1, 1}));
  EXPECT_TRUE(Vec3Equal(t.Rotate, TGLVectorf3{0, 0, 0}));

  anim.Items(1)->Transform.Translate = {2, 0, 0};
  // Halfway through the one-second frame gives half of its translation of 2.
  anim.AnimationMatrixForTime({}, t, 0.5f);
  EXPECT_FLOAT_EQ(t.Translate.x, 1.0f);
  // CenterOnTranslate is on by default, so the rotation centre follows the pose's translation.
  EXPECT_TRUE(Vec3Equal(t.RotateCenter, t.Translate));  // centred on the translation
  // Beyond the end: the last frame's pose.
  anim.AnimationMatrixForTime({}, t, 9.0f);
  // Time 9 lies far past the total of 1 second.
  EXPECT_FLOAT_EQ(t.Translate.x, 2.0f);

  // A frame of no duration is applied in full at once; frames before the
  // current one count in full.
  anim.Items(0)->Transform.Scale = {3, 3, 3};
  // The zero-duration first frame's scale of 3 holds at time 0.
  anim.AnimationMatrixForTime({}, t, 0.0f);
  EXPECT_FLOAT_EQ(t.Scale.y, 3.0f);
  // Halfway through frame 1 the scale steps from 3 toward frame 1's scale of 1, which gives 2.
  anim.AnimationMatrixForTime({}, t, 0.5f);
  EXPECT_FLOAT_EQ(t.Scale.y, 2.0f);
  // Offset 0 poses the first frame in full: scale 3 and none of frame 1's translation.
  anim.AnimationMatrixForOffset(0, {}, t);
  EXPECT_FLOAT_EQ(t.Scale.y, 3.0f);
  EXPECT_FLOAT_EQ(t.Translate.x, 0.0f);

  // Without centring, the rotation centre is the origin plus the frame's.
  TVEAnimationKeyFrame& last = *anim.Items(1);
  last.CenterOnTranslate = false;
  last.Transform.RotateCenter = {0, 1, 0};
  // Without interpolated offsets, the frame's centre {0, 1, 0} is added to the origin {10, 0, 0}
  // in full, even at half time.
  anim.AnimationMatrixForTime({10, 0, 0}, t, 0.5f);
  EXPECT_TRUE(Vec3Equal(t.RotateCenter, TGLVectorf3{10, 1, 0}));
  last.InterpolateOffsets = true;
  anim.AnimationMatrixForTime({10, 0, 0}, t, 0.5f);
  // With InterpolateOffsets on, the centre offset grows with time: half of 1 gives y = 0.5.
  EXPECT_TRUE(Vec3Equal(t.RotateCenter, TGLVectorf3{10, 0.5f, 0}));
}

// A pose chains each frame's own step, from the first frame to the one its
// time falls in; frames it lies past step in full whatever their curve. Same
// bits for odd durations, times and values (a full step from a far-off pose
// does not land exactly on the frame's values, and -0 steps to +0).
TEST(AnimationKeyFrames, PoseChainsTheFrameSteps) {
  // Reference pose built by hand. It starts from a default transform and lets each frame step that
  // pose into itself, using the time that remains. At time 1 with durations 0, 0.5, 1, 0.25, it
  // steps frames 0 and 1 in full and then stops in frame 2 with 0.5 left.
  const auto chained = [](const TVEMapObjectAnimation& anim, const TGLVectorf3& origin, float time) {
    TVETransform pose;
    for (int i = 0; i < anim.Count(); ++i) {
      const TVEAnimationKeyFrame& frame = *anim.Items(i);
      frame.TransInterpolate(pose, origin, pose, time);
      // A NaN time or NaN duration makes this comparison false, so those frames never stop the
      // chain and the time left becomes NaN.
      if (time <= frame.Duration) break;
      time -= frame.Duration;
    }
    return pose;
  };
  // One row of a test animation; it also supplies the scale and scale centre.
  struct Frame {
    float Duration;
    std::uint8_t Curve;
    bool Offsets, Centred;
    TGLVectorf3 Translate, Rotate, RotateCenter;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Three animations. The first has extreme and negative-zero values. The second has negative,
  // tiny and NaN durations. The third has an infinite first frame, so finite times never reach its
  // second frame.
  const std::vector<std::vector<Frame>> animations = {
      {{0, acLinear, false, true, {1e6f, -0.0f, 3}, {0, 90, 0}, {}},
       {0.5f, acElasticOut, false, true, {1e-20f, -0.0f, -2}, {-0.0f, 45, 1e-30f}, {1, 2, 3}},
       {1, acBackInOut, true, false, {4, 1e7f, 0}, {0, 0, 180}, {-1, 0, 5}},
       {0.25f, acBounceOut, false, false, {0, 0, 0}, {10, 20, 30}, {0, 1, 0}}},
      {{-1, acEaseIn, true, true, {2, 2, 2}, {1, 2, 3}, {3, 2, 1}},
       {1e-30f, acEaseOutIn, true, false, {-1e-30f, 5, 6}, {7, 8, 9}, {-0.0f, 1, 1}},
       {nan, acLinear, false, true, {1, 1, 1}, {0, 0, 0}, {}},
       {1, acEaseOut, false, true, {3, 3, 3}, {0, 0, 0}, {}}},
      {{inf, acEaseInOut, false, false, {1, 0, 0}, {0, 30, 0}, {2, 2, 2}}, {1, acLinear, false, true, {2, 0, 0}, {}, {}}},
  };
  // The times include both zeros, both infinities and NaN, so every comparison in the chain is
  // exercised.
  const float times[] = {-1, -0.0f, 0, 1e-30f, 0.25f, 0.5f, 0.75f, 1, 1.5f, 1.75f, 2, 2.5f, 10, inf, -inf, nan};
  const TGLVectorf3 origin{5, -6, 7};
  for (std::size_t a = 0; a < animations.size(); ++a) {
    TVEMapObjectAnimation anim;
    // Clear drops the two default frames, so only the listed frames take part.
    anim.Clear();
    for (const Frame& f : animations[a]) {
      TVEAnimationKeyFrame* frame = anim.Add();
      frame->Duration = f.Duration;
      frame->Curve = f.Curve;
      frame->InterpolateOffsets = f.Offsets;
      frame->CenterOnTranslate = f.Centred;
      frame->Transform.Translate = f.Translate;
      frame->Transform.Rotate = f.Rotate;
      frame->Transform.RotateCenter = f.RotateCenter;
      // The scale takes its x from the translation's z and ends in -0, so the scale path also
      // meets huge and negative-zero values.
      frame->Transform.Scale = {f.Translate.z, 2, -0.0f};
      frame->Transform.ScaleCenter = f.RotateCenter;
    }
    for (const float time : times) {
      SCOPED_TRACE(testing::Message() << "animation " << a << " at " << time);
      const TVETransform expected = chained(anim, origin, time);
      TVETransform pose;
      anim.AnimationMatrixForTime(origin, pose, time);
      // The whole transform is compared byte by byte. Float equality would accept -0 for +0 and
      // would reject a NaN that matches itself.
      EXPECT_EQ(std::memcmp(&pose, &expected, sizeof pose), 0);
    }
  }
}

TEST(AnimationKeyFrames, StepIntoItsOwnSource) {
  // The result may be the source, and the origin a field of it: both are
  // read before anything is written.
  TVEAnimationKeyFrame frame;
  frame.CenterOnTranslate = false;
  frame.InterpolateOffsets = true;
  frame.Transform.Translate = {4, 0, 0};
  frame.Transform.Rotate = {0, 90, 0};
  frame.Transform.RotateCenter = {0, 2, 0};
  TVETransform from;
  from.Translate = {0, 0, 8};
  from.RotateCenter = {1, 1, 1};
  TVETransform apart;
  // Baseline run with a separate result, used to check the in-place run below.
  frame.TransInterpolate(from, from.Translate, apart, 0.5f);
  TVETransform same = from;
  // The result is the source itself, and the origin is that source's own Translate field.
  frame.TransInterpolate(same, same.Translate, same, 0.5f);
  // The translation moves halfway from {0, 0, 8} toward {4, 0, 0}, and the rotation moves halfway
  // to 90.
  EXPECT_TRUE(Vec3Equal(same.Translate, TGLVectorf3{2, 0, 4}));
  EXPECT_TRUE(Vec3Equal(same.Rotate, TGLVectorf3{0, 45, 0}));
  // The origin {0, 0, 8} plus the halfway point between the source centre {1, 1, 1} and the frame
  // centre {0, 2, 0} gives {0.5, 1.5, 8.5}.
  EXPECT_TRUE(Vec3Equal(same.RotateCenter, TGLVectorf3{0.5f, 1.5f, 8.5f}));
  // Matching the separate run bit for bit shows that no input was overwritten before it was read.
  EXPECT_EQ(std::memcmp(&same, &apart, sizeof same), 0);
}

TEST(AnimationKeyFrames, ListOperations) {
  TVEMapObjectAnimation anim;
  // Add appends after the two default frames, so this frame sits at index 2.
  TVEAnimationKeyFrame* third = anim.Add();
  third->Duration = 4;
  anim.Items(1)->Duration = 2;
  // 0 + 2 + 4 = 6.
  EXPECT_EQ(anim.TotalTime(), 6.0f);
  EXPECT_EQ(anim.StartTime(anim.Count() + 5), 2.0f);  // all but the last
  // A negative index starts at 0.
  EXPECT_EQ(anim.StartTime(-1), 0.0f);
  // The pointer form sums the frames before this one: 0 + 2.
  EXPECT_EQ(anim.StartTime(third), 2.0f);
  // A frame already in the list is not added a second time.
  EXPECT_FALSE(anim.Add(third));
  EXPECT_EQ(anim.IndexOf(third), 2);
  // Moving past either end is refused.
  EXPECT_FALSE(anim.MoveUp(0));
  EXPECT_FALSE(anim.MoveDown(2));
  EXPECT_TRUE(anim.MoveUp(third));
  EXPECT_EQ(anim.IndexOf(third), 1);
  // After MoveUp the frame is at 1. Moving index 0 down swaps it with that frame, so the frame
  // ends at 0.
  EXPECT_TRUE(anim.MoveDown(0));
  EXPECT_EQ(anim.IndexOf(third), 0);
  // Index 3 is out of range: Delete refuses it and Items gives null.
  EXPECT_FALSE(anim.Delete(3));
  EXPECT_EQ(anim.Items(3), nullptr);
  EXPECT_TRUE(anim.Remove(third));
  EXPECT_EQ(anim.Count(), 2);

  TVEMapObjectAnimation copy;
  anim.SetName("Door");
  anim.Items(1)->Curve = acBounceOut;
  // Assign copies the name and makes new frame objects that carry the same fields.
  copy.Assign(anim);
  EXPECT_EQ(copy.Name(), "Door");
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(copy.Items(1), anim.Items(1));
  EXPECT_EQ(copy.Items(1)->Curve, acBounceOut);
}

TEST(AnimationLibrary, NamesAndLookups) {
  TVEMapObjectAnimationLib lib;
  lib.Add()->SetName("8");
  lib.Add()->SetName("Wheel");
  TVEMapObjectAnimation* twin = lib.Add();
  twin->SetName("Wheel");
  // A trailing number is bumped until the name is unused. "7" skips "8", which is taken, and gives
  // "9"; a name with no number gets "1".
  EXPECT_EQ(lib.GetUnusedName("7"), "9");
  EXPECT_EQ(lib.GetUnusedName("Wheel"), "Wheel1");
  EXPECT_EQ(lib.GetUnusedName("Wheel7"), "Wheel8");
  // The lookup is case-sensitive, and with a repeated name it returns the last index.
  EXPECT_EQ(lib.IndexOf("Wheel"), 2);  // the last of a name
  EXPECT_EQ(lib.IndexOf("wheel"), -1);
  twin->SetName("Axle");
  EXPECT_EQ(lib.IndexOf("Wheel"), 1);
  EXPECT_EQ(lib.IndexOf("Axle"), 2);
  // Deleting index 0 shifts the later templates down by one.
  EXPECT_TRUE(lib.Delete(0));
  EXPECT_EQ(lib.IndexOf("Axle"), 1);
  // With "8" deleted, "7" now gets "8".
  EXPECT_EQ(lib.GetUnusedName("7"), "8");
  EXPECT_EQ(lib.Templates(5), nullptr);
  // A template the library already holds is not added again.
  EXPECT_FALSE(lib.Add(twin));
  EXPECT_EQ(lib.TemplateCount(), 2);
}

TEST(AnimationRecords, KeyFrameAndAnimationRecords) {
  const std::string bytes = AnimationFixture("keyframe.bin");
  // A key-frame record is 68 bytes.
  ASSERT_EQ(bytes.size(), 68u);
  TMemoryStream in(bytes);
  TVEAnimationKeyFrame frame;
  frame.LoadFromStream(in);
  EXPECT_EQ(frame.Duration, 0.5f);
  EXPECT_EQ(frame.Curve, acEaseInOut);
  EXPECT_TRUE(frame.InterpolateOffsets);
  EXPECT_FALSE(frame.CenterOnTranslate);
  EXPECT_EQ(frame.Transform.Translate.x, 1.0f);
  EXPECT_EQ(frame.Transform.RotateCenter.z, 15.0f);
  TMemoryStream out;
  frame.SaveToStream(out);
  // Saving the loaded frame gives back the same bytes.
  EXPECT_EQ(out.Bytes(), bytes);

  // FramesKept is the frame count the animation must show after the failed load.
  struct Bad {
    const char* File;
    const char* Message;  // nil: any stream failure
    int FramesKept;
  };
  // Even a failed header leaves no frames, which shows that loading drops the two default frames
  // before it reads any. The truncated stream keeps two frames.
  for (const Bad& c : {Bad{"animation_v2.bin", "Incompatible stream version", 0},
                       Bad{"keyframe_v2.bin", "Incompatible stream version", 1}, Bad{"animation_cut.bin", nullptr, 2}}) {
    SCOPED_TRACE(c.File);
    TMemoryStream s(AnimationFixture(c.File));
    TVEMapObjectAnimation anim;
    std::string message = "no failure";
    try {
      anim.LoadFromStream(s);
    } catch (const EVEException& e) {
      message = e.what();
    }
    if (c.Message)
      EXPECT_EQ(message, c.Message);
    else
      EXPECT_NE(message, "no failure");
    EXPECT_EQ(anim.Count(), c.FramesKept);
  }

  // Written and read back: the same frames (the name is not stored).
  TVEMapObjectAnimation anim;
  anim.SetName("kept out");
  anim.Items(1)->Transform.Rotate = {0, 90, 0};
  anim.Add()->Curve = acElasticInOut;
  TMemoryStream s;
  anim.SaveToStream(s);
  // A 5-byte header plus three 68-byte frames gives 209 bytes.
  EXPECT_EQ(s.Bytes().size(), 5u + 3 * 68);
  // The stream is rewound so the load reads from the first byte.
  s.SetPosition(0);
  TVEMapObjectAnimation back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(1)->Transform.Rotate.y, 90.0f);
  EXPECT_EQ(back.Items(2)->Curve, acElasticInOut);
  EXPECT_EQ(back.Name(), "");
}

TEST(AnimationObjects, SetTimeOffsetPosesObjectAndChildren) {
  TVELObject parent(nullptr);
  auto* child = new TVELObject(nullptr);
  child->SetParent(&parent);
  parent.Vertice.Transform.Translate = {1, 0, 0};
  TVEMapObjectAnimation anim;
  anim.Items(1)->Transform.Translate = {0, 4, 0};
  // At 0.25 the translation is a quarter of 4, and the child is posed along with its parent.
  anim.SetTimeOffset(&parent, 0.25f);
  EXPECT_TRUE(parent.RunTimeMatrixSet());
  EXPECT_TRUE(child->RunTimeMatrixSet());
  EXPECT_NEAR(PlacedOrigin(parent).y, 1.0f, 1e-5);
  EXPECT_NEAR(PlacedOrigin(*child).y, 1.0f, 1e-5);
  // A null object is ignored.
  anim.SetTimeOffset(nullptr, 0.5f);  // nothing

  // A rotation turns about the centre: with the object's own translation as
  // origin, the object's place stays where it is.
  TVELObject turned(nullptr);
  turned.Vertice.Transform.Translate = {3, 0, 0};
  TVEMapObjectAnimation spin;
  // With centring off and no frame centre, the rotation turns about the origin, here the object's
  // own translation {3, 0, 0}.
  spin.Items(1)->CenterOnTranslate = false;
  spin.Items(1)->Transform.Rotate = {0, 0, 90};
  spin.SetTimeOffset(&turned, 1.0f);
  // At time 1 the full 90-degree turn about z leaves the centre point in place.
  const TGLVectorf3 p = TMatrix4::Mul(turned.RunTimeMatrix, TGLVectorf3{3, 0, 0});
  EXPECT_NEAR(p.x, 3.0f, 1e-5);
  EXPECT_NEAR(p.y, 0.0f, 1e-5);
  // A point one unit off the centre swings to one unit along y; the test checks only the size, not
  // the sign.
  const TGLVectorf3 q = TMatrix4::Mul(turned.RunTimeMatrix, TGLVectorf3{4, 0, 0});
  EXPECT_NEAR(std::abs(q.y), 1.0f, 1e-5);
}

TEST(AnimationObjects, LevelObjectRecordDescriptionAndAssign) {
  // Registration lets FromStream create the object from its stored class.
  RegisterLevelObjectClasses();
  RegisterAnimationClasses();
  TVELObjectAnimation o(nullptr);
  o.SetName("Swing");
  o.Animation().Items(1)->Transform.Translate = {0, 0, 7};
  TMemoryStream s;
  o.SaveToStream(s, false);
  s.SetPosition(0);
  // The object is rebuilt from the record as the animation object, with its name and frames.
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(s, nullptr, nullptr);
  auto* loaded = dynamic_cast<TVELObjectAnimation*>(back.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Name(), "Swing");
  EXPECT_EQ(loaded->Animation().Items(1)->Transform.Translate.z, 7.0f);

  // Duplicate copies the animation into a separate object and keeps the frame values.
  std::unique_ptr<TVELObject> copy = o.Duplicate();
  auto* dup = dynamic_cast<TVELObjectAnimation*>(copy.get());
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->Animation().Items(1)->Transform.Translate.z, 7.0f);
  EXPECT_NE(&dup->Animation(), &o.Animation());

  test::TVERecordingPropertyEditor editor;
  // The recording editor keeps each published property and removed category as a text line.
  o.PublishProperties(nullptr, editor);
  const std::vector<std::string> lines = editor.Lines();
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("property Base/Animation 0 TVEMapObjectAnimation"));
  for (const char* category : {"Rendering", "Collision", "Transform", "Texture"})
    EXPECT_TRUE(has(std::string("remove ") + category)) << category;
  const test::TRecordedEntry* entry = editor.Find("Base/Animation");
  ASSERT_NE(entry, nullptr);
  // The published entry points at the object's own animation, so edits through it change that
  // animation.
  EXPECT_EQ(entry->Value, &o.Animation());
}

}  // namespace
}  // namespace vesk
