/*
 * Checks the qel arithmetic, unary and relational operations and the opcode handler table. The Ops
 * fixture builds a heap, memory manager, helper, operation and compare object, each handed the one
 * before. It writes test values into cells as raw bytes, runs Execute, Add or a comparison, and
 * reads the left cell back as a "kind value" string. Table-driven tests pin edge cases: wrapping,
 * kind promotion, Currency scaling, text joining and division faults. Two randomized tests check
 * integer and integer-float pairs against a reference model computed in __int128 or long double.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelOpCodes.h"
#include "Engine/qel/QelRunOperation.h"

using namespace vesk;

namespace {

// A value as a test writes it: integer kinds and Currency by their bits (raw),
// floats by their number, texts by their text.
struct Val {
  // The kind code that the cell is created with; it also decides how Set writes the value.
  std::uint8_t kind;
  // Only the first VarTypeSize[kind] bytes are copied into the cell, so bits wider than the kind
  // are dropped.
  std::uint64_t bits = 0;
  // Read only for qvSingle and qvDouble; for Single it is narrowed to float before it is stored.
  double number = 0;
  // Read only for text kinds, where it is stored through SetAsString.
  std::u16string text;
};
// The signed value is cast to 64 bits, so a negative value sign-extends; after the cut to the
// kind's width, I(qvInteger, -1) and I(qvInteger, -1 & 0xFFFFFFFF) store the same four bytes.
Val I(std::uint8_t kind, std::int64_t v) { return {kind, static_cast<std::uint64_t>(v), 0, {}}; }
Val U(std::uint8_t kind, std::uint64_t v) { return {kind, v, 0, {}}; }
Val F(std::uint8_t kind, double v) { return {kind, 0, v, {}}; }
Val T(std::uint8_t kind, std::u16string text) { return {kind, 0, 0, std::move(text)}; }

// The members must stay in this order because each one is constructed from the one declared before
// it.
struct Ops : ::testing::Test {
  TQelScriptHeap heap;
  TQelMemoryManager mm{heap};
  TQelVarHelper helper{mm};
  TQelVarOperation op{helper};
  TQelVarCompare cmp{helper};
  // Every cell made through Make, including those Show makes for expected values, so TearDown can
  // free them all.
  std::vector<PQelVarData> cells;

  void TearDown() override {
    for (PQelVarData c : cells) helper.FreeVarData(c);
  }
  // Creates the cell with the value's kind, records it for TearDown, then writes the value into
  // its storage.
  PQelVarData Make(const Val& v) {
    PQelVarData c = helper.CreateVarData(v.kind);
    cells.push_back(c);
    Set(c, v);
    return c;
  }
  void Set(PQelVarData c, const Val& v) {
    if (IsTextKind(v.kind)) {
      helper.SetAsString(c, v.text);
    } else if (v.kind == qvSingle) {
      const float f = static_cast<float>(v.number);
      // A Single occupies four bytes, so the narrowed float is copied rather than the double.
      std::memcpy(heap.Ptr(c->Data, 4), &f, 4);
    } else if (v.kind == qvDouble) {
      std::memcpy(heap.Ptr(c->Data, 8), &v.number, 8);
    } else {
      // Integer, Currency and pointer-like kinds are written as raw bytes of the kind's size.
      std::memcpy(heap.Ptr(c->Data, VarTypeSize[v.kind]), &v.bits, VarTypeSize[v.kind]);
    }
  }
  // Starting from zero means a narrow kind reads back with no sign extension: ShortInt -128 reads
  // as 128, which is why signed expectations in the tables are masked, as in -128 & 0xFF.
  std::uint64_t Bits(PQelVarData c) {
    std::uint64_t b = 0;
    std::memcpy(&b, heap.Ptr(c->Data, VarTypeSize[c->VarKind]), VarTypeSize[c->VarKind]);
    return b;
  }
  // Only a Single is read as four bytes; any other kind is read as an eight-byte double, so this
  // suits float kinds only.
  long double Number(PQelVarData c) {
    if (c->VarKind == qvSingle) {
      float f;
      std::memcpy(&f, heap.Ptr(c->Data, 4), 4);
      return f;
    }
    double d;
    std::memcpy(&d, heap.Ptr(c->Data, 8), 8);
    return d;
  }
  // "kind value" as a test reads it.
  std::string Show(PQelVarData c) {
    // The kind code comes first, so a result of the wrong kind fails the comparison even when the
    // number matches.
    std::string s = std::to_string(c->VarKind) + " ";
    if (IsTextKind(c->VarKind)) {
      // Each UTF-16 unit is cast to char, so only its low byte appears in the string.
      for (char16_t ch : helper.GetText(c)) s += static_cast<char>(ch);
    } else if (IsFloatKind(c->VarKind)) {
      // std::to_string prints six decimals, so 3.5 shows as "3.500000" and float results are
      // compared at that precision.
      s += std::to_string(static_cast<double>(Number(c)));
    } else {
      s += std::to_string(Bits(c));
    }
    return s;
  }
  // Builds a cell from the expected value so it passes through the same write path, including
  // float narrowing and the width cut.
  std::string Show(const Val& v) {
    PQelVarData c = Make(v);
    return Show(c);
  }
};

TEST_F(Ops, EdgeCases) {
  // The expected Currency result both for division by a zero Currency and for negating the
  // smallest value.
  const std::int64_t minI64 = std::numeric_limits<std::int64_t>::min();
  struct Case {
    Val left;
    std::uint8_t op;
    Val right, expected;
  };
  // The result is written into the left cell. Byte 200 + 100 wraps to 44. Currency stores the
  // value times 10000, so 15000 × 20000 is 1.5 × 2 = 3, stored as 30000. Integer 3 + Currency 2500
  // becomes Currency 3.25, stored as 32500. Integer 7 / Single 2 becomes Single 3.5. Integer
  // division truncates, so -7 / 2 is -3 and -7 mod 2 is -1. The last five rows pair text with a
  // number, subtract texts, add to a Pointer, or take a Currency modulo; each of these leaves the
  // left unchanged.
  const Case cases[] = {
      {I(qvByte, 200), qoAdd, I(qvByte, 100), I(qvByte, 44)},
      {I(qvShortInt, 127), qoAdd, I(qvShortInt, 1), I(qvShortInt, -128 & 0xFF)},
      {I(qvInt64, -1), qoAdd, I(qvByte, 1), I(qvInt64, 0)},
      {I(qvWord, 1), qoSubtract, I(qvSmallInt, 2), I(qvWord, 65535)},
      {I(qvUInt64, 0), qoSubtract, I(qvByte, 1), U(qvUInt64, ~0ull)},
      {I(qvInt64, 5), qoMultiply, I(qvShortInt, -1 & 0xFF), I(qvInt64, -5)},
      {I(qvInteger, 7), qoDivide, I(qvInteger, 2), I(qvInteger, 3)},
      {I(qvInteger, -7 & 0xFFFFFFFF), qoDivide, I(qvInteger, 2), I(qvInteger, -3 & 0xFFFFFFFF)},
      {I(qvInteger, -7 & 0xFFFFFFFF), qoModulo, I(qvInteger, 2), I(qvInteger, -1 & 0xFFFFFFFF)},
      {I(qvInteger, -7 & 0xFFFFFFFF), qoDivide, I(qvCardinal, 2), I(qvInteger, -3 & 0xFFFFFFFF)},
      {I(qvShortInt, 0xFF), qoDivide, I(qvUInt64, 2), I(qvShortInt, 0xFF)},
      {I(qvByte, 200), qoDivide, I(qvShortInt, 0xFF), I(qvByte, 56)},
      {I(qvShortInt, 0x80), qoDivide, I(qvShortInt, 0xFF), I(qvShortInt, 0x80)},  // 128 cut to 8 bits
      {I(qvInteger, 7), qoDivide, F(qvSingle, 2), F(qvSingle, 3.5)},
      {F(qvDouble, 1), qoDivide, I(qvInteger, 0), F(qvDouble, std::numeric_limits<double>::infinity())},
      {I(qvCurrency, 15000), qoMultiply, I(qvCurrency, 20000), I(qvCurrency, 30000)},
      {I(qvInteger, 3), qoAdd, I(qvCurrency, 2500), I(qvCurrency, 32500)},
      {I(qvCurrency, 10000), qoDivide, I(qvInteger, 3), I(qvCurrency, 3333)},
      {I(qvCurrency, 10000), qoDivide, I(qvCurrency, 0), I(qvCurrency, minI64)},
      {I(qvInteger, 3), qoDivide, I(qvCurrency, 20000), I(qvCurrency, 15000)},  // 3 / 2 × 10^8
      {F(qvDouble, 1.5), qoAdd, I(qvCurrency, 2500), F(qvDouble, 1.75)},
      {F(qvDouble, 1.5), qoMultiply, I(qvCurrency, 20000), F(qvDouble, 3)},
      {I(qvCurrency, 12500), qoSubtract, F(qvDouble, 0.25), I(qvCurrency, 10000)},
      {I(qvCurrency, 10000), qoMultiply, F(qvSingle, 0.5), I(qvCurrency, 5000)},
      {I(qvInteger, 1), qoShiftLeft, I(qvInteger, 33), I(qvInteger, 2)},
      {I(qvInt64, 1), qoShiftLeft, I(qvInteger, 33), I(qvInt64, 1ll << 33)},
      {I(qvWord, 0x8000), qoShiftLeft, I(qvByte, 1), I(qvWord, 0)},
      {I(qvSmallInt, -2 & 0xFFFF), qoShiftRight, I(qvByte, 1), I(qvSmallInt, 0xFFFF)},
      {I(qvInteger, -2 & 0xFFFFFFFF), qoShiftRight, I(qvByte, 1), I(qvInteger, 2147483647)},
      {I(qvShortInt, 0x80), qoShiftRight, I(qvByte, 1), I(qvShortInt, -64 & 0xFF)},
      {I(qvByte, 128), qoShiftRight, I(qvByte, 1), I(qvByte, 64)},
      {I(qvByte, 1), qoShiftLeft, I(qvByte, 8), I(qvByte, 0)},
      {I(qvInt64, -1), qoBitAnd, I(qvShortInt, 0xFE), I(qvInt64, -2)},
      {I(qvInt64, -1), qoBitAnd, I(qvByte, 254), I(qvInt64, 254)},
      {I(qvCardinal, 0xF0), qoBitOr, I(qvWord, 0x0F), I(qvCardinal, 0xFF)},
      {I(qvWord, 0xFFFF), qoBitXor, I(qvShortInt, 0xFF), I(qvWord, 0)},
      {T(qvString, u"ab"), qoAdd, T(qvAnsiString, u"cd"), T(qvString, u"abcd")},
      {T(qvPAnsiChar, u"x"), qoAdd, T(qvString, u"y"), T(qvAnsiString, u"xy")},
      {T(qvPWideChar, u"x"), qoAdd, T(qvUTF8String, u"\u00FF"), T(qvWideString, u"x\u00FF")},
      {T(qvPChar, u"p"), qoAdd, T(qvPChar, u"q"), T(qvPChar, u"pq")},
      {T(qvUTF8String, u"\u00E9"), qoAdd, T(qvString, u"\u4E16"), T(qvUTF8String, u"\u00E9\u4E16")},
      {T(qvString, u"ab"), qoAdd, T(qvString, u"\u4E16"), T(qvString, u"ab\u4E16")},
      {T(qvString, u""), qoAdd, T(qvString, u""), T(qvString, u"")},
      {T(qvWideString, u""), qoAdd, T(qvWideString, u"w"), T(qvWideString, u"w")},
      {T(qvAnsiString, u"ab\u00E9"), qoAdd, T(qvAnsiString, u"c"), T(qvAnsiString, u"ab\u00E9c")},
      {T(qvUTF8String, u"\u00E9"), qoAdd, T(qvUTF8String, u"\u4E16"), T(qvUTF8String, u"\u00E9\u4E16")},
      {T(qvString, u"s"), qoAdd, I(qvInteger, 5), T(qvString, u"s")},
      {T(qvString, u"s"), qoSubtract, T(qvString, u"t"), T(qvString, u"s")},
      {I(qvInteger, 5), qoAdd, T(qvString, u"t"), I(qvInteger, 5)},
      {I(qvPointer, 5), qoAdd, I(qvInteger, 1), I(qvPointer, 5)},
      {I(qvCurrency, 5), qoModulo, I(qvInteger, 2), I(qvCurrency, 5)},
  };
  // Each case gets fresh cells, so nothing from an earlier case carries over.
  for (const Case& c : cases) {
    PQelVarData l = Make(c.left), r = Make(c.right);
    // Execute dispatches on the opcode and overwrites l with the result, possibly in another kind.
    op.Execute(c.op, l, r);
    // Show(c.left) builds a new cell from the input, because l already holds the result.
    EXPECT_EQ(Show(l), Show(c.expected)) << Show(c.left) << " op " << int(c.op) << " " << Show(c.right);
  }
  // The right text was converted in place to the left's kind.
  PQelVarData l = Make(T(qvString, u"ab")), r = Make(T(qvAnsiString, u"cd"));
  // After this call l holds "abcd", which the reference check below appends to.
  op.Add(l, r);
  EXPECT_EQ(r->VarKind, qvString);
  // A right of another kind that is a reference is read as its own kind.
  PQelVarData owner = Make(T(qvAnsiString, u"\u00E9"));
  // The cell is created empty and then overwritten whole, so it takes owner's kind, its reference
  // flag set and owner's Data.
  PQelVarData ref = helper.CreateVarData(qvNone);
  cells.push_back(ref);
  *ref = TQelVarData{qvAnsiString, 0, true, owner->Data};
  op.Add(l, ref);
  // The owner's AnsiString text is appended to the "abcd" that l already holds.
  EXPECT_EQ(helper.GetText(l), u"abcd\u00E9");
  // Unlike r above, a reference right keeps its kind after being read.
  EXPECT_EQ(ref->VarKind, qvAnsiString);
}

// Add onto a reference to a character pointer: the reference cannot change
// kind, so the joined text is stored through it into the storage it names.
TEST_F(Ops, AddOntoACharacterPointerReference) {
  struct Case {
    std::uint8_t kind;
    Val right;
    std::u16string expected;
  };
  // Rights of other text kinds are joined after the "x" held by the owner; a non-text right leaves
  // "x" as it is.
  const Case cases[] = {
      {qvPChar, T(qvString, u"y"), u"xy"},
      {qvPWideChar, T(qvUTF8String, u"\u00E9"), u"x\u00E9"},
      {qvPAnsiChar, T(qvString, u"\u00E9"), u"x\u00E9"},
      {qvPChar, T(qvPChar, u"q"), u"xq"},
      {qvPAnsiChar, I(qvInteger, 5), u"x"},  // not a text: nothing to add
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.kind});
    // The owner holds "x" in the character pointer kind under test, and the reference below shares
    // its Data.
    PQelVarData owner = Make(T(c.kind, u"x"));
    PQelVarData ref = helper.CreateVarData(qvNone);
    cells.push_back(ref);
    *ref = TQelVarData{c.kind, 0, true, owner->Data};
    // The join is written through ref, so the owner's storage receives the text.
    op.Add(ref, Make(c.right));
    // Both the owner and the reference show the joined text because they name the same storage.
    EXPECT_EQ(helper.GetText(owner), c.expected);
    EXPECT_EQ(helper.GetText(ref), c.expected);
    // The reference keeps both its flag and its kind, so the joined text cannot be stored by
    // turning it into another text kind.
    EXPECT_TRUE(ref->IsReference);
    EXPECT_EQ(ref->VarKind, c.kind);
    EXPECT_EQ(owner->VarKind, c.kind);
  }
  // A reference on storage that holds no text raises; nothing is written.
  PQelVarData zero = Make(I(qvInteger, 0));
  PQelVarData ref = helper.CreateVarData(qvNone);
  cells.push_back(ref);
  *ref = TQelVarData{qvPChar, 0, true, zero->Data};
  // Any std::exception satisfies this check, not only EQelRunTimeError.
  EXPECT_THROW(op.Add(ref, Make(T(qvString, u"y"))), std::exception);
  // The integer storage still reads as zero after the throw.
  EXPECT_EQ(Bits(zero), 0u);
}

TEST_F(Ops, UnaryOperators) {
  struct Case {
    std::uint8_t op;
    Val value, expected;
  };
  const std::int64_t minI64 = std::numeric_limits<std::int64_t>::min();
  // qoLogicalNot on Byte maps 0 to 1 and nonzero to 0; for the other kinds the table fixes
  // particular result patterns. Negate wraps within the width (Byte 1 becomes 255) and leaves the
  // smallest Currency as it is. BitNot on a Double and Negate on text leave the value unchanged.
  const Case cases[] = {
      {qoLogicalNot, I(qvByte, 0), I(qvByte, 1)},
      {qoLogicalNot, I(qvByte, 5), I(qvByte, 0)},
      {qoLogicalNot, I(qvInteger, 5), I(qvInteger, 4)},
      {qoLogicalNot, I(qvWord, 0x0100), I(qvWord, 1)},
      {qoLogicalNot, I(qvShortInt, 0xF0), I(qvShortInt, 0xF1)},
      {qoLogicalNot, I(qvInt64, -1), I(qvInt64, 0x7E)},
      {qoLogicalNot, I(qvUInt64, 1), I(qvUInt64, 0)},
      {qoNegate, I(qvByte, 1), I(qvByte, 255)},
      {qoNegate, I(qvInteger, 5), I(qvInteger, -5 & 0xFFFFFFFF)},
      {qoNegate, I(qvCurrency, minI64), I(qvCurrency, minI64)},
      {qoNegate, I(qvCurrency, 25000), I(qvCurrency, -25000)},
      {qoNegate, F(qvDouble, 2.5), F(qvDouble, -2.5)},
      {qoNegate, F(qvSingle, -0.5), F(qvSingle, 0.5)},
      {qoBitNot, I(qvWord, 0x00FF), I(qvWord, 0xFF00)},
      {qoBitNot, I(qvInt64, 0), I(qvInt64, -1)},
      {qoBitNot, F(qvDouble, 1), F(qvDouble, 1)},
      {qoNegate, T(qvString, u"t"), T(qvString, u"t")},
  };
  for (const Case& c : cases) {
    PQelVarData cell = Make(c.value);
    // Unary operators receive no right operand, so nullptr is passed in its place.
    op.Execute(c.op, cell, nullptr);
    EXPECT_EQ(Show(cell), Show(c.expected)) << int(c.op) << " " << Show(c.value);
  }
}

TEST_F(Ops, IntegerDivisionFaults) {
  struct Case {
    Val left, right;
    std::uint8_t op;
    const char* message;
  };
  // The last two rows are the smallest signed value divided, or taken modulo, by -1: Integer
  // 0x80000000 by Integer all ones, and Int64 minimum by ShortInt 0xFF, which is -1.
  const Case cases[] = {
      {I(qvInteger, 1), I(qvInteger, 0), qoDivide, "Division by zero"},
      {I(qvByte, 1), I(qvUInt64, 0), qoModulo, "Division by zero"},
      {I(qvInteger, 0x80000000), I(qvInteger, -1 & 0xFFFFFFFF), qoDivide, "Integer overflow"},
      {I(qvInt64, std::numeric_limits<std::int64_t>::min()), I(qvShortInt, 0xFF), qoModulo, "Integer overflow"},
  };
  for (const Case& c : cases) {
    PQelVarData l = Make(c.left), r = Make(c.right);
    try {
      op.Execute(c.op, l, r);
      // Reached only when Execute returned instead of raising.
      ADD_FAILURE() << c.message;
    } catch (const EQelRunTimeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A fault must leave the left operand's stored bits as they were.
    EXPECT_EQ(Bits(l), c.left.bits);  // unchanged
  }
}

// −2^31 or −2^63 divided, or taken modulo, by −1 overflows the signed width
// the division works in: it raises "Integer overflow" (nothing is stored),
// never a wrapped result. Every pair of integer kinds, the left holding only
// its sign bit and the right all ones.
TEST_F(Ops, SignedDivisionOverflowRaises) {
  // Every integer kind is paired with every other, so 64 pairs times two operations are run.
  const std::uint8_t kinds[] = {qvByte, qvShortInt, qvWord, qvSmallInt, qvCardinal, qvInteger, qvInt64, qvUInt64};
  // The pairs that overflow: Integer by a signed kind of at most 32 bits
  // (32-bit division), Int64 by any signed kind (64-bit division).
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> overflowing = {
      {qvInteger, qvShortInt}, {qvInteger, qvSmallInt}, {qvInteger, qvInteger}, {qvInt64, qvShortInt},
      {qvInt64, qvSmallInt},   {qvInt64, qvInteger},    {qvInt64, qvInt64}};
  // Counts the cases that raised; the total is checked at the end.
  int raised = 0;
  for (const std::uint8_t lk : kinds) {
    for (const std::uint8_t rk : kinds) {
      for (const std::uint8_t o : {qoDivide, qoModulo}) {
        // Operand widths in bits, taken from the byte sizes.
        const std::uint32_t lw = VarTypeSize[lk] * 8u, rw = VarTypeSize[rk] * 8u;
        // A value with only the top bit set, the smallest signed value of the width: 0x80 for
        // ShortInt.
        const std::uint64_t sign = std::uint64_t{1} << (lw - 1);
        // All ones in the right's width, which is -1 for a signed kind; 64 bits is handled apart
        // because shifting 1 by 64 is undefined.
        const std::uint64_t ones = rw == 64 ? ~0ull : (std::uint64_t{1} << rw) - 1;
        // A raise is expected only for the listed pairs; every other pair must finish without a
        // message.
        const bool expected =
            std::find(overflowing.begin(), overflowing.end(), std::make_pair(lk, rk)) != overflowing.end();
        PQelVarData l = Make(U(lk, sign)), r = Make(U(rk, ones));
        std::string message;
        try {
          op.Execute(o, l, r);
        } catch (const EQelRunTimeError& e) {
          message = e.what();
        }
        // An empty message means Execute returned normally.
        EXPECT_EQ(message, expected ? "Integer overflow" : "") << int(lk) << " op " << int(o) << " " << int(rk);
        if (!message.empty()) {
          ++raised;
          EXPECT_EQ(Bits(l), sign);  // unchanged
        }
      }
    }
  }
  // Seven overflowing pairs, each raising for both divide and modulo, gives 14.
  EXPECT_EQ(raised, 14);
}

TEST_F(Ops, Relations) {
  struct Case {
    Val left;
    std::uint8_t rel;
    Val right;
    bool expected;
  };
  // Integer kinds compare mathematically, except that Int64 against UInt64 compares the raw
  // patterns in the left's signedness. Currency compares by its scaled value, so 10000 equals
  // Integer 1. Text compares by unsigned units. Text against a number is never equal or less, so
  // only Greater, GreaterOrEqual and NotEqual hold.
  const Case cases[] = {
      {I(qvInteger, -1 & 0xFFFFFFFF), qrLess, I(qvCardinal, 0), true},
      {I(qvInt64, 0), qrLess, U(qvUInt64, 1ull << 63), false},
      {U(qvUInt64, 1), qrLess, I(qvInt64, -1), true},
      {I(qvInt64, -1), qrEqual, U(qvUInt64, ~0ull), true},
      {I(qvCardinal, 4294967295), qrGreater, I(qvInteger, 2147483647), true},
      {I(qvShortInt, 0xFF), qrEqual, I(qvByte, 255), false},
      {I(qvPointer, 0x80000000), qrLess, I(qvInteger, 0), true},
      {I(qvPointer, 7), qrEqual, I(qvInteger, 7), false},
      {I(qvPointer, 7), qrEqual, I(qvObject, 7), true},
      {I(qvObject, 7), qrEqual, I(qvMethodPtr, 7), true},
      {I(qvMethodPtr, 7), qrLess, I(qvMethodPtr, 8), false},
      {T(qvString, u"a"), qrLess, T(qvString, u"b"), true},
      {T(qvString, u"abc"), qrLessOrEqual, T(qvString, u"ab"), false},
      {T(qvString, u"ab"), qrLess, T(qvString, u"abc"), true},
      {T(qvAnsiString, u"\u00E9"), qrGreater, T(qvAnsiString, u"z"), true},  // bytes, unsigned
      {T(qvWideString, u"\uFFFF"), qrGreater, T(qvWideString, u"z"), true},  // units, unsigned
      {T(qvWideString, u"same"), qrEqual, T(qvWideString, u"same"), true},
      {T(qvString, u""), qrEqual, T(qvString, u""), true},
      {T(qvString, u""), qrLess, T(qvString, u"a"), true},
      {T(qvString, u"b"), qrGreaterOrEqual, T(qvString, u"ab"), true},
      {T(qvUTF8String, u"x"), qrEqual, T(qvString, u"x"), true},
      {I(qvCurrency, 10000), qrEqual, I(qvInteger, 1), true},
      {I(qvCurrency, 15000), qrGreater, F(qvDouble, 1.25), true},
      {F(qvSingle, 0.5), qrLess, I(qvCurrency, 5001), true},
      {U(qvUInt64, ~0ull), qrGreater, F(qvDouble, 1.8e19), true},
      {T(qvString, u"1"), qrEqual, I(qvInteger, 1), false},
      {T(qvString, u"1"), qrLess, I(qvInteger, 1), false},
      {T(qvString, u"1"), qrLessOrEqual, I(qvInteger, 1), false},
      {T(qvString, u"1"), qrGreater, I(qvInteger, 1), true},
      {T(qvString, u"1"), qrGreaterOrEqual, I(qvInteger, 1), true},
      {T(qvString, u"1"), qrNotEqual, I(qvInteger, 1), true},
  };
  for (const Case& c : cases) {
    PQelVarData l = Make(c.left), r = Make(c.right);
    // Compare takes the relation code and returns whether it holds, without changing either
    // operand.
    EXPECT_EQ(cmp.Compare(c.rel, l, r), c.expected) << Show(c.left) << " rel " << int(c.rel) << " " << Show(c.right);
  }
  // Character pointers compare by identity.
  PQelVarData s = Make(T(qvString, u"same"));
  PQelVarData p1 = Make(T(qvString, u"")), p2 = Make(T(qvString, u""));
  helper.CopyVarData(s, p1);
  helper.CopyVarData(s, p2);
  helper.ChangeVarType(p1, qvPChar);
  helper.ChangeVarType(p2, qvPChar);
  // p1 and p2 come from the same source cell and compare equal.
  EXPECT_TRUE(cmp.Equal(p1, p2));
  PQelVarData p3 = Make(T(qvPChar, u"same"));
  // p3 holds the same text but was made separately, so it is not equal to p1.
  EXPECT_FALSE(cmp.Equal(p1, p3));
  // The two are ordered strictly: exactly one of the two Less calls is true.
  EXPECT_NE(cmp.Less(p1, p3), cmp.Less(p3, p1));
}

// Reference model: mathematical integers in __int128, reduced to the widths.
using i128 = __int128;
using u128 = unsigned __int128;

// Width in bits from the kind's byte size.
int Width(std::uint8_t k) { return VarTypeSize[k] * 8; }
// Only these four kinds are signed in the model; Byte, Word, Cardinal and UInt64 are unsigned.
bool Signed(std::uint8_t k) { return k == qvShortInt || k == qvSmallInt || k == qvInteger || k == qvInt64; }
// Reduces v to width bits and, for signed, subtracts 2^width when the top bit is set: Wrap(255, 8,
// true) is -1 and Wrap(-1, 32, false) is 4294967295.
i128 Wrap(i128 v, int width, bool isSigned) {
  // A width of 128 is handled apart because 1 shifted by 128 is undefined.
  const u128 m = width == 128 ? ~u128{0} : (u128{1} << width) - 1;
  u128 u = static_cast<u128>(v) & m;
  if (isSigned && (u >> (width - 1)) & 1) return static_cast<i128>(u) - (i128{1} << width);
  return static_cast<i128>(u);
}
// The mathematical value of a kind's stored bits.
i128 Value(std::uint64_t bits, std::uint8_t k) { return Wrap(bits, Width(k), Signed(k)); }
// The low width bits as a 64-bit pattern; Cut(-1, 8) is 255. Callers pass widths of at most 64.
std::uint64_t Cut(i128 v, int width) {
  return static_cast<std::uint64_t>(static_cast<u128>(v) & ((u128{1} << width) - 1));
}

TEST_F(Ops, IntegerPairsAgainstReference) {
  const std::uint8_t kinds[] = {qvByte, qvShortInt, qvWord, qvSmallInt, qvCardinal, qvInteger, qvInt64, qvUInt64};
  // Values at and around the boundaries of each width; pick may also subtract one, so 0 yields all
  // ones and 0x80 yields 0x7F.
  const std::uint64_t edges[] = {0, 1, 2, 3, 7, 31, 32, 33, 63, 64, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, ~0ull};
  // A fixed seed keeps the sampled values the same from run to run.
  std::mt19937_64 random(42);
  // One draw in three is a fully random 64-bit value; the rest are an edge, minus one half of the
  // time.
  auto pick = [&] { return random() % 3 == 0 ? random() : edges[random() % std::size(edges)] - (random() % 2); };
  const std::uint8_t ops[] = {qoAdd, qoSubtract, qoMultiply, qoBitAnd, qoBitOr, qoBitXor, qoDivide, qoModulo,
                              qoShiftLeft, qoShiftRight};
  // Two cells are reused for every sample and reset to the sampled kinds before each operation.
  PQelVarData l = helper.CreateVarData(qvNone), r = helper.CreateVarData(qvNone);
  cells.push_back(l);
  cells.push_back(r);
  int checked = 0;
  for (std::uint8_t lk : kinds) {
    for (std::uint8_t rk : kinds) {
      for (int n = 0; n < 150; ++n) {
        // Each operand is cut to its kind's width so the stored bytes and the model agree.
        const std::uint64_t a = Cut(pick(), Width(lk)), b = Cut(pick(), Width(rk));
        const i128 va = Value(a, lk), vb = Value(b, rk);
        for (std::uint8_t o : ops) {
          // The left is reset before each operation because Execute overwrote it with the previous
          // result.
          helper.FreeVarValue(l);
          l->VarKind = lk;
          helper.AllocVarValue(l);
          helper.FreeVarValue(r);
          r->VarKind = rk;
          helper.AllocVarValue(r);
          std::memcpy(heap.Ptr(l->Data, VarTypeSize[lk]), &a, VarTypeSize[lk]);
          std::memcpy(heap.Ptr(r->Data, VarTypeSize[rk]), &b, VarTypeSize[rk]);
          // Integer results stay in the left's kind, so the model cuts to the left's width.
          const int w = Width(lk);
          std::uint64_t expected = 0;
          const char* fault = nullptr;
          switch (o) {
            case qoAdd: expected = Cut(va + vb, w); break;
            case qoSubtract: expected = Cut(va - vb, w); break;
            // The product is formed in unsigned 128 bits to avoid signed overflow; its low bits
            // match the signed product.
            case qoMultiply: expected = Cut(static_cast<i128>(static_cast<u128>(va) * static_cast<u128>(vb)), w); break;
            case qoBitAnd: expected = Cut(va & vb, w); break;
            case qoBitOr: expected = Cut(va | vb, w); break;
            case qoBitXor: expected = Cut(va ^ vb, w); break;
            case qoShiftLeft:
            case qoShiftRight: {
              // The count is the right's bit pattern taken modulo 64 for a 64-bit left and modulo
              // 32 otherwise, so Integer 1 shifted left by 33 gives 2.
              const int count = static_cast<int>(Cut(vb, 64) % (w == 64 ? 64 : 32));
              const int pw = w == 64 ? 64 : 32;
              // Narrow kinds shift as a 32-bit pattern before the cut: ShortInt 0x80 is
              // 0xFFFFFF80, which shifted right by one is 0x7FFFFFC0, cut to 0xC0 (-64); Word
              // 0x8000 shifted left by one is 0x10000, cut to 0.
              const u128 pattern = static_cast<u128>(Cut(va, pw));
              expected = Cut(static_cast<i128>(o == qoShiftLeft ? pattern << count : pattern >> count), w);
              break;
            }
            default: {
              // The operation type by the pair.
              int tw = 32;
              bool ts = true;
              auto has = [&](std::uint8_t k) { return lk == k || rk == k; };
              if (has(qvUInt64)) tw = 64, ts = false;
              else if (has(qvInt64)) tw = 64;
              else if (has(qvCardinal)) {
                if (has(qvShortInt) || has(qvSmallInt) || has(qvInteger)) tw = 64;
                else ts = false;
              }
              // Both operands are reinterpreted in that type before dividing.
              const i128 ta = Wrap(va, tw, ts), tb = Wrap(vb, tw, ts);
              // A zero divisor is checked before overflow, so minimum / 0 reports "Division by
              // zero".
              if (tb == 0) fault = "Division by zero";
              else if (ts && ta == -(i128{1} << (tw - 1)) && tb == -1) fault = "Integer overflow";
              else expected = Cut(o == qoDivide ? ta / tb : ta % tb, w);
            }
          }
          // On a fault the result bits are not compared and the case is not counted.
          if (fault) {
            try {
              op.Execute(o, l, r);
              ADD_FAILURE() << "no fault";
            } catch (const EQelRunTimeError& e) {
              EXPECT_STREQ(e.what(), fault);
            }
            continue;
          }
          op.Execute(o, l, r);
          // The left must keep its kind, so the width cut in the model applies.
          ASSERT_EQ(l->VarKind, lk);
          ASSERT_EQ(Bits(l), expected) << int(lk) << " " << a << " op " << int(o) << " " << int(rk) << " " << b;
          // Counts only operations that produced a result.
          ++checked;
        }
        // Relations: mathematical, but Int64 and UInt64 meet by their patterns.
        std::memcpy(heap.Ptr(l->Data, VarTypeSize[lk]), &a, VarTypeSize[lk]);
        bool eq = va == vb, less = va < vb;
        // For an Int64 and UInt64 pair the patterns are read in the left's signedness: Int64 0
        // against UInt64 2^63 reads the right as the minimum, so it is not less.
        if ((lk == qvInt64 && rk == qvUInt64) || (lk == qvUInt64 && rk == qvInt64)) {
          eq = a == b;
          less = lk == qvInt64 ? static_cast<std::int64_t>(a) < static_cast<std::int64_t>(b) : a < b;
        }
        ASSERT_EQ(cmp.Equal(l, r), eq);
        ASSERT_EQ(cmp.Less(l, r), less);
        ASSERT_EQ(cmp.LessOrEqual(l, r), less || eq);
      }
    }
  }
  // 64 pairs × 150 samples × 10 operations is 96000; the bound checks that faults took only a
  // small share.
  EXPECT_GT(checked, 80000);
}

TEST_F(Ops, IntegerAndFloatPairsAgainstReference) {
  const std::uint8_t ints[] = {qvByte, qvShortInt, qvWord, qvSmallInt, qvCardinal, qvInteger, qvInt64, qvUInt64};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  for (std::uint8_t ik : ints) {
    for (std::uint8_t fk : {qvSingle, qvDouble}) {
      for (int n = 0; n < 40; ++n) {
        // The integer operand is a random pattern cut to the kind's width.
        const std::uint64_t bits = Cut(static_cast<i128>(random()), Width(ik));
        // The first draw is 0 so division by zero is covered; a Single draw is rounded to float
        // first so the stored value equals the one used in the model.
        const double f = n == 0 ? 0.0 : fk == qvSingle ? static_cast<float>(real(random)) : real(random);
        const long double iv = static_cast<long double>(Value(bits, ik));
        for (std::uint8_t o : {qoAdd, qoSubtract, qoMultiply, qoDivide}) {
          for (bool intLeft : {true, false}) {
            PQelVarData l = intLeft ? Make(U(ik, bits)) : Make(F(fk, f));
            PQelVarData r = intLeft ? Make(F(fk, f)) : Make(U(ik, bits));
            // The model keeps operand order, so subtraction and division are checked with the
            // integer on either side.
            const long double a = intLeft ? iv : f, b = intLeft ? f : iv;
            const long double x = o == qoAdd ? a + b : o == qoSubtract ? a - b : o == qoMultiply ? a * b : a / b;
            op.Execute(o, l, r);
            // The float kind wins whichever side the integer is on.
            ASSERT_EQ(l->VarKind, fk);
            const long double got = Number(l);
            // The exact result is rounded once to the float kind's precision.
            const long double want = fk == qvSingle ? static_cast<long double>(static_cast<float>(x))
                                                    : static_cast<long double>(static_cast<double>(x));
            // NaN never equals itself, so it is checked with isnan instead of equality.
            if (std::isnan(want))
              EXPECT_TRUE(std::isnan(got));
            else
              EXPECT_EQ(got, want) << int(ik) << " " << bits << " op " << int(o) << " " << f;
          }
        }
      }
    }
  }
}

// Every code of the set has a handler; a hole, empty or left at the
// "not available" handler that codes above the set get, is found.
TEST(OpHandlerTable, EveryCodeOfTheSetHasAHandler) {
  // The table holds 256 handlers; codes from kQelOpCodeCount on are past the set.
  const TQelOpHandler* table = QelOpHandlers();
  // -1 means no code of the set was found empty.
  EXPECT_EQ(QelFirstEmptyHandler(table), -1);
  // A copy is altered so the real table is left untouched.
  std::array<TQelOpHandler, 256> copy;
  std::copy(table, table + 256, copy.begin());
  // The first, a middle and the last code of the set are each holed in turn.
  for (int code : {0, 57, kQelOpCodeCount - 1}) {
    auto holed = copy;
    // table[kQelOpCodeCount] is the first code past the set, so its handler counts as a hole when
    // placed on a code within the set.
    holed[static_cast<std::size_t>(code)] = table[kQelOpCodeCount];  // the handler of an unknown code
    EXPECT_EQ(QelFirstEmptyHandler(holed.data()), code);
    // A null entry is also reported as a hole, at the same code.
    holed[static_cast<std::size_t>(code)] = nullptr;
    EXPECT_EQ(QelFirstEmptyHandler(holed.data()), code);
  }
}

}  // namespace
