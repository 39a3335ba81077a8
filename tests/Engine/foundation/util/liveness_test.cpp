#include "Engine/foundation/util/VELiveness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vesk;

namespace {

// An object with an event, as the engine's classes hold them.
struct TOwner {
  TVELiveness Liveness;
  std::function<void(int)> OnEvent;
  int Value = 0;
};

}  // namespace

TEST(Liveness, WatchReadsDeadOnceItsOwnerIsGone) {
  TVELiveness::TWatch none;
  EXPECT_FALSE(none.Alive());
  auto owner = std::make_unique<TOwner>();
  const TVELiveness::TWatch watch = owner->Liveness.Watch();
  const TVELiveness::TWatch copy = watch;
  EXPECT_TRUE(watch.Alive());
  owner.reset();
  EXPECT_FALSE(watch.Alive());
  EXPECT_FALSE(copy.Alive());

  // End marks dead before the owner's members go.
  TVELiveness ending;
  const TVELiveness::TWatch early = ending.Watch();
  ending.End();
  EXPECT_FALSE(early.Alive());
}

// A copy (or move) of an object is another object: the watches of each
// follow that one only, whichever is destroyed first.
TEST(Liveness, CopiedAndMovedOwnersLiveOnTheirOwn) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<TOwner>(TOwner&)> make;  // a second owner from the first
  } cases[] = {
      {"copy", [](TOwner& a) { return std::make_unique<TOwner>(a); }},
      {"move", [](TOwner& a) { return std::make_unique<TOwner>(std::move(a)); }},
      {"copy assigned",
       [](TOwner& a) {
         auto b = std::make_unique<TOwner>();
         *b = a;
         return b;
       }},
      {"move assigned",
       [](TOwner& a) {
         auto b = std::make_unique<TOwner>();
         *b = std::move(a);
         return b;
       }},
  };
  for (const auto& c : cases) {
    for (const bool sourceFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (sourceFirst ? ", source freed first" : ", second freed first"));
      auto source = std::make_unique<TOwner>();
      const TVELiveness::TWatch sourceWatch = source->Liveness.Watch();
      std::unique_ptr<TOwner> second = c.make(*source);
      const TVELiveness::TWatch secondWatch = second->Liveness.Watch();
      (sourceFirst ? source : second).reset();
      EXPECT_EQ(sourceWatch.Alive(), !sourceFirst);
      EXPECT_EQ(secondWatch.Alive(), sourceFirst);
      source.reset();
      second.reset();
      EXPECT_FALSE(sourceWatch.Alive());
      EXPECT_FALSE(secondWatch.Alive());
    }
  }
}

TEST(Liveness, FireTellsWhetherTheHandlerLeftItsOwnerAlive) {
  const struct {
    const char* name;
    bool freesOwner;
    bool resetsItself;
  } cases[] = {
      {"plain", false, false},
      {"frees its owner", true, false},
      // Its own function is gone while it runs; the copy keeps what it captured.
      {"resets itself", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = std::make_unique<TOwner>();
    auto seen = std::make_shared<std::vector<int>>();
    owner->OnEvent = [&owner, seen, &c](int value) {
      if (c.resetsItself) owner->OnEvent = nullptr;
      if (c.freesOwner) owner.reset();
      seen->push_back(value);
    };
    EXPECT_EQ(owner->Liveness.Fire(owner->OnEvent, 7), !c.freesOwner);
    EXPECT_EQ(*seen, std::vector<int>{7});
    EXPECT_EQ(owner == nullptr, c.freesOwner);
  }
  TOwner quiet;
  EXPECT_TRUE(quiet.Liveness.Fire(quiet.OnEvent, 1));  // no handler: nothing runs
}
