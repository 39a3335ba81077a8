/*
 * Lets host code call a script method through a method pointer. The words the host passes in EDX,
 * ECX and on the stack become script stack cells, the method runs, and by-reference values and the
 * result are handed back. QelMethodPointerLayout works out where each parameter's words lie from
 * the parameter kinds alone, and QelInvokeFromNative reads the words through that layout. The
 * invocation pushes the result cell, then Self, then each parameter, then a return-address cell. A
 * shared finish step runs after a normal run and after a failed one alike: it writes by-reference
 * cells back, frees the records made for parameters, collects the result and restores the stack
 * height and instruction pointer.
 */
#include "Engine/qel/QelMethodPointer.h"

#include <cstring>
#include <utility>

#include "Engine/qel/QelRunTimeClasses.h"

namespace vesk {

namespace {

// Kinds that take two 32-bit words when passed by value; such a slot never goes in a register.
bool TwoWords(std::uint8_t kind) { return kind == qvInt64 || kind == qvDouble || kind == qvUInt64 || kind == qvCurrency; }

// Kinds that may go in EDX or ECX as one word; the layout loop also admits any by-reference
// parameter, whatever its kind.
bool RegisterKind(std::uint8_t kind) {
  return (kind >= qvByte && kind <= qvCardinal) || kind == qvInteger || (kind >= qvString && kind <= qvPWideChar) ||
         kind == qvRecord;
}

// Raised for a parameter kind this host-to-script path cannot convert.
[[noreturn]] void Incompatible() { throw EQelCallParameterError("Parameter not compatible to script method parameter"); }

}  // namespace

TQelMethodPointerLayout QelMethodPointerLayout(const TQelMetaEntry& meta) {
  TQelMethodPointerLayout layout;
  // Self gets no slot: its value comes from the record's instance, not from the host's words.
  const std::size_t first = meta.HasSelf ? 1 : 0;
  int registersUsed = 0;
  for (std::size_t i = first; i < meta.ParamTypes.size(); ++i) {
    const auto d = static_cast<std::uint8_t>(meta.ParamTypes[i]);
    const std::uint8_t kind = TQelParamHelper::TypeOf(d);
    const bool byRef = TQelParamHelper::IsByRef(d);
    TQelArgSlot slot;
    // A by-reference parameter is one word, the address, even when its kind has two words.
    slot.Words = !byRef && TwoWords(kind) ? 2 : 1;
    // The first two qualifying one-word parameters take EDX, then ECX; everything else goes on the
    // stack. Example: (Integer, Double, Byte, Integer) gives EDX, two stack words, ECX, then one
    // stack word, so StackWords is 3.
    if (slot.Words == 1 && (byRef || RegisterKind(kind)) && registersUsed < 2) {
      slot.Where = registersUsed++ == 0 ? TQelArgSlot::EDX : TQelArgSlot::ECX;
    } else {
      slot.Where = TQelArgSlot::Stack;
      layout.StackWords += slot.Words;
    }
    layout.Params.push_back(slot);
  }
  // The first stack parameter lies highest.
  std::int32_t below = layout.StackWords;
  // Offsets are given from the top down in parameter order; in the example above the Double gets
  // offset 1 (words 1 and 2) and the last Integer gets offset 0.
  for (TQelArgSlot& s : layout.Params) {
    if (s.Where != TQelArgSlot::Stack) continue;
    below -= s.Words;
    s.StackOffset = below;
  }
  return layout;
}

TQelNativeResult QelInvokeFromNative(const TQelNativeCallRecord& record, std::uint32_t edx, std::uint32_t ecx,
                                     const std::vector<std::uint32_t>& stack) {
  // A record with no context or no meta is an unassigned pointer.
  if (!record.Context || !record.Meta) throw EQelNullReferenceError("Method pointer can not be nil");
  TQelExecutionContext& ctx = *record.Context;
  TQelExecutionData& data = ctx.Data();
  const TQelMetaEntry& meta = *record.Meta;
  // The layout is derived again on each call, from the meta only.
  const TQelMethodPointerLayout layout = QelMethodPointerLayout(meta);
  // The host must supply at least the stack words the layout counts; extra words are never read.
  if (static_cast<std::int32_t>(stack.size()) < layout.StackWords)
    throw EQelCallParameterError("Not enough parameters");
  // The data may need initialising before its first script run; the hook is optional.
  if (data.EnsureInitialized) data.EnsureInitialized();

  TQelStack& s = ctx.Stack();
  TQelVarHelper& helper = ctx.Helper();
  TQelScriptHeap& heap = data.Heap();
  // The IP and the stack height are kept so that both failure paths and finish can restore them.
  const std::int32_t savedIp = ctx.Ip;
  const std::int32_t base = s.Top();
  auto popTo = [&](std::int32_t height) {
    while (s.Top() > height) s.Pop();
  };
  // A slot's value is a register word, or one or two stack words with the low word at StackOffset
  // and the high word just above it.
  auto wordsOf = [&](const TQelArgSlot& slot) -> std::uint64_t {
    if (slot.Where == TQelArgSlot::EDX) return edx;
    if (slot.Where == TQelArgSlot::ECX) return ecx;
    const auto at = static_cast<std::size_t>(slot.StackOffset);
    std::uint64_t v = stack[at];
    if (slot.Words == 2) v |= std::uint64_t{stack[at + 1]} << 32;
    return v;
  };
  // Copies n bytes into a cell's storage; heap.Ptr range-checks the cell's address for n bytes.
  auto store = [&](PQelVarData cell, const void* p, std::uint32_t n) { std::memcpy(heap.Ptr(cell->Data, n), p, n); };
  TQelRunTimeClasses& classes = ctx.Classes();
  // A record parameter gets a script record of the type the method names,
  // filled from the host record at that address (range-checked by the copy).
  // By value, nil gives an empty record as in host calls; by reference it is
  // a nil variable like any other.
  auto pushRecord = [&](std::size_t key, TQelAddr host, bool byRef) {
    // The record type comes from the parameter's key, which counts Self, as the meta's parameter
    // list does.
    const TQelMetaEntry* type = QelRecordTypeOf(data.PE(), meta, static_cast<std::int32_t>(key));
    if (!type) Incompatible();
    // A by-reference record at address 0 raises the heap's access error before any cell is pushed.
    if (byRef && !host) TQelScriptHeap::RaiseAccess(host);
    PQelVarData cell = s.PushNew(qvRecord);
    const TQelAddr none = 0;
    store(cell, &none, 4);  // a recycled cell's old word must not be freed if the creation fails
    const TQelAddr r = classes.CreateRecord(type, data.PE());
    store(cell, &r, 4);
    classes.CopyRecord(host, r, type);
  };
  // Frees the record a record cell owns and zeroes its word, so a second release of the same cell
  // does nothing; reference cells and cells of other kinds are skipped.
  auto releaseRecord = [&](PQelVarData cell) {
    if (!cell || cell->VarKind != qvRecord || !cell->Data || cell->IsReference) return;
    classes.FreeRecord(std::exchange(*heap.At<TQelAddr>(cell->Data), 0));
  };

  TQelNativeResult out;
  // Four bytes per stack word, set from the layout before anything can fail.
  out.BytesRemoved = layout.BytesRemoved();
  try {
    if (meta.HasResult()) {
      // Record and text results are refused before any cell is pushed, so the catch below has
      // nothing to undo in that case.
      if (meta.ResultType == qvRecord || IsTextKind(meta.ResultType)) throw EQelCallParameterError("Unsupported parameter");
      // Recycled cells keep an earlier value: a result the script never sets must not show it.
      PQelVarData r = s.PushNew(meta.ResultType);
      if (r->Data && VarTypeSize[meta.ResultType]) std::memset(heap.Ptr(r->Data, VarTypeSize[meta.ResultType]), 0, VarTypeSize[meta.ResultType]);
    }
    if (meta.HasSelf) {
      // Self's cell takes the kind of the first descriptor, or Object when the list is empty, and
      // holds the record's instance word.
      const std::uint8_t kind = meta.ParamTypes.empty() ? static_cast<std::uint8_t>(qvObject) : TQelParamHelper::TypeOf(static_cast<std::uint8_t>(meta.ParamTypes[0]));
      store(s.PushNew(kind), &record.Instance, 4);
    }
    for (std::size_t i = 0; i < layout.Params.size(); ++i) {
      // key indexes the meta's parameter list, which includes Self; i indexes the layout, which
      // does not.
      const std::size_t key = i + (meta.HasSelf ? 1 : 0);
      const auto d = static_cast<std::uint8_t>(meta.ParamTypes[key]);
      const std::uint8_t kind = TQelParamHelper::TypeOf(d);
      const std::uint64_t w = wordsOf(layout.Params[i]);
      if (kind == qvRecord) {  // by reference or not: the word is the host record's address
        pushRecord(key, static_cast<TQelAddr>(w), TQelParamHelper::IsByRef(d));
        continue;
      }
      if (TQelParamHelper::IsByRef(d)) {
        // The host variable, read by the parameter's kind.
        if (!(IsIntegerKind(kind) || IsFloatKind(kind) || kind == qvCurrency || kind == qvPointer || kind == qvObject))
          Incompatible();
        // The host variable's bytes are copied in from its script address by the kind's size;
        // finish copies the cell back to the same address after the run.
        const std::uint32_t n = VarTypeSize[kind];
        store(s.PushNew(kind), heap.Ptr(static_cast<TQelAddr>(w), n), n);
        continue;
      }
      PQelVarData c = nullptr;
      switch (kind) {
        case qvByte: case qvShortInt: case qvWord: case qvSmallInt: case qvCardinal: case qvInteger:
          c = s.PushNew(kind);
          // Small integer kinds are taken as the word's low 32 bits, signed, and set through the
          // helper as a 64-bit integer.
          helper.SetAsInt64(c, static_cast<std::int32_t>(w));
          break;
        case qvInt64: case qvUInt64: case qvDouble: case qvCurrency:
          // All eight bytes of the value as wordsOf assembled it, low word first.
          store(s.PushNew(kind), &w, 8);
          break;
        case qvSingle: case qvPointer: case qvObject: case qvDynArray: {
          // One-word kinds store their 32-bit pattern as is, so a Single keeps its bits and is not
          // converted.
          const auto word = static_cast<std::uint32_t>(w);
          store(s.PushNew(kind), &word, 4);
          break;
        }
        default:
          throw EQelCallParameterError("Unsupported parameter");
      }
    }
  } catch (...) {
    // On any failure while pushing, records already made for cells at base and above are freed
    // from the top down, the cells are popped, and the error goes on.
    for (std::int32_t i = s.Top() - 1; i >= base; --i) releaseRecord(s.GetItem(i));
    popTo(base);
    throw;
  }
  const std::int32_t zero[2] = {0, 0};
  // A zeroed return-address cell closes the frame; keep is its index, so finish first cuts back to
  // it and drops whatever the script left above.
  store(s.PushNew(qvReturnAddress), zero, 8);
  const std::int32_t keep = s.Top() - 1;
  // Parameters start after the result cell and the Self cell, when these exist.
  const std::int32_t firstParam = base + (meta.HasResult() ? 1 : 0) + (meta.HasSelf ? 1 : 0);

  auto finish = [&] {
    popTo(keep);
    // Parameters are visited last to first, from the top of the frame downward.
    for (std::int32_t i = static_cast<std::int32_t>(layout.Params.size()) - 1; i >= 0; --i) {
      const auto d = static_cast<std::uint8_t>(meta.ParamTypes[static_cast<std::size_t>(i) + (meta.HasSelf ? 1 : 0)]);
      const std::uint8_t kind = TQelParamHelper::TypeOf(d);
      PQelVarData c = s.GetItem(firstParam + i);
      // The host variable is typed by the parameter: a cell the script made
      // into another kind, or into a reference, is not written into it.
      if (TQelParamHelper::IsByRef(d) && c && c->Data && !c->IsReference && c->VarKind == kind) {
        // The target is the same host address the value was read from before the run.
        const auto target = static_cast<TQelAddr>(wordsOf(layout.Params[static_cast<std::size_t>(i)]));
        if (kind == qvRecord) {
          // Read in from the same address and size: the copy back cannot fault.
          classes.CopyRecord(*heap.At<TQelAddr>(c->Data), target,
                             QelRecordTypeOf(data.PE(), meta, i + (meta.HasSelf ? 1 : 0)));
        } else {
          const std::uint32_t n = VarTypeSize[kind];
          std::memcpy(heap.Ptr(target, n), heap.Ptr(c->Data, n), n);
        }
      }
      releaseRecord(c);
    }
    // Pops the return address, the parameters and Self, which leaves only the result cell at base.
    popTo(base + (meta.HasResult() ? 1 : 0));
    if (meta.HasResult()) {
      PQelVarData r = s.GetItem(base);
      if (r && r->Data) {
        switch (r->VarKind) {
          case qvByte: out.Eax = *heap.At<std::uint8_t>(r->Data); break;
          case qvWord: out.Eax = *heap.At<std::uint16_t>(r->Data); break;
          // Signed small kinds are sign-extended into EAX, while Byte and Word are zero-extended.
          case qvShortInt: out.Eax = static_cast<std::uint32_t>(std::int32_t{*heap.At<std::int8_t>(r->Data)}); break;
          case qvSmallInt: out.Eax = static_cast<std::uint32_t>(std::int32_t{*heap.At<std::int16_t>(r->Data)}); break;
          case qvSingle: out.Fpu = *heap.At<float>(r->Data); break;
          case qvDouble: out.Fpu = *heap.At<double>(r->Data); break;
          // A 64-bit result fills EDX:EAX as one 8-byte copy into Eax.
          case qvInt64: case qvUInt64: case qvCurrency: std::memcpy(&out.Eax, heap.Ptr(r->Data, 8), 8); break;
          // All other kinds, Integer, Cardinal, Pointer and Object among them, return their 32-bit
          // word.
          default: out.Eax = *heap.At<std::uint32_t>(r->Data); break;
        }
      }
      s.Pop();
    }
    // Restoring the IP lets the caller's run loop continue where it was.
    ctx.Ip = savedIp;
  };
  try {
    std::int32_t position = meta.CodePos;
    bool run = true;
    // A method with a dynamic index and a non-nil instance runs the code position the instance's
    // dynamic list gives. With no list, or a position below 1, nothing runs, and finish still
    // returns the zeroed result.
    if (meta.DynIndex >= 0 && record.Instance) {
      run = false;
      if (const TQelDynMethodList* dyn = data.Classes().GetDynMethods(record.Instance)) {
        position = dyn->GetItem(meta.DynIndex);
        run = position >= 1;
      }
    }
    if (run) ctx.RunAt(position);
  } catch (...) {
    // The stack and the IP are restored even when the run throws.
    finish();
    throw;
  }
  finish();
  return out;
}

}  // namespace vesk
