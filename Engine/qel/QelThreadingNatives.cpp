/*
 * Binds the native routines of the System.Threading unit and registers its classes and exceptions.
 * Those routines cover interlocked operations on script memory, events, critical sections,
 * mutexes, monitors, threads and invocation managers. Host objects are kept by the execution data
 * and named by 32-bit handles; each routine resolves its handle again on every call and checks its
 * class. Each bind and register callback does nothing for an image without the unit.
 * QelRegisterThreadingUnits records the unit's parts once per process; each part pairs a source
 * with its callbacks.
 */
#include "Engine/qel/QelThreadingNatives.h"

#include <functional>
#include <span>
#include <thread>

#include "Engine/qel/QelScriptInvokation.h"
#include "Engine/qel/QelHostReceiver.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelScriptThread.h"
#include "Engine/qel/QelThreadErrors.h"
#include "Engine/qel/QelThreadingSources.h"
#include "Engine/qel/QelTryBlock.h"
#include "Engine/qel/QelUnitManager.h"

namespace vesk {

namespace QelThreadingClasses {
// Each native class names its parent: the event, critical section and mutex share
// TSynchronizeObject, and threads and managers derive from the host Object class.
const TQelNativeClass SynchronizeObject{"TSynchronizeObject", &QelHostClasses::Object};
const TQelNativeClass Event{"TEvent", &SynchronizeObject};
const TQelNativeClass CriticalSection{"TCriticalSection", &SynchronizeObject};
const TQelNativeClass Mutex{"TMutex", &SynchronizeObject};
const TQelNativeClass Thread{"TThread", &QelHostClasses::Object};
const TQelNativeClass InvokationManager{"TInvokationManager", &QelHostClasses::Object};
}  // namespace QelThreadingClasses

namespace {

namespace C = QelThreadingClasses;
constexpr char16_t kThreading[] = u"System.Threading";
using D = TQelExecutionData;
using U32 = std::uint32_t;
using I32 = std::int32_t;

// QelReceiver checks the handle against cls before the object is cast to the threading host type.
TQelThreadingObject& HostObject(D& d, U32 handle, const TQelNativeClass& cls) {
  return *QelHostCast<TQelThreadingObject>(QelReceiver(d, handle, cls).Object);
}
TQelSynchronizeObject& Sync(D& d, U32 h, const TQelNativeClass& cls) { return *HostObject(d, h, cls).Sync; }

// Threads and managers may be freed while scripts still hold their handles:
// they are looked up through the data, which keeps them alive for the call.
template <class T>
std::shared_ptr<T> Held(D& d, U32 handle, const TQelNativeClass& cls, const char* freed) {
  // Nil handles and handles whose object the data no longer holds raise distinct errors; the
  // message for the second comes from the caller.
  if (!handle) throw EQelNullReferenceError("Null reference");
  std::shared_ptr<TQelHostObject> o = d.HostObject(handle);
  if (!o) throw EQelThreadException(freed);
  QelCheckHostClass(o->HostClass, cls);
  // static_pointer_cast is used only after QelCheckHostClass has passed.
  return std::static_pointer_cast<T>(o);
}
std::shared_ptr<TQelScriptThread> Thread(D& d, U32 h) {
  // The host object refers to the thread weakly; a thread that has ended and gone raises like a
  // freed handle.
  std::shared_ptr<TQelScriptThread> t =
      Held<TQelThreadingObject>(d, h, C::Thread, "Thread object already freed")->Thread.lock();
  if (!t) throw EQelThreadException("Thread object already freed");
  return t;
}

TQelRunTime& RunTime(D& d, U32 handle) {
  if (!handle) throw EQelNullReferenceError("Script runtime not assigned");
  // The handle is looked up in the data's handle table as a run-time handle.
  return *static_cast<TQelRunTime*>(d.Handles().Get(handle, hkRunTime));
}
TQelThreadMonitor& Monitors(D& d, U32 runTime) { return RunTime(d, runTime).ThreadMonitor(); }
template <class T>
T* Location(D& d, U32 addr) {
  // The heap gives the pointer for sizeof(T) bytes at the script address, so a 32-bit slot and a
  // float slot are each reached in place.
  return static_cast<T*>(d.Heap().Ptr(addr, sizeof(T)));
}
U32 NewSync(D& d, const TQelNativeClass& cls, std::unique_ptr<TQelSynchronizeObject> sync) {
  // The data keeps the object, and its handle is what the script receives.
  auto o = std::make_shared<TQelThreadingObject>();
  o->HostClass = &cls;
  o->Sync = std::move(sync);
  return d.KeepHostObject(std::move(o));
}
TQelCallArg Object(U32 object) {
  // The handle travels as an object-tagged call argument.
  TQelCallArg a = TQelCallArg::Tagged(TQelCallArg::Object);
  a.Int = object;
  return a;
}

// A script method taking objects only (Self counts), in a module; nil when absent.
const TQelMetaEntry* ObjectMethod(D& d, std::u16string_view name, std::u16string_view unit, int objects) {
  // The arrays hold two entries, so objects is 1 (Self only) or 2.
  const TQelParamMode modes[2] = {TQelParamMode::pmIn, TQelParamMode::pmIn};
  const std::uint8_t types[2] = {qvObject, qvObject};
  return d.RunAccess().FindMethod(name, unit, std::span(modes, objects), std::span(types, objects));
}

// Routines belong to the image and serve each of its run times: they take the
// calling run time's data instead of capturing one.
template <class Sig, class F>
void Bind(TQelRunAccess& a, std::u16string_view key, F fn) {
  // fn is wrapped as a std::function of Sig and added to the image; the key then names that
  // routine in the unit.
  a.SetMethod(key, kThreading, a.Image().AddRoutine(QelNativeOnData(std::function<Sig>(std::move(fn)))));
}

bool Applies(TQelRunAccess& a) { return a.HasUnit(kThreading); }

void BindInterlocked(TQelRunAccess& a) {
  if (!Applies(a)) return;
  // Objects, integers, pointers and external objects are all one 32-bit word.
  for (const char16_t* n : {u"0", u"1", u"3", u"4"}) {
    Bind<U32(D&, U32, U32)>(a, u"Interlocked.Exchange[" + std::u16string(n) + u"]",
                            [](D& d, U32 at, U32 v) { return QelInterlockedExchange(Location<U32>(d, at), v); });
    Bind<U32(D&, U32, U32, U32)>(a, u"Interlocked.CompareExchange[" + std::u16string(n) + u"]",
                                 [](D& d, U32 at, U32 v, U32 cmp) {
                                   return QelInterlockedCompareExchange(Location<U32>(d, at), v, cmp);
                                 });
  }
  Bind<float(D&, U32, float)>(a, u"Interlocked.Exchange[2]",
                              [](D& d, U32 at, float v) { return QelInterlockedExchange(Location<float>(d, at), v); });
  Bind<float(D&, U32, float, float)>(a, u"Interlocked.CompareExchange[2]", [](D& d, U32 at, float v, float c) {
    return QelInterlockedCompareExchange(Location<float>(d, at), v, c);
  });
  Bind<I32(D&, U32)>(a, u"Interlocked.Increment[0]",
                     [](D& d, U32 at) { return QelInterlockedIncrement(Location<I32>(d, at)); });
  Bind<I32(D&, U32)>(a, u"Interlocked.Decrement[0]",
                     [](D& d, U32 at) { return QelInterlockedDecrement(Location<I32>(d, at)); });
  Bind<I32(D&, U32, I32)>(a, u"Interlocked.ExchangeAdd[0]",
                          [](D& d, U32 at, I32 v) { return QelInterlockedExchangeAdd(Location<I32>(d, at), v); });
}

void BindSynchronisation(TQelRunAccess& a) {
  if (!Applies(a)) return;
  Bind<void(D&, U32)>(a, u"TSynchronizeObject.Acquire[0]",
                      [](D& d, U32 o) { Sync(d, o, C::SynchronizeObject).Acquire(); });
  Bind<void(D&, U32)>(a, u"TSynchronizeObject.Release[0]",
                      [](D& d, U32 o) { Sync(d, o, C::SynchronizeObject).Release(); });
  // Events are private to the process: the name is not used.
  Bind<U32(D&, std::u16string, bool, bool)>(a, u"TEvent.Create[0]", [](D& d, std::u16string, bool manual, bool set) {
    return NewSync(d, C::Event, std::make_unique<TQelEvent>(manual, set));
  });
  Bind<U32(D&, std::u16string)>(a, u"TEvent.Create[1]", [](D& d, std::u16string) {
    return NewSync(d, C::Event, std::make_unique<TQelEvent>());
  });
  Bind<U32(D&)>(a, u"TEvent.Create[2]", [](D& d) { return NewSync(d, C::Event, std::make_unique<TQelEvent>()); });
  Bind<I32(D&, U32, I32)>(a, u"TEvent.WaitFor[0]", [](D& d, U32 o, I32 ms) {
    // The wait result is returned to the script as a 32-bit integer.
    return static_cast<I32>(static_cast<TQelEvent&>(Sync(d, o, C::Event)).WaitFor(ms));
  });
  Bind<void(D&, U32)>(a, u"TEvent.SetEvent[0]",
                      [](D& d, U32 o) { static_cast<TQelEvent&>(Sync(d, o, C::Event)).SetEvent(); });
  Bind<void(D&, U32)>(a, u"TEvent.ResetEvent[0]",
                      [](D& d, U32 o) { static_cast<TQelEvent&>(Sync(d, o, C::Event)).ResetEvent(); });
  Bind<U32(D&)>(a, u"TCriticalSection.Create[0]",
                [](D& d) { return NewSync(d, C::CriticalSection, std::make_unique<TQelCriticalSection>()); });
  // Enter and Leave are Acquire and Release under the critical-section class check.
  Bind<void(D&, U32)>(a, u"TCriticalSection.Enter[0]", [](D& d, U32 o) { Sync(d, o, C::CriticalSection).Acquire(); });
  Bind<void(D&, U32)>(a, u"TCriticalSection.Leave[0]", [](D& d, U32 o) { Sync(d, o, C::CriticalSection).Release(); });
  Bind<U32(D&)>(a, u"TMutex.Create[0]", [](D& d) { return NewSync(d, C::Mutex, std::make_unique<TMutex>()); });
  // Monitors belong to a run time, named by its handle; k names the object being locked.
  Bind<void(D&, U32, U32)>(a, u"Monitor.PEnter[0]", [](D& d, U32 rt, U32 k) { Monitors(d, rt).Enter(k); });
  Bind<bool(D&, U32, U32, I32)>(a, u"Monitor.PEnter[1]",
                                [](D& d, U32 rt, U32 k, I32 ms) { return Monitors(d, rt).Enter(k, ms); });
  Bind<void(D&, U32, U32)>(a, u"Monitor.PLeave[0]", [](D& d, U32 rt, U32 k) { Monitors(d, rt).Exit(k); });
  Bind<bool(D&, U32, U32)>(a, u"Monitor.PTryEnter[0]", [](D& d, U32 rt, U32 k) { return Monitors(d, rt).TryEnter(k); });
  Bind<bool(D&, U32, U32, I32)>(a, u"Monitor.PWait[0]",
                                [](D& d, U32 rt, U32 k, I32 ms) { return Monitors(d, rt).Wait(k, ms); });
  Bind<void(D&, U32, U32)>(a, u"Monitor.PPulse[0]", [](D& d, U32 rt, U32 k) { Monitors(d, rt).Pulse(k); });
  Bind<void(D&, U32, U32)>(a, u"Monitor.PPulseAll[0]", [](D& d, U32 rt, U32 k) { Monitors(d, rt).PulseAll(k); });
}

// A new thread on the run time's list, held by the data through its handle.
U32 CreateThread(D& d, U32 runTime, U32 context, bool autoFree) {
  // The thread goes on the run time's thread list and runs the context's Execute method;
  // FreeMethod is TObject.Free from System.
  TQelRunTime& rt = RunTime(d, runTime);
  std::shared_ptr<TQelScriptThread> thread = TQelScriptThread::Create(
      *rt.Threads(), ObjectMethod(d, u"TExecutionContext.Execute", kThreading, 1), context);
  thread->FreeMethod = ObjectMethod(d, u"TObject.Free", u"System", 1);
  auto o = std::make_shared<TQelThreadingObject>();
  o->HostClass = &C::Thread;
  // Thread and Owner both take the thread here, while QelThreadHandle sets only Thread.
  o->Thread = thread;
  o->Owner = thread;
  const U32 handle = d.KeepHostObject(std::move(o));
  // The thread learns its own handle and whether it frees itself.
  thread->SetHandle(handle, autoFree);
  // __SetThread is optional: when present it receives the context and the new thread's handle, and
  // its result is discarded.
  if (const TQelMetaEntry* setThread = ObjectMethod(d, u"TExecutionContext.__SetThread", kThreading, 2)) {
    TQelCallResult unused;
    thread->Context()->Call(setThread, {Object(context), Object(handle)}, unused);
  }
  return handle;
}

void BindThreads(TQelRunAccess& a) {
  if (!Applies(a)) return;
  Bind<U32(D&, U32, U32, bool)>(a, u"TThread.CreateInstance[0]", CreateThread);
  Bind<void(D&, U32)>(a, u"TThread.Start[0]", [](D& d, U32 t) { Thread(d, t)->Start(); });
  Bind<void(D&, U32)>(a, u"TThread.Suspend[0]", [](D& d, U32 t) { Thread(d, t)->Suspend(); });
  Bind<void(D&, U32)>(a, u"TThread.Resume[0]", [](D& d, U32 t) { Thread(d, t)->Resume(); });
  Bind<U32(D&, U32)>(a, u"TThread.Terminate[0]", [](D& d, U32 t) {
    Thread(d, t)->RequestTerminate();
    // Terminate only requests; it returns the same handle.
    return t;
  });
  Bind<I32(D&, U32)>(a, u"TThread.WaitFor[0]", [](D& d, U32 t) { return Thread(d, t)->WaitFor(); });
  Bind<I32(D&, U32)>(a, u"TThread.GetThreadState[0]",
                     [](D& d, U32 t) { return static_cast<I32>(Thread(d, t)->GetState()); });
  Bind<bool(D&, U32)>(a, u"TThread.GetDestroyContext[0]", [](D& d, U32 t) { return Thread(d, t)->DestroyContext(); });
  Bind<void(D&, U32, bool)>(a, u"TThread.SetDestroyContext[0]",
                            [](D& d, U32 t, bool destroy) { Thread(d, t)->SetDestroyContext(destroy); });
  Bind<U32(D&, U32)>(a, u"TThread.GetContext[0]", [](D& d, U32 t) { return Thread(d, t)->ScriptContext(); });
  Bind<void(D&, U32, U32)>(a, u"TThread.SetContext[0]",
                           [](D& d, U32 t, U32 context) { Thread(d, t)->SetScriptContext(context); });
  Bind<TQelNativeMethodPointer(D&, U32)>(a, u"TThread.GetOnDone[0]", [](D& d, U32 t) { return Thread(d, t)->DoneEvent(); });
  Bind<void(D&, U32, TQelNativeMethodPointer)>(
      a, u"TThread.SetOnDone[0]", [](D& d, U32 t, TQelNativeMethodPointer event) { Thread(d, t)->SetDoneEvent(event); });
  Bind<I32(D&, U32)>(a, u"TThread.GetPriority[0]", [](D& d, U32 t) { return Thread(d, t)->GetPriority(); });
  Bind<void(D&, U32, I32)>(a, u"TThread.SetPriority[0]", [](D& d, U32 t, I32 p) { Thread(d, t)->SetPriority(p); });
  Bind<U32(D&, U32)>(a, u"TThread.GetAffinity[0]",
                     [](D& d, U32 t) { return static_cast<U32>(Thread(d, t)->GetAffinity()); });
  Bind<void(D&, U32, U32)>(a, u"TThread.SetAffinity[0]", [](D& d, U32 t, U32 mask) { Thread(d, t)->SetAffinity(mask); });
  Bind<U32(D&)>(a, u"TThread.CurrentThreadId[0]",
                [](D&) { return static_cast<U32>(std::hash<std::thread::id>{}(std::this_thread::get_id())); });
  Bind<void(D&, I32)>(a, u"TThread.Sleep[0]", [](D&, I32 ms) { QelSleep(ms); });
  Bind<void(D&, I32)>(a, u"TThread.Delay[0]", [](D&, I32 ms) { QelDelay(ms); });
}

// What scripts hold of an invocation manager.
struct TQelInvokationObject : TQelHostObject {
  // The manager is owned by this object and goes when the data drops the object.
  std::unique_ptr<TQelScriptInvokation> Manager;
};
std::shared_ptr<TQelInvokationObject> Manager(D& d, U32 h) {
  return Held<TQelInvokationObject>(d, h, C::InvokationManager, "Invokation manager already freed");
}

// Invocations run through the run time (its main context, on the main
// thread); a handed-over invocation is freed with "TObject.Free".
U32 CreateManager(D& d, U32 runTime) {
  // The run time is captured by pointer in the callbacks below.
  TQelRunTime* rt = &RunTime(d, runTime);
  const TQelMetaEntry* invoke = ObjectMethod(d, u"TInvokation.Invoke", kThreading, 1);
  // Invoke is required; Free may be absent, and then its callback does nothing.
  if (!invoke) throw EQelInvokeException("Invoke-Method not found");
  const TQelMetaEntry* free = ObjectMethod(d, u"TObject.Free", u"System", 1);
  // Builds one callback per method that calls it on the run time with the invocation as its only
  // argument.
  auto call = [rt](const TQelMetaEntry* method) {
    return [rt, method](U32 invocation) {
      if (!method) return;
      TQelCallResult unused;
      rt->Call(method, {Object(invocation)}, unused);
    };
  };
  auto o = std::make_shared<TQelInvokationObject>();
  o->HostClass = &C::InvokationManager;
  o->Manager = std::make_unique<TQelScriptInvokation>(call(invoke), call(free));
  return d.KeepHostObject(std::move(o));
}

void BindInvokations(TQelRunAccess& a) {
  if (!Applies(a)) return;
  Bind<U32(D&, U32)>(a, u"TInvokationManager._GetInstance[0]", CreateManager);
  Bind<void(D&, U32)>(a, u"TInvokationManager.Finalize[0]", [](D& d, U32 m) {
    // The class check runs before ReleaseHostObject, so a handle of another class is never
    // released here.
    Manager(d, m);  // raises for a handle that is no manager
    d.ReleaseHostObject(m);
  });
  Bind<void(D&, U32, U32)>(a, u"TInvokationManager._InvokeInMainThread[0]",
                           [](D& d, U32 m, U32 invocation) { Manager(d, m)->Manager->InvokeInMainThread(invocation); });
  Bind<void(D&, U32, U32, double)>(a, u"TInvokationManager._InvokeAfterDelay[0]",
                                   [](D& d, U32 m, U32 invocation, double days) {
                                     // The delay is passed on unchanged as a double named days.
                                     Manager(d, m)->Manager->InvokeAfterDelay(invocation, days);
                                   });
  Bind<void(D&, U32, U32)>(a, u"TInvokationManager._CancelDelayedInvoke[0]",
                           [](D& d, U32 m, U32 invocation) { Manager(d, m)->Manager->CancelDelayedInvoke(invocation); });
}

void RegisterSyncClasses(TQelRunAccess& a) {
  if (!Applies(a)) return;
  // Registered in parent-first order, starting with TSynchronizeObject.
  a.RegisterClass(&C::SynchronizeObject, u"TSynchronizeObject", kThreading);
  a.RegisterClass(&C::Event, u"TEvent", kThreading);
  a.RegisterClass(&C::CriticalSection, u"TCriticalSection", kThreading);
  a.RegisterClass(&C::Mutex, u"TMutex", kThreading);
}
void RegisterThreadClasses(TQelRunAccess& a) {
  if (Applies(a)) a.RegisterClass(&C::Thread, u"TThread", kThreading);
}
void RegisterThreadExceptions(TQelRunAccess& a) {
  if (!Applies(a)) return;
  a.RegisterException(&QelHostClasses::ThreadException, u"EThreadException", kThreading);
  a.RegisterException(&QelHostClasses::ThreadTerminate, u"EThreadTerminate", kThreading);
}
void RegisterInvokeExceptions(TQelRunAccess& a) {
  if (Applies(a)) a.RegisterException(&QelHostClasses::InvokeException, u"EInvokationException", kThreading);
}

}  // namespace

void QelRegisterThreadingUnits() {
  // A function-local static runs the lambda once, even when several threads call this at the same
  // time.
  static const bool done = [] {
    namespace S = QelThreadingSources;
    // The four parts of the unit carry their order values: 0, the default, 3 and 4.
    QelRegisterUnit({kThreading, 0, S::Threads, BindThreads, RegisterThreadExceptions, RegisterThreadClasses});
    QelRegisterUnit({kThreading, TQelManagedUnit::kDefaultOrder, S::Synchronisation, BindSynchronisation, nullptr,
                     RegisterSyncClasses});
    QelRegisterUnit({kThreading, 3, S::Interlocked, BindInterlocked, nullptr, nullptr});
    QelRegisterUnit({kThreading, 4, S::Invokations, BindInvokations, RegisterInvokeExceptions, nullptr});
    return true;
  }();
  (void)done;
}

// Gives a handle for a thread that already exists: only the weak reference is set, with no owner,
// and the thread never frees itself.
std::uint32_t QelThreadHandle(TQelExecutionData& data, const std::shared_ptr<TQelScriptThread>& thread) {
  auto o = std::make_shared<TQelThreadingObject>();
  o->HostClass = &QelThreadingClasses::Thread;
  o->Thread = thread;
  const std::uint32_t handle = data.KeepHostObject(std::move(o));
  thread->SetHandle(handle, false);
  return handle;
}

}  // namespace vesk
