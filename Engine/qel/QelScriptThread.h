#pragma once
// Script threads: an operating-system thread that runs the script method
// "TExecutionContext.Execute" on an execution context of its own, and the
// run time's list of them. Suspend, resume and terminate act cooperatively at
// the thread's next operation. The clock and wait hook of "TThread.Sleep" and
// "TThread.Delay" live here too.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/qel/QelExecution.h"

namespace vesk {

class TQelScriptThread;

// The threads registered with one run time. While any is registered, the
// shared memory manager works in thread-safe mode.
class TQelThreadList {
 public:
  explicit TQelThreadList(TQelExecutionData& data) : data_(data) {}
  ~TQelThreadList() { ClearThreads(); }

  void RegisterThread(const std::shared_ptr<TQelScriptThread>& thread);
  void UnregisterThread(TQelScriptThread* thread);
  // The context of the registered thread with that OS thread id, or nil.
  TQelExecutionContext* FindThreadContext(std::thread::id id);
  // Terminates and joins every running thread and frees its context; returns
  // when every thread has let go of the data.
  void ClearThreads();
  std::size_t Count();

  TQelExecutionData& Data() const { return data_; }
  // Errors of every thread's script run.
  TQelExecutionContext::TErrorEvent OnError;

 private:
  TQelExecutionData& data_;
  std::mutex lock_;
  std::condition_variable unregistered_;
  std::vector<std::pair<TQelScriptThread*, std::weak_ptr<TQelScriptThread>>> threads_;
};

class TQelScriptThread : public std::enable_shared_from_this<TQelScriptThread> {
 public:
  enum TState : std::uint8_t { tsWaiting = 0, tsExecuting = 1, tsSuspended = 2, tsFinished = 3 };

  // execute: "TExecutionContext.Execute" (one object parameter, Self); nil
  // raises "Execute-Method not found". A nil context object raises too. The
  // thread is registered with the list until Cleanup.
  static std::shared_ptr<TQelScriptThread> Create(TQelThreadList& list, const TQelMetaEntry* execute,
                                                  TQelAddr scriptContext);
  // Terminates and joins a running thread before its context goes; from the
  // thread itself (the last holder let go there) it only detaches.
  ~TQelScriptThread();
  TQelScriptThread(const TQelScriptThread&) = delete;
  TQelScriptThread& operator=(const TQelScriptThread&) = delete;

  // Starts the thread while it waits; later calls do nothing.
  void Start();
  void Suspend();
  void Resume();
  void RequestTerminate();
  // Waits until the thread has ended and returns its exit value (0: nothing
  // sets another); at once from the thread itself and for a thread never
  // started. On the main thread it runs the main-thread invocations that
  // script threads wait for meanwhile.
  std::int32_t WaitFor();
  TState GetState();

  // 0 idle .. 3 normal .. 5 highest, as nice values where the system allows.
  void SetPriority(std::int32_t priority);
  std::int32_t GetPriority() const { return priority_.load(); }
  void SetAffinity(std::uint64_t mask);
  std::uint64_t GetAffinity();

  TQelAddr ScriptContext() const { return scriptContext_.load(); }
  void SetScriptContext(TQelAddr object) { scriptContext_ = object; }
  // Free the context object (its "TObject.Free") when the thread is cleaned up.
  bool DestroyContext() const { return destroyContext_.load(); }
  void SetDestroyContext(bool destroy) { destroyContext_ = destroy; }
  // The script's done event, called with the context object on the thread's
  // own context when Execute has ended.
  TQelNativeMethodPointer DoneEvent();
  void SetDoneEvent(TQelNativeMethodPointer event);
  // The script's handle of this thread: it stops working when the thread is
  // freed. With autoFree the thread lets go of it (and is freed) when it ends.
  void SetHandle(std::uint32_t handle, bool autoFree);
  std::uint32_t Handle() const { return handle_.load(); }

  // Joins and frees the own context; also when the list clears.
  void Cleanup();
  TQelExecutionContext* Context();
  std::thread::id Id() const { return id_.load(); }

  // "TObject.Free" of the image, for the destroy-context flag.
  const TQelMetaEntry* FreeMethod = nullptr;
  // Called on the thread when Execute has ended, with the context object.
  std::function<void(TQelAddr)> OnDone;
  // Called before every operation, ahead of the checks (a host's own hook).
  TQelExecutionContext::TStepEvent OnStepHook;

 private:
  TQelScriptThread(TQelThreadList& list, const TQelMetaEntry* execute, TQelAddr scriptContext);
  void Body();
  void Step(TQelExecutionContext& context);
  // Waits while suspended; raises when the thread is to end.
  void Attend(TQelExecutionContext& context);
  void RaiseAttention();
  void CallDoneEvent();
  void ApplyPriority();

  TQelThreadList& list_;  // may go before the thread object: not used once cleaned up
  TQelExecutionData& data_;
  const TQelMetaEntry* execute_;
  std::atomic<TQelAddr> scriptContext_;
  std::mutex contextLock_;  // the own context and the cleanup
  std::unique_ptr<TQelExecutionContext> context_;
  std::thread thread_;
  std::atomic<std::thread::id> id_{};
  std::atomic<int> tid_{0};
  std::mutex stateLock_;
  std::condition_variable changed_;
  TState state_ = tsWaiting;
  bool started_ = false;
  bool suspended_ = false;
  bool closed_ = false;  // cleaned up: Start does nothing
  bool exited_ = false;  // the body has ended
  std::atomic<bool> exitedFlag_{false};
  TQelNativeMethodPointer doneEvent_;
  std::atomic<bool> terminate_{false};
  // The run's own: set once the signal was raised. A script may handle it,
  // but the run ends: Attention stays set, and the signal comes again where
  // the run goes back (a loop, a call or return into earlier code) outside
  // any handler (nor on its way out through them), and anywhere once handlers
  // have used up the grace. Each handler left behind (fewer open blocks than
  // ever since) renews it, so unwinding any number of blocks never raises
  // it again, while a handler that never ends still does.
  struct TEnding {
    bool Active = false;
    std::int32_t LastIp = 0;
    std::uint32_t HandlerChecks = 0;
    std::int32_t FewestBlocks = 0;
  } ending_;
  std::stop_source stop_;  // requested when the thread is stopped for good
  std::atomic<bool> destroyContext_{false};
  std::atomic<std::uint32_t> handle_{0};
  std::atomic<bool> autoFree_{false};
  std::atomic<std::int32_t> priority_{3};
  std::atomic<std::uint64_t> affinity_{0};
};

// Sleep and Delay of script threads: the clock they wait on (tests put in
// their own) and the machine's wait hook, which nothing in this system sets.
class TQelThreadClock {
 public:
  virtual ~TQelThreadClock() = default;
  virtual std::int64_t NowMs() = 0;
  virtual void Sleep(std::int64_t ms) = 0;
  // Waits at most ms; returns earlier when something wakes the thread. The
  // steady clock's waits end with EQelThreadTerminate once the calling script
  // thread is stopped for good.
  virtual void WaitAwhile(std::int64_t ms) = 0;
};
// nil: the steady clock.
void QelSetThreadClock(std::shared_ptr<TQelThreadClock> clock);
// Asked after every wake-up of a delay; setting stop ends the delay.
using TQelDelayWaitHook = std::function<void(bool& stop)>;
void QelSetDelayWaitHook(TQelDelayWaitHook hook);
void QelSleep(std::int32_t ms);
// Without a wait hook a sleep; with one, waits in wake-ups, asks the hook
// after each, and ends when it says stop or the time is used up.
void QelDelay(std::int32_t ms);

}  // namespace vesk
