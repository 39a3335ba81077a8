// The text parsers of the script Convert class (integer widths, float,
// Boolean, currency) under a point and a comma setting: any text parses or
// is refused without a fault, and a double written in the exponent format
// with 17 digits reads back equal.
#include <cmath>
#include <cstring>

#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VEStrings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  namespace C = QelConvert;
  const std::u16string text = DecodeUTF8(vxfuzz::AsText(data, size));
  TVEFormatSettings point, comma;
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  for (const TVEFormatSettings* fs : {&point, &comma}) {
    for (int w = 0; w <= static_cast<int>(C::TIntWidth::U64); ++w) {
      std::uint64_t bits = 0;
      C::ParseInteger(text, static_cast<C::TIntWidth>(w), bits);
    }
    bool b = false;
    C::ParseBoolean(text, *fs, b);
    std::int64_t raw = 0;
    C::ParseCurrency(text, *fs, raw);
    double value = 0;
    if (!C::ParseFloat(text, *fs, value) || !std::isfinite(value)) continue;
    const std::string written = VEFloatToText(value, TVEFloatFormat::ffExponent, 17, 0, *fs);
    double back = 0;
    vxfuzz::Check(C::ParseFloat(DecodeUTF8(written), *fs, back), "a double written with 17 digits does not read back");
    vxfuzz::Check(back == value || (value == 0 && back == 0), "a double written with 17 digits reads back as another");
  }
  // The raw bytes as a double, too: every finite one round-trips.
  if (size >= 8) {
    double value;
    std::memcpy(&value, data, 8);
    if (std::isfinite(value)) {
      double back = 0;
      const std::string written = VEFloatToText(value, TVEFloatFormat::ffExponent, 17, 0, point);
      vxfuzz::Check(C::ParseFloat(DecodeUTF8(written), point, back) && back == value,
                    "a finite double does not survive 17 exponent digits");
    }
  }
  return 0;
}
