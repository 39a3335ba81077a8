/*
 * Reads a byte stream as Windows-1252 text, decoding it chunk by chunk into a UTF-16 buffer that
 * serves single characters, blocks, lines and the rest of the text, with returned strings in
 * UTF-8. endReached_ is set as soon as a chunk read comes back short, so a short read is treated
 * as the end of the stream. Close deletes the stream only when the reader owns it, and after Close
 * every read reports end.
 */
#include "Engine/foundation/io/VEStreamReader.h"

#include <cassert>
#include <vector>

#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

// A null stream throws; ownsStream_ decides whether Close deletes the stream.
TVEStreamReader::TVEStreamReader(TStream* stream, bool ownsStream)
    : stream_(stream), ownsStream_(ownsStream), buffer_(std::make_unique<TStringBuilder>()) {
  if (!stream) throw EVEException("TVEStreamReader needs a stream");
}

// The delegating constructor runs before release, so if it throws the unique_ptr still owns and
// frees the stream.
TVEStreamReader::TVEStreamReader(std::unique_ptr<TStream> stream) : TVEStreamReader(stream.get(), true) {
  stream.release();
}

// Leaves the reader in the ended state, so later calls return -1 or empty strings.
void TVEStreamReader::Close() {
  if (ownsStream_) delete stream_;
  stream_ = nullptr;
  ownsStream_ = false;
  buffer_.reset();
  endReached_ = true;
}

void TVEStreamReader::FillBuffer() {
  if (!stream_ || !buffer_) {
    endReached_ = true;
    return;
  }
  char bytes[kChunkSize];
  const std::int32_t got = stream_->Read(bytes, kChunkSize);
  // A short chunk marks the end even when it holds bytes; those bytes are still appended below.
  if (got < kChunkSize) endReached_ = true;
  if (got <= 0) return;
  // Windows-1252 gives one character per byte, so a chunk never ends inside a
  // character and needs no further bytes to decode.
  buffer_->Append(DecodeUTF8(platform::AnsiToUtf8(std::string_view(bytes, static_cast<std::size_t>(got)))));
}

bool TVEStreamReader::EndOfStream() {
  if (!buffer_) return true;
  while (buffer_->Length() == 0 && !endReached_) FillBuffer();
  return endReached_ && buffer_->Length() == 0;
}

int TVEStreamReader::Peek() {
  if (EndOfStream()) return -1;
  // Returns one UTF-16 unit as a non-negative int, or -1 at the end, so callers can tell the end
  // from any character.
  return buffer_->Chars(0);
}

int TVEStreamReader::Read() {
  const int c = Peek();
  if (c >= 0) buffer_->Remove(0, 1);
  return c;
}

std::int32_t TVEStreamReader::Read(char16_t* buffer, std::int32_t index, std::int32_t count) {
  // Returns -1 at the end, but 0 for a non-positive count or negative index; n units go to
  // buffer[index] onward.
  if (EndOfStream()) return -1;
  if (count <= 0 || index < 0) return 0;
  while (buffer_->Length() < count && !endReached_) FillBuffer();
  const std::int32_t n = std::min(count, buffer_->Length());
  buffer_->CopyTo(0, std::span<char16_t>(buffer, static_cast<std::size_t>(index + n)), index, n);
  buffer_->Remove(0, n);
  return n;
}

std::string TVEStreamReader::ReadLine() {
  if (EndOfStream()) return {};
  std::int32_t scanned = 0;
  for (;;) {
    for (; scanned < buffer_->Length(); ++scanned) {
      const char16_t c = buffer_->Chars(scanned);
      if (c != u'\r' && c != u'\n') continue;
      // CR LF counts once; the LF may still be in the stream.
      if (c == u'\r' && scanned + 1 >= buffer_->Length() && !endReached_) FillBuffer();
      std::vector<char16_t> line(static_cast<std::size_t>(scanned));
      buffer_->CopyTo(0, line, 0, scanned);
      const bool crlf = c == u'\r' && scanned + 1 < buffer_->Length() && buffer_->Chars(scanned + 1) == u'\n';
      buffer_->Remove(0, scanned + (crlf ? 2 : 1));
      return EncodeUTF8(std::u16string_view(line.data(), line.size()));
    }
    if (endReached_) break;
    FillBuffer();
  }
  // Text with no line break at the end comes back as the last line.
  const std::u16string rest = buffer_->ToString();
  buffer_->Remove(0, buffer_->Length());
  return EncodeUTF8(rest);
}

std::string TVEStreamReader::ReadToEnd() {
  if (!buffer_) return {};
  while (!endReached_) FillBuffer();
  const std::u16string all = buffer_->ToString();
  buffer_->Remove(0, buffer_->Length());
  return EncodeUTF8(all);
}

}  // namespace vesk
