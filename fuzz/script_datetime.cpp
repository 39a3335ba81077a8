// The script date and time texts: StrToDate, StrToTime and StrToDateTime
// under a day-first and a month-first setting, and FormatDateTime with the
// input as its format, never fault; a value written with the short date and
// long time format reads back equal to the second.
#include <cmath>
#include <cstring>

#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  namespace D = QelDateTime;
  const std::u16string text = DecodeUTF8(vxfuzz::AsText(data, size));
  TVEFormatSettings dayFirst, monthFirst;
  dayFirst.DateSeparator = ".";
  dayFirst.DecimalSeparator = ",";
  dayFirst.ThousandSeparator = ".";
  dayFirst.ShortDateFormat = "dd.mm.yyyy";
  dayFirst.LongTimeFormat = "hh:nn:ss";
  monthFirst.ShortDateFormat = "m/d/yyyy";
  monthFirst.LongTimeFormat = "h:nn:ss AMPM";
  const auto old = VESetFormatSettings(dayFirst);
  double written = 0;
  if (size >= 8) std::memcpy(&written, data, 8);
  const bool roundTrip = std::isfinite(written) && written > -693'593 && written < 2'958'466;
  for (const TVEFormatSettings* fs : {&dayFirst, &monthFirst}) {
    VESetFormatSettings(*fs);
    D::TDateTime v = 0;
    D::TryStrToDate(text, v);
    D::TryStrToTime(text, v);
    D::TryStrToDateTime(text, v);
    D::FormatDateTime(text.substr(0, 256), 43'000.5);
    if (roundTrip) {
      const D::TDateTime second = D::RecodeDateTime(written, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs,
                                                    D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, 0);
      D::TDateTime back = 0;
      vxfuzz::Check(D::TryStrToDateTime(D::DateTimeToStr(second), back), "a written date and time does not read back");
      vxfuzz::Check(D::SameDateTime(back, second), "a written date and time reads back as another");
    }
  }
  VESetFormatSettings(*old);
  return 0;
}
