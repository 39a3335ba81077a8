#pragma once
// GUIDs, the identifiers of engine objects. The 16 bytes keep the platform's
// layout (D1, D2, D3 little-endian, then D4) wherever they are stored.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  std::array<std::uint8_t, 16> ToBytes() const;
  static TGUID FromBytes(const std::array<std::uint8_t, 16>& bytes);
};

namespace VEUniqueID {
void Clear(TGUID& id);
void CreateNew(TGUID& id);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; on any error id becomes all zeros.
void FromString(std::string_view text, TGUID& id);
// The same form, digits in either case; false (id unchanged) for any other text.
bool TryFromString(std::string_view text, TGUID& id);
std::string ToString(const TGUID& id);
bool Equal(const TGUID& a, const TGUID& b);
std::uint32_t Hash(const TGUID& id);

// Any stream with Read(void*, count) / Write(const void*, count). A short read
// is not detected: the bytes not delivered stay zero.
template <class Stream>
void ReadFromStream(Stream& stream, TGUID& id) {
  std::array<std::uint8_t, 16> bytes{};
  stream.Read(bytes.data(), 16);
  id = TGUID::FromBytes(bytes);
}
template <class Stream>
void WriteToStream(const TGUID& id, Stream& stream) {
  const std::array<std::uint8_t, 16> bytes = id.ToBytes();
  stream.Write(bytes.data(), 16);
}
}  // namespace VEUniqueID

}  // namespace vesk
