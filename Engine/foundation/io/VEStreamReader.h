#pragma once
// Characters and lines out of a byte stream in the ANSI code page (Windows-1252,
// one byte per character).
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEStringBuilder.h"

namespace vesk {

class TVETextReader {
 public:
  virtual ~TVETextReader() = default;
  virtual void Close() = 0;
  // The next UTF-16 code unit, or -1 at the end.
  virtual int Peek() = 0;
  virtual int Read() = 0;
  // Up to count code units into buffer[index...]; -1 at the end, else how many.
  virtual std::int32_t Read(char16_t* buffer, std::int32_t index, std::int32_t count) = 0;
  virtual std::int32_t ReadBlock(char16_t* buffer, std::int32_t index, std::int32_t count) = 0;
  // UTF-8 text.
  virtual std::string ReadLine() = 0;
  virtual std::string ReadToEnd() = 0;
};

class TVEStreamReader : public TVETextReader {
 public:
  static constexpr std::int32_t kChunkSize = 1024;

  // stream must not be null.
  TVEStreamReader(TStream* stream, bool ownsStream);
  explicit TVEStreamReader(std::unique_ptr<TStream> stream);
  ~TVEStreamReader() override { Close(); }

  void Close() override;
  bool EndOfStream();
  int Peek() override;
  int Read() override;
  std::int32_t Read(char16_t* buffer, std::int32_t index, std::int32_t count) override;
  std::int32_t ReadBlock(char16_t* buffer, std::int32_t index, std::int32_t count) override {
    return Read(buffer, index, count);
  }
  std::string ReadLine() override;
  std::string ReadToEnd() override;

 private:
  void FillBuffer();

  TStream* stream_;
  bool ownsStream_;
  std::unique_ptr<TStringBuilder> buffer_;
  bool endReached_ = false;
};

}  // namespace vesk
