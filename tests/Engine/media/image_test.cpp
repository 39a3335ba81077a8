/*
 * Checks the picture decoders against fixture files. Decoded images are compared with the pixels
 * in each fixture's .expect file, covering format, level count, sizes and pixel values within a
 * per-file tolerance. Further tests cover a cube map, keeping bottom-up rows, files cut at every
 * length, headers the data cannot fill, the caller's size limit and unknown data. DXT levels are
 * expanded to RGBA first so that they can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Engine/media/VEImage.h"
#include "tests/Engine/media/image_fixtures.h"

using namespace vesk;
using vesk::test::ExpectedLevel;

namespace {

// Channels of a decoded level in the form the .expect files hold (DXT as RGBA).
std::vector<std::uint8_t> Comparable(const TVEImage& image, const TVEImageLevel& level) {
  // DXT blocks are expanded to RGBA, so a compressed level compares as 4 channels.
  if (IsCompressed(image.Format)) return DecompressDXT(image.Format, level.Width, level.Height, level.Data.data());
  return level.Data;
}

// Bytes per pixel of an uncompressed format; any format not listed counts as 4.
int Channels(TVEImageFormat f) {
  switch (f) {
    case TVEImageFormat::Grey8: return 1;
    case TVEImageFormat::GreyAlpha8: return 2;
    case TVEImageFormat::RGB8: return 3;
    default: return 4;
  }
}

}  // namespace

// tolerance is the largest per-byte difference allowed: 1 or 2 for the JPEG cases, 0 (an exact
// match) for all others.
TEST(ImageDecoders, EveryFixtureDecodesToItsExpectedPixels) {
  struct Case {
    const char* file;
    TVEImageFormat format;
    int tolerance;
  } cases[] = {
      {"png_grey.png", TVEImageFormat::Grey8, 0},
      {"png_rgb.png", TVEImageFormat::RGB8, 0},
      {"png_rgba.png", TVEImageFormat::RGBA8, 0},
      {"png_palette.png", TVEImageFormat::RGBA8, 0},
      {"jpeg_grey.jpg", TVEImageFormat::Grey8, 1},
      {"jpeg_rgb.jpg", TVEImageFormat::RGB8, 2},
      {"bmp24_bottomup.bmp", TVEImageFormat::RGB8, 0},
      {"bmp24_topdown.bmp", TVEImageFormat::RGB8, 0},
      {"bmp32_bottomup.bmp", TVEImageFormat::RGBA8, 0},
      {"bmp32_topdown.bmp", TVEImageFormat::RGBA8, 0},
      {"bmp32_bitfields.bmp", TVEImageFormat::RGB8, 0},
      {"bmp32_unused_alpha.bmp", TVEImageFormat::RGB8, 0},
      {"bmp8_palette.bmp", TVEImageFormat::RGB8, 0},
      {"tga24_raw.tga", TVEImageFormat::RGB8, 0},
      {"tga32_rle.tga", TVEImageFormat::RGBA8, 0},
      {"tga32_rle_topdown.tga", TVEImageFormat::RGBA8, 0},
      {"tga8_grey.tga", TVEImageFormat::Grey8, 0},
      {"dds_dxt1.dds", TVEImageFormat::DXT1, 0},
      {"dds_dxt3.dds", TVEImageFormat::DXT3, 0},
      {"dds_dxt5.dds", TVEImageFormat::DXT5, 0},
      {"dds_rgba.dds", TVEImageFormat::RGBA8, 0},
      {"dds_rgb24.dds", TVEImageFormat::RGB8, 0},
      {"dds_cube.dds", TVEImageFormat::RGBA8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = test::ImageFixture(c.file);
    const std::vector<ExpectedLevel> expected = test::ExpectedLevels(c.file);
    // Empty means the .expect file is missing or damaged, and the case cannot be checked.
    ASSERT_FALSE(expected.empty());
    TVEImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), {}, image, error, c.file)) << error;
    EXPECT_EQ(image.Format, c.format);
    ASSERT_EQ(image.Levels.size(), expected.size());
    // Levels are counted as faces times mips; the cube case has 6 faces of 1 mip, so 6 levels.
    EXPECT_EQ(image.Faces * image.MipLevels, static_cast<int>(expected.size()));
    EXPECT_EQ(image.Width, expected[0].width);
    for (std::size_t l = 0; l < expected.size(); ++l) {
      const TVEImageLevel& level = image.Levels[l];
      EXPECT_EQ(level.Width, expected[l].width);
      EXPECT_EQ(level.Height, expected[l].height);
      // Compressed formats compare as 4 channels because DecompressDXT yields RGBA.
      EXPECT_EQ(IsCompressed(image.Format) ? 4 : Channels(image.Format), static_cast<int>(expected[l].channels));
      const std::vector<std::uint8_t> got = Comparable(image, level);
      ASSERT_EQ(got.size(), expected[l].data.size()) << "level " << l;
      int worst = 0;
      // The bytes are promoted to int, so the difference may be negative before abs; worst ends as
      // the largest absolute difference.
      for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[l].data[i]));
      EXPECT_LE(worst, c.tolerance) << "level " << l;
    }
  }
}

TEST(ImageDecoders, CubeMapHasSixFaces) {
  const std::vector<std::uint8_t> bytes = test::ImageFixture("dds_cube.dds");
  TVEImage image;
  std::string error;
  ASSERT_TRUE(DecodeDDS(bytes.data(), bytes.size(), {}, image, error)) << error;
  EXPECT_EQ(image.Faces, 6);
  EXPECT_EQ(image.MipLevels, 1);
  // Face 5, mip 0 is the sixth face, and its first byte is the red channel.
  EXPECT_EQ(image.Level(5, 0).Data[0], 200);  // red of the sixth face
}

TEST(ImageDecoders, BottomUpBitmapKeepsItsRowsOnRequest) {
  const std::vector<std::uint8_t> bytes = test::ImageFixture("bmp24_bottomup.bmp");
  const std::vector<ExpectedLevel> expected = test::ExpectedLevels("bmp24_bottomup.bmp");
  TVEImageOptions keep;
  keep.KeepBottomUp = true;
  TVEImage image;
  std::string error;
  ASSERT_TRUE(DecodeBMP(bytes.data(), bytes.size(), keep, image, error)) << error;
  // RGB8 has 3 bytes per pixel, so this is the length of one row.
  const std::size_t row = expected[0].width * 3;
  const std::vector<std::uint8_t>& data = image.Levels[0].Data;
  // The first stored row is the picture's bottom row.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(row),
                         expected[0].data.end() - static_cast<std::ptrdiff_t>(row)));
  // A top-down file has no bottom-up order to keep.
  const std::vector<std::uint8_t> top = test::ImageFixture("bmp24_topdown.bmp");
  // With KeepBottomUp set, a top-down file still comes out in the .expect order.
  ASSERT_TRUE(DecodeBMP(top.data(), top.size(), keep, image, error)) << error;
  EXPECT_EQ(image.Levels[0].Data, expected[0].data);
}

TEST(ImageDecoders, TruncatedFilesAreRefusedAtEveryLength) {
  const char* files[] = {"png_rgb.png",   "jpeg_rgb.jpg",    "bmp24_bottomup.bmp", "bmp8_palette.bmp",
                         "tga24_raw.tga", "tga32_rle.tga",   "dds_dxt1.dds",       "dds_rgba.dds",
                         "dds_cube.dds",  "bmp32_bitfields.bmp"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = test::ImageFixture(file);
    // A PNG cut inside its closing chunk still holds the whole picture.
    const std::size_t whole = std::string(file).ends_with(".png") ? bytes.size() - 12 : bytes.size();
    // cut runs from 0 to one byte short of the file, so the full length is not decoded here.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      TVEImage image;
      std::string error;
      const bool ok = DecodeImage(bytes.data(), cut, {}, image, error, file);
      if (cut >= whole) {
        EXPECT_TRUE(ok) << "cut at " << cut;
        continue;
      }
      EXPECT_FALSE(ok) << "cut at " << cut;
      EXPECT_FALSE(error.empty());
      // A refusal leaves an error message and no levels.
      EXPECT_TRUE(image.Levels.empty());
    }
  }
}

// Headers that promise more than the data holds: refused before allocating,
// or, where libjpeg would only warn and make pixels up (grey rows, tables of
// its own), refused as damaged.
TEST(ImageDecoders, HeadersTheDataDoesNotBearOutAreRefused) {
  // reason only has to appear somewhere in the error text.
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"png_oversized.png", "PNG pixel data truncated"},
      {"jpeg_oversized.jpg", "larger than the largest texture"},
      {"bmp_oversized.bmp", "larger than the largest texture"},
      {"tga_oversized.tga", "larger than the largest texture"},
      {"dds_oversized.dds", "larger than the largest texture"},
      {"dds_longchain.dds", "longer than the picture allows"},
      {"dds_shortdata.dds", "mip chain is longer than the data"},
      {"jpeg_missing_rows.jpg", "premature end of data segment"},
      {"jpeg_empty_huffman.jpg", "extraneous bytes before marker 0xc4"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = test::ImageFixture(c.file);
    // Checks that the fixture was read, so that a missing file cannot pass as a refusal.
    ASSERT_FALSE(bytes.empty()) << c.file;
    TVEImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), {}, image, error, c.file)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    EXPECT_TRUE(image.Levels.empty()) << c.file;
  }
  // The limit is the caller's: a 5x3 picture is too large for a limit of 4.
  const std::vector<std::uint8_t> bytes = test::ImageFixture("png_rgb.png");
  TVEImageOptions small;
  // MaxSize is 4 and the picture is 5 wide, so it is refused, and the error names the size, 5x3.
  small.MaxSize = 4;
  TVEImage image;
  std::string error;
  EXPECT_FALSE(DecodePNG(bytes.data(), bytes.size(), small, image, error));
  EXPECT_NE(error.find("5x3"), std::string::npos);
}

TEST(ImageDecoders, UnknownDataIsRefused) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  TVEImage image;
  std::string error;
  EXPECT_FALSE(DecodeImage(junk, sizeof junk, {}, image, error, "x.png"));
  EXPECT_EQ(error, "unknown picture format");
  // Zero bytes are refused as well.
  EXPECT_FALSE(DecodeImage(junk, 0, {}, image, error, "x.tga"));
}
