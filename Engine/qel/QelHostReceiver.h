#pragma once
// The one receiver lookup of natives: the host object behind a script's
// handle, checked against the host class the native works on.
#include <cstdint>
#include <memory>
#include <type_traits>

#include "Engine/qel/QelExecution.h"

namespace vesk {

struct TQelReceiver {
  void* Object = nullptr;
  const TQelNativeClass* HostClass = nullptr;
  // A kept object stays alive while the native holds this.
  std::shared_ptr<TQelHostObject> Kept;
};

// EInvalidCast unless actual is wanted or derives from it.
void QelCheckHostClass(const TQelNativeClass* actual, const TQelNativeClass& wanted);

// nil: EQelNullReferenceError (script ENullReference); a stale or unknown
// handle: the machine's run-time error; another host class: EInvalidCast.
TQelReceiver QelReceiver(TQelExecutionData& data, std::uint32_t handle, const TQelNativeClass& hostClass);

// How a host object of type T is handed over and found again: types derived
// from TQelHostObject as that base, every other one as itself (single
// inheritance, so a base class pointer has the same address).
template <class T>
void* QelHostPointer(T* object) {
  if constexpr (std::is_base_of_v<TQelHostObject, T>) return static_cast<TQelHostObject*>(object);
  else return static_cast<void*>(object);
}
template <class T>
T* QelHostCast(void* object) {
  if constexpr (std::is_base_of_v<TQelHostObject, T>) return static_cast<T*>(static_cast<TQelHostObject*>(object));
  else return static_cast<T*>(object);
}

// The handle of a host-owned object (nil for nil); one per object and run time.
template <class T>
std::uint32_t QelHostHandle(TQelExecutionData& data, T* object, const TQelNativeClass& hostClass) {
  return object ? data.HandleOfHostObject(QelHostPointer(object), &hostClass) : 0;
}

}  // namespace vesk
