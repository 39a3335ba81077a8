#pragma once
// zlib (RFC 1950) streams over another stream, for the compression adapter and
// the pack's zlib coder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/foundation/io/VEStreams.h"

namespace vesk {

// zlib's Adler-32 checksum continued over size more bytes (start from 1);
// vectorised where the processor allows.
std::uint32_t Adler32(std::uint32_t adler, const void* data, std::size_t size);

class EZLibError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Writes the compressed form of what it is given into dest (not owned).
class TZCompressionStream : public TStream {
 public:
  TZCompressionStream(TStream& dest, int level, int memLevel = 8);
  ~TZCompressionStream() override;  // finishes when Finish was not called

  std::int32_t Read(void*, std::int32_t) override { return 0; }
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Only answers position questions: 0 from the beginning before any write, 0
  // from the current position. Anything else raises "Write stream can not seek".
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Writes the end of the zlib stream; later writes raise.
  void Finish();

 private:
  struct State;
  void Drain(int flush);
  TStream& dest_;
  std::unique_ptr<State> z_;
  bool finished_ = false;
};

// Reads decompressed bytes from source (not owned). It remembers its own place
// in the source and seeks there before every source read, so others may move
// the source between reads.
class TZDecompressionStream : public TStream {
 public:
  explicit TZDecompressionStream(TStream& source);
  ~TZDecompressionStream() override;

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  // Decoded positions; backwards restarts from the beginning, from the end
  // decodes the whole stream first.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  struct State;  // zlib's state and the input buffer; one per thread outlives its stream

 private:
  void Restart();
  std::int64_t Skip(std::int64_t count);
  unsigned char* InputBuffer();  // at least inSize_ bytes
  void KeepInput();              // copies what is left of lent input and lets it go
  // The checksum stored at the stream's end; chunk: where the input inflated last begins.
  std::uint32_t Trailer(const unsigned char* chunk);
  TStream& source_;
  std::unique_ptr<State> z_;
  std::shared_ptr<const void> lent_;  // holds input the source lent, during a read
  std::int32_t inSize_;  // bytes asked of the source per read
  std::int64_t sourceStart_;
  std::int64_t sourcePos_;
  std::int64_t position_ = 0;
  std::uint32_t check_ = 1;  // Adler-32 of the bytes decoded so far
  bool ended_ = false;
  bool badCheck_ = false;  // the checksum did not match: every read raises, as zlib's would
};

}  // namespace vesk
