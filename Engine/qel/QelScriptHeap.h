#pragma once
// The script heap: one reserved address range of up to 4 GiB that holds every
// block a script can address (value storage, texts, records, arrays, script
// objects, the memory manager's chunks). A script address is the 32-bit offset
// of a byte from the range's base, 0 being nil, so the machine's 32-bit words
// hold addresses wherever the range lies. Native objects that scripts hold
// (host objects, routines) are 32-bit handles into a TQelHandleTable.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Engine/qel/QelBaseTypes.h"

namespace vesk {

using TQelAddr = std::uint32_t;

// A lock for the machine's short critical sections (handles, live objects):
// one atomic exchange each way when nobody waits, where std::mutex cost about
// seventy instructions a pair. Waiters spin briefly, then sleep on the word
// (0 free, 1 held, 2 held with sleepers).
class TQelLightLock {
 public:
  void lock() noexcept {
    if (!try_lock()) LockSlow();
  }
  bool try_lock() noexcept {
    int expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  void LockSlow() noexcept;
  std::atomic<int> state_{0};
};

class TQelScriptHeap {
 public:
  static constexpr std::uint64_t kDefaultReserve = std::uint64_t{1} << 32;
  // Eight zero bytes that are never handed out: the empty text of every kind.
  static constexpr TQelAddr kEmptyText = 8;

  explicit TQelScriptHeap(std::uint64_t reserve = kDefaultReserve);
  ~TQelScriptHeap();
  TQelScriptHeap(const TQelScriptHeap&) = delete;
  TQelScriptHeap& operator=(const TQelScriptHeap&) = delete;

  // A block of at least size bytes, 8-aligned, contents unspecified.
  // EQelRunTimeError "Out of memory" when the range is full.
  TQelAddr Alloc(std::uint32_t size);
  TQelAddr AllocZeroed(std::uint32_t size);
  // 0 is ignored; an address that is no live block raises
  // "Invalid pointer operation".
  void Free(TQelAddr addr);
  // Usable size of a live block.
  std::uint32_t BlockSize(TQelAddr addr) const;
  // Whether addr is a live block's start (what Free takes without raising).
  bool IsLive(TQelAddr addr) const;
  // Makes a live block at least size bytes long where it lies (its bytes kept),
  // when the space after it is free; false, and nothing changed, otherwise.
  bool TryGrow(TQelAddr addr, std::uint32_t size);
  // Free large blocks kept resident (not handed back to the system).
  std::uint64_t ResidentFree() const;
  static constexpr std::uint64_t kResidentBound = std::uint64_t{64} << 20;

  // The bytes at addr .. addr + size - 1; EQelRunTimeError "Access violation
  // at address XXXXXXXX" for nil or anything outside the committed range.
  void* Ptr(TQelAddr addr, std::uint32_t size) const {
    if (addr == 0 || std::uint64_t{addr} + size > committed_.load(std::memory_order_acquire)) RaiseAccess(addr);
    return base_ + addr;
  }
  template <class T>
  T* At(TQelAddr addr) const {
    return static_cast<T*>(Ptr(addr, sizeof(T)));
  }
  // Without the range check: only for storage the machine itself allocated
  // (cells that are not references), never for addresses a script computed.
  void* Unchecked(TQelAddr addr) const { return base_ + addr; }
  bool Contains(TQelAddr addr, std::uint32_t size) const {
    return addr != 0 && std::uint64_t{addr} + size <= committed_.load(std::memory_order_acquire);
  }
  // The script address of a host pointer into the heap; raises for others.
  TQelAddr AddrOf(const void* p) const;

  std::uint64_t Reserved() const { return reserve_; }
  std::uint64_t Committed() const { return committed_.load(std::memory_order_acquire); }
  [[noreturn]] static void RaiseAccess(TQelAddr addr);
  // Owners that poison parts of their blocks say so, so that the heap clears
  // the shadow up to there when it goes.
  void NotePoisoned(TQelAddr addr, std::uint32_t size);

 private:
  struct Header {
    std::uint32_t size;  // usable bytes
    std::uint32_t state;
  };
  static constexpr std::uint32_t kLive = 0x4C495645;
  static constexpr std::uint32_t kFree = 0x46524545;
  static constexpr std::uint32_t kLargeStep = 0x10000;
  static constexpr int kClasses = 13;  // 16 .. 64 KiB

  // A free large block: its usable size and how many of its bytes may still
  // be resident (an upper bound).
  struct FreeRun {
    std::uint32_t size;
    std::uint32_t resident;
  };
  using RunMap = std::map<TQelAddr, FreeRun>;

  TQelAddr Carve(std::uint32_t usable);
  void Commit(std::uint64_t end);
  Header* HeaderOf(TQelAddr addr) const;
  bool IsLiveLocked(TQelAddr addr) const;
  void Unpoison(TQelAddr addr, std::uint32_t size);
  void SetHeader(TQelAddr addr, std::uint32_t size, std::uint32_t state);
  void AddRun(TQelAddr addr, FreeRun run);
  FreeRun TakeRun(RunMap::iterator it);
  // Gives the tail of a block beyond usable bytes back as a free run when it
  // is large enough to be one.
  void SplitTail(TQelAddr addr, std::uint32_t total, std::uint32_t usable, std::uint32_t resident);
  void ReleasePages(TQelAddr addr, std::uint32_t size);
  void Trim();

  std::byte* base_ = nullptr;
  std::uint64_t reserve_ = 0;
  std::atomic<std::uint64_t> committed_{0};
  std::uint64_t bump_ = 0;
  std::uint64_t poisonedEnd_ = 0;
  mutable std::mutex lock_;
  std::vector<TQelAddr> small_[kClasses];
  // Free large blocks by address (for merging) and by size (best fit).
  RunMap runs_;
  // Free large runs by (size, address): best fit, and removal without a scan.
  std::set<std::pair<std::uint32_t, TQelAddr>> large_;
  std::uint64_t residentFree_ = 0;
};

// Host objects and native routines as 32-bit handles: slot index in the low 20
// bits (plus one, so 0 stays nil), a generation in the high 12 bits so that a
// handle to a removed entry is stale even when its slot is reused.
class TQelHandleTable {
 public:
  using THandle = std::uint32_t;

  TQelHandleTable() = default;
  ~TQelHandleTable();
  TQelHandleTable(const TQelHandleTable&) = delete;
  TQelHandleTable& operator=(const TQelHandleTable&) = delete;

  THandle Add(void* object, std::uint8_t kind);
  // EQelRunTimeError for nil, unknown or stale handles and for a handle of
  // another kind.
  void* Get(THandle handle, std::uint8_t kind) const {
    if (void* object = TryGet(handle, kind)) return object;
    RaiseInvalid(handle);
  }
  // Takes no lock: every use of a script object's header and of a host
  // object reads a handle.
  void* TryGet(THandle handle, std::uint8_t kind) const noexcept {
    const std::uint32_t index = handle & kIndexMask;
    if (index == 0) return nullptr;
    const Slot* s = SlotOf(index - 1);
    if (!s) return nullptr;
    const std::uint32_t expected = (handle >> kIndexBits) << kGenerationShift | std::uint32_t{kind} << 1 | 1u;
    if (s->state.load(std::memory_order_acquire) != expected) return nullptr;
    void* object = s->object.load(std::memory_order_acquire);
    // Removed (and maybe added again) meanwhile: the object read may be another's.
    return s->state.load(std::memory_order_relaxed) == expected ? object : nullptr;
  }
  // False for a handle that is not live.
  bool Remove(THandle handle);
  // A live handle stands for another object from now on; false when not live.
  bool Replace(THandle handle, void* object);
  std::size_t Count() const;

 private:
  // Slot index + 1 in the low bits, so that 0 stays nil; the generation above.
  static constexpr std::uint32_t kIndexBits = 20;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kGenerationMask = 0xFFF;
  static constexpr std::uint32_t kPageSize = 1024;
  static constexpr std::uint32_t kGenerationShift = 16;
  // Slots lie in pages that never move, so that readers need no lock. The
  // state is (generation << 16) | (kind << 1) | live; it changes, and the
  // object with it, only under the lock.
  struct Slot {
    std::atomic<std::uint32_t> state{0};
    std::atomic<void*> object{nullptr};
  };
  Slot* SlotOf(std::uint32_t index) const {
    Slot* page = pages_[index / kPageSize].load(std::memory_order_acquire);
    return page ? &page[index % kPageSize] : nullptr;
  }
  [[noreturn]] static void RaiseInvalid(THandle handle);
  // Under the lock: the slot of a live handle, else nil.
  Slot* LiveSlot(THandle handle) const;

  mutable TQelLightLock lock_;
  std::array<std::atomic<Slot*>, ((1u << kIndexBits) + kPageSize - 1) / kPageSize> pages_{};
  std::uint32_t used_ = 0;
  std::vector<std::uint32_t> free_;
  std::size_t count_ = 0;
};

}  // namespace vesk
