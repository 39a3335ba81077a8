#pragma once
// Host-to-script method pointers: a callable pair of the machine's entry and
// a record {context, method, instance}. Arguments arrive as the 32-bit words
// of the register convention of method pointers (two register words, EDX and
// ECX, then stack words); where each parameter's words are is a pure function
// of the method's parameters, checked apart from any call.
#include <cstdint>
#include <vector>

#include "Engine/qel/QelExecution.h"

namespace vesk {

struct TQelArgSlot {
  enum TWhere : std::uint8_t { EDX, ECX, Stack };
  TWhere Where = Stack;
  std::uint8_t Words = 1;
  // Stack parameters: the word offset of the parameter's lowest word from the
  // lowest stack word (parameters are pushed first to last, so the first lies
  // highest; a two-word value has its low word at the lower address).
  std::int32_t StackOffset = 0;
};

struct TQelMethodPointerLayout {
  std::vector<TQelArgSlot> Params;  // Self excluded: it is the record's instance
  std::int32_t StackWords = 0;
  // What the entry routine removes from the stack on return.
  std::int32_t BytesRemoved() const { return StackWords * 4; }
};

TQelMethodPointerLayout QelMethodPointerLayout(const TQelMetaEntry& meta);

// The record behind a pointer's data word: an entry of the native call list.
using TQelNativeCallRecord = TQelNativeCallList::TRecord;

// What the entry routine hands back: EAX (EDX:EAX for 64-bit results), the
// x87 value of Single and Double results, and the stack bytes to remove.
struct TQelNativeResult {
  std::uint64_t Eax = 0;
  double Fpu = 0;
  std::int32_t BytesRemoved = 0;
};

// Runs the record's method with the words given. By-reference words are
// script addresses of the host variables, written back after the run.
// Parameter errors raise before the script runs; script errors are reported
// by the run loop and do not reach the caller.
TQelNativeResult QelInvokeFromNative(const TQelNativeCallRecord& record, std::uint32_t edx, std::uint32_t ecx,
                                     const std::vector<std::uint32_t>& stack);

}  // namespace vesk
