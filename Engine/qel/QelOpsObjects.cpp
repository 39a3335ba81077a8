// Handlers of script objects, class tests, records, dynamic arrays, and the
// calls that go through an instance or a method pointer.
#include <string>

#include "Engine/qel/QelOpHelpers.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk::qel_ops {

namespace {

// Looks the index up in the image's meta list. Callers that need an entry to be present go through
// MetaOperand, which turns a nil result into a runtime error.
TQelMetaEntry* MetaAt(const H& h, std::int32_t index) { return h.Data->PE().Metas().GetItem(index); }

// The operand value -1 marks an unassigned meta. It is rejected before any lookup, and a missing
// entry raises the same message.
TQelMetaEntry* MetaOperand(const H& h, std::int32_t index) {
  if (index == -1) throw EQelRunTimeError("Runtime error: Meta index not assigned");
  TQelMetaEntry* e = MetaAt(h, index);
  if (!e) throw EQelRunTimeError("Runtime error: Meta index not assigned");
  return e;
}

// Builds the UTF-8 qualified name used in cast error texts. A missing class prints as "nil", for
// example when an instance has no recorded meta.
std::string Qualified(const TQelMetaEntry* e) { return e ? EncodeUTF8(e->QualifiedName()) : std::string("nil"); }

// Raised whenever a cell's kind or storage doesn't match the layout the handlers expect.
[[noreturn]] void StackCorrupt() { throw EQelRunTimeError("Internal error: stack corrupt"); }

// Requires both the exact kind and a storage address, because callers write the cell's word
// through SetWord right after.
PQelVarData OfKind(const H& h, TQelStack& s, std::int64_t index, std::uint8_t kind) {
  PQelVarData c = CellAt(h, s, index);
  if (c->VarKind != kind || !c->Data) StackCorrupt();
  return c;
}

// Script objects --------------------------------------------------------------------------

void OpNewObject(H& h) {
  // Operand B names the class, and operand A sets how far below the top the two object cells lie.
  // Both cells receive the same new instance, which is then registered with the class collector.
  TQelMetaEntry* cls = MetaOperand(h, B(h));
  TQelStack& s = *h.Stack;
  // Worked in 64 bits so that a large A cannot wrap. For example, with Top 10 and A 3, first is 5,
  // so the instance goes into slots 5 and 6.
  const std::int64_t first = std::int64_t{s.Top()} - A(h) - 2;
  TQelRunTimeClasses& classes = h.Data->Classes();
  TQelAddr object = 0;
  // The two cells are mostly fresh values the loop keeps in their slots:
  // set there, they need no cells.
  if (s.HoldsValue(first, qvObject) && s.HoldsValue(first + 1, qvObject)) {
    // A zero address from CreateInstance is treated as a broken stack rather than an out-of-memory
    // case.
    object = classes.CreateInstance(cls, h.Data->PE());
    if (!object) StackCorrupt();
    s.SetValueBits(first, object);
    s.SetValueBits(first + 1, object);
  } else {
    // Both cells are checked before the instance is created, so a kind mismatch leaves no unowned
    // instance behind.
    PQelVarData firstCell = OfKind(h, s, first, qvObject);
    PQelVarData secondCell = OfKind(h, s, first + 1, qvObject);
    object = classes.CreateInstance(cls, h.Data->PE());
    if (!object) StackCorrupt();
    SetWord(h, firstCell, object);
    SetWord(h, secondCell, object);
  }
  // The collector node is kept on the instance so that OpFreeObject can unlink it later.
  classes.SetCollectorNode(object, h.Data->ClassGC().Add(object));
}

// Reads the instance from the top, either as a slot value or as a cell word. A nil instance does
// nothing. The instance is unlinked from the collector and from native-call bookkeeping, and the
// free hook runs; only then is it freed. Nothing is popped.
void OpFreeObject(H& h) {
  TQelStack& s = *h.Stack;
  const std::int64_t top = std::int64_t{s.Top()} - 1;
  TQelAddr object = 0;
  if (s.HoldsValue(top, qvObject)) {
    object = static_cast<TQelAddr>(s.ValueBits(top));
  } else {
    PQelVarData c = TopCell(h);
    // Both pointer and object cells may carry an instance address.
    if (!IsObjectKind(c->VarKind)) StackCorrupt();
    object = WordOf(h, c);
  }
  if (!object) return;
  TQelRunTimeClasses& classes = h.Data->Classes();
  // Freed before (or never made): its header may already be another's.
  if (!classes.IsLiveInstance(object)) throw EQelRunTimeError("Invalid pointer operation");
  // Unlinked before FreeInstance so the collector never keeps the address of a freed instance.
  if (TQelLinkedListNode* node = classes.GetCollectorNode(object)) h.Data->ClassGC().Remove(node);
  h.Data->NativeCalls().RemoveInstance(object);
  // The hook runs while the instance still exists, so it can still read the instance.
  if (h.Data->OnObjectFreed) h.Data->OnObjectFreed(object);
  classes.FreeInstance(object);
}

// Method pointers hold the meta entry's index plus one (0: nil) and the instance.
void OpPushMethodPointer(H& h) {
  // Operand A is the meta index of the method. The value is built as two words: the encoded meta
  // index and the instance.
  TQelMetaEntry* meta = MetaAt(h, A(h));
  if (!meta) throw EQelRunTimeError("Method pointer not found");
  TQelAddr instance = 0;
  // Only methods with Self take their instance from the top cell, and that cell is popped. Other
  // methods store instance 0.
  if (meta->HasSelf) {
    instance = WordOf(h, TopCell(h));
    h.Stack->Pop();
  }
  PQelVarData c = h.Stack->PushNew(qvMethodPtr);
  // For example, meta Index 4 stores the word 5. External methods store 0, which
  // OpCallMethodPointer reads as nil and rejects with "Method call not assigned".
  const std::uint32_t words[2] = {meta->IsExternal ? 0u : static_cast<std::uint32_t>(meta->Index + 1), instance};
  std::memcpy(Heap(h).Ptr(c->Data, 8), words, 8);
}

// The class of an object cell; nil for a nil instance.
TQelMetaEntry* ClassOf(const H& h, PQelVarData c) {
  // A zero word gives nil without asking the class registry.
  const TQelAddr object = WordOf(h, c);
  return object ? h.Data->Classes().GetInstanceMeta(object) : nullptr;
}

// An integer top is taken as a meta index (a class reference), and an object top as that
// instance's class. The top is replaced by a byte boolean.
void OpIsClass(H& h) {
  PQelVarData c = TopCell(h);
  TQelMetaEntry* cls = nullptr;
  if (c->VarKind == qvInteger) {
    std::int64_t index = 0;
    IntegerValue(h, c, index);
    cls = MetaAt(h, static_cast<std::int32_t>(index));
  } else if (IsObjectKind(c->VarKind)) {
    cls = ClassOf(h, c);
  } else {
    // cls stays nil on this path, so the result is false if QelOperandError returns.
    QelOperandError(h, "]: is-comparison not possible");
  }
  // A nil class is false without calling InheritsFrom. The tested class comes from operand A.
  const bool result = cls && h.Data->RunAccess().InheritsFrom(MetaAt(h, A(h)), cls, true);
  h.Stack->Pop();
  PushBoolean(h, result);
}

// Leaves the cell in place: a nil instance passes unchanged, and a failed inheritance test throws
// EInvalidCast.
void OpAsClass(H& h) {
  PQelVarData c = TopCell(h);
  if (!IsObjectKind(c->VarKind)) QelOperandError(h, "]: as-cast not possible");
  if (!WordOf(h, c)) return;
  TQelMetaEntry* target = MetaAt(h, A(h));
  TQelMetaEntry* cls = ClassOf(h, c);
  if (!h.Data->RunAccess().InheritsFrom(target, cls, true))
    throw EInvalidCast("Class " + Qualified(cls) + " can not be casted to " + Qualified(target));
}

// The host class of a host object cell; nil for a word that is no host object.
const TQelNativeClass* HostClassOf(const H& h, PQelVarData c) {
  // Kept and host-owned objects alike; a stale handle is no instance.
  try {
    // HostRef throwing any EQelException means the word names no live host object, so nil is
    // returned instead of propagating.
    return h.Data->HostRef(WordOf(h, c)).HostClass;
  } catch (const EQelException&) {
    return nullptr;
  }
}

// Shared by the is-test and the as-cast, with the error text chosen by the caller. A nil word
// returns false before the host class is looked up.
bool IsHostInstance(const H& h, PQelVarData c, const char* wrongKind) {
  if (!IsObjectKind(c->VarKind)) QelOperandError(h, wrongKind);
  if (!WordOf(h, c)) return false;
  return h.Data->RunAccess().IsNativeInstanceOf(HostClassOf(h, c), MetaAt(h, A(h)));
}

void OpIsHostClass(H& h) {
  // The top cell is popped only after the test, and the boolean is pushed in its place.
  const bool result = IsHostInstance(h, TopCell(h), "]: is-comparison not possible");
  h.Stack->Pop();
  PushBoolean(h, result);
}

void OpAsHostClass(H& h) {
  PQelVarData c = TopCell(h);
  // IsHostInstance is false for nil, so the second check is what lets nil through unchanged.
  if (IsHostInstance(h, c, "]: as-cast not possible") || !WordOf(h, c)) return;
  throw EInvalidCast("Class can not be casted to " + Qualified(MetaAt(h, A(h))));
}

void OpPushClassMeta(H& h) {
  PQelVarData c = TopCell(h);
  if (!IsObjectKind(c->VarKind)) QelOperandError(h, "]: meta not loadable for this value");
  // Nil is reported separately from a non-object kind, and before the class lookup.
  if (!WordOf(h, c)) throw EQelNullReferenceError("Class is not assigned");
  TQelMetaEntry* cls = ClassOf(h, c);
  if (!cls) throw EQelRunTimeError("Meta information not available");
  h.Stack->Pop();
  // The object cell is replaced by an integer meta index, which OpIsClass accepts in place of an
  // object.
  PushInteger(h, h.Data->RunAccess().IndexOfMeta(cls));
}

void OpClassNameText(H& h) {
  // The object sits four slots below the top (Top−1−3). For example, with Top 8, the object is at
  // 4 and the text cell at 7.
  PQelVarData c = LocalCell(h, -3);
  if (!IsObjectKind(c->VarKind)) throw EQelRunTimeError("Stack item is not a class");
  if (!WordOf(h, c)) throw EQelNullReferenceError("Class is not assigned");
  TQelMetaEntry* cls = ClassOf(h, c);
  PQelVarData t = TopCell(h);
  // A non-text top is left untouched, and nothing is popped. A nil class writes an empty string.
  if (IsTextKind(t->VarKind)) h.Helper->SetAsString(t, cls ? cls->QualifiedName() : std::u16string());
}

// Calls through an instance or a method pointer ------------------------------------------------

std::int32_t DynamicTarget(const H& h, TQelAddr object, std::int32_t index) {
  // Each instance has its own table from dynamic slot to code position. A missing table or a
  // position of zero or less means the slot was never implemented.
  const TQelDynMethodList* dyn = h.Data->Classes().GetDynMethods(object);
  const std::int32_t position = dyn ? dyn->GetItem(index) : -1;
  if (position <= 0) throw EQelRunTimeError("Abstract method was not implemented");
  return position;
}

// Differs from JumpTo in that it also pops the top cell, which is the instance or method pointer
// the call went through. The end-of-code check comes after the pop.
void JumpAndPop(H& h, std::int32_t target) {
  *h.Ip = QelPositionBefore(target);
  h.Stack->Pop();
  if (*h.Ip <= 0) throw EQelNoMoreOperation();
}

void OpCallDynamic(H& h) {
  PQelVarData c = TopCell(h);
  if (!IsObjectKind(c->VarKind)) throw EQelRunTimeError("Internal error: dynamic method call outside of a class");
  const TQelAddr object = WordOf(h, c);
  if (!object) throw EQelNullReferenceError("Called class is not assigned");
  // Operand A is the dynamic slot index looked up in the instance's table.
  JumpAndPop(h, DynamicTarget(h, object, A(h)));
}

// Calls through a method pointer value. A plain pointer cell has only its first word read, so its
// instance word stays 0.
void OpCallMethodPointer(H& h) {
  PQelVarData c = TopCell(h);
  if (c->VarKind != qvPointer && c->VarKind != qvMethodPtr) StackCorrupt();
  std::uint32_t words[2] = {0, 0};
  // Reads 8 bytes for a method pointer and 4 for a pointer. The copy size must match the cell's
  // storage.
  std::memcpy(words, Heap(h).Ptr(c->Data, c->VarKind == qvMethodPtr ? 8 : 4), c->VarKind == qvMethodPtr ? 8 : 4);
  const TQelMetaEntry* meta = words[0] ? MetaAt(h, static_cast<std::int32_t>(words[0]) - 1) : nullptr;
  if (!meta) throw EQelNullReferenceError("Method call not assigned");
  std::int32_t target = meta->CodePos;
  const std::int32_t top = h.Stack->Top();
  // The cell at Top−2 is expected to be the return address. Its second word gets the same index+1
  // encoding the pointer carries.
  PQelVarData ret = h.Stack->GetItem(top - 2);
  if (ret && ret->VarKind == qvReturnAddress && ret->Data)
    *Heap(h).At<std::int32_t>(ret->Data + 4) = meta->Index + 1;
  if (meta->HasSelf) {
    // Self sits below the parameters and the two top cells. For example, with Top 10 and
    // ParamCount 3, Self is slot 5.
    const std::int32_t selfIndex = top - meta->ParamCount - 2;
    PQelVarData old = CellAt(h, *h.Stack, selfIndex);
    // A fresh object cell from the pool replaces whatever that slot held, and it carries the
    // pointer's instance.
    PQelVarData self = h.Stack->Pool().Pop(qvObject);
    SetWord(h, self, words[1]);
    h.Stack->SetItem(selfIndex, self);
    --self->RefCount;  // SetItem counted the slot; the pool handed it out counted already
    // The old cell is released only after the slot no longer refers to it.
    ReleaseVarData(h.Stack->Pool(), old);
    // Virtual targets are resolved against the pointer's own instance, so a nil instance is
    // rejected here even though the slot was already replaced.
    if (meta->DynIndex >= 0) {
      if (!words[1]) throw EQelNullReferenceError("Called class is not assigned");
      target = DynamicTarget(h, words[1], meta->DynIndex);
    }
  }
  JumpAndPop(h, target);
}

// Records ------------------------------------------------------------------------------------------

void NewRecordAt(H& h, TQelStack& s, std::int64_t index) {
  // Operand B names the record type. The cell must already be a record cell with storage, and its
  // word is set to the newly created record.
  TQelMetaEntry* meta = MetaOperand(h, B(h));
  PQelVarData c = OfKind(h, s, index, qvRecord);
  SetWord(h, c, h.Classes->CreateRecord(meta, h.Data->PE()));
}
// For example, with Top 12 and A 2, the record cell is slot 9.
void OpLocalNewRecord(H& h) { NewRecordAt(h, *h.Stack, std::int64_t{h.Stack->Top()} - A(h) - 1); }
// Same formula as the local form, but counted from the global stack's top.
void OpGlobalNewRecord(H& h) {
  TQelStack& g = h.Data->GlobalStack();
  NewRecordAt(h, g, std::int64_t{g.Top()} - A(h) - 1);
}

// Frees the item a cell holds, through its release list when it is listed there.
template <bool Record>
void FreeHeld(H& h, PQelVarData c, TQelGCList* list) {
  // Nil items are skipped. When the release list's Remove reports success, the direct free is
  // skipped. Either way the word is cleared.
  const TQelAddr item = WordOf(h, c);
  if (!item) return;
  if (!list || !list->Remove(item)) {
    if (Record) h.Classes->FreeRecord(item);
    else h.Classes->FreeArray(item);
  }
  SetWord(h, c, 0);  // a second free of the same cell finds nil
}
// Local cells use the frame's release list. The global forms pass none, so they always free
// directly.
void OpLocalFreeRecord(H& h) { FreeHeld<true>(h, LocalCell(h, A(h)), h.Records); }
void OpGlobalFreeRecord(H& h) {
  TQelStack& g = h.Data->GlobalStack();
  FreeHeld<true>(h, CellAt(h, g, std::int64_t{g.Top()} - 1 + A(h)), nullptr);
}
void OpLocalFreeArray(H& h) { FreeHeld<false>(h, LocalCell(h, A(h)), h.Arrays); }
void OpGlobalFreeArray(H& h) {
  TQelStack& g = h.Data->GlobalStack();
  FreeHeld<false>(h, CellAt(h, g, std::int64_t{g.Top()} - 1 + A(h)), nullptr);
}

void OpRecordCopy(H& h) {
  // A negative operand A addresses a local slot, and any other value a global one. A pointer
  // target is allowed, and the source stays on the stack.
  PQelVarData target = BySign(h, A(h));
  PQelVarData source = TopCell(h);
  if ((target->VarKind != qvPointer && target->VarKind != qvRecord) || source->VarKind != qvRecord)
    throw EQelRunTimeError("Record copy not possible");
  const TQelAddr from = WordOf(h, source), to = WordOf(h, target);
  if (!from || !to) throw EQelRunTimeError("Record copy not possible");
  h.Classes->CopyRecord(from, to, MetaOperand(h, B(h)));
}

// Registers a non-nil record or array on the top cell with its list, together with slot Top−1. A
// cell of another kind is ignored.
template <std::uint8_t Kind>
void OpAutoFree(H& h) {
  PQelVarData c = TopCell(h);
  if (c->VarKind != Kind) return;
  if (const TQelAddr item = WordOf(h, c)) (Kind == qvRecord ? h.Records : h.Arrays)->Add(item, h.Stack->Top() - 1);
}
// Hands the current Top and operand A to the release list, which decides what to release.
void OpRecordRelease(H& h) { h.Records->ReleaseFrom(h.Stack->Top(), A(h)); }
void OpArrayRelease(H& h) { h.Arrays->ReleaseFrom(h.Stack->Top(), A(h)); }

// Compares the two top records using operand A's meta, pops both, and pushes the boolean. The
// template flag makes the result invert for not-equal.
template <bool Equal>
void OpRecordCompare(H& h) {
  PQelVarData left = LocalCell(h, -1), right = TopCell(h);
  if (left->VarKind != qvRecord || right->VarKind != qvRecord) StackCorrupt();
  const bool same = h.Classes->CompareRecords(WordOf(h, left), WordOf(h, right), MetaOperand(h, A(h)));
  h.Stack->PopCount(2);
  PushBoolean(h, same == Equal);
}

// Dynamic arrays -------------------------------------------------------------------------------------

TQelMetaEntry* ArrayMeta(const H& h, std::int32_t index) { return MetaOperand(h, index); }

// The cell index is Top−A−1, as for records, and it receives an empty dynamic array.
void OpLocalNewArray(H& h) {
  TQelMetaEntry* meta = ArrayMeta(h, B(h));
  PQelVarData c = OfKind(h, *h.Stack, std::int64_t{h.Stack->Top()} - A(h) - 1, qvDynArray);
  SetWord(h, c, h.Classes->CreateDynArray(meta, h.Data->PE()));
}
// Unlike the local form, the cell is always the global top. Operand A goes to CreateStaticArray
// instead of selecting the cell.
void OpGlobalNewArray(H& h) {
  TQelMetaEntry* meta = ArrayMeta(h, B(h));
  TQelStack& g = h.Data->GlobalStack();
  PQelVarData c = OfKind(h, g, g.Top() - 1, qvDynArray);
  SetWord(h, c, h.Classes->CreateStaticArray(A(h), meta, h.Data->PE()));
}
void OpArrayNewFixed(H& h) {
  // Operand A is passed to CreateStaticArray, so the unassigned value -1 is rejected before
  // anything is created.
  if (A(h) == -1) throw EQelRunTimeError("Runtime error: Meta index not assigned");
  TQelMetaEntry* meta = ArrayMeta(h, B(h));
  PQelVarData c = OfKind(h, *h.Stack, h.Stack->Top() - 1, qvDynArray);
  SetWord(h, c, h.Classes->CreateStaticArray(A(h), meta, h.Data->PE()));
}
void OpArraySetLength(H& h) {
  TQelMetaEntry* meta = ArrayMeta(h, A(h));
  // The cell is located before the length is popped, so the offset is relative to that Top. For
  // example, with Top 6 and B -1, the cell is slot 3.
  PQelVarData c = OfKind(h, *h.Stack, std::int64_t{h.Stack->Top()} - 2 + B(h), qvDynArray);
  std::int64_t length = 0;
  if (!IntegerValue(h, TopCell(h), length)) StackCorrupt();
  // Rejects lengths that don't fit a signed 32-bit count before narrowing, for example -1 or
  // 3000000000.
  if (length < 0 || length > 0x7FFFFFFF) throw ERangeError("Array length out of range: " + std::to_string(length));
  h.Stack->Pop();
  SetWord(h, c, h.Classes->CreateStaticArray(static_cast<std::int32_t>(length), meta, h.Data->PE()));
}
// A nil array counts as length 0.
std::int32_t LengthOf(const H& h, TQelAddr array) { return array ? h.Classes->ArrayLength(array) : 0; }
void OpArrayLength(H& h) {
  PQelVarData c = TopCell(h);
  if (c->VarKind != qvDynArray) throw EQelRunTimeError("Invalid stack element! Expected array");
  const std::int32_t length = LengthOf(h, WordOf(h, c));
  h.Stack->Pop();
  PushInteger(h, length);
}
// Pops the count from the top and then copies from the new top into the cell chosen by the sign of
// operand A. A negative count means the whole source. For example, with count -1, source length 5
// and target length 8, five elements are copied. With a target length of 3 instead, a range error
// is raised.
void OpArrayCopy(H& h) {
  std::int64_t count = 0;
  if (!IntegerValue(h, TopCell(h), count)) throw EQelRunTimeError("Stack invalid: array copy not possible");
  h.Stack->Pop();
  PQelVarData target = BySign(h, A(h));
  PQelVarData source = TopCell(h);
  if ((target->VarKind != qvPointer && target->VarKind != qvDynArray) || source->VarKind != qvDynArray)
    throw EQelRunTimeError("Stack invalid: array copy not possible");
  const TQelAddr from = WordOf(h, source), to = WordOf(h, target);
  if (count < 0) count = LengthOf(h, from);
  // A zero count returns before the nil checks, so copying nothing from or to nil succeeds.
  if (count == 0) return;
  // Never past either array's end.
  if (!from || !to || count > LengthOf(h, from) || count > LengthOf(h, to))
    throw ERangeError("Array copy out of range: " + std::to_string(count) + " elements");
  h.Classes->CopyArray(from, to, ArrayMeta(h, B(h)), static_cast<std::int32_t>(count));
}
// Checks the integer index on top against the array just below it, popping nothing. A non-negative
// operand A is a fixed length that overrides the array's. For example, with A -1, length 4 and
// index 4, a range error is raised.
void OpArrayCheckIndex(H& h) {
  std::int64_t index = 0;
  PQelVarData below = h.Stack->GetItem(h.Stack->Top() - 2);
  if (!IntegerValue(h, TopCell(h), index) || !below || (below->VarKind != qvPointer && below->VarKind != qvDynArray))
    throw EQelRunTimeError("Runtime error: array check not possible");
  const std::int64_t length = A(h) >= 0 ? A(h) : LengthOf(h, WordOf(h, below));
  if (index < 0 || index >= length)
    throw ERangeError("Array access out of range! Array size: " + std::to_string(length) + " - access to index " +
                      std::to_string(index));
}

}  // namespace

// Fills only the object, record and array slots of the table, leaving the other entries as they
// were.
void AddObjectHandlers(std::array<TQelOpHandler, 256>& t) {
  t[ocNewObject] = OpNewObject;
  t[ocFreeObject] = OpFreeObject;
  t[ocPushMethodPointer] = OpPushMethodPointer;
  t[ocIsClass] = OpIsClass;
  t[ocAsClass] = OpAsClass;
  t[ocIsHostClass] = OpIsHostClass;
  t[ocAsHostClass] = OpAsHostClass;
  t[ocPushClassMeta] = OpPushClassMeta;
  t[ocClassNameText] = OpClassNameText;
  t[ocCallDynamic] = OpCallDynamic;
  t[ocCallMethodPointer] = OpCallMethodPointer;
  t[ocLocalNewRecord] = OpLocalNewRecord;
  t[ocGlobalNewRecord] = OpGlobalNewRecord;
  t[ocLocalFreeRecord] = OpLocalFreeRecord;
  t[ocGlobalFreeRecord] = OpGlobalFreeRecord;
  t[ocRecordCopy] = OpRecordCopy;
  t[ocRecordAutoFree] = OpAutoFree<qvRecord>;
  t[ocRecordRelease] = OpRecordRelease;
  t[ocRecordEqual] = OpRecordCompare<true>;
  t[ocRecordNotEqual] = OpRecordCompare<false>;
  t[ocLocalNewArray] = OpLocalNewArray;
  t[ocGlobalNewArray] = OpGlobalNewArray;
  t[ocArrayNewFixed] = OpArrayNewFixed;
  t[ocArraySetLength] = OpArraySetLength;
  t[ocArrayLength] = OpArrayLength;
  t[ocLocalFreeArray] = OpLocalFreeArray;
  t[ocGlobalFreeArray] = OpGlobalFreeArray;
  t[ocArrayAutoFree] = OpAutoFree<qvDynArray>;
  t[ocArrayRelease] = OpArrayRelease;
  t[ocArrayCopy] = OpArrayCopy;
  t[ocArrayCheckIndex] = OpArrayCheckIndex;
}

}  // namespace vesk::qel_ops
