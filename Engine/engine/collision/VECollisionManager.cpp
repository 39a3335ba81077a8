#include "Engine/engine/collision/VECollisionManager.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

[[noreturn]] void RaiseIndexError(std::int32_t index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

// OnDestroy's removal hook: tells the container while it exists.
template <class Container>
TVECollisionNotifyEvent RemovalHook(const std::shared_ptr<Container*>& self) {
  std::weak_ptr<Container*> weak = self;
  return [weak](TVECollisionEntry* sender) {
    if (auto container = weak.lock()) (*container)->EntryDestroyed(sender);
  };
}

// A walk over a container's entries as it began: the container notes each
// entry that leaves it in Left while the walk runs (an inner walk's notes
// reach the outer one too), and the walk skips those, as they may be freed.
// A container freed during the walk is left alone: its slot went with it.
class TEntryWalk {
 public:
  TEntryWalk(std::vector<TVECollisionEntry*>*& slot, TVELiveness::TWatch container)
      : FSlot(slot), FOuter(std::exchange(slot, &FLeft)), FContainer(std::move(container)) {}
  ~TEntryWalk() {
    if (!FContainer.Alive()) return;
    if (FOuter) FOuter->insert(FOuter->end(), FLeft.begin(), FLeft.end());
    FSlot = FOuter;
  }
  TEntryWalk(const TEntryWalk&) = delete;
  TEntryWalk& operator=(const TEntryWalk&) = delete;
  bool Gone(const TVECollisionEntry* entry) const {
    return !FLeft.empty() && std::find(FLeft.begin(), FLeft.end(), entry) != FLeft.end();
  }

 private:
  std::vector<TVECollisionEntry*>*& FSlot;
  std::vector<TVECollisionEntry*>* FOuter;
  std::vector<TVECollisionEntry*> FLeft;
  TVELiveness::TWatch FContainer;
};

}  // namespace

// ---- TVECollisionEntries

TVECollisionEntries::TVECollisionEntries() : FSelf(std::make_shared<TVECollisionEntries*>(this)) {}

TVECollisionEntries::~TVECollisionEntries() {
  VEForgetHostObject(this);
  FSelf.reset();
  Clear();
}

void TVECollisionEntries::Add(TVECollisionEntry* entry) {
  if (!entry) return;
  entry->OnDestroy = RemovalHook(FSelf);
  FItems.push_back(entry);
  entry->AttachHolder(this);
}

void TVECollisionEntries::Remove(TVECollisionEntry* entry) {
  auto at = std::find(FItems.begin(), FItems.end(), entry);
  if (at == FItems.end()) return;
  FItems.erase(at);
  Left(entry);
  ReleaseIfGone(entry);
}

void TVECollisionEntries::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) RaiseIndexError(index);
  TVECollisionEntry* entry = FItems[static_cast<std::size_t>(index)];
  FItems.erase(FItems.begin() + index);
  Left(entry);
  ReleaseIfGone(entry);
}

void TVECollisionEntries::Clear() {
  std::vector<TVECollisionEntry*> items;
  items.swap(FItems);
  for (TVECollisionEntry* entry : items) {
    Left(entry);
    entry->DetachHolder(this);
  }
}

TVECollisionEntry* TVECollisionEntries::Items(std::int32_t index) const {
  if (index < 0 || index >= Count()) RaiseIndexError(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TVECollisionEntries::Process(const TGLVectorf3& gravity, const TVECollisionTree& tree,
                                  const TVEPerfTimer& timer) {
  const float dt = ClampFloat(static_cast<float>(timer.DeltaTime()), 0.0f, kMaxGravityDelta);
  const TGLVectorf3 step = Vec3Scale(gravity, dt);
  // Over the entries as the walk began: a handler may add, remove or free
  // entries (its own among them), which would shift an index walk past one.
  // An entry that left the list meanwhile gets no step: it may be freed. A
  // handler that frees the list (with its level) ends the walk.
  const std::vector<TVECollisionEntry*> walk = FItems;
  const TVELiveness::TWatch self = FLiveness.Watch();
  const TEntryWalk scope(FLeft, self);
  for (TVECollisionEntry* entry : walk) {
    if (scope.Gone(entry)) continue;
    entry->GravityStep = step;
    entry->Process(tree, timer);
    if (!self.Alive()) return;
  }
}

void TVECollisionEntries::Left(TVECollisionEntry* entry) {
  if (FLeft) FLeft->push_back(entry);
}

void TVECollisionEntries::EntryDestroyed(TVECollisionEntry* entry) {
  std::erase(FItems, entry);
  Left(entry);
  entry->DetachHolder(this);
}

void TVECollisionEntries::ReleaseIfGone(TVECollisionEntry* entry) {
  if (std::find(FItems.begin(), FItems.end(), entry) == FItems.end()) entry->DetachHolder(this);
}

// ---- TVECollisionEntryListener

TVECollisionEntryListener::TVECollisionEntryListener()
    : FItems(new TVELinkedListCache(50), true), FSelf(std::make_shared<TVECollisionEntryListener*>(this)) {}

TVECollisionEntryListener::~TVECollisionEntryListener() {
  FSelf.reset();
  Clear();
}

void TVECollisionEntryListener::Add(TVECollisionEntry* entry) {
  if (!entry || FItems.ContainsItem(entry)) return;
  entry->OnDestroy = RemovalHook(FSelf);
  FItems.Add(entry);
  entry->AttachHolder(this);
}

void TVECollisionEntryListener::Remove(TVECollisionEntry* entry) {
  if (!entry || !FItems.ContainsItem(entry)) return;
  entry->OnDestroy = nullptr;
  FItems.Remove(entry);
  entry->DetachHolder(this);
}

void TVECollisionEntryListener::Clear() {
  for (TVELinkedListNode* node = FItems.Tail(); node; node = node->Prev) {
    auto* entry = static_cast<TVECollisionEntry*>(node->Data);
    entry->OnDestroy = nullptr;
    entry->DetachHolder(this);
  }
  FItems.Clear();
}

TVECollisionEntry* TVECollisionEntryListener::Items(std::int32_t index) const {
  return static_cast<TVECollisionEntry*>(FItems.GetItemAt(index));
}

void TVECollisionEntryListener::Process(TVELinkedList& zones) {
  // Zone events may destroy or remove entries and free zones. List walks
  // follow removals (an index walk would pass over the entry after one that
  // left). A zone freed by its handler leaves the list, and the walk goes on
  // from the zone after it. One that frees this listener ends the walk.
  zones.Enumerate([this](TVELinkedList&, void* data, bool& go) { go = ProcessZone(*static_cast<TVELZone*>(data)); });
}

bool TVECollisionEntryListener::ProcessZone(TVELZone& zone) {
  const TVELiveness::TWatch self = FLiveness.Watch();
  const TVELiveness::TWatch alive = zone.Liveness().Watch();
  zone.BeginFrame();
  FItems.Enumerate([&](TVELinkedList&, void* entry, bool& go) {
    zone.EntryStep(static_cast<TVECollisionEntry*>(entry));
    go = alive.Alive() && self.Alive();
  });
  // With this listener gone the zone's frame stays open: no Exit goes out for
  // the entries the walk did not reach.
  if (!self.Alive()) return false;
  if (alive.Alive()) zone.EndFrame();
  return self.Alive();
}

void TVECollisionEntryListener::EntryDestroyed(TVECollisionEntry* entry) {
  FItems.Remove(entry);
  entry->DetachHolder(this);
}

}  // namespace vesk
