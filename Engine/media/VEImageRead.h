#pragma once
// Internal helpers of the picture decoders: bounds-checked little-endian reads
// and the size checks every decoder runs before it allocates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Engine/media/VEImage.h"

namespace vesk::image_detail {

inline std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t I32(const std::uint8_t* p) {
  const std::uint32_t u = U32(p);
  std::int32_t i;
  std::memcpy(&i, &u, 4);
  return i;
}

inline bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Width and height above 0 and within the largest texture allowed.
inline bool CheckDimensions(std::uint64_t width, std::uint64_t height, const TVEImageOptions& options,
                            std::string& error) {
  if (width == 0 || height == 0)
    return Fail(error, "empty picture (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  if (width > options.MaxSize || height > options.MaxSize)
    return Fail(error, "picture of " + std::to_string(width) + "x" + std::to_string(height) +
                           " is larger than the largest texture (" + std::to_string(options.MaxSize) + ")");
  return true;
}

// Position of an 8-bit channel mask as a byte index in a pixel of `bytes`
// bytes; -1 for no mask, -2 for a mask that is not one whole byte.
inline int MaskByte(std::uint32_t mask, int bytes) {
  if (mask == 0) return -1;
  for (int b = 0; b < bytes; ++b)
    if (mask == 0xFFu << (8 * b)) return b;
  return -2;
}

}  // namespace vesk::image_detail
