/*
 * Unit tests for the engine's text helpers: string hashing and comparison, Base64 and URL coding,
 * UTF-8 conversion, field extraction, the text forms of booleans and vectors, and the growable
 * UTF-16 string builder. Each test pins exact outputs, so any change to a helper's rounding, case
 * rule or error text shows up as a failed expectation. The builder tests walk one object through a
 * series of appends and removes. Later expectations therefore depend on the capacity and contents
 * left by earlier steps.
 */
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEStringBuilder.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEXML.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace vesk;

namespace {

TEST(StringHash, RotatesAndAddsUtf16Units) {
  EXPECT_EQ(StringHash("A", false), 65u);
  // A second unit multiplies the running hash by 128 before adding it: 65 * 128 + 66 = 8386.
  EXPECT_EQ(StringHash("AB", false), 65u * 128 + 66);
  // With the flag set to true, case is folded, so upper-case input hashes like its lower-case
  // form; without the flag the two hashes differ.
  EXPECT_EQ(StringHash("AB", true), StringHash("ab", false));
  EXPECT_NE(StringHash("AB", false), StringHash("ab", false));
  // Six characters push the first one's bits past bit 31; they come back at the bottom.
  EXPECT_EQ(StringHash("zzzzzz", false), 2942222673u);
  // Hashed over UTF-16 code units, not UTF-8 bytes: "é" is one unit 0xE9.
  EXPECT_EQ(StringHash("\xC3\xA9", false), 0xE9u);
  // The UTF-16 overload must agree with the UTF-8 one on the same character.
  EXPECT_EQ(StringHash(u"\u00E9", false), 0xE9u);
}

TEST(StringEquals, CaseRules) {
  EXPECT_TRUE(StringEquals("", "", false));
  EXPECT_TRUE(StringEquals("Shader.XML", "shader.xml", false));
  // Setting the third argument to true makes the comparison case-sensitive.
  EXPECT_FALSE(StringEquals("Shader.XML", "shader.xml", true));
  EXPECT_FALSE(StringEquals("abc", "abcd", false));
}

TEST(Base64, EncodesWithoutFillAndDecodesUpToTheFirstForeignCharacter) {
  struct Case { std::string plain, coded; };
  // Encoding writes no '=' fill: one byte gives two characters ("TQ"), two bytes give three and
  // three give four. Every case must round-trip both ways, including a zero byte and bytes above
  // 0x7F.
  const Case cases[] = {{"Man", "TWFu"}, {"M", "TQ"}, {"Ma", "TWE"}, {"", ""},
                        {std::string("\xFF\x00\x80", 3), "/wCA"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64::Encode(c.plain), c.coded);
    EXPECT_EQ(Base64::Decode(c.coded), c.plain);
  }
  // Decoding stops at the first character outside the alphabet, so a trailing '=' ends the output
  // and everything after a space is dropped.
  EXPECT_EQ(Base64::Decode("TWFu="), "Man");
  EXPECT_EQ(Base64::Decode("TWFu TWFu"), "Man");
}

TEST(URLCoding, EncodeKeepsOnlyTheSafeSetAndDecodeStopsAtBadEscapes) {
  // Space, '/', '-' and '.' become upper-case %XX escapes, while letters, '_' and square brackets
  // pass through; non-ASCII text is escaped byte by byte from its UTF-8 form.
  EXPECT_EQ(URL::Encode("a b/[c]"), "a%20b%2F[c]");
  EXPECT_EQ(URL::Encode("x_y-z.\xC3\xA9"), "x_y%2Dz%2E%C3%A9");
  struct Case { const char* coded; std::string plain; };
  // Decoding accepts lower- or upper-case hex. An escape that is cut short or holds a non-hex
  // digit ends the output there, so "ab%zz%20" gives just "ab" and a lone "%" gives the empty
  // string.
  const Case cases[] = {{"a%20b%2F[c]", "a b/[c]"}, {"%2e%2E", ".."}, {"ab%2", "ab"},
                        {"ab%zz%20", "ab"}, {"%", ""}, {"100%41", "100A"}};
  for (const Case& c : cases) EXPECT_EQ(URL::Decode(c.coded), c.plain) << c.coded;
}

TEST(UTF8, DecodesAndReplacesIllFormedSequences) {
  EXPECT_EQ(DecodeUTF8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(DecodeUTF8("\xC3"), u"\uFFFD");             // truncated
  // Each byte of an ill-formed sequence becomes its own U+FFFD: the overlong pair yields two and
  // the encoded surrogate yields three.
  EXPECT_EQ(DecodeUTF8("\xC0\xAF"), u"\uFFFD\uFFFD");   // overlong
  EXPECT_EQ(DecodeUTF8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_EQ(EncodeUTF8(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  // A lone surrogate can't be encoded, so it comes out as the three-byte UTF-8 form of U+FFFD.
  EXPECT_EQ(EncodeUTF8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Fields, LastPosAndExtractField) {
  // LastPos gives a 1-based position, with 0 for not found. The last '.' of "a.b.c" sits at index
  // 3 and is reported as 4; the last "ab" of "abab" starts at index 2 and is reported as 3.
  EXPECT_EQ(LastPos(".", "a.b.c"), 4u);
  EXPECT_EQ(LastPos(".", "abc"), 0u);
  EXPECT_EQ(LastPos("ab", "abab"), 3u);
  struct Case { const char* text; int n; const char* field; };
  // Fields are numbered from 0 and empty fields count, so field 2 of "a;;b" is "b". A number past
  // the last field, or an empty leading field, gives the empty string.
  const Case cases[] = {{"1;2;3", 1, "2"}, {"1;2", 5, ""}, {"1;2;3", 0, "1"},
                        {"1;2;3", 2, "3"}, {";x", 0, ""},  {"a;;b", 2, "b"}};
  for (const Case& c : cases) EXPECT_EQ(ExtractField(c.text, ';', c.n), c.field) << c.text << " " << c.n;
}

TEST(BooleanText, TrueFalseAndIntegers) {
  struct Case { const char* text; bool value; };
  // Only the word true in any case, or an integer other than 0, reads as true; anything else,
  // including the empty string, reads as false.
  const Case cases[] = {{"TRUE", true}, {"true", true}, {"7", true}, {"-1", true},
                        {"False", false}, {"false", false}, {"0", false}, {"x", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(TextToBool(c.text), c.value) << c.text;
  EXPECT_EQ(BoolToText(true), "true");
  EXPECT_EQ(BoolToText(false), "false");
}

TEST(VectorText, EightDecimalsJoinedBySemicolons) {
  // Each component is printed with eight decimals, and the parts are joined by ';' with no spaces.
  EXPECT_EQ(Vec3ToText(Vec3(1, -0.5f, 0)), "1.00000000;-0.50000000;0.00000000");
  const TGLVectorf4 v = TextToVec4("1.5;2;abc");
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 0);  // not a number: the default 0
  EXPECT_EQ(v.w, 0);  // missing field
  // Eight decimals hold 0.25 and 8 exactly, so the text form round-trips.
  EXPECT_TRUE(Vec2Equal(TextToVec2(Vec2ToText(Vec2(0.25f, 8))), Vec2(0.25f, 8)));
}

TEST(StringBuilder, GrowsShrinksAndKeepsContents) {
  TStringBuilder b;
  // A new builder starts with room for 16 units, and ten units fit without growing.
  EXPECT_EQ(b.Capacity(), 16);
  b.Append(u"0123456789");
  EXPECT_EQ(b.Capacity(), 16);
  b.Append(u"0123456789");  // 20 > 16: max(32, 40)
  EXPECT_EQ(b.Capacity(), 40);
  b.Append("\xC3\xA9");  // UTF-8 input lands as one unit
  EXPECT_EQ(b.Length(), 21);
  EXPECT_EQ(b.Chars(20), u'\u00E9');
  b.SetChars(0, u'X');
  b.Remove(1, 10);  // 11 left of 40: no shrink yet
  EXPECT_EQ(b.Capacity(), 40);
  EXPECT_EQ(b.ToString(), u"X123456789\u00E9");
  b.Remove(0, 2);  // 9 <= 40 / 4: half the capacity
  EXPECT_EQ(b.Capacity(), 20);
  EXPECT_EQ(b.ToString(), u"23456789\u00E9");
  std::array<char16_t, 4> dest{u'-', u'-', u'-', u'-'};
  // The arguments are source start, destination, destination start and count. Units 2..4 of
  // "23456789é" are "456"; they are written from index 1, which leaves the first '-' untouched.
  b.CopyTo(2, dest, 1, 3);
  EXPECT_EQ(std::u16string(dest.begin(), dest.end()), u"-456");
  // A capacity equal to the current length of 9 is accepted and keeps the text.
  b.SetCapacity(9);
  EXPECT_EQ(b.ToString(), u"23456789\u00E9");
}

TEST(StringBuilder, RangeErrorsCarryTheirTexts) {
  TStringBuilder b;
  b.Append(u"abc");
  std::array<char16_t, 2> dest{};
  // Runs f and returns the ERangeError message, or "no error" if nothing throws; any other
  // exception escapes and fails the test.
  auto message = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const ERangeError& e) {
      return e.what();
    }
    return "no error";
  };
  // With length 3, index 3 is one past the end, and the message carries the bad index.
  EXPECT_EQ(message([&] { b.Chars(3); }), "List index out of bounds (3)");
  EXPECT_EQ(message([&] { b.Chars(-1); }), "Parameter Index cannot be a negative value");
  EXPECT_EQ(message([&] { b.Remove(-1, 1); }), "Parameter StartIndex cannot be a negative value");
  EXPECT_EQ(message([&] { b.Remove(0, -1); }), "Parameter RemLength cannot be a negative value");
  // Removing 2 units from index 2 would reach index 4, past length 3; the message shows that end,
  // not the start.
  EXPECT_EQ(message([&] { b.Remove(2, 2); }), "List index out of bounds (4)");
  // dest holds 2 units, so writing 2 from index 1 overruns it.
  EXPECT_EQ(message([&] { b.CopyTo(0, dest, 1, 2); }),
            "Input buffer exceeded for DestinationIndex = 1, Count = 2");
  EXPECT_EQ(message([&] { b.CopyTo(0, dest, 0, -1); }), "Parameter Count cannot be a negative value");
  EXPECT_EQ(message([&] { b.CopyTo(0, dest, -1, 1); }),
            "Parameter DestinationIndex cannot be a negative value");
  // A capacity below the current length of 3 is refused.
  EXPECT_EQ(message([&] { b.SetCapacity(2); }), "List capacity out of bounds (2)");
  EXPECT_EQ(message([&] { b.SetCapacity(-5); }), "Parameter Value cannot be a negative value");
  EXPECT_EQ(b.ToString(), u"abc");  // failures change nothing
}

}  // namespace
