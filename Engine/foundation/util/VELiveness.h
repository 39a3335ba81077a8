#pragma once
// Whether an object still lives, for code that runs something able to free
// it (an event handler, a script) and must not touch the object afterwards.
// The object owns a TVELiveness; a watch taken from it before the call
// answers afterwards. A copied or moved-to object is another object, with a
// liveness of its own: a watch follows the object it was taken from.
#include <memory>
#include <utility>

namespace vesk {

class TVELiveness {
 public:
  // Cheap to copy; outlives the object it watches.
  class TWatch {
   public:
    TWatch() = default;  // watches nothing: never alive
    bool Alive() const { return FFlag && *FFlag; }

   private:
    friend class TVELiveness;
    explicit TWatch(std::shared_ptr<const bool> flag) : FFlag(std::move(flag)) {}
    std::shared_ptr<const bool> FFlag;
  };

  TVELiveness() = default;
  TVELiveness(const TVELiveness&) {}
  TVELiveness& operator=(const TVELiveness&) { return *this; }
  ~TVELiveness() { End(); }

  TWatch Watch() const { return TWatch(FFlag); }
  // Watches read dead from here on: for an owner whose destructor runs
  // outside code (hooks, handlers) before its members go.
  void End() { *FFlag = false; }

  // Runs a copy of the handler (it may free the owner, and the handler with
  // it), then tells whether the owner still lives. An empty handler runs
  // nothing.
  template <class Handler, class... Args>
  bool Fire(const Handler& handler, Args&&... args) const {
    const TWatch watch = Watch();
    if (handler) {
      const Handler copy = handler;
      copy(std::forward<Args>(args)...);
    }
    return watch.Alive();
  }

 private:
  std::shared_ptr<bool> FFlag = std::make_shared<bool>(true);
};

}  // namespace vesk
