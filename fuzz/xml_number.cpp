// Number text of the engine's XML files: any text reads as a number or as the
// default, and a number written reads back as a finite number that writes as
// the same text.
#include <cmath>
#include <limits>

#include "Engine/foundation/util/VEXML.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vesk::TVEConverter;
  const auto text = vxfuzz::AsText(data, size);
  TVEConverter::IsInteger(text);
  TVEConverter::TextToInt64(text, 0);
  const double value = TVEConverter::TextToFloat(text, std::numeric_limits<double>::quiet_NaN());
  if (!std::isfinite(value)) return 0;
  for (const int digits : {8, static_cast<int>(size % 19)}) {
    const std::string written = TVEConverter::FloatToText(value, digits);
    const double back = TVEConverter::TextToFloat(written, std::numeric_limits<double>::quiet_NaN());
    vxfuzz::Check(std::isfinite(back), "a finite number was written as text that reads back as no finite number");
    vxfuzz::Check(TVEConverter::FloatToText(back, digits) == written, "a number read back writes as other text");
  }
  return 0;
}
