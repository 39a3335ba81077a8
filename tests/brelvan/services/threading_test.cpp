/*
 * Exercises the invocation classes: plain invocations, background threads, hops to the UI thread,
 * delayed invocations and shutdown. The test thread plays the UI thread. Each fixture test gives a
 * fresh TInternalInvokation a TWindow as its main-thread window, and PumpUntil runs a nested event
 * loop so that hops posted to that window are dispatched while background threads wait. TTracked
 * reports its destruction, which lets tests check that an invocation handed over is freed whether
 * it ran, failed or was dropped.
 */
#include "Logic.Threading.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pump.h"

using namespace brelvan::threading;
using brelvan_test::PumpUntil;
using namespace std::chrono_literals;

namespace {

// TWindow and THopCatcher recognise hops by this event type; HopEvents == 1 in the modal-loop test
// holds only if the worker posts hops with it.
constexpr int kHopEvent = 0x5610;

// Stands in for the main window: counts the hop events that reach it after
// the hop has been handled.
class TWindow : public QObject {
 public:
  std::atomic<int> HopEvents{0};

 protected:
  bool event(QEvent* Event) override {
    if (Event->type() == kHopEvent) ++HopEvents;
    return QObject::event(Event);
  }
};

// Swallows hop events before the worker's filter sees them.
class THopCatcher final : public QObject {
 public:
  std::atomic<bool> Seen{false};

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != kHopEvent) return QObject::eventFilter(Watched, Event);
    Seen = true;
    // Returning true swallows the event, so neither the window nor any filter installed earlier
    // sees it.
    return true;
  }
};

// An action invocation that tells when it is freed.
class TTracked final : public TActionInvokation {
 public:
  TTracked(TActionEvent Target, std::atomic<bool>& Freed) : TActionInvokation(std::move(Target)), FFreed(Freed) {}
  ~TTracked() override { FFreed = true; }

 private:
  // A reference: the atomic flag must outlive the invocation, so tests declare it before handing
  // the invocation over.
  std::atomic<bool>& FFreed;
};

class Threading : public ::testing::Test {
 protected:
  void SetUp() override {
    Worker = std::make_unique<TInternalInvokation>();
    Window = std::make_unique<TWindow>();
    Worker->SetMainThreadWindow(Window.get());
  }
  void TearDown() override {
    // The idle routine pumps events so that hops from threads still running can be dispatched
    // while Shutdown waits for them; the worker is reset before the window it was given.
    Worker->Shutdown([] { QCoreApplication::processEvents(); });
    Worker.reset();
    Window.reset();
  }

  // Runs Body on a background thread of the worker; true once it has ended
  // (the UI thread pumps events meanwhile, as a modal loop would).
  bool RunInBackground(TActionEvent Body) {
    // Shared ownership keeps the flag alive even if PumpUntil gives up after its 20-second default
    // and the test returns while the thread still runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    Worker->InvokeInBackgroundThread(std::make_unique<TActionInvokation>([Body, done] {
      Body();
      *done = true;
    }));
    return PumpUntil([done] { return done->load(); });
  }

  std::unique_ptr<TInternalInvokation> Worker;
  std::unique_ptr<TWindow> Window;
};

// Both invocation kinds run their target first, then OnAfterInvoke with the invocation's own
// address as sender; the notify kind also passes its given pointer, here &sentinel, to its target.
TEST(Invokations, CallTargetThenOnAfterInvokeWithThemselvesAsSender) {
  int sentinel = 0;
  std::vector<std::string> log;
  void* afterSender = nullptr;
  void* targetSender = nullptr;

  struct Case {
    const char* name;
    std::function<std::unique_ptr<TInvokation>()> make;
  };
  const Case cases[] = {
      {"notify",
       [&] {
         return std::make_unique<TNotifyInvokation>(
             [&](void* s) {
               targetSender = s;
               log.push_back("target");
             },
             &sentinel);
       }},
      {"action", [&] { return std::make_unique<TActionInvokation>([&] { log.push_back("target"); }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto invokation = c.make();
    invokation->OnAfterInvoke = [&](void* s) {
      afterSender = s;
      log.push_back("after");
    };
    invokation->Invoke();
    EXPECT_EQ(log, (std::vector<std::string>{"target", "after"}));
    EXPECT_EQ(afterSender, invokation.get());
  }
  EXPECT_EQ(targetSender, &sentinel);
}

TEST_F(Threading, BackgroundThreadRunsOffTheUiThreadAndFreesItsInvokation) {
  std::atomic<bool> freed{false};
  std::thread::id ranOn;
  std::atomic<bool> ran{false};
  Worker->InvokeInBackgroundThread(std::make_unique<TTracked>(
      [&] {
        ranOn = std::this_thread::get_id();
        ran = true;
      },
      freed));
  // Waiting on freed and then expecting ran relies on the invocation being freed only after its
  // target has run.
  ASSERT_TRUE(PumpUntil([&] { return freed.load(); }));
  EXPECT_TRUE(ran);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(Threading, HopRunsOnUiThreadInsideModalLoopAndReturnsAfterItRan) {
  std::thread::id hopThread;
  int value = 0;
  int seenByCaller = -1;
  std::atomic<bool> freed{false};
  // The hop blocks the background thread until the UI thread, pumping in RunInBackground, has run
  // the target; that is why value is already 42 when the caller reads it.
  ASSERT_TRUE(RunInBackground([&] {
    Worker->InvokeInMainThread(std::make_unique<TTracked>(
        [&] {
          hopThread = std::this_thread::get_id();
          value = 42;
        },
        freed));
    seenByCaller = value;
    EXPECT_TRUE(freed);  // freed before the call returns
  }));
  EXPECT_EQ(hopThread, std::this_thread::get_id());
  EXPECT_EQ(seenByCaller, 42);
  EXPECT_EQ(Window->HopEvents, 1);  // the window still gets the event
}

TEST_F(Threading, HopErrorReleasesTheCallerAndIsRaisedThere) {
  std::string caught;
  ASSERT_TRUE(RunInBackground([&] {
    try {
      // The exception thrown by the target on the UI thread is expected to come out of
      // InvokeInMainThread on the background thread.
      Worker->InvokeInMainThread(
          std::make_unique<TActionInvokation>([] { throw std::runtime_error("boom"); }));
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  }));
  EXPECT_EQ(caught, "boom");
}

TEST_F(Threading, HopWithoutWindowRaisesAndFreesTheInvokation) {
  // Clears the window that SetUp assigned, for this test only.
  Worker->SetMainThreadWindow(nullptr);
  std::atomic<bool> freed{false};
  std::atomic<bool> ran{false};
  std::string message;
  ASSERT_TRUE(RunInBackground([&] {
    try {
      Worker->InvokeInMainThread(std::make_unique<TTracked>([&] { ran = true; }, freed));
    } catch (const EInvokationException& e) {
      message = e.what();
    }
  }));
  EXPECT_EQ(message, "Window handle of main thread not assigned.");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(freed);
}

TEST_F(Threading, HopOnUiThreadRunsDirectly) {
  bool ran = false;
  // Called on the UI thread itself, the hop runs at once without posting an event, so HopEvents
  // stays 0.
  Worker->InvokeInMainThread(std::make_unique<TActionInvokation>([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(Window->HopEvents, 0);
}

TEST_F(Threading, ConcurrentHopsRunOneAfterTheOther) {
  std::mutex lock;
  std::vector<std::string> log;
  auto note = [&](const char* s) {
    std::lock_guard g(lock);
    log.push_back(s);
  };
  // firstBegun makes the second hop be asked for only once the first is running; secondAsked tells
  // the first hop when to stop waiting.
  std::atomic<bool> firstBegun{false}, secondAsked{false};
  std::atomic<int> done{0};
  Worker->InvokeInBackgroundThread(std::make_unique<TActionInvokation>([&] {
    Worker->InvokeInMainThread(std::make_unique<TActionInvokation>([&] {
      note("begin1");
      firstBegun = true;
      // A nested loop inside the hop would dispatch a second hop's event
      // if that were already posted: it runs until the second hop has been
      // asked for, and a while longer.
      EXPECT_TRUE(PumpUntil([&] { return secondAsked.load(); }));
      // The extra 300 ms would let the second hop's event be dispatched inside this nested loop if
      // hops were not serialized, which would put begin2 before end1.
      PumpUntil([] { return false; }, 300ms);
      note("end1");
    }));
    ++done;
  }));
  Worker->InvokeInBackgroundThread(std::make_unique<TActionInvokation>([&] {
    while (!firstBegun) std::this_thread::sleep_for(1ms);
    secondAsked = true;
    Worker->InvokeInMainThread(std::make_unique<TActionInvokation>([&] {
      note("begin2");
      note("end2");
    }));
    ++done;
  }));
  ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"begin1", "end1", "begin2", "end2"}));
}

// The first thread spins until release is set, and only the idle routine sets it. So idleCalls >=
// 1 shows that Shutdown called the routine while waiting, and firstFreed shows that it waited for
// the thread to end.
TEST_F(Threading, ShutdownWaitsForThreadsCallingIdleRoutineAndDropsLaterRequests) {
  std::atomic<bool> release{false};
  std::atomic<bool> firstFreed{false};
  Worker->InvokeInBackgroundThread(std::make_unique<TTracked>(
      [&] {
        while (!release) std::this_thread::sleep_for(1ms);
      },
      firstFreed));
  int idleCalls = 0;
  Worker->Shutdown([&] {
    ++idleCalls;
    release = true;
  });
  EXPECT_GE(idleCalls, 1);
  EXPECT_TRUE(firstFreed);

  struct Later {
    const char* name;
    std::function<void(std::unique_ptr<TInvokation>)> request;
  };
  // Each kind of request made after Shutdown is expected to drop its invocation: never run, but
  // freed, with InvokeAfterDelay returning 0.
  const Later later[] = {
      {"background", [&](auto inv) { Worker->InvokeInBackgroundThread(std::move(inv)); }},
      {"hop from another thread",
       [&](auto inv) { std::thread([&] { Worker->InvokeInMainThread(std::move(inv)); }).join(); }},
      {"delayed", [&](auto inv) { EXPECT_EQ(Worker->InvokeAfterDelay(std::move(inv), 1ms), 0u); }},
  };
  for (const auto& l : later) {
    SCOPED_TRACE(l.name);
    std::atomic<bool> ran{false}, freed{false};
    l.request(std::make_unique<TTracked>([&] { ran = true; }, freed));
    PumpUntil([] { return false; }, 20ms);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(freed);
  }
}

TEST_F(Threading, ThreadWhoseInvokationRaisesDoesNotHoldUpShutdown) {
  std::atomic<bool> freed{false};
  Worker->InvokeInBackgroundThread(
      std::make_unique<TTracked>([] { throw std::runtime_error("scan failed"); }, freed));
  // An empty idle routine: the throwing invocation is expected to end its thread without holding
  // up Shutdown.
  Worker->Shutdown({});
  EXPECT_TRUE(freed);
}

// A hop that the UI thread has not dispatched yet must not block its thread
// for ever once it can no longer run.
TEST_F(Threading, PendingHopIsDroppedWhenItCanNoLongerRun) {
  enum class Trigger { WindowDestroyed, ShutdownWithoutIdleRoutine };
  for (Trigger trigger : {Trigger::WindowDestroyed, Trigger::ShutdownWithoutIdleRoutine}) {
    SCOPED_TRACE(static_cast<int>(trigger));
    // A worker and window of its own, since one trigger destroys the window inside the loop.
    auto worker = std::make_unique<TInternalInvokation>();
    auto window = std::make_unique<TWindow>();
    worker->SetMainThreadWindow(window.get());
    THopCatcher catcher;
    // Qt activates the most recently installed filter first, which puts the catcher ahead of any
    // filter installed by SetMainThreadWindow.
    window->installEventFilter(&catcher);  // before the worker's own filter
    std::atomic<bool> ran{false}, returned{false}, freed{false};
    worker->InvokeInBackgroundThread(std::make_unique<TActionInvokation>([&] {
      worker->InvokeInMainThread(std::make_unique<TTracked>([&] { ran = true; }, freed));
      returned = true;
    }));
    // The hop is taken off the queue by a filter that swallows it, so it
    // stays pending as one the UI thread has not dispatched yet, and the
    // test knows it was posted before it ends anything.
    ASSERT_TRUE(PumpUntil([&] { return catcher.Seen.load(); }));

    if (trigger == Trigger::WindowDestroyed) {
      window.reset();
      // Destroying the window is expected to clear the worker's main-thread window by itself.
      EXPECT_FALSE(worker->HasMainThreadWindow());
    }
    worker->Shutdown({});  // would hang if the waiter were never released
    EXPECT_TRUE(returned);
    EXPECT_TRUE(freed);
    // Processing events after Shutdown shows that the dropped hop does not run later either.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    worker.reset();
    window.reset();
  }
}

// InvokeAfterDelay returns a nonzero ID, distinct for each request; the invocation runs on the UI
// thread only once the event loop runs, and cancelling frees it at once.
TEST_F(Threading, DelayedInvokationRunsOnUiThreadUnlessCancelled) {
  std::atomic<bool> firstFreed{false}, cancelledFreed{false};
  bool firstRan = false, cancelledRan = false;
  std::thread::id ranOn;
  const auto first = Worker->InvokeAfterDelay(std::make_unique<TTracked>(
                                                  [&] {
                                                    firstRan = true;
                                                    ranOn = std::this_thread::get_id();
                                                  },
                                                  firstFreed),
                                              10ms);
  const auto cancelled =
      Worker->InvokeAfterDelay(std::make_unique<TTracked>([&] { cancelledRan = true; }, cancelledFreed), 20ms);
  ASSERT_NE(first, 0u);
  ASSERT_NE(cancelled, first);
  EXPECT_FALSE(firstRan);  // not before the loop runs

  Worker->CancelDelayedInvoke(cancelled);
  EXPECT_TRUE(cancelledFreed);
  ASSERT_TRUE(PumpUntil([&] { return firstRan; }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(firstFreed);

  // Cancelling one that already fired touches nothing else.
  bool thirdRan = false;
  Worker->InvokeAfterDelay(std::make_unique<TActionInvokation>([&] { thirdRan = true; }), 10ms);
  // first has already fired, so cancelling its stale ID must leave the third request to run.
  Worker->CancelDelayedInvoke(first);
  EXPECT_TRUE(PumpUntil([&] { return thirdRan; }));
  // Extra pumping gives the cancelled request every chance to fire, had cancelling not worked.
  PumpUntil([] { return false; }, 50ms);
  EXPECT_FALSE(cancelledRan);
}

TEST_F(Threading, DelayedInvokationMustBeRequestedOnTheUiThread) {
  std::atomic<bool> freed{false};
  bool threw = false;
  // A thread other than the UI thread asks for a delayed invocation: it throws
  // EInvokationException and still frees the invocation.
  std::thread([&] {
    try {
      Worker->InvokeAfterDelay(std::make_unique<TTracked>([] {}, freed), 1ms);
    } catch (const EInvokationException&) {
      threw = true;
    }
  }).join();
  EXPECT_TRUE(threw);
  EXPECT_TRUE(freed);
}

TEST(DelayToMilliseconds, RoundsToNearestAndStaysInTimerRange) {
  const struct {
    double ms;
    int expected;
  } cases[] = {{0.0, 0}, {0.4, 0}, {0.5, 1}, {1.6, 2}, {250.0, 250}, {-5.0, 0}, {1e12, INT_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(DelayToMilliseconds(std::chrono::duration<double, std::milli>(c.ms)), c.expected) << c.ms;
  }
  EXPECT_EQ(DelayToMilliseconds(std::chrono::duration<double>(1.5)), 1500);
}

TEST(InvokationManager, ProcessWideWorkerHopsToTheRegisteredWindow) {
  TWindow window;
  // The manager's static calls act on one process-wide worker, so the window registered here must
  // be removed before this stack object is destroyed.
  TInvokationManager::SetMainThreadWindow(&window);
  std::atomic<bool> done{false};
  std::thread::id hopThread;
  TInvokationManager::InvokeInBackgroundThread([&] {
    TInvokationManager::InvokeInMainThread([&] { hopThread = std::this_thread::get_id(); });
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  EXPECT_EQ(hopThread, std::this_thread::get_id());
  TInvokationManager::SetMainThreadWindow(nullptr);
}

}  // namespace
