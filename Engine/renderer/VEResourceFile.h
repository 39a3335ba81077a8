#pragma once
// Whole-file reads of the resource loaders: shader sources and the XML files
// of shaders and textures.
#include <cstddef>
#include <string>
#include <string_view>

#include "Engine/io/VEStreams.h"
#include "Engine/io/VEURL.h"
#include "Engine/util/VEXML.h"

namespace vesk {

// The rest of the stream, up to limit bytes.
std::string ReadWholeStream(TStream& stream, std::size_t limit);
// Parses the stream as XML, its encoding detected from the document.
void LoadXMLDocument(TStream& stream, pugi::xml_document& document);
// The same, answering pugixml's status (with the offset of a fault).
pugi::xml_parse_result ParseXMLDocument(TStream& stream, pugi::xml_document& document);

// One item's file of a path library: name resolved below root, opened and
// parsed. A name that leaves the root or a missing file is logged under
// category ("Could not append <name>; file "<url>" not found") and answers
// nothing opened; the parse status is the caller's to report.
struct TVELibraryDocument {
  bool Opened = false;
  std::string FileText;  // the file's URL as text
  pugi::xml_parse_result Parsed;
};
TVELibraryDocument ReadLibraryDocument(const TVEURL& root, const std::string& name, std::string_view category,
                                       pugi::xml_document& document);

}  // namespace vesk
