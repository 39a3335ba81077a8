// The main-thread dispatcher on a Qt Core event loop, and its installation
// with the render context's window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <future>
#include <thread>

#include "Engine/qel/QelScriptInvokation.h"
#include "QelQtDispatcher.h"

using namespace vesk;

namespace {

// Runs the event loop until quit is posted or a generous guard timer ends it.
void RunLoop() {
  // The guard exits the loop with code 1 after 60 seconds, so a Quit that never arrives fails the
  // expectation below instead of hanging the run.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(60000);
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the event loop was stopped by the guard";
}
// Posts the exit as a queued call on the application object, so any thread may call it, even
// before exec starts, and it takes effect only once the loop handles it.
void Quit() { QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); }

// Each test gets a fresh dispatcher installed together with window handle 0x5a; TearDown clears
// both, so the MainThreadWindow test starts with neither.
struct QtDispatcher : ::testing::Test {
  std::shared_ptr<lumvex::TQelQtDispatcher> dispatcher = std::make_shared<lumvex::TQelQtDispatcher>();
  void SetUp() override {
    TQelScriptInvokation::SetDispatcher(dispatcher);
    TQelScriptInvokation::SetMainThreadWindow(0x5a);
  }
  void TearDown() override {
    TQelScriptInvokation::SetMainThreadWindow(0);
    TQelScriptInvokation::SetDispatcher(nullptr);
  }
};

TEST_F(QtDispatcher, ScriptThreadCallRunsOnTheMainThread) {
  // QelMainThreadDispatcher returns the very object SetUp installed.
  EXPECT_EQ(QelMainThreadDispatcher(), dispatcher);
  QThread* main = QThread::currentThread();
  QThread* ranOn = nullptr;
  // The call comes from a non-main thread, and the lambda records which thread actually ran it;
  // Quit follows so the loop ends after the work.
  std::thread script([&] {
    QelInvokeInMainThread([&] { ranOn = QThread::currentThread(); });
    Quit();
  });
  RunLoop();
  script.join();
  EXPECT_EQ(ranOn, main);
}

TEST_F(QtDispatcher, DelayedInvocationFiresThroughTheLoopUnlessCancelled) {
  std::vector<std::string> log;
  // The first callback logs an invocation; the second logs a release and ends the loop, so the
  // loop stops right after entry 2 is freed.
  TQelScriptInvokation manager([&](std::uint32_t n) { log.push_back("invoke " + std::to_string(n)); },
                               [&](std::uint32_t n) {
                                 log.push_back("free " + std::to_string(n));
                                 Quit();
                               });
  std::thread script([&] {
    manager.InvokeAfterDelay(1, 0.0);
    manager.InvokeAfterDelay(2, 0.0);
    // Cancelling 1 before the loop runs removes it entirely: the log shows neither an invoke nor a
    // free for it.
    manager.CancelDelayedInvoke(1);
  });
  // Joining first means all three calls are made before the loop processes anything.
  script.join();
  RunLoop();
  EXPECT_EQ(log, (std::vector<std::string>{"invoke 2", "free 2"}));
}

// Without a dispatcher, Invoke works only on the main-thread window's thread. Window 0 throws,
// window 42 runs the lambda inline, and another thread gets the exception whose text is checked
// below.
TEST(MainThreadWindow, WithoutProgramDispatcherOnlyTheWindowThreadInvokes) {
  TQelScriptInvokation::SetDispatcher(nullptr);
  TQelScriptInvokation::SetMainThreadWindow(0);
  EXPECT_THROW(TQelScriptInvokation::Invoke([] {}), EQelInvokeException);
  TQelScriptInvokation::SetMainThreadWindow(42);
  bool ran = false;
  TQelScriptInvokation::Invoke([&] { ran = true; });
  EXPECT_TRUE(ran);
  auto other = std::async(std::launch::async, [] {
    try {
      TQelScriptInvokation::Invoke([] {});
    } catch (const EQelInvokeException& e) {
      return std::string(e.what());
    }
    return std::string("ran");
  });
  EXPECT_EQ(other.get(), "No dispatcher to the main thread installed.");
  // The window is reset so no later test inherits it.
  TQelScriptInvokation::SetMainThreadWindow(0);
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication is built before any test, so exec and queued calls have an application
  // instance for the whole run.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
