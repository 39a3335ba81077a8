/*
 * Implements a binary heap over a vector of item pointers in which the children of slot i sit at
 * 2i+1 and 2i+2. FValid records whether the array is in heap order. Sort clears it, and Push, Pop
 * and Update restore the order with Heapify before they rely on it. All ordering goes through the
 * caller's callback.
 */
#include "Engine/engine/collision/VEMinMaxHeap.h"

#include <algorithm>

namespace vesk {

TVEAbstractHeap::TVEAbstractHeap(TVEHeapCompareEvent compare) : FCompare(std::move(compare)) {}

TVEAbstractHeap::~TVEAbstractHeap() { Clear(); }

std::unique_ptr<TVEAbstractHeap> TVEAbstractHeap::Create(TVEHeapCompareEvent compare) const {
  return std::make_unique<TVEAbstractHeap>(std::move(compare));
}

// Without a callback the result stays 0, so all items compare equal and no sift moves anything.
int TVEAbstractHeap::Compare(std::int32_t indexA, std::int32_t indexB) {
  int result = 0;
  if (FCompare) FCompare(this, GetItem(indexA), GetItem(indexB), result);
  return result;
}

void TVEAbstractHeap::Sort() {
  // A merge sort: a comparison that is not a strict order (NaN keys) cannot
  // make it read outside the array.
  std::stable_sort(FItems.begin(), FItems.end(), [this](void* a, void* b) {
    int result = 0;
    if (FCompare) FCompare(this, a, b, result);
    return result < 0;
  });
  // After a stable ascending sort, the plain heap marks itself unordered.
  FValid = false;
}

void TVEAbstractHeap::Clear() {
  FItems.clear();
  // An empty array is trivially in heap order.
  FValid = true;
}

void TVEAbstractHeap::SiftDown(std::int32_t index, std::int32_t count) {
  SiftDownBy(index, count, [this](std::int32_t a, std::int32_t b) { return Compare(a, b); });
}

std::int32_t TVEAbstractHeap::SiftUp(std::int32_t index) {
  return SiftUpBy(index, [this](std::int32_t a, std::int32_t b) { return Compare(a, b); });
}

// Heapify comes first because SiftUp assumes that the slots above the new item are already in heap
// order.
void TVEAbstractHeap::Push(void* item) {
  if (!FValid) Heapify();
  FItems.push_back(item);
  SiftUp(Count() - 1);
}

// The last item fills the vacated slot. With Count 1, the only item is returned and the array
// empties.
void* TVEAbstractHeap::Pop(std::int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  if (!FValid) Heapify();
  void* result = FItems[static_cast<std::size_t>(index)];
  if (Count() < 2) {
    FItems.pop_back();
    return result;
  }
  FItems[static_cast<std::size_t>(index)] = FItems.back();
  FItems.pop_back();
  // The item moved into an inner slot may order before its new parent.
  if (index < Count()) Update(index);
  return result;
}

void TVEAbstractHeap::Update(std::int32_t index) {
  if (index < 0 || index >= Count()) return;
  if (!FValid) {
    Heapify();
    return;
  }
  // If SiftUp moved the item, it now sits under a parent that orders before it and above children
  // that order after it, so only an item that did not move needs SiftDown.
  if (SiftUp(index) == index) SiftDown(index, Count());
}

void TVEAbstractHeap::Heapify() {
  // Starts at Count/2 and moves toward the root. For Count 5 it visits slots 2, 1 and 0, and slot
  // 2 has no children, so nothing happens there.
  for (std::int32_t i = Count() / 2; i >= 0; --i) SiftDown(i, Count());
  FValid = true;
}

std::unique_ptr<TVEAbstractHeap> TVEMinHeapList::Create(TVEHeapCompareEvent compare) const {
  return std::make_unique<TVEMinHeapList>(std::move(compare));
}

void TVEMinHeapList::Sort() {
  TVEAbstractHeap::Sort();
  // An ascending array is a valid min-heap.
  SetValid(true);
}

}  // namespace vesk
