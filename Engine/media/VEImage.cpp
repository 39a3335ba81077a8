/*
 * Describes pixel formats and the byte size of one level, picks a decoder from a file's leading
 * bytes (or, for TGA, the name's extension), and decodes DXT levels into RGBA8 in software.
 * DecodeImage runs DetectImageFile and hands the bytes to the matching decoder, which fills the
 * TVEImage. DecompressDXT walks the blocks row by row. For each block it uses DecodeColourBlock
 * for the colour half, and for DXT3 and DXT5 it also decodes the alpha half that comes first.
 */
#include "Engine/media/VEImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vesk {

bool IsCompressed(TVEImageFormat format) {
  return format == TVEImageFormat::DXT1 || format == TVEImageFormat::DXT3 || format == TVEImageFormat::DXT5;
}

// Block formats round each side up to whole 4x4 blocks: a 5x3 DXT1 level is 2x1 blocks, 16 bytes,
// and a 1x1 DXT5 level still takes one 16-byte block. Widening to size_t first keeps w*h*4 from
// wrapping in 32 bits.
std::size_t ImageLevelSize(TVEImageFormat format, std::uint32_t width, std::uint32_t height) {
  const std::size_t w = width, h = height;
  switch (format) {
    case TVEImageFormat::Grey8: return w * h;
    case TVEImageFormat::GreyAlpha8: return w * h * 2;
    case TVEImageFormat::RGB8: return w * h * 3;
    case TVEImageFormat::RGBA8: return w * h * 4;
    case TVEImageFormat::DXT1: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case TVEImageFormat::DXT3:
    case TVEImageFormat::DXT5: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
  }
  return 0;
}

// Signatures are tried first, each only when enough bytes exist. The extension is the fallback, so
// a .tga file whose bytes begin like one of those signatures is taken as that kind.
TVEImageFileKind DetectImageFile(const std::uint8_t* data, std::size_t size, const std::string& nameHint) {
  static const std::uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPNG, 8) == 0) return TVEImageFileKind::PNG;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return TVEImageFileKind::JPEG;
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return TVEImageFileKind::DDS;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return TVEImageFileKind::BMP;
  // The last four characters, lowercased, so "tree.TGA" matches; a shorter name gives an empty
  // string and Unknown.
  std::string ext = nameHint.size() >= 4 ? nameHint.substr(nameHint.size() - 4) : std::string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".tga") return TVEImageFileKind::TGA;
  return TVEImageFileKind::Unknown;
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
                 std::string& error, const std::string& nameHint) {
  // Cleared first, so a failure, unknown kind included, leaves no earlier picture behind.
  image = TVEImage();
  switch (DetectImageFile(data, size, nameHint)) {
    case TVEImageFileKind::PNG: return DecodePNG(data, size, options, image, error);
    case TVEImageFileKind::JPEG: return DecodeJPEG(data, size, options, image, error);
    case TVEImageFileKind::BMP: return DecodeBMP(data, size, options, image, error);
    case TVEImageFileKind::TGA: return DecodeTGA(data, size, options, image, error);
    case TVEImageFileKind::DDS: return DecodeDDS(data, size, options, image, error);
    case TVEImageFileKind::Unknown: break;
  }
  error = "unknown picture format";
  return false;
}

// --- DXT -------------------------------------------------------------------

namespace {

// Widens 5- and 6-bit fields to 8 bits by repeating the high bits in the low ones, so the extremes
// reach 255: r=31 gives 248|7, g=63 gives 252|3.
void Colour565(std::uint16_t c, std::uint8_t out[3]) {
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
  out[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
  out[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
}

// Colour part of a block into 16 RGBA texels; DXT1 alone has the
// three-colour mode with transparent black.
void DecodeColourBlock(const std::uint8_t* b, bool dxt1, std::uint8_t texels[16][4]) {
  const std::uint16_t c0 = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  const std::uint16_t c1 = static_cast<std::uint16_t>(b[2] | b[3] << 8);
  std::uint8_t pal[4][4] = {};
  Colour565(c0, pal[0]);
  Colour565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  for (int k = 0; k < 3; ++k) {
    // The four-colour mode takes thirds between the end points: 255 and 0 give 170 and 85. DXT1
    // with c0 <= c1 takes the midpoint (127) and makes index 3 transparent black.
    if (c0 > c1 || !dxt1) {
      pal[2][k] = static_cast<std::uint8_t>((2 * pal[0][k] + pal[1][k]) / 3);
      pal[3][k] = static_cast<std::uint8_t>((pal[0][k] + 2 * pal[1][k]) / 3);
    } else {
      pal[2][k] = static_cast<std::uint8_t>((pal[0][k] + pal[1][k]) / 2);
      pal[3][k] = 0;
    }
  }
  pal[2][3] = 255;
  pal[3][3] = (c0 > c1 || !dxt1) ? 255 : 0;
  const std::uint32_t bits = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                             static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
  // Two bits per texel, texel 0 in the lowest bits, texels row-major across the 4x4 block.
  for (int i = 0; i < 16; ++i) std::memcpy(texels[i], pal[(bits >> (2 * i)) & 3], 4);
}

void DecodeAlphaDXT5(const std::uint8_t* b, std::uint8_t texels[16][4]) {
  std::uint8_t a[8];
  a[0] = b[0];
  a[1] = b[1];
  // a0 > a1 gives six interpolated steps: with 200 and 60, a[2] = (6*200 + 60)/7 = 180. Otherwise
  // there are four steps, plus fixed 0 and 255.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = static_cast<std::uint8_t>(((7 - i) * a[0] + i * a[1]) / 7);
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = static_cast<std::uint8_t>(((5 - i) * a[0] + i * a[1]) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) texels[i][3] = a[(bits >> (3 * i)) & 7];
}

}  // namespace

std::vector<std::uint8_t> DecompressDXT(TVEImageFormat format, std::uint32_t width, std::uint32_t height,
                                        const std::uint8_t* blocks) {
  // The caller must supply ImageLevelSize(format, width, height) bytes at blocks.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  const bool dxt1 = format == TVEImageFormat::DXT1;
  const std::size_t blockSize = dxt1 ? 8 : 16;
  const std::uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  std::uint8_t texels[16][4];
  for (std::uint32_t by = 0; by < bh; ++by) {
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      // Blocks are stored row by row, bw per row. DXT3 and DXT5 keep alpha in the first 8 bytes
      // and colour in the last 8, hence b + 8.
      const std::uint8_t* b = blocks + (static_cast<std::size_t>(by) * bw + bx) * blockSize;
      DecodeColourBlock(dxt1 ? b : b + 8, dxt1, texels);
      if (format == TVEImageFormat::DXT3) {
        for (int i = 0; i < 16; ++i) {
          // Each texel has a 4-bit alpha, the even texel in the low half of byte i/2; times 17
          // stretches 0-15 to 0-255.
          const int nibble = (b[i / 2] >> (4 * (i & 1))) & 15;
          texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
        }
      } else if (format == TVEImageFormat::DXT5) {
        DecodeAlphaDXT5(b, texels);
      }
      for (int i = 0; i < 16; ++i) {
        const std::uint32_t x = bx * 4 + static_cast<std::uint32_t>(i % 4);
        const std::uint32_t y = by * 4 + static_cast<std::uint32_t>(i / 4);
        // Texels of edge blocks past the picture are dropped: width 5 gives bw 2, and the second
        // block column keeps only x = 4.
        if (x < width && y < height) std::memcpy(&out[(static_cast<std::size_t>(y) * width + x) * 4], texels[i], 4);
      }
    }
  }
  return out;
}

}  // namespace vesk
