// Windows bitmaps: 8-bit palette, 24-bit and 32-bit (plain or with byte-wide
// channel masks), bottom-up or top-down. Alpha comes from an alpha mask, or
// from the fourth byte of plain 32-bit pixels when it is not 0 throughout.
#include <climits>

#include "Engine/media/VEImageRead.h"

namespace vesk {

using namespace image_detail;

bool DecodeBMP(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error) {
  image = TVEImage();
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return Fail(error, "BMP header truncated");
  const std::uint64_t pixelOffset = U32(data + 10);
  const std::uint32_t headerSize = U32(data + 14);
  if (headerSize < 40 || 14ull + headerSize > size) return Fail(error, "BMP info header truncated or unsupported");
  const std::int32_t width = I32(data + 18);
  const std::int32_t rawHeight = I32(data + 22);
  const std::uint16_t bits = U16(data + 28);
  const std::uint32_t compression = U32(data + 30);
  std::uint32_t colours = U32(data + 46);
  if (U16(data + 26) != 1) return Fail(error, "BMP with more than one plane");
  if (width <= 0 || rawHeight == 0 || rawHeight == INT_MIN)
    return Fail(error, "BMP size " + std::to_string(width) + "x" + std::to_string(rawHeight) + " is invalid");
  const bool topDown = rawHeight < 0;
  const std::uint32_t w = static_cast<std::uint32_t>(width);
  const std::uint32_t h = static_cast<std::uint32_t>(topDown ? -rawHeight : rawHeight);
  if (!CheckDimensions(w, h, options, error)) return false;

  // Byte of each channel in a stored pixel: B, G, R and A (-1 none).
  int at[4] = {0, 1, 2, -1};
  if (bits == 32 && compression == 3) {
    // Masks follow a 40-byte header, or are part of a longer one.
    if (14ull + 40 + 16 > size) return Fail(error, "BMP channel masks truncated");
    const std::uint32_t alphaMask = headerSize >= 56 ? U32(data + 66) : 0;
    const int r = MaskByte(U32(data + 54), 4), g = MaskByte(U32(data + 58), 4), b = MaskByte(U32(data + 62), 4);
    const int a = MaskByte(alphaMask, 4);
    if (r < 0 || g < 0 || b < 0 || a == -2) return Fail(error, "BMP channel masks are not whole bytes");
    at[0] = b, at[1] = g, at[2] = r, at[3] = a;
  } else if (bits == 32 && compression == 0) {
    at[3] = 3;  // alpha, unless the pixels show the byte unused (below)
  } else if (compression != 0 || (bits != 8 && bits != 24)) {
    return Fail(error, "BMP of " + std::to_string(bits) + " bits with compression " + std::to_string(compression) +
                           " is not supported");
  }

  const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bits + 31) / 32) * 4;
  if (pixelOffset < 14ull + headerSize || pixelOffset + stride * h > size) return Fail(error, "BMP pixel data truncated");

  if (bits == 32 && compression == 0) {
    // Without masks the fourth byte has no defined meaning: most writers
    // leave it 0 (an opaque picture), others keep alpha there. All 0 is
    // read as opaque; any other value as alpha.
    bool used = false;
    for (std::uint32_t y = 0; y < h && !used; ++y) {
      const std::uint8_t* row = data + pixelOffset + stride * y;
      for (std::uint32_t x = 0; x < w && !used; ++x) used = row[x * 4 + 3] != 0;
    }
    if (!used) at[3] = -1;
  }

  std::uint8_t palette[256][3] = {};
  if (bits == 8) {
    if (colours == 0 || colours > 256) colours = 256;
    const std::uint64_t paletteAt = 14ull + headerSize + (compression == 3 ? 12 : 0);
    if (paletteAt + colours * 4ull > pixelOffset) return Fail(error, "BMP palette truncated");
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::uint8_t* p = data + paletteAt + i * 4;
      palette[i][0] = p[2], palette[i][1] = p[1], palette[i][2] = p[0];
    }
  }

  const bool alpha = at[3] >= 0;
  image.Format = alpha ? TVEImageFormat::RGBA8 : TVEImageFormat::RGB8;
  image.Width = w;
  image.Height = h;
  TVEImageLevel level;
  level.Width = w;
  level.Height = h;
  level.Data.resize(ImageLevelSize(image.Format, w, h));
  const std::size_t outBpp = alpha ? 4 : 3;
  const std::size_t inBpp = bits / 8;
  const bool flip = !topDown && !options.KeepBottomUp;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = data + pixelOffset + stride * y;
    std::uint8_t* dst = level.Data.data() + static_cast<std::size_t>(flip ? h - 1 - y : y) * w * outBpp;
    for (std::uint32_t x = 0; x < w; ++x, dst += outBpp) {
      if (bits == 8) {
        const std::uint8_t* c = palette[src[x]];
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
        continue;
      }
      const std::uint8_t* p = src + x * inBpp;
      dst[0] = p[at[2]], dst[1] = p[at[1]], dst[2] = p[at[0]];
      if (alpha) dst[3] = p[at[3]];
    }
  }
  image.Levels.push_back(std::move(level));
  return true;
}

}  // namespace vesk
