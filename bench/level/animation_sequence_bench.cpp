// A sequence library whose ten looping sequences pose 1,000 objects with
// inline animations (three key frames: a move, then a turn and a scale),
// advanced through Process for 1,000 frames of 1/60 s, next to applying the
// same transforms, computed beforehand, to the same objects (MatReset, then
// TransformApply of the frame's matrix). Every animated frame waits for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "tests/Engine/foundation/util/step_timer.h"

namespace {

using namespace vesk;

constexpr int kObjects = 1000;
constexpr int kSequences = 10;
constexpr int kFrames = 1000;
constexpr double kDelta = 1.0 / 60;

using TFixedTimer = testing::StepTimer;

// Objects are laid out 40 to a row in x and z; for example, object 85 starts at (5, 0, 2).
struct TScene {
  std::vector<std::unique_ptr<TVELObject>> Objects;
  TVEMapAnimationSequenceLib Library;
  TScene() {
    for (int i = 0; i < kObjects; ++i) {
      Objects.push_back(std::make_unique<TVELObject>(nullptr));
      Objects.back()->Vertice.Transform.Translate = {static_cast<float>(i % 40), 0, static_cast<float>(i / 40)};
    }
    // Sequence s takes objects s, s + 10, s + 20 and so on, so each of the ten sequences poses 100
    // objects.
    for (int s = 0; s < kSequences; ++s) {
      TVEMapAnimationSequence* seq = Library.Add();
      seq->Looping = true;
      for (int i = s; i < kObjects; i += kSequences) {
        auto* e = new TVEMapInlineObjectAnimationSequenceEntity;
        e->AObject = Objects[static_cast<std::size_t>(i)].get();
        // Start times are staggered from 0 to 0.6 s by i % 7, and priorities cycle by i % 3.
        e->StartTime = static_cast<float>(i % 7) * 0.1f;
        e->Priority = i % 3;
        TVEMapObjectAnimation& a = e->Animation();
        // Sets key frame 1 of the animation to a 2-unit lift, and the frame added next keeps that
        // lift and adds the turn and the scale.
        a.Items(1)->Transform.Translate = {0, 2, 0};
        a.Items(1)->Curve = acEaseInOut;
        TVEAnimationKeyFrame* turn = a.Add();
        turn->Transform.Translate = {0, 2, 0};
        turn->Transform.Rotate = {0, 90, 0};
        turn->Transform.Scale = {1.5f, 1.5f, 1.5f};
        turn->Curve = acBounceOut;
        seq->Add(e);
      }
    }
  }
  // Called every round, so each round restarts every sequence from its beginning.
  void Start() {
    for (int i = 0; i < Library.Count(); ++i) {
      Library.Items(i)->Reset();
      Library.Items(i)->SetActive(true);
    }
  }
};

void BM_SequenceLibraryProcess(benchmark::State& state) {
  TScene scene;
  const TFixedTimer timer(kDelta);
  for (auto _ : state) {
    scene.Start();
    // The same fixed-step timer advances the library 1,000 times, 1/60 s each time.
    for (int f = 0; f < kFrames; ++f) scene.Library.Process(timer);
    benchmark::DoNotOptimize(scene.Objects[0]->RunTimeMatrix);
  }
  // 1,000 objects times 1,000 frames gives 1,000,000 poses per round.
  state.counters["poses"] = static_cast<double>(kObjects) * kFrames;
}
BENCHMARK(BM_SequenceLibraryProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransformApplyPrecomputed(benchmark::State& state) {
  TScene scene;
  // Every object's matrix of every frame, taken from the sequences themselves.
  const TFixedTimer timer(kDelta);
  // Frame-major storage: frame f of object i sits at f * 1,000 + i, the same order the timed loop
  // walks m in.
  std::vector<TGLMatrixf4> matrices(static_cast<std::size_t>(kObjects) * kFrames);
  scene.Start();
  for (int f = 0; f < kFrames; ++f) {
    scene.Library.Process(timer);
    for (int i = 0; i < kObjects; ++i)
      matrices[static_cast<std::size_t>(f) * kObjects + static_cast<std::size_t>(i)] =
          scene.Objects[static_cast<std::size_t>(i)]->RunTimeMatrix;
  }
  for (auto _ : state) {
    const TGLMatrixf4* m = matrices.data();
    for (int f = 0; f < kFrames; ++f)
      for (const auto& o : scene.Objects) {
        // MatReset comes before each TransformApply, so every pose starts from a reset matrix and
        // does not add to the previous frame's transform.
        o->MatReset();
        o->TransformApply(*m++);
      }
    benchmark::DoNotOptimize(scene.Objects[0]->RunTimeMatrix);
  }
  state.counters["poses"] = static_cast<double>(kObjects) * kFrames;
}
BENCHMARK(BM_TransformApplyPrecomputed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"sequence library posing 1,000 objects for 1,000 frames, vs TransformApply of precomputed matrices",
        "BM_SequenceLibraryProcess/real_time", "BM_TransformApplyPrecomputed/real_time", false, 2.5}});
}
