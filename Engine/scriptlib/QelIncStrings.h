#pragma once
// Script string functions (uQelIncStrings): Strings on UTF-16 code units,
// AnsiStrings on the bytes of Windows-1252 texts, WideStrings with the
// locale's case mapping and comparison, and StringEncoding between the four
// text kinds. The rules live in QelStrings so the binding rows stay plain
// forwards and tests reach them without an image.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

// TReplaceFlags bits and TTextLineBreakStyle values.
inline constexpr std::uint8_t rfReplaceAll = 1;
inline constexpr std::uint8_t rfIgnoreCase = 2;
inline constexpr std::uint8_t tlbsLF = 0;
inline constexpr std::uint8_t tlbsCRLF = 1;

// The longest text a library function makes, in code units; longer ones
// raise EOutOfMemory before anything is allocated.
inline constexpr std::int64_t kQelMaxTextUnits = 0x3FFFFFFF;
void QelCheckTextLength(std::int64_t units);

namespace QelStrings {

using S = std::u16string;
using V = std::u16string_view;

std::int32_t ToASCIIIndex(V s);
S FromASCIIIndex(std::int32_t index);
S AdjustLineBreaks(V s, std::uint8_t style);
std::int32_t CompareStr(V a, V b);
std::int32_t CompareText(V a, V b);
S Copy(V s, std::int32_t index, std::int32_t count);
void Delete(S& s, std::int32_t index, std::int32_t count);
S Duplicate(V text, std::int32_t count);
void Insert(V sub, S& s, std::int32_t index);
bool IsDelimiter(V delimiters, V s, std::int32_t index);
std::int32_t LastDelimiter(V delimiters, V s);
S LeftStr(V text, std::int32_t count);
S RightStr(V text, std::int32_t count);
S LowerCase(V s);
S UpperCase(V s);
std::int32_t Pos(V sub, V s);
std::int32_t PosEx(V sub, V s, std::int32_t offset);
S QuotedStr(V s);
S ReverseString(V s);
// New code units are 0 (the platform leaves them uninitialised).
void SetLength(S& s, std::int32_t length, bool clearContent);
bool SameStr(V a, V b);
bool SameText(V a, V b);
// ignoreCase compares upper-cased copies made with the simple, length-keeping
// mapping, so match positions in the copy are positions in s.
S Replace(V s, V oldPattern, V newPattern, std::uint8_t flags);
S StuffString(V text, std::int32_t start, std::int32_t length, V sub);
S Trim(V s);
S TrimLeft(V s);
S TrimRight(V s);
S WrapText(V text, std::int32_t maxCol);

// Byte-level forms of AnsiStrings.
std::string CopyBytes(std::string_view s, std::int32_t index, std::int32_t count);
std::int32_t PosBytes(std::string_view sub, std::string_view s);

// StringEncoding's As forms: retyped, not converted. Between widths each
// code unit keeps its value (a UTF-16 unit narrowed to its low byte).
std::string NarrowUnits(V s);
S WidenBytes(std::string_view s);

}  // namespace QelStrings

namespace uQelIncStrings {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncStrings

}  // namespace vesk
