// Importing a generated OBJ file of 1,000,000 triangles with normals, texture
// coordinates and four materials, next to tinyobjloader loading the same file;
// importing the same geometry as a vskmodel file, next to one fread of the
// file plus a copy of its vertex floats.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/read_file.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/engine/models/VEVeskModelImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"

#ifdef VX_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace vesk;

// Each side has 708 vertices, so the file holds 501,264 vertices, and each of them gets one v, one
// vt and one vn line.
constexpr int kGrid = 708;  // 707 * 707 quads, two triangles each: 999,698 triangles
constexpr int kMaterials = 4;

// Materials keeps pointers to Textures and Shaders, so those two members must stay declared above
// it: they are then constructed before Materials and destroyed after it.
struct TTargets {
  TVEXMLTextureDataLib Data;
  TVEXMLTextureLib Textures;
  TVEXMLMaterialShaderLib Shaders{nullptr};
  TVEXMLMaterialLib Materials{&Textures, &Shaders};
  TVEMeshLib Meshes;

  // Points every library of the importer at this instance and sets SourceURL, which OpenStream
  // reads, so it must run before the stream is opened.
  void Wire(TVEModelImporter& importer, const fs::path& file) {
    importer.MaterialLib = &Materials;
    importer.TextureLib = &Textures;
    importer.TextureDataLib = &Data;
    importer.MeshLib = &Meshes;
    importer.MaterialShaderLib = &Shaders;
    importer.SourceURL = TVEURLHelper::FromPath(file);
  }
};

struct TFiles {
  fs::path Folder, Obj, Vsk;
  std::size_t Triangles = 0;

  TFiles() {
    VEProtocols();
    // The folder name carries the process id, so two runs at the same time write to separate
    // folders.
    Folder = fs::temp_directory_path() / ("vx_importer_bench_" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    Obj = Folder / "grid.obj";
    Vsk = Folder / "grid.vskmodel";
    std::string text = "# generated grid\nmtllib grid.mtl\n";
    // The longest line is a face line of nine indices of up to six digits (about 75 characters),
    // so 160 fits, and snprintf's return value is the length that gets appended.
    char line[160];
    // Vertices are written row by row with one v, vt and vn each, so vertex (x, y) has the 1-based
    // OBJ index y * kGrid + x + 1 in all three lists.
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        // The height z = (x * y % 17) * 0.001 gives an uneven surface, for example x = 3, y = 7:
        // 21 % 17 = 4, so z = 0.004.
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x * 0.01,
                                                                 y * 0.01, (x * y % 17) * 0.001)));
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "vt %.6f %.6f\n",
                                                                 x / double(kGrid), y / double(kGrid))));
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n",
                                                                 0.01 * (x % 7), 0.01 * (y % 5), 1.0)));
      }
    // band = 707 / 4 + 1 = 177, so new groups start at rows 0, 177, 354 and 531, and y / band
    // never exceeds 706 / 177 = 3, which matches the four materials m0 to m3.
    const int band = (kGrid - 1) / kMaterials + 1;
    for (int y = 0; y + 1 < kGrid; ++y) {
      if (y % band == 0) text += "g band" + std::to_string(y / band) + "\nusemtl m" + std::to_string(y / band) + "\n";
      for (int x = 0; x + 1 < kGrid; ++x) {
        // a is the quad's corner at (x, y), b is the next vertex in the row, c is the vertex
        // diagonally above b, and d is the vertex above a. For x = y = 0 this gives a = 1, b = 2,
        // c = 710, d = 709, split into triangles a-b-c and a-c-d.
        const int a = y * kGrid + x + 1, b = a + 1, c = a + kGrid + 1, d = a + kGrid;
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                                                                 a, a, b, b, b, c, c, c)));
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                                                                 a, a, c, c, c, d, d, d)));
        Triangles += 2;
      }
    }
    Write(Obj, text);
    std::string mtl;
    for (int m = 0; m < kMaterials; ++m)
      mtl += "newmtl m" + std::to_string(m) + "\nKd 0." + std::to_string(m + 1) + " 0.5 0.5\nNs 20\n";
    Write(Folder / "grid.mtl", mtl);

    // The same geometry as the engine's own format.
    TTargets targets;
    // Builds the vskmodel file by importing the OBJ once with the engine's importer and exporting
    // the result.
    TVEObjModelImporter importer;
    targets.Wire(importer, Obj);
    auto in = TVEModelImporter::OpenStream(importer.SourceURL);
    importer.Import(*in, importer.Options);
    TVEVeskModelImporter writer;
    TMemoryStream out;
    // Only mesh 0 is exported, so the vskmodel row check in ImportFile holds only while the OBJ
    // import puts every triangle in that first mesh.
    TVEMesh* meshes[] = {targets.Meshes.GetItemI(0)};
    writer.Export(out, meshes);
    Write(Vsk, out.Bytes());
  }
  ~TFiles() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during static destruction at
    // exit.
    fs::remove_all(Folder, ec);
  }
  static void Write(const fs::path& file, const std::string& bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

// The function-local static builds the files once, on the first call, and removes them at exit.
TFiles& Files() {
  static TFiles files;
  return files;
}

// Adds up the vertex count of every primitive in every mesh; with three rows per triangle, the
// expected total is 3 * 999,698 = 2,999,094.
std::size_t ImportedRows(const TVEMeshLib& meshes) {
  std::size_t rows = 0;
  for (int m = 0; m < meshes.GetCount(); ++m)
    for (const TVEPrimitive* p : meshes.GetItemI(m)->Primitives()) rows += static_cast<std::size_t>(p->GetCount());
  return rows;
}

// The libraries of one round are freed outside the time, as the baselines'
// results are.
template <class Importer>
void ImportFile(benchmark::State& state, const fs::path& file) {
  // Declared outside the loop so the libraries of one round can be destroyed while timing is
  // paused.
  std::unique_ptr<TTargets> targets;
  for (auto _ : state) {
    // Building fresh libraries and wiring the importer stay outside the time, so only opening the
    // stream and importing are measured.
    state.PauseTiming();
    targets = std::make_unique<TTargets>();
    Importer importer;
    targets->Wire(importer, file);
    state.ResumeTiming();
    auto in = TVEModelImporter::OpenStream(importer.SourceURL);
    importer.Import(*in, importer.Options);
    state.PauseTiming();
    // The count check runs while timing is paused, so it adds nothing to the measured time.
    if (ImportedRows(targets->Meshes) != 3 * Files().Triangles) state.SkipWithError("wrong row count");
    targets.reset();
    state.ResumeTiming();
  }
}

void BM_ObjImport(benchmark::State& state) { ImportFile<TVEObjModelImporter>(state, Files().Obj); }
BENCHMARK(BM_ObjImport)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VX_HAVE_TINYOBJLOADER
void BM_TinyObjLoad(benchmark::State& state) {
  const std::string path = Files().Obj.string(), folder = Files().Folder.string() + "/";
  for (auto _ : state) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The last argument asks tinyobjloader to triangulate, so each face adds three indices to the
    // count checked below.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), folder.c_str(), true))
      state.SkipWithError("tinyobjloader failed");
    std::size_t corners = 0;
    for (const auto& shape : shapes) corners += shape.mesh.indices.size();
    if (corners != 3 * Files().Triangles) state.SkipWithError("wrong corner count");
    state.PauseTiming();
    // Freeing the two large results happens outside the time, which matches ImportFile, where the
    // libraries are freed while timing is paused.
    attrib = {};
    shapes = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TinyObjLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_VskImport(benchmark::State& state) { ImportFile<TVEVeskModelImporter>(state, Files().Vsk); }
BENCHMARK(BM_VskImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fread, then the vertex floats of every record copied out.
void BM_VskFreadCopy(benchmark::State& state) {
  const std::string path = Files().Vsk.string();
  std::vector<float> floats;
  for (auto _ : state) {
    const std::vector<char> bytes = vesk::bench::FreadWhole(path);
    if (bytes.empty()) {
      state.SkipWithError("short read");
      return;
    }
    // Parsing starts five bytes into the file, at the first 32-bit count.
    const char* p = bytes.data() + 5;
    // Reads a 32-bit integer in host byte order from p with memcpy, which allows unaligned data,
    // and moves p past it.
    auto i32 = [&p] {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      p += 4;
      return v;
    };
    // clear keeps the vector's capacity, so rounds after the first reuse the same memory.
    floats.clear();
    std::size_t rows = 0;
    for (std::int32_t m = i32(); m > 0; --m) {
      // Skips a block whose byte length comes right before it; the same happens in the primitive
      // loop below, plus two more bytes.
      p += i32();
      for (std::int32_t q = i32(); q > 0; --q) {
        p += i32() + 2;
        const std::int32_t count = i32();
        for (std::int32_t v = 0; v < count; ++v, ++rows) {
          // The byte at offset 41 sets how many 16-byte groups follow the fixed part, and each row
          // takes 10 + 4 * sets floats; with sets = 1 that is 14 floats from a 58-byte span.
          const auto sets = static_cast<std::uint8_t>(p[41]);
          const std::size_t at = floats.size();
          floats.resize(at + 10 + 4 * sets);
          // Copies bytes 0 to 23 and 25 to 40 and leaves out the bytes at offsets 24 and 41.
          std::memcpy(floats.data() + at, p, 24);
          std::memcpy(floats.data() + at + 6, p + 25, 16);
          std::memcpy(floats.data() + at + 10, p + 42, 16 * sets);
          p += 42 + 16 * sets;
          // The byte after the groups decides how far to skip: 25 bytes when it is non-zero and
          // sets > 1, otherwise 1.
          p += (*p && sets > 1) ? 25 : 1;
        }
      }
    }
    if (rows != 3 * Files().Triangles) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(floats.data());
  }
}
BENCHMARK(BM_VskFreadCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
#ifndef VX_HAVE_TINYOBJLOADER
  std::printf("baseline skipped: tinyobjloader (scripts/install-deps.sh --bench) for the OBJ import\n");
#endif
  // Freed heap stays with the process, as in the sector, collision and model
  // benchmarks: both sides then reuse warm pages, where otherwise each import
  // pays fresh page faults for its hundreds of megabytes and tinyobjloader's
  // vectors, freed inside its own loop, would not.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Generating the files here, before any benchmark runs, keeps that work out of every timed loop.
  Files();
  return vxbench::RunWithRatios(
      argc, argv,
      {{"OBJ import, 1,000,000 triangles, vs tinyobjloader", "BM_ObjImport/real_time", "BM_TinyObjLoad/real_time",
        true, 0.5},
       {"vskmodel import, same geometry, vs fread + float copy", "BM_VskImport/real_time",
        "BM_VskFreadCopy/real_time", true, 0.4}});
}
