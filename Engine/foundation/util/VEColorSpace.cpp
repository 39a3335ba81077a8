/*
 * Converts single colours between RGB and the HLS, HSV, CMY, CMYK and CIE XYZ models, with one
 * static method per direction. The hexcone models share HueOf, which places the hue by whichever
 * component is largest. HLStoRGB rebuilds each channel from HLSValue at hue offsets of +120, 0 and
 * -120 degrees. XYZToRGB applies a linear matrix and then the sRGB transfer curve to each channel.
 */
#include "Engine/foundation/util/VEColorSpace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// NaN marks an undefined hue; callers must test it with isnan, since NaN compares unequal to
// everything.
constexpr float kUndefined = std::numeric_limits<float>::quiet_NaN();

// Hue of a chromatic colour from its components, 0..360.
double HueOf(double r, double g, double b, double max, double delta) {
  // Example: r=1, g=0.5, b=0 gives max=1 and delta=1, and with red largest h=(0.5-0)*60=30.
  double h;
  if (r == max)
    h = (g - b) * 60 / delta;
  else if (g == max)
    h = (b - r) * 60 / delta + 120;
  else
    h = (r - g) * 60 / delta + 240;
  return h < 0 ? h + 360 : h;
}

double HLSValue(double m1, double m2, double h) {
  // Shifts by one turn at most; the ±120 offsets applied to a hue in 0..360 stay within -120..480,
  // which one shift brings back.
  if (h > 360)
    h -= 360;
  else if (h < 0)
    h += 360;
  if (h < 60) return m1 + (m2 - m1) * h / 60;
  if (h < 180) return m2;
  if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
  return m1;
}

float SRGBGamma(double c) {
  // Linear segment at or below 0.0031308, power curve with exponent 1/2.4 above it.
  return static_cast<float>(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

}  // namespace

void TVEColor::RGBToHLS(float R, float G, float B, float& H, float& L, float& S) {
  const double max = std::max({R, G, B}), min = std::min({R, G, B});
  L = static_cast<float>((max + min) / 2);
  if (max == min) {
    S = 0;
    H = kUndefined;
    return;
  }
  const double delta = max - min;
  // The denominator depends on which half of the lightness range L falls in; pure red (1,0,0)
  // gives L=0.5, delta=1, S=1 and H=0.
  S = static_cast<float>(L <= 0.5f ? delta / (max + min) : delta / (2 - max - min));
  H = static_cast<float>(HueOf(R, G, B, max, delta));
}

void TVEColor::HLStoRGB(float H, float L, float S, float& R, float& G, float& B) {
  const double m2 = L <= 0.5f ? L * (1.0 + S) : L + S - double(L) * S;
  const double m1 = 2.0 * L - m2;
  if (S != 0) {
    R = static_cast<float>(HLSValue(m1, m2, H + 120.0));
    G = static_cast<float>(HLSValue(m1, m2, H));
    B = static_cast<float>(HLSValue(m1, m2, H - 120.0));
  } else {
    // Only a NaN hue gives the grey L here; a number hue with zero saturation yields 0.
    R = G = B = std::isnan(H) ? L : 0.0f;
  }
}

void TVEColor::RGBToHSV(float R, float G, float B, float& H, float& S, float& V) {
  const double max = std::max({R, G, B}), min = std::min({R, G, B});
  const double delta = max - min;
  V = static_cast<float>(max);
  S = max != 0 ? static_cast<float>(delta / max) : 0.0f;
  if (S == 0) {
    H = kUndefined;
    return;
  }
  H = static_cast<float>(HueOf(R, G, B, max, delta));
}

void TVEColor::HSVtoRGB(float H, float S, float V, float& R, float& G, float& B) {
  if (S == 0) {
    R = G = B = std::isnan(H) ? V : 0.0f;
    return;
  }
  // 360 is folded to 0, so a full circle lands in sector 0.
  double h = (H == 360 ? 0.0 : H) / 60;
  // Checked before truncating: a hue outside the circle or NaN has no sector
  // (and converting it to an integer would be undefined).
  if (!(h >= 0 && h < 6)) return;
  const int i = static_cast<int>(h);
  const double f = h - i;
  const float p = static_cast<float>(V * (1 - S));
  const float q = static_cast<float>(V * (1 - S * f));
  const float t = static_cast<float>(V * (1 - S * (1 - f)));
  // Example: H=30, S=1, V=1 gives h=0.5, i=0, f=0.5, p=0 and t=0.5, so R=1, G=0.5, B=0.
  switch (i) {
    case 0: R = V, G = t, B = p; break;
    case 1: R = q, G = V, B = p; break;
    case 2: R = p, G = V, B = t; break;
    case 3: R = p, G = q, B = V; break;
    case 4: R = t, G = p, B = V; break;
    // Sector 5, hues from 300 up to 360 degrees.
    default: R = V, G = p, B = q; break;
  }
}

void TVEColor::CMYtoRGB(float C, float M, float Y, float& R, float& G, float& B) {
  R = 1 - C;
  G = 1 - M;
  B = 1 - Y;
}

void TVEColor::RGBtoCMY(float R, float G, float B, float& C, float& M, float& Y) {
  C = 1 - R;
  M = 1 - G;
  Y = 1 - B;
}

void TVEColor::CMYKtoRGB(float C, float M, float Y, float K, float& R, float& G, float& B) {
  R = 1 - (C + K);
  G = 1 - (M + K);
  B = 1 - (Y + K);
}

void TVEColor::RGBToCMYK(float R, float G, float B, float& C, float& M, float& Y, float& K) {
  RGBtoCMY(R, G, B, C, M, Y);
  // K takes the grey share common to all three inks: RGB (0.2, 0.4, 0.6) gives CMY (0.8, 0.6,
  // 0.4), K=0.4, and then C=0.4, M=0.2, Y=0.
  K = std::min({C, M, Y});
  C -= K;
  M -= K;
  Y -= K;
}

void TVEColor::XYZToRGB(float X, float Y, float Z, float& R, float& G, float& B) {
  // The matrix rows give linear R, G, B, which SRGBGamma then encodes.
  R = SRGBGamma(3.2406 * X - 1.5372 * Y - 0.4986 * Z);
  G = SRGBGamma(-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
  B = SRGBGamma(0.0557 * X - 0.204 * Y + 1.057 * Z);
}

}  // namespace vesk
