#pragma once
// Script texts in the script heap. A text is addressed by its first code unit;
// the eight bytes before it hold a reference count (-1 for constants, which are
// never freed) and the length in code units, and a zero unit follows the text.
// Address 0 is the empty text of every kind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Engine/qel/QelMemoryManager.h"
#include "Engine/qel/QelVarKinds.h"

namespace vesk {

class TQelTexts {
 public:
  TQelTexts() = delete;

  // New texts with reference count 1; the empty text gives 0.
  static TQelAddr New16(TQelScriptHeap& heap, std::u16string_view text);
  static TQelAddr New8(TQelScriptHeap& heap, std::string_view bytes);
  // A constant (reference count -1): holders share it without counting, and
  // only FreeConstant frees it.
  static TQelAddr NewConstant16(TQelScriptHeap& heap, std::u16string_view text);
  static void FreeConstant(TQelScriptHeap& heap, TQelAddr text);
  static void AddRef(TQelScriptHeap& heap, TQelAddr text);
  static void Release(TQelScriptHeap& heap, TQelAddr text);
  static std::int32_t RefCount(TQelScriptHeap& heap, TQelAddr text);
  static std::int32_t Length(TQelScriptHeap& heap, TQelAddr text);
  // A new text of a's units followed by b's (both of units unitSize bytes).
  static TQelAddr Concat(TQelScriptHeap& heap, TQelAddr a, TQelAddr b, std::uint32_t unitSize);
  // text followed by count units: text must be held by one holder alone (a
  // reference count of 1), which takes the result. Grows the block in place
  // where the heap has room after it; a text that has to move gets room for
  // half as much again, so repeated appends copy each unit a bounded number
  // of times. units may lie inside text.
  static TQelAddr Append(TQelScriptHeap& heap, TQelAddr text, const void* units, std::uint32_t count,
                         std::uint32_t unitSize);
  static std::u16string Read16(TQelScriptHeap& heap, TQelAddr text);
  static std::string Read8(TQelScriptHeap& heap, TQelAddr text);
  // Zero-terminated text at any script address, up to the end of the heap.
  static std::u16string ReadZ16(TQelScriptHeap& heap, TQelAddr chars);
  static std::string ReadZ8(TQelScriptHeap& heap, TQelAddr chars);
};

// Storage of a text kind is one word holding the script address of a holder.
// A holder of a managed string kind is one word: the text (TQelTexts). A
// holder of a character-pointer kind is two words: the character pointer, and
// a text it keeps alive for as long as the pointer may point into it (0 when
// it points at foreign characters).
struct TQelCharPointerHolder {
  TQelAddr Chars;
  TQelAddr KeepAlive;
};

// The holders of text cells and text fields, by kind.
class TQelTextHolder {
 public:
  TQelTextHolder() = delete;
  // A new holder of the empty text.
  static TQelAddr New(TQelMemoryManager& mm, std::uint8_t kind);
  // Releases the text the holder keeps, then the holder.
  static void Free(TQelMemoryManager& mm, std::uint8_t kind, TQelAddr holder);
  // The text as UTF-16 (byte kinds decoded; character pointers up to the zero).
  static std::u16string Read(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder);
  // The raw text of a byte kind (UTF8String, AnsiString, PAnsiChar).
  static std::string ReadBytes(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder);
  // Stores a new text encoded for the kind.
  static void Store(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder, std::u16string_view text);
  static void StoreBytes(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder, std::string_view bytes);
  // Same kind: reference-counted assignment; a WideString is copied, a
  // character pointer copied with the text that keeps it alive.
  static void Assign(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr from, TQelAddr to);
  static void Clear(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder);
  // A managed (not character-pointer) holder takes over text, counted for it.
  static void Adopt(TQelScriptHeap& heap, TQelAddr holder, TQelAddr text);
  // The text address (managed kinds) or character pointer (the others).
  static TQelAddr Chars(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder);
  // The order of two texts of one UTF-16 managed kind (String, WideString)
  // by code units, read where they lie through their holders (0: the empty
  // text): order < 0, 0 or > 0. Reads nothing outside the heap: false when a
  // holder, a text's header or its units lie outside it, with the address a
  // checked read raises for in fault.
  static bool Order16(const TQelScriptHeap& heap, TQelAddr left, TQelAddr right, int& order, TQelAddr& fault);
  // Whether two such texts are equal (Order16's order 0), false where Order16 is.
  static bool Equal16(const TQelScriptHeap& heap, TQelAddr left, TQelAddr right, bool& equal, TQelAddr& fault) {
    return Equal16In(static_cast<const std::byte*>(heap.Unchecked(0)), heap.Committed(), left, right, equal, fault);
  }
  // Equal16 on the heap's base and committed size, read once by a caller
  // that compares many texts.
  [[gnu::always_inline]] static bool Equal16In(const std::byte* base, std::uint64_t committed, TQelAddr left,
                                               TQelAddr right, bool& equal, TQelAddr& fault) {
    std::u16string_view a, b;
    if (!Units16In(base, committed, left, a, fault) || !Units16In(base, committed, right, b, fault)) return false;
    equal = SameUnits(a, b);
    return true;
  }
  // Where the units of such a text lie, by its holder (0: the empty text):
  // false when the holder, the text's header (its length 4 bytes before the
  // units) or its units lie outside the heap, with the address in fault.
  static bool Units16(const TQelScriptHeap& heap, TQelAddr holder, std::u16string_view& units, TQelAddr& fault) {
    return Units16In(static_cast<const std::byte*>(heap.Unchecked(0)), heap.Committed(), holder, units, fault);
  }
  [[gnu::always_inline]] static bool Units16In(const std::byte* base, std::uint64_t committed, TQelAddr holder,
                                               std::u16string_view& units, TQelAddr& fault) {
    units = {};
    if (!holder) return true;
    if (std::uint64_t{holder} + sizeof(TQelAddr) > committed) {
      fault = holder;
      return false;
    }
    TQelAddr text;
    std::memcpy(&text, base + holder, sizeof text);
    if (!text) return true;
    if (text <= kHeader || std::uint64_t{text} > committed) {
      fault = text < kHeader ? text : text - kHeader;
      return false;
    }
    std::int32_t length;
    std::memcpy(&length, base + text - 4, sizeof length);
    if (length <= 0) return true;
    if (std::uint64_t{text} + std::uint64_t{static_cast<std::uint32_t>(length)} * 2 > committed) {
      fault = text;
      return false;
    }
    units = {reinterpret_cast<const char16_t*>(base + text), static_cast<std::size_t>(length)};
    return true;
  }
  // Eight bytes at a time, the first eight first (keys differ early or not
  // at all), the last eight overlapping where the length is no multiple of
  // four: no loop for texts up to eight units.
  [[gnu::always_inline]] static bool SameUnits(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char16_t* x = a.data();
    const char16_t* y = b.data();
    auto same = [&](std::size_t at, std::size_t units) { return std::memcmp(x + at, y + at, units * 2) == 0; };
    if (n >= 4) {
      if (!same(0, 4)) return false;
      for (std::size_t i = 4; i + 4 < n; i += 4)
        if (!same(i, 4)) return false;
      return same(n - 4, 4);
    }
    if (n >= 2) return same(0, 2) && same(n - 2, 2);
    return n == 0 || x[0] == y[0];
  }
  static constexpr std::uint32_t kHeader = 8;  // a text's reference count and length
};

// Conversions between the seven text kinds, holder to holder.
class TQelStringHelper {
 public:
  TQelStringHelper() = delete;
  static void Convert(TQelScriptHeap& heap, std::uint8_t fromKind, TQelAddr fromHolder, std::uint8_t toKind,
                      TQelAddr toHolder);
};

}  // namespace vesk
