#pragma once
// Small blocks of a run time: every request of up to 128 bytes is served from
// one pre-allocated block of 12,288 chunks through a stack of free chunks;
// larger requests, and all requests once the chunks run out, go to the script
// heap. Everything it hands out is a script address.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Engine/qel/QelScriptHeap.h"

namespace vesk {

class TQelMemoryManager {
 public:
  static constexpr std::uint32_t kBlockSize = 0x180000;
  static constexpr std::uint32_t kChunkSize = 128;
  static constexpr std::int32_t kChunkCount = 0x3000;

  explicit TQelMemoryManager(TQelScriptHeap& heap);
  ~TQelMemoryManager();
  TQelMemoryManager(const TQelMemoryManager&) = delete;
  TQelMemoryManager& operator=(const TQelMemoryManager&) = delete;

  // A chunk comes back as it was left; only fresh chunks are zero.
  TQelAddr GetMem(std::uint32_t size) {
    if (lock_) {
      std::lock_guard<TQelLightLock> guard(*lock_);
      return PlainGetMem(size);
    }
    return PlainGetMem(size);
  }
  void GetMem(TQelAddr& variable, std::uint32_t size) { variable = GetMem(size); }
  void FreeMem(TQelAddr p) {
    if (lock_) {
      std::lock_guard<TQelLightLock> guard(*lock_);
      PlainFreeMem(p);
      return;
    }
    PlainFreeMem(p);
  }
  void FreeMem(TQelAddr p, std::uint32_t /*size*/) { FreeMem(p); }

  // Switching modes is not synchronised: the run time does it under its own lock.
  void SetThreadSafe(bool threadSafe);
  bool IsThreadSafe() const { return lock_ != nullptr; }
  const void* LockObject() const { return lock_.get(); }

  TQelScriptHeap& Heap() const { return heap_; }
  TQelAddr BlockStart() const { return blockStart_; }
  TQelAddr BlockEnd() const { return blockEnd_; }
  std::int32_t Top() const { return top_; }
  bool InBlock(TQelAddr p) const { return blockStart_ != 0 && p >= blockStart_ && p <= blockEnd_; }
  // Whether p is a block this manager handed out and has not taken back: a
  // chunk's start, or a live block of the heap. Reads no byte of the block.
  bool IsLive(TQelAddr p) const {
    if (!InBlock(p)) return heap_.IsLive(p);
    const std::uint32_t offset = p - blockStart_;
    return offset % kChunkSize == 0 && (LiveWord(offset).load(std::memory_order_relaxed) & LiveMask(offset)) != 0;
  }

 private:
  // The live bit of the chunk at this offset in the block.
  std::atomic<std::uint64_t>& LiveWord(std::uint32_t offset) const { return live_[offset / kChunkSize / 64]; }
  static std::uint64_t LiveMask(std::uint32_t offset) { return std::uint64_t{1} << (offset / kChunkSize % 64); }
  void BuildBlock();
  void ReleaseBlock();
  TQelAddr PlainGetMem(std::uint32_t size);
  void PlainFreeMem(TQelAddr p);

  TQelScriptHeap& heap_;
  TQelAddr blockStart_ = 0;
  TQelAddr blockEnd_ = 0;
  std::int32_t top_ = -1;
  std::vector<TQelAddr> freeList_;
  // One bit per chunk, set while it is handed out. Changed only where the
  // free list changes (under the lock in thread-safe mode); atomic so that
  // IsLive may read it from any thread.
  mutable std::array<std::atomic<std::uint64_t>, kChunkCount / 64> live_{};
  std::unique_ptr<TQelLightLock> lock_;
};

}  // namespace vesk
