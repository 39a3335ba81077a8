#pragma once
// The engine's light-weight containers of untyped pointers. None owns what it
// holds. TVEList's capacity steps and compaction are observable (the engine's
// per-frame lists are sized by them), so its storage is managed by hand.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Engine/foundation/util/VEException.h"

namespace vesk {

// --- TVEList ---------------------------------------------------------------------------------

class TVEList {
 public:
  using TCompare = int (*)(void* a, void* b);
  using TCompareMethod = std::function<int(void* a, void* b, void* context)>;

  TVEList();

  // Returns the item's index.
  std::int32_t Add(void* item);
  // Shifts the following items down; ignored outside 0..Count-1.
  void Delete(std::int32_t index);
  // None outside the list.
  void* GetItem(std::int32_t index) const;
  // Ignored outside the list.
  void SetItem(std::int32_t index, void* item);
  // Last index holding the item, -1 when absent.
  std::int32_t IndexOf(const void* item) const;
  // Deletes the first occurrence.
  void Remove(const void* item);
  void Clear();
  void Sort(TCompare compare);
  void SortWithMethod(const TCompareMethod& compare, void* context);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return capacity_; }
  void* operator[](std::int32_t index) const { return GetItem(index); }

 private:
  void Changed();
  void Reallocate(std::int32_t capacity);
  template <class Cmp>
  void QuickSort(std::int32_t low, std::int32_t high, const Cmp& cmp);

  std::unique_ptr<void*[]> items_;
  std::int32_t capacity_ = 0;
  std::int32_t count_ = 0;
  std::int32_t changes_ = 0;
};

// --- TVEFloatList ----------------------------------------------------------------------------

// A list of single-precision floats; an index outside the list raises ERangeError.
class TVEFloatList {
 public:
  std::int32_t Add(float value);
  float GetItem(std::int32_t index) const;
  void SetItem(std::int32_t index, float value);
  void Delete(std::int32_t index);
  void Clear() { items_.clear(); }
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  float operator[](std::int32_t index) const { return GetItem(index); }

 private:
  void Check(std::int32_t index) const;
  std::vector<float> items_;
};

// --- TVELinkedList ---------------------------------------------------------------------------

struct TVELinkedListNode {
  TVELinkedListNode* Prev = nullptr;
  TVELinkedListNode* Next = nullptr;
  void* Data = nullptr;
};

// A fixed stack of spare nodes: lists that take their nodes from it allocate
// nothing per insertion while it has nodes.
class TVELinkedListCache {
 public:
  explicit TVELinkedListCache(std::int32_t capacity);
  ~TVELinkedListCache();
  TVELinkedListCache(const TVELinkedListCache&) = delete;
  TVELinkedListCache& operator=(const TVELinkedListCache&) = delete;

  // A spare node, or a new heap node when none is left.
  TVELinkedListNode* Acquire();
  // Keeps the node when there is room, frees it otherwise.
  void Release(TVELinkedListNode* node);

  std::int32_t Capacity() const { return capacity_; }
  // Spare nodes held now.
  std::int32_t FreeCount() const { return top_; }

 private:
  std::unique_ptr<TVELinkedListNode*[]> nodes_;
  std::int32_t capacity_;
  std::int32_t top_ = 0;
};

class TVELinkedList;
class TVELinkedListEnumerator;

// The callback clears `continueFlag` to stop the walk.
using TVELinkedListEnumProc = std::function<void(TVELinkedList& list, void* data, bool& continueFlag)>;

// Marks a list whose nodes belong to its callers (a node inside each linked
// object): such a list never allocates or frees a node.
struct TVEExternalNodes {};

class TVELinkedList {
 public:
  TVELinkedList() = default;
  explicit TVELinkedList(TVEExternalNodes) : external_(true) {}
  // Takes its nodes from the cache; frees the cache with itself when it owns it.
  TVELinkedList(TVELinkedListCache* cache, bool ownsCache);
  static std::unique_ptr<TVELinkedList> CreateCached(TVELinkedListCache* cache, bool ownsCache) {
    return std::make_unique<TVELinkedList>(cache, ownsCache);
  }
  ~TVELinkedList();
  TVELinkedList(const TVELinkedList&) = delete;
  TVELinkedList& operator=(const TVELinkedList&) = delete;

  // Raise EVEException on a list of external nodes.
  TVELinkedListNode* Add(void* data);
  TVELinkedListNode* AddFirst(void* data);
  // Appends a caller's unlinked node holding data (lists of external nodes
  // only); removal unlinks it and leaves it to the caller.
  TVELinkedListNode* AddNode(TVELinkedListNode* node, void* data);
  // The first node holding the data; false when none.
  bool Remove(void* data);
  // False for no node.
  bool RemoveEntity(TVELinkedListNode* node);
  bool Delete(std::int32_t index);
  void Clear();

  bool ContainsItem(const void* data) const { return EntityOfItem(data) != nullptr; }
  TVELinkedListNode* EntityOfItem(const void* data) const;
  std::int32_t IndexOf(const void* data) const;
  // None outside the list.
  void* GetItemAt(std::int32_t index);
  static TVELinkedListNode* Next(const TVELinkedListNode* node) { return node ? node->Next : nullptr; }

  // Number of callback calls. The callback may change the list: a removed
  // node is not visited, and the walk goes on from the removed node's
  // successor (none when it was the last); clearing or destroying the list
  // ends it. Nodes added behind a node still listed are visited.
  std::int32_t Enumerate(const TVELinkedListEnumProc& callback);
  std::int32_t EnumerateReverse(const TVELinkedListEnumProc& callback);
  std::unique_ptr<TVELinkedListEnumerator> GetEnumerator();

  std::int32_t Count() const { return count_; }
  TVELinkedListNode* Head() const { return head_; }
  TVELinkedListNode* Tail() const { return tail_; }
  // Index of the remembered node of indexed access; -1 when none.
  std::int32_t CursorIndex() const { return cursor_ ? cursorIndex_ : -1; }

 private:
  friend class TVELinkedListEnumerator;
  // A walk in progress (Enumerate or an enumerator); removals move its place
  // off the removed node.
  struct TWalk {
    TVELinkedListNode* At = nullptr;
    bool Forward = true;
    bool AtRemoved = false;  // At is already the removed node's successor
    bool ListGone = false;
    TWalk* Outer = nullptr;  // started before
    TWalk* Inner = nullptr;  // started after
  };
  class TWalkScope;
  void Join(TWalk& walk);
  void Leave(TWalk& walk);

  std::int32_t Walk(const TVELinkedListEnumProc& callback, bool forward);
  TVELinkedListNode* NewNode(void* data);
  TVELinkedListNode* LinkLast(TVELinkedListNode* node);
  void FreeNode(TVELinkedListNode* node);
  TVELinkedListNode* NodeAt(std::int32_t index);
  // Unlinks and frees; `index` is the node's position when known, else -1.
  void Unlink(TVELinkedListNode* node, std::int32_t index);

  TVELinkedListNode* head_ = nullptr;
  TVELinkedListNode* tail_ = nullptr;
  std::int32_t count_ = 0;
  TVELinkedListCache* cache_ = nullptr;
  bool ownsCache_ = false;
  bool external_ = false;
  TVELinkedListNode* cursor_ = nullptr;
  std::int32_t cursorIndex_ = 0;
  TWalk* walks_ = nullptr;  // the latest started; Outer leads to the others
};

// Follows removals like Enumerate: a removed current node moves it to the
// successor; after the list is cleared or destroyed it finds nothing more.
class TVELinkedListEnumerator {
 public:
  // Raises EVEException "List must not be nil" for no list.
  explicit TVELinkedListEnumerator(TVELinkedList* list);
  ~TVELinkedListEnumerator();
  TVELinkedListEnumerator(const TVELinkedListEnumerator&) = delete;
  TVELinkedListEnumerator& operator=(const TVELinkedListEnumerator&) = delete;

  bool MoveNext();
  void Reset();
  void* Current() const { return current_; }

 private:
  TVELinkedList* list_;
  TVELinkedList::TWalk walk_;  // At: the current node
  bool started_ = false;
  void* current_ = nullptr;
};

// A linked list behind one lock: Add and RemoveEntity lock for themselves;
// LockList hands out the inner list until UnlockList. The lock is recursive:
// code called during a walk may add and remove on the same thread.
class TVEThreadLinkedList {
 public:
  TVEThreadLinkedList(TVELinkedListCache* cache = nullptr, bool ownsCache = false);
  explicit TVEThreadLinkedList(TVEExternalNodes);
  ~TVEThreadLinkedList();

  TVELinkedListNode* Add(void* data);
  bool RemoveEntity(TVELinkedListNode* node);
  TVELinkedList& LockList();
  void UnlockList();

 private:
  std::recursive_mutex lock_;
  std::unique_ptr<TVELinkedList> list_;
};

// --- TVEAddressSet ---------------------------------------------------------------------------

// Which 8-byte aligned addresses are members, answered in O(1) without
// reading what they point to (so an address whose object is gone is safe to
// ask about): one bit per 8 bytes of address space, in leaves of bits made on
// first use and given back when empty. Addresses made one after another
// share a leaf. Not locked.
class TVEAddressSet {
 public:
  TVEAddressSet() = default;
  ~TVEAddressSet();
  TVEAddressSet(const TVEAddressSet&) = delete;
  TVEAddressSet& operator=(const TVEAddressSet&) = delete;

  // False when present already; raises EVEException for an address that is
  // not 8-byte aligned.
  bool Insert(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    if ((a & 7) || (a >> kLeafShift) != lastIndex_) return InsertSlow(a);
    return Set(*last_, a);
  }
  // False when absent.
  bool Erase(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    if ((a & 7) || (a >> kLeafShift) != lastIndex_) return EraseSlow(a);
    return Reset(*last_, a);
  }
  // False for an address that is not 8-byte aligned.
  bool Contains(const void* address) const {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    if (a & 7) return false;
    const TLeaf* leaf = (a >> kLeafShift) == lastIndex_ ? last_ : LeafOf(a, false);
    return leaf && (leaf->Bits[WordOf(a)] & MaskOf(a)) != 0;
  }
  std::size_t Count() const { return count_; }
  void Clear();

 private:
  // 2 MiB of addresses per leaf, 32 KiB of bits mapped from the system
  // directly: leaves from the C heap were requests large enough to make
  // glibc merge its fast free lists, which slowed every allocation of
  // objects after them.
  static constexpr unsigned kLeafShift = 21;
  static constexpr std::size_t kLeafBytes = (std::size_t{1} << kLeafShift) / 8 / 8;
  struct TLeaf {
    std::uint64_t* Bits;
    std::size_t Count;
  };
  static std::size_t WordOf(std::uintptr_t a) { return (a & ((std::uintptr_t{1} << kLeafShift) - 1)) >> 9; }
  static std::uint64_t MaskOf(std::uintptr_t a) { return std::uint64_t{1} << ((a >> 3) & 63); }
  bool Set(TLeaf& leaf, std::uintptr_t a) {
    std::uint64_t& word = leaf.Bits[WordOf(a)];
    const std::uint64_t mask = MaskOf(a);
    if (word & mask) return false;
    word |= mask;
    ++leaf.Count;
    ++count_;
    return true;
  }
  bool Reset(TLeaf& leaf, std::uintptr_t a) {
    std::uint64_t& word = leaf.Bits[WordOf(a)];
    const std::uint64_t mask = MaskOf(a);
    if (!(word & mask)) return false;
    word &= ~mask;
    --leaf.Count;
    --count_;
    return true;
  }
  bool InsertSlow(std::uintptr_t a);
  bool EraseSlow(std::uintptr_t a);
  // The leaf of an address, made the last one used; made when make is set,
  // else nil when none.
  TLeaf* LeafOf(std::uintptr_t address, bool make) const;
  static std::uint64_t* MapLeaf();
  void ReleaseLeaf(std::uint64_t* bits) const;

  mutable std::unordered_map<std::uintptr_t, TLeaf> leaves_;
  // Empty leaves kept (all bits clear) for reuse, up to kSpare (2 MiB of
  // bits, 128 MiB of addresses): unmapping flushes the TLB, which cost more
  // than all the bits' work when objects were made and freed by the million.
  static constexpr std::size_t kSpare = 64;
  mutable std::uint64_t* spare_[kSpare];
  mutable std::size_t spareCount_ = 0;
  // The leaf used last: runs of neighbouring addresses skip the map. A leaf
  // left empty stays only while it is the last one used.
  mutable std::uintptr_t lastIndex_ = ~std::uintptr_t{0};
  mutable TLeaf* last_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace vesk
