/*
 * Lays out script objects, records and arrays as blocks in the script heap and keeps the text,
 * record and array fields inside them alive. Each block starts with a header of 32-bit words that
 * hold handle-table numbers instead of host pointers: the meta entry, plus the dynamic-method
 * list, field list and collector node for objects, or the owning memory manager and element count
 * for arrays. Creation zeroes a block, writes its header, then walks the type's RTTI list to
 * allocate each managed field, recursing into nested records and arrays. Freeing walks the same
 * list to release each managed field before the block itself goes. The last part matches script
 * methods whose parameters are all 32-bit values passed by value to a few fixed native call
 * shapes.
 */
#include "Engine/qel/QelRunTimeClasses.h"

#include <cstring>
#include <typeinfo>

namespace vesk {

namespace {

// Managed kinds own a heap allocation through their field word. qvDynArray covers both dynamic and
// fixed-size array fields, because InitFields creates either one under this code.
bool IsManagedType(std::uint8_t t) { return IsTextKind(t) || t == qvRecord || t == qvDynArray; }

// A field lies inside the data when its word does; offsets come from the image.
bool InData(std::int32_t offset, std::int32_t size) { return offset >= 0 && std::int64_t{offset} + 4 <= size; }

// A writable reference to the 32-bit word at a heap address. Every header slot and managed field
// is read and written through it.
std::uint32_t& Word(TQelScriptHeap& heap, TQelAddr addr) { return *heap.At<std::uint32_t>(addr); }

// Size of a header plus data, where a negative data size counts as zero. The total may not exceed
// 0x7FFF0000; for example, a header of 20 with data 0x7FFEFFF0 exceeds 0x7FFF0000 - 20 and throws
// before anything is allocated.
std::uint32_t BlockBytes(std::uint32_t header, std::int64_t data) {
  if (data < 0) data = 0;
  if (data > 0x7FFF0000 - std::int64_t{header}) throw EQelRunTimeError("Out of memory");
  return header + static_cast<std::uint32_t>(data);
}

}  // namespace

// Holds the class's RTTI entries. FreeInstance reaches it through the object's header handle, so
// it can release fields without the image.
TQelClassPointerList::TQelClassPointerList(TQelRunTimeClasses& owner, const TQelRTTIList& types)
    : owner_(owner), entries_(types.Items()) {}

// The memory manager is entered in the handle table once. Its handle goes into the first header
// word of every array, so FreeArray can find the manager that owns the block.
TQelRunTimeClasses::TQelRunTimeClasses(TQelMemoryManager& memoryManager, TQelHandleTable& handles)
    : mm_(memoryManager), handles_(handles), mmHandle_(handles.Add(&memoryManager, hkMemoryManager)) {}

// Hands back every handle that MakeInfo and the constructor took. Words in live blocks that still
// hold these numbers stop resolving after this.
TQelRunTimeClasses::~TQelRunTimeClasses() {
  for (const auto& [entry, info] : types_) {
    handles_.Remove(info->MetaHandle);
    if (info->DynHandle) handles_.Remove(info->DynHandle);
    if (info->FieldsHandle) handles_.Remove(info->FieldsHandle);
  }
  handles_.Remove(mmHandle_);
}

// Creates a type's runtime info once and reuses it on later calls. The lock guards both the map
// and the lazily built index.
const TQelRunTimeClasses::TTypeInfo& TQelRunTimeClasses::MakeInfo(const TQelMetaEntry* entry, const TQelPE& image) {
  std::lock_guard<std::mutex> guard(typeLock_);
  // The index is sized from the first image seen and published with release ordering, so readers
  // that acquire the pointer also see the slot array.
  if (!typeIndexOwner_) {
    auto index = std::make_unique<TTypeIndex>();
    index->Size = image.Metas().Count();
    index->Slots = std::make_unique<std::atomic<const TTypeInfo*>[]>(static_cast<std::size_t>(index->Size));
    typeIndexOwner_ = std::move(index);
    typeIndex_.store(typeIndexOwner_.get(), std::memory_order_release);
  }
  // A map slot per meta entry, so a repeated call returns the same info and the same handles.
  std::unique_ptr<TTypeInfo>& slot = types_[entry];
  if (!slot) {
    auto info = std::make_unique<TTypeInfo>();
    info->Meta = entry;
    info->MetaHandle = handles_.Add(const_cast<TQelMetaEntry*>(entry), hkMetaEntry);
    // Only classes get a dynamic-method list and a field list, each with its own handle. Records
    // and arrays get a meta handle only, and their Dyn and Fields handles stay zero, which the
    // destructor skips.
    if (entry->Kind == mkClass) {
      info->DynMethods = std::make_unique<TQelDynMethodList>();
      info->DynMethods->Assign(*entry->DynMethods);
      info->Fields = std::make_unique<TQelClassPointerList>(*this, *entry->TypeList);
      info->DynHandle = handles_.Add(info->DynMethods.get(), hkDynMethods);
      info->FieldsHandle = handles_.Add(info->Fields.get(), hkFieldList);
    }
    slot = std::move(info);
  }
  // Indexed only when the entry is the image's own at that position.
  const std::int32_t i = entry->Index;
  // A foreign entry, or one whose Index points at another entry, still gets its info but is not
  // published to the index.
  if (i >= 0 && i < typeIndexOwner_->Size && image.Metas().GetItem(i) == entry)
    typeIndexOwner_->Slots[static_cast<std::size_t>(i)].store(slot.get(), std::memory_order_release);
  return *slot;
}

TQelMetaEntry* TQelRunTimeClasses::MetaOf(std::uint32_t handle) const {
  return static_cast<TQelMetaEntry*>(handles_.Get(handle, hkMetaEntry));
}

// Objects ----------------------------------------------------------------------

TQelAddr TQelRunTimeClasses::CreateInstance(const TQelMetaEntry* entry, const TQelPE& image) {
  // Zero means no object, both for a missing entry and for a non-class entry.
  if (!entry || entry->Kind != mkClass) return 0;
  const TTypeInfo& info = InfoOf(entry, image);
  TQelScriptHeap& heap = mm_.Heap();
  const std::int32_t size = std::max(entry->Size(), 0);
  const std::uint32_t bytes = BlockBytes(kObjectHeader, size);
  const TQelAddr block = mm_.GetMem(bytes);
  // Zeroing makes the collector word 0 and every field word 0. That lets the failure path below
  // release a partly initialized object, since FreeRecord and FreeArray return at once on 0.
  std::memset(heap.Ptr(block, bytes), 0, bytes);
  const TQelAddr object = block + kObjectHeader;
  // Header layout: +0 collector node handle (0 until SetCollectorNode sets it), +4 dynamic
  // methods, +8 field list, +12 meta, +16 data size. The returned address points just past the
  // header.
  Word(heap, block + 4) = info.DynHandle;
  Word(heap, block + 8) = info.FieldsHandle;
  Word(heap, block + 12) = info.MetaHandle;
  Word(heap, block + 16) = static_cast<std::uint32_t>(size);
  if (entry->TypeList->Count() > 0) {
    try {
      InitFields(object, size, *entry->TypeList, image, 0);
    } catch (...) {
      FreeInstance(object);
      throw;
    }
  }
  return object;
}

// Reads the field list and size from the header, not from the meta entry, so it needs no image.
// Fields are released first, then the collector handle, then the block.
void TQelRunTimeClasses::FreeInstance(TQelAddr object) {
  if (!object) return;
  TQelScriptHeap& heap = mm_.Heap();
  const TQelAddr block = object - kObjectHeader;
  auto* fields = static_cast<TQelClassPointerList*>(handles_.Get(Word(heap, block + 8), hkFieldList));
  const auto size = static_cast<std::int32_t>(Word(heap, block + 16));
  if (!fields->Entries().empty()) ReleaseFields(object, size, fields->Entries());
  if (const std::uint32_t collector = Word(heap, block)) handles_.Remove(collector);
  mm_.FreeMem(block);
}

TQelMetaEntry* TQelRunTimeClasses::GetInstanceMeta(TQelAddr object) const {
  return MetaOf(Word(mm_.Heap(), object - kObjectHeader + 12));
}

TQelDynMethodList* TQelRunTimeClasses::GetDynMethods(TQelAddr object) const {
  return static_cast<TQelDynMethodList*>(handles_.Get(Word(mm_.Heap(), object - kObjectHeader + 4), hkDynMethods));
}

// A zero word means the object was never given a collector node.
TQelLinkedListNode* TQelRunTimeClasses::GetCollectorNode(TQelAddr object) const {
  const std::uint32_t h = Word(mm_.Heap(), object - kObjectHeader);
  return h ? static_cast<TQelLinkedListNode*>(handles_.Get(h, hkCollectorNode)) : nullptr;
}

// Replaces the old handle instead of adding a second one, so the table holds at most one node
// handle per object. Passing nullptr clears it.
void TQelRunTimeClasses::SetCollectorNode(TQelAddr object, TQelLinkedListNode* node) {
  std::uint32_t& word = Word(mm_.Heap(), object - kObjectHeader);
  if (word) handles_.Remove(word);
  word = node ? handles_.Add(node, hkCollectorNode) : 0;
}

// Managed fields ----------------------------------------------------------------------

void TQelRunTimeClasses::InitFields(TQelAddr base, std::int32_t size, const TQelRTTIList& types,
                                    const TQelPE& image, int depth) {
  // Key is the field offset and Value is a meta index in the image. Entries whose word would not
  // fit inside size are skipped and keep their zeroed word.
  TQelScriptHeap& heap = mm_.Heap();
  for (std::int32_t i = 0; i < types.Count(); ++i) {
    const TQelRTTIEntry e = *types.GetItem(i);
    // InData checks offset + 4 <= size in 64 bits: with size 8, offset 4 passes, while offset 5
    // and offset -1 are skipped.
    if (!InData(e.Key, size)) continue;
    const TQelAddr at = base + static_cast<std::uint32_t>(e.Key);
    if (IsTextKind(e.TypeCode)) {
      Word(heap, at) = TQelTextHolder::New(mm_, e.TypeCode);
    } else if (e.TypeCode == qvRecord) {
      // Nested records go one level deeper, so a chain of records inside records ends in
      // NewRecord's nesting error instead of unbounded recursion.
      Word(heap, at) = NewRecord(image.Metas().GetItem(e.Value), image, depth + 1);
    } else if (e.TypeCode == qvDynArray) {
      const TQelMetaEntry* a = image.Metas().GetItem(e.Value);
      if (!a || a->Kind != mkArray) continue;
      // A negative array Size marks a dynamic array, which starts empty. Otherwise the field is a
      // fixed array with Size / ElementSize elements: Size 40 with ElementSize 8 gives 5, and
      // ElementSize 0 gives 0.
      if (a->Size() < 0)
        Word(heap, at) = CreateDynArray(a, image);
      else
        Word(heap, at) = NewArray(a->ElementSize() > 0 ? a->Size() / a->ElementSize() : 0, a, image, depth + 1);
    }
  }
}

// Each word is cleared before its value is freed, so the field never holds a freed address.
// Non-managed fields are left as they are.
void TQelRunTimeClasses::ReleaseFields(TQelAddr base, std::int32_t size, const std::vector<TQelRTTIEntry>& types) {
  TQelScriptHeap& heap = mm_.Heap();
  for (const TQelRTTIEntry& e : types) {
    if (!InData(e.Key, size) || !IsManagedType(e.TypeCode)) continue;
    std::uint32_t& word = Word(heap, base + static_cast<std::uint32_t>(e.Key));
    const std::uint32_t value = word;
    word = 0;
    if (IsTextKind(e.TypeCode))
      TQelTextHolder::Free(mm_, e.TypeCode, value);
    else if (e.TypeCode == qvRecord)
      FreeRecord(value);
    else
      FreeArray(value);
  }
}

// Records ----------------------------------------------------------------------

TQelAddr TQelRunTimeClasses::CreateRecord(const TQelMetaEntry* entry, const TQelPE& image) {
  return NewRecord(entry, image, 0);
}

// depth counts nesting; a record reached from an object field is created at depth 1.
TQelAddr TQelRunTimeClasses::NewRecord(const TQelMetaEntry* entry, const TQelPE& image, int depth) {
  if (!entry || entry->Kind != mkRecord) return 0;
  if (depth > kMaxNesting) throw EQelRunTimeError("Record and array types nested too deeply");
  TQelScriptHeap& heap = mm_.Heap();
  const std::int32_t size = std::max(entry->Size(), 0);
  const std::uint32_t bytes = BlockBytes(kRecordHeader, size);
  const TQelAddr block = mm_.GetMem(bytes);
  std::memset(heap.Ptr(block, bytes), 0, bytes);
  // Record header: one word, the meta handle. FreeRecord reads the type back from it.
  Word(heap, block) = MetaHandle(entry, image);
  const TQelAddr record = block + kRecordHeader;
  if (entry->TypeList->Count() > 0) {
    try {
      InitFields(record, size, *entry->TypeList, image, depth);
    } catch (...) {
      FreeRecord(record);
      throw;
    }
  }
  return record;
}

void TQelRunTimeClasses::FreeRecord(TQelAddr record) {
  if (!record) return;
  const TQelMetaEntry* entry = GetRecordMeta(record);
  if (entry->TypeList->Count() > 0) ReleaseFields(record, std::max(entry->Size(), 0), entry->TypeList->Items());
  mm_.FreeMem(record - kRecordHeader);
}

TQelMetaEntry* TQelRunTimeClasses::GetRecordMeta(TQelAddr record) const {
  return MetaOf(Word(mm_.Heap(), record - kRecordHeader));
}

// Arrays ----------------------------------------------------------------------

TQelAddr TQelRunTimeClasses::CreateDynArray(const TQelMetaEntry* entry, const TQelPE& image) {
  // A dynamic array starts as a bare header with count 0 and no element bytes, so nothing is
  // zeroed beyond the three words written here.
  if (!entry || entry->Kind != mkArray) return 0;
  TQelScriptHeap& heap = mm_.Heap();
  const TQelAddr block = mm_.GetMem(kArrayHeader);
  Word(heap, block) = mmHandle_;
  Word(heap, block + 4) = MetaHandle(entry, image);
  Word(heap, block + 8) = 0;
  return block + kArrayHeader;
}

TQelAddr TQelRunTimeClasses::CreateStaticArray(std::int32_t count, const TQelMetaEntry* entry, const TQelPE& image) {
  return NewArray(count, entry, image, 0);
}

TQelAddr TQelRunTimeClasses::NewArray(std::int32_t count, const TQelMetaEntry* entry, const TQelPE& image,
                                      int depth) {
  // Elements get InitFields at the same depth; only records or arrays inside an element go one
  // level deeper.
  if (!entry || entry->Kind != mkArray) return 0;
  if (depth > kMaxNesting) throw EQelRunTimeError("Record and array types nested too deeply");
  TQelScriptHeap& heap = mm_.Heap();
  const std::int32_t elementSize = std::max(entry->ElementSize(), 0);
  count = std::max(count, 0);
  // count * elementSize is computed in 64 bits before BlockBytes caps the total. For example, 3
  // elements of 12 bytes take 36 data bytes after the header.
  const std::uint32_t bytes = BlockBytes(kArrayHeader, std::int64_t{count} * elementSize);
  const TQelAddr block = mm_.GetMem(bytes);
  std::memset(heap.Ptr(block, bytes), 0, bytes);
  Word(heap, block) = mmHandle_;
  Word(heap, block + 4) = MetaHandle(entry, image);
  Word(heap, block + 8) = static_cast<std::uint32_t>(count);
  const TQelAddr array = block + kArrayHeader;
  if (entry->TypeList->Count() > 0) {
    try {
      for (std::int32_t i = 0; i < count; ++i)
        InitFields(array + static_cast<std::uint32_t>(i * elementSize), elementSize, *entry->TypeList, image, depth);
    } catch (...) {
      FreeArray(array);
      throw;
    }
  }
  return array;
}

// The block is handed back to the memory manager named in its header, not necessarily this
// object's own mm_.
void TQelRunTimeClasses::FreeArray(TQelAddr array) {
  if (!array) return;
  TQelScriptHeap& heap = mm_.Heap();
  const TQelAddr block = array - kArrayHeader;
  auto* owner = static_cast<TQelMemoryManager*>(handles_.Get(Word(heap, block), hkMemoryManager));
  const TQelMetaEntry* entry = MetaOf(Word(heap, block + 4));
  const auto count = static_cast<std::int32_t>(Word(heap, block + 8));
  const std::int32_t elementSize = std::max(entry->ElementSize(), 0);
  // Each element's managed fields are released at offset i * elementSize, using the element type's
  // RTTI list.
  if (count > 0 && entry->TypeList->Count() > 0) {
    for (std::int32_t i = 0; i < count; ++i)
      ReleaseFields(array + static_cast<std::uint32_t>(i * elementSize), elementSize, entry->TypeList->Items());
  }
  owner->FreeMem(block);
}

bool TQelRunTimeClasses::IsStaticArray(TQelAddr array) const {
  // A zero array counts as static. Otherwise the array is static when its meta gives a
  // non-negative Size.
  return !array || GetArrayMeta(array)->Size() >= 0;
}

std::int32_t TQelRunTimeClasses::ArrayLength(TQelAddr array) const {
  return static_cast<std::int32_t>(Word(mm_.Heap(), array - kArrayHeader + 8));
}

TQelMetaEntry* TQelRunTimeClasses::GetArrayMeta(TQelAddr array) const {
  return MetaOf(Word(mm_.Heap(), array - kArrayHeader + 4));
}

// Copies ----------------------------------------------------------------------

void TQelRunTimeClasses::CopyBlock(TQelAddr source, TQelAddr destination, std::int32_t size,
                                   const TQelRTTIList& types) {
  // Raw copy of size bytes in which managed words never move. Without the save and restore, the
  // destination would end up pointing at the source's holders, records and arrays, and both sides
  // would free them later.
  if (size <= 0) return;
  TQelScriptHeap& heap = mm_.Heap();
  const auto n = static_cast<std::uint32_t>(size);
  // The destination keeps its own holders, records and arrays.
  scratch_.Clear();
  for (std::int32_t i = 0; i < types.Count(); ++i) {
    const TQelRTTIEntry e = *types.GetItem(i);
    if (InData(e.Key, size) && IsManagedType(e.TypeCode))
      scratch_.Add(e.Key, Word(heap, destination + static_cast<std::uint32_t>(e.Key)));
  }
  // memmove allows source and destination to overlap.
  std::memmove(heap.Ptr(destination, n), heap.Ptr(source, n), n);
  for (const auto& [offset, word] : scratch_.Items()) Word(heap, destination + static_cast<std::uint32_t>(offset)) = word;
  // After the restore, only text fields receive the source's content through their own holder.
  // Nested record and array words keep whatever the destination held.
  for (std::int32_t i = 0; i < types.Count(); ++i) {
    const TQelRTTIEntry e = *types.GetItem(i);
    if (!InData(e.Key, size) || !IsTextKind(e.TypeCode)) continue;
    const auto o = static_cast<std::uint32_t>(e.Key);
    const TQelAddr to = Word(heap, destination + o);
    if (to) TQelTextHolder::Assign(heap, e.TypeCode, Word(heap, source + o), to);
  }
}

void TQelRunTimeClasses::CopyRecord(TQelAddr source, TQelAddr destination, const TQelMetaEntry* entry) {
  if (!source || !destination || !entry) return;
  CopyBlock(source, destination, entry->Size(), *entry->TypeList);
}

void TQelRunTimeClasses::CopyArray(TQelAddr source, TQelAddr destination, const TQelMetaEntry* entry,
                                   std::int32_t count) {
  // A zero address, a missing entry or a count of zero or less copies nothing.
  if (!source || !destination || !entry || count <= 0) return;
  const std::int32_t elementSize = std::max(entry->ElementSize(), 0);
  // Without managed fields the whole range moves at once. Its byte count is capped at 0x7FFFFFFF
  // before it is narrowed to 32 bits.
  if (entry->TypeList->Count() == 0) {
    const std::int64_t bytes = std::int64_t{count} * elementSize;
    if (bytes > 0x7FFFFFFF) throw EQelRunTimeError("Out of memory");
    TQelScriptHeap& heap = mm_.Heap();
    const auto n = static_cast<std::uint32_t>(bytes);
    std::memmove(heap.Ptr(destination, n), heap.Ptr(source, n), n);
    return;
  }
  // With managed fields each element goes through CopyBlock at offset i * elementSize: 0, 12 and
  // 24 for three 12-byte elements.
  for (std::int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::uint32_t>(i * elementSize);
    CopyBlock(source + at, destination + at, elementSize, *entry->TypeList);
  }
}

// Byte-for-byte comparison over the record's size, including managed words, which compare by their
// stored values. A missing entry is never equal, and a size of zero is always equal.
bool TQelRunTimeClasses::CompareRecords(TQelAddr first, TQelAddr second, const TQelMetaEntry* entry) const {
  if (!entry) return false;
  const std::int32_t size = std::max(entry->Size(), 0);
  if (size == 0) return true;
  TQelScriptHeap& heap = mm_.Heap();
  const auto n = static_cast<std::uint32_t>(size);
  return std::memcmp(heap.Ptr(first, n), heap.Ptr(second, n), n) == 0;
}

// Static calls ----------------------------------------------------------------------

namespace {

// A parameter qualifies only when passed by value and of a 32-bit kind; an index past ParamTypes
// does not qualify.
bool IsWordParam(const TQelMetaEntry& e, std::int32_t i) {
  if (static_cast<std::size_t>(i) >= e.ParamTypes.size()) return false;
  const auto d = static_cast<std::uint8_t>(e.ParamTypes[static_cast<std::size_t>(i)]);
  const std::uint8_t t = TQelParamHelper::TypeOf(d);
  return !TQelParamHelper::IsByRef(d) && (t == qvCardinal || t == qvInteger || t == qvPointer || t == qvObject);
}

bool IsWordType(std::uint8_t t) { return t == qvCardinal || t == qvInteger || t == qvPointer || t == qvObject; }

// Matches a method with exactly params parameters and CallConv 0. With result set it needs a
// 32-bit result type; without it, it needs no result at all.
bool Fits(const TQelMetaEntry& e, std::int32_t params, bool result) {
  if (e.ParamCount != params || e.CallConv != 0) return false;
  if (result ? !IsWordType(e.ResultType) : e.HasResult()) return false;
  for (std::int32_t i = 0; i < params; ++i)
    if (!IsWordParam(e, i)) return false;
  return true;
}

// The n arguments sit directly below the stack's top two cells, so for n = 2 they are read from
// Top-3 and Top-2. A missing cell raises a parameter error.
std::uint32_t Argument(TQelStack& stack, std::int32_t n, std::int32_t i) {
  PQelVarData c = stack.GetItem(stack.Top() - n - 1 + i);
  if (!c) throw EQelCallParameterError("Parameter not compatible to script method parameter");
  return stack.Helper().Value<std::uint32_t>(c);
}

// The result cell sits just below the first argument: Top-3 for one argument, Top-4 for two.
void Result(TQelStack& stack, std::int32_t n, std::uint32_t value) {
  PQelVarData c = stack.GetItem(stack.Top() - n - 2);
  if (!c) throw EQelCallParameterError("Parameter not compatible to script method parameter");
  stack.Helper().Value<std::uint32_t>(c) = value;
}

}  // namespace

bool TQelCall_Ptr_RetNull::CanCall(const TQelMetaEntry& e) const { return Fits(e, 1, false); }
bool TQelCall_Ptr_Ptr_RetNull::CanCall(const TQelMetaEntry& e) const { return Fits(e, 2, false); }
bool TQelCall_Ptr_RetPtr::CanCall(const TQelMetaEntry& e) const { return Fits(e, 1, true); }
bool TQelCall_Ptr_Ptr_RetPtr::CanCall(const TQelMetaEntry& e) const { return Fits(e, 2, true); }

void TQelCall_Ptr_RetNull::Call(TQelStack& stack, void* routine, const TQelMetaEntry&) const {
  reinterpret_cast<void (*)(std::uint32_t)>(routine)(Argument(stack, 1, 0));
}
void TQelCall_Ptr_Ptr_RetNull::Call(TQelStack& stack, void* routine, const TQelMetaEntry&) const {
  reinterpret_cast<void (*)(std::uint32_t, std::uint32_t)>(routine)(Argument(stack, 2, 0), Argument(stack, 2, 1));
}
void TQelCall_Ptr_RetPtr::Call(TQelStack& stack, void* routine, const TQelMetaEntry&) const {
  Result(stack, 1, reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(routine)(Argument(stack, 1, 0)));
}
void TQelCall_Ptr_Ptr_RetPtr::Call(TQelStack& stack, void* routine, const TQelMetaEntry&) const {
  Result(stack, 2,
         reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint32_t)>(routine)(Argument(stack, 2, 0),
                                                                                    Argument(stack, 2, 1)));
}

TQelStaticCallCollection& TQelStaticCallCollection::Instance() {
  // Built once on first use by a function-local static, with the four fixed call shapes registered
  // in order.
  static TQelStaticCallCollection collection = [] {
    TQelStaticCallCollection c;
    c.Register(std::make_unique<TQelCall_Ptr_RetNull>());
    c.Register(std::make_unique<TQelCall_Ptr_Ptr_RetNull>());
    c.Register(std::make_unique<TQelCall_Ptr_RetPtr>());
    c.Register(std::make_unique<TQelCall_Ptr_Ptr_RetPtr>());
    return c;
  }();
  return collection;
}

// One entry per dynamic type: registering a second instance of a class already present returns
// false and drops the new instance.
bool TQelStaticCallCollection::Register(std::unique_ptr<TQelStaticCall> call) {
  for (const auto& item : items_)
    if (typeid(*item) == typeid(*call)) return false;
  items_.push_back(std::move(call));
  return true;
}

}  // namespace vesk
