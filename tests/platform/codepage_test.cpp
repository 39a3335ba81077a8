#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = platform::AnsiToUtf8(all);
  const auto back = platform::Utf8ToAnsi(utf8);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(CodePage, MapsWindows1252Characters) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "\xC2\x81"},      // undefined: kept as the C1 control
      {0x9F, "\xC5\xB8"},      // Y with diaeresis
      {0xE9, "\xC3\xA9"},      // e acute
      {'A', "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::AnsiToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
    EXPECT_EQ(platform::Utf8ToAnsi(c.utf8), std::string(1, static_cast<char>(c.byte))) << int(c.byte);
  }
}

TEST(CodePage, RefusesWhatTheCodePageCannotHold) {
  EXPECT_FALSE(platform::Utf8ToAnsi("\xE4\xB8\xAD").has_value());  // CJK character
  EXPECT_FALSE(platform::Utf8ToAnsi("\xC3").has_value());          // cut-off sequence
  EXPECT_FALSE(platform::Utf8ToAnsi("\xFF").has_value());          // not UTF-8
  // Overlong forms of '/', 'A' and 0xE9 are not UTF-8 either.
  for (const char* overlong : {"\xC0\xAF", "\xC1\x81", "\xE0\x83\xA9", "\xF0\x80\x81\x81"})
    EXPECT_FALSE(platform::Utf8ToAnsi(overlong).has_value()) << overlong;
}

}  // namespace
