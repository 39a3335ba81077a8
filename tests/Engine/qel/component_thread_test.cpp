// The component library under several threads: objects made and freed on
// worker threads while another thread broadcasts and queries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/component/VEComponent.h"
#include "Engine/component/VEComponentQuery.h"

using namespace vesk;

namespace {

TEST(ComponentLibraryThreads, ObjectsComeAndGoWhileAnotherThreadBroadcasts) {
  TVEComponentLibrary& lib = TVEComponentLibrary::GetInstance();
  const std::int32_t before = lib.Count();
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::atomic<int> walks{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      // Under load the walker may not be scheduled before the workers are
      // done: wait for its first walk so the two really overlap.
      while (walks.load() == 0) std::this_thread::yield();
      std::vector<std::unique_ptr<TVEComponentObject>> mine;
      for (int i = 0; i < 600; ++i) {
        mine.push_back(std::make_unique<TVEComponentObject>("worker"));
        if (i % 3 == 2) mine.erase(mine.begin());
        ++made;
      }
      mine.clear();
    });
  std::thread walker([&] {
    while (!stop) {
      EXPECT_FALSE(lib.BroadcastEvent("OnNothing"));
      TVEComponentQuery q;
      q.FilterAddName("worker").Execute();
      EXPECT_LE(q.Result().Count(), lib.Count() + 1800);
      ++walks;
    }
  });
  for (auto& w : workers) w.join();
  stop = true;
  walker.join();
  EXPECT_EQ(made.load(), 1800);
  EXPECT_EQ(lib.Count(), before);
  EXPECT_EQ(lib.FindComponentWithName("worker"), nullptr);
}

// A derived object whose events read a member of its own.
class TWithMember : public TVEComponentObject {
 public:
  explicit TWithMember(std::vector<int>& seen) : TVEComponentObject("member"), FSeen(seen), FValue(std::make_unique<int>(7)) {}
  ~TWithMember() override { FValue.reset(); }
  using TVEComponentObject::SendEvent;
  bool SendEvent(std::string_view) override {
    FSeen.push_back(FValue ? *FValue : -1);
    return false;
  }

 private:
  std::vector<int>& FSeen;
  std::unique_ptr<int> FValue;
};

// An object that runs a handler the first time a broadcast reaches it.
class TGate : public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;
  using TVEComponentObject::SendEvent;
  bool SendEvent(std::string_view) override {
    const auto handler = std::move(Handler);
    Handler = nullptr;
    if (handler) handler();
    return false;
  }
  std::function<void()> Handler;
};

// The broadcast reaches the gate first (last to first); while it waits there,
// another thread deletes the derived object that the broadcast reaches next.
// The delete fires OnDestroy, then waits for the broadcast before any
// destructor runs, so the object gets its event whole. (Leaving the library
// in the base destructor fired OnDestroy only after the member was gone.)
TEST(ComponentLibraryThreads, ObjectFreedOnAnotherThreadDuringABroadcastGetsTheEventWhole) {
  std::vector<int> seen;
  auto* object = new TWithMember(seen);
  std::promise<void> destroying;
  object->OnDestroy = [&](TVEComponentObject&) { destroying.set_value(); };
  TGate gate("gate");
  std::thread deleter;
  gate.Handler = [&] {
    deleter = std::thread([object] { delete object; });
    EXPECT_EQ(destroying.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  };
  TVEComponentLibrary::GetInstance().BroadcastEvent("OnTick");
  deleter.join();
  EXPECT_EQ(seen, std::vector<int>{7});
  EXPECT_FALSE(TVEComponentLibrary::GetInstance().Contains(object));
}

}  // namespace
