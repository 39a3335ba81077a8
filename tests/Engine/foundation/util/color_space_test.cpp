/*
 * Tests TVEColor's static conversions from RGB to HLS, HSV, CMY and CMYK and back, and from XYZ to
 * RGB, with hue in degrees and NaN as the hue of greys. Edge cases come first: undefined and
 * out-of-range hues, black and white, unclamped CMYK results and the linear part of the XYZ curve.
 * A 9 x 9 x 9 grid then checks that each space returns every colour to within kTol.
 */
#include "Engine/foundation/util/VEColorSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vesk;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTol = 1e-5f;

struct RGB {
  float r, g, b;
};

void ExpectRGB(float r, float g, float b, RGB want, const std::string& what, float tol = kTol) {
  EXPECT_NEAR(r, want.r, tol) << what;
  EXPECT_NEAR(g, want.g, tol) << what;
  EXPECT_NEAR(b, want.b, tol) << what;
}

TEST(ColorSpace, HlsKeepsUndefinedHueAndBlackForHueWithoutSaturation) {
  float h, l, s;
  TVEColor::RGBToHLS(0.5f, 0.5f, 0.5f, h, l, s);
  EXPECT_TRUE(std::isnan(h));
  EXPECT_EQ(l, 0.5f);
  EXPECT_EQ(s, 0);
  float r, g, b;
  TVEColor::HLStoRGB(kNaN, 0.5f, 0, r, g, b);
  ExpectRGB(r, g, b, {0.5f, 0.5f, 0.5f}, "undefined hue");
  // A defined hue with zero saturation gives black rather than the grey that a NaN hue gives.
  TVEColor::HLStoRGB(30, 0.5f, 0, r, g, b);
  ExpectRGB(r, g, b, {0, 0, 0}, "hue without saturation");

  TVEColor::RGBToHLS(1, 0, 0, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0.5f);
  EXPECT_EQ(s, 1);
  TVEColor::RGBToHLS(0, 0, 1, h, l, s);
  EXPECT_EQ(h, 240);
  // This colour's hue first comes out as -30 and is wrapped to 330.
  TVEColor::RGBToHLS(1, 0, 0.5f, h, l, s);  // negative hue wraps
  EXPECT_EQ(h, 330);
}

TEST(ColorSpace, HsvCases) {
  float h, s, v;
  TVEColor::RGBToHSV(1, 0, 0, h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(v, 1);
  TVEColor::RGBToHSV(0, 0, 0, h, s, v);
  EXPECT_TRUE(std::isnan(h));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(v, 0);

  float r, g, b;
  // 360 is accepted and gives the same red as 0.
  TVEColor::HSVtoRGB(360, 1, 1, r, g, b);
  ExpectRGB(r, g, b, {1, 0, 0}, "360 is 0");
  TVEColor::HSVtoRGB(kNaN, 0, 0.25f, r, g, b);
  ExpectRGB(r, g, b, {0.25f, 0.25f, 0.25f}, "grey");
  TVEColor::HSVtoRGB(120, 0, 0.25f, r, g, b);
  ExpectRGB(r, g, b, {0, 0, 0}, "hue without saturation");
}

TEST(ColorSpace, HueOutsideTheCircleLeavesOutputsAlone) {
  const float hues[] = {400, -10, kNaN, std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
  // HSVtoRGB returns without writing for any hue outside 0 to 360, including NaN and infinities,
  // so the preset 0.1, 0.2, 0.3 must survive exactly.
  for (float hue : hues) {
    float r = 0.1f, g = 0.2f, b = 0.3f;
    TVEColor::HSVtoRGB(hue, 1, 1, r, g, b);
    ExpectRGB(r, g, b, {0.1f, 0.2f, 0.3f}, "hue " + std::to_string(hue), 0);
  }
  // The HLS form wraps once and stays defined for any input.
  for (float hue : hues) {
    float r, g, b;
    TVEColor::HLStoRGB(hue, 0.5f, 1, r, g, b);
    EXPECT_FALSE(std::isnan(r) || std::isnan(g) || std::isnan(b)) << hue;
  }
}

TEST(ColorSpace, CmyAndCmyk) {
  float c, m, y, k;
  TVEColor::RGBToCMYK(1, 1, 1, c, m, y, k);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(k, 0);
  TVEColor::RGBToCMYK(0, 0, 0, c, m, y, k);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(k, 1);
  float r, g, b;
  // Each channel is 1 - (colour + k): r = 1 - (0.5 + 0.75) = -0.25, g = 1 - (0.25 + 0.75) = 0, b =
  // 1 - 0.75 = 0.25.
  TVEColor::CMYKtoRGB(0.5f, 0.25f, 0, 0.75f, r, g, b);  // not clamped
  ExpectRGB(r, g, b, {-0.25f, 0, 0.25f}, "cmyk");
  TVEColor::CMYtoRGB(0.25f, 0.5f, 1, r, g, b);
  ExpectRGB(r, g, b, {0.75f, 0.5f, 0}, "cmy");
}

TEST(ColorSpace, XyzWhiteAndBlack) {
  float r, g, b;
  TVEColor::XYZToRGB(0.9505f, 1.0f, 1.089f, r, g, b);
  // White is checked only to within 2e-3.
  ExpectRGB(r, g, b, {1, 1, 1}, "D65 white", 2e-3f);
  TVEColor::XYZToRGB(0, 0, 0, r, g, b);
  ExpectRGB(r, g, b, {0, 0, 0}, "black", 0);
  // Linear part below the knee: 12.92 * 3.2406 * 0.0001.
  TVEColor::XYZToRGB(0.0001f, 0, 0, r, g, b);
  EXPECT_NEAR(r, 12.92f * 3.2406f * 0.0001f, 1e-7f);
}

// Every colour of a grid goes out to the other space and back.
TEST(ColorSpace, RoundTripsOverAGrid) {
  const int n = 9;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        // Each channel steps by 1/8, from 0 to 1 inclusive.
        const RGB in{i / float(n - 1), j / float(n - 1), k / float(n - 1)};
        const std::string what = std::to_string(in.r) + "," + std::to_string(in.g) + "," + std::to_string(in.b);
        float a, b, c, d, r, g, bl;
        TVEColor::RGBToHLS(in.r, in.g, in.b, a, b, c);
        // Presetting the outputs to -1 makes a conversion that leaves any of them unwritten fail
        // the check.
        r = g = bl = -1;
        TVEColor::HLStoRGB(a, b, c, r, g, bl);
        ExpectRGB(r, g, bl, in, "HLS " + what);
        TVEColor::RGBToHSV(in.r, in.g, in.b, a, b, c);
        r = g = bl = -1;
        TVEColor::HSVtoRGB(a, b, c, r, g, bl);
        ExpectRGB(r, g, bl, in, "HSV " + what);
        TVEColor::RGBtoCMY(in.r, in.g, in.b, a, b, c);
        TVEColor::CMYtoRGB(a, b, c, r, g, bl);
        ExpectRGB(r, g, bl, in, "CMY " + what);
        TVEColor::RGBToCMYK(in.r, in.g, in.b, a, b, c, d);
        TVEColor::CMYKtoRGB(a, b, c, d, r, g, bl);
        ExpectRGB(r, g, bl, in, "CMYK " + what);
      }
}

}  // namespace
