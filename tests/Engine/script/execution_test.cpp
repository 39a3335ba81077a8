/*
 * Runs hand-assembled bytecode through the script interpreter. TQelImageBuilder emits opcodes with
 * their two operand words, and the helpers pack the operand fields into those words. Machine loads
 * the image and wires up a heap, execution data and a context whose error handler collects
 * messages. Tests call a method by its meta index and check the returned value, the errors and the
 * stack top. Methods read their arguments at negative offsets from the stack top and store their
 * result in the cell below the arguments before ocReturn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/script/ScriptEngine/QelExecution.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Operand packing: K/F2 and S2 live in the first operand word, F5/F6 in the
// second; L and D span both words.
std::int32_t KS(std::uint8_t k, std::int16_t s2 = 0, std::uint8_t lowS4 = 0) {
  // k takes byte 0, S2 bytes 1–2 as 16-bit two's complement, and the low byte of S4 byte 3. For
  // example, KS(5, -2) is 0x00FFFE05.
  return static_cast<std::int32_t>(k | (static_cast<std::uint16_t>(s2) << 8) | (static_cast<std::uint32_t>(lowS4) << 24));
}
// K, S2 and S4 (bytes 4 and 5 straddle the two words).
void EmitAddressed(TQelImageBuilder& b, std::uint8_t op, std::uint8_t k, std::int16_t s2, std::int16_t s4) {
  const auto u4 = static_cast<std::uint16_t>(s4);
  // With s4 = -2, u4 is 0xFFFE. 0xFE goes into byte 3 of the first word and 0xFF into the second
  // word.
  b.Emit(op, KS(k, s2, static_cast<std::uint8_t>(u4 & 0xFF)), u4 >> 8);
}
std::int32_t F(std::uint8_t f5, std::uint8_t f6 = 0) { return f5 | (f6 << 8); }
void Emit64(TQelImageBuilder& b, std::uint8_t op, std::uint64_t bits) {
  // The low 32 bits go into the first word and the high 32 into the second.
  b.Emit(op, static_cast<std::int32_t>(bits & 0xFFFFFFFF), static_cast<std::int32_t>(bits >> 32));
}
void EmitDouble(TQelImageBuilder& b, std::uint8_t op, double d) {
  std::uint64_t bits;
  // memcpy copies the double's bit pattern without violating aliasing rules.
  std::memcpy(&bits, &d, 8);
  Emit64(b, op, bits);
}

struct Machine {
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  std::vector<std::string> errors;  // "class: message"
  std::u16string lastStack;

  explicit Machine(const TQelImageBuilder& b) : pe(b.Load()) {
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
    // Each reported error is kept as "class: message" together with its stack text, so a test can
    // assert that none occurred.
    ctx->OnError = [this](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                          const std::u16string& text, std::int32_t) {
      errors.push_back(cls + ": " + msg);
      lastStack = text;
    };
  }
  TQelCallResult Call(std::int32_t meta, std::vector<TQelCallArg> args) {
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(meta), args, r);
    return r;
  }
  PQelVarData Cell(std::int32_t i) { return ctx->Stack().GetItem(i); }
  template <class T>
  T Value(std::int32_t i) {
    T v;
    // A cell holds a heap handle. The value's bytes are copied out of the heap at that handle.
    std::memcpy(&v, heap.Ptr(Cell(i)->Data, sizeof v), sizeof v);
    return v;
  }
};

// Factorial: fact(n) = n <= 1 ? 1 : n * fact(n - 1).
std::int32_t AddFactorial(TQelImageBuilder& b) {
  // The meta index of the method that AddMethod appends below is the table size before it is
  // added.
  const std::int32_t meta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t start = b.Here();
  auto recurse = b.NewLabel(), after = b.NewLabel();
  b.Emit(ocPushVarCopy, -1);  // n
  b.Emit(ocPushIntA, 1);
  b.Emit(ocCompare, KS(qrLessOrEqual));
  b.EmitJump(ocJumpIfZero, recurse);
  b.Emit(ocPushIntA, 1);
  // The stack is [result, n, 1], so -3 is the result cell.
  b.Emit(ocPopToVar, -3);  // result
  b.Emit(ocReturn);
  b.Bind(recurse);
  b.Emit(ocPushNew, KS(qvInteger));  // the inner call's result
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, KS(qoSubtract));
  // The callee sees n - 1 on top as its argument and the fresh integer cell below it as its
  // result.
  b.EmitJump(ocPushReturn, after, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after);
  b.Emit(ocPopA);             // the argument
  b.Emit(ocPushVarCopy, -2);  // n
  b.Emit(ocOperate, KS(qoMultiply));
  // After the argument is popped and n multiplied, the stack is [result, n, product], so -3 is
  // again the result.
  b.Emit(ocPopToVar, -3);
  b.Emit(ocReturn);
  // The signature string holds one character per parameter kind.
  return b.AddMethod(u"Fact", u"Maths", start, std::string(1, char(qvInteger)), qvInteger);
}

TEST(ScriptExecution, RecursiveFactorial) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t fact = AddFactorial(b);
  Machine m(b);
  EXPECT_EQ(m.Call(fact, {TQelCallArg::Int32(5)}).Int, 120);
  EXPECT_EQ(m.Call(fact, {TQelCallArg::Int32(1)}).Int, 1);
  // 10! = 3628800 still fits in 32 bits.
  EXPECT_EQ(m.Call(fact, {TQelCallArg::Int32(10)}).Int, 3628800);
  EXPECT_TRUE(m.errors.empty());
  // A top of 0 after three calls shows every frame popped its cells.
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

TEST(ScriptExecution, LoopSumsInInt64) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t start = b.Here();
  auto loop = b.NewLabel(), end = b.NewLabel();
  Emit64(b, ocPushInt64, 0);  // s
  b.Emit(ocPushIntA, 1);      // i
  b.Bind(loop);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushVarCopy, 0, F(1));  // the limit, global cell 0
  b.Emit(ocCompare, KS(qrGreater));
  b.EmitJump(ocJumpIfNotZero, end);
  b.Emit(ocPushVarCopy, -1);  // s
  b.Emit(ocPushVarCopy, -1);  // i
  b.Emit(ocOperate, KS(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPopToVar, -4);
  b.Emit(ocPopMany, 2 << 24, 0);  // N4 lives in bytes 4..7
  b.Emit(ocReturn);
  const std::int32_t sum = b.AddMethod(u"Sum", u"Maths", start, "", qvInt64);
  Machine m(b);
  // The limit is pushed into global cell 0 after the Machine exists and before the call reads it.
  PQelVarData limit = m.data->GlobalStack().PushNew(qvInteger);
  m.data->GlobalHelper().SetAsInt64(limit, 1000000);
  const TQelCallResult r = m.Call(sum, {});
  // gtest streams the message only on failure, so front() is evaluated only when errors is
  // non-empty.
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
  EXPECT_EQ(r.Kind, qvInt64);
  // The sum of 1 to 1,000,000 is 500,000,500,000, beyond 32 bits, so the accumulator has to be
  // Int64.
  EXPECT_EQ(r.Int, 500000500000LL);
}

TEST(ScriptExecution, TextsConcatenateAndCompare) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  // The method is registered at Here() before its code, so its start is the next emitted
  // instruction.
  const std::int32_t concat = b.AddMethod(u"Concat", u"Texts", b.Here(), std::string(2, char(qvString)), qvString);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocOperate, KS(qoAdd));
  b.Emit(ocPushString, b.AddString(u"!"));
  b.Emit(ocOperate, KS(qoAdd));
  b.Emit(ocPopToVar, -4);
  b.Emit(ocReturn);
  const std::int32_t less = b.AddMethod(u"Less", u"Texts", b.Here(), std::string(2, char(qvString)), qvByte);
  EmitAddressed(b, ocCompareAddressed, qrLess, -2, -2);  // right: b (top + S2), left: a (top + S4 − 1)
  b.Emit(ocPopToVar, -4);
  b.Emit(ocReturn);
  Machine m(b);
  // A non-ASCII UTF-16 character passes through concatenation intact.
  EXPECT_EQ(m.Call(concat, {TQelCallArg::Text(u"foo"), TQelCallArg::Text(u"bär")}).Text, u"foobär!");
  // The result kind is a byte, with 1 for true and 0 for false.
  EXPECT_EQ(m.Call(less, {TQelCallArg::Text(u"abc"), TQelCallArg::Text(u"abd")}).Int, 1);
  EXPECT_EQ(m.Call(less, {TQelCallArg::Text(u"abd"), TQelCallArg::Text(u"abc")}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
}

}  // namespace
