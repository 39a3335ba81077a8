// Script date and time: the calendar rules behind the class DateTime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/foundation/util/VEFormatSettings.h"

using namespace vesk;
namespace D = vesk::QelDateTime;

namespace {

// Builds a value from calendar fields, time fields defaulting to zero; invalid fields throw as
// EncodeDateTime does.
D::TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0) {
  return D::EncodeDateTime(y, m, d, h, n, s, z);
}

// Returns the text of an EConvertError, or "(no error)" when call returns normally; other
// exceptions pass through.
std::string ConvertMessage(auto&& call) {
  try {
    call();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(ScriptDateTime, CalendarEdgeCases) {
  const D::TDateTime jan1st2018 = At(2018, 1, 1);
  // DayOfTheWeek counts Monday as 1, DayOfWeek counts Sunday as 1, so this Monday gives 1 and 2.
  EXPECT_EQ(D::DayOfTheWeek(jan1st2018), 1);
  EXPECT_EQ(D::DayOfWeek(jan1st2018), 2);

  int isoYear = 0;
  // 1 January 2016 lies in the 53rd ISO week of 2015; the ISO year comes back through the out
  // parameter.
  EXPECT_EQ(D::WeekOfTheYear(At(2016, 1, 1), isoYear), 53);
  EXPECT_EQ(isoYear, 2015);

  struct {
    int year, weeks;
  } const weeks[] = {{2015, 53}, {2016, 52}, {2020, 53}};
  for (const auto& w : weeks) EXPECT_EQ(D::WeeksInAYear(w.year), w.weeks) << w.year;

  // A month on from 31 January lands on the last day of February, with the time of day kept.
  const D::TFields inc = D::Decode(D::Inc(D::TUnit::Month, At(2019, 1, 31, 10, 20, 30, 400), 1));
  EXPECT_EQ((std::vector{inc.Year, inc.Month, inc.Day, inc.Hour, inc.Minute, inc.Second, inc.MSec}),
            (std::vector{2019, 2, 28, 10, 20, 30, 400}));

  // Monday 00:00 to Tuesday 23:59.
  const D::TDateTime monday = At(2018, 1, 1), tuesday = At(2018, 1, 2, 23, 59);
  // Whole days only and in either order: 1 day 23:59 is 1 + 1439/1440, about 1.99931, counted as
  // 1.
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Day, tuesday, monday), 1);
  EXPECT_NEAR(D::UnitSpan(D::TUnit::Day, tuesday, monday), 1.99931, 1e-5);

  // 13 days is under two weeks, so at most 1; 15 days passes two.
  EXPECT_LE(D::UnitsBetween(D::TUnit::Week, monday + 13, monday), 1);
  EXPECT_GT(D::UnitsBetween(D::TUnit::Week, monday + 15, monday), 1);

  EXPECT_EQ(D::HoursOfThe(D::TPeriod::Day, At(2018, 5, 5, 15, 30)), 15);
  // Hours of the year on 2 January 01:00: 24 for 1 January plus 1.
  EXPECT_EQ(D::HoursOfThe(D::TPeriod::Year, At(2018, 1, 2, 1)), 25);

  for (int day : {1, 15, 29}) {
    // Any day of February 2020 ends on the 29th, leap day, at the last millisecond.
    const D::TFields end = D::Decode(D::EndOfThe(D::TPeriod::Month, At(2020, 2, day, 12)));
    EXPECT_EQ((std::vector{end.Year, end.Month, end.Day, end.Hour, end.Minute, end.Second, end.MSec}),
              (std::vector{2020, 2, 29, 23, 59, 59, 999}));
  }

  // 24:00:00.000 is allowed as the end of the day; anything past it is not.
  EXPECT_TRUE(D::IsValidTime(24, 0, 0, 0));
  EXPECT_FALSE(D::IsValidTime(24, 0, 0, 1));
  // Recoding only the day to 30 in February 2019 gives an impossible date and throws.
  EXPECT_THROW(D::RecodeDateTime(At(2019, 2, 10), D::kLeaveAsIs, D::kLeaveAsIs, 30, D::kLeaveAsIs,
                                 D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs),
               EConvertError);
}

TEST(ScriptDateTime, ValuesBeforeDayZeroCarryTheTimeAsTheFraction) {
  // Whole part -1 is 29 December 1899; the fraction 0.25 gives 06:00 even though the value is
  // negative.
  const D::TFields f = D::Decode(-1.25);
  EXPECT_EQ((std::vector{f.Year, f.Month, f.Day, f.Hour, f.Minute}), (std::vector{1899, 12, 29, 6, 0}));
  EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6), -1.25);
  // Six hours forward from 29 December 00:00 (mended: not -0.75).
  EXPECT_DOUBLE_EQ(D::Inc(D::TUnit::Hour, -1, 6), -1.25);
  // 06:00 plus 18 hours reaches 00:00 of the next day, which is serial 0.
  EXPECT_DOUBLE_EQ(D::Inc(D::TUnit::Hour, -1.25, 18), 0);
  // -0.25 and 0.25 both name 30 December 1899 06:00 (mended: span 0, not 0.5).
  EXPECT_EQ(D::UnitSpan(D::TUnit::Day, -0.25, 0.25), 0);
  EXPECT_TRUE(D::SameDateTime(-0.25, 0.25));
  // 29 December 06:00 to 30 December 06:00 is 24 hours, though the serials differ by 1.5.
  EXPECT_NEAR(D::UnitSpan(D::TUnit::Hour, -1.25, 0.25), 24, 1e-9);
  EXPECT_DOUBLE_EQ(D::DateOf(-1.25), -1);
  // TimeOf keeps the sign of the fraction.
  EXPECT_DOUBLE_EQ(D::TimeOf(-1.25), -0.25);
  EXPECT_DOUBLE_EQ(D::StartOfThe(D::TPeriod::Day, -1.25), -1);
  const D::TFields end = D::Decode(D::EndOfThe(D::TPeriod::Day, -1.25));
  EXPECT_EQ((std::vector{end.Day, end.Hour, end.MSec}), (std::vector{29, 23, 999}));
  D::TDateTime v = -1.25;
  // ReplaceDate swaps the day but keeps the 06:00 carried in the fraction.
  D::ReplaceDate(v, At(2000, 1, 1));
  EXPECT_EQ(D::Decode(v).Hour, 6);
  EXPECT_EQ(D::Decode(v).Year, 2000);
}

TEST(ScriptDateTime, PartsOfPeriodsAndBounds) {
  // Wednesday 15 March 2017 13:14:15.016.
  const D::TDateTime v = At(2017, 3, 15, 13, 14, 15, 16);
  // 13:14:15.016 in milliseconds since midnight.
  const std::int64_t dayMs = ((13 * 60 + 14) * 60 + 15) * 1000 + 16;
  struct {
    D::TPeriod period;
    std::int64_t dayOfPeriod;
  } const periods[] = {{D::TPeriod::Year, 31 + 28 + 15}, {D::TPeriod::Month, 15}, {D::TPeriod::Week, 3},
                       {D::TPeriod::Day, 1}};
  for (const auto& p : periods) {
    // Whole days before this one plus the time of day; the divisions below truncate to whole
    // units.
    const std::int64_t ms = (p.dayOfPeriod - 1) * 86'400'000 + dayMs;
    EXPECT_EQ(D::MilliSecondsOfThe(p.period, v), ms);
    EXPECT_EQ(D::SecondsOfThe(p.period, v), ms / 1000);
    EXPECT_EQ(D::MinutesOfThe(p.period, v), ms / 60'000);
    EXPECT_EQ(D::HoursOfThe(p.period, v), ms / 3'600'000);
  }
  EXPECT_EQ(D::MinutesOfThe(D::TPeriod::Hour, v), 14);
  EXPECT_EQ(D::SecondsOfThe(D::TPeriod::Minute, v), 15);
  EXPECT_EQ(D::MilliSecondsOfThe(D::TPeriod::Second, v), 16);
  EXPECT_EQ(D::DayOfTheYear(v), 31 + 28 + 15);

  EXPECT_DOUBLE_EQ(D::StartOfThe(D::TPeriod::Year, v), At(2017, 1, 1));
  EXPECT_DOUBLE_EQ(D::StartOfThe(D::TPeriod::Month, v), At(2017, 3, 1));
  // Weeks start on Monday, here 13 March.
  EXPECT_DOUBLE_EQ(D::StartOfThe(D::TPeriod::Week, v), At(2017, 3, 13));
  EXPECT_TRUE(D::SameDateTime(D::EndOfThe(D::TPeriod::Week, v), At(2017, 3, 19, 23, 59, 59, 999)));
  EXPECT_TRUE(D::SameDateTime(D::EndOfThe(D::TPeriod::Year, v), At(2017, 12, 31, 23, 59, 59, 999)));

  int y, m, d, dow;
  // The result tells whether the year is a leap year: 2017 is not, 2000 is.
  EXPECT_FALSE(D::DecodeDateFully(v, y, m, d, dow));
  EXPECT_EQ(dow, 4);  // Wednesday, Sunday counting 1
  EXPECT_TRUE(D::DecodeDateFully(At(2000, 6, 1), y, m, d, dow));

  // 1 March 2015 is a Sunday: it belongs to the last week of February.
  int week;
  // The week of a Sunday belongs to the month of its Monday, so 1 March 2015 is the fourth week of
  // February with Sunday as 7.
  D::DecodeDateMonthWeek(At(2015, 3, 1), y, m, week, dow);
  EXPECT_EQ((std::vector{y, m, week, dow}), (std::vector{2015, 2, 4, 7}));
  // 15 March 2017 is the third Wednesday of its month, Wednesday being 3 counted from Monday.
  D::DecodeDayOfWeekInMonth(At(2017, 3, 15), y, m, week, dow);
  EXPECT_EQ((std::vector{y, m, week, dow}), (std::vector{2017, 3, 3, 3}));
  EXPECT_DOUBLE_EQ(D::EncodeDayOfWeekInMonth(2017, 3, 3, 3), At(2017, 3, 15));
  EXPECT_DOUBLE_EQ(D::EncodeDateMonthWeek(2015, 2, 4, 7), At(2015, 3, 1));
  // Day 366 exists only in leap years such as 2016.
  EXPECT_DOUBLE_EQ(D::EncodeDateDay(2016, 366), At(2016, 12, 31));
}

TEST(ScriptDateTime, IncrementsBetweenAndComparisons) {
  const D::TDateTime v = At(2016, 2, 29, 12);
  struct {
    D::TUnit unit;
    std::int64_t count;
    D::TDateTime expected;
  } const incs[] = {
      {D::TUnit::Year, 1, At(2017, 2, 28, 12)},   {D::TUnit::Year, -4, At(2012, 2, 29, 12)},
      {D::TUnit::Month, -13, At(2015, 1, 29, 12)}, {D::TUnit::Week, 1, At(2016, 3, 7, 12)},
      {D::TUnit::Day, -60, At(2015, 12, 31, 12)},  {D::TUnit::Minute, 12 * 60, At(2016, 3, 1)},
      {D::TUnit::Second, -1, At(2016, 2, 29, 11, 59, 59)}, {D::TUnit::MilliSecond, 1, At(2016, 2, 29, 12, 0, 0, 1)},
  };
  for (const auto& c : incs) EXPECT_TRUE(D::SameDateTime(D::Inc(c.unit, v, c.count), c.expected)) << c.count;
  // Results past the representable range throw rather than wrap, also when the count itself would
  // overflow.
  EXPECT_THROW(D::Inc(D::TUnit::Year, v, 9000), EConvertError);
  EXPECT_THROW(D::Inc(D::TUnit::Day, v, std::numeric_limits<std::int64_t>::max()), EConvertError);

  int y = 2019, m = 1, d = 31;
  // Two months back from 31 January is 30 November: the day clamps to the month's length.
  D::IncAMonth(y, m, d, -2);
  EXPECT_EQ((std::vector{y, m, d}), (std::vector{2018, 11, 30}));

  const D::TDateTime a = At(2000, 1, 1), b = At(2001, 1, 1, 6);
  // Counts are the same in either order: 2000 is a leap year, so the gap is 366 days and 6 hours.
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Year, a, b), 1);
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Month, b, a), 12);
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Hour, a, b), 366 * 24 + 6);
  EXPECT_EQ(D::UnitsBetween(D::TUnit::MilliSecond, a, b), (366 * 24 + 6) * 3'600'000LL);
  // Fractional years are the span in days over 365.25.
  EXPECT_NEAR(D::UnitSpan(D::TUnit::Year, a, b), 366.25 / 365.25, 1e-12);

  // CompareDate ignores the time of day and CompareTime ignores the date, so 18:00 beats 06:00 of
  // a later day.
  EXPECT_EQ(D::CompareDate(a, a + 0.5), 0);
  EXPECT_EQ(D::CompareDate(a, b), -1);
  EXPECT_EQ(D::CompareTime(a + 0.75, b), 1);
  EXPECT_EQ(D::CompareDateTime(a + 0.25, a + 0.5), -1);
  EXPECT_EQ(D::CompareDateTime(b, a), 1);
  // Within one rounded millisecond.
  EXPECT_EQ(D::CompareDateTime(a + 0.5, a + 0.5 + 1e-9), 0);
  // b is 06:00 and moving it back a day keeps 06:00.
  EXPECT_TRUE(D::SameTime(a + 0.25, b - 1));
  EXPECT_TRUE(D::IsSameDay(a + 0.999, a + 0.1));
  EXPECT_FALSE(D::IsSameDay(a + 1, a));
}

TEST(ScriptDateTime, EncodingErrorsNameTheirFields) {
  // Pins the separators that the messages below are built with, and puts back the settings
  // VESetFormatSettings returned when the test ends.
  struct Pinned {
    std::shared_ptr<const TVEFormatSettings> old;
    Pinned() {
      TVEFormatSettings fs;
      fs.DateSeparator = ".";
      fs.TimeSeparator = ":";
      fs.DecimalSeparator = ",";
      old = VESetFormatSettings(fs);
    }
    ~Pinned() { VESetFormatSettings(*old); }
  } pinned;
  EXPECT_EQ(ConvertMessage([] { D::EncodeDate(2019, 2, 29); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertMessage([] { D::EncodeTime(1, 60, 0, 0); }), "Invalid argument to time encode");
  // The message joins the fields unpadded, using the date, time and decimal separators in force.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateTime(2019, 13, 1, 2, 3, 4, 5); }),
            "'2019.13.1 2:3:4,5' is not a valid date and time");
  EXPECT_EQ(ConvertMessage([] {
              D::RecodeDateTime(At(2019, 2, 10, 8, 9, 10, 11), D::kLeaveAsIs, D::kLeaveAsIs, 30, D::kLeaveAsIs,
                                D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs);
            }),
            "'2019.2.30 8:9:10,11' is not a valid date and time");
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateDay(2019, 366); }), "(2019, 366) is not a valid DateDay pair");
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateWeek(2016, 53, 1); }), "(2016, 53, 1) is not a valid DateWeek triplet");
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateMonthWeek(2016, 1, 6, 1); }),
            "(2016, 1, 6, 1) is not a valid DateMonthWeek quad");
  // February 2015 has four Mondays.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDayOfWeekInMonth(2015, 2, 5, 1); }),
            "(2015, 2, 5, 1) is not a valid DayOfWeekInMonth quad");
  // NaN decodes to no date at all and raises the range error.
  EXPECT_EQ(ConvertMessage([] { D::Decode(std::nan("")); }), "Date and time out of range");

  D::TDateTime untouched = 7;
  // Each failing Try call leaves the output as it was.
  EXPECT_FALSE(D::TryEncodeDate(0, 1, 1, untouched));
  EXPECT_FALSE(D::TryRecodeDateTime(std::nan(""), 1, 1, 1, 0, 0, 0, 0, untouched));
  EXPECT_FALSE(D::TryEncodeDateWeek(2015, 54, untouched));
  EXPECT_EQ(untouched, 7);
  // A successful Try call writes the output; 29 February is valid in 2020.
  EXPECT_TRUE(D::TryRecodeDateTime(At(2019, 2, 10), 2020, D::kLeaveAsIs, 29, D::kLeaveAsIs, D::kLeaveAsIs,
                                   D::kLeaveAsIs, D::kLeaveAsIs, untouched));
  EXPECT_DOUBLE_EQ(untouched, At(2020, 2, 29));
}

// Every day of 1900 to 2100 against Python's ISO calendar.
TEST(ScriptDateTime, IsoWeeksAgreeWithAnIndependentCalendar) {
  // The fixture starts with a 4-byte first serial and a 4-byte row count, read in host byte order,
  // then 5 bytes per day: ISO year as low and high byte, ISO week, ISO weekday and the weeks in
  // that year.
  std::ifstream in(VX_FIXTURE_BUILD_DIR "/datetime/iso_weeks.bin", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 8u);
  std::int32_t first;
  std::uint32_t count;
  std::memcpy(&first, bytes.data(), 4);
  std::memcpy(&count, bytes.data() + 4, 4);
  ASSERT_EQ(bytes.size(), 8u + 5u * count);
  // At least 73,000 rows, so a truncated fixture fails here.
  ASSERT_GT(count, 73'000u);
  int failures = 0;
  // Stops after five failures to keep the output short.
  for (std::uint32_t i = 0; i < count && failures < 5; ++i) {
    const unsigned char* row = bytes.data() + 8 + 5 * i;
    const int isoYear = row[0] | row[1] << 8, week = row[2], isoDow = row[3], weeksInYear = row[4];
    // Noon of each day, so the time fraction must not change the decoded week and the encoded week
    // must give back the whole serial.
    const D::TDateTime v = first + static_cast<double>(i) + 0.5;
    int y = 0, w = 0, dow = 0;
    D::DecodeDateWeek(v, y, w, dow);
    int yearOfWeek = 0;
    // isoDow % 7 + 1 turns Monday-first numbering into Sunday-first: Sunday 7 becomes 1 and Monday
    // 1 becomes 2.
    const bool ok = y == isoYear && w == week && dow == isoDow && D::WeekOfTheYear(v, yearOfWeek) == week &&
                    yearOfWeek == isoYear && D::DayOfTheWeek(v) == isoDow && D::DayOfWeek(v) == isoDow % 7 + 1 &&
                    D::WeeksInAYear(D::Decode(v).Year) == weeksInYear &&
                    D::EncodeDateWeek(y, w, dow) == first + static_cast<double>(i);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "serial " << first + static_cast<double>(i) << ": " << y << "-W" << w << "-" << dow;
    }
  }
}

namespace {

// Now is 15 June 2026 10:00 local, 08:00 UTC.
struct FixedClock {
  static D::TDateTime Now() { return D::EncodeDateTime(2026, 6, 15, 10, 0, 0, 0); }
  static D::TDateTime Utc() { return D::EncodeDateTime(2026, 6, 15, 8, 0, 0, 0); }
  static constexpr D::TQelClock kClock{Now, Utc};
  // The previous clock is taken at construction and put back by the destructor; kClock is static,
  // so the pointer stays valid while set.
  const D::TQelClock* old = D::SetClock(&kClock);
  ~FixedClock() { D::SetClock(old); }
};

struct DateSettings {
  std::shared_ptr<const TVEFormatSettings> old;
  // Day-first sets German-style separators and formats; month-first sets only the short date and
  // long time formats, leaving the rest at their defaults.
  explicit DateSettings(bool dayFirst) {
    TVEFormatSettings fs;
    if (dayFirst) {
      fs.DateSeparator = ".";
      fs.DecimalSeparator = ",";
      fs.ThousandSeparator = ".";
      fs.ShortDateFormat = "dd.mm.yyyy";
      fs.LongDateFormat = "dddd, d. mmmm yyyy";
      fs.LongTimeFormat = "hh:nn:ss";
    } else {
      fs.ShortDateFormat = "m/d/yyyy";
      fs.LongTimeFormat = "h:nn:ss AMPM";
    }
    old = VESetFormatSettings(fs);
  }
  ~DateSettings() { VESetFormatSettings(*old); }
};

// Turns each UTF-16 unit into one char; the texts here are ASCII.
std::string Text(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(ScriptDateTime, TextsUnderDayFirstAndMonthFirstSettings) {
  FixedClock clock;
  const D::TDateTime afternoon = At(2019, 3, 7, 14, 5, 9, 45), midnight = At(2019, 3, 7);
  {
    DateSettings s(true);
    EXPECT_EQ(Text(D::DateTimeToStr(afternoon)), "07.03.2019 14:05:09");
    // With no time of day only the date is printed.
    EXPECT_EQ(Text(D::DateTimeToStr(midnight)), "07.03.2019");
    EXPECT_EQ(Text(D::DateToStr(afternoon)), "07.03.2019");
    EXPECT_EQ(Text(D::TimeToStr(afternoon)), "14:05:09");
    struct {
      const char16_t* text;
      D::TDateTime value;
    } const dates[] = {
        {u"7.3.2019", midnight},   {u" 07 . 03 . 2019. ", midnight}, {u"7.3.19", midnight},
        {u"7.3.76", At(1976, 3, 7)}, {u"7.3", At(2026, 3, 7)},        {u"29.2.2020", At(2020, 2, 29)},
    };
    for (const auto& d : dates) EXPECT_DOUBLE_EQ(D::StrToDate(d.text), d.value) << Text(d.text);
    // Rejected: a non-leap 29 February, trailing text, the wrong separator, one field, empty text,
    // a fourth field and month 13.
    for (const char16_t* bad : {u"29.2.2019", u"7.3.2019x", u"7/3/2019", u"7", u"", u"7.3.2019.1", u"13.13.2019"})
      EXPECT_THROW(D::StrToDate(bad), EConvertError) << Text(bad);
    // Milliseconds follow the decimal separator, here a comma.
    EXPECT_DOUBLE_EQ(D::StrToDateTime(u"7.3.2019 14:05:09,045"), afternoon);
    EXPECT_TRUE(D::SameDateTime(D::StrToTime(u"14:05:09,045"), D::EncodeTime(14, 5, 9, 45)));
  }
  {
    DateSettings s(false);
    EXPECT_EQ(Text(D::DateTimeToStr(afternoon)), "3/7/2019 2:05:09 PM");
    EXPECT_EQ(Text(D::DateTimeToStr(midnight)), "3/7/2019");
    EXPECT_DOUBLE_EQ(D::StrToDate(u"3/7/2019"), midnight);
    EXPECT_DOUBLE_EQ(D::StrToDate(u"3/7"), At(2026, 3, 7));
    struct {
      const char16_t* text;
      int hour, minute;
    } const times[] = {
        {u"2:05 PM", 14, 5}, {u"pm 2:05", 14, 5}, {u"12:30 AM", 0, 30}, {u"12:30 pm", 12, 30},
        {u"14:05", 14, 5},   {u"AM 1", 1, 0},     {u" 9 ", 9, 0},
    };
    for (const auto& t : times) EXPECT_DOUBLE_EQ(D::StrToTime(t.text), D::EncodeTime(t.hour, t.minute, 0, 0)) << Text(t.text);
    // Rejected: hour 13 or 0 with AM or PM, trailing text, a missing minute, 24:01 and a trailing
    // colon.
    for (const char16_t* bad : {u"13:00 PM", u"0 AM", u"2:05 PM x", u"2:", u"24:01", u"2:05:", u"x"})
      EXPECT_THROW(D::StrToTime(bad), EConvertError) << Text(bad);
    EXPECT_DOUBLE_EQ(D::StrToDateTime(u"3/7/2019 2:05:09 PM"), At(2019, 3, 7, 14, 5, 9));
    EXPECT_DOUBLE_EQ(D::StrToDateTime(u"3/7/2019 PM 2:05"), At(2019, 3, 7, 14, 5));
    EXPECT_DOUBLE_EQ(D::StrToDateTime(u"3/7/2019"), midnight);
    EXPECT_DOUBLE_EQ(D::StrToDateTime(u"14:05"), D::EncodeTime(14, 5, 0, 0));
    // Before day 0 the time is carried as the fraction.
    EXPECT_DOUBLE_EQ(D::StrToDateTime(u"12/29/1899 6:00"), -1.25);
    EXPECT_EQ(ConvertMessage([] { D::StrToDateTime(u"3/7/2019 25:00"); }),
              "'3/7/2019 25:00' is not a valid date and time");
    EXPECT_EQ(ConvertMessage([] { D::StrToDate(u"2/30/2019"); }), "'2/30/2019' is not a valid date");
    EXPECT_EQ(ConvertMessage([] { D::StrToTime(u"nine"); }), "'nine' is not a valid time");
    // None of the failing Try calls below writes the output.
    D::TDateTime untouched = 3;
    EXPECT_FALSE(D::TryStrToDate(u"2/30/2019", untouched));
    EXPECT_FALSE(D::TryStrToTime(u"25:00", untouched));
    EXPECT_FALSE(D::TryStrToDateTime(u"", untouched));
    EXPECT_EQ(untouched, 3);
  }
}

TEST(ScriptDateTime, FormatSpecifiers) {
  DateSettings s(false);
  // Saturday 9 March 2019 14:05:07.045.
  const D::TDateTime v = At(2019, 3, 9, 14, 5, 7, 45);
  struct {
    const char16_t* format;
    const char* expected;
  } const cases[] = {
      {u"c", "3/9/2019 2:05:07 PM"},
      {u"d dd ddd dddd", "9 09 Sat Saturday"},
      {u"ddddd", "3/9/2019"},
      {u"dddddd", "Saturday, March 9, 2019"},
      {u"m mm mmm mmmm", "3 03 Mar March"},
      {u"hh:mm", "14:05"},
      {u"h:m", "14:5"},
      {u"yy yyyy", "19 2019"},
      {u"n nn s ss z zzz", "5 05 7 07 45 045"},
      {u"t|tt", "14:05|2:05:07 PM"},
      {u"h am/pm|h AM/PM|h a/p|h A/P|h ampm", "2 pm|2 PM|2 p|2 P|2 PM"},
      {u"aaa aaaa", "Sat Saturday"},
      {u"e g", "2019 A.D."},
      {u"yyyy/mm/dd hh:nn", "2019/03/09 14:05"},
      {u"'d m y' \"hh\" x", "d m y hh x"},
      {u"YYYY-MM-DD HH:NN:SS.ZZZ", "2019-03-09 14:05:07.045"},
      {u"'unterminated", "unterminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(D::FormatDateTime(c.format, v)), c.expected) << Text(c.format);
  // Hour 0 on a 12-hour clock prints as 12.
  EXPECT_EQ(Text(D::FormatDateTime(u"h ampm", At(2019, 3, 9, 0, 30))), "12 AM");
  {
    DateSettings dayFirst(true);
    // A / in the format prints the date separator in force, here a dot.
    EXPECT_EQ(Text(D::FormatDateTime(u"dd/mm/yyyy hh:nn", v)), "09.03.2019 14:05");
  }
}

TEST(ScriptDateTime, ShortDateAndLongTimeTextsReadBackToTheSecond) {
  FixedClock clock;
  for (bool dayFirst : {true, false}) {
    DateSettings s(dayFirst);
    // Cases cover the first and last years, a value before day zero and a time with 999
    // milliseconds.
    for (D::TDateTime v : {At(1, 1, 1, 0, 0, 1), At(1950, 7, 4, 23, 59, 59), At(2019, 3, 9, 12, 0, 0, 999),
                           At(2026, 12, 31, 0, 30), At(9999, 12, 31, 11, 11, 11), At(1899, 12, 29, 6)}) {
      const std::u16string text = D::DateTimeToStr(v);
      // The long time format prints seconds but not milliseconds, so the text reads back as the
      // value with milliseconds set to 0.
      EXPECT_TRUE(D::SameDateTime(D::StrToDateTime(text), D::RecodeDateTime(v, D::kLeaveAsIs, D::kLeaveAsIs,
                                                                            D::kLeaveAsIs, D::kLeaveAsIs,
                                                                            D::kLeaveAsIs, D::kLeaveAsIs, 0)))
          << Text(text);
    }
  }
}

TEST(ScriptDateTime, ClockIsReplaceable) {
  FixedClock clock;
  // Today is the date part of the clock's Now and Time its fraction.
  EXPECT_DOUBLE_EQ(D::Today(), At(2026, 6, 15));
  EXPECT_TRUE(D::SameDateTime(D::Time(), D::EncodeTime(10, 0, 0, 0)));
  EXPECT_EQ(D::CurrentYear(), 2026);
  EXPECT_TRUE(D::SameDateTime(D::UtcNow(), At(2026, 6, 15, 8)));
}

namespace {

// Winter +1 h, summer +2 h between 29 March 2026 01:00 UTC and 25 October 2026 01:00 UTC.
struct FakeZone {
  static constexpr std::int64_t kSpring = 1'774'746'000, kAutumn = 1'792'890'000;
  // Returns 7200 seconds from kSpring on and before kAutumn, 3600 otherwise.
  static std::int64_t Offset(std::int64_t t) { return t >= kSpring && t < kAutumn ? 7200 : 3600; }
  static constexpr D::TQelZone kZone{Offset};
  const D::TQelZone* old = D::SetZone(&kZone);
  ~FakeZone() { D::SetZone(old); }
};

struct FixedZone {
  // A constant 5 hours 30 minutes, in seconds.
  static std::int64_t Offset(std::int64_t) { return 5 * 3600 + 1800; }
  static constexpr D::TQelZone kZone{Offset};
  const D::TQelZone* old = D::SetZone(&kZone);
  ~FixedZone() { D::SetZone(old); }
};

}  // namespace

TEST(ScriptDateTime, UtcUsesTheOffsetOfTheValuesOwnDate) {
  {
    FakeZone zone;
    FixedClock clock;  // whatever today is
    struct {
      D::TDateTime local, utc;
    } const cases[] = {
        {At(2026, 7, 1, 12), At(2026, 7, 1, 10)},
        {At(2026, 1, 15, 12), At(2026, 1, 15, 11)},
        // Spring gap: 02:30 does not exist; the winter offset applies.
        {At(2026, 3, 29, 2, 30), At(2026, 3, 29, 1, 30)},
        // Autumn overlap: 02:30 happens twice; the summer offset (before the change) applies.
        {At(2026, 10, 25, 2, 30), At(2026, 10, 25, 0, 30)},
        {At(2026, 10, 25, 3, 30), At(2026, 10, 25, 2, 30)},
    };
    for (const auto& c : cases) {
      // Local to UTC subtracts the offset in force on the value's own date, not on today's date
      // from the clock.
      EXPECT_TRUE(D::SameDateTime(D::DateTimeToUTCTime(c.local), c.utc)) << Text(D::DateTimeToStr(c.local));
      // The gap case has no reverse: 01:30 UTC is already summer time and maps back to 03:30.
      if (c.local != At(2026, 3, 29, 2, 30)) {
        EXPECT_TRUE(D::SameDateTime(D::UTCTimeToDateTime(c.utc), c.local)) << Text(D::DateTimeToStr(c.local));
      }
    }
  }
  {
    // A zone without daylight time still converts.
    FixedZone zone;
    // 12:00 minus 5 hours 30 minutes is 06:30.
    EXPECT_TRUE(D::SameDateTime(D::DateTimeToUTCTime(At(2026, 7, 1, 12)), At(2026, 7, 1, 6, 30)));
    EXPECT_TRUE(D::SameDateTime(D::UTCTimeToDateTime(At(2026, 7, 1, 6, 30)), At(2026, 7, 1, 12)));
  }
}

// The system zone through the C library; CTest runs this under set TZ values
// (VX_ZONE_CASE names which), the plain run skips it.
TEST(ScriptDateTimeZone, SystemZoneConvertsWithTheOffsetOfTheDate) {
  const char* zoneCase = std::getenv("VX_ZONE_CASE");
  // Skipped unless a zone case is named.
  if (!zoneCase) GTEST_SKIP() << "runs under a set TZ only";
  const std::string which = zoneCase;
  struct Case {
    D::TDateTime local, utc;
  };
  std::vector<Case> cases;
  if (which == "berlin") {
    cases = {{At(2026, 7, 1, 12), At(2026, 7, 1, 10)},
             {At(2026, 1, 15, 12), At(2026, 1, 15, 11)},
             {At(1990, 8, 1, 0, 30), At(1990, 7, 31, 22, 30)},
             {At(2026, 3, 29, 2, 30), At(2026, 3, 29, 1, 30)}};
  } else if (which == "kolkata") {
    cases = {{At(2026, 7, 1, 12), At(2026, 7, 1, 6, 30)}, {At(2026, 1, 15, 3), At(2026, 1, 14, 21, 30)}};
  } else {
    ASSERT_EQ(which, "utc");
    // Under UTC every value, also one before day zero, converts to itself.
    cases = {{At(2026, 7, 1, 12), At(2026, 7, 1, 12)}, {-1.25, -1.25}};
  }
  for (const Case& c : cases) {
    EXPECT_TRUE(D::SameDateTime(D::DateTimeToUTCTime(c.local), c.utc)) << Text(D::DateTimeToStr(c.local));
    // Locals at hour 2 are skipped for the reverse check, since the Berlin spring case is in the
    // gap and maps back to another hour.
    if (D::Decode(c.local).Hour != 2) {
      EXPECT_TRUE(D::SameDateTime(D::UTCTimeToDateTime(c.utc), c.local)) << Text(D::DateTimeToStr(c.local));
    }
  }
}
