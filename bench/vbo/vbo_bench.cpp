// A 1,000,000-triangle mesh (position and normal per vertex) uploaded and
// drawn through the VBO library's adapter, split into 100 parts, next to the
// same vertices drawn with one glDrawArrays from one plain buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../common/offscreen_gl.h"
#include "../common/triangle_grid.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/vbo/VEVBOLib.h"

namespace {

using vesk::TVEVBOElementFormat;

constexpr int kTriangles = 1000000;
constexpr int kParts = 100;
constexpr int kTrianglesPerPart = kTriangles / kParts;
constexpr int kTarget = 64;

using TRow = vesk::bench::TGridRow;

// Small triangles spread over the target, so the cost is in the vertices.
const std::vector<TRow>& Mesh() {
  static const std::vector<TRow> rows = vesk::bench::TriangleGrid(kTriangles, 1000, 1000, 1.0f, 0);
  return rows;
}

void EnsureContext() { static vesk::bench::TOffscreenGL context(kTarget); }

// The mesh in adapter parts: written, uploaded, ranges built.
struct TLibraryMesh {
  vesk::TVEVBOLib Vbos;
  vesk::TVEVBOAdapterLib Adapters{Vbos};
  vesk::TVEVBOAdapter* Adapter = nullptr;

  TLibraryMesh() {
    vesk::TVEVertex vertex;
    Adapter = Adapters.GetAdapter(nullptr, vertex);
    // Uploads once for all parts, as a level loader does.
    Adapters.InstallPendingUploads();
    const TRow* rows = Mesh().data();
    for (int p = 0; p < kParts; ++p) {
      const TRow* first = rows + static_cast<std::size_t>(p) * kTrianglesPerPart * 3;
      Adapter->AddPart([first](vesk::TVEVBOPart&, vesk::TVEVBOWriterBase& w) {
        w.Reserve(kTrianglesPerPart * 3);
        for (int i = 0; i < kTrianglesPerPart * 3; ++i) {
          w.Write(TVEVBOElementFormat::Vertex3f, first[i].Position, 12);
          w.Write(TVEVBOElementFormat::Vertex3f, first[i].Normal, 12);
        }
      });
    }
    Adapter->VBO()->MakeVBO(0, vesk::TVEVBOUsage::Static, true, false);
    Adapter->Rendering().Build();
  }
};

struct TPlainMesh {
  GLuint Buffer = 0;
  TPlainMesh() {
    glGenBuffers(1, &Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Mesh().size() * sizeof(TRow)), Mesh().data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  ~TPlainMesh() { glDeleteBuffers(1, &Buffer); }
};

void BM_VBOLibraryUpload(benchmark::State& state) {
  EnsureContext();
  Mesh();
  for (auto _ : state) {
    TLibraryMesh mesh;
    glFinish();
  }
}
BENCHMARK(BM_VBOLibraryUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainBufferUpload(benchmark::State& state) {
  EnsureContext();
  Mesh();
  for (auto _ : state) {
    TPlainMesh mesh;
    glFinish();
  }
}
BENCHMARK(BM_PlainBufferUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VBOLibraryFrame(benchmark::State& state) {
  EnsureContext();
  TLibraryMesh mesh;
  vesk::TVEVBO& vbo = *mesh.Adapter->VBO();
  const auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    vbo.Bind();
    vbo.ActivateElement(nullptr, vesk::TVEVBOElementKind::Normal, 0);
    vbo.ActivateElement(nullptr, vesk::TVEVBOElementKind::Vertex, 0);
    benchmark::DoNotOptimize(mesh.Adapter->Rendering().DrawAll(GL_TRIANGLES));
    vbo.DeactivateElement(nullptr, vesk::TVEVBOElementKind::Vertex, 0);
    vbo.DeactivateElement(nullptr, vesk::TVEVBOElementKind::Normal, 0);
    vbo.Unbind();
    glFinish();
  };
  // The driver finishes an upload lazily on the first draw: leave it out.
  frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VBOLibraryFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PlainDrawArraysFrame(benchmark::State& state) {
  EnsureContext();
  TPlainMesh mesh;
  const auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.Buffer);
    glNormalPointer(GL_FLOAT, sizeof(TRow), reinterpret_cast<const void*>(12));
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TRow), nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glFinish();
  };
  // The driver finishes an upload lazily on the first draw: leave it out.
  frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainDrawArraysFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
