/*
 * Keeps the stack of try blocks a script context has open, maps host exceptions to the script's
 * host exception classes, and moves a raised exception to the right handler. QelOpTryFinally and
 * QelOpTryExcept push a block that records the stack height, handler position and end position.
 * When a host exception is thrown, QelRouteException chooses the innermost block not yet in its
 * handler, records the call stack and the failing position, and jumps to HandlerPos.
 * QelSetScriptException meanwhile builds the script exception object. QelOpHandlerBegin and
 * QelOpHandlerEnd then decide whether a section runs, whether the exception ends there, or whether
 * it passes to the next outer block.
 */
#include "Engine/qel/QelTryBlock.h"

#include <cstring>
#include <new>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/qel/QelRunOperation.h"
#include "Engine/qel/QelRunTimeClasses.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/qel/QelThreadErrors.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

// Blocks ---------------------------------------------------------------------------

TQelTryBlock* TQelSafeBlockMngr::Add(std::uint8_t kind, std::int32_t stackHeight, std::int32_t handlerPos,
                                     std::int32_t endPos) {
  // Blocks are held by unique_ptr, so the returned pointer stays valid as the vector grows; the
  // new block is appended at the back, which PopTop removes first.
  auto b = std::make_unique<TQelTryBlock>();
  b->Kind = kind;
  b->StackHeight = stackHeight;
  b->HandlerPos = handlerPos;
  b->EndPos = endPos;
  blocks_.push_back(std::move(b));
  return blocks_.back().get();
}

// An index out of range leaves the blocks unchanged and returns false; Forget runs while the block
// still exists, before the erase destroys it.
bool TQelSafeBlockMngr::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) return false;
  Forget(*blocks_[static_cast<std::size_t>(index)]);
  blocks_.erase(blocks_.begin() + index);
  return true;
}

// Blocks are dropped without Forget, so the handling count is reset directly instead.
void TQelSafeBlockMngr::Clear() {
  while (!blocks_.empty()) blocks_.pop_back();
  handling_ = 0;
}

// Answers nullptr for an index out of range, never throwing.
TQelTryBlock* TQelSafeBlockMngr::GetItem(std::int32_t index) const {
  return index >= 0 && index < Count() ? blocks_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TQelSafeBlockMngr::PopTop() {
  if (blocks_.empty()) return;
  Forget(*blocks_.back());
  blocks_.pop_back();
}

// The handling count grows only for a block that Handles does not yet report, so a block marked
// entering and later in its handler is counted once.
void TQelSafeBlockMngr::SetEntering(TQelTryBlock& b) {
  if (!Handles(b)) ++handling_;
  b.entering_ = true;
}

void TQelSafeBlockMngr::SetInHandler(TQelTryBlock& b) {
  if (!Handles(b)) ++handling_;
  b.inHandler_ = true;
}

// Host classes ---------------------------------------------------------------------

namespace QelHostClasses {
// Each class names its parent, so the table forms one tree rooted at TObject, whose parent is
// null.
const TQelNativeClass Object{"TObject", nullptr};
const TQelNativeClass Exception{"Exception", &Object};
const TQelNativeClass EngineError{"EVEException", &Exception};
const TQelNativeClass ExternalException{"EExternalException", &Exception};
const TQelNativeClass OutOfMemory{"EOutOfMemory", &Exception};
const TQelNativeClass IntError{"EIntError", &ExternalException};
const TQelNativeClass DivByZero{"EDivByZero", &IntError};
const TQelNativeClass IntOverflow{"EIntOverflow", &IntError};
const TQelNativeClass RangeError{"ERangeError", &IntError};
const TQelNativeClass MathError{"EMathError", &ExternalException};
const TQelNativeClass InvalidOp{"EInvalidOp", &MathError};
const TQelNativeClass ZeroDivide{"EZeroDivide", &MathError};
const TQelNativeClass Overflow{"EOverflow", &MathError};
const TQelNativeClass Underflow{"EUnderflow", &MathError};
const TQelNativeClass InvalidPointer{"EInvalidPointer", &Exception};
const TQelNativeClass ConvertError{"EConvertError", &Exception};
const TQelNativeClass AccessViolation{"EAccessViolation", &ExternalException};
const TQelNativeClass InOutError{"EInOutError", &EngineError};
const TQelNativeClass ScriptError{"EQelException", &EngineError};
const TQelNativeClass Abort{"EAbort", &ScriptError};
const TQelNativeClass RunTimeError{"EQelRunTimeError", &ScriptError};
const TQelNativeClass StackOverflow{"EQelStackOverflow", &RunTimeError};
const TQelNativeClass NullReferenceError{"EQelNullReferenceError", &RunTimeError};
const TQelNativeClass UnassignedMethod{"EQelUnassignedMethod", &NullReferenceError};
const TQelNativeClass CallError{"EQelRunTimeCallError", &RunTimeError};
const TQelNativeClass CallParameterError{"EQelCallParameterError", &CallError};
const TQelNativeClass InvokeException{"EQelInvokeException", &RunTimeError};
const TQelNativeClass ThreadException{"EQelThreadException", &RunTimeError};
const TQelNativeClass ThreadTerminate{"EQelThreadTerminate", &ThreadException};
const TQelNativeClass ScriptException{"EQelScriptException", &ScriptError};
const TQelNativeClass InvalidCast{"EInvalidCast", &ScriptError};
}  // namespace QelHostClasses

namespace {
bool StartsWith(const char* text, std::string_view prefix) { return std::string_view(text).starts_with(prefix); }
}  // namespace

// The checks run in order and the first match wins, so a class must be tested before any class it
// derives from; exceptions that state their own class answer first.
const TQelNativeClass* QelHostClassOf(const std::exception& e) {
  using namespace QelHostClasses;
  if (auto* c = dynamic_cast<const IQelClassedException*>(&e)) return c->HostClass();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return &OutOfMemory;
  if (dynamic_cast<const EQelDivByZero*>(&e)) return &DivByZero;
  if (dynamic_cast<const EQelIntOverflow*>(&e)) return &IntOverflow;
  // The heap raises its faults as plain run-time errors; their texts are fixed.
  if (typeid(e) == typeid(EQelRunTimeError)) {
    // typeid matches only the exact type, so a derived error such as a stack overflow whose text
    // starts the same way still reaches its own class further down.
    if (StartsWith(e.what(), "Out of memory")) return &OutOfMemory;
    if (StartsWith(e.what(), "Access violation")) return &AccessViolation;
    if (StartsWith(e.what(), "Invalid pointer operation")) return &InvalidPointer;
  }
  // Most derived first.
  if (dynamic_cast<const EQelScriptException*>(&e)) return &ScriptException;
  if (dynamic_cast<const EQelThreadTerminate*>(&e)) return &ThreadTerminate;
  if (dynamic_cast<const EQelThreadException*>(&e)) return &ThreadException;
  if (dynamic_cast<const EQelInvokeException*>(&e)) return &InvokeException;
  if (dynamic_cast<const EQelCallParameterError*>(&e)) return &CallParameterError;
  if (dynamic_cast<const EQelRunTimeCallError*>(&e)) return &CallError;
  if (dynamic_cast<const EQelUnassignedMethod*>(&e)) return &UnassignedMethod;
  if (dynamic_cast<const EQelNullReferenceError*>(&e)) return &NullReferenceError;
  if (dynamic_cast<const EQelStackOverflow*>(&e)) return &StackOverflow;
  if (dynamic_cast<const EQelRunTimeError*>(&e)) return &RunTimeError;
  if (dynamic_cast<const EAbort*>(&e)) return &Abort;
  if (dynamic_cast<const EInvalidCast*>(&e)) return &InvalidCast;
  if (dynamic_cast<const EQelException*>(&e)) return &ScriptError;
  if (dynamic_cast<const ERangeError*>(&e)) return &RangeError;
  if (dynamic_cast<const EInOutError*>(&e)) return &InOutError;
  if (dynamic_cast<const EVEException*>(&e)) return &EngineError;
  // Any other std::exception maps to the root Exception class.
  return &Exception;
}

// Exception objects ----------------------------------------------------------------

TQelExceptionFields QelExceptionFields(const TQelMetaEntry* classEntry) {
  // Collects up to three text fields in RTTI order; callers use slot 0 for the message, slot 1 for
  // the call stack and slot 2 for the host class name, and they skip any slot with a negative
  // offset.
  TQelExceptionFields f;
  if (!classEntry || !classEntry->TypeList) return f;
  int n = 0;
  const TQelRTTIList& types = *classEntry->TypeList;
  for (std::int32_t i = 0; i < types.Count() && n < 3; ++i) {
    const TQelRTTIEntry e = *types.GetItem(i);
    if (!IsTextKind(e.TypeCode) || IsCharPointerKind(e.TypeCode)) continue;
    // The 4-byte slot must fit inside the instance: with Size 16, key 12 passes (12+4=16) but key
    // 13 is skipped (17>16). The 64-bit sum cannot overflow.
    if (e.Key < 0 || std::int64_t{e.Key} + 4 > classEntry->Size()) continue;
    f.Offset[n] = e.Key;
    f.Kind[n] = e.TypeCode;
    ++n;
  }
  return f;
}

namespace {

void StoreField(TQelScriptHeap& heap, TQelAddr object, const TQelExceptionFields& f, int which,
                const std::u16string& text) {
  if (f.Offset[which] < 0) return;
  // The field holds the 4-byte heap address of a text holder; a zero address means the field has
  // no holder and nothing is stored.
  const TQelAddr holder = *heap.At<std::uint32_t>(object + static_cast<std::uint32_t>(f.Offset[which]));
  if (holder) TQelTextHolder::Store(heap, f.Kind[which], holder, text);
}

}  // namespace

// Reads the text in slot 0. It returns an empty string for a nil object, a class with no text
// field, a zero holder, or any std::exception thrown while reading.
std::u16string QelExceptionMessage(TQelExecutionContext& context, TQelAddr object) {
  TQelExecutionData& data = context.Data();
  if (!object) return {};
  try {
    TQelScriptHeap& heap = data.Heap();
    const TQelExceptionFields f = QelExceptionFields(data.Classes().GetInstanceMeta(object));
    if (f.Offset[0] < 0) return {};
    const TQelAddr holder = *heap.At<std::uint32_t>(object + static_cast<std::uint32_t>(f.Offset[0]));
    return holder ? TQelTextHolder::Read(heap, f.Kind[0], holder) : std::u16string();
  } catch (const std::exception&) {
    return {};
  }
}

// A script exception already carries its script object and is reused as it is; any other exception
// gets a new instance of the script class found for its host class.
void QelSetScriptException(TQelExecutionContext& context, TQelTryBlock& block, const std::exception& e) {
  try {
    if (auto* s = dynamic_cast<const EQelScriptException*>(&e)) {
      block.ExceptionObject = s->ScriptObject;
      return;
    }
    TQelExecutionData& data = context.Data();
    bool fallback = false;
    const TQelNativeClass* host = QelHostClassOf(e);
    TQelMetaEntry* cls = data.RunAccess().ExceptionClassLib().FindScriptClass(host, fallback);
    if (!cls) return;
    // Made and registered as the script's own objects, so that script code frees it alike.
    const TQelAddr object = data.Classes().CreateInstance(cls, data.PE());
    if (!object) return;
    // The collector node is set before the block holds the object, so it is tracked like any
    // script-made instance.
    data.Classes().SetCollectorNode(object, data.ClassGC().Add(object));
    // The object is placed in the block before its fields are filled; if a later store throws, the
    // outer catch keeps the object with only some fields set.
    block.ExceptionObject = object;
    TQelScriptHeap& heap = data.Heap();
    const TQelExceptionFields f = QelExceptionFields(cls);
    try {
      // Only the decoding of the message is guarded, so a bad UTF-8 text leaves the message empty
      // but still stores the call stack.
      StoreField(heap, object, f, 0, DecodeUTF8(e.what()));
    } catch (const std::exception&) {
      // the message stays empty
    }
    StoreField(heap, object, f, 1, block.CallStack);
    // The catch-all row answers with EUnknownException too, not only the
    // fallback by name: either way the script learns the host class.
    if (fallback || (SameName(cls->Name(), u"EUnknownException") && SameName(cls->UnitName(), u"System")))
      StoreField(heap, object, f, 2, DecodeUTF8(host->Name));
  } catch (...) {
    // A block may carry no object; the handler then sees nil.
  }
}

// Returns true once Ip points at a handler. It returns false when no block above firstBlock can
// take the exception. Example: with 3 blocks, firstBlock 1 and the top two in their handlers, both
// are popped, 1 <= 1 holds, and the result is false.
bool QelRouteException(TQelExecutionContext& context, const std::exception& e, std::int32_t firstBlock) {
  TQelSafeBlockMngr& blocks = context.TryBlocks;
  // An exception raised inside a handler section leaves that block.
  while (blocks.Count() > firstBlock && blocks.Top()->InHandler()) blocks.PopTop();
  if (blocks.Count() <= firstBlock) return false;
  TQelTryBlock& b = *blocks.Top();
  if (b.Entering()) {
    // Raised on the way into this block's own handler (a handler position
    // outside the program or at an operation that raises): routing it there
    // again would never end. The run ends with it.
    while (blocks.Count() > firstBlock) blocks.PopTop();
    return false;
  }
  // The block is marked entering before any step that may throw, so a second exception on the way
  // in ends the run instead of looping.
  blocks.SetEntering(b);
  const std::int32_t failing = context.Ip;
  context.InException = true;
  try {
    b.CallStack = context.GetCallStackText(300);
  } catch (const std::exception&) {
    b.CallStack.clear();
  }
  context.Ip = b.HandlerPos;
  // Cleared first, so a failed QelSetScriptException leaves nil rather than the object from an
  // earlier exception.
  b.ExceptionObject = 0;
  QelSetScriptException(context, b, e);
  b.ExceptionClass = QelHostClassOf(e);
  b.Message = e.what();
  b.FailingPos = failing;
  return true;
}

// Operations -----------------------------------------------------------------------

namespace {

using H = TQelHandlerContext;

// An operation is an opcode byte followed by two 4-byte integers at offsets 1 and 5; memcpy reads
// them without needing alignment.
std::int32_t OperandA(const H& h) {
  std::int32_t v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(h.Op) + 1, 4);
  return v;
}
std::int32_t OperandB(const H& h) {
  std::int32_t v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(h.Op) + 5, 4);
  return v;
}
// Reads only the first byte of the second operand, used as a flag.
std::uint8_t OperandF5(const H& h) { return reinterpret_cast<const std::uint8_t*>(h.Op)[5]; }

// A jump that lands at or before position 0 ends execution by throwing EQelNoMoreOperation.
void EndCheck(const H& h) {
  if (*h.Ip <= 0) throw EQelNoMoreOperation();
}

// Returns the top block, raising an operand error when none is open.
TQelTryBlock& Innermost(const H& h) {
  TQelTryBlock* b = h.Context->TryBlocks.Top();
  if (!b) QelOperandError(h, "] No open try block");
  return *b;
}

}  // namespace

void QelOpTryFinally(H& h) {
  // The current stack height is kept so the handler can drop cells the protected code left behind.
  h.Context->TryBlocks.Add(TQelTryBlock::tkFinally, h.Stack->Top(), OperandA(h), OperandB(h));
}

void QelOpTryExcept(H& h) {
  h.Context->TryBlocks.Add(TQelTryBlock::tkExcept, h.Stack->Top(), OperandA(h), OperandB(h));
}

void QelOpHandlerBegin(H& h) {
  TQelTryBlock& b = Innermost(h);
  // A nonzero flag trims the stack back to the height recorded when the block was opened.
  if (OperandF5(h) != 0)
    while (h.Stack->Top() > b.StackHeight) h.Stack->Pop();
  h.Context->TryBlocks.SetInHandler(b);
  // A finally section runs on both paths and leaves InException set, so QelOpHandlerEnd can tell
  // whether to pass the exception on.
  if (b.Kind == TQelTryBlock::tkFinally) return;
  if (!*h.InException) {
    // The protected code ended normally: skip the except section.
    *h.Ip = QelPositionBefore(b.EndPos);
    EndCheck(h);
  }
  *h.InException = false;
}

// Three outcomes: normal end (pop, then continue at any recorded leave target), end of an except
// section (the exception is handled), or end of a finally section during an exception (pass it
// outward).
void QelOpHandlerEnd(H& h) {
  TQelSafeBlockMngr& blocks = h.Context->TryBlocks;
  TQelTryBlock& b = Innermost(h);
  if (!*h.InException) {
    // LeaveTarget is read before PopTop destroys the block; a negative target means execution
    // simply falls through.
    const std::int32_t leave = b.LeaveTarget;
    blocks.PopTop();
    if (leave >= 0) {
      *h.Ip = QelPositionBefore(leave);
      EndCheck(h);
    }
    return;
  }
  if (b.Kind == TQelTryBlock::tkExcept) {
    *h.InException = false;
    blocks.PopTop();
    return;
  }
  // A finally section ran for an exception: pass it on outwards.
  // Moved, not copied: the call stack text goes from block to block once per
  // open block, and thousands of them may pass it on.
  TQelTryBlock kept = std::move(b);
  blocks.PopTop();
  TQelTryBlock* outer = blocks.Top();
  // With no outer block left, the error is reported, Ip is set to -1 and EAbort ends the run; a
  // failing report is swallowed so the abort still happens.
  if (!outer) {
    try {
      // EAbort itself ends the run silently here too; classes derived from it are reported.
      h.Context->ReportError(kept.ExceptionClass ? kept.ExceptionClass->Name : "Exception",
                             kept.ExceptionClass == &QelHostClasses::Abort, kept.Message, kept.CallStack,
                             kept.FailingPos);
    } catch (...) {
    }
    *h.Ip = -1;
    throw EAbort("Operation aborted");
  }
  *h.Ip = QelPositionBefore(outer->HandlerPos);
  outer->ExceptionObject = kept.ExceptionObject;
  outer->ExceptionClass = kept.ExceptionClass;
  outer->Message = std::move(kept.Message);
  outer->CallStack = std::move(kept.CallStack);
  outer->FailingPos = kept.FailingPos;
  EndCheck(h);
}

void QelOpLeaveTry(H& h) {
  TQelTryBlock& b = Innermost(h);
  *h.Ip = QelPositionBefore(OperandA(h));
  // Records where execution goes after the finally section reached through the first operand ends.
  b.LeaveTarget = OperandB(h);
  EndCheck(h);
}

void QelOpRaise(H& h) {
  PQelVarData top = h.Stack->TopCell();
  // A raise needs a cell on the stack; an empty stack is an operand error.
  if (!top || h.Stack->Top() == 0) QelOperandError(h, "] Stack address out of range");
  TQelAddr object = 0;
  // The cell's data holds the 4-byte address of the exception object; a cell with no data raises
  // with a nil object.
  if (top->Data) std::memcpy(&object, h.Helper->Heap().Ptr(top->Data, 4), 4);
  h.Stack->Pop();
  // Reports are UTF-8.
  const std::string message = EncodeUTF8(QelExceptionMessage(*h.Context, object));
  // Throwing an EQelScriptException lets QelSetScriptException reuse this object instead of
  // building a new one.
  throw EQelScriptException(message, object);
}

void QelOpPushException(H& h) {
  TQelTryBlock* b = h.Context->TryBlocks.Top();
  if (!b) throw EQelRunTimeError("Could not get exception class");
  PQelVarData c = h.Stack->PushNew(qvObject);
  const std::uint32_t object = b->ExceptionObject;
  // Pushes the innermost block's exception object, which is 0 (nil) when none could be made.
  std::memcpy(h.Helper->Heap().Ptr(c->Data, 4), &object, 4);
}

}  // namespace vesk
