/*
 * Builds format settings from the environment's locale through the POSIX langinfo queries, and
 * keeps the process-wide current settings in an atomic shared pointer. FromUserLocale starts from
 * the struct's defaults and overwrites only what the locale supplies, translating its strftime
 * date and time formats into the engine's tokens and deriving the separators from them. The
 * current settings are created from the locale on the first call to either accessor. Readers get a
 * shared pointer that keeps their copy alive across a replacement.
 */
#include "Engine/foundation/util/VEFormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <string_view>

namespace vesk {

namespace {

// strftime's conversions to the format tokens above.
std::string FromStrftime(std::string_view f) {
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A '%' at the very end is copied as a literal character.
    if (f[i] != '%' || i + 1 >= f.size()) {
      out += f[i];
      continue;
    }
    char c = f[++i];
    // The E, O and - modifiers are skipped so the next conversion is still mapped; a modifier at
    // the end stops the translation. For example, "%d.%m.%Y" becomes "dd.MM.yyyy" and "%H:%M:%S"
    // becomes "hh:nn:ss".
    if (c == 'E' || c == 'O' || c == '-') {
      if (i + 1 >= f.size()) break;
      c = f[++i];
    }
    switch (c) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'b': case 'h': out += "MMM"; break;
      case 'B': out += "MMMM"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'H': case 'I': out += "hh"; break;
      case 'M': out += "nn"; break;
      case 'S': out += "ss"; break;
      case 'p': out += "ampm"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'T': out += "hh:nn:ss"; break;
      case 'R': out += "hh:nn"; break;
      case '%': out += '%'; break;
      default: break;  // time zones and the like have no token
    }
  }
  return out;
}

// The first character of a date or time format that is no token letter.
std::string SeparatorOf(const std::string& format, const std::string& def) {
  // Token letters and spaces are skipped, so "dd.MM.yyyy" yields "." and a format of only tokens
  // and spaces keeps the default.
  for (char c : format)
    if (std::string_view("dMmyhnsaApz ").find(c) == std::string_view::npos) return std::string(1, c);
  return def;
}

// A function-local static is initialized once, thread-safely, on the first read or write, so even
// a first VESetFormatSettings queries the locale.
std::atomic<std::shared_ptr<const TVEFormatSettings>>& Current() {
  static std::atomic<std::shared_ptr<const TVEFormatSettings>> current(
      std::make_shared<const TVEFormatSettings>(TVEFormatSettings::FromUserLocale()));
  return current;
}

}  // namespace

TVEFormatSettings TVEFormatSettings::FromUserLocale() {
  TVEFormatSettings s;
  // The empty name selects the environment's locale; if it cannot be created, the defaults are
  // returned unchanged.
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (!loc) return s;
  // Only non-empty locale text replaces a default.
  auto text = [&](nl_item item, std::string& to) {
    const char* v = nl_langinfo_l(item, loc);
    if (v && *v) to = v;
  };
  text(RADIXCHAR, s.DecimalSeparator);
  const char* thousands = nl_langinfo_l(THOUSEP, loc);
  // Assigned even when empty, so a locale without grouping yields no thousands separator and Group
  // leaves numbers ungrouped.
  s.ThousandSeparator = thousands ? thousands : "";
  text(AM_STR, s.TimeAMString);
  text(PM_STR, s.TimePMString);
  static constexpr nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                         ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                       MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  // DAY_1 is Sunday, matching the Sunday-first name arrays.
  static constexpr nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  for (int i = 0; i < 12; ++i) {
    text(kAbMon[i], s.ShortMonthNames[static_cast<std::size_t>(i)]);
    text(kMon[i], s.LongMonthNames[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i < 7; ++i) {
    text(kAbDay[i], s.ShortDayNames[static_cast<std::size_t>(i)]);
    text(kDay[i], s.LongDayNames[static_cast<std::size_t>(i)]);
  }
  std::string dateFormat, timeFormat;
  text(D_FMT, dateFormat);
  text(T_FMT, timeFormat);
  if (!dateFormat.empty()) {
    s.ShortDateFormat = FromStrftime(dateFormat);
    s.DateSeparator = SeparatorOf(s.ShortDateFormat, s.DateSeparator);
  }
  if (!timeFormat.empty()) {
    s.LongTimeFormat = FromStrftime(timeFormat);
    s.TimeSeparator = SeparatorOf(s.LongTimeFormat, s.TimeSeparator);
    // The short time format is rebuilt from the derived separator rather than read from the
    // locale.
    s.ShortTimeFormat = "hh" + s.TimeSeparator + "nn";
  }
  // CRNCYSTR: "-" before, "+" after, "." in place of the decimal point.
  const char* currency = nl_langinfo_l(CRNCYSTR, loc);
  // The first character marks the symbol's position and the rest is the symbol. A '+' selects
  // pattern 3 ("1 $") and any other marker pattern 0; a marker with no symbol keeps the defaults.
  if (currency && *currency && currency[1]) {
    s.CurrencyString = currency + 1;
    s.CurrencyFormat = currency[0] == '+' ? 3 : 0;
  }
  freelocale(loc);
  return s;
}

std::shared_ptr<const TVEFormatSettings> VEFormatSettings() { return Current().load(); }

std::shared_ptr<const TVEFormatSettings> VESetFormatSettings(TVEFormatSettings settings) {
  // exchange swaps atomically and returns the previous settings, which stay valid for anyone still
  // holding them.
  return Current().exchange(std::make_shared<const TVEFormatSettings>(std::move(settings)));
}

}  // namespace vesk
