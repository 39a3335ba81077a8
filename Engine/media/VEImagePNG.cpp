// PNG through libpng's simplified reader: grey, grey with alpha, RGB, RGBA and
// palette pictures all come out as 8-bit channels.
#include <png.h>

#include "Engine/media/VEImageRead.h"

namespace vesk {

using namespace image_detail;

bool DecodePNG(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
               std::string& error) {
  image = TVEImage();
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    error = std::string("PNG: ") + png.message;
    png_image_free(&png);
    return false;
  }
  const bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
  const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
  png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  if (!CheckDimensions(png.width, png.height, options, error)) {
    png_image_free(&png);
    return false;
  }
  // Deflate expands by at most about 1032 to 1; a header that promises more
  // pixels than the file can hold is refused before the buffer is made.
  const std::uint64_t bytes = PNG_IMAGE_SIZE(png);
  if (bytes / 1100 > size) {
    png_image_free(&png);
    return Fail(error, "PNG pixel data truncated");
  }
  TVEImageLevel level;
  level.Width = png.width;
  level.Height = png.height;
  level.Data.resize(static_cast<std::size_t>(bytes));
  if (!png_image_finish_read(&png, nullptr, level.Data.data(), 0, nullptr)) {
    error = std::string("PNG: ") + png.message;
    png_image_free(&png);
    return false;
  }
  image.Format = colour ? (alpha ? TVEImageFormat::RGBA8 : TVEImageFormat::RGB8)
                        : (alpha ? TVEImageFormat::GreyAlpha8 : TVEImageFormat::Grey8);
  image.Width = png.width;
  image.Height = png.height;
  image.Levels.push_back(std::move(level));
  return true;
}

}  // namespace vesk
