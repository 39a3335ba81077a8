/*
 * Implements the node cache as a stack of spare nodes, the doubly linked list that takes nodes
 * from it when given one, and a lock wrapper around a list. The list keeps a cursor (node and
 * index) from the last indexed lookup so neighbouring indexes cost one step, and any removal
 * resets it.
 */
#include "Engine/qel/QelLinkedList.h"

namespace vesk {

// A negative capacity becomes 0; the cache starts full, with top_ at capacity - 1.
TQelLinkedListCache::TQelLinkedListCache(std::int32_t capacity) : capacity_(capacity < 0 ? 0 : capacity) {
  nodes_.resize(static_cast<std::size_t>(capacity_));
  for (auto& n : nodes_) n = new TQelLinkedListNode{};
  top_ = capacity_ - 1;
}

TQelLinkedListCache::~TQelLinkedListCache() {
  // Only the spare nodes up to top_ are freed; nodes handed out belong to their lists.
  for (std::int32_t i = 0; i <= top_; ++i) delete nodes_[static_cast<std::size_t>(i)];
}

TQelLinkedListNode* TQelLinkedListCache::GetNode() {
  // An empty cache still serves by allocating.
  if (top_ < 0) return new TQelLinkedListNode{};
  return nodes_[static_cast<std::size_t>(top_--)];
}

void TQelLinkedListCache::PutNode(TQelLinkedListNode* node) {
  // A full cache deletes the returned node instead of keeping it.
  if (top_ >= capacity_ - 1) {
    delete node;
    return;
  }
  nodes_[static_cast<std::size_t>(++top_)] = node;
}

TQelLinkedList::~TQelLinkedList() {
  Clear();
  if (ownsCache_) delete cache_;
}

TQelLinkedListNode* TQelLinkedList::Add(void* data) {
  TQelLinkedListNode* node = cache_ ? cache_->GetNode() : new TQelLinkedListNode{};
  node->Prev = last_;
  node->Next = nullptr;
  node->Data = data;
  if (last_)
    last_->Next = node;
  else
    first_ = node;
  last_ = node;
  ++count_;
  return node;
}

void TQelLinkedList::Release(TQelLinkedListNode* node) {
  // A released node must not stay reachable through the cursor.
  if (node == cursorNode_) {
    cursorNode_ = nullptr;
    cursorIndex_ = -1;
  }
  if (cache_)
    cache_->PutNode(node);
  else
    delete node;
}

bool TQelLinkedList::Remove(TQelLinkedListNode* node) {
  if (!node) return false;
  if (node->Prev)
    node->Prev->Next = node->Next;
  else
    first_ = node->Next;
  if (node->Next)
    node->Next->Prev = node->Prev;
  else
    last_ = node->Prev;
  Release(node);
  --count_;
  // Positions after the node moved down by one.
  cursorNode_ = nullptr;
  cursorIndex_ = -1;
  return true;
}

TQelLinkedListNode* TQelLinkedList::NodeAt(std::int32_t index) {
  if (cursorNode_) {
    if (index == cursorIndex_) return cursorNode_;
    // Steps by one from the cursor; stepping past either end returns null and sets the index to
    // -1.
    if (index == cursorIndex_ + 1 || index == cursorIndex_ - 1) {
      cursorNode_ = index > cursorIndex_ ? cursorNode_->Next : cursorNode_->Prev;
      cursorIndex_ = cursorNode_ ? index : -1;
      return cursorNode_;
    }
  }
  TQelLinkedListNode* node = first_;
  std::int32_t position = 0;
  // The walk starts from the cursor when the index lies at or after it: with the cursor at 5,
  // index 8 takes three steps instead of eight.
  if (cursorNode_ && index >= cursorIndex_) {
    node = cursorNode_;
    position = cursorIndex_;
  }
  for (; node; node = node->Next, ++position) {
    if (position == index) {
      cursorNode_ = node;
      cursorIndex_ = index;
      return node;
    }
  }
  return nullptr;
}

void* TQelLinkedList::GetItemAt(std::int32_t index) {
  TQelLinkedListNode* node = NodeAt(index);
  return node ? node->Data : nullptr;
}

// Linear search; the first node holding data wins.
std::int32_t TQelLinkedList::IndexOf(const void* data) const {
  std::int32_t i = 0;
  for (const TQelLinkedListNode* n = first_; n; n = n->Next, ++i)
    if (n->Data == data) return i;
  return -1;
}

// Each node goes back to the cache or is deleted; the cursor node is among them, so Release resets
// the cursor.
void TQelLinkedList::Clear() {
  TQelLinkedListNode* n = first_;
  while (n) {
    TQelLinkedListNode* next = n->Next;
    Release(n);
    n = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
}

TQelThreadLinkedList::~TQelThreadLinkedList() {
  // Taking the lock makes destruction wait for a thread holding it through Lock.
  std::lock_guard<TQelRecursiveLightLock> guard(lock_);
  list_.reset();
}

TQelLinkedListNode* TQelThreadLinkedList::Add(void* data) {
  std::lock_guard<TQelRecursiveLightLock> guard(lock_);
  return list_->Add(data);
}

void TQelThreadLinkedList::Clear() {
  std::lock_guard<TQelRecursiveLightLock> guard(lock_);
  list_->Clear();
}

}  // namespace vesk
