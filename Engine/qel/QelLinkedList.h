#pragma once
// Doubly linked lists of untyped items for the machine's collections that
// change far more often than they are indexed (live script objects, native
// call records, coroutines). Nodes can come from a cache that recycles them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/qel/QelScriptHeap.h"

namespace vesk {

// TQelLightLock that its owner may enter again.
class TQelRecursiveLightLock {
 public:
  void lock() noexcept {
    const std::thread::id self = std::this_thread::get_id();
    // Only this thread ever stores its own id here.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    lock_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void unlock() noexcept {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    lock_.unlock();
  }

 private:
  TQelLightLock lock_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

struct TQelLinkedListNode {
  TQelLinkedListNode* Prev;
  TQelLinkedListNode* Next;
  void* Data;
};

class TQelLinkedListCache {
 public:
  explicit TQelLinkedListCache(std::int32_t capacity);
  ~TQelLinkedListCache();
  TQelLinkedListCache(const TQelLinkedListCache&) = delete;
  TQelLinkedListCache& operator=(const TQelLinkedListCache&) = delete;

  TQelLinkedListNode* GetNode();
  void PutNode(TQelLinkedListNode* node);
  std::int32_t Capacity() const { return capacity_; }
  // Spare nodes held.
  std::int32_t SpareCount() const { return top_ + 1; }

 private:
  std::vector<TQelLinkedListNode*> nodes_;
  std::int32_t capacity_;
  std::int32_t top_;
};

class TQelLinkedList {
 public:
  TQelLinkedList() = default;
  TQelLinkedList(TQelLinkedListCache* cache, bool ownsCache) : cache_(cache), ownsCache_(ownsCache) {}
  ~TQelLinkedList();
  TQelLinkedList(const TQelLinkedList&) = delete;
  TQelLinkedList& operator=(const TQelLinkedList&) = delete;

  TQelLinkedListNode* Add(void* data);
  bool Remove(TQelLinkedListNode* node);
  // Indexed access is one step per call when walking up or down by one.
  TQelLinkedListNode* NodeAt(std::int32_t index);
  void* GetItemAt(std::int32_t index);
  bool DeleteAt(std::int32_t index) { return Remove(NodeAt(index)); }
  std::int32_t IndexOf(const void* data) const;
  void Clear();

  std::int32_t Count() const { return count_; }
  TQelLinkedListNode* First() const { return first_; }
  TQelLinkedListNode* Last() const { return last_; }
  TQelLinkedListNode* CursorNode() const { return cursorNode_; }
  std::int32_t CursorIndex() const { return cursorIndex_; }

 private:
  void Release(TQelLinkedListNode* node);

  TQelLinkedListNode* first_ = nullptr;
  TQelLinkedListNode* last_ = nullptr;
  std::int32_t count_ = 0;
  TQelLinkedListCache* cache_ = nullptr;
  bool ownsCache_ = false;
  TQelLinkedListNode* cursorNode_ = nullptr;
  std::int32_t cursorIndex_ = -1;
};

class TQelThreadLinkedList {
 public:
  TQelThreadLinkedList() : list_(std::make_unique<TQelLinkedList>()) {}
  TQelThreadLinkedList(TQelLinkedListCache* cache, bool ownsCache)
      : list_(std::make_unique<TQelLinkedList>(cache, ownsCache)) {}
  ~TQelThreadLinkedList();

  // Lock returns the inner list; every Lock is paired with an Unlock.
  TQelLinkedList& Lock() {
    lock_.lock();
    return *list_;
  }
  void Unlock() { lock_.unlock(); }
  TQelLinkedListNode* Add(void* data);
  void Clear();

 private:
  TQelRecursiveLightLock lock_;
  std::unique_ptr<TQelLinkedList> list_;
};

}  // namespace vesk
