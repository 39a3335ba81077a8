#pragma once
// Whole-file reads of the resource loaders: shader sources and the XML files
// of shaders and textures.
#include <cstddef>
#include <string>

#include "Engine/io/VEStreams.h"
#include "Engine/util/VEXML.h"

namespace vesk {

// The rest of the stream, up to limit bytes.
std::string ReadWholeStream(TStream& stream, std::size_t limit);
// Parses the stream as XML, its encoding detected from the document.
void LoadXMLDocument(TStream& stream, pugi::xml_document& document);
// The same, answering pugixml's status (with the offset of a fault).
pugi::xml_parse_result ParseXMLDocument(TStream& stream, pugi::xml_document& document);


}  // namespace vesk
