/*
 * Sends the script console's operations to hooks the host supplies, and registers them as the
 * Console and Colors methods of module "System". The hook set sits in one shared_ptr slot.
 * QelSetConsoleHooks replaces it whole with atomic_store, and each operation reads it with
 * atomic_load, so a call keeps the set it loaded even if the host publishes another meanwhile. An
 * operation calls its hook when that member is set; otherwise it does nothing or returns an empty
 * string, false, 0 or white. The method table maps script overload names to these functions and to
 * typed Write templates that format a value before output.
 */
#include "Engine/scriptlib/QelIncConsole.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/scriptlib/QelSystemSources.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// The slot starts with an empty hook struct, not null, so Hooks() always yields an object and
// callers test only the member. The function-local static is created on first use.
std::shared_ptr<const TQelConsoleHooks>& HookSlot() {
  static std::shared_ptr<const TQelConsoleHooks> hooks = std::make_shared<const TQelConsoleHooks>();
  return hooks;
}

// Returns a counted copy, which keeps the loaded set alive for the caller's whole call even if
// another thread publishes a new set.
std::shared_ptr<const TQelConsoleHooks> Hooks() { return std::atomic_load(&HookSlot()); }

}  // namespace

void QelSetConsoleHooks(TQelConsoleHooks hooks) {
  // The new set is built completely before the swap, so a reader sees either the old set or the
  // new one.
  std::atomic_store(&HookSlot(), std::make_shared<const TQelConsoleHooks>(std::move(hooks)));
}

namespace QelConsole {

void Clear() {
  // The if-initialiser holds the loaded set until the hook returns; each operation below follows
  // this pattern.
  if (auto h = Hooks(); h->ClearProc) h->ClearProc();
}
void ClearLine() {
  if (auto h = Hooks(); h->ClearLineProc) h->ClearLineProc();
}
void CursorTo(std::int32_t x, std::int32_t y) {
  if (auto h = Hooks(); h->CursorToProc) h->CursorToProc(x, y);
}
void ScrollTo(std::int32_t x, std::int32_t y) {
  if (auto h = Hooks(); h->ScrollToProc) h->ScrollToProc(x, y);
}
void Write(const std::u16string& text) {
  if (auto h = Hooks(); h->WriteProc) h->WriteProc(text);
}
void WriteLine(const std::u16string& text) {
  // There is no separate line hook. CR LF is appended and sent through WriteProc in one call, so
  // "abc" arrives as "abc\r\n".
  if (auto h = Hooks(); h->WriteProc) h->WriteProc(text + u"\r\n");
}
std::u16string ReadLine() {
  auto h = Hooks();
  return h->ReadLineProc ? h->ReadLineProc() : std::u16string();
}
std::u16string ReadKey() {
  auto h = Hooks();
  return h->ReadKeyProc ? h->ReadKeyProc() : std::u16string();
}
bool KeyPressed() {
  auto h = Hooks();
  return h->KeyPressedProc ? h->KeyPressedProc() : false;
}
std::int64_t ReadInt() {
  std::uint64_t bits = 0;
  // The line is parsed at the I64 width. Bad or overflowing text gives 0, so "12x" reads as 0,
  // "-5" as -5 and the hex form "$FF" as 255.
  return QelConvert::ParseInteger(ReadLine(), QelConvert::TIntWidth::I64, bits) ? static_cast<std::int64_t>(bits) : 0;
}
double ReadFloat() {
  double v = 0;
  // A failed parse returns 0, the same as the text "0".
  return QelConvert::ParseFloat(ReadLine(), *VEFormatSettings(), v) ? v : 0;
}
std::u16string GetLine(std::int32_t index) {
  auto h = Hooks();
  return h->GetLineProc ? h->GetLineProc(index) : std::u16string();
}
void SetLine(std::int32_t index, const std::u16string& text) {
  if (auto h = Hooks(); h->SetLineProc) h->SetLineProc(index, text);
}
TColor GetBackgroundColor() {
  auto h = Hooks();
  return h->GetBackgroundColorProc ? h->GetBackgroundColorProc() : 0;
}
void SetBackgroundColor(TColor c) {
  if (auto h = Hooks(); h->SetBackgroundColorProc) h->SetBackgroundColorProc(c);
}
TColor GetForegroundColor() {
  auto h = Hooks();
  // The unset default is 0xFFFFFF, while the background's unset default is 0.
  return h->GetForegroundColorProc ? h->GetForegroundColorProc() : 0xFFFFFF;
}
void SetForegroundColor(TColor c) {
  if (auto h = Hooks(); h->SetForegroundColorProc) h->SetForegroundColorProc(c);
}

std::u16string PointerText(std::uint32_t address) {
  if (!address) return u"nil";
  char buf[16];
  // Produces exactly eight zero-padded digits, so 0x1A2B gives "$00001A2B". The sixteen-byte
  // buffer holds "$", eight digits and the terminator.
  std::snprintf(buf, sizeof buf, "$%08X", address);
  return DecodeUTF8(buf);
}

TColor RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Red goes in the low byte, so RGB(255, 128, 0) is 0x0080FF. The three Value functions shift and
  // truncate to get each byte back.
  return TColor{red} | TColor{green} << 8 | TColor{blue} << 16;
}
std::uint8_t RedValue(TColor c) { return static_cast<std::uint8_t>(c); }
std::uint8_t GreenValue(TColor c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t BlueValue(TColor c) { return static_cast<std::uint8_t>(c >> 16); }

}  // namespace QelConsole

namespace uQelIncConsole {

namespace {

using S = std::u16string;

// The text of each Write overload's value.
template <class T>
S Text(T v) {
  // Dispatch happens at compile time. Floats are widened to double and formatted with 15 general
  // digits. In the last branch, unary + promotes the 8-bit types so they print as numbers: uint8
  // 65 prints "65", not "A".
  if constexpr (std::is_same_v<T, bool>) return v ? u"True" : u"False";
  else if constexpr (std::is_floating_point_v<T>)
    return DecodeUTF8(VEFloatToText(static_cast<double>(v), TVEFloatFormat::ffGeneral, 15, 0, *VEFormatSettings()));
  else if constexpr (std::is_same_v<T, TQelCurrency>) return DecodeUTF8(VECurrencyToText(v.Raw, *VEFormatSettings()));
  else if constexpr (std::is_same_v<T, TQelZText>) return v.Text;
  else if constexpr (std::is_same_v<T, S>) return v;
  else return DecodeUTF8(std::to_string(+v));
}

template <class T>
void Write(T v) {
  // The value becomes text first and then goes through the single WriteProc path.
  QelConsole::Write(Text(v));
}
template <class T>
void WriteLine(T v) {
  QelConsole::WriteLine(Text(v));
}
// Overload [12] takes this path instead of Text, so address 0 prints "nil".
void WritePointer(std::uint32_t p) { QelConsole::Write(QelConsole::PointerText(p)); }
void WriteLinePointer(std::uint32_t p) { QelConsole::WriteLine(QelConsole::PointerText(p)); }
// WriteLine[21] takes no argument and writes only CR LF.
void WriteLineBreak() { QelConsole::Write(u"\r\n"); }

// The overloads [0] to [19] of Write and WriteLine; [20] (objects) is script text.
#define VX_WRITE_ROWS(Name, Fn, PointerFn)                   \
  QelClassLevel<&Fn<std::uint8_t>>(u"Console." Name "[0]"),  \
  QelClassLevel<&Fn<std::int8_t>>(u"Console." Name "[1]"),   \
  QelClassLevel<&Fn<std::uint16_t>>(u"Console." Name "[2]"), \
  QelClassLevel<&Fn<std::int16_t>>(u"Console." Name "[3]"),  \
  QelClassLevel<&Fn<std::uint32_t>>(u"Console." Name "[4]"), \
  QelClassLevel<&Fn<std::int32_t>>(u"Console." Name "[5]"),  \
  QelClassLevel<&Fn<std::int64_t>>(u"Console." Name "[6]"),  \
  QelClassLevel<&Fn<std::uint64_t>>(u"Console." Name "[7]"), \
  QelClassLevel<&Fn<float>>(u"Console." Name "[8]"),         \
  QelClassLevel<&Fn<double>>(u"Console." Name "[9]"),        \
  QelClassLevel<&Fn<TQelCurrency>>(u"Console." Name "[10]"), \
  QelClassLevel<&Fn<bool>>(u"Console." Name "[11]"),         \
  QelClassLevel<&PointerFn>(u"Console." Name "[12]"),        \
  QelClassLevel<&Fn<S>>(u"Console." Name "[13]"),            \
  QelClassLevel<&Fn<S>>(u"Console." Name "[14]"),            \
  QelClassLevel<&Fn<S>>(u"Console." Name "[15]"),            \
  QelClassLevel<&Fn<TQelZText>>(u"Console." Name "[16]"),    \
  QelClassLevel<&Fn<S>>(u"Console." Name "[17]"),            \
  QelClassLevel<&Fn<TQelZText>>(u"Console." Name "[18]"),    \
  QelClassLevel<&Fn<TQelZText>>(u"Console." Name "[19]")

// Each VX_WRITE_ROWS expands to twenty rows, so Write and WriteLine indices [0] to [19] follow the
// macro's type order. Overloads 13, 14, 15 and 17 share the u16string template, and 16, 18 and 19
// share the TQelZText one.
constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&QelConsole::GetForegroundColor>(u"Console.|GetForegroundColor[0]"),
    QelClassLevel<&QelConsole::SetForegroundColor>(u"Console.|SetForegroundColor[0]"),
    QelClassLevel<&QelConsole::GetBackgroundColor>(u"Console.|GetBackgroundColor[0]"),
    QelClassLevel<&QelConsole::SetBackgroundColor>(u"Console.|SetBackgroundColor[0]"),
    QelClassLevel<&QelConsole::GetLine>(u"Console.|GetLine[0]"),
    QelClassLevel<&QelConsole::SetLine>(u"Console.|SetLine[0]"),
    QelClassLevel<&QelConsole::Clear>(u"Console.Clear[0]"),
    QelClassLevel<&QelConsole::ClearLine>(u"Console.ClearLine[0]"),
    QelClassLevel<&QelConsole::CursorTo>(u"Console.CursorTo[0]"),
    QelClassLevel<&QelConsole::ScrollTo>(u"Console.ScrollTo[0]"),
    VX_WRITE_ROWS(u"Write", Write, WritePointer),
    VX_WRITE_ROWS(u"WriteLine", WriteLine, WriteLinePointer),
    QelClassLevel<&WriteLineBreak>(u"Console.WriteLine[21]"),
    QelClassLevel<&QelConsole::KeyPressed>(u"Console.KeyPressed[0]"),
    QelClassLevel<&QelConsole::ReadLine>(u"Console.ReadLine[0]"),
    QelClassLevel<&QelConsole::ReadKey>(u"Console.ReadKey[0]"),
    QelClassLevel<&QelConsole::ReadInt>(u"Console.ReadInt[0]"),
    QelClassLevel<&QelConsole::ReadFloat>(u"Console.ReadFloat[0]"),
    QelClassLevel<&QelConsole::RGB>(u"Colors.RGB[0]"),
    QelClassLevel<&QelConsole::RedValue>(u"Colors.RedValue[0]"),
    QelClassLevel<&QelConsole::GreenValue>(u"Colors.GreenValue[0]"),
    QelClassLevel<&QelConsole::BlueValue>(u"Colors.BlueValue[0]"),
};
#undef VX_WRITE_ROWS

}  // namespace

// Exported so that BindMethods can bind its rows into a run.
const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelSystemSources::Console; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
// Hands the registry the unit's script source and its binder; the last two slots are null.
void RegisterScriptUnit() { QelRegisterUnit({u"System", 2, GetScriptSource(), BindMethods, nullptr, nullptr}); }

}  // namespace uQelIncConsole

}  // namespace vesk
