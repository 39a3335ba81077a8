#pragma once
// Work off the main thread: a job manager works off a locked queue of jobs in
// order, on a thread of its own; results come back through a notification
// queue that its owner drains when it chooses. A notify list is a plain
// multicast list of callbacks.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/foundation/util/VELists.h"

namespace vesk {

class TVEJob {
 public:
  virtual ~TVEJob() = default;
  virtual void Execute() = 0;

  // Execute, then Finish. An exception from Execute skips Finish.
  void Run();
  // Sets the done flag, then calls OnCompleted.
  void Finish();

  bool Done() const { return done_; }
  // Set by the manager when Execute threw; read it in the job-done handler.
  bool Failed() const { return failed_; }
  const std::string& FailureMessage() const { return failure_; }
  void SetFailure(std::string message);

  std::function<void(TVEJob& job)> OnCompleted;

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};
  std::string failure_;
};

class TVEJobManager {
 public:
  using TJobEvent = std::function<void(TVEJobManager& manager, TVEJob& job)>;
  using TManagerEvent = std::function<void(TVEJobManager& manager)>;

  TVEJobManager() = default;
  ~TVEJobManager();
  TVEJobManager(const TVEJobManager&) = delete;
  TVEJobManager& operator=(const TVEJobManager&) = delete;

  // Raises EVEException "The job manager is already terminated" once
  // terminated; the job then stays the caller's.
  void Add(TVEJob* job);
  // Takes the job out of the queue (freed when the manager owns its jobs).
  void Remove(TVEJob* job);
  std::int32_t JobCount() const;
  TVEJob* FirstJob() const;
  void Clear();

  // The worker loop; returns when terminated, or when idle without KeepWaiting.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  bool Running() const { return running_; }
  // Waits until the worker finds the queue empty; false when the time ran out.
  bool WaitForIdle(std::chrono::milliseconds timeout);
  // Milliseconds the worker has waited in its current (or last) idle spell.
  std::int64_t IdleWaited() const { return idleWaited_; }

  // Set before Run.
  std::int64_t WaitSlice = 500;   // milliseconds
  std::int64_t IdleTimeout = 0;   // milliseconds; 0 = none
  bool OwnsJobs = true;
  bool KeepWaiting = false;

  TJobEvent OnJobStarted;
  TJobEvent OnJobDone;
  TManagerEvent OnIdle;
  TManagerEvent OnFinished;

 private:
  // False when the loop should end.
  bool WaitForWork();
  void SetIdle(bool idle);
  void RunJob(TVEJob& job);

  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable idleChanged_;
  std::deque<TVEJob*> jobs_;
  bool idle_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> idleWaited_{0};
};

// A job manager on its own thread, keeping it waiting for work.
class TVEJobManagerThread {
 public:
  using TThreadEvent = std::function<void(TVEJobManagerThread& thread)>;

  TVEJobManagerThread(bool createSuspended, std::string nameSuffix);
  // Terminates and waits when the thread still runs.
  ~TVEJobManagerThread();
  TVEJobManagerThread(const TVEJobManagerThread&) = delete;
  TVEJobManagerThread& operator=(const TVEJobManagerThread&) = delete;

  // Starts a thread created suspended; nothing otherwise.
  void Start();
  void AddJob(TVEJob* job) { manager_->Add(job); }
  bool HasJobs() const { return manager_->JobCount() > 0; }
  void Terminate();
  void WaitFor();
  TVEJobManager& Manager() { return *manager_; }
  const std::string& ThreadName() const { return name_; }

  // Called on the worker thread.
  TThreadEvent OnIdle;
  TThreadEvent OnFinished;

 private:
  void Execute();

  std::unique_ptr<TVEJobManager> manager_;
  std::string name_;
  std::thread thread_;
  std::once_flag started_;
};

using TVENotifyMethod = std::function<void(void* argument)>;

// Calls posted from any thread, made on the owner's thread by Process.
class TVENotificationQueue {
 public:
  TVENotificationQueue();
  // Pending items are freed without being called.
  ~TVENotificationQueue();

  void Post(TVENotifyMethod method, void* argument);
  // Takes the pending batch and calls it, last posted first. Items posted
  // meanwhile wait for the next Process. When calls throw, the rest of the
  // batch is still called and the first error is raised afterwards.
  void Process();
  std::int32_t PendingCount();

 private:
  struct Item {
    TVENotifyMethod Method;
    void* Argument;
  };
  TVEThreadLinkedList items_;
};

// A multicast list of callbacks, each with the object it belongs to.
class TVENotifyList {
 public:
  void Add(const void* object, TVENotifyMethod method);
  // Removes every record of the object.
  void Remove(const void* object);
  // Calls a snapshot of the records in list order, so a callback may add or
  // remove records meanwhile.
  void Notify(void* argument);
  std::int32_t Count() const { return static_cast<std::int32_t>(records_.size()); }

 private:
  struct Record {
    const void* Object;
    TVENotifyMethod Method;
  };
  std::vector<Record> records_;
};

}  // namespace vesk
