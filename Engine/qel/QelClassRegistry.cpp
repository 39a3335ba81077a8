/*
 * Implements three bookkeeping tables of the script run time. The class library pairs script meta
 * entries with host classes. It resolves a host class to a script class by exact match, then by
 * ancestry, then by falling back to System.EUnknownException. TQelClassGC keeps the live script
 * objects in a thread-guarded linked list and locks around each read. TQelGCList keeps
 * level-and-address entries under a recursive mutex and hands every removed address to OnDelete,
 * which may call back into the list.
 */
#include "Engine/qel/QelClassRegistry.h"

#include <algorithm>

namespace vesk {

// The walk starts at Parent, so a class is not its own ancestor. A null ancestor never matches,
// because the loop ends at the first null parent.
bool TQelNativeClass::InheritsFrom(const TQelNativeClass* ancestor) const {
  for (const TQelNativeClass* c = Parent; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

// Class library ----------------------------------------------------------------------

void TQelRegisteredClassLib::Register(const TQelNativeClass* hostClass, TQelMetaEntry* scriptClass) {
  // A null script class is ignored. A meta entry already present keeps its position and only takes
  // the new host class, which may itself be null.
  if (!scriptClass) return;
  const std::int32_t i = IndexOfMeta(scriptClass);
  if (i >= 0)
    entries_[static_cast<std::size_t>(i)].HostClass = hostClass;
  else
    entries_.push_back({hostClass, scriptClass});
}

std::int32_t TQelRegisteredClassLib::IndexOfMeta(const TQelMetaEntry* scriptClass) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (entries_[static_cast<std::size_t>(i)].ScriptClass == scriptClass) return i;
  return -1;
}

const TQelNativeClass* TQelRegisteredClassLib::GetNativeClass(const TQelMetaEntry* scriptClass) const {
  const std::int32_t i = IndexOfMeta(scriptClass);
  return i >= 0 ? entries_[static_cast<std::size_t>(i)].HostClass : nullptr;
}

// The exact and ancestor passes both scan newest first, so a later registration wins. The ancestor
// pass therefore takes the newest registered ancestor, not the nearest one in the hierarchy. A
// null host class can still match an entry registered with a null host class. The fallback scan
// runs oldest first and compares the unit and class names case-insensitively.
TQelMetaEntry* TQelRegisteredClassLib::FindScriptClass(const TQelNativeClass* hostClass, bool& fallback) const {
  fallback = false;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->HostClass == hostClass) return it->ScriptClass;
  if (hostClass)
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->HostClass && hostClass->InheritsFrom(it->HostClass)) return it->ScriptClass;
  for (const TEntry& e : entries_) {
    if (SameName(e.ScriptClass->Name(), u"EUnknownException") && SameName(e.ScriptClass->UnitName(), u"System")) {
      fallback = true;
      return e.ScriptClass;
    }
  }
  return nullptr;
}

void TQelRegisteredClassLib::Sort() {
  // The sort is stable, so entries whose meta entries share an Index keep their registration
  // order.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TEntry& a, const TEntry& b) { return a.ScriptClass->Index < b.ScriptClass->Index; });
}

// Live objects ----------------------------------------------------------------------

namespace {
// Script addresses travel through the linked list as pointer-sized data and come back through the
// same integer conversion.
void* AsData(TQelAddr a) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(a)); }
TQelAddr AsAddr(void* p) { return static_cast<TQelAddr>(reinterpret_cast<std::uintptr_t>(p)); }
}  // namespace

// The list is built on a node cache of kCacheSize entries.
TQelClassGC::TQelClassGC() : list_(new TQelLinkedListCache(kCacheSize), true) {}

TQelLinkedListNode* TQelClassGC::Add(TQelAddr instance) { return list_.Add(AsData(instance)); }

void TQelClassGC::Remove(TQelLinkedListNode* node) {
  // Each reading method locks the list, works through the returned reference, and then unlocks,
  // pairing every Lock with one Unlock.
  TQelLinkedList& l = list_.Lock();
  l.Remove(node);
  list_.Unlock();
}

std::int32_t TQelClassGC::Count() {
  const std::int32_t n = list_.Lock().Count();
  list_.Unlock();
  return n;
}

TQelAddr TQelClassGC::GetItem(std::int32_t index) {
  const TQelAddr a = AsAddr(list_.Lock().GetItemAt(index));
  list_.Unlock();
  return a;
}

std::int32_t TQelClassGC::IndexOf(TQelAddr instance) {
  const std::int32_t i = list_.Lock().IndexOf(AsData(instance));
  list_.Unlock();
  return i;
}

void TQelClassGC::Clear() { list_.Clear(); }

// Release lists ----------------------------------------------------------------------

TQelGCList::~TQelGCList() { Clear(); }

void TQelGCList::Add(TQelAddr item, std::int32_t level) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  entries_.push_back({level, item});
}

// Callers hold lock_. The entry is erased before OnDelete runs, so the handler sees the list
// without it. Because the mutex is recursive, the handler may change the list again on the same
// thread.
void TQelGCList::Delete(std::size_t index) {
  const TQelAddr item = entries_[index].Item;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  if (OnDelete) OnDelete(*this, item);
}

bool TQelGCList::Remove(TQelAddr item) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::int32_t i = IndexOf(item);
  if (i < 0) return false;
  Delete(static_cast<std::size_t>(i));
  return true;
}

std::int32_t TQelGCList::IndexOf(TQelAddr item) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (std::size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].Item == item) return static_cast<std::int32_t>(i);
  return -1;
}

// Example: entries at levels 0, 1 and 2 in indexes 0 to 2, with ReleaseFrom(1, 0), delete index 2,
// then index 1, and keep index 0. A negative fromIndex counts as 0.
void TQelGCList::ReleaseFrom(std::int32_t level, std::int32_t fromIndex) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto from = static_cast<std::size_t>(std::max(fromIndex, 0));
  for (std::size_t i = entries_.size(); i-- > from;) {
    if (i >= entries_.size()) continue;  // OnDelete may have shortened the list
    if (entries_[i].Level >= level) Delete(i);
  }
}

// Deletes newest first, so OnDelete receives the items in reverse order of Add. The destructor
// relies on this to release whatever is left.
void TQelGCList::Clear() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  while (!entries_.empty()) Delete(entries_.size() - 1);
}

// The pointer points into the vector, so a later Add or delete can move or drop the entry it
// points to.
const TQelGCListEntry* TQelGCList::GetItem(std::int32_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? &entries_[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

std::int32_t TQelGCList::Count() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<std::int32_t>(entries_.size());
}

}  // namespace vesk
