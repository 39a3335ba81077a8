// JSON tokenizer of "System.Json": any bytes read as UTF-16 text tokenize to
// the end; every Value is valid UTF-8, the position moves forward from token
// to token, and a string passed through Encode reads back unchanged.
#include <cmath>
#include <string>

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/foundation/util/VEStrings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vesk::TQelJsonParser;
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);

  TQelJsonParser parser(text);
  std::int32_t last = parser.Position;
  for (;;) {
    bool ok;
    try {
      ok = parser.ReadNextToken();
    } catch (const vesk::EConvertError&) {
      break;  // a \u escape that is no hexadecimal number
    }
    vxfuzz::Check(parser.Position > last, "a read did not move the position forward");
    last = parser.Position;
    vxfuzz::Check(vesk::EncodeUTF8(vesk::DecodeUTF8(parser.Value)) == parser.Value, "a Value is not valid UTF-8");
    if (!ok) {
      vxfuzz::Check(parser.TokenType == vesk::jtUnknown, "a failed read left a token kind");
      // Past the end every read fails; before it the read stops where it failed.
      if (static_cast<std::size_t>(parser.Position) > text.size()) break;
      continue;
    }
    if (parser.TokenType == vesk::jtText) {
      const std::string encoded = TQelJsonParser::Encode(parser.Value);
      TQelJsonParser back(u"\"" + vesk::DecodeUTF8(encoded) + u"\"");
      vxfuzz::Check(back.ReadNextToken() && back.TokenType == vesk::jtText && back.Value == parser.Value,
                    "an encoded string did not read back unchanged");
    }
    if (parser.TokenType == vesk::jtNumber)
      vxfuzz::Check(!std::isnan(TQelJsonParser::TextToNumber(parser.Value)), "a number token reads as no number");
  }
  return 0;
}
