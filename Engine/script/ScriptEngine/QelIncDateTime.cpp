/*
 * Date and time arithmetic on TDateTime, a count of days from 30 December 1899 whose fraction is
 * the time of day, taken away from zero for negative values. Most routines go through ToMSecs,
 * which puts a value on a linear millisecond scale, and Split, which divides that scale into a
 * serial day and the milliseconds of that day. SerialOf and CivilOf convert between serial days
 * and proleptic Gregorian dates by 400-year eras. Encoders check their fields and build serials,
 * decoders split and convert back, and weeks follow ISO 8601 numbering. Try forms return false
 * where the others raise EConvertError.
 */
#include "Engine/script/ScriptEngine/QelIncDateTime.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Engine/script/ScriptEngine/QelIncExceptions.h"
#include "Engine/util/VEFormatSettings.h"

namespace vesk::QelDateTime {

namespace {

constexpr std::int64_t kDay = 86'400'000;
// Days from 1 January of year 1 (day 1) to 30 December 1899 (day 0 of TDateTime).
constexpr std::int64_t kDateDelta = 693'594;
// 30 December 1899 in days since 1 January 1970.
constexpr std::int64_t kUnixDelta = 25'569;
// Beyond this many days the milliseconds no longer fit comfortably in 64 bits.
constexpr double kMaxDays = 1e10;

// Rounds toward negative infinity: FloorDiv(-1, kDay) is -1 where plain division gives 0, and
// FloorMod(-1, 7) is 6.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

[[noreturn]] void OutOfRange() { throw EConvertError("Date and time out of range"); }

// Serial day (0 = 30 December 1899) of a civil date, and back.
std::int64_t SerialOf(std::int64_t y, int m, int d) {
  // January and February count as the last months of the previous year, so a leap day ends its
  // shifted year. Example 1 January 1900: y 1899, era 4, yoe 299, doy 306, doe 109513, and 584388
  // + 109513 - 719468 + 25569 = 2, two days after day 0.
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kUnixDelta;
}

void CivilOf(std::int64_t serial, int& y, int& m, int& d) {
  // The inverse of SerialOf. The yoe line removes the leap days of the 4-, 100- and 400-year rules
  // to find the year within the era.
  const std::int64_t z = serial - kUnixDelta + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Monday = 1 .. Sunday = 7 of a serial day (30 December 1899 was a Saturday).
int IsoDow(std::int64_t serial) { return static_cast<int>(FloorMod(serial - 2, 7)) + 1; }

// The serial day and milliseconds of the day the value names.
struct TSplit {
  // MSec always lies in 0 to kDay - 1.
  std::int64_t Serial, MSec;
};
// Floor division keeps the time positive for negative values: -1.25 splits into Serial -1 and MSec
// 21600000.
TSplit Split(TDateTime v) {
  const std::int64_t ms = ToMSecs(v);
  return {FloorDiv(ms, kDay) - kDateDelta, FloorMod(ms, kDay)};
}

// Serial of the Monday of ISO week 1 of a year.
std::int64_t IsoWeekOneMonday(int year) {
  // 4 January always lies in ISO week 1. If it is a Sunday (7), week 1 starts six days earlier, on
  // 29 December of the year before.
  const std::int64_t jan4 = SerialOf(year, 1, 4);
  return jan4 - (IsoDow(jan4) - 1);
}

// Serial of the Monday of week 1 of a month (the week holding its first Thursday).
std::int64_t MonthWeekOneMonday(int year, int month) {
  const std::int64_t first = SerialOf(year, month, 1);
  // IsoDow maps day 0, a Saturday, to 6. If the 1st is a Friday (5), FloorMod(-1, 7) = 6 puts the
  // first Thursday on the 7th and its Monday on the 4th.
  const std::int64_t thursday = first + FloorMod(4 - IsoDow(first), 7);
  return thursday - 3;
}

// For a negative date the time is subtracted, so Join(-1, 0.25) is -1.25, which ToMSecs reads as
// day -1 at 06:00.
TDateTime Join(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Output longer than 127 characters is cut off, and formats that use fewer integers ignore the
// rest.
std::string Fmt(const char* format, int a, int b, int c = 0, int d = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

// Returns the 1-based day within a year, a month or an ISO week. Any other period gives 1, so
// MSecsOfThe counts only the current day for it.
std::int64_t DayOfPeriod(TPeriod p, std::int64_t serial) {
  int y, m, d;
  switch (p) {
    case TPeriod::Year:
      CivilOf(serial, y, m, d);
      return serial - SerialOf(y, 1, 1) + 1;
    case TPeriod::Month:
      CivilOf(serial, y, m, d);
      return d;
    case TPeriod::Week:
      return IsoDow(serial);
    default:
      return 1;
  }
}

// Milliseconds since the start of the period.
std::int64_t MSecsOfThe(TPeriod p, TDateTime v) {
  const TSplit s = Split(v);
  switch (p) {
    case TPeriod::Hour:
      return s.MSec % 3'600'000;
    case TPeriod::Minute:
      return s.MSec % 60'000;
    case TPeriod::Second:
      return s.MSec % 1'000;
    default:
      // Example for Year: 2 January at 10:00 gives (2 - 1) * 86400000 + 36000000 = 122400000.
      return (DayOfPeriod(p, s.Serial) - 1) * kDay + s.MSec;
  }
}

// Indexed by TUnit. A year is 365.25 days and a month a twelfth of that (30.4375 days);
// UnitsBetween and Inc use these lengths.
constexpr std::int64_t kUnitMSecs[] = {31'557'600'000, 2'629'800'000, 604'800'000, kDay, 3'600'000, 60'000, 1'000, 1};
// The same unit lengths in days, for UnitSpan.
constexpr double kUnitDays[] = {365.25, 30.4375, 7, 1, 1.0 / 24, 1.0 / 1'440, 1.0 / 86'400, 1.0 / 86'400'000};

// The moment as a plain day count (-1.25 is -0.75: 06:00 the day before day 0).
double Moment(TDateTime v) {
  // Differences of Moments are elapsed days across day 0: -1.25 and 0.5 are 1.25 days apart, not
  // 1.75.
  const double day = std::trunc(v);
  return day + std::fabs(v - day);
}

// Months are counted from January of year 0, and a result past December 9999 raises. The day is
// clamped to the new month's length, so 31 January plus one month gives the last day of February.
// A result in year 0 passes this check, and EncodeDate rejects it. ReplaceDate keeps the original
// time of day.
TDateTime IncMonth(TDateTime v, std::int64_t months) {
  TFields f = Decode(v);
  const std::int64_t total = static_cast<std::int64_t>(f.Year) * 12 + (f.Month - 1) + months;
  if (total < 0 || total >= 10'000 * 12) throw EConvertError("Invalid argument to date encode");
  f.Year = static_cast<int>(total / 12);
  f.Month = static_cast<int>(total % 12) + 1;
  if (f.Day > DaysInAMonth(f.Year, f.Month)) f.Day = DaysInAMonth(f.Year, f.Month);
  TDateTime r = v;
  ReplaceDate(r, EncodeDate(f.Year, f.Month, f.Day));
  return r;
}

}  // namespace

std::int64_t ToMSecs(TDateTime v) {
  if (!(std::fabs(v) < kMaxDays)) OutOfRange();
  const double day = std::trunc(v);
  const auto time = static_cast<std::int64_t>(std::nearbyint(std::fabs(v - day) * kDay));
  return (static_cast<std::int64_t>(day) + kDateDelta) * kDay + time;
}

// The inverse of ToMSecs, rebuilt through Join so that a negative day keeps its time away from
// zero.
TDateTime FromMSecs(std::int64_t ms) {
  const std::int64_t serial = FloorDiv(ms, kDay) - kDateDelta;
  const double time = static_cast<double>(FloorMod(ms, kDay)) / kDay;
  return Join(static_cast<double>(serial), time);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysInAYear(int year) { return IsLeapYear(year) ? 366 : 365; }
int DaysInAMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}
// 53 weeks when 1 January is a Thursday, or a Wednesday in a leap year (2020 is one such year).
int WeeksInAYear(int year) {
  const int jan1 = IsoDow(SerialOf(year, 1, 1));
  return jan1 == 4 || (jan1 == 3 && IsLeapYear(year)) ? 53 : 52;
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInAMonth(year, month);
}
bool IsValidTime(int hour, int minute, int second, int msec) {
  // 24:00:00.000 is accepted as the end of a day, which TryEncodeTime encodes as 1.0.
  if (hour == 24) return minute == 0 && second == 0 && msec == 0;
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
         msec < 1000;
}
bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return IsValidDate(year, month, day) && IsValidTime(hour, minute, second, msec);
}
bool IsValidDateDay(int year, int dayOfYear) {
  return year >= 1 && year <= 9999 && dayOfYear >= 1 && dayOfYear <= DaysInAYear(year);
}
bool IsValidDateWeek(int year, int week, int dayOfWeek) {
  return year >= 1 && year <= 9999 && week >= 1 && week <= WeeksInAYear(year) && dayOfWeek >= 1 && dayOfWeek <= 7;
}
bool IsValidDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && weekOfMonth >= 1 && weekOfMonth <= 5 &&
         dayOfWeek >= 1 && dayOfWeek <= 7;
}
bool IsValidDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek) {
  if (!(year >= 1 && year <= 9999 && month >= 1 && month <= 12 && nth >= 1 && nth <= 5 && dayOfWeek >= 1 &&
        dayOfWeek <= 7))
    return false;
  const int firstDow = IsoDow(SerialOf(year, month, 1));
  // The first matching weekday plus whole weeks: for a month starting on a Friday (5), the second
  // Monday is 1 + (1 - 5 + 7) % 7 + 7 = 11.
  const int day = 1 + (dayOfWeek - firstDow + 7) % 7 + (nth - 1) * 7;
  return day <= DaysInAMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  out = static_cast<double>(SerialOf(year, month, day));
  return true;
}
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (!IsValidTime(hour, minute, second, msec)) return false;
  // The largest sum, 24:00 at 86400000 ms, still fits in an int.
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kDay;
  return true;
}
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& out) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
  out = Join(date, time);
  return true;
}
bool TryEncodeDateDay(int year, int dayOfYear, TDateTime& out) {
  if (!IsValidDateDay(year, dayOfYear)) return false;
  out = static_cast<double>(SerialOf(year, 1, 1) + dayOfYear - 1);
  return true;
}
bool TryEncodeDateWeek(int year, int week, TDateTime& out, int dayOfWeek) {
  if (!IsValidDateWeek(year, week, dayOfWeek)) return false;
  // Week 1's Monday plus whole weeks and the day offset, with Monday as 1.
  out = static_cast<double>(IsoWeekOneMonday(year) + (week - 1) * 7 + dayOfWeek - 1);
  return true;
}
bool TryEncodeDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek, TDateTime& out) {
  if (!IsValidDateMonthWeek(year, month, weekOfMonth, dayOfWeek)) return false;
  out = static_cast<double>(MonthWeekOneMonday(year, month) + (weekOfMonth - 1) * 7 + dayOfWeek - 1);
  return true;
}
bool TryEncodeDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek, TDateTime& out) {
  if (!IsValidDayOfWeekInMonth(year, month, nth, dayOfWeek)) return false;
  const std::int64_t first = SerialOf(year, month, 1);
  // The same offset IsValidDayOfWeekInMonth checked against the month's length.
  out = static_cast<double>(first + (dayOfWeek - IsoDow(first) + 7) % 7 + (nth - 1) * 7);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}
TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime r;
  if (TryEncodeDateTime(year, month, day, hour, minute, second, msec, r)) return r;
  // The message joins the fields with the current format settings' separators.
  const auto fs = VEFormatSettings();
  throw EConvertError("'" + std::to_string(year) + fs->DateSeparator + std::to_string(month) + fs->DateSeparator +
                      std::to_string(day) + " " + std::to_string(hour) + fs->TimeSeparator + std::to_string(minute) +
                      fs->TimeSeparator + std::to_string(second) + fs->DecimalSeparator + std::to_string(msec) +
                      "' is not a valid date and time");
}
TDateTime EncodeDateDay(int year, int dayOfYear) {
  TDateTime r;
  if (!TryEncodeDateDay(year, dayOfYear, r))
    throw EConvertError(Fmt("(%d, %d) is not a valid DateDay pair", year, dayOfYear));
  return r;
}
TDateTime EncodeDateWeek(int year, int week, int dayOfWeek) {
  TDateTime r;
  if (!TryEncodeDateWeek(year, week, r, dayOfWeek))
    throw EConvertError(Fmt("(%d, %d, %d) is not a valid DateWeek triplet", year, week, dayOfWeek));
  return r;
}
TDateTime EncodeDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek) {
  TDateTime r;
  if (!TryEncodeDateMonthWeek(year, month, weekOfMonth, dayOfWeek, r))
    throw EConvertError(
        Fmt("(%d, %d, %d, %d) is not a valid DateMonthWeek quad", year, month, weekOfMonth, dayOfWeek));
  return r;
}
TDateTime EncodeDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek) {
  TDateTime r;
  if (!TryEncodeDayOfWeekInMonth(year, month, nth, dayOfWeek, r))
    throw EConvertError(Fmt("(%d, %d, %d, %d) is not a valid DayOfWeekInMonth quad", year, month, nth, dayOfWeek));
  return r;
}

// Hour stays between 0 and 23 because MSec is below one day.
TFields Decode(TDateTime v) {
  const TSplit s = Split(v);
  TFields f;
  CivilOf(s.Serial, f.Year, f.Month, f.Day);
  const auto ms = static_cast<int>(s.MSec);
  f.Hour = ms / 3'600'000;
  f.Minute = ms / 60'000 % 60;
  f.Second = ms / 1'000 % 60;
  f.MSec = ms % 1'000;
  return f;
}

bool DecodeDateFully(TDateTime v, int& year, int& month, int& day, int& dow) {
  const TSplit s = Split(v);
  CivilOf(s.Serial, year, month, day);
  // Converts Monday-first numbering to Sunday-first: Sunday (7) becomes 1 and Monday becomes 2.
  // The return value is the leap-year flag.
  dow = IsoDow(s.Serial) % 7 + 1;
  return IsLeapYear(year);
}
void DecodeDateDay(TDateTime v, int& year, int& dayOfYear) {
  const TSplit s = Split(v);
  int m, d;
  CivilOf(s.Serial, year, m, d);
  dayOfYear = static_cast<int>(s.Serial - SerialOf(year, 1, 1) + 1);
}
void DecodeDateWeek(TDateTime v, int& year, int& week, int& dayOfWeek) {
  const TSplit s = Split(v);
  dayOfWeek = IsoDow(s.Serial);
  // A week belongs to the year of its Thursday. A Monday on 29 December whose Thursday is 1
  // January yields the next year, week 1.
  const std::int64_t thursday = s.Serial - dayOfWeek + 4;
  int m, d;
  CivilOf(thursday, year, m, d);
  week = static_cast<int>((thursday - SerialOf(year, 1, 1)) / 7 + 1);
}
void DecodeDateMonthWeek(TDateTime v, int& year, int& month, int& weekOfMonth, int& dayOfWeek) {
  const TSplit s = Split(v);
  dayOfWeek = IsoDow(s.Serial);
  int d;
  // Week of the month uses the same rule: the week counts in the month that holds its Thursday.
  CivilOf(s.Serial - dayOfWeek + 4, year, month, d);
  weekOfMonth = (d - 1) / 7 + 1;
}
void DecodeDayOfWeekInMonth(TDateTime v, int& year, int& month, int& nth, int& dayOfWeek) {
  const TSplit s = Split(v);
  int d;
  CivilOf(s.Serial, year, month, d);
  // Occurrence within the month: the 15th is the third of its weekday.
  nth = (d - 1) / 7 + 1;
  dayOfWeek = IsoDow(s.Serial);
}

int DayOfTheWeek(TDateTime v) { return IsoDow(Split(v).Serial); }
// Sunday-first numbering, from 1 to 7.
int DayOfWeek(TDateTime v) { return DayOfTheWeek(v) % 7 + 1; }
int DayOfTheYear(TDateTime v) {
  int y, d;
  DecodeDateDay(v, y, d);
  return d;
}
int WeekOfTheYear(TDateTime v, int& isoYear) {
  int week, dow;
  DecodeDateWeek(v, isoYear, week, dow);
  return week;
}
int WeekOfTheMonth(TDateTime v, int& year, int& month) {
  int week, dow;
  DecodeDateMonthWeek(v, year, month, week, dow);
  return week;
}

std::int64_t HoursOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v) / 3'600'000; }
std::int64_t MinutesOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v) / 60'000; }
std::int64_t SecondsOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v) / 1'000; }
std::int64_t MilliSecondsOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v); }

TDateTime StartOfThe(TPeriod p, TDateTime v) {
  // trunc gives the day's number for both signs, which is that day's midnight.
  if (p == TPeriod::Day) return std::trunc(v);
  const TSplit s = Split(v);
  int y, m, d;
  CivilOf(s.Serial, y, m, d);
  switch (p) {
    case TPeriod::Year:
      return static_cast<double>(SerialOf(y, 1, 1));
    case TPeriod::Month:
      return static_cast<double>(SerialOf(y, m, 1));
    default:
      // Any period other than Year, Month and Day gives the Monday of the ISO week.
      return static_cast<double>(s.Serial - IsoDow(s.Serial) + 1);
  }
}

TDateTime EndOfThe(TPeriod p, TDateTime v) {
  const TSplit s = Split(v);
  int y, m, d;
  CivilOf(s.Serial, y, m, d);
  std::int64_t last = s.Serial;
  if (p == TPeriod::Year) last = SerialOf(y, 12, 31);
  else if (p == TPeriod::Month) last = SerialOf(y, m, DaysInAMonth(y, m));
  else if (p == TPeriod::Week) last = s.Serial - IsoDow(s.Serial) + 7;
  // The last millisecond of the last day, 86399999 / 86400000, joined by sign. Periods other than
  // Year, Month and Week end on the value's own day.
  return Join(static_cast<double>(last), static_cast<double>(kDay - 1) / kDay);
}

std::int64_t UnitsBetween(TUnit u, TDateTime now, TDateTime then) {
  const std::int64_t a = ToMSecs(now), b = ToMSecs(then);
  // Whole units of the absolute difference, truncated: 36 hours measured in days gives 1.
  return (a > b ? a - b : b - a) / kUnitMSecs[static_cast<int>(u)];
}

double UnitSpan(TUnit u, TDateTime now, TDateTime then) {
  return std::fabs(Moment(now) - Moment(then)) / kUnitDays[static_cast<int>(u)];
}

// Years and months follow the calendar through IncMonth. The bounds keep count * 12 well inside 64
// bits, and IncMonth then applies the real range.
TDateTime Inc(TUnit u, TDateTime v, std::int64_t count) {
  if (u == TUnit::Year) {
    if (count > 120'000 || count < -120'000) throw EConvertError("Invalid argument to date encode");
    return IncMonth(v, count * 12);
  }
  if (u == TUnit::Month) {
    if (count > 120'000 * 12 || count < -120'000 * 12) throw EConvertError("Invalid argument to date encode");
    return IncMonth(v, count);
  }
  // Other units add fixed lengths, computed in 128 bits so that count * unit cannot overflow
  // before the range check. For example, Inc(Day, 0.5, 1) gives 1.5.
  const __int128 ms = static_cast<__int128>(ToMSecs(v)) + static_cast<__int128>(count) * kUnitMSecs[static_cast<int>(u)];
  constexpr __int128 kLimit = static_cast<__int128>(kMaxDays) * kDay;
  if (ms > kLimit || ms < -kLimit) OutOfRange();
  return FromMSecs(static_cast<std::int64_t>(ms));
}

void IncAMonth(int& year, int& month, int& day, int months) {
  const std::int64_t total = static_cast<std::int64_t>(year) * 12 + (month - 1) + months;
  // Floor division wraps negative steps: January 2000 minus one month gives total 23999, that is
  // December 1999. No year range is checked here.
  year = static_cast<int>(FloorDiv(total, 12));
  month = static_cast<int>(FloorMod(total, 12)) + 1;
  const int last = DaysInAMonth(year, month);
  if (day > last) day = last;
}

namespace {
void Recode(TDateTime v, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  const TFields f = Decode(v);
  auto keep = [](int& field, int own) {
    // Only fields passed as kLeaveAsIs take the value's own field.
    if (field == kLeaveAsIs) field = own;
  };
  keep(year, f.Year);
  keep(month, f.Month);
  keep(day, f.Day);
  keep(hour, f.Hour);
  keep(minute, f.Minute);
  keep(second, f.Second);
  keep(msec, f.MSec);
}
}  // namespace

TDateTime RecodeDateTime(TDateTime v, int year, int month, int day, int hour, int minute, int second, int msec) {
  Recode(v, year, month, day, hour, minute, second, msec);
  return EncodeDateTime(year, month, day, hour, minute, second, msec);
}

bool TryRecodeDateTime(TDateTime v, int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out) {
  // Checked before Decode so that an out-of-range value returns false instead of raising in
  // ToMSecs.
  if (!(std::fabs(v) < kMaxDays)) return false;
  Recode(v, year, month, day, hour, minute, second, msec);
  return TryEncodeDateTime(year, month, day, hour, minute, second, msec, out);
}

TDateTime DateOf(TDateTime v) { return std::trunc(v); }
TDateTime TimeOf(TDateTime v) { return v - std::trunc(v); }

void ReplaceTime(TDateTime& v, TDateTime newTime) {
  const double day = std::trunc(v);
  // The time is taken as a magnitude and added away from zero: ReplaceTime on -3.7 with 0.25 gives
  // -3.25.
  v = day >= 0 ? day + std::fabs(TimeOf(newTime)) : day - std::fabs(TimeOf(newTime));
}
void ReplaceDate(TDateTime& v, TDateTime newDate) {
  TDateTime t = newDate;
  // Puts the old value's time onto the new date through ReplaceTime on a copy.
  ReplaceTime(t, v);
  v = t;
}

// Equality at millisecond resolution, after rounding.
bool SameDateTime(TDateTime a, TDateTime b) { return ToMSecs(a) == ToMSecs(b); }
bool SameDate(TDateTime a, TDateTime b) { return std::trunc(a) == std::trunc(b); }
bool SameTime(TDateTime a, TDateTime b) { return FloorMod(ToMSecs(a), kDay) == FloorMod(ToMSecs(b), kDay); }
bool IsSameDay(TDateTime value, TDateTime basis) {
  const double day = std::trunc(basis);
  return day <= value && value < day + 1;
}
int CompareDate(TDateTime a, TDateTime b) {
  const double da = std::trunc(a), db = std::trunc(b);
  return da == db ? 0 : da < db ? -1 : 1;
}
int CompareTime(TDateTime a, TDateTime b) {
  if (SameTime(a, b)) return 0;
  // Different times are ordered by the magnitudes of their fractions, the time of day for either
  // sign.
  return std::fabs(TimeOf(a)) < std::fabs(TimeOf(b)) ? -1 : 1;
}
int CompareDateTime(TDateTime a, TDateTime b) {
  // The same day falls back to CompareTime; otherwise the raw values decide the order.
  if (SameDate(a, b)) return CompareTime(a, b);
  if (SameDateTime(a, b)) return 0;
  return a < b ? -1 : 1;
}

}  // namespace vesk::QelDateTime
