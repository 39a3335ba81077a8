// The script machine's allocation paths against the general heap they keep a
// running script away from, and image loading against reading the bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunType.h"

using namespace vesk;

namespace {

// Two blocks of 24 and 100 bytes, freed in reverse order, the same sizes and order as the malloc
// baseline below.
void BM_MemoryManagerSmall(benchmark::State& state) {
  TQelScriptHeap heap;
  TQelMemoryManager mm(heap);
  for (auto _ : state) {
    const TQelAddr a = mm.GetMem(24);
    const TQelAddr b = mm.GetMem(100);
    // Using the sum keeps both addresses live, so neither allocation can be dropped.
    benchmark::DoNotOptimize(a + b);
    mm.FreeMem(b);
    mm.FreeMem(a);
  }
}
BENCHMARK(BM_MemoryManagerSmall);

void BM_MallocSmall(benchmark::State& state) {
  for (auto _ : state) {
    void* a = std::malloc(24);
    void* b = std::malloc(100);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    std::free(b);
    std::free(a);
  }
}
BENCHMARK(BM_MallocSmall);

// A cell with storage pushed and popped: the pool hands the same cell back.
void BM_StackPushNewPop(benchmark::State& state) {
  TQelScriptHeap heap;
  TQelMemoryManager mm(heap);
  TQelVarHelper helper(mm);
  TQelStack stack(helper);
  for (auto _ : state) {
    // Two cells of different kinds, both popped by PopCount(2), so the stack is empty again at the
    // start of each iteration.
    PQelVarData a = stack.PushNew(qvInt64);
    PQelVarData b = stack.PushNew(qvDouble);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    stack.PopCount(2);
  }
}
BENCHMARK(BM_StackPushNewPop);

// A kind byte plus separately allocated storage: the general-heap counterpart of a stack cell with
// storage.
struct PlainCell {
  std::uint8_t kind;
  void* data;
};

void BM_NewDeleteCells(benchmark::State& state) {
  std::vector<PlainCell*> stack;
  // Reserving 16 slots means push_back never reallocates inside the timed loop.
  stack.reserve(16);
  for (auto _ : state) {
    stack.push_back(new PlainCell{7, std::malloc(8)});
    stack.push_back(new PlainCell{9, std::malloc(8)});
    benchmark::DoNotOptimize(stack.data());
    // Frees each cell's storage, then the cell itself, newest first, mirroring the pops of the
    // pooled stack.
    for (int i = 0; i < 2; ++i) {
      std::free(stack.back()->data);
      delete stack.back();
      stack.pop_back();
    }
  }
}
BENCHMARK(BM_NewDeleteCells);

// 100,000 operations, 2,000 strings and 2,000 method entries.
const std::string& ImageBytes() {
  // Built once; u8 appends one byte, i32 four bytes low byte first (0x01020304 becomes 04 03 02
  // 01), and utf16 a length followed by each ASCII character with a zero byte after it.
  static const std::string bytes = [] {
    std::string s = "ONDR_PE";
    auto u8 = [&](std::uint8_t v) { s += static_cast<char>(v); };
    auto i32 = [&](std::int32_t v) {
      for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    auto utf16 = [&](const std::string& ascii) {
      i32(static_cast<std::int32_t>(ascii.size()));
      for (char c : ascii) {
        u8(static_cast<std::uint8_t>(c));
        u8(0);
      }
    };
    u8(1);
    i32(0);
    i32(0);
    i32(0);
    u8(2);
    u8(6);
    u8(0);
    i32(100000);
    // Each operation takes 1 + 4 + 4 = 9 bytes, so this section alone is 900,000 bytes.
    for (int i = 0; i < 100000; ++i) {
      u8(static_cast<std::uint8_t>(i % 101));
      i32(i);
      i32(-i);
    }
    u8(1);
    i32(2000);
    for (int i = 0; i < 2000; ++i) utf16("string constant " + std::to_string(i));
    u8(1);
    i32(2000);
    // Each entry gets its own numbered name, so no two of the 2,000 keys repeat.
    for (int i = 0; i < 2000; ++i) {
      u8(6);
      u8(1);
      u8(0);
      utf16("TSomeClass.Method" + std::to_string(i) + "[0]");
      utf16("System.Some.Unit");
      for (int k = 0; k < 3; ++k) i32(i);
      u8(1);
      i32(-1);
      u8(0);
      i32(2);
      u8(6);
      u8(0);
      u8(0);
      i32(2);
      u8(6);
      u8(9);
      u8(1);
      i32(0);
      utf16("");
    }
    return s;
  }();
  return bytes;
}

void BM_LoadImage(benchmark::State& state) {
  const std::string& bytes = ImageBytes();
  for (auto _ : state) {
    // A fresh stream and image each iteration, so every load starts from an empty image.
    TMemoryStream s(bytes);
    TQelPE pe;
    pe.LoadFromStream(s);
    benchmark::DoNotOptimize(pe.Metas().Count());
  }
  // Reporting iterations times the image size makes the throughput directly comparable with the
  // raw read below.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadImage);

// Baseline: the same bytes copied out of a memory stream in one read.
void BM_ReadImageBytes(benchmark::State& state) {
  const std::string& bytes = ImageBytes();
  std::string out(bytes.size(), '\0');
  for (auto _ : state) {
    TMemoryStream s(bytes);
    // One read of the whole image into a buffer sized before the loop, so the baseline does no
    // allocation while timed.
    s.ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadImageBytes);

}  // namespace

BENCHMARK_MAIN();
