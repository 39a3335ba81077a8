#pragma once
// Short texts of values for call-stack reports. Nothing here raises: a value
// that cannot be shown becomes a marker text.
#include <cstdint>
#include <string>

#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelRunTimeClasses.h"

namespace vesk {

// What of an execution context the texts use: its live objects and classes.
struct TQelDebugContext {
  TQelClassGC* ClassGC = nullptr;
  TQelRunTimeClasses* Classes = nullptr;
};

class TQelDebugHelper {
 public:
  TQelDebugHelper() = delete;
  // "[Unit.Class]" of a live script object; empty for anything else.
  static std::u16string ClassText(const TQelDebugContext* context, TQelAddr object);
  static std::u16string RecordText(const TQelDebugContext* context, TQelAddr record);
  // A negative maximum length shows texts whole.
  static std::u16string ValueText(PQelVarData cell, const TQelScriptHeap& heap, const TQelDebugContext* context,
                                  std::int32_t maxLength);
};

}  // namespace vesk
