#pragma once
// A binary heap of untyped item references ordered by a caller's comparison.
// It never owns its items. The navigation-mesh search keeps its open list in
// a TVEMinHeapList.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vesk {

class TVEAbstractHeap;

// result < 0: itemA orders before itemB; 0 equal; > 0 after.
using TVEHeapCompareEvent = std::function<void(TVEAbstractHeap* sender, void* itemA, void* itemB, int& result)>;

class TVEAbstractHeap {
 public:
  explicit TVEAbstractHeap(TVEHeapCompareEvent compare);
  virtual ~TVEAbstractHeap();
  TVEAbstractHeap(const TVEAbstractHeap&) = delete;
  TVEAbstractHeap& operator=(const TVEAbstractHeap&) = delete;

  // The virtual constructor: an empty heap of this class.
  virtual std::unique_ptr<TVEAbstractHeap> Create(TVEHeapCompareEvent compare) const;
  virtual int Compare(std::int32_t indexA, std::int32_t indexB);
  // Ascending by Compare. The plain heap then needs a Heapify before its next
  // Push or Pop; a min-heap list is valid as sorted.
  virtual void Sort();

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void* GetItem(std::int32_t index) const { return FItems[static_cast<std::size_t>(index)]; }
  bool IsEmpty() const { return FItems.empty(); }
  void* Last() const { return FItems.empty() ? nullptr : FItems.back(); }
  bool Valid() const { return FValid; }

  void Clear();
  void Push(void* item);
  // None outside 0..Count-1, and nothing changes.
  void* Pop(std::int32_t index);
  void* PopTop() { return Pop(0); }
  void Heapify();
  // Restores the order around one item whose key changed in place: it moves
  // up or down as needed. Ignored outside the heap.
  void Update(std::int32_t index);

 protected:
  void SetValid(bool value) { FValid = value; }
  const std::vector<void*>& Items() const { return FItems; }
  // The sift steps, through Compare. A heap that knows its items overrides
  // them with SiftDownBy/SiftUpBy and a comparison the compiler can inline.
  virtual void SiftDown(std::int32_t index, std::int32_t count);
  virtual std::int32_t SiftUp(std::int32_t index);
  // compare(indexA, indexB) answers like Compare.
  template <class CompareAt>
  void SiftDownBy(std::int32_t index, std::int32_t count, CompareAt compare) {
    for (;;) {
      const std::int32_t right = 2 * index + 2, left = right - 1;
      std::int32_t best = left < count && compare(left, index) <= 0 ? left : index;
      if (right < count && compare(right, index) <= 0 && compare(right, left) <= 0) best = right;
      if (best == index) return;
      Swap(best, index);
      index = best;
    }
  }
  template <class CompareAt>
  std::int32_t SiftUpBy(std::int32_t index, CompareAt compare) {
    // Stopping at the first parent that orders before leaves the order a
    // walk to the root would: every parent above already orders before it.
    while (index > 0) {
      const std::int32_t parent = (index - 1) / 2;
      if (compare(index, parent) >= 0) break;
      Swap(index, parent);
      index = parent;
    }
    return index;
  }

 private:
  void Swap(std::int32_t a, std::int32_t b) { std::swap(FItems[std::size_t(a)], FItems[std::size_t(b)]); }

  std::vector<void*> FItems;
  TVEHeapCompareEvent FCompare;
  bool FValid = true;
};

class TVEMinHeapList : public TVEAbstractHeap {
 public:
  using TVEAbstractHeap::TVEAbstractHeap;
  std::unique_ptr<TVEAbstractHeap> Create(TVEHeapCompareEvent compare) const override;
  void Sort() override;
};

}  // namespace vesk
