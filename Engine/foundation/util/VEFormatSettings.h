#pragma once
// The process's format settings: separators, date and time formats, day and
// month names, currency. Filled once from the user's locale; replaceable as a
// whole (tests run under a comma setting without any system locale), and read
// by the engine's number reader and by the script library's conversions,
// dates and text output.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

// Texts are UTF-8; formats use the tokens d, dd, ddd, dddd, m, mm, mmm, mmmm,
// yy, yyyy, h, hh, n, nn, s, ss, z, zzz and ampm, separators "/" and ":".
struct TVEFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::string CurrencyString = "$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $" (the platform's positive forms).
  std::uint8_t CurrencyFormat = 0;
  std::uint8_t NegCurrFormat = 0;
  std::uint8_t CurrencyDecimals = 2;
  // A two-digit year lies within this many years after now minus 100.
  std::int32_t TwoDigitYearCenturyWindow = 50;

  // The settings of the environment's locale ("C" values where it has none).
  static TVEFormatSettings FromUserLocale();
};

// The current settings; the object stays valid for the holder even when they
// are replaced meanwhile. Any thread.
std::shared_ptr<const TVEFormatSettings> VEFormatSettings();
// Replaces them for the whole process; returns the ones replaced.
std::shared_ptr<const TVEFormatSettings> VESetFormatSettings(TVEFormatSettings settings);

}  // namespace vesk
