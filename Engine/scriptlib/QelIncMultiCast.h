#pragma once
// Multicast events (uQelIncMultiCast): TMulticastEvent of module "System"
// calls every subscribed script handler (Sender, EventArgs) in order.
// Handlers are the machine's method pointers: unassigned is code word 0,
// and two pointers are the same handler when both words are equal.
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

namespace QelMultiCastClasses {
extern const TQelNativeClass MulticastEvent;
}

class TMulticastEvent : public TQelHostObject {
 public:
  ~TMulticastEvent() { Clear(); }

  std::int32_t GetCount() const;
  void Clear();
  // Ignored when unassigned or subscribed already.
  void AddListener(TQelNativeMethodPointer handler);
  // The last entry equal to the handler goes; an absent one is ignored.
  void RemoveListener(TQelNativeMethodPointer handler);
  // Calls the subscribers present at the start, each looked up afresh by
  // index: handlers added meanwhile are not called, an index that no longer
  // exists is skipped. A handler's fault is reported by the run loop and the
  // next one is called.
  void Notify(TQelExecutionData& d, std::uint32_t sender, std::uint32_t eventArgs);
  // Only the subscriber at the 0-based index; nothing outside 0..Count - 1.
  void Notify(TQelExecutionData& d, std::uint32_t sender, std::uint32_t eventArgs, std::int32_t index);

 private:
  mutable std::mutex lock_;
  std::vector<TQelNativeMethodPointer> listeners_;
};

template <>
struct TQelHostType<TMulticastEvent> {
  static const TQelNativeClass& Class() { return QelMultiCastClasses::MulticastEvent; }
};

namespace uQelIncMultiCast {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncMultiCast

}  // namespace vesk
