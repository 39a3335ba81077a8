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
#include <unordered_set>

#include "Engine/util/VEStrings.h"

namespace vesk {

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
  std::string FName;
  std::uint32_t FNameHash = 0;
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
