/*
 * Keeps a mutex-guarded list of script method pointers for each TMulticastEvent and exposes it to
 * scripts of module "System" through a method table. Every list method locks for its change.
 * Notify copies one entry under the lock and calls it unlocked, so handlers may subscribe or
 * unsubscribe while an event fires. RegisterScriptUnit hands the script source and BindMethods to
 * the unit registry.
 */
#include "Engine/scriptlib/QelIncMultiCast.h"

#include <algorithm>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/scriptlib/QelSystemSources.h"

namespace vesk {

namespace QelMultiCastClasses {
const TQelNativeClass MulticastEvent{"TMulticastEvent", &QelHostClasses::Object};
}

namespace {
// Identity needs both words: the same code with a different Data word counts as a different
// handler.
bool Same(const TQelNativeMethodPointer& a, const TQelNativeMethodPointer& b) {
  return a.Code == b.Code && a.Data == b.Data;
}
}  // namespace

std::int32_t TMulticastEvent::GetCount() const {
  std::lock_guard<std::mutex> l(lock_);
  return static_cast<std::int32_t>(listeners_.size());
}

void TMulticastEvent::Clear() {
  std::lock_guard<std::mutex> l(lock_);
  listeners_.clear();
}

void TMulticastEvent::AddListener(TQelNativeMethodPointer handler) {
  // A pointer with no code is never stored, so every listed entry has code to call.
  if (!handler.Code) return;
  std::lock_guard<std::mutex> l(lock_);
  // The duplicate check and the push happen under one lock, so two threads adding the same handler
  // still leave one entry.
  if (std::any_of(listeners_.begin(), listeners_.end(), [&](const auto& e) { return Same(e, handler); })) return;
  listeners_.push_back(handler);
}

void TMulticastEvent::RemoveListener(TQelNativeMethodPointer handler) {
  if (!handler.Code) return;
  std::lock_guard<std::mutex> l(lock_);
  // The counter decrements before use, so i runs from size - 1 down to 0, and an empty list does
  // nothing.
  for (std::size_t i = listeners_.size(); i-- > 0;) {
    if (Same(listeners_[i], handler)) {
      listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void TMulticastEvent::Notify(TQelExecutionData& d, std::uint32_t sender, std::uint32_t eventArgs) {
  // The count is read once. GetCount takes the lock itself, so it must not be called while lock_
  // is held.
  const std::int32_t count = GetCount();
  for (std::int32_t i = 0; i < count; ++i) Notify(d, sender, eventArgs, i);
}

void TMulticastEvent::Notify(TQelExecutionData& d, std::uint32_t sender, std::uint32_t eventArgs, std::int32_t index) {
  TQelNativeMethodPointer handler;
  {
    std::lock_guard<std::mutex> l(lock_);
    // The bounds check and the copy share one lock, so a concurrent removal cannot happen between
    // them.
    if (index < 0 || static_cast<std::size_t>(index) >= listeners_.size()) return;
    handler = listeners_[static_cast<std::size_t>(index)];
  }
  // Without the lock: the handler may add or remove listeners.
  QelCallScriptMethod(d, handler, {TQelCallArg::Tagged(TQelCallArg::Object, sender),
                                   TQelCallArg::Tagged(TQelCallArg::Object, eventArgs)});
}

namespace uQelIncMultiCast {

namespace {

using D = TQelExecutionData;
using E = TMulticastEvent;
using U32 = std::uint32_t;

// Self resolves the script's object number to the host event before forwarding.
void NotifyAll(D& d, U32 self, U32 sender, U32 args) { qel_row::Self<E>(d, self).Notify(d, sender, args); }
void NotifyOne(D& d, U32 self, U32 sender, U32 args, std::int32_t index) {
  qel_row::Self<E>(d, self).Notify(d, sender, args, index);
}

// Wraps a free function that takes the execution data as a native routine factory for QelLogic.
// The Notify overloads need d to call handlers, unlike the QelForward rows.
template <auto F>
std::unique_ptr<TQelNativeRoutine> Logic() {
  return QelNativeOnData(std::function(F));
}

// The bracketed index tells overloads apart: Notify[0] fires every listener, Notify[1] only the
// one at the given index.
constexpr TQelMethodRow kMethods[] = {
    QelForward<&E::GetCount>(u"TMulticastEvent.GetCount[0]"),
    QelConstructor<E>(u"TMulticastEvent.Create[0]"),
    QelForward<&E::Clear>(u"TMulticastEvent.Clear[0]"),
    QelForward<&E::AddListener>(u"TMulticastEvent.AddListener[0]"),
    QelForward<&E::RemoveListener>(u"TMulticastEvent.RemoveListener[0]"),
    QelLogic(u"TMulticastEvent.Notify[0]", Logic<NotifyAll>),
    QelLogic(u"TMulticastEvent.Notify[1]", Logic<NotifyOne>),
};

}  // namespace

const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelSystemSources::MultiCast; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void RegisterScriptUnit() {
  // Registered with no exception or class binders.
  QelRegisterUnit({u"System", TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}

}  // namespace uQelIncMultiCast

}  // namespace vesk
