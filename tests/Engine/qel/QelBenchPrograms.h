#pragma once
// Programs of the kinds levels, flow graphs and GUIs run, as a compiler lays
// them out: an array of Doubles summed, small texts kept in an array and
// joined, method calls that update fields. The benchmarks time them against
// Lua; the tests run them with and without a step hook.
#include <cstdint>
#include <cstring>
#include <string>

#include "QelImageBuilder.h"

namespace vesk::test::programs {

inline std::int32_t K(std::uint8_t k) { return k; }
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
inline std::int32_t AddDoubles(TQelImageBuilder& b, std::int32_t count) {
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
inline std::int32_t AddTexts(TQelImageBuilder& b, std::int32_t count) {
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
inline std::int32_t AddMethods(TQelImageBuilder& b, std::int32_t count) {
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
inline std::int32_t AddAppendLoop(TQelImageBuilder& b, const std::u16string& text, std::int32_t count,
                                  const char16_t* name) {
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

}  // namespace vesk::test::programs
