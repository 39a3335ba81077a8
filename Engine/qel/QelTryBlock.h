#pragma once
// Try blocks: the open try statements of one execution context, the routing
// of an exception to the innermost one, and the host-class view of the
// machine's exceptions that decides which script exception class an object
// raised by host code gets.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelScriptHeap.h"

namespace vesk {

class TQelExecutionContext;
struct TQelHandlerContext;

struct TQelTryBlock {
  enum TKind : std::uint8_t { tkFinally = 0, tkExcept = 1 };

  std::uint8_t Kind = tkFinally;
  // Its handler section runs.
  bool InHandler() const { return inHandler_; }
  // An exception was routed here (the handler may not have begun yet).
  bool Entering() const { return entering_; }
  std::int32_t StackHeight = 0;
  std::int32_t HandlerPos = 0;
  std::int32_t EndPos = 0;
  std::int32_t LeaveTarget = -1;
  TQelAddr ExceptionObject = 0;
  const TQelNativeClass* ExceptionClass = nullptr;
  std::string Message;
  std::u16string CallStack;
  std::int32_t FailingPos = -1;

 private:
  friend class TQelSafeBlockMngr;
  bool inHandler_ = false;
  bool entering_ = false;
};

// The open blocks, innermost last.
class TQelSafeBlockMngr {
 public:
  TQelTryBlock* Add(std::uint8_t kind, std::int32_t stackHeight, std::int32_t handlerPos, std::int32_t endPos);
  bool Delete(std::int32_t index);
  void Clear();
  TQelTryBlock* GetItem(std::int32_t index) const;
  TQelTryBlock* Top() const { return blocks_.empty() ? nullptr : blocks_.back().get(); }
  void PopTop();
  std::int32_t Count() const { return static_cast<std::int32_t>(blocks_.size()); }
  // The flags go through here so that the count of handling blocks stays true.
  void SetEntering(TQelTryBlock& b);
  void SetInHandler(TQelTryBlock& b);
  // Some open block has an exception routed to it or runs its handler. Kept
  // as a count: a terminated thread asks on every attention check, and a
  // walk over thousands of open blocks each time made ending it quadratic.
  bool Handling() const { return handling_ > 0; }

 private:
  static bool Handles(const TQelTryBlock& b) { return b.inHandler_ || b.entering_; }
  void Forget(const TQelTryBlock& b) { handling_ -= Handles(b) ? 1 : 0; }

  std::vector<std::unique_ptr<TQelTryBlock>> blocks_;
  std::int32_t handling_ = 0;
};

// Host classes of the machine's own exceptions, for the exception registrars
// of native units ("ERangeError" of a script module ↔ QelHostClasses::RangeError).
namespace QelHostClasses {
extern const TQelNativeClass Object;     // root of every host class
extern const TQelNativeClass Exception;  // any host exception
extern const TQelNativeClass EngineError;
extern const TQelNativeClass RangeError;
extern const TQelNativeClass InOutError;
extern const TQelNativeClass Abort;
extern const TQelNativeClass ScriptError;
extern const TQelNativeClass RunTimeError;
extern const TQelNativeClass StackOverflow;
extern const TQelNativeClass NullReferenceError;
extern const TQelNativeClass UnassignedMethod;
extern const TQelNativeClass CallError;
extern const TQelNativeClass CallParameterError;
extern const TQelNativeClass InvokeException;
extern const TQelNativeClass ThreadException;
extern const TQelNativeClass ThreadTerminate;
extern const TQelNativeClass ScriptException;
extern const TQelNativeClass InvalidCast;
// The host run-time library's failures: integer errors under IntError, float
// errors under MathError.
extern const TQelNativeClass ExternalException;
extern const TQelNativeClass OutOfMemory;
extern const TQelNativeClass IntError;
extern const TQelNativeClass DivByZero;
extern const TQelNativeClass IntOverflow;
extern const TQelNativeClass MathError;
extern const TQelNativeClass InvalidOp;
extern const TQelNativeClass ZeroDivide;
extern const TQelNativeClass Overflow;
extern const TQelNativeClass Underflow;
extern const TQelNativeClass InvalidPointer;
extern const TQelNativeClass ConvertError;
extern const TQelNativeClass AccessViolation;
}  // namespace QelHostClasses

// Host exceptions that know their own host class (raised by native units).
class IQelClassedException {
 public:
  virtual ~IQelClassedException() = default;
  virtual const TQelNativeClass* HostClass() const = 0;
};

// A host failure raised by natives under one of the host classes above
// (EConvertError, EDivByZero...), for the classes that have no C++ type of
// their own.
class EQelHostError : public EQelException, public IQelClassedException {
 public:
  EQelHostError(const TQelNativeClass& hostClass, const std::string& message)
      : EQelException(message), hostClass_(&hostClass) {}
  const TQelNativeClass* HostClass() const override { return hostClass_; }

 private:
  const TQelNativeClass* hostClass_;
};

// The most derived host class known for e. The heap's own faults (out of
// memory, access violation, invalid pointer) and the run loop's integer
// faults keep their C++ classes and answer with the run-time library's.
const TQelNativeClass* QelHostClassOf(const std::exception& e);

// The text fields of a script exception object, found as the first three
// text fields of its class's type list: message, call stack, host class name.
struct TQelExceptionFields {
  std::int32_t Offset[3] = {-1, -1, -1};
  std::uint8_t Kind[3] = {0, 0, 0};
};
TQelExceptionFields QelExceptionFields(const TQelMetaEntry* classEntry);
// The message field of a script exception object; empty when it has none.
std::u16string QelExceptionMessage(TQelExecutionContext& context, TQelAddr object);

// Fills the block's exception object for e; never raises. Without a script
// class registered for e's host class or an ancestor, nor EUnknownException,
// the block carries none.
void QelSetScriptException(TQelExecutionContext& context, TQelTryBlock& block, const std::exception& e);
// Sends e to the innermost block opened at or above firstBlock; false when
// none is left (the caller reports it).
bool QelRouteException(TQelExecutionContext& context, const std::exception& e, std::int32_t firstBlock);

// Handlers of the try-block operations.
void QelOpTryFinally(TQelHandlerContext& h);
void QelOpTryExcept(TQelHandlerContext& h);
void QelOpHandlerBegin(TQelHandlerContext& h);
void QelOpHandlerEnd(TQelHandlerContext& h);
void QelOpLeaveTry(TQelHandlerContext& h);
void QelOpRaise(TQelHandlerContext& h);
void QelOpPushException(TQelHandlerContext& h);

}  // namespace vesk
