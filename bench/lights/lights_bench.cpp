// A spot light's RenderDepthMap over a 100,000-triangle scene into a 1024 ×
// 1024 depth map (the map renderer's depth pass, its culling and the light's
// polygon offset), against a bare-GL depth-only pass drawing the same vertex
// buffer with the same program into the same framebuffer on the same
// context; and the point light's six faces (reported). A light's depth map is
// redrawn whenever it or the scene moves.
#include <benchmark/benchmark.h>

#include "../common/bench_ratio.h"
#include "../common/engine_target.h"
#include "../common/triangle_grid.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/view/VEStandardPasses.h"

namespace {

using namespace vesk;

constexpr int kTriangles = 100000;
constexpr int kMapSize = 1024;

constexpr const char* kVertex = "void main() { gl_Position = ftransform(); }\n";
constexpr const char* kFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

struct TScene {
  TScene() : Target(64) {
    TVEEngineData& engine = *Target.Engine;
    Map.EngineData = &engine;
    TVEShader* shader = nullptr;
    TVEMaterialShader* set = Target.AddShaderSet(kVertex, kFragment, shader);
    set->SetShader(1, shader);
    Program = static_cast<GLuint>(shader->Program());
    // Facing the light 5 units ahead, inside its 90-degree view.
    const auto rows = bench::TriangleGrid(kTriangles, 400, 250, 4, -5);
    Target.AddMesh("scene", set, rows.data(), rows.size());
    auto pass = std::make_unique<TVEDepthPass>();
    pass->SetName("depth");
    pass->Enabled = false;
    Depth = pass.get();
    Map.AddRenderPass(std::move(pass));
    engine.RenderInfo().ViewPortX = engine.RenderInfo().ViewPortY = 64;
    engine.Prepare(&Map);
    for (TVEDynamicLight* light : {static_cast<TVEDynamicLight*>(&Spot), static_cast<TVEDynamicLight*>(&Point)}) {
      light->LightProp().Direction = {0, 0, -1};
      light->LightProp().LinearAttenuation = 20;
      light->DepthTexSize = kMapSize;
      light->DepthUsePoly = true;  // every triangle reaches the map
      light->SetEnabled(true);
      light->CalcViewMatrix();
      light->SetDepthPass(Depth);
      light->InitShadowMap();
    }
    for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) {
      Point.SpotLights(i).DepthUsePoly = true;
      Point.SpotLights(i).DepthTexSize = kMapSize;
    }
    Point.InitShadowMap();
    Spot.DepthFOV = 90;
    Spot.CalcViewMatrix();
    // The engine uploads the buffer on its first draw.
    Spot.NeedUpdate = true;
    Spot.RenderDepthMap(engine.RenderInfo());
    Buffer = engine.VBO().GetVBO(engine.Material().GetItemN("scene"))->ID();
  }
  bench::TEngineTarget Target;
  TVEMapRender Map;
  TVERenderPass* Depth = nullptr;
  TVEDynamicSpotLight Spot;
  TVEDynamicPointLight Point;
  GLuint Program = 0, Buffer = 0;
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_SpotRenderDepthMap(benchmark::State& state) {
  TScene& scene = Scene();
  TVERenderInfo& info = scene.Target.Engine->RenderInfo();
  for (auto _ : state) {
    scene.Spot.NeedUpdate = true;
    scene.Spot.RenderDepthMap(info);
    glFinish();
  }
  state.counters["triangles"] = kTriangles;
}
BENCHMARK(BM_SpotRenderDepthMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareDepthPass(benchmark::State& state) {
  TScene& scene = Scene();
  const GLuint framebuffer = scene.Spot.FrameBuffer()->Framebuffer();
  const TGLMatrixf4 projection = scene.Spot.ShadowProjection();
  for (auto _ : state) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kMapSize, kMapSize);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(4, 2);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(scene.Spot.ViewMatrix.data());
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(scene.Program);
    glBindBuffer(GL_ARRAY_BUFFER, scene.Buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 24, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, scene.Target.Framebuffer);
    glViewport(0, 0, 64, 64);
    glFinish();
  }
  // The engine's cache must not trust what this loop changed behind it.
  VERenderState().Reset();
  state.counters["triangles"] = kTriangles;
}
BENCHMARK(BM_BareDepthPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PointRenderDepthMaps(benchmark::State& state) {
  TScene& scene = Scene();
  TVERenderInfo& info = scene.Target.Engine->RenderInfo();
  for (auto _ : state) {
    scene.Point.NeedUpdate = true;
    scene.Point.RenderDepthMap(info);
    glFinish();
  }
  state.counters["faces"] = TVEDynamicPointLight::kFaceCount;
}
BENCHMARK(BM_PointRenderDepthMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"spot light depth map, 100,000 triangles, 1024 x 1024, vs bare-GL depth pass", "BM_SpotRenderDepthMap/real_time",
        "BM_BareDepthPass/real_time", true, 0.8},
       {"point light, six depth maps, vs one bare-GL depth pass", "BM_PointRenderDepthMaps/real_time",
        "BM_BareDepthPass/real_time", true, 0}});
}
