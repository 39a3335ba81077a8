#pragma once
// Brelvan's small threading toolkit: invocation objects, background threads,
// a blocking hop onto the UI thread and delayed calls on the UI thread.
//
// The UI thread is the thread of the registered main-thread window (a QObject).
// A hop posts a Qt event of type 0x5610 to that window; a filter attached to
// the window when it is registered runs the invocation and lets the event go
// on to the window. The caller waits in 500 ms slices.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace brelvan::threading {

using TActionEvent = std::function<void()>;
using TNotifyEvent = std::function<void(void* Sender)>;

class TInvokation {
 public:
  virtual ~TInvokation() = default;
  // Derived classes make their call first, then call this one.
  virtual void Invoke();
  TNotifyEvent OnAfterInvoke;  // Sender: this invocation
};

class TNotifyInvokation : public TInvokation {
 public:
  TNotifyInvokation(TNotifyEvent Target, void* SenderObject)
      : FTarget(std::move(Target)), FObject(SenderObject) {}
  void Invoke() override;

 private:
  TNotifyEvent FTarget;
  void* FObject;
};

class TActionInvokation : public TInvokation {
 public:
  explicit TActionInvokation(TActionEvent Target) : FTarget(std::move(Target)) {}
  void Invoke() override;

 private:
  TActionEvent FTarget;
};

class EInvokationException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Manual-reset event, initially not signalled.
class TManualResetEvent {
 public:
  void Set();
  bool IsSet() const;
  // True when signalled within `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FSignalled = false;
};

class TCancellationToken {
 public:
  bool Cancel() const { return FCancel.load(); }
  void SetCancel() { FCancel.store(true); }

 private:
  std::atomic<bool> FCancel{false};
};

class TInternalInvokation;
class THopFilter;

// One background thread running one invocation, which it owns.
class TThreadInvokation {
 public:
  TThreadInvokation(TInternalInvokation& Owner, std::unique_ptr<TInvokation> Invoke);
  ~TThreadInvokation();  // joins
  TThreadInvokation(const TThreadInvokation&) = delete;
  TThreadInvokation& operator=(const TThreadInvokation&) = delete;

  const TManualResetEvent& Event() const { return FEvent; }
  void Start();

 private:
  friend class TInternalInvokation;
  void Execute();

  TInternalInvokation& FOwner;
  std::unique_ptr<TInvokation> FInvoke;
  TManualResetEvent FEvent;
  std::thread FThread;
};

using TDelayedInvokeId = std::uint64_t;

// Milliseconds of a delay, rounded to the nearest whole millisecond; never
// negative, capped at what a Qt timer can hold.
int DelayToMilliseconds(std::chrono::duration<double, std::milli> Delay);

// The worker: holds all state. The program uses the process-wide one through
// TInvokationManager; tests make their own.
class TInternalInvokation {
 public:
  TInternalInvokation();
  // Shuts down (without idle routine) if that has not happened yet.
  ~TInternalInvokation();
  TInternalInvokation(const TInternalInvokation&) = delete;
  TInternalInvokation& operator=(const TInternalInvokation&) = delete;

  // Must be called on the window's own thread; that thread becomes the UI
  // thread. nullptr unregisters. The window must outlive every hop or be
  // destroyed on its thread (a pending hop is then dropped).
  void SetMainThreadWindow(QObject* Window);
  bool HasMainThreadWindow() const;

  void InvokeInBackgroundThread(std::unique_ptr<TInvokation> Invokation);
  // Runs the invocation on the UI thread and returns when it has run; on the
  // UI thread itself it runs directly. An error raised by the invocation is
  // raised again here. Throws EInvokationException without a window.
  void InvokeInMainThread(std::unique_ptr<TInvokation> Invokation);
  // UI thread only. Returns 0 when nothing was scheduled.
  TDelayedInvokeId InvokeAfterDelay(std::unique_ptr<TInvokation> Invokation,
                                    std::chrono::duration<double, std::milli> Delay);
  void CancelDelayedInvoke(TDelayedInvokeId Id);

  // Cancels everything and waits for the running threads, calling
  // IdleCallback after every 200 ms slice that ends without them.
  void Shutdown(const TActionEvent& IdleCallback);

  // Background threads that have not finished yet.
  std::size_t RunningThreadCount() const;

  // Background work polls this to give up early (blocking I/O included).
  const TCancellationToken& CancellationToken() const { return FToken; }

 private:
  friend class TThreadInvokation;
  friend class THopFilter;
  struct TDelayInvokeData;

  void ThreadFinished(TThreadInvokation* Thread);
  void ReapFinishedThreads();
  void WindowGone(const THopFilter* Filter);
  void DetachFilter();
  std::uint64_t WindowGeneration() const;
  std::unique_ptr<TDelayInvokeData> TakeDelayData(TDelayedInvokeId Id);
  void TimerFired(TDelayedInvokeId Id);
  bool OnUiThread() const;

  mutable std::mutex FWindowLock;  // guards the four fields below
  QObject* FWindow = nullptr;
  THopFilter* FFilter = nullptr;
  const void* FWindowThread = nullptr;  // QThread of the window
  std::uint64_t FWindowGeneration = 0;  // changes with every (un)registration

  std::mutex FCritical;  // one hop at a time

  std::mutex FDelayCritical;
  std::map<TDelayedInvokeId, std::unique_ptr<TDelayInvokeData>> FDelayData;
  TDelayedInvokeId FNextDelayId = 1;

  mutable std::mutex FThreadLock;
  std::vector<TThreadInvokation*> FRunning;
  std::vector<std::unique_ptr<TThreadInvokation>> FThreads;  // running and finished, not yet joined
  std::vector<TThreadInvokation*> FFinished;

  TCancellationToken FToken;
  bool FShutdownDone = false;
};

// Class operations over the process-wide worker.
class TInvokationManager {
 public:
  static TInternalInvokation& Worker();

  static void SetMainThreadWindow(QObject* Window) { Worker().SetMainThreadWindow(Window); }

  static void InvokeInBackgroundThread(std::unique_ptr<TInvokation> Invokation);
  static void InvokeInBackgroundThread(TActionEvent Target);
  static void InvokeInBackgroundThread(TNotifyEvent Target, void* Sender);

  static void InvokeInMainThread(std::unique_ptr<TInvokation> Invokation);
  static void InvokeInMainThread(TActionEvent Target);
  static void InvokeInMainThread(TNotifyEvent Target, void* Sender);

  static TDelayedInvokeId InvokeAfterDelay(std::unique_ptr<TInvokation> Invokation,
                                           std::chrono::duration<double, std::milli> Delay);
  static TDelayedInvokeId InvokeAfterDelay(TActionEvent Target,
                                           std::chrono::duration<double, std::milli> Delay);
  static TDelayedInvokeId InvokeAfterDelay(TNotifyEvent Target, void* Sender,
                                           std::chrono::duration<double, std::milli> Delay);
  static void CancelDelayedInvoke(TDelayedInvokeId Id) { Worker().CancelDelayedInvoke(Id); }

  static void Shutdown(const TActionEvent& IdleCallback) { Worker().Shutdown(IdleCallback); }
};

}  // namespace brelvan::threading
