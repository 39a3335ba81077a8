/*
 * Script-side date and time library: calendar arithmetic, clock access, locale-aware formatting
 * and parsing, and time-zone conversion, followed by the table that binds these functions to
 * script method names. A TDateTime is a double whose integer part is a serial day (0 = 30 December
 * 1899) and whose fractional magnitude is the time of day, also for negative days. Nearly every
 * operation first goes through ToMSecs and Split into a serial day and a nonnegative millisecond
 * of the day, works in exact integers there, and comes back through FromMSecs or Join. The clock
 * and the zone are process-wide atomic pointers that tests can swap. Format settings are decoded
 * once per thread into UTF-16 texts for the formatter and the parsers.
 */
#include "Engine/scriptlib/QelIncDateTime.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <ctime>
#include <cstdio>
#include <string>

#include "Engine/scriptlib/QelDateTimeSources.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk::QelDateTime {

namespace {

// Milliseconds per day. ToMSecs counts from the start of the day kDateDelta days before 30
// December 1899, so its counts stay positive for every year from 1 on.
constexpr std::int64_t kDay = 86'400'000;
// Days from 1 January of year 1 (day 1) to 30 December 1899 (day 0 of TDateTime).
constexpr std::int64_t kDateDelta = 693'594;
// 30 December 1899 in days since 1 January 1970.
constexpr std::int64_t kUnixDelta = 25'569;
// Beyond this many days the milliseconds no longer fit comfortably in 64 bits.
constexpr double kMaxDays = 1e10;

// Rounds toward negative infinity: it subtracts one from C++'s truncating quotient when there is a
// remainder and the signs differ. FloorDiv(-1, kDay) is -1, where -1 / kDay is 0; b must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// The result takes the sign of b: FloorMod(-1, kDay) is kDay - 1, the last millisecond of the day
// before.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// Thrown by ToMSecs and Inc when a value leaves ±kMaxDays days; TryRecodeDateTime tests the same
// bound beforehand so it can return false instead.
[[noreturn]] void OutOfRange() { throw EConvertError("Date and time out of range"); }

// Serial day (0 = 30 December 1899) of a civil date, and back.
std::int64_t SerialOf(std::int64_t y, int m, int d) {
  // January and February count as months 13 and 14 of the previous year, so the leap day falls at
  // the end of the shifted year and doy needs no leap test.
  y -= m <= 2;
  // FloorDiv keeps years below 0 in the right 400-year era of 146097 days, so yoe always lies in
  // 0..399.
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March of the shifted year; (153 * mp + 2) / 5 gives the first day of each
  // March-based month: 0 for March, 31 for April, 61 for May.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  // Days since the era began: a leap day every fourth year, none in each hundredth; the
  // four-hundredth year is the era's start and so keeps its leap day.
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked example for 30 December 1899: era 4, yoe 299, doy 304, doe 109511; 4 * 146097 + 109511
  // - 719468 = -25569, and adding kUnixDelta gives 0.
  return era * 146097 + doe - 719468 + kUnixDelta;
}

// Inverse of SerialOf for a serial of any sign; tracing serial 0 back gives year 1899, month 12,
// day 30.
void CivilOf(std::int64_t serial, int& y, int& m, int& d) {
  const std::int64_t z = serial - kUnixDelta + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The divisions by 1460, 36524 and 146096 take out the leap days of the 4-, 100- and 400-year
  // cycles, so yoe is the year within the era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp is the March-based month (0 = March); d, m and y then undo the shift made in SerialOf, and
  // January and February move back into the next year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Monday = 1 .. Sunday = 7 of a serial day (30 December 1899 was a Saturday).
int IsoDow(std::int64_t serial) { return static_cast<int>(FloorMod(serial - 2, 7)) + 1; }

// The serial day and milliseconds of the day the value names.
struct TSplit {
  // Serial is relative to 30 December 1899 and may be negative; MSec always lies in 0..kDay-1
  // because it comes from FloorMod.
  std::int64_t Serial, MSec;
};
// -1.25 gives Serial -1 and MSec 21,600,000 (06:00). ToMSecs throws OutOfRange for values beyond
// ±kMaxDays or NaN.
TSplit Split(TDateTime v) {
  const std::int64_t ms = ToMSecs(v);
  return {FloorDiv(ms, kDay) - kDateDelta, FloorMod(ms, kDay)};
}

// Declared ahead because Decode uses it before its definition in the later unnamed-namespace
// block.
TFields FieldsOf(TSplit s);

// Serial of the Monday of ISO week 1 of a year.
std::int64_t IsoWeekOneMonday(int year) {
  // 4 January always lies in ISO week 1, so stepping back to its Monday gives the week's start;
  // when 4 January is a Sunday, that Monday is 29 December of the year before.
  const std::int64_t jan4 = SerialOf(year, 1, 4);
  return jan4 - (IsoDow(jan4) - 1);
}

// Serial of the Monday of week 1 of a month (the week holding its first Thursday).
std::int64_t MonthWeekOneMonday(int year, int month) {
  const std::int64_t first = SerialOf(year, month, 1);
  // FloorMod(4 - IsoDow(first), 7) is the distance to the month's first Thursday: a month starting
  // on Friday (5) gets 6 days, Thursday the 7th and Monday the 4th. When the first is a Tuesday,
  // the Monday is the last day of the month before.
  const std::int64_t thursday = first + FloorMod(4 - IsoDow(first), 7);
  return thursday - 3;
}

// For negative days the time is subtracted, so day -1 at 06:00 becomes -1.25 and the fraction's
// magnitude stays the time of day; time must be nonnegative.
TDateTime Join(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Formats up to four ints into a 128-char buffer; snprintf ignores the trailing arguments a format
// does not consume, and longer text is cut.
std::string Fmt(const char* format, int a, int b, int c = 0, int d = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

// A 1-based day within the period: day of year, day of month or ISO weekday. Any other period
// gives 1, so MSecsOfThe then counts only the milliseconds of the day.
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
      // Hours, minutes and seconds each divide a day evenly, so the remainder of the day's
      // milliseconds is already the offset within them.
      return s.MSec % 3'600'000;
    case TPeriod::Minute:
      return s.MSec % 60'000;
    case TPeriod::Second:
      return s.MSec % 1'000;
    default:
      // Whole days before this one plus today's milliseconds: for Month, the 3rd at 01:00 gives 2
      // * kDay + 3,600,000 = 176,400,000.
      return (DayOfPeriod(p, s.Serial) - 1) * kDay + s.MSec;
  }
}

// One row per TUnit, read as kUnitMSecs[static_cast<int>(u)], so the order must follow TUnit's
// values. A year is 365.25 days and a month a twelfth of that; both are averages, not calendar
// lengths.
constexpr std::int64_t kUnitMSecs[] = {31'557'600'000, 2'629'800'000, 604'800'000, kDay, 3'600'000, 60'000, 1'000, 1};
// The same units in days for UnitSpan, row for row with kUnitMSecs.
constexpr double kUnitDays[] = {365.25, 30.4375, 7, 1, 1.0 / 24, 1.0 / 1'440, 1.0 / 86'400, 1.0 / 86'400'000};

// The moment as a plain day count (-1.25 is -0.75: 06:00 the day before day 0).
double Moment(TDateTime v) {
  const double day = std::trunc(v);
  // Values of zero or more come back unchanged; only a negative value's fraction is turned into a
  // forward offset, so that differences between moments become plain subtraction.
  return day + std::fabs(v - day);
}

// Counts months from year 0 (year * 12 + month - 1), adds the shift, clamps the day to the target
// month and keeps v's time of day. 31 January 2024 plus one month gives 29 February 2024.
TDateTime IncMonth(TDateTime v, std::int64_t months) {
  TFields f = Decode(v);
  const std::int64_t total = static_cast<std::int64_t>(f.Year) * 12 + (f.Month - 1) + months;
  // Keeps the year in 0..9999; year 0 still passes here and EncodeDate then rejects it with the
  // same message.
  if (total < 0 || total >= 10'000 * 12) throw EConvertError("Invalid argument to date encode");
  f.Year = static_cast<int>(total / 12);
  f.Month = static_cast<int>(total % 12) + 1;
  if (f.Day > DaysInAMonth(f.Year, f.Month)) f.Day = DaysInAMonth(f.Year, f.Month);
  TDateTime r = v;
  // ReplaceDate puts v's time onto the new date under the sign convention of that date.
  ReplaceDate(r, EncodeDate(f.Year, f.Month, f.Day));
  return r;
}

}  // namespace

// The negated comparison also catches NaN. The time rounds to the nearest millisecond and can
// reach kDay itself (0.9999999999 gives kDay); Split then carries it into serial 1 at MSec 0.
std::int64_t ToMSecs(TDateTime v) {
  if (!(std::fabs(v) < kMaxDays)) OutOfRange();
  const double day = std::trunc(v);
  const auto time = static_cast<std::int64_t>(std::nearbyint(std::fabs(v - day) * kDay));
  // For negative days the time is still added forward, which undoes Join: -1.25 gives (693593 *
  // kDay) + 21,600,000.
  return (static_cast<std::int64_t>(day) + kDateDelta) * kDay + time;
}

// Inverse of ToMSecs; FloorDiv and FloorMod keep the time of day nonnegative for counts below
// zero, and Join applies the sign rule.
TDateTime FromMSecs(std::int64_t ms) {
  const std::int64_t serial = FloorDiv(ms, kDay) - kDateDelta;
  const double time = static_cast<double>(FloorMod(ms, kDay)) / kDay;
  return Join(static_cast<double>(serial), time);
}

// Gregorian rule applied to every year, including those before the calendar's adoption.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysInAYear(int year) { return IsLeapYear(year) ? 366 : 365; }
int DaysInAMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Months outside 1..12 give 0, so IsValidDate fails instead of reading past the table.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}
int WeeksInAYear(int year) {
  const int jan1 = IsoDow(SerialOf(year, 1, 1));
  // An ISO year has 53 weeks when 1 January is a Thursday, or a Wednesday in a leap year;
  // otherwise 52.
  return jan1 == 4 || (jan1 == 3 && IsLeapYear(year)) ? 53 : 52;
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInAMonth(year, month);
}
bool IsValidTime(int hour, int minute, int second, int msec) {
  // 24:00:00.000 is accepted as the end of the day; TryEncodeTime turns it into 1.0, one whole
  // day.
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
// Only the ranges are checked; weekOfMonth is not compared with the number of weeks the month has.
bool IsValidDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && weekOfMonth >= 1 && weekOfMonth <= 5 &&
         dayOfWeek >= 1 && dayOfWeek <= 7;
}
bool IsValidDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek) {
  if (!(year >= 1 && year <= 9999 && month >= 1 && month <= 12 && nth >= 1 && nth <= 5 && dayOfWeek >= 1 &&
        dayOfWeek <= 7))
    return false;
  const int firstDow = IsoDow(SerialOf(year, month, 1));
  // Day of the month of the nth dayOfWeek: a month starting on Wednesday (3) has its first Monday
  // on 1 + (1 - 3 + 7) % 7 = 6; the second is the 13th.
  const int day = 1 + (dayOfWeek - firstDow + 7) % 7 + (nth - 1) * 7;
  return day <= DaysInAMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  // Dates before 30 December 1899 give negative serials.
  out = static_cast<double>(SerialOf(year, month, day));
  return true;
}
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (!IsValidTime(hour, minute, second, msec)) return false;
  // The largest count is 86,399,999, well inside int; 24:00 gives exactly 1.0.
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kDay;
  return true;
}
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& out) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
  // Join keeps the sign convention, so a date before 30 December 1899 carries its time as a
  // negative fraction.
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
  // Monday of ISO week 1 plus whole weeks plus the ISO weekday offset; the day may fall in the
  // neighbouring calendar year.
  out = static_cast<double>(IsoWeekOneMonday(year) + (week - 1) * 7 + dayOfWeek - 1);
  return true;
}
bool TryEncodeDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek, TDateTime& out) {
  if (!IsValidDateMonthWeek(year, month, weekOfMonth, dayOfWeek)) return false;
  // Weeks of a month count from the Monday of the week holding its first Thursday, so week 1 can
  // start in the month before.
  out = static_cast<double>(MonthWeekOneMonday(year, month) + (weekOfMonth - 1) * 7 + dayOfWeek - 1);
  return true;
}
bool TryEncodeDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek, TDateTime& out) {
  if (!IsValidDayOfWeekInMonth(year, month, nth, dayOfWeek)) return false;
  const std::int64_t first = SerialOf(year, month, 1);
  // Same offset as in IsValidDayOfWeekInMonth, which has already made sure that the day lies
  // within the month.
  out = static_cast<double>(first + (dayOfWeek - IsoDow(first) + 7) % 7 + (nth - 1) * 7);
  return true;
}

// Each throwing Encode wraps its Try form and raises EConvertError on false.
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
  // The message shows the fields as passed, joined with the current settings' separators; it is
  // built only on failure.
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

// Throws OutOfRange through Split when v is beyond ±kMaxDays or NaN.
TFields Decode(TDateTime v) { return FieldsOf(Split(v)); }

namespace {
TFields FieldsOf(TSplit s) {
  TFields f;
  CivilOf(s.Serial, f.Year, f.Month, f.Day);
  // MSec is below kDay, so it fits in int.
  const auto ms = static_cast<int>(s.MSec);
  f.Hour = ms / 3'600'000;
  f.Minute = ms / 60'000 % 60;
  f.Second = ms / 1'000 % 60;
  f.MSec = ms % 1'000;
  return f;
}
}  // namespace

bool DecodeDateFully(TDateTime v, int& year, int& month, int& day, int& dow) {
  const TSplit s = Split(v);
  CivilOf(s.Serial, year, month, day);
  // The weekday here runs Sunday = 1 .. Saturday = 7: ISO Monday (1) becomes 2, Sunday (7) becomes
  // 1. The return value is whether the calendar year is a leap year.
  dow = IsoDow(s.Serial) % 7 + 1;
  return IsLeapYear(year);
}
void DecodeDateDay(TDateTime v, int& year, int& dayOfYear) {
  const TSplit s = Split(v);
  int m, d;
  CivilOf(s.Serial, year, m, d);
  // Day of the year, 1-based, from the serial of 1 January.
  dayOfYear = static_cast<int>(s.Serial - SerialOf(year, 1, 1) + 1);
}
void DecodeDateWeek(TDateTime v, int& year, int& week, int& dayOfWeek) {
  const TSplit s = Split(v);
  dayOfWeek = IsoDow(s.Serial);
  // The Thursday of the same ISO week decides the ISO year: 1 January 2021, a Friday, maps to
  // Thursday 31 December 2020, so the year is 2020 and the week 53.
  const std::int64_t thursday = s.Serial - dayOfWeek + 4;
  int m, d;
  CivilOf(thursday, year, m, d);
  // Whole weeks from 1 January of the ISO year to that Thursday, plus one.
  week = static_cast<int>((thursday - SerialOf(year, 1, 1)) / 7 + 1);
}
void DecodeDateMonthWeek(TDateTime v, int& year, int& month, int& weekOfMonth, int& dayOfWeek) {
  const TSplit s = Split(v);
  dayOfWeek = IsoDow(s.Serial);
  int d;
  // The same Thursday rule picks the month; a Thursday on day 1..7 means week 1, on 8..14 week 2,
  // and so on.
  CivilOf(s.Serial - dayOfWeek + 4, year, month, d);
  weekOfMonth = (d - 1) / 7 + 1;
}
void DecodeDayOfWeekInMonth(TDateTime v, int& year, int& month, int& nth, int& dayOfWeek) {
  const TSplit s = Split(v);
  int d;
  CivilOf(s.Serial, year, month, d);
  // Which occurrence of its weekday this day is within the month: days 1..7 are the first, 8..14
  // the second.
  nth = (d - 1) / 7 + 1;
  dayOfWeek = IsoDow(s.Serial);
}

int DayOfTheWeek(TDateTime v) { return IsoDow(Split(v).Serial); }
// Sunday = 1 .. Saturday = 7, the same numbering as DecodeDateFully.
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

// Each divides the milliseconds since the period's start, truncating toward zero, which is a floor
// since the count is never negative.
std::int64_t HoursOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v) / 3'600'000; }
std::int64_t MinutesOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v) / 60'000; }
std::int64_t SecondsOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v) / 1'000; }
std::int64_t MilliSecondsOfThe(TPeriod p, TDateTime v) { return MSecsOfThe(p, v); }

TDateTime StartOfThe(TPeriod p, TDateTime v) {
  // Day only truncates, so the value keeps its own day number and skips Split and its range check.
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
      // Every period other than Day, Year and Month falls here and gives the Monday of the ISO
      // week.
      return static_cast<double>(s.Serial - IsoDow(s.Serial) + 1);
  }
}

TDateTime EndOfThe(TPeriod p, TDateTime v) {
  const TSplit s = Split(v);
  int y, m, d;
  CivilOf(s.Serial, y, m, d);
  // For Day and any other period the last day is the value's own day.
  std::int64_t last = s.Serial;
  if (p == TPeriod::Year) last = SerialOf(y, 12, 31);
  else if (p == TPeriod::Month) last = SerialOf(y, m, DaysInAMonth(y, m));
  else if (p == TPeriod::Week) last = s.Serial - IsoDow(s.Serial) + 7;
  // (kDay - 1) / kDay is 23:59:59.999; Join subtracts it for negative serials so the result keeps
  // the sign convention.
  return Join(static_cast<double>(last), static_cast<double>(kDay - 1) / kDay);
}

std::int64_t UnitsBetween(TUnit u, TDateTime now, TDateTime then) {
  // Both values round to milliseconds and are range-checked through ToMSecs; the absolute
  // difference is truncated to whole units. 1 January 2023 to 1 January 2024 is 365 days, less
  // than 365.25, so it counts as 0 years.
  const std::int64_t a = ToMSecs(now), b = ToMSecs(then);
  return (a > b ? a - b : b - a) / kUnitMSecs[static_cast<int>(u)];
}

double UnitSpan(TUnit u, TDateTime now, TDateTime then) {
  // A fractional count of units; Moment turns negative values into a linear day count before
  // subtracting.
  return std::fabs(Moment(now) - Moment(then)) / kUnitDays[static_cast<int>(u)];
}

TDateTime Inc(TUnit u, TDateTime v, std::int64_t count) {
  // Years and months use calendar arithmetic through IncMonth; the bound keeps count * 12 small,
  // and IncMonth still rejects results outside years 1..9999.
  if (u == TUnit::Year) {
    if (count > 120'000 || count < -120'000) throw EConvertError("Invalid argument to date encode");
    return IncMonth(v, count * 12);
  }
  if (u == TUnit::Month) {
    if (count > 120'000 * 12 || count < -120'000 * 12) throw EConvertError("Invalid argument to date encode");
    return IncMonth(v, count);
  }
  // The 128-bit product cannot overflow for any 64-bit count; only the sum is then compared with
  // the range.
  const __int128 ms = static_cast<__int128>(ToMSecs(v)) + static_cast<__int128>(count) * kUnitMSecs[static_cast<int>(u)];
  // The same ±kMaxDays bound as ToMSecs, in milliseconds.
  constexpr __int128 kLimit = static_cast<__int128>(kMaxDays) * kDay;
  if (ms > kLimit || ms < -kLimit) OutOfRange();
  return FromMSecs(static_cast<std::int64_t>(ms));
}

// Floor division lets months go negative across years: 31 January 2024 minus 2 months gives
// November 2023, with the day clamped to 30. The year is not range-checked here.
void IncAMonth(int& year, int& month, int& day, int months) {
  const std::int64_t total = static_cast<std::int64_t>(year) * 12 + (month - 1) + months;
  year = static_cast<int>(FloorDiv(total, 12));
  month = static_cast<int>(FloorMod(total, 12)) + 1;
  const int last = DaysInAMonth(year, month);
  if (day > last) day = last;
}

namespace {
// Any field still equal to kLeaveAsIs takes v's own decoded value; the others stay as passed.
void Recode(TDateTime v, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  const TFields f = Decode(v);
  auto keep = [](int& field, int own) {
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
  // EncodeDateTime throws when the combined fields do not form a valid date and time.
  return EncodeDateTime(year, month, day, hour, minute, second, msec);
}

bool TryRecodeDateTime(TDateTime v, int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out) {
  // Decode would throw OutOfRange through ToMSecs for such values; the Try form returns false
  // instead.
  if (!(std::fabs(v) < kMaxDays)) return false;
  Recode(v, year, month, day, hour, minute, second, msec);
  return TryEncodeDateTime(year, month, day, hour, minute, second, msec, out);
}

TDateTime DateOf(TDateTime v) { return std::trunc(v); }
// Keeps the sign: -1.25 gives -0.25.
TDateTime TimeOf(TDateTime v) { return v - std::trunc(v); }

void ReplaceTime(TDateTime& v, TDateTime newTime) {
  const double day = std::trunc(v);
  // The new time's magnitude takes the sign of v's day. trunc(-0.5) is -0.0, which compares as >=
  // 0, so such a value gets the time added.
  v = day >= 0 ? day + std::fabs(TimeOf(newTime)) : day - std::fabs(TimeOf(newTime));
}
void ReplaceDate(TDateTime& v, TDateTime newDate) {
  // The result is newDate carrying v's time of day.
  TDateTime t = newDate;
  ReplaceTime(t, v);
  v = t;
}

// Equal when both round to the same millisecond.
bool SameDateTime(TDateTime a, TDateTime b) { return ToMSecs(a) == ToMSecs(b); }
bool SameDate(TDateTime a, TDateTime b) { return std::trunc(a) == std::trunc(b); }
bool SameTime(TDateTime a, TDateTime b) { return FloorMod(ToMSecs(a), kDay) == FloorMod(ToMSecs(b), kDay); }
bool IsSameDay(TDateTime value, TDateTime basis) {
  const double day = std::trunc(basis);
  // A numeric half-open interval [trunc(basis), trunc(basis) + 1) on the raw values.
  return day <= value && value < day + 1;
}
int CompareDate(TDateTime a, TDateTime b) {
  const double da = std::trunc(a), db = std::trunc(b);
  return da == db ? 0 : da < db ? -1 : 1;
}
int CompareTime(TDateTime a, TDateTime b) {
  if (SameTime(a, b)) return 0;
  // Different milliseconds of the day: the larger fractional magnitude is the later time.
  return std::fabs(TimeOf(a)) < std::fabs(TimeOf(b)) ? -1 : 1;
}
int CompareDateTime(TDateTime a, TDateTime b) {
  if (SameDate(a, b)) return CompareTime(a, b);
  // Values on different truncated days can still round to the same millisecond (0.9999999999 and
  // 1.0), so they are checked before the plain numeric comparison.
  if (SameDateTime(a, b)) return 0;
  return a < b ? -1 : 1;
}

// Clock and texts ----------------------------------------------------------------------------------

namespace {

// (kDateDelta + kUnixDelta) * kDay is the internal millisecond count of 1 January 1970 00:00, so
// adding it moves Unix milliseconds onto ToMSecs's scale.
TDateTime FromUnixMSecs(std::int64_t unixMs) { return FromMSecs(unixMs + (kDateDelta + kUnixDelta) * kDay); }

TDateTime SystemNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm_gmtoff seconds turn UTC into local wall-clock time; nanoseconds are truncated to
  // milliseconds.
  return FromUnixMSecs((static_cast<std::int64_t>(ts.tv_sec) + local.tm_gmtoff) * 1000 + ts.tv_nsec / 1'000'000);
}

TDateTime SystemUtcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromUnixMSecs(static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000);
}

// The default pair of local and UTC clock functions; gClock points here until SetClock swaps it.
constexpr TQelClock kSystemClock{SystemNow, SystemUtcNow};
// Atomic, so one thread can swap the clock while others call Now or UtcNow and each read sees a
// whole pointer.
std::atomic<const TQelClock*> gClock{&kSystemClock};

using U = std::u16string;
using V = std::u16string_view;

// The settings' texts in UTF-16, as the script sees them.
struct TTexts {
  // Separators, the settings' date and time formats, and the AM and PM markers, all converted to
  // UTF-16 for Format and the scanners.
  U DateSep, TimeSep, Decimal, ShortDate, LongDate, ShortTime, LongTime, AM, PM;
  U ShortMonth[12], LongMonth[12], ShortDay[7], LongDay[7];
  // Two-digit year century window, used by ScanDate.
  int Window;
};

TTexts MakeTexts(const TVEFormatSettings* fs) {
  TTexts t;
  t.DateSep = DecodeUTF8(fs->DateSeparator);
  t.TimeSep = DecodeUTF8(fs->TimeSeparator);
  t.Decimal = DecodeUTF8(fs->DecimalSeparator);
  t.ShortDate = DecodeUTF8(fs->ShortDateFormat);
  t.LongDate = DecodeUTF8(fs->LongDateFormat);
  t.ShortTime = DecodeUTF8(fs->ShortTimeFormat);
  t.LongTime = DecodeUTF8(fs->LongTimeFormat);
  t.AM = DecodeUTF8(fs->TimeAMString);
  t.PM = DecodeUTF8(fs->TimePMString);
  for (int i = 0; i < 12; ++i) {
    t.ShortMonth[i] = DecodeUTF8(fs->ShortMonthNames[i]);
    t.LongMonth[i] = DecodeUTF8(fs->LongMonthNames[i]);
  }
  for (int i = 0; i < 7; ++i) {
    t.ShortDay[i] = DecodeUTF8(fs->ShortDayNames[i]);
    t.LongDay[i] = DecodeUTF8(fs->LongDayNames[i]);
  }
  t.Window = fs->TwoDigitYearCenturyWindow;
  return t;
}

// Decoded once per settings object and thread; valid until this thread's next call.
const TTexts& Texts() {
  // Per-thread cache keyed on which settings object VEFormatSettings returns; a different pointer
  // triggers a fresh decode, and keeping the shared_ptr keeps that object alive.
  thread_local std::shared_ptr<const TVEFormatSettings> source;
  thread_local TTexts texts;
  auto fs = VEFormatSettings();
  if (fs != source) {
    texts = MakeTexts(fs.get());
    source = std::move(fs);
  }
  return texts;
}

// ASCII letters only; every other code unit is returned unchanged.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(V text, std::size_t at, V what) {
  // An empty `what` never matches. Callers keep at within text.size(), which the unsigned
  // subtraction depends on.
  if (what.empty() || text.size() - at < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (Upper(text[at + i]) != Upper(what[i])) return false;
  return true;
}

// Zero-pads to width digits with the sign in front: -5 at width 3 gives "-005" and 7 at width 2
// gives "07". Negating as unsigned also covers the most negative int.
void AppendNumber(U& out, int value, int width) {
  char16_t digits[16];
  int n = 0;
  unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) out += u'-';
  for (int i = n; i < width; ++i) out += u'0';
  while (n > 0) out += digits[--n];
}

// Whether the format asks for a 12-hour clock anywhere outside quotes.
bool Uses12Hours(V f) {
  // Quoted runs are skipped; an unterminated quote ends the scan with false, since Format copies
  // the rest literally.
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'\'' || f[i] == u'"') {
      const std::size_t end = f.find(f[i], i + 1);
      if (end == V::npos) return false;
      i = end;
    } else if (StartsWithNoCase(f, i, u"am/pm") || StartsWithNoCase(f, i, u"a/p") ||
               StartsWithNoCase(f, i, u"ampm")) {
      return true;
    }
  }
  return false;
}

// Writes text for a format string: runs of one letter, in either case, form one token, and the run
// length chooses the form. level counts nested expansions of the settings' own formats.
void Format(U& out, V f, const TFields& x, std::int64_t serial, const TTexts& t, int level) {
  // Decided once per format string; a nested settings format works out its own.
  const bool twelve = Uses12Hours(f);
  // Set by an hour token so that a following m or mm means minutes, not the month.
  bool afterHour = false;
  std::size_t i = 0;
  while (i < f.size()) {
    const char16_t c = f[i];
    const char16_t u = Upper(c);
    std::size_t n = 1;
    // Extends n over the run of the same letter that starts at i.
    auto count = [&] {
      while (i + n < f.size() && Upper(f[i + n]) == u) ++n;
    };
    bool wasHour = false;
    switch (u) {
      case u'\'':
      case u'"': {
        const std::size_t end = f.find(c, i + 1);
        const std::size_t stop = end == V::npos ? f.size() : end;
        out.append(f.substr(i + 1, stop - i - 1));
        // n covers the closing quote; an unterminated quote copies to the end of the format.
        n = stop - i + (end == V::npos ? 0 : 1);
        break;
      }
      case u'C':
        // Settings formats expand at most two levels deep, so a settings format that itself holds
        // c, ddddd or t cannot recurse without end.
        if (level < 2) {
          Format(out, t.ShortDate, x, serial, t, level + 1);
          // The time part appears only when the time of day is not exactly midnight.
          if (x.Hour || x.Minute || x.Second || x.MSec) {
            out += u' ';
            Format(out, t.LongTime, x, serial, t, level + 1);
          }
        }
        break;
      case u'D':
        count();
        // d and dd give the day number, ddd and dddd day names, ddddd the short date and six or
        // more the long date. IsoDow % 7 maps Sunday to 0 and Monday to 1, so the name arrays
        // start with Sunday.
        if (n <= 2) AppendNumber(out, x.Day, static_cast<int>(n));
        else if (n == 3) out += t.ShortDay[IsoDow(serial) % 7];
        else if (n == 4) out += t.LongDay[IsoDow(serial) % 7];
        else if (level < 2) Format(out, n == 5 ? t.ShortDate : t.LongDate, x, serial, t, level + 1);
        break;
      case u'M':
        count();
        // Right after an hour token m and mm are minutes; otherwise they are the month, mmm is the
        // short and four or more the long month name.
        if (afterHour && n <= 2) AppendNumber(out, x.Minute, static_cast<int>(n));
        else if (n <= 2) AppendNumber(out, x.Month, static_cast<int>(n));
        else out += n == 3 ? t.ShortMonth[x.Month - 1] : t.LongMonth[x.Month - 1];
        break;
      case u'Y':
        count();
        // y or yy gives the year modulo 100 in two digits; three or more give at least four
        // digits.
        if (n <= 2) AppendNumber(out, x.Year % 100, 2);
        else AppendNumber(out, x.Year, 4);
        break;
      case u'H': {
        count();
        int h = x.Hour;
        // On a 12-hour clock hours 0 and 12 both show as 12; hh and longer pad to two digits.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        AppendNumber(out, h, n >= 2 ? 2 : 1);
        wasHour = true;
        break;
      }
      case u'N':
        count();
        AppendNumber(out, x.Minute, n >= 2 ? 2 : 1);
        break;
      case u'S':
        count();
        AppendNumber(out, x.Second, n >= 2 ? 2 : 1);
        break;
      case u'Z':
        count();
        // z is unpadded; zz or longer pads the milliseconds to three digits.
        AppendNumber(out, x.MSec, n >= 2 ? 3 : 1);
        break;
      case u'T':
        count();
        if (level < 2) Format(out, n == 1 ? t.ShortTime : t.LongTime, x, serial, t, level + 1);
        break;
      case u'A':
        if (StartsWithNoCase(f, i, u"am/pm")) {
          // Copies the format's own letters, so "AM/PM" gives AM or PM and "am/pm" the lower-case
          // pair; the offset 3 picks the half after the slash.
          out.append(f.substr(i + (x.Hour >= 12 ? 3 : 0), 2));
          n = 5;
        } else if (StartsWithNoCase(f, i, u"a/p")) {
          // a/p gives the single letter a or p from the format in its own case.
          out += f[i + (x.Hour >= 12 ? 2 : 0)];
          n = 3;
        } else if (StartsWithNoCase(f, i, u"ampm")) {
          // ampm uses the settings' AM and PM strings.
          out += x.Hour >= 12 ? t.PM : t.AM;
          n = 4;
        } else if (StartsWithNoCase(f, i, u"aaaa")) {
          out += t.LongDay[IsoDow(serial) % 7];
          n = 4;
        } else if (StartsWithNoCase(f, i, u"aaa")) {
          out += t.ShortDay[IsoDow(serial) % 7];
          n = 3;
        } else {
          // An A that starts none of these tokens is copied as it stands, one character.
          out += c;
        }
        break;
      case u'E':
        count();
        AppendNumber(out, x.Year, static_cast<int>(n));
        break;
      case u'G':
        count();
        // Any run of g gives the era text once.
        out += u"A.D.";
        break;
      case u'/':
        out += t.DateSep;
        break;
      case u':':
        out += t.TimeSep;
        break;
      default:
        out += c;
    }
    if (wasHour) afterHour = true;
    else if (u != u' ' && u != u':' && u != u'\'' && u != u'"') afterHour = false;
    i += n;
  }
}

// Splits once so that fields and weekday come from the same rounded millisecond; throws OutOfRange
// through Split.
U FormatWith(V f, TDateTime v) {
  const TSplit s = Split(v);
  const TFields x = FieldsOf(s);
  const TTexts& t = Texts();
  U out;
  Format(out, f, x, s.Serial, t, 0);
  return out;
}

void SkipSpaces(V s, std::size_t& i) {
  while (i < s.size() && s[i] == u' ') ++i;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits while the value stays below 1,000 (at most four).
bool ScanNumber(V s, std::size_t& i, int& value, int& digits) {
  // Spaces come first. Leading zeros keep the value below 1000, so "00012" reads all five digits
  // as 12, while "12345" stops after 1234 and leaves the 5.
  SkipSpaces(s, i);
  value = 0;
  digits = 0;
  while (i < s.size() && IsDigit(s[i]) && value < 1000) {
    value = value * 10 + (s[i++] - u'0');
    ++digits;
  }
  return digits > 0;
}

bool ScanSeparator(V s, std::size_t& i, V sep) {
  SkipSpaces(s, i);
  // Exact, case-sensitive match after spaces; an empty separator never matches.
  if (sep.empty() || s.substr(i).substr(0, sep.size()) != sep) return false;
  i += sep.size();
  return true;
}

bool ScanDate(V s, std::size_t& i, const TTexts& t, TDateTime& out) {
  // The first of D, M, Y or E in the short date format sets the order; M first, or none of them,
  // means month-day-year.
  enum { MDY, DMY, YMD } order = MDY;
  for (char16_t c : t.ShortDate) {
    const char16_t u = Upper(c);
    if (u == u'D') order = DMY;
    else if (u == u'Y' || u == u'E') order = YMD;
    if (u == u'D' || u == u'M' || u == u'Y' || u == u'E') break;
  }
  int n1, n2, n3 = 0, d1, d2, d3 = 0;
  std::size_t p = i;
  // Works on a copy p, so i moves only when a whole valid date was read.
  if (!ScanNumber(s, p, n1, d1) || !ScanSeparator(s, p, t.DateSep) || !ScanNumber(s, p, n2, d2)) return false;
  int year, month, day, yearDigits = 4;
  {
    std::size_t q = p;
    // The third number and its separator are optional; q lets the attempt be undone.
    if (ScanSeparator(s, q, t.DateSep) && ScanNumber(s, q, n3, d3)) {
      p = q;
      if (order == MDY) month = n1, day = n2, year = n3, yearDigits = d3;
      else if (order == DMY) day = n1, month = n2, year = n3, yearDigits = d3;
      else year = n1, month = n2, day = n3, yearDigits = d1;
    } else {
      // With two numbers the year is the current one, which counts as four digits and so skips the
      // window. In year-month-day order the pair is read as month then day.
      year = CurrentYear();
      if (order == DMY) day = n1, month = n2;
      else month = n1, day = n2;
    }
  }
  // With Window 50 in 2025, c is 1975: "75" becomes 1975, but "74" is below c and becomes 2074.
  // With Window 0, c is 2025 and "99" becomes 2099.
  if (yearDigits <= 2) {
    const int c = CurrentYear() - t.Window;
    year += c / 100 * 100;
    if (t.Window != 0 && year < c) year += 100;
  }
  std::size_t q = p;
  // A trailing date separator is taken when present.
  if (ScanSeparator(s, q, t.DateSep)) p = q;
  SkipSpaces(s, p);
  // Day and month ranges are checked here; i moves only on success.
  if (!TryEncodeDate(year, month, day, out)) return false;
  i = p;
  return true;
}

int ScanMarker(V s, std::size_t& i, const TTexts& t) {
  SkipSpaces(s, i);
  // Returns 0 at the end of the text or at a digit; the spaces skipped on the way stay consumed.
  if (i == s.size() || IsDigit(s[i])) return 0;
  // The settings' text is tried before the literal, AM before PM; 1 means AM, 2 PM. An empty
  // settings string never matches.
  for (V m : {V(t.AM), V(u"AM")})
    if (StartsWithNoCase(s, i, m)) return i += m.size(), 1;
  for (V m : {V(t.PM), V(u"PM")})
    if (StartsWithNoCase(s, i, m)) return i += m.size(), 2;
  return 0;
}

bool ScanTime(V s, std::size_t i, const TTexts& t, TDateTime& out) {
  int marker = ScanMarker(s, i, t);
  int hour, minute = 0, second = 0, msec = 0, digits;
  // The hour is required; minutes, seconds and milliseconds follow only after their separators.
  if (!ScanNumber(s, i, hour, digits)) return false;
  if (ScanSeparator(s, i, t.TimeSep)) {
    if (!ScanNumber(s, i, minute, digits)) return false;
    if (ScanSeparator(s, i, t.TimeSep)) {
      if (!ScanNumber(s, i, second, digits)) return false;
      // The digits after the decimal separator are a count of milliseconds, so ".5" gives 5 ms.
      if (ScanSeparator(s, i, t.Decimal) && !ScanNumber(s, i, msec, digits)) return false;
    }
  }
  // A marker counts before or after the digits, but only once.
  if (marker == 0) marker = ScanMarker(s, i, t);
  if (marker != 0) {
    // With a marker the hour must be 1..12: 12 AM becomes 0 and "12:30 PM" becomes 12:30.
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (marker == 2) hour += 12;
  }
  SkipSpaces(s, i);
  // Anything but trailing spaces makes the parse fail; 24:00 is accepted by TryEncodeTime.
  return i == s.size() && TryEncodeTime(hour, minute, second, msec, out);
}

bool ScanDateTime(V s, const TTexts& t, TDateTime& out) {
  std::size_t i = 0;
  while (i < s.size() && !IsDigit(s[i])) ++i;
  TDateTime date;
  // Without a date the whole text is parsed as a time from its start, so a leading marker still
  // counts.
  if (!ScanDate(s, i, t, date)) return ScanTime(s, 0, t, out);
  std::size_t j = i;
  while (j < s.size() && !IsDigit(s[j])) ++j;
  // Nothing but non-digits after the date gives the date alone; that rest is not looked at.
  if (j == s.size()) {
    out = date;
    return true;
  }
  // The time starts at the first digit or at a marker; other characters in between are passed
  // over.
  for (j = i; j < s.size(); ++j) {
    std::size_t k = j;
    // Spaces are passed here, not by the marker scan: a long run stays linear.
    if (IsDigit(s[j]) || (s[j] != u' ' && ScanMarker(s, k, t) != 0)) break;
  }
  TDateTime time;
  if (!ScanTime(s, j, t, time)) return false;
  out = Join(date, time);
  return true;
}

// The message carries the text in UTF-8.
[[noreturn]] void NotValid(V s, const char* what) {
  throw EConvertError("'" + EncodeUTF8(s) + "' is not a valid " + what);
}

}  // namespace

const TQelClock& SystemClock() { return kSystemClock; }
// Passing null restores the system clock; the previous clock is returned so that a caller can put
// it back.
const TQelClock* SetClock(const TQelClock* clock) { return gClock.exchange(clock ? clock : &kSystemClock); }
TDateTime Now() { return gClock.load()->Now(); }
TDateTime UtcNow() { return gClock.load()->UtcNow(); }
TDateTime Today() { return std::trunc(Now()); }
TDateTime Time() { return TimeOf(Now()); }
// Follows the installed clock, so a fixed test clock also fixes the two-digit year window in
// ScanDate.
int CurrentYear() { return Decode(Now()).Year; }

// "ddddd" expands to the short date format, "tt" to the long time and "c" to both.
std::u16string DateToStr(TDateTime v) { return FormatWith(u"ddddd", v); }
std::u16string TimeToStr(TDateTime v) { return FormatWith(u"tt", v); }
std::u16string DateTimeToStr(TDateTime v) { return FormatWith(u"c", v); }
std::u16string FormatDateTime(std::u16string_view format, TDateTime v) { return FormatWith(format, v); }

bool TryStrToDate(std::u16string_view s, TDateTime& out) {
  const TTexts& t = Texts();
  std::size_t i = 0;
  TDateTime v;
  // The date must fill the whole text; ScanDate has already taken trailing spaces and one
  // separator. out is untouched on failure.
  if (!ScanDate(s, i, t, v) || i != s.size()) return false;
  out = v;
  return true;
}
bool TryStrToTime(std::u16string_view s, TDateTime& out) {
  TDateTime v;
  if (!ScanTime(s, 0, Texts(), v)) return false;
  out = v;
  return true;
}
bool TryStrToDateTime(std::u16string_view s, TDateTime& out) {
  TDateTime v;
  if (!ScanDateTime(s, Texts(), v)) return false;
  out = v;
  return true;
}
TDateTime StrToDate(std::u16string_view s) {
  TDateTime v;
  if (!TryStrToDate(s, v)) NotValid(s, "date");
  return v;
}
TDateTime StrToTime(std::u16string_view s) {
  TDateTime v;
  if (!TryStrToTime(s, v)) NotValid(s, "time");
  return v;
}
TDateTime StrToDateTime(std::u16string_view s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v)) NotValid(s, "date and time");
  return v;
}

}  // namespace vesk::QelDateTime

// Time zones -----------------------------------------------------------------------------------------

namespace vesk::QelDateTime {

namespace {

// Seconds east of UTC at that instant by the C library's local zone; 0 when localtime_r fails.
std::int64_t SystemOffset(std::int64_t unixSeconds) {
  const auto t = static_cast<time_t>(unixSeconds);
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

constexpr TQelZone kSystemZone{SystemOffset};
// Swapped by SetZone the same way as gClock.
std::atomic<const TQelZone*> gZone{&kSystemZone};

// Internal millisecond count of 1 January 1970 00:00, to turn ToMSecs values into Unix seconds.
constexpr std::int64_t kUnixEpochMs = (kDateDelta + kUnixDelta) * kDay;

}  // namespace

// Null restores the system zone; returns the previous one.
const TQelZone* SetZone(const TQelZone* zone) { return gZone.exchange(zone ? zone : &kSystemZone); }

TDateTime UTCTimeToDateTime(TDateTime utc) {
  const std::int64_t ms = ToMSecs(utc);
  // The offset is taken at the instant the UTC value names; FloorDiv rounds milliseconds before
  // 1970 down to whole seconds.
  const std::int64_t offset = gZone.load()->OffsetAtUtc(FloorDiv(ms - kUnixEpochMs, 1000));
  return FromMSecs(ms + offset * 1000);
}

// Treats the local value as an instant and looks for the offset that maps back to it; throws
// OutOfRange through ToMSecs.
TDateTime DateTimeToUTCTime(TDateTime local) {
  const TQelZone* zone = gZone.load();
  const std::int64_t ms = ToMSecs(local);
  const std::int64_t wall = FloorDiv(ms - kUnixEpochMs, 1000);
  // Offsets a day either side: a zone changes at most once in between.
  const std::int64_t before = zone->OffsetAtUtc(wall - 86'400), after = zone->OffsetAtUtc(wall + 86'400);
  std::int64_t offset = before;
  // An offset fits when applying it lands on an instant that has that same offset. Example: a zone
  // moving from +3600 to +7200 at 01:00 UTC; 12:00 local that day minus 3600 is 11:00 UTC, whose
  // offset is 7200, so it fails, while minus 7200 gives 10:00 UTC with 7200, so after is used.
  // When both fit, as in a repeated hour, before wins.
  if (zone->OffsetAtUtc(wall - before) != before && zone->OffsetAtUtc(wall - after) == after) offset = after;
  return FromMSecs(ms - offset * 1000);
}

}  // namespace vesk::QelDateTime

// Binding ------------------------------------------------------------------------------------------

namespace vesk::uQelIncDateTime {

namespace {

namespace D = QelDateTime;
using S = std::u16string;
using I = std::int32_t;
using I64 = std::int64_t;
using Word = std::uint16_t;
using Card = std::uint32_t;
using T = double;
template <class X>
using Var = TQelVar<X>;

// Whole days from today's midnight, without the current time.
T Tomorrow() { return D::Today() + 1; }
T Yesterday() { return D::Today() - 1; }
// The year is narrowed to the script's 16-bit word.
Word CurrentYear() { return static_cast<Word>(D::CurrentYear()); }
T EncodeDate(Word y, Word m, Word d) { return D::EncodeDate(y, m, d); }
T EncodeTime(Word h, Word n, Word s, Word z) { return D::EncodeTime(h, n, s, z); }
T EncodeDateTime(Word y, Word m, Word d, Word h, Word n, Word s, Word z) { return D::EncodeDateTime(y, m, d, h, n, s, z); }
T EncodeDateDay(Word y, Word d) { return D::EncodeDateDay(y, d); }
T EncodeDateWeek3(Word y, Word w, Word d) { return D::EncodeDateWeek(y, w, d); }
// The short overload takes Monday (1) as the day of the week.
T EncodeDateWeek2(Word y, Word w) { return D::EncodeDateWeek(y, w, 1); }
T EncodeDateMonthWeek4(Word y, Word m, Word w, Word d) { return D::EncodeDateMonthWeek(y, m, w, d); }
T EncodeDateMonthWeek3(Word y, Word m, Word w) { return D::EncodeDateMonthWeek(y, m, w, 1); }
T EncodeDayOfWeekInMonth(Word y, Word m, Word n, Word d) { return D::EncodeDayOfWeekInMonth(y, m, n, d); }

// The script variable is written only on success and otherwise keeps its old value.
bool Out(bool ok, T value, Var<T> out) {
  if (ok) out.Set(value);
  return ok;
}
bool TryEncodeDate(Word y, Word m, Word d, Var<T> out) {
  T v = 0;
  return Out(D::TryEncodeDate(y, m, d, v), v, out);
}
bool TryEncodeTime(Word h, Word n, Word s, Word z, Var<T> out) {
  T v = 0;
  return Out(D::TryEncodeTime(h, n, s, z, v), v, out);
}
bool TryEncodeDateTime(Word y, Word m, Word d, Word h, Word n, Word s, Word z, Var<T> out) {
  T v = 0;
  return Out(D::TryEncodeDateTime(y, m, d, h, n, s, z, v), v, out);
}
bool TryEncodeDateDay(Word y, Word d, Var<T> out) {
  T v = 0;
  return Out(D::TryEncodeDateDay(y, d, v), v, out);
}
bool TryEncodeDateWeek3(Word y, Word w, Var<T> out, Word d) {
  T v = 0;
  return Out(D::TryEncodeDateWeek(y, w, v, d), v, out);
}
bool TryEncodeDateWeek2(Word y, Word w, Var<T> out) { return TryEncodeDateWeek3(y, w, out, 1); }
bool TryEncodeDateMonthWeek(Word y, Word m, Word w, Word d, Var<T> out) {
  T v = 0;
  return Out(D::TryEncodeDateMonthWeek(y, m, w, d, v), v, out);
}
bool TryEncodeDayOfWeekInMonth(Word y, Word m, Word n, Word d, Var<T> out) {
  T v = 0;
  return Out(D::TryEncodeDayOfWeekInMonth(y, m, n, d, v), v, out);
}
bool TryRecodeDateTime(T value, Word y, Word m, Word d, Word h, Word n, Word s, Word z, Var<T> out) {
  T v = 0;
  return Out(D::TryRecodeDateTime(value, y, m, d, h, n, s, z, v), v, out);
}

// Narrows to the script's 16-bit word.
void Set(Var<Word> out, int v) { out.Set(static_cast<Word>(v)); }
void DecodeDate(T v, Var<Word> y, Var<Word> m, Var<Word> d) {
  const D::TFields f = D::Decode(v);
  Set(y, f.Year), Set(m, f.Month), Set(d, f.Day);
}
void DecodeTime(T v, Var<Word> h, Var<Word> n, Var<Word> s, Var<Word> z) {
  const D::TFields f = D::Decode(v);
  Set(h, f.Hour), Set(n, f.Minute), Set(s, f.Second), Set(z, f.MSec);
}
void DecodeDateTime(T v, Var<Word> y, Var<Word> m, Var<Word> d, Var<Word> h, Var<Word> n, Var<Word> s,
                    Var<Word> z) {
  // Decodes v twice, once for each half.
  DecodeDate(v, y, m, d);
  DecodeTime(v, h, n, s, z);
}
bool DecodeDateFully(T v, Var<Word> y, Var<Word> m, Var<Word> d, Var<Word> dow) {
  int a, b, c, e;
  const bool leap = D::DecodeDateFully(v, a, b, c, e);
  Set(y, a), Set(m, b), Set(d, c), Set(dow, e);
  return leap;
}
void DecodeDateDay(T v, Var<Word> y, Var<Word> d) {
  int a, b;
  D::DecodeDateDay(v, a, b);
  Set(y, a), Set(d, b);
}
void DecodeDateWeek(T v, Var<Word> y, Var<Word> w, Var<Word> d) {
  int a, b, c;
  D::DecodeDateWeek(v, a, b, c);
  Set(y, a), Set(w, b), Set(d, c);
}
void DecodeDateMonthWeek(T v, Var<Word> y, Var<Word> m, Var<Word> w, Var<Word> d) {
  int a, b, c, e;
  D::DecodeDateMonthWeek(v, a, b, c, e);
  Set(y, a), Set(m, b), Set(w, c), Set(d, e);
}
void DecodeDayOfWeekInMonth(T v, Var<Word> y, Var<Word> m, Var<Word> n, Var<Word> d) {
  int a, b, c, e;
  D::DecodeDayOfWeekInMonth(v, a, b, c, e);
  Set(y, a), Set(m, b), Set(n, c), Set(d, e);
}

// One template per TFields member, selected by member pointer, so each XOf row reads a single
// decoded field.
template <int D::TFields::*F>
Word Field(T v) {
  return static_cast<Word>(D::Decode(v).*F);
}
// The ISO week number without its ISO year, which may differ from the calendar year.
Word WeekOf(T v) {
  int y;
  return static_cast<Word>(D::WeekOfTheYear(v, y));
}
Word WeekOfTheYearY(T v, Var<Word> year) {
  int y;
  const int w = D::WeekOfTheYear(v, y);
  Set(year, y);
  return static_cast<Word>(w);
}
Word WeekOfTheMonth(T v) {
  int y, m;
  return static_cast<Word>(D::WeekOfTheMonth(v, y, m));
}
Word WeekOfTheMonthYM(T v, Var<Word> year, Var<Word> month) {
  int y, m;
  const int w = D::WeekOfTheMonth(v, y, m);
  Set(year, y), Set(month, m);
  return static_cast<Word>(w);
}
Word DayOfTheYear(T v) { return static_cast<Word>(D::DayOfTheYear(v)); }
Word DayOfTheWeek(T v) { return static_cast<Word>(D::DayOfTheWeek(v)); }
Word DayOfWeek(T v) { return static_cast<Word>(D::DayOfWeek(v)); }
// Milliseconds since the period's start divided by Unit; R is wide enough for the period's
// maximum, e.g. 8784 hours fit in Word.
template <class R, D::TPeriod P, std::int64_t Unit>
R OfThe(T v) {
  return static_cast<R>(D::MilliSecondsOfThe(P, v) / Unit);
}
template <D::TPeriod P>
T StartOfThe(T v) {
  return D::StartOfThe(P, v);
}
template <D::TPeriod P>
T EndOfThe(T v) {
  return D::EndOfThe(P, v);
}
T StartOfAYear(Word y) { return D::EncodeDate(y, 1, 1); }
// 31 December at 23:59:59.999; EncodeDate throws for years outside 1..9999.
T EndOfAYear(Word y) { return D::EndOfThe(D::TPeriod::Day, D::EncodeDate(y, 12, 31)); }
T StartOfAMonth(Word y, Word m) { return D::EncodeDate(y, m, 1); }
// The last day of the month at 23:59:59.999.
T EndOfAMonth(Word y, Word m) { return D::EndOfThe(D::TPeriod::Month, D::EncodeDate(y, m, 1)); }
T StartOfAWeek3(Word y, Word w, Word d) { return D::EncodeDateWeek(y, w, d); }
T StartOfAWeek2(Word y, Word w) { return D::EncodeDateWeek(y, w, 1); }
T EndOfAWeek3(Word y, Word w, Word d) { return D::EndOfThe(D::TPeriod::Day, D::EncodeDateWeek(y, w, d)); }
// Day 7 of the ISO week, Sunday, at 23:59:59.999.
T EndOfAWeek2(Word y, Word w) { return EndOfAWeek3(y, w, 7); }
T StartOfADay2(Word y, Word d) { return D::EncodeDateDay(y, d); }
T StartOfADay3(Word y, Word m, Word d) { return D::EncodeDate(y, m, d); }
T EndOfADay2(Word y, Word d) { return D::EndOfThe(D::TPeriod::Day, D::EncodeDateDay(y, d)); }
T EndOfADay3(Word y, Word m, Word d) { return D::EndOfThe(D::TPeriod::Day, D::EncodeDate(y, m, d)); }

Word DaysInAYear(Word y) { return static_cast<Word>(D::DaysInAYear(y)); }
Word DaysInYear(T v) { return DaysInAYear(static_cast<Word>(D::Decode(v).Year)); }
Word DaysInAMonth(Word y, Word m) { return static_cast<Word>(D::DaysInAMonth(y, m)); }
Word DaysInMonth(T v) {
  const D::TFields f = D::Decode(v);
  return static_cast<Word>(D::DaysInAMonth(f.Year, f.Month));
}
Word WeeksInAYear(Word y) { return static_cast<Word>(D::WeeksInAYear(y)); }
Word WeeksInYear(T v) { return WeeksInAYear(static_cast<Word>(D::Decode(v).Year)); }
bool IsLeapYear(Word y) { return D::IsLeapYear(y); }
bool IsInLeapYear(T v) { return D::IsLeapYear(D::Decode(v).Year); }
bool IsValidDate(Word y, Word m, Word d) { return D::IsValidDate(y, m, d); }
bool IsValidTime(Word h, Word n, Word s, Word z) { return D::IsValidTime(h, n, s, z); }
bool IsValidDateTime(Word y, Word m, Word d, Word h, Word n, Word s, Word z) {
  return D::IsValidDateTime(y, m, d, h, n, s, z);
}
bool IsValidDateDay(Word y, Word d) { return D::IsValidDateDay(y, d); }
bool IsValidDateWeek(Word y, Word w, Word d) { return D::IsValidDateWeek(y, w, d); }
bool IsValidDateMonthWeek(Word y, Word m, Word w, Word d) { return D::IsValidDateMonthWeek(y, m, w, d); }

I CompareDate(T a, T b) { return D::CompareDate(a, b); }
I CompareTime(T a, T b) { return D::CompareTime(a, b); }
I CompareDateTime(T a, T b) { return D::CompareDateTime(a, b); }
bool SameDate(T a, T b) { return D::SameDate(a, b); }
bool SameTime(T a, T b) { return D::SameTime(a, b); }
bool SameDateTime(T a, T b) { return D::SameDateTime(a, b); }
bool IsSameDay(T v, T basis) { return D::IsSameDay(v, basis); }
// Compares against midnight of the installed clock's today.
bool IsToday(T v) { return D::IsSameDay(v, D::Today()); }
bool IsPM(T v) { return D::Decode(v).Hour >= 12; }

template <class R, D::TUnit U>
R Between(T now, T then) {
  return static_cast<R>(D::UnitsBetween(U, now, then));
}
template <D::TUnit U>
double Span(T now, T then) {
  return D::UnitSpan(U, now, then);
}
template <class R, D::TUnit U>
bool WithinPast(T now, T then, R count) {
  // True when the whole units between the two values do not exceed count.
  return D::UnitsBetween(U, now, then) <= static_cast<std::int64_t>(count);
}
template <class R, D::TUnit U>
T IncBy(T v, R count) {
  return D::Inc(U, v, count);
}
template <D::TUnit U>
T IncOne(T v) {
  return D::Inc(U, v, 1);
}
// Works on the script's variables in place; D::IncAMonth checks no range, and the results are
// narrowed to Word.
void IncAMonthBy(Var<Word> year, Var<Word> month, Var<Word> day, I months) {
  int y = year.Get(), m = month.Get(), d = day.Get();
  D::IncAMonth(y, m, d, months);
  Set(year, y), Set(month, m), Set(day, d);
}
void IncAMonthOne(Var<Word> year, Var<Word> month, Var<Word> day) { IncAMonthBy(year, month, day, 1); }

template <int Field>
T RecodeOne(T v, Word value) {
  // Positions follow the RecodeDateTime arguments: 0 year .. 6 millisecond; every other field
  // stays kLeaveAsIs and keeps v's value.
  int f[7] = {D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs};
  f[Field] = value;
  return D::RecodeDateTime(v, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}
T RecodeDate(T v, Word y, Word m, Word d) {
  return D::RecodeDateTime(v, y, m, d, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs);
}
T RecodeTime(T v, Word h, Word n, Word s, Word z) {
  return D::RecodeDateTime(v, D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs, h, n, s, z);
}
T RecodeDateTime(T v, Word y, Word m, Word d, Word h, Word n, Word s, Word z) {
  return D::RecodeDateTime(v, y, m, d, h, n, s, z);
}
// Reads the script variable, replaces its date and writes it back, keeping its time of day.
void ReplaceDate(Var<T> v, T newDate) {
  T x = v.Get();
  D::ReplaceDate(x, newDate);
  v.Set(x);
}
void ReplaceTime(Var<T> v, T newTime) {
  T x = v.Get();
  D::ReplaceTime(x, newTime);
  v.Set(x);
}

S DateToStr(T v) { return D::DateToStr(v); }
S TimeToStr(T v) { return D::TimeToStr(v); }
S DateTimeToStr(T v) { return D::DateTimeToStr(v); }
S FormatDateTime(S format, T v) { return D::FormatDateTime(format, v); }
template <T (*F)(std::u16string_view)>
T StrTo(S text) {
  return F(text);
}
template <bool (*F)(std::u16string_view, T&)>
T StrToDef(S text, T fallback) {
  T v = fallback;
  return F(text, v) ? v : fallback;
}
template <bool (*F)(std::u16string_view, T&)>
bool TryStrTo(S text, Var<T> out) {
  T v = 0;
  return Out(F(text, v), v, out);
}
// Date and time joined by a space; both false gives an empty text.
S ConvertToString(T v, bool includeDate, bool includeTime) {
  if (includeDate && includeTime) return D::DateToStr(v) + u' ' + D::TimeToStr(v);
  if (includeDate) return D::DateToStr(v);
  if (includeTime) return D::TimeToStr(v);
  return {};
}

// Binds native functions to script names. Rows sharing a name with different bracket numbers bind
// separate overloads, e.g. EncodeDateWeek[0] with three arguments and [1] with two. Several names
// share one function, such as Date and Today.
constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&D::Now>(u"DateTime.Now[0]"),
    QelClassLevel<&D::UtcNow>(u"DateTime.UtcNow[0]"),
    QelClassLevel<&D::Today>(u"DateTime.Date[0]"),
    QelClassLevel<&D::Time>(u"DateTime.Time[0]"),
    QelClassLevel<&D::Today>(u"DateTime.Today[0]"),
    QelClassLevel<&Tomorrow>(u"DateTime.Tomorrow[0]"),
    QelClassLevel<&Yesterday>(u"DateTime.Yesterday[0]"),
    QelClassLevel<&CurrentYear>(u"DateTime.CurrentYear[0]"),
    QelClassLevel<&EncodeDate>(u"DateTime.EncodeDate[0]"),
    QelClassLevel<&EncodeTime>(u"DateTime.EncodeTime[0]"),
    QelClassLevel<&EncodeDateTime>(u"DateTime.EncodeDateTime[0]"),
    QelClassLevel<&EncodeDateDay>(u"DateTime.EncodeDateDay[0]"),
    QelClassLevel<&EncodeDateWeek3>(u"DateTime.EncodeDateWeek[0]"),
    QelClassLevel<&EncodeDateWeek2>(u"DateTime.EncodeDateWeek[1]"),
    QelClassLevel<&EncodeDateMonthWeek4>(u"DateTime.EncodeDateMonthWeek[0]"),
    QelClassLevel<&EncodeDateMonthWeek3>(u"DateTime.EncodeDateMonthWeek[1]"),
    QelClassLevel<&EncodeDayOfWeekInMonth>(u"DateTime.EncodeDayOfWeekInMonth[0]"),
    QelClassLevel<&TryEncodeDate>(u"DateTime.TryEncodeDate[0]"),
    QelClassLevel<&TryEncodeTime>(u"DateTime.TryEncodeTime[0]"),
    QelClassLevel<&TryEncodeDateTime>(u"DateTime.TryEncodeDateTime[0]"),
    QelClassLevel<&TryEncodeDateDay>(u"DateTime.TryEncodeDateDay[0]"),
    QelClassLevel<&TryEncodeDateWeek3>(u"DateTime.TryEncodeDateWeek[0]"),
    QelClassLevel<&TryEncodeDateWeek2>(u"DateTime.TryEncodeDateWeek[1]"),
    QelClassLevel<&TryEncodeDateMonthWeek>(u"DateTime.TryEncodeDateMonthWeek[0]"),
    QelClassLevel<&TryEncodeDayOfWeekInMonth>(u"DateTime.TryEncodeDayOfWeekInMonth[0]"),
    QelClassLevel<&TryRecodeDateTime>(u"DateTime.TryRecodeDateTime[0]"),
    QelClassLevel<&DecodeDate>(u"DateTime.DecodeDate[0]"),
    QelClassLevel<&DecodeTime>(u"DateTime.DecodeTime[0]"),
    QelClassLevel<&DecodeDateTime>(u"DateTime.DecodeDateTime[0]"),
    QelClassLevel<&DecodeDateFully>(u"DateTime.DecodeDateFully[0]"),
    QelClassLevel<&DecodeDateDay>(u"DateTime.DecodeDateDay[0]"),
    QelClassLevel<&DecodeDateWeek>(u"DateTime.DecodeDateWeek[0]"),
    QelClassLevel<&DecodeDateMonthWeek>(u"DateTime.DecodeDateMonthWeek[0]"),
    QelClassLevel<&DecodeDayOfWeekInMonth>(u"DateTime.DecodeDayOfWeekInMonth[0]"),
    QelClassLevel<&Field<&D::TFields::Year>>(u"DateTime.YearOf[0]"),
    QelClassLevel<&Field<&D::TFields::Month>>(u"DateTime.MonthOf[0]"),
    QelClassLevel<&WeekOf>(u"DateTime.WeekOf[0]"),
    QelClassLevel<&Field<&D::TFields::Day>>(u"DateTime.DayOf[0]"),
    QelClassLevel<&Field<&D::TFields::Hour>>(u"DateTime.HourOf[0]"),
    QelClassLevel<&Field<&D::TFields::Minute>>(u"DateTime.MinuteOf[0]"),
    QelClassLevel<&Field<&D::TFields::Second>>(u"DateTime.SecondOf[0]"),
    QelClassLevel<&Field<&D::TFields::MSec>>(u"DateTime.MilliSecondOf[0]"),
    QelClassLevel<&Field<&D::TFields::Month>>(u"DateTime.MonthOfTheYear[0]"),
    QelClassLevel<&WeekOf>(u"DateTime.WeekOfTheYear[0]"),
    QelClassLevel<&WeekOfTheYearY>(u"DateTime.WeekOfTheYear[1]"),
    QelClassLevel<&WeekOfTheMonth>(u"DateTime.WeekOfTheMonth[0]"),
    QelClassLevel<&WeekOfTheMonthYM>(u"DateTime.WeekOfTheMonth[1]"),
    QelClassLevel<&DayOfTheYear>(u"DateTime.DayOfTheYear[0]"),
    QelClassLevel<&Field<&D::TFields::Day>>(u"DateTime.DayOfTheMonth[0]"),
    QelClassLevel<&DayOfTheWeek>(u"DateTime.DayOfTheWeek[0]"),
    QelClassLevel<&DayOfWeek>(u"DateTime.DayOfWeek[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Year, 3'600'000>>(u"DateTime.HourOfTheYear[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Month, 3'600'000>>(u"DateTime.HourOfTheMonth[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Week, 3'600'000>>(u"DateTime.HourOfTheWeek[0]"),
    QelClassLevel<&Field<&D::TFields::Hour>>(u"DateTime.HourOfTheDay[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Year, 60'000>>(u"DateTime.MinuteOfTheYear[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Month, 60'000>>(u"DateTime.MinuteOfTheMonth[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Week, 60'000>>(u"DateTime.MinuteOfTheWeek[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Hour, 60'000>>(u"DateTime.MinuteOfTheHour[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Year, 1'000>>(u"DateTime.SecondOfTheYear[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Month, 1'000>>(u"DateTime.SecondOfTheMonth[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Week, 1'000>>(u"DateTime.SecondOfTheWeek[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Day, 1'000>>(u"DateTime.SecondOfTheDay[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Hour, 1'000>>(u"DateTime.SecondOfTheHour[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Minute, 1'000>>(u"DateTime.SecondOfTheMinute[0]"),
    QelClassLevel<&OfThe<I64, D::TPeriod::Year, 1>>(u"DateTime.MilliSecondOfTheYear[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Month, 1>>(u"DateTime.MilliSecondOfTheMonth[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Week, 1>>(u"DateTime.MilliSecondOfTheWeek[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Day, 1>>(u"DateTime.MilliSecondOfTheDay[0]"),
    QelClassLevel<&OfThe<Card, D::TPeriod::Hour, 1>>(u"DateTime.MilliSecondOfTheHour[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Minute, 1>>(u"DateTime.MilliSecondOfTheMinute[0]"),
    QelClassLevel<&OfThe<Word, D::TPeriod::Second, 1>>(u"DateTime.MilliSecondOfTheSecond[0]"),
    QelClassLevel<&StartOfThe<D::TPeriod::Year>>(u"DateTime.StartOfTheYear[0]"),
    QelClassLevel<&EndOfThe<D::TPeriod::Year>>(u"DateTime.EndOfTheYear[0]"),
    QelClassLevel<&StartOfThe<D::TPeriod::Month>>(u"DateTime.StartOfTheMonth[0]"),
    QelClassLevel<&EndOfThe<D::TPeriod::Month>>(u"DateTime.EndOfTheMonth[0]"),
    QelClassLevel<&StartOfThe<D::TPeriod::Week>>(u"DateTime.StartOfTheWeek[0]"),
    QelClassLevel<&EndOfThe<D::TPeriod::Week>>(u"DateTime.EndOfTheWeek[0]"),
    QelClassLevel<&StartOfThe<D::TPeriod::Day>>(u"DateTime.StartOfTheDay[0]"),
    QelClassLevel<&EndOfThe<D::TPeriod::Day>>(u"DateTime.EndOfTheDay[0]"),
    QelClassLevel<&StartOfAYear>(u"DateTime.StartOfAYear[0]"),
    QelClassLevel<&EndOfAYear>(u"DateTime.EndOfAYear[0]"),
    QelClassLevel<&StartOfAMonth>(u"DateTime.StartOfAMonth[0]"),
    QelClassLevel<&EndOfAMonth>(u"DateTime.EndOfAMonth[0]"),
    QelClassLevel<&StartOfAWeek3>(u"DateTime.StartOfAWeek[0]"),
    QelClassLevel<&StartOfAWeek2>(u"DateTime.StartOfAWeek[1]"),
    QelClassLevel<&EndOfAWeek3>(u"DateTime.EndOfAWeek[0]"),
    QelClassLevel<&EndOfAWeek2>(u"DateTime.EndOfAWeek[1]"),
    QelClassLevel<&StartOfADay2>(u"DateTime.StartOfADay[0]"),
    QelClassLevel<&StartOfADay3>(u"DateTime.StartOfADay[1]"),
    QelClassLevel<&EndOfADay2>(u"DateTime.EndOfADay[0]"),
    QelClassLevel<&EndOfADay3>(u"DateTime.EndOfADay[1]"),
    QelClassLevel<&DaysInAYear>(u"DateTime.DaysInAYear[0]"),
    QelClassLevel<&DaysInYear>(u"DateTime.DaysInYear[0]"),
    QelClassLevel<&DaysInAMonth>(u"DateTime.DaysInAMonth[0]"),
    QelClassLevel<&DaysInMonth>(u"DateTime.DaysInMonth[0]"),
    QelClassLevel<&WeeksInAYear>(u"DateTime.WeeksInAYear[0]"),
    QelClassLevel<&WeeksInYear>(u"DateTime.WeeksInYear[0]"),
    QelClassLevel<&IsLeapYear>(u"DateTime.IsLeapYear[0]"),
    QelClassLevel<&IsInLeapYear>(u"DateTime.IsInLeapYear[0]"),
    QelClassLevel<&IsValidDate>(u"DateTime.IsValidDate[0]"),
    QelClassLevel<&IsValidTime>(u"DateTime.IsValidTime[0]"),
    QelClassLevel<&IsValidDateTime>(u"DateTime.IsValidDateTime[0]"),
    QelClassLevel<&IsValidDateDay>(u"DateTime.IsValidDateDay[0]"),
    QelClassLevel<&IsValidDateWeek>(u"DateTime.IsValidDateWeek[0]"),
    QelClassLevel<&IsValidDateMonthWeek>(u"DateTime.IsValidDateMonthWeek[0]"),
    QelClassLevel<&CompareDate>(u"DateTime.CompareDate[0]"),
    QelClassLevel<&CompareTime>(u"DateTime.CompareTime[0]"),
    QelClassLevel<&CompareDateTime>(u"DateTime.CompareDateTime[0]"),
    QelClassLevel<&SameDate>(u"DateTime.SameDate[0]"),
    QelClassLevel<&SameTime>(u"DateTime.SameTime[0]"),
    QelClassLevel<&SameDateTime>(u"DateTime.SameDateTime[0]"),
    QelClassLevel<&IsSameDay>(u"DateTime.IsSameDay[0]"),
    QelClassLevel<&IsToday>(u"DateTime.IsToday[0]"),
    QelClassLevel<&IsPM>(u"DateTime.IsPM[0]"),
    QelClassLevel<&Between<I, D::TUnit::Year>>(u"DateTime.YearsBetween[0]"),
    QelClassLevel<&Between<I, D::TUnit::Month>>(u"DateTime.MonthsBetween[0]"),
    QelClassLevel<&Between<I, D::TUnit::Week>>(u"DateTime.WeeksBetween[0]"),
    QelClassLevel<&Between<I, D::TUnit::Day>>(u"DateTime.DaysBetween[0]"),
    QelClassLevel<&Between<I64, D::TUnit::Hour>>(u"DateTime.HoursBetween[0]"),
    QelClassLevel<&Between<I64, D::TUnit::Minute>>(u"DateTime.MinutesBetween[0]"),
    QelClassLevel<&Between<I64, D::TUnit::Second>>(u"DateTime.SecondsBetween[0]"),
    QelClassLevel<&Between<I64, D::TUnit::MilliSecond>>(u"DateTime.MilliSecondsBetween[0]"),
    QelClassLevel<&Span<D::TUnit::Year>>(u"DateTime.YearSpan[0]"),
    QelClassLevel<&Span<D::TUnit::Month>>(u"DateTime.MonthSpan[0]"),
    QelClassLevel<&Span<D::TUnit::Week>>(u"DateTime.WeekSpan[0]"),
    QelClassLevel<&Span<D::TUnit::Day>>(u"DateTime.DaySpan[0]"),
    QelClassLevel<&Span<D::TUnit::Hour>>(u"DateTime.HourSpan[0]"),
    QelClassLevel<&Span<D::TUnit::Minute>>(u"DateTime.MinuteSpan[0]"),
    QelClassLevel<&Span<D::TUnit::Second>>(u"DateTime.SecondSpan[0]"),
    QelClassLevel<&Span<D::TUnit::MilliSecond>>(u"DateTime.MilliSecondSpan[0]"),
    QelClassLevel<&WithinPast<I, D::TUnit::Year>>(u"DateTime.WithinPastYears[0]"),
    QelClassLevel<&WithinPast<I, D::TUnit::Month>>(u"DateTime.WithinPastMonths[0]"),
    QelClassLevel<&WithinPast<I, D::TUnit::Week>>(u"DateTime.WithinPastWeeks[0]"),
    QelClassLevel<&WithinPast<I, D::TUnit::Day>>(u"DateTime.WithinPastDays[0]"),
    QelClassLevel<&WithinPast<I64, D::TUnit::Hour>>(u"DateTime.WithinPastHours[0]"),
    QelClassLevel<&WithinPast<I64, D::TUnit::Minute>>(u"DateTime.WithinPastMinutes[0]"),
    QelClassLevel<&WithinPast<I64, D::TUnit::Second>>(u"DateTime.WithinPastSeconds[0]"),
    QelClassLevel<&WithinPast<I64, D::TUnit::MilliSecond>>(u"DateTime.WithinPastMilliSeconds[0]"),
    QelClassLevel<&IncBy<I, D::TUnit::Year>>(u"DateTime.IncYear[0]"),
    QelClassLevel<&IncOne<D::TUnit::Year>>(u"DateTime.IncYear[1]"),
    QelClassLevel<&IncBy<I, D::TUnit::Month>>(u"DateTime.IncMonth[0]"),
    QelClassLevel<&IncOne<D::TUnit::Month>>(u"DateTime.IncMonth[1]"),
    QelClassLevel<&IncBy<I, D::TUnit::Week>>(u"DateTime.IncWeek[0]"),
    QelClassLevel<&IncOne<D::TUnit::Week>>(u"DateTime.IncWeek[1]"),
    QelClassLevel<&IncBy<I, D::TUnit::Day>>(u"DateTime.IncDay[0]"),
    QelClassLevel<&IncOne<D::TUnit::Day>>(u"DateTime.IncDay[1]"),
    QelClassLevel<&IncBy<I64, D::TUnit::Hour>>(u"DateTime.IncHour[0]"),
    QelClassLevel<&IncOne<D::TUnit::Hour>>(u"DateTime.IncHour[1]"),
    QelClassLevel<&IncBy<I64, D::TUnit::Minute>>(u"DateTime.IncMinute[0]"),
    QelClassLevel<&IncOne<D::TUnit::Minute>>(u"DateTime.IncMinute[1]"),
    QelClassLevel<&IncBy<I64, D::TUnit::Second>>(u"DateTime.IncSecond[0]"),
    QelClassLevel<&IncOne<D::TUnit::Second>>(u"DateTime.IncSecond[1]"),
    QelClassLevel<&IncBy<I64, D::TUnit::MilliSecond>>(u"DateTime.IncMilliSecond[0]"),
    QelClassLevel<&IncOne<D::TUnit::MilliSecond>>(u"DateTime.IncMilliSecond[1]"),
    QelClassLevel<&IncAMonthBy>(u"DateTime.IncAMonth[0]"),
    QelClassLevel<&IncAMonthOne>(u"DateTime.IncAMonth[1]"),
    QelClassLevel<&RecodeOne<0>>(u"DateTime.RecodeYear[0]"),
    QelClassLevel<&RecodeOne<1>>(u"DateTime.RecodeMonth[0]"),
    QelClassLevel<&RecodeOne<2>>(u"DateTime.RecodeDay[0]"),
    QelClassLevel<&RecodeOne<3>>(u"DateTime.RecodeHour[0]"),
    QelClassLevel<&RecodeOne<4>>(u"DateTime.RecodeMinute[0]"),
    QelClassLevel<&RecodeOne<5>>(u"DateTime.RecodeSecond[0]"),
    QelClassLevel<&RecodeOne<6>>(u"DateTime.RecodeMilliSecond[0]"),
    QelClassLevel<&RecodeDate>(u"DateTime.RecodeDate[0]"),
    QelClassLevel<&RecodeTime>(u"DateTime.RecodeTime[0]"),
    QelClassLevel<&RecodeDateTime>(u"DateTime.RecodeDateTime[0]"),
    QelClassLevel<&ReplaceDate>(u"DateTime.ReplaceDate[0]"),
    QelClassLevel<&ReplaceTime>(u"DateTime.ReplaceTime[0]"),
    QelClassLevel<&D::DateOf>(u"DateTime.DateOf[0]"),
    QelClassLevel<&D::TimeOf>(u"DateTime.TimeOf[0]"),
    QelClassLevel<&DateToStr>(u"DateTime.DateToStr[0]"),
    QelClassLevel<&TimeToStr>(u"DateTime.TimeToStr[0]"),
    QelClassLevel<&DateTimeToStr>(u"DateTime.DateTimeToStr[0]"),
    QelClassLevel<&FormatDateTime>(u"DateTime.FormatDateTime[0]"),
    QelClassLevel<&StrTo<&D::StrToDate>>(u"DateTime.StrToDate[0]"),
    QelClassLevel<&StrTo<&D::StrToTime>>(u"DateTime.StrToTime[0]"),
    QelClassLevel<&StrTo<&D::StrToDateTime>>(u"DateTime.StrToDateTime[0]"),
    QelClassLevel<&StrToDef<&D::TryStrToDate>>(u"DateTime.StrToDateDef[0]"),
    QelClassLevel<&StrToDef<&D::TryStrToTime>>(u"DateTime.StrToTimeDef[0]"),
    QelClassLevel<&StrToDef<&D::TryStrToDateTime>>(u"DateTime.StrToDateTimeDef[0]"),
    QelClassLevel<&TryStrTo<&D::TryStrToDate>>(u"DateTime.TryStrToDate[0]"),
    QelClassLevel<&TryStrTo<&D::TryStrToTime>>(u"DateTime.TryStrToTime[0]"),
    QelClassLevel<&TryStrTo<&D::TryStrToDateTime>>(u"DateTime.TryStrToDateTime[0]"),
    QelClassLevel<&D::DateTimeToUTCTime>(u"DateTime.DateTimeToUTCTime[0]"),
    QelClassLevel<&D::UTCTimeToDateTime>(u"DateTime.UTCTimeToDateTime[0]"),
    QelClassLevel<&DateTimeToStr>(u"Convert.ToString[35]"),
    QelClassLevel<&ConvertToString>(u"Convert.ToString[36]"),
    QelClassLevel<&StrTo<&D::StrToDate>>(u"Convert.ToDate[0]"),
    QelClassLevel<&StrToDef<&D::TryStrToDate>>(u"Convert.ToDate[1]"),
    QelClassLevel<&StrTo<&D::StrToTime>>(u"Convert.ToTime[0]"),
    QelClassLevel<&StrToDef<&D::TryStrToTime>>(u"Convert.ToTime[1]"),
    QelClassLevel<&StrTo<&D::StrToDateTime>>(u"Convert.ToDateTime[0]"),
    QelClassLevel<&StrToDef<&D::TryStrToDateTime>>(u"Convert.ToDateTime[1]"),
    QelClassLevel<&TryStrTo<&D::TryStrToDate>>(u"Convert.TryToDate[0]"),
    QelClassLevel<&TryStrTo<&D::TryStrToTime>>(u"Convert.TryToTime[0]"),
    QelClassLevel<&TryStrTo<&D::TryStrToDateTime>>(u"Convert.TryToDateTime[0]"),
};

}  // namespace

// The module table under "System" with this file's method rows.
const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelDateTimeSources::DateTime; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
// Registers the unit with its script text and BindMethods, which binds Table's rows.
void RegisterScriptUnit() { QelRegisterUnit({u"System", 12, GetScriptSource(), BindMethods, nullptr, nullptr}); }

}  // namespace vesk::uQelIncDateTime
