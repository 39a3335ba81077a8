/*
 * Tests TQelLinkedList, a list of untyped pointers whose indexed reads move a cursor node so that
 * neighbouring indexes are reached in one step. They cover cursor movement, removal and DeleteAt,
 * IndexOf and Clear on a fixture of five items. They also cover TQelLinkedListCache, which keeps
 * spare nodes up to its capacity and hands them to a list that uses it. The last test drives
 * TQelThreadLinkedList from four threads and checks that its lock can be taken again by the thread
 * that holds it.
 */
#include "Engine/qel/QelLinkedList.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesk;

namespace {

// Turns an integer into a distinct pointer value, so items can be compared without allocating
// anything.
void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }

// Holds the items 10, 20, 30, 40 and 50; nodes[i] is the node at index i as Add returned it.
struct ListOfFive : ::testing::Test {
  void SetUp() override {
    for (int i = 1; i <= 5; ++i) nodes.push_back(list.Add(P(i * 10)));
  }
  TQelLinkedList list;
  std::vector<TQelLinkedListNode*> nodes;
};

// Reads forward, then backward; after each read the cursor sits on the node just returned.
TEST_F(ListOfFive, SequentialAccessMovesTheCursorOneStep) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.GetItemAt(i), P((i + 1) * 10));
    EXPECT_EQ(list.CursorNode(), nodes[static_cast<std::size_t>(i)]);
  }
  for (int i = 4; i >= 0; --i) {
    EXPECT_EQ(list.GetItemAt(i), P((i + 1) * 10));
    EXPECT_EQ(list.CursorIndex(), i);
  }
  // Past the end: nil, cursor cleared, the next read starts from the first node.
  EXPECT_EQ(list.NodeAt(4), nodes[4]);
  EXPECT_EQ(list.NodeAt(5), nullptr);
  EXPECT_EQ(list.CursorNode(), nullptr);
  EXPECT_EQ(list.NodeAt(0), nodes[0]);
  EXPECT_EQ(list.NodeAt(-1), nullptr);
  EXPECT_EQ(list.NodeAt(3), nodes[3]);  // a jump walks from the cursor
  EXPECT_EQ(list.NodeAt(7), nullptr);
  EXPECT_EQ(list.CursorNode(), nodes[3]);  // a walk off the end keeps the cursor
}

TEST_F(ListOfFive, RemoveKeepsPositions) {
  // A null node is refused and the count stays 5.
  EXPECT_FALSE(list.Remove(nullptr));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetItemAt(2), P(30));
  // Removing index 1 shifts the later items down, so index 2 now reads 40 instead of 30.
  EXPECT_TRUE(list.Remove(nodes[1]));
  EXPECT_EQ(list.Count(), 4);
  const std::intptr_t expected[] = {10, 30, 40, 50};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.GetItemAt(i), P(expected[i]));
  EXPECT_TRUE(list.Remove(nodes[0]));
  EXPECT_TRUE(list.Remove(nodes[4]));
  EXPECT_EQ(list.First(), nodes[2]);
  EXPECT_EQ(list.Last(), nodes[3]);
  // Of the two items left, [30, 40], index 1 is 40, so only 30 remains; a second DeleteAt(1) on a
  // list of one item returns false.
  EXPECT_TRUE(list.DeleteAt(1));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItemAt(0), P(30));
  EXPECT_FALSE(list.DeleteAt(1));
}

TEST_F(ListOfFive, IndexOfFindsTheFirst) {
  // The fixture already holds 20 at index 1, so the duplicate added at index 5 is not the one
  // found.
  list.Add(P(20));
  EXPECT_EQ(list.IndexOf(P(20)), 1);
  EXPECT_EQ(list.IndexOf(P(99)), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.GetItemAt(0), nullptr);
}

// With capacity 2 the cache starts with two spare nodes; the third GetNode has none left to take.
TEST(QelLinkedListCache, KeepsUpToCapacity) {
  auto* cache = new TQelLinkedListCache(2);
  EXPECT_EQ(cache->SpareCount(), 2);
  TQelLinkedListNode* a = cache->GetNode();
  TQelLinkedListNode* b = cache->GetNode();
  TQelLinkedListNode* c = cache->GetNode();  // from the heap
  EXPECT_EQ(cache->SpareCount(), 0);
  cache->PutNode(a);
  cache->PutNode(b);
  cache->PutNode(c);  // full: freed (LeakSanitizer checks it)
  EXPECT_EQ(cache->SpareCount(), 2);
  EXPECT_EQ(cache->GetNode(), b);  // last in, first out
  cache->PutNode(b);

  // A list recycles its nodes through the cache it owns.
  TQelLinkedList list(cache, true);
  // Add takes one of the two spares, so one is left; Remove gives it back.
  TQelLinkedListNode* n = list.Add(P(1));
  EXPECT_EQ(cache->SpareCount(), 1);
  list.Remove(n);
  EXPECT_EQ(cache->SpareCount(), 2);
  // Three adds take the two spares and then one node more than the cache holds.
  list.Add(P(2));
  list.Add(P(3));
  list.Add(P(4));
}

TEST(QelThreadLinkedList, ConcurrentAdds) {
  // Four threads add 500 items each, so 2000 are expected once all are joined.
  TQelThreadLinkedList list(new TQelLinkedListCache(16), true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list] {
      for (int i = 0; i < 500; ++i) list.Add(P(i));
    });
  for (auto& th : threads) th.join();
  TQelLinkedList& inner = list.Lock();
  EXPECT_EQ(inner.Count(), 2000);
  TQelLinkedList& again = list.Lock();  // the owner may enter again
  EXPECT_EQ(&again, &inner);
  // Each Lock, including the nested one, needs its own Unlock.
  list.Unlock();
  list.Unlock();
  list.Clear();
  EXPECT_EQ(list.Lock().Count(), 0);
  list.Unlock();
}

}  // namespace
