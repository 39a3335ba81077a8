/*
 * Runs queued jobs one at a time. Run reads the front job without removing it, calls the start
 * handler, runs the job with any exception caught into the job, calls the done handler, and only
 * then removes the job, freeing it when the manager owns its jobs. With the queue empty the loop
 * reports idle and, with KeepWaiting, sleeps until Add or Terminate wakes it or the idle timeout
 * ends it. The thread wrapper owns a manager set to own its jobs and keep waiting, and its
 * destructor terminates and joins. The notification queue hands posted calls to whoever calls
 * Process.
 */
#include "Engine/foundation/events/VEJobs.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEProcess.h"

namespace vesk {

namespace {

// Class name, a blank and the message, as the debugger output shows failures.
std::string DescribeCurrentException() {
  // Rethrowing the exception in flight lets one helper describe whatever the enclosing catch
  // caught; it must only be called inside a catch block.
  try {
    throw;
  } catch (const std::exception& e) {
    return ClassNameOf(typeid(e)) + " " + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// --- TVEJob ----------------------------------------------------------------------------------

void TVEJob::Run() {
  Execute();
  // Skipped when Execute throws, so Done stays false and OnCompleted is not called for a failed
  // job.
  Finish();
}

void TVEJob::Finish() {
  done_ = true;
  if (OnCompleted) OnCompleted(*this);
}

void TVEJob::SetFailure(std::string message) {
  failure_ = std::move(message);
  failed_ = true;
}

// --- TVEJobManager ---------------------------------------------------------------------------

TVEJobManager::~TVEJobManager() { Clear(); }

void TVEJobManager::Add(TVEJob* job) {
  {
    std::lock_guard guard(lock_);
    // Checked under the same lock that Terminate takes, so once Terminate has returned no Add can
    // succeed.
    if (terminated_) throw EVEException("The job manager is already terminated");
    jobs_.push_back(job);
  }
  // Notifying after the lock is released lets the woken worker take the lock at once; its
  // predicate sees the new job either way.
  work_.notify_all();
}

void TVEJobManager::Remove(TVEJob* job) {
  {
    std::lock_guard guard(lock_);
    auto it = std::find(jobs_.begin(), jobs_.end(), job);
    if (it == jobs_.end()) return;
    jobs_.erase(it);
  }
  // Freed outside the lock, so a job's destructor cannot stall Add or FirstJob on other threads.
  if (OwnsJobs) delete job;
}

std::int32_t TVEJobManager::JobCount() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int32_t>(jobs_.size());
}

TVEJob* TVEJobManager::FirstJob() const {
  std::lock_guard guard(lock_);
  return jobs_.empty() ? nullptr : jobs_.front();
}

void TVEJobManager::Clear() {
  std::deque<TVEJob*> jobs;
  {
    std::lock_guard guard(lock_);
    // Swapping empties the queue in one step under the lock; the jobs are then freed without
    // holding it.
    jobs.swap(jobs_);
  }
  if (OwnsJobs)
    for (TVEJob* job : jobs) delete job;
}

void TVEJobManager::Terminate() {
  {
    std::lock_guard guard(lock_);
    terminated_ = true;
  }
  work_.notify_all();
}

void TVEJobManager::SetIdle(bool idle) {
  {
    std::lock_guard guard(lock_);
    idle_ = idle;
  }
  // Only the change to idle is signalled, since WaitForIdle waits for nothing else.
  if (idle) idleChanged_.notify_all();
}

bool TVEJobManager::WaitForIdle(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  // True only once the worker has reported idle and the queue is empty; a job added after
  // SetIdle(true) keeps waiters blocked until the worker idles again.
  return idleChanged_.wait_for(guard, timeout, [this] { return idle_ && jobs_.empty(); });
}

void TVEJobManager::RunJob(TVEJob& job) {
  try {
    job.Run();
  } catch (...) {
    // The job's owner learns of it through the job; the log keeps it too.
    const std::string text = DescribeCurrentException();
    DebugOutput(text);
    VEEventLog().ErrorObject(job, text);
    job.SetFailure(text);
  }
}

// Waits on the queue's own lock with a predicate, so a job added just before
// the wait is seen; after every slice the queue is looked at again.
bool TVEJobManager::WaitForWork() {
  std::unique_lock guard(lock_);
  idleWaited_ = 0;
  const auto ready = [this] { return !jobs_.empty() || terminated_; };
  while (!ready()) {
    // A timed-out slice is counted toward the idle spell. Example: WaitSlice 500 and IdleTimeout
    // 2000 mean that after four empty slices idleWaited_ reaches 2000 and the manager terminates
    // itself.
    if (work_.wait_for(guard, std::chrono::milliseconds(WaitSlice), ready)) break;
    idleWaited_ += WaitSlice;
    if (IdleTimeout > 0 && idleWaited_ >= IdleTimeout) {
      terminated_ = true;
      break;
    }
  }
  // Even when Terminate woke the wait, queued jobs make this true; the loop's own terminated_
  // check then ends the run.
  return !jobs_.empty();
}

void TVEJobManager::Run() {
  running_ = true;
  try {
    while (!terminated_) {
      // The job stays at the front while it runs, so JobCount still counts it and WaitForIdle
      // cannot succeed before it is removed.
      if (TVEJob* job = FirstJob()) {
        SetIdle(false);
        if (OnJobStarted) OnJobStarted(*this, *job);
        RunJob(*job);
        if (OnJobDone) OnJobDone(*this, *job);
        Remove(job);
        continue;
      }
      // OnIdle runs before idle is flagged, so WaitForIdle callers are released only after it
      // returns.
      if (OnIdle) OnIdle(*this);
      SetIdle(true);
      if (!KeepWaiting || !WaitForWork()) break;
    }
  } catch (...) {
    // An exception from a handler ends the loop and is only printed; running_ is still cleared and
    // OnFinished still called.
    DebugOutput(DescribeCurrentException());
  }
  running_ = false;
  if (OnFinished) OnFinished(*this);
}

// --- TVEJobManagerThread ---------------------------------------------------------------------

TVEJobManagerThread::TVEJobManagerThread(bool createSuspended, std::string nameSuffix)
    : manager_(std::make_unique<TVEJobManager>()), name_("Vesk::Job" + std::move(nameSuffix)) {
  manager_->OwnsJobs = true;
  manager_->KeepWaiting = true;
  // Forwards the manager's idle event to the thread's own handler, on the worker thread.
  manager_->OnIdle = [this](TVEJobManager&) {
    if (OnIdle) OnIdle(*this);
  };
  if (!createSuspended) Start();
}

TVEJobManagerThread::~TVEJobManagerThread() {
  Terminate();
  WaitFor();
}

void TVEJobManagerThread::Start() {
  // call_once makes repeated Start calls, the constructor's included, create at most one thread.
  std::call_once(started_, [this] { thread_ = std::thread([this] { Execute(); }); });
}

void TVEJobManagerThread::Execute() {
  // Named always, not only under a debugger: thread lists and profilers show it too.
  process::SetCurrentThreadName(name_);
  manager_->Run();
  if (OnFinished) OnFinished(*this);
}

void TVEJobManagerThread::Terminate() { manager_->Terminate(); }

void TVEJobManagerThread::WaitFor() {
  // A thread that was never started is not joinable, so destroying a suspended wrapper does not
  // block.
  if (thread_.joinable()) thread_.join();
}

// --- TVENotificationQueue --------------------------------------------------------------------

TVENotificationQueue::TVENotificationQueue() : items_(new TVELinkedListCache(10), true) {}

TVENotificationQueue::~TVENotificationQueue() {
  TVELinkedList& list = items_.LockList();
  // The list holds raw pointers, so each item is deleted by hand before the nodes are cleared.
  for (TVELinkedListNode* n = list.Head(); n; n = n->Next) delete static_cast<Item*>(n->Data);
  list.Clear();
  items_.UnlockList();
}

void TVENotificationQueue::Post(TVENotifyMethod method, void* argument) {
  items_.Add(new Item{std::move(method), argument});
}

std::int32_t TVENotificationQueue::PendingCount() {
  const std::int32_t count = items_.LockList().Count();
  items_.UnlockList();
  return count;
}

void TVENotificationQueue::Process() {
  std::vector<std::unique_ptr<Item>> batch;
  {
    TVELinkedList& list = items_.LockList();
    // Owning pointers take the items over, so each one is freed even when its call throws.
    for (TVELinkedListNode* n = list.Head(); n; n = n->Next) batch.emplace_back(static_cast<Item*>(n->Data));
    list.Clear();
    items_.UnlockList();
  }
  std::exception_ptr first;
  // Walked backwards: items posted A then B are called B then A.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
    try {
      (*it)->Method((*it)->Argument);
    } catch (...) {
      if (first) {
        // Only the first error is kept for rethrow; later ones go to the log.
        VEEventLog().ErrorClass<TVENotificationQueue>(DescribeCurrentException());
      } else {
        first = std::current_exception();
      }
    }
    it->reset();
  }
  if (first) std::rethrow_exception(first);
}

// --- TVENotifyList ---------------------------------------------------------------------------

void TVENotifyList::Add(const void* object, TVENotifyMethod method) {
  records_.push_back({object, std::move(method)});
}

void TVENotifyList::Remove(const void* object) {
  // Walking from the end lets erase remove adjacent matches without skipping one.
  for (auto i = records_.size(); i-- > 0;)
    if (records_[i].Object == object) records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TVENotifyList::Notify(void* argument) {
  // The copy lets callbacks change the list; a record removed during Notify is still called this
  // time.
  const std::vector<Record> snapshot = records_;
  for (const Record& r : snapshot)
    if (r.Method) r.Method(argument);
}

}  // namespace vesk
