#pragma once
// Programs of the kinds levels, flow graphs and GUIs run, as a compiler lays
// them out: recursion, integer loops, texts built by appending, an array of
// Doubles summed, small texts kept in an array and joined, method calls that
// update fields, and a sieve over an integer array. Most come in two layouts
// of the same work (`Layout`): the machine must be as fast on either. The
// benchmarks time them against Lua; the tests run every layout with and
// without a step hook.
#include <cstdint>
#include <cstring>
#include <string>

#include "QelImageBuilder.h"

namespace vesk::test::programs {

inline std::int32_t K(std::uint8_t k) { return k; }
// Present: counters compared with constants, operands pushed as copies,
// index before element size. Compiled: what a compiler that keeps loop
// limits in variables, pushes read-only variables shared, counts in Int64
// and writes operands in the source's order emits for the same program.
enum class Layout { Present, Compiled };
inline const char* LayoutName(Layout l) { return l == Layout::Present ? "present" : "compiled"; }
constexpr Layout kLayouts[] = {Layout::Present, Layout::Compiled};

inline void PushInt64(TQelImageBuilder& b, std::int64_t v) {
  b.Emit(ocPushInt64, static_cast<std::int32_t>(v & 0xFFFFFFFF), static_cast<std::int32_t>(v >> 32));
}
inline void PushDouble(TQelImageBuilder& b, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  b.Emit(ocPushDouble, static_cast<std::int32_t>(bits & 0xFFFFFFFF), static_cast<std::int32_t>(bits >> 32));
}
inline std::int32_t F(std::uint8_t f5, std::uint8_t f6 = 0) { return f5 | (f6 << 8); }

inline std::int32_t AddArrayType(TQelImageBuilder& b, std::u16string name, std::int32_t elementSize, std::uint8_t element) {
  TQelEntrySpec arr;
  arr.Kind = mkArray;
  arr.Name = std::move(name);
  arr.UnitName = u"Bench";
  arr.ParamCount = -1;  // dynamic
  arr.DynIndex = elementSize;
  if (element == qvString) arr.TypeList = {{0, 0, qvString}};
  return b.AddMeta(arr);
}

// A new dynamic array of count elements in a new local.
inline void NewArray(TQelImageBuilder& b, std::int32_t type, std::int32_t count) {
  b.Emit(ocPushNew, K(qvDynArray));
  b.Emit(ocLocalNewArray, 0, type);
  b.Emit(ocPushIntA, count);
  b.Emit(ocArraySetLength, type, 0);
}

// Leaves to done when local x has reached count.
inline void ExitWhenReached(TQelImageBuilder& b, std::int32_t x, std::int32_t count, TQelImageBuilder::Label done) {
  b.Emit(ocPushVarCopy, x);
  b.Emit(ocPushIntA, count);
  b.Emit(ocCompare, K(qrGreaterOrEqual));
  b.EmitJump(ocJumpIfNotZero, done);
}

// A reference on element [index] of an array of size-byte elements (both locals).
inline void ElementRef(TQelImageBuilder& b, std::int32_t array, std::int32_t index, std::int32_t size, std::uint8_t kind) {
  b.Emit(ocPushVarCopy, array);
  b.Emit(ocPushVarCopy, index);
  b.Emit(ocPushIntA, size);
  b.Emit(ocOperate, K(qoMultiply));
  b.Emit(ocIndexRef, K(kind));
}

// Result := local x; the array below the locals freed; locals popped.
inline void ReturnLocal(TQelImageBuilder& b, std::int32_t x, std::int32_t result, std::int32_t array,
                        std::int32_t locals) {
  b.Emit(ocPushVarCopy, x);
  b.Emit(ocPopToVar, result);
  b.Emit(ocLocalFreeArray, array);
  b.Emit(ocPopMany, locals << 24, 0);
  b.Emit(ocReturn);
}

// a: array of Double; for i := 0 to count - 1 do a[i] := i * 0.5;
// s := 0; for r := 1 to 20 do for i := 0 to count - 1 do s := s + a[i]
inline std::int32_t AddDoublesCompiled(TQelImageBuilder& b, std::int32_t count);
inline std::int32_t AddDoubles(TQelImageBuilder& b, std::int32_t count, Layout layout = Layout::Present) {
  if (layout == Layout::Compiled) return AddDoublesCompiled(b, count);
  const std::int32_t type = AddArrayType(b, u"TDoubles", 8, qvDouble);
  const std::int32_t start = b.Here();
  auto fill = b.NewLabel(), filled = b.NewLabel(), outer = b.NewLabel(), inner = b.NewLabel(),
       innerEnd = b.NewLabel(), end = b.NewLabel();
  // [result, return, a, s, i, r]
  NewArray(b, type, count);
  b.Emit(ocPushDouble, 0, 0);  // 0.0: a new cell's bits are unspecified
  b.Emit(ocPushIntA, 0);
  b.Bind(fill);
  ExitWhenReached(b, 0, count, filled);
  ElementRef(b, -2, -1, 8, qvDouble);
  b.Emit(ocPushVarCopy, -1);
  std::uint64_t half;
  const double h = 0.5;
  std::memcpy(&half, &h, 8);
  b.Emit(ocPushDouble, static_cast<std::int32_t>(half & 0xFFFFFFFF), static_cast<std::int32_t>(half >> 32));
  b.Emit(ocOperate, K(qoMultiply));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, fill);
  b.Bind(filled);
  b.Emit(ocPushIntA, 0);
  b.Bind(outer);
  ExitWhenReached(b, 0, 20, end);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPopToVar, -2);
  b.Bind(inner);
  ExitWhenReached(b, -1, count, innerEnd);
  b.Emit(ocPushVarCopy, -2);
  ElementRef(b, -4, -3, 8, qvDouble);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -3);
  b.Emit(ocLocalIncrement, -1, 1);
  b.EmitJump(ocJumpA, inner);
  b.Bind(innerEnd);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, outer);
  b.Bind(end);
  ReturnLocal(b, -2, -6, -3, 4);
  return b.AddMethod(u"Doubles", u"Bench", start, "", qvDouble);
}

// a: array of string; for i := 0 to count - 1 do a[i] := 'item' + '-0123';
// s := ''; for i := 0 to count - 1 do s := s + a[i]
inline std::int32_t AddTextsCompiled(TQelImageBuilder& b, std::int32_t count);
inline std::int32_t AddTexts(TQelImageBuilder& b, std::int32_t count, Layout layout = Layout::Present) {
  if (layout == Layout::Compiled) return AddTextsCompiled(b, count);
  const std::int32_t type = AddArrayType(b, u"TTexts", 4, qvString);
  const std::int32_t item = b.AddString(u"item"), suffix = b.AddString(u"-0123");
  const std::int32_t start = b.Here();
  auto fill = b.NewLabel(), filled = b.NewLabel(), join = b.NewLabel(), end = b.NewLabel();
  // [result, return, a, s, i]
  NewArray(b, type, count);
  b.Emit(ocPushNew, K(qvString));
  b.Emit(ocPushIntA, 0);
  b.Bind(fill);
  ExitWhenReached(b, 0, count, filled);
  ElementRef(b, -2, -1, 4, qvString);
  b.Emit(ocPushString, item);
  b.Emit(ocPushString, suffix);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, fill);
  b.Bind(filled);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPopToVar, -1);
  b.Bind(join);
  ExitWhenReached(b, 0, count, end);
  b.Emit(ocPushVarCopy, -1);
  ElementRef(b, -3, -2, 4, qvString);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, join);
  b.Bind(end);
  ReturnLocal(b, -1, -5, -2, 3);
  return b.AddMethod(u"Texts", u"Bench", start, "", qvString);
}

// TCounter.Step(n): Count := Count + 1; Total := Total + n  (Integer at 0,
// Int64 at 8). o := TCounter.Create; for i := 0 to count - 1 do o.Step(i);
// Result := o.Total + o.Count
inline std::int32_t AddMethodsCompiled(TQelImageBuilder& b, std::int32_t count);
inline std::int32_t AddMethods(TQelImageBuilder& b, std::int32_t count, Layout layout = Layout::Present) {
  if (layout == Layout::Compiled) return AddMethodsCompiled(b, count);
  const std::int32_t cls = b.AddClass(u"TCounter", u"Bench", 16);
  const std::int32_t step = b.Here();
  // [Self, n, return]
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocDetach);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocFieldRef, 8, F(qvInt64));
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocFieldRef, 8, F(qvInt64));
  b.Emit(ocDetach);
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  const std::int32_t stepMeta = b.AddMethod(u"TCounter.Step", u"Bench", step, std::string{char(qvObject), char(qvInteger)});
  const std::int32_t start = b.Here();
  auto loop = b.NewLabel(), after = b.NewLabel(), end = b.NewLabel();
  // [result, return, o, i]
  b.Emit(ocPushNew, K(qvObject));
  b.Emit(ocPushNew, K(qvObject));
  b.Emit(ocNewObject, 0, cls);
  b.Emit(ocPopA);
  b.Emit(ocPushIntA, 0);
  b.Bind(loop);
  ExitWhenReached(b, 0, count, end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.EmitJump(ocPushReturn, after, stepMeta + 1);
  b.Emit(ocJumpA, step);
  b.Bind(after);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFieldRef, 8, F(qvInt64));
  b.Emit(ocDetach);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocDetach);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -4);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFreeObject);
  b.Emit(ocPopA);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocReturn);
  return b.AddMethod(u"Methods", u"Bench", start, "", qvInt64);
}

// s := ''; for i := 1 to count do s := s + text
inline std::int32_t AddAppendLoopCompiled(TQelImageBuilder& b, const std::u16string& text, std::int32_t count,
                                          const char16_t* name);
inline std::int32_t AddAppendLoop(TQelImageBuilder& b, const std::u16string& text, std::int32_t count,
                                  const char16_t* name, Layout layout = Layout::Present) {
  if (layout == Layout::Compiled) return AddAppendLoopCompiled(b, text, count, name);
  const std::int32_t start = b.Here();
  const std::int32_t piece = b.AddString(text);
  auto loop = b.NewLabel(), end = b.NewLabel();
  // [result, return, s, i]
  b.Emit(ocPushNew, K(qvString));
  b.Emit(ocPushIntA, 1);
  b.Bind(loop);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, count);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushString, piece);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPopToVar, -4);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocReturn);
  return b.AddMethod(name, u"Bench", start, "", qvString);
}

// Result := Fib(n): if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2).
// Compiled: if n <= 1 ...; Result := Fib(n - 1); Result := Result + Fib(n - 2).
inline std::int32_t AddFib(TQelImageBuilder& b, Layout layout = Layout::Present) {
  const std::int32_t meta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t start = b.Here();
  auto rec = b.NewLabel(), after1 = b.NewLabel(), after2 = b.NewLabel();
  // [result, n, return]
  b.Emit(ocPushVarCopy, -1);
  if (layout == Layout::Present) {
    b.Emit(ocPushIntA, 2);
    b.Emit(ocCompare, K(qrLess));
    b.EmitJump(ocJumpIfZero, rec);
  } else {
    b.Emit(ocPushIntA, 1);
    b.Emit(ocCompare, K(qrGreater));
    b.EmitJump(ocJumpIfNotZero, rec);
  }
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPopToVar, -3);
  b.Emit(ocReturn);
  b.Bind(rec);
  b.Emit(ocPushNew, K(qvInteger));
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, K(qoSubtract));
  b.EmitJump(ocPushReturn, after1, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after1);
  b.Emit(ocPopA);
  if (layout == Layout::Compiled) {
    b.Emit(ocPopToVar, -3);     // Result := Fib(n - 1)
    b.Emit(ocPushVarCopy, -2);  // Result
  }
  b.Emit(ocPushNew, K(qvInteger));
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocPushIntA, 2);
  b.Emit(ocOperate, K(qoSubtract));
  b.EmitJump(ocPushReturn, after2, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after2);
  b.Emit(ocPopA);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -3);
  b.Emit(ocReturn);
  return b.AddMethod(layout == Layout::Present ? u"Fib" : u"FibCompiled", u"Bench", start,
                     std::string(1, char(qvInteger)), qvInteger);
}

// s := 0; i := 0; while i <= count do begin s := s + i; Inc(i) end  (Int64 sum)
// Compiled: i and a limit variable Int64; s := i + s; i := i + 1.
inline std::int32_t AddLoop(TQelImageBuilder& b, std::int32_t count, Layout layout = Layout::Present) {
  const std::int32_t start = b.Here();
  auto loop = b.NewLabel(), end = b.NewLabel();
  PushInt64(b, 0);
  if (layout == Layout::Present) {
    // [result, return, s, i]
    b.Emit(ocPushIntA, 0);
    b.Bind(loop);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushIntA, count);
    b.Emit(ocCompare, K(qrGreater));
    b.EmitJump(ocJumpIfNotZero, end);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocOperate, K(qoAdd));
    b.Emit(ocPopToVar, -2);
    b.Emit(ocLocalIncrement, 0, 1);
    b.EmitJump(ocJumpA, loop);
    b.Bind(end);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPopToVar, -4);
    b.Emit(ocPopMany, 2 << 24, 0);
  } else {
    // [result, return, s, i, limit]
    PushInt64(b, 0);
    PushInt64(b, count);
    b.Bind(loop);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocCompare, K(qrLessOrEqual));
    b.EmitJump(ocJumpIfZero, end);
    b.Emit(ocPushVarCopy, -1);    // i
    b.Emit(ocPushVarShared, -3);  // s
    b.Emit(ocOperate, K(qoAdd));
    b.Emit(ocPopToVar, -3);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPushIntA, 1);
    b.Emit(ocOperate, K(qoAdd));
    b.Emit(ocPopToVar, -2);
    b.EmitJump(ocJumpA, loop);
    b.Bind(end);
    b.Emit(ocPushVarCopy, -2);
    b.Emit(ocPopToVar, -5);
    b.Emit(ocPopMany, 3 << 24, 0);
  }
  b.Emit(ocReturn);
  return b.AddMethod(layout == Layout::Present ? u"Loop" : u"LoopCompiled", u"Bench", start, "", qvInt64);
}

// A reference on element [index] of an array of size-byte elements, as a
// compiler pushes it: array and index shared (read only), the element size
// before the index. Offsets as they are at each push.
inline void ElementRefShared(TQelImageBuilder& b, std::int32_t array, std::int32_t index, std::int32_t size,
                             std::uint8_t kind) {
  b.Emit(ocPushVarShared, array);
  b.Emit(ocPushIntA, size);
  b.Emit(ocPushVarShared, index);
  b.Emit(ocOperate, K(qoMultiply));
  b.Emit(ocIndexRef, K(kind));
}

inline std::int32_t AddDoublesCompiled(TQelImageBuilder& b, std::int32_t count) {
  const std::int32_t type = AddArrayType(b, u"TDoublesCompiled", 8, qvDouble);
  const std::int32_t start = b.Here();
  auto fill = b.NewLabel(), filled = b.NewLabel(), outer = b.NewLabel(), inner = b.NewLabel(),
       innerEnd = b.NewLabel(), end = b.NewLabel();
  // [result, return, a, s, i, last, r]
  NewArray(b, type, count);
  PushDouble(b, 0.0);
  PushInt64(b, 0);
  PushInt64(b, count - 1);
  b.Bind(fill);  // while i <= last
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, filled);
  ElementRefShared(b, -3, -3, 8, qvDouble);
  b.Emit(ocPushVarCopy, -2);
  PushDouble(b, 0.5);
  b.Emit(ocOperate, K(qoMultiply));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocLocalIncrement, -1, 1);
  b.EmitJump(ocJumpA, fill);
  b.Bind(filled);
  b.Emit(ocPushIntA, 1);  // r
  b.Bind(outer);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, 20);
  b.Emit(ocCompare, K(qrLessOrEqual));
  b.EmitJump(ocJumpIfZero, end);
  PushInt64(b, 0);
  b.Emit(ocPopToVar, -3);
  b.Bind(inner);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, innerEnd);
  b.Emit(ocPushVarCopy, -3);  // s
  ElementRefShared(b, -5, -5, 8, qvDouble);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -4);
  b.Emit(ocLocalIncrement, -2, 1);
  b.EmitJump(ocJumpA, inner);
  b.Bind(innerEnd);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, outer);
  b.Bind(end);
  ReturnLocal(b, -3, -7, -4, 5);
  return b.AddMethod(u"DoublesCompiled", u"Bench", start, "", qvDouble);
}

// The same with a suffix variable: a[i] := 'item' + suffix.
inline std::int32_t AddTextsCompiled(TQelImageBuilder& b, std::int32_t count) {
  const std::int32_t type = AddArrayType(b, u"TTextsCompiled", 4, qvString);
  const std::int32_t item = b.AddString(u"item"), suffix = b.AddString(u"-0123");
  const std::int32_t start = b.Here();
  auto fill = b.NewLabel(), filled = b.NewLabel(), join = b.NewLabel(), end = b.NewLabel();
  // [result, return, a, suffix, s, i, last]
  NewArray(b, type, count);
  b.Emit(ocPushString, suffix);
  b.Emit(ocPushNew, K(qvString));
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPushIntA, count - 1);
  b.Bind(fill);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, filled);
  ElementRefShared(b, -4, -3, 4, qvString);
  b.Emit(ocPushString, item);
  b.Emit(ocPushVarShared, -5);  // suffix
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocLocalIncrement, -1, 1);
  b.EmitJump(ocJumpA, fill);
  b.Bind(filled);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPopToVar, -2);
  b.Bind(join);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, end);
  b.Emit(ocPushVarCopy, -2);  // s
  ElementRefShared(b, -5, -4, 4, qvString);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -3);
  b.Emit(ocLocalIncrement, -1, 1);
  b.EmitJump(ocJumpA, join);
  b.Bind(end);
  ReturnLocal(b, -2, -7, -4, 5);
  return b.AddMethod(u"TextsCompiled", u"Bench", start, "", qvString);
}

// TCounter.Step(n: Int64): Count := Count + 1; Total := n + Total, Self
// pushed shared; the caller counts in Int64 to a limit variable.
inline std::int32_t AddMethodsCompiled(TQelImageBuilder& b, std::int32_t count) {
  const std::int32_t cls = b.AddClass(u"TCounterCompiled", u"Bench", 16);
  const std::int32_t step = b.Here();
  // [Self, n, return]
  b.Emit(ocPushVarShared, -2);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocPushVarShared, -3);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocDetach);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocPushVarShared, -2);
  b.Emit(ocFieldRef, 8, F(qvInt64));
  b.Emit(ocPushVarCopy, -2);  // n
  b.Emit(ocPushVarShared, -4);
  b.Emit(ocFieldRef, 8, F(qvInt64));
  b.Emit(ocDetach);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  const std::int32_t stepMeta =
      b.AddMethod(u"TCounterCompiled.Step", u"Bench", step, std::string{char(qvObject), char(qvInt64)});
  const std::int32_t start = b.Here();
  auto loop = b.NewLabel(), after = b.NewLabel(), end = b.NewLabel();
  // [result, return, o, i, last]
  b.Emit(ocPushNew, K(qvObject));
  b.Emit(ocPushNew, K(qvObject));
  b.Emit(ocNewObject, 0, cls);
  b.Emit(ocPopA);
  PushInt64(b, 0);
  PushInt64(b, count - 1);
  b.Bind(loop);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, K(qrLessOrEqual));
  b.EmitJump(ocJumpIfZero, end);
  b.Emit(ocPushVarShared, -2);  // o
  b.Emit(ocPushVarCopy, -2);    // i
  b.EmitJump(ocPushReturn, after, stepMeta + 1);
  b.Emit(ocJumpA, step);
  b.Bind(after);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocLocalIncrement, -1, 1);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPushVarShared, -2);
  b.Emit(ocFieldRef, 8, F(qvInt64));
  b.Emit(ocDetach);
  b.Emit(ocPushVarShared, -3);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocDetach);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -5);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocFreeObject);
  b.Emit(ocPopA);
  b.Emit(ocPopMany, 3 << 24, 0);
  b.Emit(ocReturn);
  return b.AddMethod(u"MethodsCompiled", u"Bench", start, "", qvInt64);
}

// for i := 1 to count do s := s + text, the append made on s shared in place
// (s pushed shared, the operation's result popped) and the limit a variable.
inline std::int32_t AddAppendLoopCompiled(TQelImageBuilder& b, const std::u16string& text, std::int32_t count,
                                          const char16_t* name) {
  const std::int32_t start = b.Here();
  const std::int32_t piece = b.AddString(text);
  auto loop = b.NewLabel(), end = b.NewLabel();
  // [result, return, s, i, last]
  b.Emit(ocPushNew, K(qvString));
  b.Emit(ocPushIntA, 1);
  b.Emit(ocPushIntA, count);
  b.Bind(loop);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, K(qrLessOrEqual));
  b.EmitJump(ocJumpIfZero, end);
  b.Emit(ocPushVarShared, -2);
  b.Emit(ocPushString, piece);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopA);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPopToVar, -5);
  b.Emit(ocPopMany, 3 << 24, 0);
  b.Emit(ocReturn);
  return b.AddMethod(std::u16string(name) + u"Compiled", u"Bench", start, "", qvString);
}

// Result := Tak(x, y, z): if y < x then Tak(Tak(x - 1, y, z), Tak(y - 1, z, x),
// Tak(z - 1, x, y)) else z. Three arguments, locals compared with locals.
inline std::int32_t AddTak(TQelImageBuilder& b) {
  const std::int32_t meta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t start = b.Here();
  auto rec = b.NewLabel();
  // [result, x, y, z, return]; d items pushed above the return address.
  std::int32_t d = 0;
  auto x = [&] { return -3 - d; };
  auto y = [&] { return -2 - d; };
  auto z = [&] { return -1 - d; };
  auto push = [&](std::int32_t local) {
    b.Emit(ocPushVarCopy, local);
    ++d;
  };
  auto call = [&] {
    auto after = b.NewLabel();
    b.EmitJump(ocPushReturn, after, meta + 1);
    b.Emit(ocJumpA, start);
    b.Bind(after);
    b.Emit(ocPopMany, 3 << 24, 0);
    d -= 3;
  };
  // Tak(a - 1, b, c) into a new result
  auto inner = [&](auto a, auto second, auto third) {
    b.Emit(ocPushNew, K(qvInteger));
    ++d;
    push(a());
    b.Emit(ocPushIntA, 1);
    b.Emit(ocOperate, K(qoSubtract));
    push(second());
    push(third());
    call();
  };
  push(y());
  push(x());
  b.Emit(ocCompare, K(qrLess));
  d = 0;
  b.EmitJump(ocJumpIfNotZero, rec);
  push(z());
  b.Emit(ocPopToVar, -5);
  b.Emit(ocReturn);
  b.Bind(rec);
  d = 0;
  b.Emit(ocPushNew, K(qvInteger));
  ++d;
  inner(x, y, z);
  inner(y, z, x);
  inner(z, x, y);
  call();
  b.Emit(ocPopToVar, -5);
  b.Emit(ocReturn);
  return b.AddMethod(u"Tak", u"Bench", start, std::string(3, char(qvInteger)), qvInteger);
}

// The primes up to count: a: array of Integer (all 0); for i := 2 to count
// do if a[i] = 0 then begin Inc(Result); if i <= root then begin j := i * i;
// while j <= count do begin a[j] := 1; j := j + i end end end.
inline std::int32_t AddSieve(TQelImageBuilder& b, std::int32_t count) {
  std::int32_t root = 1;
  while ((root + 1) * (root + 1) <= count) ++root;
  const std::int32_t type = AddArrayType(b, u"TFlags", 4, qvInteger);
  const std::int32_t start = b.Here();
  auto outer = b.NewLabel(), inner = b.NewLabel(), next = b.NewLabel(), end = b.NewLabel();
  // [result, return, a, primes, i, j]
  NewArray(b, type, count + 1);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPushIntA, 2);
  b.Emit(ocPushIntA, 0);
  b.Bind(outer);
  ExitWhenReached(b, -1, count + 1, end);
  ElementRef(b, -3, -2, 4, qvInteger);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocCompare, K(qrNotEqual));
  b.EmitJump(ocJumpIfNotZero, next);
  b.Emit(ocLocalIncrement, -2, 1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushIntA, root);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, next);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocOperate, K(qoMultiply));
  b.Emit(ocPopToVar, -1);
  b.Bind(inner);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, count);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, next);
  ElementRef(b, -3, -1, 4, qvInteger);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -1);
  b.EmitJump(ocJumpA, inner);
  b.Bind(next);
  b.Emit(ocLocalIncrement, -1, 1);
  b.EmitJump(ocJumpA, outer);
  b.Bind(end);
  ReturnLocal(b, -2, -6, -3, 4);
  return b.AddMethod(u"Sieve", u"Bench", start, "", qvInteger);
}

}  // namespace vesk::test::programs
