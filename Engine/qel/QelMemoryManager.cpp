#include "Engine/qel/QelMemoryManager.h"

#include <cassert>

#include "Engine/qel/QelPoison.h"

namespace vesk {

TQelMemoryManager::TQelMemoryManager(TQelScriptHeap& heap) : heap_(heap) {
  freeList_.resize(kChunkCount);
  BuildBlock();
}

TQelMemoryManager::~TQelMemoryManager() {
  ReleaseBlock();
}

void TQelMemoryManager::BuildBlock() {
  ReleaseBlock();
  blockStart_ = heap_.AllocZeroed(kBlockSize);
  blockEnd_ = blockStart_ + kBlockSize - 1;
  for (std::int32_t i = 0; i < kChunkCount; ++i) {
    freeList_[static_cast<std::size_t>(i)] = blockStart_ + static_cast<std::uint32_t>(i) * kChunkSize;
    assert(freeList_[static_cast<std::size_t>(i)] < blockEnd_);
  }
  top_ = kChunkCount - 1;
  for (auto& word : live_) word.store(0, std::memory_order_relaxed);
  VX_QEL_POISON(heap_.Ptr(blockStart_, kBlockSize), kBlockSize);
  heap_.NotePoisoned(blockStart_, kBlockSize);
}

void TQelMemoryManager::ReleaseBlock() {
  if (blockStart_) {
    // The heap poisons only a freed block's head; the rest of the chunk
    // poisoning is ours to undo, or the block's next owner trips over it.
    VX_QEL_UNPOISON(heap_.Ptr(blockStart_, kBlockSize), kBlockSize);
    heap_.Free(blockStart_);
  }
  blockStart_ = blockEnd_ = 0;
  top_ = -1;
}

TQelAddr TQelMemoryManager::PlainGetMem(std::uint32_t size) {
  if (top_ < 0 || size > kChunkSize) return heap_.Alloc(size);
  const TQelAddr p = freeList_[static_cast<std::size_t>(top_--)];
  std::atomic<std::uint64_t>& live = LiveWord(p - blockStart_);
  live.store(live.load(std::memory_order_relaxed) | LiveMask(p - blockStart_), std::memory_order_relaxed);
  VX_QEL_UNPOISON(heap_.Ptr(p, kChunkSize), size == 0 ? 1 : size);
  return p;
}

void TQelMemoryManager::PlainFreeMem(TQelAddr p) {
  if (!InBlock(p)) {
    heap_.Free(p);
    return;
  }
  // A chunk released twice (or an address inside one) would be handed out
  // twice; the caller's fault, and never a second owner of the chunk.
  if (!IsLive(p)) return;
  std::atomic<std::uint64_t>& live = LiveWord(p - blockStart_);
  live.store(live.load(std::memory_order_relaxed) & ~LiveMask(p - blockStart_), std::memory_order_relaxed);
  freeList_[static_cast<std::size_t>(++top_)] = p;
  VX_QEL_POISON(heap_.Ptr(p, kChunkSize), kChunkSize);
}

void TQelMemoryManager::SetThreadSafe(bool threadSafe) {
  if (threadSafe == IsThreadSafe()) return;
  if (threadSafe)
    lock_ = std::make_unique<TQelLightLock>();
  else
    lock_.reset();
}

}  // namespace vesk
