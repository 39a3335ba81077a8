#pragma once
// Locale-independent number text, and the attribute form in which every engine
// XML reader and writer stores vectors and matrices. Files always carry "." as
// the decimal point; readers also take the user's separator, so files written
// by hand on a comma locale still load.
#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

// The engine's XML element: a pugixml node; a null node stands for "absent".
using TVEXMLElement = pugi::xml_node;

class TVEConverter {
 public:
  TVEConverter() = delete;

  // Fixed-point text with exactly `digits` decimals; a value of more than 16
  // digits before the point comes out as mantissa "E" exponent (1.5E17).
  static std::string FloatToText(double value, int digits);
  static std::string IntToText(std::int32_t value);
  static std::string Int64ToText(std::int64_t value);
  static bool IsInteger(std::string_view text);
  // "." first, then the user's decimal separator, else `def`.
  static double TextToFloat(std::string_view text, double def);
  static std::int64_t TextToInt64(std::string_view text, std::int64_t def);

  // The process's decimal separator: a view of the format settings
  // (VEFormatSettings.h), so the two never disagree.
  static std::string DecimalSeparator();
  // Replaces it in the format settings (tests run "under a comma locale" this way).
  static void SetDecimalSeparator(std::string separator);
};

// Parses a file's bytes as XML, the encoding detected from the document.
// Empty when they hold a whole document of one root element; else where and
// why not, "line L, column C: reason" (counted in the bytes; the offset for a
// document not in UTF-8), and the document is left empty: a half-read file
// would pass for the whole one.
std::string ParseXMLFile(std::string_view bytes, pugi::xml_document& document);

// Typed attribute access shared by the engine's XML readers.
std::string XMLAttrText(const TVEXMLElement& element, const char* name, std::string_view def = {});
// A number read as a float: beyond the float range the largest float of its
// sign (the cast would be undefined, and infinity is written as text that
// reads back as NaN).
float NumberToFloat(double value);
std::int64_t XMLAttrInt(const TVEXMLElement& element, const char* name, std::int64_t def);
bool XMLAttrBool(const TVEXMLElement& element, const char* name, bool def);
// Sets the attribute, adding it when missing.
void XMLSetAttr(TVEXMLElement& element, const char* name, std::string_view value);
// Text of the first child element of that name; empty without one.
std::string XMLChildText(const TVEXMLElement& element, const char* name);

void XMLWriteVec2(const TGLVectorf2& v, TVEXMLElement element, const char* nameX, const char* nameY);
void XMLWriteVec3(const TGLVectorf3& v, TVEXMLElement element);
void XMLWriteVec4(const TGLVectorf4& v, TVEXMLElement element);
void XMLWriteVec4b(const TGLVectorb4& v, TVEXMLElement element);
void XMLWriteMatrix4(const TGLMatrixf4& m, TVEXMLElement element);

// A missing attribute reads as 0, one that is no number as NaN; an absent
// element gives the zero vector.
TGLVectorf2 XMLReadVec2(const TVEXMLElement& element, const char* nameX, const char* nameY);
TGLVectorf3 XMLReadVec3(const TVEXMLElement& element);
TGLVectorf4 XMLReadVec4(const TVEXMLElement& element);
// Identity, with each present child "row1".."row4" replacing its row.
TGLMatrixf4 XMLReadMatrix4(const TVEXMLElement& element);
// Attributes "x", "y", "z", "w"; each true when missing (all true without element).
std::array<bool, 4> XMLReadVec4Bool(const TVEXMLElement& element);

}  // namespace vesk
