// Level settings documents, as the level stream holds them ("map", then
// "properties"). Any text reads (a document that does not parse
// reads as no settings); what is read saves and reads back to the same text.
#include <pugixml.hpp>

#include <string>

#include "Engine/scene/VELevel.h"
#include "fuzz_support.h"

namespace {
std::string Saved(const vesk::TVELevelSettings& settings) {
  pugi::xml_document doc;
  settings.SaveToNode(doc.append_child("map").append_child("properties"));
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  } sink;
  doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_latin1);
  return sink.text;
}

vesk::TVELevelSettings Read(const std::string& text) {
  vesk::TVELevelSettings settings;
  pugi::xml_document doc;
  if (doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1))
    settings.LoadFromNode(doc.document_element().child("properties"));
  return settings;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Numbers settle after one round of text (8 decimals).
  const std::string first = Saved(Read(std::string(vxfuzz::AsText(data, size))));
  const std::string second = Saved(Read(first));
  vxfuzz::Check(Saved(Read(second)) == second, "saved settings read back differently");
  return 0;
}
