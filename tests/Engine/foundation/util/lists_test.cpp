/*
 * Tests the pointer list, the float list, the doubly linked list with its index cursor,
 * enumeration and node caches, the locked thread list, and the address set. Most cases compare the
 * container against a plain vector after a change. The linked list cases stress walks and
 * enumerators whose callbacks or owners change or destroy the list mid-walk, across heap, cached
 * and caller-owned nodes. The address set cases check membership by exact 8-byte-aligned address,
 * including leaves that are emptied and reused.
 */
#include "Engine/foundation/util/VELists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }
std::intptr_t V(void* p) { return reinterpret_cast<std::intptr_t>(p); }

// Both Items overloads read front to back, one by index and one by node links, so a result shows
// order as well as content.
std::vector<std::intptr_t> Items(const TVEList& l) {
  std::vector<std::intptr_t> out;
  for (std::int32_t i = 0; i < l.Count(); ++i) out.push_back(V(l.GetItem(i)));
  return out;
}

std::vector<std::intptr_t> Items(TVELinkedList& l) {
  std::vector<std::intptr_t> out;
  for (TVELinkedListNode* n = l.Head(); n; n = TVELinkedList::Next(n)) out.push_back(V(n->Data));
  return out;
}

TEST(List, CapacityGrowsInStepsAndCompactsAfterManyChanges) {
  TVEList l;
  EXPECT_EQ(l.Capacity(), 16);
  for (int i = 0; i < 16; ++i) l.Add(P(i));
  EXPECT_EQ(l.Capacity(), 16);
  l.Add(P(16));
  EXPECT_EQ(l.Capacity(), 48);
  for (int i = 17; i < 512; ++i) l.Add(P(i));
  EXPECT_EQ(l.Capacity(), 528);
  l.Add(P(512));
  EXPECT_EQ(l.Capacity(), 544);
  EXPECT_EQ(l.Count(), 513);
  EXPECT_EQ(V(l.GetItem(300)), 300);

  // Deletions give memory back once the counter passes 512 again.
  for (int i = 0; i < 512; ++i) l.Delete(0);
  EXPECT_EQ(l.Capacity(), 544);
  // This 513th deletion passes the change counter, so the now empty list shrinks to 64 here and
  // not at any earlier delete.
  l.Delete(0);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 64);
}

TEST(List, CompactionKeepsItems) {
  TVEList l;
  for (int i = 0; i < 300; ++i) l.Add(P(i));
  // 300 adds and 213 deletes are 513 changes, the same count that compacted above; 87 items remain
  // and capacity falls to 96.
  for (int i = 0; i < 213; ++i) l.Delete(l.Count() - 1);
  EXPECT_EQ(l.Capacity(), 96);
  std::vector<std::intptr_t> expected;
  for (int i = 0; i < 87; ++i) expected.push_back(i);
  EXPECT_EQ(Items(l), expected);
}

TEST(List, IndexesOutsideTheListAreIgnored) {
  TVEList l;
  for (int i = 1; i <= 4; ++i) l.Add(P(i));
  // Index 4 equals Count, so it is out of range and ignored just like -1.
  l.Delete(4);
  l.Delete(-1);
  l.SetItem(4, P(9));
  l.SetItem(-1, P(9));
  // Reads out of range give nullptr instead of throwing, whereas the float list below throws
  // ERangeError for the same indexes.
  EXPECT_EQ(l.GetItem(4), nullptr);
  EXPECT_EQ(l.GetItem(-1), nullptr);
  EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 2, 3, 4}));
  l.Delete(3);
  EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 2, 3}));
}

TEST(List, IndexOfSearchesFromTheEndRemoveFromTheStart) {
  TVEList l;
  for (int v : {7, 8, 7, 9}) l.Add(P(v));
  // 7 sits at 0 and at 2: IndexOf finds the later one, while Remove drops the first, leaving 8, 7,
  // 9.
  EXPECT_EQ(l.IndexOf(P(7)), 2);
  EXPECT_EQ(l.IndexOf(P(5)), -1);
  l.Remove(P(7));
  EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{8, 7, 9}));
  l.Remove(P(5));
  EXPECT_EQ(l.Count(), 3);
}

TEST(List, Sort) {
  // The inputs cover empty, one item, two reversed, duplicates, a full descending run and
  // all-equal items.
  const std::vector<std::vector<std::intptr_t>> inputs = {
      {}, {1}, {2, 1}, {5, 3, 9, 1, 5, 7, 3, 3, 0, 8}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {4, 4, 4, 4}};
  for (const auto& input : inputs) {
    TVEList l;
    for (auto v : input) l.Add(P(v));
    // The comparator returns the difference of the small values as an int, negative when a belongs
    // first.
    l.Sort([](void* a, void* b) { return int(V(a) - V(b)); });
    std::vector<std::intptr_t> sorted = input;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Items(l), sorted);

    int descending = -1;
    // The context pointer reaches the comparator, and -1 flips its sign, so the same call sorts
    // descending.
    l.SortWithMethod([](void* a, void* b, void* ctx) { return *static_cast<int*>(ctx) * int(V(a) - V(b)); },
                     &descending);
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(Items(l), sorted);
  }
}

TEST(FloatList, ItemsAndRange) {
  TVEFloatList l;
  EXPECT_EQ(l.Add(1.5f), 0);
  EXPECT_EQ(l.Add(-2.25f), 1);
  l.SetItem(0, 3.0f);
  EXPECT_EQ(l[0], 3.0f);
  EXPECT_EQ(l.GetItem(1), -2.25f);
  EXPECT_THROW(l.GetItem(2), ERangeError);
  EXPECT_THROW(l.GetItem(-1), ERangeError);
  EXPECT_THROW(l.SetItem(2, 0), ERangeError);
  l.Delete(0);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l[0], -2.25f);
}

TEST(LinkedList, AddRemoveAndSearch) {
  TVELinkedList l;
  l.Add(P(2));
  l.Add(P(3));
  l.AddFirst(P(1));
  l.Add(P(2));
  EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 2, 3, 2}));
  // IndexOf scans from the head, so the first of the two 2s, at 1, is found; Remove likewise drops
  // that one, leaving 1, 3, 2.
  EXPECT_EQ(l.IndexOf(P(2)), 1);
  EXPECT_EQ(l.IndexOf(P(9)), -1);
  EXPECT_EQ(l.EntityOfItem(P(3)), l.Head()->Next->Next);
  EXPECT_TRUE(l.ContainsItem(P(1)));
  EXPECT_TRUE(l.Remove(P(2)));
  EXPECT_FALSE(l.Remove(P(9)));
  // A null node, and Next of null, are treated as no node rather than as an error.
  EXPECT_FALSE(l.RemoveEntity(nullptr));
  EXPECT_EQ(TVELinkedList::Next(nullptr), nullptr);
  EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 3, 2}));
  EXPECT_EQ(V(l.Tail()->Data), 2);
  // Prev of the tail links back to the 3 node after the middle 2 was unlinked.
  EXPECT_EQ(l.Tail()->Prev, l.Head()->Next);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Head(), nullptr);
  EXPECT_EQ(l.Tail(), nullptr);
}

TEST(LinkedList, IndexedAccessThroughTheCursor) {
  TVELinkedList l;
  for (int i = 0; i < 8; ++i) l.Add(P(i * 10));
  // Each sequential read moves a cursor one step, and CursorIndex reports the index last read.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(V(l.GetItemAt(i)), i * 10);
    EXPECT_EQ(l.CursorIndex(), i);
  }
  for (int i = 7; i >= 0; --i) EXPECT_EQ(V(l.GetItemAt(i)), i * 10);
  // Jumps in either direction from the cursor must still land on the right node.
  EXPECT_EQ(V(l.GetItemAt(5)), 50);
  EXPECT_EQ(V(l.GetItemAt(2)), 20);
  EXPECT_EQ(V(l.GetItemAt(7)), 70);
  EXPECT_EQ(l.GetItemAt(8), nullptr);
  EXPECT_EQ(l.GetItemAt(-1), nullptr);
  // Reads outside 0..7 return nullptr and leave the cursor where it was.
  EXPECT_EQ(l.CursorIndex(), 7);
  EXPECT_TRUE(l.Delete(0));
  // After Delete(0) only seven items remain, so 7 is past the end and Delete reports false.
  EXPECT_FALSE(l.Delete(7));
  EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{10, 20, 30, 40, 50, 60, 70}));
}

// Each case puts the cursor on an index, changes the list, and every indexed
// read afterwards must agree with a plain vector that saw the same change.
TEST(LinkedList, CursorSurvivesInsertsAndRemovals) {
  struct Case {
    const char* name;
    int cursor;
    std::function<void(TVELinkedList&)> change;
    std::function<void(std::vector<std::intptr_t>&)> model;
  };
  auto nodeAt = [](TVELinkedList& l, int index) {
    TVELinkedListNode* n = l.Head();
    while (index-- > 0) n = n->Next;
    return n;
  };
  auto erase = [](int i) { return [i](std::vector<std::intptr_t>& v) { v.erase(v.begin() + i); }; };
  const Case cases[] = {
      {"add first before cursor", 3, [](TVELinkedList& l) { l.AddFirst(P(99)); },
       [](std::vector<std::intptr_t>& v) { v.insert(v.begin(), 99); }},
      {"add first at cursor", 0, [](TVELinkedList& l) { l.AddFirst(P(99)); },
       [](std::vector<std::intptr_t>& v) { v.insert(v.begin(), 99); }},
      {"add after cursor", 5, [](TVELinkedList& l) { l.Add(P(99)); },
       [](std::vector<std::intptr_t>& v) { v.push_back(99); }},
      {"remove cursor item", 3, [](TVELinkedList& l) { l.Remove(P(3)); }, erase(3)},
      {"remove cursor node", 3, [&](TVELinkedList& l) { l.RemoveEntity(nodeAt(l, 3)); }, erase(3)},
      {"remove cursor tail", 5, [&](TVELinkedList& l) { l.RemoveEntity(l.Tail()); }, erase(5)},
      {"delete cursor index", 3, [](TVELinkedList& l) { l.Delete(3); }, erase(3)},
      {"remove item before", 4, [](TVELinkedList& l) { l.Remove(P(1)); }, erase(1)},
      {"remove node before", 4, [&](TVELinkedList& l) { l.RemoveEntity(nodeAt(l, 2)); }, erase(2)},
      {"remove head", 4, [](TVELinkedList& l) { l.RemoveEntity(l.Head()); }, erase(0)},
      {"delete before", 4, [](TVELinkedList& l) { l.Delete(1); }, erase(1)},
      {"remove node after", 2, [&](TVELinkedList& l) { l.RemoveEntity(nodeAt(l, 4)); }, erase(4)},
      {"remove tail after", 2, [](TVELinkedList& l) { l.RemoveEntity(l.Tail()); }, erase(5)},
  };
  for (const Case& c : cases) {
    TVELinkedList l;
    std::vector<std::intptr_t> model;
    for (int i = 0; i < 6; ++i) {
      l.Add(P(i));
      model.push_back(i);
    }
    // Reading at the cursor index places the cursor there before the change is made.
    ASSERT_EQ(V(l.GetItemAt(c.cursor)), c.cursor);
    c.change(l);
    c.model(model);
    ASSERT_EQ(l.Count(), static_cast<std::int32_t>(model.size())) << c.name;
    // Near the old cursor first (the cheap paths), then everything both ways.
    std::vector<int> order = {c.cursor, c.cursor + 1, c.cursor - 1, c.cursor};
    for (int i = 0; i < l.Count(); ++i) order.push_back(i);
    for (int i = l.Count() - 1; i >= 0; --i) order.push_back(i);
    for (int i : order) {
      const bool inside = i >= 0 && i < static_cast<int>(model.size());
      EXPECT_EQ(V(l.GetItemAt(i)), inside ? model[i] : 0) << c.name << " at " << i;
    }
  }
}

TEST(LinkedList, EnumerateCountsCallsAndStops) {
  TVELinkedList l;
  for (int i = 1; i <= 4; ++i) l.Add(P(i));
  EXPECT_EQ(l.Enumerate(nullptr), 0);
  std::vector<std::intptr_t> seen;
  EXPECT_EQ(l.Enumerate([&](TVELinkedList&, void* d, bool&) { seen.push_back(V(d)); }), 4);
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{1, 2, 3, 4}));
  seen.clear();
  EXPECT_EQ(l.EnumerateReverse([&](TVELinkedList& list, void* d, bool& go) {
    EXPECT_EQ(&list, &l);
    seen.push_back(V(d));
    // Clearing go on value 3 stops the reverse walk after that call, so 4 and 3 are seen and the
    // count is 2.
    go = V(d) != 3;
  }),
            2);
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{4, 3}));
  EXPECT_EQ(l.Enumerate([](TVELinkedList&, void*, bool& go) { go = false; }), 1);
}

// Callbacks that change the list under the walk: the walk never steps
// through a node that left the list, visits nodes added behind it, and keeps
// the order of the nodes that stay. Each kind of node storage is run, since
// freed, recycled and caller-owned nodes each broke the walk differently.
TEST(LinkedList, EnumerateSurvivesCallbacksThatChangeTheList) {
  enum class Kind { Heap, Cached, External };
  struct Fixture {
    // Before the list: its nodes outlive it.
    std::vector<TVELinkedListNode> nodes = std::vector<TVELinkedListNode>(16);
    std::size_t used = 0;
    Kind kind = Kind::Heap;
    std::unique_ptr<TVELinkedList> list;
    void Append(std::intptr_t v) {
      if (kind == Kind::External)
        list->AddNode(&nodes[used++], P(v));
      else
        list->Add(P(v));
    }
  };
  using Change = std::function<void(Fixture& f, std::intptr_t v)>;
  struct Case {
    const char* name;
    bool forward;
    Change change;
    std::vector<std::intptr_t> seen, left;
  } cases[] = {
      {"unchanged", true, [](Fixture&, std::intptr_t) {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"removes each current node", true, [](Fixture& f, std::intptr_t v) { f.list->Remove(P(v)); }, {1, 2, 3, 4}, {}},
      {"removes the current node backwards", false, [](Fixture& f, std::intptr_t v) { f.list->Remove(P(v)); },
       {4, 3, 2, 1}, {}},
      {"removes the next node", true,
       [](Fixture& f, std::intptr_t v) {
         if (v == 1) f.list->Remove(P(2));
       },
       {1, 3, 4}, {1, 3, 4}},
      {"removes the current and the next node", true,
       [](Fixture& f, std::intptr_t v) {
         if (v != 2) return;
         f.list->Remove(P(2));
         f.list->Remove(P(3));
       },
       {1, 2, 4}, {1, 4}},
      {"removes the next node backwards", false,
       [](Fixture& f, std::intptr_t v) {
         // Delete(2) removes value 3, the node the reverse walk from 4 would visit next, so the
         // walk goes 4, 2, 1.
         if (v == 4) f.list->Delete(2);
       },
       {4, 2, 1}, {1, 2, 4}},
      {"clears", true,
       [](Fixture& f, std::intptr_t v) {
         if (v == 2) f.list->Clear();
       },
       {1, 2}, {}},
      // The walk was at its end: what comes after is the next walk's.
      {"removes the last node and appends", true,
       [](Fixture& f, std::intptr_t v) {
         if (v != 4) return;
         f.list->Remove(P(4));
         f.Append(5);
       },
       {1, 2, 3, 4}, {1, 2, 3, 5}},
      {"removes the current node and appends", true,
       [](Fixture& f, std::intptr_t v) {
         // Value 6 is appended behind the walk's position and so is visited, unlike the case above
         // where the walk had already reached the last node.
         if (v != 2) return;
         f.list->Remove(P(2));
         f.Append(6);
       },
       {1, 2, 3, 4, 6}, {1, 3, 4, 6}},
  };
  // Each case runs once per kind of node storage, with a fresh fixture and list.
  for (Kind kind : {Kind::Heap, Kind::Cached, Kind::External}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / kind " + std::to_string(static_cast<int>(kind)));
      Fixture f;
      f.kind = kind;
      // The cached list gets a cache of 8 created with new and the flag true, and the test never
      // deletes that cache itself.
      f.list = kind == Kind::Heap     ? std::make_unique<TVELinkedList>()
               : kind == Kind::Cached ? TVELinkedList::CreateCached(new TVELinkedListCache(8), true)
                                      : std::make_unique<TVELinkedList>(TVEExternalNodes{});
      for (std::intptr_t v = 1; v <= 4; ++v) f.Append(v);
      std::vector<std::intptr_t> seen;
      const TVELinkedListEnumProc proc = [&](TVELinkedList& list, void* d, bool&) {
        EXPECT_EQ(&list, f.list.get());
        seen.push_back(V(d));
        c.change(f, V(d));
      };
      const std::int32_t calls = c.forward ? f.list->Enumerate(proc) : f.list->EnumerateReverse(proc);
      EXPECT_EQ(seen, c.seen);
      // The returned count equals the number of callbacks made, so it matches the visited values.
      EXPECT_EQ(calls, static_cast<std::int32_t>(c.seen.size()));
      EXPECT_EQ(Items(*f.list), c.left);
      EXPECT_EQ(f.list->Count(), static_cast<std::int32_t>(c.left.size()));
    }
  }
}

TEST(LinkedList, EnumerateEndsWhenTheCallbackDestroysTheList) {
  auto list = std::make_unique<TVELinkedList>();
  for (int i = 1; i <= 3; ++i) list->Add(P(i));
  std::vector<std::intptr_t> seen;
  // A walk nested inside the outer one is ended with it.
  const std::int32_t calls = list->Enumerate([&](TVELinkedList& outer, void* d, bool&) {
    seen.push_back(V(d));
    outer.EnumerateReverse([&](TVELinkedList&, void* inner, bool&) {
      seen.push_back(V(inner) * 10);
      if (V(inner) == 2) list.reset();
    });
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{1, 30, 20}));
  EXPECT_EQ(list, nullptr);
}

TEST(LinkedList, Enumerator) {
  try {
    // A null list is refused at construction with an EVEException.
    TVELinkedListEnumerator e(nullptr);
    FAIL() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "List must not be nil");
  }
  TVELinkedList l;
  auto e = l.GetEnumerator();
  EXPECT_FALSE(e->MoveNext());
  l.Add(P(1));
  l.Add(P(2));
  EXPECT_FALSE(e->MoveNext());  // finished stays finished
  // Reset rewinds to before the head, so the items added after the enumerator finished are now
  // walked.
  e->Reset();
  std::vector<std::intptr_t> seen;
  while (e->MoveNext()) seen.push_back(V(e->Current()));
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{1, 2}));
  EXPECT_FALSE(e->MoveNext());
}

// Enumerators follow removals as Enumerate does, and leave their list in any
// order (unlike nested walks).
TEST(LinkedList, EnumeratorsFollowRemovalsAndOutliveTheirList) {
  auto l = std::make_unique<TVELinkedList>();
  for (int i = 1; i <= 5; ++i) l->Add(P(i));
  auto first = l->GetEnumerator();
  auto second = l->GetEnumerator();
  // first rests on 1 and second on 2.
  ASSERT_TRUE(first->MoveNext());
  ASSERT_TRUE(second->MoveNext());
  ASSERT_TRUE(second->MoveNext());
  // Each removes its own current node, then the next one of the other.
  l->Remove(first->Current());
  l->Remove(second->Current());
  l->Remove(P(3));
  std::vector<std::intptr_t> seen;
  while (first->MoveNext()) seen.push_back(V(first->Current()));
  EXPECT_EQ(seen, (std::vector<std::intptr_t>{4, 5}));
  first.reset();  // leaves before the later one
  // second's own node 2 and its next node 3 are both gone, so it resumes at 4.
  ASSERT_TRUE(second->MoveNext());
  EXPECT_EQ(V(second->Current()), 4);
  // The walk removes 4 and 5, each as its current node, which makes two calls and empties the
  // list.
  EXPECT_EQ(l->Enumerate([&](TVELinkedList& list, void* d, bool&) { list.Remove(d); }), 2);
  EXPECT_FALSE(second->MoveNext());
  l->Add(P(6));
  auto third = l->GetEnumerator();
  ASSERT_TRUE(third->MoveNext());
  l->Clear();
  // Clear removes the node third stands on, so third has nothing further to visit.
  EXPECT_FALSE(third->MoveNext());
  l->Add(P(7));
  l.reset();
  // Enumerators that outlive their list report false after it is destroyed.
  EXPECT_FALSE(second->MoveNext());
  EXPECT_FALSE(third->MoveNext());
}

TEST(LinkedList, NodeCacheKeepsWhatFitsAndFreesTheRest) {
  auto* cache = new TVELinkedListCache(10);
  // A new cache starts with its full count of free nodes, 10 here.
  EXPECT_EQ(cache->FreeCount(), 10);
  {
    // true hands the cache created above to the list; the test never deletes it or uses it after
    // this scope.
    TVELinkedList l(cache, true);
    std::vector<TVELinkedListNode*> nodes;
    // Eleven adds take all ten cached nodes and allocate one more.
    for (int i = 0; i < 11; ++i) nodes.push_back(l.Add(P(i)));
    EXPECT_EQ(cache->FreeCount(), 0);
    for (TVELinkedListNode* n : nodes) l.RemoveEntity(n);
    // Ten go back to the cache; the eleventh is freed (LeakSanitizer watches).
    EXPECT_EQ(cache->FreeCount(), 10);
    l.Add(P(1));
    EXPECT_EQ(cache->FreeCount(), 9);
  }
  TVELinkedListCache shared(2);
  {
    TVELinkedList a(&shared, false);
    for (int i = 0; i < 5; ++i) a.Add(P(i));
  }
  // Of the five nodes released when the list ends, only two fit back into the cache of two.
  EXPECT_EQ(shared.FreeCount(), 2);
}

TEST(ThreadLinkedList, ConcurrentAddsAllArrive) {
  TVEThreadLinkedList l(new TVELinkedListCache(10), true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&l, t] {
      for (int i = 0; i < 500; ++i) {
        // Values are t * 1000 + i + 1 with i below 500, so no two threads produce the same value.
        TVELinkedListNode* n = l.Add(P(t * 1000 + i + 1));
        // Each odd i removes its own node again, so every thread leaves 250 nodes and the total is
        // 1000.
        if (i % 2) l.RemoveEntity(n);
      }
    });
  for (auto& t : threads) t.join();
  // LockList holds the list's lock while the inner list is read, and UnlockList must follow.
  TVELinkedList& inner = l.LockList();
  EXPECT_EQ(inner.Count(), 4 * 250);
  std::vector<std::intptr_t> items = Items(inner);
  l.UnlockList();
  std::sort(items.begin(), items.end());
  // After sorting, the absence of an adjacent equal pair means no value was stored twice.
  EXPECT_EQ(std::adjacent_find(items.begin(), items.end()), items.end());
}

TEST(LinkedList, ExternalNodesAreLinkedAndLeftToTheirOwners) {
  TVELinkedListNode nodes[3];
  {
    TVELinkedList l{TVEExternalNodes{}};
    for (int i = 0; i < 3; ++i) l.AddNode(&nodes[i], P(i + 1));
    EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 2, 3}));
    EXPECT_EQ(V(l.GetItemAt(2)), 3);
    // A list built with TVEExternalNodes cannot allocate nodes, so Add and AddFirst throw.
    EXPECT_THROW(l.Add(P(9)), EVEException);
    EXPECT_THROW(l.AddFirst(P(9)), EVEException);
    EXPECT_TRUE(l.RemoveEntity(&nodes[1]));
    // Unlinking clears the node's Next, which lets the caller link the node again.
    EXPECT_EQ(nodes[1].Next, nullptr);
    EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 3}));
    l.AddNode(&nodes[1], P(2));  // a node unlinked can be linked again
    EXPECT_EQ(Items(l), (std::vector<std::intptr_t>{1, 3, 2}));
    EXPECT_TRUE(l.Delete(0));
    EXPECT_EQ(l.Count(), 2);
  }  // the list frees none of them (AddressSanitizer watches the stack)
  TVELinkedList owning;
  // An owning list rejects caller-owned nodes, the reverse of the rule above.
  EXPECT_THROW(owning.AddNode(&nodes[0], P(1)), EVEException);
}

TEST(AddressSet, MembershipByAddressAlone) {
  TVEAddressSet set;
  // Neighbours, the two ends of a page, a far address and one below it.
  alignas(8) static char block[1 << 17];
  // Rounds the block's address up to a multiple of 0x8000; the 128 KiB block leaves room for base
  // + 0x8008.
  const auto base = (reinterpret_cast<std::uintptr_t>(block) + 0x7FFF) & ~std::uintptr_t{0x7FFF};
  const std::vector<std::uintptr_t> addresses = {base, base + 8, base + 0x7FF8, base + 0x8000,
                                                 std::uintptr_t{0x7F0000000000}, 8};
  for (std::uintptr_t a : addresses) EXPECT_TRUE(set.Insert(reinterpret_cast<void*>(a))) << a;
  EXPECT_FALSE(set.Insert(reinterpret_cast<void*>(base + 8)));
  EXPECT_EQ(set.Count(), addresses.size());
  for (std::uintptr_t a : addresses) EXPECT_TRUE(set.Contains(reinterpret_cast<void*>(a))) << a;
  for (std::uintptr_t a : {base + 16, base + 0x7FF0, base + 0x8008, base + 4, std::uintptr_t{0}})
    EXPECT_FALSE(set.Contains(reinterpret_cast<void*>(a))) << a;
  // base + 4 is not a multiple of 8, so Insert throws for it, while Contains above only answered
  // false.
  EXPECT_THROW(set.Insert(reinterpret_cast<void*>(base + 4)), EVEException);

  // Empty pages go, and come back when needed.
  EXPECT_TRUE(set.Erase(reinterpret_cast<void*>(base + 0x8000)));
  // Erase reports whether the address was present, so a second erase returns false.
  EXPECT_FALSE(set.Erase(reinterpret_cast<void*>(base + 0x8000)));
  EXPECT_TRUE(set.Contains(reinterpret_cast<void*>(base)));
  EXPECT_FALSE(set.Contains(reinterpret_cast<void*>(base + 0x8000)));
  EXPECT_TRUE(set.Insert(reinterpret_cast<void*>(base + 0x8000)));
  for (std::uintptr_t a : addresses) set.Erase(reinterpret_cast<void*>(a));
  EXPECT_EQ(set.Count(), 0u);
  for (std::uintptr_t a : addresses) EXPECT_FALSE(set.Contains(reinterpret_cast<void*>(a))) << a;
  set.Insert(reinterpret_cast<void*>(base));
  set.Clear();
  EXPECT_FALSE(set.Contains(reinterpret_cast<void*>(base)));
}

// Leaves of bits left empty are kept and handed to other address ranges: a
// recycled leaf must answer for none of the addresses it held before, and a
// cleared set must not keep the bits of leaves still in use.
TEST(AddressSet, RecycledLeavesHoldNoOldMembers) {
  constexpr std::uintptr_t kLeaf = std::uintptr_t{1} << 21;  // addresses per leaf
  const auto at = [](std::uintptr_t a) { return reinterpret_cast<const void*>(a); };
  const std::uintptr_t first = 0x100000000000;
  const std::vector<std::uintptr_t> offsets = {0, 8, 0x1000, kLeaf - 8};
  TVEAddressSet set;
  for (int round = 0; round < 3; ++round) {
    // Fill leaves, empty them all, fill others far away (taking the spares).
    const std::uintptr_t base = first + static_cast<std::uintptr_t>(round) * 16 * kLeaf;
    for (std::uintptr_t leaf = 0; leaf < 4; ++leaf)
      for (std::uintptr_t o : offsets) ASSERT_TRUE(set.Insert(at(base + leaf * kLeaf + o)));
    for (std::uintptr_t leaf = 0; leaf < 4; ++leaf)
      for (std::uintptr_t o : offsets) ASSERT_TRUE(set.Erase(at(base + leaf * kLeaf + o)));
    EXPECT_EQ(set.Count(), 0u);
    // other lies 8 leaves past base, outside the four leaves just emptied, so its leaves can be
    // taken from the spares.
    const std::uintptr_t other = base + 8 * kLeaf;
    ASSERT_TRUE(set.Insert(at(other + 16)));
    for (std::uintptr_t leaf = 0; leaf < 4; ++leaf) {
      for (std::uintptr_t o : offsets) {
        EXPECT_FALSE(set.Contains(at(base + leaf * kLeaf + o))) << round << " " << leaf << " " << o;
        EXPECT_FALSE(set.Contains(at(other + o))) << round << " " << o;
        // Shifting each offset by 24 sends kLeaf - 8 to 16 into the next leaf, so a fifth leaf is
        // touched and none of the 16 addresses repeats another or other + 16.
        EXPECT_TRUE(set.Insert(at(other + leaf * kLeaf + o + 24)));  // no bit left set in a reused leaf
      }
    }
    EXPECT_TRUE(set.Contains(at(other + 16)));
    // One address plus four leaves of four offsets each makes 17.
    EXPECT_EQ(set.Count(), 1u + 4 * offsets.size());
    // Clear drops leaves that still hold members.
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_FALSE(set.Contains(at(other + 16)));
    // After Clear the same address inserts as new and can be erased exactly once.
    EXPECT_TRUE(set.Insert(at(other + 16)));
    EXPECT_TRUE(set.Erase(at(other + 16)));
  }
}

}  // namespace
