#pragma once
// Script texts in the script heap. A text is addressed by its first code unit;
// the eight bytes before it hold a reference count (-1 for constants, which are
// never freed) and the length in code units, and a zero unit follows the text.
// Address 0 is the empty text of every kind.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/script/ScriptEngine/QelScriptHeap.h"

namespace vesk {

class TQelTexts {
 public:
  TQelTexts() = delete;

  // New texts with reference count 1; the empty text gives 0.
  static TQelAddr New16(TQelScriptHeap& heap, std::u16string_view text);
  static TQelAddr New8(TQelScriptHeap& heap, std::string_view bytes);
  static void AddRef(TQelScriptHeap& heap, TQelAddr text);
  static void Release(TQelScriptHeap& heap, TQelAddr text);
  static std::int32_t RefCount(TQelScriptHeap& heap, TQelAddr text);
  static std::int32_t Length(TQelScriptHeap& heap, TQelAddr text);
  static std::u16string Read16(TQelScriptHeap& heap, TQelAddr text);
  static std::string Read8(TQelScriptHeap& heap, TQelAddr text);
  // Zero-terminated text at any script address, up to the end of the heap.
  static std::u16string ReadZ16(TQelScriptHeap& heap, TQelAddr chars);
  static std::string ReadZ8(TQelScriptHeap& heap, TQelAddr chars);
};

}  // namespace vesk
