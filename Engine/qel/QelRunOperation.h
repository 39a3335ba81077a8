#pragma once
// Operators and relations on value cells. Every operator decides its result
// from the kinds of its operands at run time and writes it into the left cell;
// integer results keep the left's width and wrap, floats and Currency are
// computed in extended precision.
#include <cstdint>

#include "Engine/qel/QelRunType.h"

namespace vesk {

// Integer division or modulo by zero; the left cell keeps its value.
class EQelDivByZero : public EQelRunTimeError {
 public:
  EQelDivByZero() : EQelRunTimeError("Division by zero") {}
};
// The lowest signed value divided by -1.
class EQelIntOverflow : public EQelRunTimeError {
 public:
  EQelIntOverflow() : EQelRunTimeError("Integer overflow") {}
};

enum TQelOperator : std::uint8_t {
  qoNegate = 1,
  qoAdd = 2,
  qoSubtract = 3,
  qoMultiply = 4,
  qoDivide = 5,
  qoBitAnd = 6,
  qoBitOr = 7,
  qoBitXor = 8,
  qoModulo = 9,
  qoShiftRight = 10,
  qoShiftLeft = 11,
  qoBitNot = 20,
  qoLogicalNot = 21,
};

enum TQelRelation : std::uint8_t {
  qrEqual = 1,
  qrLess = 2,
  qrGreater = 3,
  qrGreaterOrEqual = 4,
  qrLessOrEqual = 5,
  qrNotEqual = 6,
};

// l <op> r (add, subtract, multiply, divide) for two numbers not both
// integers, in the x87's 80 bits: a Currency side is its scaled integer and
// the result is scaled for the result's kind (Currency when the left is, or
// when an integer meets a Currency; else the float side's kind).
long double QelFloatBinary(std::uint8_t op, long double l, long double r, bool leftCurrency, bool rightCurrency,
                           bool leftInteger);

class TQelVarOperation {
 public:
  explicit TQelVarOperation(TQelVarHelper& helper) : helper_(helper) {}

  void Negate(PQelVarData cell);
  void BitNot(PQelVarData cell);
  void LogicalNot(PQelVarData cell);
  // left := left op right. Pairs without a rule leave the left unchanged.
  void Add(PQelVarData left, PQelVarData right);
  void Subtract(PQelVarData left, PQelVarData right) { Binary(qoSubtract, left, right); }
  void Multiply(PQelVarData left, PQelVarData right) { Binary(qoMultiply, left, right); }
  void Divide(PQelVarData left, PQelVarData right) { Binary(qoDivide, left, right); }
  void BitAnd(PQelVarData left, PQelVarData right) { Binary(qoBitAnd, left, right); }
  void BitOr(PQelVarData left, PQelVarData right) { Binary(qoBitOr, left, right); }
  void BitXor(PQelVarData left, PQelVarData right) { Binary(qoBitXor, left, right); }
  void Modulo(PQelVarData left, PQelVarData right) { Binary(qoModulo, left, right); }
  void ShiftRight(PQelVarData left, PQelVarData right) { Binary(qoShiftRight, left, right); }
  void ShiftLeft(PQelVarData left, PQelVarData right) { Binary(qoShiftLeft, left, right); }
  // By operator code; right is ignored for the unary ones.
  void Execute(std::uint8_t op, PQelVarData left, PQelVarData right);

 private:
  void Binary(std::uint8_t op, PQelVarData left, PQelVarData right);
  void Concatenate(PQelVarData left, PQelVarData right);

  TQelVarHelper& helper_;
};

class TQelVarCompare {
 public:
  explicit TQelVarCompare(TQelVarHelper& helper) : helper_(helper) {}

  bool Equal(PQelVarData left, PQelVarData right);
  bool Less(PQelVarData left, PQelVarData right);
  bool LessOrEqual(PQelVarData left, PQelVarData right);
  // By relation code; the last three are derived from the first three.
  bool Compare(std::uint8_t relation, PQelVarData left, PQelVarData right);

 private:
  enum class TRel { Equal, Less, LessOrEqual };
  bool Relate(TRel rel, PQelVarData left, PQelVarData right);

  TQelVarHelper& helper_;
};

}  // namespace vesk
