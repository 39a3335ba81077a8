/*
 * Keeps every component object in one process-wide library from construction until destruction, so
 * the engine can find objects by name and broadcast events and initialise or destroy calls to all
 * of them. The library stores objects in a locked linked list; each object carries its list node
 * and a destroy hook back to the library, so its destructor unregisters it. Walks copy the list
 * first and record removals made during the walk, so callbacks may add or delete objects. A name
 * index caches list positions by name and drops them whenever an indexed object is renamed.
 */
#include "Engine/script/VEComponent.h"

#include <algorithm>

#include "Engine/script/ScriptEngine/QelExecution.h"

namespace vesk {

TVEComponentObject::TVEComponentObject(std::string_view name) {
  SetName(name);  // the base's, as construction is not finished
  TVEComponentLibrary::GetInstance().Add(this);
}

// OnDestroy runs first, while the object is still registered and still has its name and
// components.
TVEComponentObject::~TVEComponentObject() {
  if (OnDestroy) OnDestroy(*this);
  // Set by TVEComponentLibrary::Add; it unregisters the object, and is null once the library has
  // unlinked it, so nothing is removed twice.
  if (FDestroyHook) (FDestroyHookReceiver->*FDestroyHook)(this);
  FComponents.Clear();
  // A script still holding the object gets a run-time error from now on.
  QelForgetHostObject(this);
}

// The hash uses the same flag as NameMatch, so library lookups can reject a name by its hash
// before comparing text.
void TVEComponentObject::SetName(std::string_view name) {
  FName = name;
  FNameHash = StringHash(name, false);
  // The index maps names to positions, so a renamed entry would leave a stale key; invalidating
  // makes the next Find rebuild the map from the list.
  if (FNameIndex) FNameIndex->Invalidate();
}

bool TVEComponentObject::SendEvent(std::string_view event) {
  return FComponents.SendEvent(event);
}

bool TVEComponentObject::SendEvent(std::string_view event, TVEComponentObject* argument) {
  // Each overload packs its objects into an array that FComponents.SendEvent receives as a span.
  TVEComponentObject* const args[] = {argument};
  return FComponents.SendEvent(event, args);
}

bool TVEComponentObject::SendEvent(std::string_view event, TVEComponentObject* first, TVEComponentObject* second) {
  TVEComponentObject* const args[] = {first, second};
  return FComponents.SendEvent(event, args);
}

// Const because the const Find calls it while rebuilding. insert_or_assign lets a later position
// overwrite an earlier one, so each name keeps its last position: names A, B, A at 0, 1, 2 leave A
// mapped to 2, as IndexOfComponentByName answers.
void TVEComponentNameIndex::Track(const TVEComponentObject& item, int position) const {
  item.FNameIndex = const_cast<TVEComponentNameIndex*>(this);
  FPositions.insert_or_assign(item.Name(), position);
}

void TVEComponentNameIndex::Appended(TVEComponentObject& item, int position) {
  std::lock_guard lock(FLock);
  // An invalid index files the entry when it is built again.
  if (FValid) Track(item, position);
}

void TVEComponentNameIndex::Invalidate() {
  std::lock_guard lock(FLock);
  FValid = false;
  FPositions.clear();
}

// TVEComponentLibrary -----------------------------------------------------------

namespace {

// Holds the list's lock for a scope.
class TListLock {
 public:
  // Locks in the constructor and unlocks in the destructor, so every return or exception path
  // releases the list.
  explicit TListLock(TVEThreadLinkedList& list) : FList(list), FInner(list.LockList()) {}
  ~TListLock() { FList.UnlockList(); }
  TVELinkedList& operator*() const { return FInner; }
  TVELinkedList* operator->() const { return &FInner; }

 private:
  TVEThreadLinkedList& FList;
  TVELinkedList& FInner;
};

TVEComponentObject* ObjectOf(const TVELinkedListNode* node) { return static_cast<TVEComponentObject*>(node->Data); }

}  // namespace

TVEComponentLibrary& TVEComponentLibrary::GetInstance() {
  // A function-local static: made once and thread-safely on first use.
  static auto* library = new TVEComponentLibrary;
  return *library;
}

// Levels and material libraries make thousands of objects; the cache keeps
// registering them free of allocation.
TVEComponentLibrary::TVEComponentLibrary() : FList(new TVELinkedListCache(2000), true) {}

void TVEComponentLibrary::Add(TVEComponentObject* object) {
  if (!object) return;
  TListLock list(FList);
  // A non-null link means the object is already listed, so a second Add changes nothing.
  if (object->FLibraryLink) return;
  object->FLibraryLink = list->Add(object);
  object->FDestroyHookReceiver = this;
  // Ties the object's destructor to this library.
  object->FDestroyHook = &TVEComponentLibrary::RemoveHook;
}

void TVEComponentLibrary::Remove(TVEComponentObject* object) {
  if (!object) return;
  TListLock list(FList);
  if (!object->FLibraryLink) return;
  list->RemoveEntity(object->FLibraryLink);
  // Clears the hook as well, so the object's destructor does not try to remove it again.
  Unlink(object);
}

void TVEComponentLibrary::Unlink(TVEComponentObject* object) {
  object->FLibraryLink = nullptr;
  object->FDestroyHookReceiver = nullptr;
  object->FDestroyHook = nullptr;
  // Every walk in progress gets the object in its removed set, so it will not call back into an
  // object taken out during that walk.
  for (auto* removed : FWalks) removed->insert(object);
}

void TVEComponentLibrary::Clear() {
  TListLock list(FList);
  for (TVELinkedListNode* n = list->Head(); n; n = n->Next) {
    // Each object is unlinked before the list is emptied; the objects stay alive but are no longer
    // registered.
    Unlink(ObjectOf(n));
  }
  list->Clear();
}

std::int32_t TVEComponentLibrary::Count() const {
  TListLock list(FList);
  return list->Count();
}

TVEComponentObject* TVEComponentLibrary::Items(std::int32_t index) const {
  TListLock list(FList);
  return static_cast<TVEComponentObject*>(list->GetItemAt(index));
}

bool TVEComponentLibrary::Contains(const TVEComponentObject* object) const {
  if (!object) return false;
  // By address: callers may ask about an object already freed.
  TListLock list(FList);
  return list->ContainsItem(object);
}

template <class Fn>
void TVEComponentLibrary::Walk(bool reverse, Fn&& fn) {
  TListLock list(FList);
  std::vector<TVEComponentObject*> snapshot;
  snapshot.reserve(static_cast<std::size_t>(list->Count()));
  // The copy is taken under the lock; objects added while callbacks run are not visited.
  for (TVELinkedListNode* n = list->Head(); n; n = n->Next) snapshot.push_back(ObjectOf(n));
  if (reverse) std::reverse(snapshot.begin(), snapshot.end());
  std::unordered_set<const TVEComponentObject*> removed;
  // FWalks is a stack, so nested walks each get their own removed set.
  FWalks.push_back(&removed);
  try {
    for (TVEComponentObject* object : snapshot)
      if (removed.empty() || !removed.contains(object)) fn(*object);
  } catch (...) {
    // The set lives on this frame, so it must leave FWalks before the exception unwinds; otherwise
    // Unlink would write to a destroyed set.
    FWalks.pop_back();
    throw;
  }
  FWalks.pop_back();
}

void TVEComponentLibrary::InitializeComponent(TVEScript* script, const TVEPropertyList* properties) {
  TListLock hold(FList);  // the pass counter belongs to the lock too
  const std::int32_t pass = FPass;
  Walk(false, [&](TVEComponentObject& object) {
    // With pass 5, an object stamped 3 is skipped, while one stamped 5 or more is initialised and
    // stamped 5; the counter then moves on to 6.
    if (object.FInitPass < pass) return;
    object.FInitPass = pass;
    object.FComponents.InitializeComponent(script, properties);
  });
  ++FPass;
}

void TVEComponentLibrary::DestroyComponent() {
  TListLock hold(FList);
  // Reverse order: the most recently listed objects are destroyed first.
  Walk(true, [&](TVEComponentObject& object) {
    object.FComponents.DestroyComponent();
    object.FInitPass = TVEComponentObject::kNotInitialized;
  });
  ++FPass;
}

bool TVEComponentLibrary::BroadcastEvent(std::string_view event) {
  bool any = false;
  // SendEvent comes before the ||, so every object gets the event even after one has handled it.
  Walk(true, [&](TVEComponentObject& object) { any = object.SendEvent(event) || any; });
  return any;
}

bool TVEComponentLibrary::BroadcastEvent(std::string_view event, TVEComponentObject* argument) {
  bool any = false;
  Walk(true, [&](TVEComponentObject& object) { any = object.SendEvent(event, argument) || any; });
  return any;
}

bool TVEComponentLibrary::BroadcastEvent(std::string_view event, TVEComponentObject* first,
                                         TVEComponentObject* second) {
  bool any = false;
  Walk(true, [&](TVEComponentObject& object) { any = object.SendEvent(event, first, second) || any; });
  return any;
}

template <class Match>
std::vector<TVEComponentObject*> TVEComponentLibrary::Collect(bool firstOnly, Match&& match) const {
  std::vector<TVEComponentObject*> found;
  TListLock list(FList);
  for (TVELinkedListNode* n = list->Head(); n; n = n->Next) {
    if (!match(*ObjectOf(n))) continue;
    found.push_back(ObjectOf(n));
    if (firstOnly) break;
  }
  return found;
}

namespace {

auto NameMatch(std::string_view name) {
  // The name is captured as a view, so the caller's text must outlive the matcher; the hash is
  // computed once for all objects.
  return [name, hash = StringHash(name, false)](const TVEComponentObject& o) {
    return o.NameHash() == hash && o.Name() == name;
  };
}

auto NameAndClassMatch(std::string_view name, std::string_view scriptClass) {
  return [byName = NameMatch(name), scriptClass](const TVEComponentObject& o) {
    // Objects without a component list never match.
    return byName(o) && o.Components() && o.Components()->Prefab(scriptClass);
  };
}

TVEComponentObject* FirstOf(const std::vector<TVEComponentObject*>& found) {
  return found.empty() ? nullptr : found.front();
}

}  // namespace

TVEComponentObject* TVEComponentLibrary::FindComponentWithName(std::string_view name) const {
  return FirstOf(Collect(true, NameMatch(name)));
}

std::vector<TVEComponentObject*> TVEComponentLibrary::FindComponentsWithName(std::string_view name) const {
  return Collect(false, NameMatch(name));
}

TVEComponentObject* TVEComponentLibrary::FindComponentWithNameAndClassIntern(std::string_view name,
                                                                            std::string_view scriptClass) const {
  return FirstOf(Collect(true, NameAndClassMatch(name, scriptClass)));
}

std::vector<TVEComponentObject*> TVEComponentLibrary::FindComponentsWithNameAndClassIntern(
    std::string_view name, std::string_view scriptClass) const {
  return Collect(false, NameAndClassMatch(name, scriptClass));
}

TVEComponentObject* TVEComponentLibrary::FindComponentWithTag(std::string_view) const { return nullptr; }

std::vector<TVEComponentObject*> TVEComponentLibrary::FindComponentsWithTag(std::string_view) const { return {}; }

void TVEComponentLibrary::LockedCall(const TLockedCallback& callback, void* userData) const {
  // A null callback returns without taking the lock.
  if (!callback) return;
  TListLock list(FList);
  // The callback runs with the lock held, so it must not block on another thread that needs the
  // library.
  callback(userData, *list);
}

}  // namespace vesk
