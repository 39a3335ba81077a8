/*
 * Implements a script heap as one reserved, initially inaccessible address range, where script
 * addresses are 32-bit offsets from base_. Memory is committed in 1 MiB steps as a bump pointer
 * advances. Freed blocks go to per-class lists when small, or to a size-ordered map when large,
 * and are reused before new space is carved. A Header just before each block holds its usable size
 * and live/free state, which Free and BlockSize check. The second part is a handle table that maps
 * 32-bit handles to native objects, with a generation in the high bits so that handles to reused
 * slots no longer match.
 */
#include "Engine/script/ScriptEngine/QelScriptHeap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "Engine/script/ScriptEngine/QelPoison.h"

namespace vesk {

namespace {

constexpr std::uint64_t kCommitStep = 0x100000;  // 1 MiB
constexpr TQelAddr kFirstBlock = 16;              // 0 is nil, 8..15 the empty text
// Poisoning a huge block costs its whole shadow; its head catches most stale uses.
constexpr std::uint32_t kPoisonLimit = 0x100000;

// Queried once into a function-local static; C++ guarantees its initialisation runs only once,
// even with concurrent callers.
std::uint64_t PageSize() {
  static const std::uint64_t size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Finds the smallest k with 16 << k >= size. For example, 16 gives 0, 17 gives 1 (a 32-byte
// class), 100 gives 3 (128 bytes), and 0 or 1 give 0.
int ClassOf(std::uint32_t size) {
  int k = 0;
  while ((std::uint32_t{16} << k) < size) ++k;
  return k;
}

}  // namespace

// The reserve is clamped to kDefaultReserve, rounded down to whole pages and raised to at least
// one commit step; with 4 KiB pages, 0x100800 becomes 0x100000. The PROT_NONE, MAP_NORESERVE
// mapping makes only committed pages usable, and starting bump_ at kFirstBlock keeps the low
// addresses out of every block.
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

// Formats the offset as eight hex digits and always throws, so callers can treat it as not
// returning.
void TQelScriptHeap::RaiseAccess(TQelAddr addr) {
  char text[64];
  std::snprintf(text, sizeof text, "Access violation at address %08X", addr);
  throw EQelRunTimeError(text);
}

// Rounds end up to a whole commit step, capped at the reserve, and opens only the span from the
// current commit mark. For example, current 0x100000 and end 0x100010 give target 0x200000. The
// release store pairs with the acquire load in AddrOf, which reads committed_ without the lock.
void TQelScriptHeap::Commit(std::uint64_t end) {
  const std::uint64_t current = committed_.load(std::memory_order_relaxed);
  if (end <= current) return;
  std::uint64_t target = (end + kCommitStep - 1) / kCommitStep * kCommitStep;
  if (target > reserve_) target = reserve_;
  // Reached when the cap at reserve_ leaves end uncovered.
  if (target < end) throw EQelRunTimeError("Out of memory");
  if (mprotect(base_ + current, target - current, PROT_READ | PROT_WRITE) != 0)
    throw EQelRunTimeError("Out of memory");
  committed_.store(target, std::memory_order_release);
}

// Does no checks; Free and BlockSize validate addr before trusting the header.
TQelScriptHeap::Header* TQelScriptHeap::HeaderOf(TQelAddr addr) const {
  return reinterpret_cast<Header*>(base_ + addr - sizeof(Header));
}

// Lays out a Header and then usable bytes at bump_, and returns the address just past the header.
// Callers hold lock_, which also covers the unlocked read-modify-write of committed_ in Commit.
TQelAddr TQelScriptHeap::Carve(std::uint32_t usable) {
  const std::uint64_t end = bump_ + sizeof(Header) + usable;
  // Tested before Commit so that an oversized request throws without changing any protection.
  if (end > reserve_) throw EQelRunTimeError("Out of memory");
  Commit(end);
  const auto addr = static_cast<TQelAddr>(bump_ + sizeof(Header));
  bump_ = end;
  HeaderOf(addr)->size = usable;
  return addr;
}

// A zero size is treated as 1. Small sizes pop a block of their class or carve one of exactly 16
// << k bytes; size 100 takes class 3 (128 bytes). Larger sizes are rounded up to kLargeStep.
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
    // A rounded size past 32 bits cannot be stored in a header.
    if (rounded > 0xFFFFFFFFull) throw EQelRunTimeError("Out of memory");
    // Takes the smallest free large block of at least the rounded size. Its header keeps its own
    // size, so the caller can receive more than it asked for.
    const auto it = large_.lower_bound(static_cast<std::uint32_t>(rounded));
    if (it != large_.end()) {
      addr = it->second;
      large_.erase(it);
    } else {
      addr = Carve(static_cast<std::uint32_t>(rounded));
    }
  }
  Header* h = HeaderOf(addr);
  // Marking the block live is what lets Free and BlockSize accept it later.
  h->state = kLive;
  // Only a freed block's head was poisoned.
  VX_QEL_UNPOISON(base_ + addr, std::min<std::uint32_t>(size, kPoisonLimit));
  return addr;
}

// Clears only the requested bytes (one byte for size 0), not the whole class block. Reused blocks
// still hold earlier contents.
TQelAddr TQelScriptHeap::AllocZeroed(std::uint32_t size) {
  const TQelAddr addr = Alloc(size);
  std::memset(base_ + addr, 0, size == 0 ? 1 : size);
  return addr;
}

// Freeing nil does nothing. Because the state must be kLive, a second Free of the same block
// throws instead of listing it twice.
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
  // A small block's stored size is its exact class size, so ClassOf maps it back to the same list
  // that Alloc pops.
  if (h->size <= (std::uint32_t{16} << (kClasses - 1))) {
    small_[ClassOf(h->size)].push_back(addr);
  } else {
    // Hand whole pages of a large block back to the system; they read as
    // zero when reused.
    const std::uint64_t page = PageSize();
    // from rounds the block start up to a page and to rounds its end down, so only pages wholly
    // inside the body are released, never the header. For example, with 4 KiB pages, addr 0x1010
    // and size 0x3000 give 0x2000..0x4000, which is one page.
    const std::uint64_t from = (addr + page - 1) / page * page;
    const std::uint64_t to = (std::uint64_t{addr} + h->size) / page * page;
    if (to > from) madvise(base_ + from, to - from, MADV_DONTNEED);
    large_.emplace(h->size, addr);
  }
  const std::uint32_t poisoned = std::min<std::uint32_t>(h->size, kPoisonLimit);
  VX_QEL_POISON(body, poisoned);
  // Tracks the highest poisoned byte so that the destructor's unpoison covers every freed block.
  poisonedEnd_ = std::max<std::uint64_t>(poisonedEnd_, std::uint64_t{addr} + poisoned);
}

// Lets code that poisons heap ranges itself widen the range the destructor clears.
void TQelScriptHeap::NotePoisoned(TQelAddr addr, std::uint32_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  poisonedEnd_ = std::max<std::uint64_t>(poisonedEnd_, std::uint64_t{addr} + size);
}

// Returns the stored block size, which can exceed the size passed to Alloc because of class and
// kLargeStep rounding.
std::uint32_t TQelScriptHeap::BlockSize(TQelAddr addr) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (addr < kFirstBlock + sizeof(Header) || addr % 8 != 0 || addr > bump_ || HeaderOf(addr)->state != kLive)
    throw EQelRunTimeError("Invalid pointer operation");
  return HeaderOf(addr)->size;
}

// Converts a host pointer back to a script offset. base_ itself is rejected because offset 0 is
// nil, and so is anything at or past the committed end.
TQelAddr TQelScriptHeap::AddrOf(const void* p) const {
  const auto* b = static_cast<const std::byte*>(p);
  if (b <= base_ || b >= base_ + committed_.load(std::memory_order_acquire))
    throw EQelRunTimeError("Access violation: address outside the script heap");
  return static_cast<TQelAddr>(b - base_);
}

// Handles ---------------------------------------------------------------------

namespace {
// A handle holds slot index + 1 in its low 20 bits, so 0 is never a valid handle, and a 12-bit
// generation above that.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint16_t kGenerationMask = 0xFFF;
}  // namespace

// Reuses the most recently freed slot, otherwise appends one. The cap keeps index + 1 within 20
// bits. A fresh slot 0 yields handle 1; after one Remove, the same slot yields 0x100001.
TQelHandleTable::THandle TQelHandleTable::Add(void* object, std::uint8_t kind) {
  std::lock_guard<std::mutex> guard(lock_);
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kIndexMask) throw EQelRunTimeError("Too many native handles");
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  s.object = object;
  s.kind = kind;
  s.used = true;
  ++count_;
  return (std::uint32_t{s.generation} << kIndexBits) | (index + 1);
}

// Callers hold lock_. Comparing handle >> 20 with the slot's generation rejects handles issued
// before the slot was reused.
const TQelHandleTable::Slot* TQelHandleTable::Find(THandle handle) const {
  const std::uint32_t index = (handle & kIndexMask);
  if (index == 0 || index > slots_.size()) return nullptr;
  const Slot& s = slots_[index - 1];
  if (!s.used || s.generation != (handle >> kIndexBits)) return nullptr;
  return &s;
}

// A live handle of another kind gives nullptr, just as an unknown handle does.
void* TQelHandleTable::TryGet(THandle handle, std::uint8_t kind) const noexcept {
  std::lock_guard<std::mutex> guard(lock_);
  const Slot* s = Find(handle);
  return s && s->kind == kind ? s->object : nullptr;
}

void* TQelHandleTable::Get(THandle handle, std::uint8_t kind) const {
  // Handle 0 raises a null-reference error, separate from the invalid-handle error below.
  if (handle == 0) throw EQelNullReferenceError("Null reference");
  if (void* object = TryGet(handle, kind)) return object;
  char text[64];
  std::snprintf(text, sizeof text, "Invalid native handle %08X", handle);
  throw EQelRunTimeError(text);
}

bool TQelHandleTable::Remove(THandle handle) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!Find(handle)) return false;
  Slot& s = slots_[(handle & kIndexMask) - 1];
  s.used = false;
  s.object = nullptr;
  // The generation wraps to 0 after 4096 removals from one slot.
  s.generation = static_cast<std::uint16_t>((s.generation + 1) & kGenerationMask);
  free_.push_back((handle & kIndexMask) - 1);
  --count_;
  return true;
}

std::size_t TQelHandleTable::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

}  // namespace vesk
