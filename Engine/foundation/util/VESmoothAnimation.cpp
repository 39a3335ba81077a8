/*
 * Implements the per-frame steps and the XML persistence of the smooth animations. The free
 * motions move current_ using only the frame's DeltaTime. The step animations recompute current_
 * each frame from start_, end_ and the eased fraction of TotalTime that has passed since the last
 * SetStartPosition, and keep the eased offset in move_. Subclasses extend LoadFromNode and
 * SaveToNode by running the base version first and then handling their own field.
 */
#include "Engine/foundation/util/VESmoothAnimation.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

// Hands this pointer to VEForgetHostObject as the animation is destroyed.
TVESmoothAnimation::~TVESmoothAnimation() { VEForgetHostObject(this); }

namespace {

constexpr double kPi = std::numbers::pi;

bool IsZero(const TGLVectorf4& v) { return v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0; }

void WriteChild(TVEXMLElement element, const char* name, const TGLVectorf4& v) {
  // Only non-zero vectors get a child element, so a zero vector is saved as an absent child.
  if (!IsZero(v)) XMLWriteVec4(v, element.append_child(name));
}

}  // namespace

// --- TVESmoothAnimation ----------------------------------------------------------------------

void TVESmoothAnimation::LoadFromNode(const TVEXMLElement& element) {
  start_ = XMLReadVec4(element.child("Start"));
  end_ = XMLReadVec4(element.child("Stop"));
  current_ = XMLReadVec4(element.child("Current"));
  move_ = XMLReadVec4(element.child("Move"));
}

void TVESmoothAnimation::SaveToNode(TVEXMLElement element) const {
  XMLSetAttr(element, "Type", GetTypeName());
  WriteChild(element, "Start", start_);
  WriteChild(element, "Stop", end_);
  WriteChild(element, "Current", current_);
  WriteChild(element, "Move", move_);
}

void TVESmoothAnimation::Assign(const TVESmoothAnimation& source) {
  start_ = source.start_;
  end_ = source.end_;
  current_ = source.current_;
  move_ = source.move_;
}

// --- free motion -----------------------------------------------------------------------------

void TVEConstMoveAnimation::Step(const TVEPerfTimer& timer) {
  // s is the largest step any component may take this frame. Clamping the remaining distance to
  // [-s, s] lands exactly on end_ without overshooting. Example: DeltaTime 0.016 and StepDelta 1
  // with current 0.5 and end 0.51 move 0.01 and stop there; with end 2 the same frame moves 0.016.
  const double s = timer.DeltaTime() * StepDelta;
  for (int i = 0; i < 4; ++i) {
    const double d = std::clamp(double(end_[i]) - current_[i], -s, s);
    current_[i] = static_cast<float>(current_[i] + d);
  }
}

void TVESoftMoveAnimation::Step(const TVEPerfTimer& timer) {
  const double dt = timer.DeltaTime();
  // Example: StepDelta 1.3 and dt 0.1 give a decay of 0.87, so a move of 10 becomes 8.7. current_
  // advances with the speed from before the decay.
  const double decay = 1 - StepDelta * dt;
  for (int i = 0; i < 4; ++i) {
    current_[i] = static_cast<float>(current_[i] + move_[i] * dt);
    const float m = static_cast<float>(move_[i] * decay);
    // Decays towards rest and stops there instead of reversing.
    move_[i] = (m > 0) == (move_[i] > 0) && m != 0 ? m : 0.0f;
  }
}

void TVESoftMoveAnimation::LoadFromNode(const TVEXMLElement& element) {
  TVESmoothAnimation::LoadFromNode(element);
  // A missing or unreadable StepDelta attribute falls back to 1.0, not to the 1.3 a new object
  // starts with.
  StepDelta = NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(element, "StepDelta"), 1.0));
}

void TVESoftMoveAnimation::SaveToNode(TVEXMLElement element) const {
  TVESmoothAnimation::SaveToNode(element);
  XMLSetAttr(element, "StepDelta", TVEConverter::FloatToText(StepDelta, 8));
}

// --- step animations -------------------------------------------------------------------------

void TVEStepAnimation::SetStartPosition(const TGLVectorf4& v) {
  start_ = v;
  // current_ jumps to the start as well, so the animation shows the start until the next Step.
  current_ = v;
  restart_ = true;
}

void TVEStepAnimation::LoadFromNode(const TVEXMLElement& element) {
  TVESmoothAnimation::LoadFromNode(element);
  // TotalTime is read from a child element's text with a default of 1.0, whereas StepDelta is read
  // from an attribute.
  TotalTime = TVEConverter::TextToFloat(XMLChildText(element, "TotalTime"), 1.0);
}

void TVEStepAnimation::SaveToNode(TVEXMLElement element) const {
  TVESmoothAnimation::SaveToNode(element);
  element.append_child("TotalTime").text().set(TVEConverter::FloatToText(TotalTime, 8).c_str());
}

void TVEStepAnimation::Step(const TVEPerfTimer& timer) {
  const double now = timer.TotalTime();
  if (restart_) {
    restart_ = false;
    // Backdating the origin by one DeltaTime makes the first Step already show one frame of
    // progress. Curves whose StartsOneFrameIn is false start at an elapsed time of 0.
    startTime_ = StartsOneFrameIn() ? now - timer.DeltaTime() : now;
  }
  const double elapsed = now - startTime_;
  // elapsed / TotalTime can go past 1 on the last frame, and Ease is evaluated there as well.
  // Example: with the linear curve, TotalTime 1 and elapsed 0.25, f is 0.25 and move_ is a quarter
  // of end_ - start_.
  const double f = Ease(elapsed / TotalTime);
  for (int i = 0; i < 4; ++i) move_[i] = static_cast<float>((double(end_[i]) - start_[i]) * f);
  // Once the duration has passed, current_ is set to end_ exactly, so neither an overshooting
  // curve nor rounding leaves it off target. move_ still holds the eased offset for that time.
  if (elapsed >= TotalTime) {
    current_ = end_;
  } else {
    for (int i = 0; i < 4; ++i) current_[i] = start_[i] + move_[i];
  }
}

// The factor is 7.5626, not the textbook 7.5625: the curve keeps its small jump.
double TVEBounceStepAnimation::Ease(double t) const {
  constexpr long double k = 7.5626L;
  const long double x = t;
  // Four upward parabolas split at about 0.364, 0.727 and 0.909. Each later dip bottoms out higher
  // (0.75, 0.9375, 0.984375). At t = 1 the factor gives about 1.000001 rather than 1.
  if (x < 1 / 2.75L) return double(k * x * x);
  if (x < 2 / 2.75L) return double(k * (x - 1.5L / 2.75L) * (x - 1.5L / 2.75L) + 0.75L);
  if (x < 2.5L / 2.75L) return double(k * (x - 2.25L / 2.75L) * (x - 2.25L / 2.75L) + 0.9375L);
  return double(k * (x - 2.625L / 2.75L) * (x - 2.625L / 2.75L) + 0.984375L);
}

double TVEElasticStepAnimation::Ease(double t) const {
  // Past the end (the last step overshoots the duration) the decay term stays
  // 0 instead of taking a fractional power of a negative number.
  const double rest = std::max(0.0, 1 - t);
  // At t = 0 the value is 0. At t = 1 it is exactly 1, because rest is 0 and the last factor is 1.
  return (t + std::sin(t * kPi * (2.5 * t * t * t + 0.2)) * std::pow(rest, 2.22)) * ((1 - t) * 1.2 + 1);
}

double TVESinusStepAnimation::Ease(double t) const {
  // With UseCosinus the quarter wave starts slowly; without it the wave ends slowly. Both run from
  // 0 to 1 as t goes from 0 to 1.
  return UseCosinus ? 1 - std::cos(t * kPi / 2) : std::sin(t * kPi / 2);
}

// Cubic ease-out: it gives 0.875 at t = 0.5.
double TVEExponentStepAnimation::Ease(double t) const { return (t - 1) * (t - 1) * (t - 1) + 1; }

double TVECurveStepAnimation::Ease(double t) const {
  const double u = 1.8415 * t;
  const double c = std::cos(1.5 * u - kPi / 2);
  // At t = 0 the bracket is -1 - 0 + 1 = 0. With these constants, t = 1 evaluates to about 1.
  return (std::sin(2 * u - kPi / 2) - c * c + 1) * 0.5 * 1.1628891;
}

// Half a cosine wave: 0 at t = 0, 0.5 at t = 0.5 and 1 at t = 1, with zero slope at both ends.
double TVEEaseInOutStepAnimation::Ease(double t) const { return (1 - std::cos(t * kPi)) * 0.5; }

}  // namespace vesk
