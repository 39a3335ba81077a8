// Script text modules against their baselines: the JSON tokenizer over a
// generated 20 MB document against nlohmann-json's SAX parse of the same
// document as UTF-8 (a benchmark-only baseline: without it those cases are
// skipped), and TRegEx Match/MatchAgain over a 50 MB UTF-16 text against the
// same loop calling PCRE2 directly with the same compiled options.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdio>
#include <random>
#include <string>

#include "../common/bench_ratio.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/foundation/util/VEStrings.h"

#ifdef VX_HAVE_NLOHMANN_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

using namespace vesk;

// Objects, lists, numbers and strings with escapes and non-ASCII text, to about 20 MB of UTF-8.
const std::string& JsonUtf8() {
  static const std::string text = [] {
    std::mt19937 random(69);
    const char* words[] = {"alpha", "caf\xc3\xa9", "\\\"quoted\\\"", "line\\nbreak", "\\u00e9t\\u00e9",
                           "\xe2\x82\xac", "\xf0\x9f\x98\x80", "tab\\tstop", "slash\\/"};
    std::string s = "[";
    while (s.size() < 20u * 1024 * 1024) {
      s += "{\"id\":" + std::to_string(random() % 100000) + ",\"name\":\"" + words[random() % 9] + " " +
           words[random() % 9] + "\",\"value\":" + std::to_string(random() % 1000) + "." +
           std::to_string(random() % 1000) + "e-" + std::to_string(random() % 9) +
           ",\"tags\":[\"" + words[random() % 9] + "\",true,null,false,-" + std::to_string(random() % 50) +
           "],\"nested\":{\"x\":1.5,\"y\":[[],{}]}},\n";
    }
    return s + "{}]";
  }();
  return text;
}

const std::u16string& JsonUtf16() {
  static const std::u16string text = DecodeUTF8(JsonUtf8());
  return text;
}

void BM_JsonTokenizer(benchmark::State& state) {
  const std::u16string& json = JsonUtf16();
  for (auto _ : state) {
    // The parser owns its text (the constructor native moves the script's
    // string in); the copy made here for each run is not the tokenizer's work.
    state.PauseTiming();
    TQelJsonParser parser(json);
    state.ResumeTiming();
    std::size_t tokens = 0;
    while (parser.ReadNextToken()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * JsonUtf8().size()));
}
BENCHMARK(BM_JsonTokenizer)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VX_HAVE_NLOHMANN_JSON
// Takes every event and keeps what a tokenizer's caller would get.
struct CountingSax : nlohmann::json_sax<nlohmann::json> {
  std::size_t events = 0;
  bool null() override { return ++events; }
  bool boolean(bool) override { return ++events; }
  bool number_integer(number_integer_t) override { return ++events; }
  bool number_unsigned(number_unsigned_t) override { return ++events; }
  bool number_float(number_float_t, const string_t&) override { return ++events; }
  bool string(string_t& s) override {
    benchmark::DoNotOptimize(s.data());
    return ++events;
  }
  bool binary(binary_t&) override { return ++events; }
  bool start_object(std::size_t) override { return ++events; }
  bool key(string_t&) override { return ++events; }
  bool end_object() override { return ++events; }
  bool start_array(std::size_t) override { return ++events; }
  bool end_array() override { return ++events; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_JsonNlohmannSax(benchmark::State& state) {
  const std::string& json = JsonUtf8();
  for (auto _ : state) {
    CountingSax sax;
    if (!nlohmann::json::sax_parse(json, &sax)) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(sax.events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_JsonNlohmannSax)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// About 50 MB of UTF-16 text: words, capitals, digits and some non-ASCII.
const std::u16string& Subject() {
  static const std::u16string text = [] {
    std::mt19937 random(1969);
    const char16_t* words[] = {u"the", u"running", u"Walking", u"cat", u"dog", u"bird", u"caf\u00e9", u"book",
                               u"needle", u"Seeing", u"tree", u"\u20ac42", u"aa", u"letter", u"Hoping", u"x"};
    std::u16string s;
    s.reserve(26u * 1024 * 1024);
    while (s.size() < 25u * 1024 * 1024) {
      s += words[random() % 16];
      s += random() % 8 ? u' ' : u'\n';
    }
    return s;
  }();
  return text;
}

const char16_t* const kPatterns[] = {u"needle", u"[A-Z][a-z]+ing", u"cat|dog|bird", u"(\\w)\\1"};

void BM_RegExWrapper(benchmark::State& state) {
  TQelRegEx rx(kPatterns[state.range(0)]);
  rx.SetSubject(Subject());
  for (auto _ : state) {
    std::size_t matches = 0;
    for (bool found = rx.Match(); found; found = rx.MatchAgain()) ++matches;
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_RegExWrapper)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk: compiled with the wrapper's options (for a valid subject),
// matched under its limits.
void BM_RegExPcre2(benchmark::State& state) {
  const std::u16string pattern = kPatterns[state.range(0)];
  const std::u16string& s = Subject();
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(cc, PCRE2_NEWLINE_ANY);
  int error;
  PCRE2_SIZE at;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF, &error, &at, cc);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* mc = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(mc, 10'000'000);
  pcre2_set_depth_limit(mc, 1'000'000);
  pcre2_set_heap_limit(mc, 64 * 1024);
  for (auto _ : state) {
    std::size_t matches = 0, from = 0;
    // The subject's UTF is checked by the first call only.
    std::uint32_t options = 0;
    while (from <= s.size() &&
           pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, options, md, mc) >= 0) {
      options = PCRE2_NO_UTF_CHECK;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      ++matches;
      from = ov[1] == ov[0] ? ov[1] + 1 : ov[1];
    }
    benchmark::DoNotOptimize(matches);
  }
  pcre2_match_context_free(mc);
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  pcre2_compile_context_free(cc);
}
BENCHMARK(BM_RegExPcre2)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
#ifndef VX_HAVE_NLOHMANN_JSON
  std::printf("baseline skipped: nlohmann-json (scripts/install-deps.sh --bench) for the JSON tokenizer\n");
#endif
  return vxbench::RunWithRatios(
      argc, argv,
      {{"JSON tokenizer, 20 MB, vs nlohmann-json SAX", "BM_JsonTokenizer/real_time", "BM_JsonNlohmannSax/real_time",
        true, 1.0},
       {"TRegEx literal over 50 MB, vs PCRE2", "BM_RegExWrapper/0/real_time", "BM_RegExPcre2/0/real_time", true, 0.9},
       {"TRegEx classes over 50 MB, vs PCRE2", "BM_RegExWrapper/1/real_time", "BM_RegExPcre2/1/real_time", true, 0.9},
       {"TRegEx alternation over 50 MB, vs PCRE2", "BM_RegExWrapper/2/real_time", "BM_RegExPcre2/2/real_time", true,
        0.9},
       {"TRegEx back-reference over 50 MB, vs PCRE2", "BM_RegExWrapper/3/real_time", "BM_RegExPcre2/3/real_time",
        true, 0.9}});
}
