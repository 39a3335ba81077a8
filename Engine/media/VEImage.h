#pragma once
// Picture files decoded into memory for upload: PNG (libpng), JPEG
// (libjpeg-turbo) and our own BMP, TGA and DDS readers. Every size, count and
// mip chain read from a file is checked against the bytes that are there and
// against the largest texture allowed before anything is allocated; a file
// that fails a check is refused with a reason, never half-decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

enum class TVEImageFormat : std::uint8_t {
  Grey8,       // 1 byte per pixel
  GreyAlpha8,  // 2
  RGB8,        // 3
  RGBA8,       // 4
  DXT1,        // 8 bytes per 4x4 block
  DXT3,        // 16
  DXT5,        // 16
};

bool IsCompressed(TVEImageFormat format);
// Bytes of one level of that size: whole blocks for the compressed formats.
std::size_t ImageLevelSize(TVEImageFormat format, std::uint32_t width, std::uint32_t height);

struct TVEImageLevel {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint8_t> Data;  // rows top to bottom unless the picture kept its bottom-up order
};

struct TVEImage {
  TVEImageFormat Format = TVEImageFormat::RGBA8;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  int Faces = 1;       // 6 for a cube map (+X, -X, +Y, -Y, +Z, -Z)
  int MipLevels = 1;   // levels per face
  // Face-major: face f, level l is Levels[f * MipLevels + l].
  std::vector<TVEImageLevel> Levels;

  const TVEImageLevel& Level(int face, int level) const {
    return Levels[static_cast<std::size_t>(face * MipLevels + level)];
  }
};

enum class TVEImageFileKind : std::uint8_t { Unknown, PNG, JPEG, BMP, TGA, DDS };

struct TVEImageOptions {
  std::uint32_t MaxSize = 16384;  // largest width or height accepted
  bool KeepBottomUp = false;      // BMP: keep the stored row order
};

// By signature; TGA has none and is what remains when `nameHint` ends in ".tga".
TVEImageFileKind DetectImageFile(const std::uint8_t* data, std::size_t size, const std::string& nameHint = {});

// Each answers false with the reason in `error` and leaves `image` empty.
bool DecodePNG(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error);
bool DecodeJPEG(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
                std::string& error);
bool DecodeBMP(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error);
bool DecodeTGA(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error);
bool DecodeDDS(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error);
// Picks the decoder by signature (and name hint for TGA).
bool DecodeImage(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
                 std::string& error, const std::string& nameHint = {});

// Software decoding of one DXT level into RGBA8, for drivers without S3TC.
std::vector<std::uint8_t> DecompressDXT(TVEImageFormat format, std::uint32_t width, std::uint32_t height,
                                        const std::uint8_t* blocks);

}  // namespace vesk
