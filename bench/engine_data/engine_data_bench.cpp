// One frame of a 100,000-triangle scene drawn by the engine data through the
// map renderer and a standard colour pass, next to the same triangles drawn
// with the same program by bare GL calls in one pass, on the same context.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/engine_target.h"
#include "../common/triangle_grid.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/foundation/util/VETimers.h"

namespace {

using namespace vesk;

constexpr int kTriangles = 100000;
constexpr int kTarget = 64;

constexpr const char* kVertex =
    "varying vec3 n;\nvoid main() { n = gl_Normal; gl_Position = ftransform(); }\n";
constexpr const char* kFragment =
    "uniform vec3 ambientLightFactor;\nvarying vec3 n;\n"
    "void main() { gl_FragColor = vec4(ambientLightFactor + 0.5 * max(n.z, 0.0), 1.0); }\n";

using TRow = vesk::bench::TGridRow;

// Small triangles 5 units ahead of the default camera, spread over the view.
const std::vector<TRow>& Mesh() {
  static const std::vector<TRow> rows = vesk::bench::TriangleGrid(kTriangles, 400, 250, 2.5f, -5);
  return rows;
}

// The preview's set-up: a render context, its engine data, a map renderer
// with one colour pass and the mesh in the VBO library.
struct TScene {
  vesk::bench::TEngineTarget Target{kTarget};
  TVERenderContext& Context = Target.Context;
  std::unique_ptr<TVEEngineData>& Engine = Target.Engine;
  TVEMapRender Map;
  TVEShader* Shader = nullptr;

  TScene() {
    TVEMaterialShader* set = Target.AddShaderSet(kVertex, kFragment, Shader);
    Target.AddMesh("mesh", set, Mesh().data(), Mesh().size());
    Map.EngineData = Engine.get();
    auto pass = std::make_unique<TVENormalPass>();
    pass->SetName("color");
    Map.AddRenderPass(std::move(pass));
    Engine->Prepare(&Map);
  }
  // The engine data goes first, then the map renderer, then the context.
  ~TScene() { Engine.reset(); }
};

// Pixels of the target that the frame drew on: both frames must cover the same.
double CoveredPixels() {
  std::vector<std::uint8_t> pixels(kTarget * kTarget * 4);
  glReadPixels(0, 0, kTarget, kTarget, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int covered = 0;
  for (int i = 0; i < kTarget * kTarget; ++i) covered += pixels[static_cast<std::size_t>(i) * 4 + 2] > 0;
  return covered;
}

TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_EngineDataFrame(benchmark::State& state) {
  TScene& scene = Scene();
  const auto frame = [&] {
    scene.Context.Render();  // ticks the timer, as the preview's frame does
    scene.Map.Render();
    glFinish();
  };
  frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawcalls"] = scene.Map.DrawCalls;
  state.counters["covered"] = CoveredPixels();
}
BENCHMARK(BM_EngineDataFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_BareGLFrame(benchmark::State& state) {
  TScene& scene = Scene();
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Mesh().size() * sizeof(TRow)), Mesh().data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLuint program = scene.Shader->Program();
  const GLint ambient = glGetUniformLocation(program, "ambientLightFactor");
  const TGLMatrixf4 projection = PerspectiveMatrix(60, 1, 0.1, 256);
  const auto frame = [&] {
    glViewport(0, 0, kTarget, kTarget);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glUseProgram(program);
    glUniform3f(ambient, 0.05f, 0.05f, 0.05f);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(3, GL_FLOAT, sizeof(TRow), nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(TRow), reinterpret_cast<const void*>(12));
    glEnableClientState(GL_NORMAL_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glFinish();
  };
  frame();
  for (auto _ : state) frame();
  state.counters["covered"] = CoveredPixels();
  glDeleteBuffers(1, &buffer);
  // The engine's state cache must not trust what these raw calls changed.
  VERenderState().UseProgram(0);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv,
                                {{"engine data frame, 100,000 triangles, vs bare GL", "BM_EngineDataFrame/min_time:2.000/real_time",
                                  "BM_BareGLFrame/min_time:2.000/real_time", true, 0.8}});
}
