// Level settings documents, as the level stream holds them ("map", then
// "properties"). Any text reads (a document that does not parse
// reads as no settings); what is read saves and reads back to the same text.
#include <pugixml.hpp>

#include <string>

#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "fuzz_support.h"

namespace {
std::string Saved(const vesk::TVELevelSettings& settings) {
  pugi::xml_document doc;
  settings.SaveToNode(doc.append_child("map").append_child("properties"));
  return vesk::RecordDocumentText(doc, pugi::encoding_latin1);
}

// Settings hold attribute lists, which stay where they are made.
std::string ReadAndSave(const std::string& text) {
  vesk::TVELevelSettings settings;
  pugi::xml_document doc;
  if (doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1))
    settings.LoadFromNode(doc.document_element().child("properties"));
  return Saved(settings);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Numbers settle after one round of text (8 decimals).
  const std::string first = ReadAndSave(std::string(vxfuzz::AsText(data, size)));
  const std::string second = ReadAndSave(first);
  vxfuzz::Check(ReadAndSave(second) == second, "saved settings read back differently");
  return 0;
}
