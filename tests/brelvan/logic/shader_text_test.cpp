/*
 * Tests the text helpers that tweaks use to edit shader source. These cover FindLine's two-pass
 * anchor search, whitespace folding, light-constant renaming, FindBlock's multi-line search, block
 * replace and insert through TCustomAdjustmentExecute, hex coding, number formatting and parsing,
 * and line splitting. Most tests are tables of inputs and expected results. FindBlock is also
 * checked against a plain line-by-line search on thousands of seeded random inputs. The number
 * tests run under a decimal-comma locale to show that their results do not follow the process
 * locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <iterator>
#include <locale>

#include "logic/modification.h"
#include "test_support.h"

namespace brelvan {
namespace {

using M = TModification;

TEST(FindLine, BothPassesAndStart) {
  const TLineList lines = {
      "float4 main()",                    // 0
      "\t\tfloat3  color = 0;   ",         // 1: double blank inside
      "",                                 // 2
      "    return  color;",               // 3
      "   \t ",                           // 4: blanks only
      "return color;",                    // 5
      "\tfloat3 color = 0;",              // 6
  };
  struct Case {
    const char* anchor;
    int start;
    int expected;
  } cases[] = {
      {"float4 main()", 0, 0},
      {"  float4 main()\t", 0, 0},           // the anchor is trimmed too
      {"float3 color = 0;", 0, 6},           // first pass wins even far below
      {"float3 color = 0;", 7, -1},          // start beyond the last line
      {"return color;", 0, 5},               // exact at 5 beats the folded match at 3
      {"return color;", 6, -1},
      {"float3  color = 0;", 0, 1},          // exact (after trimming) at 1
      {"float3 \t color = 0;", 2, 6},        // second pass from 2: 6 folds equal
      {"return \t  color;", 0, 3},           // second pass only: no exact line
      {"return  color;", 4, 5},              // folded anchor equals line 5 only in pass two
      {"", 0, 2},                            // empty anchor: first empty or blank line
      {"", 3, 4},
      {"float4 main()", -5, 0},              // negative start counts as 0
      {"missing", 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(M::FindLine(lines, c.anchor, c.start), c.expected)
        << "anchor '" << c.anchor << "' from " << c.start;
  // An empty list gives -1 even for an empty anchor.
  EXPECT_EQ(M::FindLine({}, "", 0), -1);
}

TEST(TextHelpers, ReplaceAllAndAsciiCaseFolding) {
  struct Case {
    std::string text, from, to, expected;
  } cases[] = {
      {"a.b.c", ".", "..", "a..b..c"},  // the replacement is not searched again
      {"abc", "", "x", "abc"},          // an empty pattern changes nothing (and ends)
      {"Tone Tone", "Tone", "", " "},
  };
  // c is a copy, so each case edits its own text in place without touching the table.
  for (auto c : cases) {
    ReplaceAll(c.text, c.from, c.to);
    EXPECT_EQ(c.text, c.expected);
  }
  EXPECT_EQ(AsciiLower("General.FX \xC9I"), "general.fx \xC9i");
  EXPECT_TRUE(SameTextIgnoringAsciiCase("SepiaTone", "sepiatone"));
  // A trailing space makes the texts differ, because the comparison folds case only, not
  // whitespace.
  EXPECT_FALSE(SameTextIgnoringAsciiCase("Sepia", "Sepia "));
}

TEST(FindLine, NormalizeWhitespaceFoldsRuns) {
  // Leading and trailing whitespace is dropped and each inner run of tabs and spaces becomes one
  // space; CR and LF count as whitespace too.
  EXPECT_EQ(M::NormalizeWhitespace("\t a \t\t b  c   "), "a b c");
  EXPECT_EQ(M::NormalizeWhitespace(" \r\n"), "");
}

TEST(ShaderText, RenameLightConstants) {
  EXPECT_EQ(M::ConvertShaderText("cb_mLights[SUN_LIGHT].mDiffuse + cb_mLights[MOON_LIGHT].mDiffuse"),
            "cb_mSun.mDiffuse + cb_mMoon.mDiffuse");
  // The rename is case-sensitive, so lowercase names are left alone.
  EXPECT_EQ(M::ConvertShaderText("cb_mlights[sun_light]"), "cb_mlights[sun_light]");
}

TEST(FindBlock, Table) {
  const TLineList lines = {"x", "y", "z", "A", "other", "q", "r", "A", "B", "C"};
  struct Case {
    TLineList pattern;
    int expected;
  } cases[] = {
      {{"A", "B"}, 7},         // candidate at 3 breaks, search restarts at 4
      {{"A", "B", "C"}, 7},
      {{"  A", "B\t"}, 7},     // whitespace tolerance per line
      {{"B", "A"}, -1},        // second line only above the first
      {{"A", "C"}, -1},
      {{"x"}, 0},
      {{}, -1},                // an empty pattern never matches
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCustomAdjustmentExecute::FindBlock(lines, c.pattern), c.expected)
        << ::testing::PrintToString(c.pattern);
}

// The pattern goes through the same light-constant rename as the shader, so cb_mLights[MOON_LIGHT]
// in the pattern meets cb_mMoon in the lines.
TEST(FindBlock, PatternLightConstantsMatchRenamedShader) {
  const TLineList lines = {"float3 l = cb_mMoon.mDiffuse;", "return l;"};
  EXPECT_EQ(TCustomAdjustmentExecute::FindBlock(
                lines, {"float3 l = cb_mLights[MOON_LIGHT].mDiffuse;", "return l;"}),
            0);
}

// Trace of the second case: "begin" is found at 0, but "x y" has an exact line at 3, which is not
// the line right after 0. The candidate is dropped, "begin" is searched again from 1 and found at
// 2, and "x y" follows at 3, so the result is 2.
TEST(FindBlock, WhichBlockIsFound) {
  struct Case {
    const char* what;
    TLineList lines, pattern;
    int expected;
  } cases[] = {
      {"first line: exact ahead beats folded here",
       {"a", "return  color;", "end", "return color;", "end"}, {"return color;", "end"}, 3},
      {"later line: exact ahead breaks the folded match here",
       {"begin", "x  y", "begin", "x y"}, {"begin", "x y"}, 2},
      {"later line: folded counts below the last exact line",
       {"x y", "begin", "x  y"}, {"begin", "x y"}, 1},
      {"first line only folded, twice", {"A  B", "C", "A  B", "D"}, {"A B", "D"}, 2},
      {"repeated first line", {"A", "A", "A", "B"}, {"A", "B"}, 2},
      {"repeated first line inside the block", {"A", "A", "A", "B"}, {"A", "A", "B"}, 1},
      {"overlapping candidates", {"A", "B", "A", "B", "A", "C"}, {"A", "B", "A", "C"}, 2},
      {"earlier of two whole blocks", {"A", "B", "A", "B"}, {"A", "B"}, 0},
      {"block line missing below", {"A", "B", "A", "C"}, {"A", "D"}, -1},
      {"block at the last line", {"A", "B"}, {"B"}, 1},
      {"block cut by the end", {"A", "B", "A"}, {"A", "B", "C"}, -1},
      {"pattern longer than the shader", {"A"}, {"A", "A"}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCustomAdjustmentExecute::FindBlock(c.lines, c.pattern), c.expected) << c.what;
}

// The line-by-line search FindBlock answers for: each block line searched from
// the line after the previous one, restarting after the first-line candidate.
int SearchBlockLineByLine(const TLineList& lines, const TLineList& pattern) {
  // i walks the pattern; next is where the next FindLine starts, with -1 acting as 0; first is the
  // candidate block start, or -1 while there is none.
  std::size_t i = 0;
  int next = -1, first = -1;
  while (i < pattern.size()) {
    const int found = M::FindLine(lines, pattern[i], next);
    // No match at or below next means no later candidate could complete the block either, since
    // its lines would lie further down.
    if (found < 0) return -1;
    if (first < 0) {
      first = found;
    } else if (found != next) {
      i = 0;
      next = first + 1;
      first = -1;
      continue;
    }
    ++i;
    next = found + 1;
  }
  // An empty pattern skips the loop and returns -1, the same result FindBlock gives.
  return first;
}

TEST(FindBlock, AgreesWithLineByLineSearch) {
  // Few distinct texts, each in exact and whitespace variants, so exact and
  // folded matches, repeats and overlaps all occur.
  const char* const texts[] = {"a b", "a  b", " a b\t", "c", "\tc ", "d", ""};
  // A fixed seed makes every run draw the same 3000 cases, so a failure repeats with the same
  // printed input.
  std::uint32_t state = 12345;
  const auto pick = [&](std::size_t n) {
    // One linear congruential step; the upper bits are taken because the low bits of such a
    // generator repeat with short periods.
    state = state * 1664525u + 1013904223u;
    return static_cast<std::size_t>(state >> 16) % n;
  };
  for (int round = 0; round < 3000; ++round) {
    // Shaders get 0 to 11 lines and patterns 1 to 4, so empty shaders and patterns longer than the
    // shader also occur.
    TLineList lines(pick(12)), pattern(1 + pick(4));
    for (auto& l : lines) l = texts[pick(std::size(texts))];
    for (auto& l : pattern) l = texts[pick(std::size(texts))];
    ASSERT_EQ(TCustomAdjustmentExecute::FindBlock(lines, pattern), SearchBlockLineByLine(lines, pattern))
        << ::testing::PrintToString(lines) << " / " << ::testing::PrintToString(pattern);
  }
}

// Both texts are split on CR LF, CR or LF, and the old block is located as FindBlock does. The
// block is replaced by the new lines, which have light constants renamed. A missing block returns
// false and leaves the list unchanged.
TEST(BlockReplace, Table) {
  const TLineList base = {"a", "b", "c", "d"};
  struct Case {
    const char* name;
    std::string oldText, newText;
    bool ok;
    TLineList expected;
  } cases[] = {
      {"same size", "b\r\nc", "B\nC", true, {"a", "B", "C", "d"}},
      {"delete", "b\nc", "", true, {"a", "d"}},
      {"grow", "c", "c1\rc2\r\nc3", true, {"a", "b", "c1", "c2", "c3", "d"}},
      {"renamed", "d", "x = cb_mLights[SUN_LIGHT];", true, {"a", "b", "c", "x = cb_mSun;"}},
      {"no match", "c\nb", "z", false, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    TLineList lines = base;
    TExecutionContext context(TP3DVersion::p3dGeneric, nullptr);
    context.Lines = &lines;
    TCustomAdjustmentExecute editor;
    EXPECT_EQ(editor.Execute(context, c.oldText, c.newText), c.ok) << c.name;
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

TEST(BlockReplace, InsertRefusesIndexOutsideTheList) {
  TLineList lines = {"a", "b"};
  TExecutionContext context(TP3DVersion::p3dGeneric, nullptr);
  context.Lines = &lines;
  TCustomAdjustmentExecute editor;
  // Valid insert positions run from 0 to the list size; -1 and 3 fall outside a two-line list, and
  // neither call edits the list.
  EXPECT_FALSE(editor.ExecuteInsert(context, -1, "x"));
  EXPECT_FALSE(editor.ExecuteInsert(context, 3, "x"));
  EXPECT_EQ(lines, (TLineList{"a", "b"}));
  // Inserting at the size appends; the text is split into lines and renamed in the same way as a
  // block replacement.
  EXPECT_TRUE(editor.ExecuteInsert(context, 2, "x\ncb_mLights[SUN_LIGHT]"));
  EXPECT_EQ(lines, (TLineList{"a", "b", "x", "cb_mSun"}));
}

// HexToText reads pairs of hex digits in either case as single-byte code page characters and
// returns them as UTF-8. TextToHex encodes in the opposite direction, writing uppercase digits.
TEST(HexCoding, Table) {
  struct Case {
    const char* hex;
    std::string text;
  } decode[] = {
      {"7E41", "~A"},
      {"7e41", "~A"},
      {"616263", "abc"},
      {"0D0A", "\r\n"},
      {"E9", "\xC3\xA9"},       // e acute, one byte of the code page
      {"80", "\xE2\x82\xAC"},   // euro sign
      {"7E4", ""},              // odd length
      {"ZZ41", std::string("\0A", 2)},  // a bad pair gives code 0
      {"", ""},
  };
  for (const auto& c : decode) EXPECT_EQ(M::HexToText(c.hex), c.text) << c.hex;

  EXPECT_EQ(M::TextToHex("abc"), "616263");
  EXPECT_EQ(M::TextToHex("~ "), "7E20");
  EXPECT_EQ(M::TextToHex("\xC3\xA9\xE2\x82\xAC"), "E980");
  const std::string sample = "float3 x = 1.0;\r\n\t// \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
  // The round trip keeps text whose characters all exist in that code page.
  EXPECT_EQ(M::HexToText(M::TextToHex(sample)), sample);
}

// Decimal comma for C++ streams; the C library's locale too where one is installed.
struct CommaNumpunct : std::numpunct<char> {
  // Only the decimal point changes; grouping and everything else follow the classic locale.
  char do_decimal_point() const override { return ','; }
};

class CommaLocale : public ::testing::Test {
 protected:
  // Saves the global C++ locale for TearDown, then installs one with a comma decimal point.
  // setlocale tries several comma locales in turn; if none is installed, only the C++ side uses a
  // comma.
  void SetUp() override {
    saved_ = std::locale();
    std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (std::setlocale(LC_ALL, name)) break;
  }
  void TearDown() override {
    std::locale::global(saved_);
    std::setlocale(LC_ALL, "C");
  }
  std::locale saved_;
};

// FloatToShaderStr writes a point whatever the locale and rounds halves away from zero after first
// rounding to 16 significant digits. For example, 1.005, stored just below that value, becomes
// 1.005000000000000 and then 1.01. A result that rounds to zero, such as -0.001, gets no minus
// sign.
TEST_F(CommaLocale, FloatToShaderStr) {
  struct Case {
    double value;
    int digits;
    const char* expected;
  } cases[] = {
      {1.5, 2, "1.50"},
      {0.45, 2, "0.45"},
      {0.125, 2, "0.13"},      // halves away from zero
      {-0.125, 2, "-0.13"},
      {2.5, 0, "3"},
      {1.005, 2, "1.01"},      // 16 significant digits first: 1.005000...
      {0.5, 2, "0.50"},
      {1.7, 2, "1.70"},
      {9.996, 2, "10.00"},
      {-0.001, 2, "0.00"},
      {123456.789, 1, "123456.8"},
      {0.0, 3, "0.000"},
      {1e-7, 4, "0.0000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToShaderStr(c.value, c.digits), c.expected) << c.value << " / " << c.digits;
}

// Only a point is accepted as the decimal mark, with optional surrounding spaces, one sign and an
// exponent. Commas, suffixes, infinity and empty text fail.
TEST_F(CommaLocale, ParsesWithPointOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"0.5", true, 0.5},  {" 1.25 ", true, 1.25}, {"-2", true, -2.0}, {"+.5", true, 0.5},
      {"1e2", true, 100},  {"0,5", false, 0},      {"", false, 0},     {"abc", false, 0},
      {"inf", false, 0},   {"1.0f", false, 0},     {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    // v starts at a sentinel; after a failed parse the test does not inspect it.
    double v = -99;
    EXPECT_EQ(TryParseShaderFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  int32_t i = 0;
  EXPECT_TRUE(TryParseInt32(" -12 ", i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(TryParseInt32("1.0", i));
  // A value beyond the 32-bit range is refused rather than wrapped.
  EXPECT_FALSE(TryParseInt32("99999999999", i));
}

TEST(SplitLines, AllLineEnds) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (TLineList{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (TLineList{"a"}));
  // A final line end adds no empty line, but the empty line between the two breaks of "a\n\n" is
  // kept.
  EXPECT_EQ(SplitLines("a\n\n"), (TLineList{"a", ""}));
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
}  // namespace brelvan
