/*
 * Implements the value cells of the script run time: tables of each kind's byte size and class,
 * allocation and release of a cell's storage in the script heap, numeric conversion between kinds,
 * and a fixed cache of cell records. TQelVarHelper creates, retypes, copies and sets cells;
 * TQelVarPool keeps ready cells plus bare cells for references; TQelStack holds slots that either
 * name a cell or carry raw value bits. Cells are counted: the stack's Push and SetItem add a
 * reference, and ReleaseVarData hands a cell back to the pool when its last one goes. A text
 * kind's block holds one word naming a separate holder, which is made and freed with the block.
 */
#include "Engine/qel/QelRunType.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// Bytes of data per kind; unlisted kinds stay 0 and get no storage. Text kinds from qvString to
// qvPWideChar take 4 bytes: the word naming their holder.
constexpr std::array<std::uint8_t, 256> MakeSizes() {
  std::array<std::uint8_t, 256> t{};
  t[qvByte] = t[qvShortInt] = 1;
  t[qvWord] = t[qvSmallInt] = 2;
  t[qvCardinal] = t[qvInteger] = t[qvSingle] = 4;
  for (int k = qvString; k <= qvPWideChar; ++k) t[static_cast<std::size_t>(k)] = 4;
  t[qvRecord] = t[qvDynArray] = 4;
  t[qvInt64] = t[qvDouble] = t[qvUInt64] = t[qvCurrency] = t[qvReturnAddress] = t[qvMethodPtr] = 8;
  return t;
}

// Plain kinds are raw bytes with no holder, so the pool can move a cell between them by
// relabelling VarKind alone.
constexpr std::array<bool, 256> MakePlain() {
  std::array<bool, 256> t{};
  for (int k = qvByte; k <= qvDouble; ++k) t[static_cast<std::size_t>(k)] = true;
  t[qvPointer] = t[qvObject] = t[qvUInt64] = t[qvCurrency] = t[qvReturnAddress] = t[qvMethodPtr] = true;
  t[qvDynArray] = true;  // a word, copied as one
  return t;
}

}  // namespace

const std::array<std::uint8_t, 256> VarTypeSize = MakeSizes();

namespace {
// Storage of every plain kind is 8 bytes, so that a recycled cell changes
// between plain kinds without a new block.
std::uint32_t StorageSize(std::uint8_t kind) { return VarTypeIsPlain[kind] ? 8 : VarTypeSize[kind]; }
}  // namespace
const std::array<bool, 256> VarTypeIsPlain = MakePlain();

namespace {
// Kinds a stack slot may carry as raw bits with no cell; qvDynArray and qvMethodPtr, though plain,
// are not among them, so PushValue refuses them.
constexpr std::array<bool, 256> MakeValueKinds() {
  std::array<bool, 256> t{};
  for (int k = qvByte; k <= qvDouble; ++k) t[static_cast<std::size_t>(k)] = true;
  t[qvUInt64] = t[qvCurrency] = t[qvReturnAddress] = true;
  t[qvPointer] = t[qvObject] = true;  // words: an object or a pointer copied is its address copied
  return t;
}
}  // namespace
const std::array<bool, 256> QelSlotMayHoldValue = MakeValueKinds();

// Texts ----------------------------------------------------------------------

namespace {

// The holder behind a text cell's storage word; a reference cell whose foreign
// word has none yet gets one.
TQelAddr HolderOf(TQelMemoryManager& mm, PQelVarData cell) {
  // A reference to the word itself, so a holder made here is stored in place and kept for later
  // calls.
  TQelAddr& word = *mm.Heap().At<TQelAddr>(cell->Data);
  if (!word) word = TQelTextHolder::New(mm, cell->VarKind);
  return word;
}

// Storage ----------------------------------------------------------------------

void AllocValueWith(TQelMemoryManager& mm, PQelVarData cell) {
  // A reference cell's Data is foreign storage set by its caller, so it gets no block of its own
  // here.
  if (cell->IsReference) {
    cell->Data = 0;
    return;
  }
  const std::uint32_t size = VarTypeSize[cell->VarKind];
  if (size == 0) {
    cell->Data = 0;
    return;
  }
  // StorageSize gives every plain kind 8 bytes, so a block made now still fits if the pool later
  // relabels the cell as another plain kind.
  cell->Data = mm.GetMem(StorageSize(cell->VarKind));
  // The block of a text kind holds its holder's address; a method pointer's 8 bytes start zeroed.
  if (IsTextKind(cell->VarKind))
    *mm.Heap().At<TQelAddr>(cell->Data) = TQelTextHolder::New(mm, cell->VarKind);
  else if (cell->VarKind == qvMethodPtr)
    std::memset(mm.Heap().Ptr(cell->Data, size), 0, size);
}

// Does nothing for null. A reference cell's foreign storage is forgotten, not freed. A text holder
// is freed before its block, which holds its address; afterwards the cell is qvNone with Data 0,
// so a second call frees nothing.
void FreeValueWith(TQelMemoryManager& mm, PQelVarData cell) {
  if (!cell) return;
  if (!cell->IsReference && cell->Data) {
    if (IsTextKind(cell->VarKind)) TQelTextHolder::Free(mm, cell->VarKind, *mm.Heap().At<TQelAddr>(cell->Data));
    mm.FreeMem(cell->Data);
  }
  cell->Data = 0;
  cell->VarKind = qvNone;
}

// Numbers ----------------------------------------------------------------------

struct Source {
  // Chooses what Convert reads: bits for Integer targets, value for float and currency targets,
  // words for a method pointer.
  enum { None, Integer, Float, Currency, MethodPtr } group = None;
  std::uint64_t bits = 0;  // integers: sign- or zero-extended
  long double value = 0;
  // Marks a 64-bit integer source, whose bits times 10000 could overflow, so currency takes the
  // rounded path through value.
  bool wide = false;  // a 64-bit integer: × 10000 is rounded
  std::uint32_t words[2] = {0, 0};
};

// memcpy reads heap bytes at any alignment without breaking aliasing rules.
template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Signed kinds are sign-extended into bits: a qvShortInt byte 0xFF gives all ones and value -1,
// while a qvByte 0xFF gives bits 255 and value 255.
Source ReadSource(std::uint8_t kind, const void* p) {
  Source s;
  switch (kind) {
    case qvByte: s.bits = Load<std::uint8_t>(p); break;
    case qvWord: s.bits = Load<std::uint16_t>(p); break;
    case qvCardinal:
    case qvPointer:
    case qvObject: s.bits = Load<std::uint32_t>(p); break;
    case qvShortInt: s.bits = static_cast<std::uint64_t>(std::int64_t{Load<std::int8_t>(p)}); break;
    case qvSmallInt: s.bits = static_cast<std::uint64_t>(std::int64_t{Load<std::int16_t>(p)}); break;
    case qvInteger: s.bits = static_cast<std::uint64_t>(std::int64_t{Load<std::int32_t>(p)}); break;
    case qvInt64:
    // Both 64-bit kinds keep their raw bits; only qvInt64 is read as signed into value below.
    case qvUInt64: s.bits = Load<std::uint64_t>(p); s.wide = true; break;
    case qvSingle: s.group = Source::Float; s.value = Load<float>(p); return s;
    case qvDouble: s.group = Source::Float; s.value = Load<double>(p); return s;
    case qvCurrency:
      s.group = Source::Currency;
      // Currency is stored as an integer scaled by 10000: raw 12345 reads as 1.2345.
      s.value = static_cast<long double>(Load<std::int64_t>(p)) / 10000.0L;
      return s;
    case qvMethodPtr:
      s.group = Source::MethodPtr;
      std::memcpy(s.words, p, 8);
      return s;
    // Any other kind leaves group None, so Convert writes nothing for it.
    default: return s;
  }
  s.group = Source::Integer;
  const bool isSigned = kind == qvShortInt || kind == qvSmallInt || kind == qvInteger || kind == qvInt64;
  s.value = isSigned ? static_cast<long double>(static_cast<std::int64_t>(s.bits)) : static_cast<long double>(s.bits);
  return s;
}

// Only the low size bytes are kept: bits 0x12345678 into a 2-byte target store 0x5678.
void StoreBits(void* p, std::uint32_t size, std::uint64_t bits) {
  // Little-endian: the low bits come first.
  std::memcpy(p, &bits, size);
}

// Fills the zeroed storage p of kind target from the source by the conversion
// table; pairs missing from the table leave it zero.
void Convert(const Source& s, std::uint8_t target, void* p) {
  // Integer, pointer and object targets take integer bits or method-pointer words; any float or
  // currency source leaves them zero, so Double 3.7 into Integer gives 0.
  const std::uint32_t size = VarTypeSize[target];
  const bool intTarget = IsIntegerKind(target) || target == qvPointer || target == qvObject;
  if (intTarget) {
    if (s.group == Source::Integer) StoreBits(p, size, s.bits);
    if (s.group == Source::MethodPtr)
      StoreBits(p, size, size == 8 ? (std::uint64_t{s.words[1]} << 32 | s.words[0]) : s.words[0]);
    return;
  }
  if (s.group == Source::None || s.group == Source::MethodPtr) return;
  switch (target) {
    case qvSingle: {
      const float f = static_cast<float>(s.value);
      std::memcpy(p, &f, 4);
      return;
    }
    case qvDouble: {
      const double d = static_cast<double>(s.value);
      std::memcpy(p, &d, 8);
      return;
    }
    case qvCurrency: {
      if (s.group == Source::Currency) return;  // same kind, never asked
      std::int64_t raw;
      // Integer 5 gives raw 50000; even the largest 32-bit value times 10000 fits in 64 bits.
      if (s.group == Source::Integer && !s.wide)
        raw = static_cast<std::int64_t>(s.bits) * 10000;  // 32-bit sources fit exactly
      else
        raw = QelRoundToInt64(s.value * 10000.0L);
      std::memcpy(p, &raw, 8);
      return;
    }
    default:
      return;
  }
}

// Kinds of equal size that differ only in sign, or pointer and object, share a layout, so
// ChangeVarType just relabels: Byte 0xFF becomes ShortInt -1.
bool SameRepresentation(std::uint8_t a, std::uint8_t b) {
  auto pair = [](std::uint8_t k) -> int {
    switch (k) {
      case qvByte: case qvShortInt: return 1;
      case qvWord: case qvSmallInt: return 2;
      case qvCardinal: case qvInteger: return 3;
      case qvPointer: case qvObject: return 4;
      default: return 0;
    }
  };
  return pair(a) != 0 && pair(a) == pair(b);
}

}  // namespace

static constexpr long double kTwo63 = 9223372036854775808.0L;

// Non-finite values and any result outside the int64 range give the int64 minimum; -2^63 itself
// still converts, +2^63 does not.
std::int64_t QelRoundToInt64(long double x) {
  if (!std::isfinite(x)) return std::numeric_limits<std::int64_t>::min();
  // Rounds in the current floating-point rounding mode without raising the inexact flag.
  const long double r = std::nearbyintl(x);
  if (r < -kTwo63 || r >= kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Cache ----------------------------------------------------------------------

TQelVarDataCache::TQelVarDataCache(std::int32_t capacity) {
  // A negative capacity gives an empty cache; otherwise every slot starts filled and top_ indexes
  // the last.
  records_.resize(static_cast<std::size_t>(capacity < 0 ? 0 : capacity));
  for (auto& r : records_) r = new TQelVarData{};
  top_ = static_cast<std::int32_t>(records_.size()) - 1;
}

TQelVarDataCache::~TQelVarDataCache() {
  // The cache owns only slots up to top_; records popped belong to their callers.
  for (std::int32_t i = 0; i <= top_; ++i) delete records_[static_cast<std::size_t>(i)];
}

PQelVarData TQelVarDataCache::Pop() {
  // An empty cache makes a new record rather than failing.
  if (top_ < 0) return new TQelVarData{};
  return records_[static_cast<std::size_t>(top_--)];
}

void TQelVarDataCache::Push(PQelVarData record) {
  // Capacity is fixed at construction: a record with no free slot is deleted.
  if (top_ + 1 < static_cast<std::int32_t>(records_.size()))
    records_[static_cast<std::size_t>(++top_)] = record;
  else
    delete record;
}

// Helper ----------------------------------------------------------------------

TQelVarHelper::TQelVarHelper(TQelMemoryManager& memoryManager) : mm_(memoryManager), cache_(kCacheCapacity) {}

// A cached record may be reused, so every field is reset; RefCount starts at 0, left for the
// caller to set, and qvNone gets no storage.
PQelVarData TQelVarHelper::CreateVarData(std::uint8_t kind) {
  PQelVarData cell = cache_.Pop();
  cell->IsReference = false;
  cell->RefCount = 0;
  cell->Data = 0;
  cell->VarKind = kind;
  if (kind != qvNone) AllocVarValue(cell);
  return cell;
}

void TQelVarHelper::AllocVarValue(PQelVarData cell) { AllocValueWith(mm_, cell); }

void TQelVarHelper::FreeVarValue(PQelVarData cell) { FreeValueWith(mm_, cell); }

void TQelVarHelper::FreeVarData(PQelVarData cell) {
  if (!cell) return;
  FreeVarValue(cell);
  cache_.Push(cell);
}

// Empties the value but keeps its block: a text's holder is cleared, other kinds are zeroed.
// Reference cells are left as they are.
void TQelVarHelper::ClearVarValue(PQelVarData cell) {
  if (!cell || cell->IsReference || !cell->Data) return;
  TQelScriptHeap& heap = Heap();
  if (IsTextKind(cell->VarKind)) {
    TQelTextHolder::Clear(heap, cell->VarKind, *heap.At<TQelAddr>(cell->Data));
    return;
  }
  const std::uint32_t size = VarTypeSize[cell->VarKind];
  if (size) std::memset(heap.Ptr(cell->Data, size), 0, size);
}

void TQelVarHelper::ChangeVarType(PQelVarData cell, std::uint8_t kind) {
  if (!cell || cell->IsReference || cell->VarKind == kind) return;
  if (SameRepresentation(cell->VarKind, kind)) {
    cell->VarKind = kind;
    return;
  }
  TQelScriptHeap& heap = Heap();
  const std::uint8_t from = cell->VarKind;
  const std::uint32_t size = VarTypeSize[kind];
  // The new block is made before the old is freed, so the conversion below can still read the old
  // value.
  const TQelAddr block = size ? mm_.GetMem(StorageSize(kind)) : 0;
  try {
    if (IsTextKind(kind)) {
      const TQelAddr holder = TQelTextHolder::New(mm_, kind);
      *heap.At<TQelAddr>(block) = holder;
      // Text to text converts through the string helper; a non-text source leaves the new text
      // empty.
      if (IsTextKind(from) && cell->Data)
        TQelStringHelper::Convert(heap, from, *heap.At<TQelAddr>(cell->Data), kind, holder);
    } else if (block) {
      void* p = heap.Ptr(block, size);
      std::memset(p, 0, size);
      const std::uint32_t fromSize = VarTypeSize[from];
      // A text source leaves a non-text target zero.
      if (cell->Data && fromSize && !IsTextKind(from)) {
        const void* old = heap.Ptr(cell->Data, fromSize);
        // Pointer or Object into a method pointer copies its one word into the first half.
        if (kind == qvMethodPtr && (from == qvPointer || from == qvObject))
          std::memcpy(p, old, 4);  // the meta entry word; the instance word stays unset (zero)
        else
          Convert(ReadSource(from, old), kind, p);
      }
    }
  } catch (...) {
    if (IsTextKind(kind)) TQelTextHolder::Free(mm_, kind, *heap.At<TQelAddr>(block));
    if (block) mm_.FreeMem(block);
    throw;
  }
  // The old value is freed only after the new one is complete.
  FreeVarValue(cell);
  cell->VarKind = kind;
  cell->Data = block;
}

void TQelVarHelper::CopyVarData(PQelVarData source, PQelVarData target, TQelMemoryManager& mm) {
  if (!source || !target || source == target) return;
  TQelScriptHeap& heap = mm.Heap();
  const std::uint8_t kind = source->VarKind;
  // A reference target keeps its kind and is written through its foreign storage.
  if (target->IsReference) {
    if (!target->Data || !source->Data) return;
    if (IsTextKind(kind)) {
      if (!IsTextKind(target->VarKind)) return;
      const TQelAddr from = *heap.At<TQelAddr>(source->Data);
      const TQelAddr to = HolderOf(mm, target);
      TQelStringHelper::Convert(heap, kind, from, target->VarKind, to);  // same kind: assignment
      return;
    }
    if (IsTextKind(target->VarKind)) return;
    const std::uint32_t targetSize = VarTypeSize[target->VarKind];
    // A shorter source is zero-extended: a Word into a Cardinal copies two bytes and zeroes the
    // high two.
    const std::uint32_t n = std::min<std::uint32_t>(targetSize, VarTypeSize[kind]);
    auto* to = static_cast<std::byte*>(heap.Ptr(target->Data, targetSize));
    std::memmove(to, heap.Ptr(source->Data, n), n);
    std::memset(to + n, 0, targetSize - n);
    return;
  }
  // A method-pointer target given a Pointer keeps its kind: the pointer's 4 bytes go into its
  // first word and the second word is kept.
  const bool keepMethodPtr = target->VarKind == qvMethodPtr && (kind == qvPointer || kind == qvMethodPtr);
  // Otherwise the target takes the source's kind with fresh storage, its old value freed.
  if (target->VarKind != kind && !keepMethodPtr) {
    FreeValueWith(mm, target);
    target->VarKind = kind;
    AllocValueWith(mm, target);
  }
  if (!source->Data) {
    // A reference cell that lost its storage has no value: copy emptiness.
    if (target->Data && IsTextKind(kind)) TQelTextHolder::Clear(heap, kind, HolderOf(mm, target));
    return;
  }
  if (IsTextKind(kind)) {
    TQelTextHolder::Assign(heap, kind, *heap.At<TQelAddr>(source->Data), HolderOf(mm, target));
    return;
  }
  const std::uint32_t n = VarTypeSize[kind];
  if (n && target->Data) std::memmove(heap.Ptr(target->Data, n), heap.Ptr(source->Data, n), n);
}

// Only integer kinds are set, truncated to their size: 300 into a Byte stores 44.
void TQelVarHelper::SetAsInt64(PQelVarData cell, std::int64_t value) {
  if (!cell || !IsIntegerKind(cell->VarKind)) return;
  const std::uint32_t size = VarTypeSize[cell->VarKind];
  StoreBits(Heap().Ptr(cell->Data, size), size, static_cast<std::uint64_t>(value));
}

namespace {
template <class T>
void SetPlain(TQelVarHelper& h, PQelVarData cell, std::uint8_t kind, T value) {
  if (!cell) return;
  if (cell->VarKind != kind) {
    h.FreeVarValue(cell);
    cell->IsReference = false;  // the foreign storage does not fit the new kind
    cell->VarKind = kind;
    h.AllocVarValue(cell);
  }
  std::memcpy(h.Heap().Ptr(cell->Data, sizeof(T)), &value, sizeof(T));
}
}  // namespace

void TQelVarHelper::SetAsSingle(PQelVarData cell, float value) { SetPlain(*this, cell, qvSingle, value); }
void TQelVarHelper::SetAsDouble(PQelVarData cell, double value) { SetPlain(*this, cell, qvDouble, value); }
void TQelVarHelper::SetAsCurrency(PQelVarData cell, std::int64_t raw) { SetPlain(*this, cell, qvCurrency, raw); }

// Only a text cell that has storage is set; a reference cell whose word has no holder yet gets
// one.
void TQelVarHelper::SetAsString(PQelVarData cell, std::u16string_view text) {
  if (!cell || !IsTextKind(cell->VarKind) || !cell->Data) return;
  TQelTextHolder::Store(Heap(), cell->VarKind, HolderOf(mm_, cell), text);
}

// Char-pointer kinds cannot adopt a text.
void TQelVarHelper::AdoptText(PQelVarData cell, TQelAddr text) {
  if (!cell || !IsTextKind(cell->VarKind) || IsCharPointerKind(cell->VarKind) || !cell->Data) return;
  TQelTextHolder::Adopt(Heap(), HolderOf(mm_, cell), text);
}

// Bytes go only to non-wide text kinds.
void TQelVarHelper::SetAsBytes(PQelVarData cell, std::string_view bytes) {
  if (!cell || !IsTextKind(cell->VarKind) || IsWideTextKind(cell->VarKind) || !cell->Data) return;
  TQelTextHolder::StoreBytes(Heap(), cell->VarKind, HolderOf(mm_, cell), bytes);
}

// Non-text cells and cells without storage read as empty.
std::u16string TQelVarHelper::GetText(PQelVarData cell) const {
  if (!cell || !IsTextKind(cell->VarKind) || !cell->Data) return {};
  return TQelTextHolder::Read(Heap(), cell->VarKind, *Heap().At<TQelAddr>(cell->Data));
}

// Pool ----------------------------------------------------------------------

TQelVarPool::TQelVarPool(TQelVarHelper& helper) : helper_(helper) {
  // The pool starts full with kCapacity qvNone cells, each holding one reference.
  cells_.resize(kCapacity + 1);
  Fill();
}

TQelVarPool::~TQelVarPool() { Clear(); }

void TQelVarPool::Fill() {
  for (; count_ < kCapacity; ++count_) {
    PQelVarData cell = helper_.CreateVarData(qvNone);
    cell->RefCount = 1;
    cells_[static_cast<std::size_t>(count_)] = cell;
  }
}

// An empty pool makes a cell of the asked kind rather than failing.
PQelVarData TQelVarPool::Pop(std::uint8_t kind) {
  if (count_ == 0) {
    PQelVarData cell = helper_.CreateVarData(kind);
    cell->RefCount = 1;
    return cell;
  }
  PQelVarData cell = cells_[static_cast<std::size_t>(--count_)];
  // A cell fits when its kind matches or both kinds are plain.
  auto fits = [kind](PQelVarData c) {
    return c->VarKind == kind || (VarTypeIsPlain[c->VarKind] && VarTypeIsPlain[kind]);
  };
  if (!fits(cell)) {
    // A call with a text argument pops text and plain cells in turn; turning
    // one kind into the other frees and makes its storage (and a text's
    // holder) each time, so a fitting cell a little deeper is taken instead.
    for (std::int32_t i = count_ - 1, end = std::max(0, count_ - 3); i >= end; --i) {
      PQelVarData& other = cells_[static_cast<std::size_t>(i)];
      if (!fits(other)) continue;
      std::swap(cell, other);
      break;
    }
  }
  if (cell->VarKind != kind) {
    // Plain cells are relabelled in place; any other change frees the old storage and makes new,
    // with none for qvNone.
    if (VarTypeIsPlain[cell->VarKind] && VarTypeIsPlain[kind]) {  // plain storage is always 8 bytes
      cell->VarKind = kind;
    } else {
      helper_.FreeVarValue(cell);
      cell->VarKind = kind;
      if (kind != qvNone) helper_.AllocVarValue(cell);
    }
  }
  return cell;
}

// A reference cell drops its foreign storage and, while the bare list has room, goes there for
// PopBare; otherwise it is kept like any other cell while the pool has room, or freed.
void TQelVarPool::Push(PQelVarData cell) {
  if (!cell) return;
  if (cell->IsReference) {
    helper_.FreeVarValue(cell);  // drops the foreign storage, frees nothing
    cell->IsReference = false;
    cell->RefCount = 1;
    if (bare_.size() < kBareCapacity) {
      bare_.push_back(cell);
      return;
    }
  }
  if (count_ >= kCapacity) {
    helper_.FreeVarData(cell);
    return;
  }
  cell->IsReference = false;
  // Every pooled cell holds exactly one reference, which ReleaseVarData relies on.
  cell->RefCount = 1;
  cells_[static_cast<std::size_t>(count_++)] = cell;
}

// Returns a qvNone cell with no storage and one reference, for the caller to point at foreign
// storage.
PQelVarData TQelVarPool::PopBare() {
  if (bare_.empty()) {
    PQelVarData cell = helper_.CreateVarData(qvNone);
    cell->RefCount = 1;
    return cell;
  }
  PQelVarData cell = bare_.back();
  bare_.pop_back();
  return cell;
}

void TQelVarPool::Clear() {
  while (count_ > 0) helper_.FreeVarData(cells_[static_cast<std::size_t>(--count_)]);
  for (PQelVarData cell : bare_) helper_.FreeVarData(cell);
  bare_.clear();
}

// A cell at one reference or fewer goes back to the pool; above that one reference is dropped, so
// RefCount 2 becomes 1 and the cell stays with its other holder.
void ReleaseVarData(TQelVarPool& pool, PQelVarData cell) {
  if (!cell) return;
  if (cell->RefCount <= 1)
    pool.Push(cell);
  else
    --cell->RefCount;
}

// Stack ----------------------------------------------------------------------

TQelStack::TQelStack(TQelVarHelper& helper) : helper_(helper), pool_(helper) {
  // Starts with kInitialSlots slots before AdjustCapacity checks the count.
  slots_.resize(kInitialSlots);
  AdjustCapacity();
}

TQelStack::~TQelStack() { Clear(); }

// Grows to top_ + kStep slots once top_ + 1 exceeds the count, throwing EQelStackOverflow past
// kLimit; shrinks when more than five kSteps are spare, to top_ + 1 + 2 * kStep but never below
// kInitialSlots.
void TQelStack::AdjustCapacity() {
  const std::int32_t count = SlotCount();
  if (top_ + 1 > count) {
    const std::int32_t grown = top_ + kStep;
    if (grown > kLimit) throw EQelStackOverflow("Stack Overflow");
    slots_.resize(static_cast<std::size_t>(grown));
  } else if (count > top_ + 1 + 5 * kStep) {
    const std::int32_t shrunk = std::max(top_ + 1 + 2 * kStep, kInitialSlots);
    if (shrunk != count) slots_.resize(static_cast<std::size_t>(shrunk));
  }
}

// The slot shares the cell, so it takes one more reference.
void TQelStack::Push(PQelVarData cell) {
  if (top_ + 1 >= SlotCount()) AdjustCapacity();
  slots_[static_cast<std::size_t>(top_)] = TQelSlot::Of(cell);
  ++top_;
  ++cell->RefCount;
}

// The bare cell keeps the single reference it has from the pool, which the slot owns; once
// released, the pool's Push drops the foreign storage.
PQelVarData TQelStack::PushReference(std::uint8_t kind, TQelAddr storage) {
  if (top_ + 1 >= SlotCount()) AdjustCapacity();
  PQelVarData cell = pool_.PopBare();
  cell->VarKind = kind;
  cell->IsReference = true;
  cell->Data = storage;
  slots_[static_cast<std::size_t>(top_++)] = TQelSlot::Of(cell);
  return cell;
}

// The popped cell's single reference belongs to the slot.
PQelVarData TQelStack::PushNewSlow(std::uint8_t kind) {
  if (top_ + 1 >= SlotCount()) AdjustCapacity();
  PQelVarData cell = pool_.Pop(kind);
  // A recycled text cell would still hold its last text.
  if (IsTextKind(kind) && cell->Data && !cell->IsReference) helper_.ClearVarValue(cell);
  slots_[static_cast<std::size_t>(top_)] = TQelSlot::Of(cell);
  ++top_;
  return cell;
}

// Stores raw bits and kind with no cell; kinds without a value slot are refused with an exception.
void TQelStack::PushValue(std::uint8_t kind, std::uint64_t bits) {
  if (!QelSlotMayHoldValue[kind]) throw EQelRunTimeError("Internal error: no value slot for this kind");
  if (top_ + 1 >= SlotCount()) AdjustCapacity();
  slots_[static_cast<std::size_t>(top_++)] = {bits, kind};
}

// Turns a raw slot into a cell slot in place. A reference slot's bits are the address of foreign
// storage, and its kind is cut to the low byte.
PQelVarData TQelStack::Box(TQelSlot& slot) {
  if (slot.Kind & kQelRefSlot) {
    PQelVarData ref = pool_.PopBare();
    ref->VarKind = static_cast<std::uint8_t>(slot.Kind);
    ref->IsReference = true;
    ref->Data = static_cast<TQelAddr>(slot.Bits);
    slot = TQelSlot::Of(ref);
    return ref;
  }
  // Every value-slot kind is plain, so the cell's storage is 8 bytes and takes all of slot.Bits.
  PQelVarData cell = pool_.Pop(static_cast<std::uint8_t>(slot.Kind));
  std::memcpy(helper_.Heap().Ptr(cell->Data, 8), &slot.Bits, 8);
  slot = TQelSlot::Of(cell);
  return cell;
}


// Asking for more than top_ pops all. A slot whose Kind is 0 names a cell and releases one
// reference; value slots are simply dropped.
void TQelStack::PopCount(std::int32_t n) {
  n = std::min(n, top_);
  for (std::int32_t i = 0; i < n; ++i) {
    --top_;
    const TQelSlot& slot = slots_[static_cast<std::size_t>(top_)];
    if (!slot.Kind) ReleaseVarData(pool_, slot.Cell());
  }
}

// Ignores an index outside the live slots or a null cell; the new cell gains a reference.
void TQelStack::SetItem(std::int32_t index, PQelVarData cell) {
  if (index < 0 || index >= top_ || !cell) return;
  slots_[static_cast<std::size_t>(index)] = TQelSlot::Of(cell);
  ++cell->RefCount;
}

// Pops every slot, releasing its cells, then frees the slot storage.
void TQelStack::Clear() {
  while (top_ > 0) Pop();
  slots_.clear();
  slots_.shrink_to_fit();
  top_ = 0;
}

}  // namespace vesk
