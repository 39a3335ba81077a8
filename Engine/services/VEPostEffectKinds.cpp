/*
 * Implements the fading visibility, the light glow sprite and the procedural lens flare.
 * FinishPass moves FVisibilityFactor a little each frame, and both Render methods scale their size
 * by it, so an effect that turns hidden shrinks away instead of vanishing. Each Render turns off
 * depth testing and depth writes and switches to an orthographic projection through BeginOrtho. It
 * then draws in screen space around Position2D, which the base class's projection set earlier in
 * the frame. Afterwards it calls EndOrtho and turns depth testing and writes back on. The flare
 * draws in immediate mode through TFlarePainter, and each glBegin counts as one batch.
 */
#include "Engine/services/VEPostEffectKinds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {
constexpr double kPi = std::numbers::pi;

// Linear blend: t 0 gives a, t 1 gives b; callers only pass t already clamped to 0..1.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Rounding can push a dot product of unit vectors slightly past ±1, where acos would return NaN;
// clamping keeps the angle in 0..pi.
float Acos(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); }
}  // namespace

// ---- curved visibility

void TVEPostSceneCurvedVisibility::FinishPass(TVEPerfTimer* timer) {
  const bool visible = IsVisible();
  const float duration = visible ? IncDuration : DecDuration;
  // A zero duration would divide by zero below, so it snaps straight to the target.
  if (duration == 0) {
    FVisibilityFactor = visible ? 1.0f : 0.0f;
    return;
  }
  // Example: a delta of 0.016 and IncDuration 0.1 give a step of 0.16, so a fade-in from 0 reaches
  // 1 on the seventh frame, where the clamp caps it.
  const float step = static_cast<float>(timer ? timer->GetDeltaTime() : 0) / duration;
  FVisibilityFactor = std::clamp(FVisibilityFactor + (visible ? step : -step), 0.0f, 1.0f);
}

// ---- light glow

float TVEPostSceneLightGlow::FadeAmount(const TGLVectorf3& viewer) const {
  // The angle is mapped to 1 when looking straight along Direction and 0 when looking straight
  // against it. a0 is the same mapping for the cone edge: MaxDelta 0 gives acos 0 = pi/2, so a0 =
  // 0.5.
  const float a = 1 - static_cast<float>(Acos(DirectionFactor(viewer)) / kPi);
  const float a0 = 1 - static_cast<float>(Acos(MaxDelta) / kPi);
  // A cone of width 0 (MaxDelta 1) has no edge to fade towards.
  if (!(1 - a0 > 0)) return 0;
  // With a0 0.5: a 1 gives 1 - 0.5/0.5 = 0, and a equal to a0 gives 1. Beyond the cone the value
  // exceeds 1 and is clamped.
  return std::clamp(1 - (a - a0) / (1 - a0), 0.0f, 1.0f);
}

void TVEPostSceneLightGlow::Render(TVERenderInfo& info) {
  if (!Material) return;
  const TVECamera* camera = TVELight::CurrentCamera(info);
  const TGLVectorf3 eye = camera ? camera->Position : info.CameraPosition;
  const float d = Vec3Length(Vec3Sub(Position, eye)) * DistanceScale;
  // Size falls off with the inverse distance. Example: distance 4 and DistanceScale 0.5 give d 2
  // and k 0.5, so a 0.5 sprite is drawn at 0.25 at full visibility. A distance of 0 keeps the size
  // unscaled.
  const float k = d > 0 ? 1 / d : 1;
  const float t = UseFadeColor || UseFadeSize ? FadeAmount(info.CameraPosition) : 0;
  TGLVectorf2 s = UseFadeSize ? TGLVectorf2{Lerp(Size.x, FadeSize.x, t), Lerp(Size.y, FadeSize.y, t)} : Size;
  const float f = k * FVisibilityFactor;
  s = {s.x * f, s.y * f};
  TGLVectorf4 c = Color;
  if (UseFadeColor)
    c = {Lerp(Color.x, FadeColor.x, t), Lerp(Color.y, FadeColor.y, t), Lerp(Color.z, FadeColor.z, t),
         Lerp(Color.w, FadeColor.w, t)};
  if (Material->FaceProperties) c = Vec4Mul(c, Material->FaceProperties->Color);
  // A size of zero or less draws nothing; this also keeps the 1/s scale below from dividing by
  // zero.
  if (!(s.x > 0 && s.y > 0)) return;
  // Stretches the height by the viewport's width-to-height ratio, so 800x600 multiplies it by
  // 1.333 and the sprite stays square on screen; a zero height is skipped to avoid dividing by it.
  if (KeepAspect && info.ViewPortY != 0)
    s.y = s.y * static_cast<float>(info.ViewPortX) / static_cast<float>(info.ViewPortY);

  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_DEPTH_TEST, false);
  state.SetDepthMask(false);
  BeginOrtho(info, -1, 1, -1, 1, -2, -2);
  glTranslatef(Position2D().x, Position2D().y, 0);
  TVEShaderLib* shaders = Library() ? Library()->ShaderLib : nullptr;
  Material->Bind(shaders, false, info.UsedTexUnits, false);
  state.SetColor4fv(c);
  glScalef(s.x, s.y, 1);
  GetFullScreenQuad().Render();
  info.Statistics().AddImmediateBatch();
  // Undoes the sprite scale so the modelview matrix is back to the plain translation before
  // unbinding.
  glScalef(1 / s.x, 1 / s.y, 1);
  Material->Unbind(shaders, false, info.UsedTexUnits, false);
  EndOrtho(info);
  state.SetEnabled(GL_DEPTH_TEST, true);
  state.SetDepthMask(true);
}

// ---- lens flare

TVELensflareGradients DefaultLensflareGradients() {
  // Indexed by element ordinal. From is the colour at the centre or inner edge of each part, To
  // the colour it fades to outwards.
  TVELensflareGradients g;
  g[feGlow] = {{1, 1, 0.8f, 0.5f}, {1, 0.2f, 0, 0}};
  g[feRing] = {{1, 0.2f, 0, 0.3f}, {1, 0.4f, 0, 0}};
  g[feStreaks] = {{1, 1, 1, 1}, {0.2f, 0, 1, 0}};
  g[feRays] = {{1, 0.8f, 0.5f, 0.1f}, {0.5f, 0.2f, 0, 0}};
  g[feSecondaries] = {{0, 0.2f, 1, 0}, {0, 0.8f, 0.2f, 0.15f}};
  return g;
}

namespace {
// Immediate-mode drawing of the flare's parts; every batch counts once.
class TFlarePainter {
 public:
  TFlarePainter(TVERenderInfo& info, float squeeze) : FInfo(info), FSqueeze(squeeze) {}

  void Begin(GLenum mode) {
    FInfo.Statistics().AddImmediateBatch();
    glBegin(mode);
  }
  static void End() { glEnd(); }
  void Color(const TGLVectorf4& c) { FState.SetColor4fv(c); }
  // Every part is drawn around the origin, which Render has moved to the flare's screen position.
  static void Centre() { glVertex3f(0, 0, 0); }
  // A circle point, squeezed vertically unless plain.
  void Point(double r, double angle, bool plain = false) const {
    const double y = r * std::sin(angle) * (plain ? 1.0 : FSqueeze);
    glVertex3f(static_cast<float>(r * std::cos(angle)), static_cast<float>(y), 0);
  }
  // A fan from the centre to r at resolution segments.
  void Fan(const TVELensflareGradient& g, double r, int resolution, bool plain = false) {
    Begin(GL_TRIANGLE_FAN);
    Color(g.From);
    Centre();
    Color(g.To);
    // Runs to k = resolution inclusive, so the last point lands at 2*pi on the first and closes
    // the fan. Callers pass a resolution of 1 or more, since Theta divides by it.
    for (int k = 0; k <= resolution; ++k) Point(r, Theta(k, resolution), plain);
    End();
  }
  static double Theta(int k, int n) { return 2 * kPi * k / n; }

 private:
  TVERenderInfo& FInfo;
  TVERenderState& FState = VERenderState();
  double FSqueeze;
};
}  // namespace

void TVEPostSceneLensflare::Render(TVERenderInfo& info) {
  // Every VERandom call below depends on this reseeding, so the streak offset, ray lengths and
  // secondary discs are identical each frame.
  const std::uint32_t savedSeed = VERandSeed();
  VESetRandSeed(static_cast<std::uint32_t>(Seed));
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_DEPTH_TEST, false);
  state.SetDepthMask(false);
  BeginOrtho(info, -1, 1, -1, 1, -2, -2);
  state.SetEnabled(GL_CULL_FACE, false);
  state.SetEnabled(GL_BLEND, true);

  const int r = Resolution;
  // A resolution below 1 disables every circle-based part, because Theta would divide by zero;
  // streaks do not depend on it.
  const bool circles = r >= 1;
  const double a = static_cast<double>(Size) * FVisibilityFactor;
  const TGLVectorf3 c{Position2D().x, Position2D().y, 0};
  const TVELensflareGradients& g = Gradients;
  TFlarePainter paint(info, Squeeze);

  glPushMatrix();
  glTranslatef(c.x, c.y, c.z);
  // The glow is alpha-blended; every part after it is added on top (GL_ONE) so overlaps brighten.
  state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (HasElement(Elements, feGlow) && circles) paint.Fan(g[feGlow], a, r);
  state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE);
  if (HasElement(Elements, feRing) && circles) {
    glPushMatrix();
    glScalef(0.6f, 0.6f, 0.6f);
    // The ring spans a band of width 2w around radius a, with w = a/20. Each segment emits two
    // quads: one from a-w up to a and one from a out to a+w. Both are brightest (From) at radius a
    // and fade to To at either edge.
    const double w = a / 20;
    paint.Begin(GL_QUADS);
    for (int k = 0; k < r; ++k) {
      const double t0 = TFlarePainter::Theta(k, r), t1 = TFlarePainter::Theta(k + 1, r);
      paint.Color(g[feRing].To);
      paint.Point(a - w, t0);
      paint.Color(g[feRing].From);
      paint.Point(a, t0);
      paint.Point(a, t1);
      paint.Color(g[feRing].To);
      paint.Point(a - w, t1);
      paint.Color(g[feRing].From);
      paint.Point(a, t0);
      paint.Point(a, t1);
      paint.Color(g[feRing].To);
      paint.Point(a + w, t1);
      paint.Point(a + w, t0);
    }
    TFlarePainter::End();
    glPopMatrix();
  }
  if (HasElement(Elements, feStreaks) && NumStreaks >= 1) {
    state.SetEnabled(GL_LINE_SMOOTH, true);
    state.SetLineWidth(StreakWidth);
    const double step = 2 * kPi / NumStreaks;
    // The random offset is VERandom() times half the angular step, which rotates the whole streak
    // star while keeping it evenly spaced.
    const double offset = VERandom() * kPi / NumStreaks;
    paint.Begin(GL_LINES);
    for (int k = 0; k < NumStreaks; ++k) {
      paint.Color(g[feStreaks].From);
      TFlarePainter::Centre();
      paint.Color(g[feStreaks].To);
      paint.Point(1.5 * a, k * step + offset);
    }
    TFlarePainter::End();
  }
  if (HasElement(Elements, feRays) && circles) {
    state.SetLineWidth(1);
    // k runs 0..n, so 20*Resolution+1 lines are drawn, 1281 at the default 64, and the last lies
    // on the first angle; every odd line may reach 1.5 times further.
    const int n = 20 * r;
    paint.Begin(GL_LINES);
    for (int k = 0; k <= n; ++k) {
      paint.Color(g[feRays].From);
      TFlarePainter::Centre();
      double length = VERandom();
      if (k % 2 == 1) length *= 1.5;
      paint.Color(g[feRays].To);
      paint.Point(a * length, TFlarePainter::Theta(k, n));
    }
    TFlarePainter::End();
  }
  // Drops the translation to the flare centre; the secondaries set their own transforms below.
  glPopMatrix();

  if (HasElement(Elements, feSecondaries) && circles) {
    glPushMatrix();
    // Scaling before translating puts this halo's centre at 1.5 times the flare's screen position,
    // further from the screen centre.
    glScalef(1.5f, 1.5f, 1.5f);
    glTranslatef(c.x, c.y, c.z);
    paint.Fan(g[feSecondaries], a, r);
    paint.Begin(GL_QUADS);
    for (int k = 0; k < r; ++k) {
      const double t0 = TFlarePainter::Theta(k, r), t1 = TFlarePainter::Theta(k + 1, r);
      paint.Color(g[feSecondaries].To);
      paint.Point(a, t0);
      paint.Point(a, t1);
      paint.Color({0, 0, 0, 0});
      // The outer band runs from a to 4a/3 and fades to fully transparent black.
      paint.Point(a + a / 3, t1);
      paint.Point(a + a / 3, t0);
    }
    TFlarePainter::End();
    glPopMatrix();
    for (int i = 1; i <= NumSecs; ++i) {
      const double v = VERandom() * 2 - 1;
      // m lies between -2 and 0.6, so each disc sits on the line through the screen centre and the
      // flare. A negative draw lands up to twice as far on the opposite side, and a positive one
      // lands between the centre and the flare.
      const double m = v < 0 ? 2 * v : 0.6 * v;
      glPushMatrix();
      glTranslatef(static_cast<float>(c.x * m), static_cast<float>(c.y * m), 0);
      // Every third disc uses the glow gradient instead of the secondaries gradient.
      const TVELensflareGradient& disc = i % 3 == 0 ? g[feGlow] : g[feSecondaries];
      paint.Begin(GL_TRIANGLE_FAN);
      paint.Color(disc.From);
      TFlarePainter::Centre();
      const double q = VERandom() * a / 4;
      paint.Color(disc.To);
      // Discs use plain circles, ignoring Squeeze, with a random radius of up to a/4.
      for (int k = 0; k <= r; ++k) paint.Point(q, TFlarePainter::Theta(k, r), true);
      TFlarePainter::End();
      glPopMatrix();
    }
  }

  // Puts the generator's seed back before returning, so other users of VERandom continue as if the
  // flare had not drawn.
  VESetRandSeed(savedSeed);
  state.SetEnabled(GL_BLEND, false);
  state.SetEnabled(GL_CULL_FACE, true);
  EndOrtho(info);
  state.SetEnabled(GL_DEPTH_TEST, true);
  state.SetDepthMask(true);
}

}  // namespace vesk
