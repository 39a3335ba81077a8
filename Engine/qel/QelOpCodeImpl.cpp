// Operation handlers and their table. Each handler reads its operands from the
// current operation record and works on the cells of the local or the global
// stack; a jump stores target − 1 because the loop adds one after every step.
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelOpHelpers.h"

namespace vesk {

namespace {

using H = TQelHandlerContext;

template <class T>
T OperandAt(const TQelOpDefault* op, int offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(op) + offset, sizeof v);
  return v;
}
std::int32_t A(const H& h) { return OperandAt<std::int32_t>(h.Op, 1); }
std::int32_t B(const H& h) { return OperandAt<std::int32_t>(h.Op, 5); }
std::uint8_t K(const H& h) { return OperandAt<std::uint8_t>(h.Op, 1); }
std::uint8_t F2(const H& h) { return OperandAt<std::uint8_t>(h.Op, 2); }
std::uint8_t F5(const H& h) { return OperandAt<std::uint8_t>(h.Op, 5); }
std::uint8_t F6(const H& h) { return OperandAt<std::uint8_t>(h.Op, 6); }
std::int32_t N2(const H& h) { return OperandAt<std::int32_t>(h.Op, 2); }
std::int32_t N4(const H& h) { return OperandAt<std::int32_t>(h.Op, 4); }
std::int16_t S2(const H& h) { return OperandAt<std::int16_t>(h.Op, 2); }
std::int16_t S4(const H& h) { return OperandAt<std::int16_t>(h.Op, 4); }
std::int64_t L(const H& h) { return OperandAt<std::int64_t>(h.Op, 1); }
// The first operand widened: a height or an offset added to it stays exact
// for operands at the ends of their range, which then name no cell.
std::int64_t WideA(const TQelOpDefault* op) { return OperandAt<std::int32_t>(op, 1); }
// Local x seen from h values above a starting height, relative to that height.
std::int64_t LocalRel(std::int64_t h, std::int32_t x) { return h - 1 + x; }
bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}
double D(const H& h) { return OperandAt<double>(h.Op, 1); }

TQelScriptHeap& Heap(const H& h) { return h.Helper->Heap(); }

// Cells --------------------------------------------------------------------------

PQelVarData CellAtIndex(const H& h, TQelStack& s, std::int64_t index) {
  PQelVarData c = index >= 0 && index < s.Top() ? s.GetItem(static_cast<std::int32_t>(index)) : nullptr;
  if (!c) QelOperandError(h, "] Stack address out of range");
  return c;
}
// X ≤ 0 names top − 1 + X.
PQelVarData Local(const H& h, std::int64_t x) { return CellAtIndex(h, *h.Stack, h.Stack->Top() - 1 + x); }
PQelVarData Global(const H& h, std::int64_t g) { return CellAtIndex(h, h.Data->GlobalStack(), g); }
PQelVarData Var(const H& h, std::int32_t a, bool global) { return global ? Global(h, a) : Local(h, a); }
PQelVarData Top(const H& h) { return Local(h, 0); }

template <class T>
T Load(const H& h, PQelVarData c) {
  T v;
  std::memcpy(&v, Heap(h).Ptr(c->Data, sizeof v), sizeof v);
  return v;
}
template <class T>
void Put(const H& h, PQelVarData c, T v) {
  std::memcpy(Heap(h).Ptr(c->Data, sizeof v), &v, sizeof v);
}

// Replaces a reference cell in its slot by an owned cell with a copy of its value.
PQelVarData Detach(const H& h, TQelStack& s, std::int64_t at) {
  PQelVarData c = CellAtIndex(h, s, at);
  const auto index = static_cast<std::int32_t>(at);  // in range: the cell is there
  if (!c->IsReference) return c;
  // Read the foreign storage first: a bad address fails before anything changes.
  const std::uint8_t kind = c->VarKind;
  const bool text = IsTextKind(kind);
  // Byte texts are copied as they are: a way through UTF-16 would change bytes that are not valid UTF-8.
  const bool byteText = text && !IsWideTextKind(kind);
  const std::uint32_t n = text ? 0 : VarTypeSize[kind];
  const std::u16string wide = text && !byteText ? h.Helper->GetText(c) : std::u16string();
  const std::string raw =
      byteText && c->Data ? TQelTextHolder::ReadBytes(Heap(h), kind, *Heap(h).At<TQelAddr>(c->Data)) : std::string();
  std::uint64_t bytes[2] = {0, 0};
  if (n && c->Data) std::memcpy(bytes, Heap(h).Ptr(c->Data, n), std::min<std::uint32_t>(n, sizeof bytes));
  PQelVarData own = s.Pool().Pop(kind);
  if (byteText) h.Helper->SetAsBytes(own, raw);
  else if (text) h.Helper->SetAsString(own, wide);
  else if (n && own->Data) std::memcpy(Heap(h).Ptr(own->Data, n), bytes, std::min<std::uint32_t>(n, sizeof bytes));
  s.SetItem(index, own);
  --own->RefCount;  // SetItem counted the slot; the pool handed it out counted already
  ReleaseVarData(s.Pool(), c);
  return own;
}
PQelVarData DetachLocal(const H& h, std::int64_t x) { return Detach(h, *h.Stack, h.Stack->Top() - 1 + x); }

// Fast paths ---------------------------------------------------------------------------
// Integer and Int64 cells the machine made itself (not references) are worked
// on directly; everything else goes through the operation objects.

bool Own(PQelVarData c) { return !c->IsReference && c->Data; }
bool IsWideInteger(std::uint32_t k) { return k == qvInteger || k == qvInt64; }
// Texts a variable holds through a counted holder: the ones appended in place.
bool IsHeldText(std::uint32_t k) { return k == qvString || k == qvWideString || k == qvAnsiString || k == qvUTF8String; }
// Integer sign-extended, Int64 as it is.
std::int64_t WideValue(const H& h, PQelVarData c) {
  const void* p = Heap(h).Unchecked(c->Data);
  if (c->VarKind == qvInteger) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::int64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// Stores v at the width of an Integer or Int64 cell's kind, in one fixed-size move.
// The 8 storage bytes of a wide-integer cell after storing v at its width
// over the bytes it had: computed in a register, so that the words a step
// writes do not have to be read back.
inline std::uint64_t WideWord(std::uint64_t bytes, std::uint8_t kind, std::uint64_t v) {
  return kind == qvInteger ? (bytes & 0xFFFFFFFF00000000ull) | (v & 0xFFFFFFFFull) : v;
}
// An Integer goes into the low word and the high word stays; the whole
// 8-byte storage is written at once, so that the next 8-byte copy of the cell
// is served from this store instead of waiting for the cache.
inline void PutLow32(void* p, std::uint32_t v) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  word = (word & 0xFFFFFFFF00000000ull) | v;
  std::memcpy(p, &word, 8);
}
inline void PutWide(void* p, std::uint8_t kind, std::uint64_t v) {
  if (kind == qvInteger)
    PutLow32(p, static_cast<std::uint32_t>(v));
  else
    std::memcpy(p, &v, 8);
}
// Stores at the cell's own width: Integer keeps the low word.
void StoreWide(const H& h, PQelVarData c, std::uint64_t v) {
  PutWide(Heap(h).Unchecked(c->Data), c->VarKind, v);
}
// The integer operations the inline forms cover, on 64-bit patterns.
[[gnu::always_inline]] inline bool FastOperation(std::uint8_t op, std::uint64_t l, std::uint64_t r,
                                                std::uint64_t& out) {
  // The usual two first, tested one by one: a jump table here is one more
  // indirect jump per step for the predictor to learn.
  if (op == qoAdd) {
    out = l + r;
    return true;
  }
  if (op == qoSubtract) {
    out = l - r;
    return true;
  }
  switch (op) {
    case qoMultiply: out = l * r; return true;
    case qoBitAnd: out = l & r; return true;
    case qoBitOr: out = l | r; return true;
    case qoBitXor: out = l ^ r; return true;
    default: return false;
  }
}
// Whether l <relation> r holds (false for an unknown relation), without a
// jump per relation: bit 1 + sign(l - r) of the relation's mask.
[[gnu::always_inline]] inline bool Holds(std::uint8_t relation, std::int64_t l, std::int64_t r) {
  static constexpr std::uint8_t kMask[8] = {0, 0b010, 0b001, 0b100, 0b110, 0b011, 0b101, 0};
  const int at = 1 + (l > r) - (l < r);
  return relation < 8 && ((kMask[relation] >> at) & 1) != 0;
}
// A number the float forms take, as Binary and Relate read it: Integer and
// Int64 exactly, Double as it is, in the x87's 80 bits.
[[gnu::always_inline]] inline bool ExtendedOf(std::uint32_t kind, std::uint64_t bits, long double& out) {
  if (kind == qvDouble) {
    out = std::bit_cast<double>(bits);
    return true;
  }
  if (kind == qvInteger) {
    out = static_cast<std::int32_t>(bits);
    return true;
  }
  if (kind == qvInt64) {
    out = static_cast<std::int64_t>(bits);
    return true;
  }
  return false;
}
// The four float operations in the x87's 80 bits; false for any other.
[[gnu::always_inline]] inline bool FloatArithmetic(std::uint8_t op, long double l, long double r, long double& v) {
  switch (op) {
    case qoAdd: v = l + r; return true;
    case qoSubtract: v = l - r; return true;
    case qoMultiply: v = l * r; return true;
    case qoDivide: v = l / r; return true;
    default: return false;
  }
}
// Double arithmetic where one side is a Double and the other a Double,
// Integer or Int64: the result is a Double, worked out in 80 bits and rounded
// once, exactly as TQelVarOperation::Binary does it.
[[gnu::always_inline]] inline bool FloatOperation(std::uint8_t op, std::uint32_t lk, std::uint64_t lb, std::uint32_t rk,
                                                 std::uint64_t rb, std::uint64_t& out) {
  long double l, r;
  if ((lk != qvDouble && rk != qvDouble) || !ExtendedOf(lk, lb, l) || !ExtendedOf(rk, rb, r)) return false;
  long double v;
  if (!FloatArithmetic(op, l, r, v)) return false;
  out = std::bit_cast<std::uint64_t>(static_cast<double>(v));
  return true;
}
// l <relation> r as TQelVarCompare::Compare puts it: greater is not
// less-or-equal, so that NaN answers as it does there.
[[gnu::always_inline]] inline bool RelationHolds(std::uint8_t relation, long double l, long double r) {
  switch (relation) {
    case qrEqual: return l == r;
    case qrLess: return l < r;
    case qrGreater: return !(l <= r);
    case qrGreaterOrEqual: return !(l < r);
    case qrLessOrEqual: return l <= r;
    case qrNotEqual: return !(l == r);
    default: return false;
  }
}
// A relation with a Double on either side and a Double, Integer or Int64 on the other.
[[gnu::always_inline]] inline bool FloatHolds(std::uint8_t relation, std::uint32_t lk, std::uint64_t lb,
                                             std::uint32_t rk, std::uint64_t rb, bool& out) {
  long double l, r;
  if ((lk != qvDouble && rk != qvDouble) || !ExtendedOf(lk, lb, l) || !ExtendedOf(rk, rb, r)) return false;
  out = RelationHolds(relation, l, r);
  return true;
}
// Double <op> Double from memory to memory: the x87 loads and stores the
// operands itself, with no trip through integer registers on the chain from
// one step's result to the next. The same 80-bit step as FloatOperation.
[[gnu::always_inline]] inline bool DoubleInPlace(std::uint8_t op, const void* left, const void* right, void* out) {
  double ld, rd;
  std::memcpy(&ld, left, 8);
  std::memcpy(&rd, right, 8);
  const long double l = ld, r = rd;
  long double v;
  if (!FloatArithmetic(op, l, r, v)) return false;
  const double d = static_cast<double>(v);
  std::memcpy(out, &d, 8);
  return true;
}
// Any number as Binary and Relate read it (Currency as its scaled integer):
// the kind's own bytes of the 8, widened to the x87's 80 bits.
bool NumberOf(std::uint32_t kind, std::uint64_t bits, long double& out) {
  switch (kind) {
    case qvByte: out = static_cast<std::uint8_t>(bits); return true;
    case qvShortInt: out = static_cast<std::int8_t>(bits); return true;
    case qvWord: out = static_cast<std::uint16_t>(bits); return true;
    case qvSmallInt: out = static_cast<std::int16_t>(bits); return true;
    case qvCardinal: out = static_cast<std::uint32_t>(bits); return true;
    case qvInteger: out = static_cast<std::int32_t>(bits); return true;
    case qvInt64: case qvCurrency: out = static_cast<std::int64_t>(bits); return true;
    case qvUInt64: out = bits; return true;
    case qvSingle: out = std::bit_cast<float>(static_cast<std::uint32_t>(bits)); return true;
    case qvDouble: out = std::bit_cast<double>(bits); return true;
    default: return false;
  }
}
// The arithmetic FloatOperation leaves out: Single and Currency on either
// side, other integer kinds with a float. Binary's own 80-bit steps and
// result kind; Single keeps the upper word of the left's bytes, as a store
// of 4 bytes does.
[[gnu::noinline]] bool MixedOperation(std::uint8_t op, std::uint32_t lk, std::uint64_t lb, std::uint32_t rk,
                                      std::uint64_t rb, std::uint64_t& out, std::uint32_t& outKind) {
  const auto lk8 = static_cast<std::uint8_t>(lk), rk8 = static_cast<std::uint8_t>(rk);
  if (IsIntegerKind(lk8) && IsIntegerKind(rk8)) return false;
  if (op != qoAdd && op != qoSubtract && op != qoMultiply && op != qoDivide) return false;
  long double l, r;
  if (!NumberOf(lk, lb, l) || !NumberOf(rk, rb, r)) return false;
  const long double value = QelFloatBinary(op, l, r, lk == qvCurrency, rk == qvCurrency, IsIntegerKind(lk8));
  outKind = IsIntegerKind(lk8) ? rk : lk;
  if (outKind == qvSingle)
    out = (lb & 0xFFFFFFFF00000000ull) | std::bit_cast<std::uint32_t>(static_cast<float>(value));
  else if (outKind == qvDouble)
    out = std::bit_cast<std::uint64_t>(static_cast<double>(value));
  else
    out = static_cast<std::uint64_t>(QelRoundToInt64(value));
  return true;
}
// Relations FloatHolds leaves out, as TQelVarCompare::Relate puts them: a
// Currency against any other number is compared scaled.
[[gnu::noinline]] bool MixedHolds(std::uint8_t relation, std::uint32_t lk, std::uint64_t lb, std::uint32_t rk,
                                  std::uint64_t rb, bool& out) {
  if (IsIntegerKind(static_cast<std::uint8_t>(lk)) && IsIntegerKind(static_cast<std::uint8_t>(rk))) return false;
  long double l, r;
  if (!NumberOf(lk, lb, l) || !NumberOf(rk, rb, r)) return false;
  if (lk == qvCurrency && rk != qvCurrency) r *= 10000.0L;
  if (rk == qvCurrency && lk != qvCurrency) l *= 10000.0L;
  out = RelationHolds(relation, l, r);
  return true;
}
// The n (at most 8) bytes at p, zero-extended, and their store: one move of
// a fixed size per size, where a copy of a variable size becomes a string
// move that costs more than the step around it.
[[gnu::always_inline]] inline std::uint64_t LoadBytes(const std::byte* p, std::uint32_t n) {
  if (n == 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  if (n == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::uint64_t v = 0;
  std::memcpy(&v, p, std::min<std::uint32_t>(n, 8));
  return v;
}
[[gnu::always_inline]] inline void StoreBytes(std::byte* p, std::uint64_t v, std::uint32_t n) {
  if (n == 8) {
    std::memcpy(p, &v, 8);
  } else if (n == 4) {
    const auto w = static_cast<std::uint32_t>(v);
    std::memcpy(p, &w, 4);
  } else {
    std::memcpy(p, &v, std::min<std::uint32_t>(n, 8));
  }
}
// The low n bytes of v, the rest zero.
[[gnu::always_inline]] inline std::uint64_t LowBytes(std::uint64_t v, std::uint32_t n) {
  return n >= 8 ? v : v & ((std::uint64_t{1} << (8 * n)) - 1);
}
// What IndexRef adds to the base for an index of this kind (others add 0).
[[gnu::always_inline]] inline std::uint32_t IndexOffset(std::uint32_t kind, std::uint64_t bits) {
  switch (kind) {
    case qvByte: return static_cast<std::uint8_t>(bits);
    case qvWord: return static_cast<std::uint16_t>(bits);
    case qvShortInt: return static_cast<std::uint32_t>(static_cast<std::int8_t>(bits));
    case qvSmallInt: return static_cast<std::uint32_t>(static_cast<std::int16_t>(bits));
    case qvCardinal: case qvInteger: case qvInt64: case qvUInt64: return static_cast<std::uint32_t>(bits);
    default: return 0;
  }
}
bool FastIntegerPair(PQelVarData a, PQelVarData b) {
  return IsWideInteger(a->VarKind) && IsWideInteger(b->VarKind) && Own(a) && Own(b);
}
// Copies a plain value between cells the machine made.
bool CopyPlain(const H& h, PQelVarData from, PQelVarData to) {
  if (!VarTypeIsPlain[from->VarKind] || from->VarKind != to->VarKind || !Own(from) || !Own(to)) return false;
  // Storage of plain kinds is always 8 bytes: one fixed-size move.
  std::memcpy(Heap(h).Unchecked(to->Data), Heap(h).Unchecked(from->Data), 8);
  return true;
}

void Jump(H& h, std::int32_t target) {
  *h.Ip = QelPositionBefore(target);
  if (*h.Ip <= 0) throw EQelNoMoreOperation();
}

PQelVarData PushBool(const H& h, bool v) {
  PQelVarData c = h.Stack->PushNew(qvByte);
  Put<std::uint8_t>(h, c, v ? 1 : 0);
  return c;
}

// Stack and globals ----------------------------------------------------------------

void OpNop(H&) {}
void OpDebugBreak(H& h) {
  if (TQelDebuggerHook* hook = h.Data->DebuggerHook()) hook->Break(*h.Context);
}
void OpPushNew(H& h) { h.Stack->PushNew(K(h)); }
void OpPushNewMany(H& h) {
  for (std::int32_t i = 0, n = N2(h); i < n; ++i) h.Stack->PushNew(K(h));
}
void OpPop(H& h) { h.Stack->Pop(); }
void OpPopMany(H& h) { h.Stack->PopCount(std::max(0, N4(h))); }
void OpPushNewGlobal(H& h) { h.Data->GlobalStack().PushNew(K(h)); }
void OpPopToHeight(H& h) {
  while (h.Stack->Top() > std::max(0, A(h))) h.Stack->Pop();
}

// Jumps -------------------------------------------------------------------------------

// −1, 0 or 1 for a testable cell; 2 for a kind the jumps do not test.
int SignOf(const H& h, PQelVarData c, bool pointers) {
  if (!c->Data) return 2;
  auto sgn = [](auto v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  switch (c->VarKind) {
    case qvByte: return sgn(Load<std::uint8_t>(h, c));
    case qvShortInt: return sgn(Load<std::int8_t>(h, c));
    case qvWord: return sgn(Load<std::uint16_t>(h, c));
    case qvSmallInt: return sgn(Load<std::int16_t>(h, c));
    case qvCardinal: return sgn(Load<std::uint32_t>(h, c));
    case qvInteger: return sgn(Load<std::int32_t>(h, c));
    case qvInt64: case qvCurrency: return sgn(Load<std::int64_t>(h, c));
    case qvUInt64: return sgn(Load<std::uint64_t>(h, c));
    case qvSingle: return sgn(Load<float>(h, c));
    case qvDouble: return sgn(Load<double>(h, c));
    case qvPointer: case qvObject: case qvMethodPtr: return pointers ? sgn(Load<std::uint32_t>(h, c)) : 2;
    default: return 2;
  }
}

template <bool (*Test)(int), bool Pointers>
void OpJumpIf(H& h) {
  const int s = SignOf(h, Top(h), Pointers);
  h.Stack->Pop();
  if (s != 2 && Test(s)) Jump(h, A(h));
}
bool IsZero(int s) { return s == 0; }
bool NotZero(int s) { return s != 0; }
bool Positive(int s) { return s > 0; }
bool NotNegative(int s) { return s >= 0; }
bool Negative(int s) { return s < 0; }
bool NotPositive(int s) { return s <= 0; }
void OpJump(H& h) { Jump(h, A(h)); }

// Calls and returns ------------------------------------------------------------------

void OpPushReturn(H& h) {
  PQelVarData c = h.Stack->PushNew(qvReturnAddress);
  const std::int32_t words[2] = {A(h), B(h)};
  std::memcpy(Heap(h).Ptr(c->Data, 8), words, 8);
}
void OpSetReturnMeta(H& h) {
  PQelVarData c = h.Stack->TopCell();
  if (c && c->VarKind == qvReturnAddress && c->Data) Put(h, c, std::array<std::int32_t, 2>{Load<std::int32_t>(h, c), A(h)});
}
void ReturnFromTop(H& h, const char* invalid) {
  PQelVarData c = h.Stack->TopCell();
  if (!c || c->VarKind != qvReturnAddress || !c->Data) QelOperandError(h, invalid);
  const std::int32_t target = Load<std::int32_t>(h, c);
  h.Stack->Pop();
  Jump(h, target);
}
void OpReturn(H& h) {
  if (h.Stack->Top() == 0) throw EQelRunTimeError("Internal error: stack not valid");
  ReturnFromTop(h, "] Internal error: return stack value not valid");
}
void OpReturnUnwind(H& h) {
  while (h.Stack->Top() > 0 && h.Stack->TopCell()->VarKind != qvReturnAddress) h.Stack->Pop();
  if (h.Stack->Top() == 0) QelOperandError(h, "] Internal error: return stack position not valid");
  ReturnFromTop(h, "] Internal error: return stack position not valid");
}

// Operators and comparisons ----------------------------------------------------------

bool IsUnary(std::uint8_t op) { return op == qoNegate || op == qoBitNot || op == qoLogicalNot; }
bool IsBinary(std::uint8_t op) { return op >= qoAdd && op <= qoShiftLeft; }

bool FastBinary(H& h, std::uint8_t op) {
  TQelStack& s = *h.Stack;
  if (s.Top() < 2) return false;
  PQelVarData right = s.TopCell(), left = s.GetItem(s.Top() - 2);
  if (!FastIntegerPair(left, right)) return false;
  const auto l = static_cast<std::uint64_t>(WideValue(h, left)), r = static_cast<std::uint64_t>(WideValue(h, right));
  std::uint64_t v;
  switch (op) {
    case qoAdd: v = l + r; break;
    case qoSubtract: v = l - r; break;
    case qoMultiply: v = l * r; break;
    case qoBitAnd: v = l & r; break;
    case qoBitOr: v = l | r; break;
    case qoBitXor: v = l ^ r; break;
    default: return false;
  }
  StoreWide(h, left, v);
  s.Pop();
  return true;
}

void OpOperate(H& h) {
  const std::uint8_t op = K(h);
  if (IsBinary(op)) {
    if (FastBinary(h, op)) return;
    PQelVarData right = Top(h);
    PQelVarData left = DetachLocal(h, -1);
    h.Operation->Execute(op, left, right);
    h.Stack->Pop();
  } else {
    PQelVarData c = DetachLocal(h, 0);
    if (IsUnary(op)) h.Operation->Execute(op, c, nullptr);
  }
}

// Local operand addresses of the addressed forms count from the top with a bias.
PQelVarData Addressed(const H& h, std::int16_t s, int bias) {
  return s >= 0 ? Global(h, s) : CellAtIndex(h, *h.Stack, h.Stack->Top() + s - bias);
}

void OpOperateAddressed(H& h) {
  const std::uint8_t op = K(h);
  PQelVarData left = nullptr, right = nullptr;
  if (IsBinary(op)) {
    right = Addressed(h, S2(h), 0);
    left = Addressed(h, S4(h), 1);
  } else {
    left = Addressed(h, S2(h), 1);
  }
  PQelVarData copy = h.Stack->PushNew(left->VarKind);
  h.Helper->CopyVarData(left, copy);
  if (IsBinary(op) || IsUnary(op)) h.Operation->Execute(op, copy, right);
}

bool FastCompare(H& h) {
  TQelStack& s = *h.Stack;
  if (s.Top() < 2) return false;
  PQelVarData right = s.TopCell(), left = s.GetItem(s.Top() - 2);
  if (!FastIntegerPair(left, right)) return false;
  const std::int64_t l = WideValue(h, left), r = WideValue(h, right);
  bool v;
  switch (K(h)) {
    case qrEqual: v = l == r; break;
    case qrLess: v = l < r; break;
    case qrGreater: v = l > r; break;
    case qrGreaterOrEqual: v = l >= r; break;
    case qrLessOrEqual: v = l <= r; break;
    case qrNotEqual: v = l != r; break;
    default: v = false; break;
  }
  s.Pop();
  if (left->RefCount == 1) {
    // The left cell is this slot's alone: it becomes the Boolean in place.
    left->VarKind = qvByte;
    *static_cast<std::uint8_t*>(Heap(h).Unchecked(left->Data)) = v ? 1 : 0;
  } else {
    s.Pop();
    PushBool(h, v);
  }
  return true;
}

void OpCompare(H& h) {
  if (FastCompare(h)) return;
  const bool v = h.Compare->Compare(K(h), Local(h, -1), Top(h));
  h.Stack->PopCount(2);
  PushBool(h, v);
}
void OpCompareAddressed(H& h) {
  PQelVarData right = Addressed(h, S2(h), 0);
  PQelVarData left = Addressed(h, S4(h), 1);
  PushBool(h, h.Compare->Compare(K(h), left, right));
}

// Variables and constants -------------------------------------------------------------

TQelStack& StackOf(const H& h, bool global) { return global ? h.Data->GlobalStack() : *h.Stack; }
std::int64_t SlotOf(const H& h, std::int32_t a, bool global) { return global ? a : h.Stack->Top() - 1 + std::int64_t{a}; }

void OpPopToVar(H& h) {
  const bool global = F5(h) != 0;
  TQelStack& s = StackOf(h, global);
  PQelVarData target = Detach(h, s, SlotOf(h, A(h), global));
  PQelVarData top = Top(h);
  if (CopyPlain(h, top, target)) {
    h.Stack->Pop();
    return;
  }
  if (global)
    TQelVarHelper::CopyVarData(top, target, h.Data->GlobalMemory());
  else
    h.Helper->CopyVarData(top, target);
  h.Stack->Pop();
}
void OpPushVarCopy(H& h) {
  PQelVarData v = Var(h, A(h), F5(h) != 0);
  PQelVarData c = h.Stack->PushNew(v->VarKind);
  if (!CopyPlain(h, v, c)) h.Helper->CopyVarData(v, c);
}
void OpShareToVar(H& h) {
  const bool global = F5(h) != 0;
  TQelStack& s = StackOf(h, global);
  const std::int32_t slot = SlotOf(h, A(h), global);
  PQelVarData old = CellAtIndex(h, s, slot);
  PQelVarData top = Top(h);
  if (old == top) {
    h.Stack->Pop();
    return;
  }
  s.SetItem(slot, top);
  ReleaseVarData(s.Pool(), old);
  h.Stack->Pop();
}
void OpPushVarShared(H& h) { h.Stack->Push(Var(h, A(h), F5(h) != 0)); }
void OpStoreToOffset(H& h) {
  h.Helper->CopyVarData(Top(h), Local(h, A(h)));
  h.Stack->Pop();
}
void OpConvert(H& h) {
  PQelVarData c = DetachLocal(h, N2(h));
  if (c->VarKind != K(h)) h.Helper->ChangeVarType(c, K(h));
}

void Reset(const H& h, PQelVarData c, std::uint8_t kind) {
  h.Helper->FreeVarValue(c);
  c->IsReference = false;
  c->VarKind = kind;
  h.Helper->AllocVarValue(c);
}

void OpSetInt(H& h) {
  PQelVarData c = Top(h);
  if (!IsIntegerKind(c->VarKind)) Reset(h, c, qvInt64);
  h.Helper->SetAsInt64(c, L(h));
}
void OpSetFloat(H& h) {
  PQelVarData c = Top(h);
  if (!IsFloatKind(c->VarKind) && c->VarKind != qvCurrency) Reset(h, c, qvDouble);
  if (c->VarKind == qvSingle) Put(h, c, static_cast<float>(D(h)));
  else if (c->VarKind == qvDouble) Put(h, c, D(h));
  else Put(h, c, QelRoundToInt64(static_cast<long double>(D(h)) * 10000));
}
void OpSetPointer(H& h) {
  PQelVarData c = Top(h);
  if (c->VarKind != qvPointer && c->VarKind != qvObject) Reset(h, c, qvPointer);
  Put(h, c, static_cast<std::uint32_t>(A(h)));
}
// An index outside the table gives the empty text.
std::u16string StringConstant(const H& h, std::int32_t index) {
  TQelStringList& strings = h.Data->PE().Strings();
  return index >= 0 && index < strings.Count() ? strings.GetItem(index) : std::u16string();
}
// String cells share the image's constant text; other kinds get their own copy.
void SetStringConstant(H& h, PQelVarData c, std::int32_t index) {
  const TQelAddr text = c->VarKind == qvString && c->Data ? h.Data->TextConstant(index) : 0;
  if (text) h.Helper->AdoptText(c, text);
  else h.Helper->SetAsString(c, StringConstant(h, index));
}
void OpSetString(H& h) {
  PQelVarData c = Top(h);
  if (!IsTextKind(c->VarKind)) Reset(h, c, qvString);
  SetStringConstant(h, c, A(h));
}
void OpClearValue(H& h) {
  TQelStack& s = K(h) == 0 ? *h.Stack : h.Data->GlobalStack();
  PQelVarData c = CellAtIndex(h, s, s.Top() - 1);
  if (c->IsReference || !c->Data) return;
  if (IsTextKind(c->VarKind)) h.Helper->SetAsString(c, u"");
  else if (const std::uint32_t n = VarTypeSize[c->VarKind]) std::memset(Heap(h).Ptr(c->Data, n), 0, n);
}
template <std::uint8_t Kind, class T>
void OpPushConst(H& h) {
  Put(h, h.Stack->PushNew(Kind), OperandAt<T>(h.Op, 1));
}
void OpPushString(H& h) { SetStringConstant(h, h.Stack->PushNew(qvString), A(h)); }
void OpStoreRunTime(H& h) {
  TQelStack& g = h.Data->GlobalStack();
  Put(h, CellAtIndex(h, g, g.Top() - 1), h.Data->RunTimeHandle);
}

// References and addresses -------------------------------------------------------------

PQelVarData PushReference(const H& h, std::uint8_t kind, TQelAddr storage) {
  return h.Stack->PushReference(kind, storage);
}

void OpFieldRef(H& h) {
  const std::uint32_t base = Load<std::uint32_t>(h, Top(h));
  const std::uint32_t addr = base + static_cast<std::uint32_t>(A(h));
  // Native code faults on a field of nil; only its address may be taken.
  if (base == 0 && !F6(h)) TQelScriptHeap::RaiseAccess(addr);
  h.Stack->Pop();
  if (F6(h)) Put(h, h.Stack->PushNew(F5(h)), addr);
  else PushReference(h, F5(h), addr);
}
void OpIndexRef(H& h) {
  PQelVarData t = Top(h);
  std::uint32_t offset = 0;
  switch (t->VarKind) {
    case qvByte: offset = Load<std::uint8_t>(h, t); break;
    case qvWord: offset = Load<std::uint16_t>(h, t); break;
    case qvShortInt: offset = static_cast<std::uint32_t>(Load<std::int8_t>(h, t)); break;
    case qvSmallInt: offset = static_cast<std::uint32_t>(Load<std::int16_t>(h, t)); break;
    case qvCardinal: case qvInteger: case qvInt64: case qvUInt64: offset = Load<std::uint32_t>(h, t); break;
    default: break;
  }
  const std::uint32_t base = Load<std::uint32_t>(h, Local(h, -1));
  if (base == 0 && !F2(h)) TQelScriptHeap::RaiseAccess(offset);  // as for a field of nil
  h.Stack->Pop();
  h.Stack->Pop();
  if (F2(h)) Put(h, h.Stack->PushNew(K(h)), base + offset);
  else PushReference(h, K(h), base + offset);
}
void OpDetach(H& h) { DetachLocal(h, 0); }
void OpPushVarAddress(H& h) {
  const TQelAddr addr = Var(h, A(h), F5(h) != 0)->Data;
  if (F6(h) == 0) {
    h.Stack->Pop();
    Put(h, h.Stack->PushNew(qvPointer), static_cast<std::uint32_t>(addr));
  } else {
    PushReference(h, qvPointer, addr);  // on the variable's own storage
  }
}

// Increments -----------------------------------------------------------------------------

template <int Sign>
void Increment(H& h, PQelVarData c) {
  const std::uint32_t by = static_cast<std::uint32_t>(B(h));
  if (!c->Data) return;
  switch (c->VarKind) {
    case qvByte: case qvShortInt: Put<std::uint8_t>(h, c, static_cast<std::uint8_t>(Load<std::uint8_t>(h, c) + Sign * by)); break;
    case qvWord: case qvSmallInt: Put<std::uint16_t>(h, c, static_cast<std::uint16_t>(Load<std::uint16_t>(h, c) + Sign * by)); break;
    case qvCardinal: case qvInteger: Put<std::uint32_t>(h, c, Load<std::uint32_t>(h, c) + Sign * by); break;
    case qvInt64: case qvUInt64: Put<std::uint64_t>(h, c, Load<std::uint64_t>(h, c) + static_cast<std::uint64_t>(Sign) * by); break;
    case qvSingle: Put<float>(h, c, static_cast<float>(Load<float>(h, c) + Sign * static_cast<double>(by))); break;
    case qvDouble: Put<double>(h, c, Load<double>(h, c) + Sign * static_cast<double>(by)); break;
    case qvCurrency: Put<std::int64_t>(h, c, Load<std::int64_t>(h, c) + Sign * static_cast<std::int64_t>(by) * 10000); break;
    default: break;
  }
}
template <int Sign, bool Global>
void OpIncrement(H& h) {
  Increment<Sign>(h, Var(h, A(h), Global));
}

void OpCallStackText(H& h) {
  PQelVarData c = Top(h);
  if (IsTextKind(c->VarKind)) h.Helper->SetAsString(c, h.Context->GetCallStackText(300));
}

void OpUnavailable(H& h) {
  QelOperandError(h, ("] Operation " + std::to_string(h.Op->OpCode) + " is not available").c_str());
}

std::array<TQelOpHandler, 256> MakeTable() {
  std::array<TQelOpHandler, 256> t{};
  t.fill(OpUnavailable);
  for (int c : {0, 35, 36, 37, 38}) t[static_cast<std::size_t>(c)] = OpNop;
  t[ocReserved34] = [](H&) {};
  t[ocPushNew] = OpPushNew;
  t[ocPushNewMany] = OpPushNewMany;
  t[ocPopA] = t[ocPopB] = OpPop;
  t[ocPopMany] = OpPopMany;
  t[ocPushNewGlobal] = OpPushNewGlobal;
  t[ocPopToHeight] = OpPopToHeight;
  t[ocJumpA] = t[ocJumpB] = OpJump;
  t[ocJumpIfZero] = OpJumpIf<IsZero, true>;
  t[ocJumpIfNotZero] = OpJumpIf<NotZero, true>;
  t[ocJumpIfGreaterZero] = OpJumpIf<Positive, false>;
  t[ocJumpIfGreaterEqualZero] = OpJumpIf<NotNegative, false>;
  t[ocJumpIfLessZero] = OpJumpIf<Negative, false>;
  t[ocJumpIfLessEqualZero] = OpJumpIf<NotPositive, false>;
  t[ocPushReturn] = OpPushReturn;
  t[ocSetReturnMeta] = OpSetReturnMeta;
  t[ocReturn] = OpReturn;
  t[ocReturnUnwind] = OpReturnUnwind;
  t[ocOperate] = OpOperate;
  t[ocOperateAddressed] = OpOperateAddressed;
  t[ocCompare] = OpCompare;
  t[ocCompareAddressed] = OpCompareAddressed;
  t[ocPopToVar] = OpPopToVar;
  t[ocPushVarCopy] = OpPushVarCopy;
  t[ocShareToVar] = OpShareToVar;
  t[ocPushVarShared] = OpPushVarShared;
  t[ocStoreToOffset] = OpStoreToOffset;
  t[ocConvert] = OpConvert;
  t[ocSetInt] = OpSetInt;
  t[ocSetFloat] = OpSetFloat;
  t[ocSetPointer] = OpSetPointer;
  t[ocSetString] = OpSetString;
  t[ocClearValue] = OpClearValue;
  t[ocPushIntA] = t[ocPushIntB] = OpPushConst<qvInteger, std::int32_t>;
  t[ocPushCardinal] = OpPushConst<qvCardinal, std::uint32_t>;
  t[ocPushInt64] = OpPushConst<qvInt64, std::int64_t>;
  t[ocPushUInt64] = OpPushConst<qvUInt64, std::uint64_t>;
  t[ocPushSingle] = OpPushConst<qvSingle, float>;
  t[ocPushDouble] = OpPushConst<qvDouble, double>;
  t[ocPushPointer] = OpPushConst<qvPointer, std::uint32_t>;
  t[ocPushString] = OpPushString;
  t[ocStoreRunTime] = OpStoreRunTime;
  t[ocFieldRef] = OpFieldRef;
  t[ocIndexRef] = OpIndexRef;
  t[ocDetach] = OpDetach;
  t[ocPushVarAddress] = OpPushVarAddress;
  t[ocGlobalIncrement] = OpIncrement<1, true>;
  t[ocLocalIncrement] = OpIncrement<1, false>;
  t[ocGlobalDecrement] = OpIncrement<-1, true>;
  t[ocLocalDecrement] = OpIncrement<-1, false>;
  t[ocCallStackText] = OpCallStackText;
  t[ocDebugBreak] = OpDebugBreak;
  t[ocTryFinally] = QelOpTryFinally;
  t[ocTryExcept] = QelOpTryExcept;
  t[ocHandlerBegin] = QelOpHandlerBegin;
  t[ocHandlerEnd] = QelOpHandlerEnd;
  t[ocLeaveTry] = QelOpLeaveTry;
  t[ocRaise] = QelOpRaise;
  t[ocPushException] = QelOpPushException;
  qel_ops::AddObjectHandlers(t);
  qel_ops::AddNativeCallHandlers(t);
  return t;
}

// A hole in the table is a build fault: stop before any script runs.
std::array<TQelOpHandler, 256> CheckedTable() {
  std::array<TQelOpHandler, 256> t = MakeTable();
  if (const int empty = QelFirstEmptyHandler(t.data()); empty >= 0) {
    std::fprintf(stderr, "Assertion failure: operation %d has no handler\n", empty);
    std::abort();
  }
  return t;
}

const std::array<TQelOpHandler, 256> kHandlers = CheckedTable();

}  // namespace

int QelFirstEmptyHandler(const TQelOpHandler* table) {
  for (int c = 0; c < kQelOpCodeCount; ++c)
    if (!table[c] || table[c] == OpUnavailable) return c;
  return -1;
}

const TQelOpHandler* QelOpHandlers() { return kHandlers.data(); }

namespace {

// A step hook or a debugger hook sees every operation: the stepped loop.
inline bool Stepped(const TQelExecutionContext& ctx, const TQelHandlerContext& hc) {
  return ctx.OnStep || hc.Data->DebuggerHook();
}

// With a step hook: every operation through its handler, the hooks before each.
void SteppedSteps(TQelExecutionContext& ctx, TQelHandlerContext& hc) {
  const TQelOpHandler* table = kHandlers.data();
  const std::int32_t count = hc.OpList->Count();
  const TQelOpDefault* base = hc.OpList->GetItem(0);
  // Threaded dispatch: every inlined operation ends in a jump of its own, so
  // that the branch predictor learns which operation follows which. The rest
  // go through the handler table.
  // Label addresses exist only inside this function: the table is filled per run.
  std::array<void*, 256> kLabels;
  {
    auto& t = kLabels;
    t.fill(&&generic);
    t[ocPushVarCopy] = &&pushVarCopy;
    t[ocPopToVar] = &&popToVar;
    t[ocPushIntA] = &&pushInt;
    t[ocOperate] = &&operate;
    t[ocCompare] = &&compare;
    t[ocJumpIfZero] = &&jumpIfZero;
    t[ocJumpIfNotZero] = &&jumpIfNotZero;
    t[ocJumpA] = &&jump;
    t[ocLocalIncrement] = &&localIncrement;
    t[ocPopA] = &&pop;
    t[ocPushNew] = &&pushNew;
    t[ocPushReturn] = &&pushReturn;
    t[ocReturn] = &&doReturn;
  }
#define VX_QEL_NEXT                                                                                          \
  do {                                                                                                       \
    if (ctx.Stop) return;                                                                                    \
    if (ctx.Ip < 0 || ctx.Ip >= count)                                                                       \
      throw EQelRunTimeError("[" + std::to_string(ctx.Ip) + "] Code position outside the program");          \
    hc.Op = base + ctx.Ip;                                                                                   \
    if (TQelDebuggerHook* hook = hc.Data->DebuggerHook()) hook->Step(ctx);                                   \
    if (ctx.OnStep) ctx.OnStep(ctx);                                                                         \
    if (ctx.Attention.load(std::memory_order_relaxed) && ctx.OnAttention) ctx.OnAttention(ctx);              \
    goto* kLabels[hc.Op->OpCode];                                                                            \
  } while (0)
#define VX_QEL_STEP(label, call) \
  label:                         \
  call;                          \
  ++ctx.Ip;                      \
  VX_QEL_NEXT

  VX_QEL_NEXT;
  VX_QEL_STEP(generic, table[hc.Op->OpCode](hc));
  VX_QEL_STEP(pushVarCopy, OpPushVarCopy(hc));
  VX_QEL_STEP(popToVar, OpPopToVar(hc));
  VX_QEL_STEP(pushInt, (OpPushConst<qvInteger, std::int32_t>(hc)));
  VX_QEL_STEP(operate, OpOperate(hc));
  VX_QEL_STEP(compare, OpCompare(hc));
  VX_QEL_STEP(jumpIfZero, (OpJumpIf<IsZero, true>(hc)));
  VX_QEL_STEP(jumpIfNotZero, (OpJumpIf<NotZero, true>(hc)));
  VX_QEL_STEP(jump, OpJump(hc));
  VX_QEL_STEP(localIncrement, (OpIncrement<1, false>(hc)));
  VX_QEL_STEP(pop, OpPop(hc));
  VX_QEL_STEP(pushNew, OpPushNew(hc));
  VX_QEL_STEP(pushReturn, OpPushReturn(hc));
  VX_QEL_STEP(doReturn, OpReturn(hc));
#undef VX_QEL_STEP
#undef VX_QEL_NEXT
}

}  // namespace

namespace {
// The kinds of the 8-byte constants the run loop pushes itself.
constexpr std::array<std::uint32_t, 256> MakeConstKinds() {
  std::array<std::uint32_t, 256> t{};
  t[ocPushInt64] = qvInt64;
  t[ocPushUInt64] = qvUInt64;
  t[ocPushDouble] = qvDouble;
  return t;
}
constexpr std::array<std::uint32_t, 256> kConstKind = MakeConstKinds();

}  // namespace

namespace {

// Whether the value a shared push of a local at i puts on the stack is only
// read before it leaves (by an operation's right operand, a compare, an
// element or field reference, a store from it, a pop) with nothing written in
// between that could be the variable: then a copy does the same. Follows the
// straight-line operations after it; anything else answers no.
bool SharedPushOnlyRead(const TQelOpDefault* ops, std::int32_t count, std::int32_t i) {
  // Heights relative to the one before the push; the pushed value sits at 0.
  std::int32_t h = 1;
  constexpr std::int32_t item = 0;
  for (std::int32_t k = i + 1; k < count && k < i + 16; ++k) {
    const TQelOpDefault* op = ops + k;
    const bool local = OperandAt<std::uint8_t>(op, 5) == 0;
    switch (op->OpCode) {
      case ocPushVarCopy: ++h; break;
      case ocPushVarShared:
        if (local && LocalRel(h, OperandAt<std::int32_t>(op, 1)) == item) return false;  // shared again
        ++h;
        break;
      case ocPushIntA: case ocPushIntB: case ocPushInt64: case ocPushUInt64: case ocPushDouble: case ocPushString:
      case ocPushNew:
        ++h;
        break;
      case ocOperate: {
        const std::uint8_t o = OperandAt<std::uint8_t>(op, 1);
        if (!IsBinary(o)) return false;
        if (h - 1 == item) return true;    // read as the right operand
        if (h - 2 == item) return false;  // written in place
        --h;
        break;
      }
      case ocCompare:
        if (h - 2 <= item) return h - 2 == item || h - 1 == item;
        --h;
        break;
      case ocIndexRef:
        if (h - 2 <= item) return h - 2 == item || h - 1 == item;
        --h;
        break;
      case ocFieldRef:
        if (h - 1 == item) return true;
        break;
      case ocDetach: break;  // replaces a reference on the top, writes no variable
      case ocPopToVar:
        if (h - 1 == item) return local && LocalRel(h, OperandAt<std::int32_t>(op, 1)) != item;
        return false;  // a variable written while the value is on the stack
      case ocPopA: case ocPopB:
        if (h - 1 == item) return true;
        --h;
        break;
      default: return false;
    }
  }
  return false;
}

// The operation at i alone.
std::uint8_t SingleShape(const TQelOpDefault* ops, std::int32_t count, std::int32_t i) {
  const TQelOpDefault* op = ops + i;
  const bool local = OperandAt<std::uint8_t>(op, 5) == 0;
  const std::int32_t t = OperandAt<std::int32_t>(op, 1);
  const bool inside = t >= 2 && t < count;
  switch (op->OpCode) {
    case ocPushVarCopy: return local ? rsPushVarCopy : rsGeneric;
    case ocPushVarShared: return local ? rsPushShared : rsGeneric;
    case ocPopToVar: return local ? rsPopToVar : rsGeneric;
    case ocPushIntA: case ocPushIntB: return rsPushInt;
    case ocPushInt64: case ocPushUInt64: case ocPushDouble: return rsPushConst8;
    case ocOperate: return rsOperate;
    case ocCompare: return rsCompare;
    case ocJumpIfZero: case ocJumpIfNotZero: return inside ? rsJumpIf : rsGeneric;
    case ocJumpA: case ocJumpB: return inside ? rsJump : rsGeneric;
    case ocLocalIncrement: return rsLocalIncrement;
    case ocLocalDecrement: return rsLocalDecrement;
    case ocPopA: case ocPopB: return rsPop;
    case ocPushNew: return rsPushNew;
    case ocPushReturn: return rsPushReturn;
    case ocReturn: return rsReturn;
    case ocIndexRef: return OperandAt<std::uint8_t>(op, 2) == 0 ? rsIndexRef : rsGeneric;
    case ocFieldRef: return OperandAt<std::uint8_t>(op, 6) == 0 ? rsFieldRef : rsGeneric;
    case ocStoreToOffset: return rsStoreToOffset;
    case ocPopMany: return rsPopMany;
    default: return rsGeneric;
  }
}

// How many operations each shape runs.
constexpr std::array<std::uint8_t, rsCount> MakeShapeLengths() {
  std::array<std::uint8_t, rsCount> t{};
  for (auto& n : t) n = 1;
  for (auto s : {rsCopyAssign, rsIncrementJump, rsCall, rsIndexRead, rsFieldRead, rsOperateStore, rsPopPushNew,
                 rsStoreReload, rsTestLocal})
    t[s] = 2;
  t[rsOperateConst] = 3;
  for (auto s : {rsJumpWhenEqual, rsJumpWhenLess, rsJumpWhenGreater, rsJumpWhenGreaterOrEqual, rsJumpWhenLessOrEqual,
                 rsJumpWhenNotEqual, rsOperateAssign, rsAddAssign, rsTextAppend, rsJumpWhenLocals, rsIncrementStore,
                 rsJumpWhenAddress})
    t[s] = 4;
  t[rsIncrementStoreJump] = 5;
  t[rsElementRef] = 5;
  t[rsElementRead] = 6;
  t[rsElementAccumulate] = 8;
  t[rsElementStore] = 8;
  t[rsElementTest] = 8;
  t[rsFieldUpdate] = 9;
  t[rsLocalFieldRef] = 2;
  t[rsLocalFieldRead] = 3;
  t[rsFieldIncrement] = 4;
  t[rsFieldElementRef] = 6;
  t[rsLocalFieldOperate] = 3;
  t[rsStorePop] = 2;
  t[rsAppendTexts] = 6;  // the shortest; its window holds its length
  t[rsAddLoop] = 5;
  t[rsAccumulateLoop] = 8;
  t[rsStoreLoop] = 8;
  return t;
}
constexpr std::array<std::uint8_t, rsCount> kShapeLength = MakeShapeLengths();

// The longest window a shape reads (a field update and one more).
constexpr std::int32_t kWindow = 10;
// The most operations one form runs in sequence (a text append of six
// operands, a translated step).
constexpr std::int32_t kLongestForm = 32;

// The inline form the window w (m operations from position i of a list of
// count) starts with, read as the layout the form was written for.
std::uint8_t FusedShape(const TQelOpDefault* w, std::int32_t m, std::int32_t count) {
  auto code = [&](std::int32_t j) { return j < m ? int{w[j].OpCode} : -1; };
  // Operations with a global operand (flag byte set) go to their handlers.
  auto local = [&](std::int32_t j) { return OperandAt<std::uint8_t>(w + j, 5) == 0; };
  // Jump targets the loop may go to without a check: inside the program and
  // not the quiet end (0 or 1), which the handlers take care of.
  auto target = [&](std::int32_t j) {
    if (j >= m) return false;
    const std::int32_t t = OperandAt<std::int32_t>(w + j, 1);
    return t >= 2 && t < count;
  };
  auto isJump = [&](std::int32_t j) { return (code(j) == ocJumpA || code(j) == ocJumpB) && target(j); };
  auto isPushInt = [](int c) { return c == ocPushIntA || c == ocPushIntB; };
  auto isCopy = [&](std::int32_t j) { return code(j) == ocPushVarCopy && local(j); };
  // The relation under which copy, operand, compare and conditional jump from j jump.
  auto jumpWhen = [&](std::int32_t j) -> std::uint8_t {
    static constexpr std::uint8_t kTaken[7] = {rsGeneric,         rsJumpWhenEqual,          rsJumpWhenLess,
                                               rsJumpWhenGreater, rsJumpWhenGreaterOrEqual, rsJumpWhenLessOrEqual,
                                               rsJumpWhenNotEqual};
    static constexpr std::uint8_t kNotTaken[7] = {rsGeneric,           rsJumpWhenNotEqual,    rsJumpWhenGreaterOrEqual,
                                                  rsJumpWhenLessOrEqual, rsJumpWhenLess,      rsJumpWhenGreater,
                                                  rsJumpWhenEqual};
    const std::uint8_t relation = OperandAt<std::uint8_t>(w + j + 2, 1);
    if (relation < 1 || relation > 6 || !target(j + 3)) return rsGeneric;
    if (code(j + 3) == ocJumpIfNotZero) return kTaken[relation];
    if (code(j + 3) == ocJumpIfZero) return kNotTaken[relation];
    return rsGeneric;
  };
  // Copies of locals j (array) and j + 1 (index), the element size, multiply,
  // element reference, binary operation.
  auto elementRef = [&](std::int32_t j) {
    return isCopy(j) && isCopy(j + 1) && isPushInt(code(j + 2)) && code(j + 3) == ocOperate &&
           OperandAt<std::uint8_t>(w + j + 3, 1) == qoMultiply && code(j + 4) == ocIndexRef &&
           OperandAt<std::uint8_t>(w + j + 4, 2) == 0;
  };
  // Kinds a read in place takes: the ones a slot holds (a form never runs on others).
  auto valueKind = [](std::uint8_t kind) { return QelSlotMayHoldValue[kind] && kind != qvReturnAddress; };
  auto elementRead = [&](std::int32_t j) {
    return elementRef(j) && valueKind(OperandAt<std::uint8_t>(w + j + 4, 1)) && code(j + 5) == ocOperate &&
           IsBinary(OperandAt<std::uint8_t>(w + j + 5, 1));
  };
  // A constant the loop pushes itself, or a copy of a local.
  auto operand = [&](std::int32_t j) {
    const int c = code(j);
    return isPushInt(c) || (c >= 0 && kConstKind[static_cast<std::size_t>(c)]) || isCopy(j);
  };
  auto fieldReference = [&](std::int32_t j) { return code(j) == ocFieldRef && OperandAt<std::uint8_t>(w + j, 6) == 0; };
  auto fieldUpdate = [&](std::int32_t j) {
    return fieldReference(j + 1) && isCopy(j + 2) && fieldReference(j + 3) &&
           valueKind(OperandAt<std::uint8_t>(w + j + 3, 5)) && code(j + 4) == ocDetach &&
           operand(j + 5) && code(j + 6) == ocOperate && IsBinary(OperandAt<std::uint8_t>(w + j + 6, 1)) &&
           code(j + 7) == ocStoreToOffset && OperandAt<std::int32_t>(w + j + 7, 1) == -1 &&
           (code(j + 8) == ocPopA || code(j + 8) == ocPopB);
  };
  const bool tested = (code(1) == ocJumpIfZero || code(1) == ocJumpIfNotZero) && target(1);
  switch (code(0)) {
    case ocPushVarShared: return local(0) && tested ? rsTestLocal : rsGeneric;
    case ocPushVarCopy:
      if (!local(0)) return rsGeneric;
      if (tested) return rsTestLocal;
      if (isCopy(1) && code(2) == ocCompare && (code(3) == ocJumpIfZero || code(3) == ocJumpIfNotZero) &&
          jumpWhen(0) != rsGeneric)
        return rsJumpWhenLocals;
      if (code(1) == ocPopToVar && local(1)) return rsCopyAssign;
      if (code(1) == ocPushPointer && code(2) == ocCompare) {
        const std::uint8_t relation = OperandAt<std::uint8_t>(w + 2, 1);
        if ((relation == qrEqual || relation == qrNotEqual) && jumpWhen(0) != rsGeneric) return rsJumpWhenAddress;
      }
      if (isPushInt(code(1))) {
        if (code(2) == ocCompare) {
          if (const std::uint8_t when = jumpWhen(0); when != rsGeneric) return when;
        } else if (code(2) == ocOperate) {
          return rsOperateConst;
        }
        return rsPushVarCopy;
      }
      if (isCopy(1) && code(2) == ocOperate && code(3) == ocPopToVar && local(3))
        return OperandAt<std::uint8_t>(w + 2, 1) == qoAdd ? rsAddAssign : rsOperateAssign;
      if (elementRead(0)) return rsElementRead;
      if (elementRead(1) && code(7) == ocPopToVar && local(7)) return rsElementAccumulate;
      if (elementRef(0) && operand(5)) {
        if (code(6) == ocStoreToOffset && OperandAt<std::int32_t>(w + 6, 1) == -1 && (code(7) == ocPopA || code(7) == ocPopB))
          return rsElementStore;
        const std::uint8_t relation = OperandAt<std::uint8_t>(w + 6, 1);
        if (code(6) == ocCompare && relation >= 1 && relation <= 6 &&
            (code(7) == ocJumpIfZero || code(7) == ocJumpIfNotZero) && target(7))
          return rsElementTest;
      }
      if (elementRef(0)) return rsElementRef;
      if (fieldUpdate(0)) return rsFieldUpdate;
      if (code(1) == ocPushString && code(2) == ocOperate && OperandAt<std::uint8_t>(w + 2, 1) == qoAdd &&
          code(3) == ocPopToVar && local(3) && WideA(w + 3) == WideA(w) - 1)
        return rsTextAppend;
      // o.f of a local object: the copy is never made.
      if (fieldReference(1)) {
        const int after = code(2);
        if (isCopy(2) && isPushInt(code(3)) && code(4) == ocOperate && OperandAt<std::uint8_t>(w + 4, 1) == qoMultiply &&
            code(5) == ocIndexRef && OperandAt<std::uint8_t>(w + 5, 2) == 0)
          return rsFieldElementRef;
        if ((after == ocLocalIncrement || after == ocLocalDecrement) && OperandAt<std::int32_t>(w + 2, 1) == 0 &&
            (code(3) == ocPopA || code(3) == ocPopB) && IsWideInteger(OperandAt<std::uint8_t>(w + 1, 5)))
          return rsFieldIncrement;
        if (after == ocOperate && IsBinary(OperandAt<std::uint8_t>(w + 2, 1)) && valueKind(OperandAt<std::uint8_t>(w + 1, 5)))
          return rsLocalFieldOperate;
        return after == ocDetach && valueKind(OperandAt<std::uint8_t>(w + 1, 5)) ? rsLocalFieldRead : rsLocalFieldRef;
      }
      return rsPushVarCopy;
    case ocLocalIncrement:
      // Inc(local) itself, or local := local + constant written as one (see Rewrite).
      if (code(1) == ocNop && code(2) == ocNop && code(3) == ocNop)
        return isJump(4) ? rsIncrementStoreJump : rsIncrementStore;
      return isJump(1) ? rsIncrementJump : rsLocalIncrement;
    case ocOperate: return code(1) == ocPopToVar && local(1) ? rsOperateStore : rsOperate;
    case ocPopToVar:  // local := value, then that local read again
      return local(0) && isCopy(1) && WideA(w + 1) == WideA(w) + 1 ? rsStoreReload : rsGeneric;
    case ocPopA:
    case ocPopB: return code(1) == ocPushNew ? rsPopPushNew : rsPop;
    case ocPushReturn: return isJump(1) ? rsCall : rsPushReturn;
    case ocIndexRef:  // a reference (not the address as a value), read at once by an operation or kept
      if (OperandAt<std::uint8_t>(w, 2) != 0) return rsGeneric;
      return code(1) == ocOperate && IsBinary(OperandAt<std::uint8_t>(w + 1, 1)) && valueKind(OperandAt<std::uint8_t>(w, 1))
                 ? rsIndexRead
                 : rsIndexRef;
    case ocStoreToOffset:
      return OperandAt<std::int32_t>(w, 1) == -1 && (code(1) == ocPopA || code(1) == ocPopB) ? rsStorePop : rsGeneric;
    case ocFieldRef:
      if (OperandAt<std::uint8_t>(w, 6) != 0) return rsGeneric;
      return code(1) == ocDetach && valueKind(OperandAt<std::uint8_t>(w, 5)) ? rsFieldRead : rsFieldRef;
    default: return rsGeneric;
  }
}

// Rewrites the window w (m operations from position i) into the layout the
// inline forms are written for, where it is an equivalent one; the lowest
// and highest positions changed go to lo and hi (lo > hi: none).
void Rewrite(TQelOpDefault* w, std::int32_t m, bool sharedInPlace, std::int32_t& lo, std::int32_t& hi) {
  auto code = [&](std::int32_t j) { return j < m ? int{w[j].OpCode} : -1; };
  auto local = [&](std::int32_t j) { return OperandAt<std::uint8_t>(w + j, 5) == 0; };
  auto isPushInt = [](int c) { return c == ocPushIntA || c == ocPushIntB; };
  auto isCopy = [&](std::int32_t j) { return code(j) == ocPushVarCopy && local(j); };
  auto setA = [&](std::int32_t j, std::int32_t a) { std::memcpy(reinterpret_cast<std::uint8_t*>(w + j) + 1, &a, 4); };
  auto changed = [&](std::int32_t j) {
    lo = std::min(lo, j);
    hi = std::max(hi, j);
  };
  lo = kWindow;
  hi = -1;
  // A variable pushed shared, operated on in place and popped, or stored
  // back to itself: local := local <op> ...
  if (sharedInPlace) {
    const std::int32_t x = OperandAt<std::int32_t>(w, 1);
    std::int32_t h = 1;
    for (std::int32_t k = 1; k < m; ++k) {
      const int c = code(k);
      if (c == ocOperate && h == 2) {
        const bool pop = code(k + 1) == ocPopA || code(k + 1) == ocPopB;
        const bool self = code(k + 1) == ocPopToVar && local(k + 1) && WideA(w + k + 1) == std::int64_t{x} - 1;
        if ((pop || self) && x > std::numeric_limits<std::int32_t>::min()) {
          w[0].OpCode = ocPushVarCopy;
          w[k + 1] = TQelOpDefault{ocPopToVar, x - 1, 0};
          changed(0);
          changed(k + 1);
        }
        break;
      }
      // Only the pushes of a right operand may come between.
      if (c == ocPushIntA || c == ocPushIntB || c == ocPushString || (c >= 0 && kConstKind[static_cast<std::size_t>(c)]) ||
          (c == ocPushVarCopy && local(k)))
        ++h;
      else if (c == ocOperate && h > 2 && IsBinary(OperandAt<std::uint8_t>(w + k, 1)))
        --h;
      else if (c == ocIndexRef && h > 2)
        --h;
      else
        break;
    }
  }
  // The element size before the index: the index first (one slot less
  // deep), then the size. Only the product's low word reaches the element's
  // address, the same in either order.
  for (std::int32_t k = 1; k + 3 < m; ++k) {
    if (isPushInt(code(k)) && isCopy(k + 1) && FitsInt32(WideA(w + k + 1) + 1) && code(k + 2) == ocOperate &&
        OperandAt<std::uint8_t>(w + k + 2, 1) == qoMultiply && code(k + 3) == ocIndexRef) {
      const TQelOpDefault size = w[k];
      w[k] = w[k + 1];
      setA(k, OperandAt<std::int32_t>(w + k, 1) + 1);
      w[k + 1] = size;
      changed(k);
      changed(k + 1);
    }
  }
  // local := local + constant (not negative; an Integer or an Int64 of
  // Integer range) is Inc(local, constant) for integers, and runs the steps
  // for every other kind.
  const bool smallConst =
      (isPushInt(code(1)) && OperandAt<std::int32_t>(w + 1, 1) >= 0) ||
      (code(1) == ocPushInt64 && OperandAt<std::int64_t>(w + 1, 1) >= 0 &&
       OperandAt<std::int64_t>(w + 1, 1) <= std::numeric_limits<std::int32_t>::max());
  if (isCopy(0) && smallConst && code(2) == ocOperate &&
      OperandAt<std::uint8_t>(w + 2, 1) == qoAdd && code(3) == ocPopToVar && local(3) &&
      WideA(w + 3) == WideA(w) - 1) {
    w[0] = TQelOpDefault{ocLocalIncrement, OperandAt<std::int32_t>(w, 1), OperandAt<std::int32_t>(w + 1, 1)};
    w[1] = w[2] = w[3] = TQelOpDefault{ocNop, 0, 0};
    changed(0);
    changed(3);
  }
  // field := operand <op> field: the field's copy and read first (the
  // object copy one slot less deep, the operand one more), flag 1 on the
  // operation for the operands' order.
  if (isCopy(0) && code(1) == ocFieldRef && OperandAt<std::uint8_t>(w + 1, 6) == 0 &&
      (isPushInt(code(2)) || (code(2) >= 0 && kConstKind[static_cast<std::size_t>(code(2))]) || isCopy(2)) &&
      isCopy(3) && code(4) == ocFieldRef && code(5) == ocDetach && code(6) == ocOperate &&
      OperandAt<std::uint8_t>(w + 6, 5) == 0 && FitsInt32(WideA(w + 3) + 1) && (!isCopy(2) || FitsInt32(WideA(w + 2) - 1))) {
    const TQelOpDefault value = w[2];
    w[2] = w[3];
    setA(2, OperandAt<std::int32_t>(w + 2, 1) + 1);
    w[3] = w[4];
    w[4] = w[5];
    w[5] = value;
    if (isCopy(5)) setA(5, OperandAt<std::int32_t>(w + 5, 1) - 1);
    reinterpret_cast<std::uint8_t*>(w + 6)[5] = 1;
    changed(2);
    changed(6);
  }
}

// x := x + text (+ text ...), x a field or a local: texts appended where
// x's text lies. The heads: a copy of a local (the object), the field's
// reference, a copy of the same local with the same field read (Detach),
// ending in the store through the reference and the pop; a copy of a local
// ending in the store into it; a shared push of a local ending in a pop or
// the store into it (the variable written in place: no operand may read
// it). Between, operands added in turn (x + a + b or x + (a + b): either
// way the texts in their order): a text constant, a copy of a local, or a
// field or element of a text kind whose base is a local or a field of one
// (an array in a field), the element size before or after the index. All
// of one kind, the field's where x is one. Locals are the ones below the
// statement's start. For a local x, only what the one-operand form
// (rsTextAppend) does not take, and only statements with a text constant,
// field or element (a local's kind is known only when it runs). Appends the
// window rsAppendTexts reads, locals as offsets from the starting height:
//   {kind or 0 (x's own), x or the object, field offset or -1 for a local},
//   {operands, operations, most pushed}, then two entries an operand:
//   {ocPushString, constant}                     {}
//   {ocPushVarCopy, local}                       {}
//   {ocFieldRef, base local, base's field or -1} {0, field offset}
//   {ocIndexRef, base local, base's field or -1} {ocPushIntA or ocPushVarCopy, index constant or local, size}
constexpr int kAppendOperands = 6;
bool AppendTextsWindow(const TQelOpDefault* ops, std::int32_t count, std::int32_t i, std::vector<TQelOpDefault>& out) {
  auto code = [&](std::int32_t k) { return k < count ? int{ops[k].OpCode} : -1; };
  auto a = [&](std::int32_t k) { return OperandAt<std::int32_t>(ops + k, 1); };
  auto byte = [&](std::int32_t k, int at) { return OperandAt<std::uint8_t>(ops + k, at); };
  auto isPushInt = [&](std::int32_t k) { return code(k) == ocPushIntA || code(k) == ocPushIntB; };
  auto fieldRef = [&](std::int32_t k) { return code(k) == ocFieldRef && byte(k, 6) == 0; };
  auto isPop = [&](std::int32_t k) { return code(k) == ocPopA || code(k) == ocPopB; };
  // A copy (or shared push) of a local below the start, pushed with r values above it.
  auto localAt = [&](std::int32_t k, std::int32_t r, std::int32_t& at, int op = ocPushVarCopy) {
    if (code(k) != op || byte(k, 5) != 0) return false;
    const std::int64_t rel = LocalRel(r, a(k));
    if (rel >= 0 || !FitsInt32(rel)) return false;
    at = static_cast<std::int32_t>(rel);
    return true;
  };
  std::uint8_t kind = 0;
  // Field and element operands: of one text kind, the field's where x is one.
  auto ofKind = [&](std::uint8_t k) {
    if (!IsHeldText(k)) return false;
    if (!kind) kind = k;
    return k == kind;
  };
  std::int32_t target, again, r;
  const bool field = fieldRef(i + 1) && code(i + 4) == ocDetach;
  const bool shared = !field && code(i) == ocPushVarShared;
  if (field) {
    if (!ofKind(byte(i + 1, 5)) || !localAt(i, 0, target) || !localAt(i + 2, 1, again) || again != target ||
        !fieldRef(i + 3) || a(i + 3) != a(i + 1) || byte(i + 3, 5) != kind)
      return false;
    r = 2;
  } else if (localAt(i, 0, target, shared ? ocPushVarShared : ocPushVarCopy)) {
    r = 1;
  } else {
    return false;
  }
  const std::int32_t left = r;  // the values below the operands
  TQelOpDefault w[2 + 2 * kAppendOperands];
  int n = 0;
  bool typed = false;  // a constant, field or element among the operands
  std::int32_t depth = r, k = field ? i + 5 : i + 1;
  for (;;) {
    if (code(k) == ocOperate && byte(k, 1) == qoAdd && r > left) {
      --r;
      ++k;
      continue;
    }
    if (r == left && n > 0) {
      std::int32_t to;
      if (field ? code(k) == ocStoreToOffset && a(k) == -1 && isPop(k + 1)
                : (localAt(k, 1, to, ocPopToVar) && to == target) || (shared && isPop(k))) {
        k += field ? 2 : 1;
        break;
      }
    }
    if (n == kAppendOperands) return false;
    TQelOpDefault* e = w + 2 + 2 * n;
    e[1] = {0, 0, 0};
    std::int32_t at, index = 0;
    if (code(k) == ocPushString) {
      e[0] = {ocPushString, a(k), 0};
      typed = true;
      ++k;
    } else if (!localAt(k, r, at) || (shared && at == target)) {
      return false;
    } else if (fieldRef(k + 1) && code(k + 2) == ocOperate) {
      if (!ofKind(byte(k + 1, 5))) return false;
      e[0] = {ocFieldRef, at, -1};
      e[1] = {0, a(k + 1), 0};
      typed = true;
      k += 2;
    } else {
      // An element: the base (a local, or a field of it), index and size
      // in either order, multiply, element reference; else the local alone.
      std::int32_t j = k + 1, base = -1;
      if (fieldRef(j)) base = a(j++);
      const bool sizeFirst = isPushInt(j);
      const std::int32_t size = sizeFirst ? j : j + 1, x = sizeFirst ? j + 1 : j;
      const bool indexed = isPushInt(size) && (isPushInt(x) || localAt(x, r + (sizeFirst ? 2 : 1), index)) &&
                           code(j + 2) == ocOperate && byte(j + 2, 1) == qoMultiply && code(j + 3) == ocIndexRef &&
                           byte(j + 3, 2) == 0;
      if (indexed) {
        if (!ofKind(byte(j + 3, 1)) || (shared && !isPushInt(x) && index == target)) return false;
        e[0] = {ocIndexRef, at, base};
        e[1] = isPushInt(x) ? TQelOpDefault{ocPushIntA, a(x), a(size)} : TQelOpDefault{ocPushVarCopy, index, a(size)};
        depth = std::max(depth, r + 3);
        typed = true;
        k = j + 4;
      } else if (base < 0) {
        e[0] = {ocPushVarCopy, at, 0};
        ++k;
      } else {
        return false;
      }
    }
    depth = std::max(depth, ++r);
    ++n;
  }
  // A local's one-operand statements are rsTextAppend's (and rsAddAssign's).
  if (!field && (!typed || (n == 1 && (w[2].OpCode == ocPushString || w[2].OpCode == ocPushVarCopy)))) return false;
  w[0] = {kind, target, field ? a(i + 1) : -1};
  w[1] = {static_cast<std::uint8_t>(n), k - i, depth};
  out.insert(out.end(), w, w + 2 + 2 * n);
  return true;
}

}  // namespace

// Translated steps -------------------------------------------------------------------

bool QelTranslateStep(const TQelOpDefault* ops, std::int32_t count, std::int32_t i, TQelXStep& x,
                      std::vector<TQelXNode>& out) {
  constexpr int kMaxNodes = 32, kMaxOps = 32, kMaxHeight = 8;
  TQelXNode nodes[kMaxNodes];
  bool ref[kMaxNodes] = {};
  std::uint8_t stack[kMaxHeight];
  int n = 0, h = 0, depth = 0;
  x = TQelXStep{};
  auto inside = [count](std::int32_t t) { return t >= 2 && t < count; };
  // A node on the symbolic stack; false when there is no room.
  auto push = [&](TQelXNode node, bool isRef) {
    if (n == kMaxNodes || h == kMaxHeight) return false;
    nodes[n] = node;
    ref[n] = isRef;
    stack[h++] = static_cast<std::uint8_t>(n++);
    depth = std::max(depth, h);
    return true;
  };
  std::int32_t k = i;
  for (; k < count && k - i < kMaxOps; ++k) {
    const TQelOpDefault* op = ops + k;
    const std::int32_t a = OperandAt<std::int32_t>(op, 1);
    const std::uint8_t k1 = OperandAt<std::uint8_t>(op, 1);
    const bool local = OperandAt<std::uint8_t>(op, 5) == 0;
    const bool jump = (op->OpCode == ocJumpA || op->OpCode == ocJumpB) && inside(a);
    if (jump) {  // ends the step
      x.Then = a;
      ++k;
      break;
    }
    if (x.Effect != xeNone) {  // after the effect only pops
      if ((op->OpCode == ocPopA || op->OpCode == ocPopB) && h > 0) {
        --h;
        continue;
      }
      break;
    }
    // An operation the step cannot take leaves the state as it was before it.
    std::uint8_t saved[kMaxHeight];
    std::copy_n(stack, kMaxHeight, saved);
    const int savedH = h, savedN = n;
    bool ok = false;
    switch (op->OpCode) {
      case ocPushVarCopy: {
        // Operand x at symbolic height h names starting height + h - 1 + x:
        // only variables below the start are operands, not the step's own values.
        const std::int64_t rel = LocalRel(h, a);
        ok = local && rel < 0 && FitsInt32(rel) && push({xnLocal, 0, 0, 0, static_cast<std::int32_t>(rel), 0, 0}, false);
        break;
      }
      case ocPushIntA: case ocPushIntB:
        ok = push({xnConst, qvInteger, 0, 0, 0, OperandAt<std::uint32_t>(op, 1), 0}, false);
        break;
      case ocPushInt64: case ocPushUInt64: case ocPushDouble:
        ok = push({xnConst, static_cast<std::uint8_t>(kConstKind[op->OpCode]), 0, 0, 0, OperandAt<std::uint64_t>(op, 1), 0},
                  false);
        break;
      case ocPushPointer:
        ok = push({xnConst, qvPointer, 0, 0, 0, OperandAt<std::uint32_t>(op, 1), 0}, false);
        break;
      case ocOperate:
        if (h >= 2 && IsBinary(k1)) {
          h -= 2;
          ok = push({xnBinary, k1, stack[h], stack[h + 1], 0, 0, 0}, false);
        }
        break;
      case ocCompare:
        if (h >= 2 && k1 >= qrEqual && k1 <= qrNotEqual) {
          h -= 2;
          ok = push({xnCompare, k1, stack[h], stack[h + 1], 0, 0, 0}, false);
        }
        break;
      case ocIndexRef:  // a reference, not the address as a value
        if (h >= 2 && OperandAt<std::uint8_t>(op, 2) == 0) {
          h -= 2;
          ok = push({xnElement, k1, stack[h], stack[h + 1], 0, 0, 0}, true);
        }
        break;
      case ocFieldRef:
        if (h >= 1 && OperandAt<std::uint8_t>(op, 6) == 0) {
          --h;
          ok = push({xnField, OperandAt<std::uint8_t>(op, 5), stack[h], 0, a, 0, 0}, true);
        }
        break;
      case ocDetach:  // a reference's value
        if (h >= 1 && ref[stack[h - 1]]) {
          --h;
          ok = push({xnRead, 0, stack[h], 0, 0, 0, 0}, false);
        }
        break;
      case ocPopToVar: {
        const std::int64_t rel = LocalRel(h, a);
        if (h >= 1 && local && rel < 0 && FitsInt32(rel)) {
          x.Effect = xeStoreLocal;
          x.Value = stack[--h];
          x.Target = static_cast<std::int32_t>(rel);
          ok = true;
        }
        break;
      }
      case ocStoreToOffset:
        if (h >= 2 && a == -1 && ref[stack[h - 2]]) {
          x.Effect = xeStoreRef;
          x.Value = stack[--h];
          x.Ref = stack[h - 1];
          ok = true;
        }
        break;
      case ocPopA: case ocPopB:
        if (h >= 1) {
          --h;
          ok = true;
        }
        break;
      case ocJumpIfZero: case ocJumpIfNotZero:
        if (h >= 1 && inside(a)) {
          x.Effect = xeJumpIf;
          x.Value = stack[--h];
          x.WhenZero = op->OpCode == ocJumpIfZero;
          x.Target = a;
          ok = true;
        }
        break;
      default: break;
    }
    if (!ok) {
      std::copy_n(saved, kMaxHeight, stack);
      h = savedH;
      n = savedN;
      break;
    }
    if (x.Effect == xeJumpIf) {  // the step ends with its test
      ++k;
      break;
    }
  }
  // Pushes alone run as fast as their own steps.
  bool works = x.Effect != xeNone || x.Then != 0;
  for (int j = 0; j < n; ++j) works = works || (nodes[j].What != xnLocal && nodes[j].What != xnConst);
  const std::int32_t length = k - i;
  if (length < 2 || h > 4 || !works) return false;
  // Each node has one reader at most. A local only a compare reads may hold a
  // text, compared where it lies.
  for (int j = 0; j < n; ++j)
    if (nodes[j].What == xnCompare)
      for (const std::uint8_t o : {nodes[j].L, nodes[j].R})
        if (nodes[o].What == xnLocal) nodes[o].Code = 1;
  x.Length = static_cast<std::uint8_t>(length);
  x.Depth = static_cast<std::uint8_t>(depth);
  x.Pushes = static_cast<std::uint8_t>(h);
  std::copy_n(stack, h, x.Pushed);
  // Register form: an element's index times an Integer constant is worked
  // out in the element node; locals and constants get no turn of their own
  // (they come last, read where consumed).
  bool dead[kMaxNodes] = {};
  for (int j = 0; j < n; ++j) {
    TQelXNode& e = nodes[j];
    if (e.What != xnElement) continue;
    const TQelXNode& m = nodes[e.R];
    if (m.What != xnBinary || m.Code != qoMultiply) continue;
    auto integerConst = [&](std::uint8_t o) { return nodes[o].What == xnConst && nodes[o].Code == qvInteger; };
    const bool right = integerConst(m.R);
    if (!right && !integerConst(m.L)) continue;
    const std::uint8_t scale = right ? m.R : m.L, index = right ? m.L : m.R;
    dead[e.R] = dead[scale] = true;
    e.A = static_cast<std::int32_t>(nodes[scale].Bits);
    e.Bits = right ? kXScaled : kXScaledFirst;
    e.R = index;
  }
  std::uint8_t map[kMaxNodes] = {};
  TQelXNode ordered[kMaxNodes];
  int m = 0;
  for (const bool operands : {false, true}) {
    for (int j = 0; j < n; ++j) {
      if (dead[j] || (nodes[j].What == xnLocal || nodes[j].What == xnConst) != operands) continue;
      map[j] = static_cast<std::uint8_t>(m);
      ordered[m++] = nodes[j];
    }
    if (!operands) x.Evaluated = static_cast<std::uint8_t>(m);
  }
  for (int j = 0; j < m; ++j) {
    ordered[j].L = map[ordered[j].L];
    ordered[j].R = map[ordered[j].R];
  }
  // Each node worked out in turn gets its run form: the family, and its
  // operands' modes, so no node asks at run time where they are.
  auto mode = [&](std::uint8_t o) -> std::uint8_t {
    switch (ordered[o].What) {
      case xnLocal: return xoLocal;
      case xnConst: return xoConst;
      case xnElement: case xnField: return xoRef;
      default: return xoValue;
    }
  };
  for (int j = 0; j < m; ++j) {
    TQelXNode& e = ordered[j];
    if (e.What == xnLocal) x.Reach = std::min(x.Reach, e.A);
    if (j >= x.Evaluated) continue;
    const auto both = static_cast<std::uint8_t>(mode(e.L) * 4 + mode(e.R));
    switch (e.What) {
      case xnBinary: e.Run = static_cast<std::uint8_t>(xrBinary + both); break;
      case xnCompare: e.Run = static_cast<std::uint8_t>(xrCompare + both); break;
      case xnElement:
        e.Run = static_cast<std::uint8_t>(xrElement + both);
        if (!e.Bits) e.A = 1;
        break;
      case xnField: e.Run = static_cast<std::uint8_t>(xrField + mode(e.L)); break;
      default: e.Run = static_cast<std::uint8_t>(xrRead + mode(e.L)); break;
    }
  }
  if (x.Effect == xeStoreLocal) x.Reach = std::min(x.Reach, x.Target);
  if (x.Effect != xeNone) x.Value = map[x.Value];
  if (x.Effect == xeStoreRef) x.Ref = map[x.Ref];
  for (int p = 0; p < h; ++p) x.Pushed[p] = map[x.Pushed[p]];
  x.First = static_cast<std::uint32_t>(out.size());
  x.Nodes = static_cast<std::uint8_t>(m);
  out.insert(out.end(), ordered, ordered + m);
  return true;
}

namespace {
std::atomic<bool> gTranslatedFirst{false};
std::atomic<bool> gRegions{true};
// The operations a region's code takes (TRegionMaker).
bool RegionOpCode(std::uint8_t code) {
  switch (code) {
    case ocPushVarCopy: case ocPushVarShared: case ocPushIntA: case ocPushIntB: case ocPushInt64: case ocPushUInt64:
    case ocPushDouble: case ocPushPointer: case ocOperate: case ocCompare: case ocIndexRef: case ocFieldRef:
    case ocDetach: case ocPopToVar: case ocStoreToOffset: case ocPopA: case ocPopB: case ocLocalIncrement:
    case ocLocalDecrement: case ocJumpA: case ocJumpB: case ocJumpIfZero: case ocJumpIfNotZero:
      return true;
    default:
      return false;
  }
}

}  // namespace
void QelSetTranslatedFirst(bool first) { gTranslatedFirst.store(first, std::memory_order_relaxed); }
void QelSetRegions(bool on) { gRegions.store(on, std::memory_order_relaxed); }

void QelComputeRunPlan(const TQelOpDefault* ops, std::int32_t count, TQelRunPlan& plan) {
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  // Shared pushes that are only read are copies from here on.
  std::vector<TQelOpDefault> norm(ops, ops + n);
  std::vector<bool> sharedInPlace(n);
  for (std::int32_t i = 0; i < count; ++i) {
    if (ops[i].OpCode != ocPushVarShared || OperandAt<std::uint8_t>(ops + i, 5) != 0) continue;
    if (SharedPushOnlyRead(ops, count, i))
      norm[static_cast<std::size_t>(i)].OpCode = ocPushVarCopy;
    else
      sharedInPlace[static_cast<std::size_t>(i)] = true;
  }
  plan.Shapes.assign(n + 1, rsOutside);
  plan.Singles.assign(n + 1, rsOutside);
  plan.Windows = norm;
  plan.WindowAt.assign(n + 1, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    plan.Singles[at] = SingleShape(norm.data(), count, i);
    plan.WindowAt[at] = static_cast<std::uint32_t>(i);
    const std::int32_t m = std::min(kWindow, count - i);
    TQelOpDefault w[kWindow];
    std::copy_n(norm.data() + i, m, w);
    std::int32_t lo, hi;
    Rewrite(w, m, sharedInPlace[at], lo, hi);
    std::uint8_t shape = FusedShape(w, m, count);
    // A rewritten window counts only when the form runs all of what changed.
    if (lo <= hi && kShapeLength[shape] <= hi) {
      std::copy_n(norm.data() + i, m, w);
      shape = FusedShape(w, m, count);
      lo = kWindow;
      hi = -1;
    }
    if (kShapeLength[shape] == 1) shape = plan.Singles[at];
    plan.Shapes[at] = shape;
    if (lo <= hi) {
      plan.WindowAt[at] = static_cast<std::uint32_t>(plan.Windows.size());
      plan.Windows.insert(plan.Windows.end(), w, w + m);
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t from = plan.Windows.size();
    if (!AppendTextsWindow(norm.data(), count, i, plan.Windows)) continue;
    plan.Shapes[static_cast<std::size_t>(i)] = rsAppendTexts;
    plan.WindowAt[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(from);
  }
  // An increment jumping back to the test of a loop on the same variable
  // makes that test itself: one step a round instead of two. Its window:
  // the increment, a jump past the test (operand 2: the test), the relation
  // under which the loop ends, the jump out, and the limit (a constant or
  // a copy of a local).
  // local := local + local, then a jump to such a test on the target, the
  // same way (rsAddLoop): the add's four, then the four above.
  for (std::int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const std::uint8_t shape = plan.Shapes[at];
    const bool add = shape == rsAddAssign && i + 4 < count && plan.Shapes[at + 4] == rsJump;
    if (shape != rsIncrementJump && shape != rsIncrementStoreJump && !add) continue;
    const TQelOpDefault* w = plan.Windows.data() + plan.WindowAt[at];
    const std::int32_t head = add ? OperandAt<std::int32_t>(norm.data() + i + 4, 1)
                                  : OperandAt<std::int32_t>(w + (shape == rsIncrementJump ? 1 : 4), 1);
    const auto h = static_cast<std::size_t>(head);
    const std::uint8_t test = plan.Shapes[h];
    const TQelOpDefault* t = plan.Windows.data() + plan.WindowAt[h];
    // The add's target is stored after its two pushes and the operation's pop.
    if (WideA(t) != (add ? WideA(w + 3) + 1 : WideA(w)))
      continue;  // another variable
    static constexpr std::uint8_t kNot[7] = {0, qrNotEqual, qrGreaterOrEqual, qrLessOrEqual, qrLess, qrGreater, qrEqual};
    std::uint8_t ends;
    if (test >= rsJumpWhenEqual && test <= rsJumpWhenNotEqual) {
      static constexpr std::uint8_t kRelation[6] = {qrEqual, qrLess, qrGreater, qrGreaterOrEqual, qrLessOrEqual, qrNotEqual};
      ends = kRelation[test - rsJumpWhenEqual];
    } else if (test == rsJumpWhenLocals) {
      const std::uint8_t relation = OperandAt<std::uint8_t>(t + 2, 1);
      ends = t[3].OpCode == ocJumpIfNotZero ? relation : kNot[relation];
    } else {
      continue;
    }
    const TQelOpDefault test4[4] = {TQelOpDefault{ocJumpA, head + 4, head}, TQelOpDefault{ocCompare, ends, 0},
                                    TQelOpDefault{ocJumpIfNotZero, OperandAt<std::int32_t>(t + 3, 1), 0}, t[1]};
    const std::size_t from = plan.Windows.size();
    if (add) {
      const TQelOpDefault sum[4] = {w[0], w[1], w[2], w[3]};
      plan.Windows.insert(plan.Windows.end(), sum, sum + 4);
    } else {
      plan.Windows.push_back(TQelOpDefault{ocLocalIncrement, OperandAt<std::int32_t>(w, 1), OperandAt<std::int32_t>(w, 5)});
    }
    plan.Windows.insert(plan.Windows.end(), test4, test4 + 4);
    plan.Shapes[at] = add ? rsAddLoop : rsIncrementLoop;
    plan.WindowAt[at] = static_cast<std::uint32_t>(from);
  }
  // An element sum or store whose next form is the increment-and-test
  // that jumps back to it runs the loop's rounds itself where it can. Its
  // window: the body's eight, then the closer's.
  for (std::int32_t i = 0; i + 8 < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const std::uint8_t body = plan.Shapes[at], closer = plan.Shapes[at + 8];
    const bool sum = body == rsElementAccumulate && closer == rsIncrementLoop;
    if (!sum && !(body == rsElementStore && closer == rsAddLoop)) continue;
    const TQelOpDefault* c = plan.Windows.data() + plan.WindowAt[at + 8];
    if (OperandAt<std::int32_t>(c + (sum ? 1 : 4), 1) != i) continue;  // back to another position
    TQelOpDefault loop[16];
    std::copy_n(plan.Windows.data() + plan.WindowAt[at], 8, loop);
    std::copy_n(c, sum ? 5 : 8, loop + 8);
    plan.Shapes[at] = sum ? rsAccumulateLoop : rsStoreLoop;
    plan.WindowAt[at] = static_cast<std::uint32_t>(plan.Windows.size());
    plan.Windows.insert(plan.Windows.end(), loop, loop + (sum ? 13 : 16));
  }
  // The translated steps run first where the shapes over the same
  // operations would give one to its handler: an element or field of a
  // reference (a nested `a[i][k]`), an operation no shape takes (a nil
  // constant), a compare of an element or field of a UTF-16 text kind (the
  // shapes' compare takes no texts), a statement over a field the shapes
  // run one operation at a time. Elsewhere the shapes' inline steps cost
  // less than the translated step's call; runs switch a position to it
  // where it keeps running when the shape cannot (OpTranslated).
  plan.Steps = plan.Shapes;
  plan.XAt.assign(n + 1, 0);
  plan.XSteps.clear();
  plan.XNodes.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    TQelXStep x;
    if (!QelTranslateStep(norm.data(), count, i, x, plan.XNodes)) continue;
    plan.XSteps.push_back(x);
    plan.XAt[at] = static_cast<std::uint32_t>(plan.XSteps.size());
    bool handlers = false;
    for (std::int32_t j = i; j < i + x.Length; j += kShapeLength[plan.Shapes[static_cast<std::size_t>(j)]])
      handlers = handlers || plan.Shapes[static_cast<std::size_t>(j)] == rsGeneric;
    auto reference = [&](std::uint8_t o) {
      const std::uint8_t what = plan.XNodes[x.First + o].What;
      return what == xnElement || what == xnField;
    };
    for (std::uint32_t j = 0; j < x.Nodes; ++j) {
      const TQelXNode& node = plan.XNodes[x.First + j];
      // (An element of a field of a local object is the field forms'.)
      const bool nested = (node.What == xnElement || node.What == xnField) && reference(node.L) &&
                          !(plan.XNodes[x.First + node.L].What == xnField &&
                            plan.XNodes[x.First + plan.XNodes[x.First + node.L].L].What == xnLocal);
      // Statements over fields take one translated step for the pushes,
      // field references and reads the shapes run one by one (not where a
      // field form takes them: a field of a local object).
      const bool fields = node.What == xnField && x.Length >= 6 && kShapeLength[plan.Shapes[at]] == 1 &&
                          plan.XNodes[x.First + node.L].What != xnLocal;
      bool texts = false;
      if (node.What == xnCompare)
        for (const std::uint8_t o : {node.L, node.R})
          texts = texts || (reference(o) && (plan.XNodes[x.First + o].Code == qvString ||
                                             plan.XNodes[x.First + o].Code == qvWideString));
      handlers = handlers || nested || fields || texts;
    }
    const std::uint8_t s = plan.Shapes[at];
    const bool loop = s == rsIncrementLoop || s == rsAddLoop || s == rsAccumulateLoop || s == rsStoreLoop;
    // A text append's operands are texts, which translated steps leave to
    // the handlers: its form runs first.
    if (s == rsAppendTexts) handlers = false;
    if (!loop && (handlers || gTranslatedFirst.load(std::memory_order_relaxed))) plan.Steps[at] = rsTranslated;
  }
  // A loop whose every operation a region takes, from the target of a jump
  // back (taken always or on a test) to the last such jump, runs in one
  // call at its head (OpRegion).
  plan.RAt.assign(n + 1, 0);
  plan.Regions.clear();
  for (std::int32_t e = 0; e < count && gRegions.load(std::memory_order_relaxed); ++e) {
    const TQelOpDefault& op = norm[static_cast<std::size_t>(e)];
    const std::int32_t t = OperandAt<std::int32_t>(&op, 1);
    const bool jump = op.OpCode == ocJumpA || op.OpCode == ocJumpB || op.OpCode == ocJumpIfZero ||
                      op.OpCode == ocJumpIfNotZero;
    if (!jump || t < 2 || t > e) continue;
    bool takes = true;
    for (std::int32_t k = t; k <= e && takes; ++k) takes = RegionOpCode(norm[static_cast<std::size_t>(k)].OpCode);
    if (!takes) continue;
    const auto head = static_cast<std::size_t>(t);
    if (plan.RAt[head]) {
      plan.Regions[plan.RAt[head] - 1].End = e;
      continue;
    }
    TQelRegionSite site;
    site.Head = t;
    site.End = e;
    site.Fallback = plan.Steps[head];
    plan.Regions.push_back(std::move(site));
    plan.RAt[head] = static_cast<std::uint32_t>(plan.Regions.size());
    plan.Steps[head] = rsRegion;
  }
  // A form that runs on over a head would step past it (the statement before
  // a loop and its test, as a store and the reload after it): the
  // operation alone runs there instead.
  for (const TQelRegionSite& site : plan.Regions) {
    for (std::int32_t i = std::max(0, site.Head - kLongestForm); i < site.Head; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const std::uint8_t step = plan.Steps[at];
      std::int32_t length = step == rsAppendTexts ? kLongestForm : kShapeLength[step];
      if (step == rsTranslated) length = plan.XSteps[plan.XAt[at] - 1].Length;
      if (step != rsRegion && i + length > site.Head) plan.Steps[at] = plan.Singles[at];
    }
  }
}

void QelComputeRunShapes(const TQelOpDefault* ops, std::int32_t count, std::vector<std::uint8_t>& out) {
  TQelRunPlan plan;
  QelComputeRunPlan(ops, count, plan);
  out = std::move(plan.Shapes);
}

namespace {
// The value a reference slot of a value kind points at, read where it lies
// after the range check a read through it makes, for readers outside the
// run loop (SlotValue); the loop reads references inline.
[[gnu::noinline]] bool ReadReferenced(const TQelScriptHeap& heap, const TQelSlot& s, std::uint32_t& kind,
                                      std::uint64_t& bits) {
  const std::uint32_t k = s.Kind & 0xFF;
  const auto addr = static_cast<TQelAddr>(s.Bits);
  if (!QelSlotMayHoldValue[k] || k == qvReturnAddress || !heap.Contains(addr, VarTypeSize[k])) return false;
  kind = k;
  bits = LoadBytes(static_cast<const std::byte*>(heap.Unchecked(addr)), VarTypeSize[k]);
  return true;
}

// A slot's plain value as the direct loop reads it: held in it, in an own
// cell of a plain kind, or where a reference slot points.
[[gnu::always_inline]] inline bool SlotValue(const TQelScriptHeap& heap, const std::byte* heapBase, const TQelSlot& s,
                                             std::uint32_t& kind, std::uint64_t& bits) {
  if (s.Kind) {
    if (s.Kind & kQelRefSlot) return ReadReferenced(heap, s, kind, bits);
    kind = s.Kind;
    bits = s.Bits;
    return true;
  }
  PQelVarData c = s.Cell();
  if (!VarTypeIsPlain[c->VarKind] || c->IsReference || !c->Data) return false;
  kind = c->VarKind;
  std::memcpy(&bits, heapBase + c->Data, 8);  // plain storage is always 8 bytes
  return true;
}
// Integer sign-extended, Int64 as it is.
[[gnu::always_inline]] inline std::int64_t WideOf(std::uint32_t kind, std::uint64_t bits) {
  return kind == qvInteger ? std::int64_t{static_cast<std::int32_t>(bits)} : static_cast<std::int64_t>(bits);
}

// The text append of the direct loop: target's own text (held by it alone)
// gets right's units (a cell of its kind, or string constant `constant` when
// right is nil) appended where it lies. False, with nothing changed, for any
// case the steps must take (other kinds, shared texts, any error).
[[gnu::noinline]] bool AppendInPlace(H& h, PQelVarData target, PQelVarData right, std::int32_t constant) {
  const std::uint8_t kind = target->VarKind;
  if (target->IsReference || !target->Data) return false;
  if (!IsHeldText(kind)) return false;
  if (right ? right->VarKind != kind || right->IsReference || !right->Data : kind != qvString) return false;
  TQelScriptHeap& heap = Heap(h);
  try {
    const TQelAddr holder = *heap.At<TQelAddr>(target->Data);
    if (!holder) return false;
    const TQelAddr text = *heap.At<TQelAddr>(holder);
    if (text && TQelTexts::RefCount(heap, text) != 1) return false;
    const std::uint32_t unit = IsWideTextKind(kind) ? 2 : 1;
    TQelAddr result;
    if (right) {
      const TQelAddr rightHolder = *heap.At<TQelAddr>(right->Data);
      if (!rightHolder) return false;
      const TQelAddr rightText = *heap.At<TQelAddr>(rightHolder);
      const auto n = static_cast<std::uint32_t>(std::max(TQelTexts::Length(heap, rightText), 0));
      if (n == 0) return true;
      result = TQelTexts::Append(heap, text, heap.Ptr(rightText, n * unit), n, unit);
    } else {
      const std::u16string tail = StringConstant(h, constant);
      if (tail.empty()) return true;
      result = TQelTexts::Append(heap, text, tail.data(), static_cast<std::uint32_t>(tail.size()), unit);
    }
    *heap.At<TQelAddr>(holder) = result;
    return true;
  } catch (const EQelRunTimeError&) {
    return false;  // the steps raise it at their own position
  }
}

// rsAppendTexts's form (AppendTextsWindow), outside the loop: the text of
// the field or local (held by it alone) gets the operands' units appended
// where it lies. Every operand is read before anything changes, and the
// units go in with one Append (an operand that is the text itself, as in
// s := s + s, is the text before it). False, with nothing changed, for any
// case the steps must take (other kinds, shared texts, any error).
[[gnu::noinline]] bool AppendTextsInPlace(H& h, const TQelSlot* slots, std::int32_t height, const TQelOpDefault* w) {
  TQelScriptHeap& heap = Heap(h);
  std::uint8_t kind = w[0].OpCode;
  auto slotAt = [&](std::int32_t at) -> const TQelSlot* {
    const std::uint32_t index = static_cast<std::uint32_t>(height) + static_cast<std::uint32_t>(at);
    return index < static_cast<std::uint32_t>(height) ? slots + index : nullptr;
  };
  // A plain value held in its slot or in an own cell (not a reference).
  auto valueAt = [&](std::int32_t at, std::uint32_t& k, std::uint64_t& bits) {
    const TQelSlot* s = slotAt(at);
    return s && !(s->Kind & kQelRefSlot) && SlotValue(heap, static_cast<const std::byte*>(heap.Unchecked(0)), *s, k, bits);
  };
  // The word a field or element reference adds to, as FieldRef and
  // IndexRef load it: a local's, or (field ≥ 0) that of a field of it.
  // Nil at either step is the steps' case: they raise.
  auto baseOf = [&](std::int32_t at, std::int32_t field, std::uint32_t& word) {
    std::uint32_t k;
    std::uint64_t bits;
    if (!valueAt(at, k, bits)) return false;
    word = static_cast<std::uint32_t>(bits);
    if (word != 0 && field >= 0) word = *heap.At<std::uint32_t>(word + static_cast<std::uint32_t>(field));
    return word != 0;
  };
  // The holder a text variable's storage word names (none: the steps' case).
  auto holderAt = [&](TQelAddr storage, TQelAddr& holder) {
    holder = *heap.At<TQelAddr>(storage);
    return holder != 0;
  };
  // A local's own cell (not a reference); its storage is the holder's word.
  auto cellAt = [&](std::int32_t at) -> PQelVarData {
    const TQelSlot* s = slotAt(at);
    if (!s || s->Kind) return nullptr;
    const PQelVarData c = s->Cell();
    return c->IsReference || !c->Data ? nullptr : c;
  };
  try {
    TQelAddr storage, holder;
    if (OperandAt<std::int32_t>(w, 5) < 0) {  // a local, of a managed text kind
      const PQelVarData c = cellAt(OperandAt<std::int32_t>(w, 1));
      if (!c || (kind ? c->VarKind != kind : !IsHeldText(c->VarKind))) return false;
      kind = c->VarKind;
      storage = c->Data;
    } else if (baseOf(OperandAt<std::int32_t>(w, 1), -1, storage)) {
      storage += OperandAt<std::uint32_t>(w, 5);
    } else {
      return false;
    }
    if (!holderAt(storage, holder)) return false;
    const std::uint32_t unit = IsWideTextKind(kind) ? 2 : 1;
    const TQelAddr text = *heap.At<TQelAddr>(holder);
    if (text && TQelTexts::RefCount(heap, text) != 1) return false;
    const int operands = w[1].OpCode;
    const void* units[kAppendOperands];
    std::uint32_t counts[kAppendOperands];
    std::uint64_t total = 0;
    for (int p = 0; p < operands; ++p) {
      const TQelOpDefault* e = w + 2 + 2 * p;
      TQelAddr t = 0, from;
      switch (e->OpCode) {
        case ocPushString:  // a String constant: the image's constant text, as a push shares it
          if (kind != qvString) return false;
          t = h.Data->TextConstant(OperandAt<std::int32_t>(e, 1));
          break;
        case ocPushVarCopy: {
          const PQelVarData c = cellAt(OperandAt<std::int32_t>(e, 1));
          if (!c || c->VarKind != kind || !holderAt(c->Data, from)) return false;
          t = *heap.At<TQelAddr>(from);
          break;
        }
        default: {  // a field or an element of the kind
          std::uint32_t addr;
          if (!baseOf(OperandAt<std::int32_t>(e, 1), OperandAt<std::int32_t>(e, 5), addr)) return false;
          if (e->OpCode == ocFieldRef) {
            addr += OperandAt<std::uint32_t>(e + 1, 1);
          } else {
            std::uint32_t ik = qvInteger;
            std::uint64_t ib = OperandAt<std::uint32_t>(e + 1, 1);
            if (e[1].OpCode == ocPushVarCopy && (!valueAt(OperandAt<std::int32_t>(e + 1, 1), ik, ib) || !IsWideInteger(ik)))
              return false;
            const std::uint64_t product = static_cast<std::uint64_t>(WideOf(ik, ib)) *
                                          static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(e + 1, 5)});
            addr += IndexOffset(ik, WideWord(ib, static_cast<std::uint8_t>(ik), product));
          }
          if (!holderAt(addr, from)) return false;
          t = *heap.At<TQelAddr>(from);
          break;
        }
      }
      counts[p] = static_cast<std::uint32_t>(std::max(TQelTexts::Length(heap, t), 0));
      units[p] = counts[p] ? heap.Ptr(t, counts[p] * unit) : nullptr;
      total += counts[p];
    }
    if (total == 0) return true;
    if (total > 0x7FFFFFF0u / unit) return false;  // the steps raise
    TQelAddr result;
    if (operands == 1) {
      result = TQelTexts::Append(heap, text, units[0], counts[0], unit);
    } else {
      std::byte small[256];
      std::vector<std::byte> large;
      std::byte* joined = small;
      if (total * unit > sizeof small) {
        large.resize(total * unit);
        joined = large.data();
      }
      std::size_t at = 0;
      for (int p = 0; p < operands; ++p) {
        if (counts[p]) std::memcpy(joined + at, units[p], std::size_t{counts[p]} * unit);
        at += std::size_t{counts[p]} * unit;
      }
      result = TQelTexts::Append(heap, text, joined, static_cast<std::uint32_t>(total), unit);
    }
    *heap.At<TQelAddr>(holder) = result;
    return true;
  } catch (const EQelRunTimeError&) {
    return false;  // the steps raise it at their own position
  }
}

// Whether the SSE unit and the x87 round as the machine expects: to
// nearest, subnormals kept, exceptions masked, the x87 at its 64 bits.
// Then an SSE sum that is exact is the number the x87 rounds to as well.
bool DefaultFloatModes() {
#if defined(__x86_64__)
  std::uint32_t csr = 0;
  std::uint16_t cw = 0;
  asm volatile("stmxcsr %0" : "=m"(csr));
  asm volatile("fnstcw %0" : "=m"(cw));
  return (csr & ~0x3Fu) == 0x1F80u && (cw & 0x0F00u) == 0x0300u;
#else
  return false;  // no SSE beside an x87 to compare: the 80-bit steps alone
#endif
}
// l <op> r for Doubles as DoubleInPlace works it out (op one of the four).
// A sum whose error term (TwoSum) is zero is exact, and an exact sum
// rounds to itself in 80 bits too: the SSE result stands. NaN and
// infinity give a NaN error term and take the x87.
[[gnu::always_inline]] inline double DoubleRound(std::uint8_t op, double l, double r, bool sse) {
  if (sse && op == qoAdd) {
    const double v = l + r;
    const double back = v - l;
    if ((l - (v - back)) + (r - back) == 0) return v;
  }
  long double v = 0;
  FloatArithmetic(op, l, r, v);
  return static_cast<double>(v);
}

// The two loops that run their rounds in one step (rsAccumulateLoop,
// rsStoreLoop), out of the run loop: inline, their checks' registers cost
// the loop's other steps 7 % more instructions.
//   s := s <op> a[i]; Inc(i); until i <relation> limit, s a Double and i an
//   integer kept in their slots;
//   a[j] := operand; j := l + r; until j <relation> limit, j an integer kept
//   in its slot.
// Every other value a round reads lies in a variable no round writes, kept
// in its slot, or (the array; the sum's limit) in a plain cell of its own; so the
// checks are made once. A store over the array cell's storage, and an
// element outside the heap, end the rounds before it.
// kRoundsNot: a check failed, nothing changed (one round through the forms);
// kRoundsDone: the loop's test left for `exit`; kRoundsAttention: asked for
// between rounds; kRoundsOutside: the next element lies outside the heap.
enum : int { kRoundsNot, kRoundsDone, kRoundsAttention, kRoundsOutside };
[[gnu::noinline]] int LoopRounds(bool store, const TQelOpDefault* w, TQelSlot* slots, std::int32_t height,
                                 std::int32_t slotCount, const TQelScriptHeap& heap, const std::atomic<bool>& attention,
                                 std::uint64_t* rounds, std::int32_t& exit) {
  std::byte* const heapBase = static_cast<std::byte*>(heap.Unchecked(0));
  // Local x at the body's height; slot height + x for operands after one push.
  auto local = [&](std::int64_t x) -> TQelSlot* {
    const std::int64_t i = std::int64_t{height} - 1 + x;
    return i >= 0 && i < height ? slots + i : nullptr;
  };
  auto below = [&](std::int64_t x) -> TQelSlot* {
    const std::int64_t i = std::int64_t{height} + x;
    return i >= 0 && i < height ? slots + i : nullptr;
  };
  // A value kept in its slot or in a plain cell of its own (not a reference).
  auto valueOf = [&](const TQelSlot* s, std::uint32_t& kind, std::uint64_t& bits) {
    if (!s || (s->Kind & kQelRefSlot)) return false;
    if (s->Kind) {
      kind = s->Kind;
      bits = s->Bits;
      return true;
    }
    PQelVarData c = s->Cell();
    if (!VarTypeIsPlain[c->VarKind] || c->IsReference || !c->Data) return false;
    kind = c->VarKind;
    std::memcpy(&bits, heapBase + c->Data, 8);
    return true;
  };
  auto kept = [](const TQelSlot* s) { return s && s->Kind && !(s->Kind & kQelRefSlot); };
  auto wide = [](std::uint32_t kind, std::uint64_t bits) {
    return kind == qvInteger ? std::int64_t{static_cast<std::int32_t>(bits)} : static_cast<std::int64_t>(bits);
  };
  if (height + 4 >= slotCount) return kRoundsNot;
  const TQelOpDefault* const closer = w + 8;
  // The counter (the sum's index, the store's target) and the array.
  TQelSlot* counter = store ? below(OperandAt<std::int32_t>(closer + 3, 1)) : local(OperandAt<std::int32_t>(closer, 1));
  TQelSlot* const index = store ? below(OperandAt<std::int32_t>(w + 1, 1)) : below(WideA(w + 2) + 1);
  TQelSlot* const array = store ? local(OperandAt<std::int32_t>(w, 1)) : below(OperandAt<std::int32_t>(w + 1, 1));
  if (!kept(counter) || !IsWideInteger(counter->Kind) || index != counter || !array || array == counter) return kRoundsNot;
  const auto ck = static_cast<std::uint8_t>(counter->Kind);
  std::uint32_t arrayKind, base;
  std::uint64_t arrayBits;
  if (!valueOf(array, arrayKind, arrayBits)) return kRoundsNot;
  base = static_cast<std::uint32_t>(arrayBits);
  if (base == 0) return kRoundsNot;  // an element of nil: the forms' steps raise
  const std::uint64_t cellAt = array->Kind ? 0 : std::uint64_t{array->Cell()->Data};
  // The limit: a constant or a variable no round writes.
  const TQelOpDefault* const limitOp = closer + (store ? 7 : 4);
  std::int64_t limit = OperandAt<std::int32_t>(limitOp, 1);
  if (limitOp->OpCode == ocPushVarCopy) {
    const TQelSlot* y = below(OperandAt<std::int32_t>(limitOp, 1));
    std::uint32_t yk;
    std::uint64_t yb;
    if (y == counter || (store && !kept(y)) || !valueOf(y, yk, yb) || !IsWideInteger(yk)) return kRoundsNot;
    limit = wide(yk, yb);
  }
  const std::uint8_t relation = OperandAt<std::uint8_t>(closer + (store ? 5 : 2), 1);
  const std::uint64_t committed = heap.Committed();
  auto addressOf = [&](std::uint64_t cb, std::uint64_t size) {
    return base + IndexOffset(ck, WideWord(cb, ck, static_cast<std::uint64_t>(wide(ck, cb)) * size));
  };
  std::uint64_t cb = counter->Bits;
  int end = kRoundsOutside;
  // After a round: the loop's test, then attention; true when the rounds end.
  auto roundEnds = [&]() __attribute__((always_inline)) {
    if (Holds(relation, wide(ck, cb), limit)) {
      end = kRoundsDone;
      return true;
    }
    if (attention.load(std::memory_order_relaxed)) {
      end = kRoundsAttention;
      return true;
    }
    if (rounds) ++*rounds;
    return false;
  };
  if (!store) {
    const std::uint8_t op = OperandAt<std::uint8_t>(w + 6, 1);
    TQelSlot* const sum = local(OperandAt<std::int32_t>(w, 1));
    if (!sum || sum->Kind != qvDouble || OperandAt<std::uint8_t>(w + 5, 1) != qvDouble || below(OperandAt<std::int32_t>(w + 7, 1)) != sum ||
        array == sum || (op != qoAdd && op != qoSubtract && op != qoMultiply && op != qoDivide))
      return kRoundsNot;
    const auto size = static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 3, 1)});
    const std::uint64_t step = static_cast<std::uint32_t>(OperandAt<std::int32_t>(closer, 5));
    const bool sse = DefaultFloatModes();
    double s = std::bit_cast<double>(sum->Bits);
    for (;;) {
      const std::uint32_t addr = addressOf(cb, size);
      if (addr == 0 || std::uint64_t{addr} + 8 > committed) break;
      double x;
      std::memcpy(&x, heapBase + addr, 8);
      s = DoubleRound(op, s, x, sse);
      cb = WideWord(cb, ck, static_cast<std::uint64_t>(wide(ck, cb)) + step);
      if (roundEnds()) break;
    }
    sum->Bits = std::bit_cast<std::uint64_t>(s);
    counter->Bits = cb;
    exit = OperandAt<std::int32_t>(closer + 3, 1);
    return end;
  }
  // The store: the operand, and j := l + r with each side j or a value kept.
  const auto tk = OperandAt<std::uint8_t>(w + 4, 1);
  const std::uint32_t size = VarTypeSize[tk];
  const TQelSlot* const left = local(OperandAt<std::int32_t>(closer, 1));
  const TQelSlot* const right = below(OperandAt<std::int32_t>(closer + 1, 1));
  if (IsTextKind(tk) || size > 8 || !left || !right) return kRoundsNot;
  const bool leftIsCounter = left == counter, rightIsCounter = right == counter;
  std::uint32_t lk = ck, rk = ck, ok;
  std::uint64_t lb = 0, rb = 0, ob;
  if (!leftIsCounter && (!kept(left) || !valueOf(left, lk, lb))) return kRoundsNot;
  if (!rightIsCounter && (!kept(right) || !valueOf(right, rk, rb))) return kRoundsNot;
  if (lk != ck || !IsWideInteger(rk)) return kRoundsNot;
  const TQelOpDefault* const operand = w + 5;
  if (operand->OpCode == ocPushVarCopy) {
    const TQelSlot* o = below(OperandAt<std::int32_t>(operand, 1));
    if (o == counter || !kept(o) || !valueOf(o, ok, ob)) return kRoundsNot;
  } else if (operand->OpCode == ocPushIntA || operand->OpCode == ocPushIntB) {
    ok = qvInteger;
    ob = OperandAt<std::uint32_t>(operand, 1);
  } else {
    ok = kConstKind[operand->OpCode];
    ob = OperandAt<std::uint64_t>(operand, 1);
  }
  const std::uint64_t stored = LowBytes(ob, std::min<std::uint32_t>(size, VarTypeSize[ok]));
  const auto scale = static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 2, 1)});
  for (;;) {
    const std::uint32_t addr = addressOf(cb, scale);
    if (addr == 0 || std::uint64_t{addr} + size > committed || (cellAt && addr < cellAt + 8 && addr + size > cellAt)) break;
    StoreBytes(heapBase + addr, stored, size);
    const std::uint64_t l = leftIsCounter ? cb : lb, r = rightIsCounter ? cb : rb;
    cb = WideWord(l, ck, static_cast<std::uint64_t>(wide(ck, l)) + static_cast<std::uint64_t>(wide(rk, r)));
    if (roundEnds()) break;
  }
  counter->Bits = cb;
  exit = OperandAt<std::int32_t>(closer + 6, 1);
  return end;
}

// Kinds whose equality Relate decides on their address word.
inline bool AddressValue(std::uint32_t kind) { return kind == qvPointer || kind == qvObject; }
// l <op> r as the operate step takes it inline: wide integers at the left
// value's width, a Double with a Double, Integer or Int64 in the x87's 80
// bits, other numbers as Binary works them out.
[[gnu::always_inline]] inline bool OperateValues(std::uint8_t op, std::uint32_t lk, std::uint64_t lb, std::uint32_t rk,
                                                 std::uint64_t rb, std::uint32_t& kind, std::uint64_t& v) {
  kind = lk;
  if (IsWideInteger(lk) && IsWideInteger(rk)) {
    if (!FastOperation(op, static_cast<std::uint64_t>(WideOf(lk, lb)), static_cast<std::uint64_t>(WideOf(rk, rb)), v))
      return false;
    v = WideWord(lb, static_cast<std::uint8_t>(lk), v);
    return true;
  }
  if (FloatOperation(op, lk, lb, rk, rb, v)) {
    kind = qvDouble;
    return true;
  }
  return MixedOperation(op, lk, lb, rk, rb, v, kind);
}
// l <relation> r as the compare step and Relate take it; Pointer and Object
// equality on the address word.
[[gnu::always_inline]] inline bool CompareValues(std::uint8_t relation, std::uint32_t lk, std::uint64_t lb,
                                                 std::uint32_t rk, std::uint64_t rb, bool& holds) {
  if (IsWideInteger(lk) && IsWideInteger(rk)) {
    holds = Holds(relation, WideOf(lk, lb), WideOf(rk, rb));
    return true;
  }
  if (AddressValue(lk) && AddressValue(rk) && (relation == qrEqual || relation == qrNotEqual)) {
    holds = (static_cast<std::uint32_t>(lb) == static_cast<std::uint32_t>(rb)) == (relation == qrEqual);
    return true;
  }
  return FloatHolds(relation, lk, lb, rk, rb, holds) || MixedHolds(relation, lk, lb, rk, rb, holds);
}
// A reference to the holder word of a text of one UTF-16 managed kind.
[[gnu::always_inline]] inline bool IsTextWord(std::uint32_t kind) {
  return kind == (kQelRefSlot | qvString) || kind == (kQelRefSlot | qvWideString);
}
// l <relation> r for two references to holder words of one UTF-16 kind, as
// Relate orders them; false for any other pair, or a word outside the heap.
// The same for the holder words at l and r, of one kind (equality without
// ordering: keys compared in a scan mostly differ); committed: the heap's
// size as the caller read it.
[[gnu::always_inline]] inline bool HolderWords(const std::byte* base, std::uint64_t committed, TQelAddr l, TQelAddr r,
                                               TQelAddr& lh, TQelAddr& rh) {
  if (!l || !r || std::uint64_t{l} + sizeof(TQelAddr) > committed || std::uint64_t{r} + sizeof(TQelAddr) > committed)
    return false;
  std::memcpy(&lh, base + l, sizeof lh);
  std::memcpy(&rh, base + r, sizeof rh);
  return true;
}
[[gnu::always_inline]] inline bool HeldTextsEqual(const std::byte* base, std::uint64_t committed, TQelAddr l,
                                                  TQelAddr r, bool& equal) {
  TQelAddr lh, rh, fault;
  return HolderWords(base, committed, l, r, lh, rh) && TQelTextHolder::Equal16In(base, committed, lh, rh, equal, fault);
}
[[gnu::always_inline]] inline bool HeldTextsHold(const TQelScriptHeap& heap, std::uint64_t committed,
                                                 std::uint8_t relation, TQelAddr l, TQelAddr r, bool& holds) {
  const auto* base = static_cast<const std::byte*>(heap.Unchecked(0));
  if (relation == qrEqual || relation == qrNotEqual) {
    bool equal;
    if (!HeldTextsEqual(base, committed, l, r, equal)) return false;
    holds = equal == (relation == qrEqual);
    return true;
  }
  TQelAddr lh, rh, fault;
  int order;
  if (!HolderWords(base, committed, l, r, lh, rh) || !TQelTextHolder::Order16(heap, lh, rh, order, fault)) return false;
  holds = Holds(relation, order, 0);
  return true;
}
[[gnu::noinline]] bool TextsHold(const TQelScriptHeap& heap, std::uint8_t relation, std::uint32_t lk, std::uint64_t lb,
                                 std::uint32_t rk, std::uint64_t rb, bool& holds) {
  return lk == rk &&
         HeldTextsHold(heap, heap.Committed(), relation, static_cast<TQelAddr>(lb), static_cast<TQelAddr>(rb), holds);
}
// A plain value into a variable of its kind, as PopToVar stores it inline.
[[gnu::always_inline]] inline bool StoreValue(TQelScriptHeap& heap, TQelSlot& s, std::uint32_t kind, std::uint64_t bits) {
  if (s.Kind) {
    if (s.Kind != kind) return false;
    s.Bits = bits;
    return true;
  }
  PQelVarData c = s.Cell();
  if (c->VarKind != kind || c->IsReference || !c->Data) return false;
  std::memcpy(static_cast<std::byte*>(heap.Unchecked(0)) + c->Data, &bits, 8);
  return true;
}
// A translated step's registers while its nodes are worked out.
struct TXState {
  // The arrays are written before they are read: no clearing per step.
  TXState(TQelSlot* slots, std::int32_t start, const TQelXNode* nodes, const TQelScriptHeap& heap, std::byte* heapBase)
      : Slots(slots), Start(start), Nodes(nodes), Heap(heap), HeapBase(heapBase), Committed(heap.Committed()) {}
  TQelSlot* Slots;
  std::int32_t Start;
  const TQelXNode* Nodes;
  const TQelScriptHeap& Heap;
  std::byte* HeapBase;
  // Read once a step (nothing in it allocates): the range checks compare
  // against a register, not a call each.
  std::uint64_t Committed;
  [[gnu::always_inline]] bool Contains(TQelAddr addr, std::uint32_t size) const {
    return addr != 0 && std::uint64_t{addr} + size <= Committed;
  }
  std::uint32_t Kinds[32];
  std::uint64_t Bits[32];
};
[[gnu::always_inline]] inline std::uint8_t XRunOf(const TQelXNode& node) {
  return __atomic_load_n(&node.Run, __ATOMIC_RELAXED);
}
// Operand j's plain value by its mode: a local's or constant's read in place,
// a value another node gave, or where a reference points, after the range check.
template <int M>
[[gnu::always_inline]] inline bool XOperand(const TXState& s, std::uint8_t j, std::uint32_t& k, std::uint64_t& b) {
  if constexpr (M == xoLocal) {
    return SlotValue(s.Heap, s.HeapBase, s.Slots[s.Start + s.Nodes[j].A], k, b);
  } else if constexpr (M == xoConst) {
    k = s.Nodes[j].Code;
    b = s.Nodes[j].Bits;
    return true;
  } else if constexpr (M == xoValue) {
    k = s.Kinds[j];
    b = s.Bits[j];
    return true;
  } else {
    k = s.Kinds[j] & 0xFF;
    const auto addr = static_cast<TQelAddr>(s.Bits[j]);
    if (!QelSlotMayHoldValue[k] || k == qvReturnAddress || !s.Contains(addr, VarTypeSize[k])) return false;
    b = LoadBytes(s.HeapBase + addr, VarTypeSize[k]);
    return true;
  }
}
// The word an element or field reference starts from, as IndexRef and
// FieldRef load it: a value's low word, a reference's first word.
template <int M>
[[gnu::always_inline]] inline bool XBase(const TXState& s, std::uint8_t j, std::uint32_t& out) {
  if constexpr (M == xoRef) {
    const auto addr = static_cast<TQelAddr>(s.Bits[j]);
    if (!s.Contains(addr, 4)) return false;
    std::memcpy(&out, s.HeapBase + addr, 4);
  } else {
    std::uint32_t k;
    std::uint64_t b;
    if (!XOperand<M>(s, j, k, b)) return false;
    out = static_cast<std::uint32_t>(b);
  }
  return out != 0;  // nil: the steps raise
}
// A compare's operand as a reference to the holder word of a UTF-16 text: a
// text local only a compare reads (marked), an element or field.
template <int M>
[[gnu::always_inline]] inline bool XText(const TXState& s, std::uint8_t j, std::uint32_t& k, std::uint64_t& b) {
  if constexpr (M == xoRef) {
    k = s.Kinds[j];
    b = s.Bits[j];
    return IsTextWord(k);
  } else if constexpr (M == xoLocal) {
    const TQelXNode& o = s.Nodes[j];
    if (!o.Code) return false;
    // The holder word of a text cell with storage of its own (not a reference).
    const TQelSlot& slot = s.Slots[s.Start + o.A];
    if (slot.Kind) return false;
    const PQelVarData c = slot.Cell();
    k = kQelRefSlot | c->VarKind;
    b = c->Data;
    return IsTextWord(k) && !c->IsReference && s.Contains(c->Data, sizeof(TQelAddr));
  } else {
    return false;
  }
}
// Whether a general arithmetic or compare may change the node's form: a pair
// with a quick form, or a node quickened to another pair (a pair without a
// quick form makes no call each run).
[[gnu::always_inline]] inline bool XQuickens(const TQelXNode& node, std::uint8_t family, std::uint32_t lk,
                                            std::uint32_t rk) {
  return (lk == rk && (lk == qvInteger || lk == qvDouble)) || (XRunOf(node) & 0xF0) != family;
}
// After a general arithmetic or compare: the node runs quickened to the pair
// of kinds it met (or generally, for a pair without a quick form).
[[gnu::noinline]] void XQuicken(const TQelXNode& node, std::uint32_t lk, std::uint32_t rk) {
  const std::uint8_t run = XRunOf(node), modes = run & 15;
  const bool ints = lk == qvInteger && rk == qvInteger, doubles = lk == qvDouble && rk == qvDouble;
  std::uint8_t family = node.What == xnCompare ? xrCompare : xrBinary;
  if (node.What == xnCompare) {
    if (ints) family = xrCompareII;
    if (doubles) family = xrCompareDD;
  } else if (ints || doubles) {
    switch (node.Code) {
      case qoAdd: family = ints ? xrAddII : xrAddDD; break;
      case qoSubtract: family = ints ? xrSubII : xrSubDD; break;
      case qoMultiply: family = ints ? xrMulII : xrMulDD; break;
      case qoDivide: family = ints ? xrBinary : xrDivDD; break;
      default: break;
    }
  }
  if (run != (family | modes)) __atomic_store_n(&node.Run, static_cast<std::uint8_t>(family | modes), __ATOMIC_RELAXED);
}
// A translated step that failed this many times more than it ran is left to
// the shape or the operation alone: a failing try costs a pass over its nodes.
constexpr std::uint8_t kXMissesToGiveUp = 32;
// Runs where the shape had to give up after which the loop runs the
// translated step first at a position (a site whose kinds the shape leaves
// to the operation alone, as pointers compared with a local).
constexpr std::uint8_t kXWinsToRunFirst = 8;
// Translated steps run on the stack through the handlers' call (a call
// site of its own cost every step of fib 6 % more instructions), from the
// plan's at ip and on while the next position's step is a translated one
// too (straight-line code and loops of them pay one call). Each: every
// node's value worked out first, every check the operations' steps make,
// then the effect and the values left on the stack. The steps' own checks
// decide: a node or effect they would not take inline (kinds, ranges, room)
// makes the first step clear `Op` with nothing changed; a later one ends the
// run before it, and the loop runs that position. The run looks at
// attention at every jump, as the loop does, and ends there when asked.
// The nodes run by their own dispatch (a computed goto a node, on the run
// form chosen at translation and quickened by kinds). GCC's global common
// subexpressions would merge the node forms' indirect jumps into one, which
// reloads the step's state from the frame at every node.
// Run first at its position (`Steps` names it there), or tried because the
// shape there could not run.
[[gnu::noinline, gnu::optimize("no-gcse")]] void OpTranslated(H& h) {
  TQelStack& st = *h.Stack;
  const TQelRunPlan& plan = h.OpList->RunPlan();
  std::int32_t ip = *h.Ip;
  const auto at = static_cast<std::size_t>(ip);
  const bool after = QelStepAt(plan, at) != rsTranslated;
  const TQelXStep& first = plan.XSteps[plan.XAt[at] - 1];
  std::atomic_ref<std::uint8_t> misses(first.Misses);
  const std::uint8_t missed = misses.load(std::memory_order_relaxed);
  if (missed >= kXMissesToGiveUp) {
    // Run first and failing: the shape runs there again.
    if (!after) QelSetStepAt(plan, at, plan.Shapes[at]);
    h.Op = nullptr;
    return;
  }
  TQelSlot* const slots = st.Slots();
  const std::int32_t slotCount = st.SlotCount();
  std::int32_t height = st.Top();
  TQelScriptHeap& heap = Heap(h);
  const std::atomic<bool>& attention = h.Context->Attention;
  TXState s(slots, height, plan.XNodes.data(), heap, static_cast<std::byte*>(heap.Unchecked(0)));
  std::uint32_t ran = 0;  // steps run
  const TQelXStep* xp;
  const TQelXNode* nodes;
  std::uint32_t evaluated;
  // The node worked out, its operands, the effect's value, the next position.
  std::uint32_t j;
  const TQelXNode* node;
  std::uint32_t lk, rk, k;
  std::uint64_t lb, rb, b;
  bool holds;
  std::int32_t next;
  // A node's value for the effect and the values left: operands read in place.
  auto value = [&](std::uint8_t o, std::uint32_t& vk, std::uint64_t& vb) __attribute__((always_inline)) {
    if (o < evaluated) {
      vk = s.Kinds[o];
      vb = s.Bits[o];
      return !(vk & kQelRefSlot) || XOperand<xoRef>(s, o, vk, vb);
    }
    return nodes[o].What == xnConst ? XOperand<xoConst>(s, o, vk, vb) : XOperand<xoLocal>(s, o, vk, vb);
  };
  // The step at ip cannot run: nothing changed at the first, else the run
  // ends before it.
#define VX_X_NOT                                                                   \
  do {                                                                             \
    if (ran) goto x_done;                                                          \
    misses.store(static_cast<std::uint8_t>(missed + 1), std::memory_order_relaxed); \
    h.Op = nullptr;                                                                \
    return;                                                                        \
  } while (false)
x_step:
  xp = &plan.XSteps[plan.XAt[static_cast<std::size_t>(ip)] - 1];
  nodes = plan.XNodes.data() + xp->First;
  s.Start = height;
  s.Nodes = nodes;
  // Every local it names lies below the start, and the pushes have room.
  if (height + xp->Depth + 1 >= slotCount || height + xp->Reach < 0) VX_X_NOT;
  evaluated = xp->Evaluated;
  // Operand modes: local, constant, value, reference (TQelXRun's order).
#define VX_X_MODES(F, LM) F(LM, 0) F(LM, 1) F(LM, 2) F(LM, 3)
#define VX_X_PAIRS(F) VX_X_MODES(F, 0) VX_X_MODES(F, 1) VX_X_MODES(F, 2) VX_X_MODES(F, 3)
#define VX_X_ONE(F) F(0, 0) F(1, 0) F(2, 0) F(3, 0)
#define VX_X_LABEL(name) &&name,
#define VX_X_BIN_L(LM, RM) VX_X_LABEL(x_bin_##LM##RM)
#define VX_X_ADDII_L(LM, RM) VX_X_LABEL(x_addii_##LM##RM)
#define VX_X_SUBII_L(LM, RM) VX_X_LABEL(x_subii_##LM##RM)
#define VX_X_MULII_L(LM, RM) VX_X_LABEL(x_mulii_##LM##RM)
#define VX_X_ADDDD_L(LM, RM) VX_X_LABEL(x_adddd_##LM##RM)
#define VX_X_SUBDD_L(LM, RM) VX_X_LABEL(x_subdd_##LM##RM)
#define VX_X_MULDD_L(LM, RM) VX_X_LABEL(x_muldd_##LM##RM)
#define VX_X_DIVDD_L(LM, RM) VX_X_LABEL(x_divdd_##LM##RM)
#define VX_X_CMP_L(LM, RM) VX_X_LABEL(x_cmp_##LM##RM)
#define VX_X_CMPII_L(LM, RM) VX_X_LABEL(x_cmpii_##LM##RM)
#define VX_X_CMPDD_L(LM, RM) VX_X_LABEL(x_cmpdd_##LM##RM)
#define VX_X_ELEM_L(LM, RM) VX_X_LABEL(x_elem_##LM##RM)
#define VX_X_FIELD_L(LM, RM) VX_X_LABEL(x_field_##LM)
#define VX_X_READ_L(LM, RM) VX_X_LABEL(x_read_##LM)
  static void* const kRuns[xrCount] = {
      VX_X_PAIRS(VX_X_BIN_L) VX_X_PAIRS(VX_X_ADDII_L) VX_X_PAIRS(VX_X_SUBII_L) VX_X_PAIRS(VX_X_MULII_L)
      VX_X_PAIRS(VX_X_ADDDD_L) VX_X_PAIRS(VX_X_SUBDD_L) VX_X_PAIRS(VX_X_MULDD_L) VX_X_PAIRS(VX_X_DIVDD_L)
      VX_X_PAIRS(VX_X_CMP_L) VX_X_PAIRS(VX_X_CMPII_L) VX_X_PAIRS(VX_X_CMPDD_L) VX_X_PAIRS(VX_X_ELEM_L)
      VX_X_ONE(VX_X_FIELD_L) VX_X_ONE(VX_X_READ_L)};
  j = 0;
  node = nodes;
#define VX_X_NEXT                                     \
  do {                                                \
    node = nodes + ++j;                               \
    if (j == evaluated) goto x_evaluated;             \
    goto* kRuns[XRunOf(*node)];                       \
  } while (false)
#define VX_X_OPERANDS(LM, RM) (XOperand<LM>(s, node->L, lk, lb) && XOperand<RM>(s, node->R, rk, rb))
  // General arithmetic, then quickened to the kinds met.
#define VX_X_BIN(LM, RM)                                                                      \
  x_bin_##LM##RM:                                                                             \
  if (!VX_X_OPERANDS(LM, RM) || !OperateValues(node->Code, lk, lb, rk, rb, s.Kinds[j], s.Bits[j])) \
    VX_X_NOT;                                                                                      \
  if (XQuickens(*node, xrBinary, lk, rk)) XQuicken(*node, lk, rk);                            \
  VX_X_NEXT;
  // Integer with Integer at the left's width (wrapping, as the steps do).
#define VX_X_II(LM, RM, name, expr)                                                           \
  name:                                                                                       \
  if (!VX_X_OPERANDS(LM, RM) || ((lk ^ qvInteger) | (rk ^ qvInteger))) goto x_bin_##LM##RM;   \
  s.Kinds[j] = qvInteger;                                                                     \
  s.Bits[j] = WideWord(lb, qvInteger, expr);                                                  \
  VX_X_NEXT;
#define VX_X_ADDII(LM, RM) VX_X_II(LM, RM, x_addii_##LM##RM, lb + rb)
#define VX_X_SUBII(LM, RM) VX_X_II(LM, RM, x_subii_##LM##RM, lb - rb)
#define VX_X_MULII(LM, RM) VX_X_II(LM, RM, x_mulii_##LM##RM, lb * rb)
  // Double with Double in the x87's 80 bits, rounded once (FloatOperation).
#define VX_X_DD(LM, RM, name, op)                                                             \
  name:                                                                                       \
  if (!VX_X_OPERANDS(LM, RM) || ((lk ^ qvDouble) | (rk ^ qvDouble))) goto x_bin_##LM##RM;     \
  {                                                                                           \
    const long double l = std::bit_cast<double>(lb), r = std::bit_cast<double>(rb);           \
    s.Kinds[j] = qvDouble;                                                                    \
    s.Bits[j] = std::bit_cast<std::uint64_t>(static_cast<double>(l op r));                    \
  }                                                                                           \
  VX_X_NEXT;
#define VX_X_ADDDD(LM, RM) VX_X_DD(LM, RM, x_adddd_##LM##RM, +)
#define VX_X_SUBDD(LM, RM) VX_X_DD(LM, RM, x_subdd_##LM##RM, -)
#define VX_X_MULDD(LM, RM) VX_X_DD(LM, RM, x_muldd_##LM##RM, *)
#define VX_X_DIVDD(LM, RM) VX_X_DD(LM, RM, x_divdd_##LM##RM, /)
  // General compares (texts of one UTF-16 kind where they lie), then quickened.
#define VX_X_CMP(LM, RM)                                                                      \
  x_cmp_##LM##RM:                                                                             \
  if (XText<LM>(s, node->L, lk, lb)) {                                                        \
    if (!XText<RM>(s, node->R, rk, rb) || !TextsHold(heap, node->Code, lk, lb, rk, rb, holds)) \
      VX_X_NOT;                                                                                \
  } else if (!VX_X_OPERANDS(LM, RM) || !CompareValues(node->Code, lk, lb, rk, rb, holds)) {   \
    VX_X_NOT;                                                                                 \
  } else if (XQuickens(*node, xrCompare, lk, rk)) {                                           \
    XQuicken(*node, lk, rk);                                                                  \
  }                                                                                           \
  s.Kinds[j] = qvByte;                                                                        \
  s.Bits[j] = holds ? 1 : 0;                                                                  \
  VX_X_NEXT;
#define VX_X_CMPII(LM, RM)                                                                    \
  x_cmpii_##LM##RM:                                                                           \
  if (!VX_X_OPERANDS(LM, RM) || ((lk ^ qvInteger) | (rk ^ qvInteger))) goto x_cmp_##LM##RM;   \
  s.Kinds[j] = qvByte;                                                                        \
  s.Bits[j] = Holds(node->Code, static_cast<std::int32_t>(lb), static_cast<std::int32_t>(rb)); \
  VX_X_NEXT;
#define VX_X_CMPDD(LM, RM)                                                                    \
  x_cmpdd_##LM##RM:                                                                           \
  if (!VX_X_OPERANDS(LM, RM) || ((lk ^ qvDouble) | (rk ^ qvDouble))) goto x_cmp_##LM##RM;     \
  s.Kinds[j] = qvByte;                                                                        \
  s.Bits[j] = RelationHolds(node->Code, std::bit_cast<double>(lb), std::bit_cast<double>(rb)); \
  VX_X_NEXT;
  // An element: a wide-integer index's low word times the size (only the
  // product's low word reaches the address); other kinds as the multiply
  // and IndexRef take them.
#define VX_X_ELEM(LM, RM)                                                                     \
  x_elem_##LM##RM: {                                                                          \
    std::uint32_t from;                                                                       \
    if (!XBase<LM>(s, node->L, from) || !XOperand<RM>(s, node->R, rk, rb)) VX_X_NOT;          \
    if (rk == qvInteger || rk == qvInt64) {                                                   \
      from += static_cast<std::uint32_t>(rb) * static_cast<std::uint32_t>(node->A);          \
    } else {                                                                                  \
      if (node->Bits) {                                                                       \
        const std::uint64_t size = static_cast<std::uint32_t>(node->A);                       \
        std::uint32_t mk;                                                                     \
        std::uint64_t mb;                                                                     \
        if (!(node->Bits == kXScaled ? OperateValues(qoMultiply, rk, rb, qvInteger, size, mk, mb) \
                                     : OperateValues(qoMultiply, qvInteger, size, rk, rb, mk, mb))) \
          VX_X_NOT;                                                                                 \
        rk = mk;                                                                              \
        rb = mb;                                                                              \
      }                                                                                       \
      from += IndexOffset(rk, rb);                                                            \
    }                                                                                         \
    s.Kinds[j] = kQelRefSlot | node->Code;                                                    \
    s.Bits[j] = from;                                                                         \
  }                                                                                           \
  VX_X_NEXT;
#define VX_X_FIELD(LM, RM)                                                                    \
  x_field_##LM: {                                                                             \
    std::uint32_t from;                                                                       \
    if (!XBase<LM>(s, node->L, from)) VX_X_NOT;                                               \
    s.Kinds[j] = kQelRefSlot | node->Code;                                                    \
    s.Bits[j] = from + static_cast<std::uint32_t>(node->A);                                   \
  }                                                                                           \
  VX_X_NEXT;
#define VX_X_READ(LM, RM)                                                                     \
  x_read_##LM:                                                                                \
  if (!XOperand<LM>(s, node->L, s.Kinds[j], s.Bits[j])) VX_X_NOT;                             \
  VX_X_NEXT;
  if (evaluated == 0) goto x_evaluated;
  goto* kRuns[XRunOf(*node)];
  VX_X_PAIRS(VX_X_BIN)
  VX_X_PAIRS(VX_X_ADDII)
  VX_X_PAIRS(VX_X_SUBII)
  VX_X_PAIRS(VX_X_MULII)
  VX_X_PAIRS(VX_X_ADDDD)
  VX_X_PAIRS(VX_X_SUBDD)
  VX_X_PAIRS(VX_X_MULDD)
  VX_X_PAIRS(VX_X_DIVDD)
  VX_X_PAIRS(VX_X_CMP)
  VX_X_PAIRS(VX_X_CMPII)
  VX_X_PAIRS(VX_X_CMPDD)
  VX_X_PAIRS(VX_X_ELEM)
  VX_X_ONE(VX_X_FIELD)
  VX_X_ONE(VX_X_READ)
x_evaluated:
  // Locals and constants left on the stack, read before the effect.
  for (std::uint32_t p = 0; p < xp->Pushes; ++p) {
    const std::uint8_t o = xp->Pushed[p];
    if (o >= evaluated && !value(o, s.Kinds[o], s.Bits[o])) VX_X_NOT;
  }
  // The values left on the stack: plain values kept in their slots, references.
  for (std::uint32_t p = 0; p < xp->Pushes; ++p) {
    const std::uint32_t pk = s.Kinds[xp->Pushed[p]];
    if (!(pk & kQelRefSlot) && (!QelSlotMayHoldValue[pk] || pk == qvReturnAddress)) VX_X_NOT;
  }
  next = xp->Then ? ~xp->Then : ip + xp->Length;
  switch (xp->Effect) {
    case xeStoreLocal:  // as PopToVar stores a plain value: into a variable of its kind
      if (!value(xp->Value, k, b) || !StoreValue(heap, slots[height + xp->Target], k, b)) VX_X_NOT;
      break;
    case xeStoreRef: {  // as StoreToOffset stores through a reference slot
      const std::uint32_t tk = s.Kinds[xp->Ref] & 0xFF, size = VarTypeSize[tk];
      const auto addr = static_cast<TQelAddr>(s.Bits[xp->Ref]);
      if (IsTextKind(static_cast<std::uint8_t>(tk)) || size > 8 || !s.Contains(addr, size) || !value(xp->Value, k, b))
        VX_X_NOT;
      StoreBytes(s.HeapBase + addr, LowBytes(b, std::min<std::uint32_t>(size, VarTypeSize[k])), size);
      break;
    }
    case xeJumpIf:  // a Boolean value, as JumpIf reads it inline
      if (xp->Value >= evaluated) {
        if (!value(xp->Value, k, b)) VX_X_NOT;
      } else {
        k = s.Kinds[xp->Value];
        b = s.Bits[xp->Value];
      }
      if (k != qvByte) VX_X_NOT;
      if (((b & 0xFF) == 0) == (xp->WhenZero != 0)) next = ~xp->Target;
      break;
    default: break;
  }
  for (std::uint32_t p = 0; p < xp->Pushes; ++p) slots[height++] = {s.Bits[xp->Pushed[p]], s.Kinds[xp->Pushed[p]]};
  ++ran;
  {
    std::atomic_ref<std::uint8_t> stepMisses(xp->Misses);
    if (const std::uint8_t n = stepMisses.load(std::memory_order_relaxed))
      stepMisses.store(static_cast<std::uint8_t>(n - 1), std::memory_order_relaxed);
  }
  if (next < 0) {
    ip = ~next;
    if (attention.load(std::memory_order_relaxed)) goto x_done;
  } else {
    ip = next;
  }
  // On while the next position runs its translated step first, unless
  // that keeps failing (then the loop runs the shape there again).
  if (QelStepAt(plan, static_cast<std::size_t>(ip)) == rsTranslated &&
      std::atomic_ref<std::uint8_t>(plan.XSteps[plan.XAt[static_cast<std::size_t>(ip)] - 1].Misses)
              .load(std::memory_order_relaxed) < kXMissesToGiveUp)
    goto x_step;
x_done:
  if (after) {
    std::atomic_ref<std::uint8_t> wins(first.Wins);
    const std::uint8_t won = wins.load(std::memory_order_relaxed);
    if (won + 1 >= kXWinsToRunFirst) QelSetStepAt(plan, at, rsTranslated);
    else wins.store(static_cast<std::uint8_t>(won + 1), std::memory_order_relaxed);
  }
  st.SetTop(height);
  *h.Ip = QelPositionBefore(ip);
}
#undef VX_X_NOT
#undef VX_X_MODES
#undef VX_X_PAIRS
#undef VX_X_ONE
#undef VX_X_LABEL
#undef VX_X_BIN_L
#undef VX_X_ADDII_L
#undef VX_X_SUBII_L
#undef VX_X_MULII_L
#undef VX_X_ADDDD_L
#undef VX_X_SUBDD_L
#undef VX_X_MULDD_L
#undef VX_X_DIVDD_L
#undef VX_X_CMP_L
#undef VX_X_CMPII_L
#undef VX_X_CMPDD_L
#undef VX_X_ELEM_L
#undef VX_X_FIELD_L
#undef VX_X_READ_L
#undef VX_X_NEXT
#undef VX_X_OPERANDS
#undef VX_X_BIN
#undef VX_X_II
#undef VX_X_ADDII
#undef VX_X_SUBII
#undef VX_X_MULII
#undef VX_X_DD
#undef VX_X_ADDDD
#undef VX_X_SUBDD
#undef VX_X_MULDD
#undef VX_X_DIVDD
#undef VX_X_CMP
#undef VX_X_CMPII
#undef VX_X_CMPDD
#undef VX_X_ELEM
#undef VX_X_FIELD
#undef VX_X_READ

// Regions: a loop whose every operation the region code takes runs in one
// call on code made for it (TQelRegion), from the kinds its locals hold at
// the first run. Its operands are resolved to addresses once a run (locals
// where they lie, constants, the values a statement works out), so an
// operation reads its operands without asking where or of which kind they
// are: every kind is known when the code is made. A statement's checks
// (nil, ranges, kinds) come before its effect; one that fails leaves at the
// statement's position with nothing of it done, and the loop runs it.
}  // namespace

enum TQelRCode : std::uint8_t {
  rcAddII, rcSubII, rcMulII, rcAddLL, rcSubLL, rcMulLL, rcInt,
  rcAddDD, rcSubDD, rcMulDD, rcDivDD, rcFloat,
  rcJumpEqII, rcJumpLtII, rcJumpGtII, rcJumpGeII, rcJumpLeII, rcJumpNeII,
  rcJumpEqLL, rcJumpLtLL, rcJumpGtLL, rcJumpGeLL, rcJumpLeLL, rcJumpNeLL,
  rcJumpInt, rcJumpDD, rcJumpFloat, rcJumpAddr, rcJumpText, rcJumpTextEq, rcCompare, rcJumpIf,
  rcElem, rcElemOfRef, rcField, rcFieldOfRef,
  rcElemLoad, rcElemOfRefLoad, rcFieldLoad, rcFieldOfRefLoad, rcLoad,
  rcMove, rcStore, rcIncI, rcIncL, rcIncRefI, rcIncRefL, rcJump, rcExit, rcCodes
};
// One operation of a region's code. Operands index the run's addresses:
// locals, then fields, then constants, then the statements' values.
struct TQelROp {
  std::uint8_t Code, D, A, B;
  std::uint8_t K;       // an operation or relation; a reference's kind
  std::uint8_t LK, RK;  // the operands' kinds (general forms; a store's value kind)
  std::uint8_t Sense;   // bit 0: a jump taken when the test holds, else when not; bit 1: a jump back
  std::int32_t Imm;     // an element's size (1 unscaled), a field's offset
  std::int32_t Target;  // a jump's operation; an exit's position
  std::int32_t At;      // the statement's position: a failed check leaves there
  std::uint64_t By;     // an increment
};
constexpr int kRegionOperands = 64;
struct TQelRegion {
  std::vector<std::int32_t> Locals;  // offsets from the head's height
  std::vector<std::uint8_t> Kinds;   // the kinds they hold
  // Fields of objects locals hold that the region does not change: the
  // local's index and the offset, each 8 bytes read and written in place, or
  // (a text's holder word, for a compare) the field's address as the operand.
  struct TField {
    std::uint8_t Local;
    std::int32_t Offset;
    bool Holder;
    bool operator==(const TField&) const = default;
  };
  std::vector<TField> Fields;
  std::vector<std::uint64_t> Consts;
  std::uint32_t Values = 0;
  std::vector<TQelROp> Ops;
};

namespace {
// Makes a region's code from the operations from head to end (the plan's
// own, shared pushes only read already copies), with the kinds the locals
// hold in slots from `height` down. False where something is not the
// region code's (then the loop runs the operations as it did).
class TRegionMaker {
 public:
  TRegionMaker(const TQelOpDefault* ops, std::int32_t count, std::int32_t head, std::int32_t end,
               const TQelSlot* slots, std::int32_t height, TQelRegion& r)
      : ops_(ops), count_(count), head_(head), end_(end), slots_(slots), height_(height), r_(r) {}

  bool Make() {
    const auto n = static_cast<std::size_t>(end_ - head_ + 2);
    opAt_.assign(n, -1);
    for (std::int32_t k = head_; k <= end_; ++k) {
      if (skip_) {  // a compare's jump, made with it
        skip_ = false;
        continue;
      }
      if (h_ == 0) {
        opAt_[static_cast<std::size_t>(k - head_)] = static_cast<std::int32_t>(r_.Ops.size());
        at_ = k;
        effect_ = false;
        values_ = 0;
      }
      if (!Compile(k) || failed_) return false;
    }
    if (h_ != 0) return false;
    opAt_[n - 1] = static_cast<std::int32_t>(r_.Ops.size());
    Exit(end_ + 1);
    // Jumps to positions of the loop go to their statements' first operation;
    // the others leave (inside the program: the loop's jumps to the quiet
    // end are not a region's).
    for (auto& [op, target] : jumps_) {
      if (target < 2 || target >= count_) return false;
      if (target < head_ || target > end_ + 1) continue;
      const std::int32_t to = opAt_[static_cast<std::size_t>(target - head_)];
      if (to < 0) return false;  // into a statement
      r_.Ops[op].Target = to;
      r_.Ops[op].Sense |= static_cast<std::uint8_t>(to <= static_cast<std::int32_t>(op) ? 2 : 0);
    }
    for (auto& [op, target] : jumps_)
      if (target < head_ || target > end_ + 1) r_.Ops[op].Target = Exit(target);
    // A field read in place stays where it was: its object's local is not written.
    for (const auto& field : r_.Fields)
      if (written_[field.Local]) return false;
    const auto locals = static_cast<std::uint32_t>(r_.Locals.size() + r_.Fields.size()),
               consts = static_cast<std::uint32_t>(r_.Consts.size());
    if (locals + consts + r_.Values > kRegionOperands) return false;
    auto final = [&](std::uint8_t& x) {
      if (x >= kFieldOperand) x = static_cast<std::uint8_t>(r_.Locals.size() + (x - kFieldOperand));
      else if (x >= 128) x = static_cast<std::uint8_t>(locals + consts + (x - 128));
      else if (x >= 64) x = static_cast<std::uint8_t>(locals + (x - 64));
    };
    for (TQelROp& op : r_.Ops) final(op.D), final(op.A), final(op.B);
    Rotate();
    return true;
  }

 private:
  static bool Jumps(std::uint8_t code) {
    return (code >= rcJumpEqII && code <= rcJumpIf && code != rcCompare) || code == rcJump;
  }
  // A jump back to a test that has no check of its own (a loop's test at its
  // head) becomes that test, taken back to the operation after the head's,
  // then a jump to where the head's test leaves: one operation a round less.
  void Rotate() {
    std::vector<TQelROp>& ops = r_.Ops;
    auto checkFree = [](std::uint8_t code) {
      return (code >= rcJumpEqII && code <= rcJumpAddr) || code == rcJumpIf;
    };
    auto rotates = [&](const TQelROp& op) {
      return op.Code == rcJump && (op.Sense & 2) && checkFree(ops[static_cast<std::size_t>(op.Target)].Code);
    };
    if (std::none_of(ops.begin(), ops.end(), rotates)) return;
    std::vector<std::int32_t> to(ops.size() + 1);
    std::int32_t n = 0;
    for (std::size_t k = 0; k < ops.size(); ++k) to[k] = n, n += rotates(ops[k]) ? 2 : 1;
    to[ops.size()] = n;
    std::vector<TQelROp> out;
    out.reserve(static_cast<std::size_t>(n));
    for (const TQelROp& op : ops) {
      if (!rotates(op)) {
        out.push_back(op);
        if (Jumps(op.Code)) out.back().Target = to[static_cast<std::size_t>(op.Target)];
        continue;
      }
      const TQelROp& test = ops[static_cast<std::size_t>(op.Target)];
      TQelROp back = test;
      back.Sense = static_cast<std::uint8_t>((test.Sense & 1) ^ 1);
      back.Target = to[static_cast<std::size_t>(op.Target) + 1];
      out.push_back(back);
      TQelROp leave = op;
      leave.Target = to[static_cast<std::size_t>(test.Target)];
      out.push_back(leave);
    }
    // Back or forward anew.
    for (std::size_t k = 0; k < out.size(); ++k)
      if (Jumps(out[k].Code))
        out[k].Sense = static_cast<std::uint8_t>((out[k].Sense & 1) | (out[k].Target <= static_cast<std::int32_t>(k) ? 2 : 0));
    ops = std::move(out);
  }

  // A value on the symbolic stack: a local read where it lies (a copy not
  // yet taken), a constant, a value a statement worked out, a reference (its
  // address a value), a local pushed shared (operated on in place), an
  // element index times its size (for the element after it), a reference on
  // a field read and written in place (eField: of 8 bytes, and eFieldCopy,
  // its value detached, a copy not yet taken; eFieldBase: an address word,
  // only an element's or field's base; eFieldText: a text, only a compare's).
  enum : std::uint8_t { eLocal, eConst, eValue, eRef, eShared, eScaled, eField, eFieldCopy, eFieldBase, eFieldText };
  static constexpr std::uint8_t kFieldOperand = 192;
  struct TEntry {
    std::uint8_t What, Index, Kind;
    std::int32_t Size = 1;
    std::int32_t Op = -1;  // the reference's operation
  };

  TQelROp& Emit(std::uint8_t code, bool checks) {
    TQelROp op{};
    op.Code = code;
    op.At = at_;
    r_.Ops.push_back(op);
    // A check after the statement's effect could not leave with nothing done.
    if (checks && effect_) failed_ = true;
    return r_.Ops.back();
  }
  // An operation or relation k of two operands, into op.
  static TQelROp& Pair(TQelROp& op, std::uint8_t k, const TEntry& l, const TEntry& r) {
    op.A = l.Index;
    op.B = r.Index;
    op.K = k;
    op.LK = l.Kind;
    op.RK = r.Kind;
    return op;
  }
  std::uint8_t NewValue() {
    const std::uint8_t v = static_cast<std::uint8_t>(128 + values_++);
    r_.Values = std::max(r_.Values, values_);
    if (values_ > 63) failed_ = true;
    return v;
  }
  // The local at offset rel from the head's height, with the kind it holds.
  bool LocalAt(std::int32_t rel, std::uint8_t& index, std::uint8_t& kind) {
    for (std::size_t i = 0; i < r_.Locals.size(); ++i)
      if (r_.Locals[i] == rel) {
        index = static_cast<std::uint8_t>(i);
        kind = r_.Kinds[i];
        return true;
      }
    if (height_ + rel < 0 || r_.Locals.size() >= 63) return false;
    const TQelSlot& s = slots_[height_ + rel];
    if (s.Kind) {
      if ((s.Kind & kQelRefSlot) || !QelSlotMayHoldValue[s.Kind] || s.Kind == qvReturnAddress) return false;
      kind = static_cast<std::uint8_t>(s.Kind);
    } else {
      const PQelVarData c = s.Cell();
      if ((!VarTypeIsPlain[c->VarKind] && !Text(c->VarKind)) || c->IsReference || !c->Data) return false;
      kind = c->VarKind;
    }
    index = static_cast<std::uint8_t>(r_.Locals.size());
    r_.Locals.push_back(rel);
    r_.Kinds.push_back(kind);
    return true;
  }
  std::uint8_t Const(std::uint64_t bits) {
    for (std::size_t i = 0; i < r_.Consts.size(); ++i)
      if (r_.Consts[i] == bits) return static_cast<std::uint8_t>(64 + i);
    if (r_.Consts.size() >= 63) failed_ = true;
    r_.Consts.push_back(bits);
    return static_cast<std::uint8_t>(64 + r_.Consts.size() - 1);
  }
  std::int32_t Exit(std::int32_t position) {
    for (std::size_t i = 0; i < r_.Ops.size(); ++i)
      if (r_.Ops[i].Code == rcExit && r_.Ops[i].Target == position) return static_cast<std::int32_t>(i);
    const std::int32_t at = at_;
    at_ = position;
    const bool effect = effect_;
    effect_ = false;
    TQelROp& op = Emit(rcExit, false);
    op.Target = position;
    at_ = at;
    effect_ = effect;
    return static_cast<std::int32_t>(r_.Ops.size() - 1);
  }
  TQelROp& Jump(std::uint8_t code, std::int32_t target, bool checks = false) {
    jumps_.emplace_back(r_.Ops.size(), target);
    return Emit(code, checks);
  }
  bool Push(TEntry e) {
    if (h_ >= 16) return false;
    stack_[h_++] = e;
    return true;
  }
  // The top's value as an operand: a reference's value read where it points.
  bool Value(TEntry& e) {
    if (e.What == eScaled || e.What == eFieldBase || e.What == eFieldText) return false;
    if (e.What == eField || e.What == eFieldCopy) return true;
    if (Text(e.Kind) && e.What != eRef) return false;  // a text local only a compare reads
    if (e.What != eRef) return true;
    const std::uint8_t k = e.Kind;
    if (!QelSlotMayHoldValue[k] || k == qvReturnAddress) return false;
    // The reference made just before: read where it is made.
    if (e.Op == static_cast<std::int32_t>(r_.Ops.size()) - 1) {
      TQelROp& op = r_.Ops.back();
      static constexpr std::uint8_t kLoad[4] = {rcElemLoad, rcElemOfRefLoad, rcFieldLoad, rcFieldOfRefLoad};
      op.Code = kLoad[op.Code - rcElem];
      op.K = k;
    } else {
      TQelROp& op = Emit(rcLoad, true);
      op.D = e.Index;
      op.A = e.Index;
      op.K = k;
    }
    e.What = eValue;
    e.Op = -1;
    return true;
  }
  // The copies not yet taken of locals and fields are taken before an
  // effect (any store may reach them: a field, a local's cell).
  void TakeCopies() {
    for (int i = 0; i < h_; ++i) {
      TEntry& e = stack_[i];
      if (e.What != eLocal && e.What != eFieldCopy) continue;
      TQelROp& op = Emit(rcMove, false);
      op.D = NewValue();
      op.A = e.Index;
      e = {eValue, op.D, e.Kind};
    }
  }
  // The operand of field `offset` of the object local `index` holds.
  std::uint8_t FieldOperand(std::uint8_t index, std::int32_t offset, bool holder) {
    const TQelRegion::TField field{index, offset, holder};
    for (std::size_t i = 0; i < r_.Fields.size(); ++i)
      if (r_.Fields[i] == field) return static_cast<std::uint8_t>(kFieldOperand + i);
    if (r_.Fields.size() >= 62) failed_ = true;
    r_.Fields.push_back(field);
    return static_cast<std::uint8_t>(kFieldOperand + r_.Fields.size() - 1);
  }
  // Texts a compare orders where they lie (TextsHold).
  static bool Text(std::uint8_t k) { return k == qvString || k == qvWideString; }
  static bool Real(std::uint8_t k) { return k == qvDouble || IsWideInteger(k); }

  bool Compile(std::int32_t k) {
    const TQelOpDefault* op = ops_ + k;
    const std::int32_t a = OperandAt<std::int32_t>(op, 1);
    const std::uint8_t k1 = OperandAt<std::uint8_t>(op, 1);
    const bool local = OperandAt<std::uint8_t>(op, 5) == 0;
    switch (op->OpCode) {
      case ocPushVarCopy: case ocPushVarShared: {
        std::uint8_t index, kind;
        const std::int64_t rel = LocalRel(h_, a);
        if (!local || rel >= 0 || !FitsInt32(rel) || !LocalAt(static_cast<std::int32_t>(rel), index, kind)) return false;
        return Push({op->OpCode == ocPushVarCopy ? eLocal : eShared, index, kind});
      }
      case ocPushIntA: case ocPushIntB:
        return Push({eConst, Const(OperandAt<std::uint32_t>(op, 1)), qvInteger});
      case ocPushInt64: case ocPushUInt64: case ocPushDouble:
        return Push({eConst, Const(OperandAt<std::uint64_t>(op, 1)), static_cast<std::uint8_t>(kConstKind[op->OpCode])});
      case ocPushPointer:
        return Push({eConst, Const(OperandAt<std::uint32_t>(op, 1)), qvPointer});
      case ocOperate: return Operate(k, k1);
      case ocCompare: return Compare(k, k1);
      case ocIndexRef: {
        if (h_ < 2 || OperandAt<std::uint8_t>(op, 2) != 0) return false;
        TEntry index = stack_[--h_];
        TEntry base = stack_[--h_];
        std::int32_t size = 1;
        if (index.What == eScaled) {
          size = index.Size;
        } else if (!Value(index) || !IsWideInteger(index.Kind)) {
          return false;
        }
        if (base.What != eRef && base.What != eFieldBase && !Value(base)) return false;
        TQelROp& e = Emit(base.What == eRef ? rcElemOfRef : rcElem, true);
        e.A = base.Index;
        e.B = index.Index;
        e.Imm = size;
        e.D = NewValue();
        return Push({eRef, e.D, k1, 1, static_cast<std::int32_t>(r_.Ops.size() - 1)});
      }
      case ocFieldRef: {
        if (h_ < 1 || OperandAt<std::uint8_t>(op, 6) != 0) return false;
        TEntry base = stack_[--h_];
        const std::uint8_t fk = OperandAt<std::uint8_t>(op, 5);
        // A field of an object a local holds, read and written in place:
        // eight bytes of a value kind, or an address word for a base.
        const bool word = fk == qvPointer || fk == qvObject || fk == qvDynArray;
        if (base.What == eLocal && AddressValue(base.Kind) && a >= 0) {
          if ((VarTypeSize[fk] == 8 && QelSlotMayHoldValue[fk]) || word)
            return Push({word ? eFieldBase : eField, FieldOperand(base.Index, a, false), fk});
          // A text a compare reads by its holder word, as a text local.
          if (Text(fk)) return Push({eFieldText, FieldOperand(base.Index, a, true), fk});
        }
        if (base.What != eRef && base.What != eFieldBase && !Value(base)) return false;
        TQelROp& e = Emit(base.What == eRef ? rcFieldOfRef : rcField, true);
        e.A = base.Index;
        e.Imm = a;
        e.D = NewValue();
        return Push({eRef, e.D, OperandAt<std::uint8_t>(op, 5), 1, static_cast<std::int32_t>(r_.Ops.size() - 1)});
      }
      case ocDetach:
        if (h_ >= 1 && stack_[h_ - 1].What == eField) {
          stack_[h_ - 1].What = eFieldCopy;
          return true;
        }
        return h_ >= 1 && stack_[h_ - 1].What == eRef && Value(stack_[h_ - 1]);
      case ocPopToVar: {
        std::uint8_t index, kind;
        const std::int64_t rel = LocalRel(h_, a);
        if (h_ < 1 || !local || rel >= 0 || !FitsInt32(rel) || !LocalAt(static_cast<std::int32_t>(rel), index, kind))
          return false;
        TEntry v = stack_[--h_];
        if (!Value(v) || v.Kind != kind) return false;
        if (v.What == eShared && v.Index == index) return true;  // stored to itself
        written_[index] = true;
        effect_ = true;
        // A value the statement's last operation works out goes straight
        // into the local (that operation writes after its checks).
        if (h_ == 0 && v.What == eValue && !r_.Ops.empty() && r_.Ops.back().D == v.Index) {
          r_.Ops.back().D = index;
          return true;
        }
        TakeCopies();
        TQelROp& m = Emit(rcMove, false);
        m.D = index;
        m.A = v.Index;
        return true;
      }
      case ocStoreToOffset: {
        if (h_ >= 2 && a == -1 && stack_[h_ - 2].What == eField) {  // 8 bytes in place
          TEntry v = stack_[--h_];
          if (!Value(v) || VarTypeSize[v.Kind] != 8) return false;
          TakeCopies();
          TQelROp& m = Emit(rcMove, false);
          m.D = stack_[h_ - 1].Index;
          m.A = v.Index;
          effect_ = true;
          return true;
        }
        if (h_ < 2 || a != -1 || stack_[h_ - 2].What != eRef) return false;
        TEntry v = stack_[--h_];
        const TEntry& ref = stack_[h_ - 1];
        const std::uint8_t tk = ref.Kind;
        if (!Value(v) || IsTextKind(tk) || VarTypeSize[tk] > 8) return false;
        TakeCopies();
        TQelROp& s = Emit(rcStore, true);
        s.A = ref.Index;
        s.B = v.Index;
        s.K = tk;
        s.LK = v.Kind;
        effect_ = true;
        return true;
      }
      case ocPopA: case ocPopB:
        if (h_ < 1) return false;
        --h_;
        return true;
      case ocLocalIncrement: case ocLocalDecrement: {
        const std::int64_t wide = LocalRel(h_, a);
        if (wide >= h_ || !FitsInt32(wide)) return false;  // no local below the statement's values
        const auto rel = static_cast<std::int32_t>(wide);
        const std::uint64_t by = static_cast<std::uint64_t>(op->OpCode == ocLocalIncrement ? 1 : -1) *
                                 static_cast<std::uint32_t>(OperandAt<std::int32_t>(op, 5));
        if (rel < 0 || stack_[rel].What == eShared) {
          std::uint8_t index, kind;
          if (rel < 0 ? !LocalAt(rel, index, kind) : (index = stack_[rel].Index, kind = stack_[rel].Kind, false))
            return false;
          if (!IsWideInteger(kind)) return false;
          written_[index] = true;
          TakeCopies();
          TQelROp& i = Emit(kind == qvInteger ? rcIncI : rcIncL, false);
          i.D = index;
          i.By = by;
        } else if (stack_[rel].What == eField) {
          const TEntry& field = stack_[rel];
          if (field.Kind != qvInt64) return false;
          TakeCopies();
          TQelROp& i = Emit(rcIncL, false);
          i.D = field.Index;
          i.By = by;
        } else {
          const TEntry& ref = stack_[rel];
          if (ref.What != eRef || !IsWideInteger(ref.Kind)) return false;
          TakeCopies();
          TQelROp& i = Emit(ref.Kind == qvInteger ? rcIncRefI : rcIncRefL, true);
          i.A = ref.Index;
          i.By = by;
        }
        effect_ = true;
        return true;
      }
      case ocJumpA: case ocJumpB:
        if (h_ != 0) return false;
        Jump(rcJump, a);
        return true;
      case ocJumpIfZero: case ocJumpIfNotZero: {
        if (h_ != 1) return false;
        TEntry v = stack_[--h_];
        if (!Value(v) || v.Kind != qvByte) return false;
        TQelROp& j = Jump(rcJumpIf, a);
        j.A = v.Index;
        j.Sense = op->OpCode == ocJumpIfNotZero;
        return true;
      }
      default:
        return false;
    }
  }

  bool Operate(std::int32_t k, std::uint8_t code) {
    if (h_ < 2) return false;
    TEntry r = stack_[--h_];
    TEntry l = stack_[--h_];
    // index * size (or size * index) for the element after it: the element
    // multiplies the index's low word itself (only that reaches the address).
    const TQelOpDefault* next = ops_ + k + 1;
    if (code == qoMultiply && k < end_ && next->OpCode == ocIndexRef && OperandAt<std::uint8_t>(next, 2) == 0) {
      const bool sizeRight = r.What == eConst && r.Kind == qvInteger;
      const TEntry& index = sizeRight ? l : r;
      const TEntry& size = sizeRight ? r : l;
      if (size.What == eConst && size.Kind == qvInteger && index.What != eRef && index.What != eScaled &&
          IsWideInteger(index.Kind))
        return Push({eScaled, index.Index, index.Kind,
                     static_cast<std::int32_t>(r_.Consts[static_cast<std::size_t>(size.Index - 64)])});
    }
    const bool shared = l.What == eShared;
    if (!Value(r) || !Value(l)) return false;
    std::uint8_t rc, kind = l.Kind;
    if (IsWideInteger(l.Kind) && IsWideInteger(r.Kind)) {
      if (code != qoAdd && code != qoSubtract && code != qoMultiply && code != qoBitAnd && code != qoBitOr &&
          code != qoBitXor)
        return false;
      const bool ii = l.Kind == qvInteger && r.Kind == qvInteger, ll = l.Kind == qvInt64 && r.Kind == qvInt64;
      rc = rcInt;
      if (ii || ll) {
        if (code == qoAdd) rc = ii ? rcAddII : rcAddLL;
        if (code == qoSubtract) rc = ii ? rcSubII : rcSubLL;
        if (code == qoMultiply) rc = ii ? rcMulII : rcMulLL;
      }
    } else if ((l.Kind == qvDouble || r.Kind == qvDouble) && Real(l.Kind) && Real(r.Kind)) {
      if (code != qoAdd && code != qoSubtract && code != qoMultiply && code != qoDivide) return false;
      kind = qvDouble;
      const bool dd = l.Kind == qvDouble && r.Kind == qvDouble;
      static constexpr std::uint8_t kDD[4] = {rcAddDD, rcSubDD, rcMulDD, rcDivDD};
      rc = dd ? kDD[code == qoAdd ? 0 : code == qoSubtract ? 1 : code == qoMultiply ? 2 : 3] : std::uint8_t{rcFloat};
    } else {
      return false;
    }
    // Operated on in place: the result goes into the local pushed shared.
    if (shared && kind != l.Kind) return false;
    if (shared) written_[l.Index] = true;
    if (shared) TakeCopies();
    TQelROp& o = Pair(Emit(rc, false), code, l, r);
    o.D = shared ? l.Index : NewValue();
    if (shared) effect_ = true;
    return Push({shared ? eShared : eValue, o.D, kind});
  }

  bool Compare(std::int32_t k, std::uint8_t relation) {
    if (h_ < 2 || relation < qrEqual || relation > qrNotEqual) return false;
    TEntry r = stack_[--h_];
    TEntry l = stack_[--h_];
    // Texts of one UTF-16 kind, a local's or where a reference points: by
    // the words that hold them.
    auto holder = [](const TEntry& e) {
      return Text(e.Kind) && (e.What == eLocal || e.What == eRef || e.What == eFieldText);
    };
    const bool texts = holder(l) && holder(r) && l.Kind == r.Kind;
    if (!texts && (!Value(r) || !Value(l))) return false;
    std::uint8_t rc;
    if (texts) {
      rc = relation == qrEqual || relation == qrNotEqual ? rcJumpTextEq : rcJumpText;
    } else if (IsWideInteger(l.Kind) && IsWideInteger(r.Kind)) {
      rc = rcJumpInt;
      if (l.Kind == qvInteger && r.Kind == qvInteger) rc = static_cast<std::uint8_t>(rcJumpEqII + (relation - qrEqual));
      if (l.Kind == qvInt64 && r.Kind == qvInt64) rc = static_cast<std::uint8_t>(rcJumpEqLL + (relation - qrEqual));
    } else if (AddressValue(l.Kind) && AddressValue(r.Kind) && (relation == qrEqual || relation == qrNotEqual)) {
      rc = rcJumpAddr;
    } else if ((l.Kind == qvDouble || r.Kind == qvDouble) && Real(l.Kind) && Real(r.Kind)) {
      rc = l.Kind == qvDouble && r.Kind == qvDouble ? rcJumpDD : rcJumpFloat;
    } else {
      return false;
    }
    const TQelOpDefault* next = ops_ + k + 1;
    const bool jumps = k < end_ && h_ == 0 && (next->OpCode == ocJumpIfZero || next->OpCode == ocJumpIfNotZero);
    if (!jumps) {  // a Boolean value
      if (texts) return false;
      TQelROp& c = Pair(Emit(rcCompare, false), relation, l, r);
      c.D = NewValue();
      return Push({eValue, c.D, qvByte});
    }
    // The compare and its jump as one.
    skip_ = true;
    // (A text's word may lie outside the heap: a check.)
    TQelROp& c = Pair(Jump(rc, OperandAt<std::int32_t>(next, 1), texts), relation, l, r);
    c.Sense = next->OpCode == ocJumpIfNotZero;
    if (rc == rcJumpTextEq && relation == qrNotEqual) c.Sense ^= 1;
    return true;
  }

 private:
  const TQelOpDefault* ops_;
  std::int32_t count_, head_, end_;
  const TQelSlot* slots_;
  std::int32_t height_;
  TQelRegion& r_;
  TEntry stack_[16];
  int h_ = 0;
  std::int32_t at_ = 0;
  bool effect_ = false, failed_ = false, skip_ = false;
  bool written_[64] = {};  // locals the region writes
  std::uint32_t values_ = 0;
  std::vector<std::int32_t> opAt_;
  std::vector<std::pair<std::size_t, std::int32_t>> jumps_;
};

std::mutex gRegionMaking;

// The region's code, made at its first run from the kinds its locals hold;
// null where it cannot be made.
[[gnu::noinline]] const TQelRegion* MakeRegion(const TQelRunPlan& plan, const TQelRegionSite& site, std::int32_t count,
                                               const TQelSlot* slots, std::int32_t height) {
  std::lock_guard lock(gRegionMaking);
  if (__atomic_load_n(&site.Made, __ATOMIC_ACQUIRE)) return __atomic_load_n(&site.Code, __ATOMIC_ACQUIRE);
  auto r = std::make_shared<TQelRegion>();
  TRegionMaker maker(plan.Windows.data(), count, site.Head, site.End, slots, height, *r);
  if (!maker.Make()) {
    __atomic_store_n(&site.Made, std::uint8_t{2}, __ATOMIC_RELEASE);
    return nullptr;
  }
  site.Owner = r;
  __atomic_store_n(&site.Code, r.get(), __ATOMIC_RELEASE);
  __atomic_store_n(&site.Made, std::uint8_t{1}, __ATOMIC_RELEASE);
  return r.get();
}

[[gnu::always_inline]] inline std::uint64_t RLoad(const std::byte* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
[[gnu::always_inline]] inline void RPut(std::byte* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// A region's run, through the handlers' call. Its locals must hold the kinds
// its code was made for, as values in their slots or in cells of their own;
// otherwise, or when its first statement cannot run, it clears `Op` with
// nothing changed and the loop runs what the position had before (a
// position where that keeps happening goes back to it). It looks at
// attention at every jump back, and leaves there when asked.
[[gnu::noinline, gnu::optimize("no-gcse", "no-crossjumping")]] void OpRegion(H& h) {
  TQelStack& st = *h.Stack;
  const TQelRunPlan& plan = h.OpList->RunPlan();
  const std::int32_t head = *h.Ip;
  const TQelRegionSite& site = plan.Regions[plan.RAt[static_cast<std::size_t>(head)] - 1];
  TQelSlot* const slots = st.Slots();
  const std::int32_t height = st.Top();
  TQelScriptHeap& heap = Heap(h);
  std::byte* const heapBase = static_cast<std::byte*>(heap.Unchecked(0));
  std::atomic_ref<std::uint8_t> misses(site.Misses);
  const TQelRegion* r = __atomic_load_n(&site.Code, __ATOMIC_ACQUIRE);
  if (!r && (__atomic_load_n(&site.Made, __ATOMIC_ACQUIRE) ||
             !(r = MakeRegion(plan, site, h.OpList->Count(), slots, height)))) {
    QelSetStepAt(plan, static_cast<std::size_t>(head), site.Fallback);
    h.Op = nullptr;
    return;
  }
  std::int32_t ip;
  // Nothing in a region allocates: the heap's size is read once a run.
  const std::uint64_t committed = heap.Committed();
  // Where each operand lies: locals, fields, constants, the statements' values.
  std::byte* at[kRegionOperands];
  std::uint64_t values[kRegionOperands], holders[kRegionOperands];
  const std::size_t locals = r->Locals.size(), fields = r->Fields.size(), consts = r->Consts.size();
  for (std::size_t i = 0; i < locals; ++i) {
    const std::int32_t x = height + r->Locals[i];
    if (x < 0) goto r_not;
    TQelSlot& s = slots[x];
    if (s.Kind) {
      if (s.Kind != r->Kinds[i]) goto r_not;
      at[i] = reinterpret_cast<std::byte*>(&s.Bits);
    } else {
      const PQelVarData c = s.Cell();
      if (c->VarKind != r->Kinds[i] || c->IsReference || !c->Data) goto r_not;
      at[i] = heapBase + c->Data;
      // A text: the address of the word that holds it.
      if (c->VarKind == qvString || c->VarKind == qvWideString) {
        holders[i] = c->Data;
        at[i] = reinterpret_cast<std::byte*>(holders + i);
      }
    }
  }
  // Fields read in place: the object's fields where they lie, for the run
  // (nothing in it moves or frees them). A nil object or a field outside
  // the heap is the steps' case.
  for (std::size_t i = 0; i < fields; ++i) {
    const TQelRegion::TField& field = r->Fields[i];
    const auto base = static_cast<std::uint32_t>(RLoad(at[field.Local]));
    const std::uint64_t addr = std::uint64_t{base} + static_cast<std::uint32_t>(field.Offset);
    if (!base || addr + 8 > committed) goto r_not;
    at[locals + i] = heapBase + addr;
    if (field.Holder) {
      holders[locals + i] = addr;
      at[locals + i] = reinterpret_cast<std::byte*>(holders + locals + i);
    }
  }
  for (std::size_t i = 0; i < consts; ++i)
    at[locals + fields + i] = reinterpret_cast<std::byte*>(const_cast<std::uint64_t*>(r->Consts.data() + i));
  for (std::size_t i = 0; i < r->Values; ++i)
    at[locals + fields + consts + i] = reinterpret_cast<std::byte*>(values + i);
  {
    auto contains = [committed](std::uint32_t addr, std::uint32_t size) __attribute__((always_inline)) {
      return addr != 0 && std::uint64_t{addr} + size <= committed;
    };
    const std::atomic<bool>& attention = h.Context->Attention;
    const TQelROp* const code = r->Ops.data();
    const TQelROp* op = code;
    bool looped = false;
    std::uint64_t l, rb, v = 0;  // v: the kinds the code was made for always give one
    std::uint32_t addr, base;
    bool holds = false;
    static void* const kLabels[rcCodes] = {
        &&r_addii, &&r_subii, &&r_mulii, &&r_addll, &&r_subll, &&r_mulll, &&r_int,
        &&r_adddd, &&r_subdd, &&r_muldd, &&r_divdd, &&r_float,
        &&r_jumpeqii, &&r_jumpltii, &&r_jumpgtii, &&r_jumpgeii, &&r_jumpleii, &&r_jumpneii,
        &&r_jumpeqll, &&r_jumpltll, &&r_jumpgtll, &&r_jumpgell, &&r_jumplell, &&r_jumpnell,
        &&r_jumpint, &&r_jumpdd, &&r_jumpfloat, &&r_jumpaddr, &&r_jumptext, &&r_jumptexteq, &&r_compare, &&r_jumpif,
        &&r_elem, &&r_elemofref, &&r_field, &&r_fieldofref,
        &&r_elemload, &&r_elemofrefload, &&r_fieldload, &&r_fieldofrefload, &&r_load,
        &&r_move, &&r_store, &&r_inci, &&r_incl, &&r_increfi, &&r_increfl, &&r_jump, &&r_exit};
#define VX_R_NEXT           \
  do {                      \
    ++op;                   \
    goto* kLabels[op->Code]; \
  } while (false)
#define VX_R_FAIL goto r_fail
  // To the jump's target when taken; a jump back looks at attention first.
#define VX_R_JUMP(taken)                                            \
  do {                                                              \
    if (taken) {                                                    \
      const TQelROp* to = code + op->Target;                        \
      if (op->Sense & 2) {                                          \
        looped = true;                                              \
        if (attention.load(std::memory_order_relaxed)) {            \
          ip = to->At;                                              \
          goto r_leave;                                             \
        }                                                           \
      }                                                             \
      op = to;                                                      \
      goto* kLabels[op->Code];                                      \
    }                                                               \
    VX_R_NEXT;                                                      \
  } while (false)
#define VX_R_OPERANDS          \
  l = RLoad(at[op->A]);        \
  rb = RLoad(at[op->B])
    goto* kLabels[op->Code];
  // Integer with Integer at the left's word, wrapping; other wide integers
  // at the left's width (FastOperation, as the operate step).
  r_addii:
    VX_R_OPERANDS;
    RPut(at[op->D], WideWord(l, qvInteger, l + rb));
    VX_R_NEXT;
  r_subii:
    VX_R_OPERANDS;
    RPut(at[op->D], WideWord(l, qvInteger, l - rb));
    VX_R_NEXT;
  r_mulii:
    VX_R_OPERANDS;
    RPut(at[op->D], WideWord(l, qvInteger, l * rb));
    VX_R_NEXT;
  r_addll:
    VX_R_OPERANDS;
    RPut(at[op->D], l + rb);
    VX_R_NEXT;
  r_subll:
    VX_R_OPERANDS;
    RPut(at[op->D], l - rb);
    VX_R_NEXT;
  r_mulll:
    VX_R_OPERANDS;
    RPut(at[op->D], l * rb);
    VX_R_NEXT;
  r_int:
    VX_R_OPERANDS;
    FastOperation(op->K, static_cast<std::uint64_t>(WideOf(op->LK, l)), static_cast<std::uint64_t>(WideOf(op->RK, rb)), v);
    RPut(at[op->D], WideWord(l, op->LK, v));
    VX_R_NEXT;
  // Doubles in the x87's 80 bits, rounded once (FloatOperation).
#define VX_R_DD(name, sign)                                                                        \
  name:                                                                                            \
    VX_R_OPERANDS;                                                                                 \
    {                                                                                              \
      const long double x = std::bit_cast<double>(l), y = std::bit_cast<double>(rb);               \
      RPut(at[op->D], std::bit_cast<std::uint64_t>(static_cast<double>(x sign y)));                \
    }                                                                                              \
    VX_R_NEXT;
  VX_R_DD(r_adddd, +)
  VX_R_DD(r_subdd, -)
  VX_R_DD(r_muldd, *)
  VX_R_DD(r_divdd, /)
  r_float:
    VX_R_OPERANDS;
    FloatOperation(op->K, op->LK, l, op->RK, rb, v);
    RPut(at[op->D], v);
    VX_R_NEXT;
  // Integers (or Int64s) by their relation, one op code each (no mask per test).
#define VX_R_JUMPII(name, type, rel)                                        \
  name:                                                                     \
    VX_R_OPERANDS;                                                          \
    VX_R_JUMP((static_cast<type>(l) rel static_cast<type>(rb)) == (op->Sense & 1));
  VX_R_JUMPII(r_jumpeqii, std::int32_t, ==)
  VX_R_JUMPII(r_jumpltii, std::int32_t, <)
  VX_R_JUMPII(r_jumpgtii, std::int32_t, >)
  VX_R_JUMPII(r_jumpgeii, std::int32_t, >=)
  VX_R_JUMPII(r_jumpleii, std::int32_t, <=)
  VX_R_JUMPII(r_jumpneii, std::int32_t, !=)
  VX_R_JUMPII(r_jumpeqll, std::int64_t, ==)
  VX_R_JUMPII(r_jumpltll, std::int64_t, <)
  VX_R_JUMPII(r_jumpgtll, std::int64_t, >)
  VX_R_JUMPII(r_jumpgell, std::int64_t, >=)
  VX_R_JUMPII(r_jumplell, std::int64_t, <=)
  VX_R_JUMPII(r_jumpnell, std::int64_t, !=)
  r_jumpint:
    VX_R_OPERANDS;
    VX_R_JUMP(Holds(op->K, WideOf(op->LK, l), WideOf(op->RK, rb)) == (op->Sense & 1));
  r_jumpdd:
    VX_R_OPERANDS;
    VX_R_JUMP(RelationHolds(op->K, std::bit_cast<double>(l), std::bit_cast<double>(rb)) == (op->Sense & 1));
  r_jumpfloat:
    VX_R_OPERANDS;
    FloatHolds(op->K, op->LK, l, op->RK, rb, holds);
    VX_R_JUMP(holds == (op->Sense & 1));
  r_jumpaddr:
    VX_R_OPERANDS;
    holds = (static_cast<std::uint32_t>(l) == static_cast<std::uint32_t>(rb)) == (op->K == qrEqual);
    VX_R_JUMP(holds == (op->Sense & 1));
  r_jumptext:  // the holder words' addresses (one kind, as the code was made)
    VX_R_OPERANDS;
    if (!HeldTextsHold(heap, committed, op->K, static_cast<TQelAddr>(l), static_cast<TQelAddr>(rb), holds)) VX_R_FAIL;
    VX_R_JUMP(holds == (op->Sense & 1));
  r_jumptexteq:  // = (<> with the sense turned)
    VX_R_OPERANDS;
    if (!HeldTextsEqual(heapBase, committed, static_cast<TQelAddr>(l), static_cast<TQelAddr>(rb), holds)) VX_R_FAIL;
    VX_R_JUMP(holds == (op->Sense & 1));
  r_compare:
    VX_R_OPERANDS;
    CompareValues(op->K, op->LK, l, op->RK, rb, holds);
    RPut(at[op->D], holds ? 1 : 0);
    VX_R_NEXT;
  r_jumpif:
    VX_R_JUMP(((RLoad(at[op->A]) & 0xFF) != 0) == (op->Sense & 1));
  // References: a value's low word (nil raises in the steps), or the first
  // word where a reference points, after the range check.
#define VX_R_BASE(ofRef)                                               \
  addr = static_cast<std::uint32_t>(RLoad(at[op->A]));                 \
  if (ofRef) {                                                         \
    if (!contains(addr, 4)) VX_R_FAIL;                                 \
    std::memcpy(&base, heapBase + addr, 4);                            \
  } else {                                                             \
    base = addr;                                                       \
  }                                                                    \
  if (!base) VX_R_FAIL
#define VX_R_ELEM base + static_cast<std::uint32_t>(RLoad(at[op->B])) * static_cast<std::uint32_t>(op->Imm)
#define VX_R_FIELD base + static_cast<std::uint32_t>(op->Imm)
#define VX_R_REF(name, ofRef, where) \
  name:                              \
    VX_R_BASE(ofRef);                \
    RPut(at[op->D], where);          \
    VX_R_NEXT;
  VX_R_REF(r_elem, false, VX_R_ELEM)
  VX_R_REF(r_elemofref, true, VX_R_ELEM)
  VX_R_REF(r_field, false, VX_R_FIELD)
  VX_R_REF(r_fieldofref, true, VX_R_FIELD)
  // A reference's value where it points (addr), after the range check.
#define VX_R_LOAD                                                     \
  if (!contains(addr, VarTypeSize[op->K])) VX_R_FAIL;                 \
  RPut(at[op->D], LoadBytes(heapBase + addr, VarTypeSize[op->K]));    \
  VX_R_NEXT
#define VX_R_READ(name, ofRef, where) \
  name:                               \
    VX_R_BASE(ofRef);                 \
    addr = where;                     \
    VX_R_LOAD;
  VX_R_READ(r_elemload, false, VX_R_ELEM)
  VX_R_READ(r_elemofrefload, true, VX_R_ELEM)
  VX_R_READ(r_fieldload, false, VX_R_FIELD)
  VX_R_READ(r_fieldofrefload, true, VX_R_FIELD)
  r_load:
    addr = static_cast<std::uint32_t>(RLoad(at[op->A]));
    VX_R_LOAD;
  // Effects.
  r_move:
    RPut(at[op->D], RLoad(at[op->A]));
    VX_R_NEXT;
  r_store: {  // as StoreToOffset stores through a reference
    const std::uint32_t size = VarTypeSize[op->K];
    addr = static_cast<std::uint32_t>(RLoad(at[op->A]));
    if (!contains(addr, size)) VX_R_FAIL;
    StoreBytes(heapBase + addr, LowBytes(RLoad(at[op->B]), std::min<std::uint32_t>(size, VarTypeSize[op->LK])), size);
    VX_R_NEXT;
  }
  r_inci:
    l = RLoad(at[op->D]);
    RPut(at[op->D], WideWord(l, qvInteger, l + op->By));
    VX_R_NEXT;
  r_incl:
    RPut(at[op->D], RLoad(at[op->D]) + op->By);
    VX_R_NEXT;
  r_increfi: {
    addr = static_cast<std::uint32_t>(RLoad(at[op->A]));
    if (!contains(addr, 4)) VX_R_FAIL;
    std::uint32_t w;
    std::memcpy(&w, heapBase + addr, 4);
    w += static_cast<std::uint32_t>(op->By);
    std::memcpy(heapBase + addr, &w, 4);
    VX_R_NEXT;
  }
  r_increfl:
    addr = static_cast<std::uint32_t>(RLoad(at[op->A]));
    if (!contains(addr, 8)) VX_R_FAIL;
    RPut(heapBase + addr, RLoad(heapBase + addr) + op->By);
    VX_R_NEXT;
  r_jump:
    VX_R_JUMP(true);
  r_exit:
    ip = op->Target;
    goto r_leave;
  r_fail:
    ip = op->At;
    if (ip == head && !looped) goto r_not;
  }
r_leave:
  if (const std::uint8_t m = misses.load(std::memory_order_relaxed))
    misses.store(static_cast<std::uint8_t>(m - 1), std::memory_order_relaxed);
  *h.Ip = QelPositionBefore(ip);
  return;
  // Nothing ran: the position's own step runs; where that keeps happening
  // the position goes back to it.
r_not:
  if (const std::uint8_t m = misses.load(std::memory_order_relaxed); m + 1 >= kXMissesToGiveUp)
    QelSetStepAt(plan, static_cast<std::size_t>(head), site.Fallback);
  else
    misses.store(static_cast<std::uint8_t>(m + 1), std::memory_order_relaxed);
  h.Op = nullptr;
}
#undef VX_R_NEXT
#undef VX_R_FAIL
#undef VX_R_JUMP
#undef VX_R_OPERANDS
#undef VX_R_DD
#undef VX_R_JUMPII
#undef VX_R_BASE
#undef VX_R_ELEM
#undef VX_R_FIELD
#undef VX_R_REF
#undef VX_R_READ
#undef VX_R_LOAD

// rsAppendTexts, through the handlers' call: inline in the loop, its few
// operations cost the other steps 4-8 % more instructions (registers). One
// that cannot run clears `Op` and changes nothing.
void OpAppendTexts(H& h) {
  TQelStack& st = *h.Stack;
  const TQelRunPlan& plan = h.OpList->RunPlan();
  const std::int32_t ip = *h.Ip;
  const TQelOpDefault* const w = plan.Windows.data() + plan.WindowAt[static_cast<std::size_t>(ip)];
  if (st.Top() + OperandAt<std::int32_t>(w + 1, 5) >= st.SlotCount() || !AppendTextsInPlace(h, st.Slots(), st.Top(), w)) {
    h.Op = nullptr;
    return;
  }
  *h.Ip = QelPositionBefore(ip + OperandAt<std::int32_t>(w + 1, 1));
}

// The integer forms local := local <op> local, push local <op> constant and
// if local <relation> (constant | local) on other numbers (a Double side),
// as the operate and compare steps take them inline; one that cannot run
// clears `Op` and changes nothing. Run through the handlers' call, so that
// the integer steps keep their code.
void OpNumberForm(H& h) {
  TQelStack& st = *h.Stack;
  const TQelRunPlan& plan = h.OpList->RunPlan();
  const std::int32_t ip = *h.Ip;
  const TQelOpDefault* const w = plan.Windows.data() + plan.WindowAt[static_cast<std::size_t>(ip)];
  TQelSlot* const slots = st.Slots();
  const std::int32_t height = st.Top();
  TQelScriptHeap& heap = Heap(h);
  const std::byte* const heapBase = static_cast<const std::byte*>(heap.Unchecked(0));
  // Operand x of an operation with `above` slots pushed over the height.
  auto at = [&](std::int32_t x, std::int32_t above) -> TQelSlot* {
    const std::uint32_t index = static_cast<std::uint32_t>(height) + static_cast<std::uint32_t>(x + above - 1);
    return index < static_cast<std::uint32_t>(height) ? slots + index : nullptr;
  };
  std::uint32_t lk, rk, kind;
  std::uint64_t lb, rb, v;
  const TQelSlot* left = at(OperandAt<std::int32_t>(w, 1), 0);
  const TQelSlot* right = w[1].OpCode == ocPushVarCopy ? at(OperandAt<std::int32_t>(w + 1, 1), 1) : nullptr;
  if (w[1].OpCode == ocPushVarCopy) {
    if (!right || !SlotValue(heap, heapBase, *right, rk, rb)) left = nullptr;
  } else {
    rk = qvInteger;
    rb = OperandAt<std::uint32_t>(w + 1, 1);
  }
  if (height + 2 >= st.SlotCount() || !left || !SlotValue(heap, heapBase, *left, lk, lb)) {
    h.Op = nullptr;
    return;
  }
  const std::uint8_t shape = plan.Shapes[static_cast<std::size_t>(ip)];
  std::int32_t next = ip + 4;
  if (shape == rsJumpWhenLocals || (shape >= rsJumpWhenEqual && shape <= rsJumpWhenNotEqual)) {
    bool holds;
    if (!CompareValues(OperandAt<std::uint8_t>(w + 2, 1), lk, lb, rk, rb, holds)) {
      h.Op = nullptr;
      return;
    }
    if (holds == (w[3].OpCode == ocJumpIfNotZero)) next = OperandAt<std::int32_t>(w + 3, 1);
  } else if (!OperateValues(OperandAt<std::uint8_t>(w + 2, 1), lk, lb, rk, rb, kind, v)) {
    h.Op = nullptr;
    return;
  } else if (shape == rsOperateConst) {
    slots[height] = {v, kind};
    st.SetTop(height + 1);
    next = ip + 3;
  } else {
    TQelSlot* target = at(OperandAt<std::int32_t>(w + 3, 1), 1);  // below the result the steps push
    if (!target || !StoreValue(heap, *target, kind, v)) {
      h.Op = nullptr;
      return;
    }
  }
  *h.Ip = QelPositionBefore(next);
}

// Without a step hook: threaded dispatch, hot operations inline. The
// counting copy counts what it runs into ctx.StepCounts.
template <bool kCounting>
[[gnu::noinline, gnu::optimize("no-crossjumping")]] void DirectSteps(TQelExecutionContext& ctx, TQelHandlerContext& hc) {
  [[maybe_unused]] TQelExecutionContext::TStepCounts* const counts = ctx.StepCounts;
  const TQelOpHandler* table = kHandlers.data();
  const std::int32_t count = hc.OpList->Count();
  const TQelOpDefault* base = hc.OpList->GetItem(0);
  // The plan's windows and singles are read through it where a form needs
  // them, not held in registers: the hot steps' values stay there instead.
  const TQelRunPlan& plan = hc.OpList->RunPlan();
  // What runs at each position: the shape, or the translated step.
  const std::uint8_t* shapes = plan.Steps.data();
  TQelStack& st = *hc.Stack;
  // Storage of cells the machine made (not references) is read without the
  // range check: the heap's base never moves.
  TQelScriptHeap& heap = hc.Helper->Heap();
  std::byte* const heapBase = static_cast<std::byte*>(heap.Unchecked(0));
  auto at = [heapBase](PQelVarData c) { return heapBase + c->Data; };
  auto own = [](PQelVarData c) __attribute__((always_inline)) { return !c->IsReference && c->Data != 0; };
  // The stack height, the slots' address and their number live in registers.
  // Numbers and return addresses the inline steps make stay in their slots
  // (no cell); the stack's own top is set from `height` before a handler
  // runs and whenever the loop leaves.
  std::int32_t height = st.Top();
  TQelSlot* slots = st.Slots();
  std::int32_t slotCount = st.SlotCount();
  // Local operand x (≤ 0 counts from the top); nil when outside the stack.
  // One unsigned compare: an index below 0 wraps far above the height.
  auto local = [&slots, &height](std::int32_t x) __attribute__((always_inline)) -> TQelSlot* {
    const std::uint32_t index = static_cast<std::uint32_t>(height) - 1u + static_cast<std::uint32_t>(x);
    return index < static_cast<std::uint32_t>(height) ? slots + index : nullptr;
  };
  // Slot height + x, for operands of an operation after a push; false when outside.
  auto below = [&height](std::int64_t x, std::uint32_t& index) __attribute__((always_inline)) {
    index = static_cast<std::uint32_t>(height) + static_cast<std::uint32_t>(x);
    return index < static_cast<std::uint32_t>(height);
  };
  // The plain value of a slot: held in it, in an own cell of a plain kind,
  // or where a reference slot points.
  // (SlotValue does the same outside the loop; calling it here made fib's
  // steps 2.4 % more instructions.)
  // What JumpIf tests inline: a Boolean, an object or pointer by its
  // address word; false for other kinds.
  auto zeroOf = [](std::uint32_t kind, std::uint64_t bits, bool& zero) __attribute__((always_inline)) {
    if (kind == qvByte)
      zero = (bits & 0xFF) == 0;
    else if (AddressValue(kind))
      zero = static_cast<std::uint32_t>(bits) == 0;
    else
      return false;
    return true;
  };
  auto valueOf = [&](const TQelSlot& s, std::uint32_t& kind, std::uint64_t& bits) __attribute__((always_inline)) {
    if (s.Kind) {
      if (s.Kind & kQelRefSlot) {  // where it points, after the range check
        const std::uint32_t k = s.Kind & 0xFF;
        const auto addr = static_cast<TQelAddr>(s.Bits);
        if (!QelSlotMayHoldValue[k] || k == qvReturnAddress || !heap.Contains(addr, VarTypeSize[k])) return false;
        kind = k;
        bits = LoadBytes(heapBase + addr, VarTypeSize[k]);
        return true;
      }
      kind = s.Kind;
      bits = s.Bits;
      return true;
    }
    PQelVarData c = s.Cell();
    if (!VarTypeIsPlain[c->VarKind] || !own(c)) return false;
    kind = c->VarKind;
    std::memcpy(&bits, at(c), 8);  // plain storage is always 8 bytes
    return true;
  };
  // The word an element or field reference starts from, as IndexRef and
  // FieldRef load it from their base: a value's low word, an own cell's
  // first word, a reference's first word after the range check (an array
  // held in a field). False for nil too: the handler raises there.
  auto baseOf = [&](const TQelSlot& s, std::uint32_t& base) __attribute__((always_inline)) {
    if (s.Kind) {
      if (s.Kind & kQelRefSlot) {
        const auto addr = static_cast<TQelAddr>(s.Bits);
        if (!heap.Contains(addr, 4)) return false;
        std::memcpy(&base, heapBase + addr, 4);
        return base != 0;
      }
      base = static_cast<std::uint32_t>(s.Bits);
      return base != 0;
    }
    if (!own(s.Cell())) return false;
    std::memcpy(&base, at(s.Cell()), 4);
    return base != 0;
  };
  // The word a copy of a local starts from: only a plain value's copy has
  // the same first word (a text's copy has a holder of its own). False for
  // nil, as baseOf.
  auto copyBase = [&](const TQelSlot& s, std::uint32_t& base) __attribute__((always_inline)) {
    std::uint32_t kind;
    std::uint64_t bits;
    if (!valueOf(s, kind, bits)) return false;
    base = static_cast<std::uint32_t>(bits);
    return base != 0;
  };
  // A plain value into a variable of the same kind.
  auto storeTo = [&](TQelSlot& s, std::uint32_t kind, std::uint64_t bits) __attribute__((always_inline)) {
    if (s.Kind) {
      if (s.Kind != kind) return false;
      s.Bits = bits;
      return true;
    }
    PQelVarData c = s.Cell();
    if (c->VarKind != kind || !own(c)) return false;
    std::memcpy(at(c), &bits, 8);
    return true;
  };
  // Integer sign-extended, Int64 as it is.
  auto wide = [](std::uint32_t kind, std::uint64_t bits) __attribute__((always_inline)) -> std::int64_t {
    return kind == qvInteger ? std::int64_t{static_cast<std::int32_t>(bits)} : static_cast<std::int64_t>(bits);
  };
  // The value a push of a constant or of a copy of a local puts on the
  // stack, made with `above` slots already pushed; false when not plain.
  auto operandOf = [&](const TQelOpDefault* op, std::int32_t above, std::uint32_t& kind, std::uint64_t& bits)
      __attribute__((always_inline)) {
    if (op->OpCode == ocPushVarCopy) {
      std::uint32_t ri;
      return below(WideA(op) + above - 1, ri) && valueOf(slots[ri], kind, bits);
    }
    if (op->OpCode == ocPushIntA || op->OpCode == ocPushIntB) {
      kind = qvInteger;
      bits = OperandAt<std::uint32_t>(op, 1);
    } else {
      kind = kConstKind[op->OpCode];
      bits = OperandAt<std::uint64_t>(op, 1);
    }
    return true;
  };
  // The address of array[index * size] for a window starting with
  // rsElementRef's five operations, as those steps work it out.
  auto elementAt = [&](const TQelOpDefault* w, std::uint32_t& addr) __attribute__((always_inline)) {
    std::uint32_t ik, ii, base;
    std::uint64_t ib;
    TQelSlot* array = local(OperandAt<std::int32_t>(w, 1));
    if (!array || !below(OperandAt<std::int32_t>(w + 1, 1), ii) || !copyBase(*array, base) ||
        !valueOf(slots[ii], ik, ib) || !IsWideInteger(ik))
      return false;
    const std::uint64_t product =
        WideWord(ib, static_cast<std::uint8_t>(ik),
                 static_cast<std::uint64_t>(wide(ik, ib)) * static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 2, 1)}));
    addr = base + IndexOffset(ik, product);
    return true;
  };
  // The address of o.f for a copy of local o (at op) and the FieldRef after
  // it, where the copy fits on the stack; false where the steps must run.
  auto localField = [&](const TQelOpDefault* op, std::uint32_t& addr) __attribute__((always_inline)) {
    std::uint32_t base;
    TQelSlot* object = local(OperandAt<std::int32_t>(op, 1));
    if (!object || height + 1 >= slotCount || !copyBase(*object, base)) return false;
    addr = base + static_cast<std::uint32_t>(OperandAt<std::int32_t>(op + 1, 1));
    return true;
  };
  // Drops the top slot; a cell goes the way Pop sends it.
  auto popTop = [&]() __attribute__((always_inline)) {
    if (!slots[height - 1].Kind) {
      st.SetTop(height);
      st.Pop();
    }
    --height;
  };
  // left <op> right into the left slot, for wide integers (at the left
  // value's own width: Integer keeps the low word) and Doubles; false, with
  // nothing changed, for anything else. A left cell takes the result in
  // place when it is of the result's kind.
  auto operateOn = [&](std::uint8_t operation, TQelSlot& left, std::uint32_t lk, std::uint64_t lb, std::uint32_t rk,
                       std::uint64_t rb) __attribute__((always_inline)) {
    std::uint64_t v;
    std::uint32_t kind = lk;
    if (IsWideInteger(lk) && IsWideInteger(rk)) {
      if (!FastOperation(operation, static_cast<std::uint64_t>(wide(lk, lb)), static_cast<std::uint64_t>(wide(rk, rb)), v))
        return false;
      v = WideWord(lb, static_cast<std::uint8_t>(lk), v);
    } else if (FloatOperation(operation, lk, lb, rk, rb, v)) {
      kind = qvDouble;
    } else if (!MixedOperation(operation, lk, lb, rk, rb, v, kind)) {
      return false;
    }
    if (left.Kind) {
      left = {v, kind};
    } else {
      if (left.Cell()->VarKind != kind) return false;
      std::memcpy(at(left.Cell()), &v, 8);
    }
    return true;
  };

  // Threaded dispatch without a step hook, on the shape of each position:
  // hot operations and common sequences of them run inline on plain values
  // the machine made; everything else (and every case an inline form does
  // not cover) goes to its handler. The position lives in a register and is
  // stored when a handler runs and when the loop leaves.
  static_assert(rsCount <= 64);
  static void* const labels[64] = {
      &&generic,       &&pushVarCopy,   &&popToVar,         &&pushInt,        &&pushConst8,
      &&operate,       &&compare,       &&jumpIf,           &&jump,           &&localIncrement,
      &&pop,           &&pushNew,       &&pushReturn,       &&doReturn,       &&copyAssign,
      &&jumpWhenEqual, &&jumpWhenLess,  &&jumpWhenGreater,  &&jumpWhenGreaterOrEqual, &&jumpWhenLessOrEqual,
      &&jumpWhenNotEqual, &&operateConst, &&operateAssign,  &&addAssign,      &&incrementJump,
      &&call,          &&outside,       &&textAppend,       &&indexRead,      &&fieldRead,
      &&indexRef,      &&fieldRef,      &&storeToOffset,    &&popMany,
      &&elementRead,   &&fieldUpdate,   &&elementAccumulate,          &&operateStore,        &&popPushNew,        &&jumpWhenLocals,
      &&incrementStore, &&incrementStoreJump, &&elementRef, &&pushShared, &&incrementLoop, &&storeReload,
      &&elementStore,  &&elementTest,   &&addLoop,          &&accumulateLoop, &&storeLoop,      &&localDecrement,
      &&translated,    &&localFieldRef, &&localFieldRead,   &&fieldIncrement, &&fieldElementRef,
      &&localFieldOperate, &&storePop,  &&appendTexts,      &&region,        &&jumpWhenAddress,
      &&testLocal,     &&generic};

  std::int32_t ip = ctx.Ip;
  TQelOpHandler handler;
  // The window of the form at ip.
  auto window = [&plan, &ip]() __attribute__((always_inline)) { return plan.Windows.data() + plan.WindowAt[ip]; };
  // The operation at ip, worked out where a step reads it: kept in a
  // variable, it stayed live (spilled) across every step.
  auto here = [base, &ip]() __attribute__((always_inline)) { return base + ip; };
  // Runs change a position's step while others read it (QelStepAt).
#define VX_QEL_SHAPE __atomic_load_n(shapes + ip, __ATOMIC_RELAXED)
#define VX_QEL_COUNT \
  if constexpr (kCounting) ++counts->Shapes[VX_QEL_SHAPE]
#define VX_QEL_DISPATCH                                                                         \
  do {                                                                                          \
    if (static_cast<std::uint32_t>(ip) >= static_cast<std::uint32_t>(count)) goto outside;      \
    VX_QEL_COUNT;                                                                               \
    goto* labels[VX_QEL_SHAPE];                                                                   \
  } while (0)
  // n operations on: no check, the position past the last has a shape of its own.
#define VX_QEL_STEP(n)      \
  do {                      \
    ip += (n);              \
    VX_QEL_COUNT;           \
    goto* labels[VX_QEL_SHAPE]; \
  } while (0)
#define VX_QEL_NEXT VX_QEL_STEP(1)
  // To a target the shapes proved to lie inside the program.
#define VX_QEL_GO(target)                                   \
  do {                                                      \
    ip = (target);                                          \
    if (ctx.Attention.load(std::memory_order_relaxed)) goto attend; \
    VX_QEL_COUNT;                                           \
    goto* labels[VX_QEL_SHAPE];                               \
  } while (0)
  // Jumps to target − 1 + 1; at 0 or 1 (or below) the run ends quietly. A
  // return can go backwards too, so it takes attention as jumps do.
#define VX_QEL_JUMP(target)                                         \
  do {                                                              \
    ip = (target);                                                  \
    if (ip <= 1) {                                                  \
      ctx.Ip = QelPositionBefore(ip);                               \
      st.SetTop(height);                                            \
      return;                                                       \
    }                                                               \
    if (ctx.Attention.load(std::memory_order_relaxed)) goto attend; \
    VX_QEL_DISPATCH;                                                \
  } while (0)

  VX_QEL_DISPATCH;

outside:
  ctx.Ip = ip;
  st.SetTop(height);
  throw EQelRunTimeError("[" + std::to_string(ip) + "] Code position outside the program");

generic:
  if constexpr (kCounting) ++counts->Handlers;
  handler = table[here()->OpCode];
runHandler:
  st.SetTop(height);
  ctx.Ip = ip;
  hc.Op = here();
  handler(hc);
  if (!hc.Op) goto untranslated;
  height = st.Top();
  slots = st.Slots();
  slotCount = st.SlotCount();
  ip = ctx.Ip + 1;
  if (ctx.Stop) {
    ctx.Ip = ip;
    return;
  }
  if (Stepped(ctx, hc)) {  // a handler's host code set a hook
    ctx.Ip = ip;
    return SteppedSteps(ctx, hc);
  }
  if (ctx.Attention.load(std::memory_order_relaxed)) goto attend;
  VX_QEL_DISPATCH;

  // Someone asked for attention: the hook runs before the operation at ip.
attend:
  st.SetTop(height);
  ctx.Ip = ip;
  if (ctx.OnAttention) ctx.OnAttention(ctx);
  height = st.Top();
  slots = st.Slots();
  slotCount = st.SlotCount();
  if (ctx.Stop) return;
  if (Stepped(ctx, hc)) return SteppedSteps(ctx, hc);
  VX_QEL_DISPATCH;

copyAssign: {
  const TQelOpDefault* const w = window();
  std::uint32_t kind;
  std::uint64_t bits;
  std::uint32_t ti;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  // The target lies below the copy the steps would push.
  if (!v || !valueOf(*v, kind, bits) || !below(OperandAt<std::int32_t>(w + 1, 1), ti) || !storeTo(slots[ti], kind, bits))
    goto single;
  VX_QEL_STEP(2);
}
  // if local <relation> constant then ...: the steps would push two cells;
  // where they would not fit, they run one by one.
#define VX_QEL_JUMP_WHEN(label, relation)                                                            \
  label : {                                                                                          \
    const TQelOpDefault* const w = window(); \
    std::uint32_t kind;                                                                              \
    std::uint64_t bits;                                                                              \
    TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));                                             \
    if (!v || !valueOf(*v, kind, bits) || !IsWideInteger(kind) || height + 2 >= slotCount) goto numberForm; \
    if (wide(kind, bits) relation std::int64_t{OperandAt<std::int32_t>(w + 1, 1)})                 \
      VX_QEL_GO(OperandAt<std::int32_t>(w + 3, 1));                                                 \
    VX_QEL_STEP(4);                                                                                  \
  }
  VX_QEL_JUMP_WHEN(jumpWhenEqual, ==)
  VX_QEL_JUMP_WHEN(jumpWhenLess, <)
  VX_QEL_JUMP_WHEN(jumpWhenGreater, >)
  VX_QEL_JUMP_WHEN(jumpWhenGreaterOrEqual, >=)
  VX_QEL_JUMP_WHEN(jumpWhenLessOrEqual, <=)
  VX_QEL_JUMP_WHEN(jumpWhenNotEqual, !=)
#undef VX_QEL_JUMP_WHEN
  // if local (= | <>) pointer constant then ..., as Compare relates addresses
jumpWhenAddress: {
  const TQelOpDefault* const w = window();
  std::uint32_t kind;
  std::uint64_t bits;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  if (!v || !valueOf(*v, kind, bits) || !AddressValue(kind) || height + 2 >= slotCount) goto single;
  const bool equal = static_cast<std::uint32_t>(bits) == OperandAt<std::uint32_t>(w + 1, 1);
  if ((equal == (OperandAt<std::uint8_t>(w + 2, 1) == qrEqual)) == (w[3].OpCode == ocJumpIfNotZero))
    VX_QEL_GO(OperandAt<std::int32_t>(w + 3, 1));
  VX_QEL_STEP(4);
}
  // if local then ... (a Boolean, an object or pointer tested against nil),
  // without the push and pop: as JumpIf tests what they would leave
testLocal: {
  const TQelOpDefault* const w = window();
  std::uint32_t kind;
  std::uint64_t bits;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  bool zero;
  if (!v || !valueOf(*v, kind, bits) || !zeroOf(kind, bits, zero) || height + 1 >= slotCount) goto single;
  if (zero == (w[1].OpCode == ocJumpIfZero)) VX_QEL_GO(OperandAt<std::int32_t>(w + 1, 1));
  VX_QEL_STEP(2);
}
  // if local <relation> local then ...
jumpWhenLocals: {
  const TQelOpDefault* const w = window();
  std::uint32_t kind, wkind;
  std::uint64_t bits, wbits;
  std::uint32_t ri;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  if (!v || !valueOf(*v, kind, bits) || !IsWideInteger(kind) || height + 2 >= slotCount ||
      !below(OperandAt<std::int32_t>(w + 1, 1), ri) || !valueOf(slots[ri], wkind, wbits) || !IsWideInteger(wkind))
    goto numberForm;
  if (Holds(OperandAt<std::uint8_t>(w + 2, 1), wide(kind, bits), wide(wkind, wbits)) == (w[3].OpCode == ocJumpIfNotZero))
    VX_QEL_GO(OperandAt<std::int32_t>(w + 3, 1));
  VX_QEL_STEP(4);
}
  // Inc(local) or local := local + constant at the end of a loop, then the
  // loop's test on it: out of the loop, or past the test.
incrementLoop: {
  const TQelOpDefault* const w = window();
  TQelSlot* c = local(OperandAt<std::int32_t>(w, 1));
  std::uint32_t kind;
  std::uint64_t bits;
  if (!c || (c->Kind & kQelRefSlot) || !valueOf(*c, kind, bits) || !IsWideInteger(kind)) goto generic;
  const std::uint64_t word = WideWord(bits, static_cast<std::uint8_t>(kind),
                                      static_cast<std::uint64_t>(wide(kind, bits)) +
                                          static_cast<std::uint32_t>(OperandAt<std::int32_t>(w, 5)));
  if (c->Kind)
    c->Bits = word;
  else
    std::memcpy(at(c->Cell()), &word, 8);
  std::int64_t limit = OperandAt<std::int32_t>(w + 4, 1);
  if (w[4].OpCode == ocPushVarCopy) {
    std::uint32_t yi, yk;
    std::uint64_t yb;
    if (!below(OperandAt<std::int32_t>(w + 4, 1), yi) || !valueOf(slots[yi], yk, yb) || !IsWideInteger(yk))
      VX_QEL_GO(OperandAt<std::int32_t>(w + 1, 5));
    limit = wide(yk, yb);
  }
  if (height + 2 >= slotCount) VX_QEL_GO(OperandAt<std::int32_t>(w + 1, 5));
  if (Holds(OperandAt<std::uint8_t>(w + 2, 1), wide(kind, word), limit)) VX_QEL_GO(OperandAt<std::int32_t>(w + 3, 1));
  VX_QEL_GO(OperandAt<std::int32_t>(w + 1, 1));
}
  // local := local + local, then its loop's test on the target, as
  // incrementLoop makes it. Texts go the way rsAddAssign sends them.
addLoop: {
  const TQelOpDefault* const w = window();
  std::uint32_t kind, wkind, ri, ti;
  std::uint64_t bits, wbits;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  if (!v || !valueOf(*v, kind, bits) || !IsWideInteger(kind) || height + 2 >= slotCount ||
      !below(OperandAt<std::int32_t>(w + 1, 1), ri) || !below(OperandAt<std::int32_t>(w + 3, 1), ti) ||
      !valueOf(slots[ri], wkind, wbits) || !IsWideInteger(wkind))
    goto textAppend;
  const std::uint64_t word = WideWord(bits, static_cast<std::uint8_t>(kind),
                                      static_cast<std::uint64_t>(wide(kind, bits)) + static_cast<std::uint64_t>(wide(wkind, wbits)));
  if (!storeTo(slots[ti], kind, word)) goto textAppend;
  std::int64_t limit = OperandAt<std::int32_t>(w + 7, 1);
  if (w[7].OpCode == ocPushVarCopy) {
    std::uint32_t yi, yk;
    std::uint64_t yb;
    if (!below(OperandAt<std::int32_t>(w + 7, 1), yi) || !valueOf(slots[yi], yk, yb) || !IsWideInteger(yk))
      VX_QEL_GO(OperandAt<std::int32_t>(w + 4, 5));
    limit = wide(yk, yb);
  }
  if (Holds(OperandAt<std::uint8_t>(w + 5, 1), wide(kind, word), limit)) VX_QEL_GO(OperandAt<std::int32_t>(w + 6, 1));
  VX_QEL_GO(OperandAt<std::int32_t>(w + 4, 1));
}
  // Loops that run their rounds in one step (LoopRounds).
accumulateLoop:
storeLoop: {
  std::uint64_t* rounds = nullptr;
  if constexpr (kCounting) rounds = &counts->Shapes[plan.Shapes[ip]];
  std::int32_t exit = 0;
  const int end = LoopRounds(plan.Shapes[ip] == rsStoreLoop, window(), slots, height, slotCount, heap, ctx.Attention, rounds, exit);
  if (end == kRoundsDone) VX_QEL_GO(exit);
  if (end == kRoundsAttention) goto attend;  // before the next round, at ip
  if (plan.Shapes[ip] == rsStoreLoop) goto elementStore;
  goto elementAccumulate;
}
  // array[index * size] := operand: no reference is made; the store is
  // storeToOffset's, after the same checks.
elementStore: {
  const TQelOpDefault* const w = window();
  const auto tk = OperandAt<std::uint8_t>(w + 4, 1);
  const std::uint32_t size = VarTypeSize[tk];
  std::uint32_t addr, kind;
  std::uint64_t bits;
  if (height + 3 >= slotCount || IsTextKind(tk) || size > 8 || !elementAt(w, addr) || !operandOf(w + 5, 1, kind, bits) ||
      !heap.Contains(addr, size))
    goto single;
  StoreBytes(heapBase + addr, LowBytes(bits, std::min<std::uint32_t>(size, VarTypeSize[kind])), size);
  VX_QEL_STEP(8);
}
  // if array[index * size] <relation> operand then: the element read where
  // it lies, compared as the compare step compares a reference slot's value.
elementTest: {
  const TQelOpDefault* const w = window();
  const auto ek = OperandAt<std::uint8_t>(w + 4, 1);
  const std::uint8_t relation = OperandAt<std::uint8_t>(w + 6, 1);
  std::uint32_t addr, rk;
  std::uint64_t rb;
  if (height + 3 >= slotCount || !QelSlotMayHoldValue[ek] || ek == qvReturnAddress || !elementAt(w, addr) ||
      !operandOf(w + 5, 1, rk, rb) || !heap.Contains(addr, VarTypeSize[ek]))
    goto single;
  const std::uint64_t eb = LoadBytes(heapBase + addr, VarTypeSize[ek]);
  bool holds;
  if (IsWideInteger(ek) && IsWideInteger(rk))
    holds = Holds(relation, wide(ek, eb), wide(rk, rb));
  else if (!FloatHolds(relation, ek, eb, rk, rb, holds) && !MixedHolds(relation, ek, eb, rk, rb, holds))
    goto single;
  if (holds != (w[7].OpCode == ocJumpIfZero)) VX_QEL_GO(OperandAt<std::int32_t>(w + 7, 1));
  VX_QEL_STEP(8);
}
  // A shared push the shapes could not read as a copy: the variable's cell
  // (a value kept in its slot gets one) goes on the top as well.
pushShared: {
  const std::uint32_t index =
      static_cast<std::uint32_t>(height) - 1u + static_cast<std::uint32_t>(OperandAt<std::int32_t>(here(), 1));
  if (index >= static_cast<std::uint32_t>(height) || height + 1 >= slotCount) goto generic;
  st.SetTop(height);
  ctx.Ip = ip;  // a cell the pool cannot give raises here
  st.Push(st.SlotAt(static_cast<std::int32_t>(index)));
  ++height;
  slots = st.Slots();
  slotCount = st.SlotCount();
  VX_QEL_NEXT;
}
  // An inline form that cannot run: the operation at its position alone.
single:
  // A shape that cannot run tries the translated step at its position,
  // unless that ran first.
  if (plan.XAt[ip] && VX_QEL_SHAPE != rsTranslated &&
      std::atomic_ref<std::uint8_t>(plan.XSteps[plan.XAt[ip] - 1].Misses).load(std::memory_order_relaxed) <
          kXMissesToGiveUp) {
    handler = OpTranslated;
    goto runHandler;
  }
singleOnly:
  if constexpr (kCounting) ++counts->GiveUps;
  goto* labels[plan.Singles[ip]];
  // A translated step, through the handlers' call (OpTranslated). One that
  // cannot run runs the shape at its position, or, tried after the shape,
  // the operation alone.
translated:
  handler = OpTranslated;
  goto runHandler;
  // A loop in one call (OpRegion); one that cannot run runs what the
  // position had before.
region:
  handler = OpRegion;
  goto runHandler;
numberForm:
  handler = OpNumberForm;
  goto runHandler;
untranslated:
  if (handler == OpNumberForm) {
    if (plan.Shapes[ip] == rsAddAssign) goto textAppend;
    goto single;
  }
  if (handler == OpRegion) goto* labels[plan.Regions[plan.RAt[ip] - 1].Fallback];
  // Run first there (not tried after the shape): the shape runs.
  if (handler == OpTranslated && VX_QEL_SHAPE == rsTranslated) goto* labels[plan.Shapes[ip]];
  goto singleOnly;
operateConst: {
  const TQelOpDefault* const w = window();
  std::uint32_t kind;
  std::uint64_t bits, value;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  if (!v || !valueOf(*v, kind, bits) || !IsWideInteger(kind) || height + 2 >= slotCount ||
      !FastOperation(OperandAt<std::uint8_t>(w + 2, 1), static_cast<std::uint64_t>(wide(kind, bits)),
                     static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 1, 1)}), value))
    goto numberForm;
  slots[height++] = {WideWord(bits, static_cast<std::uint8_t>(kind), value), kind};
  VX_QEL_STEP(3);
}
  // local := local <op> local: both operands and the target lie below the
  // copies the steps would push.
#define VX_QEL_OPERATE_ASSIGN(label, operate, other)                                                         \
  label : {                                                                                                   \
    const TQelOpDefault* const w = window(); \
    std::uint32_t kind, wkind;                                                                                \
    std::uint64_t bits, wbits, value;                                                                         \
    std::uint32_t ri, ti;                                                                                     \
    TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));                                                      \
    if (!v || !valueOf(*v, kind, bits) || !IsWideInteger(kind) || height + 2 >= slotCount ||                         \
        !below(OperandAt<std::int32_t>(w + 1, 1), ri) || !below(OperandAt<std::int32_t>(w + 3, 1), ti) ||   \
        !valueOf(slots[ri], wkind, wbits) || !IsWideInteger(wkind) || !(operate) ||                                  \
        !storeTo(slots[ti], kind, WideWord(bits, static_cast<std::uint8_t>(kind), value)))                    \
      goto other;                                                                                             \
    VX_QEL_STEP(4);                                                                                           \
  }
  VX_QEL_OPERATE_ASSIGN(operateAssign,
                        FastOperation(OperandAt<std::uint8_t>(w + 2, 1), static_cast<std::uint64_t>(wide(kind, bits)),
                                      static_cast<std::uint64_t>(wide(wkind, wbits)), value),
                        numberForm)
  VX_QEL_OPERATE_ASSIGN(addAssign, (value = static_cast<std::uint64_t>(wide(kind, bits)) +
                                            static_cast<std::uint64_t>(wide(wkind, wbits)),
                                    true),
                        numberForm)
#undef VX_QEL_OPERATE_ASSIGN
  // local := local + (text constant | local) on a text that local alone
  // holds: appended in place. Anything else, or any error, runs the steps.
textAppend: {
  const TQelOpDefault* const w = window();
  if (WideA(w + 3) != WideA(w) - 1 || height + 2 >= slotCount)
    goto single;
  TQelSlot* v = local(OperandAt<std::int32_t>(w, 1));
  PQelVarData right = nullptr;
  if (w[1].OpCode == ocPushVarCopy) {
    std::uint32_t ri;
    if (!below(OperandAt<std::int32_t>(w + 1, 1), ri) || slots[ri].Kind) goto single;
    right = slots[ri].Cell();
  }
  if (!v || v->Kind || !AppendInPlace(hc, v->Cell(), right, OperandAt<std::int32_t>(w + 1, 1))) goto single;
  VX_QEL_STEP(4);
}
  // x := x + text (+ text ...), x a field or a local whose text it alone
  // holds: appended where it lies (OpAppendTexts). Where the steps' pushes
  // would not fit, or anything else, the operation alone runs.
appendTexts:
  handler = OpAppendTexts;
  goto runHandler;
  // IndexRef and FieldRef of a reference: kept in its slot. Making a
  // reference checks nothing; whoever uses it does.
indexRef: {
  std::uint32_t ik, base;
  std::uint64_t ib;
  if (height < 2 || !valueOf(slots[height - 1], ik, ib) || !baseOf(slots[height - 2], base)) goto generic;
  const std::uint32_t addr = base + IndexOffset(ik, ib);
  popTop();
  popTop();
  slots[height++] = {addr, kQelRefSlot | OperandAt<std::uint8_t>(here(), 1)};
  VX_QEL_NEXT;
}
fieldRef: {
  std::uint32_t base;
  if (height < 1 || !baseOf(slots[height - 1], base)) goto generic;
  const std::uint32_t addr = base + static_cast<std::uint32_t>(OperandAt<std::int32_t>(here(), 1));
  popTop();
  slots[height++] = {addr, kQelRefSlot | OperandAt<std::uint8_t>(here(), 5)};
  VX_QEL_NEXT;
}
  // A plain value stored through a reference slot: its bytes, as many as
  // both kinds have, the rest of the target's zero (CopyVarData's rule for
  // references), after the same range check.
  // Then (rsStorePop) the reference below popped as well.
#define VX_QEL_STORE(label, then)                                                                                      \
  label : {                                                                                                            \
    std::uint32_t kind;                                                                                                \
    std::uint64_t bits;                                                                                                \
    TQelSlot* target = height >= 2 ? local(OperandAt<std::int32_t>(here(), 1)) : nullptr;                              \
    if (!target || target == slots + height - 1 || !(target->Kind & kQelRefSlot) || !valueOf(slots[height - 1], kind, bits)) \
      goto generic;                                                                                                    \
    const auto tk = static_cast<std::uint8_t>(target->Kind);                                                           \
    const std::uint32_t size = VarTypeSize[tk];                                                                        \
    const auto addr = static_cast<TQelAddr>(target->Bits);                                                             \
    if (IsTextKind(tk) || size > 8 || !heap.Contains(addr, size)) goto generic;                                        \
    StoreBytes(heapBase + addr, LowBytes(bits, std::min<std::uint32_t>(size, VarTypeSize[kind])), size);               \
    popTop();                                                                                                          \
    then;                                                                                                              \
  }
  VX_QEL_STORE(storeToOffset, VX_QEL_NEXT)
  VX_QEL_STORE(storePop, popTop(); VX_QEL_STEP(2))
#undef VX_QEL_STORE
popMany: {
  std::int32_t n = std::max(0, OperandAt<std::int32_t>(here(), 4));
  n = std::min(n, height);
  while (n-- > 0) popTop();
  VX_QEL_NEXT;
}
pushVarCopy: {
  std::uint32_t kind;
  std::uint64_t bits;
  TQelSlot* v = local(OperandAt<std::int32_t>(here(), 1));
  if (!v || !valueOf(*v, kind, bits) || height + 1 >= slotCount) goto generic;
  if (QelSlotMayHoldValue[kind]) {
    slots[height++] = {bits, kind};
    VX_QEL_NEXT;
  }
  // Objects and pointers keep cells.
  st.SetTop(height);
  PQelVarData c = st.TryPushPlain(static_cast<std::uint8_t>(kind));
  if (!c) goto generic;
  ++height;
  std::memcpy(at(c), &bits, 8);
  VX_QEL_NEXT;
}
pushInt:
  if (height + 1 >= slotCount) goto generic;
  slots[height++] = {OperandAt<std::uint32_t>(here(), 1), qvInteger};
  VX_QEL_NEXT;
pushConst8:
  if (height + 1 >= slotCount) goto generic;
  slots[height++] = {OperandAt<std::uint64_t>(here(), 1), kConstKind[here()->OpCode]};
  VX_QEL_NEXT;
pushNew: {
  const std::uint8_t kind = OperandAt<std::uint8_t>(here(), 1);
  if (QelSlotMayHoldValue[kind] && height + 1 < slotCount) {
    slots[height++] = {0, kind};
  } else {
    st.SetTop(height);
    ctx.Ip = ip;  // a full stack raises at this position
    st.PushNew(kind);
    ++height;
    slots = st.Slots();
    slotCount = st.SlotCount();
  }
  VX_QEL_NEXT;
}
pop:
  if (height < 1) goto generic;
  popTop();
  VX_QEL_NEXT;
popPushNew: {
  const std::uint8_t kind = OperandAt<std::uint8_t>(here() + 1, 1);
  if (height < 1 || height >= slotCount || !QelSlotMayHoldValue[kind]) goto pop;
  popTop();
  slots[height++] = {0, kind};
  VX_QEL_STEP(2);
}
  // local := value, then a copy of that local: the value stays on the top
  // as the copy (a value kept in its slot, of the local's own kind).
storeReload: {
  TQelSlot* target = height >= 1 ? local(OperandAt<std::int32_t>(here(), 1)) : nullptr;
  std::uint32_t kind;
  std::uint64_t bits;
  if (!target || target == slots + height - 1 || !valueOf(slots[height - 1], kind, bits) || !QelSlotMayHoldValue[kind] ||
      !storeTo(*target, kind, bits))
    goto popToVar;
  popTop();
  slots[height++] = {bits, kind};
  VX_QEL_STEP(2);
}
popToVar: {
  if (height < 1) goto generic;
  TQelSlot* target = local(OperandAt<std::int32_t>(here(), 1));
  std::uint32_t kind;
  std::uint64_t bits;
  if (!target || !valueOf(slots[height - 1], kind, bits) || !storeTo(*target, kind, bits)) goto generic;
  popTop();
  VX_QEL_NEXT;
}
operate: {
  if (height < 2) goto generic;
  TQelSlot& left = slots[height - 2];
  std::uint32_t lk, rk;
  std::uint64_t lb, rb;
  if (!valueOf(slots[height - 1], rk, rb) || !valueOf(left, lk, lb) ||
      !operateOn(OperandAt<std::uint8_t>(here(), 1), left, lk, lb, rk, rb))
    goto generic;
  popTop();
  VX_QEL_NEXT;
}
  // An operation on two values, its result into a local below them: the
  // result never goes through the left slot.
operateStore: {
  std::uint32_t lk, rk, ti, kind;
  std::uint64_t lb, rb;
  if (height < 2 || !slots[height - 2].Kind || !valueOf(slots[height - 1], rk, rb) ||
      !valueOf(slots[height - 2], lk, lb) || !below(WideA(here() + 1) - 2, ti) ||
      ti >= static_cast<std::uint32_t>(height - 2))
    goto operate;
  TQelSlot result{lb, lk};
  if (!operateOn(OperandAt<std::uint8_t>(here(), 1), result, lk, lb, rk, rb) || !valueOf(result, kind, lb) ||
      !storeTo(slots[ti], kind, lb))
    goto operate;
  popTop();
  --height;  // the left, a value
  VX_QEL_STEP(2);
}
  // IndexRef then Operate: the element's value is read where it lies and
  // taken as the right operand; no reference cell is made. An element the
  // checked read would refuse, and every case the operate step does not
  // take inline, runs IndexRef's handler.
indexRead: {
  if (height < 3) goto generic;
  const std::uint8_t ek = OperandAt<std::uint8_t>(here(), 1);
  std::uint32_t ik, lk;
  std::uint64_t ib, lb, eb = 0;
  std::uint32_t base;
  if (!QelSlotMayHoldValue[ek] || ek == qvReturnAddress || !valueOf(slots[height - 1], ik, ib) ||
      !baseOf(slots[height - 2], base))
    goto generic;
  const std::uint32_t addr = base + IndexOffset(ik, ib);
  if (!heap.Contains(addr, VarTypeSize[ek])) goto generic;
  eb = LoadBytes(heapBase + addr, VarTypeSize[ek]);
  TQelSlot& left = slots[height - 3];
  if (!valueOf(left, lk, lb) || !operateOn(OperandAt<std::uint8_t>(here() + 1, 1), left, lk, lb, ek, eb)) goto generic;
  popTop();
  popTop();
  VX_QEL_STEP(2);
}
  // A reference on array[index * size], the array and index being locals:
  // kept in its slot as IndexRef keeps it.
elementRef: {
  const TQelOpDefault* const w = window();
  std::uint32_t ik, ii, base;
  std::uint64_t ib, product;
  TQelSlot* array = local(OperandAt<std::int32_t>(w, 1));
  if (!array || height + 3 >= slotCount || !below(OperandAt<std::int32_t>(w + 1, 1), ii) || !copyBase(*array, base) ||
      !valueOf(slots[ii], ik, ib) || !IsWideInteger(ik))
    goto single;
  product = WideWord(ib, static_cast<std::uint8_t>(ik),
                     static_cast<std::uint64_t>(wide(ik, ib)) *
                         static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 2, 1)}));
  slots[height++] = {base + IndexOffset(ik, product), kQelRefSlot | OperandAt<std::uint8_t>(w + 4, 1)};
  VX_QEL_STEP(5);
}
  // The value below <op> array[index * size], the array and index being
  // locals: the steps' copies, product and reference are never made. The
  // index's product is the one the multiply step makes at its width.
elementRead: {
  const TQelOpDefault* const w = window();
  std::uint32_t ik, lk, ii, base;
  std::uint64_t ib, lb, product, eb = 0;
  const std::uint8_t ek = OperandAt<std::uint8_t>(w + 4, 1);
  TQelSlot* array = local(OperandAt<std::int32_t>(w, 1));
  if (!array || height < 1 || height + 3 >= slotCount || !QelSlotMayHoldValue[ek] || ek == qvReturnAddress ||
      !below(OperandAt<std::int32_t>(w + 1, 1), ii) || !copyBase(*array, base) || !valueOf(slots[ii], ik, ib) ||
      !IsWideInteger(ik))
    goto single;
  product = WideWord(ib, static_cast<std::uint8_t>(ik),
                     static_cast<std::uint64_t>(wide(ik, ib)) *
                         static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 2, 1)}));
  const std::uint32_t addr = base + IndexOffset(ik, product);
  if (!heap.Contains(addr, VarTypeSize[ek])) goto single;
  eb = LoadBytes(heapBase + addr, VarTypeSize[ek]);
  TQelSlot& left = slots[height - 1];
  if (!valueOf(left, lk, lb) || !operateOn(OperandAt<std::uint8_t>(w + 5, 1), left, lk, lb, ek, eb)) goto single;
  VX_QEL_STEP(6);
}
  // local := local <op> array[index * size]: as rsElementRead after the
  // copy of the left local, the result stored as PopToVar stores it; the
  // copies sit one slot higher than rsElementRead's.
elementAccumulate: {
  const TQelOpDefault* const w = window();
  std::uint32_t ik, lk, ai, ii, ti, base, kind;
  std::uint64_t ib, lb, product, eb = 0;
  const std::uint8_t ek = OperandAt<std::uint8_t>(w + 5, 1);
  TQelSlot* left = local(OperandAt<std::int32_t>(w, 1));
  if (!left || height + 4 >= slotCount || !QelSlotMayHoldValue[ek] || ek == qvReturnAddress ||
      !valueOf(*left, lk, lb) || !QelSlotMayHoldValue[lk] || !below(OperandAt<std::int32_t>(w + 1, 1), ai) ||
      !below(WideA(w + 2) + 1, ii) || !copyBase(slots[ai], base) ||
      !valueOf(slots[ii], ik, ib) || !IsWideInteger(ik) || !below(OperandAt<std::int32_t>(w + 7, 1), ti))
    goto single;
  product = WideWord(ib, static_cast<std::uint8_t>(ik),
                     static_cast<std::uint64_t>(wide(ik, ib)) *
                         static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 3, 1)}));
  const std::uint32_t addr = base + IndexOffset(ik, product);
  if (!heap.Contains(addr, VarTypeSize[ek])) goto single;
  if (ek == qvDouble && left->Kind == qvDouble && slots[ti].Kind == qvDouble &&
      DoubleInPlace(OperandAt<std::uint8_t>(w + 6, 1), &left->Bits, heapBase + addr, &slots[ti].Bits))
    VX_QEL_STEP(8);
  eb = LoadBytes(heapBase + addr, VarTypeSize[ek]);
  TQelSlot result{lb, lk};
  if (!operateOn(OperandAt<std::uint8_t>(w + 6, 1), result, lk, lb, ek, eb) ||
      !valueOf(result, kind, lb) || !storeTo(slots[ti], kind, lb))
    goto single;
  VX_QEL_STEP(8);
}
  // field := field <op> operand: the steps' copies, reference, value and
  // operand are never pushed. Every check the steps make comes before the
  // store; where one fails, the steps run from the first copy.
fieldUpdate: {
  const TQelOpDefault* const w = window();
  std::uint32_t ok, rk, oi, base, base2, kind;
  std::uint64_t ob, rb, gb = 0;
  TQelSlot* object = local(OperandAt<std::int32_t>(w, 1));
  const std::uint8_t fk = OperandAt<std::uint8_t>(w + 1, 5), gk = OperandAt<std::uint8_t>(w + 3, 5);
  if (!object || height + 3 >= slotCount || !valueOf(*object, ok, ob) ||
      !below(OperandAt<std::int32_t>(w + 2, 1), oi) || !copyBase(slots[oi], base2) || !QelSlotMayHoldValue[gk] ||
      gk == qvReturnAddress)
    goto single;
  base = static_cast<std::uint32_t>(ob);
  if (base == 0) goto single;  // a field of nil: the reference's handler raises
  const std::uint32_t fieldAddr = base2 + static_cast<std::uint32_t>(OperandAt<std::int32_t>(w + 3, 1));
  if (!heap.Contains(fieldAddr, VarTypeSize[gk])) goto single;
  gb = LoadBytes(heapBase + fieldAddr, VarTypeSize[gk]);
  const TQelOpDefault* pushed = w + 5;
  if (pushed->OpCode == ocPushVarCopy) {
    std::uint32_t ri;
    if (!below(WideA(pushed) + 1, ri) || !valueOf(slots[ri], rk, rb)) goto single;
  } else if (pushed->OpCode == ocPushIntA || pushed->OpCode == ocPushIntB) {
    rk = qvInteger;
    rb = OperandAt<std::uint32_t>(pushed, 1);
  } else {
    rk = kConstKind[pushed->OpCode];
    rb = OperandAt<std::uint64_t>(pushed, 1);
  }
  // Flag 1: the operand was the left one.
  TQelSlot result = OperandAt<std::uint8_t>(w + 6, 5) ? TQelSlot{rb, rk} : TQelSlot{gb, gk};
  if (!(OperandAt<std::uint8_t>(w + 6, 5) ? operateOn(OperandAt<std::uint8_t>(w + 6, 1), result, rk, rb, gk, gb)
                                          : operateOn(OperandAt<std::uint8_t>(w + 6, 1), result, gk, gb, rk, rb)) ||
      !valueOf(result, kind, rb))
    goto single;
  const std::uint32_t size = VarTypeSize[fk];
  const std::uint32_t addr = base + static_cast<std::uint32_t>(OperandAt<std::int32_t>(w + 1, 1));
  if (IsTextKind(fk) || size > 8 || !heap.Contains(addr, size)) goto single;
  StoreBytes(heapBase + addr, LowBytes(rb, std::min<std::uint32_t>(size, VarTypeSize[kind])), size);
  VX_QEL_STEP(9);
}
  // FieldRef then Detach: the field's value, read where it lies, replaces
  // the object on the top; no reference cell is made.
fieldRead: {
  if (height < 1) goto generic;
  const std::uint8_t fk = OperandAt<std::uint8_t>(here(), 5);
  std::uint32_t base;
  std::uint64_t fb = 0;
  if (!QelSlotMayHoldValue[fk] || fk == qvReturnAddress || !baseOf(slots[height - 1], base)) goto generic;
  const std::uint32_t addr = base + static_cast<std::uint32_t>(OperandAt<std::int32_t>(here(), 1));
  if (!heap.Contains(addr, VarTypeSize[fk])) goto generic;
  fb = LoadBytes(heapBase + addr, VarTypeSize[fk]);
  popTop();
  slots[height++] = {fb, fk};
  VX_QEL_STEP(2);
}
  // A copy of a local object, then a reference on its field: the
  // reference takes the slot the copy would, the copy is never made; with a
  // Detach, the field's value, read where it lies after the range check.
localFieldRef: {
  std::uint32_t addr;
  if (!localField(here(), addr)) goto single;
  slots[height++] = {addr, kQelRefSlot | OperandAt<std::uint8_t>(here() + 1, 5)};
  VX_QEL_STEP(2);
}
localFieldRead: {
  const std::uint8_t fk = OperandAt<std::uint8_t>(here() + 1, 5);
  std::uint32_t addr;
  if (!localField(here(), addr) || !heap.Contains(addr, VarTypeSize[fk])) goto single;
  slots[height++] = {LoadBytes(heapBase + addr, VarTypeSize[fk]), fk};
  VX_QEL_STEP(3);
}
  // A reference on o.a[index * size], o a local object: a's word read after
  // the range check, as IndexRef loads its base from the field's reference;
  // the copies, the field's reference and the product are never pushed.
fieldElementRef: {
  const TQelOpDefault* const w = window();
  std::uint32_t ik, ii, field, base;
  std::uint64_t ib;
  if (height + 3 >= slotCount || !localField(w, field) || !below(OperandAt<std::int32_t>(w + 2, 1), ii) ||
      !valueOf(slots[ii], ik, ib) || !IsWideInteger(ik) || !heap.Contains(field, 4))
    goto single;
  std::memcpy(&base, heapBase + field, 4);
  if (base == 0) goto single;  // an element of nil: IndexRef's handler raises
  const std::uint64_t product =
      WideWord(ib, static_cast<std::uint8_t>(ik),
               static_cast<std::uint64_t>(wide(ik, ib)) * static_cast<std::uint64_t>(std::int64_t{OperandAt<std::int32_t>(w + 3, 1)}));
  slots[height++] = {base + IndexOffset(ik, product), kQelRefSlot | OperandAt<std::uint8_t>(w + 5, 1)};
  VX_QEL_STEP(6);
}
  // o.f read by an operation as its right operand, o a local object: the
  // field's value read where it lies, as the operate step reads a reference.
localFieldOperate: {
  const TQelOpDefault* const op = here();
  const std::uint8_t fk = OperandAt<std::uint8_t>(op + 1, 5);
  std::uint32_t addr, lk;
  std::uint64_t lb;
  if (height < 1 || !localField(op, addr) || !heap.Contains(addr, VarTypeSize[fk])) goto single;
  TQelSlot& left = slots[height - 1];
  if (!valueOf(left, lk, lb) ||
      !operateOn(OperandAt<std::uint8_t>(op + 2, 1), left, lk, lb, fk, LoadBytes(heapBase + addr, VarTypeSize[fk])))
    goto single;
  VX_QEL_STEP(3);
}
  // Inc or Dec of an Integer or Int64 field of a local object, as the
  // increment works on the reference: the low word for an Integer.
fieldIncrement: {
  const TQelOpDefault* const op = here();
  const std::uint8_t fk = OperandAt<std::uint8_t>(op + 1, 5);
  std::uint32_t addr;
  if (!localField(op, addr) || !heap.Contains(addr, VarTypeSize[fk])) goto single;
  std::uint64_t by = OperandAt<std::uint32_t>(op + 2, 5);
  if (op[2].OpCode == ocLocalDecrement) by = 0 - by;
  std::byte* const field = heapBase + addr;
  if (fk == qvInteger) {
    std::uint32_t v;
    std::memcpy(&v, field, 4);
    v += static_cast<std::uint32_t>(by);
    std::memcpy(field, &v, 4);
  } else {
    std::uint64_t v;
    std::memcpy(&v, field, 8);
    v += by;
    std::memcpy(field, &v, 8);
  }
  VX_QEL_STEP(4);
}
compare: {
  if (height < 2) goto generic;
  TQelSlot& left = slots[height - 2];
  std::uint32_t lk, rk;
  std::uint64_t lb, rb;
  bool v;
  if (!valueOf(slots[height - 1], rk, rb) || !valueOf(left, lk, lb) || (!left.Kind && left.Cell()->RefCount != 1))
    goto generic;
  if (IsWideInteger(lk) && IsWideInteger(rk))
    v = Holds(OperandAt<std::uint8_t>(here(), 1), wide(lk, lb), wide(rk, rb));
  else if (!FloatHolds(OperandAt<std::uint8_t>(here(), 1), lk, lb, rk, rb, v) &&
           !MixedHolds(OperandAt<std::uint8_t>(here(), 1), lk, lb, rk, rb, v))
    goto generic;
  // The left value becomes the Boolean; a left cell (its slot's alone) in place.
  if (left.Kind) {
    left = {v ? 1u : 0u, qvByte};
  } else {
    PQelVarData c = left.Cell();
    c->VarKind = qvByte;
    *at(c) = std::byte{v ? std::uint8_t{1} : std::uint8_t{0}};
  }
  popTop();
  VX_QEL_NEXT;
}
jumpIf: {
  if (height < 1) goto generic;
  const TQelSlot& c = slots[height - 1];
  bool zero;
  if (c.Kind) {
    if (!zeroOf(c.Kind, c.Bits, zero)) goto generic;
  } else if (c.Cell()->VarKind == qvByte && own(c.Cell())) {
    zero = *at(c.Cell()) == std::byte{0};
  } else {
    goto generic;
  }
  popTop();
  if (zero == (here()->OpCode == ocJumpIfZero)) VX_QEL_GO(OperandAt<std::int32_t>(here(), 1));
  VX_QEL_NEXT;
}
jump:
  VX_QEL_GO(OperandAt<std::int32_t>(here(), 1));
  // Inc(local), Dec(local), and Inc(local) then a jump.
#define VX_QEL_INCREMENT(label, source, then, sign)                                                                 \
  label : {                                                                                                         \
    const TQelOpDefault* const from = (source);                                                                     \
    TQelSlot* c = local(OperandAt<std::int32_t>(from, 1));                                                          \
    std::uint32_t kind;                                                                                             \
    std::uint64_t bits;                                                                                             \
    if (!c || (c->Kind & kQelRefSlot) || !valueOf(*c, kind, bits) || !IsWideInteger(kind)) goto generic;            \
    const std::uint64_t v =                                                                                         \
        static_cast<std::uint64_t>(wide(kind, bits)) sign static_cast<std::uint32_t>(OperandAt<std::int32_t>(from, 5)); \
    const std::uint64_t word = WideWord(bits, static_cast<std::uint8_t>(kind), v);                                  \
    if (c->Kind)                                                                                                    \
      c->Bits = word;                                                                                               \
    else                                                                                                            \
      std::memcpy(at(c->Cell()), &word, 8);                                                                         \
    then;                                                                                                           \
  }
  VX_QEL_INCREMENT(localIncrement, here(), VX_QEL_NEXT, +)
  VX_QEL_INCREMENT(localDecrement, here(), VX_QEL_NEXT, -)
  VX_QEL_INCREMENT(incrementJump, here(), VX_QEL_GO(OperandAt<std::int32_t>(from + 1, 1)), +)
  // local := local + constant, read from its window as Inc(local, constant).
  VX_QEL_INCREMENT(incrementStore, window(), VX_QEL_STEP(4), +)
  VX_QEL_INCREMENT(incrementStoreJump, window(), VX_QEL_GO(OperandAt<std::int32_t>(from + 4, 1)), +)
#undef VX_QEL_INCREMENT
  // A return address, and a return address then the jump of a call.
#define VX_QEL_PUSH_RETURN(label, then)                                                  \
  label : {                                                                              \
    if (height + 1 >= slotCount) goto generic;                                           \
    std::uint64_t bits; /* return position, meta entry */                                \
    std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(here()) + 1, 8);                \
    slots[height++] = {bits, qvReturnAddress};                                           \
    then;                                                                                \
  }
  VX_QEL_PUSH_RETURN(pushReturn, VX_QEL_NEXT)
  VX_QEL_PUSH_RETURN(call, VX_QEL_GO(OperandAt<std::int32_t>(here() + 1, 1)))
#undef VX_QEL_PUSH_RETURN
doReturn: {
  if (height < 1) goto generic;
  const TQelSlot& c = slots[height - 1];
  std::int32_t target;
  if (c.Kind == qvReturnAddress)
    target = static_cast<std::int32_t>(c.Bits);
  else if (!c.Kind && c.Cell()->VarKind == qvReturnAddress && own(c.Cell()))
    std::memcpy(&target, at(c.Cell()), 4);
  else
    goto generic;
  popTop();
  VX_QEL_JUMP(target);
}
#undef VX_QEL_JUMP
#undef VX_QEL_GO
#undef VX_QEL_NEXT
#undef VX_QEL_STEP
#undef VX_QEL_DISPATCH
#undef VX_QEL_COUNT
}
}  // namespace

void QelExecuteSteps(TQelExecutionContext& ctx, TQelHandlerContext& hc) {
  if (Stepped(ctx, hc)) return SteppedSteps(ctx, hc);
  // The loop keeps a few values in its stack frame and reads them on every
  // step; a read stalls behind a store to a slot whose address has the same
  // low 12 bits. The frame goes where it shares those bits only with slots
  // far above the usual heights: just below the slots' start, modulo 4 KB.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const auto slots = reinterpret_cast<std::uintptr_t>(hc.Stack->Slots());
  const std::size_t pad = (here - slots) & 0xFFF;
  auto* gap = static_cast<volatile char*>(__builtin_alloca(pad + 1));
  gap[0] = 0;  // keeps the gap from being optimised away
  if (ctx.StepCounts)
    DirectSteps<true>(ctx, hc);
  else
    DirectSteps<false>(ctx, hc);
}

void QelOperandError(const TQelHandlerContext& hc, const char* text) {
  throw EQelRunTimeError("[" + std::to_string(*hc.Ip) + text);
}

}  // namespace vesk
