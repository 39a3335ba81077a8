#include "Engine/renderer/VEResourceFile.h"


namespace vesk {

std::string ReadWholeStream(TStream& stream, std::size_t limit) {
  std::string out;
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
