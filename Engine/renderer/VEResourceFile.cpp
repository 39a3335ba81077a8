#include "Engine/renderer/VEResourceFile.h"

#include <algorithm>


namespace vesk {

std::string ReadWholeStream(TStream& stream, std::size_t limit) {
  std::string out;
  // A stream that knows what is left is read into one buffer of that size,
  // not grown chunk by chunk (a GUI file is copied once, not six times).
  const std::int64_t left = stream.BytesLeft();
  if (left > 0) {
    out.resize(static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(limit) + 1)));
    std::size_t got = 0;
    while (got < out.size()) {
      const auto want = static_cast<std::int32_t>(std::min<std::size_t>(out.size() - got, std::size_t{1} << 30));
      const std::int32_t n = stream.Read(out.data() + got, want);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  char chunk[16384];
  for (std::int32_t n; out.size() <= limit && (n = stream.Read(chunk, sizeof chunk)) > 0;)
    out.append(chunk, static_cast<std::size_t>(n));
  return out;
}

void LoadXMLDocument(TStream& stream, pugi::xml_document& document) { ParseXMLDocument(stream, document); }

pugi::xml_parse_result ParseXMLDocument(TStream& stream, pugi::xml_document& document) {
  // Engine XML files are small; 64 MiB is far beyond any of them.
  const std::string bytes = ReadWholeStream(stream, std::size_t{64} << 20);
  return document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
}

}  // namespace vesk
