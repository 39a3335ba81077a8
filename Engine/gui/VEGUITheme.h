#pragma once
// Themes: the defaults GUI items take while they are read from XML (sound
// names, font face and text colours; overlays and material names are kept but
// drawn by nothing). Also the value readers of the GUI XML, which give the
// stated default for a missing, empty or unreadable value.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

// Booleans: a number (0 false, other true) or true/false; else def.
bool GUIAttrBool(const TVEXMLElement& element, const char* name, bool def);
// Integers (decimal) and floats ("." first, then the locale's separator); else def.
std::int32_t GUIAttrInt(const TVEXMLElement& element, const char* name, std::int32_t def);
float GUIAttrFloat(const TVEXMLElement& element, const char* name, float def);
// The same for an attribute's text.
bool GUIBoolText(const char* text, bool def);
std::int32_t GUIIntText(const char* text, std::int32_t def);
float GUIFloatText(const char* text, float def);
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

// Whether a handle is none, without a call into the library: every pugixml
// accessor, its null test included, is a call into the shared library, and a
// handle's one member (declared in its header) is the node's pointer.
template <class Handle>
inline bool GUIIsNone(const Handle& handle) noexcept {
  static_assert(sizeof(Handle) == sizeof(void*) && std::is_trivially_copyable_v<Handle>);
  return std::bit_cast<const void*>(handle) == nullptr;
}
// A none handle made the same way (its default constructor is a call too).
template <class Handle>
inline Handle GUINone() noexcept {
  static_assert(sizeof(Handle) == sizeof(void*) && std::is_trivially_copyable_v<Handle>);
  return std::bit_cast<Handle>(static_cast<const void*>(nullptr));
}

// An attribute's value, or def when there is none (inline: most keys of an
// item are absent, and the test needs no call).
inline bool GUIAttrBool(const pugi::xml_attribute& attribute, bool def) {
  return GUIIsNone(attribute) ? def : GUIBoolText(attribute.value(), def);
}
inline std::int32_t GUIAttrInt(const pugi::xml_attribute& attribute, std::int32_t def) {
  return GUIIsNone(attribute) ? def : GUIIntText(attribute.value(), def);
}
inline float GUIAttrFloat(const pugi::xml_attribute& attribute, float def) {
  return GUIIsNone(attribute) ? def : GUIFloatText(attribute.value(), def);
}

// A name of up to kGUIWordLength bytes as two words, its first and its last
// bytes (overlapping when short), loaded as memory gives them: names of one
// length are equal when both words are.
inline constexpr std::size_t kGUIWordLength = 16;
constexpr std::uint64_t GUIWord(const char* text, std::size_t at, std::size_t count) {
  if (!std::is_constant_evaluated()) {
    std::uint64_t w = 0;
    std::memcpy(&w, text + at, count);
    return w;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t byte = static_cast<unsigned char>(text[at + i]);
    w |= std::endian::native == std::endian::little ? byte << (8 * i) : byte << (8 * (7 - i));
  }
  return w;
}
constexpr std::pair<std::uint64_t, std::uint64_t> GUINameWords(const char* text, std::size_t length) {
  if (length >= 8) return {GUIWord(text, 0, 8), GUIWord(text, length - 8, 8)};
  if (length >= 4) return {GUIWord(text, 0, 4), GUIWord(text, length - 4, 4)};
  if (length == 0) return {0, 0};  // no byte to read, not even the last
  const auto byte = [text](std::size_t at) -> std::uint64_t { return static_cast<unsigned char>(text[at]); };
  return {byte(0), byte(length / 2) | byte(length - 1) << 8};
}

// A set of key names with, per hash of a name's length and first two
// characters, the keys that may match: a parsed name is measured once and
// compared with one key as two words (overlapping loads of its first and
// last bytes), not character by character. Made at compile time for the
// readers' fixed sets.
template <std::size_t N>
struct TGUIKeys {
  static_assert(N <= 32);
  static constexpr std::size_t kBuckets = 64;
  static constexpr std::size_t Bucket(char a, char b, std::size_t length) {
    return (static_cast<unsigned char>(a) * 31u + static_cast<unsigned char>(b) + length * 7u) % kBuckets;
  }
  constexpr TGUIKeys(const std::string_view (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      Names[i] = names[i];
      if (names[i].empty()) continue;
      Candidates[Bucket(names[i][0], names[i].size() > 1 ? names[i][1] : 0, names[i].size())] |= 1u << i;
      if (names[i].size() <= kGUIWordLength)
        std::tie(Heads[i], Tails[i]) = GUINameWords(names[i].data(), names[i].size());
    }
  }
  // The index of the key the name is, or N.
  std::size_t Find(const char* name) const {
    if (!name[0]) return N;  // a text node's name; n[1] would lie beyond it
    const std::size_t length = std::strlen(name);
    std::uint32_t m = Candidates[Bucket(name[0], name[1], length)];
    if (!m) return N;
    const auto [head, tail] =
        length <= kGUIWordLength ? GUINameWords(name, length) : std::pair<std::uint64_t, std::uint64_t>{};
    for (; m; m &= m - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(m));
      if (Names[i].size() != length) continue;
      if (length <= kGUIWordLength ? Heads[i] == head && Tails[i] == tail
                                   : std::memcmp(name, Names[i].data(), length) == 0)
        return i;
    }
    return N;
  }
  std::string_view Names[N] = {};
  std::uint64_t Heads[N] = {}, Tails[N] = {};
  std::uint32_t Candidates[kBuckets] = {};
};

// The first attribute and the first child element of each key, found in one
// pass (what a look-up per name would find, at the cost of one). Every
// pugixml accessor is a call into the library, so the loop makes as few as
// it can: handles are copied, not constructed, and a node's type is asked
// only when its name matched (text nodes have no name).
template <class Node, std::size_t N, class Next>
std::array<Node, N> GUIFirstByName(Node node, const TGUIKeys<N>& keys, Next next) {
  std::array<Node, N> found = [] {
    const Node none = GUINone<Node>();
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<Node, N>{{((void)I, none)...}};
    }(std::make_index_sequence<N>());
  }();
  std::uint32_t missing = N == 32 ? ~0u : (1u << N) - 1;
  for (; !GUIIsNone(node); node = next(node)) {
    const std::size_t i = keys.Find(node.name());
    if (i == N || !(missing & (1u << i))) continue;
    if constexpr (std::is_same_v<Node, TVEXMLElement>) {
      if (node.type() != pugi::node_element) continue;
    }
    found[i] = node;
    if (!(missing &= ~(1u << i))) break;
  }
  return found;
}
template <std::size_t N>
std::array<pugi::xml_attribute, N> GUIFirstAttributes(const TVEXMLElement& element, const TGUIKeys<N>& keys) {
  return GUIFirstByName(element.first_attribute(), keys, [](const pugi::xml_attribute& a) { return a.next_attribute(); });
}
template <std::size_t N>
std::array<TVEXMLElement, N> GUIFirstChildren(const TVEXMLElement& element, const TGUIKeys<N>& keys) {
  return GUIFirstByName(element.first_child(), keys, [](const TVEXMLElement& c) { return c.next_sibling(); });
}
// The first attribute or child element of one name, compared inline
// (pugixml's own look-ups call strcmp for every node they pass).
inline pugi::xml_attribute GUIAttribute(const TVEXMLElement& element, std::string_view name) {
  pugi::xml_attribute a = element.first_attribute();
  while (!GUIIsNone(a) && !GUINameIs(a.name(), name)) a = a.next_attribute();
  return a;
}
inline TVEXMLElement GUIChild(const TVEXMLElement& element, std::string_view name) {
  TVEXMLElement c = element.first_child();
  while (!GUIIsNone(c) && !(GUINameIs(c.name(), name) && c.type() == pugi::node_element)) c = c.next_sibling();
  return c;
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
