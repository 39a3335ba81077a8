#pragma once
// Whole-file reads of the resource loaders: shader sources and the XML files
// of shaders and textures.
#include <cstddef>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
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

// Parses the stream as XML (ParseXMLFile): empty when it holds a whole
// document of one root element; else where and why not, "at line L, column
// C: reason", or that it is larger than the 64 MiB an engine document may
// hold, and the document is left empty.
std::string LoadXMLDocument(TStream& stream, pugi::xml_document& document);
// The same for the file at url, false when it does not parse: an Error
// (category "Loading") names the file, where it breaks and why, and nothing
// of it is taken.
bool ReadXMLDocument(TStream& stream, const TVEURL& url, pugi::xml_document& document);


}  // namespace vesk
