#pragma once
// How the editor's reflection and glossiness choices are stored in a
// material: two Single values (reflectivity R in value dword 18, glossiness Q
// in dword 19) and a few Flags1 bits. The reflection shaders Brelvan installs
// read exactly this form, and models saved by earlier versions hold it, so
// every constant here is fixed.
//
//   R = F                      (scale index k = 0)
//   R = -(10 * (k - 1) + F)    (k = 1..12)
//   PBR on: R -= 10,000, then 10,000 more per smoothing step S (0..5)
//   Q = 10 * m + G, negated when inverted, then its magnitude grows by
//       10,000 per gamma step g (0..5), the sign kept
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

namespace content {
class TMaterialInfo;
}
namespace platform {
class TDialogService;
}

namespace lumvex {

inline constexpr int kScaleCount = 13;       // reflection scale indices 0..12
inline constexpr int kModeCount = 13;        // glossiness mode indices 0..12
inline constexpr int kMaxSteps = 5;          // smoothing and gamma steps
inline constexpr float kStep = 10000.0f;
inline constexpr double kFactorLimit = 9.99999;  // what a typed factor is checked against
// The largest factor written: the Single nearest to the limit, 9.9999904632568359.
inline constexpr float kFactorMaximum = static_cast<float>(kFactorLimit);

// Up to five times, while R < -20,000, adds 10,000; returns how often.
int StripReflectivitySteps(float& R);
int ReflectivitySteps(float R);
// R minus 10,000 for each of min(N, 5) steps.
float AddReflectivitySteps(int N, float R);
// On A = -|Q|: up to five times, while A < -10,000, adds 10,000; Q keeps its
// sign (Q >= 0, negative zero included, gets -A). Returns how often.
int StripGlossinessSteps(float& Q);
float RemoveGlossinessSteps(float Q);
int GlossinessSteps(float Q);
// The magnitude grows by 10,000 for each of min(N, 5) steps; the sign is kept.
float AddGlossinessSteps(int N, float Q);

struct TReflectionSetting {
  int Scale = 0;  // k
  float Factor = 0;  // F
  bool Pbr = false;  // P
  int Smoothing = 0;  // S
  bool operator==(const TReflectionSetting&) const = default;
};

struct TGlossinessSetting {
  int Mode = 0;  // m
  float Factor = 0;  // G
  bool Invert = false;  // I
  int Gamma = 0;  // g
  bool operator==(const TGlossinessSetting&) const = default;
};

float EncodeReflectivity(const TReflectionSetting& Setting);
float EncodeGlossiness(const TGlossinessSetting& Setting);
TReflectionSetting DecodeReflectivity(float R);
TGlossinessSetting DecodeGlossiness(float Q);

// 0 <= Factor <= 9.99999, the Single compared with the decimal limit; NaN fails.
bool FactorIsValid(float Factor);
// Limited to 0 .. kFactorMaximum.
float LimitFactor(float Factor);

// What changed in the editor since the last write; each flag writes its part.
enum TEditorChange {
  ecReflection = 0,          // scale, factor, PBR (keeping the smoothing)
  ecSpecularIntensity = 1,
  ecDynamicReflections = 2,
  ecGlossiness = 3,          // mode, factor, invert (keeping the gamma)
  ecRefractions = 4,
  ecDiffuseFresnel = 5,
  ecEmissiveTexture = 6,
  ecSpecularMap = 7,
  ecSmoothing = 8,
  ecGamma = 9,
};
using TEditorChanges = std::bitset<10>;

// The editor's controls as numbers; an unreadable factor is -1, an unreadable
// specular intensity is empty.
struct TEditorChoices {
  bool UseDynamicReflections = false;
  bool UseFresnelForDiffuse = false;
  bool Refractions = false;
  bool HasEmissiveTexture = false;
  std::optional<float> SpecularIntensity;
  TReflectionSetting Reflection;
  TGlossinessSetting Glossiness;
  std::string SpecularMap;
};

inline constexpr const char* kInvalidValueCaption = "Invalid value";
inline constexpr const char* kInvalidReflectivityText =
    "The reflectivity factor is invalid. It must be a number greater or equal to zero and smaller than 9.99999";
inline constexpr const char* kInvalidGlossinessText =
    "The glossiness factor is invalid. It must be a number greater or equal to zero and smaller than 9.99999";

// Writes the changed choices into each of the materials. With Validate a
// changed factor outside 0..9.99999 is refused with one message (reflectivity
// first) and nothing is written. False when nothing was written.
bool WriteEditorValues(const TEditorChoices& Choices, const TEditorChanges& Changed,
                       const std::vector<content::TMaterialInfo*>& Materials, bool Validate,
                       platform::TDialogService& Dialogs);

}  // namespace lumvex
