// Script value libraries against their plain baselines: Strings.Replace with
// both flags over a 1 MB text holding 100,000 matches, against a plain
// search-and-append loop with the same case mapping (and 4 MB against 1 MB,
// for linearity); Convert.ToString of 1,000,000 doubles in the general
// format, against snprintf with "%.15G"; DateTime.FormatDateTime with
// "yyyy-mm-dd hh:nn:ss.zzz" of 1,000,000 values, against snprintf of the same
// fields from one civil-date computation, and StrToDateTime of those texts
// against strptime.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/scriptlib/QelIncStrings.h"
#include "Engine/foundation/util/VEFormatSettings.h"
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

// Values spread over 1900..2100 with their milliseconds.
std::vector<double> DateValues() {
  std::vector<double> v(1000000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 73'000.0 * static_cast<double>(i) / v.size() + (i % 86'400) / 86'400.0;
  return v;
}

void BM_FormatDateTime1M(benchmark::State& state) {
  static const std::vector<double> values = DateValues();
  for (auto _ : state) {
    std::size_t n = 0;
    for (double d : values) n += QelDateTime::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", d).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FormatDateTime1M)->Unit(benchmark::kMillisecond);

// One civil-date computation (days since 1 March of year 0) and snprintf.
void BM_SnprintfDateTime1M(benchmark::State& state) {
  static const std::vector<double> values = DateValues();
  for (auto _ : state) {
    std::size_t n = 0;
    char buf[64];
    for (double d : values) {
      const auto ms = static_cast<long long>(d * 86'400'000.0 + 0.5);
      const long long days = ms / 86'400'000 + 693'594 + 306 - 1, t = ms % 86'400'000;
      const long long era = days / 146'097, doe = days - era * 146'097;
      const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146'096) / 365;
      const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
      const long long day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
      const long long year = yoe + era * 400 + (month <= 2);
      n += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld", year,
                                                  month, day, t / 3'600'000, t / 60'000 % 60, t / 1000 % 60, t % 1000));
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SnprintfDateTime1M)->Unit(benchmark::kMillisecond);

// The same texts, written once with the settings' separators.
const std::vector<std::u16string>& DateTexts() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> t;
    for (double d : DateValues()) t.push_back(QelDateTime::FormatDateTime(u"yyyy/mm/dd hh:nn:ss", d));
    return t;
  }();
  return texts;
}

void BM_StrToDateTime1M(benchmark::State& state) {
  TVEFormatSettings fs;
  fs.ShortDateFormat = "yyyy/mm/dd";
  const auto old = VESetFormatSettings(fs);
  const auto& texts = DateTexts();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& t : texts) sum += QelDateTime::StrToDateTime(t);
    benchmark::DoNotOptimize(sum);
  }
  VESetFormatSettings(*old);
}
BENCHMARK(BM_StrToDateTime1M)->Unit(benchmark::kMillisecond);

void BM_StrptimeDateTime1M(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& t : DateTexts()) texts.emplace_back(t.begin(), t.end());
  for (auto _ : state) {
    long long sum = 0;
    for (const auto& t : texts) {
      tm fields{};
      strptime(t.c_str(), "%Y/%m/%d %H:%M:%S", &fields);
      sum += fields.tm_mday + fields.tm_sec;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StrptimeDateTime1M)->Unit(benchmark::kMillisecond);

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
        true, 0.5},
       {"script: DateTime.FormatDateTime of 1,000,000 values, vs snprintf", "BM_FormatDateTime1M",
        "BM_SnprintfDateTime1M", true, 0.5},
       {"script: DateTime.StrToDateTime of 1,000,000 texts, vs strptime", "BM_StrToDateTime1M",
        "BM_StrptimeDateTime1M", true, 0.5}});
}
