// Script date and time: the calendar rules behind the class DateTime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/script/ScriptEngine/QelIncDateTime.h"
#include "Engine/script/ScriptEngine/QelIncExceptions.h"
#include "Engine/util/VEFormatSettings.h"

using namespace vesk;
namespace D = vesk::QelDateTime;

namespace {

// Omitted time fields are zero, so At(2018, 1, 1) is midnight. Invalid fields throw EConvertError
// from EncodeDateTime.
D::TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0) {
  return D::EncodeDateTime(y, m, d, h, n, s, z);
}

// Returns the text of an EConvertError, or "(no error)" when nothing throws. A missing throw then
// shows up as a message mismatch. Other exception types propagate to gtest.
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
  // 1 January 2018 was a Monday. DayOfTheWeek counts ISO style with Monday = 1, while DayOfWeek
  // counts Sunday = 1, so Monday is 2.
  EXPECT_EQ(D::DayOfTheWeek(jan1st2018), 1);
  EXPECT_EQ(D::DayOfWeek(jan1st2018), 2);

  int isoYear = 0;
  // 1 January 2016 was a Friday, so it lies in ISO week 53 of 2015, and the year comes back
  // through isoYear.
  EXPECT_EQ(D::WeekOfTheYear(At(2016, 1, 1), isoYear), 53);
  EXPECT_EQ(isoYear, 2015);

  struct {
    int year, weeks;
  } const weeks[] = {{2015, 53}, {2016, 52}, {2020, 53}};
  // An ISO year has 53 weeks when it starts on a Thursday, like 2015, or is a leap year starting
  // on a Wednesday, like 2020. 2016 started on a Friday.
  for (const auto& w : weeks) EXPECT_EQ(D::WeeksInAYear(w.year), w.weeks) << w.year;

  // One month on from 31 January clamps to 28 February in 2019. The time fields stay unchanged.
  const D::TFields inc = D::Decode(D::Inc(D::TUnit::Month, At(2019, 1, 31, 10, 20, 30, 400), 1));
  EXPECT_EQ((std::vector{inc.Year, inc.Month, inc.Day, inc.Hour, inc.Minute, inc.Second, inc.MSec}),
            (std::vector{2019, 2, 28, 10, 20, 30, 400}));

  // Monday 00:00 to Tuesday 23:59.
  const D::TDateTime monday = At(2018, 1, 1), tuesday = At(2018, 1, 2, 23, 59);
  // The later value comes first here and the count is still positive. 1 + 1439/1440 = 1.99931 days
  // truncates to 1 whole day.
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Day, tuesday, monday), 1);
  EXPECT_NEAR(D::UnitSpan(D::TUnit::Day, tuesday, monday), 1.99931, 1e-5);

  // 13 days is under two whole weeks and 15 days is over two.
  EXPECT_LE(D::UnitsBetween(D::TUnit::Week, monday + 13, monday), 1);
  EXPECT_GT(D::UnitsBetween(D::TUnit::Week, monday + 15, monday), 1);

  EXPECT_EQ(D::HoursOfThe(D::TPeriod::Day, At(2018, 5, 5, 15, 30)), 15);
  // At 2 January 01:00, the hours of the year are 24 + 1.
  EXPECT_EQ(D::HoursOfThe(D::TPeriod::Year, At(2018, 1, 2, 1)), 25);

  // Any day of February 2020 gives the same month end, because 2020 is a leap year.
  for (int day : {1, 15, 29}) {
    const D::TFields end = D::Decode(D::EndOfThe(D::TPeriod::Month, At(2020, 2, day, 12)));
    EXPECT_EQ((std::vector{end.Year, end.Month, end.Day, end.Hour, end.Minute, end.Second, end.MSec}),
              (std::vector{2020, 2, 29, 23, 59, 59, 999}));
  }

  // 24:00:00.000 counts as a valid time, but one millisecond past it does not.
  EXPECT_TRUE(D::IsValidTime(24, 0, 0, 0));
  EXPECT_FALSE(D::IsValidTime(24, 0, 0, 1));
  // Setting the day to 30 in February 2019 makes an invalid date, so Recode throws instead of
  // rolling over.
  EXPECT_THROW(D::RecodeDateTime(At(2019, 2, 10), D::kLeaveAsIs, D::kLeaveAsIs, 30, D::kLeaveAsIs,
                                 D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs),
               EConvertError);
}

TEST(ScriptDateTime, ValuesBeforeDayZeroCarryTheTimeAsTheFraction) {
  // For a negative serial, the integer part counts days back from 30 December 1899, and the
  // fraction's magnitude is the time. So -1.25 is 29 December at 06:00, not 18:00.
  const D::TFields f = D::Decode(-1.25);
  EXPECT_EQ((std::vector{f.Year, f.Month, f.Day, f.Hour, f.Minute}), (std::vector{1899, 12, 29, 6, 0}));
  EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6), -1.25);
  // Six hours forward from 29 December 00:00 (mended: not -0.75).
  EXPECT_DOUBLE_EQ(D::Inc(D::TUnit::Hour, -1, 6), -1.25);
  // 29 December 06:00 plus 18 hours is 30 December 00:00, which is exactly 0.
  EXPECT_DOUBLE_EQ(D::Inc(D::TUnit::Hour, -1.25, 18), 0);
  // -0.25 and 0.25 both name 30 December 1899 06:00 (mended: span 0, not 0.5).
  EXPECT_EQ(D::UnitSpan(D::TUnit::Day, -0.25, 0.25), 0);
  EXPECT_TRUE(D::SameDateTime(-0.25, 0.25));
  // From 29 December 06:00 to 30 December 06:00 is 24 hours, even though the serials differ by
  // 1.5.
  EXPECT_NEAR(D::UnitSpan(D::TUnit::Hour, -1.25, 0.25), 24, 1e-9);
  // DateOf and TimeOf keep the serial's sign (-1 and -0.25) rather than flooring, which would give
  // -2 and 0.75.
  EXPECT_DOUBLE_EQ(D::DateOf(-1.25), -1);
  EXPECT_DOUBLE_EQ(D::TimeOf(-1.25), -0.25);
  EXPECT_DOUBLE_EQ(D::StartOfThe(D::TPeriod::Day, -1.25), -1);
  const D::TFields end = D::Decode(D::EndOfThe(D::TPeriod::Day, -1.25));
  EXPECT_EQ((std::vector{end.Day, end.Hour, end.MSec}), (std::vector{29, 23, 999}));
  D::TDateTime v = -1.25;
  // ReplaceDate keeps the 06:00 read from the negative serial when it moves to a positive date.
  D::ReplaceDate(v, At(2000, 1, 1));
  EXPECT_EQ(D::Decode(v).Hour, 6);
  EXPECT_EQ(D::Decode(v).Year, 2000);
}

TEST(ScriptDateTime, PartsOfPeriodsAndBounds) {
  // Wednesday 15 March 2017 13:14:15.016.
  const D::TDateTime v = At(2017, 3, 15, 13, 14, 15, 16);
  // 13:14:15.016 is 47,655,016 ms into the day.
  const std::int64_t dayMs = ((13 * 60 + 14) * 60 + 15) * 1000 + 16;
  struct {
    D::TPeriod period;
    std::int64_t dayOfPeriod;
  } const periods[] = {{D::TPeriod::Year, 31 + 28 + 15}, {D::TPeriod::Month, 15}, {D::TPeriod::Week, 3},
                       {D::TPeriod::Day, 1}};
  for (const auto& p : periods) {
    // dayOfPeriod counts from 1: day 74 of the year, 15 of the month, 3 of the Monday-based week.
    // For example, the hours of the year are 73 × 24 + 13 = 1765.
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
  // The week starts on Monday, 13 March.
  EXPECT_DOUBLE_EQ(D::StartOfThe(D::TPeriod::Week, v), At(2017, 3, 13));
  // SameDateTime is used because .999 of a day's last millisecond may not round-trip exactly
  // through the double.
  EXPECT_TRUE(D::SameDateTime(D::EndOfThe(D::TPeriod::Week, v), At(2017, 3, 19, 23, 59, 59, 999)));
  EXPECT_TRUE(D::SameDateTime(D::EndOfThe(D::TPeriod::Year, v), At(2017, 12, 31, 23, 59, 59, 999)));

  int y, m, d, dow;
  // The return value is the leap-year flag: 2017 is false and 2000 is true.
  EXPECT_FALSE(D::DecodeDateFully(v, y, m, d, dow));
  EXPECT_EQ(dow, 4);  // Wednesday, Sunday counting 1
  EXPECT_TRUE(D::DecodeDateFully(At(2000, 6, 1), y, m, d, dow));

  // 1 March 2015 is a Sunday: it belongs to the last week of February.
  int week;
  // Weeks are Monday-based, so a Sunday whose Monday lies in February counts in February's week 4,
  // with ISO day 7.
  D::DecodeDateMonthWeek(At(2015, 3, 1), y, m, week, dow);
  EXPECT_EQ((std::vector{y, m, week, dow}), (std::vector{2015, 2, 4, 7}));
  // 15 March 2017 is the third Wednesday of March. Here "week" is the occurrence number and day 3
  // is the ISO Wednesday.
  D::DecodeDayOfWeekInMonth(At(2017, 3, 15), y, m, week, dow);
  EXPECT_EQ((std::vector{y, m, week, dow}), (std::vector{2017, 3, 3, 3}));
  EXPECT_DOUBLE_EQ(D::EncodeDayOfWeekInMonth(2017, 3, 3, 3), At(2017, 3, 15));
  EXPECT_DOUBLE_EQ(D::EncodeDateMonthWeek(2015, 2, 4, 7), At(2015, 3, 1));
  // Day 366 exists only in a leap year such as 2016.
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
  // Against 29 February 2016 12:00: one year on clamps to 28 February, four years back lands on
  // leap 2012, and 60 days back passes 29 + 31 days to reach 31 December.
  for (const auto& c : incs) EXPECT_TRUE(D::SameDateTime(D::Inc(c.unit, v, c.count), c.expected)) << c.count;
  // 9000 years on gives year 11016, which Inc rejects. A day count of max int64 is rejected rather
  // than overflowing silently.
  EXPECT_THROW(D::Inc(D::TUnit::Year, v, 9000), EConvertError);
  EXPECT_THROW(D::Inc(D::TUnit::Day, v, std::numeric_limits<std::int64_t>::max()), EConvertError);

  int y = 2019, m = 1, d = 31;
  // Two months back from 31 January reaches November, whose day clamps to 30.
  D::IncAMonth(y, m, d, -2);
  EXPECT_EQ((std::vector{y, m, d}), (std::vector{2018, 11, 30}));

  const D::TDateTime a = At(2000, 1, 1), b = At(2001, 1, 1, 6);
  // 2000 is a leap year, so a to b is 366 days and 6 hours. Whole years and months come out the
  // same in either argument order.
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Year, a, b), 1);
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Month, b, a), 12);
  EXPECT_EQ(D::UnitsBetween(D::TUnit::Hour, a, b), 366 * 24 + 6);
  EXPECT_EQ(D::UnitsBetween(D::TUnit::MilliSecond, a, b), (366 * 24 + 6) * 3'600'000LL);
  // Year spans divide the days by 365.25, giving 366.25 / 365.25.
  EXPECT_NEAR(D::UnitSpan(D::TUnit::Year, a, b), 366.25 / 365.25, 1e-12);

  // CompareDate ignores the time of day. CompareTime ignores the date, so 18:00 is later than b's
  // 06:00.
  EXPECT_EQ(D::CompareDate(a, a + 0.5), 0);
  EXPECT_EQ(D::CompareDate(a, b), -1);
  EXPECT_EQ(D::CompareTime(a + 0.75, b), 1);
  EXPECT_EQ(D::CompareDateTime(a + 0.25, a + 0.5), -1);
  EXPECT_EQ(D::CompareDateTime(b, a), 1);
  // Within one rounded millisecond.
  EXPECT_EQ(D::CompareDateTime(a + 0.5, a + 0.5 + 1e-9), 0);
  // b - 1 is 31 December 2000 06:00. Only the time part is compared, so it matches a + 0.25.
  EXPECT_TRUE(D::SameTime(a + 0.25, b - 1));
  EXPECT_TRUE(D::IsSameDay(a + 0.999, a + 0.1));
  EXPECT_FALSE(D::IsSameDay(a + 1, a));
}

TEST(ScriptDateTime, EncodingErrorsNameTheirFields) {
  // Pins the separators the expected messages rely on: '.' in dates, ':' in times and ',' before
  // milliseconds. The destructor restores the previous settings, so later tests see them again.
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
  // 2019 is not a leap year.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDate(2019, 2, 29); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertMessage([] { D::EncodeTime(1, 60, 0, 0); }), "Invalid argument to time encode");
  // The message writes the fields unpadded, as given.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateTime(2019, 13, 1, 2, 3, 4, 5); }),
            "'2019.13.1 2:3:4,5' is not a valid date and time");
  EXPECT_EQ(ConvertMessage([] {
              D::RecodeDateTime(At(2019, 2, 10, 8, 9, 10, 11), D::kLeaveAsIs, D::kLeaveAsIs, 30, D::kLeaveAsIs,
                                D::kLeaveAsIs, D::kLeaveAsIs, D::kLeaveAsIs);
            }),
            "'2019.2.30 8:9:10,11' is not a valid date and time");
  // 2019 has only 365 days.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateDay(2019, 366); }), "(2019, 366) is not a valid DateDay pair");
  // 2016 has 52 ISO weeks, so week 53 is rejected.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateWeek(2016, 53, 1); }), "(2016, 53, 1) is not a valid DateWeek triplet");
  EXPECT_EQ(ConvertMessage([] { D::EncodeDateMonthWeek(2016, 1, 6, 1); }),
            "(2016, 1, 6, 1) is not a valid DateMonthWeek quad");
  // February 2015 has four Mondays.
  EXPECT_EQ(ConvertMessage([] { D::EncodeDayOfWeekInMonth(2015, 2, 5, 1); }),
            "(2015, 2, 5, 1) is not a valid DayOfWeekInMonth quad");
  // A NaN serial is rejected rather than decoded.
  EXPECT_EQ(ConvertMessage([] { D::Decode(std::nan("")); }), "Date and time out of range");

  // 7 marks the output. Every failing Try call must leave it untouched.
  D::TDateTime untouched = 7;
  EXPECT_FALSE(D::TryEncodeDate(0, 1, 1, untouched));
  EXPECT_FALSE(D::TryRecodeDateTime(std::nan(""), 1, 1, 1, 0, 0, 0, 0, untouched));
  EXPECT_FALSE(D::TryEncodeDateWeek(2015, 54, untouched));
  EXPECT_EQ(untouched, 7);
  // kLeaveAsIs keeps February, and the new year 2020 makes day 29 valid.
  EXPECT_TRUE(D::TryRecodeDateTime(At(2019, 2, 10), 2020, D::kLeaveAsIs, 29, D::kLeaveAsIs, D::kLeaveAsIs,
                                   D::kLeaveAsIs, D::kLeaveAsIs, untouched));
  EXPECT_DOUBLE_EQ(untouched, At(2020, 2, 29));
}

// Every day of 1900 to 2100 against Python's ISO calendar.
TEST(ScriptDateTime, IsoWeeksAgreeWithAnIndependentCalendar) {
  std::ifstream in(VX_FIXTURE_BUILD_DIR "/datetime/iso_weeks.bin", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 8u);
  std::int32_t first;
  std::uint32_t count;
  // The header is an int32 first serial and a uint32 row count, copied in host byte order. Then
  // come count rows of 5 bytes.
  std::memcpy(&first, bytes.data(), 4);
  std::memcpy(&count, bytes.data() + 4, 4);
  ASSERT_EQ(bytes.size(), 8u + 5u * count);
  // 1900 to 2100 is 201 years, about 73,415 days.
  ASSERT_GT(count, 73'000u);
  int failures = 0;
  // Stops after five failures to keep the output short.
  for (std::uint32_t i = 0; i < count && failures < 5; ++i) {
    const unsigned char* row = bytes.data() + 8 + 5 * i;
    // Each row holds the ISO year as a little-endian 16-bit value in bytes 0 and 1, then the ISO
    // week, the ISO weekday and the weeks in that calendar year.
    const int isoYear = row[0] | row[1] << 8, week = row[2], isoDow = row[3], weeksInYear = row[4];
    // Adding 0.5 puts each value at noon, so decoding never sits on a midnight rounding edge.
    const D::TDateTime v = first + static_cast<double>(i) + 0.5;
    int y = 0, w = 0, dow = 0;
    D::DecodeDateWeek(v, y, w, dow);
    int yearOfWeek = 0;
    // The Sunday-first weekday comes from isoDow % 7 + 1. For example, ISO Sunday 7 gives 1 and
    // Monday 1 gives 2.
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
