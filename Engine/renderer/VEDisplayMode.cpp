/*
 * Changes and restores the X11 display mode through RandR 1.2. It also holds two pure helpers: the
 * refresh rate of a mode timing and the choice of a mode from a list. SetX11DisplayMode opens its
 * own connection, finds the CRTC to change, lists its output's modes and picks one with
 * ChooseDisplayMode. On the first change of a CRTC it saves that CRTC's setting, then applies the
 * new mode with ApplyCrtc. A request of zero width or height restores every saved CRTC of the
 * display instead. The saved settings are process-wide and guarded by a mutex, and a scoped trap
 * catches X errors during a change so that they do not end the process.
 */
#include "Engine/renderer/VEDisplayMode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace vesk {

std::uint32_t DisplayRefreshRate(std::uint64_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal,
                                 bool doubleScan, bool interlace) {
  // A zero in any timing gives 0 rather than dividing by zero.
  if (dotClock == 0 || hTotal == 0 || vTotal == 0) return 0;
  double lines = vTotal;
  // Example: a 148500000 Hz clock with hTotal 2200 and vTotal 1125 gives 148500000 / 2475000 = 60.
  // Double scan halves the rate, and interlace doubles it.
  if (doubleScan) lines *= 2;
  if (interlace) lines /= 2;
  return static_cast<std::uint32_t>(std::llround(static_cast<double>(dotClock) / (hTotal * lines)));
}

namespace {

bool BitsFit(std::uint32_t requested, std::uint32_t depth) {
  const auto trueColour = [](std::uint32_t bits) { return bits == 24 || bits == 32; };
  // Zero asks for any depth, and 24 and 32 count as the same true-colour depth, so a request for
  // 32 on a 24-bit screen passes.
  return requested == 0 || requested == depth || (trueColour(requested) && trueColour(depth));
}

}  // namespace

std::optional<std::size_t> ChooseDisplayMode(std::span<const TVEDisplayMode> modes,
                                             const TVEDisplayModeRequest& request, std::uint32_t screenDepth) {
  // The modes carry no depth, so depth is checked once against the screen and a misfit rejects
  // every mode.
  if (!BitsFit(request.BitsPerPixel, screenDepth)) return std::nullopt;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const TVEDisplayMode& m = modes[i];
    // The first mode of the right size wins; a requested rate of zero accepts any rate, so list
    // order decides among rates.
    if (m.Width == request.Width && m.Height == request.Height &&
        (request.RefreshRate == 0 || m.RefreshRate == request.RefreshRate))
      return i;
  }
  return std::nullopt;
}

namespace {

// Only the first error code since the trap was armed is kept.
thread_local int tXError = 0;
int RecordXError(Display*, XErrorEvent* e) {
  if (tXError == 0) tXError = e->error_code;
  return 0;
}

struct TDisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;

// Xlib's default handler ends the process on a refused request (a mode that
// does not fit the CRTC is BadMatch); while a change runs, errors are counted
// instead. The handler is process-wide, so it is put back at once.
class TXErrorTrap {
 public:
  explicit TXErrorTrap(Display* d) : FDisplay(d) {
    // The sync flushes earlier requests so that their errors are not counted against the change.
    XSync(d, False);
    tXError = 0;
    FOld = XSetErrorHandler(RecordXError);
  }
  ~TXErrorTrap() {
    // The sync comes before the old handler goes back so that errors from the change's last
    // requests still reach RecordXError.
    XSync(FDisplay, False);
    XSetErrorHandler(FOld);
  }
  TXErrorTrap(const TXErrorTrap&) = delete;
  TXErrorTrap& operator=(const TXErrorTrap&) = delete;
  bool Failed() {
    // Errors arrive asynchronously; the sync makes the server answer every request sent so far
    // before the flag is read.
    XSync(FDisplay, False);
    return tXError != 0;
  }

 private:
  Display* FDisplay;
  int (*FOld)(Display*, XErrorEvent*) = nullptr;
};

struct TResourcesFree {
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct TOutputInfoFree {
  void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct TCrtcInfoFree {
  void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using TResources = std::unique_ptr<XRRScreenResources, TResourcesFree>;
using TOutputInfo = std::unique_ptr<XRROutputInfo, TOutputInfoFree>;
using TCrtcInfo = std::unique_ptr<XRRCrtcInfo, TCrtcInfoFree>;

struct TScreenSize {
  int Width = 0, Height = 0, MmWidth = 0, MmHeight = 0;
  bool operator==(const TScreenSize&) const = default;
};

// A CRTC's picture: what a change replaces and a restore puts back.
struct TCrtcSetting {
  RRCrtc Crtc = 0;
  RRMode Mode = 0;
  int X = 0, Y = 0;
  Rotation Rotate = RR_Rotate_0;
  std::vector<RROutput> Outputs;
};

// What a CRTC showed before the first change made here.
struct TSavedCrtc {
  std::string DisplayName;
  Window Root = 0;
  TCrtcSetting Setting;
  TScreenSize Screen;
};

std::mutex gSavedMutex;
// One entry per display name, root and CRTC, holding the setting before the first change.
std::vector<TSavedCrtc> gSaved;

// One screen (root window) on an open connection, with the size it has now.
struct TScreenState {
  Display* Dpy = nullptr;
  Window Root = 0;
  TScreenSize Size;
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

TScreenState ScreenOf(Display* d, Screen* screen) {
  TScreenState s;
  s.Dpy = d;
  s.Root = RootWindowOfScreen(screen);
  s.Size = {WidthOfScreen(screen), HeightOfScreen(screen), WidthMMOfScreen(screen), HeightMMOfScreen(screen)};
  // The size range bounds the screen: SetScreenSize refuses anything above the maximum, and
  // ApplyCrtc never goes below the minimum.
  XRRGetScreenSizeRange(d, s.Root, &s.MinWidth, &s.MinHeight, &s.MaxWidth, &s.MaxHeight);
  return s;
}

const XRRModeInfo* FindMode(const XRRScreenResources& res, RRMode id) {
  for (int i = 0; i < res.nmode; ++i)
    if (res.modes[i].id == id) return &res.modes[i];
  return nullptr;
}

bool SetScreenSize(TScreenState& s, int width, int height, int mmWidth, int mmHeight) {
  // A size unchanged in pixels sends no request, even when the millimetres differ.
  if (width == s.Size.Width && height == s.Size.Height) return true;
  // A size above the server's maximum is refused before anything is sent.
  if (width > s.MaxWidth || height > s.MaxHeight) return false;
  XRRSetScreenSize(s.Dpy, s.Root, width, height, std::max(mmWidth, 1), std::max(mmHeight, 1));
  s.Size = {width, height, mmWidth, mmHeight};
  return true;
}

// The same dots per millimetre at another size.
int ScaledMm(int pixels, int mm, int basePixels) {
  // Example: 2560 pixels on a screen of 1920 pixels and 508 mm gives 677 mm. With no base size the
  // millimetres come back unchanged.
  return basePixels > 0 ? static_cast<int>(std::lround(static_cast<double>(pixels) * mm / basePixels)) : mm;
}

// Puts a setting on its CRTC. The screen must hold every lit CRTC at every
// step, so it grows before the change and shrinks after it: to the lit area,
// or to keep on a restore.
bool ApplyCrtc(TScreenState& s, TXErrorTrap& trap, const XRRScreenResources& res, const TCrtcSetting& set,
               const TScreenSize* keep) {
  const XRRModeInfo* mode = FindMode(res, set.Mode);
  if (!mode) return false;
  // A rotation of 90 or 270 degrees swaps the mode's width and height on the screen.
  const bool sideways = (set.Rotate & (RR_Rotate_90 | RR_Rotate_270)) != 0;
  int needW = set.X + static_cast<int>(sideways ? mode->height : mode->width);
  int needH = set.Y + static_cast<int>(sideways ? mode->width : mode->height);
  // Every other lit CRTC has to stay on the screen, so the needed size grows to cover their
  // extents.
  for (int i = 0; i < res.ncrtc; ++i) {
    if (res.crtcs[i] == set.Crtc) continue;
    TCrtcInfo other(XRRGetCrtcInfo(s.Dpy, const_cast<XRRScreenResources*>(&res), res.crtcs[i]));
    if (!other || other->mode == 0) continue;
    needW = std::max(needW, other->x + static_cast<int>(other->width));
    needH = std::max(needH, other->y + static_cast<int>(other->height));
  }
  TScreenSize target{std::max(needW, s.MinWidth), std::max(needH, s.MinHeight), 0, 0};
  if (keep) {
    target.Width = std::max(target.Width, keep->Width);
    target.Height = std::max(target.Height, keep->Height);
  }
  const TScreenSize before = s.Size;
  // The saved millimetres are used only when that dimension equals the saved size; otherwise they
  // are scaled from the current dots per millimetre.
  target.MmWidth = keep && target.Width == keep->Width ? keep->MmWidth
                                                       : ScaledMm(target.Width, before.MmWidth, before.Width);
  target.MmHeight = keep && target.Height == keep->Height ? keep->MmHeight
                                                          : ScaledMm(target.Height, before.MmHeight, before.Height);
  // The first step only grows: each side takes the larger of the current and target size, so both
  // the old and the new picture fit during the change.
  const int growW = std::max(before.Width, target.Width), growH = std::max(before.Height, target.Height);
  if (!SetScreenSize(s, growW, growH, ScaledMm(growW, before.MmWidth, before.Width),
                     ScaledMm(growH, before.MmHeight, before.Height)))
    return false;
  const int st =
      XRRSetCrtcConfig(s.Dpy, const_cast<XRRScreenResources*>(&res), set.Crtc, CurrentTime, set.X, set.Y, set.Mode,
                       set.Rotate, const_cast<RROutput*>(set.Outputs.data()), static_cast<int>(set.Outputs.size()));
  // A refused change puts the screen back to its size before the grow.
  if (st != RRSetConfigSuccess || trap.Failed()) {
    SetScreenSize(s, before.Width, before.Height, before.MmWidth, before.MmHeight);
    return false;
  }
  SetScreenSize(s, target.Width, target.Height, target.MmWidth, target.MmHeight);
  return !trap.Failed();
}

TDisplayPtr OpenRandR() {
  TDisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // RandR 1.2 or later is needed for CRTC calls; on these early returns the deleter closes the
  // connection.
  if (!XRRQueryExtension(d.get(), &eventBase, &errorBase) || !XRRQueryVersion(d.get(), &major, &minor) ||
      major < 1 || (major == 1 && minor < 2))
    return nullptr;
  return d;
}

bool RestoreSaved(Display* d, TXErrorTrap& trap) {
  // Entries are matched by display string, since every call opens a fresh connection.
  const std::string name = DisplayString(d);
  std::lock_guard<std::mutex> lock(gSavedMutex);
  bool ok = true;
  // Last change first; a restored CRTC is forgotten, one that failed is kept for the next try.
  for (std::size_t k = gSaved.size(); k-- > 0;) {
    const TSavedCrtc& saved = gSaved[k];
    if (saved.DisplayName != name) continue;
    bool done = false;
    // The saved root is searched among this connection's screens; if it is gone, the entry is kept
    // and the result is false.
    for (int i = 0; i < ScreenCount(d) && !done; ++i) {
      if (RootWindow(d, i) != saved.Root) continue;
      TScreenState s = ScreenOf(d, ScreenOfDisplay(d, i));
      TResources res(XRRGetScreenResourcesCurrent(d, s.Root));
      // The saved screen size is passed as keep, so the screen grows back to at least that size.
      done = res && ApplyCrtc(s, trap, *res, saved.Setting, &saved.Screen);
    }
    if (done)
      gSaved.erase(gSaved.begin() + static_cast<std::ptrdiff_t>(k));
    else
      ok = false;
  }
  return ok;
}

// The lit CRTC showing the window's centre; else the primary output's, else
// the first lit one.
bool FindTarget(Display* d, const XRRScreenResources& res, Window root, Window window, TCrtcSetting& out,
                RROutput& output) {
  // With no window, the centre stays at -1 and no CRTC can rank as showing it.
  int cx = -1, cy = -1;
  if (window != 0) {
    XWindowAttributes attr{};
    Window child = 0;
    // If the window's attributes or position cannot be read, the whole search fails.
    if (!XGetWindowAttributes(d, window, &attr) ||
        !XTranslateCoordinates(d, window, root, attr.width / 2, attr.height / 2, &cx, &cy, &child))
      return false;
  }
  const RROutput primary = XRRGetOutputPrimary(d, root);
  int best = -1;  // 2: shows the window, 1: primary, 0: lit
  auto* resources = const_cast<XRRScreenResources*>(&res);
  for (int i = 0; i < res.noutput; ++i) {
    TOutputInfo oi(XRRGetOutputInfo(d, resources, res.outputs[i]));
    if (!oi || oi->crtc == 0 || oi->connection != RR_Connected) continue;
    TCrtcInfo ci(XRRGetCrtcInfo(d, resources, oi->crtc));
    if (!ci || ci->mode == 0) continue;
    const bool shows = window != 0 && cx >= ci->x && cy >= ci->y && cx < ci->x + static_cast<int>(ci->width) &&
                       cy < ci->y + static_cast<int>(ci->height);
    const int rank = shows ? 2 : res.outputs[i] == primary ? 1 : 0;
    // Only a strictly higher rank replaces the choice, so among equal ranks the first output in
    // the list wins.
    if (rank <= best) continue;
    best = rank;
    output = res.outputs[i];
    out.Crtc = oi->crtc;
    out.Mode = ci->mode;
    out.X = ci->x;
    out.Y = ci->y;
    out.Rotate = ci->rotation;
    out.Outputs.assign(ci->outputs, ci->outputs + ci->noutput);
  }
  // False when no connected output has a lit CRTC.
  return best >= 0;
}

}  // namespace

bool SetX11DisplayMode(std::uintptr_t window, const TVEDisplayModeRequest& request) {
  TDisplayPtr d = OpenRandR();
  if (!d) return false;
  TXErrorTrap trap(d.get());
  if (request.Width == 0 || request.Height == 0) return RestoreSaved(d.get(), trap);

  Screen* screen = DefaultScreenOfDisplay(d.get());
  if (window != 0) {
    XWindowAttributes attr{};
    // The window's own screen replaces the default screen.
    if (!XGetWindowAttributes(d.get(), static_cast<Window>(window), &attr) || trap.Failed()) return false;
    screen = attr.screen;
  }
  TScreenState s = ScreenOf(d.get(), screen);
  TResources res(XRRGetScreenResourcesCurrent(d.get(), s.Root));
  if (!res) return false;
  TCrtcSetting current;
  RROutput output = 0;
  if (!FindTarget(d.get(), *res, s.Root, static_cast<Window>(window), current, output) || trap.Failed())
    return false;

  TOutputInfo oi(XRRGetOutputInfo(d.get(), res.get(), output));
  if (!oi) return false;
  std::vector<TVEDisplayMode> modes;
  std::vector<RRMode> ids;
  // modes and ids stay parallel, so the index that ChooseDisplayMode returns is looked up in ids.
  for (int i = 0; i < oi->nmode; ++i) {
    const XRRModeInfo* m = FindMode(*res, oi->modes[i]);
    if (!m) continue;
    modes.push_back({m->width, m->height,
                     DisplayRefreshRate(m->dotClock, m->hTotal, m->vTotal, (m->modeFlags & RR_DoubleScan) != 0,
                                        (m->modeFlags & RR_Interlace) != 0)});
    ids.push_back(m->id);
  }
  const auto chosen =
      ChooseDisplayMode(modes, request, static_cast<std::uint32_t>(DefaultDepthOfScreen(screen)));
  if (!chosen) return false;

  {
    std::lock_guard<std::mutex> lock(gSavedMutex);
    const std::string name = DisplayString(d.get());
    // The setting is saved only when this display, root and CRTC have no entry yet, so repeated
    // changes keep the first setting for the restore.
    const bool saved = std::any_of(gSaved.begin(), gSaved.end(), [&](const TSavedCrtc& c) {
      return c.DisplayName == name && c.Root == s.Root && c.Setting.Crtc == current.Crtc;
    });
    if (!saved) gSaved.push_back({name, s.Root, current, s.Size});
  }
  // Only the mode changes; position, rotation and outputs stay as they were.
  TCrtcSetting next = current;
  next.Mode = ids[*chosen];
  // With no size to keep, the screen shrinks to the lit area after the change.
  return ApplyCrtc(s, trap, *res, next, nullptr);
}

}  // namespace vesk
