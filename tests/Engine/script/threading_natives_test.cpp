// The natives of the threading modules, reached the way scripts reach them:
// through external methods of an image bound by the unit manager.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/script/ScriptEngine/QelRunTime.h"
#include "Engine/script/ScriptEngine/QelThreadingNatives.h"
#include "Engine/util/VEStrings.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

// One external entry of the image: key is its metadata name, params holds one type tag per
// parameter as a char so its size is the parameter count, and result is the result type tag, 0 for
// the entries listed with no result.
struct Native {
  std::u16string key;
  std::string params;
  std::uint8_t result;
};

// Natives of the threading module as one image; unit names another module to
// show what an image that does not use it gets. Execute(Self) spins for the
// script-thread case.
struct Image {
  // Shared so that more than one run time can load the same image, as
  // TwoRunTimesOnOneImageBothCallTheNatives does.
  std::shared_ptr<TQelPE> pe;
  // Key of each native to the meta index AddMeta returned for it; Machine::Call looks entries up
  // here.
  std::map<std::u16string, std::int32_t> metas;
  // Meta index of the Execute method whose body is the endless loop.
  std::int32_t spin = 0;
  explicit Image(std::u16string unit = u"System.Threading") {
    // Static, so the same table serves every unit name; Interlocked.Exchange[0] is the object
    // form, the others take integers or singles after the pointer to the location.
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
      // The count of metas before AddMeta, used as the ocCallNative operand, so each stub calls
      // the native of the meta it is about to become.
      const auto index = static_cast<std::int32_t>(b.Metas().size());
      // Each external entry's code is a two-op stub: call the native, then return.
      e.CodePos = b.Here();
      b.Emit(ocCallNative, 0, index);
      b.Emit(ocReturn);
      metas[n.key] = b.AddMeta(e);
    }
    // A Nop followed by a jump back to it: a thread running Execute never leaves on its own and
    // stops only when something raises in it.
    const std::int32_t loop = b.Here();
    b.Emit(ocNop);
    b.Emit(ocJumpA, loop);
    // Execute takes one object parameter, its Self.
    spin = b.AddMethod(u"Execute", unit, loop, std::string(1, char(qvObject)));
    // Load hands over sole ownership, which moves into the shared pointer.
    pe = std::shared_ptr<TQelPE>(b.Load().release());
  }
};

// A run time on a fresh image (natives bind once per image) with a few
// 32-bit global cells as locations.
struct Machine {
  // Declared before rt, so the image exists when rt is built and outlives it on destruction.
  Image img;
  TQelRunTime rt;
  // Guards errors for ErrorCount, since OnError may run on a thread other than the test's.
  std::mutex lock;
  std::vector<std::string> errors;
  explicit Machine(std::u16string unit = u"System.Threading") : img(std::move(unit)) {
    // Runs before SetProgramImage, which is where the first test finds the natives of
    // System.Threading bound.
    QelRegisterThreadingUnits();
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) {
      std::lock_guard<std::mutex> l(lock);
      errors.push_back(cls + ": " + msg);
    };
    rt.SetProgramImage(img.pe);
    // Two integer global cells, indices 0 and 1, used as the locations the interlocked natives act
    // on.
    for (int i = 0; i < 2; ++i) rt.Data()->GlobalStack().PushNew(qvInteger);
  }
  // Location is the cell's address in script data; At turns it into a host pointer to its 4 bytes
  // so tests can read and write the value directly.
  TQelAddr Location(int i) { return rt.Data()->GlobalStack().GetItem(i)->Data; }
  void* At(int i) { return rt.Data()->Heap().Ptr(Location(i), 4); }
  TQelCallResult Call(const std::u16string& key, const std::vector<TQelCallArg>& args) {
    TQelCallResult r;
    // at throws for a key not in the table, so a mistyped key fails loudly rather than calling
    // meta 0.
    rt.Call(img.pe->Metas().GetItem(img.metas.at(key)), args, r);
    return r;
  }
  // A raw 32-bit argument with the given tag, used for pointers, handles and object words alike.
  static TQelCallArg Word(std::uint8_t tag, std::uint32_t v) { return TQelCallArg{tag, v}; }
  std::size_t ErrorCount() {
    std::lock_guard<std::mutex> l(lock);
    return errors.size();
  }
};

TEST(ThreadingNatives, BoundOnlyWhenTheImageUsesTheModule) {
  // without names its entries under a unit nobody registered, so nothing binds for them.
  Machine with, without(u"Elsewhere");
  TQelRunAccess& a = *with.rt.GetRunAccess();
  // Every entry of the threading image resolves to a nonzero method under its unit.
  for (const auto& [key, meta] : with.img.metas) EXPECT_NE(a.GetMethod(key, u"System.Threading"), 0u) << EncodeUTF8(key);
  // Routines belong to the image: the other image got none of them.
  EXPECT_GE(with.img.pe->RoutineCount(), with.img.metas.size());
  // Routines are counted per image: the image under the other unit got none.
  EXPECT_EQ(without.img.pe->RoutineCount(), 0u);
  // Calling the unbound native does not throw; it reports exactly one error through OnError.
  without.Call(u"Interlocked.Increment[0]", {Machine::Word(TQelCallArg::Pointer, without.Location(0))});
  ASSERT_EQ(without.errors.size(), 1u);
  EXPECT_NE(without.errors[0].find("is not assigned"), std::string::npos) << without.errors[0];
}

// One image in two run times: bound once, and each run time calls the natives
// on its own data, also after the run time that bound them is gone.
TEST(ThreadingNatives, TwoRunTimesOnOneImageBothCallTheNatives) {
  Machine first;
  // Taken before the second run time loads the image, so the check below shows that loading it
  // again bound nothing new.
  const std::size_t routines = first.img.pe->RoutineCount();
  auto second = std::make_unique<TQelRunTime>();
  std::vector<std::string> errors;
  second->OnError = [&](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
  second->SetProgramImage(first.img.pe);
  EXPECT_EQ(first.img.pe->RoutineCount(), routines);
  // The second run time's own global cell, separate from first's cells.
  const TQelAddr location = second->Data()->GlobalStack().PushNew(qvInteger)->Data;
  auto call = [&](TQelRunTime& rt, const std::u16string& key, const std::vector<TQelCallArg>& args) {
    TQelCallResult r;
    rt.Call(first.img.pe->Metas().GetItem(first.img.metas.at(key)), args, r);
    return r;
  };
  const std::vector<TQelCallArg> increment{Machine::Word(TQelCallArg::Pointer, location)};
  // The new cell starts at 0, so the first increment returns 1.
  EXPECT_EQ(call(*second, u"Interlocked.Increment[0]", increment).Int, 1);
  // A host object made through the second run time is a handle of its own data.
  const auto mutex = static_cast<std::uint32_t>(call(*second, u"TMutex.Create[0]", {}).Int);
  EXPECT_NE(second->Data()->Handles().TryGet(mutex, hkHostObject), nullptr);
  EXPECT_EQ(first.rt.Data()->Handles().TryGet(mutex, hkHostObject), nullptr);
  // first's cell is untouched by the second run time's calls, so it also goes from 0 to 1.
  EXPECT_EQ(first.Call(u"Interlocked.Increment[0]", {Machine::Word(TQelCallArg::Pointer, first.Location(0))}).Int, 1);
  first.rt.SetProgramImage(nullptr);  // the binding run time lets go
  // The shared pointer keeps the image and its bound natives alive after first drops it, so the
  // second cell goes on to 2.
  EXPECT_EQ(call(*second, u"Interlocked.Increment[0]", increment).Int, 2);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(first.errors.empty()) << first.errors.front();
}

TEST(ThreadingNatives, InterlockedOperations) {
  // before is written into the cell, args follow the location pointer, result is the expected
  // return value and after the expected cell content.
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
    // Every case starts from its own value, since all cases share cell 0.
    std::memcpy(m.At(0), &c.before, 4);
    std::vector<TQelCallArg> args{Machine::Word(TQelCallArg::Pointer, m.Location(0))};
    for (std::int32_t v : c.args) args.push_back(TQelCallArg::Int32(v));
    // The object form takes an object-tagged word, so the integer argument is replaced by one
    // carrying the same bits.
    if (std::u16string(c.key) == u"Interlocked.Exchange[0]") args[1] = Machine::Word(TQelCallArg::Object, c.args[0]);
    const TQelCallResult r = m.Call(c.key, args);
    std::int32_t after;
    std::memcpy(&after, m.At(0), 4);
    // Compared as 32 bits, so a wrapped result matches its negative expectation.
    EXPECT_EQ(static_cast<std::int32_t>(r.Int), c.result) << EncodeUTF8(c.key) << " from " << c.before;
    EXPECT_EQ(after, c.after) << EncodeUTF8(c.key) << " from " << c.before;
  }
  // Singles: the location holds the float's bits.
  float f = 1.5f;
  std::memcpy(m.At(1), &f, 4);
  // Exchange returns the old single 1.5 and stores 2.5.
  EXPECT_EQ(m.Call(u"Interlocked.Exchange[2]", {Machine::Word(TQelCallArg::Pointer, m.Location(1)), TQelCallArg::Real(2.5)})
                .Float,
            1.5);
  std::memcpy(&f, m.At(1), 4);
  EXPECT_EQ(f, 2.5f);
  // Comparand 1 differs from the stored 2.5, so 4 is not stored and the old 2.5 comes back.
  EXPECT_EQ(m.Call(u"Interlocked.CompareExchange[2]", {Machine::Word(TQelCallArg::Pointer, m.Location(1)),
                                                        TQelCallArg::Real(4), TQelCallArg::Real(1)})
                .Float,
            2.5);
  std::memcpy(&f, m.At(1), 4);
  EXPECT_EQ(f, 2.5f);
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
}

// Runs tryTake on a new thread and waits for its answer; a recursive lock held by the test's
// thread refuses a different thread, which is what the checks below rely on.
bool OtherThreadGets(const std::function<bool()>& tryTake) { return std::async(std::launch::async, tryTake).get(); }

// The mutex, a critical section and an object's monitor: taken twice, each
// needs two releases before another thread gets it; one more release raises.
TEST(ThreadingNatives, RecursiveLocksNeedAsManyReleases) {
  Machine m;
  // Passed as the first pointer argument of PEnter and PLeave.
  const std::uint32_t rtHandle = m.rt.Data()->RunTimeHandle;
  struct Lock {
    std::function<void()> take, give;
    std::function<bool()> otherTakes;  // takes and gives back when it can
  };
  std::vector<Lock> locks;
  for (const char16_t* create : {u"TMutex.Create[0]", u"TCriticalSection.Create[0]"}) {
    // Create returns the new object's handle in the result's Int.
    const auto h = static_cast<std::uint32_t>(m.Call(create, {}).Int);
    auto* o = static_cast<TQelThreadingObject*>(m.rt.Data()->Handles().Get(h, hkHostObject));
    // The host lock behind the script object, probed directly by the other thread without going
    // through a run time.
    auto* sync = static_cast<TQelRecursiveLock*>(o->Sync.get());
    // m is captured by reference and h by value, so each lambda keeps its own handle after the
    // loop moves on.
    locks.push_back({[&m, h] { m.Call(u"TSynchronizeObject.Acquire[0]", {Machine::Word(TQelCallArg::Object, h)}); },
                     [&m, h] { m.Call(u"TSynchronizeObject.Release[0]", {Machine::Word(TQelCallArg::Object, h)}); },
                     [sync] {
                       const bool got = sync->TryAcquire();
                       if (got) sync->Release();
                       return got;
                     }});
  }
  // The monitor is keyed by the address of global cell 1.
  const std::uint32_t key = m.Location(1);
  locks.push_back({[&] { m.Call(u"Monitor.PEnter[0]", {Machine::Word(TQelCallArg::Pointer, rtHandle),
                                                       Machine::Word(TQelCallArg::Pointer, key)}); },
                   [&] { m.Call(u"Monitor.PLeave[0]", {Machine::Word(TQelCallArg::Pointer, rtHandle),
                                                       Machine::Word(TQelCallArg::Pointer, key)}); },
                   [&] {
                     // The other thread probes the same monitor, keyed the same way, directly on
                     // the run time.
                     const bool got = m.rt.ThreadMonitor().TryEnter(key);
                     if (got) m.rt.ThreadMonitor().Exit(key);
                     return got;
                   }});
  for (std::size_t i = 0; i < locks.size(); ++i) {
    Lock& l = locks[i];
    // Taken twice, given once: the count is still 1, so the other thread must fail.
    l.take();
    l.take();
    l.give();
    EXPECT_FALSE(OtherThreadGets(l.otherTakes)) << "lock " << i;
    // The second release drops the last hold; the other thread then takes and gives back.
    l.give();
    EXPECT_TRUE(OtherThreadGets(l.otherTakes)) << "lock " << i;
    // A release with no hold left reports an error instead of throwing, so errors grows by one for
    // each lock.
    l.give();
    ASSERT_EQ(m.errors.size(), i + 1) << "lock " << i;
    EXPECT_NE(m.errors[i].find("Monitor not locked"), std::string::npos) << m.errors[i];
  }
}

TEST(ThreadingNatives, TerminateMakesTheThreadRaise) {
  Machine m;
  TQelEvent inLoop;
  std::vector<std::string> threadErrors;
  std::mutex lock;
  // Errors raised inside the script thread go to the threads' handler, not to rt.OnError, which is
  // why m.errors stays empty.
  m.rt.Threads()->OnError = [&](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                                const std::u16string&, std::int32_t) {
    std::lock_guard<std::mutex> l(lock);
    threadErrors.push_back(cls + ": " + msg);
  };
  // The thread runs the endless Execute loop.
  auto t = TQelScriptThread::Create(*m.rt.Threads(), m.img.pe->Metas().GetItem(m.img.spin), 0x40);
  // Signals on each step; the test waits only for the first, so Terminate is sent while the loop
  // is running.
  t->OnStepHook = [&](TQelExecutionContext&) { inLoop.SetEvent(); };
  // The handle a script would hold for this thread, passed to Terminate as its object argument.
  const std::uint32_t h = QelThreadHandle(*m.rt.Data(), t);
  t->Start();
  ASSERT_EQ(inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  // Terminate returns its own object argument.
  EXPECT_EQ(static_cast<std::uint32_t>(m.Call(u"TThread.Terminate[0]", {Machine::Word(TQelCallArg::Object, h)}).Int), h);
  // Waits until the loop has raised and the thread has finished.
  t->WaitFor();
  EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
  std::lock_guard<std::mutex> l(lock);
  // Exactly one error: the terminate signal raised in the thread.
  EXPECT_EQ(threadErrors, std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
  EXPECT_TRUE(m.errors.empty());
}

}  // namespace
