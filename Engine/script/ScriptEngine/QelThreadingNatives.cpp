/*
 * Registers the "System.Threading" unit three times with different order numbers. Each
 * registration carries a binder that attaches native routines to script method keys: thread
 * control; synchronisation objects and monitors, together with class registration; and interlocked
 * operations. Events, critical sections, mutexes and thread wrappers are TQelThreadingObject
 * instances kept by the execution data and passed to scripts as 32-bit handles. Each routine
 * resolves its handle through the handle table and checks the host class before acting. Every
 * binder returns at once unless the unit is present.
 */
#include "Engine/script/ScriptEngine/QelThreadingNatives.h"

#include <chrono>
#include <functional>
#include <thread>

#include "Engine/script/ScriptEngine/QelRunTime.h"
#include "Engine/script/ScriptEngine/QelScriptThread.h"
#include "Engine/script/ScriptEngine/QelUnitManager.h"

namespace vesk {

namespace QelThreadingClasses {
// TEvent, TCriticalSection and TMutex derive from TSynchronizeObject, so handles of all three pass
// the TSynchronizeObject checks; TThread stands alone.
const TQelNativeClass SynchronizeObject{"TSynchronizeObject", nullptr};
const TQelNativeClass Event{"TEvent", &SynchronizeObject};
const TQelNativeClass CriticalSection{"TCriticalSection", &SynchronizeObject};
const TQelNativeClass Mutex{"TMutex", &SynchronizeObject};
const TQelNativeClass Thread{"TThread", nullptr};
}  // namespace QelThreadingClasses

namespace {

constexpr char16_t kThreading[] = u"System.Threading";
using U32 = std::uint32_t;
using I32 = std::int32_t;

// Handles.Get throws for handle 0, stale handles or another handle kind. The class check then
// accepts cls or any descendant, and otherwise throws, for example "Host object is no TEvent".
TQelThreadingObject& HostObject(TQelExecutionData& d, U32 handle, const TQelNativeClass& cls) {
  auto* o = static_cast<TQelThreadingObject*>(d.Handles().Get(handle, hkHostObject));
  if (o->HostClass != &cls && !o->HostClass->InheritsFrom(&cls))
    throw EQelRunTimeError(std::string("Host object is no ") + cls.Name);
  return *o;
}
TQelSynchronizeObject& Sync(TQelExecutionData& d, U32 h, const TQelNativeClass& cls) {
  return *HostObject(d, h, cls).Sync;
}
TQelScriptThread& Thread(TQelExecutionData& d, U32 h) {
  return *HostObject(d, h, QelThreadingClasses::Thread).Thread;
}
// The script passes the run time's handle explicitly, and it is resolved to that run time's
// monitor table.
TQelThreadMonitor& Monitors(TQelExecutionData& d, U32 runTime) {
  return static_cast<TQelRunTime*>(d.Handles().Get(runTime, hkRunTime))->ThreadMonitor();
}
// Turns a script address into a host pointer covering sizeof(T) bytes through the heap's Ptr.
template <class T>
T* Location(TQelExecutionData& d, U32 addr) {
  return static_cast<T*>(d.Heap().Ptr(addr, sizeof(T)));
}
// The shared object is handed to KeepHostObject, and its returned handle becomes the script-side
// value.
U32 NewSync(TQelExecutionData& d, const TQelNativeClass& cls, std::unique_ptr<TQelSynchronizeObject> sync) {
  auto o = std::make_shared<TQelThreadingObject>();
  o->HostClass = &cls;
  o->Sync = std::move(sync);
  return d.KeepHostObject(std::move(o));
}

// Routines belong to the image and serve each of its run times: they take the
// calling run time's data instead of capturing one.
template <class R, class... A>
void Bind(TQelRunAccess& a, std::u16string_view key, std::function<R(TQelExecutionData&, A...)> fn) {
  // The routine is added to the image, and the key is bound to it within the System.Threading
  // unit.
  a.SetMethod(key, kThreading, a.Image().AddRoutine(QelNativeOnData(std::move(fn))));
}

bool Applies(TQelRunAccess& a) { return a.HasUnit(kThreading); }

void BindInterlocked(TQelRunAccess& a) {
  if (!Applies(a)) return;
  // Objects, integers, pointers and external objects are all one 32-bit word.
  for (const char16_t* n : {u"0", u"1", u"3", u"4"}) {
    Bind(a, u"Interlocked.Exchange[" + std::u16string(n) + u"]",
         std::function<U32(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 at, U32 v) { return QelInterlockedExchange(Location<U32>(d, at), v); }));
    Bind(a, u"Interlocked.CompareExchange[" + std::u16string(n) + u"]",
         std::function<U32(TQelExecutionData&, U32, U32, U32)>([](TQelExecutionData& d, U32 at, U32 v, U32 cmp) {
           return QelInterlockedCompareExchange(Location<U32>(d, at), v, cmp);
         }));
  }
  Bind(a, u"Interlocked.Exchange[2]", std::function<float(TQelExecutionData&, U32, float)>([](TQelExecutionData& d, U32 at, float v) {
         return QelInterlockedExchange(Location<float>(d, at), v);
       }));
  Bind(a, u"Interlocked.CompareExchange[2]", std::function<float(TQelExecutionData&, U32, float, float)>([](TQelExecutionData& d, U32 at, float v, float c) {
         return QelInterlockedCompareExchange(Location<float>(d, at), v, c);
       }));
  Bind(a, u"Interlocked.Increment[0]",
       std::function<I32(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 at) { return QelInterlockedIncrement(Location<I32>(d, at)); }));
  Bind(a, u"Interlocked.Decrement[0]",
       std::function<I32(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 at) { return QelInterlockedDecrement(Location<I32>(d, at)); }));
  Bind(a, u"Interlocked.ExchangeAdd[0]", std::function<I32(TQelExecutionData&, U32, I32)>([](TQelExecutionData& d, U32 at, I32 v) {
         return QelInterlockedExchangeAdd(Location<I32>(d, at), v);
       }));
}

void BindSynchronisation(TQelRunAccess& a) {
  if (!Applies(a)) return;
  namespace C = QelThreadingClasses;
  Bind(a, u"TSynchronizeObject.Acquire[0]",
       std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 o) { Sync(d, o, C::SynchronizeObject).Acquire(); }));
  Bind(a, u"TSynchronizeObject.Release[0]",
       std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 o) { Sync(d, o, C::SynchronizeObject).Release(); }));
  // Events are private to the process: the name is not used.
  Bind(a, u"TEvent.Create[0]", std::function<U32(TQelExecutionData&, std::u16string, bool, bool)>([](TQelExecutionData& d, std::u16string, bool manual, bool set) {
         // Manual reset and the initial state come from the script; Create[1] and Create[2] use
         // TEvent's defaults.
         return NewSync(d, C::Event, std::make_unique<TQelEvent>(manual, set));
       }));
  Bind(a, u"TEvent.Create[1]", std::function<U32(TQelExecutionData&, std::u16string)>([](TQelExecutionData& d, std::u16string) {
         return NewSync(d, C::Event, std::make_unique<TQelEvent>());
       }));
  Bind(a, u"TEvent.Create[2]",
       std::function<U32(TQelExecutionData&)>([](TQelExecutionData& d) { return NewSync(d, C::Event, std::make_unique<TQelEvent>()); }));
  Bind(a, u"TEvent.WaitFor[0]", std::function<I32(TQelExecutionData&, U32, I32)>([](TQelExecutionData& d, U32 o, I32 ms) {
         return static_cast<I32>(static_cast<TQelEvent&>(Sync(d, o, C::Event)).WaitFor(ms));
       }));
  Bind(a, u"TEvent.SetEvent[0]",
       std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 o) { static_cast<TQelEvent&>(Sync(d, o, C::Event)).SetEvent(); }));
  Bind(a, u"TEvent.ResetEvent[0]",
       std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 o) { static_cast<TQelEvent&>(Sync(d, o, C::Event)).ResetEvent(); }));
  Bind(a, u"TCriticalSection.Create[0]", std::function<U32(TQelExecutionData&)>([](TQelExecutionData& d) {
         return NewSync(d, C::CriticalSection, std::make_unique<TQelCriticalSection>());
       }));
  // These check against TCriticalSection, so an event handle is rejected here, although
  // TSynchronizeObject.Acquire accepts it.
  Bind(a, u"TCriticalSection.Enter[0]",
       std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 o) { Sync(d, o, C::CriticalSection).Acquire(); }));
  Bind(a, u"TCriticalSection.Leave[0]",
       std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 o) { Sync(d, o, C::CriticalSection).Release(); }));
  Bind(a, u"TMutex.Create[0]",
       std::function<U32(TQelExecutionData&)>([](TQelExecutionData& d) { return NewSync(d, C::Mutex, std::make_unique<TMutex>()); }));
  // Each monitor routine takes the run-time handle and then the monitor key.
  Bind(a, u"Monitor.PEnter[0]", std::function<void(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 rt, U32 k) { Monitors(d, rt).Enter(k); }));
  Bind(a, u"Monitor.PEnter[1]", std::function<bool(TQelExecutionData&, U32, U32, I32)>([](TQelExecutionData& d, U32 rt, U32 k, I32 ms) {
         return Monitors(d, rt).Enter(k, ms);
       }));
  Bind(a, u"Monitor.PLeave[0]", std::function<void(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 rt, U32 k) { Monitors(d, rt).Exit(k); }));
  Bind(a, u"Monitor.PTryEnter[0]",
       std::function<bool(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 rt, U32 k) { return Monitors(d, rt).TryEnter(k); }));
  Bind(a, u"Monitor.PWait[0]", std::function<bool(TQelExecutionData&, U32, U32, I32)>([](TQelExecutionData& d, U32 rt, U32 k, I32 ms) {
         return Monitors(d, rt).Wait(k, ms);
       }));
  Bind(a, u"Monitor.PPulse[0]", std::function<void(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 rt, U32 k) { Monitors(d, rt).Pulse(k); }));
  Bind(a, u"Monitor.PPulseAll[0]",
       std::function<void(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 rt, U32 k) { Monitors(d, rt).PulseAll(k); }));
}

void BindThreads(TQelRunAccess& a) {
  if (!Applies(a)) return;
  Bind(a, u"TThread.Start[0]", std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) { Thread(d, t).Start(); }));
  Bind(a, u"TThread.Suspend[0]", std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) { Thread(d, t).Suspend(); }));
  Bind(a, u"TThread.Resume[0]", std::function<void(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) { Thread(d, t).Resume(); }));
  // Only sets the flag, which the thread acts on at its next operation. The handle is returned
  // unchanged.
  Bind(a, u"TThread.Terminate[0]", std::function<U32(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) {
         Thread(d, t).RequestTerminate();
         return t;
       }));
  Bind(a, u"TThread.GetThreadState[0]",
       std::function<I32(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) { return static_cast<I32>(Thread(d, t).GetState()); }));
  Bind(a, u"TThread.GetPriority[0]", std::function<I32(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) { return Thread(d, t).GetPriority(); }));
  Bind(a, u"TThread.SetPriority[0]",
       std::function<void(TQelExecutionData&, U32, I32)>([](TQelExecutionData& d, U32 t, I32 p) { Thread(d, t).SetPriority(p); }));
  Bind(a, u"TThread.GetAffinity[0]",
       std::function<U32(TQelExecutionData&, U32)>([](TQelExecutionData& d, U32 t) { return static_cast<U32>(Thread(d, t).GetAffinity()); }));
  Bind(a, u"TThread.SetAffinity[0]",
       std::function<void(TQelExecutionData&, U32, U32)>([](TQelExecutionData& d, U32 t, U32 mask) { Thread(d, t).SetAffinity(mask); }));
  // Returns a hash of std::thread::id truncated to 32 bits, not the OS thread id, so two threads
  // can report the same value.
  Bind(a, u"TThread.CurrentThreadId[0]", std::function<U32(TQelExecutionData&)>([](TQelExecutionData&) {
         return static_cast<U32>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
       }));
  // Zero or negative times return at once without yielding.
  Bind(a, u"TThread.Sleep[0]", std::function<void(TQelExecutionData&, I32)>([](TQelExecutionData&, I32 ms) {
         if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
       }));
}

// Class registration is attached only to the default-order registration.
void RegisterClasses(TQelRunAccess& a) {
  if (!a.HasUnit(kThreading)) return;
  namespace C = QelThreadingClasses;
  a.RegisterClass(&C::SynchronizeObject, u"TSynchronizeObject", kThreading);
  a.RegisterClass(&C::Event, u"TEvent", kThreading);
  a.RegisterClass(&C::CriticalSection, u"TCriticalSection", kThreading);
  a.RegisterClass(&C::Mutex, u"TMutex", kThreading);
  a.RegisterClass(&C::Thread, u"TThread", kThreading);
}

// Each unit is created with new and its pointer handed to TQelUnitManager. Every unit gets the
// same minimal unit source, the System.Threading name and the given order.
void Register(std::int32_t order, TQelMethodUnit::TBinder binder, TQelMethodUnit::TBinder classes = nullptr) {
  auto* u = new TQelMethodUnit;
  u->OnSource = [](std::u16string& s) { s = u"unit System.Threading;\ninterface\nimplementation\nend."; };
  u->MethodBinder = binder;
  u->ClassRegistrar = classes;
  u->SetName(kThreading);
  u->OrderNumber = order;
  TQelUnitManager::RegisterUnit(u);
}

}  // namespace

void QelRegisterThreadingUnits() {
  // A function-local static runs its initialiser once, even under concurrent calls, so repeated
  // calls never register the units again.
  static const bool done = [] {
    Register(0, BindThreads);
    Register(TQelManagedUnit::kDefaultOrder, BindSynchronisation, RegisterClasses);
    Register(3, BindInterlocked);
    return true;
  }();
  (void)done;
}

// Stores a plain pointer to the thread, so the handle does not keep the thread alive.
std::uint32_t QelThreadHandle(TQelExecutionData& data, TQelScriptThread& thread) {
  auto o = std::make_shared<TQelThreadingObject>();
  o->HostClass = &QelThreadingClasses::Thread;
  o->Thread = &thread;
  return data.KeepHostObject(std::move(o));
}

}  // namespace vesk
