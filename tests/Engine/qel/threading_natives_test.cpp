// The natives of the threading modules, reached the way scripts reach them:
// through external methods of an image bound by the unit manager.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelThreadingNatives.h"
#include "Engine/qel/QelThreadingSources.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "manual_loop.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

struct Native {
  std::u16string key;
  std::string params;
  std::uint8_t result;
};

// Natives of the threading module as one image; unit names another module to
// show what an image that does not use it gets. Execute(Self) spins for the
// script-thread case.
struct Image {
  std::shared_ptr<TQelPE> pe;
  std::map<std::u16string, std::int32_t> metas;
  static constexpr std::int32_t kFarHandler = 1 << 20;
  std::int32_t spin = 0, routeLoop = 0, returnLoop = 0;
  std::int32_t setDone = 0, getDone = 0, doneMeta = 0;
  explicit Image(std::u16string unit = u"System.Threading") {
    static const std::vector<Native> natives = {
        {u"Interlocked.Exchange[0]", {char(qvPointer), char(qvObject)}, qvObject},
        {u"Interlocked.Exchange[1]", {char(qvPointer), char(qvInteger)}, qvInteger},
        {u"Interlocked.Exchange[2]", {char(qvPointer), char(qvSingle)}, qvSingle},
        {u"Interlocked.CompareExchange[1]", {char(qvPointer), char(qvInteger), char(qvInteger)}, qvInteger},
        {u"Interlocked.CompareExchange[2]", {char(qvPointer), char(qvSingle), char(qvSingle)}, qvSingle},
        {u"Interlocked.Increment[0]", {char(qvPointer)}, qvInteger},
        {u"Interlocked.Decrement[0]", {char(qvPointer)}, qvInteger},
        {u"Interlocked.ExchangeAdd[0]", {char(qvPointer), char(qvInteger)}, qvInteger},
        {u"TMutex.Create[0]", "", qvObject},
        {u"TCriticalSection.Create[0]", "", qvObject},
        {u"TSynchronizeObject.Acquire[0]", {char(qvObject)}, 0},
        {u"TSynchronizeObject.Release[0]", {char(qvObject)}, 0},
        {u"Monitor.PEnter[0]", {char(qvPointer), char(qvPointer)}, 0},
        {u"Monitor.PLeave[0]", {char(qvPointer), char(qvPointer)}, 0},
        {u"TThread.Terminate[0]", {char(qvObject)}, qvObject},
        {u"TThread.CreateInstance[0]", {char(qvPointer), char(qvObject), char(qvByte)}, qvObject},
        {u"TThread.Start[0]", {char(qvObject)}, 0},
        {u"TThread.WaitFor[0]", {char(qvObject)}, qvInteger},
        {u"TThread.GetThreadState[0]", {char(qvObject)}, qvInteger},
        {u"TThread.GetDestroyContext[0]", {char(qvObject)}, qvByte},
        {u"TThread.SetDestroyContext[0]", {char(qvObject), char(qvByte)}, 0},
        {u"TThread.GetContext[0]", {char(qvObject)}, qvObject},
        {u"TThread.SetContext[0]", {char(qvObject), char(qvObject)}, 0},
        {u"TThread.Sleep[0]", {char(qvInteger)}, 0},
        {u"TThread.Delay[0]", {char(qvInteger)}, 0},
        {u"TInvokationManager._GetInstance[0]", {char(qvPointer)}, qvObject},
        {u"TInvokationManager.Finalize[0]", {char(qvObject)}, 0},
        {u"TInvokationManager._InvokeInMainThread[0]", {char(qvObject), char(qvObject)}, 0},
        {u"TInvokationManager._InvokeAfterDelay[0]", {char(qvObject), char(qvObject), char(qvDouble)}, 0},
        {u"TInvokationManager._CancelDelayedInvoke[0]", {char(qvObject), char(qvObject)}, 0},
    };
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    for (const Native& n : natives) {
      TQelEntrySpec e;
      e.Name = n.key;
      e.UnitName = unit;
      e.IsExternal = true;
      e.ParamCount = static_cast<std::int32_t>(n.params.size());
      e.ParamTypes = n.params;
      e.ResultType = n.result;
      const auto index = static_cast<std::int32_t>(b.Metas().size());
      e.CodePos = b.Here();
      b.Emit(ocCallNative, 0, index);
      b.Emit(ocReturn);
      metas[n.key] = b.AddMeta(e);
    }
    const std::int32_t loop = b.Here();
    b.Emit(ocNop);
    b.Emit(ocJumpA, loop);
    spin = b.AddMethod(u"Execute", unit, loop, std::string(1, char(qvObject)));
    // Execute methods caught where no step is taken: a division by zero
    // routed to a handler outside the program, and a return to itself.
    const std::int32_t route = b.Here();
    b.Emit(ocTryExcept, kFarHandler, kFarHandler);
    b.Emit(ocPushIntA, 1);
    b.Emit(ocPushIntA, 0);
    b.Emit(ocOperate, qoDivide);
    b.Emit(ocReturn);
    routeLoop = b.AddMethod(u"ExecuteRouted", unit, route, std::string(1, char(qvObject)));
    const std::int32_t back = b.Here();
    b.Emit(ocPushReturn, back, 0);
    b.Emit(ocReturn);
    returnLoop = b.AddMethod(u"ExecuteReturning", unit, back, std::string(1, char(qvObject)));
    const std::string object(1, char(qvObject));
    // The script side of threads and invocations: Execute returns at once;
    // TObject.Free puts the freed object into global 0, the done handler
    // (Self, Sender) and TInvokation.Invoke put theirs into global 1,
    // __SetThread (Self, thread) the thread into global 2.
    const std::int32_t ret = b.Here();
    b.Emit(ocReturn);
    b.AddMethod(u"TExecutionContext.Execute", unit, ret, object);
    auto storeParam = [&](std::int32_t global) {
      const std::int32_t at = b.Here();
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPopToVar, global, 1);
      b.Emit(ocReturn);
      return at;
    };
    b.AddMethod(u"TObject.Free", u"System", storeParam(0), object);
    b.AddMethod(u"TInvokation.Invoke", unit, storeParam(1), object);
    b.AddMethod(u"TExecutionContext.__SetThread", unit, storeParam(2), object + object);
    TQelEntrySpec done;
    done.Name = u"TDone.Done";
    done.UnitName = unit;
    done.HasSelf = true;
    done.ParamCount = 2;
    done.ParamTypes = object + object;
    done.CodePos = storeParam(1);
    const std::int32_t doneMeta = b.AddMeta(done);
    // SetDone: "TThread.SetOnDone[0]" (global 2, TDone.Done on instance 0x44);
    // the external method's code is this call, so that it gets the binding.
    setDone = b.Here();
    b.Emit(ocPushVarCopy, 2, 1);
    b.Emit(ocPushIntA, 0x44);
    b.Emit(ocPushMethodPointer, doneMeta);
    b.Emit(ocPushIntA, 0);  // where a call keeps its return position
    TQelEntrySpec setOnDone;
    setOnDone.Name = u"TThread.SetOnDone[0]";
    setOnDone.UnitName = unit;
    setOnDone.IsExternal = true;
    setOnDone.ParamCount = 2;
    setOnDone.ParamTypes = object + char(qvMethodPtr);
    setOnDone.CodePos = b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    metas[setOnDone.Name] = b.AddMeta(setOnDone);
    b.Emit(ocPopMany, 3 << 24, 0);
    b.Emit(ocJumpA, 0);
    // GetDone: "TThread.GetOnDone[0]" (global 2); leaves the result on the stack.
    getDone = b.Here();
    b.Emit(ocPushNew, qvMethodPtr);
    b.Emit(ocPushVarCopy, 2, 1);
    b.Emit(ocPushIntA, 0);
    TQelEntrySpec getOnDone;
    getOnDone.Name = u"TThread.GetOnDone[0]";
    getOnDone.UnitName = unit;
    getOnDone.IsExternal = true;
    getOnDone.ParamCount = 1;
    getOnDone.ParamTypes = object;
    getOnDone.ResultType = qvMethodPtr;
    getOnDone.CodePos = b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    metas[getOnDone.Name] = b.AddMeta(getOnDone);
    b.Emit(ocPopMany, 2 << 24, 0);
    b.Emit(ocJumpA, 0);
    this->doneMeta = doneMeta;
    pe = std::shared_ptr<TQelPE>(b.Load().release());
  }
};

// A run time on a fresh image (natives bind once per image) with a few
// 32-bit global cells as locations.
struct Machine {
  Image img;
  TQelRunTime rt;
  std::mutex lock;
  std::vector<std::string> errors;
  explicit Machine(std::u16string unit = u"System.Threading") : img(std::move(unit)) {
    QelRegisterThreadingUnits();
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) {
      std::lock_guard<std::mutex> l(lock);
      errors.push_back(cls + ": " + msg);
    };
    rt.SetProgramImage(img.pe);
    for (int i = 0; i < 3; ++i) rt.Data()->GlobalStack().PushNew(qvInteger);
  }
  TQelAddr Location(int i) { return rt.Data()->GlobalStack().GetItem(i)->Data; }
  void* At(int i) { return rt.Data()->Heap().Ptr(Location(i), 4); }
  std::uint32_t Global(int i) {
    std::uint32_t v;
    std::memcpy(&v, At(i), 4);
    return v;
  }
  TQelCallResult Call(const std::u16string& key, const std::vector<TQelCallArg>& args) {
    TQelCallResult r;
    rt.Call(img.pe->Metas().GetItem(img.metas.at(key)), args, r);
    return r;
  }
  static TQelCallArg Word(std::uint8_t tag, std::uint32_t v) { return TQelCallArg::Tagged(tag, v); }
  static TQelCallArg Obj(std::uint32_t v) { return Word(TQelCallArg::Object, v); }
  std::uint32_t Handle(const std::u16string& key, const std::vector<TQelCallArg>& args) {
    return static_cast<std::uint32_t>(Call(key, args).Int);
  }
  std::string LastError() {
    std::lock_guard<std::mutex> l(lock);
    return errors.empty() ? std::string() : errors.back();
  }
  std::size_t ErrorCount() {
    std::lock_guard<std::mutex> l(lock);
    return errors.size();
  }
};

TEST(ThreadingNatives, BoundOnlyWhenTheImageUsesTheModule) {
  Machine with, without(u"Elsewhere");
  TQelRunAccess& a = *with.rt.GetRunAccess();
  for (const auto& [key, meta] : with.img.metas) EXPECT_NE(a.GetMethod(key, u"System.Threading"), 0u) << EncodeUTF8(key);
  // Routines belong to the image: the other image got none of them.
  EXPECT_GE(with.img.pe->RoutineCount(), with.img.metas.size());
  EXPECT_EQ(without.img.pe->RoutineCount(), 0u);
  without.Call(u"Interlocked.Increment[0]", {Machine::Word(TQelCallArg::Pointer, without.Location(0))});
  ASSERT_EQ(without.errors.size(), 1u);
  EXPECT_NE(without.errors[0].find("is not assigned"), std::string::npos) << without.errors[0];
}

// One image in two run times: bound once, and each run time calls the natives
// on its own data, also after the run time that bound them is gone.
TEST(ThreadingNatives, TwoRunTimesOnOneImageBothCallTheNatives) {
  Machine first;
  const std::size_t routines = first.img.pe->RoutineCount();
  auto second = std::make_unique<TQelRunTime>();
  std::vector<std::string> errors;
  second->OnError = [&](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
  second->SetProgramImage(first.img.pe);
  EXPECT_EQ(first.img.pe->RoutineCount(), routines);
  const TQelAddr location = second->Data()->GlobalStack().PushNew(qvInteger)->Data;
  auto call = [&](TQelRunTime& rt, const std::u16string& key, const std::vector<TQelCallArg>& args) {
    TQelCallResult r;
    rt.Call(first.img.pe->Metas().GetItem(first.img.metas.at(key)), args, r);
    return r;
  };
  const std::vector<TQelCallArg> increment{Machine::Word(TQelCallArg::Pointer, location)};
  EXPECT_EQ(call(*second, u"Interlocked.Increment[0]", increment).Int, 1);
  // A host object made through the second run time is a handle of its own data.
  const auto mutex = static_cast<std::uint32_t>(call(*second, u"TMutex.Create[0]", {}).Int);
  EXPECT_NE(second->Data()->Handles().TryGet(mutex, hkHostObject), nullptr);
  EXPECT_EQ(first.rt.Data()->Handles().TryGet(mutex, hkHostObject), nullptr);
  EXPECT_EQ(first.Call(u"Interlocked.Increment[0]", {Machine::Word(TQelCallArg::Pointer, first.Location(0))}).Int, 1);
  first.rt.SetProgramImage(nullptr);  // the binding run time lets go
  EXPECT_EQ(call(*second, u"Interlocked.Increment[0]", increment).Int, 2);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(first.errors.empty()) << first.errors.front();
}

// Run times on other threads call the image's routines at the same time.
TEST(ThreadingNatives, RunTimesOnTwoThreadsShareTheRoutines) {
  Machine first;
  TQelRunTime second;
  second.SetProgramImage(first.img.pe);
  const TQelAddr secondLocation = second.Data()->GlobalStack().PushNew(qvInteger)->Data;
  const TQelMetaEntry* increment = first.img.pe->Metas().GetItem(first.img.metas.at(u"Interlocked.Increment[0]"));
  auto count = [increment](TQelRunTime* rt, TQelAddr location) {
    TQelCallResult r;
    for (int i = 0; i < 200; ++i) rt->Call(increment, {Machine::Word(TQelCallArg::Pointer, location)}, r);
    return r.Int;
  };
  auto other = std::async(std::launch::async, count, &second, secondLocation);
  EXPECT_EQ(count(&first.rt, first.Location(0)), 200);
  EXPECT_EQ(other.get(), 200);
  EXPECT_TRUE(first.errors.empty()) << first.LastError();
}

TEST(ThreadingNatives, InterlockedOperations) {
  struct Case {
    const char16_t* key;
    std::int32_t before;
    std::vector<std::int32_t> args;  // after the location
    std::int64_t result;
    std::int32_t after;
  };
  const Case cases[] = {
      {u"Interlocked.Exchange[0]", 0x100, {0x200}, 0x100, 0x200},
      {u"Interlocked.Exchange[1]", -5, {7}, -5, 7},
      {u"Interlocked.CompareExchange[1]", 3, {9, 3}, 3, 9},   // equal: stored
      {u"Interlocked.CompareExchange[1]", 4, {9, 3}, 4, 4},   // different: kept
      {u"Interlocked.Increment[0]", 41, {}, 42, 42},
      {u"Interlocked.Decrement[0]", 0, {}, -1, -1},
      {u"Interlocked.ExchangeAdd[0]", 10, {5}, 10, 15},
      {u"Interlocked.ExchangeAdd[0]", 2147483647, {1}, 2147483647, -2147483647 - 1},  // wraps
  };
  Machine m;
  for (const Case& c : cases) {
    std::memcpy(m.At(0), &c.before, 4);
    std::vector<TQelCallArg> args{Machine::Word(TQelCallArg::Pointer, m.Location(0))};
    for (std::int32_t v : c.args) args.push_back(TQelCallArg::Int32(v));
    if (std::u16string(c.key) == u"Interlocked.Exchange[0]") args[1] = Machine::Word(TQelCallArg::Object, c.args[0]);
    const TQelCallResult r = m.Call(c.key, args);
    std::int32_t after;
    std::memcpy(&after, m.At(0), 4);
    EXPECT_EQ(static_cast<std::int32_t>(r.Int), c.result) << EncodeUTF8(c.key) << " from " << c.before;
    EXPECT_EQ(after, c.after) << EncodeUTF8(c.key) << " from " << c.before;
  }
  // Singles: the location holds the float's bits.
  float f = 1.5f;
  std::memcpy(m.At(1), &f, 4);
  EXPECT_EQ(m.Call(u"Interlocked.Exchange[2]", {Machine::Word(TQelCallArg::Pointer, m.Location(1)), TQelCallArg::Real(2.5)})
                .Float,
            1.5);
  std::memcpy(&f, m.At(1), 4);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(m.Call(u"Interlocked.CompareExchange[2]", {Machine::Word(TQelCallArg::Pointer, m.Location(1)),
                                                        TQelCallArg::Real(4), TQelCallArg::Real(1)})
                .Float,
            2.5);
  std::memcpy(&f, m.At(1), 4);
  EXPECT_EQ(f, 2.5f);
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
}

bool OtherThreadGets(const std::function<bool()>& tryTake) { return std::async(std::launch::async, tryTake).get(); }

// The mutex, a critical section and an object's monitor: taken twice, each
// needs two releases before another thread gets it; one more release raises.
TEST(ThreadingNatives, RecursiveLocksNeedAsManyReleases) {
  Machine m;
  const std::uint32_t rtHandle = m.rt.Data()->RunTimeHandle;
  struct Lock {
    std::function<void()> take, give;
    std::function<bool()> otherTakes;  // takes and gives back when it can
  };
  std::vector<Lock> locks;
  for (const char16_t* create : {u"TMutex.Create[0]", u"TCriticalSection.Create[0]"}) {
    const auto h = static_cast<std::uint32_t>(m.Call(create, {}).Int);
    auto* o = static_cast<TQelThreadingObject*>(m.rt.Data()->Handles().Get(h, hkHostObject));
    auto* sync = static_cast<TQelRecursiveLock*>(o->Sync.get());
    locks.push_back({[&m, h] { m.Call(u"TSynchronizeObject.Acquire[0]", {Machine::Word(TQelCallArg::Object, h)}); },
                     [&m, h] { m.Call(u"TSynchronizeObject.Release[0]", {Machine::Word(TQelCallArg::Object, h)}); },
                     [sync] {
                       const bool got = sync->TryAcquire();
                       if (got) sync->Release();
                       return got;
                     }});
  }
  const std::uint32_t key = m.Location(1);
  locks.push_back({[&] { m.Call(u"Monitor.PEnter[0]", {Machine::Word(TQelCallArg::Pointer, rtHandle),
                                                       Machine::Word(TQelCallArg::Pointer, key)}); },
                   [&] { m.Call(u"Monitor.PLeave[0]", {Machine::Word(TQelCallArg::Pointer, rtHandle),
                                                       Machine::Word(TQelCallArg::Pointer, key)}); },
                   [&] {
                     const bool got = m.rt.ThreadMonitor().TryEnter(key);
                     if (got) m.rt.ThreadMonitor().Exit(key);
                     return got;
                   }});
  for (std::size_t i = 0; i < locks.size(); ++i) {
    Lock& l = locks[i];
    l.take();
    l.take();
    l.give();
    EXPECT_FALSE(OtherThreadGets(l.otherTakes)) << "lock " << i;
    l.give();
    EXPECT_TRUE(OtherThreadGets(l.otherTakes)) << "lock " << i;
    l.give();
    ASSERT_EQ(m.errors.size(), i + 1) << "lock " << i;
    EXPECT_NE(m.errors[i].find("Monitor not locked"), std::string::npos) << m.errors[i];
  }
}

// What the script threads of a list report, as "class: message".
class ThreadErrors {
 public:
  explicit ThreadErrors(TQelThreadList& list) {
    list.OnError = [this](TQelExecutionContext&, const std::string& cls, const std::string& msg, const std::u16string&,
                          std::int32_t) {
      std::lock_guard<std::mutex> l(lock_);
      texts_.push_back(cls + ": " + msg);
    };
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> l(lock_);
    return texts_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> texts_;
};

TEST(ThreadingNatives, TerminateMakesTheThreadRaise) {
  Machine m;
  TQelEvent inLoop;
  ThreadErrors threadErrors(*m.rt.Threads());
  auto t = TQelScriptThread::Create(*m.rt.Threads(), m.img.pe->Metas().GetItem(m.img.spin), 0x40);
  t->OnStepHook = [&](TQelExecutionContext&) { inLoop.SetEvent(); };
  const std::uint32_t h = QelThreadHandle(*m.rt.Data(), t);
  t->Start();
  ASSERT_EQ(inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  EXPECT_EQ(static_cast<std::uint32_t>(m.Call(u"TThread.Terminate[0]", {Machine::Word(TQelCallArg::Object, h)}).Int), h);
  t->WaitFor();
  EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
  EXPECT_EQ(threadErrors.Texts(), std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
  EXPECT_TRUE(m.errors.empty());
}

// A thread is ended wherever its run is: also where an error keeps being
// routed or a return leads back to itself, with no step hook to stop at.
TEST(ThreadingNatives, TerminateEndsAThreadWhereverItRuns) {
  struct Case {
    const char* name;
    std::int32_t Image::*method;
    std::string error;
  };
  const Case cases[] = {
      // The error raised on the way into the handler ends the run by itself.
      {"error routed to a handler outside the program", &Image::routeLoop,
       "EQelRunTimeError: [" + std::to_string(Image::kFarHandler) + "] Code position outside the program"},
      {"return to itself", &Image::returnLoop, "EQelThreadTerminate: Terminal signal raised"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    ThreadErrors threadErrors(*m.rt.Threads());
    auto t = TQelScriptThread::Create(*m.rt.Threads(), m.img.pe->Metas().GetItem(m.img.*c.method), 0x40);
    t->Start();
    t->RequestTerminate();
    t->WaitFor();
    EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
    EXPECT_EQ(threadErrors.Texts(), std::vector<std::string>{c.error});
    EXPECT_TRUE(m.errors.empty());
  }
}

// Script-made threads: context, destroy flag and done event through the
// natives; the done event and TObject.Free run with the context object.
TEST(ThreadingNatives, ScriptThreadFromCreateToWaitFor) {
  Machine m;
  const std::uint32_t rt = m.rt.Data()->RunTimeHandle;
  const std::uint32_t t = m.Handle(u"TThread.CreateInstance[0]",
                                   {Machine::Word(TQelCallArg::Pointer, rt), Machine::Obj(0x40), TQelCallArg::Int32(0)});
  ASSERT_NE(t, 0u) << m.LastError();
  EXPECT_EQ(m.Handle(u"TThread.GetContext[0]", {Machine::Obj(t)}), 0x40u);
  m.Call(u"TThread.SetContext[0]", {Machine::Obj(t), Machine::Obj(0x48)});
  EXPECT_EQ(m.Handle(u"TThread.GetContext[0]", {Machine::Obj(t)}), 0x48u);
  EXPECT_EQ(m.Call(u"TThread.GetDestroyContext[0]", {Machine::Obj(t)}).Int, 0);
  m.Call(u"TThread.SetDestroyContext[0]", {Machine::Obj(t), TQelCallArg::Int32(1)});
  EXPECT_EQ(m.Call(u"TThread.GetDestroyContext[0]", {Machine::Obj(t)}).Int, 1);
  EXPECT_EQ(m.Global(2), t);  // the context object was told its thread
  m.rt.MainContext()->RunAt(m.img.setDone);
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  // Read back as the script method pointer it was: the method and its instance.
  TQelExecutionContext& main = *m.rt.MainContext();
  main.RunAt(m.img.getDone);
  ASSERT_EQ(main.Stack().Top(), 1) << m.LastError();
  std::uint32_t done[2];
  std::memcpy(done, m.rt.Data()->Heap().Ptr(main.Stack().GetItem(0)->Data, 8), 8);
  EXPECT_EQ(done[0], static_cast<std::uint32_t>(m.img.doneMeta + 1));
  EXPECT_EQ(done[1], 0x44u);
  main.Stack().Pop();
  EXPECT_EQ(m.Call(u"TThread.GetThreadState[0]", {Machine::Obj(t)}).Int, TQelScriptThread::tsWaiting);
  m.Call(u"TThread.Start[0]", {Machine::Obj(t)});
  EXPECT_EQ(m.Call(u"TThread.WaitFor[0]", {Machine::Obj(t)}).Int, 0);
  EXPECT_EQ(m.Call(u"TThread.GetThreadState[0]", {Machine::Obj(t)}).Int, TQelScriptThread::tsFinished);
  EXPECT_EQ(m.Global(1), 0x48u);  // the done event got the context object
  EXPECT_EQ(m.Global(0), 0x48u);  // and the context object was freed
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(m.rt.Threads()->Count(), 0u);
}

// A freed thread's handle stops working: an auto-free thread's once it has
// ended, a host thread's once the host frees it.
TEST(ThreadingNatives, FreedThreadHandleRaises) {
  Machine m;
  const std::uint32_t rt = m.rt.Data()->RunTimeHandle;
  const std::uint32_t autoFree = m.Handle(
      u"TThread.CreateInstance[0]", {Machine::Word(TQelCallArg::Pointer, rt), Machine::Obj(0x40), TQelCallArg::Int32(1)});
  m.Call(u"TThread.Start[0]", {Machine::Obj(autoFree)});
  m.rt.Threads()->ClearThreads();  // returns once the thread has let go
  auto host = TQelScriptThread::Create(*m.rt.Threads(), m.img.pe->Metas().GetItem(m.img.spin), 0x40);
  const std::uint32_t hostHandle = QelThreadHandle(*m.rt.Data(), host);
  EXPECT_EQ(m.Call(u"TThread.GetThreadState[0]", {Machine::Obj(hostHandle)}).Int, TQelScriptThread::tsWaiting);
  host.reset();
  for (const std::uint32_t h : {autoFree, hostHandle}) {
    const std::size_t before = m.ErrorCount();
    m.Call(u"TThread.GetThreadState[0]", {Machine::Obj(h)});
    ASSERT_EQ(m.ErrorCount(), before + 1);
    EXPECT_NE(m.LastError().find("Thread object already freed"), std::string::npos) << m.LastError();
  }
}

// A clock that records and never sleeps; each wait ends after at most 300 ms,
// as if input arrived.
struct RecordingClock : TQelThreadClock {
  std::int64_t now = 0;
  std::vector<std::int64_t> sleeps, waits;
  std::int64_t NowMs() override { return now; }
  void Sleep(std::int64_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  void WaitAwhile(std::int64_t ms) override {
    waits.push_back(ms);
    now += std::min<std::int64_t>(ms, 300);
  }
};

TEST(ThreadingNatives, SleepAndDelayOnTheClock) {
  struct Case {
    const char* name;
    const char16_t* key;
    std::int32_t ms;
    int stopAt;  // wake-up at which the hook says stop; -1: no hook, 0: never
    std::vector<std::int64_t> sleeps, waits;
  };
  const Case cases[] = {
      {"sleep", u"TThread.Sleep[0]", 250, -1, {250}, {}},
      {"sleep nothing", u"TThread.Sleep[0]", 0, -1, {}, {}},
      {"delay without hook sleeps", u"TThread.Delay[0]", 1000, -1, {1000}, {}},
      {"delay until the time is used up", u"TThread.Delay[0]", 1000, 0, {}, {1000, 700, 400, 100}},
      {"delay stopped by the hook", u"TThread.Delay[0]", 1000, 2, {}, {1000, 700}},
  };
  Machine m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<RecordingClock>();
    QelSetThreadClock(clock);
    int wakes = 0;
    if (c.stopAt >= 0) QelSetDelayWaitHook([&](bool& stop) { stop = ++wakes == c.stopAt; });
    m.Call(c.key, {TQelCallArg::Int32(c.ms)});
    QelSetDelayWaitHook(nullptr);
    QelSetThreadClock(nullptr);
    EXPECT_EQ(clock->sleeps, c.sleeps);
    EXPECT_EQ(clock->waits, c.waits);
    if (c.stopAt >= 0) {
      EXPECT_EQ(wakes, static_cast<int>(c.waits.size()));
    }
  }
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// The invocation manager as scripts reach it: TInvokation.Invoke runs, then
// TObject.Free; delays are in days on the loop's clock.
TEST(ThreadingNatives, InvokationManagerNatives) {
  Machine m;
  auto loop = std::make_shared<vesk::test::TManualLoop>();
  QelSetMainThreadDispatcher(loop);
  const std::uint32_t manager =
      m.Handle(u"TInvokationManager._GetInstance[0]", {Machine::Word(TQelCallArg::Pointer, m.rt.Data()->RunTimeHandle)});
  ASSERT_NE(manager, 0u) << m.LastError();
  m.Call(u"TInvokationManager._InvokeInMainThread[0]", {Machine::Obj(manager), Machine::Obj(0x50)});
  EXPECT_EQ(m.Global(1), 0x50u);
  EXPECT_EQ(m.Global(0), 0x50u);
  m.Call(u"TInvokationManager._InvokeAfterDelay[0]", {Machine::Obj(manager), Machine::Obj(0x60), TQelCallArg::Real(1.0 / 86400)});
  m.Call(u"TInvokationManager._InvokeAfterDelay[0]", {Machine::Obj(manager), Machine::Obj(0x70), TQelCallArg::Real(0.5 / 86400)});
  m.Call(u"TInvokationManager._CancelDelayedInvoke[0]", {Machine::Obj(manager), Machine::Obj(0x70)});
  loop->Advance(999);
  EXPECT_EQ(m.Global(1), 0x50u);
  loop->Advance(1);
  EXPECT_EQ(m.Global(1), 0x60u);
  EXPECT_EQ(m.Global(0), 0x60u);
  EXPECT_EQ(loop->Timers(), 0u);  // the cancelled one went with its cancel
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TInvokationManager.Finalize[0]", {Machine::Obj(manager)});
  m.Call(u"TInvokationManager._InvokeInMainThread[0]", {Machine::Obj(manager), Machine::Obj(0x80)});
  EXPECT_NE(m.LastError().find("Invokation manager already freed"), std::string::npos) << m.LastError();
  QelSetMainThreadDispatcher(nullptr);
  const std::uint32_t other =
      m.Handle(u"TInvokationManager._GetInstance[0]", {Machine::Word(TQelCallArg::Pointer, m.rt.Data()->RunTimeHandle)});
  m.Call(u"TInvokationManager._InvokeInMainThread[0]", {Machine::Obj(other), Machine::Obj(0x90)});
  EXPECT_NE(m.LastError().find("Window handle of main thread not assigned."), std::string::npos) << m.LastError();
  EXPECT_EQ(m.Global(1), 0x60u);
}

// Every threading unit's source callback gives an interface text that
// declares the types of its module.
TEST(ThreadingNatives, InterfaceTextsNameTheirTypes) {
  QelRegisterThreadingUnits();
  const std::map<std::int32_t, std::vector<std::u16string>> types = {
      {0, {u"TExecutionContext", u"TThread", u"ThreadState", u"ThreadPriority", u"ThreadAffinity", u"EThreadException",
           u"EThreadTerminate"}},
      {3, {u"Interlocked"}},
      {4, {u"TInvokation", u"TNotifyInvokation", u"TActionInvokation", u"TInvokationManager", u"EInvokationException",
           u"TThreadExtension"}},
      {TQelManagedUnit::kDefaultOrder,
       {u"TSynchronizeObject", u"TWaitResult", u"TEvent", u"TCriticalSection", u"TMutex", u"Monitor"}},
  };
  TQelUnitManager& units = TQelUnitManager::Instance();
  std::map<std::int32_t, int> seen;
  for (std::int32_t i = 0; i < units.Count(); ++i) {
    TQelManagedUnit* u = units.GetUnit(i);
    if (u->GetModuleName(0) != u"System.Threading") continue;
    ++seen[u->OrderNumber];
    const std::u16string text = u->GetUnitSource(0);
    SCOPED_TRACE(u->OrderNumber);
    EXPECT_EQ(text.rfind(u"unit System.Threading;", 0), 0u);
    for (const std::u16string& type : types.at(u->OrderNumber))
      EXPECT_NE(text.find(type + u" = "), std::u16string::npos) << EncodeUTF8(type);
  }
  EXPECT_EQ(seen, (std::map<std::int32_t, int>{{0, 1}, {3, 1}, {4, 1}, {TQelManagedUnit::kDefaultOrder, 1}}));
}

}  // namespace
