// Throughput of the model reader and of the save passes on a 60,000-vertex
// model, next to a plain read of the same file.
#include <benchmark/benchmark.h>

#include <string>

#include "../common/missing_input.h"
#include "content/model/model_file_handler.h"
#include "platform/safe_file.h"

namespace {

// Every row reads the model: without it the row is skipped and names the file.
const std::string& MissingModel() {
  // Computed once on first call and kept for the process, so main's report and every row's skip
  // test see the same result.
  static const std::string missing = vxbench::FirstMissing({VX_BENCH_MODEL});
  return missing;
}

std::string ModelBytes() {
  std::string bytes;
  // A failed read returns an empty string, so callers test empty() to detect failure; a file that
  // reads as zero bytes is treated the same way.
  if (!platform::ReadFileContents(VX_BENCH_MODEL, bytes)) return {};
  return bytes;
}

void BM_PlainFileRead(benchmark::State& state) {
  if (vxbench::SkipIfMissing(state, MissingModel())) return;
  // Holds the length from the last iteration; bytes/s is that length times the iteration count, so
  // every read is taken to return the same size.
  int64_t size = 0;
  for (auto _ : state) {
    std::string bytes;
    if (!platform::ReadFileContents(VX_BENCH_MODEL, bytes)) {
      state.SkipWithError("model file not read");
      return;
    }
    size = static_cast<int64_t>(bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PlainFileRead);

void ReadModel(benchmark::State& state, bool fromFile) {
  if (vxbench::SkipIfMissing(state, MissingModel())) return;
  // The file is read once, outside the timed loop; the memory row only wraps these bytes in a new
  // stream on each iteration.
  const std::string bytes = ModelBytes();
  if (bytes.empty()) {
    state.SkipWithError("model file not read");
    return;
  }
  size_t vertices = 0;
  for (auto _ : state) {
    // Both rows run the same parse; the only difference is whether the stream is built from the
    // path or from the bytes already in memory.
    auto stream = fromFile ? content::TMemoryModelStream::FromFile(VX_BENCH_MODEL)
                           : std::make_unique<content::TMemoryModelStream>(bytes);
    content::TModelFileHandler handler(std::make_unique<content::TNullLogContext>(), std::move(stream));
    content::TCompleteModelData model;
    // Passing &model also fills the vertex buffers and parts that are read below; SaveModel passes
    // nullptr because it only needs textures and materials.
    if (!handler.ReadMaterials(model.Textures, model.Materials, &model)) {
      state.SkipWithError("model not read");
      return;
    }
    // Counts only the first vertex buffer and gives 0 when there is none.
    vertices = model.VertexBuffer.empty() ? 0 : model.VertexBuffer[0]->VertexList.size();
    benchmark::DoNotOptimize(model.ModelParts.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  // An iteration-invariant rate multiplies the count by the iterations and divides by the time:
  // 60,000 vertices over 100 iterations in 2 s gives 3,000,000 vertices/s.
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadModelFromMemory(benchmark::State& state) { ReadModel(state, false); }
void BM_ReadModelFromFile(benchmark::State& state) { ReadModel(state, true); }
BENCHMARK(BM_ReadModelFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadModelFromFile)->Unit(benchmark::kMillisecond);

// A save: the copy pass into memory, with or without the texture list.
void SaveModel(benchmark::State& state, bool withTextures) {
  if (vxbench::SkipIfMissing(state, MissingModel())) return;
  const std::string bytes = ModelBytes();
  content::TCompleteModelData model;
  {
    // The reader lives only in this block; the textures and materials it fills stay in model for
    // every timed save.
    content::TModelFileHandler reader(std::make_unique<content::TNullLogContext>(),
                                      std::make_unique<content::TMemoryModelStream>(bytes));
    if (bytes.empty() || !reader.ReadMaterials(model.Textures, model.Materials, nullptr)) {
      state.SkipWithError("model not read");
      return;
    }
  }
  for (auto _ : state) {
    // Each iteration gets the file bytes as input and a fresh empty output stream, so output never
    // builds up from one iteration to the next.
    content::TModelFileHandler writer(std::make_unique<content::TNullLogContext>(),
                                      std::make_unique<content::TMemoryModelStream>(bytes),
                                      std::make_unique<content::TMemoryModelStream>());
    // The two overloads differ only in whether the texture list is passed, which gives the two
    // rows.
    const bool ok = withTextures ? writer.WriteMaterials(model.Materials, model.Textures)
                                 : writer.WriteMaterials(model.Materials);
    if (!ok) {
      state.SkipWithError("model not written");
      return;
    }
    benchmark::DoNotOptimize(writer.Context().OutStream.get());
  }
  // Throughput is measured against the input file size, not against what was written.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_SaveModel(benchmark::State& state) { SaveModel(state, false); }
void BM_SaveModelWithTextures(benchmark::State& state) { SaveModel(state, true); }
BENCHMARK(BM_SaveModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveModelWithTextures)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Runs before the library reads the flags and uses the same cached result as the rows.
  vxbench::ReportMissing("model_bench", MissingModel());
  benchmark::Initialize(&argc, argv);
  // An unknown argument ends the run with status 1 before any row runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
