// 20,000 particles in 10 emitters (1,000 made per second each, 2 s of life)
// under a driven 60 Hz timer. The update of an effect (motion, appearance,
// emission, depth sort, the vertex rows of render mode 1) runs next to a
// plain loop doing the same arithmetic over a std::vector of structs with one
// std::sort by depth. Frames with drawing report their rate for both modes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/offscreen_gl.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/view/VEPointView.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"
#include "tests/Engine/foundation/util/driven_timer.h"

namespace {

constexpr int kEmitters = 10;
// At steady state 10 emitters × 1000 per second × 2 s of life gives 20,000 particles.
constexpr float kRate = 1000, kLife = 2;
// 150 frames at 60 Hz is 2.5 s, longer than one 2 s life.
constexpr int kWarmFrames = 150;  // past one life: the count is steady

struct TScene {
  explicit TScene(int renderMode) {
    // A fixed seed makes every scene, for either render mode, spawn the same particles.
    vesk::VESetRandSeed(1);
    Info.CameraPosition = {0, 0, 10};
    for (int i = 0; i < kEmitters; ++i) {
      auto e = std::make_unique<vesk::TVEParticleEmitter>();
      e->EmissionsPerSec = kRate;
      e->StartLifeTime = kLife;
      e->LifeTimeSpread = 0;
      e->StartPosition = {static_cast<float>(i) - 5, 0, 0};
      e->PositionSpread = {1, 1, 1};
      e->VelocitySpread = {1, 1, 1};
      e->Container().RenderMode = static_cast<std::uint8_t>(renderMode);
      Effect.AddEmitter(std::move(e));
    }
    Effect.Enabled = Effect.Visible = true;
    // Warming up in the constructor means the timed loop starts with a full particle count.
    for (int i = 0; i < kWarmFrames; ++i) Frame();
  }
  void Frame() {
    // The timer is ticked before every Process, so each call sees a new frame.
    Timer.Tick();
    Effect.Process(Info, *Timer, &Camera);
  }
  std::int64_t Particles() const {
    std::int64_t n = 0;
    for (int i = 0; i < Effect.Count(); ++i) n += Effect.Items(i)->Container().Count();
    return n;
  }
  vesk::TVERenderInfo Info;
  vesk::TVEPointView Camera;
  vesk::testing::TDrivenFrameTimer Timer;
  vesk::TVEParticleEffect Effect;
};

void BM_EffectUpdate(benchmark::State& state) {
  TScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.Frame();
  state.counters["particles"] = static_cast<double>(scene.Particles());
  // kIsRate divides by elapsed time: 6,000 iterations in 2 s reports 3,000 fps.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same steps written out over plain structs.
struct TPlainParticle {
  float life;
  float position[3], last[3], velocity[3];
  float color[4], size[2];
  float rotation, rotationVelo;
  // Sort key, recomputed every frame from the position.
  float depth;
};

struct TPlainEmitter {
  std::vector<TPlainParticle> particles;
  std::vector<float> rows;  // 4 corners x (2 tex + 4 colour + 3 normal + 3 position)
  float start[3];
  // Fractional emission carried from one frame to the next.
  float remainder = 0;
};

float Rand() { return static_cast<float>(vesk::VERandom()); }

void PlainFrame(std::vector<TPlainEmitter>& emitters, float dt) {
  const float gravity = -9.81f * dt;
  for (TPlainEmitter& e : emitters) {
    // Walking backwards means erasing at i only shifts particles that were already updated.
    for (std::size_t i = e.particles.size(); i-- > 0;) {
      TPlainParticle& p = e.particles[i];
      p.life -= dt;
      if (p.life <= 0) {
        e.particles.erase(e.particles.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // k is the fraction of life used: 1.5 s left gives 0.25, so every colour channel becomes
      // 0.75.
      const float k = std::max((kLife - p.life) / kLife, 0.0f);
      for (int c = 0; c < 4; ++c) p.color[c] = 1 + (0 - 1) * k;
      p.size[0] = p.size[1] = 0.1f;
      p.velocity[1] += gravity;
      for (int a = 0; a < 3; ++a) {
        p.last[a] = p.position[a];
        p.position[a] += p.velocity[a] * dt;
      }
      p.rotation += dt * p.rotationVelo;
    }
    // Ignoring the small random term, 1000 / 60 ≈ 16.67 per frame: floor emits 16 and the fraction
    // carries over, so some frames emit 17.
    e.remainder += (Rand() * 0.05f + kRate) * dt;
    const int n = static_cast<int>(std::floor(e.remainder));
    e.remainder -= static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      TPlainParticle p{};
      for (int a = 0; a < 3; ++a) p.position[a] = e.start[a] + (Rand() - 0.5f);
      for (int a = 0; a < 3; ++a) p.velocity[a] = (a == 1 ? 3 : 0) + (Rand() - 0.5f);
      // The products with 0 still call Rand(), so the random sequence advances by these draws for
      // every particle.
      p.rotationVelo = (Rand() - 0.5f) * 0;
      p.life = (Rand() - 0.5f) * 0 + kLife;
      e.particles.push_back(p);
    }
    // Depth is 10 − z against a viewer at z 10; sorting in descending order puts the farthest
    // particles first.
    for (TPlainParticle& p : e.particles) p.depth = -(p.position[2] - 10);
    std::sort(e.particles.begin(), e.particles.end(),
              [](const TPlainParticle& a, const TPlainParticle& b) { return a.depth > b.depth; });
    // 48 floats per particle: 20,000 particles need 960,000 floats.
    e.rows.resize(e.particles.size() * 4 * 12);
    float* out = e.rows.data();
    static constexpr float kCorner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    static constexpr float kUV[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (const TPlainParticle& p : e.particles) {
      for (int c = 0; c < 4; ++c) {
        *out++ = kUV[c][0];
        *out++ = kUV[c][1];
        for (int k = 0; k < 4; ++k) *out++ = p.color[k];
        *out++ = kCorner[c][0];
        *out++ = kCorner[c][1];
        *out++ = 0.3f;
        *out++ = p.position[0] + kCorner[c][0] * p.size[0];
        *out++ = p.position[1] + kCorner[c][1] * p.size[1];
        *out++ = p.position[2];
      }
    }
  }
}

void BM_PlainLoop(benchmark::State& state) {
  // Same seed and emitter x positions (−5 to 4) as TScene.
  vesk::VESetRandSeed(1);
  std::vector<TPlainEmitter> emitters(kEmitters);
  for (int i = 0; i < kEmitters; ++i) emitters[static_cast<std::size_t>(i)].start[0] = static_cast<float>(i) - 5;
  const float dt = 1.0f / 60;
  for (int i = 0; i < kWarmFrames; ++i) PlainFrame(emitters, dt);
  for (auto _ : state) PlainFrame(emitters, dt);
  std::size_t n = 0;
  for (const TPlainEmitter& e : emitters) n += e.particles.size();
  state.counters["particles"] = static_cast<double>(n);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A whole frame: the update, then drawing the effect into 64 x 64 pixels.
void BM_EffectFrame(benchmark::State& state) {
  // Static, so the 64-pixel context is made once and shared by both render-mode rows.
  static vesk::bench::TOffscreenGL context(64);
  TScene scene(static_cast<int>(state.range(0)));
  const auto frame = [&] {
    scene.Frame();
    glClear(GL_COLOR_BUFFER_BIT);
    scene.Effect.Render(scene.Info, false, true);
    glFinish();
  };
  // One untimed frame first, so work done on the very first draw falls outside the measurement.
  frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Each row runs at least 2 s.
BENCHMARK(BM_EffectFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  // Both rows are compared against the same plain loop; the names carry /real_time because the
  // rows use UseRealTime.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"particle update, render mode 0 (no buffer rows), against a plain loop", "BM_EffectUpdate/0/real_time",
        "BM_PlainLoop/real_time", true, 0},
       {"particle update, render mode 1 (buffer rows), against a plain loop", "BM_EffectUpdate/1/real_time",
        "BM_PlainLoop/real_time", true, 0.7}});
}
