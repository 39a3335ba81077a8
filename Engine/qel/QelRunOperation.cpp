/*
 * Runs the script's arithmetic, bitwise, concatenation and relational operators on variable cells
 * held in the script heap. Execute dispatches to the unary operators, to Add or to Binary, and
 * each writes its result into the left cell. Integer pairs are worked as 64-bit bit patterns and
 * masked back to the left's width. Other numeric pairs go through long double, with Currency as
 * its stored integer. Text goes through holder reads and stores. Relate serves every relation, and
 * Compare builds the greater-than forms by negating Less and LessOrEqual; several text paths
 * retype an owned right operand in place.
 */
#include "Engine/qel/QelRunOperation.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

using i128 = __int128;

// Currency counts as numeric but not as an integer, so it never reaches IntegerBinary.
bool IsNumericKind(std::uint8_t k) { return IsIntegerKind(k) || IsFloatKind(k) || k == qvCurrency; }
bool IsAddressKind(std::uint8_t k) { return k == qvPointer || k == qvObject; }
bool IsSignedKind(std::uint8_t k) { return k == qvShortInt || k == qvSmallInt || k == qvInteger || k == qvInt64; }
// The width in bits comes from the kind's byte size, so a 2-byte kind gives 16.
std::uint32_t WidthOf(std::uint8_t k) { return VarTypeSize[k] * 8u; }

// The guard at 64 is needed because shifting a 64-bit one by 64 is undefined; Mask(8) is 0xFF.
std::uint64_t Mask(std::uint32_t width) { return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; }

// The stored bit pattern, zero-extended.
std::uint64_t Raw(const TQelScriptHeap& heap, PQelVarData c) {
  std::uint64_t v = 0;
  const std::uint32_t n = VarTypeSize[c->VarKind];
  // Only the kind's own bytes are copied, so the upper bytes of v stay zero.
  std::memcpy(&v, heap.Ptr(c->Data, n), n);
  return v;
}

void StoreRaw(const TQelScriptHeap& heap, PQelVarData c, std::uint64_t bits) {
  const std::uint32_t n = VarTypeSize[c->VarKind];
  // Only the low n bytes of bits are written; any higher bits are dropped.
  std::memcpy(heap.Ptr(c->Data, n), &bits, n);
}

// A pattern of a kind extended to 64 bits by the kind's signedness.
std::uint64_t Extend(std::uint64_t raw, std::uint8_t kind) {
  const std::uint32_t w = WidthOf(kind);
  if (!IsSignedKind(kind) || w >= 64) return raw;
  const std::uint64_t sign = std::uint64_t{1} << (w - 1);
  // Flipping and then subtracting the sign bit sign-extends: ShortInt 0xFF gives 0x7F - 0x80, all
  // ones, which is -1, while 0x7F stays 127.
  return (raw ^ sign) - sign;
}

// The mathematical value of an integer cell.
i128 IntValue(std::uint64_t raw, std::uint8_t kind) {
  const std::uint64_t e = Extend(raw, kind);
  // An i128 holds every Int64 and every UInt64 exactly, so mixed signed and unsigned kinds compare
  // by value.
  return IsSignedKind(kind) ? i128(static_cast<std::int64_t>(e)) : i128(e);
}

// Integers and Currency exactly as their integer; floats as they are.
long double Extended(const TQelScriptHeap& heap, PQelVarData c) {
  switch (c->VarKind) {
    case qvSingle: {
      float f;
      std::memcpy(&f, heap.Ptr(c->Data, 4), 4);
      return f;
    }
    case qvDouble: {
      double d;
      std::memcpy(&d, heap.Ptr(c->Data, 8), 8);
      return d;
    }
    case qvCurrency:
      // Currency gives its stored signed integer, not divided back; Relate and QelFloatBinary
      // scale the other side by 10000 to match.
      return static_cast<long double>(static_cast<std::int64_t>(Raw(heap, c)));
    default: {
      const std::uint64_t e = Extend(Raw(heap, c), c->VarKind);
      return IsSignedKind(c->VarKind) ? static_cast<long double>(static_cast<std::int64_t>(e))
                                      : static_cast<long double>(e);
    }
  }
}

// The operation type of an integer division: its width and signedness.
struct DivType {
  std::uint32_t width;
  bool isSigned;
};

DivType DivisionType(std::uint8_t a, std::uint8_t b) {
  auto has = [&](std::uint8_t k) { return a == k || b == k; };
  if (has(qvUInt64)) return {64, false};
  if (has(qvInt64)) return {64, true};
  // Cardinal with a signed kind of 32 bits or fewer widens to signed 64 bits so that both ranges
  // fit: Cardinal 4000000000 div Integer -2 gives -2000000000. Byte or Word with Cardinal stays
  // unsigned 32-bit.
  if (has(qvCardinal)) {
    if (has(qvShortInt) || has(qvSmallInt) || has(qvInteger)) return {64, true};
    return {32, false};
  }
  // All other pairs of Byte, Word, the narrow signed kinds and Integer divide as signed 32-bit.
  return {32, true};
}

void IntegerBinary(TQelScriptHeap& heap, std::uint8_t op, PQelVarData left, PQelVarData right) {
  const std::uint8_t lk = left->VarKind, rk = right->VarKind;
  // The result takes the left's kind: each case is computed in 64 bits and masked to this width at
  // the end.
  const std::uint32_t w = WidthOf(lk);
  const std::uint64_t l = Raw(heap, left);
  // The right is sign-extended, so a ShortInt -1 acts as all ones in And, Or and Xor and as -1 in
  // Add.
  const std::uint64_t r = Extend(Raw(heap, right), rk);
  std::uint64_t result;
  switch (op) {
    case qoAdd: result = l + r; break;
    case qoSubtract: result = l - r; break;
    case qoMultiply: result = l * r; break;
    case qoBitAnd: result = l & r; break;
    case qoBitOr: result = l | r; break;
    case qoBitXor: result = l ^ r; break;
    case qoShiftLeft:
    case qoShiftRight: {
      if (w == 64) {
        // 64-bit shifts count modulo 64.
        const unsigned n = static_cast<unsigned>(r & 63);
        result = op == qoShiftLeft ? l << n : l >> n;
      } else {
        // Narrow shifts count modulo 32 and work on the left sign-extended to 32 bits, shifting
        // right logically. ShortInt -128 shr 1 is 0xFFFFFF80 >> 1 = 0x7FFFFFC0, which masks to
        // 0xC0, that is -64; Byte 0x80 shl 1 masks to 0.
        const unsigned n = static_cast<unsigned>(r & 31);
        const auto pattern = static_cast<std::uint32_t>(Extend(l, lk));
        result = op == qoShiftLeft ? std::uint32_t(pattern << n) : std::uint32_t(pattern >> n);
      }
      break;
    }
    case qoDivide:
    case qoModulo: {
      const DivType t = DivisionType(lk, rk);
      const std::uint64_t tm = Mask(t.width);
      // Both operands are cut to the operation width: Byte 200 div ShortInt -3 gives a = 200 and b
      // = 0xFFFFFFFD, so sa / sb = -66, stored in the Byte as 190.
      const std::uint64_t a = Extend(l, lk) & tm;
      const std::uint64_t b = r & tm;
      if (b == 0) throw EQelDivByZero();
      if (!t.isSigned) {
        result = op == qoDivide ? a / b : a % b;
      } else if (t.width == 64) {
        const auto sa = static_cast<std::int64_t>(a), sb = static_cast<std::int64_t>(b);
        // This is the one signed quotient that overflows; C++ division would be undefined for it.
        if (sa == std::numeric_limits<std::int64_t>::min() && sb == -1) throw EQelIntOverflow();
        result = static_cast<std::uint64_t>(op == qoDivide ? sa / sb : sa % sb);
      } else {
        const auto sa = static_cast<std::int32_t>(static_cast<std::uint32_t>(a));
        const auto sb = static_cast<std::int32_t>(static_cast<std::uint32_t>(b));
        if (sa == std::numeric_limits<std::int32_t>::min() && sb == -1) throw EQelIntOverflow();
        // The 32-bit result is sign-extended before the final mask to the left's width.
        result = static_cast<std::uint64_t>(static_cast<std::int64_t>(op == qoDivide ? sa / sb : sa % sb));
      }
      break;
    }
    default:
      // Operators not listed leave the left cell untouched.
      return;
  }
  StoreRaw(heap, left, result & Mask(w));
}

}  // namespace

// Operators ----------------------------------------------------------------------

void TQelVarOperation::Execute(std::uint8_t op, PQelVarData left, PQelVarData right) {
  // Every operator writes into left; the unary ones ignore right.
  switch (op) {
    case qoNegate: return Negate(left);
    case qoBitNot: return BitNot(left);
    case qoLogicalNot: return LogicalNot(left);
    case qoAdd: return Add(left, right);
    default: return Binary(op, left, right);
  }
}

void TQelVarOperation::Negate(PQelVarData cell) {
  if (!cell || !cell->Data) return;
  TQelScriptHeap& heap = helper_.Heap();
  const std::uint8_t k = cell->VarKind;
  if (IsIntegerKind(k)) {
    // Two's complement within the kind's width, so Byte 1 becomes 255.
    StoreRaw(heap, cell, (0 - Raw(heap, cell)) & Mask(WidthOf(k)));
  } else if (IsFloatKind(k)) {
    // The sign bit alone: NaNs and zeros flip too.
    const std::uint64_t sign = k == qvSingle ? 0x80000000u : 0x8000000000000000ull;
    StoreRaw(heap, cell, Raw(heap, cell) ^ sign);
  } else if (k == qvCurrency) {
    // Currency negates through long double and rounds back to its 64-bit stored integer.
    StoreRaw(heap, cell, static_cast<std::uint64_t>(QelRoundToInt64(-Extended(heap, cell))));
  }
}

void TQelVarOperation::BitNot(PQelVarData cell) {
  if (!cell || !cell->Data || !IsIntegerKind(cell->VarKind)) return;
  TQelScriptHeap& heap = helper_.Heap();
  // Only integer kinds change; a cell of any other kind stays as it was.
  StoreRaw(heap, cell, ~Raw(heap, cell) & Mask(WidthOf(cell->VarKind)));
}

void TQelVarOperation::LogicalNot(PQelVarData cell) {
  if (!cell || !cell->Data || !IsIntegerKind(cell->VarKind)) return;
  TQelScriptHeap& heap = helper_.Heap();
  const std::uint64_t v = Raw(heap, cell);
  switch (cell->VarKind) {
    // A Byte acts as a boolean: 0 becomes 1 and any other value becomes 0.
    case qvByte: StoreRaw(heap, cell, v == 0 ? 1 : 0); break;
    case qvShortInt: StoreRaw(heap, cell, (v ^ 1) & 0xFF); break;
    default: StoreRaw(heap, cell, (v ^ 1) & 0x7F); break;
  }
}

void TQelVarOperation::Add(PQelVarData left, PQelVarData right) {
  // A text left joins. Any other left goes to Binary, which ignores operands that are not numeric.
  if (left && right && IsTextKind(left->VarKind)) return Concatenate(left, right);
  Binary(qoAdd, left, right);
}

// l and r are raw, so a Currency arrives as 10000 times its value and each branch rescales.
// Currency 2.5 times Currency 4 is 25000 * 40000 / 10000 = 100000, which is 10. Any op other than
// add, subtract and multiply divides.
long double QelFloatBinary(std::uint8_t op, long double l, long double r, bool lc, bool rc, bool leftInteger) {
  constexpr long double k = 10000.0L;
  long double value = 0;
  if (lc && rc) {
    switch (op) {
      case qoAdd: value = l + r; break;
      case qoSubtract: value = l - r; break;
      case qoMultiply: value = l * r / k; break;
      default: value = l / r * k; break;
    }
  } else if (lc) {  // Currency op N
    switch (op) {
      // A plain number is scaled into Currency units before it is added; multiplying or dividing
      // by it keeps the scale.
      case qoAdd: value = l + r * k; break;
      case qoSubtract: value = l - r * k; break;
      case qoMultiply: value = l * r; break;
      default: value = l / r; break;
    }
  } else if (rc && leftInteger) {  // N op Currency: Currency
    switch (op) {
      case qoAdd: value = l * k + r; break;
      case qoSubtract: value = l * k - r; break;
      case qoMultiply: value = l * r; break;
      // l / r is the quotient divided by 10000, and the Currency result needs it times 10000,
      // hence 100000000: 3 / Currency 2 (20000) gives 15000, which is 1.5.
      default: value = l / r * 100000000.0L; break;
    }
  } else if (rc) {  // float op Currency: float
    switch (op) {
      // A float left gives a float result, so the Currency side is scaled down instead.
      case qoAdd: value = (l * k + r) / k; break;
      case qoSubtract: value = (l * k - r) / k; break;
      case qoMultiply: value = l * r / k; break;
      default: value = l / r * k; break;
    }
  } else {
    switch (op) {
      case qoAdd: value = l + r; break;
      case qoSubtract: value = l - r; break;
      case qoMultiply: value = l * r; break;
      default: value = l / r; break;
    }
  }
  return value;
}

void TQelVarOperation::Binary(std::uint8_t op, PQelVarData left, PQelVarData right) {
  if (!left || !right || !left->Data || !right->Data) return;
  TQelScriptHeap& heap = helper_.Heap();
  const std::uint8_t lk = left->VarKind, rk = right->VarKind;
  // Integer pairs take every operator, including shifts and modulo. Other numeric pairs take only
  // the four arithmetic ones, and their divide is a true division.
  if (IsIntegerKind(lk) && IsIntegerKind(rk)) return IntegerBinary(heap, op, left, right);
  if (op != qoAdd && op != qoSubtract && op != qoMultiply && op != qoDivide) return;
  if (!IsNumericKind(lk) || !IsNumericKind(rk)) return;

  const long double l = Extended(heap, left), r = Extended(heap, right);
  // The result takes the right's kind when the left is an integer (the right is then a float or
  // Currency), else the left's: Integer + Double gives Double, and Currency * Single gives
  // Currency.
  const std::uint8_t resultKind = IsIntegerKind(lk) ? rk : lk;
  const long double value = QelFloatBinary(op, l, r, lk == qvCurrency, rk == qvCurrency, IsIntegerKind(lk));
  switch (resultKind) {
    case qvSingle: helper_.SetAsSingle(left, static_cast<float>(value)); break;
    case qvDouble: helper_.SetAsDouble(left, static_cast<double>(value)); break;
    // A Currency result is rounded to its stored integer.
    default: helper_.SetAsCurrency(left, QelRoundToInt64(value)); break;
  }
}

namespace {

// The right operand's text as the left's kind reads it: converted in place
// when the right owns its value, read as its own kind when it is a reference.
std::u16string RightText(TQelVarHelper& helper, std::uint8_t kind, PQelVarData right) {
  // An owned right is retyped in place, so the caller's operand keeps the left's kind afterwards;
  // a reference is read through GetText in its own kind.
  if (right->VarKind != kind && !right->IsReference) helper.ChangeVarType(right, kind);
  return helper.GetText(right);
}

std::string RightBytes(TQelVarHelper& helper, std::uint8_t kind, PQelVarData right) {
  TQelScriptHeap& heap = helper.Heap();
  if (right->VarKind != kind && !right->IsReference) helper.ChangeVarType(right, kind);
  // When the kinds match, the holder's bytes are read as stored, with no re-encoding.
  if (right->VarKind == kind) return TQelTextHolder::ReadBytes(heap, kind, *heap.At<TQelAddr>(right->Data));
  const std::u16string text = helper.GetText(right);
  // Otherwise the text goes through UTF-16 and is encoded as UTF-8 or ANSI for the left's kind.
  return kind == qvUTF8String ? EncodeUTF8(text) : UnicodeToAnsi(text);
}

}  // namespace

void TQelVarOperation::Concatenate(PQelVarData left, PQelVarData right) {
  // The right must be text as well, or nothing changes.
  if (!IsTextKind(right->VarKind) || !left->Data || !right->Data) return;
  TQelScriptHeap& heap = helper_.Heap();
  const std::uint8_t lk = left->VarKind;
  if (IsCharPointerKind(lk) && left->IsReference) {
    // A reference keeps the kind of the storage it names (a kind change
    // would do nothing and come back here): the joined text is stored
    // through it, the pointer keeping that text alive.
    const TQelAddr holder = *heap.At<TQelAddr>(left->Data);
    heap.At<TQelCharPointerHolder>(holder);  // a bad holder fails before a text is made for it
    if (lk == qvPAnsiChar) {
      // PAnsiChar joins ANSI bytes; PChar takes String text and PWideChar takes WideString text.
      const std::string tail = RightBytes(helper_, qvAnsiString, right);
      TQelTextHolder::StoreBytes(heap, lk, holder, TQelTextHolder::ReadBytes(heap, lk, holder) + tail);
    } else {
      const std::u16string tail = RightText(helper_, lk == qvPChar ? qvString : qvWideString, right);
      TQelTextHolder::Store(heap, lk, holder, TQelTextHolder::Read(heap, lk, holder) + tail);
    }
    return;
  }
  if (lk == qvPChar) {
    helper_.ChangeVarType(left, qvString);
    Concatenate(left, right);
    helper_.ChangeVarType(left, qvPChar);  // points at the concatenated text, which it keeps alive
    return;
  }
  if (lk == qvPAnsiChar || lk == qvPWideChar) {
    // Unlike PChar, the left stays an AnsiString or WideString after the join.
    helper_.ChangeVarType(left, lk == qvPAnsiChar ? qvAnsiString : qvWideString);
    return Concatenate(left, right);
  }
  const TQelAddr holder = *heap.At<TQelAddr>(left->Data);
  // The direct join needs both holders nonzero; otherwise the code falls through to
  // read-and-store.
  if (right->VarKind == lk && holder) {
    // Same managed kind: the two texts' units side by side, copied once.
    const TQelAddr rightHolder = *heap.At<TQelAddr>(right->Data);
    if (rightHolder) {
      // The unit size is 2 for UTF-16 kinds and 1 for byte kinds; Concat joins raw units, so no
      // encoding takes place.
      const std::uint32_t unit = IsWideTextKind(lk) ? 2 : 1;
      TQelTextHolder::Adopt(heap, holder,
                            TQelTexts::Concat(heap, *heap.At<TQelAddr>(holder), *heap.At<TQelAddr>(rightHolder), unit));
      return;
    }
  }
  if (lk == qvUTF8String || lk == qvAnsiString) {
    const std::string tail = RightBytes(helper_, lk, right);
    TQelTextHolder::StoreBytes(heap, lk, holder, TQelTextHolder::ReadBytes(heap, lk, holder) + tail);
  } else {
    const std::u16string tail = RightText(helper_, lk, right);
    TQelTextHolder::Store(heap, lk, holder, TQelTextHolder::Read(heap, lk, holder) + tail);
  }
}

// Relations ----------------------------------------------------------------------

bool TQelVarCompare::Equal(PQelVarData left, PQelVarData right) { return Relate(TRel::Equal, left, right); }
bool TQelVarCompare::Less(PQelVarData left, PQelVarData right) { return Relate(TRel::Less, left, right); }
bool TQelVarCompare::LessOrEqual(PQelVarData left, PQelVarData right) {
  return Relate(TRel::LessOrEqual, left, right);
}

bool TQelVarCompare::Compare(std::uint8_t relation, PQelVarData left, PQelVarData right) {
  switch (relation) {
    case qrEqual: return Equal(left, right);
    case qrLess: return Less(left, right);
    // Relate gives false for pairs it cannot compare, so Greater, GreaterOrEqual and NotEqual give
    // true for them; an unknown relation gives false.
    case qrGreater: return !LessOrEqual(left, right);
    case qrGreaterOrEqual: return !Less(left, right);
    case qrLessOrEqual: return LessOrEqual(left, right);
    case qrNotEqual: return !Equal(left, right);
    default: return false;
  }
}

namespace {

template <class T>
bool Order(T a, T b, int rel) {  // 0 equal, 1 less, 2 less or equal
  // rel is the TRel value cast to int.
  return rel == 0 ? a == b : rel == 1 ? a < b : a <= b;
}

}  // namespace

bool TQelVarCompare::Relate(TRel rel, PQelVarData left, PQelVarData right) {
  if (!left || !right || !left->Data || !right->Data) return false;
  TQelScriptHeap& heap = helper_.Heap();
  const std::uint8_t lk = left->VarKind, rk = right->VarKind;
  const int r = static_cast<int>(rel);

  if (IsIntegerKind(lk) && IsIntegerKind(rk)) {
    const std::uint64_t a = Raw(heap, left), b = Raw(heap, right);
    if (lk == qvInt64 && rk == qvUInt64) {
      // Int64 against UInt64 matches bit patterns, so Int64 -1 equals UInt64 max. Their order
      // reads both as signed, while UInt64 against Int64 orders both as unsigned.
      if (rel == TRel::Equal) return a == b;
      return Order(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), r);
    }
    if (lk == qvUInt64 && rk == qvInt64) return Order(a, b, r);
    // All other integer pairs compare by value: ShortInt -1 is less than Byte 255.
    return Order(IntValue(a, lk), IntValue(b, rk), r);
  }

  const bool lAddr = IsAddressKind(lk) || lk == qvMethodPtr, rAddr = IsAddressKind(rk) || rk == qvMethodPtr;
  if (lAddr || rAddr) {
    if (rel == TRel::Equal) {
      if (!lAddr || !rAddr) return false;
      // Equality needs both sides to be address-like and compares only their first 32 bits, so an
      // address never equals an integer.
      return *heap.At<std::uint32_t>(left->Data) == *heap.At<std::uint32_t>(right->Data);
    }
    // Method pointers take part only in equality.
    if (lk == qvMethodPtr || rk == qvMethodPtr) return false;
    // An address orders as a signed 32-bit Integer.
    auto value = [&](PQelVarData c) -> i128 {
      // An address orders as signed, so 0x80000000 sorts below 0.
      if (IsAddressKind(c->VarKind)) return static_cast<std::int32_t>(*heap.At<std::uint32_t>(c->Data));
      return IntValue(Raw(heap, c), c->VarKind);
    };
    // Addresses order only against addresses or integers.
    if ((!IsAddressKind(lk) && !IsIntegerKind(lk)) || (!IsAddressKind(rk) && !IsIntegerKind(rk))) return false;
    return Order(value(left), value(right), r);
  }

  if (IsNumericKind(lk) && IsNumericKind(rk)) {
    long double a = Extended(heap, left), b = Extended(heap, right);
    // Comparison is in Currency's stored units: Currency 1.5 (15000) equals Double 1.5, which is
    // scaled to 15000.
    if (lk == qvCurrency && rk != qvCurrency) b *= 10000.0L;
    if (rk == qvCurrency && lk != qvCurrency) a *= 10000.0L;
    return Order(a, b, r);
  }

  if (IsTextKind(lk) && IsTextKind(rk)) {
    if (IsCharPointerKind(lk)) {
      // Character pointers compare the addresses of their characters, not the texts. An owned
      // right is first retyped to the left's kind.
      if (rk != lk && !right->IsReference) helper_.ChangeVarType(right, lk);
      const TQelAddr a = TQelTextHolder::Chars(heap, lk, *heap.At<TQelAddr>(left->Data));
      const TQelAddr b = TQelTextHolder::Chars(heap, right->VarKind, *heap.At<TQelAddr>(right->Data));
      return Order(a, b, r);
    }
    if (lk == qvUTF8String || lk == qvAnsiString) {
      const std::string b = RightBytes(helper_, lk, right);
      const std::string a = TQelTextHolder::ReadBytes(heap, lk, *heap.At<TQelAddr>(left->Data));
      // Byte kinds compare byte by byte in std::string order.
      return Order(a, b, r);
    }
    if (lk == rk && !IsCharPointerKind(lk)) {
      // Two texts of one UTF-16 kind compare where they lie: no copies.
      int order = 0;
      TQelAddr fault = 0;
      // Order16 compares the texts inside the heap and reports a failing address, which is raised
      // as an access error.
      if (!TQelTextHolder::Order16(heap, *heap.At<TQelAddr>(left->Data), *heap.At<TQelAddr>(right->Data), order, fault))
        TQelScriptHeap::RaiseAccess(fault);
      return Order(order, 0, r);
    }
    const std::u16string b = RightText(helper_, lk, right);
    // Mixed kinds compare as UTF-16 after the right is read in the left's kind, which may retype
    // it.
    return Order(helper_.GetText(left), b, r);
  }
  return false;
}

}  // namespace vesk
