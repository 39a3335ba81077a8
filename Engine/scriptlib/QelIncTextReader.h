#pragma once
// uQelIncTextReader: the text readers and writers of "System.IO". Readers
// decode Windows-1252 (one byte, one character); the stream writer writes
// UTF-16LE without byte-order mark. Every script call on the abstract
// classes dispatches on the host object's own class.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelIncStringBuilder.h"

namespace vesk {

namespace QelTextClasses {
extern const TQelNativeClass TextReader;
extern const TQelNativeClass TextWriter;
extern const TQelNativeClass StringReader;
extern const TQelNativeClass StringWriter;
extern const TQelNativeClass StreamReader;
extern const TQelNativeClass StreamWriter;
}  // namespace QelTextClasses

class TQelTextReader : public TQelHostObject {
 public:
  virtual ~TQelTextReader();
  virtual void Close() = 0;
  virtual std::int32_t Peek() = 0;
  virtual std::int32_t Read() = 0;
  // Up to count characters into buffer from index; -1 at the end. "Buffer to
  // short to read requested data." when index + count passes the buffer's
  // end, before anything is consumed.
  virtual std::int32_t Read(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) = 0;
  std::int32_t ReadBlock(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) {
    return Read(buffer, index, count);
  }
  virtual std::u16string ReadLine() = 0;
  virtual std::u16string ReadToEnd() = 0;
};

class TQelStringReader : public TQelTextReader {
 public:
  explicit TQelStringReader(std::u16string text);
  void Close() override;
  std::int32_t Peek() override;
  std::int32_t Read() override;
  std::int32_t Read(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) override;
  std::u16string ReadLine() override;
  std::u16string ReadToEnd() override;

  std::u16string Text;
  // 1-based index of the next character; -1 at the end or once closed.
  std::int32_t Position = 1;

 private:
  void Advance(std::int64_t to);
};

class TQelStreamReader : public TQelTextReader {
 public:
  static constexpr std::int32_t kChunkSize = 1024;
  // A nil stream raises "Assertion failure".
  TQelStreamReader(std::shared_ptr<TQelStream> stream, bool ownsStream);
  ~TQelStreamReader() override;
  void Close() override;
  std::int32_t Peek() override;
  std::int32_t Read() override;
  std::int32_t Read(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) override;
  std::u16string ReadLine() override;
  std::u16string ReadToEnd() override;
  bool EndOfStream();
  void DiscardBufferedData();
  TQelStream* BaseStream() const { return stream_.get(); }

  // The last chunk read from the stream was shorter than kChunkSize.
  bool StreamExhausted = false;

 private:
  void ReadChunk();
  std::size_t Buffered() const { return buffer_.size() - head_; }
  std::u16string Take(std::size_t n, std::size_t consumed);

  std::shared_ptr<TQelStream> stream_;
  bool ownsStream_;
  bool closed_ = false;
  // Decoded characters not yet consumed start at head_.
  std::u16string buffer_;
  std::size_t head_ = 0;
};

class TQelTextWriter : public TQelHostObject {
 public:
  virtual ~TQelTextWriter();
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual void Write(std::u16string_view text) = 0;
  virtual std::u16string_view NewLine() const = 0;
  void WriteLine(std::u16string_view text) {
    Write(text);
    Write(NewLine());
  }
};

class TQelStringWriter : public TQelTextWriter {
 public:
  TQelStringWriter();
  // A nil builder raises "Parameter Builder cannot be nil".
  explicit TQelStringWriter(std::shared_ptr<TQelStringBuilder> builder);
  void Close() override {}
  void Flush() override {}
  void Write(std::u16string_view text) override { builder_->Builder.Append(text); }
  std::u16string_view NewLine() const override { return u"\r\n"; }
  std::u16string ToString() const { return builder_->Builder.ToString(); }

 private:
  std::shared_ptr<TQelStringBuilder> builder_;
};

class TQelStreamWriter : public TQelTextWriter {
 public:
  static constexpr std::int32_t kBufferSize = 1024;
  TQelStreamWriter(std::shared_ptr<TQelStream> stream, bool ownsStream);
  ~TQelStreamWriter() override;
  void Close() override;
  void Flush() override;
  // EStreamError when the writer has no stream.
  void Write(std::u16string_view text) override;
  std::u16string_view NewLine() const override { return NewLineText; }
  TQelStream* BaseStream() const { return stream_.get(); }

  std::u16string NewLineText = u"\r\n";
  bool AutoFlush = true;

 private:
  std::shared_ptr<TQelStream> stream_;
  bool ownsStream_;
  unsigned char buffer_[kBufferSize];
  std::int32_t bufferIndex_ = 0;
};

template <>
struct TQelHostType<TQelTextReader> {
  static const TQelNativeClass& Class() { return QelTextClasses::TextReader; }
};
template <>
struct TQelHostType<TQelTextWriter> {
  static const TQelNativeClass& Class() { return QelTextClasses::TextWriter; }
};
template <>
struct TQelHostType<TQelStringWriter> {
  static const TQelNativeClass& Class() { return QelTextClasses::StringWriter; }
};
template <>
struct TQelHostType<TQelStreamReader> {
  static const TQelNativeClass& Class() { return QelTextClasses::StreamReader; }
};
template <>
struct TQelHostType<TQelStreamWriter> {
  static const TQelNativeClass& Class() { return QelTextClasses::StreamWriter; }
};

namespace uQelIncTextReader {
// Windows-1252 to UTF-16, one unit per byte (the platform's table, byte-transparent).
const std::array<char16_t, 256>& AnsiTable();
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
// The script's Read and ReadBlock: the reader fills a scratch array of Count
// characters, Buffer becomes the characters read (empty when none were) and
// the answer is their number, or -1 at the end. Buffer's own length does not
// matter; an Index above 0 leaves the array too short, which the readers
// refuse before reading anything.
std::int32_t ReadIntoText(TQelTextReader& reader, TQelVar<std::u16string> buffer, std::int32_t index,
                          std::int32_t count);
}  // namespace uQelIncTextReader

}  // namespace vesk
