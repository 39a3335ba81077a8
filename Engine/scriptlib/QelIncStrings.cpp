/*
 * Implements the text routines behind the script classes Strings, AnsiStrings, WideStrings and
 * StringEncoding of the module "System". QelStrings holds the rules on UTF-16 views: positions are
 * 1-based, case folding covers ASCII only, and results that can grow are held under a size limit
 * by QelCheckTextLength. uQelIncStrings wraps these rules as natives that take texts by value and
 * read and write var parameters through TQelVar. Byte versions serve the AnsiStrings members that
 * work on bytes, and platform Unicode calls serve WideStrings case and comparison. kMethods binds
 * them all by name, and RegisterScriptUnit registers the method binder only.
 */
#include "Engine/scriptlib/QelIncStrings.h"

#include <algorithm>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelValueSources.h"
#include "platform/unicode.h"

namespace vesk {

// Routines that build a longer text call this with the length they will produce or have produced.
// Any length above kQelMaxTextUnits throws EOutOfMemory to the script.
void QelCheckTextLength(std::int64_t units) {
  if (units > kQelMaxTextUnits) throw EOutOfMemory("Out of memory");
}

namespace QelStrings {

namespace {

constexpr char16_t kCR = u'\r', kLF = u'\n';

// Only a to z and A to Z are mapped, by the ASCII difference of 32; any other unit, accented
// letters included, is returned as is.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Sizes above INT32_MAX are capped, so RightStr's 1-based arithmetic stays in range.
std::int32_t Len(V s) { return static_cast<std::int32_t>(std::min<std::size_t>(s.size(), INT32_MAX)); }

// Covers both the high and the low half of a pair.
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One ordinal comparison for both case rules: the difference of the first
// differing code units, else of the lengths.
template <class Map>
std::int32_t Compare(V a, V b, Map map) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Subtracting two 16-bit units in int32 cannot overflow. CompareText("a", "B") maps both to
    // upper case and gives 'A' - 'B' = -1.
    const std::int32_t d = std::int32_t{map(a[i])} - std::int32_t{map(b[i])};
    if (d) return d;
  }
  // When one text is a prefix of the other, the shorter sorts first: "ab" against "abc" gives -1.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a.size()) - static_cast<std::int64_t>(b.size()));
}

// Start and end of the copy Copy(s, index, count) takes; empty when none.
template <class T>
std::pair<std::size_t, std::size_t> CopyRange(T s, std::int32_t index, std::int32_t count) {
  // A start before the first character counts from it, so Copy("hello", 0, 2) gives "he".
  if (index < 1) index = 1;
  const auto from = static_cast<std::size_t>(index - 1);
  // A start past the end or a count below 1 gives the empty range {0, 0}.
  if (from >= s.size() || count < 1) return {0, 0};
  // count is cut to what remains: Copy("hello", 4, 10) gives {3, 5}, that is "lo".
  return {from, from + std::min<std::size_t>(static_cast<std::size_t>(count), s.size() - from)};
}

// These are the units after which WrapText may break a line.
bool IsWrapBreak(char16_t c) { return c == u' ' || c == u'\t' || c == u'-'; }
// Only a CR directly followed by LF counts; WrapText treats a lone CR or LF as an ordinary unit.
bool IsLineBreakAt(V t, std::size_t i) { return i + 1 < t.size() && t[i] == kCR && t[i + 1] == kLF; }

}  // namespace

// Gives the first code unit, or 0 for an empty text; the rest is ignored.
std::int32_t ToASCIIIndex(V s) { return s.empty() ? 0 : s[0]; }

// The conversion keeps only the low 16 bits of index, so 0x10041 gives "A".
S FromASCIIIndex(std::int32_t index) { return S(1, static_cast<char16_t>(index)); }

S AdjustLineBreaks(V s, std::uint8_t style) {
  // Any style other than tlbsCRLF gives a bare LF.
  const V brk = style == tlbsCRLF ? V(u"\r\n") : V(u"\n");
  S out;
  // One eighth extra room is reserved for breaks that grow from one unit to two.
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == kCR || c == kLF) {
      // A CR LF pair is consumed as one break, and a lone CR or LF also becomes one: "a\rb\r\nc"
      // under tlbsCRLF gives "a\r\nb\r\nc".
      if (c == kCR && i + 1 < s.size() && s[i + 1] == kLF) ++i;
      out += brk;
    } else {
      out += c;
    }
  }
  // The size is checked after the text is built, since its growth depends on the breaks found.
  QelCheckTextLength(static_cast<std::int64_t>(out.size()));
  return out;
}

std::int32_t CompareStr(V a, V b) {
  return Compare(a, b, [](char16_t c) { return c; });
}
// ASCII letters compare without case; every other unit compares by its value.
std::int32_t CompareText(V a, V b) { return Compare(a, b, UpperAscii); }

S Copy(V s, std::int32_t index, std::int32_t count) {
  const auto [from, to] = CopyRange(s, index, count);
  return S(s.substr(from, to - from));
}

void Delete(S& s, std::int32_t index, std::int32_t count) {
  // An out-of-range index or a non-positive count leaves s unchanged. erase cuts count at the end,
  // so Delete on "hello" with 4 and 10 leaves "hel".
  if (index < 1 || count < 1 || static_cast<std::size_t>(index) > s.size()) return;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

S Duplicate(V text, std::int32_t count) {
  if (count < 1 || text.empty()) return {};
  // The product is taken in 64 bits and checked before reserve, so a huge count throws before any
  // allocation; 3 units times 1e9 is tested as 3e9.
  QelCheckTextLength(static_cast<std::int64_t>(text.size()) * count);
  S out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) out += text;
  return out;
}

void Insert(V sub, S& s, std::int32_t index) {
  // An empty sub returns before the length check, leaving s as is.
  if (sub.empty()) return;
  QelCheckTextLength(static_cast<std::int64_t>(s.size() + sub.size()));
  // An index below 1 inserts at the front, and one past the end appends: inserting "X" into "abc"
  // at 9 gives "abcX".
  const std::size_t at = index < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index - 1), s.size());
  s.insert(at, sub);
}

bool IsDelimiter(V delimiters, V s, std::int32_t index) {
  // A 1-based index outside the text gives false.
  if (index < 1 || static_cast<std::size_t>(index) > s.size()) return false;
  const char16_t c = s[static_cast<std::size_t>(index - 1)];
  // A surrogate half never counts as a delimiter, even if delimiters contains it.
  if (IsSurrogate(c)) return false;
  return delimiters.find(c) != V::npos;
}

std::int32_t LastDelimiter(V delimiters, V s) {
  const std::size_t at = s.find_last_of(delimiters);
  // Gives the 1-based position of the last unit of s that occurs in delimiters, or 0 when there is
  // none.
  return at == V::npos || delimiters.empty() ? 0 : static_cast<std::int32_t>(at + 1);
}

S LeftStr(V text, std::int32_t count) { return Copy(text, 1, count); }

S RightStr(V text, std::int32_t count) {
  // The start is computed in 64 bits so that a negative count cannot overflow. RightStr("hello",
  // 2) starts at 4 and gives "lo". RightStr("hello", 9) starts at -3, which CopyRange moves to 1,
  // so it gives "hello".
  return Copy(text, static_cast<std::int32_t>(std::max<std::int64_t>(INT32_MIN, std::int64_t{Len(text)} - count + 1)),
              count);
}

S LowerCase(V s) {
  S out(s);
  for (char16_t& c : out) c = LowerAscii(c);
  return out;
}

S UpperCase(V s) {
  S out(s);
  for (char16_t& c : out) c = UpperAscii(c);
  return out;
}

std::int32_t Pos(V sub, V s) { return PosEx(sub, s, 1); }

std::int32_t PosEx(V sub, V s, std::int32_t offset) {
  // An empty sub, an empty s or an offset below 1 gives 0.
  if (sub.empty() || s.empty() || offset < 1) return 0;
  const auto from = static_cast<std::size_t>(offset - 1);
  // Returns early when the pattern cannot fit after offset. The result is the 1-based position in
  // all of s, not one counted from offset.
  if (from + sub.size() > s.size()) return 0;
  const std::size_t at = s.find(sub, from);
  return at == V::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

S QuotedStr(V s) {
  S out;
  out.reserve(s.size() + 2);
  out += u'\'';
  for (char16_t c : s) {
    out += c;
    // Each quote inside is doubled: it's becomes 'it''s'.
    if (c == u'\'') out += c;
  }
  out += u'\'';
  QelCheckTextLength(static_cast<std::int64_t>(out.size()));
  return out;
}

// Reverses by code unit: "abc" gives "cba".
S ReverseString(V s) { return S(s.rbegin(), s.rend()); }

void SetLength(S& s, std::int32_t length, bool clearContent) {
  // A negative length counts as 0.
  const std::size_t n = length < 0 ? 0 : static_cast<std::size_t>(length);
  QelCheckTextLength(static_cast<std::int64_t>(n));
  // Growing fills with zero units and shrinking cuts the end. With clearContent, the kept units
  // are zeroed too.
  s.resize(n, u'\0');
  if (clearContent) std::fill(s.begin(), s.end(), u'\0');
}

// Compares code unit by code unit, without any folding.
bool SameStr(V a, V b) { return a == b; }

bool SameText(V a, V b) {
  // An empty text equals only another empty text.
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  // The length test comes first, so texts of different length never reach the compare; only ASCII
  // letters are folded.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

S Replace(V s, V oldPattern, V newPattern, std::uint8_t flags) {
  // An empty pattern or an empty s returns an unchanged copy of s.
  if (oldPattern.empty() || s.empty()) return S(s);
  S searchText, searchPattern;
  V text = s, pattern = oldPattern;
  // With rfIgnoreCase, the search runs on upper-cased copies while the pieces are cut from s by
  // the positions found. The output keeps s's own case, and the cuts rely on the copies matching s
  // unit for unit.
  if (flags & rfIgnoreCase) {
    searchText = platform::UnicodeUpperCaseSimple(s);
    searchPattern = platform::UnicodeUpperCaseSimple(oldPattern);
    text = searchText;
    pattern = searchPattern;
  }
  // Matches are taken left to right from one cursor; nothing is cut from the
  // front of either text, so the whole run stays linear in the output.
  S out;
  out.reserve(s.size());
  std::size_t done = 0;
  for (;;) {
    const std::size_t at = text.find(pattern, done);
    if (at == V::npos) break;
    // Checks, before each append, the text so far plus the gap before the match and the
    // replacement.
    QelCheckTextLength(static_cast<std::int64_t>(out.size() + (at - done) + newPattern.size()));
    out.append(s.substr(done, at - done));
    out.append(newPattern);
    // The cursor moves past the whole match, so matches never overlap: replacing "aa" in "aaa"
    // with "b" gives "ba".
    done = at + pattern.size();
    // Without rfReplaceAll only the first match is replaced. Replacing "X" with "--" in "aXbXc"
    // gives "a--bXc", and with the flag "a--b--c".
    if (!(flags & rfReplaceAll)) break;
  }
  // Checks the final size before the rest of s after the last match is added.
  QelCheckTextLength(static_cast<std::int64_t>(out.size() + (s.size() - done)));
  out.append(s.substr(done));
  return out;
}

S StuffString(V text, std::int32_t start, std::int32_t length, V sub) {
  // The sum is taken in 64 bits so that start + length cannot overflow before the clamp below.
  const std::int64_t rest = std::int64_t{start} + length;
  // Takes the text before start; a start of 1 or less gives an empty head.
  S out = Copy(text, 1, start - 1);
  // text.size() serves as an upper bound for the tail, so the check comes before anything is
  // added.
  QelCheckTextLength(static_cast<std::int64_t>(out.size() + sub.size() + text.size()));
  out += sub;
  // StuffString("abcdef", 3, 2, "XY") joins "ab", "XY" and Copy from 5, "ef", to give "abXYef".
  out += Copy(text, static_cast<std::int32_t>(std::clamp<std::int64_t>(rest, INT32_MIN, INT32_MAX)), INT32_MAX);
  return out;
}

// Trims the right end first, then the left.
S Trim(V s) { return TrimLeft(TrimRight(s)); }

// Every unit up to the space, control units and zero included, counts as blank.
S TrimLeft(V s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] <= u' ') ++i;
  return S(s.substr(i));
}

S TrimRight(V s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] <= u' ') --n;
  return S(s.substr(0, n));
}

// Walks t unit by unit, counting the columns since the line start and remembering, outside quotes,
// the last blank, tab or hyphen. Once the column passes maxCol and that candidate lies past the
// line start, the line is cut after the candidate, which stays on the line, and CR LF is added; an
// existing CR LF outside quotes always ends a line. For "ab cd" with maxCol 3, the break at 'c'
// gives "ab \r\ncd".
S WrapText(V t, std::int32_t maxCol) {
  S out;
  std::size_t lineStart = 0, pos = 0;
  std::int64_t col = 0;
  std::size_t candidate = V::npos;  // last break candidate of the current line
  // Holds the open quote, or 0 outside quotes. Only the same character closes it, so ' inside
  // "..." is plain text.
  char16_t quote = 0;
  while (pos < t.size()) {
    const char16_t c = t[pos];
    bool existing = false;
    if (quote == 0 && IsLineBreakAt(t, pos)) {
      existing = true;
      candidate = ++pos;  // the line ends with the break itself
    } else if (IsWrapBreak(c)) {
      // Candidates inside quotes are ignored, so quoted text is never split at its own blanks.
      if (quote == 0) candidate = pos;
    } else if (c == u'\'' || c == u'"') {
      if (quote == c) quote = 0;
      else if (quote == 0) quote = c;
    }
    ++pos;
    ++col;
    // A candidate at the very start of a line would leave the line empty.
    const bool hasCandidate = candidate != V::npos && candidate > lineStart;
    // Inside a quote no line is cut, even past maxCol, while col keeps counting.
    if (quote != 0 || !(existing || (col > maxCol && hasCandidate))) continue;
    // The line includes the candidate itself: the blank or hyphen for a wrap, or the LF for an
    // existing break.
    out.append(t.substr(lineStart, candidate - lineStart + 1));
    if (!existing) {
      // Break only when something but blanks, hyphens and line breaks follows,
      // and the last of those skipped is no line break.
      std::size_t skip = candidate + 1;
      bool lastWasBreak = false;
      while (skip < t.size()) {
        if (IsWrapBreak(t[skip])) {
          ++skip;
          lastWasBreak = false;
        } else if (IsLineBreakAt(t, skip)) {
          skip += 2;
          lastWasBreak = true;
        } else {
          break;
        }
      }
      if (skip < t.size() && !lastWasBreak) out += u"\r\n";
    }
    // The next line starts right after the candidate. Skipped blanks are read again, and at the
    // line start they cannot become a candidate because of the test on lineStart above.
    lineStart = pos = candidate + 1;
    candidate = V::npos;
    col = 0;
  }
  // Appends whatever follows the last cut, which is the whole text if no cut was made.
  out.append(t.substr(std::min(lineStart, t.size())));
  QelCheckTextLength(static_cast<std::int64_t>(out.size()));
  return out;
}

// Applies the same clamping as Copy, on bytes.
std::string CopyBytes(std::string_view s, std::int32_t index, std::int32_t count) {
  const auto [from, to] = CopyRange(s, index, count);
  return std::string(s.substr(from, to - from));
}

std::int32_t PosBytes(std::string_view sub, std::string_view s) {
  // An empty sub or an empty s gives 0; otherwise the 1-based position of the first match.
  if (sub.empty() || s.empty()) return 0;
  const std::size_t at = s.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

std::string NarrowUnits(V s) {
  std::string out(s.size(), '\0');
  // Each unit becomes one byte with its high byte dropped, so U+0141 gives 0x41.
  std::transform(s.begin(), s.end(), out.begin(), [](char16_t c) { return static_cast<char>(c & 0xFF); });
  return out;
}

S WidenBytes(std::string_view s) {
  S out(s.size(), u'\0');
  // The cast through unsigned char makes 0xE9 become U+00E9 instead of sign-extending.
  std::transform(s.begin(), s.end(), out.begin(), [](char b) { return static_cast<char16_t>(static_cast<unsigned char>(b)); });
  return out;
}

}  // namespace QelStrings

namespace uQelIncStrings {

namespace {

namespace Q = QelStrings;
using S = std::u16string;
using B = std::string;
using I = std::int32_t;
using U8 = std::uint8_t;

// Natives take texts by value (the call decodes them); the rules take views.
// UTF-16 kinds and, through the call's own code-page conversion, the
// converting AnsiStrings members share these.
I DefaultEncoding() { return 2; }  // encodingUTF16
I ToASCIIIndex(S s) { return Q::ToASCIIIndex(s); }
S FromASCIIIndex(I i) { return Q::FromASCIIIndex(i); }
S AdjustLineBreaks(S s, U8 style) { return Q::AdjustLineBreaks(s, style); }
I CompareStr(S a, S b) { return Q::CompareStr(a, b); }
I CompareText(S a, S b) { return Q::CompareText(a, b); }
S Copy(S s, I index, I count) { return Q::Copy(s, index, count); }
// The var parameter is read, changed on a copy and written back through Set.
void Delete(TQelVar<S> s, I index, I count) {
  S v = s.Get();
  Q::Delete(v, index, count);
  s.Set(v);
}
S Duplicate(S s, I count) { return Q::Duplicate(s, count); }
void Insert(S sub, TQelVar<S> s, I index) {
  S v = s.Get();
  Q::Insert(sub, v, index);
  s.Set(v);
}
bool IsDelimiter(S d, S s, I index) { return Q::IsDelimiter(d, s, index); }
I LastDelimiter(S d, S s) { return Q::LastDelimiter(d, s); }
S LeftStr(S s, I count) { return Q::LeftStr(s, count); }
S RightStr(S s, I count) { return Q::RightStr(s, count); }
// MidStr follows Copy's rules: 1-based start and clamped count.
S MidStr(S s, I start, I count) { return Q::Copy(s, start, count); }
// Counts UTF-16 code units, so a surrogate pair counts as 2.
I Length(S s) { return static_cast<I>(s.size()); }
S LowerCase(S s) { return Q::LowerCase(s); }
S UpperCase(S s) { return Q::UpperCase(s); }
I Pos(S sub, S s) { return Q::Pos(sub, s); }
I PosEx(S sub, S s, I offset) { return Q::PosEx(sub, s, offset); }
S QuotedStr(S s) { return Q::QuotedStr(s); }
S ReverseString(S s) { return Q::ReverseString(s); }
void SetLengthClear(TQelVar<S> s, I n, bool clear) {
  S v = s.Get();
  Q::SetLength(v, n, clear);
  s.Set(v);
}
// Calls SetLengthClear with clear set to false, so kept units remain.
void SetLength(TQelVar<S> s, I n) { SetLengthClear(s, n, false); }
bool SameStr(S a, S b) { return Q::SameStr(a, b); }
bool SameText(S a, S b) { return Q::SameText(a, b); }
S Replace(S s, S o, S n, U8 flags) { return Q::Replace(s, o, n, flags); }
S StuffString(S t, I start, I len, S sub) { return Q::StuffString(t, start, len, sub); }
S Trim(S s) { return Q::Trim(s); }
S TrimLeft(S s) { return Q::TrimLeft(s); }
S TrimRight(S s) { return Q::TrimRight(s); }
S WrapText(S s, I maxCol) { return Q::WrapText(s, maxCol); }

// AnsiStrings on bytes.
I AnsiToASCIIIndex(B s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }
// Keeps only the low 8 bits of i.
B AnsiFromASCIIIndex(I i) { return B(1, static_cast<char>(i)); }
B AnsiCopy(B s, I index, I count) { return Q::CopyBytes(s, index, count); }
// Follows the same rule as QelStrings::Delete, on bytes; the var is written back even when nothing
// changed.
void AnsiDelete(TQelVar<B> s, I index, I count) {
  B v = s.Get();
  if (index >= 1 && count >= 1 && static_cast<std::size_t>(index) <= v.size())
    v.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
  s.Set(v);
}
// An empty sub returns before the var is read, so the var is not written.
void AnsiInsert(B sub, TQelVar<B> s, I index) {
  if (sub.empty()) return;
  B v = s.Get();
  QelCheckTextLength(static_cast<std::int64_t>(v.size() + sub.size()));
  // Uses the same placement as QelStrings::Insert: below 1 goes to the front, and past the end
  // appends.
  v.insert(index < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index - 1), v.size()), sub);
  s.Set(v);
}
I AnsiLength(B s) { return static_cast<I>(s.size()); }
B AnsiLeftStr(B s, I count) { return Q::CopyBytes(s, 1, count); }
// Uses RightStr's start rule on bytes, computed in 64 bits.
B AnsiRightStr(B s, I count) {
  return Q::CopyBytes(s, static_cast<I>(std::max<std::int64_t>(INT32_MIN, static_cast<std::int64_t>(s.size()) - count + 1)),
                      count);
}
B AnsiMidStr(B s, I start, I count) { return Q::CopyBytes(s, start, count); }
I AnsiPos(B sub, B s) { return Q::PosBytes(sub, s); }
// Works like QelStrings::SetLength but fills with zero bytes.
void AnsiSetLengthClear(TQelVar<B> s, I n, bool clear) {
  B v = s.Get();
  const std::size_t len = n < 0 ? 0 : static_cast<std::size_t>(n);
  QelCheckTextLength(static_cast<std::int64_t>(len));
  v.resize(len, '\0');
  if (clear) std::fill(v.begin(), v.end(), '\0');
  s.Set(v);
}
void AnsiSetLength(TQelVar<B> s, I n) { AnsiSetLengthClear(s, n, false); }

// WideStrings: the locale's rules.
S WideUpperCase(S s) { return platform::UnicodeUpperCase(s); }
S WideLowerCase(S s) { return platform::UnicodeLowerCase(s); }
// The flag passed to UnicodeCompare is the only difference between SameStr (false) and SameText
// (true); a result of 0 means equal.
bool WideSameStr(S a, S b) { return platform::UnicodeCompare(a, b, false) == 0; }
bool WideSameText(S a, S b) { return platform::UnicodeCompare(a, b, true) == 0; }

// StringEncoding: the To forms are the call's own kind conversions (the
// argument arrives as UTF-16, the result is stored as its kind); the As
// forms keep the code units.
S Same16(S s) { return s; }
// Returns the bytes unchanged, for conversions whose argument and result kinds are both 8-bit.
B Same8(B s) { return s; }
B Narrow(S s) { return Q::NarrowUnits(s); }
S Widen(B s) { return Q::WidenBytes(s); }
// A wide string ends at its first zero character.
S ToWide(S s) { return s.substr(0, s.find(u'\0')); }
// Keeps the low 16 bits of code; a code above 0xFFFF gets no surrogate pair.
S CharOf(I code) { return S(1, static_cast<char16_t>(code)); }

// Several keys share one native: LeftBStr uses LeftStr, MidBStr uses MidStr, and PosEx[1] uses Pos
// with no offset. The trailing notes on the StringEncoding rows name the kind of each overload's
// argument.
constexpr TQelMethodRow kMethods[] = {
    // Strings
    QelClassLevel<&DefaultEncoding>(u"Strings.DefaultEncoding[0]"),
    QelClassLevel<&ToASCIIIndex>(u"Strings.ToASCIIIndex[0]"),
    QelClassLevel<&FromASCIIIndex>(u"Strings.FromASCIIIndex[0]"),
    QelClassLevel<&AdjustLineBreaks>(u"Strings.AdjustLineBreaks[0]"),
    QelClassLevel<&CompareStr>(u"Strings.CompareStr[0]"),
    QelClassLevel<&CompareText>(u"Strings.CompareText[0]"),
    QelClassLevel<&Copy>(u"Strings.Copy[0]"),
    QelClassLevel<&Delete>(u"Strings.Delete[0]"),
    QelClassLevel<&Duplicate>(u"Strings.Duplicate[0]"),
    QelClassLevel<&Insert>(u"Strings.Insert[0]"),
    QelClassLevel<&IsDelimiter>(u"Strings.IsDelimiter[0]"),
    QelClassLevel<&LastDelimiter>(u"Strings.LastDelimiter[0]"),
    QelClassLevel<&LeftStr>(u"Strings.LeftStr[0]"),
    QelClassLevel<&LeftStr>(u"Strings.LeftBStr[0]"),
    QelClassLevel<&RightStr>(u"Strings.RightStr[0]"),
    QelClassLevel<&RightStr>(u"Strings.RightBStr[0]"),
    QelClassLevel<&MidStr>(u"Strings.MidStr[0]"),
    QelClassLevel<&MidStr>(u"Strings.MidBStr[0]"),
    QelClassLevel<&Length>(u"Strings.Length[0]"),
    QelClassLevel<&LowerCase>(u"Strings.LowerCase[0]"),
    QelClassLevel<&UpperCase>(u"Strings.UpperCase[0]"),
    QelClassLevel<&Pos>(u"Strings.Pos[0]"),
    QelClassLevel<&PosEx>(u"Strings.PosEx[0]"),
    QelClassLevel<&Pos>(u"Strings.PosEx[1]"),
    QelClassLevel<&QuotedStr>(u"Strings.QuotedStr[0]"),
    QelClassLevel<&ReverseString>(u"Strings.ReverseString[0]"),
    QelClassLevel<&SetLengthClear>(u"Strings.SetLength[0]"),
    QelClassLevel<&SetLength>(u"Strings.SetLength[1]"),
    QelClassLevel<&SameStr>(u"Strings.SameStr[0]"),
    QelClassLevel<&SameText>(u"Strings.SameText[0]"),
    QelClassLevel<&Replace>(u"Strings.Replace[0]"),
    QelClassLevel<&StuffString>(u"Strings.StuffString[0]"),
    QelClassLevel<&Trim>(u"Strings.Trim[0]"),
    QelClassLevel<&TrimLeft>(u"Strings.TrimLeft[0]"),
    QelClassLevel<&TrimRight>(u"Strings.TrimRight[0]"),
    QelClassLevel<&WrapText>(u"Strings.WrapText[0]"),
    // AnsiStrings: bytes where the member works on bytes, else through UTF-16.
    QelClassLevel<&AnsiToASCIIIndex>(u"AnsiStrings.ToASCIIIndex[0]"),
    QelClassLevel<&AnsiFromASCIIIndex>(u"AnsiStrings.FromASCIIIndex[0]"),
    QelClassLevel<&AdjustLineBreaks>(u"AnsiStrings.AdjustLineBreaks[0]"),
    QelClassLevel<&CompareStr>(u"AnsiStrings.CompareStr[0]"),
    QelClassLevel<&CompareText>(u"AnsiStrings.CompareText[0]"),
    QelClassLevel<&AnsiCopy>(u"AnsiStrings.Copy[0]"),
    QelClassLevel<&AnsiDelete>(u"AnsiStrings.Delete[0]"),
    QelClassLevel<&Duplicate>(u"AnsiStrings.Duplicate[0]"),
    QelClassLevel<&AnsiInsert>(u"AnsiStrings.Insert[0]"),
    QelClassLevel<&IsDelimiter>(u"AnsiStrings.IsDelimiter[0]"),
    QelClassLevel<&LastDelimiter>(u"AnsiStrings.LastDelimiter[0]"),
    QelClassLevel<&AnsiLeftStr>(u"AnsiStrings.LeftStr[0]"),
    QelClassLevel<&AnsiLeftStr>(u"AnsiStrings.LeftBStr[0]"),
    QelClassLevel<&AnsiRightStr>(u"AnsiStrings.RightStr[0]"),
    QelClassLevel<&AnsiRightStr>(u"AnsiStrings.RightBStr[0]"),
    QelClassLevel<&AnsiMidStr>(u"AnsiStrings.MidStr[0]"),
    QelClassLevel<&AnsiMidStr>(u"AnsiStrings.MidBStr[0]"),
    QelClassLevel<&AnsiLength>(u"AnsiStrings.Length[0]"),
    QelClassLevel<&LowerCase>(u"AnsiStrings.LowerCase[0]"),
    QelClassLevel<&UpperCase>(u"AnsiStrings.UpperCase[0]"),
    QelClassLevel<&AnsiPos>(u"AnsiStrings.Pos[0]"),
    QelClassLevel<&PosEx>(u"AnsiStrings.PosEx[0]"),
    QelClassLevel<&AnsiPos>(u"AnsiStrings.PosEx[1]"),
    QelClassLevel<&QuotedStr>(u"AnsiStrings.QuotedStr[0]"),
    QelClassLevel<&ReverseString>(u"AnsiStrings.ReverseString[0]"),
    QelClassLevel<&AnsiSetLengthClear>(u"AnsiStrings.SetLength[0]"),
    QelClassLevel<&AnsiSetLength>(u"AnsiStrings.SetLength[1]"),
    QelClassLevel<&SameStr>(u"AnsiStrings.SameStr[0]"),
    QelClassLevel<&SameText>(u"AnsiStrings.SameText[0]"),
    QelClassLevel<&Replace>(u"AnsiStrings.Replace[0]"),
    QelClassLevel<&StuffString>(u"AnsiStrings.StuffString[0]"),
    QelClassLevel<&Trim>(u"AnsiStrings.Trim[0]"),
    QelClassLevel<&TrimLeft>(u"AnsiStrings.TrimLeft[0]"),
    QelClassLevel<&TrimRight>(u"AnsiStrings.TrimRight[0]"),
    QelClassLevel<&WrapText>(u"AnsiStrings.WrapText[0]"),
    // WideStrings
    QelClassLevel<&Copy>(u"WideStrings.Copy[0]"),
    QelClassLevel<&Delete>(u"WideStrings.Delete[0]"),
    QelClassLevel<&Insert>(u"WideStrings.Insert[0]"),
    QelClassLevel<&Pos>(u"WideStrings.Pos[0]"),
    QelClassLevel<&Length>(u"WideStrings.Length[0]"),
    QelClassLevel<&Trim>(u"WideStrings.Trim[0]"),
    QelClassLevel<&TrimLeft>(u"WideStrings.TrimLeft[0]"),
    QelClassLevel<&TrimRight>(u"WideStrings.TrimRight[0]"),
    QelClassLevel<&WideUpperCase>(u"WideStrings.UpperCase[0]"),
    QelClassLevel<&WideLowerCase>(u"WideStrings.LowerCase[0]"),
    QelClassLevel<&WideSameStr>(u"WideStrings.SameStr[0]"),
    QelClassLevel<&WideSameText>(u"WideStrings.SameText[0]"),
    // StringEncoding
    QelClassLevel<&Same16>(u"StringEncoding.ToString[0]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToString[1]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToString[2]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToUTF8[0]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToUTF8[1]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToUTF8[2]"),
    QelClassLevel<&ToWide>(u"StringEncoding.ToUnicode[0]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToUnicode[1]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToUnicode[2]"),
    QelClassLevel<&CharOf>(u"StringEncoding.ToUnicode[3]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToAnsi[0]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToAnsi[1]"),
    QelClassLevel<&Same16>(u"StringEncoding.ToAnsi[2]"),
    QelClassLevel<&Widen>(u"StringEncoding.AsString[0]"),    // UTF8String
    QelClassLevel<&Same16>(u"StringEncoding.AsString[1]"),   // WideString
    QelClassLevel<&Widen>(u"StringEncoding.AsString[2]"),    // AnsiString
    QelClassLevel<&Narrow>(u"StringEncoding.AsUTF8[0]"),     // string
    QelClassLevel<&Narrow>(u"StringEncoding.AsUTF8[1]"),     // WideString
    QelClassLevel<&Same8>(u"StringEncoding.AsUTF8[2]"),      // AnsiString
    QelClassLevel<&Same16>(u"StringEncoding.AsUnicode[0]"),  // string
    QelClassLevel<&Widen>(u"StringEncoding.AsUnicode[1]"),   // UTF8String
    QelClassLevel<&Widen>(u"StringEncoding.AsUnicode[2]"),   // AnsiString
    QelClassLevel<&Narrow>(u"StringEncoding.AsAnsi[0]"),     // string
    QelClassLevel<&Same8>(u"StringEncoding.AsAnsi[1]"),      // UTF8String
    QelClassLevel<&Narrow>(u"StringEncoding.AsAnsi[2]"),     // WideString
};

}  // namespace

// The System table lists methods only, with no classes.
const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelValueSources::Strings; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
// Unlike the builder unit, no class binder is passed, since Table lists no classes.
void RegisterScriptUnit() { QelRegisterUnit({u"System", 3, GetScriptSource(), BindMethods, nullptr, nullptr}); }

}  // namespace uQelIncStrings

}  // namespace vesk
