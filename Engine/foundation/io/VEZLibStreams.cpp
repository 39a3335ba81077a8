#include "Engine/foundation/io/VEZLibStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The decoder checks the stream's checksum itself (inflateValidate).
static_assert(ZLIB_VERNUM >= 0x1290, "zlib 1.2.9 or later is needed");

namespace vesk {

namespace {
constexpr std::size_t kChunk = 16384;
// Compressed input is read in larger pieces: a pack entry then mostly comes in
// with one read.
constexpr std::size_t kInputChunk = 65536;

std::string ZMessage(const z_stream& z, int code) {
  return std::string("zlib error ") + std::to_string(code) + (z.msg ? std::string(": ") + z.msg : "");
}

// What zlib reports for a stream whose checksum does not match.
std::string DataCheckMessage() { return "zlib error " + std::to_string(Z_DATA_ERROR) + ": incorrect data check"; }

constexpr std::uint32_t kAdlerBase = 65521;

#if defined(__x86_64__)
// 32 bytes a step: the byte sums by SAD, the sums weighted 32..1 by
// multiply-add. Rounds of kRound bytes keep every 32-bit lane from overflowing
// before the sums are reduced.
__attribute__((target("avx2"))) std::uint32_t Adler32Avx2(std::uint32_t adler, const unsigned char* p,
                                                          std::size_t n) {
  constexpr std::size_t kRound = 5536;
  std::uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  while (n >= 32) {
    const std::size_t bytes = std::min(n, kRound) & ~std::size_t{31};
    n -= bytes;
    // sum: of the bytes; before: of `sum` as it stood before each step (each
    // earlier step's bytes count 32 more times); weighted: within each step.
    __m256i sum = zero, before = zero, weighted = zero;
    for (const unsigned char* end = p + bytes; p < end; p += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      before = _mm256_add_epi32(before, sum);
      sum = _mm256_add_epi32(sum, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) std::uint32_t a[8], b[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    std::uint64_t sa = 0, sb = 0, sw = 0;
    for (int i = 0; i < 8; ++i) sa += a[i], sb += b[i], sw += w[i];
    s2 = (s2 + bytes * s1 + 32 * sb + sw) % kAdlerBase;
    s1 = (s1 + sa) % kAdlerBase;
  }
  for (; n > 0; --n) {
    s1 += *p++;
    s2 += s1;
  }
  return static_cast<std::uint32_t>((s2 % kAdlerBase) << 16 | (s1 % kAdlerBase));
}
#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && size >= 64) return Adler32Avx2(adler, p, size);
#endif
  return static_cast<std::uint32_t>(adler32_z(adler, p, size));
}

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
  std::unique_ptr<unsigned char[]> in;  // made at the first read that copies
  std::int32_t inCapacity = 0;
};

namespace {

// The inflate state a stream of this thread left behind, for the next one:
// an entry opened after another then costs an inflateReset, not zlib's
// allocation of its state. The flag is trivially destroyed, so a stream
// closed while the thread ends can still see that the slot is gone.
thread_local bool spareGone = false;
struct SpareInflater {
  std::unique_ptr<TZDecompressionStream::State> state;
  ~SpareInflater() {
    spareGone = true;
    if (state) inflateEnd(&state->z);
  }
};
thread_local SpareInflater spare;

}  // namespace

TZDecompressionStream::TZDecompressionStream(TStream& source) : source_(source) {
  // A source that knows how little is left (a pack entry) gets an input
  // buffer of that size, not the full chunk.
  const std::int64_t left = source.BytesLeft();
  inSize_ = static_cast<std::int32_t>(left > 0 ? std::min<std::int64_t>(left, kInputChunk) : kInputChunk);
  sourceStart_ = sourcePos_ = source.GetPosition();
  if (!spareGone && spare.state) {
    z_ = std::move(spare.state);  // reset when it was parked
    return;
  }
  z_ = std::make_unique<State>();
  const int rc = inflateInit(&z_->z);
  if (rc != Z_OK) throw EZLibError(ZMessage(z_->z, rc));
  // zlib's checksum runs at a fraction of the speed of Adler32: Read checks it.
  inflateValidate(&z_->z, 0);
}

TZDecompressionStream::~TZDecompressionStream() {
  z_->z.next_in = nullptr;
  z_->z.avail_in = 0;
  if (!spareGone && !spare.state && inflateReset(&z_->z) == Z_OK)
    spare.state = std::move(z_);
  else
    inflateEnd(&z_->z);
}

std::int32_t TZDecompressionStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0 || ended_) return 0;
  if (badCheck_) throw EZLibError(DataCheckMessage());
  z_->z.next_out = static_cast<Bytef*>(buffer);
  z_->z.avail_out = static_cast<uInt>(count);
  bool checked = false;
  try {
    const Bytef* chunk = z_->z.next_in;  // where the input now inflated begins
    while (z_->z.avail_out > 0) {
      if (z_->z.avail_in == 0) {
        source_.Seek(sourcePos_, TSeekOrigin::soBeginning);
        // Bytes the source holds in memory (a pack's read-ahead) are inflated
        // where they lie; others are read into the input buffer.
        const std::string_view lent = source_.Lend(inSize_, lent_);
        std::int32_t got = static_cast<std::int32_t>(lent.size());
        if (got > 0) {
          z_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(lent.data()));
        } else {
          got = source_.Read(InputBuffer(), inSize_);
          if (got <= 0) break;  // the source ended early: deliver what was decoded
          z_->z.next_in = z_->in.get();
        }
        chunk = z_->z.next_in;
        sourcePos_ += got;
        z_->z.avail_in = static_cast<uInt>(got);
      }
      // Z_FINISH: a read that takes the rest of the stream in one call (a pack
      // entry read whole) keeps no 32 KB window nor copies its output into one;
      // otherwise zlib goes on as with Z_NO_FLUSH.
      const int rc = inflate(&z_->z, Z_FINISH);
      if (rc == Z_STREAM_END) {
        check_ = Adler32(check_, buffer, static_cast<std::size_t>(count) - z_->z.avail_out);
        checked = true;
        if (check_ != Trailer(chunk)) {
          badCheck_ = true;
          throw EZLibError(DataCheckMessage());
        }
        ended_ = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZLibError(ZMessage(z_->z, rc));
    }
  } catch (...) {
    KeepInput();
    throw;
  }
  KeepInput();
  const std::int32_t done = count - static_cast<std::int32_t>(z_->z.avail_out);
  if (!checked) check_ = Adler32(check_, buffer, static_cast<std::size_t>(done));
  position_ += done;
  return done;
}

std::uint32_t TZDecompressionStream::Trailer(const unsigned char* chunk) {
  // The stream's last four bytes (big-endian), just inflated: still in the
  // input when it came in one piece, else read again from the source.
  unsigned char bytes[4];
  if (chunk && z_->z.next_in - chunk >= 4) {
    std::memcpy(bytes, z_->z.next_in - 4, 4);
  } else {
    source_.Seek(sourceStart_ + static_cast<std::int64_t>(z_->z.total_in) - 4, TSeekOrigin::soBeginning);
    if (source_.Read(bytes, 4) != 4) return ~check_;
  }
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

unsigned char* TZDecompressionStream::InputBuffer() {
  if (z_->inCapacity < inSize_) {
    z_->in = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(inSize_));
    z_->inCapacity = inSize_;
  }
  return z_->in.get();
}

void TZDecompressionStream::KeepInput() {
  if (!lent_) return;
  // Lent bytes are never held past a read (the lender would keep its whole
  // block for a stream read slowly): what inflate left of them is copied.
  if (z_->z.avail_in > 0) {
    unsigned char* in = InputBuffer();
    std::memmove(in, z_->z.next_in, z_->z.avail_in);
    z_->z.next_in = in;
  }
  lent_.reset();
}

void TZDecompressionStream::Restart() {
  inflateReset(&z_->z);
  z_->z.avail_in = 0;
  lent_.reset();
  sourcePos_ = sourceStart_;
  position_ = 0;
  check_ = 1;
  ended_ = false;
  badCheck_ = false;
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
