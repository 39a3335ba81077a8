// GUI documents: themes, every basic control and links between files held
// in memory (nothing is opened on disk). Any input loads or raises the GUI
// exception; what a load saves loads again, and a second save equals the first
// of the reloaded GUI.
//
// Input: files separated by a line "====". The first is the GUI file
// file:////gui/0.xml, the others 1.xml, 2.xml, ... beside it; an element
// "themes" of the first file's root is read as the theme collection.
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIXML.h"
#include "fuzz_support.h"

namespace {

using Files = std::map<std::string, std::string>;

vesk::TVEURL FileURL(int index) { return vesk::TVEURLHelper::FromPath("/gui/" + std::to_string(index) + ".xml"); }

// Loads files["0"] into a fresh manager and answers its save; empty on a load error.
std::string LoadAndSave(const Files& files, vesk::TVEGUIThemes& themes) {
  vesk::TVEGUIReader reader(themes, nullptr);
  reader.Roots.push_back("/gui");
  reader.Open = [&files](const vesk::TVEURL& url) -> std::unique_ptr<vesk::TStream> {
    const auto it = files.find(vesk::TVEURLHelper::ToPath(url).generic_string());
    if (it == files.end()) return nullptr;
    return std::make_unique<vesk::TMemoryStream>(it->second);
  };
  vesk::TVEGUIManager root;
  try {
    if (!reader.LoadFile(FileURL(0), &root)) return {};
  } catch (const vesk::EVEGUIException&) {
    return {};
  }
  pugi::xml_document out;
  root.SaveToXML(out.append_child("gui").append_child("root"));
  std::ostringstream text;
  out.save(text, "", pugi::format_raw);
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    vesk::RegisterGUIItemClasses();
    return true;
  }();
  (void)registered;
  const std::string input(vxfuzz::AsText(data, size));
  Files files;
  std::size_t start = 0;
  for (int index = 0; index < 8; ++index) {
    const std::size_t end = input.find("\n====\n", start);
    files["/gui/" + std::to_string(index) + ".xml"] = input.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos) break;
    start = end + 6;
  }
  vesk::TVEGUIThemes themes;
  {
    pugi::xml_document doc;
    if (doc.load_string(files["/gui/0.xml"].c_str()))
      for (pugi::xml_node t : doc.document_element().child("themes").children("theme")) themes.LoadFromNode(t);
  }
  const std::string first = LoadAndSave(files, themes);
  if (first.empty()) return 0;
  const std::string second = LoadAndSave({{"/gui/0.xml", first}}, themes);
  vxfuzz::Check(!second.empty(), "a saved GUI does not load");
  const std::string third = LoadAndSave({{"/gui/0.xml", second}}, themes);
  vxfuzz::Check(second == third, "a reloaded GUI saves differently");
  return 0;
}
