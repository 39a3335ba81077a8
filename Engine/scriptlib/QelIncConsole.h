#pragma once
// Script console (uQelIncConsole): the class Console and the record Colors
// of module "System". The module has no console of its own: every operation
// ends in one of fourteen host hooks, which the system leaves unset, so
// output is dropped and input reads empty until a host sets them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

// A colour as 00BBGGRR.
using TColor = std::uint32_t;

// Set before scripts run; script threads call them, so each must be safe
// for every thread that runs scripts. An empty member is an unset hook.
struct TQelConsoleHooks {
  std::function<void()> ClearProc;
  std::function<void()> ClearLineProc;
  std::function<void(std::int32_t x, std::int32_t y)> CursorToProc;
  std::function<void(std::int32_t x, std::int32_t y)> ScrollToProc;
  std::function<void(const std::u16string& text)> WriteProc;
  std::function<std::u16string()> ReadLineProc;
  std::function<std::u16string()> ReadKeyProc;
  std::function<bool()> KeyPressedProc;
  std::function<std::u16string(std::int32_t index)> GetLineProc;
  std::function<void(std::int32_t index, const std::u16string& text)> SetLineProc;
  std::function<TColor()> GetBackgroundColorProc;
  std::function<void(TColor)> SetBackgroundColorProc;
  std::function<TColor()> GetForegroundColorProc;
  std::function<void(TColor)> SetForegroundColorProc;
};

// Publishes the hooks whole (script threads see the old or the new set,
// never a mix); an empty struct unsets them all.
void QelSetConsoleHooks(TQelConsoleHooks hooks);

namespace QelConsole {

void Clear();
void ClearLine();
void CursorTo(std::int32_t x, std::int32_t y);
void ScrollTo(std::int32_t x, std::int32_t y);
void Write(const std::u16string& text);
void WriteLine(const std::u16string& text);
std::u16string ReadLine();
std::u16string ReadKey();
bool KeyPressed();
// The line read as a signed 64-bit integer text, or 0.
std::int64_t ReadInt();
// The line read as a float (the "." form first, then the locale's), or 0.
double ReadFloat();
std::u16string GetLine(std::int32_t index);
void SetLine(std::int32_t index, const std::u16string& text);
TColor GetBackgroundColor();
void SetBackgroundColor(TColor c);
// White while unset.
TColor GetForegroundColor();
void SetForegroundColor(TColor c);

// "$" and eight upper-case hexadecimal digits of the script address, or "nil".
std::u16string PointerText(std::uint32_t address);

TColor RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::uint8_t RedValue(TColor c);
std::uint8_t GreenValue(TColor c);
std::uint8_t BlueValue(TColor c);

}  // namespace QelConsole

namespace uQelIncConsole {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncConsole

}  // namespace vesk
