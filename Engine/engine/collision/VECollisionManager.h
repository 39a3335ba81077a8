#pragma once
// The containers that tie collision entries into a level's frame: the entry
// list moves its entries once per frame under the level's gravity, the
// manager owns that list beside the level's detailed tree, and the zone
// listener runs every trigger zone against the entries it watches.
//
// An entry leaves every container that holds it when it is destroyed (each
// container is an entry holder). OnDestroy still carries the hook scripts
// see: the entry list and the listener set it when adding, the listener's
// Remove and Clear clear it, the entry list leaves it; a hook whose
// container is gone does nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VELiveness.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVECollisionTree;
class TVEPerfTimer;

// Longest frame step that gravity is applied for, in seconds.
inline constexpr float kMaxGravityDelta = 0.035f;

class TVECollisionEntries : public IVECollisionEntryHolder {
 public:
  TVECollisionEntries();
  virtual ~TVECollisionEntries();
  TVECollisionEntries(const TVECollisionEntries&) = delete;
  TVECollisionEntries& operator=(const TVECollisionEntries&) = delete;

  // Sets the entry's OnDestroy to this list's removal hook, then appends.
  void Add(TVECollisionEntry* entry);
  // The first occurrence; OnDestroy stays as it is.
  void Remove(TVECollisionEntry* entry);
  // ERangeError outside 0..Count-1.
  void Delete(std::int32_t index);
  // Neither frees nor unhooks the entries.
  void Clear();
  // ERangeError outside 0..Count-1.
  TVECollisionEntry* Items(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

  // Gravity step = gravity x the frame delta clamped to 0..0.035 s; then
  // every entry in list order gets it and runs its Process.
  void Process(const TGLVectorf3& gravity, const TVECollisionTree& tree, const TVEPerfTimer& timer);

  void EntryDestroyed(TVECollisionEntry* entry) override;

 private:
  void ReleaseIfGone(TVECollisionEntry* entry);
  // Notes an entry that left the list while Process walks it.
  void Left(TVECollisionEntry* entry);

  std::vector<TVECollisionEntry*> FItems;
  // While Process walks: the entries that left the list since it began.
  std::vector<TVECollisionEntry*>* FLeft = nullptr;
  // Hooks keep a weak handle on this, so a hook outliving the list does nothing.
  std::shared_ptr<TVECollisionEntries*> FSelf;
  TVELiveness FLiveness;  // an entry's handler may free the list mid-walk
};

class TVECollisionManager {
 public:
  // The tree is borrowed.
  explicit TVECollisionManager(TVECollisionTree* tree) : FTree(tree) {}

  TVECollisionTree* Tree() const { return FTree; }
  TVECollisionEntries& Entries() { return FEntries; }
  const TVECollisionEntries& Entries() const { return FEntries; }

 private:
  TVECollisionTree* FTree;
  TVECollisionEntries FEntries;
};

class TVECollisionEntryListener : public IVECollisionEntryHolder {
 public:
  TVECollisionEntryListener();
  virtual ~TVECollisionEntryListener();
  TVECollisionEntryListener(const TVECollisionEntryListener&) = delete;
  TVECollisionEntryListener& operator=(const TVECollisionEntryListener&) = delete;

  std::int32_t IndexOf(const TVECollisionEntry* entry) const { return FItems.IndexOf(entry); }
  // Held once: a held entry changes nothing.
  void Add(TVECollisionEntry* entry);
  // Clears the entry's OnDestroy, then lets it go.
  void Remove(TVECollisionEntry* entry);
  // Clears every OnDestroy from the last entry to the first, then empties.
  void Clear();
  // Nil outside 0..Count-1.
  TVECollisionEntry* Items(std::int32_t index) const;
  std::int32_t Count() const { return FItems.Count(); }

  // zones: TVELZone pointers. Per zone: begin frame, one entry step per
  // entry held (one that leaves meanwhile is not stepped), end frame. A
  // handler may free this listener (with the level that owns it): the walk
  // stops there.
  void Process(TVELinkedList& zones);
  // One zone's frame, as Process runs it; the zone may be freed by its
  // handlers. False when they freed this listener: nothing more of it runs.
  bool ProcessZone(TVELZone& zone);

  void EntryDestroyed(TVECollisionEntry* entry) override;

 private:
  mutable TVELinkedList FItems;
  std::shared_ptr<TVECollisionEntryListener*> FSelf;
  TVELiveness FLiveness;
};

}  // namespace vesk
