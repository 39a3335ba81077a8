// Choosing a display mode from the list an output offers; the change itself
// runs against a virtual X server in x11_smoke_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Engine/renderer/VEDisplayMode.h"

namespace vesk {
namespace {

// Each row gives a pixel clock in hertz, the horizontal and vertical totals, and the scan flags.
// The expected rate is clock / (HTotal * VTotal) rounded to the nearest whole hertz: 40000000 /
// (1056 * 628) = 60.3 gives 60, and 25175000 / (800 * 525) = 59.94 gives 60. Double scan halves
// the rate, so 12587500 / (400 * 525) = 59.94 becomes 29.97 and rounds to 30. Interlacing doubles
// it, so 74250000 / (2200 * 1125) = 30 frames becomes 60 fields. A zero clock or a zero total
// gives 0.
TEST(DisplayMode, RefreshRateRoundsToTheNearestHertz) {
  const struct {
    std::uint64_t Clock;
    std::uint32_t HTotal, VTotal;
    bool DoubleScan, Interlace;
    std::uint32_t Hz;
  } rows[] = {
      {40000000, 1056, 628, false, false, 60},   // 60.3
      {148500000, 2200, 1125, false, false, 60},  // 60.0
      {74175000, 1650, 750, false, false, 60},   // 59.94
      {49500000, 1056, 625, false, false, 75},
      {25175000, 800, 525, false, false, 60},    // 59.94
      {56250000, 1200, 625, false, false, 75},
      {12587500, 400, 525, true, false, 30},     // double scan halves the rate
      {74250000, 2200, 1125, false, true, 60},   // interlaced 1080i: 60 fields
      {0, 1280, 1024, false, false, 0},          // no timing (a virtual server's first mode)
      {40000000, 0, 628, false, false, 0},
      {40000000, 1056, 0, false, false, 0},
  };
  // The failure message shows the division behind a wrong rate.
  for (const auto& r : rows)
    EXPECT_EQ(DisplayRefreshRate(r.Clock, r.HTotal, r.VTotal, r.DoubleScan, r.Interlace), r.Hz)
        << r.Clock << " / (" << r.HTotal << " * " << r.VTotal << ")";
}

// Modes are searched in list order. A mode fits when its width and height match exactly and its
// rate equals the request, and a requested rate of 0 accepts any rate. The depth is checked
// against the screen depth passed separately: 24 and 32 bits are accepted on each other's screens,
// and 0 bits takes the screen's own depth. 16 bits is refused on a 24-bit screen, and 32 bits is
// refused on a 16-bit one.
TEST(DisplayMode, TheFirstListedModeThatFitsIsChosen) {
  // The rows expect positions in this list. The duplicate 800x600 at 60 Hz sits at indices 4 and
  // 5, so the test can check that the earlier one is taken. The 640x480 mode with rate 0 stands
  // for a mode without timing.
  const std::vector<TVEDisplayMode> modes = {
      {1920, 1080, 60}, {1920, 1080, 50}, {1280, 1024, 75}, {1280, 1024, 60},
      {800, 600, 60},   {800, 600, 60},   {640, 480, 0},
  };
  // Chosen is the expected index into modes, or nullopt when nothing fits.
  const struct {
    const char* Name;
    TVEDisplayModeRequest Request;
    std::uint32_t Depth;
    std::optional<std::size_t> Chosen;
  } rows[] = {
      {"size and rate", {1280, 1024, 24, 60}, 24, 3},
      {"the first of equal modes", {800, 600, 24, 60}, 24, 4},
      {"rate 0 takes the first of that size", {1920, 1080, 24, 0}, 24, 0},
      {"rate 0 takes a mode without timing", {640, 480, 24, 0}, 24, 6},
      {"a mode without timing has no rate", {640, 480, 24, 60}, 24, std::nullopt},
      {"32 bits on a 24-bit screen", {1920, 1080, 32, 50}, 24, 1},
      {"24 bits on a 32-bit screen", {1920, 1080, 24, 50}, 32, 1},
      {"bits 0 take the screen's", {1280, 1024, 0, 75}, 16, 2},
      {"the screen's own depth", {1280, 1024, 16, 75}, 16, 2},
      {"16 bits on a 24-bit screen", {1280, 1024, 16, 75}, 24, std::nullopt},
      {"32 bits on a 16-bit screen", {1280, 1024, 32, 75}, 16, std::nullopt},
      {"no such rate", {1920, 1080, 24, 75}, 24, std::nullopt},
      {"no such size", {1024, 768, 24, 60}, 24, std::nullopt},
      {"width and height are not swapped", {1080, 1920, 24, 60}, 24, std::nullopt},
  };
  // Each request lists width, height, bits and rate in that order, as the row names show.
  for (const auto& r : rows) EXPECT_EQ(ChooseDisplayMode(modes, r.Request, r.Depth), r.Chosen) << r.Name;
  // An empty mode list yields no choice, whatever the request.
  EXPECT_EQ(ChooseDisplayMode({}, {800, 600, 24, 60}, 24), std::nullopt);
}

}  // namespace
}  // namespace vesk
