#pragma once
// Themes: the defaults GUI items take while they are read from XML (sound
// names, font face and text colours; overlays and material names are kept but
// drawn by nothing). Also the value readers of the GUI XML, which give the
// stated default for a missing, empty or unreadable value.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/util/VEVectors.h"
#include "Engine/util/VEXML.h"

namespace vesk {

// Booleans: a number (0 false, other true) or true/false; else def.
bool GUIAttrBool(const TVEXMLElement& element, const char* name, bool def);
bool GUIAttrBool(const pugi::xml_attribute& attribute, bool def);
// Integers (decimal) and floats ("." first, then the locale's separator); else def.
std::int32_t GUIAttrInt(const TVEXMLElement& element, const char* name, std::int32_t def);
std::int32_t GUIAttrInt(const pugi::xml_attribute& attribute, std::int32_t def);
float GUIAttrFloat(const TVEXMLElement& element, const char* name, float def);
float GUIAttrFloat(const pugi::xml_attribute& attribute, float def);
// A missing or unreadable component reads as 0.
TGLVectorf3 GUIReadVec3(const TVEXMLElement& element);
TGLVectorf4 GUIReadVec4(const TVEXMLElement& element);
// Whether the parser's name is name; inline, as names are short and most
// differ early.
inline bool GUINameIs(const char* parsed, std::string_view name) {
  for (const char c : name)
    if (*parsed++ != c) return false;
  return *parsed == 0;
}

// The first attribute and the first child element of each name, found in one
// pass (what a look-up per name would find, at the cost of one). Every
// pugixml accessor is a call into the library, so the loop makes as few as
// it can: handles are copied, not constructed, and a node's type is asked
// only when its name matched (text nodes have no name).
template <class Node, std::size_t N, class Next>
std::array<Node, N> GUIFirstByName(Node node, const std::string_view (&names)[N], Next next) {
  std::array<Node, N> found = [] {
    const Node none;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<Node, N>{{((void)I, none)...}};
    }(std::make_index_sequence<N>());
  }();
  bool seen[N] = {};
  std::size_t missing = N;
  for (; node; node = next(node)) {
    const char* n = node.name();
    for (std::size_t i = 0; i < N; ++i)
      if (GUINameIs(n, names[i])) {
        if constexpr (std::is_same_v<Node, TVEXMLElement>) {
          if (node.type() != pugi::node_element) break;
        }
        if (!seen[i]) {
          seen[i] = true;
          found[i] = node;
          if (--missing == 0) return found;
        }
        break;
      }
  }
  return found;
}
template <std::size_t N>
std::array<pugi::xml_attribute, N> GUIFirstAttributes(const TVEXMLElement& element,
                                                      const std::string_view (&names)[N]) {
  return GUIFirstByName(element.first_attribute(), names, [](const pugi::xml_attribute& a) { return a.next_attribute(); });
}
template <std::size_t N>
std::array<TVEXMLElement, N> GUIFirstChildren(const TVEXMLElement& element, const std::string_view (&names)[N]) {
  return GUIFirstByName(element.first_child(), names, [](const TVEXMLElement& c) { return c.next_sibling(); });
}
// The first attribute or child element of one name, compared inline
// (pugixml's own look-ups call strcmp for every node they pass).
inline pugi::xml_attribute GUIAttribute(const TVEXMLElement& element, std::string_view name) {
  return GUIFirstAttributes(element, {name})[0];
}
inline TVEXMLElement GUIChild(const TVEXMLElement& element, std::string_view name) {
  return GUIFirstChildren(element, {name})[0];
}
// "-1" / "0", and fixed floats with 8 digits.
void GUISetBool(TVEXMLElement element, const char* name, bool value);
void GUIWriteVec3(const TGLVectorf3& v, TVEXMLElement element);
void GUIWriteVec4(const TGLVectorf4& v, TVEXMLElement element);

struct TVEColorOverlay {
  TGLVectorf4 Color{};
  bool Enabled = false;
  bool Replace = false;
};

class TVEGUITheme {
 public:
  // None gives the default theme.
  void LoadFromNode(const TVEXMLElement& element);
  static void LoadColorOverlay(TVEColorOverlay& overlay, const TVEXMLElement& element, bool resetIfNil);
  static void LoadColorVector(TGLVectorf4& color, const TVEXMLElement& element,
                              const TGLVectorf4& def = {1, 1, 1, 1});

  std::string Name;
  TVEColorOverlay NormalColor, HoverColor, FocusColor, DisabledColor;
  TGLVectorf4 FontNormalColor{1, 1, 1, 1}, FontHoverColor{1, 1, 1, 1}, FontFocusColor{1, 1, 1, 1},
      FontDisabledColor{1, 1, 1, 1};
  std::string MaterialNormal, MaterialHover, MaterialDisabled, MaterialFocus;
  std::string SoundClick, SoundFocus, SoundMouseIn, SoundMouseOut, SoundKeyPress;
  std::string FontName;
};

// Owns its themes.
class TVEGUIThemes {
 public:
  // Appends; none is ignored.
  void Add(std::unique_ptr<TVEGUITheme> theme);
  // Reads a theme from the element and appends it.
  TVEGUITheme* LoadFromNode(const TVEXMLElement& element);
  bool Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(FList.size()); }
  // From the last theme to the first, exact; -1 when absent.
  int IndexOf(std::string_view name) const;
  TVEGUITheme* GetItemI(int index) const;
  TVEGUITheme* GetItemN(std::string_view name) const { return GetItemI(IndexOf(name)); }
  // Creates the default theme first on an empty collection.
  TVEGUITheme* GetDefault();
  TVEGUITheme* GetCurrent() { return FCurrent ? FCurrent : GetDefault(); }
  void SetCurrent(TVEGUITheme* theme) { FCurrent = theme; }
  TVEGUITheme* GetTheme(std::string_view name) {
    TVEGUITheme* t = GetItemN(name);
    return t ? t : GetDefault();
  }

  std::string DefaultName;

 private:
  std::vector<std::unique_ptr<TVEGUITheme>> FList;
  TVEGUITheme* FCurrent = nullptr;
};

}  // namespace vesk
