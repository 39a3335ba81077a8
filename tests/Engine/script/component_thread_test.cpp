// The component library under several threads: objects made and freed on
// worker threads while another thread broadcasts and queries.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Engine/script/VEComponent.h"
#include "Engine/script/VEComponentQuery.h"

using namespace vesk;

namespace {

TEST(ComponentLibraryThreads, ObjectsComeAndGoWhileAnotherThreadBroadcasts) {
  // The library is a process-wide singleton, so the count is taken first and compared at the end
  // rather than assumed to be zero.
  TVEComponentLibrary& lib = TVEComponentLibrary::GetInstance();
  const std::int32_t before = lib.Count();
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      std::vector<std::unique_ptr<TVEComponentObject>> mine;
      for (int i = 0; i < 600; ++i) {
        mine.push_back(std::make_unique<TVEComponentObject>("worker"));
        // Every third pass frees the oldest object, so each worker still holds 400 objects before
        // clear() while counting 600 made. Three workers make 1800.
        if (i % 3 == 2) mine.erase(mine.begin());
        ++made;
      }
      mine.clear();
    });
  int walks = 0;
  std::thread walker([&] {
    while (!stop) {
      EXPECT_FALSE(lib.BroadcastEvent("OnNothing"));
      TVEComponentQuery q;
      q.FilterAddName("worker").Execute();
      // The loose bound allows for objects that the workers make between Execute and lib.Count().
      EXPECT_LE(q.Result().Count(), lib.Count() + 1800);
      ++walks;
    }
  });
  for (auto& w : workers) w.join();
  stop = true;
  walker.join();
  EXPECT_EQ(made.load(), 1800);
  EXPECT_GT(walks, 0);
  // After the workers clear their vectors, every "worker" object is gone, so the count is back to
  // its starting value.
  EXPECT_EQ(lib.Count(), before);
  EXPECT_EQ(lib.FindComponentWithName("worker"), nullptr);
}

}  // namespace
