/*
 * Implements the engine's untyped pointer containers. TVEList keeps a hand-grown array that gets
 * bigger in steps of 32 and is re-fitted after many changes. TVELinkedList links nodes taken from
 * the heap, from a TVELinkedListCache stack, or from its callers. It remembers a cursor so nearby
 * indexed reads are cheap, and keeps a chain of TWalk records that every removal, Clear and the
 * destructor update, so that Enumerate and TVELinkedListEnumerator keep working while the list
 * changes under them. TVEThreadLinkedList puts one such list behind a recursive mutex.
 * TVEAddressSet records 8-byte aligned addresses as bits in mmap'd leaves and keeps emptied leaves
 * for reuse.
 */
#include "Engine/foundation/util/VELists.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <string>

namespace vesk {

namespace {
// kListStep is both the growth step and the rounding unit for compaction. kCompactAfter is the
// number of changes Changed lets pass before it re-fits the array.
constexpr std::int32_t kListStep = 32;
constexpr std::int32_t kCompactAfter = 512;
}  // namespace

// --- TVEList ---------------------------------------------------------------------------------

TVEList::TVEList() { Reallocate(16); }

void TVEList::Reallocate(std::int32_t capacity) {
  // The new array is value-initialised to nulls. Only the first count_ slots are copied, so a
  // shrink never reads past the old items.
  std::unique_ptr<void*[]> fresh(new void*[capacity]());
  std::copy(items_.get(), items_.get() + count_, fresh.get());
  items_ = std::move(fresh);
  capacity_ = capacity;
}

// Many changes leave storage sized for the past: copy into a fitting block once in a while.
void TVEList::Changed() {
  // Compaction runs on the 513th Add or Delete. With count 70 the new capacity is rounded up to
  // 96; with count 10 it rounds to 32 and is then raised to the floor of 64. The array can
  // therefore grow here as well as shrink.
  if (++changes_ <= kCompactAfter) return;
  changes_ = 0;
  const std::int32_t rounded = (count_ + kListStep - 1) / kListStep * kListStep;
  Reallocate(std::max(rounded, 64));
}

std::int32_t TVEList::Add(void* item) {
  // A full list grows by one step. The 17th Add on a new list takes the capacity from 16 to 48.
  if (count_ >= capacity_) Reallocate(capacity_ + kListStep);
  items_[count_] = item;
  const std::int32_t index = count_++;
  Changed();
  return index;
}

void TVEList::Delete(std::int32_t index) {
  if (index < 0 || index >= count_) return;
  // Copying left is safe because the destination starts before the source.
  std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
  --count_;
  Changed();
}

void* TVEList::GetItem(std::int32_t index) const {
  return index >= 0 && index < count_ ? items_[index] : nullptr;
}

void TVEList::SetItem(std::int32_t index, void* item) {
  if (index >= 0 && index < count_) items_[index] = item;
}

// The scan runs backwards, so the last match is returned, while Remove scans forwards and deletes
// the first match.
std::int32_t TVEList::IndexOf(const void* item) const {
  for (std::int32_t i = count_ - 1; i >= 0; --i)
    if (items_[i] == item) return i;
  return -1;
}

void TVEList::Remove(const void* item) {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (items_[i] == item) {
      Delete(i);
      return;
    }
  }
}

// Capacity is kept, and Clear does not count toward compaction.
void TVEList::Clear() { count_ = 0; }

template <class Cmp>
void TVEList::QuickSort(std::int32_t low, std::int32_t high, const Cmp& cmp) {
  // This is a Hoare-style partition with the middle item as pivot. A negative cmp result means a
  // belongs before b. The left part is sorted by recursion and the right part by the next pass of
  // this loop.
  while (low < high) {
    std::int32_t i = low, j = high;
    // The pivot pointer is copied out, so the swaps below cannot change the value being compared
    // against.
    void* pivot = items_[(low + high) / 2];
    do {
      while (cmp(items_[i], pivot) < 0) ++i;
      while (cmp(items_[j], pivot) > 0) --j;
      if (i <= j) {
        std::swap(items_[i], items_[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (low < j) QuickSort(low, j, cmp);
    low = i;
  }
}

void TVEList::Sort(TCompare compare) {
  // A null comparator, or a list with fewer than two items, leaves the order as it is.
  if (compare && count_ > 1) QuickSort(0, count_ - 1, compare);
}

void TVEList::SortWithMethod(const TCompareMethod& compare, void* context) {
  // The lambda binds the context, so QuickSort sees a two-argument comparator for either kind of
  // compare.
  if (compare && count_ > 1)
    QuickSort(0, count_ - 1, [&](void* a, void* b) { return compare(a, b, context); });
}

// --- TVEFloatList ----------------------------------------------------------------------------

void TVEFloatList::Check(std::int32_t index) const {
  // For index 5 on a three-item list, the message reads "List index out of bounds (5)".
  if (index < 0 || index >= Count())
    throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

std::int32_t TVEFloatList::Add(float value) {
  items_.push_back(value);
  return Count() - 1;
}

float TVEFloatList::GetItem(std::int32_t index) const {
  Check(index);
  return items_[index];
}

void TVEFloatList::SetItem(std::int32_t index, float value) {
  Check(index);
  items_[index] = value;
}

void TVEFloatList::Delete(std::int32_t index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

// --- TVELinkedListCache ----------------------------------------------------------------------

TVELinkedListCache::TVELinkedListCache(std::int32_t capacity)
    : nodes_(new TVELinkedListNode*[std::max(capacity, 0)]()), capacity_(std::max(capacity, 0)) {
  // A negative capacity becomes 0. The stack starts full, so FreeCount equals Capacity after
  // construction.
  for (; top_ < capacity_; ++top_) nodes_[top_] = new TVELinkedListNode;
}

TVELinkedListCache::~TVELinkedListCache() {
  for (std::int32_t i = 0; i < top_; ++i) delete nodes_[i];
}

TVELinkedListNode* TVELinkedListCache::Acquire() {
  // When the stack is empty, a heap node is returned; Release may later keep it as a spare.
  if (top_ == 0) return new TVELinkedListNode;
  return nodes_[--top_];
}

void TVELinkedListCache::Release(TVELinkedListNode* node) {
  if (top_ < capacity_) {
    nodes_[top_++] = node;
  } else {
    delete node;
  }
}

// --- TVELinkedList ---------------------------------------------------------------------------

TVELinkedList::TVELinkedList(TVELinkedListCache* cache, bool ownsCache)
    : cache_(cache), ownsCache_(ownsCache) {}

// The order matters. Walks are marked first, so a callback that destroyed the list stops its walk
// without reading freed fields. Clear hands each node back, which needs the cache, so an owned
// cache is deleted only after Clear.
TVELinkedList::~TVELinkedList() {
  // A callback that destroys the list ends the walks running over it.
  for (TWalk* w = walks_; w; w = w->Outer) w->ListGone = true;
  VEForgetHostObject(this);
  Clear();
  if (ownsCache_) delete cache_;
}

TVELinkedListNode* TVELinkedList::NewNode(void* data) {
  if (external_) throw EVEException("The list takes its nodes from its callers");
  TVELinkedListNode* node = cache_ ? cache_->Acquire() : new TVELinkedListNode;
  // Links are reset because a node from the cache still holds its old neighbours.
  node->Prev = node->Next = nullptr;
  node->Data = data;
  ++count_;
  return node;
}

void TVELinkedList::FreeNode(TVELinkedListNode* node) {
  // Scripts hold nodes as handles: a node that leaves its list is theirs no more.
  VEForgetHostObject(node);
  // An external node is only detached; the caller keeps the node's memory.
  if (external_) {
    node->Prev = node->Next = nullptr;
  } else if (cache_) {
    cache_->Release(node);
  } else {
    delete node;
  }
}

// LinkLast leaves count_ alone, because its callers count the node. Appending never shifts the
// cursor's index.
TVELinkedListNode* TVELinkedList::LinkLast(TVELinkedListNode* node) {
  node->Prev = tail_;
  node->Next = nullptr;
  if (tail_) tail_->Next = node;
  tail_ = node;
  if (!head_) head_ = node;
  return node;
}

TVELinkedListNode* TVELinkedList::Add(void* data) { return LinkLast(NewNode(data)); }

TVELinkedListNode* TVELinkedList::AddNode(TVELinkedListNode* node, void* data) {
  if (!external_) throw EVEException("The list makes its own nodes");
  node->Data = data;
  ++count_;
  return LinkLast(node);
}

TVELinkedListNode* TVELinkedList::AddFirst(void* data) {
  TVELinkedListNode* node = NewNode(data);
  node->Next = head_;
  if (head_) head_->Prev = node;
  head_ = node;
  if (!tail_) tail_ = node;
  // The remembered node moved one place back.
  if (cursor_) ++cursorIndex_;
  return node;
}

void TVELinkedList::Unlink(TVELinkedListNode* node, std::int32_t index) {
  // Keep the remembered index true: the successor takes the cursor's place, a
  // removal before it shifts it, and where the order is unknown it is forgotten.
  if (cursor_ == node) {
    // The successor now holds the cursor's index, so cursorIndex_ stays the same. Removing the
    // tail leaves no cursor.
    cursor_ = node->Next;
  } else if (cursor_) {
    // With a known index, a removal before the cursor shifts it down, e.g. Delete(1) moves cursor
    // 4 to 3. With an unknown index, a removed head is surely before the cursor and a removed tail
    // surely after it. Any other position is unknown, so the cursor is dropped.
    if (index >= 0 ? index < cursorIndex_ : node == head_)
      --cursorIndex_;
    else if (index < 0 && node != tail_)
      cursor_ = nullptr;
  }
  // A walk standing on the removed node moves to its neighbour in the walk's own direction.
  // AtRemoved stops Walk or MoveNext from stepping a second time.
  for (TWalk* w = walks_; w; w = w->Outer) {
    if (w->At != node) continue;
    w->At = w->Forward ? node->Next : node->Prev;
    w->AtRemoved = true;
  }
  if (node->Prev) node->Prev->Next = node->Next; else head_ = node->Next;
  if (node->Next) node->Next->Prev = node->Prev; else tail_ = node->Prev;
  --count_;
  // FreeNode runs only after the walks have moved off the node, since a cached node may be handed
  // out again.
  FreeNode(node);
}

bool TVELinkedList::Remove(void* data) {
  std::int32_t index = 0;
  for (TVELinkedListNode* n = head_; n; n = n->Next, ++index) {
    if (n->Data == data) {
      // Passing the counted position keeps the cursor right without dropping it.
      Unlink(n, index);
      return true;
    }
  }
  return false;
}

bool TVELinkedList::RemoveEntity(TVELinkedListNode* node) {
  if (!node) return false;
  // The node's position is not known here, so Unlink receives -1.
  Unlink(node, -1);
  return true;
}

bool TVELinkedList::Delete(std::int32_t index) {
  TVELinkedListNode* node = NodeAt(index);
  if (!node) return false;
  Unlink(node, index);
  return true;
}

void TVELinkedList::Clear() {
  TVELinkedListNode* n = head_;
  // Nodes are freed without Unlink, so the cursor and walks are reset all at once below.
  while (n) {
    TVELinkedListNode* next = n->Next;
    FreeNode(n);
    n = next;
  }
  head_ = tail_ = cursor_ = nullptr;
  count_ = 0;
  for (TWalk* w = walks_; w; w = w->Outer) {
    // A null At with AtRemoved set ends every running walk on its next check.
    w->At = nullptr;
    w->AtRemoved = true;
  }
}

TVELinkedListNode* TVELinkedList::EntityOfItem(const void* data) const {
  for (TVELinkedListNode* n = head_; n; n = n->Next)
    if (n->Data == data) return n;
  return nullptr;
}

std::int32_t TVELinkedList::IndexOf(const void* data) const {
  std::int32_t index = 0;
  for (TVELinkedListNode* n = head_; n; n = n->Next, ++index)
    if (n->Data == data) return index;
  return -1;
}

// Sequential loops in either direction cost one step per access.
TVELinkedListNode* TVELinkedList::NodeAt(std::int32_t index) {
  // A cursor neighbour costs one step. Otherwise the search starts from the head, or from the
  // cursor when the index lies past it: with the cursor at 5, index 9 takes 4 steps from the
  // cursor, and index 3 takes 3 steps from the head. The cursor then moves to the result.
  if (index < 0 || index >= count_) return nullptr;
  if (cursor_) {
    if (index == cursorIndex_) return cursor_;
    if (index == cursorIndex_ + 1 || index == cursorIndex_ - 1) {
      cursor_ = index > cursorIndex_ ? cursor_->Next : cursor_->Prev;
      cursorIndex_ = index;
      return cursor_;
    }
  }
  TVELinkedListNode* n = head_;
  std::int32_t i = 0;
  if (cursor_ && index > cursorIndex_) {
    n = cursor_;
    i = cursorIndex_;
  }
  for (; i < index; ++i) n = n->Next;
  cursor_ = n;
  cursorIndex_ = index;
  return n;
}

void* TVELinkedList::GetItemAt(std::int32_t index) {
  TVELinkedListNode* n = NodeAt(index);
  return n ? n->Data : nullptr;
}

// The walk leaves again before its scope ends (TWalkScope); GCC 12 sees only
// a local's address stored in the list.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
// The walk is pushed to the front of the chain, and Inner links let Leave take it out in O(1) in
// any order.
void TVELinkedList::Join(TWalk& walk) {
  walk.Outer = walks_;
  walk.Inner = nullptr;
  if (walks_) walks_->Inner = &walk;
  walks_ = &walk;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A walk whose list is gone has nothing to leave.
void TVELinkedList::Leave(TWalk& walk) {
  // After the destructor has marked the walk, the list's fields no longer exist, so nothing is
  // unlinked.
  if (walk.ListGone) return;
  if (walk.Inner) walk.Inner->Outer = walk.Outer; else walks_ = walk.Outer;
  if (walk.Outer) walk.Outer->Inner = walk.Inner;
}

class TVELinkedList::TWalkScope {
 public:
  // Leave runs in the destructor, so the walk leaves the list even when the callback throws.
  TWalkScope(TVELinkedList& list, TWalk& walk) : list_(list), walk_(walk) { list.Join(walk); }
  ~TWalkScope() { list_.Leave(walk_); }
  TWalkScope(const TWalkScope&) = delete;
  TWalkScope& operator=(const TWalkScope&) = delete;

 private:
  TVELinkedList& list_;
  TWalk& walk_;
};

std::int32_t TVELinkedList::Walk(const TVELinkedListEnumProc& callback, bool forward) {
  if (!callback) return 0;
  TWalk walk;
  walk.At = forward ? head_ : tail_;
  walk.Forward = forward;
  const TWalkScope scope(*this, walk);
  std::int32_t calls = 0;
  bool go = true;
  while (walk.At && go) {
    // This is cleared before each call; an Unlink of the current node inside the callback sets it
    // again.
    walk.AtRemoved = false;
    callback(*this, walk.At->Data, go);
    ++calls;
    // ListGone is checked before walk.At is read, because the list that owned the node may already
    // be destroyed.
    if (walk.ListGone) break;
    // The successor is read only now, so nodes added behind this one count.
    if (!walk.AtRemoved) walk.At = forward ? walk.At->Next : walk.At->Prev;
  }
  // The count includes the call that cleared the flag.
  return calls;
}

std::int32_t TVELinkedList::Enumerate(const TVELinkedListEnumProc& callback) { return Walk(callback, true); }

std::int32_t TVELinkedList::EnumerateReverse(const TVELinkedListEnumProc& callback) { return Walk(callback, false); }

std::unique_ptr<TVELinkedListEnumerator> TVELinkedList::GetEnumerator() {
  return std::make_unique<TVELinkedListEnumerator>(this);
}

// --- TVELinkedListEnumerator -----------------------------------------------------------------

TVELinkedListEnumerator::TVELinkedListEnumerator(TVELinkedList* list) : list_(list) {
  if (!list) throw EVEException("List must not be nil");
  // The enumerator stays joined until it is destroyed, so it must not outlive a list that is still
  // alive; after the list is destroyed, Leave does nothing.
  list->Join(walk_);
}

TVELinkedListEnumerator::~TVELinkedListEnumerator() { list_->Leave(walk_); }

bool TVELinkedListEnumerator::MoveNext() {
  if (walk_.ListGone) return false;
  if (!started_) {
    started_ = true;
    // The enumerator only ever moves forward, from the head.
    walk_.At = list_->Head();
  } else if (walk_.AtRemoved) {
    walk_.AtRemoved = false;  // already on the removed node's successor
  } else if (walk_.At) {
    walk_.At = walk_.At->Next;
  }
  if (walk_.At) {
    current_ = walk_.At->Data;
    return true;
  }
  return false;
}

void TVELinkedListEnumerator::Reset() {
  // The walk stays joined, and the next MoveNext starts again at the head.
  walk_.At = nullptr;
  walk_.AtRemoved = false;
  started_ = false;
  current_ = nullptr;
}

// --- TVEThreadLinkedList ---------------------------------------------------------------------

TVEThreadLinkedList::TVEThreadLinkedList(TVELinkedListCache* cache, bool ownsCache)
    : list_(std::make_unique<TVELinkedList>(cache, ownsCache)) {}

TVEThreadLinkedList::TVEThreadLinkedList(TVEExternalNodes external)
    : list_(std::make_unique<TVELinkedList>(external)) {}

TVEThreadLinkedList::~TVEThreadLinkedList() {
  // Destruction waits until any holder of the lock, such as a LockList caller, lets go.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  list_.reset();
}

TVELinkedListNode* TVEThreadLinkedList::Add(void* data) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return list_->Add(data);
}

bool TVEThreadLinkedList::RemoveEntity(TVELinkedListNode* node) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return list_->RemoveEntity(node);
}

TVELinkedList& TVEThreadLinkedList::LockList() {
  // The lock stays held after the return. Each call needs a matching UnlockList on the same
  // thread.
  lock_.lock();
  return *list_;
}

void TVEThreadLinkedList::UnlockList() { lock_.unlock(); }

// --- TVEAddressSet ---------------------------------------------------------------------------

TVEAddressSet::~TVEAddressSet() {
  Clear();
  // Clear runs first, so empty leaves may join the spare stack before it is unmapped.
  for (std::size_t i = 0; i < spareCount_; ++i) ::munmap(spare_[i], kLeafBytes);
}

std::uint64_t* TVEAddressSet::MapLeaf() {
  // kLeafBytes is 2^21 / 64 = 32768 bytes. An anonymous mapping starts zero-filled, so a fresh
  // leaf is empty.
  void* p = ::mmap(nullptr, kLeafBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint64_t*>(p);  // zero-filled
}

void TVEAddressSet::ReleaseLeaf(std::uint64_t* bits) const {
  // At most kSpare leaves are kept; any beyond that are unmapped.
  if (spareCount_ < kSpare)
    spare_[spareCount_++] = bits;
  else
    ::munmap(bits, kLeafBytes);
}

TVEAddressSet::TLeaf* TVEAddressSet::LeafOf(std::uintptr_t address, bool make) const {
  // Each leaf covers 2 MiB of addresses. Address 0x600008 gives index 3, word 0 and bit 1.
  const std::uintptr_t index = address >> kLeafShift;
  if (index == lastIndex_) return last_;
  // An empty last leaf is given back only here, when a different leaf is asked for. The erase uses
  // lastIndex_ before it is reset.
  if (last_ && last_->Count == 0) {
    ReleaseLeaf(last_->Bits);
    leaves_.erase(lastIndex_);
  }
  last_ = nullptr;
  // All ones can never be a real index: after a 21-bit shift, the top bits of any index are zero.
  lastIndex_ = ~std::uintptr_t{0};
  auto it = leaves_.find(index);
  if (it == leaves_.end()) {
    if (!make) return nullptr;
    // Spare leaves are all zero, so a leaf can be reused without clearing it.
    std::uint64_t* bits = spareCount_ ? spare_[--spareCount_] : MapLeaf();
    try {
      it = leaves_.emplace(index, TLeaf{bits, 0}).first;
    } catch (...) {
      ReleaseLeaf(bits);
      throw;
    }
  }
  // A leaf that is only looked up, with make false, also becomes the last one used.
  lastIndex_ = index;
  last_ = &it->second;
  return last_;
}

bool TVEAddressSet::InsertSlow(std::uintptr_t a) {
  // Insert rejects misaligned addresses with an exception, while Erase and Contains just return
  // false.
  if (a & 7) throw EVEException("Address set: the address is not 8-byte aligned");
  // With make set, LeafOf either returns a leaf or throws, so the dereference is never of null.
  return Set(*LeafOf(a, true), a);
}

bool TVEAddressSet::EraseSlow(std::uintptr_t a) {
  if (a & 7) return false;
  TLeaf* leaf = LeafOf(a, false);
  return leaf && Reset(*leaf, a);
}

void TVEAddressSet::Clear() {
  // Only a leaf that is already empty can join the spare stack, and only while the stack has room.
  for (auto& [index, leaf] : leaves_) {
    // Only empty leaves are kept: zeroing a full one would touch all its pages.
    if (leaf.Count)
      ::munmap(leaf.Bits, kLeafBytes);
    else
      ReleaseLeaf(leaf.Bits);
  }
  leaves_.clear();
  // last_ pointed into leaves_, so it has to be dropped; otherwise the fast path in Insert would
  // use a leaf that no longer exists.
  last_ = nullptr;
  lastIndex_ = ~std::uintptr_t{0};
  count_ = 0;
}

}  // namespace vesk
