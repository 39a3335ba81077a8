#include "Logic.Threading.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace brelvan::threading {

namespace {

// The private message number of the hop, kept as the Qt event type.
constexpr QEvent::Type kHopEventType = static_cast<QEvent::Type>(0x5610);
constexpr std::chrono::milliseconds kHopWaitSlice{500};
constexpr std::chrono::milliseconds kShutdownWaitSlice{200};

// Shared by the waiting thread and the posted event. The waiter may give up
// on a hop that has not started (window gone, shutdown); the UI thread then
// finds it dropped and does not touch the invocation, which the waiter frees.
struct TInvokeData {
  enum class TState { Pending, Running, Done, Dropped };
  std::mutex Lock;
  std::condition_variable Changed;
  TState State = TState::Pending;
  TInvokation* Invokation = nullptr;
  std::exception_ptr Error;
};

class THopEvent final : public QEvent {
 public:
  explicit THopEvent(std::shared_ptr<TInvokeData> Data) : QEvent(kHopEventType), Data(std::move(Data)) {}
  std::shared_ptr<TInvokeData> Data;
};

void RunHop(TInvokeData& Data) {
  {
    std::lock_guard lock(Data.Lock);
    if (Data.State != TInvokeData::TState::Pending) return;
    Data.State = TInvokeData::TState::Running;
  }
  std::exception_ptr error;
  try {
    Data.Invokation->Invoke();
  } catch (...) {
    // Handed back to the waiting thread; it must be released either way.
    error = std::current_exception();
  }
  {
    std::lock_guard lock(Data.Lock);
    Data.Error = error;
    Data.State = TInvokeData::TState::Done;
  }
  Data.Changed.notify_all();
}

// Deletes a Qt object on its own thread, or asks that thread to.
void DeleteOnOwnThread(QObject* Object) {
  if (!Object) return;
  if (Object->thread() == QThread::currentThread())
    delete Object;
  else
    Object->deleteLater();
}

}  // namespace

// Attached to the registered window: runs hop events, then lets every event,
// the hop included, go on to the window.
class THopFilter final : public QObject {
 public:
  explicit THopFilter(QObject* Window) : QObject(Window) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == kHopEventType) {
      if (auto* hop = dynamic_cast<THopEvent*>(Event)) RunHop(*hop->Data);
    }
    return QObject::eventFilter(Watched, Event);
  }
};

// --- invocations -----------------------------------------------------------

void TInvokation::Invoke() {
  if (OnAfterInvoke) OnAfterInvoke(this);
}

void TNotifyInvokation::Invoke() {
  if (FTarget) FTarget(FObject);
  TInvokation::Invoke();
}

void TActionInvokation::Invoke() {
  if (FTarget) FTarget();
  TInvokation::Invoke();
}

// --- event -----------------------------------------------------------------

void TManualResetEvent::Set() {
  {
    std::lock_guard lock(FLock);
    FSignalled = true;
  }
  FChanged.notify_all();
}

bool TManualResetEvent::IsSet() const {
  std::lock_guard lock(FLock);
  return FSignalled;
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds Timeout) const {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, Timeout, [this] { return FSignalled; });
}

// --- background thread -----------------------------------------------------

TThreadInvokation::TThreadInvokation(TInternalInvokation& Owner, std::unique_ptr<TInvokation> Invoke)
    : FOwner(Owner), FInvoke(std::move(Invoke)) {}

TThreadInvokation::~TThreadInvokation() {
  if (FThread.joinable()) FThread.join();
}

void TThreadInvokation::Start() { FThread = std::thread([this] { Execute(); }); }

void TThreadInvokation::Execute() {
  try {
    FInvoke->Invoke();
  } catch (...) {
    // The thread ends with the error; nobody is left to receive it.
  }
  FInvoke.reset();
  FOwner.ThreadFinished(this);
}

// --- worker ----------------------------------------------------------------

struct TInternalInvokation::TDelayInvokeData {
  std::unique_ptr<TInvokation> FInvoke;
  QTimer* FTimer = nullptr;  // owned

  ~TDelayInvokeData() {
    if (FTimer) {
      FTimer->disconnect();
      DeleteOnOwnThread(FTimer);
    }
  }
};

int DelayToMilliseconds(std::chrono::duration<double, std::milli> Delay) {
  const double ms = std::round(Delay.count());
  if (!(ms > 0)) return 0;  // NaN too
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(ms);
}

TInternalInvokation::TInternalInvokation() = default;

TInternalInvokation::~TInternalInvokation() {
  if (!FShutdownDone) Shutdown({});
  ReapFinishedThreads();
  DetachFilter();
}

void TInternalInvokation::DetachFilter() {
  THopFilter* old;
  {
    std::lock_guard lock(FWindowLock);
    old = FFilter;
    FFilter = nullptr;
    FWindow = nullptr;
    FWindowThread = nullptr;
    ++FWindowGeneration;
  }
  if (old) {
    if (auto* window = old->parent()) {
      QObject::disconnect(window, nullptr, old, nullptr);
      if (window->thread() == QThread::currentThread()) window->removeEventFilter(old);
    }
    DeleteOnOwnThread(old);  // a deleted filter is skipped by the window anyway
  }
}

void TInternalInvokation::SetMainThreadWindow(QObject* Window) {
  if (Window && Window->thread() != QThread::currentThread())
    throw EInvokationException("The main thread window must be registered on its own thread.");
  DetachFilter();
  if (!Window) return;
  auto* filter = new THopFilter(Window);  // a child: goes with the window
  Window->installEventFilter(filter);
  QObject::connect(Window, &QObject::destroyed, filter, [this, filter] { WindowGone(filter); },
                   Qt::DirectConnection);
  std::lock_guard lock(FWindowLock);
  FWindow = Window;
  FFilter = filter;
  FWindowThread = Window->thread();
  ++FWindowGeneration;
}

bool TInternalInvokation::HasMainThreadWindow() const {
  std::lock_guard lock(FWindowLock);
  return FWindow != nullptr;
}

std::uint64_t TInternalInvokation::WindowGeneration() const {
  std::lock_guard lock(FWindowLock);
  return FWindowGeneration;
}

void TInternalInvokation::WindowGone(const THopFilter* Filter) {
  std::lock_guard lock(FWindowLock);
  if (FFilter != Filter) return;
  FFilter = nullptr;  // deleted with the window
  FWindow = nullptr;
  FWindowThread = nullptr;
  ++FWindowGeneration;
}

bool TInternalInvokation::OnUiThread() const {
  std::lock_guard lock(FWindowLock);
  return FWindowThread != nullptr && FWindowThread == QThread::currentThread();
}

void TInternalInvokation::InvokeInBackgroundThread(std::unique_ptr<TInvokation> Invokation) {
  if (!Invokation) return;
  ReapFinishedThreads();
  std::lock_guard lock(FThreadLock);
  // Checked under the lock, so Shutdown either sees this thread or we see the
  // cancel.
  if (FToken.Cancel()) return;
  auto thread = std::make_unique<TThreadInvokation>(*this, std::move(Invokation));
  auto* raw = thread.get();
  FThreads.push_back(std::move(thread));
  FRunning.push_back(raw);
  try {
    raw->Start();
  } catch (...) {
    FRunning.pop_back();
    FThreads.pop_back();
    throw;
  }
}

std::size_t TInternalInvokation::RunningThreadCount() const {
  std::lock_guard lock(FThreadLock);
  return FRunning.size();
}

void TInternalInvokation::ThreadFinished(TThreadInvokation* Thread) {
  std::lock_guard lock(FThreadLock);
  FRunning.erase(std::remove(FRunning.begin(), FRunning.end(), Thread), FRunning.end());
  FFinished.push_back(Thread);
  Thread->FEvent.Set();
}

void TInternalInvokation::ReapFinishedThreads() {
  std::vector<std::unique_ptr<TThreadInvokation>> done;
  {
    std::lock_guard lock(FThreadLock);
    for (auto* finished : FFinished) {
      auto it = std::find_if(FThreads.begin(), FThreads.end(),
                             [finished](const auto& t) { return t.get() == finished; });
      if (it != FThreads.end()) {
        done.push_back(std::move(*it));
        FThreads.erase(it);
      }
    }
    FFinished.clear();
  }
  // `done` joins its threads here, outside the lock; they have only to return.
}

void TInternalInvokation::InvokeInMainThread(std::unique_ptr<TInvokation> Invokation) {
  if (!Invokation) return;
  if (!HasMainThreadWindow()) throw EInvokationException("Window handle of main thread not assigned.");
  if (FToken.Cancel()) return;
  if (OnUiThread()) {
    // Posting and waiting here would wait for ever: only this thread can
    // dispatch the event.
    Invokation->Invoke();
    return;
  }

  std::lock_guard hop(FCritical);
  auto data = std::make_shared<TInvokeData>();
  data->Invokation = Invokation.get();
  std::uint64_t generation;
  {
    std::lock_guard lock(FWindowLock);
    if (!FWindow) return;  // went away while we waited for our turn
    generation = FWindowGeneration;
    QCoreApplication::postEvent(FWindow, new THopEvent(data));
  }

  std::exception_ptr error;
  {
    std::unique_lock lock(data->Lock);
    for (;;) {
      if (data->Changed.wait_for(lock, kHopWaitSlice,
                                 [&] { return data->State == TInvokeData::TState::Done; }))
        break;
      // A hop that has not started will never run once the window is gone
      // or shutdown has begun; do not wait for it.
      if (data->State == TInvokeData::TState::Pending &&
          (FToken.Cancel() || WindowGeneration() != generation)) {
        data->State = TInvokeData::TState::Dropped;
        break;
      }
    }
    error = data->Error;
  }
  Invokation.reset();
  if (error) std::rethrow_exception(error);
}

TDelayedInvokeId TInternalInvokation::InvokeAfterDelay(std::unique_ptr<TInvokation> Invokation,
                                                       std::chrono::duration<double, std::milli> Delay) {
  if (!Invokation) return 0;
  if (FToken.Cancel()) return 0;
  auto* app = QCoreApplication::instance();
  if (!app || app->thread() != QThread::currentThread())
    throw EInvokationException("A delayed invocation must be requested on the UI thread.");

  auto data = std::make_unique<TDelayInvokeData>();
  data->FInvoke = std::move(Invokation);
  data->FTimer = new QTimer();
  data->FTimer->setSingleShot(true);
  data->FTimer->setInterval(DelayToMilliseconds(Delay));

  std::lock_guard lock(FDelayCritical);
  const TDelayedInvokeId id = FNextDelayId++;
  QObject::connect(data->FTimer, &QTimer::timeout, data->FTimer, [this, id] { TimerFired(id); });
  data->FTimer->start();
  FDelayData.emplace(id, std::move(data));
  return id;
}

std::unique_ptr<TInternalInvokation::TDelayInvokeData> TInternalInvokation::TakeDelayData(TDelayedInvokeId Id) {
  std::lock_guard lock(FDelayCritical);
  auto it = FDelayData.find(Id);
  if (it == FDelayData.end()) return nullptr;
  auto data = std::move(it->second);
  FDelayData.erase(it);
  return data;
}

void TInternalInvokation::TimerFired(TDelayedInvokeId Id) {
  auto data = TakeDelayData(Id);
  if (!data) return;
  data->FTimer->stop();
  data->FTimer->disconnect();
  try {
    data->FInvoke->Invoke();
  } catch (...) {
    // Must not unwind through Qt's event loop; nobody waits for this call.
  }
  // `data` frees the invocation and the timer (no other slot of the timer
  // runs after this one).
}

void TInternalInvokation::CancelDelayedInvoke(TDelayedInvokeId Id) { TakeDelayData(Id); }

void TInternalInvokation::Shutdown(const TActionEvent& IdleCallback) {
  FToken.SetCancel();

  std::vector<TDelayedInvokeId> pending;
  {
    std::lock_guard lock(FDelayCritical);
    for (const auto& entry : FDelayData) pending.push_back(entry.first);
  }
  for (auto id : pending) CancelDelayedInvoke(id);

  // Thread objects are freed only by reaping, below, so the event stays valid
  // while we wait on it without the lock.
  for (;;) {
    const TManualResetEvent* event;
    {
      std::lock_guard lock(FThreadLock);
      if (FRunning.empty()) break;
      event = &FRunning.front()->Event();
    }
    while (!event->WaitFor(kShutdownWaitSlice)) {
      if (IdleCallback) IdleCallback();
    }
  }
  ReapFinishedThreads();
  FShutdownDone = true;
}

// --- class operations --------------------------------------------------------

TInternalInvokation& TInvokationManager::Worker() {
  static TInternalInvokation worker;
  return worker;
}

void TInvokationManager::InvokeInBackgroundThread(std::unique_ptr<TInvokation> Invokation) {
  Worker().InvokeInBackgroundThread(std::move(Invokation));
}
void TInvokationManager::InvokeInBackgroundThread(TActionEvent Target) {
  Worker().InvokeInBackgroundThread(std::make_unique<TActionInvokation>(std::move(Target)));
}
void TInvokationManager::InvokeInBackgroundThread(TNotifyEvent Target, void* Sender) {
  Worker().InvokeInBackgroundThread(std::make_unique<TNotifyInvokation>(std::move(Target), Sender));
}

void TInvokationManager::InvokeInMainThread(std::unique_ptr<TInvokation> Invokation) {
  Worker().InvokeInMainThread(std::move(Invokation));
}
void TInvokationManager::InvokeInMainThread(TActionEvent Target) {
  Worker().InvokeInMainThread(std::make_unique<TActionInvokation>(std::move(Target)));
}
void TInvokationManager::InvokeInMainThread(TNotifyEvent Target, void* Sender) {
  Worker().InvokeInMainThread(std::make_unique<TNotifyInvokation>(std::move(Target), Sender));
}

TDelayedInvokeId TInvokationManager::InvokeAfterDelay(std::unique_ptr<TInvokation> Invokation,
                                                      std::chrono::duration<double, std::milli> Delay) {
  return Worker().InvokeAfterDelay(std::move(Invokation), Delay);
}
TDelayedInvokeId TInvokationManager::InvokeAfterDelay(TActionEvent Target,
                                                      std::chrono::duration<double, std::milli> Delay) {
  return Worker().InvokeAfterDelay(std::make_unique<TActionInvokation>(std::move(Target)), Delay);
}
TDelayedInvokeId TInvokationManager::InvokeAfterDelay(TNotifyEvent Target, void* Sender,
                                                      std::chrono::duration<double, std::milli> Delay) {
  return Worker().InvokeAfterDelay(std::make_unique<TNotifyInvokation>(std::move(Target), Sender), Delay);
}

}  // namespace brelvan::threading
