#include "Engine/qel/QelScriptThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "Engine/qel/QelMainThread.h"
#include "Engine/qel/QelMonitor.h"
#include "Engine/qel/QelThreadErrors.h"

namespace vesk {

// List ---------------------------------------------------------------------------

void TQelThreadList::RegisterThread(const std::shared_ptr<TQelScriptThread>& thread) {
  if (!thread) return;
  std::lock_guard<std::mutex> l(lock_);
  data_.GlobalMemory().SetThreadSafe(true);
  threads_.emplace_back(thread.get(), thread);
}

void TQelThreadList::UnregisterThread(TQelScriptThread* thread) {
  {
    std::lock_guard<std::mutex> l(lock_);
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(), [&](const auto& e) { return e.first == thread; }),
                   threads_.end());
    if (threads_.empty()) data_.GlobalMemory().SetThreadSafe(false);
  }
  unregistered_.notify_all();
}

TQelExecutionContext* TQelThreadList::FindThreadContext(std::thread::id id) {
  std::lock_guard<std::mutex> l(lock_);
  for (const auto& e : threads_)
    if (std::shared_ptr<TQelScriptThread> t = e.second.lock(); t && t->Id() == id) return t->Context();
  return nullptr;
}

void TQelThreadList::ClearThreads() {
  std::unique_lock<std::mutex> l(lock_);
  while (!threads_.empty()) {
    std::shared_ptr<TQelScriptThread> thread;
    for (const auto& e : threads_)
      if ((thread = e.second.lock())) break;
    if (!thread) {
      // Each one left is being freed right now and unregisters on the way.
      unregistered_.wait(l);
      continue;
    }
    l.unlock();
    thread->Cleanup();  // joins, then unregisters
    thread.reset();
    l.lock();
  }
}

std::size_t TQelThreadList::Count() {
  std::lock_guard<std::mutex> l(lock_);
  return threads_.size();
}

// Thread -------------------------------------------------------------------------

std::shared_ptr<TQelScriptThread> TQelScriptThread::Create(TQelThreadList& list, const TQelMetaEntry* execute,
                                                           TQelAddr scriptContext) {
  std::shared_ptr<TQelScriptThread> thread(new TQelScriptThread(list, execute, scriptContext));
  list.RegisterThread(thread);
  return thread;
}

TQelScriptThread::TQelScriptThread(TQelThreadList& list, const TQelMetaEntry* execute, TQelAddr scriptContext)
    : list_(list), data_(list.Data()), execute_(execute), scriptContext_(scriptContext) {
  if (!scriptContext) throw EQelNullReferenceError("Script execution context can not be nil");
  if (!execute) throw EQelThreadException("Execute-Method not found");
  context_ = std::make_unique<TQelExecutionContext>(list.Data());
  // Suspend and the end need the run's attention only, not a hook per step.
  context_->OnAttention = [this](TQelExecutionContext& c) { Attend(c); };
  context_->OnError = [this](TQelExecutionContext& c, const std::string& cls, const std::string& message,
                             const std::u16string& stack, std::int32_t position) {
    if (list_.OnError) list_.OnError(c, cls, message, stack, position);
  };
}

TQelScriptThread::~TQelScriptThread() {
  Cleanup();
  // The handle goes with the thread: calls through it raise from now on.
  if (const std::uint32_t h = handle_.exchange(0)) data_.ReleaseHostObject(h);
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // freed by its own end (auto-free)
    else
      thread_.join();
  }
}

void TQelScriptThread::Start() {
  std::lock_guard<std::mutex> l(stateLock_);
  if (started_ || closed_ || state_ != tsWaiting) return;
  started_ = true;
  thread_ = std::thread([this] { Body(); });
}

void TQelScriptThread::Body() {
  id_ = std::this_thread::get_id();
  tid_ = static_cast<int>(::syscall(SYS_gettid));
  QelSetWaitStopToken(stop_.get_token());
  ApplyPriority();
  if (OnStepHook) context_->OnStep = [this](TQelExecutionContext& c) { Step(c); };
  // Parameter errors of the call itself and errors of the start and end
  // events; script errors were reported already.
  const auto reportFailure = [this](const std::exception& e) {
    if (list_.OnError) list_.OnError(*context_, "EQelThreadException", e.what(), u"", -1);
  };
  const std::thread::id id = std::this_thread::get_id();
  try {
    data_.DoThreadStart(id);
    TQelCallResult unused;
    TQelCallArg self;
    self.TagCode = TQelCallArg::Object;
    self.Int = scriptContext_.load();
    context_->Call(execute_, {self}, unused);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
  ending_.Active = false;  // the end and done events run as before
  try {
    data_.DoThreadEnd(id);
  } catch (const std::exception& e) {
    reportFailure(e);
  }
  {
    std::lock_guard<std::mutex> l(stateLock_);
    state_ = tsFinished;
  }
  CallDoneEvent();
  if (OnDone) {
    try {
      OnDone(scriptContext_.load());
    } catch (...) {
    }
  }
  // An auto-free thread lets go of its handle while the data is surely alive
  // (it is registered still); whoever holds the thread last frees it.
  std::shared_ptr<TQelScriptThread> keep;
  if (autoFree_.load()) {
    keep = weak_from_this().lock();  // empty when a joining holder is freeing it already
    if (const std::uint32_t h = handle_.exchange(0)) data_.ReleaseHostObject(h);
  }
  Cleanup();
  QelSetWaitStopToken({});
  {
    std::lock_guard<std::mutex> l(stateLock_);
    exited_ = true;
  }
  exitedFlag_ = true;
  changed_.notify_all();
  QelWakeInvocationWaiters();
  // keep goes last: this may end the thread object.
}

void TQelScriptThread::CallDoneEvent() {
  const TQelNativeMethodPointer event = DoneEvent();
  if (!event.Code) return;
  TQelExecutionData& data = data_;
  const auto* record =
      static_cast<const TQelNativeCallList::TRecord*>(data.Handles().TryGet(event.Data, hkNativeCallRecord));
  const TQelMetaEntry* meta = nullptr;
  TQelAddr instance = 0;
  if (!record || !data.NativeCalls().Find(record, meta, instance) || !meta) return;
  std::vector<TQelCallArg> args;
  auto object = [](TQelAddr o) {
    TQelCallArg a = TQelCallArg::Tagged(TQelCallArg::Object);
    a.Int = o;
    return a;
  };
  if (meta->HasSelf) args.push_back(object(instance));
  args.push_back(object(scriptContext_.load()));
  try {
    // On the own context: the record's context may be busy on another thread.
    TQelCallResult unused;
    context_->Call(meta, args, unused);
  } catch (...) {
  }
}

TQelNativeMethodPointer TQelScriptThread::DoneEvent() {
  std::lock_guard<std::mutex> l(stateLock_);
  return doneEvent_;
}

void TQelScriptThread::SetDoneEvent(TQelNativeMethodPointer event) {
  std::lock_guard<std::mutex> l(stateLock_);
  doneEvent_ = event;
}

void TQelScriptThread::SetHandle(std::uint32_t handle, bool autoFree) {
  handle_ = handle;
  autoFree_ = autoFree;
}

void TQelScriptThread::Step(TQelExecutionContext& context) {
  // Suspend and the end come through the attention check that follows.
  if (OnStepHook) OnStepHook(context);
}

namespace {
// The checks handlers may pass once the signal was raised before it is
// raised in them too: counted, not timed, so a loaded machine gives a
// handler the same room.
constexpr std::uint32_t kEndingGrace = 100000;
}  // namespace

void TQelScriptThread::Attend(TQelExecutionContext& context) {
  // Cleared first: a request made while this runs raises it again.
  context.Attention.store(false);
  {
    std::unique_lock<std::mutex> l(stateLock_);
    changed_.wait(l, [&] { return !suspended_ || terminate_; });
  }
  const bool asked = terminate_.exchange(false);
  if (!asked && !ending_.Active) return;
  context.Attention.store(true);
  const std::int32_t last = std::exchange(ending_.LastIp, context.Ip);
  const std::int32_t blocks = context.TryBlocks.Count();
  if (asked) {
    if (!ending_.Active) ending_ = {true, context.Ip, 0, blocks};
    throw EQelThreadTerminate();
  }
  if (blocks < ending_.FewestBlocks) {
    ending_.FewestBlocks = blocks;
    ending_.HandlerChecks = 0;
  }
  // An exception passed on outwards through finally handlers is on its way
  // already: raising the signal again at each of them would route it, and
  // describe its call stack, once per open block.
  const bool handling = context.TryBlocks.Handling() || context.InException;
  if (handling ? ++ending_.HandlerChecks <= kEndingGrace : context.Ip > last) return;  // handling it, or straight on
  throw EQelThreadTerminate();
}

void TQelScriptThread::RaiseAttention() {
  // Under the lock: the thread's own clean-up may free the context meanwhile.
  std::lock_guard<std::mutex> l(contextLock_);
  if (context_) context_->Attention.store(true);
}

void TQelScriptThread::RequestTerminate() {
  {
    // Under the lock: a suspended thread checks the flag under it before it sleeps.
    std::lock_guard<std::mutex> l(stateLock_);
    terminate_ = true;
  }
  changed_.notify_all();
  RaiseAttention();
}

void TQelScriptThread::Suspend() {
  {
    std::lock_guard<std::mutex> l(stateLock_);
    suspended_ = true;
  }
  RaiseAttention();
}

void TQelScriptThread::Resume() {
  {
    std::lock_guard<std::mutex> l(stateLock_);
    suspended_ = false;
  }
  changed_.notify_all();
}

std::int32_t TQelScriptThread::WaitFor() {
  if (std::this_thread::get_id() == id_.load()) return 0;
  const bool mainThread = QelIsMainThread();
  {
    std::unique_lock<std::mutex> l(stateLock_);
    if (!started_) return 0;
    if (!mainThread) changed_.wait(l, [&] { return exited_; });
  }
  // The main thread keeps running what script threads wait for from it.
  if (mainThread) QelWaitRunningInvocations([this] { return exitedFlag_.load(); });
  std::thread joining;
  {
    std::lock_guard<std::mutex> l(stateLock_);
    if (thread_.joinable()) joining = std::move(thread_);
  }
  if (joining.joinable()) joining.join();
  return 0;
}

TQelScriptThread::TState TQelScriptThread::GetState() {
  std::lock_guard<std::mutex> l(stateLock_);
  if (state_ == tsFinished) return tsFinished;
  if (suspended_ && started_) return tsSuspended;
  return started_ ? tsExecuting : tsWaiting;
}

TQelExecutionContext* TQelScriptThread::Context() {
  std::lock_guard<std::mutex> l(contextLock_);
  return context_.get();
}

void TQelScriptThread::Cleanup() {
  bool started;
  {
    std::lock_guard<std::mutex> l(stateLock_);
    started = started_;
    closed_ = true;  // a thread not started by now never starts
  }
  if (started && std::this_thread::get_id() != id_.load()) {
    terminate_ = true;
    RaiseAttention();
    stop_.request_stop();  // also out of lock, event and sleep waits
    Resume();
    WaitFor();
  }
  std::unique_ptr<TQelExecutionContext> context;
  {
    std::lock_guard<std::mutex> l(contextLock_);
    context = std::move(context_);
  }
  if (!context) return;
  const TQelAddr object = scriptContext_.load();
  if (destroyContext_.load() && object && FreeMethod) {
    try {
      TQelCallResult unused;
      TQelCallArg self = TQelCallArg::Tagged(TQelCallArg::Object);
      self.Int = object;
      context->Call(FreeMethod, {self}, unused);
    } catch (...) {
    }
  }
  context.reset();
  list_.UnregisterThread(this);  // last: the data may go once no thread is registered
}

namespace {
// Idle .. highest.
constexpr int kNice[6] = {19, 10, 5, 0, -5, -10};
}  // namespace

void TQelScriptThread::SetPriority(std::int32_t priority) {
  priority_ = std::clamp(priority, 0, 5);
  ApplyPriority();
}

void TQelScriptThread::ApplyPriority() {
  const int tid = tid_.load();
  if (tid == 0) return;  // applied when the thread starts
  // Raising priority needs rights most users lack; the thread keeps its nice value then.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[priority_.load()]);
  const std::uint64_t affinity = affinity_.load();
  if (affinity == 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 64 && i < CPU_SETSIZE; ++i)
    if (affinity & (std::uint64_t{1} << i)) CPU_SET(i, &set);
  ::sched_setaffinity(static_cast<pid_t>(tid), sizeof set, &set);
}

void TQelScriptThread::SetAffinity(std::uint64_t mask) {
  affinity_ = mask;
  ApplyPriority();
}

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

// Sleep and delay --------------------------------------------------------------------

namespace vesk {

namespace {

class TSteadyClock : public TQelThreadClock {
 public:
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Sleep(std::int64_t ms) override {
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock<std::mutex> l(lock);
    const std::stop_token stop = QelWaitStopToken();
    never.wait_for(l, stop, std::chrono::milliseconds(ms), [] { return false; });
    if (stop.stop_requested()) throw EQelThreadTerminate();
  }
  // Nothing here wakes a thread early (there is no input queue to watch).
  void WaitAwhile(std::int64_t ms) override { Sleep(ms); }
};

std::mutex gClockLock;
std::shared_ptr<TQelThreadClock> gClock;
TQelDelayWaitHook gWaitHook;

std::shared_ptr<TQelThreadClock> Clock() {
  std::lock_guard<std::mutex> l(gClockLock);
  if (!gClock) gClock = std::make_shared<TSteadyClock>();
  return gClock;
}

}  // namespace

void QelSetThreadClock(std::shared_ptr<TQelThreadClock> clock) {
  std::lock_guard<std::mutex> l(gClockLock);
  gClock = std::move(clock);
}

void QelSetDelayWaitHook(TQelDelayWaitHook hook) {
  std::lock_guard<std::mutex> l(gClockLock);
  gWaitHook = std::move(hook);
}

void QelSleep(std::int32_t ms) {
  if (ms > 0) Clock()->Sleep(ms);
}

void QelDelay(std::int32_t ms) {
  const std::shared_ptr<TQelThreadClock> clock = Clock();
  TQelDelayWaitHook hook;
  {
    std::lock_guard<std::mutex> l(gClockLock);
    hook = gWaitHook;
  }
  if (!hook) {
    QelSleep(ms);
    return;
  }
  const std::int64_t end = clock->NowMs() + ms;
  for (std::int64_t left = ms; left > 0; left = end - clock->NowMs()) {
    clock->WaitAwhile(left);
    bool stop = false;
    hook(stop);
    if (stop) return;
  }
}

}  // namespace vesk
