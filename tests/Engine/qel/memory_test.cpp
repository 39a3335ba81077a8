#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>

#include "Engine/qel/QelMemoryManager.h"
#include "Engine/qel/QelPoison.h"

using namespace vesk;

namespace {

TEST(QelScriptHeap, AddressesAreOffsets) {
  TQelScriptHeap heap;
  const TQelAddr a = heap.Alloc(10);
  const TQelAddr b = heap.Alloc(10);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a % 8, 0u);
  std::memcpy(heap.Ptr(a, 10), "0123456789", 10);
  EXPECT_EQ(heap.AddrOf(heap.Ptr(a, 1)), a);
  EXPECT_EQ(std::memcmp(heap.Ptr(a, 10), "0123456789", 10), 0);
  EXPECT_GE(heap.BlockSize(a), 10u);
  // The empty text is eight zero bytes at a fixed address.
  EXPECT_EQ(*heap.At<std::uint64_t>(TQelScriptHeap::kEmptyText), 0u);
  heap.Free(a);
  EXPECT_EQ(heap.Alloc(12), a);  // same size class, reused
  heap.Free(b);
  heap.Free(0);
}

TEST(QelScriptHeap, BadAddressesRaiseInsteadOfCrashing) {
  TQelScriptHeap heap;
  const TQelAddr a = heap.Alloc(64);
  EXPECT_THROW(heap.Ptr(0, 4), EQelRunTimeError);
  EXPECT_THROW(heap.Ptr(0xFFFFFFF0u, 4), EQelRunTimeError);
  EXPECT_THROW(heap.Ptr(static_cast<TQelAddr>(heap.Committed() - 2), 4), EQelRunTimeError);
  try {
    heap.At<std::uint32_t>(0x7FFFFFF0u);
    FAIL();
  } catch (const EQelRunTimeError& e) {
    EXPECT_STREQ(e.what(), "Access violation at address 7FFFFFF0");
  }
  int local = 0;
  EXPECT_THROW(heap.AddrOf(&local), EQelRunTimeError);
  EXPECT_THROW(heap.Free(a + 8), EQelRunTimeError);  // not a block start
  EXPECT_THROW(heap.Free(0x7FFFFFF0u), EQelRunTimeError);
  heap.Free(a);
  EXPECT_THROW(heap.Free(a), EQelRunTimeError);  // twice
}

TEST(QelScriptHeap, StaysThirtyTwoBitWhenTheProcessIsLarge) {
  // More than 2 GiB of the process's own memory first; the script heap still
  // hands out 32-bit offsets, and its own blocks reach past 2 GiB.
  const std::size_t big = std::size_t{5} << 29;  // 2.5 GiB
  void* elsewhere = mmap(nullptr, big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(elsewhere, MAP_FAILED);
  static_cast<char*>(elsewhere)[big - 1] = 1;
  {
    TQelScriptHeap heap;
    std::vector<TQelAddr> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(heap.Alloc(0x40000000u));  // 1 GiB each, untouched
    const TQelAddr last = blocks.back();
    EXPECT_GT(std::uint64_t{last}, std::uint64_t{0x80000000u});
    EXPECT_LE(std::uint64_t{last} + 0x40000000u, std::uint64_t{1} << 32);
    *heap.At<std::uint32_t>(last + 0x40000000u - 4) = 0xDEADBEEF;
    EXPECT_EQ(*heap.At<std::uint32_t>(last + 0x40000000u - 4), 0xDEADBEEFu);
    EXPECT_THROW(heap.Alloc(0x80000000u), EQelRunTimeError);  // the range is full
    heap.Free(blocks[0]);
    EXPECT_EQ(heap.Alloc(0x3FFF0000u), blocks[0]);  // a large block fits into a free one
  }
  munmap(elsewhere, big);
}

TEST(QelScriptHeap, FreeLargeBlocksSplitAndMerge) {
  TQelScriptHeap heap;
  constexpr std::uint32_t k = 0x40000;  // 256 KiB
  const TQelAddr a = heap.Alloc(k), b = heap.Alloc(k), c = heap.Alloc(k);
  const TQelAddr guard = heap.Alloc(k);  // keeps c from being the last block
  heap.Free(a);
  heap.Free(b);
  // Two neighbours make one block: more than either fits where a was.
  const TQelAddr ab = heap.Alloc(k + k / 2);
  EXPECT_EQ(ab, a);
  // The rest of the merged block was split off and serves the next request.
  const TQelAddr rest = heap.Alloc(k / 2 - 0x8000);
  EXPECT_GT(rest, ab);
  EXPECT_LT(rest, c);
  heap.Free(rest);
  heap.Free(ab);
  heap.Free(c);  // merges with the free range before it
  EXPECT_EQ(heap.Alloc(3 * k), a);
  heap.Free(a);
  // The last block gives its range back; a small block is carved there again.
  const std::uint64_t committed = heap.Committed();
  heap.Free(guard);
  const TQelAddr small = heap.Alloc(16);
  EXPECT_EQ(small, a);
  EXPECT_EQ(heap.Committed(), committed);
  heap.Free(small);
}

TEST(QelScriptHeap, BlocksGrowInPlaceWhereTheSpaceAfterThemIsFree) {
  TQelScriptHeap heap;
  constexpr std::uint32_t k = 0x40000;
  const TQelAddr a = heap.Alloc(k), b = heap.Alloc(k), last = heap.Alloc(k);
  std::memset(heap.Ptr(a, k), 0x5A, k);
  EXPECT_FALSE(heap.TryGrow(a, k + 1));  // b lives after it
  heap.Free(b);
  ASSERT_TRUE(heap.TryGrow(a, 2 * k));
  EXPECT_GE(heap.BlockSize(a), 2 * k);
  EXPECT_EQ(*heap.At<std::uint8_t>(a + k - 1), 0x5A);
  *heap.At<std::uint8_t>(a + 2 * k - 1) = 1;  // the grown part is usable
  EXPECT_FALSE(heap.TryGrow(a, 4 * k));
  ASSERT_TRUE(heap.TryGrow(last, 16 * k));  // the last block grows into fresh space
  *heap.At<std::uint8_t>(last + 16 * k - 1) = 1;
  const TQelAddr small = heap.Alloc(100);
  EXPECT_TRUE(heap.TryGrow(small, 128));
  EXPECT_FALSE(heap.TryGrow(small, 129));  // small blocks keep their class
  heap.Free(small);  // a block used again grows over what its last life left
  const TQelAddr again = heap.Alloc(100);
  ASSERT_EQ(again, small);
  ASSERT_TRUE(heap.TryGrow(again, 128));
  *heap.At<std::uint8_t>(again + 127) = 1;
  EXPECT_THROW(heap.TryGrow(b, k), EQelRunTimeError);  // not a live block
  heap.Free(again);
  heap.Free(a);
  heap.Free(last);
}

// Repeated growth of one text the way concatenation makes it: a new block of
// the old size plus a piece, then the old one freed. Without merging, every
// round carved fresh address space until the 4 GiB range was gone (after
// about 510 rounds with 32 KiB pieces).
TEST(QelScriptHeap, GrowingBlocksReuseTheirRange) {
  TQelScriptHeap heap;
  constexpr std::uint32_t piece = 0x8000;
  TQelAddr text = heap.Alloc(piece);
  std::uint64_t peak = 0;
  for (std::uint32_t round = 2; round <= 2000; ++round) {
    const TQelAddr next = heap.Alloc(round * piece);
    const TQelAddr other = heap.Alloc(40);  // small blocks interleave
    heap.Free(text);
    heap.Free(other);
    text = next;
    peak = std::max(peak, heap.Committed());
  }
  const std::uint64_t live = std::uint64_t{2000} * piece;
  EXPECT_LE(peak, 4 * live);
  heap.Free(text);
}

// Resident pages among the whole pages of [p, p + bytes).
std::size_t ResidentPages(const void* p, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) / page * page;
  if (to <= from) return 0;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char v : in) n += v & 1;
  return n;
}

TEST(QelScriptHeap, RecentlyFreedLargeBlocksStayResidentUpToABound) {
  TQelScriptHeap heap;
  constexpr std::uint32_t mib = 0x100000;
  const TQelAddr a = heap.Alloc(mib);
  const TQelAddr keep = heap.Alloc(16);  // a is not the last block
  std::memset(heap.Ptr(a, mib), 1, mib);
  heap.Free(a);
  // Its pages stay: the next block of that size does not fault them in again.
  EXPECT_EQ(heap.ResidentFree(), mib);
  EXPECT_EQ(ResidentPages(heap.Unchecked(a), mib), mib / sysconf(_SC_PAGESIZE) - 1);
  EXPECT_EQ(heap.Alloc(mib), a);
  // Beyond the bound the largest free blocks leave memory.
  const std::uint32_t big = static_cast<std::uint32_t>(TQelScriptHeap::kResidentBound / 2);
  std::vector<TQelAddr> blocks;
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(heap.Alloc(big));
    std::memset(heap.Ptr(blocks.back(), big), 1, big);
    heap.Alloc(16);  // separates them
  }
  for (TQelAddr block : blocks) heap.Free(block);
  EXPECT_LE(heap.ResidentFree(), TQelScriptHeap::kResidentBound);
  std::size_t resident = 0;
  for (TQelAddr block : blocks) resident += ResidentPages(heap.Unchecked(block), big);
  EXPECT_LT(resident * sysconf(_SC_PAGESIZE), TQelScriptHeap::kResidentBound);
  heap.Free(keep);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(QelScriptHeap, FreedBlocksArePoisoned) {
  TQelScriptHeap heap;
  const TQelAddr a = heap.Alloc(32);
  EXPECT_FALSE(__asan_address_is_poisoned(heap.Ptr(a, 1)));
  heap.Free(a);
  EXPECT_TRUE(__asan_address_is_poisoned(heap.Ptr(a, 1)));
  TQelMemoryManager mm(heap);
  const TQelAddr chunk = mm.GetMem(16);
  EXPECT_FALSE(__asan_address_is_poisoned(heap.Ptr(chunk + 15, 1)));
  EXPECT_TRUE(__asan_address_is_poisoned(heap.Ptr(chunk + 16, 1)));  // beyond the request
  mm.FreeMem(chunk);
  EXPECT_TRUE(__asan_address_is_poisoned(heap.Ptr(chunk, 1)));
}

TEST(QelScriptHeapDeathTest, StaleAccessIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TQelScriptHeap heap;
        TQelMemoryManager mm(heap);
        const TQelAddr chunk = mm.GetMem(8);
        auto* p = heap.At<volatile std::uint32_t>(chunk);
        mm.FreeMem(chunk);
        *p = 1;
      },
      "use-after-poison");
}
#endif

TEST(QelHandleTable, StaleAndUnknownHandlesRaise) {
  TQelHandleTable table;
  int a = 0, b = 0;
  const auto ha = table.Add(&a, 1);
  const auto hb = table.Add(&b, 2);
  EXPECT_NE(ha, 0u);
  EXPECT_EQ(table.Get(ha, 1), &a);
  EXPECT_EQ(table.Get(hb, 2), &b);
  EXPECT_THROW(table.Get(ha, 2), EQelRunTimeError);  // another kind
  EXPECT_THROW(table.Get(0, 1), EQelNullReferenceError);
  EXPECT_THROW(table.Get(0x12345, 1), EQelRunTimeError);
  EXPECT_TRUE(table.Remove(ha));
  EXPECT_FALSE(table.Remove(ha));
  const auto hc = table.Add(&b, 1);  // reuses the slot with a new generation
  EXPECT_NE(hc, ha);
  EXPECT_THROW(table.Get(ha, 1), EQelRunTimeError);
  EXPECT_EQ(table.TryGet(ha, 1), nullptr);
  EXPECT_EQ(table.Get(hc, 1), &b);
  EXPECT_EQ(table.Count(), 2u);
}

TEST(QelMemoryManager, ChunksAndHeap) {
  TQelScriptHeap heap;
  TQelMemoryManager mm(heap);
  EXPECT_EQ(mm.BlockEnd() - mm.BlockStart(), 0x17FFFFu);
  EXPECT_EQ(mm.Top(), 12287);
  const TQelAddr fits = mm.GetMem(128);
  EXPECT_TRUE(mm.InBlock(fits));
  EXPECT_EQ(mm.Top(), 12286);
  const TQelAddr large = mm.GetMem(129);
  EXPECT_FALSE(mm.InBlock(large));
  EXPECT_EQ(mm.Top(), 12286);
  mm.FreeMem(large);  // back to the heap, top unchanged
  EXPECT_EQ(mm.Top(), 12286);
  mm.FreeMem(fits);
  EXPECT_EQ(mm.Top(), 12287);
  // Fresh chunks are zero.
  const TQelAddr fresh = mm.GetMem(64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(*heap.At<std::uint8_t>(fresh + i), 0);
  mm.FreeMem(fresh, 64);
}

TEST(QelMemoryManager, ExhaustionAndReuse) {
  TQelScriptHeap heap;
  TQelMemoryManager mm(heap);
  std::set<TQelAddr> chunks;
  for (int i = 0; i < TQelMemoryManager::kChunkCount; ++i) {
    const TQelAddr p = mm.GetMem(1);
    ASSERT_TRUE(mm.InBlock(p));
    ASSERT_EQ((p - mm.BlockStart()) % 128, 0u);
    chunks.insert(p);
  }
  EXPECT_EQ(chunks.size(), 12288u);
  EXPECT_EQ(mm.Top(), -1);
  const TQelAddr overflow = mm.GetMem(1);
  EXPECT_FALSE(mm.InBlock(overflow));
  const TQelAddr some = *std::next(chunks.begin(), 777);
  mm.FreeMem(some);
  EXPECT_EQ(mm.GetMem(100), some);  // last released, first reused
  mm.FreeMem(overflow);
  for (TQelAddr p : chunks) mm.FreeMem(p);
  EXPECT_EQ(mm.Top(), 12287);
}

// What FreeMem takes back is handed out once: a chunk released twice, or an
// address inside one, is no second free chunk.
TEST(QelMemoryManager, BlocksReleasedTwiceAreHandedOutOnce) {
  struct Case {
    const char* name;
    std::uint32_t size;  // a chunk up to 128 bytes, a heap block above
    std::uint32_t offset;  // of the second release from the block's start
  };
  for (const Case& c : {Case{"chunk twice", 16, 0}, Case{"inside a chunk", 16, 8}, Case{"heap block twice", 200, 0}}) {
    SCOPED_TRACE(c.name);
    TQelScriptHeap heap;
    TQelMemoryManager mm(heap);
    const TQelAddr kept = mm.GetMem(c.size);  // the free list is not full
    const TQelAddr a = mm.GetMem(c.size);
    EXPECT_TRUE(mm.IsLive(a));
    EXPECT_FALSE(mm.IsLive(a + 8));
    mm.FreeMem(a);
    EXPECT_FALSE(mm.IsLive(a));
    const std::int32_t top = mm.Top();
    if (c.size > TQelMemoryManager::kChunkSize)
      EXPECT_THROW(mm.FreeMem(a + c.offset), EQelRunTimeError);  // the heap's own check
    else
      mm.FreeMem(a + c.offset);
    EXPECT_EQ(mm.Top(), top);
    const TQelAddr first = mm.GetMem(c.size), second = mm.GetMem(c.size);
    EXPECT_NE(first, second);
    EXPECT_TRUE(mm.IsLive(first));
    EXPECT_TRUE(mm.IsLive(second));
    mm.FreeMem(first);
    mm.FreeMem(second);
    mm.FreeMem(kept);
  }
}

TEST(QelMemoryManager, ThreadSafeMode) {
  TQelScriptHeap heap;
  TQelMemoryManager mm(heap);
  EXPECT_FALSE(mm.IsThreadSafe());
  mm.SetThreadSafe(true);
  const void* lock = mm.LockObject();
  ASSERT_NE(lock, nullptr);
  mm.SetThreadSafe(true);
  EXPECT_EQ(mm.LockObject(), lock);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&mm] {
      for (int i = 0; i < 2000; ++i) mm.FreeMem(mm.GetMem(static_cast<std::uint32_t>(i % 200)));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mm.Top(), 12287);
  mm.SetThreadSafe(false);
  EXPECT_EQ(mm.LockObject(), nullptr);
}

}  // namespace
