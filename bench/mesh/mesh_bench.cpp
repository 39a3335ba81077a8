// A generated mesh library of 1,000,000 vertices (100 meshes of 10 primitives
// over 1 or 10 materials, one texture set per vertex) uploaded through the engine
// data's Prepare, next to a plain loop that packs the same vertex records into
// rows, one array per material, and uploads each with one glBufferData (the
// goal); and, for scale, next to one glBufferData of bytes packed beforehand.
// Freed heap stays with the process on both sides (the rows' arrays are
// megabytes each): the upload and its baseline reuse the same warm pages,
// where otherwise each round pays fresh page faults whose cost swings tenfold
// between runs on this machine.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/offscreen_gl.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"

namespace {

using namespace vesk;

constexpr int kMeshes = 100;
constexpr int kPrimitivesPerMesh = 10;
constexpr int kVerticesPerPrimitive = 1000;
constexpr int kMaxMaterials = 10;
constexpr std::size_t kRowSize = 32;  // position, normal, one texture set

struct TLibrary {
  bench::TOffscreenGL Context{16};
  TVEEngineData Engine{nullptr, true};
  std::vector<TVEMaterial*> Materials;
  // Kept outside the meshes, so every upload starts from the same primitives.
  std::vector<std::unique_ptr<TVEPrimitive>> Primitives;
  std::vector<std::uint8_t> Bytes;  // every row in primitive order

  TLibrary() {
    for (int m = 0; m < kMaxMaterials; ++m) Materials.push_back(Engine.Material().Add(std::to_string(m)));
    Bytes.reserve(static_cast<std::size_t>(kMeshes) * kPrimitivesPerMesh * kVerticesPerPrimitive * kRowSize);
    for (int p = 0; p < kMeshes * kPrimitivesPerMesh; ++p) {
      auto primitive = std::make_unique<TVEPrimitive>();
      primitive->VertexCache().SetCapacity(kVerticesPerPrimitive);
      for (int v = 0; v < kVerticesPerPrimitive; ++v) {
        const float x = static_cast<float>(v % 100), y = static_cast<float>(v / 100), z = static_cast<float>(p);
        primitive->AddVertex({x, y, z}, {0, 0, 1}, TGLVectorf2{x / 100, y / 10});
        const float row[8] = {x, y, z, 0, 0, 1, x / 100, y / 10};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
        Bytes.insert(Bytes.end(), bytes, bytes + sizeof(row));
      }
      Primitives.push_back(std::move(primitive));
    }
  }

  // Fresh buffers and meshes over the kept primitives, spread over materials.
  void Reset(int materials) {
    Engine.VBO().Clear();
    Engine.MeshLib().Clear();
    for (int m = 0; m < kMeshes; ++m) {
      TVEMesh* mesh = Engine.MeshLib().Add(std::to_string(m));
      mesh->OwnsPrimitives = false;
      for (int p = 0; p < kPrimitivesPerMesh; ++p) {
        TVEPrimitive* primitive = Primitives[static_cast<std::size_t>(m * kPrimitivesPerMesh + p)].get();
        primitive->Material = Materials[static_cast<std::size_t>(p % materials)];
        mesh->AddPrimitive(primitive);
      }
    }
  }

  std::size_t UploadedBytes() const {
    std::size_t bytes = 0;
    for (int i = 0; i < Engine.VBO().Count(); ++i) bytes += Engine.VBO().GetVBOi(i)->Written();
    return bytes;
  }
};

TLibrary& Library() {
  static TLibrary library;
  return library;
}

// Argument: the number of materials, that is of buffers the rows go to.
void BM_PrepareMeshLibrary(benchmark::State& state) {
  TLibrary& library = Library();
  for (auto _ : state) {
    state.PauseTiming();
    library.Reset(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    library.Engine.Prepare(nullptr);
    glFinish();
  }
  state.counters["bytes"] = static_cast<double>(library.UploadedBytes());
  state.counters["buffers"] = library.Engine.VBO().Count();
}
BENCHMARK(BM_PrepareMeshLibrary)->Arg(1)->Arg(kMaxMaterials)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneBufferData(benchmark::State& state) {
  TLibrary& library = Library();
  GLuint buffer = 0;
  for (auto _ : state) {
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(library.Bytes.size()), library.Bytes.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glFinish();
    state.PauseTiming();
    glDeleteBuffers(1, &buffer);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(library.Bytes.size());
}
BENCHMARK(BM_OneBufferData)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the number of materials. The rows of each material's primitives,
// in mesh order, packed from the records into an array sized beforehand and
// uploaded with one glBufferData; the arrays are freed in the time, as the
// engine frees the memory copies of its static buffers after the upload.
void BM_PackAndUpload(benchmark::State& state) {
  TLibrary& library = Library();
  const auto materials = static_cast<std::size_t>(state.range(0));
  std::vector<GLuint> buffers(materials);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    library.Reset(static_cast<int>(materials));
    state.ResumeTiming();
    {
      const auto slot = [&](const TVEMaterial* m) {
        return static_cast<std::size_t>(std::find(library.Materials.begin(), library.Materials.end(), m) -
                                        library.Materials.begin());
      };
      std::vector<std::size_t> counts(materials);
      for (int m = 0; m < library.Engine.MeshLib().GetCount(); ++m)
        for (const TVEPrimitive* p : library.Engine.MeshLib().GetItemI(m)->Primitives())
          counts[slot(p->Material)] += static_cast<std::size_t>(p->GetCount());
      std::vector<std::unique_ptr<float[]>> rows(materials);
      std::vector<float*> at(materials);
      for (std::size_t i = 0; i < materials; ++i) {
        rows[i] = std::make_unique_for_overwrite<float[]>(counts[i] * 8);
        at[i] = rows[i].get();
      }
      for (int m = 0; m < library.Engine.MeshLib().GetCount(); ++m)
        for (const TVEPrimitive* p : library.Engine.MeshLib().GetItemI(m)->Primitives()) {
          float*& out = at[slot(p->Material)];
          for (int v = 0; v < p->GetCount(); ++v, out += 8) {
            const TVEVertex& r = *p->GetItem(v);
            std::memcpy(out, &r.Position, 12);
            std::memcpy(out + 3, &r.Normal, 12);
            std::memcpy(out + 6, r.TexCoords.data(), 8);
          }
        }
      glGenBuffers(static_cast<GLsizei>(materials), buffers.data());
      bytes = 0;
      for (std::size_t i = 0; i < materials; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(counts[i] * kRowSize), rows[i].get(), GL_STATIC_DRAW);
        bytes += counts[i] * kRowSize;
      }
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glFinish();
    }
    state.PauseTiming();
    glDeleteBuffers(static_cast<GLsizei>(materials), buffers.data());
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["buffers"] = static_cast<double>(materials);
}
BENCHMARK(BM_PackAndUpload)->Arg(1)->Arg(kMaxMaterials)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return vxbench::RunWithRatios(
      argc, argv,
      {{"mesh library upload, 1,000,000 vertices, 1 material, vs packing and uploading the rows",
        "BM_PrepareMeshLibrary/1/real_time", "BM_PackAndUpload/1/real_time", true, 0.9},
       {"mesh library upload, 1,000,000 vertices, 10 materials, vs packing and uploading the rows",
        "BM_PrepareMeshLibrary/10/real_time", "BM_PackAndUpload/10/real_time", true, 0.9},
       {"mesh library upload, 1 material, vs one glBufferData of packed rows", "BM_PrepareMeshLibrary/1/real_time",
        "BM_OneBufferData/real_time", true, 0},
       {"mesh library upload, 10 materials, vs one glBufferData of packed rows", "BM_PrepareMeshLibrary/10/real_time",
        "BM_OneBufferData/real_time", true, 0}});
}
