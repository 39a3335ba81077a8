// The value libraries of module "System": strings and encodings, mathematics
// and random numbers, conversions. Rules are checked on the C++ functions the
// rows forward to; the binding (kinds of texts, var parameters, host errors)
// through externals of an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncConsole.h"
#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/scriptlib/QelIncEnvironment.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelIncInfo.h"
#include "Engine/scriptlib/QelIncMath.h"
#include "Engine/scriptlib/QelIncStrings.h"
#include "Engine/scriptlib/QelIncSystemRecords.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "platform/unicode.h"

using namespace vesk;
using vesk::test::Kinds;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

namespace Q = QelStrings;
using S = std::u16string;

// Sets the top bit of a kind byte, which declares that parameter as a var parameter; such
// arguments are passed with A::Ref.
constexpr std::uint8_t ByRef(std::uint8_t kind) { return static_cast<std::uint8_t>(kind | 0x80); }

// An image that declares some library externals of "System"; each is called directly.
struct Image {
  // Builds the program image; each External appends code and a meta entry to it.
  TQelImageBuilder b;
  // Maps each declared key to the meta index that Machine::Call looks up.
  std::map<std::u16string, std::int32_t> metas;

  // Two no-op instructions come first, so no external's code starts at position 0.
  Image() {
    b.Emit(ocNop);
    b.Emit(ocNop);
  }
  // Declares a "System" external whose code is a native call followed by a return, and records its
  // meta index under key. It returns *this so that declarations can be chained.
  Image& External(const std::u16string& key, const std::string& params, std::uint8_t result,
                  std::vector<TQelRTTIEntry> types = {}) {
    TQelEntrySpec e;
    e.TypeList = std::move(types);
    e.Name = key;
    e.UnitName = u"System";
    e.IsExternal = true;
    // One kind byte per parameter, so the length of params is the parameter count.
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ParamTypes = params;
    e.ResultType = result;
    e.CodePos = b.Here();
    // The operand is the number of meta entries that existed before this entry is added.
    b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    b.Emit(ocReturn);
    metas[key] = b.AddMeta(e);
    return *this;
  }
};

// Runs an image through a run time, collecting every reported error as "class: message".
struct Machine {
  std::map<std::u16string, std::int32_t> metas;
  std::shared_ptr<TQelPE> pe;
  TQelRunTime rt;
  std::vector<std::string> errors;

  // The builder's loaded image moves into a shared pointer. The library is registered and OnError
  // installed before the image is set, so an error raised while setting it is collected too.
  explicit Machine(Image& image) : metas(image.metas), pe(image.b.Load().release()) {
    QelRegisterScriptLibrary();
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
    rt.SetProgramImage(pe);
  }
  // metas.at throws for a key the image never declared, so a typo fails the test at once.
  TQelCallResult Call(const std::u16string& key, std::vector<TQelCallArg> args = {}) {
    TQelCallResult r;
    rt.Call(pe->Metas().GetItem(metas.at(key)), args, r);
    return r;
  }
  // Returns an empty string when no error was reported, so find on it simply misses.
  std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }
};

// Pins the format settings for one test and restores them after it.
struct PinnedSettings {
  // The settings that were active before the pin, restored in the destructor.
  std::shared_ptr<const TVEFormatSettings> old;
  // Without an explicit thousands separator, the separator is "." for a comma decimal and ","
  // otherwise, so the two never coincide. PinnedSettings(",") gives "," and ".".
  explicit PinnedSettings(const std::string& decimal, const std::string& thousands = "") {
    TVEFormatSettings fs;
    fs.DecimalSeparator = decimal;
    fs.ThousandSeparator = thousands.empty() ? (decimal == "," ? "." : ",") : thousands;
    old = VESetFormatSettings(fs);
  }
  // Runs even when an ASSERT leaves the test early, so later tests see the old settings.
  ~PinnedSettings() { VESetFormatSettings(*old); }
};

}  // namespace

// Strings -----------------------------------------------------------------------------------------

TEST(ScriptStrings, EdgeCasesOfTheCodeUnitFunctions) {
  // Delete, Insert and SetLength change their string in place. These lambdas take a copy and
  // return it, so the result can sit in the case table.
  auto deleted = [](S s, int index, int count) {
    Q::Delete(s, index, count);
    return s;
  };
  auto inserted = [](S sub, S s, int index) {
    Q::Insert(sub, s, index);
    return s;
  };
  auto resized = [](S s, int n, bool clear) {
    Q::SetLength(s, n, clear);
    return s;
  };
  // Indexes are counted from 1: Copy(abc, 3, 5) gives "c", and Delete(abcdef, 2, 3) removes units
  // 2 to 4, leaving "aef". An index of 0 is read as 1 by Copy but makes Delete do nothing. A
  // negative count copies nothing, and Insert clamps its index to the start or the end.
  struct Case {
    const char* what;
    S got, want;
  } cases[] = {
      {"Copy from 0 for 2", Q::Copy(u"abc", 0, 2), u"ab"},
      {"Copy from 3 for 5", Q::Copy(u"abc", 3, 5), u"c"},
      {"Copy from 4 for 1", Q::Copy(u"abc", 4, 1), u""},
      {"Copy for -1", Q::Copy(u"abc", 1, -1), u""},
      {"RightStr past the length", Q::RightStr(u"abc", 5), u"abc"},
      {"RightStr 2", Q::RightStr(u"abc", 2), u"bc"},
      {"Delete in range", deleted(u"abcdef", 2, 3), u"aef"},
      {"Delete from 0", deleted(u"abc", 0, 1), u"abc"},
      {"Delete past the end", deleted(u"abc", 4, 1), u"abc"},
      {"Insert before 0", inserted(u"x", u"abc", 0), u"xabc"},
      {"Insert past the end", inserted(u"x", u"abc", 9), u"abcx"},
      {"Duplicate", Q::Duplicate(u"ab", 3), u"ababab"},
      {"Duplicate 0", Q::Duplicate(u"ab", 0), u""},
      {"Trim", Q::Trim(u"\t\r\n ab c\r\n"), u"ab c"},
      {"TrimLeft", Q::TrimLeft(u" \tab "), u"ab "},
      {"TrimRight", Q::TrimRight(u" ab\n"), u" ab"},
      {"SetLength clear", resized(u"abcdef", 3, true), S(3, u'\0')},
      {"SetLength keep", resized(u"abcdef", 3, false), u"abc"},
      {"SetLength grow gives zeros", resized(u"ab", 4, false), S(u"ab") + S(2, u'\0')},
      {"AdjustLineBreaks CRLF", Q::AdjustLineBreaks(u"a\r\nb\nc", tlbsCRLF), u"a\r\nb\r\nc"},
      {"AdjustLineBreaks LF CR is two", Q::AdjustLineBreaks(u"\n\r", tlbsLF), u"\n\n"},
      {"AdjustLineBreaks lone CR", Q::AdjustLineBreaks(u"a\rb", tlbsCRLF), u"a\r\nb"},
      {"Replace first", Q::Replace(u"aAa", u"a", u"b", 0), u"bAa"},
      {"Replace all", Q::Replace(u"aAa", u"a", u"b", rfReplaceAll), u"bAb"},
      {"Replace all ignoring case", Q::Replace(u"aAa", u"a", u"b", rfReplaceAll | rfIgnoreCase), u"bbb"},
      {"Replace empty pattern", Q::Replace(u"abc", u"", u"x", rfReplaceAll), u"abc"},
      {"Replace longer", Q::Replace(u"a.b.c", u".", u"--", rfReplaceAll), u"a--b--c"},
      // "ß" keeps its length when upper-cased for the search: the match after it lines up.
      {"Replace after sharp s", Q::Replace(u"\u00DFa\u00DFA", u"a", u"b", rfReplaceAll | rfIgnoreCase),
       u"\u00DFb\u00DFb"},
      {"Replace ignoring case beyond ASCII", Q::Replace(u"\u00E4\u00C4", u"\u00E4", u"x", rfReplaceAll | rfIgnoreCase),
       u"xx"},
      {"StuffString", Q::StuffString(u"abcdef", 2, 3, u"XY"), u"aXYef"},
      {"QuotedStr", Q::QuotedStr(u"it's"), u"'it''s'"},
      {"ReverseString", Q::ReverseString(u"abc"), u"cba"},
      {"LowerCase ASCII only", Q::LowerCase(u"AbC\u00C4"), u"abc\u00C4"},
      {"UpperCase ASCII only", Q::UpperCase(u"abc\u00E4"), u"ABC\u00E4"},
      {"FromASCIIIndex", Q::FromASCIIIndex(0x20AC), u"\u20AC"},
  };
  // Trim drops tabs, CR and LF as well as spaces. SetLength with clear empties the kept units, and
  // growing pads with zero units. Lone CR and LF both become the chosen break, and "\n\r" counts
  // as two breaks. LowerCase and UpperCase touch only ASCII, while Replace ignoring case also
  // folds "ä" and "Ä".
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ScriptStrings, PositionsComparisonsAndDelimiters) {
  // Positions are counted from 1, and 0 means not found. PosEx refuses a start of 0, and
  // CompareStr returns the difference of the first differing units, or else the difference of the
  // lengths: "ab" against "abcd" gives 2 - 4 = -2. IsDelimiter tests the unit at a 1-based index,
  // and LastDelimiter finds "." in "a/b.c" at 4.
  struct Case {
    const char* what;
    std::int64_t got, want;
  } cases[] = {
      {"Pos of empty", Q::Pos(u"", u"abc"), 0},
      {"Pos in empty", Q::Pos(u"a", u""), 0},
      {"Pos", Q::Pos(u"c", u"abc"), 3},
      {"PosEx from 2", Q::PosEx(u"a", u"aba", 2), 3},
      {"PosEx from 0", Q::PosEx(u"a", u"aba", 0), 0},
      {"PosEx too far", Q::PosEx(u"ab", u"aba", 3), 0},
      {"SameText ABC abc", Q::SameText(u"ABC", u"abc"), 1},
      {"SameText empty and empty", Q::SameText(u"", u""), 1},
      {"SameText empty and one", Q::SameText(u"", u"a"), 0},
      {"CompareText folds ASCII", Q::CompareText(u"abc", u"ABC"), 0},
      {"CompareText does not fold A umlaut", Q::CompareText(u"\u00C4", u"\u00E4") != 0, 1},
      {"CompareStr unit difference", Q::CompareStr(u"b", u"a"), 1},
      {"CompareStr length difference", Q::CompareStr(u"ab", u"abcd"), -2},
      {"IsDelimiter", Q::IsDelimiter(u",;", u"a;b", 2), 1},
      {"IsDelimiter out of range", Q::IsDelimiter(u",;", u"a;b", 4), 0},
      // A delimiter set holding a surrogate still refuses half a pair.
      {"IsDelimiter half a pair", Q::IsDelimiter(u"\xD83D", u"\xD83D\xDE00", 1), 0},
      {"LastDelimiter", Q::LastDelimiter(u"./", u"a/b.c"), 4},
      {"LastDelimiter none", Q::LastDelimiter(u"./", u"abc"), 0},
      {"ToASCIIIndex of empty", Q::ToASCIIIndex(u""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ScriptStrings, WrapTextBreaksAfterCandidatesOutsideQuotes) {
  // The text is broken after the last space or hyphen that fits within maxCol, and the candidate
  // stays at the end of its line before the inserted CRLF. A word longer than the column, a quoted
  // part, or a line already ended by CRLF is left as it is.
  struct Case {
    const char* what;
    S text;
    int maxCol;
    S want;
  } cases[] = {
      {"breaks after the last space", u"aaa bbb ccc", 5, u"aaa \r\nbbb \r\nccc"},
      {"a hyphen is a candidate", u"well-known fact", 6, u"well-\r\nknown \r\nfact"},
      {"a word longer than the column stays whole", u"abcdefghij xy", 4, u"abcdefghij \r\nxy"},
      {"a quoted part is not broken", u"a 'b c d e' f", 4, u"a \r\n'b c d e' \r\nf"},
      {"an existing line break ends the line", u"ab\r\ncd ef", 5, u"ab\r\ncd ef"},
      {"only blanks after the candidate", u"abc def   ", 5, u"abc \r\ndef   "},
      {"short text unchanged", u"abc", 10, u"abc"},
  };
  // Both sides are compared as UTF-8 so that a failure prints readable text.
  for (const Case& c : cases) EXPECT_EQ(EncodeUTF8(Q::WrapText(c.text, c.maxCol)), EncodeUTF8(c.want)) << c.what;
}

TEST(ScriptStrings, HugeResultsRaiseOutOfMemoryBeforeAllocating) {
  // 0x7FFFFFFF copies of four units cannot be held in a string, so the size check raises
  // EOutOfMemory before any allocation.
  EXPECT_THROW(Q::Duplicate(u"abcd", 0x7FFFFFFF), EOutOfMemory);
  S s;
  EXPECT_THROW(Q::SetLength(s, 0x7FFFFFFF, false), EOutOfMemory);
  EXPECT_THROW(QelConvert::HexText(1, 0x7FFFFFFF), EOutOfMemory);
}

TEST(ScriptStrings, TextKindsReachTheRowsAsTheirUnits) {
  // Each string kind decides which units a text argument reaches the row as: ANSI bytes, UTF-8
  // bytes, or UTF-16 units.
  const std::uint8_t s = qvString, u8 = qvUTF8String, a = qvAnsiString, w = qvWideString, i = qvInteger;
  Image image;
  image.External(u"AnsiStrings.ToASCIIIndex[0]", Kinds({a}), i)
      .External(u"AnsiStrings.Length[0]", Kinds({a}), i)
      .External(u"AnsiStrings.UpperCase[0]", Kinds({a}), a)
      .External(u"AnsiStrings.Delete[0]", Kinds({ByRef(a), i, i}), 0)
      .External(u"Strings.SetLength[1]", Kinds({ByRef(s), i}), 0)
      .External(u"Strings.Replace[0]", Kinds({s, s, s, qvByte}), s)
      .External(u"WideStrings.SameText[0]", Kinds({w, w}), qvByte)
      .External(u"StringEncoding.ToString[0]", Kinds({u8}), s)
      .External(u"StringEncoding.AsString[0]", Kinds({u8}), s)
      .External(u"StringEncoding.AsAnsi[1]", Kinds({u8}), a)
      .External(u"StringEncoding.ToAnsi[0]", Kinds({s}), a)
      .External(u"StringEncoding.ToUnicode[3]", Kinds({i}), w);
  Machine m(image);
  using A = TQelCallArg;
  // "€" is the byte 0x80 of Windows-1252.
  EXPECT_EQ(m.Call(u"AnsiStrings.ToASCIIIndex[0]", {A::Text(u"\u20AC")}).Int, 0x80);
  // "€" takes one byte in the ANSI code page, so "€x" has length 2.
  EXPECT_EQ(m.Call(u"AnsiStrings.Length[0]", {A::Text(u"\u20ACx")}).Int, 2);
  EXPECT_EQ(m.Call(u"AnsiStrings.UpperCase[0]", {A::Text(u"\u20ACab")}).Text, u"\u20ACAB");
  // Delete from 2 for 2 removes the byte 0x80 and "b", leaving "ac", and writes the result back
  // through the var parameter.
  std::string bytes = "a\x80" "bc";
  m.Call(u"AnsiStrings.Delete[0]", {A::Ref(&bytes), A::Int32(2), A::Int32(2)});
  EXPECT_EQ(bytes, "ac");
  S grown = u"ab";
  m.Call(u"Strings.SetLength[1]", {A::Ref(&grown), A::Int32(4)});
  EXPECT_EQ(grown, S(u"ab") + S(2, u'\0'));
  // The flag value 3 gives the same result as replacing all while ignoring case in the table
  // above.
  EXPECT_EQ(m.Call(u"Strings.Replace[0]", {A::Text(u"aAa"), A::Text(u"a"), A::Text(u"b"), A::Int32(3)}).Text, u"bbb");
  // The wide SameText follows the Unicode locale, so under en_US "Ä" and "ä" are the same text.
  // The locale is reset to "C" afterwards, because the setting is process-wide.
  platform::SetUnicodeLocale("en_US");
  EXPECT_EQ(m.Call(u"WideStrings.SameText[0]", {A::Text(u"\u00C4"), A::Text(u"\u00E4")}).Int & 0xFF, 1);
  platform::SetUnicodeLocale("C");
  // ToString decodes the UTF-8 bytes; AsString keeps each byte as a code unit.
  EXPECT_EQ(m.Call(u"StringEncoding.ToString[0]", {A::Text(u"\u00E9")}).Text, u"\u00E9");
  EXPECT_EQ(m.Call(u"StringEncoding.AsString[0]", {A::Text(u"\u00E9")}).Text, u"\u00C3\u00A9");
  EXPECT_EQ(m.Call(u"StringEncoding.AsAnsi[1]", {A::Text(u"\u00E9")}).Text, u"\u00C3\u00A9");
  // A character outside the code page becomes "?".
  EXPECT_EQ(m.Call(u"StringEncoding.ToAnsi[0]", {A::Text(u"a\u4E00")}).Text, u"a?");
  // ToUnicode[3] turns an integer code point into a one-character wide string.
  EXPECT_EQ(m.Call(u"StringEncoding.ToUnicode[3]", {A::Int32(0x263A)}).Text, u"\u263A");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The As forms between widths keep each unit's value.
  EXPECT_EQ(Q::NarrowUnits(u"\u00E9"), "\xE9");
  EXPECT_EQ(Q::WidenBytes("\xC3\xA9"), u"\u00C3\u00A9");
}

// Mathematics -------------------------------------------------------------------------------------

TEST(ScriptMath, RoundingTolerancesAndDivision) {
  namespace M = QelMath;
  constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
  constexpr auto kInt32Min = std::numeric_limits<std::int32_t>::min();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Widens every result to long double, so one table can hold integer, boolean and floating
  // results.
  auto L = [](auto v) { return static_cast<long double>(v); };
  // Ties round to even: 0.5 gives 0, 1.5 gives 2 and -2.5 gives -2. The currency forms take raw
  // ten-thousandths, so 25000 is 2.5 and gives 2. NaN and values out of range give the lowest
  // int64 for Round and Trunc, and the lowest int32 for Floor and Ceil. RoundTo with 3 rounds to
  // thousands, and with -2 to hundredths.
  struct Case {
    const char* what;
    long double got, want;
  } cases[] = {
      {"Round 0.5", L(M::Round(0.5)), L(0)},
      {"Round 1.5", L(M::Round(1.5)), L(2)},
      {"Round -2.5", L(M::Round(-2.5)), L(-2)},
      {"Round currency 2.5", L(M::RoundCurrency({25000})), L(2)},
      {"Round currency -3.5", L(M::RoundCurrency({-35000})), L(-4)},
      {"Round NaN", L(M::Round(nan)), L(static_cast<long double>(kInt64Min))},
      {"Trunc 1E300", L(M::Trunc(1e300)), L(static_cast<long double>(kInt64Min))},
      {"Trunc -2.7", L(M::Trunc(-2.7)), L(-2)},
      {"Floor 1E300", L(M::Floor(1e300)), L(kInt32Min)},
      {"Floor -0.5", L(M::Floor(-0.5)), L(-1)},
      {"Ceil 0.1", L(M::Ceil(0.1)), L(1)},
      {"Ceil infinity", L(M::Ceil(INFINITY)), L(kInt32Min)},
      {"RoundTo 1234567 by 3", L(M::RoundTo(1234567, 3)), L(1235000)},
      {"RoundTo a tie goes to even", L(M::RoundTo(1234500, 3)), L(1234000)},
      {"RoundTo 1.2345 by -2", L(M::RoundTo(1.2345, -2)), L(1.23)},
      {"IntPower 0^0", L(M::IntPower(0, 0)), L(1)},
      {"IntPower 2^-2", L(M::IntPower(2, -2)), L(0.25)},
      {"IntPower 3^5", L(M::IntPower(3, 5)), L(243)},
      {"Hypot 3 4", L(M::Hypot(-3, 4)), L(5)},
      {"Hypot with a zero", L(M::Hypot(0, -2)), L(2)},
      {"Abs of the lowest int64", L(M::Abs(kInt64Min)), L(static_cast<long double>(kInt64Min))},
      {"Sqr integer wraps", L(M::SqrInt(65536)), L(0)},
      {"IsZero single 0.00009", L(M::IsZero(0.00009f, 0, true)), L(1)},
      {"IsZero single 0.0002", L(M::IsZero(0.0002f, 0, true)), L(0)},
      {"IsZero double 1E-13", L(M::IsZero(1e-13, 0, false)), L(1)},
      {"SameValue 1E12 and 1E12 + 0.5", L(M::SameValue(1e12, 1e12 + 0.5, 0, false)), L(1)},
      {"SameValue 1 and 1.001", L(M::SameValue(1, 1.001, 0, false)), L(0)},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so 1.23 matches the rounded binary
  // result. Abs of the lowest int64 stays negative because its absolute value does not fit, and
  // 65536 squared wraps to 0 in 32 bits.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(static_cast<double>(c.got), static_cast<double>(c.want)) << c.what;

  // A digit count of 21 is refused with a host error whose class is ArgumentException, so a script
  // sees that class and not a generic one.
  try {
    M::RoundTo(1, 21);
    ADD_FAILURE() << "digit 21 accepted";
  } catch (const EQelHostError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument");
    EXPECT_EQ(e.HostClass(), &QelMathClasses::ArgumentException);
  }
  // The quotient and remainder are words: 70000 / 2 = 35000 fits. 70000 / 1 does not fit in 16
  // bits and raises EDivByZero, just as a divisor of 0 does.
  std::uint16_t q = 0, r = 0;
  M::DivMod(70000, 2, q, r);
  EXPECT_EQ(q, 35000);
  EXPECT_EQ(r, 0);
  EXPECT_THROW(M::DivMod(70000, 1, q, r), EDivByZero);
  EXPECT_THROW(M::DivMod(5, 0, q, r), EDivByZero);
}

// Checks that the rows bind through the image and that the kinds reach the host types: currency,
// int64, word var parameters and double var parameters.
TEST(ScriptMath, RowsBindAndReachTheHostTypes) {
  const std::uint8_t d = qvDouble, c = qvCurrency, i = qvInteger;
  Image image;
  image.External(u"Math.CycleToGrad[0]", Kinds({d}), d)
      .External(u"Math.RadToCycle[0]", Kinds({d}), d)
      .External(u"Math.Sign[3]", Kinds({c}), i)
      .External(u"Math.Abs[0]", Kinds({qvInt64}), qvInt64)
      .External(u"Math.Round[1]", Kinds({d}), qvInt64)
      .External(u"Math.DivMod[0]", Kinds({i, qvWord, ByRef(qvWord), ByRef(qvWord)}), 0)
      .External(u"Math.SinCos[0]", Kinds({d, ByRef(d), ByRef(d)}), 0)
      .External(u"Random.SetRandSeed[0]", Kinds({i}), 0)
      .External(u"Random.GetRandSeed[0]", "", i)
      .External(u"Random.Next[1]", Kinds({i}), i);
  Machine m(image);
  using A = TQelCallArg;
  // One full cycle is 400 grads, and 2π radians is one cycle.
  EXPECT_DOUBLE_EQ(m.Call(u"Math.CycleToGrad[0]", {A::Real(1)}).Float, 400);
  EXPECT_DOUBLE_EQ(m.Call(u"Math.RadToCycle[0]", {A::Real(2 * 3.14159265358979323846L)}).Float, 1);
  EXPECT_EQ(m.Call(u"Math.Sign[3]", {A::Tagged(A::CurrencyValue, -1)}).Int, -1);
  EXPECT_EQ(m.Call(u"Math.Abs[0]", {A::I64(std::numeric_limits<std::int64_t>::min())}).Int,
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(m.Call(u"Math.Round[1]", {A::Real(2.5)}).Int, 2);
  std::uint16_t q = 0, r = 0;
  // DivMod writes through the two word references: 70001 / 2 gives 35000 with a remainder of 1.
  m.Call(u"Math.DivMod[0]", {A::Int32(70001), A::Int32(2), A::Ref(&q), A::Ref(&r)});
  EXPECT_EQ(q, 35000);
  EXPECT_EQ(r, 1);
  double sn = 0, cs = 0;
  m.Call(u"Math.SinCos[0]", {A::Real(0), A::Ref(&sn), A::Ref(&cs)});
  EXPECT_EQ(sn, 0);
  EXPECT_EQ(cs, 1);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Division by zero inside a row is reported through OnError and does not reach the test as an
  // exception.
  m.Call(u"Math.DivMod[0]", {A::Int32(5), A::Int32(0), A::Ref(&q), A::Ref(&r)});
  EXPECT_NE(m.LastError().find("Division by zero"), std::string::npos) << m.LastError();

  // Scripts seed the one process-wide generator.
  m.Call(u"Random.SetRandSeed[0]", {A::Int32(0)});
  std::vector<std::int64_t> draws;
  for (int k = 0; k < 4; ++k) draws.push_back(m.Call(u"Random.Next[1]", {A::Int32(100)}).Int);
  EXPECT_EQ(draws, (std::vector<std::int64_t>{0, 3, 86, 20}));
  EXPECT_EQ(static_cast<std::uint32_t>(m.Call(u"Random.GetRandSeed[0]").Int), VERandSeed());
}

TEST(ScriptMath, RandomRangesAndGaussianDraws) {
  namespace M = QelMath;
  // Next(5, 5) returns 5. The bounds may come in either order, and the upper one is excluded, so
  // Next(10, 2) stays within 2 to 9.
  VESetRandSeed(7);
  EXPECT_EQ(M::Next(5, 5), 5);
  for (int k = 0; k < 1000; ++k) {
    const std::int32_t v = M::Next(10, 2);
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 9);
  }
  // The widest range does not overflow.
  for (int k = 0; k < 100; ++k) (void)M::Next(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());

  // Each try of the polar method draws two values, u first; only u is used.
  VESetRandSeed(99);
  // Draws with mean 10 and standard deviation 2; the lines below replay the same draws.
  const double g = M::NextGaussian(10, 2);
  std::uint32_t seed = 99;
  // Replays the generator: seed becomes seed * 134775813 + 1 modulo 2^32, and the draw is seed /
  // 2^32, which lies in [0, 1).
  auto draw = [&seed] {
    seed = seed * 134775813u + 1u;
    return seed / 4294967296.0L;
  };
  long double u, s;
  // Polar method: u and v are mapped to (-1, 1), and the pair is tried again while s = u² + v² is
  // 0 or at least 1.
  do {
    u = 2 * draw() - 1;
    const long double v = 2 * draw() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  // The result is u · √(-2 ln s / s) · 2 + 10.
  EXPECT_DOUBLE_EQ(g, static_cast<double>(u * std::sqrt(-2 * std::log(s) / s) * 2 + 10));
  // The seed matches only if the library drew exactly as many values as the replay did.
  EXPECT_EQ(VERandSeed(), seed);
}

// Conversions -------------------------------------------------------------------------------------

TEST(ScriptConvert, TextParsesUnderAPointAndACommaSetting) {
  namespace C = QelConvert;
  using W = C::TIntWidth;
  // Every check runs under a point setting and a comma setting; PinnedSettings restores the old
  // settings at the end of each pass.
  for (const char* decimal : {".", ","}) {
    SCOPED_TRACE(decimal);
    PinnedSettings pin(decimal);
    const TVEFormatSettings fs = *VEFormatSettings();
    // Returns the parsed bits as a signed value, or -999 when ParseInteger refuses the text.
    auto integer = [](const char16_t* text, W w) -> std::int64_t {
      std::uint64_t bits = 0;
      return C::ParseInteger(text, w, bits) ? static_cast<std::int64_t>(bits) : -999;
    };
    // "$", "0x" and "X" start hex. A leading blank is allowed but a trailing one is not. Hex texts
    // give their raw bits, so $FFFFFFFF is -1 at I32 and 4294967295 at U32. "-1" is accepted at
    // U32 as all ones but refused at U8, and a hex value wider than the width is refused.
    struct IntCase {
      const char16_t* text;
      W width;
      std::int64_t want;  // -999: refused
    } ints[] = {
        {u"$FF", W::I32, 255},
        {u"0x10", W::I32, 16},
        {u"X1f", W::I32, 31},
        {u" 12", W::I32, 12},
        {u"12 ", W::I32, -999},
        {u"", W::I32, -999},
        {u"-", W::I32, -999},
        {u"$", W::I32, -999},
        {u"2147483648", W::I32, -999},
        {u"-2147483648", W::I32, std::numeric_limits<std::int32_t>::min()},
        {u"$FFFFFFFF", W::I32, -1},
        {u"$FFFFFFFF", W::U32, 4294967295},
        {u"4294967295", W::U32, 4294967295},
        {u"4294967296", W::U32, -999},
        {u"-1", W::U32, 4294967295},
        {u"$1FFFFFFFF", W::U32, -999},
        {u"300", W::I8, -999},
        {u"-128", W::I8, -128},
        {u"255", W::U8, 255},
        {u"-1", W::U8, -999},
        {u"65535", W::U16, 65535},
        {u"32768", W::I16, -999},
        {u"9223372036854775807", W::I64, std::numeric_limits<std::int64_t>::max()},
        {u"9223372036854775808", W::I64, -999},
        {u"18446744073709551615", W::U64, -1},
        {u"$FFFFFFFFFFFFFFFF", W::I64, -1},
        {u"+7", W::I64, 7},
    };
    for (const IntCase& c : ints) EXPECT_EQ(integer(c.text, c.width), c.want) << EncodeUTF8(c.text);

    double d = 0;
    // ParseFloat reads "1.5" under both settings, and "1,5" only under the comma setting.
    EXPECT_TRUE(C::ParseFloat(u"1.5", fs, d));
    EXPECT_EQ(d, 1.5);
    // ParseFloatLocale reads "1.5" only under the point setting.
    EXPECT_EQ(C::ParseFloatLocale(u"1.5", fs, d), std::string(decimal) == ".");
    EXPECT_EQ(C::ParseFloat(u"1,5", fs, d), std::string(decimal) == ",");
    if (std::string(decimal) == ",") {
      EXPECT_EQ(d, 1.5);
    }
    EXPECT_TRUE(C::ParseFloat(u"-2.5e-3", fs, d));
    EXPECT_EQ(d, -0.0025);
    // An exponent that overflows a double is refused, while one that underflows gives 0.
    EXPECT_FALSE(C::ParseFloat(u"1e400", fs, d));
    EXPECT_TRUE(C::ParseFloat(u"1e-400", fs, d));
    EXPECT_EQ(d, 0);
    for (const char16_t* bad : {u"", u".", u"e5", u"1e", u"1.5 ", u"NAN", u"1..5"})
      EXPECT_FALSE(C::ParseFloat(bad, fs, d)) << EncodeUTF8(bad);
    // Thousands separators only between groups of three.
    const std::u16string grouped = std::string(decimal) == "." ? u"1,234,567.5" : u"1.234.567,5";
    EXPECT_TRUE(C::ParseFloatLocale(grouped, fs, d));
    EXPECT_EQ(d, 1234567.5);
    EXPECT_FALSE(C::ParseFloatLocale(std::string(decimal) == "." ? u"12,34" : u"12.34", fs, d));

    bool b = false;
    // Words are read without regard to case, and any nonzero number is true; "yes" is refused.
    EXPECT_TRUE(C::ParseBoolean(u"TRUE", fs, b) && b);
    EXPECT_TRUE(C::ParseBoolean(u"false", fs, b) && !b);
    EXPECT_TRUE(C::ParseBoolean(u"2", fs, b) && b);
    EXPECT_TRUE(C::ParseBoolean(u"0", fs, b) && !b);
    EXPECT_FALSE(C::ParseBoolean(u"yes", fs, b));

    std::int64_t raw = 0;
    // Currency is kept in ten-thousandths and rounds ties to even at the fourth decimal. 12.34565
    // gives 123456, 12.34575 gives 123458, -0.00015 gives -2, and 1e2 gives 1000000.
    struct Money {
      const char16_t* point;
      std::int64_t want;
    } money[] = {{u"12.34567", 123457}, {u"12.34565", 123456}, {u"12.34575", 123458}, {u"-0.00015", -2}, {u"1e2", 1000000}};
    for (const Money& c : money) {
      std::u16string text = c.point;
      // The same cases are checked under the comma setting by writing their point as a comma.
      if (std::string(decimal) == ",") std::replace(text.begin(), text.end(), u'.', u',');
      EXPECT_TRUE(C::ParseCurrency(text, fs, raw)) << EncodeUTF8(text);
      EXPECT_EQ(raw, c.want) << EncodeUTF8(text);
    }
    EXPECT_TRUE(C::ParseCurrency(std::string(decimal) == "." ? u"0.00005" : u"0,00005", fs, raw));
    EXPECT_EQ(raw, 0);  // a tie goes to the even count
    // A text with no fraction needs no separator. -922337203685477 times 10000 still fits in
    // int64, while 922337203685478 times 10000 does not and is refused.
    EXPECT_TRUE(C::ParseCurrency(u"-922337203685477", fs, raw));
    EXPECT_EQ(raw, -9223372036854770000);
    EXPECT_FALSE(C::ParseCurrency(u"922337203685478", fs, raw));
    EXPECT_TRUE(C::ParseCurrency(u"5e-7", fs, raw));
    EXPECT_EQ(raw, 0);
  }
}

// Checks that the conversion rows raise EConvertError with the text quoted, that their Is and Try
// forms only answer, and how each overload formats its value under both separator settings.
TEST(ScriptConvert, RowsRaiseConvertErrorsAndAnswerIsLikeTo) {
  const std::uint8_t s = qvString, i = qvInteger, b = qvByte;
  Image image;
  image.External(u"Convert.ToInt32[8]", Kinds({s}), i)
      .External(u"Convert.ToInt32[9]", Kinds({s, i}), i)
      .External(u"Convert.ToUInt32[8]", Kinds({s}), qvCardinal)
      .External(u"Convert.IsUInt32[0]", Kinds({s}), b)
      .External(u"Convert.ToInt8[8]", Kinds({s}), qvShortInt)
      .External(u"Convert.IsInt8[0]", Kinds({s}), b)
      .External(u"Convert.TryToInt16[0]", Kinds({s, ByRef(qvSmallInt)}), b)
      .External(u"Convert.ToBoolean[8]", Kinds({s}), b)
      .External(u"Convert.ToDouble[8]", Kinds({s}), qvDouble)
      .External(u"Convert.TryToDouble[0]", Kinds({s, ByRef(qvDouble)}), b)
      .External(u"Convert.ToCurrency[8]", Kinds({s}), qvCurrency)
      .External(u"Convert.ToString[24]", Kinds({b}), s)
      .External(u"Convert.ToString[25]", Kinds({b, b}), s)
      .External(u"Convert.ToString[0]", Kinds({qvShortInt}), s)
      .External(u"Convert.ToString[3]", Kinds({qvByte}), s)
      .External(u"Convert.ToHex[1]", Kinds({qvShortInt, i}), s)
      .External(u"Convert.ToHex[3]", Kinds({qvByte, i}), s)
      .External(u"Convert.ToHex[13]", Kinds({qvInt64, i}), s)
      .External(u"Convert.ToString[26]", Kinds({qvSingle}), s)
      .External(u"Convert.ToString[27]", Kinds({qvSingle, i}), s)
      .External(u"Convert.ToString[31]", Kinds({qvDouble, i}), s)
      .External(u"Convert.ToString[32]", Kinds({qvDouble, b, i}), s)
      .External(u"Convert.ToString[33]", Kinds({qvDouble, b, i, i}), s)
      .External(u"Convert.ToString[34]", Kinds({qvCurrency}), s);
  Machine m(image);
  using A = TQelCallArg;
  for (const char* decimal : {".", ","}) {
    SCOPED_TRACE(decimal);
    PinnedSettings pin(decimal);
    const bool comma = std::string(decimal) == ",";
    // Clears the errors of the previous pass, so the emptiness check below covers this pass only.
    m.errors.clear();
    EXPECT_EQ(m.Call(u"Convert.ToInt32[8]", {A::Text(u"$FF")}).Int, 255);
    // The overload with a default returns -7 for a bad text instead of raising.
    EXPECT_EQ(m.Call(u"Convert.ToInt32[9]", {A::Text(u"x"), A::Int32(-7)}).Int, -7);
    EXPECT_EQ(static_cast<std::uint32_t>(m.Call(u"Convert.ToUInt32[8]", {A::Text(u"4294967295")}).Int), 4294967295u);
    // A byte result carries only its low byte, hence the mask.
    EXPECT_EQ(m.Call(u"Convert.IsUInt32[0]", {A::Text(u"99999999999")}).Int & 0xFF, 0);
    EXPECT_EQ(m.Call(u"Convert.IsInt8[0]", {A::Text(u"300")}).Int & 0xFF, 0);
    std::int16_t small = 0;
    // TryToInt16 reports success and writes -300 through the var parameter.
    EXPECT_EQ(m.Call(u"Convert.TryToInt16[0]", {A::Text(u"-300"), A::Ref(&small)}).Int & 0xFF, 1);
    EXPECT_EQ(small, -300);
    EXPECT_EQ(m.Call(u"Convert.ToBoolean[8]", {A::Text(u"TRUE")}).Int & 0xFF, 1);
    EXPECT_DOUBLE_EQ(m.Call(u"Convert.ToDouble[8]", {A::Text(u"1.5")}).Float, 1.5);
    double d = 0;
    EXPECT_EQ(m.Call(u"Convert.TryToDouble[0]", {A::Text(u"1.5"), A::Ref(&d)}).Int & 0xFF, comma ? 0 : 1);
    // With one argument a true Boolean becomes "-1"; with the second argument true it becomes
    // "True".
    EXPECT_EQ(m.Call(u"Convert.ToString[24]", {A::Tagged(A::Boolean, 1)}).Text, u"-1");
    EXPECT_EQ(m.Call(u"Convert.ToString[25]", {A::Tagged(A::Boolean, 1), A::Tagged(A::Boolean, 1)}).Text, u"True");
    EXPECT_EQ(m.Call(u"Convert.ToString[0]", {A::Int32(-5)}).Text, u"-5");
    // A byte parameter keeps only the low byte of -1, so the text is "255".
    EXPECT_EQ(m.Call(u"Convert.ToString[3]", {A::Int32(-1)}).Text, u"255");
    // The ShortInt -1 is written with 32 bits, "FFFFFFFF", even though only two digits were asked
    // for. The digit count is a minimum, so 255 with four digits gives "00FF".
    EXPECT_EQ(m.Call(u"Convert.ToHex[1]", {A::Int32(-1), A::Int32(2)}).Text, u"FFFFFFFF");
    EXPECT_EQ(m.Call(u"Convert.ToHex[3]", {A::Int32(255), A::Int32(4)}).Text, u"00FF");
    EXPECT_EQ(m.Call(u"Convert.ToHex[13]", {A::I64(-1), A::Int32(0)}).Text, u"FFFFFFFFFFFFFFFF");
    EXPECT_EQ(m.Call(u"Convert.ToString[26]", {A::Real(0.1f)}).Text,
              comma ? u"0,100000001490116" : u"0.100000001490116");
    EXPECT_EQ(m.Call(u"Convert.ToString[34]", {A::Tagged(A::CurrencyValue, -12345)}).Text, comma ? u"-1,2345" : u"-1.2345");
    // Fixed with precision 8 for a single and 16 for a double; the given format; all three given.
    EXPECT_EQ(m.Call(u"Convert.ToString[27]", {A::Real(0.1f), A::Int32(10)}).Text,
              comma ? u"0,1000000000" : u"0.1000000000");
    EXPECT_EQ(m.Call(u"Convert.ToString[31]", {A::Real(0.1), A::Int32(18)}).Text,
              comma ? u"0,100000000000000000" : u"0.100000000000000000");
    // With these format and digit arguments the text is grouped by thousands and keeps one
    // decimal.
    EXPECT_EQ(m.Call(u"Convert.ToString[32]", {A::Real(1234567.5), A::Int32(3), A::Int32(1)}).Text,
              comma ? u"1.234.567,5" : u"1,234,567.5");
    EXPECT_EQ(m.Call(u"Convert.ToString[33]", {A::Real(1234.56), A::Int32(1), A::Int32(4), A::Int32(2)}).Text,
              comma ? u"1,235E+03" : u"1.235E+03");
    EXPECT_TRUE(m.errors.empty()) << m.LastError();

    // Each bad text must raise EConvertError with the text in quotes. ToInt8 reports an
    // out-of-range "300" as not a valid integer, and ToCurrency uses the floating point wording.
    struct Bad {
      const char16_t* key;
      const char16_t* text;
      const char* message;
    } bad[] = {
        {u"Convert.ToInt32[8]", u"12 ", "'12 ' is not a valid integer value"},
        {u"Convert.ToInt8[8]", u"300", "'300' is not a valid integer value"},
        {u"Convert.ToBoolean[8]", u"yes", "'yes' is not a valid boolean value"},
        {u"Convert.ToDouble[8]", u"1.5x", "'1.5x' is not a valid floating point value"},
        {u"Convert.ToCurrency[8]", u"abc", "'abc' is not a valid floating point value"},
    };
    for (const Bad& c : bad) {
      // Cleared before each call, so LastError belongs to that call.
      m.errors.clear();
      m.Call(c.key, {A::Text(c.text)});
      EXPECT_NE(m.LastError().find("EConvertError: " + std::string(c.message)), std::string::npos)
          << EncodeUTF8(c.key) << ": " << m.LastError();
    }
  }
}

TEST(ScriptConvert, FloatFormatsFollowTheirDigitRules) {
  // point keeps the default settings, which give "$" and brackets for negative currency in the
  // cases below; comma uses its own separators, currency text and formats.
  TVEFormatSettings point, comma;
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  comma.CurrencyString = "EUR";
  comma.CurrencyFormat = 3;
  comma.NegCurrFormat = 8;
  using F = TVEFloatFormat;
  // General uses exponent form for 1E20 and 1.25E-7 but not for 0.0001, and -0 prints as "0".
  // Fixed with 0 digits rounds 2.5 to "2", shows -0.001 as "0.00" and falls back to exponent form
  // when the integer part needs more digits than the precision allows.
  struct Case {
    long double value;
    F format;
    int precision, digits;
    const char* point;
    const char* comma;
  } cases[] = {
      {1.5, F::ffGeneral, 15, 0, "1.5", "1,5"},
      {100, F::ffGeneral, 15, 0, "100", "100"},
      {1e20, F::ffGeneral, 15, 0, "1E20", "1E20"},
      {1.25e-7, F::ffGeneral, 15, 0, "1.25E-7", "1,25E-7"},
      {0.0001, F::ffGeneral, 15, 0, "0.0001", "0,0001"},
      {-0.0, F::ffGeneral, 15, 0, "0", "0"},
      {static_cast<double>(0.1f), F::ffGeneral, 15, 0, "0.100000001490116", "0,100000001490116"},
      {1.0 / 3, F::ffGeneral, 15, 0, "0.333333333333333", "0,333333333333333"},
      {1234.56, F::ffExponent, 4, 2, "1.235E+03", "1,235E+03"},
      {1234.5, F::ffExponent, 4, 2, "1.234E+03", "1,234E+03"},  // a binary tie goes to even
      {-0.00012, F::ffExponent, 3, 0, "-1.20E-4", "-1,20E-4"},
      {2.5, F::ffFixed, 16, 0, "2", "2"},
      {3.14159, F::ffFixed, 16, 2, "3.14", "3,14"},
      {-0.001, F::ffFixed, 16, 2, "0.00", "0,00"},
      {123456789, F::ffFixed, 4, 2, "1.235E8", "1,235E8"},
      // No more than 16 significant digits, no more than 18 decimals.
      {0.1, F::ffFixed, 16, 20, "0.100000000000000000", "0,100000000000000000"},
      {0.1, F::ffFixed, 18, 18, "0.100000000000000006", "0,100000000000000006"},
      {1234567.891, F::ffNumber, 16, 2, "1,234,567.89", "1.234.567,89"},
      {-1234.5, F::ffCurrency, 16, 2, "($1,234.50)", "-1.234,50 EUR"},
      {1234.5, F::ffCurrency, 16, 2, "$1,234.50", "1.234,50 EUR"},
      {NAN, F::ffGeneral, 15, 0, "NAN", "NAN"},
      {-INFINITY, F::ffFixed, 15, 2, "-INF", "-INF"},
  };
  // Every case is formatted once with each settings object.
  for (const Case& c : cases) {
    EXPECT_EQ(VEFloatToText(c.value, c.format, c.precision, c.digits, point), c.point) << c.point;
    EXPECT_EQ(VEFloatToText(c.value, c.format, c.precision, c.digits, comma), c.comma) << c.comma;
  }
  // Raw currency has four decimals, so the lowest int64 ends in ".5808".
  EXPECT_EQ(VECurrencyToText(std::numeric_limits<std::int64_t>::min(), point), "-922337203685477.5808");
  // Raw 50000 is 5 exactly and is written without a decimal part.
  EXPECT_EQ(VECurrencyToText(50000, comma), "5");
}

// Registration ------------------------------------------------------------------------------------

TEST(ScriptValueLibraries, TablesHoldTheirKeysAndRegisterWithTheirOrderNumbers) {
  // Row counts are pinned; changing a table means updating its number here.
  EXPECT_EQ(uQelIncStrings::Table.Methods.size(), 108u);
  EXPECT_EQ(uQelIncMath::Table.Methods.size(), 95u);
  EXPECT_EQ(uQelIncConvert::Table.Methods.size(), 75u);
  EXPECT_EQ(uQelIncDateTime::Table.Methods.size(), 197u);
  EXPECT_EQ(uQelIncEnvironment::Table.Methods.size(), 4u);
  EXPECT_EQ(uQelIncConsole::Table.Methods.size(), 60u);
  EXPECT_EQ(uQelIncInfo::Table.Methods.size(), 10u);
  for (const TQelModuleTable* t : {&uQelIncStrings::Table, &uQelIncMath::Table, &uQelIncConvert::Table,
                                   &uQelIncDateTime::Table, &uQelIncEnvironment::Table, &uQelIncConsole::Table,
                                   &uQelIncInfo::Table, &uQelIncGuid::Table}) {
    // set::insert reports false for a key that is already there, so a duplicate key fails with its
    // name.
    std::set<std::u16string_view> keys;
    for (const TQelMethodRow& row : t->Methods) EXPECT_TRUE(keys.insert(row.Key).second) << EncodeUTF8(row.Key);
    // Every key is declared external in the module's interface text.
    const std::u16string_view source = t == &uQelIncStrings::Table ? uQelIncStrings::GetScriptSource()
                                       : t == &uQelIncMath::Table  ? uQelIncMath::GetScriptSource()
                                       : t == &uQelIncConvert::Table ? uQelIncConvert::GetScriptSource()
                                       : t == &uQelIncEnvironment::Table ? uQelIncEnvironment::GetScriptSource()
                                       : t == &uQelIncConsole::Table     ? uQelIncConsole::GetScriptSource()
                                       : t == &uQelIncInfo::Table        ? uQelIncInfo::GetScriptSource()
                                       : t == &uQelIncGuid::Table        ? uQelIncGuid::GetScriptSource()
                                                                         : uQelIncDateTime::GetScriptSource();
    for (const TQelMethodRow& row : t->Methods) {
      const std::u16string_view key = row.Key;
      // Takes the member between the first "." and "[": "Math.Round[1]" gives "Round". For a key
      // without a dot, npos + 1 wraps to 0 and the member is the whole text before "[".
      std::u16string_view member = key.substr(key.find(u'.') + 1, key.find(u'[') - key.find(u'.') - 1);
      if (member.starts_with(u'|')) member.remove_prefix(1);  // a property accessor
      bool declared = false;
      // The leading blank and the following "(", ":" or ";" keep a member from matching inside a
      // longer name, such as "Round" inside "RoundTo".
      for (const char16_t* after : {u"(", u":", u";"})
        declared = declared || source.find(u" " + std::u16string(member) + after) != std::u16string_view::npos;
      EXPECT_TRUE(declared) << EncodeUTF8(key);
    }
  }
  // Counts the "System" library units by order number; each listed order must belong to exactly
  // one unit.
  std::map<std::int32_t, int> systemOrders;
  for (const TQelLibraryUnit& u : QelScriptLibraryUnits())
    if (u.Module == u"System") ++systemOrders[u.Order];
  for (std::int32_t order : {2, 3, 4, 11, 12, 20, 500, 600, 601, 1000}) EXPECT_EQ(systemOrders[order], 1) << order;
}

// Dates --------------------------------------------------------------------------------------------

TEST(ScriptDateTimeLibrary, RowsForwardFieldsVarWordsAndErrors) {
  const std::uint8_t d = qvDouble, w = qvWord, s = qvString, b = qvByte;
  Image image;
  image.External(u"DateTime.EncodeDate[0]", Kinds({w, w, w}), d)
      .External(u"DateTime.DecodeDateWeek[0]", Kinds({d, ByRef(w), ByRef(w), ByRef(w)}), 0)
      .External(u"DateTime.IncMonth[0]", Kinds({d, qvInteger}), d)
      .External(u"DateTime.RecodeDay[0]", Kinds({d, w}), d)
      .External(u"DateTime.TryEncodeDateWeek[0]", Kinds({w, w, ByRef(d), w}), b)
      .External(u"DateTime.StrToDateDef[0]", Kinds({s, d}), d)
      .External(u"DateTime.MilliSecondOfTheYear[0]", Kinds({d}), qvInt64)
      .External(u"Convert.ToString[36]", Kinds({d, b, b}), s);
  Machine m(image);
  using A = TQelCallArg;
  // Pins "." because the date and time texts checked below depend on the separator settings.
  PinnedSettings pin(".");
  const double jan1st2016 = QelDateTime::EncodeDate(2016, 1, 1);
  EXPECT_DOUBLE_EQ(m.Call(u"DateTime.EncodeDate[0]", {A::Int32(2016), A::Int32(1), A::Int32(1)}).Float, jan1st2016);
  std::uint16_t year = 0, week = 0, day = 0;
  m.Call(u"DateTime.DecodeDateWeek[0]", {A::Real(jan1st2016), A::Ref(&year), A::Ref(&week), A::Ref(&day)});
  // Under the week rules the first day of that year belongs to week 53 of the year before, as day
  // 5.
  EXPECT_EQ((std::vector<int>{year, week, day}), (std::vector<int>{2015, 53, 5}));
  // Adding one month to the noon of day 31 lands on the last day of February, a leap February
  // here, and keeps the time fraction 0.5.
  EXPECT_DOUBLE_EQ(m.Call(u"DateTime.IncMonth[0]", {A::Real(jan1st2016 + 30.5), A::Int32(1)}).Float,
                   QelDateTime::EncodeDate(2016, 2, 29) + 0.5);
  double untouched = 5;
  // That year has no week 53, so the Try form returns false and leaves the var parameter at 5.
  EXPECT_EQ(m.Call(u"DateTime.TryEncodeDateWeek[0]", {A::Int32(2016), A::Int32(53), A::Ref(&untouched), A::Int32(1)}).Int & 0xFF, 0);
  EXPECT_EQ(untouched, 5);
  // Day 30 of month 2 is not a date, so the given default -3 is returned without an error.
  EXPECT_DOUBLE_EQ(m.Call(u"DateTime.StrToDateDef[0]", {A::Text(u"2/30/2016"), A::Real(-3)}).Float, -3);
  // 1.5 days into the year is 1.5 · 86,400,000 ms.
  EXPECT_EQ(m.Call(u"DateTime.MilliSecondOfTheYear[0]", {A::Real(jan1st2016 + 1.5)}).Int, 86'400'000LL * 3 / 2);
  // The two byte flags pick the date part, the time part, or neither; with both off the text is
  // empty.
  EXPECT_EQ(m.Call(u"Convert.ToString[36]", {A::Real(jan1st2016 + 0.5), A::Int32(0), A::Int32(0)}).Text, u"");
  EXPECT_EQ(m.Call(u"Convert.ToString[36]", {A::Real(jan1st2016 + 0.5), A::Int32(1), A::Int32(0)}).Text, u"01/01/2016");
  EXPECT_EQ(m.Call(u"Convert.ToString[36]", {A::Real(jan1st2016 + 0.5), A::Int32(1), A::Int32(1)}).Text,
            u"01/01/2016 12:00:00");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Recoding day 30 into February raises EConvertError, quoting the fields without leading zeros.
  m.Call(u"DateTime.RecodeDay[0]", {A::Real(jan1st2016 + 31), A::Int32(30)});
  EXPECT_NE(m.LastError().find("EConvertError: '2016/2/30 0:0:0.0' is not a valid date and time"), std::string::npos)
      << m.LastError();
}

// Environment ----------------------------------------------------------------------------------------

TEST(ScriptEnvironment, CommandLineQuotesArgumentsThatHoldASpace) {
  // Arguments that contain a space, and empty ones, are wrapped in double quotes; all others are
  // joined as they are.
  struct Case {
    std::vector<S> args;
    S line;
  } cases[] = {
      {{}, u""},
      {{u"prog"}, u"prog"},
      {{u"prog", u"-a", u"b"}, u"prog -a b"},
      {{u"/opt/my tools/prog", u"x"}, u"\"/opt/my tools/prog\" x"},
      {{u"prog", u"two words", u"three more words"}, u"prog \"two words\" \"three more words\""},
      // An empty argument stays one: CommandLineArgs reads "" back as empty.
      {{u"prog", u"", u"x"}, u"prog \"\" x"},
      {{u"prog", u"\u00E9t\u00E9"}, u"prog \u00E9t\u00E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(QelEnvironment::JoinCommandLine(c.args), c.line) << EncodeUTF8(c.line);
}

namespace {
// The boot time in milliseconds that the fake clock returns to GetTickCount.
std::uint64_t gBootMs = 0;
std::uint64_t FakeBootClock() { return gBootMs; }
}  // namespace

TEST(ScriptEnvironment, PropertiesThroughTheirKeys) {
  Image image;
  image.External(u"Environment.|GetCommandLine[0]", "", qvWideString)
      .External(u"Environment.|GetNewLine[0]", "", qvString)
      .External(u"Environment.|GetProcessorCount[0]", "", qvInteger)
      .External(u"Environment.|GetTickCount[0]", "", qvInt64);
  Machine m(image);
  // The test program's own name comes first.
  EXPECT_NE(m.Call(u"Environment.|GetCommandLine[0]").Text.find(u"vesk_script_lib_tests"), S::npos);
  // The new line is CRLF here on every platform.
  EXPECT_EQ(m.Call(u"Environment.|GetNewLine[0]").Text, u"\r\n");
  EXPECT_GE(m.Call(u"Environment.|GetProcessorCount[0]").Int, 1);
  EXPECT_GE(m.Call(u"Environment.|GetTickCount[0]").Int, 0);

  // The fake clock replaces the real one until it is restored after the cases. Tick counts are the
  // boot milliseconds modulo 2^32, returned as non-negative int64 values: 0x100000000 + 7 gives 7.
  const QelEnvironment::TBootClock old = QelEnvironment::SetBootClock(&FakeBootClock);
  struct Case {
    std::uint64_t boot;
    std::int64_t ticks;
  } cases[] = {
      {0, 0},
      {1234, 1234},
      {0x7FFFFFFFu, 0x7FFFFFFF},
      {0x80000000u, 0x80000000LL},  // past the signed 32-bit range: still positive
      {0xFFFFFFFFu, 0xFFFFFFFFLL},
      {0x100000000ULL, 0},  // 49.7 days: the counter starts again
      {0x100000000ULL + 7, 7},
  };
  for (const Case& c : cases) {
    gBootMs = c.boot;
    EXPECT_EQ(m.Call(u"Environment.|GetTickCount[0]").Int, c.ticks) << c.boot;
  }
  QelEnvironment::SetBootClock(old);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// There are no Windows libraries: the kernel functions TDynamicLinkLibrary
// calls answer as for a library that failed to load, before any handler.
TEST(ScriptEnvironment, KernelLibraryFunctionsRefuseWithoutLoadingAnything) {
  // LoadLibraryW, GetProcAddress and FreeLibrary of the kernel library are declared as native
  // stubs of the interop unit.
  Image image;
  const S unit = u"System.Interop.Windows";
  const S kernel = u"KERNEL32.dll";
  image.metas[u"LoadLibraryW"] = image.b.AddNativeStub(u"LoadLibraryW", unit, Kinds({qvPointer}), kernel, qvCardinal);
  image.metas[u"GetProcAddress"] =
      image.b.AddNativeStub(u"GetProcAddress", unit, Kinds({qvCardinal, qvPointer}), kernel, qvPointer);
  image.metas[u"FreeLibrary"] = image.b.AddNativeStub(u"FreeLibrary", unit, Kinds({qvCardinal}), kernel);
  // Another kernel function is left to the host's handler.
  image.metas[u"GetTickCount"] = image.b.AddNativeStub(u"GetTickCount", unit, "", kernel, qvCardinal);
  Machine m(image);
  std::vector<S> asked;
  // The handler records every library request and allows every folder, so an empty list below
  // shows that the three kernel functions answered before the handler was asked.
  m.rt.Data()->OnLibraryLoad = [&](const TQelLibraryLoadInfo& info, TQelLibraryPermission& p) {
    asked.push_back(info.ExternalName);
    p.AllowFolder("/");
  };
  using A = TQelCallArg;
  // Loading gives handle 0, looking up gives a null address, and freeing does nothing; no library
  // enters the loader.
  EXPECT_EQ(m.Call(u"LoadLibraryW", {A::Tagged(A::Pointer, 0)}).Int, 0);
  EXPECT_EQ(m.Call(u"GetProcAddress", {A::Int32(0), A::Tagged(A::Pointer, 0)}).Int, 0);
  m.Call(u"FreeLibrary", {A::Int32(0)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(m.rt.Data()->Loader().Count(), 0);

  // Any other kernel function goes to the handler and then fails as an unassigned external method,
  // still without loading a library.
  m.Call(u"GetTickCount");
  EXPECT_EQ(asked, std::vector<S>{u"GetTickCount"});
  EXPECT_EQ(m.LastError(), "EQelUnassignedMethod: External Method \"System.Interop.Windows.GetTickCount\" is not assigned");
  EXPECT_EQ(m.rt.Data()->Loader().Count(), 0);
}

// Console --------------------------------------------------------------------------------------------

namespace {

// Records what the console writes; input comes from `input`. Unset again after the test.
struct RecordingConsole {
  // Everything the console hooks wrote, in order.
  std::u16string written;
  // Every ReadLine call returns this text.
  std::u16string input;
  // The hooks capture this, so the object must outlive every call that writes or reads.
  RecordingConsole() {
    TQelConsoleHooks h;
    h.WriteProc = [this](const std::u16string& t) { written += t; };
    h.ReadLineProc = [this] { return input; };
    QelSetConsoleHooks(std::move(h));
  }
  // Unsets the process-wide hooks, so later tests run without a console.
  ~RecordingConsole() { QelSetConsoleHooks({}); }
};

}  // namespace

// With no hooks set, writes are dropped, reads give 0 or an empty text, and the colours read as
// white on black, all without errors.
TEST(ScriptConsole, WithoutHooksNothingIsWrittenAndInputIsEmpty) {
  using A = TQelCallArg;
  Image image;
  image.External(u"Console.WriteLine[13]", Kinds({qvString}), 0)
      .External(u"Console.ReadInt[0]", "", qvInt64)
      .External(u"Console.ReadLine[0]", "", qvString)
      .External(u"Console.KeyPressed[0]", "", qvByte)
      .External(u"Console.|GetForegroundColor[0]", "", qvCardinal)
      .External(u"Console.|GetBackgroundColor[0]", "", qvCardinal)
      .External(u"Console.|GetLine[0]", Kinds({qvInteger}), qvString);
  Machine m(image);
  m.Call(u"Console.WriteLine[13]", {A::Text(u"dropped")});
  EXPECT_EQ(m.Call(u"Console.ReadInt[0]").Int, 0);
  EXPECT_EQ(m.Call(u"Console.ReadLine[0]").Text, u"");
  EXPECT_EQ(m.Call(u"Console.KeyPressed[0]").Int & 0xFF, 0);
  EXPECT_EQ(m.Call(u"Console.|GetForegroundColor[0]").Int, 0xFFFFFF);
  EXPECT_EQ(m.Call(u"Console.|GetBackgroundColor[0]").Int, 0);
  EXPECT_EQ(m.Call(u"Console.|GetLine[0]", {A::Int32(3)}).Text, u"");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptConsole, EachWriteOverloadWritesItsText) {
  using A = TQelCallArg;
  PinnedSettings pin(".");
  struct Case {
    // Index of the Write and WriteLine overload; indexes 11 and 12 appear in more than one case.
    int index;
    std::uint8_t kind;
    A arg;
    S text;
  } cases[] = {
      {0, qvByte, A::Int32(200), u"200"},
      {1, qvShortInt, A::Int32(-5), u"-5"},
      {2, qvWord, A::Int32(65535), u"65535"},
      {3, qvSmallInt, A::Int32(-32768), u"-32768"},
      {4, qvCardinal, A::Int32(-1), u"4294967295"},
      {5, qvInteger, A::Int32(-7), u"-7"},
      {6, qvInt64, A::I64(-(1LL << 40)), u"-1099511627776"},
      {7, qvUInt64, A::I64(-1), u"18446744073709551615"},
      {8, qvSingle, A::Real(1.5), u"1.5"},
      {9, qvDouble, A::Real(0.1), u"0.1"},
      {10, qvCurrency, A::Tagged(A::CurrencyValue, 25000), u"2.5"},
      {11, qvByte, A::Tagged(A::Boolean, 1), u"True"},
      {11, qvByte, A::Tagged(A::Boolean, 0), u"False"},
      {12, qvPointer, A::Tagged(A::Pointer, 0), u"nil"},
      {12, qvPointer, A::Tagged(A::Pointer, 0x1234), u"$00001234"},
      {12, qvPointer, A::Tagged(A::Pointer, 0xABCDEF01), u"$ABCDEF01"},
      {13, qvString, A::Text(u"text"), u"text"},
      {14, qvUTF8String, A::Text(u"\u00E9\u20AC"), u"\u00E9\u20AC"},
      {15, qvWideString, A::Text(u"wide"), u"wide"},
      {17, qvAnsiString, A::Text(u"\u00E9\u20AC"), u"\u00E9\u20AC"},
  };
  Image image;
  for (const Case& c : cases) {
    const S n = DecodeUTF8(std::to_string(c.index));
    // Declares each overload once, even where several cases share an index.
    if (!image.metas.count(u"Console.Write[" + n + u"]"))
      image.External(u"Console.Write[" + n + u"]", Kinds({c.kind}), 0)
          .External(u"Console.WriteLine[" + n + u"]", Kinds({c.kind}), 0);
  }
  // WriteLine[21] takes no arguments and writes only CRLF.
  image.External(u"Console.WriteLine[21]", "", 0);
  Machine m(image);
  RecordingConsole console;
  for (const Case& c : cases) {
    const S n = DecodeUTF8(std::to_string(c.index));
    // Cleared before each call, so each check sees one call's output. WriteLine adds CRLF to the
    // text Write gives: a Cardinal shows -1 as 4294967295, and a pointer shows "nil" for 0 and "$"
    // with eight hex digits otherwise.
    console.written.clear();
    m.Call(u"Console.Write[" + n + u"]", {c.arg});
    EXPECT_EQ(console.written, c.text) << c.index;
    console.written.clear();
    m.Call(u"Console.WriteLine[" + n + u"]", {c.arg});
    EXPECT_EQ(console.written, c.text + u"\r\n") << c.index;
  }
  console.written.clear();
  m.Call(u"Console.WriteLine[21]");
  EXPECT_EQ(console.written, u"\r\n");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Zero-terminated texts are read only as far as the committed heap.
TEST(ScriptConsole, CharacterPointersReadUpToTheirZeroWithinTheHeap) {
  using A = TQelCallArg;
  Image image;
  image.External(u"Console.Write[16]", Kinds({qvPChar}), 0)
      .External(u"Console.Write[18]", Kinds({qvPAnsiChar}), 0)
      .External(u"Console.Write[19]", Kinds({qvPWideChar}), 0);
  Machine m(image);
  RecordingConsole console;
  // An argument carrying ANSI bytes for the PAnsiChar overload, set directly below.
  A ansi = A::Tagged(A::AnsiText);
  ansi.Ansi = "\xE9\x80";  // Windows-1252: e acute and the euro sign
  m.Call(u"Console.Write[16]", {A::Text(u"h\u00E9!")});
  m.Call(u"Console.Write[19]", {A::Text(u"wide")});
  m.Call(u"Console.Write[18]", {ansi});
  // An empty wide text writes nothing.
  m.Call(u"Console.Write[19]", {A::Text(u"")});
  EXPECT_EQ(console.written, u"h\u00E9!wide\u00E9\u20AC");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // A raw address: two characters and no terminator before the heap's end.
  Image raw;
  raw.External(u"Console.Write[16]", Kinds({qvPointer}), 0);
  Machine r(raw);
  TQelScriptHeap& heap = r.rt.Data()->Heap();
  // The four bytes before the end of the committed heap receive two UTF-16 units and no zero, so
  // reading on would leave the heap.
  const auto end = static_cast<TQelAddr>(heap.Committed());
  std::memcpy(heap.Ptr(end - 4, 4), u"ab", 4);
  console.written.clear();
  r.Call(u"Console.Write[16]", {A::Tagged(A::Pointer, end - 4)});
  // Nothing is written and an access violation is reported, so the text is checked as a whole
  // before any of it is written.
  EXPECT_EQ(console.written, u"");
  EXPECT_NE(r.LastError().find("EAccessViolation"), std::string::npos) << r.LastError();
}

// ReadInt and ReadFloat parse the input line and give 0 when it cannot be read, without an error.
TEST(ScriptConsole, ReadsLinesAsNumbersAndColours) {
  using A = TQelCallArg;
  Image image;
  image.External(u"Console.ReadInt[0]", "", qvInt64)
      .External(u"Console.ReadFloat[0]", "", qvDouble)
      .External(u"Colors.RGB[0]", Kinds({qvByte, qvByte, qvByte}), qvCardinal)
      .External(u"Colors.RedValue[0]", Kinds({qvCardinal}), qvByte)
      .External(u"Colors.GreenValue[0]", Kinds({qvCardinal}), qvByte)
      .External(u"Colors.BlueValue[0]", Kinds({qvCardinal}), qvByte);
  Machine m(image);
  RecordingConsole console;
  // Under a comma setting ReadFloat still reads "2.25", and "$FF" is an integer but not a float.
  // Leading blanks are accepted, so the lowest int64 is read.
  PinnedSettings comma(",");
  struct Case {
    S line;
    std::int64_t integer;
    double real;
  } cases[] = {
      {u"42", 42, 42},
      {u"  -9223372036854775808", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0},
      {u"$FF", 255, 0},
      {u"1,5", 0, 1.5},
      {u"2.25", 0, 2.25},
      {u"", 0, 0},
      {u"12abc", 0, 0},
  };
  for (const Case& c : cases) {
    console.input = c.line;
    EXPECT_EQ(m.Call(u"Console.ReadInt[0]").Int, c.integer) << EncodeUTF8(c.line);
    EXPECT_DOUBLE_EQ(m.Call(u"Console.ReadFloat[0]").Float, c.real) << EncodeUTF8(c.line);
  }
  // RGB packs red into the low byte: 1, 2, 3 gives 0x030201. The Value functions take the bytes
  // back out.
  const std::int64_t rgb = m.Call(u"Colors.RGB[0]", {A::Int32(1), A::Int32(2), A::Int32(3)}).Int;
  EXPECT_EQ(rgb, 0x030201);
  EXPECT_EQ(m.Call(u"Colors.RedValue[0]", {A::Int32(0x030201)}).Int & 0xFF, 1);
  EXPECT_EQ(m.Call(u"Colors.GreenValue[0]", {A::Int32(0x030201)}).Int & 0xFF, 2);
  EXPECT_EQ(m.Call(u"Colors.BlueValue[0]", {A::Int32(0x030201)}).Int & 0xFF, 3);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Engine information ----------------------------------------------------------------------------------

TEST(ScriptEngineInformation, KeysGiveTheEngineDescription) {
  const S keys[] = {u"ScriptEngineInfo.Name[0]", u"ScriptEngineInfo.Version[0]", u"ScriptEngineInfo.Author[0]",
                    u"ScriptEngineInfo.Copyright[0]", u"ScriptEngineAdditionalInfo.Authors[0]",
                    u"ScriptEngineAdditionalInfo.Revision[0]", u"ScriptEngineAdditionalInfo.Copyright[0]",
                    u"ScriptEngineAdditionalInfo.ChangeLog[0]"};
  Image image;
  for (const S& k : keys) image.External(k, "", qvString);
  image.External(u"ScriptEngineInfo.BuildDate[0]", "", qvDouble)
      .External(u"ScriptEngineAdditionalInfo.BuildDate[0]", "", qvDouble);
  Machine m(image);
  // The name and version are fixed texts.
  EXPECT_EQ(m.Call(u"ScriptEngineInfo.Name[0]").Text, u"Ondrel");
  EXPECT_EQ(m.Call(u"ScriptEngineInfo.Version[0]").Text, u"0.8.5.0");
  EXPECT_FALSE(m.Call(u"ScriptEngineInfo.Author[0]").Text.empty());
  EXPECT_FALSE(m.Call(u"ScriptEngineInfo.Copyright[0]").Text.empty());
  EXPECT_EQ(m.Call(u"ScriptEngineAdditionalInfo.Revision[0]").Text, u"1");
  for (const char16_t* empty : {u"ScriptEngineAdditionalInfo.Authors[0]", u"ScriptEngineAdditionalInfo.Copyright[0]",
                                u"ScriptEngineAdditionalInfo.ChangeLog[0]"})
    EXPECT_EQ(m.Call(empty).Text, u"") << EncodeUTF8(empty);
  const double built = QelDateTime::EncodeDate(2014, 6, 21);
  // Both BuildDate keys return the same fixed date value.
  EXPECT_EQ(m.Call(u"ScriptEngineInfo.BuildDate[0]").Float, built);
  EXPECT_EQ(m.Call(u"ScriptEngineAdditionalInfo.BuildDate[0]").Float, built);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

namespace {
// The fake time, read by FakeNow through both entries of the clock.
double gClockNow = 0;
double FakeNow() { return gClockNow; }
}  // namespace

// The "System" unit with order number 20 has its source text built on each request, so two
// requests a second apart differ only in the build time.
TEST(ScriptEngineInformation, ScriptInfoTextIsFilledOnEveryRequest) {
  QelRegisterScriptLibrary();
  const TQelManagedUnit* unit = nullptr;
  TQelUnitManager& units = TQelUnitManager::Instance();
  for (std::int32_t i = 0; i < units.Count(); ++i)
    if (units.GetUnit(i)->OrderNumber == 20 && units.GetUnit(i)->GetModuleName(0) == u"System") unit = units.GetUnit(i);
  ASSERT_NE(unit, nullptr);
  // Static, so the clock that SetClock is given stays valid for as long as it is installed.
  static const QelDateTime::TQelClock clock{&FakeNow, &FakeNow};
  const QelDateTime::TQelClock* old = QelDateTime::SetClock(&clock);
  // A comma setting, which the generated source ignores: its numbers keep a point.
  PinnedSettings comma(",");
  gClockNow = QelDateTime::EncodeDateTime(2024, 3, 5, 10, 20, 30, 0);
  const S first = unit->GetUnitSource(0);
  // Adds one second, which is 1/86400 of a day, about 0.0000115741. 45356.430902778 becomes
  // 45356.430914352.
  gClockNow += 1.0 / 86400;
  const S second = unit->GetUnitSource(0);
  QelDateTime::SetClock(old);

  // No "{%" placeholder is left in the generated text.
  EXPECT_EQ(first.find(u"{%"), S::npos);
  EXPECT_NE(first.find(u"BuiltDate: TDateTime = 45356.430902778;"), S::npos) << EncodeUTF8(first);
  EXPECT_NE(second.find(u"BuiltDate: TDateTime = 45356.430914352;"), S::npos) << EncodeUTF8(second);
  EXPECT_NE(first.find(u"CompilerVersion: string = '0.8.5.0';"), S::npos);
  EXPECT_NE(first.find(u"CompilerDate: TDateTime = 41811;"), S::npos);
  EXPECT_NE(first.find(u"UnicodeCompiler: Boolean = true;"), S::npos);
  // Only the build time differs (14 significant digits).
  const std::size_t at = first.find(u"45356.4309");
  EXPECT_EQ(first.substr(0, at), second.substr(0, at));
  EXPECT_EQ(first.substr(at + 15), second.substr(at + 15));
  EXPECT_NE(first, second);
  // NumberText writes -1.25 with a point.
  EXPECT_EQ(uQelIncScriptInfo::NumberText(-1.25), u"-1.25");
}

// System records ------------------------------------------------------------------------------------

TEST(ScriptGuid, TextIsBracedUpperCaseAndTheParseIsStrict) {
  EXPECT_EQ(QelGuid::ToText(TGUID{}), u"{00000000-0000-0000-0000-000000000000}");
  // Hex digits are read in either case, and ToText writes them in upper case inside braces.
  const TGUID id = QelGuid::FromText(u"{0123abcd-45EF-6789-aBcD-0123456789ef}");
  EXPECT_EQ(id.D1, 0x0123ABCDu);
  EXPECT_EQ(id.D2, 0x45EF);
  EXPECT_EQ(id.D3, 0x6789);
  EXPECT_EQ(id.D4[0], 0xAB);
  EXPECT_EQ(id.D4[7], 0xEF);
  EXPECT_EQ(QelGuid::ToText(id), u"{0123ABCD-45EF-6789-ABCD-0123456789EF}");
  // Each text must be refused with EConvertError. The length must be exactly 38 with braces, and
  // only hex digits and dashes in their places are accepted.
  const S bad[] = {
      u"0123ABCD-45EF-6789-ABCD-0123456789EF",     // no braces
      u"{0123ABCD-45EF-6789-ABCD-0123456789E}",    // 37 characters
      u"{0123ABCD-45EF-6789-ABCD-0123456789EF0}",  // 39
      u"{0123ABCG-45EF-6789-ABCD-0123456789EF}",   // not a hexadecimal digit
      u"{0123ABCD-45EF-6789-ABCD+0123456789EF}",   // a dash out of place
      u"{0123ABCD-45EF-6789-ABCD-0123456789E\u00C9}",
      u"",
  };
  for (const S& text : bad) {
    try {
      QelGuid::FromText(text);
      ADD_FAILURE() << EncodeUTF8(text);
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + EncodeUTF8(text) + "' is not a valid GUID value");
    }
  }
}

TEST(ScriptGuid, NativesFillAndReadTheScriptRecord) {
  using A = TQelCallArg;
  Image image;
  // A record meta of 16 bytes; the natives below find the TGuid record through it.
  TQelEntrySpec record;
  record.Kind = mkRecord;
  record.Name = u"TGuid";
  record.UnitName = u"System";
  record.ParamCount = 16;  // its size
  const std::int32_t guid = image.b.AddMeta(record);
  // Declares a native whose parameter recordParam is typed through the TGuid record meta.
  auto native = [&](const S& key, std::string params, std::int32_t recordParam, std::uint8_t result) {
    image.External(key, params, result, {TQelRTTIEntry{recordParam, guid, qvRecord}});
  };
  native(u"TGuid.CreateNewGuid[0]", Kinds({ByRef(qvRecord)}), 0, 0);
  native(u"TGuid.GuidToString[0]", Kinds({ByRef(qvRecord)}), 0, qvString);
  native(u"TGuid.StringToGuid[0]", Kinds({qvString, ByRef(qvRecord)}), 1, 0);
  Machine m(image);
  TQelScriptHeap& heap = m.rt.Data()->Heap();
  // Two zeroed 16-byte records on the script heap; they are passed by reference and freed at the
  // end.
  TQelAddr first = heap.AllocZeroed(16), second = heap.AllocZeroed(16);
  EXPECT_EQ(m.Call(u"TGuid.GuidToString[0]", {A::Ref(&first)}).Text, u"{00000000-0000-0000-0000-000000000000}");
  m.Call(u"TGuid.StringToGuid[0]", {A::Text(u"{00112233-4455-6677-8899-aabbccddeeff}"), A::Ref(&first)});
  // The 16 bytes the record must hold after parsing the text above.
  const std::uint8_t laidOut[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(std::memcmp(heap.Ptr(first, 16), laidOut, 16), 0);
  EXPECT_EQ(m.Call(u"TGuid.GuidToString[0]", {A::Ref(&first)}).Text, u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // New ones read back through their text and differ.
  m.Call(u"TGuid.CreateNewGuid[0]", {A::Ref(&first)});
  m.Call(u"TGuid.CreateNewGuid[0]", {A::Ref(&second)});
  const S text = m.Call(u"TGuid.GuidToString[0]", {A::Ref(&first)}).Text;
  EXPECT_NE(text, m.Call(u"TGuid.GuidToString[0]", {A::Ref(&second)}).Text);
  m.Call(u"TGuid.StringToGuid[0]", {A::Text(text), A::Ref(&second)});
  EXPECT_EQ(std::memcmp(heap.Ptr(first, 16), heap.Ptr(second, 16), 16), 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A text without braces is refused with the text quoted in the message.
  m.Call(u"TGuid.StringToGuid[0]", {A::Text(u"00112233-4455-6677-8899-aabbccddeeff"), A::Ref(&second)});
  EXPECT_EQ(m.LastError(), "EConvertError: '00112233-4455-6677-8899-aabbccddeeff' is not a valid GUID value");
  heap.Free(first);
  heap.Free(second);
}

// Each source unit declares "unit System;", holds its record declaration and ends with "end." and
// a newline. The helpers unit declares 19 record helpers.
TEST(ScriptSystemRecords, SourceUnitsRegisterWithTheirOrderNumbersAndTexts) {
  EXPECT_EQ(uQelIncGuid::Table.Methods.size(), 3u);
  struct Unit {
    std::u16string_view source;
    const char16_t* declares;
  } units[] = {
      {uQelIncTypes::GetScriptSource(), u"TRect = record"},
      {uQelIncGuid::GetScriptSource(), u"TGuid = record"},
      {uQelIncVersion::GetScriptSource(), u"TVersion = record"},
      {uQelIncTimeSpan::GetScriptSource(), u"TTimeSpan = record"},
      {uQelIncHelpers::GetScriptSource(), u"TColorHelper = record helper for TColor"},
  };
  for (const Unit& u : units) {
    EXPECT_TRUE(u.source.starts_with(u"unit System;")) << EncodeUTF8(u.declares);
    EXPECT_NE(u.source.find(u.declares), std::u16string_view::npos) << EncodeUTF8(u.declares);
    EXPECT_TRUE(u.source.ends_with(u"end.\n")) << EncodeUTF8(u.declares);
  }
  std::size_t helpers = 0;
  // at is moved one past each hit, so the same occurrence is not found again.
  for (std::size_t at = 0; (at = uQelIncHelpers::GetScriptSource().find(u"record helper for", at)) != S::npos; ++at)
    ++helpers;
  EXPECT_EQ(helpers, 19u);
}
