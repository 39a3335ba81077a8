/*
 * Two holders of collision entries: a vector-backed list that gives every entry its gravity step
 * and processes it each frame, and a linked-list listener that feeds its entries to each zone.
 * Each holder sets its entries' OnDestroy to a hook that reaches the holder through a weak
 * pointer. An entry destroyed after its holder is gone therefore calls nothing. Entries are
 * attached to a holder on Add and detached when they leave it.
 */
#include "Engine/collision/VECollisionManager.h"

#include "Engine/util/VEHostObjects.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Engine/collision/VELevelZone.h"
#include "Engine/util/VEException.h"
#include "Engine/util/VETimers.h"

namespace vesk {

namespace {

[[noreturn]] void RaiseIndexError(std::int32_t index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

// OnDestroy's removal hook: tells the container while it exists.
template <class Container>
TVECollisionNotifyEvent RemovalHook(const std::shared_ptr<Container*>& self) {
  // The hook holds only a weak pointer to the holder's self pointer, so it stops reaching the
  // holder once the holder resets FSelf.
  std::weak_ptr<Container*> weak = self;
  return [weak](TVECollisionEntry* sender) {
    if (auto container = weak.lock()) (*container)->EntryDestroyed(sender);
  };
}

}  // namespace

// ---- TVECollisionEntries

TVECollisionEntries::TVECollisionEntries() : FSelf(std::make_shared<TVECollisionEntries*>(this)) {}

TVECollisionEntries::~TVECollisionEntries() {
  VEForgetHostObject(this);
  // Reset before Clear, so removal hooks fired from here on no longer reach this half-destroyed
  // list.
  FSelf.reset();
  Clear();
}

void TVECollisionEntries::Add(TVECollisionEntry* entry) {
  if (!entry) return;
  // Overwrites any hook the entry had, including another holder's. Duplicates are not checked: an
  // entry may be listed twice.
  entry->OnDestroy = RemovalHook(FSelf);
  FItems.push_back(entry);
  entry->AttachHolder(this);
}

void TVECollisionEntries::Remove(TVECollisionEntry* entry) {
  auto at = std::find(FItems.begin(), FItems.end(), entry);
  if (at == FItems.end()) return;
  FItems.erase(at);
  Left(entry);
  // With duplicates, only the first copy goes, and the entry stays attached while a copy is left.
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
  // Swapping first leaves FItems empty while entries are detached, so hooks fired meanwhile find
  // nothing to erase.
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
  // A long frame is capped, e.g. a stall of several seconds still moves entries by at most
  // kMaxGravityDelta worth of gravity.
  const float dt = ClampFloat(static_cast<float>(timer.DeltaTime()), 0.0f, kMaxGravityDelta);
  const TGLVectorf3 step = Vec3Scale(gravity, dt);
  // Over the entries as the walk began: a handler may add, remove or free
  // entries (its own among them), which would shift an index walk past one.
  // An entry that left the list meanwhile gets no step: it may be freed.
  const std::vector<TVECollisionEntry*> walk = FItems;
  std::vector<TVECollisionEntry*> left;
  // On exit, even by exception, hands this walk's leavers to an enclosing walk and restores its
  // list, so nested Process calls keep skipping correctly.
  struct TWalkScope {
    TVECollisionEntries& List;
    std::vector<TVECollisionEntry*>* Outer;
    ~TWalkScope() {
      if (Outer) Outer->insert(Outer->end(), List.FLeft->begin(), List.FLeft->end());
      List.FLeft = Outer;
    }
  } scope{*this, std::exchange(FLeft, &left)};
  for (TVECollisionEntry* entry : walk) {
    if (!left.empty() && std::find(left.begin(), left.end(), entry) != left.end()) continue;
    entry->GravityStep = step;
    entry->Process(tree, timer);
  }
}

// Records leavers only while a Process walk is running.
void TVECollisionEntries::Left(TVECollisionEntry* entry) {
  if (FLeft) FLeft->push_back(entry);
}

void TVECollisionEntries::EntryDestroyed(TVECollisionEntry* entry) {
  // Erases every copy of the entry.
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
  // Unlike the vector list, the listener holds each entry at most once.
  if (!entry || FItems.ContainsItem(entry)) return;
  entry->OnDestroy = RemovalHook(FSelf);
  FItems.Add(entry);
  entry->AttachHolder(this);
}

void TVECollisionEntryListener::Remove(TVECollisionEntry* entry) {
  if (!entry || !FItems.ContainsItem(entry)) return;
  // Cleared so the entry's later destruction does not call back into this listener.
  entry->OnDestroy = nullptr;
  FItems.Remove(entry);
  entry->DetachHolder(this);
}

void TVECollisionEntryListener::Clear() {
  // Detaches every entry before the list is emptied in one step.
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
  // Zone events may destroy entries (by index: they leave FItems) and zones;
  // a zone freed by its handler leaves the list, and the walk goes on from
  // the zone after it.
  zones.Enumerate([this](TVELinkedList&, void* data, bool&) {
    auto* zone = static_cast<TVELZone*>(data);
    const std::shared_ptr<const bool> alive = zone->AliveToken();
    zone->BeginFrame();
    // Count is read again on each pass because a zone event may remove entries.
    for (std::int32_t i = 0; i < FItems.Count(); ++i) {
      zone->EntryStep(Items(i));
      // A zone freed by its handler gets no EndFrame, and its remaining entries are skipped.
      if (!*alive) return;
    }
    zone->EndFrame();
  });
}

void TVECollisionEntryListener::EntryDestroyed(TVECollisionEntry* entry) {
  FItems.Remove(entry);
  entry->DetachHolder(this);
}

}  // namespace vesk
