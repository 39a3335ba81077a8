#pragma once
// Which host class a script class stands for, the live script objects of a
// run time, and the release lists that tie records and arrays to stack levels.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Engine/qel/QelLinkedList.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelScriptHeap.h"

namespace vesk {

// A host class as the machine knows it: a name and its parent.
struct TQelNativeClass {
  const char* Name;
  const TQelNativeClass* Parent;
  // True for a strict ancestor.
  bool InheritsFrom(const TQelNativeClass* ancestor) const;
};

class TQelRegisteredClassLib {
 public:
  struct TEntry {
    const TQelNativeClass* HostClass;
    TQelMetaEntry* ScriptClass;
  };

  // One entry per meta entry: registering it again replaces the host class.
  void Register(const TQelNativeClass* hostClass, TQelMetaEntry* scriptClass);
  std::int32_t IndexOfMeta(const TQelMetaEntry* scriptClass) const;
  const TQelNativeClass* GetNativeClass(const TQelMetaEntry* scriptClass) const;
  // Exact class, else the last registered ancestor, else the class
  // "System.EUnknownException" with fallback set; nil when none.
  TQelMetaEntry* FindScriptClass(const TQelNativeClass* hostClass, bool& fallback) const;
  // By the meta entries' positions in the image.
  void Sort();
  void Clear() { entries_.clear(); }
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  const TEntry* GetItem(std::int32_t index) const {
    return index >= 0 && index < Count() ? &entries_[static_cast<std::size_t>(index)] : nullptr;
  }

 private:
  std::vector<TEntry> entries_;
};

// The script objects alive in one run time; an object's node is kept in its
// header so that removal needs no search.
class TQelClassGC {
 public:
  static constexpr std::int32_t kCacheSize = 200;

  TQelClassGC();
  TQelLinkedListNode* Add(TQelAddr instance);
  void Remove(TQelLinkedListNode* node);
  std::int32_t Count();
  TQelAddr GetItem(std::int32_t index);
  std::int32_t IndexOf(TQelAddr instance);
  void Clear();

 private:
  TQelThreadLinkedList list_;
};

struct TQelGCListEntry {
  std::int32_t Level;
  TQelAddr Item;
};
using PQelGCListEntry = TQelGCListEntry*;

// Records or arrays registered at a stack level; leaving the scope releases
// them through OnDelete, newest first.
class TQelGCList {
 public:
  using TDeleteEvent = std::function<void(TQelGCList& sender, TQelAddr item)>;

  ~TQelGCList();
  void Add(TQelAddr item, std::int32_t level);
  // Deletes the newest entry of the item; false when none.
  bool Remove(TQelAddr item);
  std::int32_t IndexOf(TQelAddr item);
  // Deletes, from the newest down to fromIndex, every entry at level or above.
  void ReleaseFrom(std::int32_t level, std::int32_t fromIndex);
  void Clear();
  const TQelGCListEntry* GetItem(std::int32_t index);
  std::int32_t Count();

  TDeleteEvent OnDelete;

 private:
  void Delete(std::size_t index);

  std::recursive_mutex lock_;
  std::vector<TQelGCListEntry> entries_;
};

}  // namespace vesk
