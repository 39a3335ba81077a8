/*
 * Converts GUIDs between their fields, the 16-byte stored layout, the braced text form and fresh
 * random values from libuuid. Comparison and hashing work on those same fields.
 */
#include "Engine/foundation/util/VEUniqueId.h"

#include <uuid/uuid.h>

#include <cstdio>

namespace vesk {

std::array<std::uint8_t, 16> TGUID::ToBytes() const {
  std::array<std::uint8_t, 16> b{};
  // D1, D2 and D3 are stored low byte first: D1 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(D1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<std::uint8_t>(D2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<std::uint8_t>(D3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = D4[i];
  return b;
}

TGUID TGUID::FromBytes(const std::array<std::uint8_t, 16>& b) {
  TGUID id;
  // The exact inverse of ToBytes, so FromBytes(ToBytes()) gives back the same fields.
  id.D1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
          std::uint32_t(b[3]) << 24;
  id.D2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  id.D3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  for (int i = 0; i < 8; ++i) id.D4[i] = b[8 + i];
  return id;
}

namespace VEUniqueID {

void Clear(TGUID& id) { id = TGUID{}; }

void CreateNew(TGUID& id) {
  // libuuid gives the RFC byte order, whose text form reads D1, D2, D3 big-endian.
  uuid_t u;
  uuid_generate(u);
  // Fields are assembled big-endian: bytes 11 22 33 44 give D1 0x11223344.
  id.D1 = std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
  id.D2 = static_cast<std::uint16_t>(u[4] << 8 | u[5]);
  id.D3 = static_cast<std::uint16_t>(u[6] << 8 | u[7]);
  for (int i = 0; i < 8; ++i) id.D4[i] = u[8 + i];
}

bool TryFromString(std::string_view text, TGUID& id) {
  // Braces, dashes at fixed places, hexadecimal digits everywhere else.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  std::uint8_t nibbles[32];
  int n = 0;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
      continue;
    }
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    nibbles[n++] = static_cast<std::uint8_t>(v);
  }
  auto hex = [&](int from, int count) {
    std::uint32_t v = 0;
    // Digits are read most significant first, so "1A" gives 0x1A.
    for (int i = 0; i < count; ++i) v = v << 4 | nibbles[from + i];
    return v;
  };
  TGUID r;
  r.D1 = hex(0, 8);
  r.D2 = static_cast<std::uint16_t>(hex(8, 4));
  r.D3 = static_cast<std::uint16_t>(hex(12, 4));
  for (int i = 0; i < 8; ++i) r.D4[i] = static_cast<std::uint8_t>(hex(16 + 2 * i, 2));
  // id is written only here, after every character has passed.
  id = r;
  return true;
}

void FromString(std::string_view text, TGUID& id) {
  if (!TryFromString(text, id)) id = TGUID{};
}

std::string ToString(const TGUID& id) {
  char buf[40];
  // Digits are upper case; the 38 characters and the terminator fit the 40-byte buffer.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.D1, id.D2,
                id.D3, id.D4[0], id.D4[1], id.D4[2], id.D4[3], id.D4[4], id.D4[5], id.D4[6],
                id.D4[7]);
  return buf;
}

// Compares the stored byte forms, so equal fields mean equal GUIDs.
bool Equal(const TGUID& a, const TGUID& b) { return a.ToBytes() == b.ToBytes(); }

std::uint32_t Hash(const TGUID& id) {
  // XOR of D1, of D2 and D3 packed into 32 bits, and of D4 bytes 2 and 7 placed at the top and
  // bottom.
  return ((std::uint32_t(id.D2) << 16) | id.D3) ^ id.D1 ^
         ((std::uint32_t(id.D4[2]) << 24) | id.D4[7]);
}

}  // namespace VEUniqueID
}  // namespace vesk
