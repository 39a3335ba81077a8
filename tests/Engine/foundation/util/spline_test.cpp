/*
 * Tests for a cubic spline through a list of 3-D points, and for that point list itself. They
 * cover evaluation at a parameter from 0 to 1, refitting after edits or loads, change
 * notifications, and the list's binary stream form with its version check.
 */
#include "Engine/foundation/util/VECubicSpline.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/foundation/util/VEException.h"

using namespace vesk;

namespace {

void ExpectPoint(const TGLVectorf3& p, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-5f) << what;
  EXPECT_NEAR(p.y, y, 1e-5f) << what;
  EXPECT_NEAR(p.z, z, 1e-5f) << what;
}

TEST(CubicSpline, ThreePointsAndClampedParameter) {
  TVECubicSpline s;
  s.Points().Add({0, 0, 0});
  s.Points().Add({1, 1, 0});
  // With fewer than three points, every parameter gives the origin.
  for (float t : {0.0f, 0.5f, 1.0f}) ExpectPoint(s.SplinePointAt(t), 0, 0, 0, "two points");
  s.Points().Add({2, 0, 0});
  ExpectPoint(s.SplinePointAt(0.5f), 1, 1, 0, "middle");
  ExpectPoint(s.SplinePointAt(0), 0, 0, 0, "start");
  ExpectPoint(s.SplinePointAt(1), 2, 0, 0, "end");
  // Parameters outside 0 to 1 are clamped to the ends.
  ExpectPoint(s.SplinePointAt(-0.5f), 0, 0, 0, "before");
  ExpectPoint(s.SplinePointAt(7), 2, 0, 0, "after");
  // 0.25 is halfway through the first of two segments: x stays on its straight line at 0.5, while
  // y rises above the line's 0.5 to 0.6875.
  ExpectPoint(s.SplinePointAt(0.25f), 0.5f, 0.6875f, 0, "between");
}

TEST(CubicSpline, PassesThroughEveryKnotAndRefitsAfterChanges) {
  TVECubicSpline s;
  int changed = 0;
  s.OnChanged = [&](TVECubicSpline& sender) {
    EXPECT_EQ(&sender, &s);
    ++changed;
  };
  const TGLVectorf3 knots[] = {{0, 0, 0}, {1, 2, -1}, {3, 1, 0}, {4, 4, 2}, {6, 0, 1}};
  for (const auto& k : knots) s.Points().Add(k);
  // Each Add fires OnChanged once.
  EXPECT_EQ(changed, 5);
  for (int i = 0; i < 5; ++i)
    ExpectPoint(s.SplinePointAt(i / 4.0f), knots[i].x, knots[i].y, knots[i].z, "knot " + std::to_string(i));
  EXPECT_TRUE(s.Calculated());

  s.Points().Add({7, 7, 7});
  // Any edit clears Calculated, so the next evaluation refits before answering.
  EXPECT_FALSE(s.Calculated());
  ExpectPoint(s.SplinePointAt(1), 7, 7, 7, "added point");
  s.Points().SetPoint(0, {-1, -1, -1});
  ExpectPoint(s.SplinePointAt(0), -1, -1, -1, "moved point");
  s.Points().Delete(5);
  ExpectPoint(s.SplinePointAt(1), 6, 0, 1, "deleted point");
  EXPECT_EQ(changed, 8);
  // Unlike Add, SetPoint and Delete, Extract fires no OnChanged, and it hands back the point it
  // took out.
  auto taken = s.Points().Extract(0);
  EXPECT_EQ(changed, 8);
  EXPECT_EQ(taken->x, -1);
}

TEST(VectorList, StreamFormAndVersionCheck) {
  TVEVectorList l;
  l.Add({1, 2, 3});
  l.Add({-1, 0.5f, 0});
  l.Add({0, 0, 1e6f});
  TMemoryStream out;
  l.SaveToStream(out);
  // The 41 bytes are the 5 header bytes checked next plus three points of three 4-byte floats.
  ASSERT_EQ(out.Bytes().size(), 41u);
  EXPECT_EQ(out.Bytes().substr(0, 5), std::string("\x01\x03\x00\x00\x00", 5));
  EXPECT_EQ(out.Bytes().substr(5, 4), std::string("\x00\x00\x80\x3F", 4));  // 1.0f

  TVEVectorList back;
  back.Add({9, 9, 9});
  int changes = 0;
  back.OnChange = [&](TVEVectorList&) { ++changes; };
  TMemoryStream in(out.Bytes());
  back.LoadFromStream(in);
  EXPECT_EQ(changes, 1);  // once for the whole load
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[1].y, 0.5f);
  EXPECT_EQ(back[2].z, 1e6f);

  std::string bad = out.Bytes();
  // Byte 0 is the version: another value is refused, and the list keeps its three points.
  bad[0] = 2;
  TMemoryStream wrong(bad);
  try {
    back.LoadFromStream(wrong);
    FAIL() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Incompatible stream version");
  }
  EXPECT_EQ(back.Count(), 3);

  TMemoryStream shortStream(out.Bytes().substr(0, 20));
  EXPECT_THROW(back.LoadFromStream(shortStream), EVEException);
  // 20 bytes hold the header, one whole point and 3 spare bytes. The failed load leaves the one
  // point it read and still fires one change.
  EXPECT_EQ(back.Count(), 1);
  EXPECT_EQ(changes, 2);
  // Index checks throw ERangeError both past the end and below zero.
  EXPECT_THROW(back.GetPoint(1), ERangeError);
  EXPECT_THROW(back.GetPoint(-1), ERangeError);
  EXPECT_THROW(back.SetPoint(1, {}), ERangeError);
}

TEST(CubicSpline, LoadedPointsAreNeverEvaluatedWithOldCoefficients) {
  TVECubicSpline s;
  for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) s.Points().Add({x, x * x, 0});
  ExpectPoint(s.SplinePointAt(1), 3, 9, 0, "before");

  TVEVectorList other;
  for (float x : {0.0f, 5.0f, 10.0f}) other.Add({x, 1, 2});
  TMemoryStream stream;
  other.SaveToStream(stream);
  stream.SetPosition(0);
  s.Points().LoadFromStream(stream);
  // A load through Points() marks the spline for refitting, so t = 1 gives the new last point, not
  // one from the old fit.
  ExpectPoint(s.SplinePointAt(1), 10, 1, 2, "after load");

  TVEVectorList two;
  two.Add({1, 1, 1});
  two.Add({2, 2, 2});
  TMemoryStream small;
  two.SaveToStream(small);
  small.SetPosition(0);
  s.Points().LoadFromStream(small);
  // Even an explicit refit leaves a two-point spline uncalculated, and it still evaluates to the
  // origin.
  s.CalculateSplineData();
  EXPECT_FALSE(s.Calculated());
  ExpectPoint(s.SplinePointAt(0.5f), 0, 0, 0, "two points after load");
}

}  // namespace
