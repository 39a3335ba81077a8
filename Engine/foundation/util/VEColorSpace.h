#pragma once
// Colour model conversions. RGB, lightness, saturation, value and CMY(K) are
// fractions in 0..1, hues degrees in 0..360; the hue of a grey is undefined and
// written as NaN. Outputs come back through the reference arguments.
namespace vesk {

class TVEColor {
 public:
  TVEColor() = delete;

  // A number hue with zero saturation is an invalid input and gives black.
  static void HLStoRGB(float H, float L, float S, float& R, float& G, float& B);
  static void RGBToHLS(float R, float G, float B, float& H, float& L, float& S);
  // A hue outside 0..360 (or NaN with saturation) leaves R, G, B as they were.
  static void HSVtoRGB(float H, float S, float V, float& R, float& G, float& B);
  static void RGBToHSV(float R, float G, float B, float& H, float& S, float& V);
  static void CMYtoRGB(float C, float M, float Y, float& R, float& G, float& B);
  static void RGBtoCMY(float R, float G, float B, float& C, float& M, float& Y);
  // Not clamped: the results can be negative.
  static void CMYKtoRGB(float C, float M, float Y, float K, float& R, float& G, float& B);
  static void RGBToCMYK(float R, float G, float B, float& C, float& M, float& Y, float& K);
  // sRGB with a D65 white, not clamped.
  static void XYZToRGB(float X, float Y, float Z, float& R, float& G, float& B);
};

}  // namespace vesk
