#pragma once
// Value cells and the script stack. A cell names the kind of a value and holds
// the script address of its storage; cells recycle through three layers: the
// memory manager's chunks for storage, a cache of cell records per helper, and
// a pool of whole cells per stack.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/qel/QelMemoryManager.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/qel/QelVarKinds.h"

namespace vesk {

// To nearest, ties to even; not finite or outside Int64 gives -2^63 (the
// Currency and Int64 results of the machine).
std::int64_t QelRoundToInt64(long double x);

struct TQelVarData {
  std::uint8_t VarKind;
  std::uint16_t RefCount;
  bool IsReference;
  TQelAddr Data;
};
using PQelVarData = TQelVarData*;

class TQelVarDataCache {
 public:
  explicit TQelVarDataCache(std::int32_t capacity);
  ~TQelVarDataCache();
  TQelVarDataCache(const TQelVarDataCache&) = delete;
  TQelVarDataCache& operator=(const TQelVarDataCache&) = delete;

  PQelVarData Pop();
  void Push(PQelVarData record);
  std::int32_t Top() const { return top_; }

 private:
  std::vector<PQelVarData> records_;
  std::int32_t top_;
};

class TQelVarHelper {
 public:
  static constexpr std::int32_t kCacheCapacity = 1000;

  explicit TQelVarHelper(TQelMemoryManager& memoryManager);

  TQelMemoryManager& MemoryManager() const { return mm_; }
  TQelScriptHeap& Heap() const { return mm_.Heap(); }
  TQelVarDataCache& Cache() { return cache_; }

  PQelVarData CreateVarData(std::uint8_t kind);
  void AllocVarValue(PQelVarData cell);
  void FreeVarValue(PQelVarData cell);
  void FreeVarData(PQelVarData cell);
  void ClearVarValue(PQelVarData cell);
  void ChangeVarType(PQelVarData cell, std::uint8_t kind);
  void CopyVarData(PQelVarData source, PQelVarData target) { CopyVarData(source, target, mm_); }
  // For a target owned by another memory manager of the same heap.
  static void CopyVarData(PQelVarData source, PQelVarData target, TQelMemoryManager& targetMemory);

  void SetAsInt64(PQelVarData cell, std::int64_t value);
  void SetAsSingle(PQelVarData cell, float value);
  void SetAsDouble(PQelVarData cell, double value);
  // Raw count of ten-thousandths.
  void SetAsCurrency(PQelVarData cell, std::int64_t raw);
  // Stores a text in the cell's own text kind; other kinds are left alone.
  void SetAsString(PQelVarData cell, std::u16string_view text);
  // A managed text cell takes a text already counted for it (or a constant).
  void AdoptText(PQelVarData cell, TQelAddr text);
  // The bytes as they are, into a cell of a byte text kind (UTF8String, AnsiString, PAnsiChar).
  void SetAsBytes(PQelVarData cell, std::string_view bytes);
  // The text of a text-kind cell as UTF-16 (byte kinds decoded); empty for others.
  std::u16string GetText(PQelVarData cell) const;

  // The cell's storage; raises for a cell without one.
  template <class T>
  T& Value(PQelVarData cell) const {
    return *Heap().At<T>(cell->Data);
  }

 private:
  TQelMemoryManager& mm_;
  TQelVarDataCache cache_;
};

class TQelVarPool {
 public:
  static constexpr std::int32_t kCapacity = 255;

  explicit TQelVarPool(TQelVarHelper& helper);
  ~TQelVarPool();
  TQelVarPool(const TQelVarPool&) = delete;
  TQelVarPool& operator=(const TQelVarPool&) = delete;

  PQelVarData Pop(std::uint8_t kind);
  void Push(PQelVarData cell);
  void Clear();
  std::int32_t Count() const { return count_; }
  // The common cases inline: a pooled cell of the same or another plain kind,
  // and an owned cell back into a pool with room. Nil when the slow path must run.
  PQelVarData TryPopPlain(std::uint8_t kind) {
    if (count_ == 0) return nullptr;
    PQelVarData cell = cells_[static_cast<std::size_t>(count_ - 1)];
    if (cell->VarKind != kind && !(VarTypeIsPlain[cell->VarKind] && VarTypeIsPlain[kind])) return nullptr;
    if (!cell->Data && VarTypeSize[kind]) return nullptr;
    --count_;
    cell->VarKind = kind;
    return cell;
  }
  bool TryPushOwned(PQelVarData cell) {
    if (count_ >= kCapacity || cell->IsReference) return false;
    cell->RefCount = 1;
    cells_[static_cast<std::size_t>(count_++)] = cell;
    return true;
  }
  // A cell without storage (kind qvNone), counted once, for a reference.
  // References come from and go back to a list of their own, so that the
  // storage of the pooled value cells is never freed for one and made again
  // by the next value push.
  PQelVarData PopBare();

 private:
  void Fill();

  static constexpr std::size_t kBareCapacity = 64;
  TQelVarHelper& helper_;
  std::vector<PQelVarData> cells_;
  std::int32_t count_ = 0;
  std::vector<PQelVarData> bare_;
};

// The cell returns to the pool with its last holder.
void ReleaseVarData(TQelVarPool& pool, PQelVarData cell);

// A stack slot holds a cell, or (Kind ≠ 0) a number or return address that
// the run loop made, kept in the slot itself until something asks for its
// cell: most values the loop makes are popped before anyone does.
struct TQelSlot {
  std::uint64_t Bits;  // the cell's address when Kind is 0, else the value's 8 storage bytes
  std::uint32_t Kind;  // not a byte type, so that stores to it alias nothing else
  PQelVarData Cell() const { return std::bit_cast<PQelVarData>(Bits); }
  static TQelSlot Of(PQelVarData cell) { return {std::bit_cast<std::uint64_t>(cell), 0}; }
};
// The kinds a slot may hold unboxed: numbers and return addresses, all with 8 storage bytes.
extern const std::array<bool, 256> QelSlotMayHoldValue;
// A slot whose Kind is kQelRefSlot | kind holds a reference of that kind on
// the storage at the script address in Bits: its cell (a reference cell) is
// made when first asked for, as a value's is.
constexpr std::uint32_t kQelRefSlot = 0x100;

class TQelStack {
 public:
  static constexpr std::int32_t kLimit = 0xFFFFF;
  static constexpr std::int32_t kStep = 1000;
  static constexpr std::int32_t kInitialSlots = 0xAFFF;

  explicit TQelStack(TQelVarHelper& helper);
  ~TQelStack();
  TQelStack(const TQelStack&) = delete;
  TQelStack& operator=(const TQelStack&) = delete;

  void Push(PQelVarData cell);
  PQelVarData PushNew(std::uint8_t kind) {
    if (top_ + 1 < static_cast<std::int32_t>(slots_.size()) && !IsTextKind(kind)) {
      if (PQelVarData cell = pool_.TryPopPlain(kind)) {
        slots_[static_cast<std::size_t>(top_++)] = TQelSlot::Of(cell);
        return cell;
      }
    }
    return PushNewSlow(kind);
  }
  // The fast half of PushNew for plain kinds: a pooled cell with storage, or
  // nil (nothing changed) when the slow path must run.
  PQelVarData TryPushPlain(std::uint8_t kind) {
    if (top_ + 1 >= static_cast<std::int32_t>(slots_.size())) return nullptr;
    PQelVarData cell = pool_.TryPopPlain(kind);
    if (!cell) return nullptr;
    slots_[static_cast<std::size_t>(top_++)] = TQelSlot::Of(cell);
    return cell;
  }
  // A value of a kind QelSlotMayHoldValue allows, in the slot itself: its cell
  // is made when first asked for.
  void PushValue(std::uint8_t kind, std::uint64_t bits);
  // A reference cell of the kind on the given storage.
  PQelVarData PushReference(std::uint8_t kind, TQelAddr storage);
  void Pop() {
    if (top_ == 0) return;
    const TQelSlot& slot = slots_[static_cast<std::size_t>(--top_)];
    if (slot.Kind) return;
    PQelVarData cell = slot.Cell();
    if (cell->RefCount > 1)
      --cell->RefCount;
    else if (!pool_.TryPushOwned(cell))
      ReleaseVarData(pool_, cell);
  }
  void PopCount(std::int32_t n);
  // Slot reads hand out cells: a value held in its slot gets its cell here,
  // and keeps it from then on.
  PQelVarData GetItem(std::int32_t index) {
    return index >= 0 && index < top_ ? SlotAt(index) : nullptr;
  }
  // Without the range check, for callers that checked against Top().
  PQelVarData SlotAt(std::int32_t index) {
    TQelSlot& slot = slots_[static_cast<std::size_t>(index)];
    return slot.Kind ? Box(slot) : slot.Cell();
  }
  void SetItem(std::int32_t index, PQelVarData cell);
  void Clear();
  // Whether the slot holds a value of the kind in itself (no cell yet), for
  // handlers that read or set its bits without giving it a cell.
  bool HoldsValue(std::int64_t index, std::uint8_t kind) const {
    return index >= 0 && index < top_ && slots_[static_cast<std::size_t>(index)].Kind == kind;
  }
  // Only where HoldsValue answered true.
  std::uint64_t ValueBits(std::int64_t index) const { return slots_[static_cast<std::size_t>(index)].Bits; }
  void SetValueBits(std::int64_t index, std::uint64_t bits) { slots_[static_cast<std::size_t>(index)].Bits = bits; }

  std::int32_t Top() const { return top_; }
  // Read from the slots, not kept aside: a copy would cost every push and pop a store.
  PQelVarData TopCell() { return top_ > 0 ? SlotAt(top_ - 1) : nullptr; }
  std::int32_t SlotCount() const { return static_cast<std::int32_t>(slots_.size()); }
  // For the run loop, which pushes and pops in the slots itself and sets the
  // top before anything else looks at the stack. Valid until a push that
  // grows the slots (Push, PushNew's slow path) or Clear.
  TQelSlot* Slots() { return slots_.data(); }
  void SetTop(std::int32_t top) { top_ = top; }
  TQelVarPool& Pool() { return pool_; }
  TQelVarHelper& Helper() const { return helper_; }

 private:
  void AdjustCapacity();
  PQelVarData PushNewSlow(std::uint8_t kind);
  PQelVarData Box(TQelSlot& slot);

  TQelVarHelper& helper_;
  TQelVarPool pool_;
  std::vector<TQelSlot> slots_;
  std::int32_t top_ = 0;
};

}  // namespace vesk
