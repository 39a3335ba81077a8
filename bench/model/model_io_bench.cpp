// A model read from disk into the in-memory model against one fread of the
// file, its peak heap against the file size, and a save (the material rewrite
// into a replaced file) against a copy of the file; both writes end in fsync.
// The models are made here at start: flat triangles over 1,000,000 and
// 5,000,000 vertices, in parts of 3000 triangles.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sendfile.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../common/alloc_counter.h"
#include "../common/bench_ratio.h"
#include "content/model/model_file_handler.h"
#include "platform/safe_file.h"

namespace {

namespace fs = std::filesystem;

// Appends v in little-endian order, low byte first: 0x01020304 becomes the bytes 04 03 02 01.
void Put32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k));
}
// memcpy moves the float's bit pattern into an integer unchanged, and Put32 then writes it
// little-endian.
void PutF(std::string& s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(s, v);
}
// Builds a chunk: four id bytes with no terminator, a 32-bit body length, then the body. LODT
// wraps a whole LODE chunk this way.
std::string Section(const char* id, const std::string& body) {
  std::string s(id, 4);
  Put32(s, static_cast<uint32_t>(body.size()));
  return s + body;
}

std::string MakeModel(int vertices) {
  // Integer division: 1,000,000 vertices give 333,333 triangles, so the last vertex is never
  // indexed.
  const int triangles = vertices / 3;
  std::string text;
  for (const char* name : {"A.DDS", "B.DDS", "C.DDS"}) {
    std::string entry(64, '\0');
    std::memcpy(entry.data(), name, std::strlen(name));
    text += entry;
  }
  std::string mate;
  // Four materials of 30 words each: two header words, then 28 words whose first seven are m % 3,
  // which is 0, 1, 2, 0 across the four.
  for (int m = 0; m < 4; ++m) {
    Put32(mate, 0x2);
    Put32(mate, 0);
    for (int w = 0; w < 28; ++w) Put32(mate, w < 7 ? m % 3 : 0x3F000000u + w);
  }
  std::string indx;
  indx.reserve(static_cast<size_t>(triangles) * 12);
  // Indices run 0, 1, 2, … in order, so no two triangles share a vertex.
  for (int i = 0; i < triangles * 3; ++i) Put32(indx, static_cast<uint32_t>(i));
  std::string vert;
  vert.reserve(static_cast<size_t>(vertices) * 32);
  // Eight floats per vertex, matching the 32-byte reserve: three that vary with i, a constant 0,
  // 0, 1, then two fractions below 1.
  for (int i = 0; i < vertices; ++i) {
    for (float f : {float(i % 97), float(i % 89), float(i % 83), 0.0f, 0.0f, 1.0f, (i % 7) / 7.0f, (i % 5) / 5.0f})
      PutF(vert, f);
  }
  std::string tran;
  // Eight 4x4 matrices: e % 5 == 0 picks entries 0, 5, 10 and 15 and sets them to 1, and entry 12
  // holds the node number n.
  for (int n = 0; n < 8; ++n)
    for (int e = 0; e < 16; ++e) PutF(tran, e % 5 == 0 ? 1.0f : (e == 12 ? float(n) : 0.0f));
  std::string amap, scen;
  for (int n = 0; n < 8; ++n) {
    Put32(amap, 0);
    Put32(amap, static_cast<uint32_t>(n));
    // The nodes form a chain: node n points to n + 1, node 7 ends it with -1, and every peer is
    // -1.
    const int16_t child = n < 7 ? static_cast<int16_t>(n + 1) : -1, peer = -1;
    scen.append(reinterpret_cast<const char*>(&child), 2).append(reinterpret_cast<const char*>(&peer), 2);
    Put32(scen, 0);
  }
  std::string lode;
  Put32(lode, 0);
  // 333,333 triangles give 112 parts; the last one holds 333,333 − 111 × 3000 = 333. Words 8 and 9
  // carry first * 3 and count * 3, both counted in indices; p % 8 stays below the 8 nodes and p %
  // 4 below the 4 materials.
  for (int p = 0, first = 0; first < triangles; ++p, first += 3000) {
    const int count = std::min(3000, triangles - first);
    lode += "PART";
    for (const int v : {36, 1, p % 8, p % 4, 0, 0, 0, first * 3, count * 3, 0}) Put32(lode, static_cast<uint32_t>(v));
  }
  const std::string mdld = Section("TEXT", text) + Section("MATE", mate) + Section("INDX", indx) +
                           Section("VERT", vert) + Section("TRAN", tran) + Section("AMAP", amap) +
                           Section("SCEN", scen) + Section("LODT", Section("LODE", lode));
  const std::string body = "MDLX" + Section("MDLD", mdld);
  std::string file = "RIFF";
  // The RIFF length covers "MDLX" and the MDLD chunk but not the 8-byte RIFF header itself.
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

struct Scratch {
  Scratch() {
    // The process id in the folder name keeps concurrent runs apart; the destructor removes the
    // folder at static destruction.
    dir = fs::temp_directory_path() / ("vx_model_io_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  fs::path dir;
};

const fs::path& Model(int vertices) {
  static Scratch scratch;
  static std::map<int, fs::path> made;
  // operator[] inserts an empty path on first lookup, so an empty path means the model is not
  // written yet. Each size is generated once, even though a row's function may be called several
  // times.
  auto& path = made[vertices];
  if (path.empty()) {
    path = scratch.dir / ("model_" + std::to_string(vertices) + ".mdl");
    platform::ReplaceFileContents(path, MakeModel(vertices));
  }
  // The returned reference stays valid because inserting into a std::map never moves existing
  // entries.
  return path;
}

int64_t FileSize(const fs::path& p) { return static_cast<int64_t>(fs::file_size(p)); }

void BM_FreadWholeFile(benchmark::State& state) {
  const fs::path& file = Model(static_cast<int>(state.range(0)));
  const int64_t size = FileSize(file);
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    // Allocation is inside the timed loop, just as it is for the model read it is paired with.
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    benchmark::DoNotOptimize(buffer[got - 1]);
    std::free(buffer);
  }
  state.SetBytesProcessed(state.iterations() * size);
}
// Uses real time because time spent waiting on I/O does not show up as CPU time.
BENCHMARK(BM_FreadWholeFile)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModelFromDisk(benchmark::State& state) {
  const fs::path& file = Model(static_cast<int>(state.range(0)));
  const int64_t size = FileSize(file);
  long long peak = 0;
  for (auto _ : state) {
    const long long start = vxbench::StartPeak();
    {
      // Handler and model live in this block, so they are freed before the next iteration calls
      // StartPeak.
      content::TModelFileHandler handler(std::make_unique<content::TNullLogContext>(),
                                         content::TFileModelStream::Open(file));
      content::TCompleteModelData model;
      if (!handler.ReadMaterials(model.Textures, model.Materials, &model)) {
        state.SkipWithError("model not read");
        return;
      }
      benchmark::DoNotOptimize(model.ModelParts.data());
      // Peak is sampled while the model is still alive and kept as the largest over all
      // iterations.
      peak = std::max(peak, vxbench::PeakSince(start));
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
  // Divides by the file size: a 1,000,000-vertex file is about 36 MB (32 MB of vertices, 4 MB of
  // indices), so a 54 MB peak would give 1.5.
  state.counters["peak/file"] = static_cast<double>(peak) / static_cast<double>(size);
}
BENCHMARK(BM_ReadModelFromDisk)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What cp does on Linux: the kernel copies, then the copy is flushed.
void BM_CopyFileWithFsync(benchmark::State& state) {
  const fs::path& file = Model(static_cast<int>(state.range(0)));
  const fs::path copy = file.string() + ".copy";
  const int64_t size = FileSize(file);
  for (auto _ : state) {
    const int in = ::open(file.c_str(), O_RDONLY);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // copy_file_range may copy less than requested, so the loop repeats until nothing is left; it
    // stops early on an error or a zero-byte return.
    for (int64_t left = size; left > 0;) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (n <= 0) break;
      left -= n;
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
  }
  // The copy is removed only after all iterations; every iteration truncates and overwrites it.
  fs::remove(copy);
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_CopyFileWithFsync)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveModelMaterials(benchmark::State& state) {
  const fs::path& file = Model(static_cast<int>(state.range(0)));
  const fs::path saved = file.string() + ".saved";
  const int64_t size = FileSize(file);
  content::TCompleteModelData model;
  {
    content::TModelFileHandler reader(std::make_unique<content::TNullLogContext>(),
                                      content::TFileModelStream::Open(file));
    // Materials are read once, untimed; each iteration then rewrites from the same file into
    // saved.
    if (!reader.ReadMaterials(model.Textures, model.Materials, nullptr)) {
      state.SkipWithError("model not read");
      return;
    }
  }
  content::TNullLogContext log;
  for (auto _ : state) {
    // The callback writes only the materials, and everything else in the file comes from
    // RewriteModelFile's own handling.
    const bool ok = content::RewriteModelFile(file, saved, log, [&](content::TModelFileHandler& handler) {
      return handler.WriteMaterials(model.Materials);
    });
    if (!ok) {
      state.SkipWithError("model not saved");
      return;
    }
  }
  fs::remove(saved);
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_SaveModelMaterials)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process on both sides of each pair: a page
  // fault costs microseconds on a virtual machine and would otherwise swamp
  // what is measured.
  mallopt(M_MMAP_MAX, 0);
  // With M_MMAP_MAX at 0 even large blocks come from the heap instead of separate mappings, and a
  // 1 << 30 byte trim threshold keeps freed memory from being returned.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Row names carry the /real_time suffix because every row uses UseRealTime; each name must match
  // a registered row exactly.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"model read, 1,000,000 vertices, vs fread", "BM_ReadModelFromDisk/1000000/real_time",
        "BM_FreadWholeFile/1000000/real_time", true, 0.6},
       {"model read, 5,000,000 vertices, vs fread", "BM_ReadModelFromDisk/5000000/real_time",
        "BM_FreadWholeFile/5000000/real_time", true, 0.6},
       {"model save (material rewrite), vs cp, fsync", "BM_SaveModelMaterials/1000000/real_time",
        "BM_CopyFileWithFsync/1000000/real_time", false, 2.0}},
      {{"peak heap while reading, 1,000,000 vertices, / file size", "BM_ReadModelFromDisk/1000000/real_time",
        "peak/file", 1.5},
       {"peak heap while reading, 5,000,000 vertices, / file size", "BM_ReadModelFromDisk/5000000/real_time",
        "peak/file", 1.5}});
}
