// Targa pictures: true colour (24, 32 bits) and grey (8 bits), raw or
// run-length encoded, either origin.
#include "Engine/media/VEImageRead.h"

namespace vesk {

using namespace image_detail;

bool DecodeTGA(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error) {
  image = TVEImage();
  if (size < 18) return Fail(error, "TGA header truncated");
  // In order: ID length, colour-map type and image type, then the map's entry count and entry
  // size, 16-bit width and height, bits per pixel and the descriptor.
  const std::uint8_t idLength = data[0], mapType = data[1], type = data[2];
  const std::uint16_t mapLength = U16(data + 5);
  const std::uint8_t mapEntryBits = data[7];
  const std::uint32_t w = U16(data + 12), h = U16(data + 14);
  const std::uint8_t bits = data[16], descriptor = data[17];
  // Types 2 and 10 are true colour, 3 and 11 grey; 10 and 11 are run-length encoded.
  const bool grey = type == 3 || type == 11;
  const bool rle = type == 10 || type == 11;
  if (mapType > 1 || (type != 2 && type != 3 && type != 10 && type != 11))
    return Fail(error, "TGA image type " + std::to_string(type) + " is not supported");
  if (grey ? bits != 8 : bits != 24 && bits != 32)
    return Fail(error, "TGA of " + std::to_string(bits) + " bits is not supported");
  // Bit 0x10 marks right-to-left rows; bit 0x20, the vertical origin, is read below.
  if (descriptor & 0x10) return Fail(error, "right-to-left TGA is not supported");
  if (!CheckDimensions(w, h, options, error)) return false;

  const std::size_t bpp = bits / 8;
  // Pixels follow the 18-byte header, the ID field and any colour map, which is skipped: 256
  // entries of 24 bits add 768 bytes.
  const std::uint64_t start = 18ull + idLength + (mapType ? mapLength * ((mapEntryBits + 7ull) / 8) : 0);
  if (start > size) return Fail(error, "TGA header truncated");
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
  // With 400 bytes available and bpp 3, at most 100 run packets fit, so an RLE file may claim at
  // most 12800 pixels.
  const std::uint64_t available = size - start;
  // A run packet of 1 + bpp bytes gives at most 128 pixels.
  if (rle ? pixels > (available / (1 + bpp)) * 128 : pixels * bpp > available)
    return Fail(error, "TGA pixel data truncated");

  std::vector<std::uint8_t> stored(static_cast<std::size_t>(pixels) * bpp);
  const std::uint8_t* src = data + start;
  const std::uint8_t* end = data + size;
  if (!rle) {
    std::copy(src, src + stored.size(), stored.begin());
  } else {
    std::size_t filled = 0;
    while (filled < stored.size()) {
      if (src >= end) return Fail(error, "TGA run-length data truncated");
      const std::uint8_t head = *src++;
      // Low seven bits plus one: head 0x83 gives 4 pixels. The count is clipped to the pixels
      // still missing, so a packet running past the picture is cut there.
      const std::size_t count = std::min<std::size_t>((head & 0x7F) + 1u, (stored.size() - filled) / bpp);
      // High bit set means one pixel repeated count times; clear means count literal pixels.
      if (head & 0x80) {
        if (static_cast<std::size_t>(end - src) < bpp) return Fail(error, "TGA run-length data truncated");
        for (std::size_t i = 0; i < count; ++i) std::copy(src, src + bpp, stored.begin() + filled + i * bpp);
        src += bpp;
      } else {
        if (static_cast<std::size_t>(end - src) < count * bpp) return Fail(error, "TGA run-length data truncated");
        std::copy(src, src + count * bpp, stored.begin() + filled);
        src += count * bpp;
      }
      filled += count * bpp;
    }
  }

  image.Format = grey ? TVEImageFormat::Grey8 : bpp == 4 ? TVEImageFormat::RGBA8 : TVEImageFormat::RGB8;
  image.Width = w;
  image.Height = h;
  TVEImageLevel level;
  level.Width = w;
  level.Height = h;
  level.Data.resize(stored.size());
  // Without bit 0x20 rows are stored bottom-up and are flipped so output runs top to bottom.
  const bool bottomUp = !(descriptor & 0x20);
  const std::size_t rowBytes = static_cast<std::size_t>(w) * bpp;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* s = stored.data() + rowBytes * y;
    std::uint8_t* d = level.Data.data() + rowBytes * (bottomUp ? h - 1 - y : y);
    if (grey) {
      std::copy(s, s + rowBytes, d);
      continue;
    }
    for (std::uint32_t x = 0; x < w; ++x, s += bpp, d += bpp) {
      // Stored colour is B, G, R (then A), swapped to RGB order; grey rows are copied unchanged.
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      if (bpp == 4) d[3] = s[3];
    }
  }
  image.Levels.push_back(std::move(level));
  return true;
}

}  // namespace vesk
