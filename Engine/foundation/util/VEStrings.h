#pragma once
// The engine's one string hash, the text codings of scripts and resource names,
// field splitting and the Boolean and vector text forms.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

// h = rotate-left(h, 7) + c over the UTF-16 code units; with ignoreCase the
// text is hashed in (ASCII) lower case.
std::uint32_t StringHash(std::u16string_view text, bool ignoreCase);
std::uint32_t StringHash(std::string_view utf8, bool ignoreCase);

// caseSensitive: exact equality; otherwise equality without regard to ASCII letter case.
bool StringEquals(std::string_view a, std::string_view b, bool caseSensitive);

// Base64 without "=" fill over bytes; Decode stops at the first byte outside the alphabet.
namespace Base64 {
std::string Encode(std::string_view bytes);
std::string Decode(std::string_view text);
}  // namespace Base64

// Percent coding over bytes: keeps 0-9 A-Z a-z [ ] _, writes the rest as %XX.
// Decode stops at a "%" not followed by two hexadecimal digits.
namespace URL {
std::string Encode(std::string_view bytes);
std::string Decode(std::string_view text);
}  // namespace URL

// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
std::u16string DecodeUTF8(std::string_view bytes);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string EncodeUTF8(std::u16string_view text);

// 1-based position of the last occurrence of sub in text; 0 when none.
std::size_t LastPos(std::string_view sub, std::string_view text);
// The n-th field (from 0) of text split at separator; empty when there are fewer fields.
std::string ExtractField(std::string_view text, char separator, int n);
// The text without spaces, tabs and line breaks at either end.
std::string Trimmed(std::string_view text);

bool TextToBool(std::string_view text);
std::string BoolToText(bool b);

std::string Vec2ToText(const TGLVectorf2& v);
std::string Vec3ToText(const TGLVectorf3& v);
std::string Vec4ToText(const TGLVectorf4& v);
TGLVectorf2 TextToVec2(std::string_view text);
TGLVectorf3 TextToVec3(std::string_view text);
TGLVectorf4 TextToVec4(std::string_view text);

// The first free name of a base name: its trailing decimal number (0 when it
// has none) counted up, "Wheel" giving "Wheel1" and "Wheel7" "Wheel8".
std::string UnusedName(std::string_view baseName, const std::function<bool(const std::string&)>& taken);

}  // namespace vesk
