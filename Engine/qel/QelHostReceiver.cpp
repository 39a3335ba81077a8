/*
 * Finds the host object behind a script handle and rejects it unless its host class is the wanted
 * one or derives from it.
 */
#include "Engine/qel/QelHostReceiver.h"

#include <string>

namespace vesk {

void QelCheckHostClass(const TQelNativeClass* actual, const TQelNativeClass& wanted) {
  if (actual == &wanted || (actual && actual->InheritsFrom(&wanted))) return;
  // A null actual class fails too, and is named "?" in the message.
  throw EInvalidCast(std::string(actual ? actual->Name : "?") + " can not be casted to " + wanted.Name);
}

TQelReceiver QelReceiver(TQelExecutionData& data, std::uint32_t handle, const TQelNativeClass& hostClass) {
  if (!handle) throw EQelNullReferenceError("Null reference");
  TQelReceiver r;
  // HostRef may fill r.Kept, which keeps the object alive while the receiver lives.
  const TQelExecutionData::THostRef ref = data.HostRef(handle, r.Kept);
  r.Object = ref.Object;
  r.HostClass = ref.HostClass;
  QelCheckHostClass(r.HostClass, hostClass);
  return r;
}

}  // namespace vesk
