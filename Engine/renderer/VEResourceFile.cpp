#include "Engine/renderer/VEResourceFile.h"

#include "Engine/io/VEProtocols.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/util/VELogger.h"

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

TVELibraryDocument ReadLibraryDocument(const TVEURL& root, const std::string& name, std::string_view category,
                                       pugi::xml_document& document) {
  TVELibraryDocument result;
  if (!IsContainedResourcePath(name)) {
    VEEventLog().Error(category, "Could not append " + name + "; the name leaves the library root");
    return result;
  }
  const TVEURL file = TVEURLHelper::ResolveRelative(root, name);
  result.FileText = TVEURLHelper::ToString(file);
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, true, true);
  if (!stream) {
    VEEventLog().Error(category, "Could not append " + name + "; file \"" + result.FileText + "\" not found");
    return result;
  }
  result.Opened = true;
  result.Parsed = ParseXMLDocument(*stream, document);
  return result;
}

}  // namespace vesk
