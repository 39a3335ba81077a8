#pragma once
// Root of the engine's objects: a name with its hash, script components, and
// membership of the process-wide component library for as long as the object
// lives. Script components bind script classes to an object.
#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <span>
#include <vector>

#include "Engine/component/VEComponentPrefab.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

class TVEComponentNameIndex;
class TVEComponentLibrary;
class TVEScript;
class TVEScriptComponentList;
class TVEComponentObject;
class TQelMetaEntry;
struct TQelNativeClass;

// An event argument that need not be a component object: a host object with
// the host class scripts get it under. Its destructor must call
// VEForgetHostObject, so that a handle a script kept goes stale with it.
struct TVEEventObject {
  void* Object = nullptr;
  const TQelNativeClass* HostClass = nullptr;
};

// Script methods bound to event names, case-insensitive; a miss is kept too.
class TVEComponentMethodTable {
 public:
  // False when the name is present.
  bool Add(std::string_view name, const TQelMetaEntry* method);
  std::int32_t IndexOf(std::string_view name) const;
  // hash: KeyHash(name), for callers that look one name up in many tables.
  std::int32_t IndexOf(std::string_view name, std::uint32_t hash) const;
  const TQelMetaEntry* ItemAt(std::int32_t index) const {
    return index < 0 ? nullptr : FItems[static_cast<std::size_t>(index)].Method;
  }
  static std::uint32_t KeyHash(std::string_view name);
  bool GetHasItem(std::string_view name) const { return IndexOf(name) >= 0; }
  const TQelMetaEntry* GetItem(std::string_view name) const;
  void Clear();
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

  // While one lives, a lookup of this very text (the same bytes at the same
  // place) on this thread compares one number instead of the name: a
  // broadcast names its event once for all its objects.
  struct TEventKey {
    const char* Data = nullptr;
    std::size_t Size = 0;
    std::uint32_t Id = 0;  // 0: a name no table holds
  };
  class TEventScope {
   public:
    explicit TEventScope(std::string_view event);
    ~TEventScope();
    TEventScope(const TEventScope&) = delete;
    TEventScope& operator=(const TEventScope&) = delete;

   private:
    TEventKey FPrevious;
  };

 private:
  struct TEntity {
    std::string Name;
    std::uint32_t Hash;
    std::uint32_t Key;  // the same for the same bytes, process-wide
    const TQelMetaEntry* Method;
  };
  std::vector<TEntity> FItems;
  mutable std::int32_t FLastHit = -1;
};

// One script class bound to a component object: one script object of the
// class, handed the object's properties, with events forwarded to its methods.
class TVEScriptComponent : public TVEComponentPrefab {
 public:
  TVEScriptComponent() = default;
  // Destroys the script object when there is one.
  ~TVEScriptComponent() override;

  std::unique_ptr<TVEComponentPrefab> Duplicate() const override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  void InitializeComponent(TVEScript* script, const TVEPropertyList* properties, TVEComponentObject* owner);
  // Calls the script destructor (its exceptions swallowed) and drops the object.
  void DestroyComponent();
  bool HasInstance() const { return FInstance != 0; }
  std::uint32_t Instance() const { return FInstance; }
  bool FromPrefab = false;
  std::function<void(TVEScriptComponent&, TVEPropertyList&)> OnPrepareProperties;
  const TVEComponentMethodTable& Methods() const { return FMethods; }
  // The list's event steps for this component alone: the event is bound once
  // per instance (a miss too), then its method called; false when none.
  bool SendEvent(std::string_view event, std::span<TVEComponentObject* const> arguments = {});
  bool SendEvent(std::string_view event, std::span<const TVEEventObject> arguments);

 private:
  friend class TVEScriptComponentList;
  // The method of the class or its nearest ancestor; nil when none.
  const TQelMetaEntry* FindInherited(const TQelMetaEntry* cls, std::u16string_view method, std::size_t objectArgs,
                                     bool result) const;
  // Binds event (a miss too) once per instance.
  const TQelMetaEntry* Bind(std::string_view event, std::size_t objectArgs);
  void Call(const TQelMetaEntry* method, std::span<const TVEEventObject> objects);
  void CallHandles(const TQelMetaEntry* method, std::span<const std::uint32_t> handles);

  TVEComponentMethodTable FMethods;
  std::uint32_t FInstance = 0;  // the script heap address
  const TQelMetaEntry* FClass = nullptr;
  const TQelMetaEntry* FCreate = nullptr;
  const TQelMetaEntry* FDestroy = nullptr;
  const TQelMetaEntry* FLoadFromProperties = nullptr;
  TVEScript* FScript = nullptr;
};

// The script components of one component object, with the prefab objects
// attached to it.
class TVEScriptComponentList : public TVEComponentPrefabList {
 public:
  explicit TVEScriptComponentList(TVEComponentObject* owner);
  ~TVEScriptComponentList() override;

  bool ItemFilter(const TVEComponentPrefab& item) const override;
  std::unique_ptr<TVEComponentPrefab> CreatePrefabInstance() const override;
  void Assign(const TVEComponentPrefabList& source) override;
  std::unique_ptr<TVEComponentPrefabList> Duplicate() const override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // Adds components from the attached prefab objects, then initialises the
  // first component of every script class.
  void InitializeComponent(TVEScript* script, const TVEPropertyList* properties);
  // Destroys every component and frees those made from prefab objects.
  void DestroyComponent();
  bool SendEvent(std::string_view event, std::span<TVEComponentObject* const> arguments = {});
  bool SendEvent(std::string_view event, std::span<const TVEEventObject> arguments);
  // Asks the cache for the item pointers and their first item, for a walk
  // that reaches the list soon. Reads only the list and its item pointers.
  void Prefetch() const;

  TVEComponentObject* Owner() const { return FOwner; }
  TVEComponentPrefabObjectList& Prefabs() { return FPrefabs; }
  const TVEComponentPrefabObjectList& Prefabs() const { return FPrefabs; }
  // Nil outside 0..Count-1.
  TVEScriptComponent* Items(std::int32_t index) const {
    return static_cast<TVEScriptComponent*>(TVEComponentPrefabList::Items(index));
  }

 private:
  TVEComponentObject* FOwner;
  TVEComponentPrefabObjectList FPrefabs{false};
};

// A handler of a component object's end. Holds its function behind one
// pointer, as most objects never get one.
class TVEComponentObjectEvent {
 public:
  using TFunction = std::function<void(TVEComponentObject&)>;
  TVEComponentObjectEvent() = default;
  TVEComponentObjectEvent(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TVEComponentObjectEvent> &&
                                              !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
  TVEComponentObjectEvent(F&& f) {
    Set(TFunction(std::forward<F>(f)));
  }
  TVEComponentObjectEvent(const TVEComponentObjectEvent& other) { *this = other; }
  TVEComponentObjectEvent(TVEComponentObjectEvent&&) noexcept = default;
  TVEComponentObjectEvent& operator=(const TVEComponentObjectEvent& other) {
    if (this != &other) FHandler = other.FHandler ? std::make_unique<TFunction>(*other.FHandler) : nullptr;
    return *this;
  }
  TVEComponentObjectEvent& operator=(TVEComponentObjectEvent&&) noexcept = default;
  explicit operator bool() const { return FHandler != nullptr; }
  void operator()(TVEComponentObject& object) const {
    if (FHandler) (*FHandler)(object);
  }

 private:
  void Set(TFunction f) {
    if (f) FHandler = std::make_unique<TFunction>(std::move(f));
  }
  std::unique_ptr<TFunction> FHandler;
};

class TVEComponentObject {
 public:
  // Registers the object in TVEComponentLibrary::GetInstance().
  explicit TVEComponentObject(std::string_view name = {});
  // Fires OnDestroy when assigned, then leaves the library, then frees the
  // script components.
  virtual ~TVEComponentObject();
  // delete runs OnDestroy and takes the object out of the library before any
  // destructor runs, so a broadcast on another thread (which holds the
  // library's lock) never meets an object whose derived members are gone.
  // Objects destroyed otherwise (on the stack, as members) leave in the base
  // destructor. Derived classes must not bring their own operator new/delete
  // or an alignment above the default new alignment.
  void operator delete(TVEComponentObject* object, std::destroying_delete_t, std::size_t size);
  // Objects up to 120 bytes take their memory from chunks this thread freed
  // before (see ReleaseStorage), falling back to ::operator new.
  static void* operator new(std::size_t size);
  // Only for a constructor that throws.
  static void operator delete(void* storage, std::size_t size) noexcept { ReleaseStorage(storage, size); }
  TVEComponentObject(const TVEComponentObject&) = delete;
  TVEComponentObject& operator=(const TVEComponentObject&) = delete;

  // Stores the name and its hash (case-sensitive string hash).
  virtual void SetName(std::string_view name);
  const std::string& Name() const { return FName; }
  std::uint32_t NameHash() const { return FNameHash; }

  // Forward to the script components; false when none answered.
  virtual bool SendEvent(std::string_view event);
  virtual bool SendEvent(std::string_view event, TVEComponentObject* argument);
  virtual bool SendEvent(std::string_view event, TVEComponentObject* first, TVEComponentObject* second);
  // An event whose argument is no component object (a collision entry).
  virtual bool SendEvent(std::string_view event, const TVEEventObject& argument);

  // The script component list, made on first use: most objects never get
  // one. Through a const object: nil until made, and the library's walks
  // and lookups never make one.
  TVEScriptComponentList* Components();
  const TVEScriptComponentList* Components() const { return FComponents.get(); }
  // The library pass in which the script components were last initialised;
  // kNotInitialized when they are not.
  static constexpr std::int32_t kNotInitialized = 2147483647;
  std::int32_t InitializationPass() const { return FInitPass; }

  TVEComponentObjectEvent OnDestroy;

 private:
  friend class TVEComponentNameIndex;
  friend class TVEComponentLibrary;
  // OnDestroy (once), then out of the library.
  void Leave();
  // Keeps the chunk of a freed object of size bytes for the next object of
  // that size class made on this thread; larger ones go to ::operator delete.
  static void ReleaseStorage(void* storage, std::size_t size) noexcept;

  // The library's node of the object, inside it so that registering
  // allocates nothing; its Data is the object while registered, else nil.
  // The node and the list come first: a broadcast reads only them.
  TVELinkedListNode FLibraryLink;
  std::unique_ptr<TVEScriptComponentList> FComponents;
  std::string FName;
  std::uint32_t FNameHash = 0;
  // Objects are made by the million and their time is mostly the memory
  // they take: the index of a library list that holds the object (which a
  // rename tells) is kept aside, and this bit says there is one. Bookkeeping
  // of the list, set by its lookups: mutable.
  std::uint32_t FInitPass : 31 = kNotInitialized;
  mutable std::uint32_t FIndexed : 1 = 0;
};

// Every registered component object of the process, in registration order.
// Every walk holds the list's recursive lock for its whole length, including
// the calls into the objects, so a handler may create and free objects on
// the same thread. A walk that calls into objects follows the list itself:
// removing an object moves the position of every walk under way past it, so
// objects freed during a walk are skipped, and objects created (appended)
// during a walk wait for the next one.
class TVEComponentLibrary {
 public:
  // Made on first use, once; never destroyed, so objects freed during static
  // destruction still unregister.
  static TVEComponentLibrary& GetInstance();
  static TVEComponentLibrary& Instance() { return GetInstance(); }

  // Nothing for nil or an object already registered.
  void Add(TVEComponentObject* object);
  // Nothing for nil or an object not registered; it can be added again.
  void Remove(TVEComponentObject* object);
  // Unlinks every object (none is freed).
  void Clear();
  std::int32_t Count() const;
  // Nil outside 0..Count-1.
  TVEComponentObject* Items(std::int32_t index) const;
  // By address, in constant time: the object may be freed already (its
  // address is then not a member, until a new object takes it).
  bool Contains(const TVEComponentObject* object) const;
  // Non-nil and still registered: not freed since it was handed out.
  static bool IsAlive(const TVEComponentObject* object) { return object && GetInstance().Contains(object); }
  void Register(TVEComponentObject* object) { Add(object); }
  void Unregister(TVEComponentObject* object) { Remove(object); }

  // Initialises the script components of every object not initialised since
  // its last DestroyComponent, first to last.
  void InitializeComponent(TVEScript* script, const TVEPropertyList* properties);
  // Destroys the script components of every object, last to first.
  void DestroyComponent();
  // Every object, last to first; true when any answered.
  bool BroadcastEvent(std::string_view event);
  bool BroadcastEvent(std::string_view event, TVEComponentObject* argument);
  bool BroadcastEvent(std::string_view event, TVEComponentObject* first, TVEComponentObject* second);

  TVEComponentObject* FindComponentWithName(std::string_view name) const;
  std::vector<TVEComponentObject*> FindComponentsWithName(std::string_view name) const;
  // Also needs a live script component of that script class.
  TVEComponentObject* FindComponentWithNameAndClassIntern(std::string_view name, std::string_view scriptClass) const;
  std::vector<TVEComponentObject*> FindComponentsWithNameAndClassIntern(std::string_view name,
                                                                        std::string_view scriptClass) const;
  // Objects carry no tags.
  TVEComponentObject* FindComponentWithTag(std::string_view tag) const;
  std::vector<TVEComponentObject*> FindComponentsWithTag(std::string_view tag) const;

  // Calls callback with the locked list of registered objects (node data are
  // TVEComponentObject*).
  using TLockedCallback = std::function<void(void* userData, TVELinkedList& list)>;
  void LockedCall(const TLockedCallback& callback, void* userData) const;

  // Advanced after every InitializeComponent and DestroyComponent.
  std::int32_t Pass() const { return FPass; }

 private:
  TVEComponentLibrary();
  // A walk under way: the node it visits next, and for a walk first to last
  // the last node it visits (the list's last when it began).
  struct TWalk {
    TVELinkedListNode* Next;
    TVELinkedListNode* Stop;
    bool Reverse;
  };
  // Moves the walks under way past the object's node and unlinks it. Lock held.
  void Unlink(TVELinkedList& list, TVEComponentObject* object);
  static void Prefetch(const TVELinkedListNode* next, bool reverse);
  // Walks the list under the lock; fn is not called for objects removed
  // meanwhile nor for objects added meanwhile.
  template <class Fn>
  void Walk(bool reverse, Fn&& fn);
  template <class Match>
  std::vector<TVEComponentObject*> Collect(bool firstOnly, Match&& match) const;

  // Recursive; one compare-and-swap to take and one store to give back when
  // nobody waits. Creating and freeing an object takes it once each, so the
  // release stays a plain store: a thread that finds it taken (a walk holds it
  // for the walk's length) yields, then sleeps in short steps, instead of
  // being woken.
  class TLock {
   public:
    void lock() {
      const void* self = Self();
      if (FOwner.load(std::memory_order_relaxed) == self) {
        ++FDepth;
        return;
      }
      bool free = false;
      if (!FTaken.compare_exchange_strong(free, true, std::memory_order_acquire)) Wait();
      FOwner.store(self, std::memory_order_relaxed);
      FDepth = 1;
    }
    void unlock() {
      if (--FDepth) return;
      FOwner.store(nullptr, std::memory_order_relaxed);
      FTaken.store(false, std::memory_order_release);
    }

   private:
    static const void* Self();
    void Wait();
    std::atomic<bool> FTaken{false};
    std::atomic<const void*> FOwner{nullptr};
    std::uint32_t FDepth = 0;
  };
  // Holds FLock for a scope and hands out the list.
  class TListLock;
  mutable TLock FLock;
  mutable TVELinkedList FList{TVEExternalNodes{}};
  // The registered objects by address; guarded by the list's lock.
  TVEAddressSet FMembers;
  // Walks under way, innermost last (walks nest when a handler broadcasts);
  // guarded by the list's lock.
  std::vector<TWalk*> FWalks;
  std::int32_t FPass = 0;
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
