#pragma once
// Locks that scripts use: per-object monitors (the run time's table of them),
// the recursive mutex and critical section, events, and the atomic operations
// on 32-bit script locations.
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>

namespace vesk {

// Timeouts in milliseconds; this one waits forever.
constexpr std::int32_t kQelInfinite = -1;

// The stop token of the calling OS thread (a script thread sets its own): once
// stop is requested (its run time finalizes or frees the thread), the waits
// below and the thread clock's waits end with EQelThreadTerminate, so that a
// join does not wait for a lock or event nobody will give.
void QelSetWaitStopToken(std::stop_token token);
std::stop_token QelWaitStopToken();

// One object's monitor: a recursive lock with a wait queue. Only the owner may
// leave, wait or pulse; everyone else gets "Monitor not locked".
class TQelMonitor {
 public:
  bool TryEnter();
  // False when the timeout passed first; 0 only tries.
  bool Enter(std::int32_t timeoutMs = kQelInfinite);
  void Exit();
  // Releases the lock completely, waits for a pulse, takes the lock back with
  // its recursion count. True when pulsed before the timeout.
  bool Wait(std::int32_t timeoutMs);
  void Pulse();
  void PulseAll();
  bool OwnedByCaller();

 private:
  struct TWaiter {
    bool Pulsed = false;
  };
  void CheckOwner() const;

  std::mutex lock_;
  std::condition_variable_any freed_;
  std::condition_variable_any pulsed_;
  std::thread::id owner_;
  std::int32_t recursion_ = 0;
  std::list<TWaiter*> waiters_;
};

// The run time's table of monitors by object key (any pointer value).
class TQelThreadMonitor {
 public:
  // The key's monitor; a new one when it has none.
  std::shared_ptr<TQelMonitor> GetMonitor(std::uintptr_t key);
  // Forgets the key's monitor: called when the object is freed, so that the
  // table does not grow without end and a reused address starts unlocked.
  void Drop(std::uintptr_t key);
  void ClearTable();
  std::size_t Count();

  void Enter(std::uintptr_t key) { GetMonitor(key)->Enter(); }
  bool Enter(std::uintptr_t key, std::int32_t timeoutMs) { return GetMonitor(key)->Enter(timeoutMs); }
  bool TryEnter(std::uintptr_t key) { return GetMonitor(key)->TryEnter(); }
  void Exit(std::uintptr_t key) { GetMonitor(key)->Exit(); }
  bool Wait(std::uintptr_t key, std::int32_t timeoutMs) { return GetMonitor(key)->Wait(timeoutMs); }
  void Pulse(std::uintptr_t key) { GetMonitor(key)->Pulse(); }
  void PulseAll(std::uintptr_t key) { GetMonitor(key)->PulseAll(); }

 private:
  std::mutex tableLock_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<TQelMonitor>> table_;
};

// Base of the script-visible synchronisation objects.
class TQelSynchronizeObject {
 public:
  virtual ~TQelSynchronizeObject() = default;
  virtual void Acquire() {}
  virtual void Release() {}
};

// A lock its owner may take again; each take needs its own release.
class TQelRecursiveLock : public TQelSynchronizeObject {
 public:
  void Acquire() override;
  // Takes the lock only when that needs no waiting.
  bool TryAcquire();
  // "Monitor not locked" when the caller does not own it.
  void Release() override;

 private:
  std::mutex guard_;
  std::condition_variable_any freed_;
  std::thread::id owner_;
  std::int32_t recursion_ = 0;
};

class TMutex : public TQelRecursiveLock {};
class TQelCriticalSection : public TQelRecursiveLock {
 public:
  void Enter() { Acquire(); }
  void Leave() { Release(); }
};

class TQelEvent : public TQelSynchronizeObject {
 public:
  enum TWaitResult : std::int32_t { wrSignaled = 0, wrTimeout = 1, wrAbandoned = 2, wrError = 3 };
  explicit TQelEvent(bool manualReset = false, bool initialState = false)
      : manual_(manualReset), set_(initialState) {}
  TWaitResult WaitFor(std::int32_t timeoutMs);
  void SetEvent();
  void ResetEvent();

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  bool manual_;
  bool set_;
};

// Atomic operations on a 32-bit location; each returns the previous value
// except Increment and Decrement, which return the new one.
std::uint32_t QelInterlockedExchange(std::uint32_t* location, std::uint32_t value);
std::uint32_t QelInterlockedCompareExchange(std::uint32_t* location, std::uint32_t value, std::uint32_t comparand);
float QelInterlockedExchange(float* location, float value);
float QelInterlockedCompareExchange(float* location, float value, float comparand);
std::int32_t QelInterlockedIncrement(std::int32_t* location);
std::int32_t QelInterlockedDecrement(std::int32_t* location);
std::int32_t QelInterlockedExchangeAdd(std::int32_t* location, std::int32_t value);

}  // namespace vesk
