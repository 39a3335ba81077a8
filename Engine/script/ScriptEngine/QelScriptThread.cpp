/*
 * Runs a script method on its own OS thread with a private execution context, and keeps the run
 * time's list of such threads. The constructor builds the context and registers with the list.
 * Start spawns Body, which calls the execute method with the script context object as Self, then
 * marks the thread finished and calls OnDone. Step, installed as the context's per-operation hook,
 * is where suspend and terminate take effect. Cleanup terminates and joins, then unregisters and
 * drops the context; the destructor and ClearThreads both go through it.
 */
#include "Engine/script/ScriptEngine/QelScriptThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "Engine/script/ScriptEngine/QelThreadErrors.h"

namespace vesk {

// List ---------------------------------------------------------------------------

void TQelThreadList::RegisterThread(TQelScriptThread* thread) {
  if (!thread) return;
  std::lock_guard<std::mutex> l(lock_);
  // Thread-safe mode is switched on before the first thread is added and off again once the last
  // one unregisters.
  data_.GlobalMemory().SetThreadSafe(true);
  threads_.push_back(thread);
}

void TQelThreadList::UnregisterThread(TQelScriptThread* thread) {
  std::lock_guard<std::mutex> l(lock_);
  threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
  if (threads_.empty()) data_.GlobalMemory().SetThreadSafe(false);
}

TQelExecutionContext* TQelThreadList::FindThreadContext(std::thread::id id) {
  std::lock_guard<std::mutex> l(lock_);
  for (TQelScriptThread* t : threads_)
    if (t->Id() == id) return t->Context();
  return nullptr;
}

void TQelThreadList::ClearThreads() {
  std::vector<TQelScriptThread*> threads;
  {
    std::lock_guard<std::mutex> l(lock_);
    // The list is copied under the lock because each Cleanup calls UnregisterThread, which takes
    // lock_ and erases from threads_.
    threads = threads_;
  }
  // Cleanup joins, then unregisters.
  for (TQelScriptThread* t : threads) t->Cleanup();
}

std::size_t TQelThreadList::Count() {
  std::lock_guard<std::mutex> l(lock_);
  return threads_.size();
}

// Thread -------------------------------------------------------------------------

TQelScriptThread::TQelScriptThread(TQelThreadList& list, const TQelMetaEntry* execute, TQelAddr scriptContext)
    : list_(list), execute_(execute), scriptContext_(scriptContext) {
  if (!scriptContext) throw EQelNullReferenceError("Script execution context can not be nil");
  if (!execute) throw EQelThreadException("Execute-Method not found");
  context_ = std::make_unique<TQelExecutionContext>(list.Data());
  // Both hooks capture this. Cleanup resets the context before the thread object goes, so the
  // hooks cannot run afterwards.
  context_->OnStep = [this](TQelExecutionContext& c) { Step(c); };
  context_->OnError = [this](TQelExecutionContext& c, const std::string& cls, const std::string& message,
                             const std::u16string& stack, std::int32_t position) {
    if (list_.OnError) list_.OnError(c, cls, message, stack, position);
  };
  list_.RegisterThread(this);
}

TQelScriptThread::~TQelScriptThread() { Cleanup(); }

void TQelScriptThread::Start() {
  std::lock_guard<std::mutex> l(stateLock_);
  // started_ is set under the lock, so a second Start, or a Start after Cleanup, spawns nothing.
  if (started_ || state_ != tsWaiting || !context_) return;
  started_ = true;
  thread_ = std::thread([this] { Body(); });
}

void TQelScriptThread::Body() {
  // Until these are stored, ApplyPriority returns early on tid_ 0. Priority and affinity set
  // before Start are therefore applied here.
  id_ = std::this_thread::get_id();
  tid_ = static_cast<int>(::syscall(SYS_gettid));
  ApplyPriority();
  try {
    TQelCallResult unused;
    TQelCallArg self;
    self.TagCode = TQelCallArg::Object;
    self.Int = scriptContext_;
    context_->Call(execute_, {self}, unused);
  } catch (const std::exception& e) {
    // Parameter errors of the call itself; script errors were reported already.
    if (list_.OnError) list_.OnError(*context_, "EQelThreadException", e.what(), u"", -1);
  }
  {
    std::lock_guard<std::mutex> l(stateLock_);
    // Finished is set before OnDone. Exceptions from OnDone are swallowed, because one escaping a
    // std::thread function calls std::terminate.
    state_ = tsFinished;
  }
  if (OnDone) {
    try {
      OnDone(scriptContext_);
    } catch (...) {
    }
  }
}

void TQelScriptThread::Step(TQelExecutionContext& context) {
  if (OnStepHook) OnStepHook(context);
  {
    std::unique_lock<std::mutex> l(stateLock_);
    // Blocks while suspended. A pending terminate also ends the wait, so a suspended thread can be
    // stopped once it is notified.
    resumed_.wait(l, [&] { return !suspended_ || terminate_; });
  }
  // exchange clears the flag, so each request throws exactly once.
  if (terminate_.exchange(false)) throw EQelThreadTerminate();
}

void TQelScriptThread::Suspend() {
  std::lock_guard<std::mutex> l(stateLock_);
  suspended_ = true;
}

void TQelScriptThread::Resume() {
  std::lock_guard<std::mutex> l(stateLock_);
  suspended_ = false;
  resumed_.notify_all();
}

void TQelScriptThread::WaitFor() {
  // Called from the thread itself it returns at once, since a thread cannot join itself. Moving
  // thread_ out under the lock means only one caller joins; later callers return because it is no
  // longer joinable.
  if (std::this_thread::get_id() == id_.load()) return;
  std::thread joining;
  {
    std::lock_guard<std::mutex> l(stateLock_);
    if (!thread_.joinable()) return;
    joining = std::move(thread_);
  }
  joining.join();
}

TQelScriptThread::TState TQelScriptThread::GetState() {
  std::lock_guard<std::mutex> l(stateLock_);
  if (state_ == tsFinished) return tsFinished;
  // Suspend before Start sets suspended_, but it is reported only once the thread has started.
  if (suspended_ && started_) return tsSuspended;
  return started_ ? tsExecuting : tsWaiting;
}

void TQelScriptThread::Cleanup() {
  bool started;
  {
    std::lock_guard<std::mutex> l(stateLock_);
    started = started_;
  }
  // The flag is set before Resume, so a thread waiting in Step wakes and throws
  // EQelThreadTerminate at its next operation, and the join can finish.
  if (started && std::this_thread::get_id() != id_.load()) {
    terminate_ = true;
    Resume();
    WaitFor();
  }
  // A null context means Cleanup already ran, so the destructor after ClearThreads does nothing
  // more.
  if (!context_) return;
  list_.UnregisterThread(this);
  context_.reset();
}

namespace {
// Idle .. highest.
constexpr int kNice[6] = {19, 10, 5, 0, -5, -10};
}  // namespace

void TQelScriptThread::SetPriority(std::int32_t priority) {
  // Clamped to an index into kNice: 7 becomes 5 (nice -10) and -2 becomes 0 (nice 19).
  priority_ = std::clamp(priority, 0, 5);
  ApplyPriority();
}

void TQelScriptThread::ApplyPriority() {
  const int tid = tid_.load();
  if (tid == 0) return;  // applied when the thread starts
  // Raising priority needs rights most users lack; the thread keeps its nice value then.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[priority_.load()]);
  // A zero mask leaves the thread's affinity as it is.
  const std::uint64_t affinity = affinity_.load();
  if (affinity == 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  // Only the first 64 CPUs can be selected through the 64-bit mask.
  for (int i = 0; i < 64 && i < CPU_SETSIZE; ++i)
    if (affinity & (std::uint64_t{1} << i)) CPU_SET(i, &set);
  ::sched_setaffinity(static_cast<pid_t>(tid), sizeof set, &set);
}

void TQelScriptThread::SetAffinity(std::uint64_t mask) {
  affinity_ = mask;
  ApplyPriority();
}

// Returns the stored mask before the thread starts or if the query fails; otherwise it returns the
// thread's actual mask over the first 64 CPUs.
std::uint64_t TQelScriptThread::GetAffinity() {
  const int tid = tid_.load();
  if (tid == 0) return affinity_;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(static_cast<pid_t>(tid), sizeof set, &set) != 0) return affinity_;
  std::uint64_t mask = 0;
  for (int i = 0; i < 64 && i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) mask |= std::uint64_t{1} << i;
  return mask;
}

}  // namespace vesk
