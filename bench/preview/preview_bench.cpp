// The preview's frame against the same buffers drawn with bare GL on the same
// offscreen EGL context (the largest demo model), and the time from choosing
// a 1,000,000-vertex model to its first frame: read, upload, draw.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../common/bench_ratio.h"
#include "../common/missing_input.h"
#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShader.h"
#include "Engine/vbo/VEVBO.h"
#include "ModelRenderer.Geometry.h"
#include "ModelRenderer.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"

namespace {

namespace fs = std::filesystem;
using lumvex::TModelRenderer;

// These sizes are shared by the renderer, the framebuffer's two renderbuffers, the bare frame's
// viewport and its resolving blit, so the buffers always match the preview's target.
constexpr int kWidth = 512, kHeight = 384;

// The handler gets a null log context and reads through an ifstream of the file; nullptr is
// returned only when ReadMaterials reports failure, so callers must test for it.
std::unique_ptr<content::TCompleteModelData> ReadModel(const fs::path& File) {
  auto model = std::make_unique<content::TCompleteModelData>();
  content::TModelFileHandler reader(std::make_unique<content::TNullLogContext>(),
                                    std::make_unique<content::TIStreamModelStream>(
                                        std::make_unique<std::ifstream>(File, std::ios::binary)));
  if (!reader.ReadMaterials(model->Textures, model->Materials, model.get())) return nullptr;
  return model;
}

// Walks the demo folder recursively and keeps the biggest .mdl by byte size; the strict comparison
// keeps the first found among equal sizes and never picks an empty file. The result is an empty
// path when the folder is missing or holds no .mdl.
fs::path LargestDemoModel() {
  fs::path largest;
  std::uintmax_t size = 0;
  if (!fs::is_directory(VX_BENCH_DEMO_MODELS)) return largest;
  for (const auto& entry : fs::recursive_directory_iterator(VX_BENCH_DEMO_MODELS))
    if (entry.is_regular_file() && entry.path().extension() == ".mdl" && entry.file_size() > size) {
      size = entry.file_size();
      largest = entry.path();
    }
  return largest;
}

// The model the frame rows draw; empty when the demo has none.
const fs::path& DemoModel() {
  // Computed once, on the first call, so the frame rows and MissingDemoModel see the same file.
  static const fs::path model = LargestDemoModel();
  return model;
}

// The input the frame rows and the first-frame row need, named when it is not
// there; empty when it is.
const std::string& MissingDemoModel() {
  // Empty when a model was found, otherwise names the folder searched.
  static const std::string missing =
      DemoModel().empty() ? std::string("a .mdl file under ") + VX_BENCH_DEMO_MODELS : std::string();
  return missing;
}
const std::string& MissingLargeModel() {
  // Kept from the first call, like the demo model's answer.
  static const std::string missing = vxbench::FirstMissing({VX_BENCH_LARGE_MODEL});
  return missing;
}

// The preview on an offscreen context, drawing into a framebuffer of its size.
struct TBench {
  TBench() {
    // Both display variables are cleared before the renderer exists, so its context is made with
    // neither set.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Renderer = std::make_unique<TModelRenderer>(VX_PROGRAM_FOLDER, lumvex::TModelRendererHost{});
    Renderer->Initialize(kWidth, kHeight);
    glGenFramebuffers(1, &Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    // Fills Color and Depth through their pointers: an RGBA8 colour buffer and a 24-bit depth
    // buffer, both kWidth x kHeight, attached to Framebuffer.
    for (auto [name, format, attachment] : {std::tuple{&Color, GL_RGBA8, GL_COLOR_ATTACHMENT0},
                                            std::tuple{&Depth, GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT}}) {
      glGenRenderbuffers(1, name);
      glBindRenderbuffer(GL_RENDERBUFFER, *name);
      glRenderbufferStorage(GL_RENDERBUFFER, format, kWidth, kHeight);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, *name);
    }
    // The preview draws here, and the bare frame resolves into the same framebuffer.
    Renderer->TargetFramebuffer = Framebuffer;
    Renderer->SetModelAlpha(1.0f);
    // Read after the context is up so each part can be uploaded now; the frame rows then time
    // drawing only. Demo stays null when reading fails, and those rows skip with an error.
    Demo = ReadModel(DemoModel());
    if (Demo)
      for (auto& part : Demo->ModelParts) lumvex::ToVBO(*part);
  }
  ~TBench() {
    // The context is made current first so the buffers and framebuffer are deleted on it; the
    // renderer goes last, after every GL object deleted here.
    Renderer->MakeCurrent();
    Demo.reset();
    glDeleteFramebuffers(1, &Framebuffer);
    glDeleteRenderbuffers(1, &Color);
    glDeleteRenderbuffers(1, &Depth);
    Renderer.reset();
  }
  void Show(content::TCompleteModelData& Model) {
    // The renderer holds raw pointers into Model's parts, so Model must outlive their use;
    // BM_SelectToFirstFrame clears them before freeing its model.
    Renderer->ClearRenderObjects();
    for (auto& part : Model.ModelParts) Renderer->RenderObjects().push_back(part.get());
  }

  std::unique_ptr<TModelRenderer> Renderer;
  std::unique_ptr<content::TCompleteModelData> Demo;
  GLuint Framebuffer = 0, Color = 0, Depth = 0;
};

// Made lazily by Bench() and reset at the end of main, so the GL teardown runs before static
// destruction.
std::unique_ptr<TBench> gBench;

TBench& Bench() {
  if (!gBench) gBench = std::make_unique<TBench>();
  return *gBench;
}

void BM_PreviewFrame(benchmark::State& state) {
  if (vxbench::SkipIfMissing(state, MissingDemoModel())) return;
  TBench& b = Bench();
  if (!b.Demo) return state.SkipWithError("demo model not read");
  b.Renderer->MakeCurrent();
  b.Show(*b.Demo);
  b.Renderer->SetRenderMode(lumvex::renderPlain);
  // Each Invalidate draws one frame; glFinish makes the timing include the GPU's work.
  for (auto _ : state) {
    b.Renderer->Invalidate();
    glFinish();
  }
  // kIsRate divides the iteration count by the elapsed seconds, giving frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same buffers with the same program and transforms, into a multisample
// buffer of the preview's sample count resolved into the same target: clear,
// draw, resolve, finish.
void BM_BareGLFrame(benchmark::State& state) {
  if (vxbench::SkipIfMissing(state, MissingDemoModel())) return;
  TBench& b = Bench();
  if (!b.Demo) return state.SkipWithError("demo model not read");
  b.Renderer->MakeCurrent();
  vesk::TVEShader& plain = *b.Renderer->Shader(0);
  const vesk::TGLMatrixf4 view = b.Renderer->Camera().ViewMatrix;
  GLint samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  // Capped at 16; when the driver reports 0, multisample stays 0 and each frame draws straight
  // into b.Framebuffer.
  samples = std::min(samples, 16);
  GLuint multisample = 0, renderbuffers[2] = {};
  if (samples > 0) {
    glGenFramebuffers(1, &multisample);
    glBindFramebuffer(GL_FRAMEBUFFER, multisample);
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGB8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
  }
  for (auto _ : state) {
    // Rebound every iteration because the blit below leaves the read and draw bindings changed.
    glBindFramebuffer(GL_FRAMEBUFFER, multisample ? multisample : b.Framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glUseProgram(plain.Program());
    glColor4f(0.3f, 0.3f, 0.3f, 1);
    for (auto& part : b.Demo->ModelParts) {
      vesk::TVEVBO* vbo = lumvex::PartVBO(*part);
      if (!vbo || vbo->Rows() == 0) continue;
      // The matrix is rebuilt per part: view, then the x mirror, then the part's own transform,
      // which applies first to its vertices.
      glLoadMatrixf(view.data());
      glScalef(-1, 1, 1);
      glMultMatrixf(part->Transform.data());
      glBindBuffer(GL_ARRAY_BUFFER, vbo->ID());
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      // Each vertex row is 56 bytes: three position floats at offset 0, normals at byte 12; a
      // missing or empty VBO is skipped.
      glVertexPointer(3, GL_FLOAT, 56, nullptr);
      glNormalPointer(GL_FLOAT, 56, reinterpret_cast<const void*>(12));
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vbo->Rows()));
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    if (multisample) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, multisample);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, b.Framebuffer);
      glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glFinish();
  }
  // With no multisample buffer these names are 0, which GL ignores on delete.
  glDeleteFramebuffers(1, &multisample);
  glDeleteRenderbuffers(2, renderbuffers);
  // The engine's state cache must not keep values changed behind it.
  vesk::VERenderState().Reset();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Choosing a model: read the file, upload every part, draw the first frame.
void BM_SelectToFirstFrame(benchmark::State& state) {
  // Times reading, uploading, showing and drawing; clearing the render objects and freeing the
  // model are paused out of the timing.
  if (vxbench::SkipIfMissing(state, MissingLargeModel())) return;
  TBench& b = Bench();
  b.Renderer->MakeCurrent();
  b.Renderer->SetRenderMode(lumvex::renderPlain);
  for (auto _ : state) {
    auto model = ReadModel(VX_BENCH_LARGE_MODEL);
    // A failed read ends the row with an error mid-loop.
    if (!model) return state.SkipWithError("large model not read");
    for (auto& part : model->ModelParts) lumvex::ToVBO(*part);
    b.Show(*model);
    b.Renderer->Invalidate();
    glFinish();
    state.PauseTiming();
    // Cleared before the model is freed, since the renderer still points at its parts.
    b.Renderer->ClearRenderObjects();
    model.reset();
    state.ResumeTiming();
  }
  // kIsRate with kInvert turns the rate into seconds per iteration; with 3 fixed iterations, this
  // is each choice's average.
  state.counters["seconds"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Missing inputs are reported before any row runs, and the rows that need them skip.
  vxbench::ReportMissing("preview_bench", MissingDemoModel());
  vxbench::ReportMissing("preview_bench", MissingLargeModel());
  const int result = vxbench::RunWithRatios(
      argc, argv,
      {{"preview frame vs bare GL frame, largest demo model", "BM_PreviewFrame/real_time",
        "BM_BareGLFrame/real_time", true, 0.8}},
      {{"choosing a 1,000,000-vertex model to its first frame, seconds",
        "BM_SelectToFirstFrame/iterations:3/real_time", "seconds", 1.0}});
  // Freed before main returns, so the GL teardown does not wait for static destruction.
  gBench.reset();
  return result;
}
