#pragma once
// Script date and time (uQelIncDateTime): the calendar rules behind the
// class DateTime. A TDateTime is a double, days since 30 December 1899 with
// the time of day as the fraction's absolute value (-1.25 is 29 December
// 1899 06:00); the calendar is the proleptic Gregorian one. Exact arithmetic
// goes through whole milliseconds (time stamps), so increments and
// comparisons are exact to the millisecond. Failures are EConvertError.
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::QelDateTime {

using TDateTime = double;

// Milliseconds: (days since 1 January of year 1, that day being 1) x
// 86,400,000 + milliseconds since midnight, the time rounded to the nearest
// millisecond. A value outside +-10^11 days (or NaN) raises EConvertError.
std::int64_t ToMSecs(TDateTime v);
TDateTime FromMSecs(std::int64_t ms);

// Keeps a field as it is in the Recode members.
inline constexpr std::uint16_t kLeaveAsIs = 65535;

bool IsLeapYear(int year);
int DaysInAYear(int year);
int DaysInAMonth(int year, int month);  // 0 for a month outside 1..12
int WeeksInAYear(int year);

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);
bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool IsValidDateDay(int year, int dayOfYear);
bool IsValidDateWeek(int year, int week, int dayOfWeek);
bool IsValidDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek);
bool IsValidDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek);

// The Try forms leave `out` alone on failure; the others raise.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& out);
bool TryEncodeDateDay(int year, int dayOfYear, TDateTime& out);
bool TryEncodeDateWeek(int year, int week, TDateTime& out, int dayOfWeek = 1);
bool TryEncodeDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek, TDateTime& out);
bool TryEncodeDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
TDateTime EncodeDateDay(int year, int dayOfYear);
TDateTime EncodeDateWeek(int year, int week, int dayOfWeek = 1);
TDateTime EncodeDateMonthWeek(int year, int month, int weekOfMonth, int dayOfWeek = 1);
TDateTime EncodeDayOfWeekInMonth(int year, int month, int nth, int dayOfWeek);

struct TFields {
  int Year, Month, Day, Hour, Minute, Second, MSec;
};
TFields Decode(TDateTime v);
// True in a leap year; dow Sunday = 1.
bool DecodeDateFully(TDateTime v, int& year, int& month, int& day, int& dow);
void DecodeDateDay(TDateTime v, int& year, int& dayOfYear);
// The ISO year, week and day (Monday = 1).
void DecodeDateWeek(TDateTime v, int& year, int& week, int& dayOfWeek);
// The month holding the week's Thursday.
void DecodeDateMonthWeek(TDateTime v, int& year, int& month, int& weekOfMonth, int& dayOfWeek);
void DecodeDayOfWeekInMonth(TDateTime v, int& year, int& month, int& nth, int& dayOfWeek);

// Monday = 1 .. Sunday = 7, and Sunday = 1 .. Saturday = 7.
int DayOfTheWeek(TDateTime v);
int DayOfWeek(TDateTime v);
int DayOfTheYear(TDateTime v);
int WeekOfTheYear(TDateTime v, int& isoYear);
int WeekOfTheMonth(TDateTime v, int& year, int& month);

enum class TPeriod { Year, Month, Week, Day, Hour, Minute, Second };
// 0-based hours, minutes, seconds and milliseconds within the period.
std::int64_t HoursOfThe(TPeriod p, TDateTime v);
std::int64_t MinutesOfThe(TPeriod p, TDateTime v);
std::int64_t SecondsOfThe(TPeriod p, TDateTime v);
std::int64_t MilliSecondsOfThe(TPeriod p, TDateTime v);

// First and last millisecond of the value's year, month, week (Monday to
// Sunday) or day.
TDateTime StartOfThe(TPeriod p, TDateTime v);
TDateTime EndOfThe(TPeriod p, TDateTime v);

enum class TUnit { Year, Month, Week, Day, Hour, Minute, Second, MilliSecond };
// Whole units between the two moments (365.25-day years, 30.4375-day months).
std::int64_t UnitsBetween(TUnit u, TDateTime now, TDateTime then);
// Fractional units between the two moments.
double UnitSpan(TUnit u, TDateTime now, TDateTime then);
TDateTime Inc(TUnit u, TDateTime v, std::int64_t count);
void IncAMonth(int& year, int& month, int& day, int months);

// Raise "'y/m/d h:n:s.z' is not a valid date and time" on an invalid result.
TDateTime RecodeDateTime(TDateTime v, int year, int month, int day, int hour, int minute, int second, int msec);
bool TryRecodeDateTime(TDateTime v, int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);

TDateTime DateOf(TDateTime v);
TDateTime TimeOf(TDateTime v);
// Keeps the other part of `v` (a negative date carries the time as its fraction).
void ReplaceDate(TDateTime& v, TDateTime newDate);
void ReplaceTime(TDateTime& v, TDateTime newTime);

bool SameDateTime(TDateTime a, TDateTime b);
bool SameDate(TDateTime a, TDateTime b);
bool SameTime(TDateTime a, TDateTime b);
bool IsSameDay(TDateTime value, TDateTime basis);
int CompareDate(TDateTime a, TDateTime b);
int CompareTime(TDateTime a, TDateTime b);
int CompareDateTime(TDateTime a, TDateTime b);

// The wall clock: local and UTC time with millisecond resolution. Tests put
// in their own; the system clock reads CLOCK_REALTIME and the C library's
// local time.
struct TQelClock {
  TDateTime (*Now)();
  TDateTime (*UtcNow)();
};
const TQelClock& SystemClock();
// Returns the clock replaced; nullptr puts back the system clock.
const TQelClock* SetClock(const TQelClock* clock);
TDateTime Now();
TDateTime UtcNow();
TDateTime Today();
TDateTime Time();
int CurrentYear();

// The local time zone: the offset from UTC, in seconds, in force at a UTC
// instant (Unix seconds). The system zone asks the C library (TZ, zoneinfo).
struct TQelZone {
  std::int64_t (*OffsetAtUtc)(std::int64_t unixSeconds);
};
const TQelZone* SetZone(const TQelZone* zone);
// With the offset in force at the value's own date; a local time in a
// change-over gap or overlap takes the offset in force just before the change.
TDateTime DateTimeToUTCTime(TDateTime local);
TDateTime UTCTimeToDateTime(TDateTime utc);

// Texts with the process's format settings.
std::u16string DateToStr(TDateTime v);
std::u16string TimeToStr(TDateTime v);
// The time is left out at exactly midnight.
std::u16string DateTimeToStr(TDateTime v);
std::u16string FormatDateTime(std::u16string_view format, TDateTime v);
// Raise "'%s' is not a valid date" (time, date and time).
TDateTime StrToDate(std::u16string_view s);
TDateTime StrToTime(std::u16string_view s);
TDateTime StrToDateTime(std::u16string_view s);
bool TryStrToDate(std::u16string_view s, TDateTime& out);
bool TryStrToTime(std::u16string_view s, TDateTime& out);
bool TryStrToDateTime(std::u16string_view s, TDateTime& out);

}  // namespace vesk::QelDateTime

#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk::uQelIncDateTime {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace vesk::uQelIncDateTime
