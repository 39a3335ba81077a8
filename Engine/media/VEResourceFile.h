#pragma once
// Whole-file reads of the resource loaders: shader sources and the XML files
// of shaders and textures.
#include <cstddef>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

// The rest of the stream, up to limit bytes.
std::string ReadWholeStream(TStream& stream, std::size_t limit);

// The same bytes in a buffer that is not zero-filled before the read (a
// string is): for a large file parsed in place, where the fill is a pass
// over memory of its own.
struct TVEStreamBytes {
  std::unique_ptr<char[]> Data;
  std::size_t Size = 0;
};
TVEStreamBytes ReadWholeStreamBytes(TStream& stream, std::size_t limit);

// Parses the stream as XML, its encoding detected from the document. Empty
// when it parsed; else where and why not, "line L, column C: reason" (a
// document in another encoding than UTF-8 gives the offset instead).
std::string LoadXMLDocument(TStream& stream, pugi::xml_document& document);
// The same, answering pugixml's status (with the offset of a fault).
pugi::xml_parse_result ParseXMLDocument(TStream& stream, pugi::xml_document& document);


}  // namespace vesk
