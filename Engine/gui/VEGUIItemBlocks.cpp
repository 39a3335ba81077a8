#include "Engine/gui/VEGUIBase.h"

#include <atomic>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VX_GUI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_GUI_ASAN 1
#endif
#endif

#ifdef VX_GUI_ASAN
#include <sanitizer/asan_interface.h>
#define VX_GUI_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VX_GUI_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VX_GUI_POISON(p, n) ((void)(p), (void)(n))
#define VX_GUI_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vesk {

// A block that items of one load are cut from. It lives while any of them
// does, or while the load still cuts from it.
struct TVEGUIItemBlocks::TBlock {
  std::atomic<std::int32_t> Users{1};
};

namespace {

// Before every item: the block it was cut from, none for one from the heap.
struct alignas(16) TGUIItemHeader {
  TVEGUIItemBlocks::TBlock* Block;
};
constexpr std::size_t kGUIItemHeader = sizeof(TGUIItemHeader);
constexpr std::size_t kGUIBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kGUIBlockStart = (sizeof(TVEGUIItemBlocks::TBlock) + 15) & ~std::size_t{15};

thread_local TVEGUIItemBlocks* tGUIItemBlocks = nullptr;

void ReleaseGUIBlock(TVEGUIItemBlocks::TBlock* block) noexcept {
  if (block && block->Users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    VX_GUI_UNPOISON(block, kGUIBlockBytes);
    block->~TBlock();
    ::operator delete(block);
  }
}

}  // namespace

TVEGUIItemBlocks::TVEGUIItemBlocks() : FOuter(tGUIItemBlocks) { tGUIItemBlocks = this; }

TVEGUIItemBlocks::~TVEGUIItemBlocks() {
  tGUIItemBlocks = FOuter;
  ReleaseGUIBlock(FBlock);
}

void* TVEGUIItemBlocks::Take(std::size_t bytes) {
  const std::size_t n = kGUIItemHeader + ((bytes + 15) & ~std::size_t{15});
  // A rare large item is not worth a block's tail.
  if (n > kGUIBlockBytes / 8) return nullptr;
  if (!FBlock || static_cast<std::size_t>(FEnd - FNext) < n) {
    auto* raw = static_cast<char*>(::operator new(kGUIBlockBytes));
    TBlock* block = new (raw) TBlock();
    ReleaseGUIBlock(FBlock);
    FBlock = block;
    FNext = raw + kGUIBlockStart;
    FEnd = raw + kGUIBlockBytes;
    // What is not handed out is off limits, so a stray access is reported.
    VX_GUI_POISON(FNext, static_cast<std::size_t>(FEnd - FNext));
  }
  char* p = FNext;
  FNext += n;
  VX_GUI_UNPOISON(p, n);
  FBlock->Users.fetch_add(1, std::memory_order_relaxed);
  new (p) TGUIItemHeader{FBlock};
  return p + kGUIItemHeader;
}

void* TVEGUIItem::operator new(std::size_t size) {
  if (TVEGUIItemBlocks* blocks = tGUIItemBlocks)
    if (void* p = blocks->Take(size)) return p;
  auto* raw = static_cast<char*>(::operator new(kGUIItemHeader + size));
  new (raw) TGUIItemHeader{nullptr};
  return raw + kGUIItemHeader;
}

void TVEGUIItem::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  char* raw = static_cast<char*>(p) - kGUIItemHeader;
  TVEGUIItemBlocks::TBlock* block = reinterpret_cast<TGUIItemHeader*>(raw)->Block;
  if (!block) {
    ::operator delete(raw);
    return;
  }
  // A freed item's room is not reused; the block goes with its last item.
  VX_GUI_POISON(raw, kGUIItemHeader + ((size + 15) & ~std::size_t{15}));
  ReleaseGUIBlock(block);
}

}  // namespace vesk
