// The map renderer's forward lit pass over a 100,000-triangle scene in 200
// materials with 4 lights in view, each light bound through BindLight per
// material, next to the same draws with the 4 lights set once by bare glLight
// calls, on the same context.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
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
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VETimers.h"

namespace {

using namespace vesk;

constexpr int kTriangles = 100000;
constexpr int kMaterials = 200;
constexpr int kLights = 4;
constexpr int kTarget = 64;

// Passes the normal on to the fragment shader unchanged.
constexpr const char* kVertex =
    "varying vec3 n;\nvoid main() { n = gl_Normal; gl_Position = ftransform(); }\n";
// Reads only gl_LightSource[0], so each light must be in slot 0 before its draws. The result is
// ambient plus that light's diffuse × normalFactor0 × max(n.z, 0).
constexpr const char* kFragment =
    "uniform vec3 ambientLightFactor;\nuniform float normalFactor0;\nvarying vec3 n;\n"
    "void main() { gl_FragColor = vec4(ambientLightFactor + gl_LightSource[0].diffuse.rgb * normalFactor0 *"
    " max(n.z, 0.0), 1.0); }\n";

using TRow = vesk::bench::TGridRow;

// Built once and shared by the engine meshes and the bare buffers, so both sides draw identical
// vertices.
const std::vector<TRow>& Mesh() {
  static const std::vector<TRow> rows = vesk::bench::TriangleGrid(kTriangles, 400, 250, 2.5f, -5);
  return rows;
}

// 100000 × 3 / 200 = 1500 vertices, or 500 triangles, per material. The division is exact, so all
// 300,000 vertices are used.
constexpr std::size_t kPerMaterial = kTriangles * 3 / kMaterials;  // vertices

struct TScene {
  // Declared first because members are initialized in declaration order, and Context and Engine
  // bind to members of Target.
  vesk::bench::TEngineTarget Target{kTarget};
  TVERenderContext& Context = Target.Context;
  std::unique_ptr<TVEEngineData>& Engine = Target.Engine;
  TVEMapRender Map;
  TVEShader* Shader = nullptr;

  TScene() {
    TVEMaterialShader* set = Target.AddShaderSet(kVertex, kFragment, Shader);
    // Mesh m gets the 1500 rows starting at m × 1500. For example, m = 2 covers rows 3000 to 4499.
    for (int m = 0; m < kMaterials; ++m)
      Target.AddMesh("mesh" + std::to_string(m), set, Mesh().data() + static_cast<std::size_t>(m) * kPerMaterial,
                     kPerMaterial);
    // Light l sits at (l, 0, 2) with diffuse (0.2, 0.1·l, 0.3, 1); for l = 3 the green component
    // is 0.3. The bare benchmark builds the same values for each pass.
    for (int l = 0; l < kLights; ++l) {
      auto light = std::make_unique<TVELight>();
      light->OrthoShadow = true;  // always in view
      light->LightPasses = 1;
      light->Position = {static_cast<float>(l), 0, 2};
      light->LightProp().Diffuse = {0.2f, 0.1f * static_cast<float>(l), 0.3f, 1};
      Engine->Light().Add(std::move(light));
    }
    Map.EngineData = Engine.get();
    auto pass = std::make_unique<TVENormalPass>();
    pass->SetName("color");
    Map.AddRenderPass(std::move(pass));
    // Prepare runs after the meshes, lights and pass have all been added.
    Engine->Prepare(&Map);
  }
  // The engine data goes first, then the map renderer, then the context.
  ~TScene() { Engine.reset(); }
};

// One static scene serves both benchmarks, so they share the context, the shader program and the
// mesh. It is built by whichever benchmark runs first.
TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_LitPassBindLight(benchmark::State& state) {
  TScene& scene = Scene();
  const auto frame = [&] {
    scene.Context.Render();
    scene.Map.Render();
    glFinish();
  };
  // One untimed frame runs before the loop, so first-use work is not counted.
  frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Read after the last frame, so it reports the draws of one frame.
  state.counters["drawcalls"] = scene.Map.DrawCalls;
}
BENCHMARK(BM_LitPassBindLight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same 4 × 200 draws, additive after the first light, each light's state
// set once by glLight before its pass.
void BM_LitPassBareGLLights(benchmark::State& state) {
  TScene& scene = Scene();
  // The bare side uploads its own 200 buffers from the same slices, outside the timed loop.
  std::vector<GLuint> buffers(kMaterials);
  glGenBuffers(kMaterials, buffers.data());
  for (int m = 0; m < kMaterials; ++m) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers[static_cast<std::size_t>(m)]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kPerMaterial * sizeof(TRow)),
                 Mesh().data() + static_cast<std::size_t>(m) * kPerMaterial, GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Uses the engine's compiled program, so both sides shade alike.
  const GLuint program = scene.Shader->Program();
  const GLint ambient = glGetUniformLocation(program, "ambientLightFactor");
  const GLint factor = glGetUniformLocation(program, "normalFactor0");
  // The projection uses a 60-degree field of view, aspect 1, near 0.1 and far 256. It is built
  // once and loaded every frame.
  const TGLMatrixf4 projection = PerspectiveMatrix(60, 1, 0.1, 256);
  const auto frame = [&] {
    glViewport(0, 0, kTarget, kTarget);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glUseProgram(program);
    glUniform1f(factor, 1);
    // With LEQUAL, later passes over the same triangles pass the depth test at equal depth, so
    // their light can be added.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // 4 lights × 200 materials makes 800 draws per frame.
    for (int l = 0; l < kLights; ++l) {
      const GLfloat diffuse[4] = {0.2f, 0.1f * static_cast<float>(l), 0.3f, 1};
      // A w of 1 makes the light positional. GL transforms the position by the current modelview,
      // which is identity here.
      const GLfloat position[4] = {static_cast<float>(l), 0, 2, 1};
      // Slot 0 is set up once per light, before its 200 draws, never per material.
      glEnable(GL_LIGHT0);
      glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
      glLightfv(GL_LIGHT0, GL_POSITION, position);
      // Ambient is added only in the first pass; otherwise each additive pass would add it again.
      glUniform3f(ambient, l == 0 ? 0.05f : 0.0f, l == 0 ? 0.05f : 0.0f, l == 0 ? 0.05f : 0.0f);
      // From the second light on, GL_ONE, GL_ONE adds each pass onto what is already drawn.
      if (l > 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
      }
      for (int m = 0; m < kMaterials; ++m) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[static_cast<std::size_t>(m)]);
        // The pointers are set again after each bind because they refer to the bound buffer. The
        // normals start 12 bytes in, three floats past the position.
        glVertexPointer(3, GL_FLOAT, sizeof(TRow), nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
        glNormalPointer(GL_FLOAT, sizeof(TRow), reinterpret_cast<const void*>(12));
        glEnableClientState(GL_NORMAL_ARRAY);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(kPerMaterial));
      }
    }
    // Undoes the blend, client arrays, buffer binding and program set during the frame.
    glDisable(GL_BLEND);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glFinish();
  };
  frame();
  for (auto _ : state) frame();
  // Deleted after the timed loop, so freeing them is not timed.
  glDeleteBuffers(kMaterials, buffers.data());
  // The engine's state cache must not trust what these raw calls changed.
  VERenderState().UseProgram(0);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LitPassBareGLLights)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  // The names carry the /min_time:2.000/real_time suffix that MinTime(2) and UseRealTime add when
  // the benchmarks are registered.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"forward lit pass, 4 lights through BindLight per material, vs glLight once per light",
        "BM_LitPassBindLight/min_time:2.000/real_time", "BM_LitPassBareGLLights/min_time:2.000/real_time", true,
        0.8}});
}
