/*
 * Tests the smooth-animation classes by stepping them with a timer whose counter the test advances
 * by hand, so every Step sees a known DeltaTime. FrameClock wraps a TVEWinPerfTimer that reads the
 * clock's own count_, and Settle ticks equal frames before an animation steps. The tests check
 * per-axis constant moves, a decaying soft move, timed step animations that must finish exactly on
 * their end, the values of the easing curves, and the XML text that SaveToNode writes and
 * LoadFromNode reads.
 */
#include "Engine/foundation/util/VESmoothAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vesk;

namespace {

// A performance timer on a counter the test advances frame by frame.
class FrameClock {
 public:
  // The lambda captures this, so the timer reads count_ at each Tick; count_ is declared before
  // timer_ and is therefore already zero when the timer is built.
  explicit FrameClock(std::int64_t framesPerSecond) : timer_([this] { return count_; }, framesPerSecond) {
    timer_.MaxDelta = 0;
    timer_.Start();
  }
  // Advances by `frames` counts; four equal frames make DeltaTime exact.
  TVEPerfTimer& Tick(std::int64_t frames = 1) {
    count_ += frames;
    timer_.Tick();
    return timer_;
  }
  // Four Ticks of `frames` counts each: FrameClock(2).Settle(1) leaves count_ at 4 and DeltaTime
  // at 1 / 2 = 0.5.
  TVEPerfTimer& Settle(std::int64_t frames) {
    for (int i = 0; i < 4; ++i) Tick(frames);
    return timer_;
  }
  TVEPerfTimer& Timer() { return timer_; }

 private:
  std::int64_t count_ = 0;
  TVEWinPerfTimer timer_;
};

// Raw format with no declaration makes the output one line that can be compared as an exact
// string.
std::string Saved(const TVESmoothAnimation& a) {
  pugi::xml_document doc;
  a.SaveToNode(doc.append_child("anim"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// StepDelta 2 times DeltaTime 0.5 caps each axis at 1 per Step, so y (distance 1) and z (0.25)
// land on the first Step while x takes 1, 2 and then is clamped to 2.5, and a further Step leaves
// it there.
TEST(SmoothAnimation, ConstMoveLandsExactlyOnTheEnd) {
  FrameClock clock(2);  // DeltaTime 0.5
  TVEConstMoveAnimation a;
  a.StepDelta = 2;
  a.SetCurrentPosition({0, 0, 0, 0});
  a.SetEndPosition({2.5f, -1, 0.25f, 0});
  TVEPerfTimer& t = clock.Settle(1);
  a.Step(t);
  EXPECT_EQ(a.CurrentPosition().x, 1);
  EXPECT_EQ(a.CurrentPosition().y, -1);
  EXPECT_EQ(a.CurrentPosition().z, 0.25f);
  a.Step(t);
  a.Step(t);
  EXPECT_EQ(a.CurrentPosition().x, 2.5f);
  a.Step(t);
  EXPECT_EQ(a.CurrentPosition().x, 2.5f);
}

TEST(SmoothAnimation, SoftMoveDecaysAndNeverReverses) {
  FrameClock clock(1);  // DeltaTime 1
  TVESoftMoveAnimation a;
  a.SetMoveVector({1, -1, 0, 0});
  // At DeltaTime 1 the whole vector {1, -1} is added to the position and every axis of the motion
  // drops to zero.
  a.Step(clock.Settle(1));
  EXPECT_EQ(a.CurrentPosition().x, 1);
  EXPECT_EQ(a.CurrentPosition().y, -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.MoveVector()[i], 0) << i;

  FrameClock slow(10);  // DeltaTime 0.1: the motion shrinks by 13 % per step
  TVESoftMoveAnimation b;
  b.SetMoveVector({1, -2, 0, 0});
  // The position advances by vector times DeltaTime, 1 x 0.1 = 0.1, and then the vector is scaled
  // to 0.87 of itself, so -2 becomes -1.74.
  b.Step(slow.Settle(1));
  EXPECT_FLOAT_EQ(b.CurrentPosition().x, 0.1f);
  EXPECT_FLOAT_EQ(b.MoveVector().x, 0.87f);
  EXPECT_FLOAT_EQ(b.MoveVector().y, -1.74f);
}

TEST(SmoothAnimation, LinearStepLandsExactlyOnTheEndAt60Fps) {
  FrameClock clock(60);
  // Settling before the animation exists means each later Tick already gives DeltaTime 1 / 60.
  clock.Settle(1);
  TVELinearStepAnimation a;
  a.SetStartPosition({0, 0, 0, 0});
  a.SetEndPosition({10, 0, 0, 0});
  float last = -1;
  bool reached = false;
  for (int frame = 0; frame < 70; ++frame) {
    TVEPerfTimer& t = clock.Tick();
    a.Step(t);
    const float x = a.CurrentPosition().x;
    // The default TotalTime is 1.0 (see XmlForms); before that much timer time has passed, x must
    // stay below 10 and rise every frame, and from then on it must be exactly 10.
    const bool ended = t.TotalTime() - a.StartTime() >= 1.0;
    if (ended) {
      EXPECT_EQ(x, 10) << frame;
      reached = true;
    } else {
      EXPECT_LT(x, 10) << frame;
      EXPECT_GT(x, last) << frame;
    }
    last = x;
  }
  EXPECT_TRUE(reached);
}

// Every kind except CurveStepAnim backdates StartTime by one DeltaTime (0.1) on its first Step, so
// the first frame already shows motion; the curve kind starts now and stays on the start position.
TEST(SmoothAnimation, FirstStepShowsOneFrameExceptTheCurve) {
  std::vector<std::unique_ptr<TVEStepAnimation>> anims;
  anims.push_back(std::make_unique<TVELinearStepAnimation>());
  anims.push_back(std::make_unique<TVEBounceStepAnimation>());
  anims.push_back(std::make_unique<TVEElasticStepAnimation>());
  anims.push_back(std::make_unique<TVESinusStepAnimation>());
  anims.push_back(std::make_unique<TVEExponentStepAnimation>());
  anims.push_back(std::make_unique<TVEEaseInOutStepAnimation>());
  anims.push_back(std::make_unique<TVECurveStepAnimation>());
  for (auto& a : anims) {
    FrameClock clock(10);
    TVEPerfTimer& t = clock.Settle(1);
    a->SetStartPosition({1, 1, 1, 1});
    a->SetEndPosition({5, 1, 1, 1});
    a->Step(t);
    if (a->GetTypeName() == "CurveStepAnim") {
      EXPECT_EQ(a->CurrentPosition().x, 1) << a->GetTypeName();
      EXPECT_EQ(a->StartTime(), t.TotalTime());
    } else {
      EXPECT_NE(a->CurrentPosition().x, 1) << a->GetTypeName();
      EXPECT_DOUBLE_EQ(a->StartTime(), t.TotalTime() - 0.1);
    }
    // Past the duration every kind rests on the end with a defined motion.
    for (int i = 0; i < 12; ++i) a->Step(clock.Tick());
    EXPECT_EQ(a->CurrentPosition().x, 5) << a->GetTypeName();
    // The motion must stay a number once the animation rests, not NaN.
    EXPECT_FALSE(std::isnan(a->MoveVector().x)) << a->GetTypeName();
  }
}

// Reaches into the easing curves through a subclass.
template <class Base>
struct Curve : Base {
  // this-> is needed because Ease is a member of a dependent base class.
  double At(double t) const { return this->Ease(t); }
};

TEST(SmoothAnimation, EasingCurves) {
  const Curve<TVEBounceStepAnimation> bounce;
  // Each of the four pieces carries the factor 7.5626.
  struct Piece {
    double t, offset, value;
  };
  // Each t falls in a different piece; for t = 0.2 the first piece gives 7.5626 x 0.04 + 0 =
  // 0.302504, the value checked below.
  const Piece pieces[] = {{0.2, 0, 0},
                          {0.6, 1.5 / 2.75, 0.75},
                          {0.85, 2.25 / 2.75, 0.9375},
                          {0.95, 2.625 / 2.75, 0.984375}};
  for (const Piece& p : pieces)
    EXPECT_NEAR(bounce.At(p.t), 7.5626 * (p.t - p.offset) * (p.t - p.offset) + p.value, 1e-12) << p.t;
  EXPECT_NEAR(bounce.At(0.2), 0.302504, 1e-12);
  EXPECT_GT(bounce.At(1), 1.0);  // the odd factor leaves a tiny overshoot at the end

  Curve<TVESinusStepAnimation> sinus;
  // Without UseCosinus the curve reaches 0.5 at t = 1/3; with it, at t = 2/3.
  EXPECT_NEAR(sinus.At(1.0 / 3), 0.5, 1e-12);
  sinus.UseCosinus = true;
  EXPECT_NEAR(sinus.At(2.0 / 3), 0.5, 1e-12);
  EXPECT_NEAR(Curve<TVEExponentStepAnimation>().At(0.5), 0.875, 1e-12);
  // At t = 0.25 the ease-in-out curve gives (1 - 0.7071...) / 2, about 0.146447.
  EXPECT_NEAR(Curve<TVEEaseInOutStepAnimation>().At(0.25), (1 - std::sqrt(0.5)) / 2, 1e-12);
  const Curve<TVECurveStepAnimation> curve;
  EXPECT_NEAR(curve.At(0), 0, 1e-12);
  // The curve kind is only checked to within 1e-6 at t = 1, against 1e-12 at t = 0.
  EXPECT_NEAR(curve.At(1), 1, 1e-6);
  const Curve<TVEElasticStepAnimation> elastic;
  EXPECT_NEAR(elastic.At(0), 0, 1e-12);
  EXPECT_NEAR(elastic.At(1), 1, 1e-12);
}

TEST(SmoothAnimation, XmlForms) {
  EXPECT_EQ(Saved(TVELinearStepAnimation()),
            "<anim Type=\"LinearStepAnim\"><TotalTime>1.00000000</TotalTime></anim>");
  // The sinus kind saves a default TotalTime of 0.3 where the linear kind saves 1.0.
  EXPECT_EQ(Saved(TVESinusStepAnimation()), "<anim Type=\"SinusStepAnim\"><TotalTime>0.30000000</TotalTime></anim>");
  TVESoftMoveAnimation soft;
  soft.SetEndPosition({1, 0, 0, 0});
  // The soft move writes StepDelta as an attribute, where 1.3f prints as 1.29999995 at eight
  // decimals, and the end position as a Stop element.
  EXPECT_EQ(Saved(soft),
            "<anim Type=\"SoftMoveAnim\" StepDelta=\"1.29999995\"><Stop x=\"1.00000000\" y=\"0.00000000\" "
            "z=\"0.00000000\" w=\"0.00000000\"/></anim>");

  pugi::xml_document doc;
  doc.load_string("<a Type=\"SoftMoveAnim\"><Start x=\"1\" y=\"2\" z=\"3\" w=\"4\"/></a>");
  TVESoftMoveAnimation loaded;
  loaded.LoadFromNode(doc.child("a"));
  EXPECT_EQ(loaded.StepDelta, 1.0f);  // missing: 1.0, not the class default
  EXPECT_EQ(loaded.StartPosition().w, 4);
  TVEExponentStepAnimation exp;
  // The same node, which has no TotalTime element, loads into an exponent animation and gives
  // TotalTime 1.0.
  exp.LoadFromNode(doc.child("a"));
  EXPECT_EQ(exp.TotalTime, 1.0);
  doc.load_string("<a><TotalTime>2.5</TotalTime><Move x=\"1\"/></a>");
  exp.LoadFromNode(doc.child("a"));
  EXPECT_EQ(exp.TotalTime, 2.5);
  // A Move element that names only x leaves y at 0.
  EXPECT_EQ(exp.MoveVector().x, 1);
  EXPECT_EQ(exp.MoveVector().y, 0);

  TVEConstMoveAnimation copy;
  // Assign copies across kinds, from a soft move into a constant move, carrying the start position
  // and StepDelta.
  copy.Assign(loaded);
  EXPECT_EQ(copy.StartPosition().z, 3);
  EXPECT_EQ(copy.StepDelta, 1.0f);
}

}  // namespace
