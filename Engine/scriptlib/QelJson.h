#pragma once
// Module "System.Json" (uQelIncSystemJson): the pull tokenizer the script
// document model reads, and the number and string texts it writes. The
// token kinds, number rules and the plain set of Encode are the contract of
// the model in the interface text; no general JSON library underneath.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

// TJsonParserToken: the numbers the interface text's JsonParserToken names.
enum TJsonParserToken : std::uint8_t {
  jtEndOfText = 0,
  jtUnknown = 1,
  jtNumber = 2,
  jtText = 3,
  jtTrue = 4,
  jtFalse = 5,
  jtNull = 6,
  jtElementStart = 7,
  jtElementStop = 8,
  jtListStart = 9,
  jtListStop = 10,
  jtDoublePoint = 11,
  jtColon = 12,  // the comma
};

// Number and string texts of the document model. Number grammar (the decimal
// separator is always "."):
//   IsIntText:   [+-]? (0 | [1-9][0-9]*), within int64
//   IsFloatText: [+-]? (0 | [1-9][0-9]*) ("." [0-9]+)? ([eE] [+-]? [0-9]+)?
// that is JSON's number with a leading "+" allowed.
class TJsonConverter {
 public:
  // Shortest text that reads back to the same double; fixed form for
  // decimal exponents -3..16 (0.d x 10^e), else d.ddE<exp>; "INF", "-INF", "NAN".
  static std::u16string FloatToText(double value);
  static std::u16string IntToText(std::int64_t value);
  static bool IsIntText(std::u16string_view text);
  static bool IsFloatText(std::u16string_view text);
  // The "." form: [+-]? digits with an optional fraction (either side of the
  // point may be empty, not both) and exponent. False when it is no number.
  static bool TextToFloat(std::u16string_view text, double& value);
  // Not a number with the sign bit set (FFF8000000000000).
  static double NotANumber();
};

class TQelJsonParser : public TQelHostObject {
 public:
  explicit TQelJsonParser(std::u16string json);
  ~TQelJsonParser();

  // One token; false when none is recognised (TokenType stays Unknown).
  // EConvertError for a \u escape that is not four hexadecimal digits.
  bool ReadNextToken();
  std::uint8_t GetTokenType() const { return TokenType; }
  std::string GetValue() const { return Value; }

  // Class operations; texts are UTF-8.
  static double TextToNumber(std::string text);
  static std::string NumberToText(double value);
  static std::string NumberToText(std::int64_t value);
  static std::string Encode(std::string text);
  // The escaping of Encode over UTF-16 (appended to out, pure ASCII).
  static void EncodeTo(std::u16string_view text, std::string& out);

  std::u16string Json;
  std::int32_t Position = 0;
  std::uint8_t TokenType = jtEndOfText;
  std::string Value;
  char16_t Current = 0;

 private:
  char16_t NextChar() {
    Current = static_cast<std::size_t>(Position) < Json.size() ? Json[static_cast<std::size_t>(Position)] : u'\0';
    ++Position;
    return Current;
  }
  bool ReadString();
  bool ReadNumber();
  bool ReadLiteral();

  // The token's characters before the one conversion to UTF-8.
  std::u16string buffer_;
};

namespace QelJsonClasses {
extern const TQelNativeClass JsonParser;
}

template <>
struct TQelHostType<TQelJsonParser> {
  static const TQelNativeClass& Class() { return QelJsonClasses::JsonParser; }
};

namespace uQelIncSystemJson {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncSystemJson

}  // namespace vesk
