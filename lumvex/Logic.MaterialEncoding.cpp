/*
 * Converts between the editor's reflection and glossiness settings and the two Single values a
 * material stores, and writes edited settings into materials. Encoding first forms the base value
 * (scale and factor, or mode and factor), then moves it by whole 10,000 steps. Decoding reverses
 * this: it strips the steps, then splits the magnitude into an index and a factor.
 * WriteEditorValues uses the same helpers for each change flag, so a changed base keeps the
 * material's stored steps and a changed step count keeps its base.
 */
#include "Logic.MaterialEncoding.h"

#include <algorithm>
#include <cmath>

#include "content/model/material_info.h"
#include "platform/dialogs.h"

namespace lumvex {

namespace {

// Each stored value is a Single: every statement's result is rounded to one,
// as the stored form would be.
float Single(double Value) { return static_cast<float>(Value); }

// The glossiness sign rule: Q >= 0 (negative zero included) keeps -A.
float WithSignOf(float Q, float A) { return Q >= 0 ? Single(-static_cast<double>(A)) : A; }

// Truncates Value to an index within Low..High. The first test also sends NaN to High. Example:
// 3.55 truncates to 3.
int Index(double Value, int Low, int High) {
  // trunc of a value far beyond the list must not overflow before it is limited.
  if (!(Value < High)) return High;
  return std::clamp(static_cast<int>(std::trunc(Value)), Low, High);
}

}  // namespace

// Steps are counted only below -20,000, because a PBR value with no smoothing already sits near
// -10,000. Example: -30,025.5 becomes -20,025.5, then -10,025.5, and 2 is returned.
int StripReflectivitySteps(float& R) {
  int count = 0;
  while (count < kMaxSteps && R < -20000.0f) {
    R = Single(static_cast<double>(R) + kStep);
    ++count;
  }
  return count;
}

int ReflectivitySteps(float R) { return StripReflectivitySteps(R); }

float AddReflectivitySteps(int N, float R) {
  for (int i = 0; i < std::min(N, kMaxSteps); ++i) R = Single(static_cast<double>(R) - kStep);
  return R;
}

// Works on the negative magnitude so that one loop serves both signs. Example: 10,023.5 gives a =
// -10,023.5, one step strips it to -23.5, and Q is written back as 23.5.
int StripGlossinessSteps(float& Q) {
  float a = -std::fabs(Q);
  int count = 0;
  while (count < kMaxSteps && a < -10000.0f) {
    a = Single(static_cast<double>(a) + kStep);
    ++count;
  }
  Q = WithSignOf(Q, a);
  return count;
}

float RemoveGlossinessSteps(float Q) {
  StripGlossinessSteps(Q);
  return Q;
}

int GlossinessSteps(float Q) { return StripGlossinessSteps(Q); }

float AddGlossinessSteps(int N, float Q) {
  float a = -std::fabs(Q);
  for (int i = 0; i < std::min(N, kMaxSteps); ++i) a = Single(static_cast<double>(a) - kStep);
  return WithSignOf(Q, a);
}

namespace {

// Scale 0 stores the factor as it is. Any other scale k stores -(10(k-1) + F); for example k 3 and
// F 5.5 give -25.5.
float ScaledFactor(int Scale, float Factor) {
  if (Scale == 0) return Factor;
  return Single(-((Scale * 10.0 - 10.0) + Factor));
}

// Mode m and factor G give 10m + G, for example m 2 and G 3.5 give 23.5, negated when inverted.
float ModeFactor(int Mode, float Factor, bool Invert) {
  const float q = Single(Mode * 10.0 + Factor);
  return Invert ? -q : q;
}

}  // namespace

// With PBR the value first drops by 10,000, then by 10,000 per smoothing step. Example: scale 3,
// factor 5.5, smoothing 2 gives -25.5, then -10,025.5, then -30,025.5.
float EncodeReflectivity(const TReflectionSetting& Setting) {
  float r = ScaledFactor(Setting.Scale, Setting.Factor);
  if (Setting.Pbr) r = AddReflectivitySteps(Setting.Smoothing, Single(static_cast<double>(r) - kStep));
  return r;
}

float EncodeGlossiness(const TGlossinessSetting& Setting) {
  return AddGlossinessSteps(Setting.Gamma, ModeFactor(Setting.Mode, Setting.Factor, Setting.Invert));
}

TReflectionSetting DecodeReflectivity(float R) {
  TReflectionSetting s;
  s.Smoothing = StripReflectivitySteps(R);
  s.Pbr = R < -10000.0f;
  if (s.Pbr) R = Single(static_cast<double>(R) + kStep);
  if (R >= 0) {
    s.Scale = 0;
    s.Factor = R;
  } else {
    const double magnitude = std::fabs(static_cast<double>(R));
    s.Scale = Index(magnitude / 10.0 + 1.0, 1, kScaleCount - 1);
    s.Factor = Single(magnitude - 10.0 * (s.Scale - 1));
  }
  return s;
}

// Invert is read before the steps are stripped, because stripping can change the value the test
// depends on. Example: 10,023.5 gives gamma 1 and magnitude 23.5, so mode 2 and factor 3.5.
TGlossinessSetting DecodeGlossiness(float Q) {
  TGlossinessSetting s;
  s.Invert = Q < 0;
  s.Gamma = StripGlossinessSteps(Q);
  const double magnitude = std::fabs(static_cast<double>(Q));
  s.Mode = Index(magnitude / 10.0, 0, kModeCount - 1);
  s.Factor = Single(magnitude - 10.0 * s.Mode);
  return s;
}

bool FactorIsValid(float Factor) { return Factor >= 0 && static_cast<double>(Factor) <= kFactorLimit; }

// An unreadable factor of -1 is written as 0.
float LimitFactor(float Factor) {
  if (std::isnan(Factor)) return 0;
  return std::clamp(Factor, 0.0f, kFactorMaximum);
}

bool WriteEditorValues(const TEditorChoices& Choices, const TEditorChanges& Changed,
                       const std::vector<content::TMaterialInfo*>& Materials, bool Validate,
                       platform::TDialogService& Dialogs) {
  // Returns before validation, so an empty selection shows no message.
  if (Materials.empty()) return false;
  if (Validate) {
    const char* refusal = nullptr;
    if (Changed[ecReflection] && !FactorIsValid(Choices.Reflection.Factor))
      refusal = kInvalidReflectivityText;
    else if (Changed[ecGlossiness] && !FactorIsValid(Choices.Glossiness.Factor))
      refusal = kInvalidGlossinessText;
    if (refusal) {
      Dialogs.ShowMessage(kInvalidValueCaption, refusal, platform::TDialogIcon::Error);
      return false;
    }
  }
  // Factors are limited even after validation passes, so without Validate an out-of-range or
  // unreadable factor is still written inside 0..kFactorMaximum.
  TReflectionSetting reflection = Choices.Reflection;
  reflection.Factor = LimitFactor(reflection.Factor);
  TGlossinessSetting glossiness = Choices.Glossiness;
  glossiness.Factor = LimitFactor(glossiness.Factor);

  for (content::TMaterialInfo* m : Materials) {
    if (!m) continue;
    if (Changed[ecDynamicReflections]) m->SetUsesP3DEnvironmentTexture(Choices.UseDynamicReflections);
    if (Changed[ecDiffuseFresnel]) m->SetHasDiffuseFresnel(Choices.UseFresnelForDiffuse);
    if (Changed[ecRefractions]) m->SetPrecipitationDepended(Choices.Refractions);
    if (Changed[ecSpecularIntensity]) m->SetSpecularPower(Choices.SpecularIntensity.value_or(m->SpecularPower()));
    if (Changed[ecReflection]) {
      // A changed scale or factor keeps the material's smoothing, unless the
      // smoothing is written anew below.
      const int steps = Changed[ecSmoothing] ? 0 : ReflectivitySteps(m->EnvironmentAmount());
      float r = ScaledFactor(reflection.Scale, reflection.Factor);
      if (reflection.Pbr) {
        r = Single(static_cast<double>(r) - kStep);
        if (!Changed[ecSmoothing]) r = AddReflectivitySteps(steps, r);
      }
      m->SetEnvironmentAmount(r);
    }
    if (Changed[ecSmoothing]) {
      // Every step goes, however many there were. New steps only with PBR on:
      // without it they would store a value that reads as PBR on, which is
      // not what the panel shows.
      float r = m->EnvironmentAmount();
      while (r < -20000.0f) r = Single(static_cast<double>(r) + kStep);
      m->SetEnvironmentAmount(AddReflectivitySteps(reflection.Pbr ? reflection.Smoothing : 0, r));
    }
    if (Changed[ecEmissiveTexture])
      m->Flags1 = Choices.HasEmissiveTexture ? (m->Flags1 | content::TMaterialInfo::kHasEmissive)
                                             : (m->Flags1 & ~content::TMaterialInfo::kHasEmissive);
    // Kept gamma steps are re-added only when the gamma itself is not being rewritten. When both
    // change, this block writes the bare value and the gamma block below adds the new steps. That
    // is why this block must run first.
    if (Changed[ecGlossiness]) {
      const int steps = Changed[ecGamma] ? 0 : GlossinessSteps(m->PrecipitationOffset());
      float q = ModeFactor(glossiness.Mode, glossiness.Factor, glossiness.Invert);
      if (!Changed[ecGamma]) q = AddGlossinessSteps(steps, q);
      m->SetPrecipitationOffset(q);
    }
    if (Changed[ecGamma])
      m->SetPrecipitationOffset(AddGlossinessSteps(glossiness.Gamma, RemoveGlossinessSteps(m->PrecipitationOffset())));
    if (Changed[ecSpecularMap]) m->SetSpecularTexture(Choices.SpecularMap);
  }
  return true;
}

}  // namespace lumvex
