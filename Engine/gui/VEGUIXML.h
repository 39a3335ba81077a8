#pragma once
// Reading GUI XML: the state one load carries through its items and links
// (themes, engine data, the file being read, the chain of linked files) and
// the bounds that keep a hostile document finite.
#include <filesystem>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUITheme.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"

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

  // The attributes every item reads, in kItemAttributes order: gathered with
  // the element's Type and Theme when LoadChildren made the item (one pass
  // over the attributes, not two), else found now.
  static constexpr TGUIKeys kItemAttributes{{"Name", "Enabled", "Visible", "TabStop", "TabIndex",
                                             "MouseTransparent", "MasterAlpha", "ClipContent", "Type", "Theme"}};
  using TItemAttributes = std::array<pugi::xml_attribute, 10>;
  TItemAttributes ItemAttributes(const TVEXMLElement& element);
  // The child elements every item reads, then those of a label (a button
  // is one): labels and buttons are most of a GUI file, so both come from
  // one pass over the children, made once for the element being loaded
  // (LoadItem) and found now for any other.
  static constexpr TGUIKeys kItemChildren{{"Anchors", "sounds", "Position", "Size", "Events", "Children", "TextOut",
                                           "Text", "TextColor", "TextBorder", "PopupMenu"}};
  using TItemChildren = std::array<TVEXMLElement, 11>;
  const TItemChildren& ItemChildren(const TVEXMLElement& element);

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
  // The class of a Type name: the last four classes met are compared first
  // (a GUI file uses few), then the registry.
  PVEGUIItemClass FindClass(TVEGUIObjectClassList& classes, const char* name);
  std::vector<std::string> FChain;  // files being read, outermost first
  int FDepth = 0;
  // The attributes LoadChildren gathered for the element being loaded; none
  // outside LoadItem, so they never outlive their document.
  TVEXMLElement FGathered;
  TItemAttributes FGatheredAttributes;
  // The children pass of the element LoadItem is loading (on its stack);
  // made on the first ask, so it outlives neither the element nor its load.
  // Optional, not default handles: each handle's constructor is a call
  // into the shared library.
  struct TChildrenPass {
    TVEXMLElement Element;
    std::optional<TItemChildren> Found;
  };
  TChildrenPass* FChildrenPass = nullptr;
  std::optional<TItemChildren> FScratchChildren;
  struct TRecentClass {
    PVEGUIItemClass Class = nullptr;
    std::size_t Length = 0;
    std::uint64_t Head = 0, Tail = 0;  // GUINameWords of the name
  };
  TRecentClass FRecentClasses[4] = {};
  std::size_t FNextRecent = 0;
};

}  // namespace vesk
