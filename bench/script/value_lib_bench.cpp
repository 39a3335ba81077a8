// Script value libraries against their plain baselines: Strings.Replace with
// both flags over a 1 MB text holding 100,000 matches, against a plain
// search-and-append loop with the same case mapping (and 4 MB against 1 MB,
// for linearity); Convert.ToString of 1,000,000 doubles in the general
// format, against snprintf with "%.15G".
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/script/ScriptEngine/QelIncConvert.h"
#include "Engine/script/ScriptEngine/QelIncStrings.h"
#include "platform/unicode.h"
#include "../common/bench_ratio.h"

using namespace vesk;

namespace {

// n units; every tenth position starts "aB" (matched as "AB" ignoring case).
std::u16string ReplaceText(std::size_t units) {
  std::u16string s;
  s.reserve(units);
  const std::u16string chunk = u"aBcdefghij";
  while (s.size() + chunk.size() <= units) s += chunk;
  s.resize(units, u'z');
  return s;
}

const std::u16string& Text(std::size_t units) {
  static std::u16string one = ReplaceText(1000000), four = ReplaceText(4000000);
  return units == 1000000 ? one : four;
}

void BM_ReplaceBothFlags(benchmark::State& state) {
  const std::u16string& s = Text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u16string r = QelStrings::Replace(s, u"ab", u"xyz", rfReplaceAll | rfIgnoreCase);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_ReplaceBothFlags)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

// The plain loop: upper-case both, find, append.
void BM_SearchAppendLoop(benchmark::State& state) {
  const std::u16string& s = Text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const std::u16string upper = platform::UnicodeUpperCaseSimple(s);
    const std::u16string pattern = platform::UnicodeUpperCaseSimple(u"ab");
    std::u16string r;
    std::size_t done = 0;
    for (std::size_t at; (at = upper.find(pattern, done)) != std::u16string::npos; done = at + pattern.size()) {
      r.append(s, done, at - done);
      r += u"xyz";
    }
    r.append(s, done);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_SearchAppendLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

std::vector<double> Doubles() {
  std::vector<double> v(1000000);
  double x = 0.1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    x = x * 1.000173 + 0.37;
    v[i] = (i % 7 == 0 ? -x : x) * (i % 3 == 0 ? 1e-5 : 1e3);
  }
  return v;
}

void BM_ConvertToString1M(benchmark::State& state) {
  static const std::vector<double> values = Doubles();
  for (auto _ : state) {
    std::size_t n = 0;
    for (double d : values) n += QelConvert::FloatText(d, 0, 15, 0).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ConvertToString1M)->Unit(benchmark::kMillisecond);

void BM_Snprintf15G1M(benchmark::State& state) {
  static const std::vector<double> values = Doubles();
  for (auto _ : state) {
    std::size_t n = 0;
    char buf[64];
    for (double d : values) n += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.15G", d));
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Snprintf15G1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Texts of several MB: keep them on the heap and resident, so that every
  // size and the baseline pay the same for memory, not whichever ran after
  // glibc's dynamic mmap threshold had grown.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return vxbench::RunWithRatios(
      argc, argv,
      {{"script: Strings.Replace, both flags, 1 MB, vs search-and-append", "BM_ReplaceBothFlags/1000000",
        "BM_SearchAppendLoop/1000000", true, 0.5},
       {"script: Strings.Replace, 4x the text, time ratio", "BM_ReplaceBothFlags/4000000", "BM_ReplaceBothFlags/1000000",
        false, 5.0},
       {"script: Convert.ToString of 1,000,000 doubles, vs snprintf %.15G", "BM_ConvertToString1M", "BM_Snprintf15G1M",
        true, 0.5}});
}
