// Locks, events, atomics and main-thread invocation across threads; built
// under ThreadSanitizer as well. No sleeps: the other thread is driven step by
// step, and delayed invocations run on a clock the test advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/qel/QelScriptInvokation.h"  // the manager part lives in the machine
#include "Engine/qel/QelMainThread.h"
#include "Engine/qel/QelMonitor.h"
#include "Engine/qel/QelScriptThread.h"
#include "Engine/qel/QelThreadErrors.h"
#include "QelImageBuilder.h"
#include "manual_loop.h"

using namespace vesk;
using vesk::test::TManualLoop;

namespace {

template <class F>
auto OnOtherThread(F f) {
  return std::async(std::launch::async, f).get();
}

bool RaisesNotLocked(const std::function<void()>& f) {
  try {
    f();
  } catch (const EQelMonitorNotLocked& e) {
    return std::string(e.what()) == "Monitor not locked";
  }
  return false;
}

TEST(Monitors, RecursiveEnterNeedsAsManyLeaves) {
  TQelThreadMonitor table;
  const std::uintptr_t key = 0x1234;
  table.Enter(key);
  table.Enter(key);
  EXPECT_FALSE(OnOtherThread([&] { return table.TryEnter(key); }));
  table.Exit(key);
  EXPECT_FALSE(OnOtherThread([&] { return table.TryEnter(key); }));
  table.Exit(key);
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = table.TryEnter(key);
    if (got) table.Exit(key);
    return got;
  }));
  EXPECT_TRUE(RaisesNotLocked([&] { table.Exit(key); }));
}

TEST(Monitors, OnlyTheOwnerMayLeaveWaitOrPulse) {
  TQelThreadMonitor table;
  const std::uintptr_t key = 7;
  table.Enter(key);
  for (auto op : std::vector<std::function<void()>>{[&] { table.Exit(key); }, [&] { table.Wait(key, 0); },
                                                    [&] { table.Pulse(key); }, [&] { table.PulseAll(key); }})
    EXPECT_TRUE(OnOtherThread([&] { return RaisesNotLocked(op); }));
  table.Exit(key);
}

TEST(Monitors, WaitWithoutTimeKeepsOwnership) {
  TQelThreadMonitor table;
  const std::uintptr_t key = 9;
  table.Enter(key);
  table.Enter(key);
  EXPECT_FALSE(table.Wait(key, 0));
  EXPECT_TRUE(table.GetMonitor(key)->OwnedByCaller());
  EXPECT_FALSE(OnOtherThread([&] { return table.TryEnter(key); }));
  table.Exit(key);
  table.Exit(key);  // the recursion count came back whole
  EXPECT_TRUE(RaisesNotLocked([&] { table.Exit(key); }));
}

TEST(Monitors, PulseWakesTheWaiterWhichGetsTheLockBack) {
  TQelThreadMonitor table;
  const std::uintptr_t key = 11;
  TQelEvent entered;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    table.Enter(key);
    entered.SetEvent();
    woke = table.Wait(key, kQelInfinite);
    const bool owns = table.GetMonitor(key)->OwnedByCaller();
    table.Exit(key);
    EXPECT_TRUE(owns);
  });
  ASSERT_EQ(entered.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  table.Enter(key);  // free only once the waiter is in Wait
  table.Pulse(key);
  table.Exit(key);
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(Monitors, DroppedKeyStartsUnlocked) {
  TQelThreadMonitor table;
  const std::uintptr_t key = 0xBEEF;
  OnOtherThread([&] { return table.TryEnter(key); });  // held by a thread that is gone
  EXPECT_FALSE(table.TryEnter(key));
  table.Drop(key);  // the object was freed; its address may come back
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_TRUE(table.TryEnter(key));
  table.Exit(key);
  table.ClearTable();
  EXPECT_EQ(table.Count(), 0u);
}

TEST(Mutexes, TakenTwiceNeedsTwoReleases) {
  TMutex m;
  m.Acquire();
  m.Acquire();
  EXPECT_FALSE(OnOtherThread([&] { return m.TryAcquire(); }));
  m.Release();
  EXPECT_FALSE(OnOtherThread([&] { return m.TryAcquire(); }));
  m.Release();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = m.TryAcquire();
    if (got) m.Release();
    return got;
  }));
  EXPECT_TRUE(RaisesNotLocked([&] { m.Release(); }));
  TQelCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(OnOtherThread([&] { return RaisesNotLocked([&] { cs.Leave(); }); }));
  cs.Leave();
}

TEST(Mutexes, CountersStayExactUnderContention) {
  TMutex m;
  TQelThreadMonitor table;
  std::int32_t underMutex = 0, underMonitor = 0, atomic = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        m.Acquire();
        ++underMutex;
        m.Release();
        table.Enter(1);
        ++underMonitor;
        table.Exit(1);
        QelInterlockedIncrement(&atomic);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(underMutex, 2000);
  EXPECT_EQ(underMonitor, 2000);
  EXPECT_EQ(atomic, 2000);
}

TEST(Events, AutoAndManualReset) {
  TQelEvent autoReset;
  EXPECT_EQ(autoReset.WaitFor(0), TQelEvent::wrTimeout);
  autoReset.SetEvent();
  EXPECT_EQ(autoReset.WaitFor(0), TQelEvent::wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(0), TQelEvent::wrTimeout);
  TQelEvent manual(true, true);
  EXPECT_EQ(manual.WaitFor(0), TQelEvent::wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), TQelEvent::wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), TQelEvent::wrTimeout);
  std::thread setter([&] { manual.SetEvent(); });
  EXPECT_EQ(manual.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  setter.join();
}

TEST(Interlocked, OperationsReturnWhatTheyShould) {
  struct Case {
    const char* name;
    std::int32_t start;
    std::function<std::int32_t(std::int32_t*)> op;
    std::int32_t result, after;
  };
  auto u = [](std::int32_t* p) { return reinterpret_cast<std::uint32_t*>(p); };
  const std::vector<Case> cases = {
      {"exchange", 4, [&](std::int32_t* p) { return static_cast<std::int32_t>(QelInterlockedExchange(u(p), 9)); }, 4, 9},
      {"compare-exchange equal", 4,
       [&](std::int32_t* p) { return static_cast<std::int32_t>(QelInterlockedCompareExchange(u(p), 9, 4)); }, 4, 9},
      {"compare-exchange different", 5,
       [&](std::int32_t* p) { return static_cast<std::int32_t>(QelInterlockedCompareExchange(u(p), 9, 4)); }, 5, 5},
      {"increment", 41, [](std::int32_t* p) { return QelInterlockedIncrement(p); }, 42, 42},
      {"increment wraps", INT32_MAX, [](std::int32_t* p) { return QelInterlockedIncrement(p); }, INT32_MIN, INT32_MIN},
      {"decrement", 0, [](std::int32_t* p) { return QelInterlockedDecrement(p); }, -1, -1},
      {"exchange-add", 10, [](std::int32_t* p) { return QelInterlockedExchangeAdd(p, 5); }, 10, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t location = c.start;
    EXPECT_EQ(c.op(&location), c.result);
    EXPECT_EQ(location, c.after);
  }
  float f = 1.5f;
  EXPECT_EQ(QelInterlockedExchange(&f, 2.5f), 1.5f);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(QelInterlockedCompareExchange(&f, 3.5f, 1.5f), 2.5f);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(QelInterlockedCompareExchange(&f, 3.5f, 2.5f), 2.5f);
  EXPECT_EQ(f, 3.5f);
}

struct Invocations : ::testing::Test {
  std::shared_ptr<TManualLoop> loop = std::make_shared<TManualLoop>();
  std::mutex lock;
  std::vector<std::string> log;  // "invoke N" / "free N", with "(main)" when on the main thread
  void Note(const char* what, std::uint32_t n) {
    std::lock_guard<std::mutex> l(lock);
    log.push_back(std::string(what) + " " + std::to_string(n) + (loop->IsMainThread() ? " (main)" : ""));
  }
  TQelScriptInvokation manager{[this](std::uint32_t n) { Note("invoke", n); },
                               [this](std::uint32_t n) { Note("free", n); }};
  ~Invocations() override { QelSetMainThreadDispatcher(nullptr); }
};

TEST_F(Invocations, WithoutDispatcherNothingRuns) {
  QelSetMainThreadDispatcher(nullptr);
  for (auto call : std::vector<std::function<void()>>{[&] { manager.InvokeInMainThread(1); },
                                                      [&] { manager.InvokeAfterDelay(1, 0.5); },
                                                      [&] { QelInvokeInMainThread([] {}); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EQelInvokeException& e) {
      EXPECT_STREQ(e.what(), "Window handle of main thread not assigned.");
    }
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(Invocations, OtherThreadWaitsForTheMainThread) {
  QelSetMainThreadDispatcher(loop);
  auto worker = std::async(std::launch::async, [&] {
    manager.InvokeInMainThread(5);
    Note("back", 5);
  });
  loop->Pump(1);
  worker.get();
  EXPECT_EQ(log, (std::vector<std::string>{"invoke 5 (main)", "free 5", "back 5"}));
}

TEST_F(Invocations, MainThreadRunsItsOwnCallAtOnce) {
  QelSetMainThreadDispatcher(loop);
  manager.InvokeInMainThread(3);  // nothing pumped: waiting for itself would hang
  EXPECT_EQ(log, (std::vector<std::string>{"invoke 3 (main)", "free 3 (main)"}));
}

TEST_F(Invocations, NestedInvocationOnTheMainThreadRuns) {
  QelSetMainThreadDispatcher(loop);
  TQelScriptInvokation* self = nullptr;
  TQelScriptInvokation nested(
      [&](std::uint32_t n) {
        Note("invoke", n);
        if (n == 1) self->InvokeInMainThread(2);  // would wait for its own lock
      },
      [&](std::uint32_t n) { Note("free", n); });
  self = &nested;
  nested.InvokeInMainThread(1);
  EXPECT_EQ(log, (std::vector<std::string>{"invoke 1 (main)", "invoke 2 (main)", "free 2 (main)", "free 1 (main)"}));
}

TEST_F(Invocations, DelayInDaysFiresOnTheClock) {
  QelSetMainThreadDispatcher(loop);
  manager.InvokeAfterDelay(8, 1.0 / 86400);
  loop->Advance(999);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(manager.PendingCount(), 1u);
  loop->Advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"invoke 8 (main)", "free 8 (main)"}));
  EXPECT_EQ(manager.PendingCount(), 0u);
}

TEST_F(Invocations, CancelledDelayNeitherRunsNorFrees) {
  QelSetMainThreadDispatcher(loop);
  manager.InvokeAfterDelay(8, 1.0 / 86400);
  manager.InvokeAfterDelay(9, 2.0 / 86400);
  manager.CancelDelayedInvoke(8);
  EXPECT_EQ(loop->Timers(), 1u);
  loop->Advance(5000);
  EXPECT_EQ(log, (std::vector<std::string>{"invoke 9 (main)", "free 9 (main)"}));
}

TEST_F(Invocations, ManagerGoneBeforeTheTimer) {
  QelSetMainThreadDispatcher(loop);
  {
    TQelScriptInvokation shortLived([this](std::uint32_t n) { Note("invoke", n); },
                                    [this](std::uint32_t n) { Note("free", n); });
    shortLived.InvokeAfterDelay(4, 0.0);
  }
  EXPECT_EQ(loop->Timers(), 0u);
  loop->Advance(10);
  EXPECT_TRUE(log.empty());
}

}  // namespace

// Script threads ------------------------------------------------------------------

namespace {

// Only a real hang lasts this long.
constexpr std::uint32_t kHangGuardMs = 60000;

using vesk::test::TQelImageBuilder;

// The script threads of one image on one execution data, their errors collected.
struct ThreadImage {
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelThreadList> list;
  std::mutex lock;
  std::vector<std::string> errors;

  // globals: integer cells of the data.
  void Load(const TQelImageBuilder& b, int globals) {
    pe = b.Load();
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    for (int i = 0; i < globals; ++i) data->GlobalStack().PushNew(qvInteger);
    list = std::make_unique<TQelThreadList>(*data);
    list->OnError = [this](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                           const std::u16string&, std::int32_t) {
      std::lock_guard<std::mutex> l(lock);
      errors.push_back(cls + ": " + msg);
    };
  }
};

// Execute(Self): spins in a loop, inside a try/except that sets global 0 to 1
// when caught. The loops that catch the terminate signal set it too.
struct ThreadMachine : ThreadImage {
  std::int32_t loopPos = 0, barePos = 0;
  std::int32_t guarded = 0, bare = 0, spin = 0;
  std::int32_t catchAgain = 0, handleErrors = 0, spinInHandler = 0;
  std::vector<std::int32_t> catchingLoops;
  TQelEvent inLoop;

  ThreadMachine() {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    const std::int32_t start = b.Here();
    auto hb = b.NewLabel(), he = b.NewLabel(), loop = b.NewLabel();
    b.EmitJump2(ocTryExcept, hb, he);
    b.Bind(loop);
    loopPos = b.Here();
    b.Emit(ocNop);
    b.EmitJump(ocJumpA, loop);
    b.Bind(hb);
    b.Emit(ocHandlerBegin, 0, 1);
    b.Emit(ocPushIntA, 1);
    b.Emit(ocPopToVar, 0, 1);  // global 0
    b.Bind(he);
    b.Emit(ocHandlerEnd);
    b.Emit(ocReturn);
    guarded = b.AddMethod(u"Execute", u"System.Threading", start, std::string(1, char(qvObject)));
    const std::int32_t start2 = b.Here();
    barePos = start2;
    b.Emit(ocNop);
    b.Emit(ocJumpA, start2);
    bare = b.AddMethod(u"Execute", u"System.Threading", start2, std::string(1, char(qvObject)));
    // A counting loop of operations that all run inline: no handler is ever called.
    const std::int32_t start3 = b.Here();
    auto count = b.NewLabel();
    b.Emit(ocPushIntA, 0);
    b.Bind(count);
    b.Emit(ocLocalIncrement, 0, 1);
    b.EmitJump(ocJumpA, count);
    spin = b.AddMethod(u"Execute", u"System.Threading", start3, std::string(1, char(qvObject)));
    // outer: try <body> except global0 := 1; <handler tail> end; jump outer
    const auto catching = [&](const std::function<void()>& body, const std::function<void()>& handlerTail) {
      const std::int32_t start = b.Here();
      auto hb = b.NewLabel(), he = b.NewLabel();
      b.EmitJump2(ocTryExcept, hb, he);
      catchingLoops.push_back(b.Here());
      body();
      b.Bind(hb);
      b.Emit(ocHandlerBegin, 0, 1);
      b.Emit(ocPushIntA, 1);
      b.Emit(ocPopToVar, 0, 1);
      handlerTail();
      b.Bind(he);
      b.Emit(ocHandlerEnd);
      b.Emit(ocJumpA, start);
      return b.AddMethod(u"Execute", u"System.Threading", start, std::string(1, char(qvObject)));
    };
    const auto spinHere = [&] {
      const std::int32_t at = b.Here();
      b.Emit(ocNop);
      b.Emit(ocJumpA, at);
    };
    catchAgain = catching(spinHere, [] {});
    // The loop divides by zero in a try of its own and handles that.
    handleErrors = catching(
        [&] {
          const std::int32_t at = b.Here();
          auto hb = b.NewLabel(), he = b.NewLabel();
          b.EmitJump2(ocTryExcept, hb, he);
          b.Emit(ocPushIntA, 1);
          b.Emit(ocPushIntA, 0);
          b.Emit(ocOperate, static_cast<std::int32_t>(qoDivide));
          b.Bind(hb);
          b.Emit(ocHandlerBegin, 0, 1);
          b.Bind(he);
          b.Emit(ocHandlerEnd);
          b.Emit(ocJumpA, at);
        },
        [] {});
    spinInHandler = catching(spinHere, spinHere);
    Load(b, 1);
  }
  ~ThreadMachine() { list->ClearThreads(); }
  std::shared_ptr<TQelScriptThread> Thread(std::int32_t meta) {
    auto t = TQelScriptThread::Create(*list, pe->Metas().GetItem(meta), 0x40);
    t->OnStepHook = [this](TQelExecutionContext& c) {
      if (c.Ip == loopPos || c.Ip == barePos ||
          std::find(catchingLoops.begin(), catchingLoops.end(), c.Ip) != catchingLoops.end())
        inLoop.SetEvent();
    };
    return t;
  }
  std::int32_t Global0() {
    std::int32_t v;
    std::memcpy(&v, heap.Ptr(data->GlobalStack().GetItem(0)->Data, 4), 4);
    return v;
  }
  void SetGlobal0(std::int32_t v) { std::memcpy(heap.Ptr(data->GlobalStack().GetItem(0)->Data, 4), &v, 4); }
};

TEST(ScriptThreads, TerminateIsCatchableInExecute) {
  ThreadMachine m;
  auto t = m.Thread(m.guarded);
  std::atomic<TQelAddr> done{0};
  t->OnDone = [&](TQelAddr object) { done = object; };
  EXPECT_EQ(t->GetState(), TQelScriptThread::tsWaiting);
  t->Start();
  ASSERT_EQ(m.inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  t->RequestTerminate();
  t->WaitFor();
  EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
  EXPECT_EQ(m.Global0(), 1);
  EXPECT_TRUE(m.errors.empty());
  EXPECT_EQ(done.load(), 0x40u);
  t->Start();  // finished: nothing happens
  EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
}

TEST(ScriptThreads, UncaughtTerminateIsReportedAndEndsExecute) {
  ThreadMachine m;
  auto t = m.Thread(m.bare);
  t->Start();
  ASSERT_EQ(m.inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  t->Suspend();
  EXPECT_EQ(t->GetState(), TQelScriptThread::tsSuspended);
  t->Resume();
  t->RequestTerminate();
  t->WaitFor();
  EXPECT_EQ(m.errors, std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
}

// The data hears every script thread begin and end its run, on that thread
// and with its id, also when Execute ends by an uncaught error.
TEST(ScriptThreads, StartAndEndEventsCarryTheThreadsOwnId) {
  ThreadMachine m;
  std::vector<std::pair<std::string, std::thread::id>> heard;
  const auto record = [&](const char* what) {
    return [&heard, &m, what](TQelExecutionData& d, std::thread::id id) {
      EXPECT_EQ(&d, m.data.get());
      EXPECT_EQ(id, std::this_thread::get_id());
      std::lock_guard<std::mutex> l(m.lock);
      heard.emplace_back(what, id);
    };
  };
  m.data->OnThreadStart = record("start");
  m.data->OnThreadEnd = record("end");
  for (const std::int32_t method : {m.guarded, m.bare}) {
    heard.clear();
    auto t = m.Thread(method);
    t->Start();
    ASSERT_EQ(m.inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
    t->RequestTerminate();
    t->WaitFor();
    ASSERT_NE(t->Id(), std::this_thread::get_id());
    std::lock_guard<std::mutex> l(m.lock);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::thread::id>>{{"start", t->Id()}, {"end", t->Id()}}));
  }
  EXPECT_EQ(m.errors, std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
}

// Without a step hook a thread's code runs on the fast path; suspending and
// ending it must still reach a loop that never calls a handler.
TEST(ScriptThreads, LoopWithoutHookStillSuspendsAndEnds) {
  ThreadMachine m;
  for (bool suspend : {false, true}) {
    SCOPED_TRACE(suspend ? "suspended first" : "ended at once");
    auto t = TQelScriptThread::Create(*m.list, m.pe->Metas().GetItem(m.spin), 0x40);
    t->Start();
    if (suspend) {
      t->Suspend();
      EXPECT_EQ(t->GetState(), TQelScriptThread::tsSuspended);
      t->Resume();
    }
    t->RequestTerminate();  // hangs here if the loop never looks
    t->WaitFor();
    EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
  }
  EXPECT_EQ(m.errors, std::vector<std::string>(2, "EQelThreadTerminate: Terminal signal raised"));
}

// A script may catch the terminate signal, but its thread ends all the same:
// the signal comes again where the run goes back after the handler, or in a
// handler that runs on past a short grace. Else clearing the list, Cleanup
// and the destructor would wait for it forever.
TEST(ScriptThreads, ThreadThatCatchesTheTerminateSignalStillEnds) {
  ThreadMachine m;
  const struct {
    const char* name;
    std::int32_t meta;
    int runs;
    // Stepped, the request comes in the spinning loop, inside the try. With
    // errors handled it may come on the way into a handler, which ends the run.
    bool caught;
  } loops[] = {
      {"catches it and loops again", m.catchAgain, 10, true},
      {"handles errors of its own in the loop", m.handleErrors, 20, false},
      {"loops in its handler", m.spinInHandler, 2, true},
  };
  for (const auto& l : loops) {
    for (const bool hooked : {true, false}) {
      for (int run = 0; run < l.runs; ++run) {
        SCOPED_TRACE(std::string(l.name) + (hooked ? ", stepped" : ", fast path") + ", run " + std::to_string(run));
        m.errors.clear();
        m.SetGlobal0(0);
        m.inLoop.ResetEvent();
        auto t = hooked ? m.Thread(l.meta) : TQelScriptThread::Create(*m.list, m.pe->Metas().GetItem(l.meta), 0x40);
        TQelEvent ended;
        t->OnDone = [&ended](TQelAddr) { ended.SetEvent(); };
        t->Start();
        // On the fast path the request comes anywhere.
        if (hooked) {
          ASSERT_EQ(m.inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
        }
        t->RequestTerminate();
        // The grace is counted in steps, not time: under a sanitizer on a busy
        // machine using it up takes seconds. Only a thread that never ends
        // trips this guard.
        if (ended.WaitFor(kHangGuardMs) != TQelEvent::wrSignaled) {
          std::fprintf(stderr, "%s: the thread runs on after terminate\n", l.name);
          std::fflush(stderr);
          std::_Exit(1);  // nothing can join it: the test cannot end otherwise
        }
        t->WaitFor();
        EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
        if (hooked && l.caught) {
          EXPECT_EQ(m.Global0(), 1) << "the script caught the signal";
        }
        EXPECT_EQ(m.errors, std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
      }
    }
  }
}

TEST(ScriptThreads, ClearingTheListStopsRunningThreadsFirst) {
  ThreadMachine m;
  auto a = m.Thread(m.bare);
  auto b = m.Thread(m.bare);
  EXPECT_TRUE(m.data->GlobalMemory().IsThreadSafe());
  a->Start();
  b->Start();
  ASSERT_EQ(m.inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  m.list->ClearThreads();  // would free contexts under running threads without the join
  EXPECT_EQ(m.list->Count(), 0u);
  EXPECT_EQ(a->GetState(), TQelScriptThread::tsFinished);
  EXPECT_EQ(b->GetState(), TQelScriptThread::tsFinished);
  EXPECT_EQ(a->Context(), nullptr);
  EXPECT_FALSE(m.data->GlobalMemory().IsThreadSafe());
}

TEST(ScriptThreads, CreationNeedsContextAndExecute) {
  ThreadMachine m;
  struct Case {
    const TQelMetaEntry* execute;
    TQelAddr context;
    const char* message;
  };
  for (const Case& c : {Case{m.pe->Metas().GetItem(m.guarded), 0, "Script execution context can not be nil"},
                        Case{nullptr, 0x40, "Execute-Method not found"}}) {
    try {
      TQelScriptThread::Create(*m.list, c.execute, c.context);
      ADD_FAILURE() << "no exception";
    } catch (const EQelRunTimeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(m.list->Count(), 0u);
}

TEST(ScriptThreads, PriorityAndAffinityAreKeptForTheThread) {
  ThreadMachine m;
  auto t = m.Thread(m.bare);
  t->SetPriority(9);
  EXPECT_EQ(t->GetPriority(), 5);
  t->SetPriority(1);
  t->SetAffinity(1);
  t->Start();
  ASSERT_EQ(m.inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
  EXPECT_EQ(t->GetAffinity(), 1u);
  EXPECT_EQ(t->GetPriority(), 1);
}

}  // namespace

namespace {

// A script thread that waits for the main thread while the main thread joins
// it: the join runs the invocation, so neither waits forever, and the call the
// main thread's loop gets later finds nothing left to run.
TEST(ScriptThreads, JoiningMainThreadRunsTheInvocationTheThreadWaitsFor) {
  using TJoin = std::function<void(ThreadMachine&, std::shared_ptr<TQelScriptThread>&)>;
  const std::vector<std::pair<const char*, TJoin>> joins = {
      {"wait for", [](ThreadMachine&, std::shared_ptr<TQelScriptThread>& t) { t->WaitFor(); }},
      {"clear the list", [](ThreadMachine& m, std::shared_ptr<TQelScriptThread>&) { m.list->ClearThreads(); }},
      {"free the thread", [](ThreadMachine&, std::shared_ptr<TQelScriptThread>& t) { t.reset(); }},
  };
  for (const auto& [name, join] : joins) {
    SCOPED_TRACE(name);
    auto loop = std::make_shared<TManualLoop>();
    QelSetMainThreadDispatcher(loop);
    ThreadMachine m;
    auto t = m.Thread(m.bare);
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{false};
    std::atomic<bool> asked{false};
    TQelEvent asking;
    t->OnStepHook = [&](TQelExecutionContext&) {
      if (asked.exchange(true)) return;
      asking.SetEvent();
      QelInvokeInMainThread([&] {
        ++runs;
        onMain = loop->IsMainThread();
      });
    };
    t->RequestTerminate();  // ends it right after the invocation (WaitFor alone would not stop it)
    t->Start();
    ASSERT_EQ(asking.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
    join(m, t);  // hangs without the fix: the loop is not pumped
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(onMain.load());
    loop->Pump(1);  // the posted call: taken up already
    EXPECT_EQ(runs.load(), 1);
    QelSetMainThreadDispatcher(nullptr);
  }
}

}  // namespace

namespace {

// A script thread waiting for a lock, an event or the end of a sleep that
// nobody will give when its run time clears its threads: the clearing stops
// the wait, and the thread ends with the terminate error.
TEST(ScriptThreads, ClearingStopsWaitsNobodyWillEnd) {
  TQelThreadMonitor monitors;
  TMutex mutex;
  TQelEvent never;
  using TWait = std::function<void()>;
  const std::vector<std::pair<const char*, TWait>> waits = {
      {"event", [&] { never.WaitFor(kQelInfinite); }},
      {"monitor held elsewhere", [&] { monitors.Enter(1); }},
      {"monitor wait without pulse", [&] {
         monitors.Enter(2);
         monitors.Wait(2, kQelInfinite);
       }},
      {"mutex held elsewhere", [&] { mutex.Acquire(); }},
      {"an hour's sleep", [] { QelSleep(3600 * 1000); }},
  };
  monitors.Enter(1);  // held by this thread throughout
  mutex.Acquire();
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    ThreadMachine m;
    auto t = m.Thread(m.bare);
    std::atomic<bool> asked{false};
    TQelEvent waiting;
    t->OnStepHook = [&](TQelExecutionContext&) {
      if (asked.exchange(true)) return;
      waiting.SetEvent();
      wait();
    };
    t->Start();
    ASSERT_EQ(waiting.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
    m.list->ClearThreads();  // hangs without the stop
    EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
    EXPECT_EQ(m.errors, std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
  }
  mutex.Release();
  monitors.Exit(1);
  // The stopped waiter left the monitor free and its wait queue clean (a node
  // left behind would point into the gone thread's stack).
  ASSERT_TRUE(monitors.TryEnter(2));
  monitors.PulseAll(2);
  monitors.Exit(2);
}

}  // namespace

namespace {

// Threads ended inside many open try-finally blocks. Each attention check after
// the request must cost the same at any depth, or unwinding N blocks costs N²
// of them; nor may the signal be raised, routed and described again at every
// block it passes. The depth is one where either fault takes minutes, far past
// the hang guard, while the unwinding alone takes moments.
struct DeepTryMachine : ThreadImage {
  static constexpr std::int32_t kBlocks = 200000;
  // Execute: Deep(kBlocks), where
  // Deep(n): try if n > 0 then Deep(n - 1) else while true do ; finally end
  std::int32_t deep = 0;
  // Execute: try <jump back to the try> finally end; every round opens a block.
  std::int32_t jumpBack = 0;
  std::int32_t spinPos = 0, tryPos = 0;

  DeepTryMachine() {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    const auto call = [&](std::int32_t meta, std::int32_t pos) {
      auto after = b.NewLabel();
      b.EmitJump(ocPushReturn, after, meta + 1);
      b.Emit(ocJumpA, pos);
      b.Bind(after);
    };
    const std::int32_t deepPos = b.Here();
    const std::int32_t deepMeta = b.AddMethod(u"Deep", u"Test", deepPos, std::string(1, char(qvInteger)));
    {
      auto hb = b.NewLabel(), he = b.NewLabel(), bottom = b.NewLabel();
      b.EmitJump2(ocTryFinally, hb, he);
      b.Emit(ocPushVarCopy, -1);  // n
      b.Emit(ocPushIntA, 0);
      b.Emit(ocCompare, qrGreater);
      b.EmitJump(ocJumpIfZero, bottom);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushIntA, 1);
      b.Emit(ocOperate, qoSubtract);
      call(deepMeta, deepPos);
      b.Emit(ocPopA);
      b.EmitJump(ocJumpA, hb);
      b.Bind(bottom);
      spinPos = b.Here();
      b.Emit(ocNop);
      b.Emit(ocJumpA, spinPos);
      b.Bind(hb);
      b.Emit(ocHandlerBegin, 0, 1);
      b.Bind(he);
      b.Emit(ocHandlerEnd);
      b.Emit(ocReturn);
    }
    const std::int32_t start = b.Here();
    b.Emit(ocPushIntA, kBlocks);
    call(deepMeta, deepPos);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    deep = b.AddMethod(u"Execute", u"System.Threading", start, std::string(1, char(qvObject)));
    {
      const std::int32_t start2 = b.Here();
      auto hb = b.NewLabel(), he = b.NewLabel();
      tryPos = b.Here();
      b.EmitJump2(ocTryFinally, hb, he);
      b.Emit(ocJumpA, tryPos);
      b.Bind(hb);
      b.Emit(ocHandlerBegin, 0, 1);
      b.Bind(he);
      b.Emit(ocHandlerEnd);
      b.Emit(ocReturn);
      jumpBack = b.AddMethod(u"Execute", u"System.Threading", start2, std::string(1, char(qvObject)));
    }
    Load(b, 0);
  }
  ~DeepTryMachine() { list->ClearThreads(); }
};

TEST(ScriptThreads, ThreadEndsAfterTerminateWhateverItsOpenTryBlocks) {
  DeepTryMachine m;
  const struct {
    const char* name;
    std::int32_t meta;
  } shapes[] = {{"deep recursion, each level in a try-finally", m.deep},
                {"a try-finally whose body jumps back to its try", m.jumpBack}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    m.errors.clear();
    auto t = TQelScriptThread::Create(*m.list, m.pe->Metas().GetItem(shape.meta), 0x40);
    TQelEvent inLoop, ended;
    // Read on the thread only: it is in its loop with all blocks open.
    t->OnStepHook = [&](TQelExecutionContext& c) {
      if ((c.Ip == m.spinPos || c.Ip == m.tryPos) && c.TryBlocks.Count() >= DeepTryMachine::kBlocks)
        inLoop.SetEvent();
    };
    t->OnDone = [&ended](TQelAddr) { ended.SetEvent(); };
    t->Start();
    ASSERT_EQ(inLoop.WaitFor(kQelInfinite), TQelEvent::wrSignaled);
    t->RequestTerminate();
    if (ended.WaitFor(60 * 1000) != TQelEvent::wrSignaled) {
      ADD_FAILURE() << "the thread runs on long after terminate";
      std::_Exit(1);  // joining would wait for it: the test cannot end otherwise
    }
    t->WaitFor();
    EXPECT_EQ(t->GetState(), TQelScriptThread::tsFinished);
    EXPECT_EQ(m.errors, std::vector<std::string>{"EQelThreadTerminate: Terminal signal raised"});
  }
}

}  // namespace

// Script objects --------------------------------------------------------------------

namespace {

// Threads that make and free objects at once: each class meets its first
// instance on a thread of its own, each thread leaves two objects alive, and
// those are freed on threads other than their makers', the rest with the
// remaining objects as Finalize frees them.
TEST(ScriptThreads, ObjectsMadeAndFreedOnSeveralThreads) {
  constexpr int kThreads = 4, kRounds = 300, kLeft = 2;
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  std::vector<std::int32_t> executes;
  for (int t = 0; t < kThreads; ++t) {
    vesk::test::TQelEntrySpec cls;
    cls.Kind = mkClass;
    cls.Name = u"TThing" + std::u16string(1, static_cast<char16_t>(u'A' + t));
    cls.UnitName = u"Objects";
    cls.ParamCount = t == 1 ? 400 : 12;  // one beyond a chunk
    if (t % 2 == 0) cls.TypeList = {{4, 0, qvString}};
    const std::int32_t meta = b.AddMeta(cls);
    const auto makeOne = [&] {
      b.Emit(ocPushNew, qvObject);
      b.Emit(ocPushNew, qvObject);
      b.Emit(ocNewObject, 0, meta);
      b.Emit(ocPopA);
    };
    // for i := 0 to kRounds - 1 do TThing.Create.Free; then kLeft left alive
    const std::int32_t start = b.Here();
    auto loop = b.NewLabel(), end = b.NewLabel();
    b.Emit(ocPushIntA, 0);
    b.Bind(loop);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushIntA, kRounds);
    b.Emit(ocCompare, static_cast<std::int32_t>(qrGreaterOrEqual));
    b.EmitJump(ocJumpIfNotZero, end);
    makeOne();
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocFreeObject);
    b.Emit(ocPopA);
    b.Emit(ocPopA);
    b.Emit(ocLocalIncrement, 0, 1);
    b.EmitJump(ocJumpA, loop);
    b.Bind(end);
    b.Emit(ocPopA);
    for (int i = 0; i < kLeft; ++i) {
      makeOne();
      b.Emit(ocPopA);
    }
    b.Emit(ocReturn);
    executes.push_back(b.AddMethod(u"Execute", u"System.Threading", start, std::string(1, char(qvObject))));
  }
  const std::int32_t releaseStart = b.Here();
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFreeObject);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  const std::int32_t release = b.AddMethod(u"Release", u"Objects", releaseStart, std::string(1, char(qvObject)));
  ThreadImage m;
  m.Load(b, 0);
  std::vector<std::shared_ptr<TQelScriptThread>> threads;
  for (const std::int32_t e : executes) threads.push_back(TQelScriptThread::Create(*m.list, m.pe->Metas().GetItem(e), 0x40));
  for (auto& t : threads) t->Start();
  for (auto& t : threads) t->WaitFor();
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
  TQelClassGC& gc = m.data->ClassGC();
  ASSERT_EQ(gc.Count(), kThreads * kLeft);
  std::vector<TQelAddr> left;
  for (std::int32_t i = 0; i < gc.Count(); ++i) left.push_back(gc.GetItem(i));
  EXPECT_EQ(std::set<TQelAddr>(left.begin(), left.end()).size(), left.size());

  // Half of them freed at once on two host threads of their own contexts;
  // the script threads have ended, so the data's memory is made thread-safe
  // as it is while they run.
  m.data->GlobalMemory().SetThreadSafe(true);
  std::vector<std::thread> freers;
  for (int f = 0; f < 2; ++f)
    freers.emplace_back([&, f] {
      TQelExecutionContext context(*m.data);
      context.OnError = m.list->OnError;
      for (std::size_t i = static_cast<std::size_t>(f); i < left.size(); i += 4) {
        TQelCallResult r;
        context.Call(m.pe->Metas().GetItem(release), {TQelCallArg::Tagged(TQelCallArg::Object, left[i])}, r);
      }
    });
  for (auto& f : freers) f.join();
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
  EXPECT_EQ(gc.Count(), kThreads * kLeft / 2);
  // Freed: a second free of any of them raises.
  TQelExecutionContext main(*m.data);
  main.OnError = m.list->OnError;
  TQelCallResult r;
  main.Call(m.pe->Metas().GetItem(release), {TQelCallArg::Tagged(TQelCallArg::Object, left[0])}, r);
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_NE(m.errors[0].find("Invalid pointer operation"), std::string::npos) << m.errors[0];
  main.FreeRemainingObjects();
  EXPECT_EQ(gc.Count(), 0);
}

}  // namespace

namespace {

// Runs on several threads share one run plan, whose steps they switch as
// they go (a shape that keeps giving up hands its position to the
// translated step): every run still counts what the steps count.
TEST(ScriptThreads, RunsSwitchingTheSharedPlansStepsCountAlike) {
  constexpr int kThreads = 4, kRuns = 3;
  constexpr std::int32_t kRounds = 256;
  // The loop's steps switching, or the loop as a region made by the first
  // run and run by all.
  for (const bool region : {false, true}) {
  SCOPED_TRACE(region ? "region" : "steps");
  std::optional<TQelRegionsOff> noRegions;
  if (!region) noRegions.emplace();
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t start = b.Here();
  // slots: a (global 0: kRounds pointers, every fourth nil), i, n, p (nil);
  // for each i: if a[i * 4] = p then Inc(n)
  b.Emit(ocPushVarCopy, 0, 1);  // a global
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPushPointer, 0);
  auto loop = b.NewLabel(), skip = b.NewLabel();
  b.Bind(loop);
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocPushIntA, 4);
  b.Emit(ocOperate, qoMultiply);
  b.Emit(ocIndexRef, qvPointer);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, qrNotEqual);
  b.EmitJump(ocJumpIfNotZero, skip);
  b.Emit(ocLocalIncrement, -1, 1);
  b.Bind(skip);
  b.Emit(ocLocalIncrement, -2, 1);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushIntA, kRounds);
  b.Emit(ocCompare, qrLess);
  b.EmitJump(ocJumpIfNotZero, loop);
  b.Emit(ocJumpA, 0);
  ThreadImage m;
  m.Load(b, 0);
  const TQelAddr items = m.heap.AllocZeroed(kRounds * 4);
  for (std::int32_t i = 0; i < kRounds; ++i) {
    const std::uint32_t item = i % 4 ? items : 0;
    std::memcpy(m.heap.Ptr(items + static_cast<TQelAddr>(i) * 4, 4), &item, 4);
  }
  std::memcpy(m.heap.Ptr(m.data->GlobalStack().PushNew(qvPointer)->Data, 4), &items, 4);
  std::vector<std::int32_t> counts(kThreads * kRuns, -1);
  std::vector<std::thread> runners;
  std::latch ready(kThreads);  // the runs meet the shape's first rounds together
  for (int t = 0; t < kThreads; ++t)
    runners.emplace_back([&, t] {
      ready.arrive_and_wait();
      for (int r = 0; r < kRuns; ++r) {
        TQelExecutionContext context(*m.data);
        context.OnError = m.list->OnError;
        context.RunAt(start);
        std::memcpy(&counts[static_cast<std::size_t>(t * kRuns + r)], m.heap.Ptr(context.Stack().GetItem(2)->Data, 4), 4);
        context.Stack().PopCount(context.Stack().Top());
      }
    });
  for (auto& r : runners) r.join();
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
  for (const std::int32_t n : counts) EXPECT_EQ(n, kRounds / 4);
  const TQelRunPlan& plan = m.pe->OpCodes().RunPlan();
  if (region) {
    EXPECT_EQ(QelStepAt(plan, static_cast<std::size_t>(start) + 4), rsRegion);
    EXPECT_EQ(plan.Regions.size(), 1u);
    EXPECT_NE(plan.Regions[0].Owner, nullptr);
  } else {
    EXPECT_EQ(QelStepAt(plan, static_cast<std::size_t>(start) + 4), rsTranslated);
  }
  }
}

}  // namespace
