/*
 * Numbers the value kinds of the script machine and classifies them with constexpr range tests
 * that depend on those numbers. Tables of size and plainness per kind are declared here, indexed
 * by the kind byte.
 */
#pragma once
// The value kinds of the script machine and the tables over them.
#include <array>
#include <cstdint>

namespace vesk {

// Value kinds.
enum TQelVarKind : std::uint8_t {
  qvByte = 1,
  qvShortInt = 2,
  qvWord = 3,
  qvSmallInt = 4,
  qvCardinal = 5,
  qvInteger = 6,
  qvInt64 = 7,
  qvSingle = 8,
  qvDouble = 9,
  qvString = 10,
  qvUTF8String = 11,
  qvWideString = 12,
  qvPChar = 13,
  qvPointer = 14,
  qvObject = 15,
  qvAnsiString = 16,
  qvPAnsiChar = 17,
  qvPWideChar = 18,
  qvUInt64 = 19,
  qvCurrency = 20,
  qvReturnAddress = 40,
  qvRecord = 42,
  qvDynArray = 43,
  qvMethodPtr = 46,
  qvNone = 255,
};

// Indexed by the kind byte, so any of the 256 values, qvNone included, is a valid index.
extern const std::array<std::uint8_t, 256> VarTypeSize;
extern const std::array<bool, 256> VarTypeIsPlain;

constexpr bool IsIntegerKind(std::uint8_t k) { return (k >= qvByte && k <= qvInt64) || k == qvUInt64; }
constexpr bool IsFloatKind(std::uint8_t k) { return k == qvSingle || k == qvDouble; }
// Two ranges, qvString to qvPChar and qvAnsiString to qvPWideChar, which leave out qvPointer and
// qvObject between them; renumbering the kinds changes what these tests accept.
constexpr bool IsTextKind(std::uint8_t k) { return (k >= qvString && k <= qvPChar) || (k >= qvAnsiString && k <= qvPWideChar); }
constexpr bool IsCharPointerKind(std::uint8_t k) { return k == qvPChar || k == qvPAnsiChar || k == qvPWideChar; }
constexpr bool IsUnsignedKind(std::uint8_t k) { return k == qvByte || k == qvWord || k == qvCardinal || k == qvUInt64; }
// Texts of these kinds are UTF-16; the others are bytes.
constexpr bool IsWideTextKind(std::uint8_t k) { return k == qvString || k == qvWideString || k == qvPChar || k == qvPWideChar; }

}  // namespace vesk
