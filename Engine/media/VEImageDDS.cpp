// DirectDraw surfaces: DXT1/3/5 kept compressed, 24/32-bit colour and 8-bit
// luminance, with mip chains and cube maps of six faces.
#include <algorithm>

#include "Engine/media/VEImageRead.h"

namespace vesk {

using namespace image_detail;

namespace {
// Tested against the header flags (mip count), the pixel-format flags (compressed, RGB, alpha,
// luminance) and the second caps field (cube, faces, volume).
constexpr std::uint32_t kMipMapCountFlag = 0x20000;
constexpr std::uint32_t kFourCCFlag = 0x4, kRGBFlag = 0x40, kAlphaFlag = 0x1, kLuminanceFlag = 0x20000;
constexpr std::uint32_t kCubeMap = 0x200, kAllFaces = 0xFC00, kVolume = 0x200000;

// Packs four characters little-endian, as U32 reads them from the file, so codes compare directly
// with header fields.
std::uint32_t FourCC(const char* s) { return U32(reinterpret_cast<const std::uint8_t*>(s)); }
}  // namespace

bool DecodeDDS(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error) {
  image = TVEImage();
  // Besides the signature, the header and pixel format must state their own sizes, 124 and 32.
  if (size < 128 || U32(data) != FourCC("DDS ") || U32(data + 4) != 124 || U32(data + 76) != 32)
    return Fail(error, "DDS header truncated or invalid");
  const std::uint32_t flags = U32(data + 8);
  const std::uint32_t h = U32(data + 12), w = U32(data + 16);
  // The stored count is used only when its flag is set; 0 and 1 both give a single level.
  const std::uint32_t mipCount = (flags & kMipMapCountFlag) && U32(data + 28) > 1 ? U32(data + 28) : 1;
  const std::uint32_t pfFlags = U32(data + 80), fourCC = U32(data + 84), bitCount = U32(data + 88);
  const std::uint32_t caps2 = U32(data + 112);
  if (!CheckDimensions(w, h, options, error)) return false;
  if (caps2 & kVolume) return Fail(error, "DDS volume textures are not supported");
  const bool cube = caps2 & kCubeMap;
  if (cube && ((caps2 & kAllFaces) != kAllFaces || w != h)) return Fail(error, "DDS cube map without six square faces");

  // Byte of R, G, B, A in a stored pixel for the uncompressed kinds.
  int at[4] = {-1, -1, -1, -1};
  // Stays 0 for compressed formats, which later selects copying blocks as stored instead of
  // converting pixels.
  std::size_t inBpp = 0;
  if (pfFlags & kFourCCFlag) {
    if (fourCC == FourCC("DXT1")) image.Format = TVEImageFormat::DXT1;
    else if (fourCC == FourCC("DXT3")) image.Format = TVEImageFormat::DXT3;
    else if (fourCC == FourCC("DXT5")) image.Format = TVEImageFormat::DXT5;
    else return Fail(error, "DDS compression is not supported");
  } else if ((pfFlags & (kRGBFlag | kLuminanceFlag)) && (bitCount == 8 || bitCount == 24 || bitCount == 32)) {
    inBpp = bitCount / 8;
    const int bytes = static_cast<int>(inBpp);
    // Masks for R, G, B and A sit at offsets 92 to 104, and each becomes a byte index: a 32-bit R
    // mask of 0x00FF0000 gives byte 2. Luminance uses the R mask as its grey byte.
    for (int c = 0; c < 4; ++c) at[c] = MaskByte(U32(data + 92 + 4 * c), bytes);
    if (!(pfFlags & kAlphaFlag)) at[3] = -1;
    if (at[0] == -2 || at[1] == -2 || at[2] == -2 || at[3] == -2)
      return Fail(error, "DDS channel masks are not whole bytes");
    if (pfFlags & kLuminanceFlag) {
      if (at[0] < 0) return Fail(error, "DDS luminance without a mask");
      image.Format = at[3] >= 0 ? TVEImageFormat::GreyAlpha8 : TVEImageFormat::Grey8;
    } else {
      if (at[0] < 0 || at[1] < 0 || at[2] < 0) return Fail(error, "DDS colour without channel masks");
      image.Format = at[3] >= 0 ? TVEImageFormat::RGBA8 : TVEImageFormat::RGB8;
    }
  } else {
    return Fail(error, "DDS pixel format is not supported");
  }

  // Counts levels down to 1 on the longer side: 256 gives 9 (256 to 1), so a 256x64 file may
  // declare at most 9.
  std::uint32_t longest = 1;
  while ((std::max(w, h) >> longest) > 0) ++longest;
  if (mipCount > longest)
    return Fail(error, "DDS mip chain of " + std::to_string(mipCount) + " levels is longer than the picture allows");
  const int faces = cube ? 6 : 1;
  // Bytes the file must hold, summed before anything is allocated.
  std::uint64_t needed = 0;
  for (std::uint32_t l = 0; l < mipCount; ++l) {
    const std::uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
    // Stored bytes per level: pixels times input bytes, or whole blocks. A 256x256 DXT1 with 9
    // levels needs 43704 bytes per face.
    needed += inBpp ? static_cast<std::uint64_t>(lw) * lh * inBpp : ImageLevelSize(image.Format, lw, lh);
  }
  // size is at least 128 here, so size - 128 does not wrap. Every face is covered before any level
  // is allocated.
  if (needed * faces > size - 128) return Fail(error, "DDS mip chain is longer than the data");

  image.Width = w;
  image.Height = h;
  image.Faces = faces;
  image.MipLevels = static_cast<int>(mipCount);
  const std::uint8_t* src = data + 128;
  // Faces outermost, matching Levels[f * MipLevels + l]. src runs on through the file, all levels
  // of one face before the next.
  for (int f = 0; f < faces; ++f) {
    for (std::uint32_t l = 0; l < mipCount; ++l) {
      TVEImageLevel level;
      level.Width = std::max(1u, w >> l);
      level.Height = std::max(1u, h >> l);
      const std::size_t outSize = ImageLevelSize(image.Format, level.Width, level.Height);
      if (!inBpp) {
        level.Data.assign(src, src + outSize);
        src += outSize;
      } else {
        level.Data.resize(outSize);
        const std::size_t count = static_cast<std::size_t>(level.Width) * level.Height;
        // Output bytes per pixel follow from the chosen format: 1 for Grey8, 2 for GreyAlpha8, 3
        // or 4 for colour.
        const std::size_t outBpp = outSize / count;
        std::uint8_t* d = level.Data.data();
        for (std::size_t i = 0; i < count; ++i, src += inBpp, d += outBpp) {
          if (image.Format == TVEImageFormat::Grey8 || image.Format == TVEImageFormat::GreyAlpha8) {
            d[0] = src[at[0]];
            if (outBpp == 2) d[1] = src[at[3]];
          } else {
            d[0] = src[at[0]], d[1] = src[at[1]], d[2] = src[at[2]];
            if (outBpp == 4) d[3] = src[at[3]];
          }
        }
      }
      image.Levels.push_back(std::move(level));
    }
  }
  return true;
}

}  // namespace vesk
