/*
 * Carries script calls out to native routines and carries results back. TQelMethodCall reads each
 * argument from the script stack, from unboxed slots or cells, and turns it into 32-bit words by
 * its descriptor. It then places the words for the calling convention, invokes the routine, and
 * stores the result and any by-reference record copies back; a nested call made while one is under
 * way gets its own marshaller. The native call list gives script method pointers records with
 * handles the host can hold. The loader opens libraries with dlopen and finds routines by name,
 * which TQelExternalRoutine calls through libffi. The qel_native helpers give typed host routines
 * cached word layouts, text and record access and slot-based direct calls, and the op handlers
 * connect the run loop's native-call operations to the marshaller.
 */
#include "Engine/qel/QelNativeCalls.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelOpHelpers.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// The descriptor of parameter i, or 0 (no kind) for any index outside the list.
std::uint8_t KindOf(const TQelMetaEntry& meta, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < meta.ParamTypes.size()
             ? static_cast<std::uint8_t>(meta.ParamTypes[static_cast<std::size_t>(i)])
             : 0;
}

// Kinds that cross as a number (stored in place, no text, record or array
// behind them).
bool IsNumberKind(std::uint8_t k) {
  return (k >= qvByte && k <= qvDouble) || k == qvUInt64 || k == qvCurrency || k == qvPointer || k == qvObject;
}

// A number of the kind from its first bytes (at most 8), the small signed
// kinds widened.
// Fixed-size copies: a memcpy of the table's size is a library call on every
// argument.
template <class T>
std::uint64_t LoadNumber(const void* bytes) {
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}
std::uint64_t NumberValue(std::uint8_t kind, const void* bytes) {
  std::uint64_t value = 0;
  // The table size picks the load width. Sizes other than 1, 2 and 4 that are below 8 are copied
  // byte by byte; a size of 8 or more is cut to its first 8 bytes.
  switch (const std::uint32_t size = VarTypeSize[kind]) {
    case 0: break;
    case 1: value = LoadNumber<std::uint8_t>(bytes); break;
    case 2: value = LoadNumber<std::uint16_t>(bytes); break;
    case 4: value = LoadNumber<std::uint32_t>(bytes); break;
    default:
      if (size >= 8) value = LoadNumber<std::uint64_t>(bytes);
      else std::memcpy(&value, bytes, size);
  }
  // Signed small kinds are widened by sign: a ShortInt byte 0xFF becomes 64 one bits, the same
  // number as -1; unsigned kinds stay zero-extended.
  if (kind == qvShortInt) value = static_cast<std::uint64_t>(static_cast<std::int8_t>(value));
  if (kind == qvSmallInt) value = static_cast<std::uint64_t>(static_cast<std::int16_t>(value));
  return value;
}

// A record type with any entries in its type list counts as having managed fields; such records
// cross as copies.
bool HasManagedFields(const TQelMetaEntry* recordMeta) { return recordMeta && recordMeta->TypeList && recordMeta->TypeList->Count() > 0; }

PQelVarData CellAt(TQelStack& stack, std::int32_t index) {
  PQelVarData c = stack.GetItem(index);
  if (!c) throw EQelRunTimeError("Internal error: stack not valid");
  return c;
}

// A nonzero Kind without the reference flag means the slot holds the number's bits itself.
bool HoldsNumber(const TQelSlot& slot) { return slot.Kind && !(slot.Kind & kQelRefSlot); }

// The slot at index when the run loop keeps a number in it unboxed.
const TQelSlot* Unboxed(TQelStack& stack, std::int32_t index) {
  // An index outside 0..Top-1 counts as not unboxed, so the caller falls back to the cell.
  if (index < 0 || index >= stack.Top()) return nullptr;
  const TQelSlot& slot = stack.Slots()[index];
  return HoldsNumber(slot) ? &slot : nullptr;
}

// A number argument by value: read in its stack slot when the run loop keeps
// it there unboxed (boxing it into a cell for one call took a pooled cell
// and gave it back, per number and call), else from its cell.
std::uint64_t NumberArgument(TQelStack& stack, TQelScriptHeap& heap, std::int32_t index) {
  if (const TQelSlot* slot = Unboxed(stack, index)) return NumberValue(static_cast<std::uint8_t>(slot->Kind), &slot->Bits);
  PQelVarData c = CellAt(stack, index);
  const std::uint32_t size = VarTypeSize[c->VarKind];
  // A cell with no storage, or a kind of size 0, reads as 0; at most 8 bytes are read.
  return c->Data && size ? NumberValue(c->VarKind, heap.Ptr(c->Data, std::min<std::uint32_t>(size, 8))) : 0;
}

// A number result of the kind as its storage holds it; 0 bytes for a kind
// that is no number.
std::uint32_t NumberResult(std::uint8_t k, std::uint32_t low, std::uint32_t high, long double f,
                           unsigned char (&out)[8]) {
  const auto put = [&](const auto v) {
    std::memcpy(out, &v, sizeof v);
    return static_cast<std::uint32_t>(sizeof v);
  };
  switch (k) {
    // Byte and ShortInt both keep the low 8 bits of the result; the sign does not change the
    // stored bytes.
    case qvByte: case qvShortInt: return put(static_cast<std::uint8_t>(low));
    case qvWord: case qvSmallInt: return put(static_cast<std::uint16_t>(low));
    case qvCardinal: case qvInteger: case qvPointer: case qvObject: return put(low);
    // 64-bit integers join the two halves: high 1 and low 2 give the value 2^32 + 2.
    case qvInt64: case qvUInt64: return put((std::uint64_t{high} << 32) | low);
    case qvSingle: return put(static_cast<float>(f));
    case qvDouble: return put(static_cast<double>(f));
    // f carries Currency as its count of ten-thousandths, as TQelExternalRoutine sets it, and is
    // rounded to the 64-bit integer Currency is stored as.
    case qvCurrency: return put(QelRoundToInt64(f));
    // Texts, records, arrays and method pointers give 0 bytes, which sends StoreResult to its own
    // handling of them.
    default: return 0;
  }
}

// n of NumberResult's sizes (1, 2, 4 or 8), each a fixed-size copy.
[[gnu::always_inline]] inline void StoreBytes(void* to, const unsigned char (&number)[8], std::uint32_t n) {
  switch (n) {
    case 1: std::memcpy(to, number, 1); break;
    case 2: std::memcpy(to, number, 2); break;
    case 4: std::memcpy(to, number, 4); break;
    default: std::memcpy(to, number, 8); break;
  }
}

// Writes a number result's bytes (NumberResult's) where the call's result
// lies: in the result cell, or else in the slot at slotIndex while the run
// loop keeps it unboxed there (its cell when no longer). The slot is looked
// up again by index: the routine may have run script code on this stack,
// which may have moved the slots (never those below its own frame).
// Callers store only a number (n > 0). Inlined: the direct path, too,
// stores every result through here.
[[gnu::always_inline]] inline void StoreNumberResult(TQelStack& stack, TQelScriptHeap& heap, PQelVarData cell,
                                                     std::int32_t slotIndex, const unsigned char (&number)[8],
                                                     std::uint32_t n) {
  if (!cell) {
    if (slotIndex >= stack.Top()) throw EQelRunTimeError("Internal error: stack not valid");
    TQelSlot& slot = stack.Slots()[slotIndex];
    if (HoldsNumber(slot)) {
      StoreBytes(&slot.Bits, number, n);
      return;
    }
    // The slot no longer holds the number unboxed, so its cell receives the bytes.
    cell = stack.SlotAt(slotIndex);
  }
  // A cell with no storage receives nothing.
  if (cell->Data) StoreBytes(heap.Ptr(cell->Data, n), number, n);
}

// A text cell's holder (its text variable) and the address of the
// characters the holder points at (0 for the empty text).
struct TCellText {
  TQelAddr Holder = 0;
  std::uint32_t Chars = 0;
};
[[gnu::always_inline]] inline TCellText TextOfCell(TQelScriptHeap& heap, PQelVarData c) {
  // The cell's word is the holder address; the characters are found through the holder by the
  // cell's text kind.
  const TQelAddr holder = c->Data ? *heap.At<std::uint32_t>(c->Data) : 0;
  return {holder, holder ? TQelTextHolder::Chars(heap, c->VarKind, holder) : 0};
}

}  // namespace

// Marshaller ---------------------------------------------------------------------------

TQelMethodCall::TQelMethodCall(TQelExecutionContext& context) : context_(context) {}

// Reset(nullptr) frees the record copies the last call left behind; only errors derived from
// std::exception are caught here.
TQelMethodCall::~TQelMethodCall() {
  try {
    Reset(nullptr);
  } catch (const std::exception&) {
    // A copy that no longer frees cleanly is left to the heap.
  }
}

TQelScriptHeap& TQelMethodCall::Heap() const { return context_.Data().Heap(); }
TQelExecutionData& TQelMethodCall::Data() const { return context_.Data(); }
TQelMemoryManager& TQelMethodCall::MemoryManager() const { return context_.Classes().MemoryManager(); }

void TQelMethodCall::Reset(const TQelMetaEntry* meta) {
  // Temporaries and the result copy are moved to a local list before anything is freed, so the
  // members are already empty if FreeRecord throws.
  if (resultCopy_ || !temporaries_.empty()) {
    TQelRunTimeClasses& classes = context_.Classes();
    std::vector<TQelAddr> temps;
    temps.swap(temporaries_);
    if (resultCopy_) temps.push_back(resultCopy_);
    resultCopy_ = 0;
    for (TQelAddr t : temps) classes.FreeRecord(t);
  }
  resultRecordMeta_ = nullptr;
  words_.clear();
  paramSpans_.clear();
  copyBack_.clear();
  // Reserves room for ParamCount + 4 words; a negative count reserves 4.
  if (meta) words_.reserve(static_cast<std::size_t>(std::max(0, meta->ParamCount)) + 4);
  meta_ = meta;
  self_ = false;
  resultAddressSet_ = false;
  resultAddress_ = 0;
  ResultLow = ResultHigh = 0;
  FloatResult = 0;
  // Cleared in place: its stack words keep their storage from call to call.
  placement_.Called = true;
  placement_.Convention = ccRegister;
  placement_.Registers[0] = placement_.Registers[1] = placement_.Registers[2] = 0;
  placement_.StackFromTop.clear();
  placement_.LocalResultWord = false;
}

std::vector<std::uint32_t> TQelMethodCall::ParamWords(std::int32_t i) const {
  std::vector<std::uint32_t> w;
  // An index with no recorded span gives an empty vector, which TQelExternalRoutine rejects for
  // pointer-like parameters.
  if (i < 0 || static_cast<std::size_t>(i) >= paramSpans_.size()) return w;
  const auto [first, count] = paramSpans_[static_cast<std::size_t>(i)];
  for (std::size_t j = 0; j < count; ++j) w.push_back(words_[first + j].Word);
  return w;
}

TQelAddr TQelMethodCall::RecordCopy(TQelAddr record, const TQelMetaEntry* recordMeta) {
  TQelRunTimeClasses& classes = context_.Classes();
  // A copy is made even for a nil source, and the next Reset frees it; only a non-nil source is
  // copied in.
  const TQelAddr copy = classes.CreateRecord(recordMeta, context_.Data().PE());
  temporaries_.push_back(copy);
  if (record) classes.CopyRecord(record, copy, recordMeta);
  return copy;
}

TQelNativeRoutine* TQelMethodCall::Routine(std::uint32_t id) {
  // A small direct-mapped cache keyed by id modulo its size. Id 0 always misses and is looked up
  // each time, and a miss replaces the entry only when the image knows the id.
  TKnownRoutine& known = routines_[id % routines_.size()];
  if (known.Id != id || !id) {
    TQelNativeRoutine* routine = context_.Data().PE().Routine(id);
    if (!routine) return nullptr;
    known = {id, routine};
  }
  // Each data may answer with a routine of its own (external libraries).
  return known.Routine->For(context_.Data());
}

void TQelMethodCall::CallNative(TQelNativeRoutine* routine, const TQelMetaEntry* meta) {
  if (!meta) throw EQelRunTimeError("Internal error: external method description not assigned");
  if (!routine)
    throw EQelUnassignedMethod("External Method \"" + EncodeUTF8(meta->UnitName()) + "." + EncodeUTF8(meta->Name()) +
                               "\" is not assigned");
  // A meta with a static call stub, paired with a routine that has an address, skips marshalling:
  // the stub reads the stack itself.
  if (meta->StaticCall && routine->Address()) {
    meta->StaticCall->Call(context_.Stack(), routine->Address(), *meta);
    return;
  }
  // Typed natives over numbers and texts read their arguments in the slots.
  if (routine->InvokeDirect(context_, *meta)) return;
  if (busy_) {
    // A native that runs script code (an event it sends) reaches here again
    // while its own call is under way: the inner call gets a marshaller of
    // its own, so the outer one keeps its meta, result address and copies.
    TQelMethodCall inner(context_);
    inner.CallNative(routine, meta);
    return;
  }
  busy_ = true;
  // The guard clears busy_ on every way out of Marshal, including exceptions.
  struct TDone {
    bool& Busy;
    ~TDone() { Busy = false; }
  } done{busy_};
  Marshal(routine, meta);
}

void TQelMethodCall::Marshal(TQelNativeRoutine* routine, const TQelMetaEntry* meta) {
  // Reset frees the previous call's copies and clears the word buffers before the new words are
  // built.
  Reset(meta);
  convention_ = meta->CallConv;
  self_ = meta->HasSelf;
  TQelStack& stack = context_.Stack();
  TQelScriptHeap& heap = Heap();
  // Parameter i lies at count - params - 1 + i and the result just below the first parameter.
  // Example: count 10 and params 2 put the parameters at 7 and 8 and the result at 6; the topmost
  // cell is not read.
  const std::int32_t count = stack.Top();
  const std::int32_t params = std::max(0, meta->ParamCount);
  auto cellAt = [&](std::int32_t index) { return CellAt(stack, index); };
  auto word = [&](PQelVarData c) -> std::uint32_t { return c->Data ? *heap.At<std::uint32_t>(c->Data) : 0; };
  // A number result, too, is written in its slot when it is kept there.
  auto unboxed = [&](std::int32_t index) { return Unboxed(stack, index); };

  for (std::int32_t i = 0; i < params; ++i) {
    const std::int32_t index = count - params - 1 + i;
    const std::uint8_t d = KindOf(*meta, i);
    const std::uint8_t k = TQelParamHelper::TypeOf(d);
    const bool byRef = TQelParamHelper::IsByRef(d);
    // By-value numbers never box a cell: NumberArgument reads the slot or the cell, and the span
    // records the words QelParamWords appends.
    if (!byRef && IsNumberKind(k)) {
      const std::size_t first = words_.size();
      QelParamWords(d, NumberArgument(stack, heap, index), 0, words_);
      paramSpans_.emplace_back(first, words_.size() - first);
      continue;
    }
    PQelVarData c = cellAt(index);
    std::uint64_t value = 0;
    // address starts as the cell's storage address and is handed to QelParamWords together with
    // value; the branches below set value, and texts replace address.
    std::uint32_t address = c->Data;
    const std::uint32_t size = VarTypeSize[c->VarKind];
    if (IsTextKind(k)) {
      // The cell's text variable, and the text it holds.
      const TCellText text = TextOfCell(heap, c);
      address = text.Holder;
      value = text.Chars;
    } else if (k == qvRecord) {
      const TQelMetaEntry* recordMeta = QelRecordTypeOf(context_.Data().PE(), *meta, i);
      const TQelAddr record = word(c);
      value = record;
      // Records with managed fields go through a fresh copy, and a by-reference one is queued in
      // copyBack_ to be written back to the original after the call; other records pass the script
      // record's own address.
      if (HasManagedFields(recordMeta)) {
        value = RecordCopy(record, recordMeta);
        if (byRef) copyBack_.push_back({static_cast<TQelAddr>(value), record, recordMeta});
      }
    } else if (k == qvDynArray) {
      const TQelAddr array = word(c);
      value = array;
      // By reference, a non-nil dynamic array that is not static passes the cell's storage
      // address; nil and static arrays pass the array word itself.
      if (byRef && array && !context_.Classes().IsStaticArray(array)) value = c->Data;
    } else if (k == qvMethodPtr && !byRef) {
      // A script method pointer reaches the host as its record in the native
      // call list, made for this context.
      const std::uint32_t* w = c->Data ? *heap.At<std::uint32_t[2]>(c->Data) : nullptr;
      // The first word is a meta index plus one (0 means unassigned) and the second is the
      // instance. The host receives the record's handle in the high word and the index plus one in
      // the low word.
      const TQelMetaEntry* target = w && w[0] ? context_.Data().PE().Metas().GetItem(static_cast<std::int32_t>(w[0]) - 1) : nullptr;
      if (target) {
        const TQelNativeCallList::TRecord* r = context_.Data().NativeCalls().FindOrAdd(&context_, target, w[1]);
        value = (std::uint64_t{r->Handle} << 32) | w[0];
      }
    } else if (c->Data && size) {
      // Every other kind with storage passes its stored number, at most 8 bytes of it.
      value = NumberValue(c->VarKind, heap.Ptr(c->Data, std::min<std::uint32_t>(size, 8)));
    }
    const std::size_t first = words_.size();
    QelParamWords(d, value, address, words_);
    paramSpans_.emplace_back(first, words_.size() - first);
  }

  std::optional<std::uint32_t> resultAddress;
  PQelVarData resultCell = nullptr;
  std::int32_t resultSlot = -1;
  // A number result whose slot holds it unboxed is written there after the call; otherwise the
  // result cell decides what address, if any, the routine writes through.
  if (meta->HasResult() && IsNumberKind(meta->ResultType) && unboxed(count - params - 2)) {
    resultSlot = count - params - 2;
  } else if (meta->HasResult()) {
    resultCell = cellAt(count - params - 2);
    const std::uint8_t k = meta->ResultType;
    if (IsTextKind(k)) {
      // Texts pass the cell's holder word, through which WriteText and WriteTextBytes store the
      // result.
      resultAddress = word(resultCell);
    } else if (k == qvMethodPtr) {
      resultAddress = resultCell->Data;
    } else if (k == qvDynArray) {
      const TQelAddr array = word(resultCell);
      // A nil or static array is passed as it is; a dynamic one is passed as the cell's storage
      // address.
      resultAddress = !array || context_.Classes().IsStaticArray(array) ? array : resultCell->Data;
    } else if (k == qvRecord) {
      resultRecordMeta_ = QelRecordTypeOf(context_.Data().PE(), *meta, -1);
      if (!resultRecordMeta_) throw EQelCallParameterError("Parameter not compatible to script method parameter");
      // A record result gets a fresh record for the routine to fill; StoreResult copies it into
      // the cell's record and then frees it.
      resultCopy_ = context_.Classes().CreateRecord(resultRecordMeta_, context_.Data().PE());
      resultAddress = resultCopy_;
    }
  }
  resultAddressSet_ = resultAddress.has_value();
  resultAddress_ = resultAddress.value_or(0);
  // QelPlaceWords may leave Called false, and then no routine runs and no result or copy-back is
  // stored.
  QelPlaceWords(convention_, self_, words_, resultAddress, placement_);
  if (!placement_.Called) return;

  routine->Invoke(*this);

  // Record copies are written back to their originals last to first.
  for (auto it = copyBack_.rbegin(); it != copyBack_.rend(); ++it)
    if (it->Record) context_.Classes().CopyRecord(it->Copy, it->Record, it->Meta);
  copyBack_.clear();
  if (resultCell || resultSlot >= 0) StoreResult(resultCell, resultSlot);
}

void TQelMethodCall::StoreResult(PQelVarData cell, std::int32_t slotIndex) {
  TQelScriptHeap& heap = Heap();
  const std::uint8_t k = meta_->ResultType;
  unsigned char number[8];
  if (const std::uint32_t n = NumberResult(k, ResultLow, ResultHigh, FloatResult, number)) {
    StoreNumberResult(context_.Stack(), heap, cell, slotIndex, number, n);
    return;
  }
  switch (k) {
    case qvMethodPtr: {
      if (!cell->Data) break;
      auto* w = heap.At<std::uint32_t[2]>(cell->Data);
      if ((*w)[0] == 0) break;
      const TQelMetaEntry* m = nullptr;
      TQelAddr instance = 0;
      // The routine leaves a native call record's handle in the second word. It is resolved back
      // to the meta index plus one and the instance, and an unknown handle sets the pointer to
      // unassigned.
      const auto* record = reinterpret_cast<const TQelNativeCallList::TRecord*>(
          context_.Data().Handles().TryGet((*w)[1], hkNativeCallRecord));
      if (context_.Data().NativeCalls().Find(record, m, instance)) {
        (*w)[0] = m ? static_cast<std::uint32_t>(context_.Data().PE().Metas().IndexOf(m) + 1) : 0;
        (*w)[1] = instance;
      } else {
        (*w)[0] = 0;
      }
      break;
    }
    case qvRecord:
      if (resultCopy_ && cell->Data) {
        const TQelAddr record = *heap.At<TQelAddr>(cell->Data);
        if (record) context_.Classes().CopyRecord(resultCopy_, record, resultRecordMeta_);
      }
      // The copy is freed even when the cell has no record to receive it.
      context_.Classes().FreeRecord(resultCopy_);
      resultCopy_ = 0;
      break;
    default: break;  // texts and arrays were written through the result address
  }
}

// Native call list ------------------------------------------------------------------------

TQelNativeCallList::TRecord* TQelNativeCallList::FindOrAdd(TQelExecutionContext* context, const TQelMetaEntry* meta,
                                                            TQelAddr instance) {
  std::lock_guard<std::mutex> l(lock_);
  // A meta and instance pair gets a single record: an existing one is returned unchanged.
  const std::int32_t i = IndexOfLocked(meta, instance);
  if (i >= 0) return records_[static_cast<std::size_t>(i)].get();
  // Records are held by unique_ptr, so their addresses stay fixed as the vector grows and handles
  // can point at them.
  records_.push_back(std::make_unique<TRecord>(TRecord{context, meta, instance}));
  // count_ mirrors the size so that RemoveInstance can check for an empty list without taking the
  // lock.
  count_.store(records_.size(), std::memory_order_release);
  TRecord* r = records_.back().get();
  // A handle is registered only when a handle table is set; otherwise Handle stays as constructed.
  if (handles_) r->Handle = handles_->Add(r, hkNativeCallRecord);
  return r;
}

// The pointer is checked against the list under the lock, so a pointer that is not in the list,
// null included, is rejected.
bool TQelNativeCallList::Find(const TRecord* record, const TQelMetaEntry*& meta, TQelAddr& instance) const {
  std::lock_guard<std::mutex> l(lock_);
  for (const auto& r : records_) {
    if (r.get() != record) continue;
    meta = r->Meta;
    instance = r->Instance;
    return true;
  }
  return false;
}

std::int32_t TQelNativeCallList::IndexOf(const TQelMetaEntry* meta, TQelAddr instance) const {
  std::lock_guard<std::mutex> l(lock_);
  return IndexOfLocked(meta, instance);
}

std::int32_t TQelNativeCallList::IndexOfLocked(const TQelMetaEntry* meta, TQelAddr instance) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i]->Meta == meta && records_[i]->Instance == instance) return static_cast<std::int32_t>(i);
  return -1;
}

TQelNativeCallList::TRecord* TQelNativeCallList::GetItem(std::int32_t index) const {
  std::lock_guard<std::mutex> l(lock_);
  return index >= 0 && static_cast<std::size_t>(index) < records_.size() ? records_[static_cast<std::size_t>(index)].get()
                                                                          : nullptr;
}

std::int32_t TQelNativeCallList::Count() const {
  std::lock_guard<std::mutex> l(lock_);
  return static_cast<std::int32_t>(records_.size());
}

// Both callers hold lock_; the record's handle is removed before the record is destroyed.
void TQelNativeCallList::Drop(std::size_t index) {
  if (handles_ && records_[index]->Handle) handles_->Remove(records_[index]->Handle);
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
  count_.store(records_.size(), std::memory_order_release);
}

void TQelNativeCallList::RemoveInstance(TQelAddr instance) {
  if (count_.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> l(lock_);
  // Walking backwards keeps each erase from shifting an index still to be visited.
  for (std::size_t i = records_.size(); i-- > 0;)
    if (records_[i]->Instance == instance) Drop(i);
}

void TQelNativeCallList::Clear() {
  std::lock_guard<std::mutex> l(lock_);
  while (!records_.empty()) Drop(records_.size() - 1);
}

// Library loader ------------------------------------------------------------------------------

bool QelLibraryPathAllowed(const std::string& fileName, const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  const fs::path file(fileName);
  // Empty and relative paths are refused outright.
  if (fileName.empty() || !file.is_absolute()) return false;
  std::error_code ec;
  // weakly_canonical resolves symlinks and dot components in the parts that exist, so a path is
  // judged by where it leads.
  const fs::path real = fs::weakly_canonical(file, ec);
  if (ec) return false;
  for (const std::string& folder : folders) {
    const fs::path dir(folder);
    if (folder.empty() || !dir.is_absolute()) continue;
    const fs::path realDir = fs::weakly_canonical(dir, ec);
    if (ec) continue;
    // Inside: the folder's components are a strict prefix of the file's.
    auto f = real.begin();
    bool inside = true;
    for (auto d = realDir.begin(); d != realDir.end(); ++d, ++f) {
      if (d->empty()) continue;  // a trailing separator
      if (f == real.end() || *f != *d) {
        inside = false;
        break;
      }
    }
    // The file needs at least one component beyond the folder: /lib/x/a.so is inside /lib/x, but
    // /lib/x itself and /lib/xy/a.so are not.
    if (inside && f != real.end()) return true;
  }
  return false;
}

TQelLibraryLoader::~TQelLibraryLoader() { UnloadAll(); }

void* TQelLibraryLoader::Resolve(const TQelMetaEntry* meta) {
  if (!meta) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  void* module = nullptr;
  bool found = false;
  // Newest entries are searched first; a meta matches its own entry or any entry with the same
  // library name, compared by hash first and then by SameName.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const TQelMetaEntry* e = entries_[i].Meta;
    if (e == meta ||
        (e->LibraryNameHash() == meta->LibraryNameHash() && SameName(e->LibraryName(), meta->LibraryName()))) {
      module = entries_[i].Module;
      found = true;
      break;
    }
  }
  if (!found) {
    // The hook runs before every load attempt, including one that fails.
    if (OnBeforeLoad) OnBeforeLoad(*this, meta->LibraryName());
    // RTLD_NOW resolves all symbols at load time, and RTLD_LOCAL keeps them out of lookups for
    // other libraries; a failed open records nothing, so the next call tries again.
    module = dlopen(EncodeUTF8(meta->LibraryName()).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    entries_.push_back({module, meta});
  }
  if (!module) return nullptr;
  // ELF libraries export no ordinals: a routine named only by index is not found.
  if (meta->ExternalIndex >= 0 && meta->ExternalIndex <= 0xFFFF) return nullptr;
  // The export name is converted to the ANSI code page for dlsym.
  return dlsym(module, UnicodeToAnsi(meta->ExternalName()).c_str());
}

void TQelLibraryLoader::UnloadAll() {
  std::lock_guard<std::mutex> guard(lock_);
  // Libraries are closed newest first, each after the unload hook has seen its name.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (OnUnload) OnUnload(*this, entries_[i].Meta->LibraryName());
    if (entries_[i].Module) dlclose(entries_[i].Module);
  }
  entries_.clear();
}

std::int32_t TQelLibraryLoader::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<std::int32_t>(entries_.size());
}

// Library routines through libffi ------------------------------------------------------------

void TQelExternalBinding::Invoke(TQelMethodCall& call) {
  // The binding asks the data for its routine on every call, so each run time resolves the library
  // routine for itself.
  TQelNativeRoutine* routine = For(call.Data());
  if (!routine)
    throw EQelUnassignedMethod("External Method \"" + EncodeUTF8(meta_->UnitName()) + "." + EncodeUTF8(meta_->Name()) +
                               "\" is not assigned");
  routine->Invoke(call);
}

TQelNativeRoutine* TQelExternalBinding::For(TQelExecutionData& data) { return data.ExternalRoutine(meta_); }

void TQelExternalRoutine::Invoke(TQelMethodCall& call) {
  const TQelMetaEntry& meta = call.Meta();
  TQelScriptHeap& heap = call.Heap();
  const std::int32_t n = std::max(0, meta.ParamCount);
  std::vector<ffi_type*> types;
  // Values live here while the call is made; every argument takes one slot.
  std::vector<std::uint64_t> slots(static_cast<std::size_t>(n) + 1);
  std::vector<void*> values;
  // Script address 0 stays a null host pointer; any other address maps to its place in the heap,
  // range-checked for one byte.
  auto hostPointer = [&](std::uint32_t addr) -> void* { return addr ? heap.Ptr(addr, 1) : nullptr; };
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t d = KindOf(meta, i);
    const std::uint8_t k = TQelParamHelper::TypeOf(d);
    const std::vector<std::uint32_t> w = call.ParamWords(i);
    void* slot = &slots[static_cast<std::size_t>(i)];
    // Of two words, the first is taken as the high half.
    const std::uint64_t pair = w.size() == 2 ? (std::uint64_t{w[0]} << 32) | w[1] : (w.empty() ? 0 : w[0]);
    ffi_type* t = nullptr;
    // By-reference parameters and all address-like kinds cross as a host pointer made from their
    // first word.
    if (TQelParamHelper::IsByRef(d) || IsTextKind(k) || k == qvPointer || k == qvObject || k == qvRecord ||
        k == qvDynArray) {
      if (w.empty()) throw EQelCallParameterError("Unsupported parameter");
      void* p = hostPointer(w[0]);
      std::memcpy(slot, &p, sizeof p);
      t = &ffi_type_pointer;
    } else {
      switch (k) {
        case qvByte: t = &ffi_type_uint8; break;
        case qvShortInt: t = &ffi_type_sint8; break;
        case qvWord: t = &ffi_type_uint16; break;
        case qvSmallInt: t = &ffi_type_sint16; break;
        case qvCardinal: t = &ffi_type_uint32; break;
        case qvInteger: t = &ffi_type_sint32; break;
        case qvInt64: case qvCurrency: t = &ffi_type_sint64; break;
        case qvUInt64: t = &ffi_type_uint64; break;
        case qvSingle: t = &ffi_type_float; break;
        case qvDouble: t = &ffi_type_double; break;
        default: throw EQelCallParameterError("Unsupported parameter");
      }
      // Little-endian: the low bytes of the slot hold the narrower values.
      std::memcpy(slot, &pair, 8);
    }
    types.push_back(t);
    values.push_back(slot);
  }
  ffi_type* rtype = &ffi_type_void;
  std::uint64_t resultSlot = 0;  // a record result's address, while the call is made
  const std::uint8_t r = meta.HasResult() ? meta.ResultType : 0;
  switch (r) {
    case 0: break;
    // Narrow integer results are read as 32-bit values; NumberResult later keeps only their low
    // bytes.
    case qvByte: case qvWord: case qvCardinal: rtype = &ffi_type_uint32; break;
    case qvShortInt: case qvSmallInt: case qvInteger: rtype = &ffi_type_sint32; break;
    case qvInt64: case qvUInt64: case qvCurrency: rtype = &ffi_type_sint64; break;
    case qvSingle: rtype = &ffi_type_float; break;
    case qvDouble: rtype = &ffi_type_double; break;
    case qvPointer: case qvObject: rtype = &ffi_type_pointer; break;
    case qvRecord: {
      // As the C conventions place a result address: a pointer to the fresh
      // copy in front of the arguments, which the routine fills.
      void* p = hostPointer(call.ResultAddress());
      std::memcpy(&resultSlot, &p, sizeof p);
      // The result pointer is inserted as the first argument, ahead of all parameters.
      types.insert(types.begin(), &ffi_type_pointer);
      values.insert(values.begin(), &resultSlot);
      break;
    }
    // A C routine can make neither a managed script text nor a script method pointer.
    default: throw EQelCallParameterError("Unsupported parameter");
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), rtype, types.data()) != FFI_OK)
    throw EQelCallParameterError("Unsupported parameter");
  // Sixteen zeroed bytes hold any result type used here, 8 bytes at most, including integers
  // widened to a full register.
  alignas(16) unsigned char result[16] = {};
  ffi_call(&cif, FFI_FN(address_), result, values.data());
  if (rtype == &ffi_type_float) {
    float f;
    std::memcpy(&f, result, 4);
    call.FloatResult = f;
  } else if (rtype == &ffi_type_double) {
    double f;
    std::memcpy(&f, result, 8);
    call.FloatResult = f;
  } else if (rtype == &ffi_type_pointer) {
    // Back to a script address: only nil or a place in the script heap.
    void* p;
    std::memcpy(&p, result, sizeof p);
    call.ResultLow = p ? heap.AddrOf(p) : 0;
  } else if (r == qvCurrency) {
    // The count of ten-thousandths, exact in the long double the result takes.
    std::int64_t v;
    std::memcpy(&v, result, 8);
    call.FloatResult = static_cast<long double>(v);
  } else if (rtype != &ffi_type_void) {
    // Integer results come widened to a full register.
    std::uint64_t v;
    std::memcpy(&v, result, 8);
    call.ResultLow = static_cast<std::uint32_t>(v);
    call.ResultHigh = static_cast<std::uint32_t>(v >> 32);
  }
}

// Typed host routines ---------------------------------------------------------------------------

namespace qel_native {

// Pairs are the 8-byte kinds, PChar kinds are plain words and other texts are Text; every
// by-reference parameter is a Word because it passes an address.
TShape ShapeOfKind(std::uint8_t descriptor) {
  const std::uint8_t k = TQelParamHelper::TypeOf(descriptor);
  if (k == 0) return TShape::None;
  if (TQelParamHelper::IsByRef(descriptor)) return TShape::Word;
  if (IsTextKind(k) && !IsCharPointerKind(k)) return TShape::Text;
  if (k == qvSingle) return TShape::Single;
  if (k == qvMethodPtr) return TShape::MethodPointer;
  if (k == qvInt64 || k == qvUInt64 || k == qvDouble || k == qvCurrency) return TShape::Pair;
  return TShape::Word;
}

TLayout MakeLayout(std::uint8_t convention, bool hasSelf, std::span<const TShape> params, TShape result) {
  // Marker words: parameter index and word number, never a real value here.
  constexpr std::uint32_t kMarker = 0xC0DE0000;
  std::vector<TQelArgWord> words;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Marker m carries the parameter index from bit 2 upward with its low two bits clear, and the
    // second word of a pair uses m | 1; parameter 3, for instance, has 12 in its low bits.
    const auto m = kMarker | static_cast<std::uint32_t>(i << 2);
    switch (params[i]) {
      // A Text is placed like an Integer: one word, the address of its characters.
      case TShape::Word: case TShape::Text: QelParamWords(qvInteger, m, 0, words); break;
      case TShape::Single: QelParamWords(qvSingle, m, 0, words); break;
      case TShape::Pair: case TShape::MethodPointer:
        QelParamWords(qvInt64, (std::uint64_t{m | 1} << 32) | m, 0, words);
        break;
      case TShape::None: break;
    }
  }
  std::optional<std::uint32_t> resultAddress;
  // A text or method-pointer result is placed as a result address; the value only stands in so
  // that its placement can be seen.
  if (result == TShape::Text || result == TShape::MethodPointer) resultAddress = 0xFFFFFFFF;
  const TQelPlacement p = QelPlaceWords(convention, hasSelf, words, resultAddress);
  TLayout layout;
  layout.Convention = convention;
  layout.ResultThroughWord = p.LocalResultWord;
  layout.Params.resize(params.size());
  // Searches the registers (under the register convention only) and then the stack positions for a
  // marker; a marker that is not found is an internal error.
  auto find = [&](std::uint32_t marker) -> TLayout::TSlot {
    if (p.Convention == ccRegister)
      for (std::uint32_t r = 0; r < 3; ++r)
        if (p.Registers[r] == marker) return {true, r};
    for (std::uint32_t s = 0; s < p.StackFromTop.size(); ++s)
      if (p.StackFromTop[s] == marker) return {false, s};
    throw EQelRunTimeCallError("Internal error: native parameter not placed");
  };
  for (std::size_t i = 0; i < params.size(); ++i) {
    const auto m = kMarker | static_cast<std::uint32_t>(i << 2);
    if (params[i] == TShape::Pair || params[i] == TShape::MethodPointer) {
      // A pair records two slots, the high word first and then the low word, matching the marker
      // order above.
      layout.Params[i] = {find(m | 1), find(m)};  // high word, then low word
    } else if (params[i] != TShape::None) {
      layout.Params[i] = {find(m)};
    }
  }
  return layout;
}

TLayoutCache::~TLayoutCache() {
  for (std::atomic<const TLayout*>& slot : slots_) delete slot.load(std::memory_order_acquire);
}

const TLayout& TLayoutCache::Make(std::uint8_t convention, bool hasSelf, std::span<const TShape> params,
                                  TShape result) {
  auto made = std::make_unique<const TLayout>(MakeLayout(convention, hasSelf, params, result));
  // Conventions outside the cached range are made again on every call and kept in others_, so each
  // returned reference stays valid.
  if (convention >= kConventions) {
    std::lock_guard<std::mutex> l(otherLock_);
    others_.push_back(std::move(made));
    return *others_.back();
  }
  // Two callers may make the same layout at once: the first one published
  // stays, the other is dropped.
  std::atomic<const TLayout*>& slot = slots_[convention * 2 + (hasSelf ? 1 : 0)];
  const TLayout* expected = nullptr;
  // On success the cache takes ownership of made; on failure expected holds the layout already
  // published, and made is freed on return.
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *made.release();
  return *expected;
}

std::uint32_t WordAt(const TQelPlacement& p, const TLayout::TSlot& s) {
  if (s.InRegister) return p.Registers[s.Index];
  // A stack index past the placed words reads as 0.
  return s.Index < p.StackFromTop.size() ? p.StackFromTop[s.Index] : 0;
}

std::u16string ReadText(TQelScriptHeap& heap, std::uint8_t k, std::uint32_t textAddress) {
  if (!textAddress) return {};
  if (IsWideTextKind(k)) return TQelTexts::Read16(heap, textAddress);
  // A UTF8String holds UTF-8, whatever the code page says.
  if (k == qvUTF8String) return DecodeUTF8(TQelTexts::Read8(heap, textAddress));
  // Other byte texts are decoded through the ANSI code page.
  return AnsiToUnicode(TQelTexts::Read8(heap, textAddress));
}

constexpr std::int32_t kShortText = 64;

std::string ReadTextUTF8(TQelScriptHeap& heap, std::uint8_t k, std::uint32_t textAddress) {
  // UTF-16 texts are encoded where they lie (an odd address, from pointer
  // arithmetic, is read through a copy).
  if (textAddress && IsWideTextKind(k) && textAddress % alignof(char16_t) == 0) {
    const std::int32_t n = TQelTexts::Length(heap, textAddress);
    if (n <= 0) return {};
    const auto* units = static_cast<const char16_t*>(heap.Ptr(textAddress, static_cast<std::uint32_t>(n) * 2));
    // Mostly short ASCII names (event and key names): narrowed in one pass
    // and made once, where the encoder scans, fills and copies.
    if (n <= kShortText) {
      char bytes[kShortText];
      std::int32_t i = 0;
      // Stops at the first unit that is not ASCII; when all n units are ASCII, the narrowed bytes
      // are already UTF-8.
      for (; i < n && units[i] < 0x80; ++i) bytes[i] = static_cast<char>(units[i]);
      if (i == n) return std::string(bytes, static_cast<std::size_t>(n));
    }
    return EncodeUTF8(std::u16string_view(units, static_cast<std::size_t>(n)));
  }
  return EncodeUTF8(ReadText(heap, k, textAddress));
}

std::string ReadTextBytes(TQelScriptHeap& heap, std::uint8_t k, std::uint32_t textAddress) {
  if (!textAddress) return {};
  // Wide texts come back as UTF-8, and byte texts come back unchanged in their own encoding.
  if (IsWideTextKind(k)) return EncodeUTF8(TQelTexts::Read16(heap, textAddress));
  return TQelTexts::Read8(heap, textAddress);
}

std::u16string ReadText(TQelMethodCall& call, std::int32_t param, std::uint32_t textAddress) {
  return ReadText(call.Heap(), ParamKind(call, param), textAddress);
}
std::string ReadTextUTF8(TQelMethodCall& call, std::int32_t param, std::uint32_t textAddress) {
  return ReadTextUTF8(call.Heap(), ParamKind(call, param), textAddress);
}
std::string ReadTextBytes(TQelMethodCall& call, std::int32_t param, std::uint32_t textAddress) {
  return ReadTextBytes(call.Heap(), ParamKind(call, param), textAddress);
}

void WriteTextBytes(TQelMethodCall& call, const std::string& bytes) {
  // With no result address, or a nil one, there is nothing to write into, and the call just
  // returns.
  if (!call.HasResultAddress() || !call.ResultAddress()) return;
  WriteCellBytes(call.Heap(), call.ResultAddress(), call.Meta().ResultType, bytes);
}

std::uint8_t ParamKind(TQelMethodCall& call, std::int32_t param) {
  return TQelParamHelper::TypeOf(KindOf(call.Meta(), param));
}

TQelRecordRef RecordRef(TQelMethodCall& call, std::int32_t param, std::uint32_t address) {
  const TQelMetaEntry* type = QelRecordTypeOf(call.Data().PE(), call.Meta(), param);
  // A missing or sizeless record type gives size 0, which makes every field access of one byte or
  // more fall outside the record.
  const std::uint32_t size = type && type->Size() > 0 ? static_cast<std::uint32_t>(type->Size()) : 0;
  if (!address) throw EQelNullReferenceError("Record not assigned");
  call.Heap().Ptr(address, std::max<std::uint32_t>(size, 1));  // the whole record lies in the heap
  return TQelRecordRef(&call.Heap(), address, size);
}

TQelZText ZText(TQelMethodCall& call, std::int32_t param, std::uint32_t address) {
  const std::uint8_t k = ParamKind(call, param);
  TQelZText z;
  z.Address = address;
  if (!address) return z;
  // PAnsiChar reads a zero-terminated byte string through the ANSI code page; every other kind
  // reads zero-terminated 16-bit units.
  if (k == qvPAnsiChar) z.Text = AnsiToUnicode(TQelTexts::ReadZ8(call.Heap(), address));
  else z.Text = TQelTexts::ReadZ16(call.Heap(), address);
  return z;
}

// By-reference cells --------------------------------------------------------------------

std::int64_t ReadCellInteger(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind) {
  switch (kind) {
    case qvByte: return *heap.At<std::uint8_t>(address);
    case qvShortInt: return *heap.At<std::int8_t>(address);
    case qvWord: return *heap.At<std::uint16_t>(address);
    case qvSmallInt: return *heap.At<std::int16_t>(address);
    case qvCardinal: case qvPointer: case qvObject: return *heap.At<std::uint32_t>(address);
    case qvInteger: return *heap.At<std::int32_t>(address);
    case qvInt64: return *heap.At<std::int64_t>(address);
    case qvUInt64: return static_cast<std::int64_t>(*heap.At<std::uint64_t>(address));
    // Currency is stored scaled: read it as the number it stands for, as writes do.
    case qvSingle: case qvDouble: case qvCurrency: return QelRoundToInt64(ReadCellFloat(heap, address, kind));
    default: throw EQelCallParameterError("Parameter is no number");
  }
}

long double ReadCellFloat(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind) {
  switch (kind) {
    case qvSingle: return *heap.At<float>(address);
    case qvDouble: return *heap.At<double>(address);
    // Currency holds a 64-bit count of ten-thousandths: 12345 reads as 1.2345.
    case qvCurrency: return static_cast<long double>(*heap.At<std::int64_t>(address)) / 10000;
    case qvUInt64: return static_cast<long double>(*heap.At<std::uint64_t>(address));
    default: return static_cast<long double>(ReadCellInteger(heap, address, kind));
  }
}

void WriteCellInteger(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind, std::int64_t value) {
  switch (kind) {
    // The small kinds store their low bytes, so -1 in a Byte becomes 255.
    case qvByte: case qvShortInt: *heap.At<std::uint8_t>(address) = static_cast<std::uint8_t>(value); break;
    case qvWord: case qvSmallInt: *heap.At<std::uint16_t>(address) = static_cast<std::uint16_t>(value); break;
    case qvCardinal: case qvInteger: case qvPointer: case qvObject:
      *heap.At<std::uint32_t>(address) = static_cast<std::uint32_t>(value);
      break;
    case qvInt64: case qvUInt64: *heap.At<std::int64_t>(address) = value; break;
    case qvCurrency: case qvSingle: case qvDouble: WriteCellFloat(heap, address, kind, static_cast<long double>(value)); break;
    default: throw EQelCallParameterError("Parameter is no number");
  }
}

void WriteCellFloat(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind, long double value) {
  switch (kind) {
    case qvSingle: *heap.At<float>(address) = static_cast<float>(value); break;
    case qvDouble: *heap.At<double>(address) = static_cast<double>(value); break;
    // 1.23456 is scaled to 12345.6 and stored as the rounded count 12346.
    case qvCurrency: *heap.At<std::int64_t>(address) = QelRoundToInt64(value * 10000); break;
    default: WriteCellInteger(heap, address, kind, QelRoundToInt64(value)); break;
  }
}

std::u16string ReadCellText(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind) {
  if (!IsTextKind(kind)) throw EQelCallParameterError("Parameter is no text");
  return TQelTextHolder::Read(heap, kind, holder);
}

std::string ReadCellBytes(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind) {
  if (!IsTextKind(kind)) throw EQelCallParameterError("Parameter is no text");
  if (IsWideTextKind(kind)) return EncodeUTF8(TQelTextHolder::Read(heap, kind, holder));
  // A nil holder reads as the empty string for byte texts.
  return holder ? TQelTextHolder::ReadBytes(heap, kind, holder) : std::string();
}

void WriteCellText(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind, const std::u16string& text) {
  if (!IsTextKind(kind) || !holder) throw EQelCallParameterError("Parameter is no text");
  TQelTextHolder::Store(heap, kind, holder, text);
}

void WriteCellBytes(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind, const std::string& bytes) {
  if (!IsTextKind(kind) || !holder) throw EQelCallParameterError("Parameter is no text");
  // Wide texts take the bytes as UTF-8, and byte texts store them unchanged.
  if (IsWideTextKind(kind)) TQelTextHolder::Store(heap, kind, holder, DecodeUTF8(bytes));
  else TQelTextHolder::StoreBytes(heap, kind, holder, bytes);
}

void WriteText(TQelMethodCall& call, const std::u16string& text) {
  if (!call.HasResultAddress() || !call.ResultAddress()) return;
  TQelTextHolder::Store(call.Heap(), call.Meta().ResultType, call.ResultAddress(), text);
}

void WriteMethodPointer(TQelMethodCall& call, const TQelNativeMethodPointer& pointer) {
  if (!call.HasResultAddress() || !call.ResultAddress()) return;
  // The code word first and the data word second form the result's eight bytes.
  const std::uint32_t words[2] = {pointer.Code, pointer.Data};
  std::memcpy(call.Heap().Ptr(call.ResultAddress(), 8), words, 8);
}

// Direct calls ---------------------------------------------------------------------------

TDirectCall::TDirectCall(TQelExecutionContext& context, const TQelMetaEntry& meta)
    : context_(&context), stack_(&context.Stack()), heap_(&context.Data().Heap()), meta_(&meta) {
  // Parameter i lies at first_ + i, the same layout Marshal reads, and the result lies just below
  // first_.
  const std::int32_t params = std::max(0, meta.ParamCount);
  first_ = stack_->Top() - params - 1;
  if (!meta.HasResult()) return;
  // The result goes to its unboxed slot when it has one, or else to its cell, looked up again when
  // stored.
  if (Unboxed(*stack_, first_ - 1)) resultSlot_ = first_ - 1;
  else resultCell_ = CellAt(*stack_, first_ - 1);
}

TQelExecutionData& TDirectCall::Data() const { return context_->Data(); }

std::uint8_t TDirectCall::Kind(std::int32_t param) const { return TQelParamHelper::TypeOf(KindOf(*meta_, param)); }

TWords TDirectCall::Number(std::int32_t param) const {
  TWords w;
  QelNumberWords(Kind(param), NumberArgument(*stack_, *heap_, first_ + param), w.W);
  return w;
}

std::uint32_t TDirectCall::Text(std::int32_t param) const {
  // A text crosses as the address of its characters, 0 for the empty text.
  return TextOfCell(*heap_, CellAt(*stack_, first_ + param)).Chars;
}

void TDirectCall::StoreResult(const TResultWords& r) {
  if (!meta_->HasResult()) return;
  unsigned char number[8];
  const std::uint32_t n = NumberResult(meta_->ResultType, r.Low, r.High, r.Float, number);
  StoreNumberResult(*stack_, *heap_, resultCell_, resultSlot_, number, n);
}

bool DirectFits(const TQelMetaEntry& meta, std::span<const TShape> params, TShape result) {
  // A direct call needs a convention up to SafeCall, an exact parameter count, and a result that
  // matches its shape and is a number, or no result.
  if (meta.CallConv > ccSafeCall || meta.ParamCount != static_cast<std::int32_t>(params.size())) return false;
  if (ShapeOfKind(meta.HasResult() ? meta.ResultType : 0) != result) return false;
  if (meta.HasResult() && !IsNumberKind(meta.ResultType)) return false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::uint8_t d = KindOf(meta, static_cast<std::int32_t>(i));
    const std::uint8_t k = TQelParamHelper::TypeOf(d);
    // A by-reference parameter never goes direct, and each parameter must match both its shape and
    // its kind class: Text shapes need texts, the rest need numbers.
    if (TQelParamHelper::IsByRef(d) || ShapeOfKind(d) != params[i]) return false;
    if (params[i] == TShape::Text ? !IsTextKind(k) : !IsNumberKind(k)) return false;
  }
  return true;
}

void CheckSignature(const TQelMetaEntry& meta, std::span<const TShape> params, TShape result) {
  // Only shapes are compared, not exact kinds; a mismatch raises an error naming the method's
  // qualified name.
  bool same = meta.ParamCount == static_cast<std::int32_t>(params.size()) &&
              ShapeOfKind(meta.HasResult() ? meta.ResultType : 0) == result;
  for (std::size_t i = 0; same && i < params.size(); ++i)
    same = ShapeOfKind(KindOf(meta, static_cast<std::int32_t>(i))) == params[i];
  if (!same)
    throw EQelCallParameterError("Native routine does not fit " + EncodeUTF8(meta.QualifiedName()));
}

}  // namespace qel_native

void TQelRecordRef::Read(std::uint32_t offset, void* to, std::uint32_t count) const {
  // The bound is checked in 64 bits so that offset plus count cannot wrap: offset 0xFFFFFFFF with
  // count 2 exceeds any size.
  if (std::uint64_t{offset} + count > size_) throw EQelRunTimeError("Record field outside the record");
  std::memcpy(to, heap_->Ptr(address_ + offset, count), count);
}

void TQelRecordRef::Write(std::uint32_t offset, const void* from, std::uint32_t count) const {
  if (std::uint64_t{offset} + count > size_) throw EQelRunTimeError("Record field outside the record");
  std::memcpy(heap_->Ptr(address_ + offset, count), from, count);
}


}  // namespace vesk

// Handlers of native calls ---------------------------------------------------------------------------

namespace vesk::qel_ops {

namespace {

void OpCallNative(H& h) {
  // Operand A is the routine id and B the meta index; a null routine is reported by CallNative as
  // unassigned.
  h.Marshaller->CallNative(h.Marshaller->Routine(static_cast<std::uint32_t>(A(h))), h.Data->PE().Metas().GetItem(B(h)));
}

// Gives the native call that follows its binding, once per image; each run
// time loads the routine itself when the call is made.
void OpResolveExternal(H& h) {
  TQelOpDefault* next = h.OpList->GetItem(*h.Ip + 1);
  if (!next || next->OpCode != ocCallNative) return;
  TQelPE& pe = h.Data->PE();
  const TQelMetaEntry* meta = pe.Metas().GetItem(next->Operand2);
  if (!meta) return;
  // Operations are packed (no atomics on them); the lock costs little next to
  // a library call.
  std::lock_guard<std::mutex> l(pe.BindLock());
  // The routine is added once; later passes see a nonzero operand and do nothing, and the lock
  // keeps two threads from both adding one.
  if (next->Operand1 == 0) next->Operand1 = static_cast<std::int32_t>(pe.AddRoutine(std::make_shared<TQelExternalBinding>(meta)));
}

void OpCallNativePointer(H& h) {
  // Not under a call under way (a native that ran script code): its copies are still in use.
  if (!h.Marshaller->Busy()) h.Marshaller->Reset(nullptr);
  PQelVarData index = h.Stack->GetItem(h.Stack->Top() - 1);
  PQelVarData pointer = h.Stack->GetItem(h.Stack->Top() - 2);
  // The top cell must be an Integer meta index and the cell below it a method pointer, both with
  // storage.
  if (!index || !pointer || index->VarKind != qvInteger || pointer->VarKind != qvMethodPtr || !index->Data ||
      !pointer->Data)
    throw EQelRunTimeError("Internal error: stack not valid");
  const std::int32_t meta = *Heap(h).At<std::int32_t>(index->Data);
  if (meta < 0) throw EQelRunTimeError("Internal error: external method description not assigned");
  const std::uint32_t routine = *Heap(h).At<std::uint32_t>(pointer->Data);
  // The two cells are popped before the routine id is checked and the call is made; the pointer's
  // first word serves as the routine id.
  h.Stack->PopCount(2);
  if (!routine) throw EQelUnassignedMethod("Method pointer not assigned");
  h.Marshaller->CallNative(h.Data->Routine(routine), h.Data->PE().Metas().GetItem(meta));
}

}  // namespace

void AddNativeCallHandlers(std::array<TQelOpHandler, 256>& t) {
  t[ocCallNative] = OpCallNative;
  t[ocResolveExternal] = OpResolveExternal;
  t[ocCallNativePointer] = OpCallNativePointer;
}

}  // namespace vesk::qel_ops
