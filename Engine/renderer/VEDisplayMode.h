#pragma once
// Display-mode changes on the X server named by DISPLAY, through RandR.
// This header carries no X11 types: Xlib's macros stay inside the one file
// that talks to the server.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vesk {

// One mode an output can show, as RandR lists it.
struct TVEDisplayMode {
  std::uint32_t Width = 0, Height = 0;
  std::uint32_t RefreshRate = 0;  // whole Hz; 0 when the server gives no timing
};

struct TVEDisplayModeRequest {
  std::uint32_t Width = 0, Height = 0;
  std::uint32_t BitsPerPixel = 0;  // 0: any
  std::uint32_t RefreshRate = 0;   // 0: any
};

// dotClock / (hTotal * vTotal), with the vertical total doubled for double
// scan and halved for interlace, rounded to the nearest Hz; 0 without timing.
std::uint32_t DisplayRefreshRate(std::uint64_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal,
                                 bool doubleScan, bool interlace);

// The first mode of the list whose size and rate equal the request. X has one
// depth per screen, so the bits per pixel only have to fit screenDepth: equal,
// or both the usual 24-bit colour (24 and 32 alike). A request of 0 for the
// rate or the bits takes any; a mode without timing fits only a rate of 0.
std::optional<std::size_t> ChooseDisplayMode(std::span<const TVEDisplayMode> modes,
                                             const TVEDisplayModeRequest& request, std::uint32_t screenDepth);

// Sets the chosen mode on the output that shows window (the primary output, or
// the first lit one, for window 0) and answers whether the server took it. A
// width or height of 0 restores every output changed here to the mode it had
// before its first change (true when nothing was changed). False without a
// display, without RandR 1.2 or without a fitting mode.
bool SetX11DisplayMode(std::uintptr_t window, const TVEDisplayModeRequest& request);

}  // namespace vesk
