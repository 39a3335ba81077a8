// MD3 characters of three generated 200-frame parts (two 12 x 12 grids each).
// Loading one, next to one fread of the three files plus decoding their
// vertices into floats with a plain loop; advancing and rebuilding 20 of them
// for 1,000 frames (Update, UpdateBuffers), next to a plain loop writing the
// same interpolated rows into one buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "../common/missing_input.h"
#include "../common/read_file.h"
#include "../common/offscreen_gl.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/engine/models/VEMD3Character.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/foundation/util/VETimers.h"

namespace {

using namespace vesk;

// Each timed round of the update rows steps all 20 characters 1,000 times, which is 20,000 updates
// in all.
constexpr int kCharacters = 20;
constexpr int kFrames = 1000;
// The three part files that the plain reader opens from the character's mesh folder, in this
// order.
const char* const kParts[] = {"feet.md3", "body.md3", "head.md3"};

TVEURL CharacterURL() { return TVEURLHelper::FromPath(std::string(VX_BENCH_MD3_CHARACTER) + "/model.md3"); }

// The first file the character is read from that is not there (its parts,
// their skins, the animation); empty when all are.
const std::string& MissingInput() {
  // Built once, on the first call; main and every row share the answer.
  static const std::string missing = [] {
    const std::string folder = VX_BENCH_MD3_CHARACTER;
    return vxbench::FirstMissing({folder + "/mesh/feet.md3", folder + "/mesh/body.md3", folder + "/mesh/head.md3",
                                  folder + "/skins/feet.skin", folder + "/skins/body.skin",
                                  folder + "/skins/head.skin", folder + "/animation/animation.cfg"});
  }();
  return missing;
}

// Every row reads the character: without it the row is skipped and names the file.
bool SkipIfMissing(benchmark::State& state) { return vxbench::SkipIfMissing(state, MissingInput()); }

// Sixty frames a second.
class TFixedTimer : public TVEPerfTimer {
 public:
  // The constructor zeroes MaxDelta and feeds four updates of 1/60 second; Tick does nothing,
  // Counter always returns 0 and ToMicroseconds passes counts through, so no clock is read.
  TFixedTimer() {
    MaxDelta = 0;
    for (int i = 0; i < 4; ++i) Update(1.0 / 60);
  }
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
};

// The context outlives the buffers of the characters.
struct TWorld {
  // Members are built in declaration order and destroyed in reverse, so the context exists before
  // the engine and the characters are made, and it is destroyed last.
  bench::TOffscreenGL Context{16};
  TVEEngineData Engine{nullptr, true};
  std::vector<std::unique_ptr<TVEMD3Character>> Characters;
  TWorld() {
    VEProtocols();
    BuildMD3NormalTable();
    // Every character is loaded, placed at the identity transform and given its buffers here, so
    // BM_MD3UpdateRebuild starts from built buffers.
    for (int i = 0; i < kCharacters; ++i) {
      auto c = std::make_unique<TVEMD3Character>();
      c->Load(CharacterURL(), &Engine);
      c->Transform(TMatrix4::Identity());
      c->BuildBuffers();
      Characters.push_back(std::move(c));
    }
  }
  ~TWorld() { Characters.clear(); }
};

TWorld& World() {
  static TWorld world;
  return world;
}

void BM_MD3CharacterLoad(benchmark::State& state) {
  if (SkipIfMissing(state)) return;
  TVEEngineData& engine = World().Engine;
  for (auto _ : state) {
    TVEMD3Character character;
    character.Load(CharacterURL(), &engine);
    // A legs part with other than 200 decoded frames marks the row as failed, instead of timing a
    // partial load.
    if (character.Legs().DecodedFrames() != 200) state.SkipWithError("the legs did not load");
    benchmark::DoNotOptimize(character.Head().Surfaces.data());
  }
}
BENCHMARK(BM_MD3CharacterLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MD3FreadDecode(benchmark::State& state) {
  if (SkipIfMissing(state)) return;
  // The same table the reader decodes normals with, made once.
  std::vector<float> table(256 * 256 * 3);
  const double step = 2 * std::numbers::pi / 255;
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      float* n = &table[static_cast<std::size_t>(i * 256 + j) * 3];
      n[0] = static_cast<float>(std::sin(i * step) * std::cos(j * step));
      n[1] = static_cast<float>(std::sin(i * step) * std::sin(j * step));
      n[2] = static_cast<float>(std::cos(i * step));
    }
  const std::string folder = std::string(VX_BENCH_MD3_CHARACTER) + "/mesh/";
  for (auto _ : state) {
    std::size_t vertices = 0;
    for (const char* name : kParts) {
      // Each part is read whole inside the timed loop, so the file read is part of every round.
      const std::vector<char> bytes = vesk::bench::FreadWhole(folder + name);
      if (bytes.empty()) {
        state.SkipWithError("short read");
        return;
      }
      // header[19] is used as the frame count, header[21] as the surface count and header[25] as
      // the byte offset of the first surface.
      std::int32_t header[27];
      std::memcpy(header, bytes.data(), sizeof header);
      const std::int32_t frames = header[19], surfaces = header[21];
      std::size_t at = static_cast<std::size_t>(header[25]);
      // Within a surface, h[20] times the frame count gives the number of vertex records, h[25] is
      // their offset from the surface start and h[26] is the step to the next surface.
      for (std::int32_t s = 0; s < surfaces; ++s) {
        std::int32_t h[27];
        std::memcpy(h, bytes.data() + at, sizeof h);
        const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(h[20]);
        std::vector<float> decoded(count * 6);
        const char* v = bytes.data() + at + h[25];
        // Each 8-byte record holds three 16-bit coordinates, each scaled by 1/64, followed by two
        // bytes that index the normal table as (v[6] * 256 + v[7]) * 3.
        for (std::size_t i = 0; i < count; ++i, v += 8) {
          std::int16_t xyz[3];
          std::memcpy(xyz, v, 6);
          float* out = &decoded[i * 6];
          out[0] = xyz[0] / 64.0f;
          out[1] = xyz[1] / 64.0f;
          out[2] = xyz[2] / 64.0f;
          const float* n = &table[(static_cast<std::size_t>(static_cast<std::uint8_t>(v[6])) * 256 +
                                   static_cast<std::uint8_t>(v[7])) * 3];
          out[3] = n[0];
          out[4] = n[1];
          out[5] = n[2];
        }
        benchmark::DoNotOptimize(decoded.data());
        vertices += count;
        at += static_cast<std::size_t>(h[26]);
      }
    }
    // 3 parts × 2 surfaces × 200 frames × 144 vertices = 172,800 records; any other total fails
    // the row.
    if (vertices != 3 * 2 * 200 * 144) state.SkipWithError("wrong vertex count");
  }
}
BENCHMARK(BM_MD3FreadDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MD3UpdateRebuild(benchmark::State& state) {
  if (SkipIfMissing(state)) return;
  TWorld& world = World();
  TFixedTimer timer;
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame)
      for (const auto& c : world.Characters) {
        c->Update(timer);
        // BuildBuffers runs only for a character whose update set NeedsRebuild.
        if (c->NeedsRebuild) c->BuildBuffers();
      }
  }
  // Touching the front buffer's rows after the loop keeps the timed work from being treated as
  // unused.
  benchmark::DoNotOptimize(world.Characters.front()->Settings().FrontBuffer->Rows());
}
BENCHMARK(BM_MD3UpdateRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows the characters write (texture, normal, position), from the same
// decoded frames, stepping the frame the way a 15-frame-a-second part does.
void BM_PlainRowLoop(benchmark::State& state) {
  if (SkipIfMissing(state)) return;
  TWorld& world = World();
  std::size_t rowsPerFrame = 0;
  // Three rows per triangle, summed over every surface of every part of all 20 characters; each
  // row is ten floats.
  for (const auto& c : world.Characters)
    for (TVEMD3Model* part : {&c->Legs(), &c->Torso(), &c->Head()})
      for (const TVEMD3Mesh& mesh : part->Surfaces) rowsPerFrame += 3 * mesh.Triangles.size();
  std::vector<float> rows(rowsPerFrame * 10);
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      // The buffer is overwritten from its start on every frame.
      float* out = rows.data();
      // Each source frame is held for four of the 60-per-second steps, and cur stays within
      // 0..198, so next never goes past frame 199; for example, frame 803 gives cur = 200 % 199 =
      // 1, next = 2 and f = 3/4.
      const std::size_t cur = static_cast<std::size_t>(frame / 4 % 199), next = cur + 1;
      const float f = static_cast<float>(frame % 4) / 4;
      for (const auto& c : world.Characters)
        for (TVEMD3Model* part : {&c->Legs(), &c->Torso(), &c->Head()})
          for (const TVEMD3Mesh& mesh : part->Surfaces) {
            const std::size_t n = static_cast<std::size_t>(mesh.Header.VertexCount);
            const TVEMD3VeskVertex* a = &mesh.Vertices[cur * n];
            const TVEMD3VeskVertex* b = &mesh.Vertices[next * n];
            // Triangles are walked from the last to the first; each corner writes texture S and T,
            // the constants 0 and 1, then the blended normal and the blended position.
            for (std::size_t t = mesh.Triangles.size(); t-- > 0;)
              for (const std::int32_t i : mesh.Triangles[t].Index) {
                const TVEMD3TexCoord& uv = mesh.TexCoords[static_cast<std::size_t>(i)];
                out[0] = uv.S;
                out[1] = uv.T;
                out[2] = 0;
                out[3] = 1;
                for (int k = 0; k < 3; ++k) {
                  out[4 + k] = a[i].Normal[k] + (b[i].Normal[k] - a[i].Normal[k]) * f;
                  out[7 + k] = a[i].Position[k] + (b[i].Position[k] - a[i].Position[k]) * f;
                }
                out += 10;
              }
          }
      benchmark::DoNotOptimize(rows.data());
    }
  }
}
BENCHMARK(BM_PlainRowLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // With all inputs present, the characters are loaded before any row runs, so their loading and
  // buffer builds fall outside every timing; otherwise the missing file is reported and each row
  // skips itself.
  if (MissingInput().empty())
    World();
  else
    vxbench::ReportMissing("md3_bench", MissingInput());
  return vxbench::RunWithRatios(
      argc, argv,
      {{"MD3 character load, 3 x 200 frames, vs fread + decode", "BM_MD3CharacterLoad/real_time",
        "BM_MD3FreadDecode/real_time", true, 0.5},
       {"20 MD3 characters x 1,000 frames, Update + UpdateBuffers, vs plain row loop",
        "BM_MD3UpdateRebuild/real_time", "BM_PlainRowLoop/real_time", false, 1.5}});
}
