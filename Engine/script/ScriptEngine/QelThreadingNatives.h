#pragma once
// The native units of the threading modules: interlocked operations, locks
// and events, monitors and script threads, bound only to images that use
// "System.Threading".
#include <cstdint>
#include <memory>

#include "Engine/script/ScriptEngine/QelClassRegistry.h"
#include "Engine/script/ScriptEngine/QelExecution.h"
#include "Engine/script/ScriptEngine/QelMonitor.h"
#include "Engine/script/ScriptEngine/QelNativeCalls.h"

namespace vesk {

class TQelScriptThread;

namespace QelThreadingClasses {
extern const TQelNativeClass SynchronizeObject;
extern const TQelNativeClass Event;
extern const TQelNativeClass CriticalSection;
extern const TQelNativeClass Mutex;
extern const TQelNativeClass Thread;
}  // namespace QelThreadingClasses

// What scripts hold of a lock, event or thread.
struct TQelThreadingObject : TQelHostObject {
  std::unique_ptr<TQelSynchronizeObject> Sync;
  TQelScriptThread* Thread = nullptr;
};

// Registers the threading units with the unit manager; later calls do nothing.
void QelRegisterThreadingUnits();

// A script handle for a thread the host made (the data does not own it).
std::uint32_t QelThreadHandle(TQelExecutionData& data, TQelScriptThread& thread);

}  // namespace vesk
