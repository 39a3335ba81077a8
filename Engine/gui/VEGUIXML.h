#pragma once
// Reading GUI XML: the state one load carries through its items and links
// (themes, engine data, the file being read, the chain of linked files) and
// the bounds that keep a hostile document finite.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUITheme.h"
#include "Engine/io/VEStreams.h"
#include "Engine/io/VEURL.h"

namespace vesk {

class TVEGUIReader {
 public:
  static constexpr int kMaxItemDepth = 64;
  static constexpr int kMaxLinkDepth = 16;

  TVEGUIReader(TVEGUIThemes& themes, TVEEngineData* engineData) : Themes(themes), EngineData(engineData) {}

  // Reads the document at url into item (fonts, then the root item). False
  // when it cannot be opened; a syntax error raises EVEGUIException with the
  // parser's description and byte offset.
  bool LoadFile(const TVEURL& url, TVEGUIItem* item);
  // Reads one item element under its theme; the theme in force comes back after.
  void LoadItem(const TVEXMLElement& element, TVEGUIItem* item);
  // The Children element: items and links, in document order.
  void LoadChildren(const TVEXMLElement& element, TVEGUIItem* owner);
  // Whether a link may be read: the engine's read-only schemes, or a file
  // inside one of Roots after making it canonical.
  bool LinkAllowed(const TVEURL& url) const;

  TVEGUIThemes& Themes;
  TVEEngineData* EngineData;
  // Folders that links may read from; LoadFromURL adds the first file's folder.
  std::vector<std::filesystem::path> Roots;
  // Opens a URL; the file manager unless replaced (the fuzz target reads memory).
  std::function<std::unique_ptr<TStream>(const TVEURL&)> Open;
  TVEURL URL;

 private:
  // LoadItem with the element's Theme attribute already found (or none).
  void LoadItem(const TVEXMLElement& element, const pugi::xml_attribute& theme, TVEGUIItem* item);
  std::vector<std::string> FChain;  // files being read, outermost first
  int FDepth = 0;
};

}  // namespace vesk
