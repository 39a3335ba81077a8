#include "Engine/foundation/util/VEXML.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>

#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal number with `separator` as the only accepted decimal point:
// [sign] digits [sep digits] [e [sign] digits], blanks around it allowed.
bool ParseFloat(std::string_view text, std::string_view separator, double& out) {
  text = Trim(text);
  std::string plain;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  bool digits = false;
  while (i < text.size() && IsDigit(text[i])) plain += text[i++], digits = true;
  if (!separator.empty() && text.substr(i, separator.size()) == separator) {
    i += separator.size();
    plain += '.';
    while (i < text.size() && IsDigit(text[i])) plain += text[i++], digits = true;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    if (i >= text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) plain += text[i++];
  }
  if (i != text.size()) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: saturate as the platform's reader does.
    value = std::strtod(plain.c_str(), nullptr);
  } else if (ec != std::errc() || end != plain.data() + plain.size()) {
    return false;
  }
  out = value;
  return true;
}

bool ParseInt64(std::string_view text, std::int64_t& out) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

float ReadFloatAttr(const TVEXMLElement& element, const char* name) {
  return NumberToFloat(
      TVEConverter::TextToFloat(XMLAttrText(element, name, "0"), std::numeric_limits<double>::quiet_NaN()));
}

void WriteFloatAttr(TVEXMLElement& element, const char* name, float value) {
  XMLSetAttr(element, name, TVEConverter::FloatToText(value, 8));
}


// Fixed notation rounded half away from zero, as the engine's files were always
// written (0.125 with two decimals is 0.13). The extra 25 digits decide exactly:
// a double close enough to a tie to fool them cannot exist at these magnitudes.
std::string FixedHalfAway(double value, int digits) {
  char buf[128];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed,
                                 digits + 25);
  if (ec != std::errc()) return {};
  const std::string full(buf, end);
  const std::size_t point = full.find('.');
  std::string kept = full.substr(0, point) + full.substr(point + 1, digits);
  if (full[point + 1 + digits] >= '5') {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0 && kept[i] == '9'; --i) kept[i] = '0';
    if (i >= 0)
      ++kept[i];
    else
      kept.insert(kept.begin(), '1');
  }
  std::string text = kept.substr(0, kept.size() - digits);
  if (digits > 0) text += "." + kept.substr(kept.size() - digits);
  // A negative value that rounds to zero has no sign.
  if (value < 0 && kept.find_first_not_of('0') != std::string::npos) text.insert(text.begin(), '-');
  return text;
}

}  // namespace

// --- number text ---------------------------------------------------------------------

std::string TVEConverter::FloatToText(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (digits < 0) digits = 0;
  if (digits > 18) digits = 18;
  if (std::fabs(value) >= 1e16) {
    char buf[64];
    // Mantissa of up to 16 significant digits without trailing zeros, then E and the exponent.
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 15);
    // Sixteen digits do not tell every double from its neighbours, and near
    // the largest one they round up past it to infinity: where they do not
    // read back as the value, the shortest exact form is written.
    if (r.ec == std::errc() && std::strtod(std::string(buf, r.ptr).c_str(), nullptr) != value)
      r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
    int exponent = std::atoi(s.c_str() + e + 1);
    return mant + "E" + std::to_string(exponent);
  }
  return FixedHalfAway(value, digits);
}

std::string TVEConverter::IntToText(std::int32_t value) { return std::to_string(value); }

std::string TVEConverter::Int64ToText(std::int64_t value) { return std::to_string(value); }

bool TVEConverter::IsInteger(std::string_view text) {
  std::int64_t v;
  return ParseInt64(text, v);
}

double TVEConverter::TextToFloat(std::string_view text, double def) {
  double v;
  if (ParseFloat(text, ".", v)) return v;
  if (ParseFloat(text, DecimalSeparator(), v)) return v;
  return def;
}

std::int64_t TVEConverter::TextToInt64(std::string_view text, std::int64_t def) {
  std::int64_t v;
  return ParseInt64(text, v) ? v : def;
}

std::string TVEConverter::DecimalSeparator() { return VEFormatSettings()->DecimalSeparator; }

void TVEConverter::SetDecimalSeparator(std::string separator) {
  TVEFormatSettings s = *VEFormatSettings();
  s.DecimalSeparator = std::move(separator);
  VESetFormatSettings(std::move(s));
}

// --- attribute access -------------------------------------------------------------------

float NumberToFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::max();
  if (value < -kLargest) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

std::string XMLAttrText(const TVEXMLElement& element, const char* name, std::string_view def) {
  const pugi::xml_attribute a = element.attribute(name);
  return a ? std::string(a.value()) : std::string(def);
}

std::int64_t XMLAttrInt(const TVEXMLElement& element, const char* name, std::int64_t def) {
  const pugi::xml_attribute a = element.attribute(name);
  return a ? TVEConverter::TextToInt64(a.value(), def) : def;
}

bool XMLAttrBool(const TVEXMLElement& element, const char* name, bool def) {
  const pugi::xml_attribute a = element.attribute(name);
  return a ? TextToBool(a.value()) : def;
}

void XMLSetAttr(TVEXMLElement& element, const char* name, std::string_view value) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) a = element.append_attribute(name);
  a.set_value(std::string(value).c_str());
}

std::string XMLChildText(const TVEXMLElement& element, const char* name) {
  return element.child(name).text().get();
}

// --- vectors and matrices -------------------------------------------------------------------

void XMLWriteVec2(const TGLVectorf2& v, TVEXMLElement element, const char* nameX, const char* nameY) {
  WriteFloatAttr(element, nameX, v.x);
  WriteFloatAttr(element, nameY, v.y);
}

void XMLWriteVec3(const TGLVectorf3& v, TVEXMLElement element) {
  WriteFloatAttr(element, "x", v.x);
  WriteFloatAttr(element, "y", v.y);
  WriteFloatAttr(element, "z", v.z);
}

void XMLWriteVec4(const TGLVectorf4& v, TVEXMLElement element) {
  WriteFloatAttr(element, "x", v.x);
  WriteFloatAttr(element, "y", v.y);
  WriteFloatAttr(element, "z", v.z);
  WriteFloatAttr(element, "w", v.w);
}

void XMLWriteVec4b(const TGLVectorb4& v, TVEXMLElement element) {
  static const char* const names[4] = {"x", "y", "z", "w"};
  for (int i = 0; i < 4; ++i) XMLSetAttr(element, names[i], TVEConverter::IntToText(v[i]));
}

void XMLWriteMatrix4(const TGLMatrixf4& m, TVEXMLElement element) {
  static const char* const rows[4] = {"row1", "row2", "row3", "row4"};
  for (int i = 0; i < 4; ++i) XMLWriteVec4(TMatrix4::GetMatrixRow(m, i), element.append_child(rows[i]));
}

TGLVectorf2 XMLReadVec2(const TVEXMLElement& element, const char* nameX, const char* nameY) {
  if (!element) return {};
  return {ReadFloatAttr(element, nameX), ReadFloatAttr(element, nameY)};
}

TGLVectorf3 XMLReadVec3(const TVEXMLElement& element) {
  if (!element) return {};
  return {ReadFloatAttr(element, "x"), ReadFloatAttr(element, "y"), ReadFloatAttr(element, "z")};
}

TGLVectorf4 XMLReadVec4(const TVEXMLElement& element) {
  if (!element) return {};
  return {ReadFloatAttr(element, "x"), ReadFloatAttr(element, "y"), ReadFloatAttr(element, "z"),
          ReadFloatAttr(element, "w")};
}

TGLMatrixf4 XMLReadMatrix4(const TVEXMLElement& element) {
  static const char* const rows[4] = {"row1", "row2", "row3", "row4"};
  TGLMatrixf4 m = TMatrix4::Identity();
  for (int i = 0; i < 4; ++i) {
    const TVEXMLElement row = element.child(rows[i]);
    if (row) TMatrix4::_SetMatrixRow(m, XMLReadVec4(row), i);
  }
  return m;
}

std::array<bool, 4> XMLReadVec4Bool(const TVEXMLElement& element) {
  return {XMLAttrBool(element, "x", true), XMLAttrBool(element, "y", true),
          XMLAttrBool(element, "z", true), XMLAttrBool(element, "w", true)};
}

namespace {
// "line L, column C: reason" for a fault at offset into the parsed buffer.
std::string FaultAt(std::string_view bytes, pugi::xml_encoding encoding, std::ptrdiff_t at, const char* reason) {
  std::size_t offset = at < 0 ? 0 : static_cast<std::size_t>(at);
  // Only in UTF-8 is pugixml's offset one into the file's own bytes.
  if (encoding != pugi::encoding_utf8) return "offset " + std::to_string(offset) + ": " + reason;
  // A file cut inside a name ends the parser past its last byte: the fault
  // is where the file ends.
  offset = std::min(offset, bytes.size());
  const std::string_view before = bytes.substr(0, offset);
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}
}  // namespace

std::string ParseXMLFile(std::string_view bytes, pugi::xml_document& document) {
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  std::string fault;
  if (!parsed) {
    fault = FaultAt(bytes, parsed.encoding, parsed.offset, parsed.description());
  } else {
    // pugixml takes any number of root elements; a reader would see the first only.
    int roots = 0;
    for (const pugi::xml_node node : document.children()) {
      if (node.type() != pugi::node_element || ++roots < 2) continue;
      // The offset is the element's name's; the fault is its "<".
      fault = FaultAt(bytes, parsed.encoding, node.offset_debug() - 1, "More than one root element");
      break;
    }
  }
  if (!fault.empty()) document.reset();
  return fault;
}

}  // namespace vesk
