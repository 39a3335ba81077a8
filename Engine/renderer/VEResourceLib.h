#pragma once
// The resource-library pattern: a named list that owns its items plus a
// routing table from item names to paths. An item missing from the list is
// loaded on its first request by the library's loader: the XML variant loads
// nothing (its listing filled it), the path variant reads one file per item
// below its root URL. Names and routed paths stay inside that root.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

struct TVERoutingEntity {
  std::string Name;
  std::string Path;
};

class TVERoutingTable {
 public:
  void Clear() { FItems.clear(); }
  // Duplicates are allowed; the last one wins.
  void Add(std::string_view name, std::string_view path);
  // The last entity with exactly that name (path); -1 when none.
  int IndexOf(std::string_view name) const;
  int IndexOfPath(std::string_view path) const;
  // The path of the last entity with that name, else the name itself.
  std::string Resolve(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const TVERoutingEntity& Item(int index) const { return FItems.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<TVERoutingEntity> FItems;
};

// Whether a library name or routed path stays below a root: relative, no ".."
// segment, no drive, scheme or "~" alias.
bool IsContainedResourcePath(std::string_view path);

// Shared by every library kind; Item is a component object (usually a resource).
template <class Item>
class TVEResourceLibT {
 public:
  TVEResourceLibT() = default;
  virtual ~TVEResourceLibT() {
    VEForgetHostObject(this);  // scripts hold an engine data's libraries
    Clear();
  }
  TVEResourceLibT(const TVEResourceLibT&) = delete;
  TVEResourceLibT& operator=(const TVEResourceLibT&) = delete;

  // The pattern's lookup: the listed item, else the loaded one, else none
  // with the Warning "Item not found: "<name>"" under the class name.
  Item* GetItemN(std::string_view name);
  Item* GetItemI(int index) const {
    return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
  }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  // The name is routed first; then the last item of that name.
  int IndexOf(std::string_view name) const {
    return IndexOfComponentByName(FRouting.Resolve(name), FItems);
  }
  int IndexOf(const Item* item) const {
    for (int i = GetCount() - 1; i >= 0; --i)
      if (FItems[static_cast<std::size_t>(i)].get() == item) return i;
    return -1;
  }
  Item* Add(std::unique_ptr<Item> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  bool Delete(int index) {
    if (index < 0 || index >= GetCount()) return false;
    FItems.erase(FItems.begin() + index);
    return true;
  }
  bool Delete(std::string_view name) { return Delete(IndexOf(name)); }
  // Frees the items from the last to the first, then empties the routing table.
  void Clear() {
    while (!FItems.empty()) FItems.pop_back();
    FRouting.Clear();
  }

  TVERoutingTable& Routing() { return FRouting; }
  const TVERoutingTable& Routing() const { return FRouting; }
  std::uint32_t LoadOptions = 0;

 protected:
  // The resolved name's item, or none. Named by the caller.
  virtual std::unique_ptr<Item> LoadItem(const std::string& resolvedName, std::uint32_t options) = 0;
  // The texture data library logs a miss of the empty name, the texture library does not.
  bool FLogEmptyNameMiss = true;

 private:
  std::vector<std::unique_ptr<Item>> FItems;
  TVERoutingTable FRouting;
};

template <class Item>
Item* TVEResourceLibT<Item>::GetItemN(std::string_view name) {
  int index = IndexOf(name);
  if (index < 0 && !name.empty()) {
    const std::string resolved = FRouting.Resolve(name);
    if (std::unique_ptr<Item> item = LoadItem(resolved, LoadOptions)) {
      item->SetName(resolved);  // later look-ups find it directly
      Add(std::move(item));
      index = GetCount() - 1;
    }
  }
  if (index >= 0) return GetItemI(index);
  if (!name.empty() || FLogEmptyNameMiss)
    VEEventLog().Log(ClassNameOf(typeid(*this)), "Item not found: \"" + std::string(name) + "\"", 2);
  return nullptr;
}

// The XML variant: filled from one listing document; a miss stays a miss.
template <class Item>
class TVEXMLResourceLibT : public TVEResourceLibT<Item> {
 protected:
  std::unique_ptr<Item> LoadItem(const std::string&, std::uint32_t) override { return nullptr; }
};

// The path variant: one file per item below Root (default "resource:///data/*").
template <class Item>
class TVEPathResourceLibT : public TVEResourceLibT<Item> {
 public:
  explicit TVEPathResourceLibT(TVEURL root = TVEURLHelper::DefaultURL()) : Root(std::move(root)) {}
  TVEURL Root;

 protected:
  // Reads the item from its opened file; none when the file is no such item.
  virtual std::unique_ptr<Item> ReadItem(const std::string& resolvedName, TStream& stream,
                                         std::uint32_t options) = 0;

  std::unique_ptr<Item> LoadItem(const std::string& resolvedName, std::uint32_t options) override {
    if (!IsContainedResourcePath(resolvedName)) {
      VEEventLog().Log(ClassNameOf(typeid(*this)),
                       "Item name leaves the library root, refused: \"" + resolvedName + "\"", 3);
      return nullptr;
    }
    std::unique_ptr<TStream> stream =
        TVEFileManager::OpenRead(TVEURLHelper::ResolveRelative(Root, resolvedName));
    if (!stream) return nullptr;
    return ReadItem(resolvedName, *stream, options);
  }
};

}  // namespace vesk
