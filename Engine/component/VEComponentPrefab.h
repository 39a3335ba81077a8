#pragma once
// Stored descriptions of script components: a script class with the property
// values for its script object (prefab), the prefabs of one object (prefab
// list), named reusable sets of them kept in XML files (prefab objects) and
// the process-wide library that loads each such file once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEComponentPrefabList;

class TVEComponentPrefab {
 public:
  TVEComponentPrefab() = default;
  // Scripts may hold prefabs and lists: their handles stop working here.
  virtual ~TVEComponentPrefab();
  TVEComponentPrefab(const TVEComponentPrefab&) = delete;
  TVEComponentPrefab& operator=(const TVEComponentPrefab&) = delete;

  // Properties (replacing the own entries) and script class.
  virtual void Assign(const TVEComponentPrefab& source);
  // A plain prefab assigned from this one.
  virtual std::unique_ptr<TVEComponentPrefab> Duplicate() const;
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  // The record in Base64; an empty text raises "Could not read stream version".
  std::string ToString() const;
  void FromString(std::string_view text);

  const std::string& ScriptClass() const { return FScriptClass; }
  void SetScriptClass(std::string_view value);
  // Lower-cased name hash of the script machine.
  std::uint32_t ScriptClassHash() const { return FScriptClassHash; }
  // The class part of "Unit.Class"; the whole text when it cannot be split.
  std::string ScriptClassName() const;
  // Case-insensitive, hash first.
  bool IsScriptClass(std::string_view name, std::uint32_t hash) const;

  TVEPropertyList& Properties() { return FProperties; }
  const TVEPropertyList& Properties() const { return FProperties; }
  TVEComponentPrefabList* OwnerList() const { return FOwnerList; }

 private:
  friend class TVEComponentPrefabList;
  TVEPropertyList FProperties;
  std::string FScriptClass;
  std::uint32_t FScriptClassHash = 0;
  TVEComponentPrefabList* FOwnerList = nullptr;
};

// The hash under which prefabs file their script class.
std::uint32_t ScriptClassHashOf(std::string_view name);

class TVEComponentPrefabList {
 public:
  TVEComponentPrefabList() = default;
  virtual ~TVEComponentPrefabList();
  TVEComponentPrefabList(const TVEComponentPrefabList&) = delete;
  TVEComponentPrefabList& operator=(const TVEComponentPrefabList&) = delete;

  // Which items Prefab and AllItemsOfScriptClass see.
  virtual bool ItemFilter(const TVEComponentPrefab& item) const;
  virtual std::unique_ptr<TVEComponentPrefab> CreatePrefabInstance() const;
  // Copies of the source's items, owned by this list.
  virtual void Assign(const TVEComponentPrefabList& source);
  virtual std::unique_ptr<TVEComponentPrefabList> Duplicate() const;
  // Clears first; a record that ends early keeps the items read so far.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  // An empty decoded text leaves the list as it is.
  std::string ToString() const;
  void FromString(std::string_view text);

  void Clear();
  // Refused (false, the prefab stays the caller's) when an item of the same
  // script class is present.
  bool Add(std::unique_ptr<TVEComponentPrefab>&& prefab);
  TVEComponentPrefab& AddNoCheck(std::unique_ptr<TVEComponentPrefab> prefab);
  void Delete(std::int32_t index);
  void Remove(const TVEComponentPrefab* item);
  std::int32_t IndexOf(const TVEComponentPrefab* item) const;
  // By script class, without the item filter; from the end.
  std::int32_t IndexOf(std::string_view scriptClass) const;
  TVEComponentPrefab* Prefab(std::string_view scriptClass) const;
  // From the last match to the first.
  std::vector<TVEComponentPrefab*> AllItemsOfScriptClass(std::string_view scriptClass) const;
  // Nil outside 0..Count-1.
  TVEComponentPrefab* Items(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

 protected:
  // Removes the item at index and hands it back.
  std::unique_ptr<TVEComponentPrefab> Extract(std::int32_t index);
  // Where the item pointers are kept (for prefetching); nil when none.
  const void* ItemStorage() const { return FItems.empty() ? nullptr : FItems.data(); }

 private:
  std::vector<std::unique_ptr<TVEComponentPrefab>> FItems;
};

class TVEComponentPrefabObject {
 public:
  TVEComponentPrefabObject() = default;
  // Scripts may hold the object: their handle stops working here.
  ~TVEComponentPrefabObject();
  std::string Name;
  TVEComponentPrefabList& Prefab() { return FPrefab; }
  const TVEComponentPrefabList& Prefab() const { return FPrefab; }

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  std::string ToString() const;
  void FromString(std::string_view text);
  void LoadFromXML(const TVEXMLElement& element);
  void SaveToXML(TVEXMLElement element) const;
  // False when the file cannot be opened or read, does not parse or its root
  // is not "ComponentPrefab".
  bool LoadFromXMLFile(const TVEURL& url);
  // The file's bytes (encoding detected).
  bool LoadFromXMLBytes(std::string_view bytes);
  bool SaveToXMLFile(const TVEURL& url) const;

 private:
  TVEComponentPrefabList FPrefab;
};

class TVEComponentPrefabObjectList {
 public:
  explicit TVEComponentPrefabObjectList(bool ownsEntries) : FOwns(ownsEntries) {}
  ~TVEComponentPrefabObjectList();
  TVEComponentPrefabObjectList(const TVEComponentPrefabObjectList&) = delete;
  TVEComponentPrefabObjectList& operator=(const TVEComponentPrefabObjectList&) = delete;

  // False for nil or an entry already present.
  bool Add(TVEComponentPrefabObject* item);
  // Shares the source's entries; nothing when either list owns its entries.
  void Assign(const TVEComponentPrefabObjectList& source);
  void Clear();
  void Delete(std::int32_t index);
  void Remove(const TVEComponentPrefabObject* item);
  void Remove(std::string_view name);
  std::int32_t IndexOf(const TVEComponentPrefabObject* item) const;
  std::int32_t IndexOf(std::string_view name) const;
  TVEComponentPrefabObject* ItemByName(std::string_view name) const;
  TVEComponentPrefabObject* Items(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool OwnsEntries() const { return FOwns; }
  // "|" or line separated names, each asked of the library.
  void FromString(std::string_view text);

 private:
  bool FOwns;
  std::vector<TVEComponentPrefabObject*> FItems;
};

// Prefab objects loaded from below BaseURL on first request. A name is a
// relative name inside that root ("\" read as "/"); one that leaves it is
// refused with a Warning and nothing is opened.
class TVEComponentPrefabObjectLib {
 public:
  static TVEComponentPrefabObjectLib& Instance();
  TVEComponentPrefabObjectLib();
  TVEComponentPrefabObjectLib(const TVEComponentPrefabObjectLib&) = delete;
  TVEComponentPrefabObjectLib& operator=(const TVEComponentPrefabObjectLib&) = delete;

  void Add(std::unique_ptr<TVEComponentPrefabObject> item);
  void Clear() { FItems.clear(); }
  bool Delete(std::int32_t index);
  bool Delete(std::string_view name) { return Delete(IndexOf(name)); }
  bool Delete(const TVEComponentPrefabObject* item) { return Delete(IndexOf(item)); }
  // Exact name, then with every "\" read as "/"; from the end.
  std::int32_t IndexOf(std::string_view name) const;
  std::int32_t IndexOf(const TVEComponentPrefabObject* item) const;
  bool HasAny(const std::vector<std::string>& names) const;
  TVEComponentPrefabObject* ItemByIndex(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Held or loaded now; nil (and a Warning) when neither.
  TVEComponentPrefabObject* GetItemByName(std::string_view name);
  // Loads a held entry's file again; false when the name is not held.
  bool ReloadItem(std::string_view name);

  const TVEURL& BaseURL() const { return FBaseURL; }
  void SetBaseURL(const TVEURL& url) { FBaseURL = url; }

 private:
  // The file of name below BaseURL; nullopt (and a Warning) for a name that
  // leaves the root.
  bool FileOf(std::string_view name, TVEURL& url) const;

  std::vector<std::unique_ptr<TVEComponentPrefabObject>> FItems;
  TVEURL FBaseURL;
};

}  // namespace vesk
