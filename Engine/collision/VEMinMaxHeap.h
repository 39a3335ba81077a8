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
  std::vector<void*>& Items() { return FItems; }

 private:
  void SiftDown(std::int32_t index, std::int32_t count);
  std::int32_t SiftUp(std::int32_t index);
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
