/*
 * Tests method pointers that let native code call script methods. QelMethodPointerLayout turns a
 * method's parameter descriptors into register or stack slots. QelInvokeFromNative takes an EDX
 * word, an ECX word and stack words and runs the script method they describe. Each call test
 * builds code and metas with TQelImageBuilder first, then calls Machine::Load, and then invokes
 * the method through a native call record. The tests show results in Eax or Fpu and the stack
 * bytes to remove. They also show by-reference values written back into the script heap. Script
 * errors go to OnError, while refused arguments throw before any script runs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/qel/QelMethodPointer.h"
#include "Engine/qel/QelRunTimeClasses.h"
#include "Engine/qel/QelTexts.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Builds a descriptor string with one char per parameter; OR-ing kByRef into a descriptor marks it
// as passed by reference.
std::string Params(std::initializer_list<int> descriptors) {
  std::string s;
  for (int d : descriptors) s.push_back(static_cast<char>(d));
  return s;
}
constexpr int kByRef = 0x80;

// In "first stack word highest" the third Integer and the Byte both go to the stack; the earlier
// one gets offset 1 and the later one offset 0, and two words make 8 bytes removed. With HasSelf
// the first descriptor stands for Self and gets no slot, so the second object lands in EDX.
TEST(MethodPointers, ArgumentPlacement) {
  using W = TQelArgSlot;
  struct Slot {
    W::TWhere where;
    int words, offset;
  };
  struct Case {
    const char* name;
    bool hasSelf;
    std::string params;
    std::vector<Slot> slots;
    int bytesRemoved;
  };
  const std::vector<Case> cases = {
      {"object", true, Params({qvObject, qvObject}), {{W::EDX, 1, 0}}, 0},
      {"two Integers and a Double", false, Params({qvInteger, qvInteger, qvDouble}),
       {{W::EDX, 1, 0}, {W::ECX, 1, 0}, {W::Stack, 2, 0}}, 8},
      {"Double first", false, Params({qvDouble, qvInteger}), {{W::Stack, 2, 0}, {W::EDX, 1, 0}}, 8},
      {"first stack word highest", false, Params({qvInteger, qvInteger, qvInteger, qvByte}),
       {{W::EDX, 1, 0}, {W::ECX, 1, 0}, {W::Stack, 1, 1}, {W::Stack, 1, 0}}, 8},
      {"by reference takes a register", false, Params({qvInt64 | kByRef, qvDouble | kByRef, qvInt64}),
       {{W::EDX, 1, 0}, {W::ECX, 1, 0}, {W::Stack, 2, 0}}, 8},
      {"Single goes to the stack, pointers and texts take registers", false,
       Params({qvSingle, qvPointer, qvString, qvObject}),
       {{W::Stack, 1, 1}, {W::EDX, 1, 0}, {W::ECX, 1, 0}, {W::Stack, 1, 0}}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQelMetaEntry meta;
    meta.HasSelf = c.hasSelf;
    meta.ParamTypes = c.params;
    const TQelMethodPointerLayout l = QelMethodPointerLayout(meta);
    ASSERT_EQ(l.Params.size(), c.slots.size());
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      EXPECT_EQ(l.Params[i].Where, c.slots[i].where) << i;
      EXPECT_EQ(l.Params[i].Words, c.slots[i].words) << i;
      // StackOffset is only checked for stack slots.
      if (c.slots[i].where == W::Stack) {
        EXPECT_EQ(l.Params[i].StackOffset, c.slots[i].offset) << i;
      }
    }
    // Every case uses two stack words, so each expects 8 bytes removed.
    EXPECT_EQ(l.BytesRemoved(), c.bytesRemoved);
  }
}

// Bundles a builder, the image it loads, a script heap and an execution context. Code and metas
// must all be added before Load, which builds the image from the builder. OnError gathers each
// script error as "class: message".
struct Machine {
  TQelImageBuilder b;
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  std::vector<std::string> errors;
  void Load() {
    pe = b.Load();
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
    ctx->OnError = [this](TQelExecutionContext&, const std::string& cls, const std::string& msg, const std::u16string&,
                          std::int32_t) { errors.push_back(cls + ": " + msg); };
  }
  // Packs the context, the meta entry and the instance that becomes Self into a native call
  // record.
  TQelNativeCallRecord Record(std::int32_t meta, TQelAddr instance = 0) {
    return {ctx.get(), pe->Metas().GetItem(meta), instance};
  }
};

// Splits a double into the two 32-bit stack words a native caller would pass.
std::vector<std::uint32_t> DoubleWords(double d) {
  std::uint32_t w[2];
  std::memcpy(w, &d, 8);
  return {w[0], w[1]};  // low word at the lower address
}

TEST(MethodPointers, IntegersFromRegistersDoubleFromTheStack) {
  Machine m;
  m.b.Emit(ocNop);
  m.b.Emit(ocNop);
  const std::int32_t start = m.b.Here();
  // result := d + b + a; the frame is result, a, b, d, return cell.
  m.b.Emit(ocPushVarCopy, -1);
  m.b.Emit(ocPushVarCopy, -3);
  m.b.Emit(ocOperate, qoAdd);
  m.b.Emit(ocPushVarCopy, -4);
  m.b.Emit(ocOperate, qoAdd);
  m.b.Emit(ocPopToVar, -5);
  m.b.Emit(ocReturn);
  const std::int32_t sum = m.b.AddMethod(u"Sum", u"Test", start, Params({qvInteger, qvInteger, qvDouble}), qvDouble);
  m.Load();
  int initialized = 0;
  bool initializedFirst = false;
  // OnStep sees initialized == 1 only if EnsureInitialized ran before the script's steps.
  m.data->EnsureInitialized = [&] { ++initialized; };
  m.ctx->OnStep = [&](TQelExecutionContext&) { initializedFirst = initialized == 1; };
  // 2 comes in EDX, 30 in ECX and 0.5 as two stack words, so 2 + 30 + 0.5 = 32.5 comes back in
  // Fpu.
  const TQelNativeResult r = QelInvokeFromNative(m.Record(sum), 2, 30, DoubleWords(0.5));
  EXPECT_DOUBLE_EQ(r.Fpu, 32.5);
  EXPECT_EQ(r.BytesRemoved, 8);
  EXPECT_TRUE(initializedFirst);
  EXPECT_TRUE(m.errors.empty());
  // A top of 0 shows the call leaves nothing on the script stack.
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

TEST(MethodPointers, SelfIsTheInstanceAndTheObjectComesInEdx) {
  Machine m;
  m.b.Emit(ocNop);
  m.b.Emit(ocNop);
  // Frame: result, Self, o, return cell.
  const std::int32_t other = m.b.Here();
  m.b.Emit(ocPushVarCopy, -1);
  m.b.Emit(ocPopToVar, -4);
  m.b.Emit(ocReturn);
  const std::int32_t self = m.b.Here();
  m.b.Emit(ocPushVarCopy, -2);
  m.b.Emit(ocPopToVar, -4);
  m.b.Emit(ocReturn);
  const std::int32_t a = m.b.AddMethod(u"Other", u"Test", other, Params({qvObject, qvObject}), qvObject);
  const std::int32_t b = m.b.AddMethod(u"Self", u"Test", self, Params({qvObject, qvObject}), qvObject);
  m.Load();
  // HasSelf is set on the loaded entries after Load. The instance 0x30 becomes Self and 0x44 in
  // EDX becomes o.
  m.pe->Metas().GetItem(a)->HasSelf = true;
  m.pe->Metas().GetItem(b)->HasSelf = true;
  // Other returns o, so Eax is 0x44. Nothing was passed on the stack, so no bytes are removed.
  const TQelNativeResult ra = QelInvokeFromNative(m.Record(a, 0x30), 0x44, 0, {});
  EXPECT_EQ(ra.Eax, 0x44u);
  EXPECT_EQ(ra.BytesRemoved, 0);
  EXPECT_EQ(QelInvokeFromNative(m.Record(b, 0x30), 0x44, 0, {}).Eax, 0x30u);
}

TEST(MethodPointers, ByReferenceWrittenBackAndErrorsStayInside) {
  Machine m;
  m.b.Emit(ocNop);
  m.b.Emit(ocNop);
  const std::int32_t inc = m.b.Here();
  m.b.Emit(ocPushVarCopy, -1);
  m.b.Emit(ocPushIntA, 1);
  m.b.Emit(ocOperate, qoAdd);
  m.b.Emit(ocPopToVar, -2);
  m.b.Emit(ocReturn);
  const std::int32_t bad = m.b.Here();
  m.b.Emit(ocPushVarCopy, -50);
  m.b.Emit(ocReturn);
  const std::int32_t incMeta = m.b.AddMethod(u"Inc", u"Test", inc, Params({qvInteger | kByRef}));
  const std::int32_t badMeta = m.b.AddMethod(u"Bad", u"Test", bad, Params({qvInteger}), qvInteger);
  const std::int32_t textMeta = m.b.AddMethod(u"Text", u"Test", bad, Params({qvInteger, qvString}));
  m.Load();
  // The EDX word is a script-heap address holding 41; Inc adds 1 through the reference, so 42 is
  // found there afterwards.
  const TQelAddr variable = m.heap.Alloc(4);
  *m.heap.At<std::int32_t>(variable) = 41;
  QelInvokeFromNative(m.Record(incMeta), variable, 0, {});
  EXPECT_EQ(*m.heap.At<std::int32_t>(variable), 42);

  // Bad reads outside the stack. The error reaches OnError instead of being thrown, and Eax stays
  // 0.
  EXPECT_EQ(QelInvokeFromNative(m.Record(badMeta), 5, 0, {}).Eax, 0u);  // the unset result
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_NE(m.errors[0].find("Stack address out of range"), std::string::npos);

  // Text takes a string parameter, and this call is refused with an exception instead of being
  // run.
  EXPECT_THROW(QelInvokeFromNative(m.Record(textMeta), 1, 0, {}), EQelCallParameterError);
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
  m.heap.Free(variable);
}

// A record parameter, by reference or by value, is a script record filled
// from the host record at the word's address; by reference it is copied
// back (also when the script fails), and every such record goes with the call.
TEST(MethodPointers, RecordsByReferenceAndByValue) {
  Machine m;
  m.b.Emit(ocNop);
  m.b.Emit(ocNop);
  // TPair = record Number: Integer; Name: string end
  TQelEntrySpec pair;
  // Eight bytes in all, with a string field at offset 4; its Integer at offset 0 has no TypeList
  // entry.
  pair.Kind = mkRecord;
  pair.Name = u"TPair";
  pair.UnitName = u"Test";
  pair.ParamCount = 8;  // the record's size
  pair.TypeList = {{4, 0, qvString}};
  const std::int32_t pairType = m.b.AddMeta(pair);
  // Each meta takes the builder's current position as its code start, so the body must be emitted
  // right after the call. A key of 0 or more links that parameter index to TPair. Bump has Self at
  // index 0, so its record is key 1. Untyped passes -1 and gets no record type.
  auto method = [&](std::u16string name, bool hasSelf, std::string params, std::int32_t key) {
    TQelEntrySpec e;
    e.Name = std::move(name);
    e.UnitName = u"Test";
    e.CodePos = m.b.Here();
    e.HasSelf = hasSelf;
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ParamTypes = std::move(params);
    if (key >= 0) e.TypeList = {{key, pairType, qvRecord}};
    return m.b.AddMeta(e);
  };
  // r.Number := 7, r the last parameter; Fail then reads outside the stack.
  auto setNumber = [&](bool fail) {
    m.b.Emit(ocPushVarCopy, -1);
    m.b.Emit(ocFieldRef, 0, qvInteger);  // a reference to the Integer at offset 0
    m.b.Emit(ocPushIntA, 7);
    m.b.Emit(ocStoreToOffset, -1);
    m.b.Emit(ocPopA);
    if (fail) m.b.Emit(ocPushVarCopy, -50);
    m.b.Emit(ocReturn);
  };
  const std::int32_t bump = method(u"TObj.Bump", true, Params({qvObject, qvRecord | kByRef}), 1);
  setNumber(false);
  const std::int32_t byValue = method(u"ByValue", false, Params({qvRecord}), 0);
  setNumber(false);
  const std::int32_t fail = method(u"Fail", false, Params({qvRecord | kByRef}), 0);
  setNumber(true);
  const std::int32_t untyped = method(u"Untyped", false, Params({qvRecord | kByRef}), -1);
  m.b.Emit(ocReturn);
  m.Load();
  TQelRunTimeClasses& classes = m.ctx->Classes();
  const TQelMetaEntry* pairMeta = m.pe->Metas().GetItem(pairType);

  auto round = [&] {
    // The host record lives in the script heap; each round starts it with Number 1 and Name
    // "kept".
    const TQelAddr host = classes.CreateRecord(pairMeta, *m.pe);
    *m.heap.At<std::int32_t>(host) = 1;
    TQelTextHolder::Store(m.heap, qvString, *m.heap.At<TQelAddr>(host + 4), u"kept");
    auto number = [&] { return *m.heap.At<std::int32_t>(host); };

    // The record arrives as one EDX word, its address, so no stack bytes are removed.
    EXPECT_EQ(QelInvokeFromNative(m.Record(byValue), host, 0, {}).BytesRemoved, 0);
    EXPECT_EQ(number(), 1) << "a record by value is the script's own copy";
    QelInvokeFromNative(m.Record(bump, 0x30), host, 0, {});
    EXPECT_EQ(number(), 7) << "by reference, behind Self";
    EXPECT_EQ(TQelTextHolder::Read(m.heap, qvString, *m.heap.At<TQelAddr>(host + 4)), u"kept");
    *m.heap.At<std::int32_t>(host) = 1;
    // Fail stores 7 and then reads outside the stack; the write-back still happens and one error
    // is logged.
    QelInvokeFromNative(m.Record(fail), host, 0, {});
    EXPECT_EQ(number(), 7) << "written back after a script error too";
    ASSERT_EQ(m.errors.size(), 1u);
    m.errors.clear();

    // Each case is refused with an exception before the script runs, so the stack stays empty and
    // OnError sees nothing.
    const struct {
      const char* name;
      std::int32_t method;
      TQelAddr word;
      const char* error;
    } refused[] = {
        {"no record type", untyped, host, "Parameter not compatible to script method parameter"},
        {"nil by reference", fail, 0, "Access violation"},
        {"outside the heap", fail, 0xFFFFFF00u, "Access violation"},
    };
    for (const auto& r : refused) {
      SCOPED_TRACE(r.name);
      try {
        QelInvokeFromNative(m.Record(r.method), r.word, 0, {});
        ADD_FAILURE() << "no error";
      } catch (const EQelException& e) {
        EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos) << e.what();
      }
      EXPECT_EQ(m.ctx->Stack().Top(), 0);
      EXPECT_TRUE(m.errors.empty()) << "refused before the script runs";
    }
    // Frees the host record so that each round ends where it began.
    classes.FreeRecord(host);
  };
  // Runs round through FreeBlocksAroundRounds and expects its two results to match. This is the
  // check behind the note that every record made for a call goes with it.
  const auto [settled, after] = FreeBlocksAroundRounds(classes, round);
  EXPECT_EQ(after, settled);
}

}  // namespace
