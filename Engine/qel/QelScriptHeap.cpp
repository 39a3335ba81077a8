/*
 * Implements the script heap and the native handle table. The heap reserves its whole range
 * inaccessible, commits it in 1 MiB steps and carves blocks upward from bump_, each behind an
 * 8-byte header that holds its usable size and a live or free tag. Blocks of up to 64 KiB fall
 * into 13 power-of-two classes and are reused through per-class lists. Larger blocks are rounded
 * to 64 KiB, kept free in runs_ and large_, merged with free neighbours, and handed back to the
 * bump area when they end at bump_. Freed bodies are poisoned up to kPoisonLimit bytes and
 * unpoisoned when reused. Handles are generation-tagged slots: they change under a light lock and
 * are read without one.
 */
#include "Engine/qel/QelScriptHeap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Engine/qel/QelPoison.h"

namespace vesk {

namespace {

// Commit granularity; a reserve below it is raised to it, so the first commit always fits.
constexpr std::uint64_t kCommitStep = 0x100000;  // 1 MiB
// Bump starts here, so the first header fills 16..23 and the first block is at 24, the lowest
// address Free and IsLive accept.
constexpr TQelAddr kFirstBlock = 16;              // 0 is nil, 8..15 the empty text
// Poisoning a huge block costs its whole shadow; its head catches most stale uses.
constexpr std::uint32_t kPoisonLimit = 0x100000;

std::uint64_t PageSize() {
  static const std::uint64_t size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Smallest k with 16 << k >= size: 16 gives 0, 17 gives 1 (32 bytes), 65536 gives 12. Callers pass
// at most 64 KiB, so k stays below kClasses.
int ClassOf(std::uint32_t size) {
  int k = 0;
  while ((std::uint32_t{16} << k) < size) ++k;
  return k;
}

}  // namespace

// The reserve is clamped to 4 GiB, rounded down to whole pages and raised to at least 1 MiB. It is
// mapped PROT_NONE, so only bytes Commit later opens can be touched.
TQelScriptHeap::TQelScriptHeap(std::uint64_t reserve) {
  reserve_ = std::min(reserve, kDefaultReserve);
  reserve_ -= reserve_ % PageSize();
  if (reserve_ < kCommitStep) reserve_ = kCommitStep;
  void* p = mmap(nullptr, reserve_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw EQelRunTimeError("Out of memory");
  base_ = static_cast<std::byte*>(p);
  bump_ = kFirstBlock;
  Commit(kCommitStep);
}

TQelScriptHeap::~TQelScriptHeap() {
  // Shadow memory outlives the mapping: leave none of it poisoned for
  // whoever maps this range next.
  VX_QEL_UNPOISON(base_, poisonedEnd_);
  munmap(base_, reserve_);
}

void TQelScriptHeap::RaiseAccess(TQelAddr addr) {
  char text[64];
  std::snprintf(text, sizeof text, "Access violation at address %08X", addr);
  throw EQelRunTimeError(text);
}

// Rounds end up to the commit step, capped at the reserve: with 1 MiB committed, end 0x180010
// opens 0x100000..0x1FFFFF. The release store lets Ptr's acquire load see the new bound only after
// the pages are accessible. Callers hold lock_, or it is the constructor.
void TQelScriptHeap::Commit(std::uint64_t end) {
  const std::uint64_t current = committed_.load(std::memory_order_relaxed);
  if (end <= current) return;
  std::uint64_t target = (end + kCommitStep - 1) / kCommitStep * kCommitStep;
  if (target > reserve_) target = reserve_;
  if (target < end) throw EQelRunTimeError("Out of memory");
  if (mprotect(base_ + current, target - current, PROT_READ | PROT_WRITE) != 0)
    throw EQelRunTimeError("Out of memory");
  committed_.store(target, std::memory_order_release);
}

// The header is the 8 bytes right below a block's address.
TQelScriptHeap::Header* TQelScriptHeap::HeaderOf(TQelAddr addr) const {
  return reinterpret_cast<Header*>(base_ + addr - sizeof(Header));
}

void TQelScriptHeap::SetHeader(TQelAddr addr, std::uint32_t size, std::uint32_t state) {
  // The header may lie in what was the poisoned body of a freed block.
  VX_QEL_UNPOISON(HeaderOf(addr), sizeof(Header));
  HeaderOf(addr)->size = size;
  HeaderOf(addr)->state = state;
}

// The block starts just above a new header at bump_ and stays kFree until Alloc marks it live.
// From bump_ 16, usable 32 gives address 24 and bump_ 56. Sizes are multiples of 16, so addresses
// stay 8-aligned.
TQelAddr TQelScriptHeap::Carve(std::uint32_t usable) {
  const std::uint64_t end = bump_ + sizeof(Header) + usable;
  if (end > reserve_) throw EQelRunTimeError("Out of memory");
  Commit(end);
  const auto addr = static_cast<TQelAddr>(bump_ + sizeof(Header));
  bump_ = end;
  SetHeader(addr, usable, kFree);
  return addr;
}

// Nothing above poisonedEnd_ was ever poisoned, so the shadow is cleared only up to there.
void TQelScriptHeap::Unpoison(TQelAddr addr, std::uint32_t size) {
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{addr} + size, poisonedEnd_);
  if (end > addr) VX_QEL_UNPOISON(base_ + addr, end - addr);
}

// Every free large run is in both runs_ and large_, and residentFree_ sums their resident bytes;
// AddRun and TakeRun keep all three in step.
void TQelScriptHeap::AddRun(TQelAddr addr, FreeRun run) {
  runs_.emplace(addr, run);
  large_.emplace(run.size, addr);
  residentFree_ += run.resident;
}

TQelScriptHeap::FreeRun TQelScriptHeap::TakeRun(RunMap::iterator it) {
  const TQelAddr addr = it->first;
  const FreeRun run = it->second;
  large_.erase({run.size, addr});
  runs_.erase(it);
  residentFree_ -= run.resident;
  return run;
}

// With total 0x30000 and usable 0x10000, the rest (0x1FFF8 bytes) becomes a run. With total
// 0x20000 the rest would be no more than 64 KiB, so the block keeps all 0x20000 bytes. The tail
// counts as resident only for bytes beyond the part kept.
void TQelScriptHeap::SplitTail(TQelAddr addr, std::uint32_t total, std::uint32_t usable, std::uint32_t resident) {
  // The rest must be a large block of its own.
  if (std::uint64_t{total} <= std::uint64_t{usable} + sizeof(Header) + (std::uint32_t{16} << (kClasses - 1))) {
    HeaderOf(addr)->size = total;
    return;
  }
  HeaderOf(addr)->size = usable;
  const TQelAddr rest = addr + usable + static_cast<TQelAddr>(sizeof(Header));
  const std::uint32_t restSize = total - usable - static_cast<std::uint32_t>(sizeof(Header));
  SetHeader(rest, restSize, kFree);
  const std::uint64_t used = std::uint64_t{usable} + sizeof(Header);
  AddRun(rest, {restSize, resident > used ? static_cast<std::uint32_t>(std::min<std::uint64_t>(resident - used, restSize)) : 0});
}

// Page 4096, addr 0x1008, size 0x3000: only 0x2000..0x3FFF is released. The pages stay committed.
void TQelScriptHeap::ReleasePages(TQelAddr addr, std::uint32_t size) {
  // Whole pages only: the block's header stays. They read as zero when reused.
  const std::uint64_t page = PageSize();
  const std::uint64_t from = (addr + page - 1) / page * page;
  const std::uint64_t to = (std::uint64_t{addr} + size) / page * page;
  if (to > from) madvise(base_ + from, to - from, MADV_DONTNEED);
}

// Walks large_ from the largest size down and skips runs already released.
void TQelScriptHeap::Trim() {
  // Recently freed large blocks stay resident, so that the next block of that
  // size does not fault all its pages in again; beyond the bound the largest
  // go back to the system first.
  for (auto it = large_.rbegin(); residentFree_ > kResidentBound && it != large_.rend(); ++it) {
    FreeRun& run = runs_.find(it->second)->second;
    if (run.resident == 0) continue;
    ReleasePages(it->second, run.size);
    residentFree_ -= run.resident;
    run.resident = 0;
  }
}

// A zero size is treated as 1 byte. Small sizes pop their class list or carve a fresh class-sized
// block. Large sizes round to 64 KiB (70000 becomes 131072) and take the smallest free run that
// fits, the lowest address among equal sizes, giving its surplus back through SplitTail.
TQelAddr TQelScriptHeap::Alloc(std::uint32_t size) {
  if (size == 0) size = 1;
  std::lock_guard<std::mutex> guard(lock_);
  TQelAddr addr = 0;
  if (size <= (std::uint32_t{16} << (kClasses - 1))) {
    const int k = ClassOf(size);
    auto& list = small_[k];
    if (!list.empty()) {
      addr = list.back();
      list.pop_back();
    } else {
      addr = Carve(std::uint32_t{16} << k);
    }
  } else {
    const std::uint64_t rounded = (std::uint64_t{size} + kLargeStep - 1) / kLargeStep * kLargeStep;
    if (rounded > 0xFFFFFFFFull) throw EQelRunTimeError("Out of memory");
    const auto usable = static_cast<std::uint32_t>(rounded);
    const auto best = large_.lower_bound({usable, 0});
    if (best != large_.end()) {
      addr = best->second;
      const FreeRun run = TakeRun(runs_.find(addr));
      SplitTail(addr, run.size, usable, run.resident);
    } else {
      addr = Carve(usable);
    }
  }
  // A merged block holds the poisoned heads of the blocks it was made of;
  // nothing above the highest poisoned byte needs its shadow cleared.
  Unpoison(addr, size);
  HeaderOf(addr)->state = kLive;
  return addr;
}

// Only the requested bytes (one for size 0) are zeroed, not the rest of the block.
TQelAddr TQelScriptHeap::AllocZeroed(std::uint32_t size) {
  const TQelAddr addr = Alloc(size);
  std::memset(base_ + addr, 0, size == 0 ? 1 : size);
  return addr;
}

// Rejects addresses that are unaligned, below the first block, above bump_ or not tagged live, so
// a second Free of the same block raises. Small blocks only return to their class list and never
// merge.
void TQelScriptHeap::Free(TQelAddr addr) {
  if (addr == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (addr < kFirstBlock + sizeof(Header) || addr % 8 != 0 || addr > bump_)
    throw EQelRunTimeError("Invalid pointer operation");
  Header* h = HeaderOf(addr);
  if (h->state != kLive || std::uint64_t{addr} + h->size > bump_)
    throw EQelRunTimeError("Invalid pointer operation");
  h->state = kFree;
  std::byte* body = base_ + addr;
  const std::uint32_t poisoned = std::min<std::uint32_t>(h->size, kPoisonLimit);
  VX_QEL_POISON(body, poisoned);
  poisonedEnd_ = std::max<std::uint64_t>(poisonedEnd_, std::uint64_t{addr} + poisoned);
  if (h->size <= (std::uint32_t{16} << (kClasses - 1))) {
    small_[ClassOf(h->size)].push_back(addr);
    return;
  }
  // Large blocks merge with free large neighbours, so that growing texts and
  // arrays reuse the range instead of carving fresh address space.
  TQelAddr start = addr;
  std::uint64_t size = h->size;
  std::uint64_t resident = h->size;
  const auto next = runs_.lower_bound(addr);
  if (next != runs_.begin()) {
    const auto prev = std::prev(next);
    if (std::uint64_t{prev->first} + prev->second.size + sizeof(Header) == addr) {
      start = prev->first;
      const FreeRun run = TakeRun(prev);
      size += run.size + sizeof(Header);
      resident += run.resident;
      // The freed block's header now lies inside the earlier run's body. Clearing its tag keeps
      // IsLive and Free from taking it for a block.
      h->state = 0;  // no longer a block
    }
  }
  // The following block's header sits at end, so its address is end + 8.
  const std::uint64_t end = std::uint64_t{addr} + h->size;
  if (const auto after = runs_.find(static_cast<TQelAddr>(end + sizeof(Header))); after != runs_.end()) {
    HeaderOf(after->first)->state = 0;
    const FreeRun run = TakeRun(after);
    size += run.size + sizeof(Header);
    resident += run.resident;
  }
  // A merged range ending at bump_ rejoins the bump area. bump_ drops to its header, and pages
  // beyond the first kResidentBound bytes are released.
  if (std::uint64_t{start} + size == bump_) {
    // The last block: its range goes back to the bump area, where blocks of
    // any size are carved again. What lies above the bound leaves memory.
    if (size > kResidentBound) ReleasePages(start + static_cast<TQelAddr>(kResidentBound), static_cast<std::uint32_t>(size - kResidentBound));
    HeaderOf(start)->state = 0;
    bump_ = start - sizeof(Header);
    return;
  }
  if (size > 0xFFFFFFFFull) size = 0xFFFFFFFFull;  // cannot happen: the range is 4 GiB
  HeaderOf(start)->size = static_cast<std::uint32_t>(size);
  HeaderOf(start)->state = kFree;
  // The resident estimate never exceeds the run's size.
  AddRun(start, {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(std::min(resident, size))});
  Trim();
}

// A request no larger than the block succeeds without changing its size. Small blocks never grow.
// A large block grows either at the bump end or into an adjacent free run that covers the rounded
// size.
bool TQelScriptHeap::TryGrow(TQelAddr addr, std::uint32_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  if (addr < kFirstBlock + sizeof(Header) || addr % 8 != 0 || addr > bump_ || HeaderOf(addr)->state != kLive)
    throw EQelRunTimeError("Invalid pointer operation");
  Header* h = HeaderOf(addr);
  const std::uint32_t old = h->size;
  if (size <= old) {
    // Alloc cleared only what was asked for; the rest of the block may keep
    // the poison of an earlier life.
    Unpoison(addr, size);
    return true;
  }
  // Small blocks keep their class.
  if (old <= (std::uint32_t{16} << (kClasses - 1))) return false;
  const std::uint64_t rounded = (std::uint64_t{size} + kLargeStep - 1) / kLargeStep * kLargeStep;
  if (rounded > 0xFFFFFFFFull) return false;
  const std::uint64_t end = std::uint64_t{addr} + old;
  // The last block grows by moving bump_, committing as needed; only the reserve limits it.
  if (end == bump_) {
    if (std::uint64_t{addr} + rounded > reserve_) return false;
    Commit(addr + rounded);
    bump_ = addr + rounded;
    h->size = static_cast<std::uint32_t>(rounded);
  } else {
    const auto after = runs_.find(static_cast<TQelAddr>(end + sizeof(Header)));
    // Example: old 0x10000, size 0x18000 rounds to 0x20000. A following run of 0xFFF8 bytes
    // reaches exactly addr + 0x20000, so it is absorbed with nothing left to split.
    if (after == runs_.end() || end + sizeof(Header) + after->second.size < addr + rounded) return false;
    const TQelAddr next = after->first;
    const FreeRun run = TakeRun(after);
    HeaderOf(next)->state = 0;
    SplitTail(addr, static_cast<std::uint32_t>(old + sizeof(Header) + run.size), static_cast<std::uint32_t>(rounded),
              static_cast<std::uint32_t>(std::min<std::uint64_t>(old + sizeof(Header) + run.resident, 0xFFFFFFFFu)));
  }
  // Only the new bytes are unpoisoned; the old ones were already usable.
  Unpoison(static_cast<TQelAddr>(end), size - old);
  return true;
}

std::uint64_t TQelScriptHeap::ResidentFree() const {
  std::lock_guard<std::mutex> guard(lock_);
  return residentFree_;
}

// Raises poisonedEnd_ so that Unpoison and the destructor clear that shadow too.
void TQelScriptHeap::NotePoisoned(TQelAddr addr, std::uint32_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  poisonedEnd_ = std::max<std::uint64_t>(poisonedEnd_, std::uint64_t{addr} + size);
}

// The usable size, which may exceed what Alloc was asked for.
std::uint32_t TQelScriptHeap::BlockSize(TQelAddr addr) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!IsLiveLocked(addr)) throw EQelRunTimeError("Invalid pointer operation");
  return HeaderOf(addr)->size;
}

bool TQelScriptHeap::IsLive(TQelAddr addr) const {
  std::lock_guard<std::mutex> guard(lock_);
  return IsLiveLocked(addr);
}

// The same checks Free makes before it reads a header; the caller holds lock_.
bool TQelScriptHeap::IsLiveLocked(TQelAddr addr) const {
  return addr >= kFirstBlock + sizeof(Header) && addr % 8 == 0 && addr <= bump_ && HeaderOf(addr)->state == kLive;
}

// The base itself is rejected, since offset 0 is nil.
TQelAddr TQelScriptHeap::AddrOf(const void* p) const {
  const auto* b = static_cast<const std::byte*>(p);
  if (b <= base_ || b >= base_ + committed_.load(std::memory_order_acquire))
    throw EQelRunTimeError("Access violation: address outside the script heap");
  return static_cast<TQelAddr>(b - base_);
}

// Spins 64 times while the word reads free, with a pause hint on x86. It then swaps in 2: a result
// of 0 means the lock is taken, though still marked with sleepers, so the next unlock notifies.
// Otherwise it sleeps while the word stays 2.
void TQelLightLock::LockSlow() noexcept {
  for (int i = 0; i < 64; ++i) {
    if (state_.load(std::memory_order_relaxed) == 0 && try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  // Held: say that someone sleeps, and sleep until the holder lets go.
  while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
}

// Handles ---------------------------------------------------------------------

TQelHandleTable::~TQelHandleTable() {
  for (auto& page : pages_) delete[] page.load(std::memory_order_relaxed);
}

// Freed indexes are reused last-in first-out; otherwise a new index is taken, and a fresh page is
// published when it starts one. The slot keeps the generation that Remove left: index 5 at
// generation 3 yields handle 0x300006.
TQelHandleTable::THandle TQelHandleTable::Add(void* object, std::uint8_t kind) {
  std::lock_guard<TQelLightLock> guard(lock_);
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (used_ >= kIndexMask) throw EQelRunTimeError("Too many native handles");
    index = used_++;
    if (index % kPageSize == 0) pages_[index / kPageSize].store(new Slot[kPageSize], std::memory_order_release);
  }
  Slot& s = *SlotOf(index);
  const std::uint32_t generation = s.state.load(std::memory_order_relaxed) >> kGenerationShift;
  s.object.store(object, std::memory_order_relaxed);
  // Published with the state: a reader that sees it live sees the object.
  s.state.store(generation << kGenerationShift | std::uint32_t{kind} << 1 | 1u, std::memory_order_release);
  ++count_;
  return (generation << kIndexBits) | (index + 1);
}

// A zero handle raises a null reference error; any other invalid handle raises a run-time error
// showing it in hex.
void TQelHandleTable::RaiseInvalid(THandle handle) {
  if (handle == 0) throw EQelNullReferenceError("Null reference");
  char text[64];
  std::snprintf(text, sizeof text, "Invalid native handle %08X", handle);
  throw EQelRunTimeError(text);
}

// Checks the live bit and the generation but not the kind, unlike TryGet.
TQelHandleTable::Slot* TQelHandleTable::LiveSlot(THandle handle) const {
  const std::uint32_t index = handle & kIndexMask;
  if (index == 0 || index > used_) return nullptr;
  Slot* s = SlotOf(index - 1);
  const std::uint32_t state = s->state.load(std::memory_order_relaxed);
  return (state & 1u) && (state >> kGenerationShift) == (handle >> kIndexBits) ? s : nullptr;
}

// Raising the generation, masked to 12 bits to fit the handle, and clearing the live bit make
// every handle to this entry fail TryGet and LiveSlot.
bool TQelHandleTable::Remove(THandle handle) {
  std::lock_guard<TQelLightLock> guard(lock_);
  Slot* s = LiveSlot(handle);
  if (!s) return false;
  const std::uint32_t generation = ((s->state.load(std::memory_order_relaxed) >> kGenerationShift) + 1) & kGenerationMask;
  s->state.store(generation << kGenerationShift, std::memory_order_release);
  s->object.store(nullptr, std::memory_order_relaxed);
  free_.push_back((handle & kIndexMask) - 1);
  --count_;
  return true;
}

// Handle, generation and kind stay as they are; only the object changes.
bool TQelHandleTable::Replace(THandle handle, void* object) {
  std::lock_guard<TQelLightLock> guard(lock_);
  Slot* s = LiveSlot(handle);
  if (!s) return false;
  s->object.store(object, std::memory_order_release);
  return true;
}

std::size_t TQelHandleTable::Count() const {
  std::lock_guard<TQelLightLock> guard(lock_);
  return count_;
}

}  // namespace vesk
