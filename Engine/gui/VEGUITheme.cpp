/*
 * Reads and writes GUI XML values and loads themes from XML. A text value first goes to
 * ReadShortDecimal, which reads a short plain decimal where it lies. If that fails, the text is
 * trimmed and passed to ParseDecimal: from_chars takes plain decimals, TVEConverter takes the
 * rest, and NaN marks the text as unreadable. The public readers turn the resulting double into a
 * bool, an int or a float, or return the caller's default. TVEGUITheme::LoadFromNode fills a theme
 * from child elements, and TVEGUIThemes owns the loaded themes, keeps a current one and makes a
 * default theme when asked on an empty collection.
 */
#include "Engine/gui/VEGUITheme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vesk {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Without a copy: readers run for every key of every item of a GUI file.
// Plain loops: the string_view searches call memchr once per character.
std::string_view TrimmedView(std::string_view text) {
  // Both ends move inward until they meet, so an all-blank text such as "  " trims to an empty
  // view.
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Digits, '.' and '-' pass in any order and count, so "1-2" passes here and is left to from_chars
// to reject.
bool IsPlainDecimal(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return true;
}

// Plain decimals ("-12.5") straight through from_chars, which reads them as
// the converter would; anything else (exponents, signs, the locale's
// separator, junk) goes the converter's way.
double ParseDecimal(std::string_view text) {
  if (IsPlainDecimal(text)) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both a clean parse and a full match are needed: "1.5-" parses as 1.5 but leaves '-' unread,
    // so it falls to the converter.
    if (ec == std::errc() && end == text.data() + text.size()) return v;
  }
  // NaN is the converter's default here, and every caller takes NaN to mean unreadable.
  return TVEConverter::TextToFloat(text, std::nan(""));
}

// The common value, blanks and a plain decimal of at most 15 significant
// digits and 22 decimals ("12", "-0.5"), read straight from the parser's text
// without measuring it first: the mantissa and the power of ten are exact
// doubles, so one division rounds as from_chars does. False for anything
// else, which the general path reads.
bool ReadShortDecimal(const char* p, double& out) {
  // Powers of ten up to 1e22, the largest one a double holds exactly, indexed by the count of
  // decimals.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  while (IsBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* const first = p;
  std::uint64_t mantissa = 0;
  // Digits on both sides of the point go into one integer: "-12.50" gives mantissa 1250 with 2
  // decimals, so v is 1250 / 100 = 12.5, then negated.
  for (; digit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
  std::ptrdiff_t digits = p - first, decimals = 0;
  if (*p == '.') {
    const char* const fraction = ++p;
    for (; digit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    decimals = p - fraction;
    digits += decimals;
  }
  while (IsBlank(*p)) ++p;
  if (digits == 0 || *p) return false;  // "", "-", "." and anything more are the general path's
  // Past 15 digits the mantissa may no longer be exact in a double, so only leading zeros are
  // forgiven: "0.0000000000000001" has 17 digits but 16 zeros, so it reads as 1 / 1e16.
  if (digits > 15) {
    // Leading zeros are not significant (and left the mantissa alone).
    std::ptrdiff_t zeros = 0;
    // The loop steps over both '0' and '.', but it counts only the zeros.
    for (const char* z = first; *z == '0' || *z == '.'; ++z) zeros += *z == '0';
    if (digits - zeros > 15 || decimals > 22) return false;
  }
  const double v = double(mantissa) / kPowers[decimals];
  out = negative ? -v : v;
  return true;
}

double ParseValue(const char* text) {
  double v;
  if (ReadShortDecimal(text, v)) return v;
  // An empty or all-blank text has no digits, so it fails the fast path, trims to empty and gives
  // NaN without a call to the converter.
  const std::string_view trimmed = TrimmedView(text);
  return trimmed.empty() ? std::nan("") : ParseDecimal(trimmed);
}

bool ReadFloatText(const char* text, float& out) {
  const double v = ParseValue(text);
  // Beyond the float range (the cast would be undefined): unreadable, as
  // written text could not come back.
  if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return false;
  // NaN fails the comparison above as well, so unreadable text returns false and leaves out
  // unchanged.
  out = static_cast<float>(v);
  return true;
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Components x, y, z (and w) in one pass over the attributes; the first of a
// name counts, as a look-up by name would find it.
template <std::size_t N>
void ReadComponents(const TVEXMLElement& element, float (&out)[N]) {
  bool seen[N] = {};
  for (pugi::xml_attribute a = element.first_attribute(); !GUIIsNone(a); a = a.next_attribute()) {
    const char* n = a.name();
    // Only one-character names can be components, so "xy" or an empty name is skipped.
    if (!n[0] || n[1]) continue;
    const std::size_t i = n[0] == 'x' ? 0 : n[0] == 'y' ? 1 : n[0] == 'z' ? 2 : n[0] == 'w' ? 3 : N;
    if (i >= N || seen[i]) continue;
    seen[i] = true;
    // An unreadable value leaves the component at the caller's 0 but still marks it seen, so a
    // later attribute of the same name cannot replace it.
    ReadFloatText(a.value(), out[i]);
  }
}

}  // namespace

bool GUIBoolText(const char* value, bool def) {
  // A short decimal decides at once: "0" and "0.0" are false, "-1" is true. Only after that are
  // the words true and false tried, without regard to case.
  if (double v; ReadShortDecimal(value, v)) return v != 0;
  const std::string_view text = TrimmedView(value);
  if (EqualsNoCase(text, "true")) return true;
  if (EqualsNoCase(text, "false")) return false;
  const double v = ParseDecimal(text);
  // NaN means the text is neither one of those words nor a number, so the default is returned.
  if (std::isnan(v)) return def;
  return v != 0;
}

bool GUIAttrBool(const TVEXMLElement& element, const char* name, bool def) {
  return GUIAttrBool(element.attribute(name), def);
}

std::int32_t GUIIntText(const char* value, std::int32_t def) {
  const std::string_view text = TrimmedView(value);
  // Only text the converter calls an integer is read. The 64-bit result is then range checked, so
  // "3000000000" gives def instead of wrapping.
  if (!TVEConverter::IsInteger(text)) return def;
  const std::int64_t v = TVEConverter::TextToInt64(text, def);
  if (v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<std::int32_t>(v);
}

std::int32_t GUIAttrInt(const TVEXMLElement& element, const char* name, std::int32_t def) {
  return GUIAttrInt(element.attribute(name), def);
}

float GUIFloatText(const char* value, float def) {
  float v = def;
  return ReadFloatText(value, v) ? v : def;
}

float GUIAttrFloat(const TVEXMLElement& element, const char* name, float def) {
  return GUIAttrFloat(element.attribute(name), def);
}

TGLVectorf3 GUIReadVec3(const TVEXMLElement& element) {
  float v[3] = {0, 0, 0};
  ReadComponents(element, v);
  return {v[0], v[1], v[2]};
}

TGLVectorf4 GUIReadVec4(const TVEXMLElement& element) {
  float v[4] = {0, 0, 0, 0};
  ReadComponents(element, v);
  return {v[0], v[1], v[2], v[3]};
}

// Writes -1 for true, which GUIBoolText reads back as non-zero, that is, true.
void GUISetBool(TVEXMLElement element, const char* name, bool value) { XMLSetAttr(element, name, value ? "-1" : "0"); }

void GUIWriteVec3(const TGLVectorf3& v, TVEXMLElement element) {
  XMLSetAttr(element, "x", TVEConverter::FloatToText(v.x, 8));
  XMLSetAttr(element, "y", TVEConverter::FloatToText(v.y, 8));
  XMLSetAttr(element, "z", TVEConverter::FloatToText(v.z, 8));
}

void GUIWriteVec4(const TGLVectorf4& v, TVEXMLElement element) {
  GUIWriteVec3({v.x, v.y, v.z}, element);
  XMLSetAttr(element, "w", TVEConverter::FloatToText(v.w, 8));
}

void TVEGUITheme::LoadColorOverlay(TVEColorOverlay& overlay, const TVEXMLElement& element, bool resetIfNil) {
  if (element) {
    overlay.Enabled = GUIAttrBool(element, "Enabled", true);
    overlay.Replace = GUIAttrBool(element, "Replace", false);
    overlay.Color = GUIReadVec4(element);
  } else if (resetIfNil) {
    overlay.Enabled = false;
  }
}

void TVEGUITheme::LoadColorVector(TGLVectorf4& color, const TVEXMLElement& element, const TGLVectorf4& def) {
  color = element ? GUIReadVec4(element) : def;
}

void TVEGUITheme::LoadFromNode(const TVEXMLElement& element) {
  if (element) Name = XMLAttrText(element, "Name");
  const TVEXMLElement overlay = element ? element.child("ColorOverlay") : TVEXMLElement();
  // With a ColorOverlay child, a missing state child leaves that overlay as it was; without one,
  // all four overlays are disabled.
  if (overlay) {
    LoadColorOverlay(NormalColor, overlay.child("Normal"), false);
    LoadColorOverlay(FocusColor, overlay.child("Focus"), false);
    LoadColorOverlay(HoverColor, overlay.child("Hover"), false);
    LoadColorOverlay(DisabledColor, overlay.child("Disabled"), false);
  } else {
    for (TVEColorOverlay* o : {&NormalColor, &FocusColor, &HoverColor, &DisabledColor}) o->Enabled = false;
  }
  if (const TVEXMLElement m = element ? element.child("Materials") : TVEXMLElement()) {
    const std::pair<const char*, std::string*> names[] = {
        {"Normal", &MaterialNormal}, {"Hover", &MaterialHover}, {"Disabled", &MaterialDisabled}, {"Focus", &MaterialFocus}};
    // Only the material children present are assigned; the others keep their earlier names.
    for (const auto& [key, target] : names)
      if (const TVEXMLElement c = m.child(key)) *target = XMLAttrText(c, "Value");
  }
  if (const TVEXMLElement s = element ? element.child("Sounds") : TVEXMLElement()) {
    SoundClick = XMLAttrText(s, "Click");
    SoundFocus = XMLAttrText(s, "Focus");
    SoundMouseIn = XMLAttrText(s, "MouseIn");
    SoundMouseOut = XMLAttrText(s, "MouseOut");
    SoundKeyPress = XMLAttrText(s, "KeyPress");
  }
  if (const TVEXMLElement f = element ? element.child("Font") : TVEXMLElement()) {
    FontName = XMLAttrText(f, "Face");
    // The colours cascade, so the order matters: Hover and Disabled default to the Normal just
    // read, and Focus defaults to Hover. With only a red Normal, all four colours are red.
    LoadColorVector(FontNormalColor, f.child("Normal"));
    LoadColorVector(FontHoverColor, f.child("Hover"), FontNormalColor);
    LoadColorVector(FontDisabledColor, f.child("Disabled"), FontNormalColor);
    LoadColorVector(FontFocusColor, f.child("Focus"), FontHoverColor);
  } else {
    // A missing Font, as with the none element of the default theme, resets the face and all four
    // colours to white.
    FontName.clear();
    FontNormalColor = FontHoverColor = FontFocusColor = FontDisabledColor = {1, 1, 1, 1};
  }
}

void TVEGUIThemes::Add(std::unique_ptr<TVEGUITheme> theme) {
  if (theme) FList.push_back(std::move(theme));
}

TVEGUITheme* TVEGUIThemes::LoadFromNode(const TVEXMLElement& element) {
  auto theme = std::make_unique<TVEGUITheme>();
  theme->LoadFromNode(element);
  FList.push_back(std::move(theme));
  return FList.back().get();
}

bool TVEGUIThemes::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // The current pointer is cleared before the erase so that GetCurrent never returns a freed
  // theme; it falls back to the default instead.
  if (FCurrent == FList[index].get()) FCurrent = nullptr;
  FList.erase(FList.begin() + index);
  return true;
}

void TVEGUIThemes::Clear() {
  FCurrent = nullptr;
  FList.clear();
}

int TVEGUIThemes::IndexOf(std::string_view name) const {
  // Searching from the end makes the last-added theme win when names are duplicated.
  for (int i = Count() - 1; i >= 0; --i)
    if (FList[i]->Name == name) return i;
  return -1;
}

TVEGUITheme* TVEGUIThemes::GetItemI(int index) const {
  return index >= 0 && index < Count() ? FList[index].get() : nullptr;
}

TVEGUITheme* TVEGUIThemes::GetDefault() {
  // On an empty collection this adds a theme loaded from a none element, so the indexing below
  // always finds a theme.
  if (FList.empty()) {
    auto theme = std::make_unique<TVEGUITheme>();
    theme->LoadFromNode(TVEXMLElement());
    FList.push_back(std::move(theme));
  }
  const int i = IndexOf(DefaultName);
  // Without a theme named DefaultName, the first theme serves as the default.
  return FList[i < 0 ? 0 : i].get();
}

}  // namespace vesk
