/*
 * Turns a script variable cell into the text a debugger shows. Integers appear in decimal, floats
 * rounded to significant digits and grouped, and currency scaled by 10000. Addresses appear in
 * hex, followed by the script class of a live object or record, and text kinds are quoted and
 * optionally cut. ValueText is the entry point: it lets Value dispatch on the cell's kind and
 * marks references. Each public method catches every exception and returns a marker text instead
 * of letting it propagate.
 */
#include "Engine/qel/QelDebugData.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

std::u16string U(const std::string& ascii) { return DecodeUTF8(ascii); }

// Example: 255 gives "0x000000FF".
std::string Hex8(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Thousands separators into the integer digits of a plain decimal text.
std::string Group(const std::string& text) {
  // Example: "-1234567.5" keeps the sign, groups the digits "1234567" as "1,234,567" and gives
  // "-1,234,567.5". A comma goes before each digit whose remaining count is a multiple of three.
  const std::size_t start = text[0] == '-' ? 1 : 0;
  const std::size_t dot = text.find('.');
  std::string digits = text.substr(start, (dot == std::string::npos ? text.size() : dot) - start);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return text.substr(0, start) + grouped + (dot == std::string::npos ? "" : text.substr(dot));
}

// The number rounded to precision significant digits, shown with the given
// decimals (and thousands separators when grouped); scientific when the
// integer part needs more digits than the precision.
std::string Number(long double v, int precision, int decimals, bool grouped) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char b[128];
  // Example with precision 8: 1.5e9 is at least 1e8 and gives "1.5000000E+09".
  if (v != 0 && std::fabs(v) >= std::pow(10.0L, precision)) {
    std::snprintf(b, sizeof b, "%.*LE", precision - 1, v);
    return b;
  }
  // The round trip through %e drops the digits beyond the precision. For example, 1234.5678 with
  // precision 8 and 2 decimals becomes "1,234.57" when grouped.
  std::snprintf(b, sizeof b, "%.*Le", precision - 1, v);  // to the significant digits
  const long double rounded = std::strtold(b, nullptr);
  std::snprintf(b, sizeof b, "%.*Lf", decimals, rounded);
  return grouped ? Group(b) : std::string(b);
}

// ClassText reads an object's meta only after this check finds the address among the run time's
// live objects.
bool IsLive(const TQelDebugContext* context, TQelAddr object) {
  return context && context->ClassGC && object && context->ClassGC->IndexOf(object) >= 0;
}

std::u16string Qualified(const TQelMetaEntry* e) { return u"[" + e->UnitName() + u"." + e->Name() + u"]"; }

std::u16string Value(PQelVarData cell, const TQelScriptHeap& heap, const TQelDebugContext* context,
                     std::int32_t maxLength) {
  const std::uint8_t k = cell->VarKind;
  // A method pointer is two 32-bit words at Data, code first and then object. A zero code shows
  // "nil nil" whatever the object word holds.
  if (k == qvMethodPtr) {
    if (!cell->Data) return u"invalid";
    const std::uint32_t code = *heap.At<std::uint32_t>(cell->Data);
    const std::uint32_t object = *heap.At<std::uint32_t>(cell->Data + 4);
    if (code == 0) return u"nil nil";
    std::u16string t = U(Hex8(code));
    if (!object) return t + u" nil";
    t += u" " + U(Hex8(object));
    if (context) t += u" " + TQelDebugHelper::ClassText(context, object);
    return t;
  }
  // Kinds without a size have no value text. Up to eight bytes are copied into raw, so the
  // unsigned kinds print directly and the signed kinds reinterpret the low bytes by casting.
  if (!cell->Data || VarTypeSize[k] == 0) return {};
  std::uint64_t raw = 0;
  std::memcpy(&raw, heap.Ptr(cell->Data, VarTypeSize[k]), VarTypeSize[k]);
  const auto word = static_cast<std::uint32_t>(raw);
  switch (k) {
    case qvByte: case qvWord: case qvCardinal: case qvUInt64: return U(std::to_string(raw));
    case qvShortInt: return U(std::to_string(static_cast<std::int8_t>(raw)));
    case qvSmallInt: return U(std::to_string(static_cast<std::int16_t>(raw)));
    case qvInteger: return U(std::to_string(static_cast<std::int32_t>(raw)));
    case qvInt64: return U(std::to_string(static_cast<std::int64_t>(raw)));
    case qvReturnAddress: return U(std::to_string(word));
    case qvSingle: {
      float f;
      std::memcpy(&f, &raw, 4);
      return U(Number(f, 8, 2, true));
    }
    case qvDouble: {
      double d;
      std::memcpy(&d, &raw, 8);
      return U(Number(d, 16, 8, true));
    }
    case qvCurrency:
      // Currency is a 64-bit count of ten-thousandths: 123450 shows as "12.3450", without
      // grouping.
      return U(Number(static_cast<long double>(static_cast<std::int64_t>(raw)) / 10000.0L, 8, 4, false));
    case qvPointer:
    case qvObject: {
      if (!word) return u"nil";
      std::u16string t = U(Hex8(word));
      if (context) t += u" " + TQelDebugHelper::ClassText(context, word);
      return t;
    }
    case qvRecord: {
      if (!word) return u"nil";
      std::u16string t = U(Hex8(word));
      if (context) t += u" " + TQelDebugHelper::RecordText(context, word);
      return t;
    }
    case qvDynArray:
      return word ? U(Hex8(word)) : u"nil";
    default:
      break;
  }
  if (IsTextKind(k)) {
    // The const_cast is needed because TQelTextHolder takes a mutable heap.
    auto& h = const_cast<TQelScriptHeap&>(heap);
    const TQelAddr holder = word;
    const TQelAddr chars = TQelTextHolder::Chars(h, k, holder);
    if (!chars) return u"{nil string}";
    std::u16string text = TQelTextHolder::Read(h, k, holder);
    // A negative maxLength means no limit; with maxLength 3, "abcdef" shows as 'abc...'.
    if (maxLength >= 0 && text.size() > static_cast<std::size_t>(maxLength))
      text = text.substr(0, static_cast<std::size_t>(maxLength)) + u"...";
    return u"'" + text + u"'";
  }
  return {};
}

}  // namespace

std::u16string TQelDebugHelper::ClassText(const TQelDebugContext* context, TQelAddr object) {
  try {
    if (!IsLive(context, object) || !context->Classes) return {};
    return Qualified(context->Classes->GetInstanceMeta(object));
  } catch (...) {
    return u"[{Exception}]";
  }
}

// Unlike ClassText, this does not check that the record is live. A missing context is thrown
// inside the try, so it ends in the same marker text.
std::u16string TQelDebugHelper::RecordText(const TQelDebugContext* context, TQelAddr record) {
  try {
    if (!context || !context->Classes) throw EQelNullReferenceError("no run-time classes");
    return Qualified(context->Classes->GetRecordMeta(record));
  } catch (...) {
    return u"[{Exception}]";
  }
}

std::u16string TQelDebugHelper::ValueText(PQelVarData cell, const TQelScriptHeap& heap,
                                          const TQelDebugContext* context, std::int32_t maxLength) {
  try {
    if (!cell) return {};
    std::u16string text = Value(cell, heap, context, maxLength);
    // Reference cells are shown with "@[...]" wrapped around the value text.
    if (cell->IsReference) text = u"@[" + text + u"]";
    return text;
  } catch (...) {
    return u"{EXCEPTION}";
  }
}

}  // namespace vesk
