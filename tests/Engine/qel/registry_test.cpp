/*
 * Tests the registry that pairs host class descriptors with script class meta entries, and two
 * address lists the runtime keeps. TQelRegisteredClassLib pairs each TQelNativeClass, linked to
 * its parent through its second field, with a meta entry from a built image. It finds a script
 * class for a host class through that host class's ancestors. TQelGCList holds addresses tagged
 * with a level and reports each release through OnDelete. TQelClassGC is filled from several
 * threads at once and then checked for count, lookup and removal.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Engine/qel/QelClassRegistry.h"
#include "QelImageBuilder.h"

using namespace vesk;

namespace {

const TQelNativeClass kException{"Exception", nullptr};
const TQelNativeClass kRunTimeError{"EQelRunTimeError", &kException};
const TQelNativeClass kStackOverflow{"EQelStackOverflow", &kRunTimeError};
const TQelNativeClass kOther{"EOther", nullptr};

struct Registry : ::testing::Test {
  std::unique_ptr<TQelPE> pe = [] {
    test::TQelImageBuilder b;
    b.AddClass(u"Exception", u"System", 8);
    b.AddClass(u"ERunTime", u"System", 8);
    // Index 2 spells EUnknownException in lower case in unit SYSTEM, and index 3 uses the same
    // name in unit Other; only index 2 serves as the fallback below, so names and units compare
    // without case.
    b.AddClass(u"eunknownexception", u"SYSTEM", 8);
    b.AddClass(u"EUnknownException", u"Other", 8);
    return b.Load();
  }();
  TQelMetaEntry* Meta(int i) { return pe->Metas().GetItem(i); }
};

TEST_F(Registry, RegisterAndFind) {
  TQelRegisteredClassLib lib;
  // Starts true to show that a failed search on an empty library resets it.
  bool fallback = true;
  EXPECT_EQ(lib.FindScriptClass(&kStackOverflow, fallback), nullptr);
  EXPECT_FALSE(fallback);
  lib.Register(&kRunTimeError, Meta(1));
  lib.Register(&kException, Meta(0));
  lib.Register(&kOther, nullptr);  // ignored
  lib.Register(&kOther, Meta(1));  // same meta entry: replaces the host class
  EXPECT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.GetNativeClass(Meta(1)), &kOther);
  // Restoring kRunTimeError keeps Meta(1) at index 0, the position of its first registration.
  lib.Register(&kRunTimeError, Meta(1));
  EXPECT_EQ(lib.IndexOfMeta(Meta(1)), 0);
  EXPECT_EQ(lib.IndexOfMeta(Meta(3)), -1);
  EXPECT_EQ(lib.GetNativeClass(Meta(3)), nullptr);

  EXPECT_EQ(lib.FindScriptClass(&kRunTimeError, fallback), Meta(1));
  EXPECT_EQ(lib.FindScriptClass(&kStackOverflow, fallback), Meta(0));  // the last registered ancestor
  EXPECT_FALSE(fallback);
  lib.Sort();
  EXPECT_EQ(lib.GetItem(0)->ScriptClass, Meta(0));
  EXPECT_EQ(lib.FindScriptClass(&kStackOverflow, fallback), Meta(1));  // sorted: the nearest ancestor
  EXPECT_EQ(lib.FindScriptClass(&kOther, fallback), nullptr);

  lib.Register(&kException, Meta(3));  // the name, but not in unit System
  EXPECT_EQ(lib.FindScriptClass(&kOther, fallback), nullptr);
  lib.Register(&kException, Meta(2));
  EXPECT_EQ(lib.FindScriptClass(&kOther, fallback), Meta(2));
  // fallback turns true only when the result came from the System fallback rather than from an
  // ancestor.
  EXPECT_TRUE(fallback);
  lib.Clear();
  // GetItem past the end returns null instead of failing.
  EXPECT_EQ(lib.GetItem(0), nullptr);
}

TEST(QelGCList, ReleaseFromLevel) {
  TQelGCList list;
  std::vector<TQelAddr> released;
  list.OnDelete = [&](TQelGCList& sender, TQelAddr item) {
    EXPECT_EQ(&sender, &list);
    released.push_back(item);
  };
  const std::int32_t levels[] = {2, 6, 5, 9};
  for (std::int32_t l : levels) list.Add(static_cast<TQelAddr>(100 + l), l);
  // Releases every entry at level 5 or above, newest first: levels 2, 6, 5, 9 give 109, then 105,
  // then 106, leaving 102.
  list.ReleaseFrom(5, 0);
  EXPECT_EQ(released, (std::vector<TQelAddr>{109, 105, 106}));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->Level, 2);
  EXPECT_EQ(list.GetItem(1), nullptr);

  // From an index: entries below it stay whatever their level.
  released.clear();
  list.Add(200, 7);
  list.Add(201, 8);
  // With index 2 only 201 is considered; 200 at index 1 stays despite its level 7.
  list.ReleaseFrom(0, 2);
  EXPECT_EQ(released, (std::vector<TQelAddr>{201}));
  list.ReleaseFrom(0, -5);  // counts as 0
  // Level 0 then releases everything that remains, newest first.
  EXPECT_EQ(released, (std::vector<TQelAddr>{201, 200, 102}));
}

TEST(QelGCList, RemoveTakesTheNewest) {
  TQelGCList list;
  int deleted = 0;
  list.OnDelete = [&](TQelGCList&, TQelAddr) { ++deleted; };
  list.Add(7, 1);
  list.Add(8, 2);
  list.Add(7, 3);
  // With 7 added twice, IndexOf and Remove both take the later entry.
  EXPECT_EQ(list.IndexOf(7), 2);
  EXPECT_TRUE(list.Remove(7));
  EXPECT_EQ(list.IndexOf(7), 0);
  EXPECT_EQ(list.GetItem(0)->Level, 1);
  EXPECT_FALSE(list.Remove(99));
  EXPECT_EQ(deleted, 1);
  list.Clear();
  // Clear reports each of the two remaining entries through OnDelete.
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(list.Count(), 0);
}

TEST(QelClassGC, LiveObjects) {
  TQelClassGC gc;
  std::vector<TQelLinkedListNode*> nodes;
  std::vector<std::thread> threads;
  std::mutex m;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // The mutex guards only the nodes vector, so the adds themselves run concurrently on the
        // list.
        TQelLinkedListNode* n = gc.Add(static_cast<TQelAddr>(1000 * (t + 1) + i));
        std::lock_guard<std::mutex> g(m);
        nodes.push_back(n);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(gc.Count(), 400);
  EXPECT_GE(gc.IndexOf(2050), 0);
  EXPECT_EQ(gc.IndexOf(5), -1);
  gc.Remove(nodes.front());
  EXPECT_EQ(gc.Count(), 399);
  // After one removal, index 399 is past the end and reads as 0.
  EXPECT_EQ(gc.GetItem(399), 0u);
  EXPECT_NE(gc.GetItem(0), 0u);
  gc.Clear();
  EXPECT_EQ(gc.Count(), 0);
}

}  // namespace
