/*
 * Holds, as one UTF-16 raw string constant, the script-language source of unit System's date and
 * time interface: the distinct TDateTime type over Double, the sealed partial class DateTime whose
 * class members are each declared external, and the date members of the partial class Convert.
 * Only three Convert overloads have script bodies, in the implementation section. ToDate keeps the
 * whole-day part with Math.Trunc, ToTime keeps the fraction with Math.Frac, and ToDateTime adds
 * the two, so ToDateTime(45000.9, 0.25) gives 45000 + 0.25 = 45000.25. The weekday constants sit
 * inside a (* *) comment block, so scripts get no such constants from this text.
 */
#pragma once
// The interface text of the script date and time unit (uQelIncDateTime):
// the class DateTime, its external members and the date members of the
// partial class Convert.
#include <string_view>

namespace vesk::QelDateTimeSources {

// The raw string has an empty delimiter, so the text must never contain a closing parenthesis
// followed directly by a double quote, or the literal ends early. Being inline constexpr, it is
// one entity shared by every translation unit that includes the header, and the view points at
// static storage, so callers may keep it for the whole run. The (* *) block and the /// lines are
// script comments inside the text handed to the script compiler, not C++ comments. Any edit here
// changes the declarations scripts compile against.
inline constexpr std::u16string_view DateTime = uR"(unit System;

interface

type
  TDateTime = type Double;

(*
const
  DayMonday = 1;
  DayTuesday = 2;
  DayWednesday = 3;
  DayThursday = 4;
  DayFriday = 5;
  DaySaturday = 6;
  DaySunday = 7;
*)

  /// The calendar and the clock: days since 30 December 1899, the time of
  /// day as the fraction's absolute value; proleptic Gregorian years 1..9999.
  /// Invalid fields raise EConvertError; Def, Try and IsValid members never raise.
  DateTime = class sealed partial(TExternalObject)
  public
    class function Now: TDateTime; external;
    class function UtcNow: TDateTime; external;
    class function Date: TDateTime; external;
    class function Time: TDateTime; external;
    class function Today: TDateTime; external;
    class function Tomorrow: TDateTime; external;
    class function Yesterday: TDateTime; external;
    class function CurrentYear: Word; external;
    class function EncodeDate(Year, Month, Day: Word): TDateTime; external;
    class function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime; external;
    class function EncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word): TDateTime; external;
    class function EncodeDateDay(const AYear, ADayOfYear: Word): TDateTime; external;
    class function EncodeDateWeek(const AYear, AWeekOfYear: Word; const ADayOfWeek: Word): TDateTime; overload; external;
    class function EncodeDateWeek(const AYear, AWeekOfYear: Word): TDateTime; overload; external;
    class function EncodeDateMonthWeek(const AYear, AMonth, AWeekOfMonth, ADayOfWeek: Word): TDateTime; overload; external;
    class function EncodeDateMonthWeek(const AYear, AMonth, AWeekOfMonth: Word): TDateTime; overload; external;
    class function EncodeDayOfWeekInMonth(const AYear, AMonth, ANthDayOfWeek, ADayOfWeek: Word): TDateTime; external;
    class function TryEncodeDate(Year, Month, Day: Word; out Date: TDateTime): Boolean; external;
    class function TryEncodeTime(Hour, Min, Sec, MSec: Word; out Time: TDateTime): Boolean; external;
    class function TryEncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word; out AValue: TDateTime): Boolean; external;
    class function TryEncodeDateDay(const AYear, ADayOfYear: Word; out AValue: TDateTime): Boolean; external;
    class function TryEncodeDateWeek(const AYear, AWeekOfYear: Word; out AValue: TDateTime; const ADayOfWeek: Word): Boolean; overload; external;
    class function TryEncodeDateWeek(const AYear, AWeekOfYear: Word; out AValue: TDateTime): Boolean; overload; external;
    class function TryEncodeDateMonthWeek(const AYear, AMonth, AWeekOfMonth, ADayOfWeek: Word; var AValue: TDateTime): Boolean; external;
    class function TryEncodeDayOfWeekInMonth(const AYear, AMonth, ANthDayOfWeek, ADayOfWeek: Word; out AValue: TDateTime): Boolean; external;
    class function TryRecodeDateTime(const AValue: TDateTime; const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word; out AResult: TDateTime): Boolean; external;
    class procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word); external;
    class procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word); external;
    class procedure DecodeDateTime(const AValue: TDateTime; out AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word); external;
    class function DecodeDateFully(const DateTime: TDateTime; var Year, Month, Day, DOW: Word): Boolean; external;
    class procedure DecodeDateDay(const AValue: TDateTime; out AYear, ADayOfYear: Word); external;
    class procedure DecodeDateWeek(const AValue: TDateTime; out AYear, AWeekOfYear, ADayOfWeek: Word); external;
    class procedure DecodeDateMonthWeek(const AValue: TDateTime; out AYear, AMonth, AWeekOfMonth, ADayOfWeek: Word); external;
    class procedure DecodeDayOfWeekInMonth(const AValue: TDateTime; out AYear, AMonth, ANthDayOfWeek, ADayOfWeek: Word); external;
    class function YearOf(const AValue: TDateTime): Word; external;
    class function MonthOf(const AValue: TDateTime): Word; external;
    class function WeekOf(const AValue: TDateTime): Word; external;
    class function DayOf(const AValue: TDateTime): Word; external;
    class function HourOf(const AValue: TDateTime): Word; external;
    class function MinuteOf(const AValue: TDateTime): Word; external;
    class function SecondOf(const AValue: TDateTime): Word; external;
    class function MilliSecondOf(const AValue: TDateTime): Word; external;
    class function MonthOfTheYear(const AValue: TDateTime): Word; external;
    class function WeekOfTheYear(const AValue: TDateTime): Word; overload; external;
    class function WeekOfTheYear(const AValue: TDateTime; var AYear: Word): Word; overload; external;
    class function WeekOfTheMonth(const AValue: TDateTime): Word; overload; external;
    class function WeekOfTheMonth(const AValue: TDateTime; var AYear, AMonth: Word): Word; overload; external;
    class function DayOfTheYear(const AValue: TDateTime): Word; external;
    class function DayOfTheMonth(const AValue: TDateTime): Word; external;
    class function DayOfTheWeek(const AValue: TDateTime): Word; external;
    class function DayOfWeek(const DateTime: TDateTime): Word; external;
    class function HourOfTheYear(const AValue: TDateTime): Word; external;
    class function HourOfTheMonth(const AValue: TDateTime): Word; external;
    class function HourOfTheWeek(const AValue: TDateTime): Word; external;
    class function HourOfTheDay(const AValue: TDateTime): Word; external;
    class function MinuteOfTheYear(const AValue: TDateTime): Cardinal; external;
    class function MinuteOfTheMonth(const AValue: TDateTime): Cardinal; external;
    class function MinuteOfTheWeek(const AValue: TDateTime): Cardinal; external;
    class function MinuteOfTheHour(const AValue: TDateTime): Word; external;
    class function SecondOfTheYear(const AValue: TDateTime): Cardinal; external;
    class function SecondOfTheMonth(const AValue: TDateTime): Cardinal; external;
    class function SecondOfTheWeek(const AValue: TDateTime): Cardinal; external;
    class function SecondOfTheDay(const AValue: TDateTime): Cardinal; external;
    class function SecondOfTheHour(const AValue: TDateTime): Word; external;
    class function SecondOfTheMinute(const AValue: TDateTime): Word; external;
    class function MilliSecondOfTheYear(const AValue: TDateTime): Int64; external;
    class function MilliSecondOfTheMonth(const AValue: TDateTime): Cardinal; external;
    class function MilliSecondOfTheWeek(const AValue: TDateTime): Cardinal; external;
    class function MilliSecondOfTheDay(const AValue: TDateTime): Cardinal; external;
    class function MilliSecondOfTheHour(const AValue: TDateTime): Cardinal; external;
    class function MilliSecondOfTheMinute(const AValue: TDateTime): Word; external;
    class function MilliSecondOfTheSecond(const AValue: TDateTime): Word; external;
    class function StartOfTheYear(const AValue: TDateTime): TDateTime; external;
    class function EndOfTheYear(const AValue: TDateTime): TDateTime; external;
    class function StartOfTheMonth(const AValue: TDateTime): TDateTime; external;
    class function EndOfTheMonth(const AValue: TDateTime): TDateTime; external;
    class function StartOfTheWeek(const AValue: TDateTime): TDateTime; external;
    class function EndOfTheWeek(const AValue: TDateTime): TDateTime; external;
    class function StartOfTheDay(const AValue: TDateTime): TDateTime; external;
    class function EndOfTheDay(const AValue: TDateTime): TDateTime; external;
    class function StartOfAYear(const AYear: Word): TDateTime; external;
    class function EndOfAYear(const AYear: Word): TDateTime; external;
    class function StartOfAMonth(const AYear, AMonth: Word): TDateTime; external;
    class function EndOfAMonth(const AYear, AMonth: Word): TDateTime; external;
    class function StartOfAWeek(const AYear, AWeekOfYear: Word; const ADayOfWeek: Word): TDateTime; overload; external;
    class function StartOfAWeek(const AYear, AWeekOfYear: Word): TDateTime; overload; external;
    class function EndOfAWeek(const AYear, AWeekOfYear: Word; const ADayOfWeek: Word): TDateTime; overload; external;
    class function EndOfAWeek(const AYear, AWeekOfYear: Word): TDateTime; overload; external;
    class function StartOfADay(const AYear, ADayOfYear: Word): TDateTime; overload; external;
    class function StartOfADay(const AYear, AMonth, ADay: Word): TDateTime; overload; external;
    class function EndOfADay(const AYear, ADayOfYear: Word): TDateTime; overload; external;
    class function EndOfADay(const AYear, AMonth, ADay: Word): TDateTime; overload; external;
    class function DaysInAYear(const AYear: Word): Word; external;
    class function DaysInYear(const AValue: TDateTime): Word; external;
    class function DaysInAMonth(const AYear, AMonth: Word): Word; external;
    class function DaysInMonth(const AValue: TDateTime): Word; external;
    class function WeeksInAYear(const AYear: Word): Word; external;
    class function WeeksInYear(const AValue: TDateTime): Word; external;
    class function IsLeapYear(Year: Word): Boolean; external;
    class function IsInLeapYear(const AValue: TDateTime): Boolean; external;
    class function IsValidDate(const AYear, AMonth, ADay: Word): Boolean; external;
    class function IsValidTime(const AHour, AMinute, ASecond, AMilliSecond: Word): Boolean; external;
    class function IsValidDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word): Boolean; external;
    class function IsValidDateDay(const AYear, ADayOfYear: Word): Boolean; external;
    class function IsValidDateWeek(const AYear, AWeekOfYear, ADayOfWeek: Word): Boolean; external;
    class function IsValidDateMonthWeek(const AYear, AMonth, AWeekOfMonth, ADayOfWeek: Word): Boolean; external;
    class function CompareDate(const A, B: TDateTime): Integer; external;
    class function CompareTime(const A, B: TDateTime): Integer; external;
    class function CompareDateTime(const A, B: TDateTime): Integer; external;
    class function SameDate(const A, B: TDateTime): Boolean; external;
    class function SameTime(const A, B: TDateTime): Boolean; external;
    class function SameDateTime(const A, B: TDateTime): Boolean; external;
    class function IsSameDay(const AValue, ABasis: TDateTime): Boolean; external;
    class function IsToday(const AValue: TDateTime): Boolean; external;
    class function IsPM(const AValue: TDateTime): Boolean; external;
    class function YearsBetween(const ANow, AThen: TDateTime): Integer; external;
    class function MonthsBetween(const ANow, AThen: TDateTime): Integer; external;
    class function WeeksBetween(const ANow, AThen: TDateTime): Integer; external;
    class function DaysBetween(const ANow, AThen: TDateTime): Integer; external;
    class function HoursBetween(const ANow, AThen: TDateTime): Int64; external;
    class function MinutesBetween(const ANow, AThen: TDateTime): Int64; external;
    class function SecondsBetween(const ANow, AThen: TDateTime): Int64; external;
    class function MilliSecondsBetween(const ANow, AThen: TDateTime): Int64; external;
    class function YearSpan(const ANow, AThen: TDateTime): Double; external;
    class function MonthSpan(const ANow, AThen: TDateTime): Double; external;
    class function WeekSpan(const ANow, AThen: TDateTime): Double; external;
    class function DaySpan(const ANow, AThen: TDateTime): Double; external;
    class function HourSpan(const ANow, AThen: TDateTime): Double; external;
    class function MinuteSpan(const ANow, AThen: TDateTime): Double; external;
    class function SecondSpan(const ANow, AThen: TDateTime): Double; external;
    class function MilliSecondSpan(const ANow, AThen: TDateTime): Double; external;
    class function WithinPastYears(const ANow, AThen: TDateTime; const AYears: Integer): Boolean; external;
    class function WithinPastMonths(const ANow, AThen: TDateTime; const AMonths: Integer): Boolean; external;
    class function WithinPastWeeks(const ANow, AThen: TDateTime; const AWeeks: Integer): Boolean; external;
    class function WithinPastDays(const ANow, AThen: TDateTime; const ADays: Integer): Boolean; external;
    class function WithinPastHours(const ANow, AThen: TDateTime; const AHours: Int64): Boolean; external;
    class function WithinPastMinutes(const ANow, AThen: TDateTime; const AMinutes: Int64): Boolean; external;
    class function WithinPastSeconds(const ANow, AThen: TDateTime; const ASeconds: Int64): Boolean; external;
    class function WithinPastMilliSeconds(const ANow, AThen: TDateTime; const AMilliSeconds: Int64): Boolean; external;
    class function IncYear(const AValue: TDateTime; const ANumberOfYears: Integer): TDateTime; overload; external;
    class function IncYear(const AValue: TDateTime): TDateTime; overload; external;
    class function IncMonth(const AValue: TDateTime; const NumberOfMonths: Integer): TDateTime; overload; external;
    class function IncMonth(const AValue: TDateTime): TDateTime; overload; external;
    class function IncWeek(const AValue: TDateTime; const ANumberOfWeeks: Integer): TDateTime; overload; external;
    class function IncWeek(const AValue: TDateTime): TDateTime; overload; external;
    class function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer): TDateTime; overload; external;
    class function IncDay(const AValue: TDateTime): TDateTime; overload; external;
    class function IncHour(const AValue: TDateTime; const ANumberOfHours: Int64): TDateTime; overload; external;
    class function IncHour(const AValue: TDateTime): TDateTime; overload; external;
    class function IncMinute(const AValue: TDateTime; const ANumberOfMinutes: Int64): TDateTime; overload; external;
    class function IncMinute(const AValue: TDateTime): TDateTime; overload; external;
    class function IncSecond(const AValue: TDateTime; const ANumberOfSeconds: Int64): TDateTime; overload; external;
    class function IncSecond(const AValue: TDateTime): TDateTime; overload; external;
    class function IncMilliSecond(const AValue: TDateTime; const ANumberOfMilliSeconds: Int64): TDateTime; overload; external;
    class function IncMilliSecond(const AValue: TDateTime): TDateTime; overload; external;
    class procedure IncAMonth(var Year, Month, Day: Word; NumberOfMonths: Integer); overload; external;
    class procedure IncAMonth(var Year, Month, Day: Word); overload; external;
    class function RecodeYear(const AValue: TDateTime; const AYear: Word): TDateTime; external;
    class function RecodeMonth(const AValue: TDateTime; const AMonth: Word): TDateTime; external;
    class function RecodeDay(const AValue: TDateTime; const ADay: Word): TDateTime; external;
    class function RecodeHour(const AValue: TDateTime; const AHour: Word): TDateTime; external;
    class function RecodeMinute(const AValue: TDateTime; const AMinute: Word): TDateTime; external;
    class function RecodeSecond(const AValue: TDateTime; const ASecond: Word): TDateTime; external;
    class function RecodeMilliSecond(const AValue: TDateTime; const AMilliSecond: Word): TDateTime; external;
    class function RecodeDate(const AValue: TDateTime; const AYear, AMonth, ADay: Word): TDateTime; external;
    class function RecodeTime(const AValue: TDateTime; const AHour, AMinute, ASecond, AMilliSecond: Word): TDateTime; external;
    class function RecodeDateTime(const AValue: TDateTime; const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word): TDateTime; external;
    class procedure ReplaceDate(var DateTime: TDateTime; const NewDate: TDateTime); external;
    class procedure ReplaceTime(var DateTime: TDateTime; const NewTime: TDateTime); external;
    class function DateOf(const AValue: TDateTime): TDateTime; external;
    class function TimeOf(const AValue: TDateTime): TDateTime; external;
    class function DateToStr(const DateTime: TDateTime): string; external;
    class function TimeToStr(const DateTime: TDateTime): string; external;
    class function DateTimeToStr(const DateTime: TDateTime): string; external;
    class function FormatDateTime(const Format: string; DateTime: TDateTime): string; external;
    class function StrToDate(const S: string): TDateTime; external;
    class function StrToTime(const S: string): TDateTime; external;
    class function StrToDateTime(const S: string): TDateTime; external;
    class function StrToDateDef(const S: string; const Default: TDateTime): TDateTime; external;
    class function StrToTimeDef(const S: string; const Default: TDateTime): TDateTime; external;
    class function StrToDateTimeDef(const S: string; const Default: TDateTime): TDateTime; external;
    class function TryStrToDate(const S: string; out Value: TDateTime): Boolean; external;
    class function TryStrToTime(const S: string; out Value: TDateTime): Boolean; external;
    class function TryStrToDateTime(const S: string; out Value: TDateTime): Boolean; external;
    class function DateTimeToUTCTime(const DateTime: TDateTime): TDateTime; external;
    class function UTCTimeToDateTime(const UTC: TDateTime): TDateTime; external;
  end;

  Convert = class sealed partial(TExternalObject)
  public
    class function ToString(const Value: TDateTime): string; overload; external;
    class function ToString(const Value: TDateTime; IncludeDate, IncludeTime: Boolean): string; overload; external;
    class function ToDate(const Value: string): TDateTime; overload; external;
    class function ToDate(const Value: string; const Default: TDateTime): TDateTime; overload; external;
    class function ToTime(const Value: string): TDateTime; overload; external;
    class function ToTime(const Value: string; const Default: TDateTime): TDateTime; overload; external;
    class function ToDateTime(const Value: string): TDateTime; overload; external;
    class function ToDateTime(const Value: string; const Default: TDateTime): TDateTime; overload; external;
    class function TryToDate(const Value: string; out res: TDateTime): Boolean; external;
    class function TryToTime(const Value: string; out res: TDateTime): Boolean; external;
    class function TryToDateTime(const Value: string; out res: TDateTime): Boolean; external;
    class function ToDate(const Value: TDateTime): TDateTime; overload;
    class function ToTime(const Value: TDateTime): TDateTime; overload;
    class function ToDateTime(const Date, Time: TDateTime): TDateTime; overload;
  end;

implementation

class function Convert.ToDate(const Value: TDateTime): TDateTime;
begin
  Result := Math.Trunc(Value);
end;

class function Convert.ToTime(const Value: TDateTime): TDateTime;
begin
  Result := Math.Frac(Value);
end;

class function Convert.ToDateTime(const Date, Time: TDateTime): TDateTime;
begin
  Result := ToDate(Date) + ToTime(Time);
end;

end.
)";

}  // namespace vesk::QelDateTimeSources
