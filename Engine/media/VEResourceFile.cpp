#include "Engine/media/VEResourceFile.h"

#include <algorithm>
#include <cstring>

#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

// Reads the rest of the stream into out. Buffer gives room for more bytes
// (Grow(n): n more at the end, their address) and drops what was not read
// (Shrink(size)).
template <class Buffer>
void ReadWhole(TStream& stream, std::size_t limit, Buffer& out) {
  // A stream that knows what is left is read into one buffer of that size,
  // not grown chunk by chunk (a GUI file is copied once, not six times).
  const std::int64_t left = stream.BytesLeft();
  if (left > 0) {
    const auto size = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(limit) + 1));
    char* const data = out.Grow(size);
    std::size_t got = 0;
    while (got < size) {
      const auto want = static_cast<std::int32_t>(std::min<std::size_t>(size - got, std::size_t{1} << 30));
      const std::int32_t n = stream.Read(data + got, want);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.Shrink(got);
  }
  char chunk[16384];
  for (std::int32_t n; out.Size() <= limit && (n = stream.Read(chunk, sizeof chunk)) > 0;)
    std::memcpy(out.Grow(static_cast<std::size_t>(n)), chunk, static_cast<std::size_t>(n));
}

struct TStringBuffer {
  std::string& Text;
  std::size_t Size() const { return Text.size(); }
  char* Grow(std::size_t n) {
    Text.resize(Text.size() + n);
    return Text.data() + Text.size() - n;
  }
  void Shrink(std::size_t size) { Text.resize(size); }
};

struct TBytesBuffer {
  TVEStreamBytes& Bytes;
  std::size_t Capacity = 0;
  std::size_t Size() const { return Bytes.Size; }
  char* Grow(std::size_t n) {
    if (n > Capacity - Bytes.Size) {
      // The first size is exact (a stream that knows its length); chunks
      // after it double the room.
      const std::size_t capacity = Capacity == 0 ? n : std::max(Bytes.Size + n, Capacity * 2);
      auto data = std::make_unique_for_overwrite<char[]>(capacity);
      if (Bytes.Size) std::memcpy(data.get(), Bytes.Data.get(), Bytes.Size);
      Bytes.Data = std::move(data);
      Capacity = capacity;
    }
    Bytes.Size += n;
    return Bytes.Data.get() + Bytes.Size - n;
  }
  void Shrink(std::size_t size) { Bytes.Size = size; }
};

}  // namespace

std::string ReadWholeStream(TStream& stream, std::size_t limit) {
  std::string out;
  TStringBuffer buffer{out};
  ReadWhole(stream, limit, buffer);
  return out;
}

TVEStreamBytes ReadWholeStreamBytes(TStream& stream, std::size_t limit) {
  TVEStreamBytes out;
  TBytesBuffer buffer{out};
  ReadWhole(stream, limit, buffer);
  return out;
}

namespace {
// Engine XML files are small; 64 MiB is far beyond any of them.
constexpr std::size_t kResourceXMLLimit = std::size_t{64} << 20;
}  // namespace

std::string LoadXMLDocument(TStream& stream, pugi::xml_document& document) {
  const std::string bytes = ReadWholeStream(stream, kResourceXMLLimit);
  // Its first 64 MiB would fail for a reason the file does not have.
  if (bytes.size() > kResourceXMLLimit) {
    document.reset();
    return "as it is larger than 64 MiB, the most an engine document may hold";
  }
  const std::string fault = ParseXMLFile(bytes, document);
  return fault.empty() ? fault : "at " + fault;
}

bool ReadXMLDocument(TStream& stream, const TVEURL& url, pugi::xml_document& document) {
  const std::string fault = LoadXMLDocument(stream, document);
  if (fault.empty()) return true;
  TVELoggerPool& log = VEEventLog();
  if (log.GetErrorEnabled()) log.Error("Loading", "Could not read " + url.ToString() + " " + fault);
  return false;
}

}  // namespace vesk
