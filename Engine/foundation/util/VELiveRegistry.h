#pragma once
// Every object of one kind alive in the process, so that something freed
// elsewhere can be forgotten by each object that may still name it. Objects
// join in their constructor and leave in their destructor; they may live on
// several threads, so all of it goes under one lock.
#include <mutex>
#include <vector>

namespace vesk {

template <class T>
class TVELiveRegistry {
 public:
  static TVELiveRegistry& Instance() {
    static TVELiveRegistry registry;
    return registry;
  }

  void Join(T* item) {
    const std::lock_guard guard(FLock);
    FItems.push_back(item);
  }
  void Leave(T* item) {
    const std::lock_guard guard(FLock);
    std::erase(FItems, item);
  }
  // Runs under the lock: fn must not make or free an object of the kind.
  template <class F>
  void ForEach(F&& fn) {
    const std::lock_guard guard(FLock);
    for (T* item : FItems) fn(*item);
  }

 private:
  TVELiveRegistry() = default;
  std::mutex FLock;
  std::vector<T*> FItems;
};

}  // namespace vesk
