#pragma once
// The native units of the threading modules: interlocked operations, locks
// and events, monitors and script threads, bound only to images that use
// "System.Threading".
#include <cstdint>
#include <memory>

#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelMonitor.h"
#include "Engine/qel/QelNativeCalls.h"

namespace vesk {

class TQelScriptThread;

namespace QelThreadingClasses {
extern const TQelNativeClass SynchronizeObject;
extern const TQelNativeClass Event;
extern const TQelNativeClass CriticalSection;
extern const TQelNativeClass Mutex;
extern const TQelNativeClass Thread;
extern const TQelNativeClass InvokationManager;
}  // namespace QelThreadingClasses

// What scripts hold of a lock, event or thread. A thread that scripts made
// is owned here; one the host made is only seen (its handle stops working
// when the host frees it).
struct TQelThreadingObject : TQelHostObject {
  std::unique_ptr<TQelSynchronizeObject> Sync;
  std::weak_ptr<TQelScriptThread> Thread;
  std::shared_ptr<TQelScriptThread> Owner;
};

// Registers the threading units with the unit manager; later calls do nothing.
void QelRegisterThreadingUnits();

// A script handle for a thread the host made; the data does not own the
// thread, and calls through the handle raise once the thread is freed.
std::uint32_t QelThreadHandle(TQelExecutionData& data, const std::shared_ptr<TQelScriptThread>& thread);

}  // namespace vesk
