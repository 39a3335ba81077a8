#include "Engine/component/VEComponent.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Engine/qel/QelExecution.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_COMPONENT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_COMPONENT_ASAN 1
#endif
#endif
#ifdef VX_COMPONENT_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define VX_COMPONENT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VX_COMPONENT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define VX_COMPONENT_ROOTS(p, n) __lsan_register_root_region((p), (n))
#define VX_COMPONENT_UNROOT(p, n) __lsan_unregister_root_region((p), (n))
#else
#define VX_COMPONENT_POISON(p, n) ((void)(p), (void)(n))
#define VX_COMPONENT_UNPOISON(p, n) ((void)(p), (void)(n))
#define VX_COMPONENT_ROOTS(p, n) ((void)(p), (void)(n))
#define VX_COMPONENT_UNROOT(p, n) ((void)(p), (void)(n))
#endif

namespace vesk {

namespace {

// The name index of every object that has one (FIndexed set).
struct TIndexedObjects {
  std::mutex Lock;
  std::unordered_map<const TVEComponentObject*, TVEComponentNameIndex*> IndexOf;
};

TIndexedObjects& IndexedObjects() {
  static auto* objects = new TIndexedObjects;  // never destroyed: objects may outlive statics
  return *objects;
}

// Chunks of freed component objects, per thread and size class (up to 120
// bytes). Objects are made and freed by the million: a stack of addresses
// hands a chunk out again without reading it, where the heap's free lists
// read each chunk to find the next and, after a million ordered frees, hand
// chunks out in an order that made every other round's frees five times as
// slow. The stacks live outside the heap (mmap, grown by mremap); the chunks
// go back to the heap when the thread ends. Kept chunks stay poisoned under
// AddressSanitizer until handed out again.
constexpr std::size_t kChunkGranule = 16;
constexpr std::size_t kChunkClasses = 8;
constexpr std::size_t kChunkMax = kChunkGranule * (kChunkClasses - 1) + 8;

struct TChunkStack {
  void** Items;
  std::size_t Count;
  std::size_t Capacity;
};

struct TChunkPool {
  TChunkStack Stacks[kChunkClasses];
  bool Closed;  // the thread is ending: freed chunks go to the heap
};

// Trivially destructible: objects freed by other thread-local destructors
// still find it.
thread_local constinit TChunkPool tChunks{};

// Classes end where the heap's chunks do (8, 24, 40, ... 120 bytes: 16 apart,
// 8 of each taken by the heap's header), so a chunk is no larger than the
// heap would make it for the object itself.
std::size_t ChunkClassOf(std::size_t size) { return (size + 7) / kChunkGranule; }
std::size_t ChunkBytes(std::size_t chunkClass) { return chunkClass * kChunkGranule + 8; }

struct TChunkPoolRelease {
  TChunkPoolRelease() = default;
  TChunkPoolRelease(const TChunkPoolRelease&) = delete;
  TChunkPoolRelease& operator=(const TChunkPoolRelease&) = delete;
  ~TChunkPoolRelease() {
    tChunks.Closed = true;
    for (std::size_t c = 0; c < kChunkClasses; ++c) {
      TChunkStack& stack = tChunks.Stacks[c];
      for (std::size_t i = 0; i < stack.Count; ++i) {
        VX_COMPONENT_UNPOISON(stack.Items[i], ChunkBytes(c));
        ::operator delete(stack.Items[i]);
      }
      if (stack.Items) {
        VX_COMPONENT_UNROOT(stack.Items, stack.Capacity * sizeof(void*));
        ::munmap(stack.Items, stack.Capacity * sizeof(void*));
      }
      stack = {};
    }
  }
};

bool GrowChunkStack(TChunkStack& stack) {
  if (tChunks.Closed) return false;
  static thread_local TChunkPoolRelease release;  // empties the pool when the thread ends
  const std::size_t capacity = stack.Capacity ? stack.Capacity * 2 : 4096;
  // The stacks are roots for the leak check: a thread's release never runs
  // for chunks first freed by static destructors, after its thread-local ones.
  if (stack.Items) VX_COMPONENT_UNROOT(stack.Items, stack.Capacity * sizeof(void*));
  void* items = stack.Items ? ::mremap(stack.Items, stack.Capacity * sizeof(void*), capacity * sizeof(void*),
                                       MREMAP_MAYMOVE)
                            : ::mmap(nullptr, capacity * sizeof(void*), PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (items == MAP_FAILED) {
    if (stack.Items) VX_COMPONENT_ROOTS(stack.Items, stack.Capacity * sizeof(void*));
    return false;
  }
  stack.Items = static_cast<void**>(items);
  stack.Capacity = capacity;
  VX_COMPONENT_ROOTS(stack.Items, capacity * sizeof(void*));
  return true;
}

}  // namespace

void* TVEComponentObject::operator new(std::size_t size) {
  if (size - 1 >= kChunkMax) return ::operator new(size);  // size 0 too
  const std::size_t chunkClass = ChunkClassOf(size);
  TChunkStack& stack = tChunks.Stacks[chunkClass];
  if (!stack.Count) return ::operator new(ChunkBytes(chunkClass));
  void* storage = stack.Items[--stack.Count];
  VX_COMPONENT_UNPOISON(storage, ChunkBytes(chunkClass));
  return storage;
}

void TVEComponentObject::ReleaseStorage(void* storage, std::size_t size) noexcept {
  if (storage && size - 1 < kChunkMax) {
    const std::size_t chunkClass = ChunkClassOf(size);
    TChunkStack& stack = tChunks.Stacks[chunkClass];
    if (stack.Count < stack.Capacity || GrowChunkStack(stack)) {
      VX_COMPONENT_POISON(storage, ChunkBytes(chunkClass));
      stack.Items[stack.Count++] = storage;
      return;
    }
  }
  ::operator delete(storage);
}

TVEComponentObject::TVEComponentObject(std::string_view name) : FName(name), FNameHash(StringHash(name, false)) {
  TVEComponentLibrary::GetInstance().Add(this);
}

TVEComponentObject::~TVEComponentObject() {
  Leave();
  if (FIndexed) {
    TIndexedObjects& indexed = IndexedObjects();
    std::lock_guard lock(indexed.Lock);
    indexed.IndexOf.erase(this);
  }
  FComponents.reset();
  // A script still holding the object gets a run-time error from now on.
  QelForgetHostObject(this);
}

void TVEComponentObject::operator delete(TVEComponentObject* object, std::destroying_delete_t, std::size_t size) {
  if (!object) return;
  object->Leave();
  // The start of the whole object, which need not be this base; size is the
  // whole object's.
  void* storage = dynamic_cast<void*>(object);
  object->~TVEComponentObject();
  ReleaseStorage(storage, size);
}

void TVEComponentObject::Leave() {
  if (OnDestroy) {
    const TVEComponentObjectEvent handler = std::move(OnDestroy);
    OnDestroy = nullptr;
    handler(*this);
  }
  if (FLibraryLink.Data) TVEComponentLibrary::GetInstance().Remove(this);
}

TVEScriptComponentList* TVEComponentObject::Components() {
  if (!FComponents) FComponents = std::make_unique<TVEScriptComponentList>(this);
  return FComponents.get();
}

void TVEComponentObject::SetName(std::string_view name) {
  FName = name;
  FNameHash = StringHash(name, false);
  if (!FIndexed) return;
  TVEComponentNameIndex* index = nullptr;
  {
    TIndexedObjects& indexed = IndexedObjects();
    std::lock_guard lock(indexed.Lock);
    const auto it = indexed.IndexOf.find(this);
    if (it != indexed.IndexOf.end()) index = it->second;
  }
  // Outside the table's lock: the index's own lock comes first in Track.
  if (index) index->Invalidate();
}

bool TVEComponentObject::SendEvent(std::string_view event) {
  return FComponents && FComponents->SendEvent(event);
}

bool TVEComponentObject::SendEvent(std::string_view event, TVEComponentObject* argument) {
  TVEComponentObject* const args[] = {argument};
  return FComponents && FComponents->SendEvent(event, args);
}

bool TVEComponentObject::SendEvent(std::string_view event, TVEComponentObject* first, TVEComponentObject* second) {
  TVEComponentObject* const args[] = {first, second};
  return FComponents && FComponents->SendEvent(event, args);
}

bool TVEComponentObject::SendEvent(std::string_view event, const TVEEventObject& argument) {
  return FComponents && FComponents->SendEvent(event, std::span<const TVEEventObject>(&argument, 1));
}

void TVEComponentNameIndex::Track(const TVEComponentObject& item, int position) const {
  TIndexedObjects& indexed = IndexedObjects();
  std::lock_guard lock(indexed.Lock);
  indexed.IndexOf[&item] = const_cast<TVEComponentNameIndex*>(this);
  item.FIndexed = 1;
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

class TVEComponentLibrary::TListLock {
 public:
  explicit TListLock(const TVEComponentLibrary& library) : FLock(library.FLock), FInner(library.FList) {
    FLock.lock();
  }
  ~TListLock() { FLock.unlock(); }
  TVELinkedList& operator*() const { return FInner; }
  TVELinkedList* operator->() const { return &FInner; }

 private:
  TLock& FLock;
  TVELinkedList& FInner;
};

namespace {

TVEComponentObject* ObjectOf(const TVELinkedListNode* node) { return static_cast<TVEComponentObject*>(node->Data); }

}  // namespace

TVEComponentLibrary& TVEComponentLibrary::GetInstance() {
  // A function-local static: made once and thread-safely on first use.
  static auto* library = new TVEComponentLibrary;
  return *library;
}

TVEComponentLibrary::TVEComponentLibrary() = default;

const void* TVEComponentLibrary::TLock::Self() {
  static thread_local const char mark = 0;
  return &mark;
}

void TVEComponentLibrary::TLock::Wait() {
  for (unsigned round = 0;; ++round) {
    bool free = false;
    if (!FTaken.load(std::memory_order_relaxed) &&
        FTaken.compare_exchange_weak(free, true, std::memory_order_acquire))
      return;
    if (round < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(round < 256 ? 20 : 200));
  }
}

void TVEComponentLibrary::Add(TVEComponentObject* object) {
  if (!object) return;
  TListLock list(*this);
  if (object->FLibraryLink.Data) return;
  list->AddNode(&object->FLibraryLink, object);
  FMembers.Insert(object);
}

void TVEComponentLibrary::Remove(TVEComponentObject* object) {
  if (!object) return;
  TListLock list(*this);
  if (!object->FLibraryLink.Data) return;
  Unlink(*list, object);
}

void TVEComponentLibrary::Unlink(TVELinkedList& list, TVEComponentObject* object) {
  TVELinkedListNode* node = &object->FLibraryLink;
  for (TWalk* walk : FWalks) {
    if (walk->Next == node) walk->Next = walk->Reverse ? node->Prev : node == walk->Stop ? nullptr : node->Next;
    if (!walk->Reverse && walk->Stop == node) walk->Stop = node->Prev;
  }
  list.RemoveEntity(node);
  node->Data = nullptr;
  FMembers.Erase(object);
}

void TVEComponentLibrary::Clear() {
  TListLock list(*this);
  for (TWalk* walk : FWalks) walk->Next = walk->Stop = nullptr;
  for (TVELinkedListNode* n = list->Head(); n; n = n->Next) n->Data = nullptr;
  list->Clear();
  FMembers.Clear();
}

std::int32_t TVEComponentLibrary::Count() const {
  TListLock list(*this);
  return list->Count();
}

TVEComponentObject* TVEComponentLibrary::Items(std::int32_t index) const {
  TListLock list(*this);
  return static_cast<TVEComponentObject*>(list->GetItemAt(index));
}

bool TVEComponentLibrary::Contains(const TVEComponentObject* object) const {
  if (!object) return false;
  TListLock list(*this);
  return FMembers.Contains(object);
}

// A call into an object takes about as long as a memory access: while one
// runs, the cache fetches what the next ones read, one level further for
// each step ahead (the object three ahead, the script component list of the
// one two ahead, the list's items of the next one), each asked for a step
// before it is read. Only objects still listed are read, before the call
// that might free them.
void TVEComponentLibrary::Prefetch(const TVELinkedListNode* next, bool reverse) {
  const auto step = [reverse](const TVELinkedListNode* n) { return reverse ? n->Prev : n->Next; };
  if (const TVEScriptComponentList* components = ObjectOf(next)->FComponents.get()) components->Prefetch();
  const TVELinkedListNode* second = step(next);
  if (!second) return;
  __builtin_prefetch(ObjectOf(second)->FComponents.get());
  __builtin_prefetch(step(second));
}

template <class Fn>
void TVEComponentLibrary::Walk(bool reverse, Fn&& fn) {
  TListLock list(*this);
  TWalk walk{reverse ? list->Tail() : list->Head(), reverse ? nullptr : list->Tail(), reverse};
  FWalks.push_back(&walk);
  struct TPop {
    std::vector<TWalk*>& Walks;
    ~TPop() { Walks.pop_back(); }
  } pop{FWalks};
  while (TVELinkedListNode* node = walk.Next) {
    walk.Next = reverse ? node->Prev : node == walk.Stop ? nullptr : node->Next;
    if (walk.Next) Prefetch(walk.Next, reverse);
    fn(*ObjectOf(node));
  }
}

void TVEComponentLibrary::InitializeComponent(TVEScript* script, const TVEPropertyList* properties) {
  TListLock hold(*this);  // the pass counter belongs to the lock too
  const std::int32_t pass = FPass;
  Walk(false, [&](TVEComponentObject& object) {
    if (object.FInitPass < pass) return;
    object.FInitPass = pass;
    if (object.FComponents) object.FComponents->InitializeComponent(script, properties);
  });
  ++FPass;
}

void TVEComponentLibrary::DestroyComponent() {
  TListLock hold(*this);
  Walk(true, [&](TVEComponentObject& object) {
    if (object.FComponents) object.FComponents->DestroyComponent();
    object.FInitPass = TVEComponentObject::kNotInitialized;
  });
  ++FPass;
}

bool TVEComponentLibrary::BroadcastEvent(std::string_view event) {
  const TVEComponentMethodTable::TEventScope scope(event);
  bool any = false;
  Walk(true, [&](TVEComponentObject& object) { any = object.SendEvent(event) || any; });
  return any;
}

bool TVEComponentLibrary::BroadcastEvent(std::string_view event, TVEComponentObject* argument) {
  const TVEComponentMethodTable::TEventScope scope(event);
  bool any = false;
  Walk(true, [&](TVEComponentObject& object) { any = object.SendEvent(event, argument) || any; });
  return any;
}

bool TVEComponentLibrary::BroadcastEvent(std::string_view event, TVEComponentObject* first,
                                         TVEComponentObject* second) {
  const TVEComponentMethodTable::TEventScope scope(event);
  bool any = false;
  Walk(true, [&](TVEComponentObject& object) { any = object.SendEvent(event, first, second) || any; });
  return any;
}

template <class Match>
std::vector<TVEComponentObject*> TVEComponentLibrary::Collect(bool firstOnly, Match&& match) const {
  std::vector<TVEComponentObject*> found;
  TListLock list(*this);
  for (TVELinkedListNode* n = list->Head(); n; n = n->Next) {
    if (!match(*ObjectOf(n))) continue;
    found.push_back(ObjectOf(n));
    if (firstOnly) break;
  }
  return found;
}

namespace {

auto NameMatch(std::string_view name) {
  return [name, hash = StringHash(name, false)](const TVEComponentObject& o) {
    return o.NameHash() == hash && o.Name() == name;
  };
}

auto NameAndClassMatch(std::string_view name, std::string_view scriptClass) {
  return [byName = NameMatch(name), scriptClass](const TVEComponentObject& o) {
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
  if (!callback) return;
  TListLock list(*this);
  callback(userData, *list);
}

}  // namespace vesk
