// JPEG through libjpeg-turbo: grey and colour pictures; CMYK is refused.
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "Engine/media/VEImageRead.h"

namespace vesk {

using namespace image_detail;

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void ErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

// libjpeg only warns where data is missing or damaged, and makes the pixels
// up (grey rows, tables of its own); such a picture is refused, as an error at
// once. Bytes skipped before the closing marker are trailing junk; anywhere
// else they were part of the picture (a segment whose length is wrong).
void NoteWarning(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
      if (info->err->msg_parm.i[1] == JPEG_EOI) return;
      break;
    case JWRN_JPEG_EOF: manager->truncated = true; break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION: break;
    default: return;
  }
  info->err->error_exit(info);
}

// Everything that outlives a longjmp lives here, behind a pointer, so no
// object with a destructor is skipped and no local is read after the jump.
struct Decoding {
  jpeg_decompress_struct info;
  ErrorManager errors;
  TVEImageLevel level;
  TVEImageFormat format = TVEImageFormat::RGB8;
};

enum class Outcome { Ok, LibraryError, CMYK, BadSize };

// No C++ object is made between setjmp and the last libjpeg call here: the
// messages are built by the caller.
Outcome Run(Decoding* d, const std::uint8_t* data, std::size_t size, const TVEImageOptions* options) {
  if (setjmp(d->errors.jump)) return Outcome::LibraryError;
  jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d->info, TRUE);
  if (d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK) return Outcome::CMYK;
  d->info.out_color_space = d->info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  if (d->info.image_width == 0 || d->info.image_height == 0 || d->info.image_width > options->MaxSize ||
      d->info.image_height > options->MaxSize)
    return Outcome::BadSize;
  jpeg_start_decompress(&d->info);
  d->format = d->info.output_components == 1 ? TVEImageFormat::Grey8 : TVEImageFormat::RGB8;
  d->level.Width = d->info.output_width;
  d->level.Height = d->info.output_height;
  const std::size_t row = static_cast<std::size_t>(d->info.output_width) * d->info.output_components;
  d->level.Data.resize(row * d->info.output_height);
  while (d->info.output_scanline < d->info.output_height) {
    JSAMPROW line = d->level.Data.data() + row * d->info.output_scanline;
    jpeg_read_scanlines(&d->info, &line, 1);
  }
  jpeg_finish_decompress(&d->info);
  return Outcome::Ok;
}

}  // namespace

bool DecodeJPEG(const std::uint8_t* data, std::size_t size, const TVEImageOptions& options, TVEImage& image,
                std::string& error) {
  image = TVEImage();
  if (size == 0) return Fail(error, "JPEG: empty file");
  auto d = std::make_unique<Decoding>();
  d->info.err = jpeg_std_error(&d->errors.base);
  d->errors.base.error_exit = ErrorExit;
  d->errors.base.output_message = IgnoreMessage;
  d->errors.base.emit_message = NoteWarning;
  d->errors.truncated = false;
  d->errors.message[0] = '\0';
  jpeg_create_decompress(&d->info);
  const Outcome outcome = Run(d.get(), data, size, &options);
  jpeg_destroy_decompress(&d->info);
  switch (outcome) {
    case Outcome::Ok: break;
    case Outcome::LibraryError:
      if (d->errors.truncated) return Fail(error, "JPEG data truncated");
      return Fail(error, std::string("JPEG: ") + d->errors.message);
    case Outcome::CMYK: return Fail(error, "JPEG in CMYK is not supported");
    case Outcome::BadSize:
      CheckDimensions(d->info.image_width, d->info.image_height, options, error);
      return false;
  }
  image.Format = d->format;
  image.Width = d->level.Width;
  image.Height = d->level.Height;
  image.Levels.push_back(std::move(d->level));
  return true;
}

}  // namespace vesk
