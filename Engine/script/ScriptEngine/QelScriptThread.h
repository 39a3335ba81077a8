#pragma once
// Script threads: an operating-system thread that runs the script method
// "TExecutionContext.Execute" on an execution context of its own, and the
// run time's list of them. Suspend, resume and terminate act cooperatively at
// the thread's next operation.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/script/ScriptEngine/QelExecution.h"

namespace vesk {

class TQelScriptThread;

// The threads registered with one run time. While any is registered, the
// shared memory manager works in thread-safe mode.
class TQelThreadList {
 public:
  explicit TQelThreadList(TQelExecutionData& data) : data_(data) {}
  ~TQelThreadList() { ClearThreads(); }

  void RegisterThread(TQelScriptThread* thread);
  void UnregisterThread(TQelScriptThread* thread);
  // The context of the registered thread with that OS thread id, or nil.
  TQelExecutionContext* FindThreadContext(std::thread::id id);
  // Terminates and joins every running thread, then frees its context.
  void ClearThreads();
  std::size_t Count();

  TQelExecutionData& Data() const { return data_; }
  // Errors of every thread's script run.
  TQelExecutionContext::TErrorEvent OnError;

 private:
  TQelExecutionData& data_;
  std::mutex lock_;
  std::vector<TQelScriptThread*> threads_;
};

class TQelScriptThread {
 public:
  enum TState : std::uint8_t { tsWaiting = 0, tsExecuting = 1, tsSuspended = 2, tsFinished = 3 };

  // execute: "TExecutionContext.Execute" (one object parameter, Self); nil
  // raises "Execute-Method not found". A nil context object raises too.
  TQelScriptThread(TQelThreadList& list, const TQelMetaEntry* execute, TQelAddr scriptContext);
  // Terminates and joins a running thread before its context goes.
  ~TQelScriptThread();
  TQelScriptThread(const TQelScriptThread&) = delete;
  TQelScriptThread& operator=(const TQelScriptThread&) = delete;

  // Starts the thread while it waits; later calls do nothing.
  void Start();
  void Suspend();
  void Resume();
  void RequestTerminate() { terminate_ = true; }
  // Waits until Execute has ended; at once from the thread itself.
  void WaitFor();
  TState GetState();

  // 0 idle .. 3 normal .. 5 highest, as nice values where the system allows.
  void SetPriority(std::int32_t priority);
  std::int32_t GetPriority() const { return priority_.load(); }
  void SetAffinity(std::uint64_t mask);
  std::uint64_t GetAffinity();

  TQelAddr ScriptContext() const { return scriptContext_; }
  void SetScriptContext(TQelAddr object) { scriptContext_ = object; }
  // Joins and frees the own context; also when the list clears.
  void Cleanup();
  TQelExecutionContext* Context() const { return context_.get(); }
  std::thread::id Id() const { return id_.load(); }

  // Called on the thread when Execute has ended, with the context object.
  std::function<void(TQelAddr)> OnDone;
  // Called before every operation, ahead of the checks (a host's own hook).
  TQelExecutionContext::TStepEvent OnStepHook;

 private:
  void Body();
  void Step(TQelExecutionContext& context);
  void ApplyPriority();

  TQelThreadList& list_;
  const TQelMetaEntry* execute_;
  TQelAddr scriptContext_;
  std::unique_ptr<TQelExecutionContext> context_;
  std::thread thread_;
  std::atomic<std::thread::id> id_{};
  std::atomic<int> tid_{0};
  std::mutex stateLock_;
  std::condition_variable resumed_;
  TState state_ = tsWaiting;
  bool started_ = false;
  bool suspended_ = false;
  std::atomic<bool> terminate_{false};
  std::atomic<std::int32_t> priority_{3};
  std::atomic<std::uint64_t> affinity_{0};
};

}  // namespace vesk
