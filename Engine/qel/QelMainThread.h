#pragma once
// How script code reaches the host's main (user-interface) thread. The machine
// knows no event loop: the program installs a dispatcher built on its own
// (the render context installs the one its program gives it when it makes
// its platform context).
#include <cstdint>
#include <functional>
#include <memory>

namespace vesk {

class TQelMainThreadDispatcher {
 public:
  using TTimer = std::uint64_t;

  virtual ~TQelMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Runs call on the main thread later; returns at once.
  virtual void Post(std::function<void()> call) = 0;
  // Runs call on the main thread once, after the interval; the timer can be
  // cancelled until then.
  virtual TTimer PostDelayed(std::int64_t intervalMs, std::function<void()> call) = 0;
  virtual void CancelDelayed(TTimer timer) = 0;
};

// Process-wide; nil uninstalls.
void QelSetMainThreadDispatcher(std::shared_ptr<TQelMainThreadDispatcher> dispatcher);
std::shared_ptr<TQelMainThreadDispatcher> QelMainThreadDispatcher();

// Runs call on the main thread and returns when it has run: at once when the
// caller is the main thread, else through the dispatcher, one call at a time.
// Exceptions of call stay on the main thread. EQelInvokeException "Window
// handle of main thread not assigned." without a dispatcher.
void QelInvokeInMainThread(const std::function<void()>& call);

// True on the main thread of the installed dispatcher.
bool QelIsMainThread();

// For the main thread while it waits for something a script thread does (a
// join): runs the invocations other threads wait for meanwhile, until done()
// is true. Whoever makes done() true calls QelWakeInvocationWaiters after.
void QelWaitRunningInvocations(const std::function<bool()>& done);
void QelWakeInvocationWaiters();

// Milliseconds of a delay given in days, rounded.
std::int64_t QelDelayToMilliseconds(double days);

}  // namespace vesk
