#include "Engine/io/VEZLibStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vesk {

namespace {
constexpr std::size_t kChunk = 16384;
// Compressed input is read in larger pieces: a pack entry then mostly comes in
// with one read.
constexpr std::size_t kInputChunk = 65536;

std::string ZMessage(const z_stream& z, int code) {
  return std::string("zlib error ") + std::to_string(code) + (z.msg ? std::string(": ") + z.msg : "");
}
}  // namespace

// --- compression ---------------------------------------------------------------------------

struct TZCompressionStream::State {
  z_stream z{};
  unsigned char out[kChunk];
};

TZCompressionStream::TZCompressionStream(TStream& dest, int level, int memLevel)
    : dest_(dest), z_(std::make_unique<State>()) {
  const int rc = deflateInit2(&z_->z, level, Z_DEFLATED, 15, memLevel, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw EZLibError(ZMessage(z_->z, rc));
}

TZCompressionStream::~TZCompressionStream() {
  try {
    Finish();
  } catch (...) {
    // The destination failed; the caller that needs certainty calls Finish.
  }
  deflateEnd(&z_->z);
}

void TZCompressionStream::Drain(int flush) {
  for (;;) {
    z_->z.next_out = z_->out;
    z_->z.avail_out = kChunk;
    const int rc = deflate(&z_->z, flush);
    if (rc == Z_STREAM_ERROR) throw EZLibError(ZMessage(z_->z, rc));
    const std::size_t have = kChunk - z_->z.avail_out;
    if (have > 0) dest_.WriteBuffer(z_->out, static_cast<std::int64_t>(have));
    if (flush == Z_FINISH ? rc == Z_STREAM_END : z_->z.avail_out != 0) break;
  }
}

std::int32_t TZCompressionStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  if (finished_) throw EZLibError("Write after the end of the zlib stream");
  z_->z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
  z_->z.avail_in = static_cast<uInt>(count);
  Drain(Z_NO_FLUSH);
  return count;
}

std::int64_t TZCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<std::int64_t>(z_->z.total_in);
  if (offset == 0 && origin == TSeekOrigin::soBeginning && z_->z.total_in == 0) return 0;
  throw EVEException("Write stream can not seek");
}

void TZCompressionStream::Finish() {
  if (finished_) return;
  finished_ = true;
  z_->z.next_in = nullptr;
  z_->z.avail_in = 0;
  Drain(Z_FINISH);
}

// --- decompression ---------------------------------------------------------------------------

struct TZDecompressionStream::State {
  z_stream z{};
  std::unique_ptr<unsigned char[]> in;
  std::int32_t inSize = 0;
};

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : source_(source), z_(std::make_unique<State>()) {
  // A source that knows how little is left (a pack entry) gets an input
  // buffer of that size, not the full chunk; the bytes need no zeros.
  const std::int64_t left = source.BytesLeft();
  z_->inSize = static_cast<std::int32_t>(left > 0 ? std::min<std::int64_t>(left, kInputChunk) : kInputChunk);
  z_->in = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(z_->inSize));
  sourceStart_ = sourcePos_ = source.GetPosition();
  const int rc = inflateInit(&z_->z);
  if (rc != Z_OK) throw EZLibError(ZMessage(z_->z, rc));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&z_->z); }

std::int32_t TZDecompressionStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0 || ended_) return 0;
  z_->z.next_out = static_cast<Bytef*>(buffer);
  z_->z.avail_out = static_cast<uInt>(count);
  while (z_->z.avail_out > 0) {
    if (z_->z.avail_in == 0) {
      source_.Seek(sourcePos_, TSeekOrigin::soBeginning);
      const std::int32_t got = source_.Read(z_->in.get(), z_->inSize);
      if (got <= 0) break;  // the source ended early: deliver what was decoded
      sourcePos_ += got;
      z_->z.next_in = z_->in.get();
      z_->z.avail_in = static_cast<uInt>(got);
    }
    // Z_FINISH: a read that takes the rest of the stream in one call (a pack
    // entry read whole) keeps no 32 KB window nor copies its output into one;
    // otherwise zlib goes on as with Z_NO_FLUSH.
    const int rc = inflate(&z_->z, Z_FINISH);
    if (rc == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZLibError(ZMessage(z_->z, rc));
  }
  const std::int32_t done = count - static_cast<std::int32_t>(z_->z.avail_out);
  position_ += done;
  return done;
}

void TZDecompressionStream::Restart() {
  inflateReset(&z_->z);
  z_->z.avail_in = 0;
  sourcePos_ = sourceStart_;
  position_ = 0;
  ended_ = false;
}

std::int64_t TZDecompressionStream::Skip(std::int64_t count) {
  std::vector<unsigned char> scratch(kChunk);
  std::int64_t skipped = 0;
  while (skipped < count) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count - skipped, kChunk));
    const std::int32_t got = Read(scratch.data(), n);
    if (got <= 0) break;
    skipped += got;
  }
  return skipped;
}

std::int64_t TZDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target;
  switch (origin) {
    case TSeekOrigin::soBeginning: target = offset; break;
    case TSeekOrigin::soCurrent:
      if (offset == 0) return position_;
      target = position_ + offset;
      break;
    default:
      Skip(INT64_MAX);  // decodes to the end to learn the size
      target = position_ + offset;
      break;
  }
  if (target < 0) target = 0;
  if (target < position_) Restart();
  Skip(target - position_);
  return position_;
}

}  // namespace vesk
