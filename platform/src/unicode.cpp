/*
 * Provides locale-aware case mapping and collation of UTF-16 text through ICU. The locale name is
 * read once from LC_ALL, LC_COLLATE or LANG and can be replaced by SetUnicodeLocale. It lives in a
 * shared, mutex-guarded LocaleState whose generation counter rises with each change. Each thread
 * caches a case-sensitive and a caseless collator and rebuilds them when it sees a new generation,
 * while case mapping reads the current name on every call.
 */
#include "platform/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; the C locale -> "" (ICU's root).
std::string IcuLocaleName(std::string_view posix) {
  std::string name(posix.substr(0, posix.find_first_of(".@")));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

std::string EnvironmentLocale() {
  // The first non-empty variable wins.
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return IcuLocaleName(v);
  return {};
}

struct LocaleState {
  std::mutex lock;
  std::string name = EnvironmentLocale();
  // Starts at 1, so a fresh thread's generation 0 always differs and its collators get built.
  std::atomic<unsigned> generation{1};
};

LocaleState& State() {
  // Built on first use, so the environment is read only at that moment.
  static LocaleState state;
  return state;
}

std::string CurrentName() {
  LocaleState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  return s.name;
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// Collators are not shared between threads: each thread keeps its own pair,
// made again when the locale changes.
struct ThreadCollators {
  unsigned generation = 0;
  Collator exact, caseless;
};

UCollator* CollatorFor(bool ignoreCase) {
  thread_local ThreadCollators mine;
  const unsigned generation = State().generation.load();
  // An empty exact collator also triggers a rebuild, so an earlier failed open is retried.
  if (mine.generation != generation || !mine.exact) {
    const std::string name = CurrentName();
    UErrorCode e = U_ZERO_ERROR;
    mine.exact.reset(ucol_open(name.c_str(), &e));
    // If the locale cannot be opened, the root collator is used instead.
    if (U_FAILURE(e)) {
      e = U_ZERO_ERROR;
      mine.exact.reset(ucol_open("", &e));
    }
    e = U_ZERO_ERROR;
    mine.caseless.reset(ucol_open(name.c_str(), &e));
    if (U_FAILURE(e)) {
      e = U_ZERO_ERROR;
      mine.caseless.reset(ucol_open("", &e));
    }
    // Secondary strength compares base letters and accents but not case.
    if (mine.caseless) ucol_setStrength(mine.caseless.get(), UCOL_SECONDARY);
    mine.generation = generation;
  }
  // May return null when even the root collator could not be opened.
  return ignoreCase ? mine.caseless.get() : mine.exact.get();
}

using CaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Maps into a buffer of the input length first. If the result is longer, as when German ß
// upper-cases to SS, ICU reports the needed length with U_BUFFER_OVERFLOW_ERROR, and the second
// run uses that length.
std::u16string MapCase(std::u16string_view text, CaseMapper map) {
  if (text.empty()) return {};
  const std::string locale = CurrentName();
  std::u16string out(text.size(), u'\0');
  auto run = [&] {
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                          reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                          locale.c_str(), &e);
    return std::pair{n, e};
  };
  auto [n, e] = run();
  if (e == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n), u'\0');
    std::tie(n, e) = run();
  }
  // Mapping fails only for lengths beyond int32 or memory; give the text back unchanged then.
  if (U_FAILURE(e)) return std::u16string(text);
  // n may be smaller than the buffer when the mapped text is shorter.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::u16string UnicodeUpperCase(std::u16string_view text) { return MapCase(text, u_strToUpper); }
std::u16string UnicodeLowerCase(std::u16string_view text) { return MapCase(text, u_strToLower); }

// Upper-cases one code point at a time without context. It writes in place only when the result
// needs the same number of UTF-16 units, so the length and all positions stay unchanged, and other
// code points are left as they are.
std::u16string UnicodeUpperCaseSimple(std::u16string_view text) {
  std::u16string out(text);
  const int32_t n = static_cast<int32_t>(out.size());
  for (int32_t i = 0; i < n;) {
    const int32_t at = i;
    UChar32 c;
    // U16_NEXT moves i past one code point, which is one or two units.
    U16_NEXT(out.data(), i, n, c);
    const UChar32 u = u_toupper(c);
    if (U16_LENGTH(u) == i - at) {
      int32_t w = at;
      U16_APPEND_UNSAFE(out.data(), w, u);
    }
  }
  return out;
}

int UnicodeCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  UCollator* c = CollatorFor(ignoreCase);
  // Without a collator, falls back to plain code-unit order.
  if (!c) return a.compare(b);
  const UCollationResult r =
      ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                   reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  // Folds ICU's result into -1, 0 or 1.
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void SetUnicodeLocale(std::string_view name) {
  LocaleState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  s.name = IcuLocaleName(name);
  // Raising the generation makes every thread rebuild its collators on its next comparison.
  s.generation.fetch_add(1);
}

}  // namespace platform
