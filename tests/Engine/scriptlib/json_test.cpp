// The JSON tokenizer and number and string texts of module "System.Json".
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"

using namespace vesk;

namespace {

// Every read until the first failure: "kind:value" per token ("kind" alone
// when the value is empty), then "!kind:value" for the failed read.
std::string Tokens(const std::u16string& json) {
  // The parser reads one token per call. TokenType and Value describe the token just read, or the
  // failed read.
  TQelJsonParser p(json);
  std::string out;
  // The guard stops a tokenizer that never fails at end of text; the output then ends in " (no
  // end)".
  for (int guard = 0; guard < 100; ++guard) {
    const bool ok = p.ReadNextToken();
    if (!out.empty()) out += ' ';
    if (!ok) out += "!";
    // The enum prints as its number. The rows show "[1, 2]" as "9 2:1 12 2:2 10 !1": list start,
    // number 1, separator, number 2, list stop, then the failed read at the end.
    out += std::to_string(p.TokenType);
    // Value is UTF-8, so the expected rows hold UTF-8 bytes even though the JSON is UTF-16.
    if (!p.Value.empty()) out += ":" + p.Value;
    if (!ok) return out;
  }
  return out + " (no end)";
}

// The model's parse rules (the interface text's ExecuteParser and Parse)
// over the tokenizer, without the script machine.
bool JsonValue(TQelJsonParser& p) {
  // The caller has already read the value's first token. On return, the current token is the
  // value's last one: the scalar itself or its closing bracket. The caller then reads the next
  // token.
  switch (p.TokenType) {
    case jtNull: case jtTrue: case jtFalse: case jtNumber: case jtText: return true;
    case jtListStart:
      if (!p.ReadNextToken()) return false;
      while (p.TokenType != jtListStop) {
        if (!JsonValue(p) || !p.ReadNextToken()) return false;
        // jtColon is the token between items. After it, the loop test sees the next token, so a
        // list stop right after the separator ends the list: "[1,]" is accepted.
        if (p.TokenType == jtColon) {
          if (!p.ReadNextToken()) return false;
        } else if (p.TokenType != jtListStop) {
          return false;
        }
      }
      return true;
    case jtElementStart:
      if (!p.ReadNextToken()) return false;
      while (p.TokenType != jtElementStop) {
        // Keys must be text tokens, so "{1:2}" fails here; jtDoublePoint is the token between a
        // key and its value.
        if (p.TokenType != jtText) return false;
        if (!p.ReadNextToken() || p.TokenType != jtDoublePoint) return false;
        if (!p.ReadNextToken() || !JsonValue(p) || !p.ReadNextToken()) return false;
        if (p.TokenType == jtColon) {
          if (!p.ReadNextToken()) return false;
        } else if (p.TokenType != jtElementStop) {
          return false;
        }
      }
      return true;
    default: return false;
  }
}

// One value must be followed by a failed read. A failed read happens at the end of the text or at
// any character that starts no token, which is why "[1] x" parses but "[1] [2]" does not.
bool ModelParses(const std::u16string& json) {
  TQelJsonParser p(json);
  try {
    return p.ReadNextToken() && JsonValue(p) && !p.ReadNextToken();
  } catch (const EConvertError&) {
    return false;  // reaches the script as an exception: no document either way
  }
}

// Saves the global format settings, changes only the decimal separator, and restores the saved
// copy on destruction, so a failed expectation cannot leak the changed separator into later tests.
class CommaLocale {
 public:
  explicit CommaLocale(const char* separator) : saved_(*VEFormatSettings()) {
    TVEFormatSettings s = saved_;
    s.DecimalSeparator = separator;
    VESetFormatSettings(s);
  }
  ~CommaLocale() { VESetFormatSettings(saved_); }

 private:
  TVEFormatSettings saved_;
};

}  // namespace

TEST(JsonTokenizer, TokensOfSmallTexts) {
  // A number's sign is read as part of the number, so "1+2" gives two numbers, 1 and +2. A NUL
  // inside a string fails the read as if the text ended there, keeping what came before it ("a").
  const struct {
    std::u16string json;
    std::string tokens;
  } rows[] = {
      {u"[1, 2]", "9 2:1 12 2:2 10 !1"},
      {u"{\"a\" :true,\"b\":false , \"c\":null}", "7 3:a 11 4:true 12 3:b 11 5:false 12 3:c 11 6:null 8 !1"},
      // A number that runs to the end of the text is a token.
      {u"42", "2:42 !1"},
      {u"42 ", "2:42 !1"},
      {u"1e+5", "2:1e+5 !1"},
      {u"1E5 ", "2:1E5 !1"},
      {u"-0.5e-3 ", "2:-0.5e-3 !1"},
      {u"+5 ", "2:+5 !1"},
      {u"[1.5]", "9 2:1.5 10 !1"},
      // A failed read keeps the characters it read.
      {u"01 ", "!1:01"},
      {u"--1 ", "!1:--1"},
      {u"1.2.3 ", "!1:1.2.3"},
      {u"1+2", "2:1 2:+2 !1"},
      {u"True", "!1"},  // no literal starts with "T"
      {u"nul", "!1:nul"},
      {u"nulls", "!1:nulls"},
      {u"null", "6:null !1"},
      {u"\t\r\n\x0b null", "6:null !1"},
      {u"", "!1"},
      {u"   ", "!1"},
      {u"x", "!1"},
      {u"\"a\\nb\\rc\\td\\be\\ff\\\"g\\/h\\\\i\"", "3:a\nb\rc\td\be\ff\"g/h\\i !1"},
      {u"\"a\\xb\"", "3:ab !1"},
      {u"\"caf\u00e9 \u20ac\"", "3:caf\xc3\xa9 \xe2\x82\xac !1"},
      {u"\"\\u00e9\\u20AC\"", "3:\xc3\xa9\xe2\x82\xac !1"},
      // Surrogate pairs from escapes or from the text are one character; a lone half is U+FFFD.
      {u"\"\\ud83d\\ude00\"", "3:\xf0\x9f\x98\x80 !1"},
      {u"\"\U0001F600\"", "3:\xf0\x9f\x98\x80 !1"},
      {u"\"\\udc00\"", "3:\xef\xbf\xbd !1"},
      {u"\"a\xd83d\"", "3:a\xef\xbf\xbd !1"},
      {u"\"\"", "3 !1"},
      {u"\"abc", "!1:abc"},
      {u"\"a\\u00e9\\n", "!1:a\xc3\xa9\n"},
      {u"\"abc\\", "!1:abc"},
      {std::u16string(u"\"a\0b\"", 5), "!1:a"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.json));
    EXPECT_EQ(Tokens(r.json), r.tokens);
  }
}

// For "[10,\"x\"]", Position after each token is the index of the next unread character: 1 after
// '[', 3 after 10, 4 after ',', 7 after the three-character string and 8, the length, after ']'.
TEST(JsonTokenizer, PositionMovesForwardAndBadUnicodeEscapesRaise) {
  TQelJsonParser p(u"[10,\"x\"]");
  std::vector<std::int32_t> positions;
  while (p.ReadNextToken()) positions.push_back(p.Position);
  EXPECT_EQ(positions, (std::vector<std::int32_t>{1, 3, 4, 7, 8}));
  // Past the end, Current reads as NUL.
  EXPECT_EQ(p.Current, u'\0');

  // A non-hex digit, a text that ends inside the escape and an escape with no digits all throw
  // EConvertError rather than returning false.
  for (const std::u16string bad : {u"\"\\u12G4\"", u"\"\\u12", u"\"\\u\""}) {
    TQelJsonParser q(bad);
    EXPECT_THROW(q.ReadNextToken(), EConvertError) << EncodeUTF8(bad);
  }
  // What the string read before the bad escape stays, as after every failed read.
  TQelJsonParser r(u"\"ab\\u12G4\"");
  EXPECT_THROW(r.ReadNextToken(), EConvertError);
  EXPECT_EQ(r.Value, "ab");
}

// IsFloatText accepts every number in the grammar, integers included. IsIntText also needs the
// value to fit in 64 bits. A leading '+' is allowed, but a leading zero, a bare '.', a missing
// exponent digit and surrounding spaces are not.
TEST(JsonConverter, NumberGrammar) {
  const struct {
    std::u16string text;
    bool isInt, isFloat;
  } rows[] = {
      {u"0", true, true},
      {u"-0", true, true},
      {u"+5", true, true},
      {u"123", true, true},
      {u"01", false, false},
      {u"1.", false, false},
      {u"-.5", false, false},
      {u".5", false, false},
      {u"1e", false, false},
      {u"1e+", false, false},
      {u"-", false, false},
      {u"+", false, false},
      {u"", false, false},
      {u"1.5", false, true},
      {u"1e5", false, true},
      {u"1E+5", false, true},
      {u"-0.5e-3", false, true},
      {u"1.5e", false, false},
      {u"1-2", false, false},
      {u"--1", false, false},
      {u"0x10", false, false},
      {u" 1", false, false},
      {u"9223372036854775807", true, true},
      {u"-9223372036854775808", true, true},
      // Past 64 bits: not an integer, still a number.
      {u"9223372036854775808", false, true},
      {u"-9223372036854775809", false, true},
      {u"123456789012345678901234567890", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.text));
    EXPECT_EQ(TJsonConverter::IsIntText(r.text), r.isInt);
    EXPECT_EQ(TJsonConverter::IsFloatText(r.text), r.isFloat);
  }
}

// Texts are the shortest form that reads back exactly. Exponent notation has an upper-case E and
// no '+': 1e15 prints in full, 1e16 as "1E16"; 0.0001 prints plainly, 1e-5 as "1E-5".
TEST(JsonConverter, NumberTexts) {
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {0.1, "0.1"},
      {1e16, "1E16"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {1e15, "1000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {1.5e300, "1.5E300"},
      {-1.25e-7, "-1.25E-7"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {TJsonConverter::NotANumber(), "NAN"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TQelJsonParser::NumberToText(r.value), r.text);
    // Every finite text reads back to the same double.
    if (std::isfinite(r.value)) {
      // INF and NAN texts are not read back; only finite values must return the same double.
      EXPECT_EQ(TQelJsonParser::TextToNumber(r.text), r.value);
    }
  }
  // The integer overload prints exact digits, including the most negative value, which has no
  // positive counterpart.
  EXPECT_EQ(TQelJsonParser::NumberToText(std::int64_t{-7}), "-7");
  EXPECT_EQ(TQelJsonParser::NumberToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");

  // A fixed seed keeps the 2000 random bit patterns the same on each run. Comparing bits rather
  // than values also checks the sign of zero.
  std::mt19937_64 random(69);
  for (int i = 0; i < 2000; ++i) {
    const double v = std::bit_cast<double>(random());
    if (!std::isfinite(v)) continue;
    const std::string text = TQelJsonParser::NumberToText(v);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(TQelJsonParser::TextToNumber(text)), std::bit_cast<std::uint64_t>(v))
        << text;
    // Between 1e-4 and 1e16 the text must also pass the number grammar; outside that range it need
    // not.
    ASSERT_TRUE(TJsonConverter::IsFloatText(DecodeUTF8(text)) || std::abs(v) >= 1e16 || std::abs(v) < 1e-4) << text;
  }
}

TEST(JsonConverter, TextToNumber) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  // Unreadable and empty texts both give the same NaN bit pattern.
  EXPECT_EQ(bits(TQelJsonParser::TextToNumber("word")), 0xFFF8000000000000ull);
  EXPECT_EQ(bits(TQelJsonParser::TextToNumber("")), 0xFFF8000000000000ull);
  EXPECT_EQ(TQelJsonParser::TextToNumber("1.5"), 1.5);
  EXPECT_EQ(TQelJsonParser::TextToNumber("+2e3"), 2000.0);
  // The reader is looser than IsFloatText: ".5" reads as 0.5. Overflow gives infinity, and
  // underflow gives zero.
  EXPECT_EQ(TQelJsonParser::TextToNumber(".5"), 0.5);
  EXPECT_EQ(TQelJsonParser::TextToNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TQelJsonParser::TextToNumber("-1e-999"), 0.0);
  // Under the default settings a comma is not a decimal separator, so "1,5" gives NaN.
  EXPECT_TRUE(std::isnan(TQelJsonParser::TextToNumber("1,5")));
  {
    CommaLocale comma(",");
    // With a comma separator, both the comma and the point are read, but a text using both gives
    // NaN.
    EXPECT_EQ(TQelJsonParser::TextToNumber("1,5"), 1.5);
    EXPECT_EQ(TQelJsonParser::TextToNumber("1.5"), 1.5);
    EXPECT_TRUE(std::isnan(TQelJsonParser::TextToNumber("1,5.5")));
  }
  {
    // A separator of more than one byte is matched as a character.
    CommaLocale euro("\xe2\x82\xac");
    EXPECT_EQ(TQelJsonParser::TextToNumber("2\xe2\x82\xac" "25"), 2.25);
  }
}

TEST(JsonConverter, EncodeEscapesAllButThePlainSet) {
  const struct {
    const char* text;
    const char* encoded;
  } rows[] = {
      {" ", "\\u0020"},
      {"\xc3\xa9", "\\u00e9"},
      {"/", "\\/"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n\r\t\b\f", "\\n\\r\\t\\b\\f"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
      {"\xf0\x9f\x98\x80", "\\ud83d\\ude00"},
      {"\xe2\x82\xac", "\\u20ac"},
      {"Az09_-.!$'()*@", "Az09_-.!$'()*@"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(TQelJsonParser::Encode(r.text), r.encoded) << r.text;

  const std::string plain = "!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  const std::string named = "\b\t\n\f\r\"/\\";
  for (int c = 0; c < 128; ++c) {
    const std::string one(1, static_cast<char>(c));
    const std::string encoded = TQelJsonParser::Encode(one);
    if (plain.find(static_cast<char>(c)) != std::string::npos) {
      EXPECT_EQ(encoded, one) << c;
    } else if (c != 0 && named.find(static_cast<char>(c)) != std::string::npos) {
      EXPECT_EQ(encoded.size(), 2u) << c;
    } else {
      EXPECT_EQ(encoded.size(), 6u) << c;
      EXPECT_EQ(encoded.substr(0, 2), "\\u") << c;
    }
  }
}

TEST(JsonConverter, EncodedTextReadsBackUnchanged) {
  std::mt19937 random(1969);
  std::uniform_int_distribution<int> kind(0, 5);
  for (int round = 0; round < 300; ++round) {
    std::u32string chars;
    // Lengths run from 0 to 39, so the empty text is covered too.
    const int n = round % 40;
    for (int i = 0; i < n; ++i) {
      // The kinds are control characters, printable ASCII, two-byte UTF-8 characters, the BMP
      // above the surrogates, characters beyond U+FFFF (up to U+10FFFF), and the three characters
      // with named escapes.
      switch (kind(random)) {
        case 0: chars += static_cast<char32_t>(random() % 32); break;
        case 1: chars += static_cast<char32_t>(32 + random() % 96); break;
        case 2: chars += static_cast<char32_t>(0x80 + random() % 0x780); break;
        case 3: chars += static_cast<char32_t>(0xE000 + random() % 0x2000); break;
        case 4: chars += static_cast<char32_t>(0x10000 + random() % 0x100000); break;
        default: chars += U"\"\\/"[random() % 3]; break;
      }
    }
    std::u16string utf16;
    for (char32_t c : chars) {
      // Characters above U+FFFF are split by hand into a high and a low surrogate; for U+1F600
      // that gives D83D DE00.
      if (c >= 0x10000) {
        utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        utf16 += static_cast<char16_t>(c);
      }
    }
    const std::string text = EncodeUTF8(utf16);
    const std::string encoded = TQelJsonParser::Encode(text);
    // The encoded text is wrapped in quotes as a JSON string. Reading it must give back the
    // original UTF-8 bytes.
    TQelJsonParser p(u"\"" + DecodeUTF8(encoded) + u"\"");
    ASSERT_TRUE(p.ReadNextToken()) << encoded;
    ASSERT_EQ(p.TokenType, jtText);
    ASSERT_EQ(p.Value, text) << encoded;
  }
}

// Small documents against strict JSON (RFC 8259). Where the model differs,
// the row names the rule it keeps on purpose.
TEST(JsonModel, StrictJsonAndTheKeptDifferences) {
  // `strict` says whether RFC 8259 accepts the text. The lone-surrogate escape is strict JSON; the
  // model accepts it too and reads it as U+FFFD.
  const struct {
    std::u16string json;
    bool strict;
    const char* kept;  // why the model answers otherwise; nullptr when it agrees
  } rows[] = {
      {u"[]", true, nullptr},
      {u"{}", true, nullptr},
      {u" [1 , 2,3] ", true, nullptr},
      {u"{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", true, nullptr},
      {u"\"\\u00e9\\/\"", true, nullptr},
      {u"42", true, nullptr},
      {u"-0", true, nullptr},
      {u"1e+5", true, nullptr},
      {u"1E-2", true, nullptr},
      {u"0.5", true, nullptr},
      {u"[true,false,null]", true, nullptr},
      {u"[\"\\ud800\"]", true, nullptr},
      {u"{\"a\":1,\"a\":2}", true, nullptr},
      {u"[1e999]", true, nullptr},
      {u"", false, nullptr},
      {u"01", false, nullptr},
      {u"[01]", false, nullptr},
      {u"1.", false, nullptr},
      {u".5", false, nullptr},
      {u"-", false, nullptr},
      {u"1e", false, nullptr},
      {u"True", false, nullptr},
      {u"NULL", false, nullptr},
      {u"nul", false, nullptr},
      {u"[1 2]", false, nullptr},
      {u"[1,,2]", false, nullptr},
      {u"[,1]", false, nullptr},
      {u"{\"a\" 1}", false, nullptr},
      {u"{1:2}", false, nullptr},
      {u"{\"a\":}", false, nullptr},
      {u"[", false, nullptr},
      {u"]", false, nullptr},
      {u"{\"a\":1", false, nullptr},
      {u"\"abc", false, nullptr},
      {u"[1] [2]", false, nullptr},
      {u"\"\\u00G0\"", false, nullptr},
      {u"'a'", false, nullptr},
      {u"[+1]", false, "a leading + is accepted"},
      {u"+1", false, "a leading + is accepted"},
      {u"[1,]", false, "a trailing comma is accepted"},
      {u"{\"a\":1,}", false, "a trailing comma is accepted"},
      {u"\"\\x\"", false, "an unknown escape drops both characters"},
      {u"\"a\tb\"", false, "control characters stand in strings unescaped"},
      {u"\x0b[1]\x01", false, "every control character is white space"},
      {u"[1] x", false, "text after the value that forms no token is not read"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.json));
    // The model must agree with the strict answer, except on rows with a kept difference, where it
    // must answer the opposite.
    EXPECT_EQ(ModelParses(r.json), r.kept ? !r.strict : r.strict) << (r.kept ? r.kept : "");
  }
}
