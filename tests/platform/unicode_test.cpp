// Full and simple case mapping and locale collation (ICU behind our wrapper).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/unicode.h"

using namespace platform;

TEST(Unicode, CaseMappingAndCollationFollowTheLocale) {
  SetUnicodeLocale("de_DE.UTF-8");
  EXPECT_EQ(UnicodeCompare(u"\u00C4", u"\u00E4", true), 0);
  EXPECT_NE(UnicodeCompare(u"\u00C4", u"\u00E4", false), 0);
  // Accents still count when case does not.
  EXPECT_NE(UnicodeCompare(u"a", u"\u00E4", true), 0);
  EXPECT_LT(UnicodeCompare(u"a", u"B", false), 0);  // not ordinal
  EXPECT_EQ(UnicodeUpperCase(u"stra\u00DFe"), u"STRASSE");
  EXPECT_EQ(UnicodeLowerCase(u"\u00C4BC"), u"\u00E4bc");
  EXPECT_EQ(UnicodeUpperCaseSimple(u"stra\u00DFe"), u"STRA\u00DFE");
  // A character outside the BMP keeps its pair: U+10428 upper-cases to U+10400.
  EXPECT_EQ(UnicodeUpperCaseSimple(u"\xD801\xDC28"), u"\xD801\xDC00");
  SetUnicodeLocale("C");
  EXPECT_EQ(UnicodeCompare(u"\u00C4", u"\u00E4", true), 0);
}

TEST(Unicode, ALocaleChangeReachesCollatorsOfOtherThreads) {
  SetUnicodeLocale("C");
  int before = 1, after = 1;
  std::thread([&] { before = UnicodeCompare(u"a", u"A", true); }).join();
  EXPECT_EQ(before, 0);
  // Swedish sorts "ä" after "z"; the root rules put it beside "a".
  EXPECT_LT(UnicodeCompare(u"\u00E4", u"z", false), 0);
  SetUnicodeLocale("sv_SE");
  std::thread([&] { after = UnicodeCompare(u"\u00E4", u"z", false); }).join();
  EXPECT_GT(after, 0);
  EXPECT_GT(UnicodeCompare(u"\u00E4", u"z", false), 0);
  SetUnicodeLocale("C");
}
