// The engine's string dictionary against std::unordered_map on the same keys:
// filling a dictionary and looking every key up, at 100k and 1M keys.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/foundation/util/VEDictionary.h"

using namespace vesk;

namespace {

// Resource-like names: a shared prefix and a running number.
const std::vector<std::string>& Keys(std::size_t n) {
  // The key list is rebuilt only when n changes, so a reference from an earlier call with another
  // n sees the new keys.
  static std::vector<std::string> keys;
  if (keys.size() != n) {
    keys.clear();
    keys.reserve(n);
    // 7919 is prime and shares no factor with 100,000 or 1,000,000, so i * 7919 % n visits each
    // number below n once. This gives no duplicate keys, in a scrambled order; for n = 100,000, i
    // = 13 yields part_2947.
    for (std::size_t i = 0; i < n; ++i) keys.push_back("textures/aircraft/part_" + std::to_string(i * 7919 % n) + ".dds");
  }
  return keys;
}

// The value is offset by one so that even key 0 has a non-null value.
void* Val(std::size_t i) { return reinterpret_cast<void*>(i + 1); }

void BM_DictionaryInsert(benchmark::State& state) {
  const auto& keys = Keys(state.range(0));
  for (auto _ : state) {
    TDictionary d;
    for (std::size_t i = 0; i < keys.size(); ++i) d.Add(keys[i], Val(i));
    // The count is passed to DoNotOptimize so the filling cannot be dropped.
    benchmark::DoNotOptimize(d.Count());
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_UnorderedMapInsert(benchmark::State& state) {
  const auto& keys = Keys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, void*> m;
    for (std::size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], Val(i));
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}

// Only the lookups are timed: the dictionary is filled once before the loop.
void BM_DictionaryLookup(benchmark::State& state) {
  const auto& keys = Keys(state.range(0));
  TDictionary d;
  for (std::size_t i = 0; i < keys.size(); ++i) d.Add(keys[i], Val(i));
  for (auto _ : state) {
    for (const auto& k : keys) benchmark::DoNotOptimize(d.GetItem(k));
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  const auto& keys = Keys(state.range(0));
  std::unordered_map<std::string, void*> m;
  for (std::size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], Val(i));
  for (auto _ : state) {
    // find never returns end here, because every key was inserted before the loop.
    for (const auto& k : keys) benchmark::DoNotOptimize(m.find(k)->second);
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}

}  // namespace

BENCHMARK(BM_DictionaryInsert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapInsert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictionaryLookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapLookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
