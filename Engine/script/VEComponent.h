#pragma once
// Root of the engine's objects: a name with its hash, and membership of the
// process-wide component library for as long as the object lives.
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Engine/util/VEStrings.h"

namespace vesk {

class TVEComponentNameIndex;

class TVEComponentObject {
 public:
  // Registers the object in TVEComponentLibrary::GetInstance().
  explicit TVEComponentObject(std::string_view name = {});
  // Fires OnDestroy when assigned, then unregisters.
  virtual ~TVEComponentObject();
  TVEComponentObject(const TVEComponentObject&) = delete;
  TVEComponentObject& operator=(const TVEComponentObject&) = delete;

  // Stores the name and its hash (case-sensitive string hash).
  virtual void SetName(std::string_view name);
  const std::string& Name() const { return FName; }
  std::uint32_t NameHash() const { return FNameHash; }

  std::function<void(TVEComponentObject&)> OnDestroy;

 private:
  friend class TVEComponentNameIndex;
  std::string FName;
  std::uint32_t FNameHash = 0;
  // The index of the library list that holds the object; a rename tells it.
  // Bookkeeping of the list, set by its lookups: mutable.
  mutable TVEComponentNameIndex* FNameIndex = nullptr;
};

// Every live component object of the process.
class TVEComponentLibrary {
 public:
  static TVEComponentLibrary& GetInstance();

  void Register(TVEComponentObject* object);
  void Unregister(TVEComponentObject* object);
  bool Contains(const TVEComponentObject* object) const;
  std::size_t Count() const;

 private:
  TVEComponentLibrary() = default;
  mutable std::mutex FLock;  // objects may be made on a job thread
  std::unordered_set<const TVEComponentObject*> FObjects;
};

namespace detail {
inline const TVEComponentObject* ComponentOf(const TVEComponentObject* p) { return p; }
template <class T>
const TVEComponentObject* ComponentOf(const std::unique_ptr<T>& p) {
  return p.get();
}
}  // namespace detail

// Where a library's list holds each name: the last position of every exact
// name, as IndexOfComponentByName answers, without a scan. Built at the first
// lookup and kept up to date while entries are appended; the owner calls
// Invalidate when it removes or reorders entries, and an entry renamed while
// listed invalidates it itself. An object is in one list at a time; the
// owner destroys its entries before the index.
class TVEComponentNameIndex {
 public:
  TVEComponentNameIndex() = default;
  TVEComponentNameIndex(const TVEComponentNameIndex&) = delete;
  TVEComponentNameIndex& operator=(const TVEComponentNameIndex&) = delete;

  // The position in list (component pointers or unique_ptrs) of the last
  // entry named name; -1 when none.
  template <class List>
  int Find(std::string_view name, const List& list) const {
    std::lock_guard lock(FLock);
    if (!FValid) {
      FPositions.clear();
      FPositions.reserve(list.size());
      for (std::size_t i = 0; i < list.size(); ++i) Track(*detail::ComponentOf(list[i]), static_cast<int>(i));
      FValid = true;
    }
    const auto it = FPositions.find(name);
    return it == FPositions.end() ? -1 : it->second;
  }
  // The owner appended item at position (the list's last).
  void Appended(TVEComponentObject& item, int position);
  void Invalidate();

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  void Track(const TVEComponentObject& item, int position) const;

  mutable std::mutex FLock;  // lookups of a const list may come from several threads
  mutable bool FValid = false;
  mutable std::unordered_map<std::string, int, Hash, std::equal_to<>> FPositions;
};

// The index of the last entry with exactly that name (hash first, then the
// text, case-sensitive), searching from the end; -1 when none. The list holds
// component pointers or unique_ptrs; a null entry is a caller's fault.
template <class List>
int IndexOfComponentByName(std::string_view name, const List& list) {
  const std::uint32_t hash = StringHash(name, false);
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    const TVEComponentObject* item = detail::ComponentOf(list[static_cast<std::size_t>(i)]);
    assert(item && "null entry in a component list");
    if (item && item->NameHash() == hash && item->Name() == name) return i;
  }
  return -1;
}

}  // namespace vesk
