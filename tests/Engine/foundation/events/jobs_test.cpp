// Jobs, the notification queue and the locked linked list across threads. This
// program also runs under ThreadSanitizer (VX_TSAN), so keep it small and free
// of sleeps: every wait here has a condition and only a generous guard time.
#include "Engine/foundation/events/VEJobs.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VELogger.h"
#include "tests/Engine/foundation/util/log_capture.h"

using namespace vesk;
using vesk::testing::CapturedLog;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kGuard = 20s;  // only reached when something is broken

// Runs the given function as its Execute body and, when given a counter, increments it on
// destruction, so a test can count the jobs the manager deleted.
class FnJob : public TVEJob {
 public:
  explicit FnJob(std::function<void()> body, std::atomic<int>* destroyed = nullptr)
      : body_(std::move(body)), destroyed_(destroyed) {}
  ~FnJob() override {
    if (destroyed_) ++*destroyed_;
  }
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
  std::atomic<int>* destroyed_;
};

// Four producers add 400 jobs each to one worker, and every job records its run in runs[id].
// lastSeen and ordered are touched only on the worker thread, so they need no atomics; ordered
// turns false if a producer's jobs run out of the order they were added.
TEST(JobManager, ManyProducersOneWorkerNothingLostNothingTwice) {
  constexpr int kProducers = 4, kPerProducer = 400;
  std::vector<std::atomic<int>> runs(kProducers * kPerProducer);
  std::array<int, kProducers> lastSeen;
  lastSeen.fill(-1);
  std::atomic<int> completed{0}, destroyed{0};
  bool ordered = true;  // worker thread only
  {
    // Unlike the thread built with true below, this worker runs its jobs without any Start call.
    TVEJobManagerThread worker(false, "Test");
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) {
          const int id = p * kPerProducer + i;
          auto* job = new FnJob(
              [&, p, i, id] {
                ++runs[id];
                if (lastSeen[p] >= i) ordered = false;
                lastSeen[p] = i;
              },
              &destroyed);
          // OnCompleted is called with the job already marked Done.
          job->OnCompleted = [&](TVEJob& j) {
            EXPECT_TRUE(j.Done());
            ++completed;
          };
          worker.AddJob(job);
        }
      });
    for (auto& t : producers) t.join();
    ASSERT_TRUE(worker.Manager().WaitForIdle(kGuard));
    EXPECT_FALSE(worker.HasJobs());
  }
  // The counts are checked after the worker is destroyed: each job ran exactly once, and every one
  // of the 1600 jobs was deleted by the manager.
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << i;
  EXPECT_TRUE(ordered);
  EXPECT_EQ(completed, kProducers * kPerProducer);
  EXPECT_EQ(destroyed, kProducers * kPerProducer);
}

// A job added from OnIdle, just as the worker is about to wait, must run at once rather than after
// WaitSlice; if the wake-up were lost, the guard would end the wait and done would be false.
TEST(JobManager, JobAddedJustBeforeTheWaitIsNotLeftWaiting) {
  TVEJobManager manager;
  manager.KeepWaiting = true;
  manager.WaitSlice = 600000;  // a lost wake-up would hang for ten minutes
  std::promise<void> ran;
  bool added = false;
  // The idle event runs on the worker right before it goes to wait.
  manager.OnIdle = [&](TVEJobManager& m) {
    // The added flag makes the job be added only on the first idle call.
    if (added) return;
    added = true;
    m.Add(new FnJob([&] { ran.set_value(); }));
  };
  std::thread worker([&] { manager.Run(); });
  const bool done = ran.get_future().wait_for(kGuard) == std::future_status::ready;
  manager.Terminate();
  worker.join();
  EXPECT_TRUE(done);
  // IdleWaited stays 0 because the worker found the job before it spent any slice waiting.
  EXPECT_EQ(manager.IdleWaited(), 0);
}

// With KeepWaiting set, an empty manager waits in slices of WaitSlice. Once the total waited
// reaches IdleTimeout (5 + 5 = 10), Run returns on the calling thread and the manager is
// terminated.
TEST(JobManager, IdleTimeoutEndsTheWorker) {
  TVEJobManager manager;
  manager.KeepWaiting = true;
  manager.WaitSlice = 5;
  manager.IdleTimeout = 10;
  int idle = 0, finished = 0;
  manager.OnIdle = [&](TVEJobManager&) { ++idle; };
  manager.OnFinished = [&](TVEJobManager& m) {
    EXPECT_FALSE(m.Running());
    ++finished;
  };
  manager.Run();
  EXPECT_TRUE(manager.Terminated());
  EXPECT_EQ(manager.IdleWaited(), 10);  // two empty slices
  // OnIdle ran once even though two slices passed.
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(finished, 1);
  FnJob job([] {});
  try {
    // Adding after termination throws, and the job is not queued: JobCount stays 0 and the stack
    // object is left untouched.
    manager.Add(&job);
    FAIL() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "The job manager is already terminated");
  }
  EXPECT_EQ(manager.JobCount(), 0);
}

// Without KeepWaiting, Run works through the jobs in the order added and returns once the list is
// empty, and the manager is not terminated. JobCount during a job's start and done events still
// includes that job: 2 for the first job, 1 for the second.
TEST(JobManager, WithoutKeepWaitingTheLoopEndsWhenEmpty) {
  TVEJobManager manager;
  std::vector<std::string> events;
  manager.OnJobStarted = [&](TVEJobManager& m, TVEJob&) {
    events.push_back("start " + std::to_string(m.JobCount()));
  };
  manager.OnJobDone = [&](TVEJobManager& m, TVEJob&) { events.push_back("done " + std::to_string(m.JobCount())); };
  manager.OnIdle = [&](TVEJobManager&) { events.push_back("idle"); };
  manager.OnFinished = [&](TVEJobManager&) { events.push_back("finished"); };
  for (int i = 0; i < 2; ++i) manager.Add(new FnJob([&, i] { events.push_back("run " + std::to_string(i)); }));
  manager.Run();
  EXPECT_EQ(events, (std::vector<std::string>{"start 2", "run 0", "done 2", "start 1", "run 1", "done 1", "idle",
                                              "finished"}));
  EXPECT_FALSE(manager.Terminated());
}

// A job that throws is marked Failed and not Done, and its failure message is the exception type
// followed by what(). OnCompleted is skipped, but OnJobDone still fires, the message goes to the
// debug sink and the log, the job is deleted, and the next job still runs.
TEST(JobManager, ThrowingJobIsReportedAndStillRemoved) {
  TVEJobManager manager;
  std::atomic<int> destroyed{0};
  bool completedCalled = false;
  std::vector<std::string> doneEvents;
  auto* job = new FnJob([] { throw std::runtime_error("boom"); }, &destroyed);
  job->OnCompleted = [&](TVEJob&) { completedCalled = true; };
  manager.OnJobDone = [&](TVEJobManager&, TVEJob& j) {
    doneEvents.push_back(std::string(j.Failed() ? "failed" : "ok") + (j.Done() ? " done " : " not done ") +
                         j.FailureMessage());
  };
  manager.Add(job);
  manager.Add(new FnJob([] {}, &destroyed));
  std::string debugOutput;
  SetDebugOutputSink([&](std::string_view text) { debugOutput += text; });
  // Take drains earlier entries, so only this run's lines are compared below.
  CapturedLog::Get().Take();
  manager.Run();
  SetDebugOutputSink({});
  EXPECT_FALSE(completedCalled);
  EXPECT_EQ(doneEvents, (std::vector<std::string>{"failed not done runtime_error boom", "ok done "}));
  EXPECT_EQ(debugOutput, "runtime_error boom");
  // The captured entry names the job's type, FnJob, together with the message.
  EXPECT_EQ(CapturedLog::Get().Take(), std::vector<std::string>{"3|FnJob|runtime_error boom"});
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(manager.JobCount(), 0);
}

// Built with true, the thread holds its job until Start, so HasJobs is still true after AddJob.
// The job reads its own thread name from /proc/thread-self/comm, which shows the given name
// prefixed with Vesk::Job.
TEST(JobManager, SuspendedThreadIsNamedAndReportsIdleAndFinished) {
  std::promise<std::string> name;
  std::atomic<int> idle{0}, finished{0};
  {
    TVEJobManagerThread thread(true, "Audio");
    thread.OnIdle = [&](TVEJobManagerThread&) { ++idle; };
    thread.OnFinished = [&](TVEJobManagerThread&) { ++finished; };
    thread.AddJob(new FnJob([&] {
      std::ifstream comm("/proc/thread-self/comm");
      std::string text;
      std::getline(comm, text);
      name.set_value(text);
    }));
    EXPECT_TRUE(thread.HasJobs());
    thread.Start();
    auto future = name.get_future();
    ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(future.get(), "Vesk::JobAudio");
    ASSERT_TRUE(thread.Manager().WaitForIdle(kGuard));
    // After Terminate and WaitFor, AddJob throws, even for nullptr.
    thread.Terminate();
    thread.WaitFor();
    EXPECT_THROW(thread.AddJob(nullptr), EVEException);
  }
  // OnFinished runs exactly once, while OnIdle may run more than once.
  EXPECT_GE(idle, 1);
  EXPECT_EQ(finished, 1);
}

// Process runs a batch last-first: the call posted last records 0, then 3, 2 and 1 follow. A post
// made during Process is held for the next call, so it is still pending after the first Process
// and runs only on the second.
TEST(NotificationQueue, BatchesRunLastFirstAndLaterPostsWait) {
  TVENotificationQueue queue;
  std::vector<std::intptr_t> calls;
  // Process on an empty queue calls nothing.
  queue.Process();
  EXPECT_TRUE(calls.empty());
  auto record = [&](void* arg) { calls.push_back(reinterpret_cast<std::intptr_t>(arg)); };
  for (std::intptr_t i = 1; i <= 3; ++i) queue.Post(record, reinterpret_cast<void*>(i));
  queue.Post(
      [&](void*) {
        calls.push_back(0);
        queue.Post(record, reinterpret_cast<void*>(9));
      },
      nullptr);
  queue.Process();
  EXPECT_EQ(calls, (std::vector<std::intptr_t>{0, 3, 2, 1}));
  EXPECT_EQ(queue.PendingCount(), 1);
  queue.Process();
  EXPECT_EQ(calls.back(), 9);
  EXPECT_EQ(queue.PendingCount(), 0);
}

// Running last-first, the batch goes 4, third, second, 1. Every call still runs, the first
// exception thrown (third) is rethrown after the batch, and the later one (second) is only logged.
TEST(NotificationQueue, ThrowingCallDoesNotDropTheRestOfTheBatch) {
  TVENotificationQueue queue;
  std::vector<int> calls;
  queue.Post([&](void*) { calls.push_back(1); }, nullptr);
  queue.Post([&](void*) { throw std::runtime_error("second"); }, nullptr);
  queue.Post([&](void*) { throw std::logic_error("third"); }, nullptr);
  queue.Post([&](void*) { calls.push_back(4); }, nullptr);
  CapturedLog::Get().Take();
  try {
    queue.Process();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "third");  // the first one called
  }
  EXPECT_EQ(calls, (std::vector<int>{4, 1}));
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(CapturedLog::Get().Take(), std::vector<std::string>{"3|TVENotificationQueue|runtime_error second"});
}

// Four threads post 500 calls each while this thread drains. Each argument is an index into seen,
// so every slot must end at exactly 1.
TEST(NotificationQueue, ManyPostersOneDrainer) {
  constexpr int kPosters = 4, kPerPoster = 500;
  std::vector<int> seen(kPosters * kPerPoster);
  bool dropped = false;
  {
    TVENotificationQueue queue;
    std::atomic<int> postersDone{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
      posters.emplace_back([&, p] {
        for (int i = 0; i < kPerPoster; ++i)
          queue.Post([&seen](void* arg) { ++seen[reinterpret_cast<std::intptr_t>(arg)]; },
                     reinterpret_cast<void*>(std::intptr_t(p * kPerPoster + i)));
        ++postersDone;
      });
    while (postersDone < kPosters) queue.Process();
    for (auto& t : posters) t.join();
    // This Process after the joins picks up any posts made after the last drain in the loop.
    queue.Process();
    // Left pending at destruction: freed, never called.
    queue.Post([&](void*) { dropped = true; }, nullptr);
  }
  // dropped stays false because the call still pending at destruction never ran.
  EXPECT_FALSE(dropped);
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
}

// Notify calls the records in the order they were added, passing its argument, and Remove drops
// every record for an object, leaving only b. a2 still runs after b removes a because Notify walks
// a copy.
TEST(NotifyList, RemoveTakesEveryRecordOfTheObjectAndNotifyWorksOnASnapshot) {
  TVENotifyList list;
  int a = 0, b = 0;
  std::vector<std::string> calls;
  list.Add(&a, [&](void*) { calls.push_back("a1"); });
  list.Add(&b, [&](void* arg) {
    calls.push_back("b");
    list.Remove(&a);  // still called this round: the round works on a copy
    EXPECT_EQ(arg, &calls);
  });
  list.Add(&a, [&](void*) { calls.push_back("a2"); });
  list.Notify(&calls);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b", "a2"}));
  EXPECT_EQ(list.Count(), 1);
  calls.clear();
  list.Remove(&b);
  list.Notify(nullptr);
  EXPECT_TRUE(calls.empty());
}

// One thread logs while another adds and removes loggers: every line the pool
// writes reaches a logger that is in it, and nothing races (ThreadSanitizer).
TEST(LoggerPool, LoggersComeAndGoWhileAnotherThreadLogs) {
  // Counts Write calls with a relaxed atomic, since the writer thread calls it while this thread
  // adds and removes loggers.
  struct TCounting : TVELogger {
    explicit TCounting(std::atomic<int>& lines) : Lines(lines) {}
    void Write(int, const std::string&) override { Lines.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int>& Lines;
  };
  TVELoggerPoolMngr pool;
  pool.SetContextSource([] { return TVELogContext{}; });
  std::atomic<int> lines{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop.load()) pool.Log("Test", "line", 1);
  });
  for (int round = 0; round < 200; ++round) {
    auto logger = std::make_unique<TCounting>(lines);
    const TVELogger* added = logger.get();
    pool.AddLogger(std::move(logger));
    // RemoveLogger returns the removed logger, which is destroyed right away while the writer may
    // be mid-Log.
    EXPECT_NE(pool.RemoveLogger(added), nullptr);
  }
  pool.AddLogger(std::make_unique<TCounting>(lines));
  const auto until = std::chrono::steady_clock::now() + kGuard;
  while (lines.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  stop = true;
  writer.join();
  EXPECT_GT(lines.load(), 0);
  EXPECT_EQ(pool.LoggerCount(), 1u);
}


// One thread logs while another reloads the configuration and reads loggers
// by index: the pool's gates and list change only under its lock
// (ThreadSanitizer), and no debug line slips through while a reload has the
// gates reset.
TEST(LoggerPool, ReloadsAndIndexReadsWhileAnotherThreadLogs) {
  const fs::path dir = fs::temp_directory_path() / "LoggerPool_ReloadsAndIndexReads";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path log = dir / "out.log";
  // The pool's Debug level is off, and one FileAppender writes plain text to out.log.
  const fs::path config = dir / "test.logging";
  std::ofstream(config, std::ios::binary)
      << "<?xml version=\"1.0\"?><config><logging><pool><MessageLevel Debug=\"false\"/></pool><loggers>"
         "<logger appenderType=\"FileAppender\"><FileName>" << log.string()
      << "</FileName><format>plain</format></logger></loggers></logging></config>";

  TVELoggerPoolMngr pool;
  pool.SetContextSource([] { return TVELogContext{}; });
  pool.LoadConfiguration(config, dir);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::atomic<int> missing{0};
  std::thread writer([&] {
    while (!stop.load()) {
      // Level 0 lines must never reach the file; the check at the end finds only info lines.
      pool.Log("Test", "debug", 0);
      if (pool.WillLog(1)) pool.Log("Test", "info", 1);
      // A reload swaps the list in one step: it is never seen empty.
      try {
        // An empty list would show up here either as null or as out_of_range, and both count as
        // missing.
        if (!pool.Logger(0)) missing.fetch_add(1);
      } catch (const std::out_of_range&) {
        missing.fetch_add(1);
      }
      calls.fetch_add(1);
    }
  });
  for (int round = 0; round < 100; ++round) pool.LoadConfiguration(config, dir);
  // Some lines through the last configuration, then stop.
  const int seen = calls.load();
  const auto until = std::chrono::steady_clock::now() + kGuard;
  while (calls.load() < seen + 10 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  stop = true;
  writer.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_FALSE(pool.GetDebugEnabled());
  ASSERT_EQ(pool.LoggerCount(), 1u);
  // Loading an empty path leaves no loggers, which closes the file before it is read.
  pool.LoadConfiguration({}, dir);  // closes the file

  std::ifstream in(log, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  // Every second byte is kept: each character takes two bytes with the ASCII code first, as in
  // UTF-16LE.
  for (std::size_t i = 0; i < bytes.size(); i += 2) text += bytes[i];
  ASSERT_FALSE(text.empty());
  std::size_t lines = 0;
  // Each 6-character step must read info with CRLF, so the file holds only info lines, and at
  // least ten of them.
  for (std::size_t at = 0; at < text.size(); at += 6, ++lines) ASSERT_EQ(text.substr(at, 6), "info\r\n") << "at " << at;
  EXPECT_GE(lines, 10u);
  fs::remove_all(dir);
}

}  // namespace
