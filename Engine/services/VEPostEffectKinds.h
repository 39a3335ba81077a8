#pragma once
// The engine's post-scene effects: a visibility that fades in and out over
// time, the light glow (a textured sprite over a bright point) and the
// procedural lens flare. Compiled into vesk_services with their base.
#include <array>
#include <cstdint>

#include "Engine/services/VEPostSceneEffects.h"

namespace vesk {

class TVEMaterial;

// Turns the hard visible/hidden answer into a factor that fades over time, so
// a hidden effect keeps being drawn while it fades out.
class TVEPostSceneCurvedVisibility : public TVEPostSceneEffect {
 public:
  bool GetIsVisible() const override { return !BehindCamera() && (IsVisible() || FVisibilityFactor > 0); }
  // Steps the factor by the timer's delta towards IsVisible; a duration of
  // 0 jumps. Without a timer the step is 0.
  void FinishPass(TVEPerfTimer* timer) override;
  float VisibilityFactor() const { return FVisibilityFactor; }

  float IncDuration = 0.1f;
  float DecDuration = 0.3f;

 protected:
  float FVisibilityFactor = 0;
};

class TVEPostSceneLightGlow : public TVEPostSceneCurvedVisibility {
 public:
  // Nothing without a material or with a size of 0.
  void Render(TVERenderInfo& info) override;
  // 0 looking straight along Direction, 1 at the edge of the MaxDelta cone.
  float FadeAmount(const TGLVectorf3& viewer) const;

  TVEMaterial* Material = nullptr;  // not owned
  TGLVectorf2 Size{0.5f, 0.5f};
  TGLVectorf4 Color{1, 1, 1, 1};
  float DistanceScale = 1;
  bool UseFadeColor = false;
  TGLVectorf4 FadeColor{0, 0, 0, 0};
  bool UseFadeSize = false;
  TGLVectorf2 FadeSize{0.1f, 0.1f};
  bool KeepAspect = false;
};

enum TVELensflareElement : std::uint8_t { feGlow, feRing, feStreaks, feRays, feSecondaries };
// Bit n stands for the element of ordinal n; a stored byte is kept as read.
using TVELensflareElements = std::uint8_t;
inline constexpr TVELensflareElements kAllLensflareElements = 31;
inline constexpr bool HasElement(TVELensflareElements set, TVELensflareElement e) { return (set >> e) & 1; }

struct TVELensflareGradient {
  TGLVectorf4 From{};
  TGLVectorf4 To{};
};
using TVELensflareGradients = std::array<TVELensflareGradient, 5>;
TVELensflareGradients DefaultLensflareGradients();

// Circles have at most this many segments and a flare at most this many
// streaks: both size the vertices of every frame.
inline constexpr std::int32_t kMaxLensflareResolution = 1024;

class TVEPostSceneLensflare : public TVEPostSceneCurvedVisibility {
 public:
  // Draws with the process-wide generator seeded with Seed and puts the
  // generator's seed back afterwards, so every frame looks the same and the
  // global sequence goes on as if the flare had not drawn.
  void Render(TVERenderInfo& info) override;

  float Size = 0.5f;
  float Squeeze = 1;
  std::int32_t NumStreaks = 4;
  std::int32_t Seed = 13603;
  float StreakWidth = 2;
  std::int32_t NumSecs = 8;
  std::int32_t Resolution = 64;
  TVELensflareElements Elements = kAllLensflareElements;
  TVELensflareGradients Gradients = DefaultLensflareGradients();
};

}  // namespace vesk
