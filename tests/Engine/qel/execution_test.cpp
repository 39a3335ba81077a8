#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelBenchPrograms.h"
#include "QelImageBuilder.h"
#include "QelWorkloadPrograms.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Operand packing: K/F2 and S2 live in the first operand word, F5/F6 in the
// second; L and D span both words.
std::int32_t KS(std::uint8_t k, std::int16_t s2 = 0, std::uint8_t lowS4 = 0) {
  return static_cast<std::int32_t>(k | (static_cast<std::uint16_t>(s2) << 8) | (static_cast<std::uint32_t>(lowS4) << 24));
}
// K, S2 and S4 (bytes 4 and 5 straddle the two words).
void EmitAddressed(TQelImageBuilder& b, std::uint8_t op, std::uint8_t k, std::int16_t s2, std::int16_t s4) {
  const auto u4 = static_cast<std::uint16_t>(s4);
  b.Emit(op, KS(k, s2, static_cast<std::uint8_t>(u4 & 0xFF)), u4 >> 8);
}
std::int32_t F(std::uint8_t f5, std::uint8_t f6 = 0) { return f5 | (f6 << 8); }
void Emit64(TQelImageBuilder& b, std::uint8_t op, std::uint64_t bits) {
  b.Emit(op, static_cast<std::int32_t>(bits & 0xFFFFFFFF), static_cast<std::int32_t>(bits >> 32));
}
void EmitDouble(TQelImageBuilder& b, std::uint8_t op, double d) {
  std::uint64_t bits;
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
    std::memcpy(&v, heap.Ptr(Cell(i)->Data, sizeof v), sizeof v);
    return v;
  }
};

// Factorial: fact(n) = n <= 1 ? 1 : n * fact(n - 1); with qoAdd, 1 + 2 + ... + n.
std::int32_t AddFactorial(TQelImageBuilder& b, std::uint8_t operation = qoMultiply, const char16_t* name = u"Fact") {
  const std::int32_t meta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t start = b.Here();
  auto recurse = b.NewLabel(), after = b.NewLabel();
  b.Emit(ocPushVarCopy, -1);  // n
  b.Emit(ocPushIntA, 1);
  b.Emit(ocCompare, KS(qrLessOrEqual));
  b.EmitJump(ocJumpIfZero, recurse);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocPopToVar, -3);  // result
  b.Emit(ocReturn);
  b.Bind(recurse);
  b.Emit(ocPushNew, KS(qvInteger));  // the inner call's result
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, KS(qoSubtract));
  b.EmitJump(ocPushReturn, after, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after);
  b.Emit(ocPopA);             // the argument
  b.Emit(ocPushVarCopy, -2);  // n
  b.Emit(ocOperate, KS(operation));
  b.Emit(ocPopToVar, -3);
  b.Emit(ocReturn);
  return b.AddMethod(name, u"Maths", start, std::string(1, char(qvInteger)), qvInteger);
}

TEST(ScriptExecution, RecursiveFactorial) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t fact = AddFactorial(b);
  Machine m(b);
  EXPECT_EQ(m.Call(fact, {TQelCallArg::Int32(5)}).Int, 120);
  EXPECT_EQ(m.Call(fact, {TQelCallArg::Int32(1)}).Int, 1);
  EXPECT_EQ(m.Call(fact, {TQelCallArg::Int32(10)}).Int, 3628800);
  EXPECT_TRUE(m.errors.empty());
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

// Three slots a level: deep enough for the slots to grow while the method runs.
TEST(ScriptExecution, DeepRecursionGrowsTheStack) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t sum = AddFactorial(b, qoAdd, u"Sum");
  Machine direct(b), stepped(b);
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  const std::int64_t n = TQelStack::kInitialSlots / 3 + 1000;
  for (Machine* m : {&direct, &stepped}) {
    EXPECT_EQ(m->Call(sum, {TQelCallArg::Int32(static_cast<std::int32_t>(n))}).Int, n * (n + 1) / 2);
    EXPECT_TRUE(m->errors.empty());
    EXPECT_EQ(m->ctx->Stack().Top(), 0);
  }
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
  PQelVarData limit = m.data->GlobalStack().PushNew(qvInteger);
  m.data->GlobalHelper().SetAsInt64(limit, 1000000);
  const TQelCallResult r = m.Call(sum, {});
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
  EXPECT_EQ(r.Kind, qvInt64);
  EXPECT_EQ(r.Int, 500000500000LL);
}

TEST(ScriptExecution, TextBuiltInALoop) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t build = programs::AddAppendLoop(b, u"xy", 5, u"Build");
  Machine m(b);
  EXPECT_EQ(m.Call(build, {}).Text, u"xyxyxyxyxy");
  EXPECT_EQ(m.Call(build, {}).Text, u"xyxyxyxyxy");  // a recycled cell starts empty again
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
}

// s := s + c, 10,000 rounds with a 16,384-character c: the heap keeps a few
// times the text's size committed, and the run finishes.
TEST(ScriptExecution, GrowingTextKeepsTheHeapBounded) {
  constexpr int kRounds = 10000;
  const std::u16string piece(16384, u'c');
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t grow = programs::AddAppendLoop(b, piece, kRounds, u"Grow");
  Machine m(b);
  const std::u16string text = m.Call(grow, {}).Text;
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
  const std::uint64_t live = std::uint64_t{kRounds} * piece.size() * 2;
  ASSERT_EQ(text.size() * 2, live);
  EXPECT_EQ(text.find_first_not_of(u'c'), std::u16string::npos);
  EXPECT_LE(m.heap.Committed(), 3 * live);
}

// The benchmark programs, small: the same results with and without a step
// hook, and the ones worked out by hand.
TEST(ScriptExecution, ArraysTextsAndMethodCallsRunAlikeWithAndWithoutHook) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t doubles = programs::AddDoubles(b, 1000);
  const std::int32_t texts = programs::AddTexts(b, 300);
  const std::int32_t methods = programs::AddMethods(b, 2000);
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook ? "with a hook" : "without");
    Machine m(b);
    if (hook) m.ctx->OnStep = [](TQelExecutionContext&) {};
    const TQelCallResult d = m.Call(doubles, {});
    EXPECT_EQ(d.Kind, qvDouble);
    EXPECT_EQ(d.Float, 20 * 0.5 * 999 * 1000 / 2);
    std::u16string joined;
    for (int i = 0; i < 300; ++i) joined += u"item-0123";
    EXPECT_EQ(m.Call(texts, {}).Text, joined);
    EXPECT_EQ(m.Call(methods, {}).Int, 1999 * 2000 / 2 + 2000);
    EXPECT_TRUE(m.errors.empty()) << m.errors.front();
    EXPECT_EQ(m.data->ClassGC().Count(), 0);  // the object was freed
  }
}

// Every layout of each benchmark program at two sizes: the same result with
// and without a step hook, and the path of the present layout or a shorter
// one. What the larger size adds (its rounds) must give no inline form up,
// take no more handler steps than the present layout's rounds, and no more
// inline steps than they do, but one for each operation the layout has more:
// no inline form is tied to one order of operations.
TEST(ScriptExecution, EveryLayoutOfTheBenchmarkProgramsTakesTheSamePath) {
  using programs::Layout;
  struct Program {
    const char* name;
    std::function<std::int32_t(TQelImageBuilder&, std::int32_t size, Layout)> add;
    std::function<std::vector<TQelCallArg>(std::int32_t size)> args;
    std::int32_t sizes[2];
    std::function<std::u16string(const TQelCallResult&)> result;  // as text, to compare any kind
    std::function<std::u16string(std::int32_t size)> expected;
    std::vector<Layout> layouts;
  };
  auto number = [](const TQelCallResult& r) {
    const std::string t = r.Kind == qvDouble ? std::to_string(r.Float) : std::to_string(r.Int);
    return std::u16string(t.begin(), t.end());
  };
  auto text = [](std::int64_t v) {
    const std::string t = std::to_string(v);
    return std::u16string(t.begin(), t.end());
  };
  auto none = [](std::int32_t) { return std::vector<TQelCallArg>{}; };
  auto repeated = [](const std::u16string& piece, std::int32_t n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  const std::vector<Layout> both(std::begin(programs::kLayouts), std::end(programs::kLayouts));
  auto fib = [](std::int64_t n) {
    std::int64_t a = 0, b = 1;
    for (std::int64_t i = 0; i < n; ++i) b = std::exchange(a, b) + b;
    return a;
  };
  const Program list[] = {
      {"fib", [](auto& b, std::int32_t, Layout l) { return programs::AddFib(b, l); },
       [](std::int32_t n) { return std::vector<TQelCallArg>{TQelCallArg::Int32(n)}; }, {12, 14}, number,
       [&](std::int32_t n) { return text(fib(n)); }, both},
      {"loop", [](auto& b, std::int32_t n, Layout l) { return programs::AddLoop(b, n, l); }, none, {100, 200}, number,
       [&](std::int32_t n) { return text(std::int64_t{n} * (n + 1) / 2); }, both},
      {"strings", [](auto& b, std::int32_t n, Layout l) { return programs::AddAppendLoop(b, u"ab", n, u"Strings", l); },
       none, {50, 100}, [](const TQelCallResult& r) { return r.Text; },
       [&](std::int32_t n) { return repeated(u"ab", n); }, both},
      {"doubles", [](auto& b, std::int32_t n, Layout l) { return programs::AddDoubles(b, n, l); }, none, {50, 100},
       number,
       [](std::int32_t n) {
         const std::string t = std::to_string(20 * 0.5 * (n - 1) * n / 2);
         return std::u16string(t.begin(), t.end());
       },
       both},
      {"texts", [](auto& b, std::int32_t n, Layout l) { return programs::AddTexts(b, n, l); }, none, {30, 60},
       [](const TQelCallResult& r) { return r.Text; },
       [&](std::int32_t n) { return repeated(u"item-0123", n); }, both},
      {"methods", [](auto& b, std::int32_t n, Layout l) { return programs::AddMethods(b, n, l); }, none, {100, 200},
       number, [&](std::int32_t n) { return text(std::int64_t{n} * (n - 1) / 2 + n); }, both},
      {"tak", [](auto& b, std::int32_t, Layout) { return programs::AddTak(b); },
       [](std::int32_t x) {
         return std::vector<TQelCallArg>{TQelCallArg::Int32(x), TQelCallArg::Int32(x * 2 / 3), TQelCallArg::Int32(x / 3)};
       },
       {9, 12}, number, [](std::int32_t x) { return std::u16string(x == 9 ? u"6" : u"5"); }, {Layout::Present}},
      {"sieve", [](auto& b, std::int32_t n, Layout) { return programs::AddSieve(b, n); }, none, {100, 1000}, number,
       [](std::int32_t n) { return std::u16string(n == 100 ? u"25" : u"168"); }, {Layout::Present}},
  };
  for (const Program& p : list) {
    SCOPED_TRACE(p.name);
    // What each layout's larger size runs more than its smaller one.
    std::vector<TQelExecutionContext::TStepCounts> rounds;
    std::vector<std::uint64_t> roundOperations;  // counted by the hook
    for (Layout layout : p.layouts) {
      SCOPED_TRACE(programs::LayoutName(layout));
      TQelImageBuilder b;
      b.Emit(ocNop);
      b.Emit(ocNop);
      const std::int32_t small = p.add(b, p.sizes[0], layout), large = p.add(b, p.sizes[1], layout);
      TQelExecutionContext::TStepCounts counts[2];
      std::uint64_t operations[2] = {0, 0};
      for (int i = 0; i < 2; ++i) {
        const std::int32_t meta = i == 0 ? small : large;
        for (bool hook : {false, true}) {
          Machine m(b);
          if (hook) m.ctx->OnStep = [&operations, i](TQelExecutionContext&) { ++operations[i]; };
          else m.ctx->StepCounts = &counts[i];
          EXPECT_EQ(p.result(m.Call(meta, p.args(p.sizes[i]))), p.expected(p.sizes[i])) << (hook ? "hook" : "direct");
          EXPECT_TRUE(m.errors.empty()) << m.errors.front();
          EXPECT_EQ(m.ctx->Stack().Top(), 0);
        }
      }
      TQelExecutionContext::TStepCounts& more = rounds.emplace_back();
      for (int s = 0; s < 64; ++s) more.Shapes[s] = counts[1].Shapes[s] - counts[0].Shapes[s];
      more.Handlers = counts[1].Handlers - counts[0].Handlers;
      more.GiveUps = counts[1].GiveUps - counts[0].GiveUps;
      EXPECT_EQ(more.GiveUps, 0u);
      roundOperations.push_back(operations[1] - operations[0]);
    }
    auto steps = [](const TQelExecutionContext::TStepCounts& c) {
      std::uint64_t n = 0;
      for (std::uint64_t s : c.Shapes) n += s;
      return n;
    };
    for (std::size_t l = 1; l < rounds.size(); ++l) {
      SCOPED_TRACE(programs::LayoutName(p.layouts[l]));
      // The work both layouts share in no more steps: at most one more step
      // for each operation this layout has more.
      const std::uint64_t more = roundOperations[l] > roundOperations[0] ? roundOperations[l] - roundOperations[0] : 0;
      EXPECT_LE(steps(rounds[l]), steps(rounds[0]) + more);
      EXPECT_LE(rounds[l].Handlers, rounds[0].Handlers);
    }
  }
}

// The workload programs, small, in every layout, with and without a step
// hook: each result against the same work done in plain C++.
TEST(ScriptExecution, WorkloadProgramsGiveTheirResultInEveryLayout) {
  using programs::Work;
  constexpr std::int32_t kSort = 300, kWidth = 16, kHeight = 12, kLimit = 24, kDepth = 5, kTreeRounds = 3, kMatrix = 7,
                         kLookupRounds = 1, kJoinKeys = 100, kJoinRounds = 2;
  auto number = [](std::int64_t v) {
    const std::string t = std::to_string(v);
    return std::u16string(t.begin(), t.end());
  };
  struct Case {
    const char* name;
    std::function<std::int32_t(TQelImageBuilder&, Work)> add;
    std::function<std::u16string(const TQelCallResult&)> result;  // as text, to compare any kind
    std::u16string expected;
  };
  auto integer = [&](const TQelCallResult& r) { return number(r.Kind == qvInt64 ? r.Int : -1); };
  const Case cases[] = {
      {"quicksort", [](auto& b, Work w) { return programs::AddQuickSort(b, kSort, w); }, integer, number(programs::reference::QuickSort(kSort))},
      {"fractal", [](auto& b, Work w) { return programs::AddFractal(b, kWidth, kHeight, kLimit, w); }, integer,
       number(programs::reference::Fractal(kWidth, kHeight, kLimit))},
      {"tree", [](auto& b, Work w) { return programs::AddTree(b, kDepth, kTreeRounds, w); }, integer,
       number(kTreeRounds * ((2 << kDepth) - 1))},
      {"matrix", [](auto& b, Work w) { return programs::AddMatrix(b, kMatrix, w); },
       [&](const TQelCallResult& r) { return number(r.Kind == qvDouble ? static_cast<std::int64_t>(r.Float * 8) : -1); },
       number(static_cast<std::int64_t>(programs::reference::Matrix(kMatrix) * 8))},
      {"lookups", [](auto& b, Work w) { return programs::AddLookups(b, kLookupRounds, w); }, integer,
       number(kLookupRounds * programs::reference::Lookups())},
      {"join", [](auto& b, Work w) { return programs::AddJoin(b, kJoinKeys, kJoinRounds, w); },
       [](const TQelCallResult& r) { return r.Text; }, programs::reference::Join(kJoinKeys)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Work w : programs::kWorkLayouts) {
      SCOPED_TRACE(programs::WorkLayoutName(w));
      TQelImageBuilder b;
      b.Emit(ocNop);
      b.Emit(ocNop);
      const std::int32_t meta = c.add(b, w);
      for (bool hook : {false, true}) {
        Machine m(b);
        std::uint64_t steps = 0;
        if (hook) m.ctx->OnStep = [&steps](TQelExecutionContext&) { ++steps; };
        EXPECT_EQ(c.result(m.Call(meta, {})), c.expected) << (hook ? "hook" : "direct");
        EXPECT_TRUE(m.errors.empty()) << m.errors.front();
        EXPECT_EQ(m.ctx->Stack().Top(), 0);
        EXPECT_EQ(m.data->ClassGC().Count(), 0);  // every object was freed
        if (hook) {
          EXPECT_GT(steps, 0u);
        }
      }
    }
  }
}

TEST(ScriptExecution, TextsConcatenateAndCompare) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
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
  EXPECT_EQ(m.Call(concat, {TQelCallArg::Text(u"foo"), TQelCallArg::Text(u"bär")}).Text, u"foobär!");
  EXPECT_EQ(m.Call(less, {TQelCallArg::Text(u"abc"), TQelCallArg::Text(u"abd")}).Int, 1);
  EXPECT_EQ(m.Call(less, {TQelCallArg::Text(u"abd"), TQelCallArg::Text(u"abc")}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
}

// String constants are texts of the run time that cells share without
// counting: a variable that took one and was appended to gets a text of its
// own, and the constant's next push (or set) reads as the image has it.
TEST(ScriptExecution, StringConstantsAreSharedAndStayUnchanged) {
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook ? "with a hook" : "without");
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    const std::int32_t ab = b.AddString(u"ab");
    const std::int32_t start = b.Here();
    b.Emit(ocPushString, ab);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushString, ab);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, -1);  // local 0 := local 0 + "ab"
    b.Emit(ocPushString, ab);
    b.Emit(ocPushNew, KS(qvString));
    b.Emit(ocSetString, ab);
    b.Emit(ocJumpA, 0);
    Machine m(b);
    if (hook) m.ctx->OnStep = [](TQelExecutionContext&) {};
    m.ctx->RunAt(start);
    ASSERT_TRUE(m.errors.empty()) << m.errors.front();
    ASSERT_EQ(m.ctx->Stack().Top(), 3);
    auto text = [&](std::int32_t i) { return *m.heap.At<TQelAddr>(*m.heap.At<TQelAddr>(m.Cell(i)->Data)); };
    EXPECT_EQ(TQelTexts::Read16(m.heap, text(0)), u"abab");
    EXPECT_EQ(TQelTexts::Read16(m.heap, text(1)), u"ab");
    EXPECT_EQ(text(2), text(1));
    EXPECT_EQ(TQelTexts::RefCount(m.heap, text(1)), -1);
    EXPECT_EQ(TQelTexts::RefCount(m.heap, text(0)), 1);
  }
}

// One opcode case: a program run from position 2 (positions 0 and 1 are the
// quiet ends), then the expected integer values of the local stack, bottom up.
struct OpCase {
  const char* name;
  void (*emit)(TQelImageBuilder&);
  std::vector<std::int64_t> stack;  // read at each cell's width; Double in tenths
  const char* error = nullptr;      // substring of the one report
};

std::int64_t ReadInt(Machine& m, std::int32_t i) {
  PQelVarData c = m.Cell(i);
  switch (c->VarKind) {
    case qvByte: return m.Value<std::uint8_t>(i);
    case qvInteger: return m.Value<std::int32_t>(i);
    case qvCardinal: case qvPointer: return m.Value<std::uint32_t>(i);
    case qvDouble: return static_cast<std::int64_t>(m.Value<double>(i) * 10);  // tenths
    default: return m.Value<std::int64_t>(i);
  }
}

TEST(ScriptOpcodes, Cases) {
  const OpCase cases[] = {
      {"jump to 1 ends quietly",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 7); b.Emit(ocJumpA, 1); b.Emit(ocPushIntA, 8); }, {7}},
      {"jump to 0 ends quietly",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 7); b.Emit(ocJumpB, 0); b.Emit(ocPushIntA, 8); }, {7}},
      {"return to 0 ends quietly",
       [](TQelImageBuilder& b) { b.Emit(ocPushReturn, 0, 0); b.Emit(ocReturn); b.Emit(ocPushIntA, 8); }, {}},
      {"jump to -2^31 ends quietly",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 7); b.Emit(ocJumpA, INT32_MIN); b.Emit(ocPushIntA, 8); }, {7}},
      {"return to -2^31 ends quietly",
       [](TQelImageBuilder& b) { b.Emit(ocPushReturn, INT32_MIN, 0); b.Emit(ocReturn); b.Emit(ocPushIntA, 8); }, {}},
      {"conditional jump on a string pops and falls through",
       [](TQelImageBuilder& b) {
         auto l = b.NewLabel();
         b.Emit(ocPushString, b.AddString(u""));
         b.EmitJump(ocJumpIfZero, l);
         b.Emit(ocPushIntA, 1);
         b.Bind(l);
         b.Emit(ocPushIntA, 2);
       }, {1, 2}},
      {"greater-zero on UInt64 2^63 jumps",
       [](TQelImageBuilder& b) {
         auto l = b.NewLabel();
         Emit64(b, ocPushUInt64, 1ULL << 63);
         b.EmitJump(ocJumpIfGreaterZero, l);
         b.Emit(ocPushIntA, 1);
         b.Bind(l);
         b.Emit(ocPushIntA, 2);
       }, {2}},
      {"less-equal-zero on UInt64 2^63 does not jump",
       [](TQelImageBuilder& b) {
         auto l = b.NewLabel();
         Emit64(b, ocPushUInt64, 1ULL << 63);
         b.EmitJump(ocJumpIfLessEqualZero, l);
         b.Emit(ocPushIntA, 1);
         b.Bind(l);
         b.Emit(ocPushIntA, 2);
       }, {1, 2}},
      {"less-zero on Int64 -1 jumps",
       [](TQelImageBuilder& b) {
         auto l = b.NewLabel();
         Emit64(b, ocPushInt64, ~0ULL);
         b.EmitJump(ocJumpIfLessZero, l);
         b.Emit(ocPushIntA, 1);
         b.Bind(l);
       }, {}},
      {"not-zero tests a pointer's word",
       [](TQelImageBuilder& b) {
         auto l = b.NewLabel();
         b.Emit(ocPushPointer, 16);
         b.EmitJump(ocJumpIfNotZero, l);
         b.Emit(ocPushIntA, 1);
         b.Bind(l);
       }, {}},
      {"index with a Double uses offset 0",
       [](TQelImageBuilder& b) {
         b.Emit(ocPushPointer, 0x1000);
         EmitDouble(b, ocPushDouble, 3.7);
         b.Emit(ocIndexRef, KS(qvCardinal) | (1 << 8));
       }, {0x1000}},
      {"index with a Word adds it",
       [](TQelImageBuilder& b) {
         b.Emit(ocPushPointer, 0x1000);
         b.Emit(ocPushNew, KS(qvWord));
         b.Emit(ocSetInt, 0x24, 0);
         b.Emit(ocIndexRef, KS(qvCardinal) | (1 << 8));
       }, {0x1024}},
      {"Currency 1.5 incremented by 2 gives 3.5",
       [](TQelImageBuilder& b) {
         b.Emit(ocPushNew, KS(qvCurrency));
         EmitDouble(b, ocSetFloat, 1.5);
         b.Emit(ocLocalIncrement, 0, 2);
       }, {35000}},
      {"Double incremented by 3 adds 3.0",
       [](TQelImageBuilder& b) { EmitDouble(b, ocPushDouble, 0.5); b.Emit(ocLocalIncrement, 0, 3); }, {35}},
      {"Byte decrement wraps",
       [](TQelImageBuilder& b) { b.Emit(ocPushNew, KS(qvByte)); b.Emit(ocSetInt, 1, 0); b.Emit(ocLocalDecrement, 0, 2); },
       {255}},
      {"codes 3 and 4 both pop",
       [](TQelImageBuilder& b) {
         for (int i = 0; i < 4; ++i) b.Emit(ocPushIntA, i);
         b.Emit(ocPopA);
         b.Emit(ocPopB);
       }, {0, 1}},
      {"codes 45 and 92 both push an Integer",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, -5); b.Emit(ocPushIntB, 6); }, {-5, 6}},
      {"codes 0 and 34..38 do nothing",
       [](TQelImageBuilder& b) {
         b.Emit(ocPushIntA, 9);
         for (std::uint8_t c : {0, 34, 35, 36, 37, 38}) b.Emit(c, -1, -1);
       }, {9}},
      {"addressed add leaves its operands",
       [](TQelImageBuilder& b) {
         b.Emit(ocPushIntA, 40);
         b.Emit(ocPushIntA, 2);
         EmitAddressed(b, ocOperateAddressed, qoAdd, -1, -1);
       }, {40, 2, 42}},
      {"compare with an unknown relation pushes 0",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 1); b.Emit(ocPushIntA, 1); b.Emit(ocCompare, KS(9)); }, {0}},
      {"shared variable sees later writes",
       [](TQelImageBuilder& b) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushVarShared, 0);
         b.Emit(ocPushIntA, 5);
         b.Emit(ocStoreToOffset, -1);  // into the shared cell
         b.Emit(ocPopA);
       }, {5}},
      {"return without a return cell is an error with its position",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 1); b.Emit(ocReturn); }, {1},
       "EQelRunTimeError: [3] Internal error: return stack value not valid"},
      {"an operand outside the stack is an error, not a crash",
       [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -7); }, {}, "[2] Stack address out of range"},
      {"a field outside the script heap is an error, not a crash",
       [](TQelImageBuilder& b) { b.Emit(ocPushPointer, -64); b.Emit(ocFieldRef, 0, F(qvInteger)); b.Emit(ocOperate, KS(qoNegate)); },
       {0}, "Access violation"},
      {"an opcode beyond the set is an error",
       [](TQelImageBuilder& b) { b.Emit(200); }, {}, "[2] Operation 200 is not available"},
      {"-2^31 div -1 is an overflow",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, INT32_MIN); b.Emit(ocPushIntA, -1); b.Emit(ocOperate, KS(qoDivide)); },
       {INT32_MIN, -1}, "EIntOverflow: Integer overflow"},
      {"-2^63 mod -1 is an overflow",
       [](TQelImageBuilder& b) { Emit64(b, ocPushInt64, 1ULL << 63); b.Emit(ocPushIntA, -1); b.Emit(ocOperate, KS(qoModulo)); },
       {INT64_MIN, -1}, "EIntOverflow: Integer overflow"},
      {"running off the end of the code is an error",
       [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 1); }, {1}, "Code position outside the program"},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    c.emit(b);
    if (!c.error || std::string(c.error).find("outside the program") == std::string::npos) b.Emit(ocJumpA, 0);
    Machine m(b);
    m.ctx->RunAt(2);
    if (c.error) {
      ASSERT_EQ(m.errors.size(), 1u);
      EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
    } else {
      EXPECT_TRUE(m.errors.empty()) << m.errors.front();
    }
    ASSERT_EQ(m.ctx->Stack().Top(), static_cast<std::int32_t>(c.stack.size()));
    if (c.error) continue;  // cells left by a failed step are counted, not read
    for (std::size_t i = 0; i < c.stack.size(); ++i) EXPECT_EQ(ReadInt(m, static_cast<std::int32_t>(i)), c.stack[i]) << i;
  }
}

// Local operands at the ends of their range name no cell: each program
// reports the address error, whether it runs as steps, as translated steps
// or in regions, and planning it works out no address beyond the range.
TEST(ScriptOpcodes, OperandsAtTheEndsOfTheirRangeAreOutsideTheStack) {
  using Emit = std::function<void(TQelImageBuilder&, std::int32_t)>;
  const std::vector<std::pair<const char*, Emit>> programs = {
      {"copy", [](TQelImageBuilder& b, std::int32_t x) { b.Emit(ocPushVarCopy, x); }},
      {"shared push", [](TQelImageBuilder& b, std::int32_t x) { b.Emit(ocPushVarShared, x); }},
      {"copy above two values",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushIntA, 2);
         b.Emit(ocPushVarCopy, x);
       }},
      {"store above two values",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushIntA, 2);
         b.Emit(ocPopToVar, x);
       }},
      {"store, then read again",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushIntA, 2);
         b.Emit(ocPopToVar, x);
         b.Emit(ocPushVarCopy, 0);
       }},
      {"increment above two values",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushIntA, 2);
         b.Emit(ocLocalIncrement, x, 1);
       }},
      {"local := local + constant",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushVarCopy, x);
         b.Emit(ocPushIntA, 1);
         b.Emit(ocOperate, KS(qoAdd));
         b.Emit(ocPopToVar, 0);
       }},
      {"local := local + text",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushVarCopy, x);
         b.Emit(ocPushString, 0);
         b.Emit(ocOperate, KS(qoAdd));
         b.Emit(ocPopToVar, x);
       }},
      {"shared push operated on in place",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushVarShared, x);
         b.Emit(ocPushIntA, 1);
         b.Emit(ocOperate, KS(qoAdd));
         b.Emit(ocPopA);
       }},
      {"element with the size first",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushIntA, 4);
         b.Emit(ocPushVarCopy, x);
         b.Emit(ocOperate, KS(qoMultiply));
         b.Emit(ocIndexRef, KS(qvInteger));
       }},
      {"field := operand + field",
       [](TQelImageBuilder& b, std::int32_t x) {
         b.Emit(ocPushIntA, 1);
         b.Emit(ocPushVarCopy, 0);
         b.Emit(ocFieldRef, 0, F(qvInteger));
         b.Emit(ocPushVarCopy, x);
         b.Emit(ocPushVarCopy, x);
         b.Emit(ocFieldRef, 0, F(qvInteger));
         b.Emit(ocDetach);
         b.Emit(ocOperate, KS(qoAdd));
       }},
  };
  for (const std::int32_t x : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
    for (const auto& [name, emit] : programs) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(x));
      TQelImageBuilder b;
      b.AddString(u"t");
      b.Emit(ocNop);
      b.Emit(ocNop);
      emit(b, x);
      b.Emit(ocJumpA, 0);
      Machine planned(b), translated(b), stepped(b);
      {
        const TQelRegionsOff noRegions;
        QelSetTranslatedFirst(true);
        translated.pe->OpCodes().RunPlan();
        QelSetTranslatedFirst(false);
      }
      stepped.ctx->OnStep = [](TQelExecutionContext&) {};
      for (Machine* m : {&planned, &translated, &stepped}) {
        m->ctx->RunAt(2);
        ASSERT_EQ(m->errors.size(), 1u);
        EXPECT_NE(m->errors[0].find("Stack address out of range"), std::string::npos) << m->errors[0];
      }
    }
  }
}

// What a run leaves behind: every stack cell as its kind and the storage
// bytes its kind uses (the rest of a plain cell's eight are unspecified);
// a text cell as its text.
// Named programs one after another in one image, each ending the run; where each starts.
using TNamedPrograms = std::vector<std::pair<std::string, std::function<void(TQelImageBuilder&)>>>;
std::vector<std::int32_t> AddInTurn(TQelImageBuilder& b, const TNamedPrograms& programs) {
  b.Emit(ocNop);
  b.Emit(ocNop);
  std::vector<std::int32_t> starts;
  for (const auto& program : programs) {
    starts.push_back(b.Here());
    program.second(b);
    b.Emit(ocJumpA, 0);
  }
  return starts;
}

std::vector<std::pair<int, std::string>> Leftovers(Machine& m) {
  std::vector<std::pair<int, std::string>> out;
  for (std::int32_t i = 0; i < m.ctx->Stack().Top(); ++i) {
    PQelVarData c = m.Cell(i);
    std::string bytes;
    if (c && c->Data && !c->IsReference && IsTextKind(c->VarKind) && !IsCharPointerKind(c->VarKind)) {
      const TQelAddr holder = *m.heap.At<TQelAddr>(c->Data);
      bytes = IsWideTextKind(c->VarKind) ? EncodeUTF8(TQelTextHolder::Read(m.heap, c->VarKind, holder))
                                         : TQelTextHolder::ReadBytes(m.heap, c->VarKind, holder);
    } else if (c && c->Data && !c->IsReference) {
      bytes.assign(static_cast<const char*>(m.heap.Ptr(c->Data, 8)), std::min<int>(8, VarTypeSize[c->VarKind]));
    }
    out.emplace_back(c ? c->VarKind : -1, bytes);
  }
  return out;
}

// Statements over the text fields of two objects, laid out as a compiler
// emits them, with the frame's height tracked. The frame: [0] the result,
// [1] a local text t, [2] an array a of three texts, [3] i = 1, [4] an
// object p, [5] an object o; both objects have text fields at 0 and 8. All
// texts of one kind.
class TFieldTexts {
 public:
  enum : std::int32_t { kResult, kT, kA, kI, kP, kO };
  TFieldTexts(TQelImageBuilder& b, std::uint8_t kind, const std::u16string& name) : b_(b), kind_(kind) {
    TQelEntrySpec cls;
    cls.Kind = mkClass;
    cls.Name = u"TFields" + name;
    cls.UnitName = u"Test";
    cls.ParamCount = 16;
    cls.TypeList = {{0, 0, kind}, {8, 0, kind}};
    TQelEntrySpec arr;
    arr.Kind = mkArray;
    arr.Name = u"TFieldTexts" + name;
    arr.UnitName = u"Test";
    arr.ParamCount = -1;
    arr.DynIndex = 4;
    arr.TypeList = {{0, 0, kind}};
    const std::int32_t type = b.AddMeta(arr), object = b.AddMeta(cls);
    for (int n = 0; n < 2; ++n) Emit(ocPushNew, KS(kind), 1);  // result, t
    programs::NewArray(b, type, 3);
    ++depth_;
    for (std::int32_t e = 0; e < 3; ++e) {
      Element(e, false);
      Text(std::u16string(1, static_cast<char16_t>(u'x' + e)) + u"\u00E9");
      Emit(ocStoreToOffset, -1, -1);
      Emit(ocPopA, 0, -1);
    }
    Emit(ocPushIntA, 1, 1);  // i
    for (int n = 0; n < 2; ++n) {  // p, o
      Emit(ocPushNew, KS(qvObject), 1);
      Emit(ocPushNew, KS(qvObject), 1);
      b.Emit(ocNewObject, 0, object);
      Emit(ocPopA, 0, -1);
    }
    Assign([&] { Field(kO, 8); }, u"t\u00FC");
    UpdateLocal(kT, false, [&] {  // a text of the fields' kind that t alone holds
      Field(kO, 8);
      Add();
    });
  }
  void Emit(std::uint8_t op, std::int32_t a, std::int32_t delta) {
    b_.Emit(op, a);
    depth_ += delta;
  }
  void Local(std::int32_t slot) { Emit(ocPushVarCopy, slot - depth_ + 1, 1); }
  void Field(std::int32_t object, std::int32_t at) {
    Local(object);
    b_.Emit(ocFieldRef, at, F(kind_));
  }
  void Text(const std::u16string& text) { Emit(ocPushString, b_.AddString(text), 1); }
  // A reference on a[index] (-1: a[i]), the size before or after the index.
  void Element(std::int32_t index, bool sizeFirst) {
    Local(kA);
    if (sizeFirst) Emit(ocPushIntA, 4, 1);
    if (index < 0) Local(kI); else Emit(ocPushIntA, index, 1);
    if (!sizeFirst) Emit(ocPushIntA, 4, 1);
    Emit(ocOperate, KS(qoMultiply), -1);
    Emit(ocIndexRef, KS(kind_), -1);
  }
  void Add() { Emit(ocOperate, KS(qoAdd), -1); }
  // target := text, target a reference it pushes.
  void Assign(const std::function<void()>& target, const std::u16string& text) {
    target();
    Text(text);
    Emit(ocStoreToOffset, -1, -1);
    Emit(ocPopA, 0, -1);
  }
  // object.f := from.g <operands>, the operands pushing and adding.
  void Update(std::int32_t object, std::int32_t f, std::int32_t from, std::int32_t g, const std::function<void()>& operands) {
    Field(object, f);
    Field(from, g);
    b_.Emit(ocDetach);
    operands();
    Emit(ocStoreToOffset, -1, -1);
    Emit(ocPopA, 0, -1);
  }
  // local := local <operands>, the local pushed as a copy and stored, or
  // pushed shared, operated on in place and popped.
  void UpdateLocal(std::int32_t slot, bool shared, const std::function<void()>& operands) {
    Emit(shared ? ocPushVarShared : ocPushVarCopy, slot - depth_ + 1, 1);
    operands();
    if (shared) Emit(ocPopA, 0, -1); else Emit(ocPopToVar, slot - depth_ + 1, -1);
  }
  // local := object.f
  void Read(std::int32_t slot, std::int32_t object, std::int32_t f) {
    Field(object, f);
    b_.Emit(ocDetach);
    Emit(ocPopToVar, slot - depth_ + 1, -1);
  }
  // The result := o.0 + o.8 + p.0; the objects freed, the array too: no
  // address is left (the machines' heaps differ).
  void Finish() {
    Read(kResult, kO, 0);
    for (auto [object, f] : {std::pair{kO, 8}, std::pair{kP, 0}}) {
      Local(kResult);
      Field(object, f);
      Add();
      Emit(ocPopToVar, kResult - depth_ + 1, -1);
    }
    for (std::int32_t object : {kO, kP}) {
      Local(object);
      b_.Emit(ocFreeObject);
      Emit(ocPopA, 0, -1);
      Emit(ocPopA, 0, -1);
    }
    b_.Emit(ocLocalFreeArray, kA - depth_ + 1);
  }

 private:
  TQelImageBuilder& b_;
  std::uint8_t kind_;
  std::int32_t depth_ = 0;
};

// Locals named by slot while the height is followed.
struct Frame {
  TQelImageBuilder& b;
  std::int32_t height = 0;
  std::int32_t Off(std::int32_t slot) const { return slot - (height - 1); }
  Frame& Copy(std::int32_t slot) { b.Emit(ocPushVarCopy, Off(slot)); ++height; return *this; }
  Frame& Global(std::int32_t g) { b.Emit(ocPushVarCopy, g, F(1)); ++height; return *this; }
  Frame& Int(std::int32_t v) { b.Emit(ocPushIntA, v); ++height; return *this; }
  Frame& Wide(std::int64_t v) { Emit64(b, ocPushInt64, static_cast<std::uint64_t>(v)); ++height; return *this; }
  Frame& Dbl(double v) { EmitDouble(b, ocPushDouble, v); ++height; return *this; }
  Frame& Nil() { b.Emit(ocPushPointer, 0); ++height; return *this; }
  Frame& Str(std::u16string text) { b.Emit(ocPushString, b.AddString(std::move(text))); ++height; return *this; }
  Frame& Op(std::uint8_t o) { b.Emit(ocOperate, KS(o)); --height; return *this; }
  // base[index * size], base and index pushed.
  Frame& At(std::int32_t size, std::uint8_t kind) {
    Int(size).Op(qoMultiply);
    b.Emit(ocIndexRef, KS(kind));
    --height;
    return *this;
  }
  Frame& Field(std::int32_t offset, std::uint8_t kind) { b.Emit(ocFieldRef, offset, F(kind)); return *this; }
  Frame& Detach() { b.Emit(ocDetach); return *this; }
  Frame& StoreTo(std::int32_t slot) { b.Emit(ocPopToVar, Off(slot)); --height; return *this; }
  Frame& StoreThrough() {
    b.Emit(ocStoreToOffset, -1);
    b.Emit(ocPopA);
    height -= 2;
    return *this;
  }
  // The body (leaving the height as it was) run twice: the second round
  // meets the forms the first quickened.
  Frame& Twice(const std::function<void()>& body) { return Rounds(2, body); }
  // The body run n times (n > 0), counted by a new local.
  Frame& Rounds(std::int32_t n, const std::function<void()>& body) {
    const std::int32_t counter = height;
    Int(n);
    auto again = b.NewLabel();
    b.Bind(again);
    body();
    Copy(counter).Int(1).Op(qoSubtract).StoreTo(counter);
    Copy(counter).Int(0);
    b.Emit(ocCompare, KS(qrNotEqual));
    b.EmitJump(ocJumpIfNotZero, again);
    height -= 2;
    return *this;
  }
  Frame& Shared(std::int32_t slot) { b.Emit(ocPushVarShared, Off(slot)); ++height; return *this; }
  Frame& Pop() { b.Emit(ocPopA); --height; return *this; }
  // Inc or Dec (by < 0) of a local, or of the reference on top (slot < 0).
  Frame& Inc(std::int32_t slot, std::int32_t by = 1) {
    b.Emit(by < 0 ? ocLocalDecrement : ocLocalIncrement, slot < 0 ? 0 : Off(slot), by < 0 ? -by : by);
    return *this;
  }
  // if left <relation> right then body (the test's operands pushed).
  Frame& If(std::uint8_t relation, const std::function<void()>& body) {
    auto skip = b.NewLabel();
    b.Emit(ocCompare, KS(relation));
    b.EmitJump(ocJumpIfZero, skip);
    height -= 2;
    body();
    b.Bind(skip);
    return *this;
  }
  // if left <relation> right then push 1 else push 2
  Frame& Branch(std::uint8_t relation) {
    auto yes = b.NewLabel(), done = b.NewLabel();
    b.Emit(ocCompare, KS(relation));
    b.EmitJump(ocJumpIfNotZero, yes);
    height -= 2;
    b.Emit(ocPushIntA, 2);
    b.EmitJump(ocJumpA, done);
    b.Bind(yes);
    b.Emit(ocPushIntA, 1);
    b.Bind(done);
    ++height;
    return *this;
  }
};

// Rows of {name, emit(Frame&)} laid out one after another (AddInTurn).
template <class Row>
std::vector<std::int32_t> AddFrameRows(TQelImageBuilder& b, const std::vector<Row>& rows) {
  TNamedPrograms programs;
  for (const Row& row : rows)
    programs.emplace_back(row.name, [&row](TQelImageBuilder& builder) {
      Frame f{builder};
      row.emit(f);
    });
  return AddInTurn(b, programs);
}

// The bytes a reference on nil reaches first: the empty text (8) and the
// header of the heap's first block (16; the block itself, the machine's,
// is poisoned where unused, so AddressSanitizer catches a write there).
std::string BytesNearNil(Machine& m) {
  return std::string(static_cast<const char*>(m.heap.Ptr(TQelScriptHeap::kEmptyText, 16)), 16);
}

// A read, a store and an Inc through a field or an element of nil raise
// where native code would fault, naming base + offset, before anything is
// pushed or written; by the handlers (with a hook) and by the loop. Taking
// the address (the flagged forms) of a field or element of nil is no fault.
TEST(ScriptOpcodes, ReferencesOnNilRaise) {
  enum Access { kRead, kStore, kInc, kAddress };
  for (const bool element : {false, true})
    for (const std::int32_t off : {0, 8, 16})
      for (const Access access : {kRead, kStore, kInc, kAddress})
        for (const bool stepped : {false, true}) {
          SCOPED_TRACE((element ? "nil[" : "nil.") + std::to_string(off) + (element ? "]" : "") + ", access " +
                       std::to_string(access) + (stepped ? ", stepped" : ""));
          TQelImageBuilder b;
          b.Emit(ocNop);
          b.Emit(ocNop);
          Frame f{b};
          const std::uint8_t address = access == kAddress ? 1 : 0;
          if (element) {
            f.Nil().Int(off / 4).Int(4).Op(qoMultiply);
            b.Emit(ocIndexRef, KS(qvInteger) | (address << 8));
            --f.height;
          } else {
            f.Nil();
            b.Emit(ocFieldRef, off, F(qvInteger, address));
          }
          if (access == kRead) f.Detach();
          if (access == kStore) f.Int(7).StoreThrough();
          if (access == kInc) b.Emit(ocLocalIncrement, 0, 1);
          b.Emit(ocJumpA, 0);
          Machine m(b);
          if (stepped) m.ctx->OnStep = [](TQelExecutionContext&) {};
          const std::string before = BytesNearNil(m);
          m.ctx->RunAt(2);
          EXPECT_EQ(BytesNearNil(m), before);
          if (access == kAddress) {
            EXPECT_TRUE(m.errors.empty()) << m.errors.front();
            ASSERT_EQ(m.ctx->Stack().Top(), 1);
            EXPECT_EQ(ReadInt(m, 0), off);
            continue;
          }
          char expected[64];
          std::snprintf(expected, sizeof expected, "Access violation at address %08X", static_cast<unsigned>(off));
          ASSERT_EQ(m.errors.size(), 1u);
          EXPECT_NE(m.errors[0].find(expected), std::string::npos) << m.errors[0];
          EXPECT_EQ(m.ctx->Stack().Top(), element ? 2 : 1);  // the operands the reference would have taken
        }
}

// Runs without a step hook take shortcuts (sequences as one step, numbers
// kept in their slots); with a hook every operation runs on its own through
// cells. Both must leave the same values and the same errors.
TEST(ScriptExecution, SequencesGiveWhatSingleStepsGive) {
  TNamedPrograms programs;
  const std::uint8_t relations[] = {qrEqual, qrLess, qrGreater, qrGreaterOrEqual, qrLessOrEqual, qrNotEqual, 99};
  const std::uint8_t ops[] = {qoAdd, qoSubtract, qoMultiply, qoBitAnd, qoBitOr, qoBitXor, qoDivide};
  for (std::uint8_t r : relations)
    for (std::uint8_t jump : {ocJumpIfZero, ocJumpIfNotZero})
      for (std::int64_t v : {std::int64_t{3}, std::int64_t{-4}, std::int64_t{1} << 40})
        programs.emplace_back("compare " + std::to_string(r) + " " + std::to_string(jump) + " " + std::to_string(v),
                              [=](TQelImageBuilder& b) {
                                auto l = b.NewLabel();
                                if (v == 3) b.Emit(ocPushIntA, 3); else Emit64(b, ocPushInt64, static_cast<std::uint64_t>(v));
                                b.Emit(ocPushVarCopy, 0);
                                b.Emit(ocPushIntA, 3);
                                b.Emit(ocCompare, KS(r));
                                b.EmitJump(jump, l);
                                b.Emit(ocPushIntA, 111);
                                b.Bind(l);
                                b.Emit(ocPushIntA, 222);
                              });
  // local := local + Int64 constant, as Inc where the constant is of Integer range
  for (std::uint64_t c : {std::uint64_t{1}, std::uint64_t{0x7FFFFFFF}, std::uint64_t{0x80000000}})
    for (std::uint8_t kind : {qvInteger, qvInt64, qvDouble, qvByte})
      programs.emplace_back("local := local + Int64 " + std::to_string(c) + ", kind " + std::to_string(kind),
                            [=](TQelImageBuilder& b) {
                              if (kind == qvInteger) b.Emit(ocPushIntA, 0x7FFFFFFF);
                              else if (kind == qvInt64) Emit64(b, ocPushInt64, 0x7FFFFFFFFFFFFFFFULL);
                              else if (kind == qvDouble) EmitDouble(b, ocPushDouble, 2.5);
                              else b.Emit(ocPushNew, kind);
                              b.Emit(ocPushVarCopy, 0);
                              Emit64(b, ocPushInt64, c);
                              b.Emit(ocOperate, KS(qoAdd));
                              b.Emit(ocPopToVar, -1);
                            });
  for (std::uint8_t o : ops) {
    const std::string name = std::to_string(o);
    programs.emplace_back("local op constant, Integer wraps " + name, [=](TQelImageBuilder& b) {
      b.Emit(ocPushIntA, 0x7FFFFFFF);
      b.Emit(ocPushVarCopy, 0);
      b.Emit(ocPushIntA, 3);
      b.Emit(ocOperate, KS(o));
    });
    programs.emplace_back("local op constant, Int64 " + name, [=](TQelImageBuilder& b) {
      Emit64(b, ocPushInt64, 0x123456789ULL);
      b.Emit(ocPushVarCopy, 0);
      b.Emit(ocPushIntA, -5);
      b.Emit(ocOperate, KS(o));
    });
    programs.emplace_back("local op local into local " + name, [=](TQelImageBuilder& b) {
      Emit64(b, ocPushInt64, 0x100000000ULL);
      b.Emit(ocPushIntA, -7);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocOperate, KS(o));
      b.Emit(ocPopToVar, -2);
    });
    programs.emplace_back("Integer op Int64 into an Int64 converts " + name, [=](TQelImageBuilder& b) {
      b.Emit(ocPushIntA, 9);
      Emit64(b, ocPushInt64, 0x200000000ULL);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocOperate, KS(o));
      b.Emit(ocPopToVar, -1);
    });
  }
  // Single and Currency on either side of an operation and a compare: the
  // 80-bit steps, the Currency scaling and overflow, the result's kind; a
  // shared left cell takes the result where it lies.
  {
    const std::uint8_t numberKinds[] = {qvSingle, qvCurrency, qvDouble, qvInteger, qvByte, qvInt64};
    auto number = [](TQelImageBuilder& b, std::uint8_t kind, double v) {
      b.Emit(ocPushNew, KS(kind));
      if (kind == qvSingle || kind == qvCurrency || kind == qvDouble)
        EmitDouble(b, ocSetFloat, v);
      else
        Emit64(b, ocSetInt, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    };
    int n = 0;
    for (std::uint8_t lk : numberKinds)
      for (std::uint8_t rk : numberKinds) {
        if (IsIntegerKind(lk) && IsIntegerKind(rk)) continue;
        for (std::uint8_t o : {qoAdd, qoSubtract, qoMultiply, qoDivide}) {
          const double l = n % 3 == 2 ? 9e14 : 12345.678, r = n % 5 == 4 ? 0.0 : -3.3;
          const std::uint8_t relation = relations[n++ % 6];
          programs.emplace_back("numbers " + std::to_string(lk) + " " + std::to_string(o) + " " + std::to_string(rk),
                                [=](TQelImageBuilder& b) {
                                  number(b, lk, l);
                                  number(b, rk, r);
                                  b.Emit(o == qoAdd ? ocPushVarShared : ocPushVarCopy, -1);
                                  b.Emit(ocPushVarCopy, -1);
                                  b.Emit(ocOperate, KS(o));
                                  b.Emit(ocPushVarCopy, -2);
                                  b.Emit(ocPushVarCopy, -2);
                                  b.Emit(ocCompare, KS(relation));
                                });
        }
      }
  }
  // An operation's result into a local below its operands, into the slot
  // of its result, and past the top (an error).
  for (std::int32_t target : {-1, -2, 0, 1})
    for (bool doubles : {false, true})
      programs.emplace_back("operation into local " + std::to_string(target) + (doubles ? " Doubles" : ""),
                            [=](TQelImageBuilder& b) {
                              if (doubles) EmitDouble(b, ocPushDouble, 2.5); else b.Emit(ocPushIntA, 5);
                              Emit64(b, ocPushInt64, 6);
                              if (doubles) EmitDouble(b, ocPushDouble, 0.25); else b.Emit(ocPushIntA, 7);
                              b.Emit(ocPushIntA, 9);
                              b.Emit(ocOperate, KS(qoMultiply));
                              b.Emit(ocPopToVar, target);
                            });
  programs.emplace_back("local := local", [](TQelImageBuilder& b) {
    b.Emit(ocPushIntA, 5);
    b.Emit(ocPushIntA, 6);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPopToVar, -1);
  });
  programs.emplace_back("Double := Integer converts", [](TQelImageBuilder& b) {
    b.Emit(ocPushIntA, 5);
    EmitDouble(b, ocPushDouble, 2.5);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPopToVar, -1);
  });
  programs.emplace_back("operand on the copy itself", [](TQelImageBuilder& b) {
    b.Emit(ocPushIntA, 5);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, 0);
  });
  programs.emplace_back("operand outside the stack", [](TQelImageBuilder& b) {
    b.Emit(ocPushIntA, 5);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushVarCopy, -9);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, -2);
  });
  programs.emplace_back("a number made inline, then shared and counted through either holder", [](TQelImageBuilder& b) {
    b.Emit(ocPushIntA, 5);
    b.Emit(ocPushVarShared, 0);  // the variable's own cell, twice on the stack
    b.Emit(ocLocalIncrement, -1, 1);
    b.Emit(ocLocalIncrement, 0, 10);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPushIntA, 100);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, -1);  // into the shared cell: both see 116
  });
  // Equivalent layouts read as one inline form: a variable pushed shared and
  // operated on in place, local := local + constant, local against local,
  // for kinds the forms take and kinds they leave to the steps.
  {
    auto value = [](TQelImageBuilder& b, std::uint8_t kind, std::int64_t v) {
      b.Emit(ocPushNew, KS(kind));
      if (kind == qvDouble) EmitDouble(b, ocSetFloat, static_cast<double>(v) + 0.5);
      else Emit64(b, ocSetInt, static_cast<std::uint64_t>(v));
    };
    for (std::uint8_t kind : {qvInteger, qvInt64, qvByte, qvDouble}) {
      const std::string k = std::to_string(kind);
      for (std::uint8_t o : {qoAdd, qoSubtract, qoMultiply})
        for (bool pop : {true, false})
          programs.emplace_back("shared, operated on in place " + k + " " + std::to_string(o) + (pop ? " popped" : " stored"),
                                [=](TQelImageBuilder& b) {
                                  value(b, kind, 0x7FFFFFFE);
                                  b.Emit(ocPushVarShared, 0);
                                  b.Emit(ocPushIntA, 3);
                                  b.Emit(ocOperate, KS(o));
                                  if (pop) b.Emit(ocPopA); else b.Emit(ocPopToVar, -1);
                                });
      for (std::int32_t by : {1, 5, -1})
        for (bool jump : {false, true})
          programs.emplace_back("local := local + " + std::to_string(by) + " " + k + (jump ? " then a jump" : ""),
                                [=](TQelImageBuilder& b) {
                                  auto next = b.NewLabel();
                                  value(b, kind, 0x7FFFFFFF);
                                  b.Emit(ocPushVarCopy, 0);
                                  b.Emit(ocPushIntA, by);
                                  b.Emit(ocOperate, KS(qoAdd));
                                  b.Emit(ocPopToVar, -1);
                                  if (jump) b.EmitJump(ocJumpA, next);
                                  b.Emit(ocPushIntA, 111);
                                  b.Bind(next);
                                });
      for (std::uint8_t r : relations)
        for (std::uint8_t jump : {ocJumpIfZero, ocJumpIfNotZero})
          programs.emplace_back("local " + std::to_string(r) + " local " + k + " " + std::to_string(jump),
                                [=](TQelImageBuilder& b) {
                                  auto l = b.NewLabel();
                                  value(b, kind, 3);
                                  Emit64(b, ocPushInt64, 3);
                                  b.Emit(ocPushVarCopy, -1);
                                  b.Emit(ocPushVarCopy, -1);
                                  b.Emit(ocCompare, KS(r));
                                  b.EmitJump(jump, l);
                                  b.Emit(ocPushIntA, 111);
                                  b.Bind(l);
                                  b.Emit(ocPushIntA, 222);
                                });
    }
  }
  for (bool doubles : {false, true})
    programs.emplace_back(std::string("local := value, then read again") + (doubles ? ", converted" : ""),
                          [=](TQelImageBuilder& b) {
                            b.Emit(ocPushIntA, 5);
                            b.Emit(ocPushIntA, 6);
                            b.Emit(ocPushVarCopy, 0);  // a cell of the local's own, then the value
                            if (doubles) EmitDouble(b, ocPushDouble, 2.5); else b.Emit(ocPushIntA, 7);
                            b.Emit(ocPopToVar, -3);
                            b.Emit(ocPushVarCopy, -2);
                            b.Emit(ocPushIntA, 1);
                            b.Emit(ocOperate, KS(qoAdd));  // on the copy, not the local
                          });
  programs.emplace_back("shared, then the variable written before the value is read", [](TQelImageBuilder& b) {
    b.Emit(ocPushIntA, 5);
    b.Emit(ocPushIntA, 0);
    b.Emit(ocPushVarShared, -1);  // the 5
    b.Emit(ocPushIntA, 9);
    b.Emit(ocPopToVar, -3);  // the variable: the shared value is 9 now
    b.Emit(ocPushIntA, 1);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, -1);  // 10 into the 0
  });
  // a[i] of an Integer array with the element size first, for index kinds
  // the forms take and one they leave to the steps; stored, read into an
  // operation and compared.
  for (std::uint8_t indexKind : {qvInteger, qvInt64, qvByte})
    programs.emplace_back("element size before an index of kind " + std::to_string(indexKind), [=](TQelImageBuilder& b) {
      const std::int32_t type = programs::AddArrayType(b, u"TInts" + std::u16string(1, char16_t(u'0' + indexKind)), 4, qvInteger);
      programs::NewArray(b, type, 8);        // a
      b.Emit(ocPushNew, KS(indexKind));     // i
      Emit64(b, ocSetInt, 3);
      b.Emit(ocPushIntA, 40);               // s
      b.Emit(ocPushVarShared, -2);          // a[i] := 7
      b.Emit(ocPushIntA, 4);
      b.Emit(ocPushVarShared, -3);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(qvInteger));
      b.Emit(ocPushIntA, 7);
      b.Emit(ocStoreToOffset, -1);
      b.Emit(ocPopA);
      b.Emit(ocPushVarShared, 0);           // s := s + a[i], in place
      b.Emit(ocPushVarShared, -3);
      b.Emit(ocPushIntA, 4);
      b.Emit(ocPushVarShared, -4);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(qvInteger));
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopA);
      b.Emit(ocPushVarCopy, -2);            // a[i] <> 0 into a Boolean
      b.Emit(ocPushIntA, 4);
      b.Emit(ocPushVarCopy, -3);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(qvInteger));
      b.Emit(ocPushIntA, 0);
      b.Emit(ocCompare, KS(qrNotEqual));
      b.Emit(ocLocalFreeArray, -3);  // the machines' heaps differ: no address is left to compare
    });
  // Texts: appended in place only where the variable alone holds its text.
  auto appendConstant = [](TQelImageBuilder& b, std::int32_t x, std::int32_t text) {
    b.Emit(ocPushVarCopy, x);
    b.Emit(ocPushString, text);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, x - 1);
  };
  auto appendItself = [](TQelImageBuilder& b, std::int32_t x) {
    b.Emit(ocPushVarCopy, x);
    b.Emit(ocPushVarCopy, x - 1);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, x - 1);
  };
  programs.emplace_back("text := text + constant, then a copy keeps its text", [=](TQelImageBuilder& b) {
    const std::int32_t ab = b.AddString(u"ab"), cd = b.AddString(u"cd\u00E9");
    b.Emit(ocPushNew, KS(qvString));
    appendConstant(b, 0, ab);  // from the empty text
    appendConstant(b, 0, cd);
    b.Emit(ocPushVarCopy, 0);  // shares the text
    appendConstant(b, -1, cd);
    appendConstant(b, -1, b.AddString(u""));
  });
  programs.emplace_back("text := text + text itself, growing across the heap's size classes", [=](TQelImageBuilder& b) {
    b.Emit(ocPushNew, KS(qvString));
    appendConstant(b, 0, b.AddString(std::u16string(700, u'q')));
    for (int i = 0; i < 9; ++i) appendItself(b, 0);  // 358,400 units
    appendConstant(b, 0, b.AddString(u"end"));
  });
  for (std::uint8_t kind : {qvAnsiString, qvUTF8String, qvWideString})
    programs.emplace_back("byte and wide texts append their own kind " + std::to_string(kind), [=](TQelImageBuilder& b) {
      b.Emit(ocPushNew, KS(kind));
      b.Emit(ocPushString, b.AddString(u"x\u00E9y"));
      b.Emit(ocPopToVar, -1);
      for (int i = 0; i < 3; ++i) appendItself(b, 0);
      appendConstant(b, 0, b.AddString(u"!"));  // a constant of another kind: the steps convert
      b.Emit(ocPushNew, KS(qvString));
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushVarCopy, -1);  // another kind on the right
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopToVar, -2);
    });
  // Fields of a local object: stored, incremented, read into a value, read
  // by an operation, and an element reached through a field of the object
  // (the reference's first word as the base); for each kind, on a live
  // object, on nil and past the heap (each statement on its own there, so
  // every path meets the error).
  {
    int classes = 0;
    enum { kStore, kInc, kDec, kRead, kOperate, kThroughField, kStatements };
    for (std::uint8_t kind : {qvInteger, qvInt64, qvDouble, qvByte})
      for (int object : {0, 1, 2})  // live; nil; a field of nil past the heap
        for (int only = object ? 0 : kStatements; only <= kStatements; ++only) {
          if (object && only == kStatements) break;
          const std::string name = "field of kind " + std::to_string(kind) + (object == 1 ? " of nil" : object == 2 ? " past the heap" : "") +
                                   (only < kStatements ? ", statement " + std::to_string(only) : "");
          const int c = classes++;
          const std::u16string cls = u"TFields" + std::u16string(1, static_cast<char16_t>(u'A' + c % 26)) +
                                     std::u16string(1, static_cast<char16_t>(u'A' + c / 26));
          programs.emplace_back(name, [=](TQelImageBuilder& b) {
            const std::int32_t off = object == 2 ? 0x40000000 : object == 1 ? 0 : 8;
            auto run = [&](int statement) { return only == kStatements || only == statement; };
            auto field = [&](std::int32_t x, std::int32_t at, std::uint8_t k) {
              b.Emit(ocPushVarCopy, x);
              b.Emit(ocFieldRef, at, F(k));
            };
            b.Emit(ocPushIntA, 2);  // i
            for (int r = 0; r < 4; ++r) {  // r0, r1, r2 of the kind, r3 an Int64 (new variables' bits are undefined)
              b.Emit(ocPushNew, KS(r == 3 ? std::uint8_t{qvInt64} : kind));
              if (kind == qvDouble && r < 3) EmitDouble(b, ocSetFloat, 0.0); else Emit64(b, ocSetInt, 0);
            }
            b.Emit(ocPushNew, KS(qvObject));  // o
            b.Emit(ocSetPointer, 0);
            if (object == 0) {
              b.Emit(ocPushNew, KS(qvObject));
              b.Emit(ocNewObject, 0, b.AddClass(cls, u"Test", 16));
              b.Emit(ocPopA);
            }
            if (run(kStore)) {  // o.f := a value near the kind's end
              field(0, off, kind);
              if (kind == qvDouble) EmitDouble(b, ocPushDouble, 2.5);
              else if (kind == qvInt64) Emit64(b, ocPushInt64, 0x7FFFFFFFFFFFFFFFULL);
              else b.Emit(ocPushIntA, kind == qvByte ? 255 : -1);
              b.Emit(ocStoreToOffset, -1);
              b.Emit(ocPopA);
            }
            if (run(kInc)) {  // Inc(o.f, 7): over the end, no carry into the next field
              field(0, off, kind);
              b.Emit(ocLocalIncrement, 0, 7);
              b.Emit(ocPopA);
            }
            if (run(kDec)) {  // Dec(o.f, 5)
              field(0, off, kind);
              b.Emit(ocLocalDecrement, 0, 5);
              b.Emit(ocPopB);
            }
            if (run(kRead)) {  // r0 := o.f
              field(0, off, kind);
              b.Emit(ocDetach);
              b.Emit(ocPopToVar, -5);
            }
            if (run(kOperate)) {  // r1 := o.f * o.f
              field(0, off, kind);
              b.Emit(ocDetach);
              field(-1, off, kind);
              b.Emit(ocOperate, KS(qoMultiply));
              b.Emit(ocPopToVar, -4);
            }
            if (run(kThroughField)) {  // o.self := o; r2 := o.self[off] (+ r2); r3 := o.self[off] as Int64
              field(0, 0, qvObject);
              b.Emit(ocPushVarCopy, -1);
              b.Emit(ocStoreToOffset, -1);
              b.Emit(ocPopA);
              for (std::uint8_t k : {kind, std::uint8_t{qvInt64}}) {
                field(0, 0, qvObject);
                b.Emit(ocPushIntA, off);
                b.Emit(ocIndexRef, KS(k));
                b.Emit(ocDetach);
                b.Emit(ocPopToVar, k == kind ? -3 : -2);
              }
              b.Emit(ocPushVarCopy, -2);  // r2 := r2 + o.self[i * 4], the element of a field
              field(-1, 0, qvObject);
              b.Emit(ocPushVarCopy, -7);
              b.Emit(ocPushIntA, 4);
              b.Emit(ocOperate, KS(qoMultiply));
              b.Emit(ocIndexRef, KS(kind));
              b.Emit(ocOperate, KS(qoAdd));
              b.Emit(ocPopToVar, -3);
              b.Emit(ocPushVarCopy, -2);
              field(-1, 0, qvObject);
              b.Emit(ocPushIntA, off);
              b.Emit(ocIndexRef, KS(kind));
              b.Emit(ocOperate, KS(qoAdd));
              b.Emit(ocPopToVar, -3);
            }
            if (object == 0) {  // no address is left to compare: the machines' heaps differ
              b.Emit(ocPushVarCopy, 0);
              b.Emit(ocFreeObject);
              b.Emit(ocPopA);
            }
            b.Emit(ocPopA);
          });
        }
  }
  // A reference of a local's field past the heap or at nil, read by the
  // steps after it: an operation, a compare, a field of it, an element of
  // an array held in it. The base is a number, so no address is left.
  for (std::uint8_t kind : {qvInteger, qvInt64, qvDouble, qvByte})
    for (std::int32_t base : {0x40000000, 0})
      for (int statement = 0; statement < 5; ++statement)
        programs.emplace_back("reference of kind " + std::to_string(kind) + " at " + std::to_string(base) + ", statement " +
                                  std::to_string(statement),
                              [=](TQelImageBuilder& b) {
                                b.Emit(ocPushIntA, base);  // p
                                b.Emit(ocPushIntA, 1);     // i
                                b.Emit(ocPushVarCopy, -1);
                                b.Emit(ocFieldRef, 0, F(statement == 3 ? std::uint8_t{qvObject} : statement == 4 ? std::uint8_t{qvDynArray} : kind));
                                switch (statement) {
                                  case 0: b.Emit(ocPushIntA, 1); b.Emit(ocOperate, KS(qoAdd)); break;
                                  case 1: b.Emit(ocPushIntA, 1); b.Emit(ocCompare, KS(qrLess)); break;
                                  case 2: b.Emit(ocPushIntA, 1); b.Emit(ocStoreToOffset, -1); b.Emit(ocPopA); break;
                                  case 3: b.Emit(ocFieldRef, 8, F(kind)); b.Emit(ocDetach); break;
                                  default:
                                    b.Emit(ocPushVarCopy, -1);
                                    b.Emit(ocPushIntA, 4);
                                    b.Emit(ocOperate, KS(qoMultiply));
                                    b.Emit(ocIndexRef, KS(kind));
                                    b.Emit(ocDetach);
                                }
                              });
  // Fields and elements of nil past offset 0, where the empty text and the
  // first block lie: each statement alone, in the layout of one form, so
  // that every form meets nil; the steps raise at the reference.
  {
    // [0] i (the offset in Integers), [1] o (a nil object), [2] a (a nil
    // array), [3] s, [4] t (a text of its own).
    const std::pair<const char*, std::function<void(Frame&, std::int32_t)>> statements[] = {
        {"o.f := 1", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvInteger).Int(1).StoreThrough(); }},
        {"s := o.f", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvInteger).Detach().StoreTo(3); }},
        {"s := s + o.f", [](Frame& f, std::int32_t off) { f.Copy(3).Copy(1).Field(off, qvInteger).Op(qoAdd).StoreTo(3); }},
        {"Inc(o.f)", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvInteger); f.b.Emit(ocLocalIncrement, 0, 1); f.b.Emit(ocPopA); --f.height; }},
        {"Inc(o.f) of a Double", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvDouble); f.b.Emit(ocLocalIncrement, 0, 1); f.b.Emit(ocPopA); --f.height; }},
        {"o.f := o.f + 1", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvInt64).Copy(1).Field(off, qvInt64).Detach().Int(1).Op(qoAdd).StoreThrough(); }},
        {"o.a[i] := 1", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvDynArray).Copy(0).At(4, qvInteger).Int(1).StoreThrough(); }},
        {"o.t := o.t + text", [](Frame& f, std::int32_t off) { f.Copy(1).Field(off, qvString).Copy(1).Field(off, qvString).Detach().Str(u"x").Op(qoAdd).StoreThrough(); }},
        {"nil.f := 1", [](Frame& f, std::int32_t off) { f.Nil().Field(off, qvInteger).Int(1).StoreThrough(); }},
        {"s := nil.f", [](Frame& f, std::int32_t off) { f.Nil().Field(off, qvInteger).Detach().StoreTo(3); }},
        {"nil[off] := 1", [](Frame& f, std::int32_t off) { f.Nil().Int(off / 4).At(4, qvInteger).Int(1).StoreThrough(); }},
        {"s := s + nil[off]", [](Frame& f, std::int32_t off) { f.Copy(3).Nil().Int(off / 4).At(4, qvInteger).Op(qoAdd).StoreTo(3); }},
        {"a[i] := 1", [](Frame& f, std::int32_t) { f.Copy(2).Copy(0).At(4, qvInteger).Int(1).StoreThrough(); }},
        {"Inc(a[i])", [](Frame& f, std::int32_t) { f.Copy(2).Copy(0).At(4, qvInteger); f.b.Emit(ocLocalIncrement, 0, 1); f.b.Emit(ocPopA); --f.height; }},
        {"s := 5 + a[i]", [](Frame& f, std::int32_t) { f.Int(5).Copy(2).Copy(0).At(4, qvInteger).Op(qoAdd).StoreTo(3); }},
        {"s := s + a[i]", [](Frame& f, std::int32_t) { f.Copy(3).Copy(2).Copy(0).At(4, qvInteger).Op(qoAdd).StoreTo(3); }},
        {"if a[i] <> 0", [](Frame& f, std::int32_t) { f.Copy(2).Copy(0).At(4, qvInteger).Int(0).Branch(qrNotEqual); }},
        {"t := t + a[i] + text", [](Frame& f, std::int32_t) { f.Copy(4).Copy(2).Copy(0).At(4, qvString).Op(qoAdd).Str(u"x").Op(qoAdd).StoreTo(4); }},
    };
    for (const std::int32_t off : {8, 16, 24})
      for (const auto& [name, statement] : statements)
        programs.emplace_back(std::string("nil at ") + std::to_string(off) + ": " + name,
                              [off, statement = statement](TQelImageBuilder& b) {
                                Frame f{b};
                                f.Int(off / 4);
                                b.Emit(ocPushNew, KS(qvObject));
                                b.Emit(ocSetPointer, 0);
                                ++f.height;
                                f.Nil().Int(0);
                                b.Emit(ocPushNew, KS(qvString));
                                ++f.height;
                                f.Copy(4).Str(u"ab").Op(qoAdd).StoreTo(4);
                                statement(f, off);
                              });
  }
  // Texts in fields: field := field + operands appended where the field's
  // text lies only where the field alone holds it; other layouts, kinds and
  // shared texts run the steps.
  {
    using Fields = TFieldTexts;
    using Body = std::function<void(Fields&)>;
    const std::pair<const char*, Body> bodies[] = {
        {"a constant, twice", [](Fields& f) {
           for (int n = 0; n < 2; ++n) f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Text(u"ab\u00E7"); f.Add(); });
         }},
        {"a local, then an element", [](Fields& f) {
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Local(Fields::kT); f.Add(); });
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Element(-1, false); f.Add(); });
         }},
        {"an element, size first, and a constant", [](Fields& f) {
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Element(2, true); f.Add(); f.Text(u","); f.Add(); });
         }},
        {"two operands added first", [](Fields& f) {
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Element(-1, false); f.Local(Fields::kT); f.Add(); f.Add(); });
         }},
        {"another object's field and the other field", [](Fields& f) {
           f.Assign([&] { f.Field(Fields::kP, 0); }, u"p");
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Field(Fields::kP, 0); f.Add(); f.Field(Fields::kO, 8); f.Add(); });
         }},
        {"shared with a local, which keeps its text", [](Fields& f) {
           f.Field(Fields::kO, 0);  // o.0 := t
           f.Local(Fields::kT);
           f.Emit(ocStoreToOffset, -1, -1);
           f.Emit(ocPopA, 0, -1);
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Text(u"!"); f.Add(); f.Local(Fields::kT); f.Add(); });
         }},
        {"shared with another field", [](Fields& f) {
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Local(Fields::kT); f.Add(); });
           f.Field(Fields::kP, 0);  // p.0 := o.0, through the reference
           f.Field(Fields::kO, 0);
           f.Emit(ocStoreToOffset, -1, -1);
           f.Emit(ocPopA, 0, -1);
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Element(0, false); f.Add(); });
         }},
        {"the field's own text, past the small buffer", [](Fields& f) {
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Local(Fields::kT); f.Add(); });
           f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Field(Fields::kO, 0); f.Add(); });
           for (int n = 0; n < 5; ++n)
             f.Update(Fields::kO, 0, Fields::kO, 0, [&] { f.Field(Fields::kO, 0); f.Add(); f.Element(-1, false); f.Add(); f.Field(Fields::kO, 0); f.Add(); });
         }},
        {"another object's field as the left side", [](Fields& f) {
           f.Assign([&] { f.Field(Fields::kP, 0); }, u"p");
           f.Update(Fields::kO, 0, Fields::kP, 0, [&] { f.Local(Fields::kT); f.Add(); });
         }},
        {"the other field as the left side", [](Fields& f) {
           f.Update(Fields::kO, 0, Fields::kO, 8, [&] { f.Local(Fields::kT); f.Add(); });
         }},
        {"a local: an element and a constant, twice", [](Fields& f) {
           for (int n = 0; n < 2; ++n)
             f.UpdateLocal(Fields::kT, false, [&] { f.Element(-1, false); f.Add(); f.Text(u","); f.Add(); });
         }},
        {"a local pushed shared: an element and a constant", [](Fields& f) {
           f.UpdateLocal(Fields::kT, true, [&] { f.Element(-1, true); f.Add(); f.Text(u","); f.Add(); });
         }},
        {"a local: (an element + itself)", [](Fields& f) {
           f.UpdateLocal(Fields::kT, false, [&] { f.Element(-1, false); f.Local(Fields::kT); f.Add(); f.Add(); });
         }},
        {"a local pushed shared, read again after the first add", [](Fields& f) {
           f.UpdateLocal(Fields::kT, true, [&] { f.Element(0, false); f.Add(); f.Local(Fields::kT); f.Add(); });
         }},
        {"a local sharing its text with a field", [](Fields& f) {
           f.Field(Fields::kO, 0);  // o.0 := t
           f.Local(Fields::kT);
           f.Emit(ocStoreToOffset, -1, -1);
           f.Emit(ocPopA, 0, -1);
           f.UpdateLocal(Fields::kT, false, [&] { f.Element(-1, false); f.Add(); f.Text(u"!"); f.Add(); });
         }},
    };
    for (const std::uint8_t kind : {qvString, qvWideString, qvAnsiString})
      for (const auto& [name, body] : bodies) {
        const std::u16string types = u"Fields" + std::u16string(1, static_cast<char16_t>(u'A' + programs.size() % 26)) +
                                     std::u16string(1, static_cast<char16_t>(u'A' + programs.size() / 26));
        programs.emplace_back(std::string("field := field + texts, ") + name + ", kind " + std::to_string(kind),
                              [kind, types, body = body](TQelImageBuilder& b) {
                                Fields f(b, kind, types);
                                body(f);
                                f.Finish();
                              });
      }
  }
  programs.emplace_back("call, count and return", [](TQelImageBuilder& b) {
    auto sub = b.NewLabel(), after = b.NewLabel(), loop = b.NewLabel(), end = b.NewLabel();
    b.Emit(ocPushIntA, 0);
    b.Bind(loop);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushIntA, 3);
    b.Emit(ocCompare, KS(qrGreaterOrEqual));
    b.EmitJump(ocJumpIfNotZero, end);
    b.Emit(ocLocalIncrement, 0, 1);
    b.EmitJump(ocJumpA, loop);
    b.Bind(end);
    b.EmitJump(ocPushReturn, after, 0);
    b.EmitJump(ocJumpA, sub);
    b.Bind(sub);
    b.Emit(ocPushIntA, 42);
    b.Emit(ocPopToVar, -2);
    b.Emit(ocReturn);
    b.Bind(after);
  });
  // A local tested against a pointer constant or as it is: objects and
  // pointers by their address word, Booleans; other kinds as the steps take them.
  {
    const std::pair<const char*, std::function<void(TQelImageBuilder&)>> values[] = {
        {"nil", [](TQelImageBuilder& b) { b.Emit(ocPushPointer, 0); }},
        {"pointer", [](TQelImageBuilder& b) { b.Emit(ocPushPointer, 0x1000); }},
        {"false", [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 3); b.Emit(ocPushIntA, 4); b.Emit(ocCompare, KS(qrEqual)); }},
        {"true", [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 3); b.Emit(ocPushIntA, 3); b.Emit(ocCompare, KS(qrEqual)); }},
        {"Integer", [](TQelImageBuilder& b) { b.Emit(ocPushIntA, 5); }},
    };
    for (const auto& [name, value] : values)
      for (std::uint8_t jump : {ocJumpIfZero, ocJumpIfNotZero}) {
        const std::string how = std::string(name) + " " + std::to_string(jump);
        for (std::uint8_t r : {qrEqual, qrNotEqual, qrLess})
          for (std::int32_t c : {0, 0x1000})
            programs.emplace_back("local " + std::to_string(r) + " pointer " + std::to_string(c) + ", " + how,
                                  [=](TQelImageBuilder& b) {
                                    auto l = b.NewLabel();
                                    value(b);
                                    b.Emit(ocPushVarCopy, 0);
                                    b.Emit(ocPushPointer, c);
                                    b.Emit(ocCompare, KS(r));
                                    b.EmitJump(jump, l);
                                    b.Emit(ocPushIntA, 111);
                                    b.Bind(l);
                                    b.Emit(ocPushIntA, 222);
                                  });
        for (std::uint8_t push : {ocPushVarCopy, ocPushVarShared, ocNop})  // (a value tested where it is pushed)
          programs.emplace_back("local tested, push " + std::to_string(push) + ", " + how, [=](TQelImageBuilder& b) {
            auto l = b.NewLabel();
            value(b);
            if (push != ocNop) b.Emit(push, 0);
            b.EmitJump(jump, l);
            b.Emit(ocPushIntA, 111);
            b.Bind(l);
            b.Emit(ocPushIntA, 222);
          });
      }
  }
  TQelImageBuilder b;
  const std::vector<std::int32_t> starts = AddInTurn(b, programs);
  // One pair of machines for all: what one program leaves in the pool, the next one starts with.
  Machine stepped(b), direct(b);
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  const std::string nearNil[] = {BytesNearNil(stepped), BytesNearNil(direct)};
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(programs[i].first);
    stepped.ctx->RunAt(starts[i]);
    direct.ctx->RunAt(starts[i]);
    EXPECT_EQ(direct.errors, stepped.errors);
    EXPECT_EQ(Leftovers(direct), Leftovers(stepped));
    EXPECT_EQ(BytesNearNil(stepped), nearNil[0]);
    EXPECT_EQ(BytesNearNil(direct), nearNil[1]);
    for (Machine* m : {&stepped, &direct}) m->ctx->Stack().PopCount(m->ctx->Stack().Top());
  }
}

// Texts of one UTF-16 kind ordered where they lie (what Relate and the
// translated steps share) give the order of their code units, unsigned, a
// difference anywhere in the first, a middle or the last group of four
// units; empty texts (no holder, a holder of no text); and an address
// outside the heap answers false, naming it, with nothing read.
TEST(ScriptExecution, TextsOrderAndCompareWhereTheyLieByCodeUnits) {
  TQelScriptHeap heap;
  auto holderOf = [&heap](const std::u16string& text) {
    const TQelAddr h = heap.AllocZeroed(4), t = TQelTexts::New16(heap, text);
    std::memcpy(heap.Ptr(h, 4), &t, 4);
    return h;
  };
  std::vector<std::u16string> texts = {u"", u"a", u"key-", u"key-a", u"key-ab", u"\uFFFF", u"\u8000z"};
  const std::u16string nine = u"abcdefghi";
  for (std::size_t at = 0; at < nine.size(); ++at)
    for (char16_t unit : {u'0', u'\u8001'}) {
      std::u16string t = nine;
      t[at] = unit;
      if (at + 1 < t.size()) t[at + 1] = u'~';  // the next unit orders the other way
      texts.push_back(t);
    }
  texts.push_back(nine);
  texts.push_back(nine + u"j");
  // Every length up to three blocks of four units, a unit changed at each
  // position: equality reads blocks, the last one overlapping.
  const std::u16string thirteen = u"abcdefghijklm";
  for (std::size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 12, 13}) {
    texts.push_back(thirteen.substr(0, n));
    for (std::size_t at = 0; at < n; ++at) {
      std::u16string t = thirteen.substr(0, n);
      t[at] = u'\u8001';
      texts.push_back(t);
    }
  }
  std::vector<TQelAddr> holders;
  for (const std::u16string& t : texts) holders.push_back(holderOf(t));
  holders.push_back(0);
  texts.push_back(u"");
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = 0; j < texts.size(); ++j) {
      int order = 7;
      TQelAddr fault = 0;
      ASSERT_TRUE(TQelTextHolder::Order16(heap, holders[i], holders[j], order, fault));
      EXPECT_EQ(sign(order), sign(texts[i].compare(texts[j]))) << i << " " << j;
      bool equal = texts[i] != texts[j];
      ASSERT_TRUE(TQelTextHolder::Equal16(heap, holders[i], holders[j], equal, fault));
      EXPECT_EQ(equal, texts[i] == texts[j]) << i << " " << j;
    }
  // Outside: the holder, the text's header, its units.
  const TQelAddr far = static_cast<TQelAddr>(heap.Committed() + 64);
  const TQelAddr badText = heap.AllocZeroed(4), shortText = heap.AllocZeroed(16), nilHeader = heap.AllocZeroed(4);
  std::memcpy(heap.Ptr(badText, 4), &far, 4);
  const TQelAddr eight = 8;  // its header would lie at nil
  std::memcpy(heap.Ptr(nilHeader, 4), &eight, 4);
  const std::int32_t header[2] = {1, 0x40000000};  // more units than the heap holds
  std::memcpy(heap.Ptr(shortText, 8), header, 8);
  const TQelAddr shortHolder = heap.AllocZeroed(4), shortUnits = shortText + 8;
  std::memcpy(heap.Ptr(shortHolder, 4), &shortUnits, 4);
  for (auto [holder, expected] : {std::pair{far, far}, std::pair{badText, far - 8}, std::pair{shortHolder, shortUnits},
                                  std::pair{nilHeader, TQelAddr{0}}}) {
    int order = 7;
    TQelAddr fault = 0;
    EXPECT_FALSE(TQelTextHolder::Order16(heap, holders[1], holder, order, fault));
    EXPECT_EQ(fault, expected);
    EXPECT_EQ(order, 7);
    for (auto [left, right] : {std::pair{holders[1], holder}, std::pair{holder, holders[1]}}) {
      bool equal = true;
      fault = 0;
      EXPECT_FALSE(TQelTextHolder::Equal16(heap, left, right, equal, fault));
      EXPECT_EQ(fault, expected);
    }
  }
}

// The data the translated steps' and the regions' rows work on. Globals:
// 0 a two-dimensional array of Doubles (rows of three, its third
// row's address outside the heap), 1 an object {Integer at 0, Double at 8,
// the array at 16}, 2 an array of four Integers; arrays of text holders:
// 3 Strings (kStepTexts; holders 0 and of the empty text, a prefix, code
// units above 0x7FFF, texts differing inside their first four units), 4 WideStrings, 5 AnsiStrings, and 6 an object
// {String at 0, WideString at 4}.
const std::u16string kStepTexts[] = {u"key-ab", u"key-a", u"", u"", u"key-ac", u"\x8000", u"KEY-AB", u"key-b",
                                     u"ab\u8000dA more", u"ab\u0101dB more"};
constexpr std::int32_t kStepTextCount = 10;
void AddStepData(Machine& m) {
  const TQelAddr rows = m.heap.AllocZeroed(48), outer = m.heap.AllocZeroed(16), object = m.heap.AllocZeroed(24),
                 ints = m.heap.AllocZeroed(16);
  const double cells[] = {1.5, -2.25, 1.0, 3.0, 1e308, std::numeric_limits<double>::quiet_NaN()};
  std::memcpy(m.heap.Ptr(rows, 48), cells, 48);
  const std::uint32_t rowAddresses[] = {rows, rows + 24, 0xFFFFFF00u, 0};
  std::memcpy(m.heap.Ptr(outer, 16), rowAddresses, 16);
  const std::int32_t fields[] = {7, 0};
  const double field = 0.1;
  std::memcpy(m.heap.Ptr(object, 8), fields, 8);
  std::memcpy(m.heap.Ptr(object + 8, 8), &field, 8);
  std::memcpy(m.heap.Ptr(object + 16, 4), &outer, 4);
  const std::int32_t values[] = {3, -5, 0x7FFFFFFF, 9};
  std::memcpy(m.heap.Ptr(ints, 16), values, 16);
  // A holder of text (0 for element 2: no holder at all).
  auto holder = [&m](TQelAddr text) {
    const TQelAddr h = m.heap.AllocZeroed(4);
    std::memcpy(m.heap.Ptr(h, 4), &text, 4);
    return h;
  };
  TQelAddr texts[3];
  for (std::uint8_t kind : {qvString, qvWideString, qvAnsiString}) {
    TQelAddr& array = texts[kind == qvString ? 0 : kind == qvWideString ? 1 : 2];
    array = m.heap.AllocZeroed(4 * kStepTextCount);
    for (std::int32_t i = 0; i < kStepTextCount; ++i) {
      if (i == 2) continue;
      const TQelAddr text = kind == qvAnsiString ? TQelTexts::New8(m.heap, EncodeUTF8(kStepTexts[i]))
                                                 : TQelTexts::New16(m.heap, kStepTexts[i]);
      const TQelAddr h = holder(text);
      std::memcpy(m.heap.Ptr(array + 4 * static_cast<TQelAddr>(i), 4), &h, 4);
    }
  }
  const TQelAddr textObject = m.heap.AllocZeroed(8);
  const TQelAddr fieldHolders[] = {holder(TQelTexts::New16(m.heap, u"key-a")), holder(TQelTexts::New16(m.heap, u"key-a"))};
  std::memcpy(m.heap.Ptr(textObject, 8), fieldHolders, 8);
  for (auto [kind, addr] : {std::pair{qvPointer, outer}, std::pair{qvObject, object}, std::pair{qvPointer, ints},
                            std::pair{qvPointer, texts[0]}, std::pair{qvPointer, texts[1]},
                            std::pair{qvPointer, texts[2]}, std::pair{qvObject, textObject}}) {
    PQelVarData g = m.data->GlobalStack().PushNew(kind);
    std::memcpy(m.heap.Ptr(g->Data, 4), &addr, 4);
  }
}

// Translated steps (the operations from a position read as one expression
// over resolved operands, quickened by kind) against the steps one by one:
// Dec, Double arithmetic and compares in the x87's 80 bits (a sum where
// rounding twice differs from rounding once), nested elements read and
// stored with their range checks, fields, nil compares, values left for a
// call. Each row names the step that must run for it when translated steps
// run first; rows the steps alone must take (errors, kinds the forms leave)
// may give up.
TEST(ScriptExecution, TranslatedStepsGiveWhatTheStepsGive) {
  struct Row {
    std::string name;
    std::function<void(Frame&)> emit;
    std::uint8_t runs;  // a step counted at least once without the hook
    bool givesUp;       // the steps alone take part of it
    std::uint64_t handlers = ~std::uint64_t{0};  // the most operations given to their handlers, both ways
  };
  const double kHalfUlpAndMore = std::ldexp(1.0, -53) + std::ldexp(1.0, -78);  // 1 + this rounds apart in 80 bits
  std::vector<Row> rows;
  rows.push_back({"Dec of Integer, Int64 and Double", [](Frame& f) {
                    f.Int(-2147483647).Wide(5).Dbl(2.5);
                    f.b.Emit(ocLocalDecrement, f.Off(0), 3);
                    f.b.Emit(ocLocalDecrement, f.Off(1), 7);
                    f.b.Emit(ocLocalDecrement, f.Off(2), 1);
                  },
                  rsLocalDecrement, false});
  for (std::uint8_t o : {qoAdd, qoSubtract, qoMultiply, qoDivide}) {
    rows.push_back({"Double := Double op Double " + std::to_string(o), [=](Frame& f) {
                      f.Dbl(1.0).Dbl(kHalfUlpAndMore).Dbl(0);
                      f.Copy(0).Copy(1).Op(o).StoreTo(2);
                      f.Copy(1).Copy(0).Op(o).StoreTo(2 - 1);  // into the right operand's variable
                    },
                    rsCount, false});
    rows.push_back({"Double := Integer op Double, constants " + std::to_string(o), [=](Frame& f) {
                      f.Int(3).Dbl(0.1).Dbl(0);
                      f.Copy(0).Copy(1).Op(o).Dbl(1e-17).Op(qoAdd).StoreTo(2);
                      f.Dbl(1.0).Copy(2).Op(o).Int(2).Op(qoMultiply).StoreTo(1);
                    },
                    rsTranslated, false});
  }
  for (std::uint8_t r : {qrEqual, qrLess, qrGreater, qrGreaterOrEqual, qrLessOrEqual, qrNotEqual})
    for (double v : {0.5, std::numeric_limits<double>::quiet_NaN()})
      rows.push_back({"if Double <relation> Double, constant " + std::to_string(r) + " " + std::to_string(v),
                      [=](Frame& f) {
                        f.Dbl(v).Dbl(0.5).Int(3);
                        f.Copy(0).Copy(1).Branch(r);
                        f.Copy(0).Dbl(0.5).Branch(r);
                        f.Copy(2).Copy(0).Branch(r);
                      },
                      rsTranslated, false});
  for (std::uint8_t r : {qrEqual, qrNotEqual})
    rows.push_back({"if object <relation> nil " + std::to_string(r), [=](Frame& f) {
                      f.Global(1).Nil();
                      f.Copy(0).Nil().Branch(r);
                      f.Copy(1).Nil().Branch(r);
                      f.Nil().Copy(0).Branch(r);
                    },
                    rsTranslated, false});
  rows.push_back({"s := s + a[i][k] * a[k][i]", [](Frame& f) {
                    f.Global(0).Int(1).Int(0).Dbl(0.25);  // a i k s
                    for (int round = 0; round < 2; ++round) {
                      f.Copy(3).Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble);
                      f.Copy(0).Copy(2).At(4, qvPointer).Copy(1).At(8, qvDouble).Op(qoMultiply).Op(qoAdd).StoreTo(3);
                      f.Int(1).StoreTo(2);
                    }
                  },
                  rsTranslated, false});
  rows.push_back({"a[i][k] := s, then read", [](Frame& f) {
                    f.Global(0).Int(1).Int(2).Dbl(-0.5).Dbl(0);  // a i k s t
                    f.Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble).Copy(3).StoreThrough();
                    f.Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble).Detach().StoreTo(4);
                    f.Copy(0).Int(0).At(4, qvPointer).Int(1).At(8, qvDouble).Int(3).StoreThrough();  // an Integer into a Double
                    f.Copy(0).Int(0).At(4, qvPointer).Int(1).At(8, qvDouble).Detach();
                  },
                  rsTranslated, false});
  rows.push_back({"a[i][k] through a row outside the heap", [](Frame& f) {
                    f.Global(0).Int(2).Int(0).Dbl(0);
                    f.Copy(3).Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble).Op(qoAdd).StoreTo(3);
                  },
                  rsTranslated, true});
  rows.push_back({"a[i][k] := s, a row index far outside", [](Frame& f) {
                    f.Global(0).Int(100000000).Int(0).Dbl(1);
                    f.Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble).Copy(3).StoreThrough();
                  },
                  rsTranslated, true});
  // Through nil past offset 0 (the empty text, the first block): the row
  // a[3] is nil, o's Integer at 4 read as an array is nil, a field of nil
  // updated from a live object's.
  for (std::int32_t k : {1, 2, 3}) {
    const std::string at = " at " + std::to_string(8 * k);
    rows.push_back({"s := s + a[3][k], a nil row" + at, [=](Frame& f) {
                      f.Global(0).Int(3).Int(k).Dbl(0);  // a i k s
                      f.Copy(3).Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble).Op(qoAdd).StoreTo(3);
                    },
                    rsCount, true});
    rows.push_back({"a[3][k] := s, a nil row" + at, [=](Frame& f) {
                      f.Global(0).Int(3).Int(k).Dbl(1);
                      f.Copy(0).Copy(1).At(4, qvPointer).Copy(2).At(8, qvDouble).Copy(3).StoreThrough();
                    },
                    rsCount, true});
    rows.push_back({"s := o.n4[i] + s, an array field of nil" + at, [=](Frame& f) {
                      f.Global(1).Int(2 * k).Int(0);  // o i s
                      f.Copy(0).Field(4, qvPointer).Copy(1).At(4, qvInteger).Copy(2).Op(qoAdd).StoreTo(2);
                    },
                    rsCount, true});
    rows.push_back({"nil.n := o.n + 1" + at, [=](Frame& f) {
                      f.Global(1).Nil();  // o p
                      f.Copy(1).Field(8 * k, qvInteger).Copy(0).Field(0, qvInteger).Detach().Int(1).Op(qoAdd).StoreThrough();
                    },
                    rsCount, true});
    rows.push_back({"s := nil.d + s" + at, [=](Frame& f) {
                      f.Nil().Dbl(0);
                      f.Copy(0).Field(8 * k, qvDouble).Detach().Copy(1).Op(qoAdd).StoreTo(1);
                    },
                    rsCount, true});
    rows.push_back({"nil.d := s" + at, [=](Frame& f) {
                      f.Nil().Dbl(0.5);
                      f.Copy(0).Field(8 * k, qvDouble).Copy(1).StoreThrough();
                    },
                    rsCount, true});
  }
  rows.push_back({"s := o.d * 2 + o.n; o.d := s; o.a[0][1] read", [](Frame& f) {
                    f.Global(1).Dbl(0);  // o s
                    f.Copy(0).Field(8, qvDouble).Detach().Int(2).Op(qoMultiply);
                    f.Copy(0).Field(0, qvInteger).Detach().Op(qoAdd).StoreTo(1);
                    f.Copy(0).Field(8, qvDouble).Copy(1).StoreThrough();
                    f.Copy(0).Field(16, qvPointer).Int(0).At(4, qvPointer).Int(1).At(8, qvDouble).Detach();
                  },
                  rsTranslated, false});
  rows.push_back({"Integer elements multiplied, wrapping", [](Frame& f) {
                    f.Global(2).Int(2).Int(1).Int(0);  // a i j s
                    f.Copy(0).Copy(1).At(4, qvInteger).Copy(0).Copy(2).At(4, qvInteger).Op(qoMultiply).Copy(3).Op(qoAdd).StoreTo(3);
                    f.Copy(3).Copy(0).Int(3).At(4, qvInteger).Op(qoSubtract).StoreTo(3);
                  },
                  rsTranslated, false});
  rows.push_back({"element size before the index; Integer and Int64 indexes", [](Frame& f) {
                    f.Global(2).Int(1).Wide((std::int64_t{1} << 32) + 3).Int(0);  // a i j s
                    auto ref = [&f] {
                      f.b.Emit(ocIndexRef, KS(qvInteger));
                      --f.height;
                    };
                    f.Copy(3).Copy(0).Int(4).Copy(1).Op(qoMultiply);
                    ref();
                    f.Op(qoAdd).StoreTo(3);
                    f.Copy(3).Copy(0).Int(4).Copy(2).Op(qoMultiply);
                    ref();
                    f.Op(qoSubtract).StoreTo(3);
                    f.Copy(0).Copy(2).Int(4).Op(qoMultiply);
                    ref();
                    f.Detach();
                  },
                  rsTranslated, false});
  // Every pair of operand modes (a local, a constant, another node's value,
  // an element reference read in place) in arithmetic and compares, on
  // Integers (wrapping at the limits) and on Doubles (80-bit rounding).
  for (const bool doubles : {false, true}) {
    rows.push_back({std::string("operand modes of ") + (doubles ? "Doubles" : "Integers"), [=](Frame& f) {
                      // a (Integers: {3, -5, 0x7FFFFFFF, 9}; Doubles: rows of three) v s c
                      if (doubles) f.Global(0).Dbl(1.0).Dbl(0).Int(0);
                      else f.Global(2).Int(-2147483647 - 1).Int(0).Int(0);
                      auto operand = [&](int mode) {
                        switch (mode) {
                          case 0: f.Copy(1); break;
                          case 1: doubles ? f.Dbl(kHalfUlpAndMore) : f.Int(-1); break;
                          case 2: doubles ? f.Copy(1).Dbl(0.1).Op(qoMultiply) : f.Copy(1).Int(-1).Op(qoAdd); break;
                          default:
                            if (doubles) f.Copy(0).Int(0).At(4, qvPointer).Int(1).At(8, qvDouble);
                            else f.Copy(0).Int(2).At(4, qvInteger);
                        }
                      };
                      f.Twice([&] {
                        for (int l = 0; l < 4; ++l)
                          for (int r = 0; r < 4; ++r) {
                            for (std::uint8_t o : {qoAdd, qoSubtract, qoMultiply}) {
                              operand(l);
                              operand(r);
                              f.Op(o).Copy(2).Op(qoAdd).StoreTo(2);
                            }
                            operand(l);
                            operand(r);
                            f.Branch(qrLessOrEqual).Copy(3).Op(qoAdd).StoreTo(3);
                          }
                      });
                    },
                    rsTranslated, false});
  }
  // One site meeting kinds that change (each round's locals a frame above the
  // last): Integers (then overflowing), Doubles twice, an Integer with a
  // Double, Int64s, Integers again. A step quickened to one pair fails over to the general
  // arithmetic and compare and quickens again.
  rows.push_back({"a site meeting kinds that change", [=](Frame& f) {
                    auto again = f.b.NewLabel();
                    std::vector<std::function<void()>> frames = {
                        [&] { f.Int(5).Int(-7).Int(0); },
                        [&] { f.Int(0x7FFFFFFF).Int(1).Int(0); },
                        [&] { f.Dbl(0.1).Dbl(3.0).Dbl(0); },
                        [&] { f.Dbl(1.0).Dbl(kHalfUlpAndMore).Dbl(0); },
                        [&] { f.Int(3).Dbl(0.1).Dbl(0); },
                        [&] { f.Wide(std::numeric_limits<std::int64_t>::max()).Wide(-2).Wide(0); },
                        [&] { f.Int(-2147483647 - 1).Int(-1).Int(0); },
                    };
                    std::vector<TQelImageBuilder::Label> next;
                    for (std::size_t k = 1; k < frames.size(); ++k) next.push_back(f.b.NewLabel());
                    auto done = f.b.NewLabel();
                    frames[0]();
                    f.Int(0);  // x y r round
                    f.b.Bind(again);
                    f.Copy(0).Copy(1).Op(qoAdd).Copy(1).Op(qoMultiply).Copy(0).Op(qoSubtract).StoreTo(2);
                    f.Copy(0).Copy(1).Op(qoMultiply).Copy(0).Op(qoAdd);  // left on the stack, of the kind it comes out
                    f.Copy(0).Copy(1).Branch(qrLess);
                    for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
                      f.Copy(3).Int(static_cast<std::int32_t>(k));
                      f.b.Emit(ocCompare, KS(qrEqual));
                      f.b.EmitJump(ocJumpIfNotZero, next[k]);
                      f.height -= 2;
                    }
                    f.b.EmitJump(ocJumpA, done);
                    for (std::size_t k = 1; k < frames.size(); ++k) {
                      f.b.Bind(next[k - 1]);
                      frames[k]();
                      f.Int(static_cast<std::int32_t>(k));
                      f.b.EmitJump(ocJumpA, again);
                    }
                    f.b.Bind(done);
                  },
                  rsTranslated, true});
  // Bytes go to the steps (arithmetic and compares of two integer kinds
  // other than Integer and Int64), as indexes they are taken.
  rows.push_back({"Byte elements and indexes", [](Frame& f) {
                    f.Global(2).Int(1).Int(0);  // a i s
                    f.Copy(0).Int(0).At(1, qvByte).Detach();  // a Byte left (3)
                    f.Twice([&f] {
                      f.Copy(0).Copy(3);
                      f.b.Emit(ocIndexRef, KS(qvByte));  // b := a[b], unscaled
                      --f.height;
                      f.Detach().StoreTo(3);
                    });
                    f.Copy(0).Int(2).At(1, qvByte).Copy(1).Op(qoAdd).StoreTo(2);
                    f.Copy(0).Int(0).At(1, qvByte).Copy(0).Int(8).At(1, qvByte).Branch(qrLess);
                  },
                  rsTranslated, true});
  rows.push_back({"values left for a call", [](Frame& f) {
                    f.Int(10).Dbl(1.5);
                    f.Copy(0).Int(1).Op(qoSubtract).Copy(1).Int(2).Op(qoMultiply);
                  },
                  rsTranslated, false});
  rows.push_back({"Integer := Double: the steps convert", [](Frame& f) {
                    f.Int(4).Dbl(2.5);
                    f.Copy(0).Copy(1).Op(qoMultiply).Dbl(0.25).Op(qoAdd).StoreTo(0);
                  },
                  rsTranslated, true});
  rows.push_back({"Integer divided: the steps divide", [](Frame& f) {
                    f.Int(7).Int(0);
                    f.Copy(0).Int(2).Op(qoMultiply).Copy(1).Op(qoDivide).StoreTo(0);
                  },
                  rsTranslated, true});
  // Texts of one UTF-16 kind compare where they lie: a text local (only the
  // compare reads it) against a String element, in both orders, element
  // against element, local and element against a field. No compare goes to
  // its handler: only the pushes of globals and text constants and the return.
  for (std::uint8_t r : {qrEqual, qrLess, qrGreater, qrGreaterOrEqual, qrLessOrEqual, qrNotEqual}) {
    rows.push_back({"if text local <relation> text element " + std::to_string(r), [=](Frame& f) {
                      f.Global(3).Str(u"key-ab").Str(u"key-a").Str(u"").Str(u"\x8000x").Str(u"ab\u8000dA more");  // a s...
                      for (std::int32_t l = 1; l <= 5; ++l)
                        for (std::int32_t e = 0; e < kStepTextCount; ++e) {
                          f.Copy(0).Int(e).At(4, qvString).Copy(l).Branch(r);
                          f.Copy(l).Copy(0).Int(e).At(4, qvString).Branch(r);
                        }
                    },
                    rsTranslated, false, 6 + 1});
    rows.push_back({"if text element or local <relation> text field " + std::to_string(r), [=](Frame& f) {
                      f.Global(3).Global(6).Str(u"key-a").Str(u"key-");  // a o s t
                      for (std::int32_t e = 0; e < kStepTextCount; ++e) {
                        for (std::int32_t d : {1, 3})
                          f.Copy(0).Int(e).At(4, qvString).Copy(0).Int((e + d) % kStepTextCount).At(4, qvString).Branch(r);
                        f.Copy(1).Field(0, qvString).Copy(0).Int(e).At(4, qvString).Branch(r);
                      }
                      f.Copy(2).Copy(1).Field(0, qvString).Branch(r);
                      f.Copy(1).Field(0, qvString).Copy(3).Branch(r);
                    },
                    rsTranslated, false, 4 + 1});
  }
  // Other pairs of kinds (the steps convert, or compare character pointers
  // or bytes), and a text local read by anything but a compare, go to the steps.
  rows.push_back({"texts of different kinds", [](Frame& f) {
                    f.Global(3).Global(4).Global(5).Global(6).Str(u"key-a");  // s w b o t
                    for (std::uint8_t r : {qrEqual, qrLess, qrGreaterOrEqual}) {
                      f.Copy(0).Int(0).At(4, qvString).Copy(1).Int(0).At(4, qvWideString).Branch(r);
                      f.Copy(3).Field(4, qvWideString).Copy(4).Branch(r);
                      f.Copy(2).Int(1).At(4, qvAnsiString).Copy(2).Int(0).At(4, qvAnsiString).Branch(r);
                      f.Copy(4).Copy(2).Int(1).At(4, qvAnsiString).Branch(r);
                      f.Copy(4).Int(3).Branch(r);
                    }
                  },
                  rsCount, true});
  rows.push_back({"a text local left pushed, or an element's base", [](Frame& f) {
                    f.Str(u"key-ab");
                    f.Copy(0).Int(1).Int(2).Op(qoAdd);
                    f.Copy(0).Int(0).At(4, qvInteger).Int(0).Branch(qrNotEqual);
                  },
                  rsCount, true});
  TQelImageBuilder b;
  const std::vector<std::int32_t> starts = AddFrameRows(b, rows);
  // Without the hook twice: as the plan chooses (translated steps first
  // where the shapes would need a handler, else where a shape cannot run),
  // and with every translated step first.
  Machine stepped(b), direct(b), translated(b);
  for (Machine* m : {&stepped, &direct, &translated}) AddStepData(*m);
  {
    const TQelRegionsOff noRegions;
    QelSetTranslatedFirst(true);
    translated.pe->OpCodes().RunPlan();
    QelSetTranslatedFirst(false);
  }
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  const std::string nearNil[] = {BytesNearNil(stepped), BytesNearNil(direct), BytesNearNil(translated)};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    TQelExecutionContext::TStepCounts counts[2];
    direct.ctx->StepCounts = &counts[0];
    translated.ctx->StepCounts = &counts[1];
    for (Machine* m : {&stepped, &direct, &translated}) m->ctx->RunAt(starts[i]);
    for (Machine* m : {&direct, &translated}) {
      EXPECT_EQ(m->errors, stepped.errors);
      EXPECT_EQ(Leftovers(*m), Leftovers(stepped));
    }
    if (rows[i].runs != rsCount) {
      EXPECT_GT(counts[1].Shapes[rows[i].runs], 0u);
    }
    EXPECT_EQ(BytesNearNil(stepped), nearNil[0]);
    EXPECT_EQ(BytesNearNil(direct), nearNil[1]);
    EXPECT_EQ(BytesNearNil(translated), nearNil[2]);
    EXPECT_LE(counts[0].Handlers, rows[i].handlers);
    EXPECT_LE(counts[1].Handlers, rows[i].handlers);
    if (!rows[i].givesUp) {
      EXPECT_EQ(counts[0].GiveUps, 0u);
      EXPECT_EQ(counts[1].GiveUps, 0u);
    }
    for (Machine* m : {&stepped, &direct, &translated}) m->ctx->Stack().PopCount(m->ctx->Stack().Top());
  }
  // The row outside the heap raised, and in the same words.
  EXPECT_FALSE(stepped.errors.empty());
}

// Loops run as regions (code made for the kinds their locals hold, run in
// one call) against the steps one by one: integers wrapping at their
// widths, Doubles with Integers in the x87's 80 bits and NaN, elements and
// fields stored across sizes and kinds, variables operated on in place,
// texts ordered where they lie; a statement that cannot run (a row outside
// the heap, a text holder of nil) leaves the region where the steps go on
// or raise, and a loop whose first statement cannot run is left to them.
TEST(ScriptExecution, RegionsGiveWhatTheStepsGive) {
  struct Row {
    std::string name;
    std::function<void(Frame&)> emit;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Row> rows;
  rows.push_back({"wide integers wrapping at their widths, mixed widths, bit operations", [](Frame& f) {
                    f.Int(0x7FFFFFF0).Wide(0x7FFFFFFFFFFFFFF0).Int(5);  // x y z
                    f.Rounds(6, [&] {
                      f.Copy(0).Int(3).Op(qoMultiply).Int(7).Op(qoAdd).StoreTo(0);
                      f.Copy(1).Copy(0).Op(qoAdd).StoreTo(1);
                      f.Copy(2).Copy(1).Op(qoBitXor).StoreTo(2);
                      f.Copy(1).Int(-3).Op(qoMultiply).StoreTo(1);
                      f.Copy(0).Copy(2).Op(qoBitAnd).Copy(1).Op(qoBitOr).StoreTo(2);
                      f.Inc(0, 0x7FFFFFFF).Inc(1, -5);
                      f.Copy(0).Inc(0, 9).StoreTo(2);  // z := x before x changes
                    });
                  }});
  rows.push_back({"Int64s with Int64s: wrapping, and relations their low words alone get wrong", [](Frame& f) {
                    f.Wide(0x100000005).Wide(5).Wide(0x7FFFFFFFFFFFFFF0).Int(0);  // a b w c
                    f.Rounds(4, [&] {
                      f.Copy(0).Copy(1).If(qrEqual, [&] { f.Inc(3); });
                      f.Copy(0).Copy(1).If(qrNotEqual, [&] { f.Inc(3, 10); });
                      f.Copy(1).Copy(0).If(qrLess, [&] { f.Inc(3, 100); });
                      f.Copy(0).Copy(1).If(qrLessOrEqual, [&] { f.Inc(3, 1000); });
                      f.Copy(2).Copy(0).If(qrGreater, [&] { f.Inc(3, 10000); });
                      f.Copy(2).Copy(1).If(qrGreaterOrEqual, [&] { f.Inc(3, 100000); });
                      f.Copy(2).Copy(0).Op(qoAdd).StoreTo(2);
                      f.Copy(2).Wide(3).Op(qoMultiply).StoreTo(2);
                      f.Copy(0).Copy(2).Op(qoSubtract).StoreTo(0);
                      f.Copy(1).Wide(0x100000000).Op(qoAdd).StoreTo(1);
                    });
                  }});
  // 1 + this rounds apart in 80 bits and in 64 (the x87's sum is rounded twice).
  const double halfUlpAndMore = std::ldexp(1.0, -53) + std::ldexp(1.0, -78);
  rows.push_back({"Doubles with Integers and Int64s in 80 bits, division, NaN", [nan, halfUlpAndMore](Frame& f) {
                    f.Dbl(1.0).Int(3).Wide(std::int64_t{1} << 60).Dbl(nan).Int(0);  // d i w n c
                    f.Dbl(1.0).Dbl(halfUlpAndMore).Dbl(0);                         // one h e
                    f.Rounds(5, [&] {
                      f.Copy(5).Copy(6).Op(qoAdd).Copy(7).Op(qoAdd).StoreTo(7);
                      f.Copy(0).Dbl(3.0).Op(qoDivide).Copy(1).Op(qoAdd).StoreTo(0);
                      f.Copy(0).Copy(2).Op(qoAdd).Copy(2).Op(qoSubtract).StoreTo(0);
                      f.Copy(3).Copy(3).If(qrNotEqual, [&] { f.Inc(4); });
                      f.Copy(0).Copy(3).If(qrGreater, [&] { f.Inc(4, 10); });
                      f.Copy(1).Copy(0).If(qrLess, [&] { f.Inc(4, 100); });
                      f.Copy(0).Dbl(1.0).If(qrGreaterOrEqual, [&] { f.Inc(1); });
                    });
                  }});
  rows.push_back({"elements stored across sizes and kinds", [](Frame& f) {
                    f.Global(2).Int(0);  // a i
                    f.Rounds(3, [&] {
                      f.Copy(0).Copy(1).At(4, qvInteger);
                      f.Copy(0).Copy(1).At(4, qvInteger).Int(2).Op(qoMultiply).Copy(1).Op(qoAdd).StoreThrough();
                      f.Copy(0).Int(1).At(8, qvInt64).Copy(1).StoreThrough();  // an Integer into eight bytes
                      f.Copy(0).Int(0).At(4, qvInteger).Inc(-1, 3).Pop();
                      f.Inc(1);
                    });
                    for (std::int32_t k = 0; k < 4; ++k) f.Copy(0).Int(k).At(4, qvInteger).Detach();
                  }});
  rows.push_back({"nested elements and fields; a row outside the heap raises", [](Frame& f) {
                    f.Global(0).Global(1).Dbl(0).Int(0);  // a o s i
                    f.Rounds(4, [&] {
                      f.Copy(2).Copy(0).Copy(3).At(4, qvPointer).Int(1).At(8, qvDouble).Copy(1).Field(8, qvDouble);
                      f.Op(qoMultiply).Op(qoAdd).StoreTo(2);
                      f.Copy(1).Field(0, qvInteger).Copy(1).Field(0, qvInteger).Copy(3).Op(qoAdd).StoreThrough();
                      f.Copy(1).Field(0, qvInteger).Inc(-1, 2).Pop();
                      // s := o.d while o.d := s * 2 (the copy taken before the store)
                      f.Copy(1).Field(8, qvDouble).Detach();
                      f.Copy(1).Field(8, qvDouble).Copy(2).Dbl(2.0).Op(qoMultiply).StoreThrough().StoreTo(2);
                      f.Copy(1).Field(8, qvInt64).Inc(-1, 1).Pop();
                      // s := s + o.a[0][i mod 2]
                      f.Copy(2).Copy(1).Field(16, qvPointer).Int(0).At(4, qvPointer).Copy(3).Int(1).Op(qoBitAnd);
                      f.At(8, qvDouble).Op(qoAdd).StoreTo(2);
                      f.Inc(3);
                    });
                  }});
  rows.push_back({"variables pushed shared and operated on in place", [](Frame& f) {
                    f.Int(1).Dbl(0.5).Int(0);  // x d y
                    f.Rounds(3, [&] {
                      f.Shared(0).Int(3).Op(qoMultiply).Pop();
                      f.Shared(1).Copy(1).Op(qoAdd).Pop();
                      f.Copy(0).StoreTo(2);
                    });
                  }});
  rows.push_back({"texts ordered where they lie, a holder of nil among them", [](Frame& f) {
                    f.Global(3).Str(u"key-a").Int(0).Int(0).Global(6);  // t s i c o
                    f.Rounds(kStepTextCount, [&] {
                      f.Copy(0).Copy(2).At(4, qvString).Copy(1).If(qrEqual, [&] { f.Inc(3); });
                      f.Copy(4).Field(0, qvString).Copy(0).Copy(2).At(4, qvString).If(qrNotEqual, [&] { f.Inc(3, 1000); });
                      f.Copy(0).Copy(2).At(4, qvString).Copy(0).Int(0).At(4, qvString).If(qrLess, [&] { f.Inc(3, 10); });
                      f.Inc(2);
                    });
                    // The last round's holder lies outside the heap: the steps raise.
                    f.Rounds(2, [&] {
                      f.Copy(0).Copy(2).Int(kStepTextCount).Op(qoSubtract).Int(0x4000000).Op(qoMultiply).At(4, qvString);
                      f.Copy(1).If(qrEqual, [&] { f.Inc(3); });
                      f.Inc(2);
                    });
                  }});
  rows.push_back({"loops tested at their heads, nested, the inner one left from inside", [](Frame& f) {
                    f.Int(0).Int(0).Int(0);  // i j s
                    auto outer = f.b.NewLabel(), outerEnd = f.b.NewLabel(), inner = f.b.NewLabel(),
                         innerEnd = f.b.NewLabel();
                    auto test = [&f](std::uint8_t relation, std::uint8_t jump, TQelImageBuilder::Label to) {
                      f.b.Emit(ocCompare, KS(relation));
                      f.b.EmitJump(jump, to);
                      f.height -= 2;
                    };
                    f.b.Bind(outer);  // while i < 6
                    f.Copy(0).Int(6);
                    test(qrGreaterOrEqual, ocJumpIfNotZero, outerEnd);
                    f.Int(0).StoreTo(1);
                    f.b.Bind(inner);  // while j < i
                    f.Copy(1).Copy(0);
                    test(qrLess, ocJumpIfZero, innerEnd);
                    f.Copy(2).Copy(1).Op(qoAdd).StoreTo(2);
                    f.Copy(2).Int(20);  // left when s > 20
                    test(qrGreater, ocJumpIfNotZero, innerEnd);
                    f.Inc(1);
                    f.b.EmitJump(ocJumpA, inner);
                    f.b.Bind(innerEnd);
                    f.Inc(0);
                    f.b.EmitJump(ocJumpA, outer);
                    f.b.Bind(outerEnd);
                  }});
  rows.push_back({"a first statement that cannot run: the steps raise", [](Frame& f) {
                    f.Nil().Int(0);  // p i
                    f.Rounds(2, [&] { f.Copy(0).Copy(1).At(4, qvInteger).Detach().StoreTo(1); });
                  }});
  TQelImageBuilder b;
  const std::vector<std::int32_t> starts = AddFrameRows(b, rows);
  Machine stepped(b), direct(b);
  for (Machine* m : {&stepped, &direct}) AddStepData(*m);
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  const std::string nearNil[] = {BytesNearNil(stepped), BytesNearNil(direct)};
  const TQelRunPlan& plan = direct.pe->OpCodes().RunPlan();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    TQelExecutionContext::TStepCounts counts;
    direct.ctx->StepCounts = &counts;
    for (Machine* m : {&stepped, &direct}) m->ctx->RunAt(starts[i]);
    EXPECT_EQ(direct.errors, stepped.errors);
    EXPECT_EQ(Leftovers(direct), Leftovers(stepped));
    EXPECT_EQ(BytesNearNil(stepped), nearNil[0]);
    EXPECT_EQ(BytesNearNil(direct), nearNil[1]);
    // The row's loop was made into a region and entered.
    const std::int32_t end = i + 1 < rows.size() ? starts[i + 1] : b.Here();
    bool made = false;
    for (const TQelRegionSite& site : plan.Regions)
      made = made || (site.Head >= starts[i] && site.Head < end && site.Code);
    EXPECT_TRUE(made);
    EXPECT_GT(counts.Shapes[rsRegion], 0u);
    for (Machine* m : {&stepped, &direct}) m->ctx->Stack().PopCount(m->ctx->Stack().Top());
  }
  EXPECT_FALSE(stepped.errors.empty());
}

// A position whose shape gives up on the kinds it meets every round (an
// element of pointers compared with nil) while its translated step runs
// comes to run the translated step first; the shape is seen only for the
// first rounds, and the loop gives what the steps give.
TEST(ScriptExecution, TranslatedStepsRunFirstWhereTheShapeKeepsGivingUp) {
  constexpr std::int32_t kRounds = 64;
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t start = b.Here();
  // slots: a (global 0: kRounds pointers, every fourth nil), i, n, p (nil)
  b.Emit(ocPushVarCopy, 0, F(1));
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPushPointer, 0);
  auto loop = b.NewLabel(), skip = b.NewLabel();
  b.Bind(loop);
  const std::int32_t test = b.Here();
  // if a[i * 4] <> p then skip
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocPushIntA, 4);
  b.Emit(ocOperate, KS(qoMultiply));
  b.Emit(ocIndexRef, KS(qvPointer));
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocCompare, KS(qrNotEqual));
  b.EmitJump(ocJumpIfNotZero, skip);
  b.Emit(ocLocalIncrement, -1, 1);  // Inc(n)
  b.Bind(skip);
  b.Emit(ocLocalIncrement, -2, 1);  // Inc(i)
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushIntA, kRounds);
  b.Emit(ocCompare, KS(qrLess));
  b.EmitJump(ocJumpIfNotZero, loop);
  b.Emit(ocJumpA, 0);
  const TQelRegionsOff noRegions;
  Machine stepped(b), direct(b);
  for (Machine* m : {&stepped, &direct}) {
    const TQelAddr items = m->heap.AllocZeroed(kRounds * 4);
    for (std::int32_t i = 0; i < kRounds; ++i) {
      const std::uint32_t item = i % 4 ? items : 0;
      std::memcpy(m->heap.Ptr(items + static_cast<TQelAddr>(i) * 4, 4), &item, 4);
    }
    PQelVarData g = m->data->GlobalStack().PushNew(qvPointer);
    std::memcpy(m->heap.Ptr(g->Data, 4), &items, 4);
  }
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  TQelExecutionContext::TStepCounts counts;
  direct.ctx->StepCounts = &counts;
  for (Machine* m : {&stepped, &direct}) m->ctx->RunAt(start);
  EXPECT_TRUE(direct.errors.empty());
  EXPECT_EQ(Leftovers(direct), Leftovers(stepped));
  EXPECT_EQ(direct.Value<std::int32_t>(2), kRounds / 4);
  const std::uint8_t shape = direct.pe->OpCodes().RunPlan().Shapes[static_cast<std::size_t>(test)];
  EXPECT_EQ(shape, rsElementTest);
  EXPECT_GT(counts.Shapes[shape], 0u);
  EXPECT_LT(counts.Shapes[shape], kRounds / 4);
  EXPECT_GT(counts.Shapes[rsTranslated], kRounds / 2);
  EXPECT_EQ(counts.GiveUps, 0u);
}

// A loop whose body (an element sum or store) and closing increment-and-test
// run their rounds as one step leaves what the steps leave: Double sums that
// are exact and that are not (one where rounding twice, as the x87 does,
// differs from rounding once), overflow and NaN, Integer and Int64 counters,
// constant and variable limits, j := j + i and j := i + j, and elements
// out of the heap's range on the first round.
TEST(ScriptExecution, LoopsRunInOneStepGiveWhatTheStepsGive) {
  // Locals by name; Off gives the operand of one at the current height.
  struct Frame {
    std::vector<char> names;
    std::int32_t Off(char n) const {
      const auto at = std::find(names.begin(), names.end(), n) - names.begin();
      return static_cast<std::int32_t>(at) - static_cast<std::int32_t>(names.size()) + 1;
    }
  };
  auto elementRef = [](TQelImageBuilder& b, Frame& f, char array, char index, std::int32_t size, std::uint8_t kind) {
    b.Emit(ocPushVarCopy, f.Off(array));
    f.names.push_back('.');
    b.Emit(ocPushVarCopy, f.Off(index));
    f.names.pop_back();
    b.Emit(ocPushIntA, size);
    b.Emit(ocOperate, KS(qoMultiply));
    b.Emit(ocIndexRef, KS(kind));
  };
  // Pushed as constants: numbers the loop keeps in their slots.
  auto newVar = [](TQelImageBuilder& b, Frame& f, char n, std::uint8_t kind, std::int64_t v) {
    if (kind == qvInteger) b.Emit(ocPushIntA, static_cast<std::int32_t>(v)); else Emit64(b, ocPushInt64, static_cast<std::uint64_t>(v));
    f.names.push_back(n);
  };
  // for i := first while i < limit: s := s <op> a[i]; with nil, a is nil
  // (nothing filled) and the limit stays the number of values.
  auto sum = [&](std::vector<double> values, std::uint8_t op, std::uint8_t counter, bool limitVariable,
                 std::int64_t first, bool nil = false) {
    return [=](TQelImageBuilder& b) {
      static int types = 0;
      const std::int32_t type = programs::AddArrayType(b, u"TSum" + std::u16string(1, char16_t(u'A' + types++)), 8, qvDouble);
      Frame f;
      if (nil) b.Emit(ocPushPointer, 0); else programs::NewArray(b, type, static_cast<std::int32_t>(values.size()));
      f.names.push_back('a');
      newVar(b, f, 'i', qvInteger, 0);
      for (std::size_t k = 0; !nil && k < values.size(); ++k) {
        b.Emit(ocPushIntA, static_cast<std::int32_t>(k));
        b.Emit(ocPopToVar, f.Off('i') - 1);
        elementRef(b, f, 'a', 'i', 8, qvDouble);
        EmitDouble(b, ocPushDouble, values[k]);
        b.Emit(ocStoreToOffset, -1);
        b.Emit(ocPopA);
      }
      EmitDouble(b, ocPushDouble, 0.0);
      f.names.push_back('s');
      if (limitVariable) newVar(b, f, 'y', qvInt64, static_cast<std::int64_t>(values.size()));
      newVar(b, f, 'c', counter, first);
      auto head = b.NewLabel(), end = b.NewLabel();
      b.Bind(head);
      b.Emit(ocPushVarCopy, 0);
      if (limitVariable) b.Emit(ocPushVarCopy, f.Off('y') - 1); else b.Emit(ocPushIntA, static_cast<std::int32_t>(values.size()));
      b.Emit(ocCompare, KS(qrGreaterOrEqual));
      b.EmitJump(ocJumpIfNotZero, end);
      b.Emit(ocPushVarCopy, f.Off('s'));
      f.names.push_back('.');
      elementRef(b, f, 'a', 'c', 8, qvDouble);
      b.Emit(ocOperate, KS(op));
      b.Emit(ocPopToVar, f.Off('s'));  // '.' stands for the result now
      f.names.pop_back();
      b.Emit(ocLocalIncrement, 0, 1);
      b.EmitJump(ocJumpA, head);
      b.Bind(end);
      b.Emit(ocLocalFreeArray, f.Off('a'));
    };
  };
  // for j := first while j <= limit: a[j] := operand; j := j + i (or i + j)
  auto store = [&](bool operandVariable, bool targetFirst, bool limitVariable, std::uint8_t counter, std::int64_t first,
                   bool nil = false) {
    return [=](TQelImageBuilder& b) {
      static int types = 0;
      const std::int32_t type = programs::AddArrayType(b, u"TStore" + std::u16string(1, char16_t(u'A' + types++)), 4, qvInteger);
      Frame f;
      if (nil) b.Emit(ocPushPointer, 0); else programs::NewArray(b, type, 24);
      f.names.push_back('a');
      newVar(b, f, 'i', qvInteger, 3);
      if (limitVariable) newVar(b, f, 'y', qvInteger, 20);
      newVar(b, f, 'j', counter, first);
      auto head = b.NewLabel(), end = b.NewLabel();
      b.Bind(head);
      b.Emit(ocPushVarCopy, 0);
      if (limitVariable) b.Emit(ocPushVarCopy, f.Off('y') - 1); else b.Emit(ocPushIntA, 20);
      b.Emit(ocCompare, KS(qrGreater));
      b.EmitJump(ocJumpIfNotZero, end);
      elementRef(b, f, 'a', 'j', 4, qvInteger);
      f.names.push_back('.');
      if (operandVariable) b.Emit(ocPushVarCopy, f.Off('i')); else Emit64(b, ocPushInt64, 0x500000007ULL);
      b.Emit(ocStoreToOffset, -1);
      b.Emit(ocPopA);
      f.names.pop_back();
      b.Emit(ocPushVarCopy, f.Off(targetFirst ? 'j' : 'i'));
      f.names.push_back('.');
      b.Emit(ocPushVarCopy, f.Off(targetFirst ? 'i' : 'j'));
      f.names.pop_back();
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopToVar, f.Off('j') - 1);
      b.EmitJump(ocJumpA, head);
      b.Bind(end);
      // s := s * 3 + a[k] for every k
      newVar(b, f, 's', qvInt64, 0);
      newVar(b, f, 'k', qvInteger, 0);
      auto check = b.NewLabel(), done = b.NewLabel();
      b.Bind(check);
      b.Emit(ocPushVarCopy, 0);
      b.Emit(ocPushIntA, 24);
      b.Emit(ocCompare, KS(qrGreaterOrEqual));
      b.EmitJump(ocJumpIfNotZero, done);
      b.Emit(ocPushVarCopy, f.Off('s'));
      b.Emit(ocPushIntA, 3);
      b.Emit(ocOperate, KS(qoMultiply));
      f.names.push_back('.');
      elementRef(b, f, 'a', 'k', 4, qvInteger);
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopToVar, f.Off('s'));
      f.names.pop_back();
      b.Emit(ocLocalIncrement, 0, 1);
      b.EmitJump(ocJumpA, check);
      b.Bind(done);
      b.Emit(ocLocalFreeArray, f.Off('a'));
    };
  };
  const double twice = std::ldexp(1.0, -53) + std::ldexp(1.0, -105);  // 1 + it rounds twice to 1, once to 1 + 2^-52
  const std::vector<double> inexact = {0.1, 0.2, 0.3, 1e16, 1.0, 1.0, -1e16, 1.0 / 3, 3.3e-310, -0.1};
  const TNamedPrograms programs = {
      {"exact Doubles", sum({0.5, 1.5, 2.0, -4.0, 8.25}, qoAdd, qvInteger, false, 0)},
      {"inexact Doubles", sum(inexact, qoAdd, qvInt64, true, 0)},
      {"rounded twice", sum({1.0, twice, twice, 1.0, twice}, qoAdd, qvInteger, true, 0)},
      {"subtracted", sum(inexact, qoSubtract, qvInteger, false, 1)},
      {"multiplied", sum({1.0, 1.1, 1.3, 1e300, 1e10, 0.5}, qoMultiply, qvInt64, false, 0)},
      {"overflow, then NaN", sum({1e308, 1e308, -1e308, std::nan(""), 2.0}, qoAdd, qvInteger, false, 0)},
      {"sum outside the heap", sum({1.0, 2.0}, qoAdd, qvInteger, false, -0x10000000)},
      {"store, constant operand", store(false, true, false, qvInteger, 2)},
      {"store, variable operand and limit", store(true, true, true, qvInt64, 1)},
      {"store, j := i + j", store(true, false, false, qvInteger, 0)},
      {"store, j := i + j into Int64", store(false, false, true, qvInt64, 5)},
      {"store outside the heap", store(false, true, false, qvInteger, -0x20000000)},
      // The first element reached lies in the empty text (8), the first block (16).
      {"sum over nil from 1", sum({1.0, 2.0, 3.0}, qoAdd, qvInteger, false, 1, true)},
      {"sum over nil from 2", sum({1.0, 2.0, 3.0}, qoAdd, qvInt64, false, 2, true)},
      {"store into nil from 2", store(false, true, false, qvInteger, 2, true)},
      {"store into nil from 4", store(true, true, true, qvInteger, 4, true)},
  };
  TQelImageBuilder b;
  const std::vector<std::int32_t> starts = AddInTurn(b, programs);
  Machine stepped(b), direct(b);
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  std::vector<std::uint8_t> shapes(direct.pe->OpCodes().RunShapes(), direct.pe->OpCodes().RunShapes() + b.Here());
  EXPECT_EQ(std::count(shapes.begin(), shapes.end(), rsAccumulateLoop), 9);
  EXPECT_EQ(std::count(shapes.begin(), shapes.end(), rsStoreLoop), 7);
  // Addresses are the heap's business: an array's kind is compared, an
  // error's class and message without the address.
  auto values = [](Machine& m) {
    auto out = Leftovers(m);
    for (auto& [kind, bytes] : out)
      if (kind == qvDynArray) bytes.clear();
    return out;
  };
  auto errors = [](const Machine& m) {
    std::vector<std::string> out;
    for (const std::string& e : m.errors) out.push_back(e.substr(0, e.find(" at address")));
    return out;
  };
  const std::string nearNil[] = {BytesNearNil(stepped), BytesNearNil(direct)};
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(programs[i].first);
    stepped.ctx->RunAt(starts[i]);
    direct.ctx->RunAt(starts[i]);
    EXPECT_EQ(errors(direct), errors(stepped));
    EXPECT_EQ(values(direct), values(stepped));
    EXPECT_EQ(BytesNearNil(stepped), nearNil[0]);
    EXPECT_EQ(BytesNearNil(direct), nearNil[1]);
    for (Machine* m : {&stepped, &direct}) m->ctx->Stack().PopCount(m->ctx->Stack().Top());
  }
  EXPECT_EQ(direct.errors.size(), 6u);  // the two outside the heap, the four on nil
}

// A loop that runs its rounds as one step still takes attention between
// rounds: endless ones (the counter steps by 0) end when asked.
TEST(ScriptExecution, LoopsRunInOneStepTakeAttention) {
  // The loop runs as a region or, without regions, in one step: either
  // takes attention where a round's body begins (the region tests the loop
  // at the end of a round, as it jumps back).
  for (const bool region : {false, true})
  for (bool storeLoop : {false, true}) {
    SCOPED_TRACE(storeLoop ? "store" : "sum");
    SCOPED_TRACE(region ? "region" : "one step");
    std::optional<TQelRegionsOff> noRegions;
    if (!region) noRegions.emplace();
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    const std::int32_t type = programs::AddArrayType(b, u"TEndless", 8, qvDouble);
    const std::int32_t start = b.Here();
    programs::NewArray(b, type, 4);                      // [a]
    EmitDouble(b, ocPushDouble, 0.0);                    // [a, s]
    b.Emit(ocPushIntA, 0);                               // [a, s, z]
    b.Emit(ocPushIntA, 0);                               // [a, s, z, i]
    auto head = b.NewLabel(), end = b.NewLabel();
    const std::int32_t headAt = b.Here();
    b.Bind(head);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushIntA, 4);
    b.Emit(ocCompare, KS(qrGreaterOrEqual));
    b.EmitJump(ocJumpIfNotZero, end);
    const std::int32_t body = b.Here();
    if (storeLoop) {
      b.Emit(ocPushVarCopy, -3);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushIntA, 8);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(qvDouble));
      EmitDouble(b, ocPushDouble, 2.5);
      b.Emit(ocStoreToOffset, -1);
      b.Emit(ocPopA);
      b.Emit(ocPushVarCopy, 0);   // i := i + z
      b.Emit(ocPushVarCopy, -2);
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopToVar, -1);
    } else {
      b.Emit(ocPushVarCopy, -2);  // s := s + a[i]
      b.Emit(ocPushVarCopy, -4);
      b.Emit(ocPushVarCopy, -2);
      b.Emit(ocPushIntA, 8);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(qvDouble));
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopToVar, -3);
      b.Emit(ocLocalIncrement, 0, 0);
    }
    b.EmitJump(ocJumpA, head);
    b.Bind(end);
    b.Emit(ocJumpA, 0);
    Machine m(b);
    EXPECT_EQ(int{m.pe->OpCodes().RunShapes()[body]}, int{storeLoop ? rsStoreLoop : rsAccumulateLoop});
    EXPECT_EQ(QelStepAt(m.pe->OpCodes().RunPlan(), static_cast<std::size_t>(headAt)) == rsRegion, region);
    // Attention is raised again and again until it is answered between the
    // rounds (where they begin): an answer on the way into the loop does
    // not count, so the case is reached however slowly the run starts. The
    // loop is endless: a loop that never takes attention never returns.
    std::vector<std::int32_t> seen;
    m.ctx->OnAttention = [&seen, body](TQelExecutionContext& c) {
      c.Attention = false;
      seen.push_back(c.Ip);
      if (c.Ip == body) c.Stop = true;
    };
    std::atomic<bool> ended{false};
    std::thread asker([&m, &ended] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!ended) {
        if (std::chrono::steady_clock::now() > giveUp) {
          std::fprintf(stderr, "the loop run in one step never takes attention\n");
          std::fflush(stderr);
          std::_Exit(1);  // the run cannot be ended otherwise
        }
        m.ctx->Attention = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    m.ctx->RunAt(start);
    ended = true;
    asker.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), body);
    EXPECT_TRUE(m.errors.empty());
  }
}

// The common sequences are found where they stand, and only there: a
// sequence not found runs one step at a time (right, but slow), one found
// wrongly would skip a check.
TEST(ScriptExecution, RunShapesFindTheCommonSequences) {
  struct Case {
    const char* name;
    std::function<void(TQelImageBuilder&)> emit;
    std::uint8_t shape;  // at the first operation emitted
  };
  auto compareJump = [](std::uint8_t relation, std::uint8_t jump, std::int32_t target) {
    return [=](TQelImageBuilder& b) {
      b.Emit(ocPushVarCopy, 0);
      b.Emit(ocPushIntA, 10);
      b.Emit(ocCompare, KS(relation));
      b.Emit(jump, target);
    };
  };
  auto operateAssign = [](std::uint8_t operation, std::int32_t flag) {
    return [=](TQelImageBuilder& b) {
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocOperate, KS(operation));
      b.Emit(ocPopToVar, -2, flag);
    };
  };
  // o.f := o.g <op> operand: the operand's emitter, the store's offset.
  auto fieldUpdate = [](std::function<void(TQelImageBuilder&)> operand, std::int32_t store, std::uint8_t addressFlag) {
    return [=](TQelImageBuilder& b) {
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocFieldRef, 0, F(qvInteger));
      b.Emit(ocPushVarCopy, -2);
      b.Emit(ocFieldRef, 8, F(qvInt64, addressFlag));
      b.Emit(ocDetach);
      operand(b);
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocStoreToOffset, store);
      b.Emit(ocPopA);
    };
  };
  auto accumulate = [](std::int32_t flag) {
    return [=](TQelImageBuilder& b) {
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushVarCopy, -3);
      b.Emit(ocPushVarCopy, -3);
      b.Emit(ocPushIntB, 8);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(qvDouble));
      b.Emit(ocOperate, KS(qoAdd));
      b.Emit(ocPopToVar, -2, flag);
    };
  };
  // o.f := o'.g + operands (each an emitter, added in turn), o the local
  // at -1, o' the one at `from`.
  using Emitter = std::function<void(TQelImageBuilder&)>;
  auto fieldAppend = [](std::uint8_t kind, std::vector<Emitter> operands, std::int32_t from = -1, std::int32_t g = 0) {
    return [=](TQelImageBuilder& b) {
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocFieldRef, 0, F(kind));
      b.Emit(ocPushVarCopy, from - 1);
      b.Emit(ocFieldRef, g, F(kind));
      b.Emit(ocDetach);
      for (const Emitter& operand : operands) {
        operand(b);
        b.Emit(ocOperate, KS(qoAdd));
      }
      b.Emit(ocStoreToOffset, -1);
      b.Emit(ocPopA);
    };
  };
  const Emitter text = [](TQelImageBuilder& b) { b.Emit(ocPushString, 0); };
  const Emitter local = [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -3); };
  const Emitter itself = [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -2); b.Emit(ocFieldRef, 0, F(qvString)); };
  auto element = [](std::uint8_t kind, bool inField, bool sizeFirst) -> Emitter {
    return [=](TQelImageBuilder& b) {
      b.Emit(ocPushVarCopy, -3);
      if (inField) b.Emit(ocFieldRef, 8, F(qvDynArray));
      if (sizeFirst) b.Emit(ocPushIntA, 4);
      b.Emit(ocPushVarCopy, sizeFirst ? -5 : -4);
      if (!sizeFirst) b.Emit(ocPushIntA, 4);
      b.Emit(ocOperate, KS(qoMultiply));
      b.Emit(ocIndexRef, KS(kind));
    };
  };
  const Emitter nested = [=](TQelImageBuilder& b) {  // (a[i] + t)
    element(qvString, false, false)(b);
    b.Emit(ocPushVarCopy, -4);
    b.Emit(ocOperate, KS(qoAdd));
  };
  const Case cases[] = {
      {"text field := itself + constant", fieldAppend(qvString, {text}), rsAppendTexts},
      {"wide text field := itself + local", fieldAppend(qvWideString, {local}), rsAppendTexts},
      {"text field := itself + element", fieldAppend(qvString, {element(qvString, false, false)}), rsAppendTexts},
      {"text field := itself + element of an array field, size first, + constant",
       fieldAppend(qvString, {element(qvString, true, true), text}), rsAppendTexts},
      {"text field := itself + itself", fieldAppend(qvString, {itself}), rsAppendTexts},
      {"text field := itself + (element + local)", fieldAppend(qvString, {nested}), rsAppendTexts},
      {"text field := another object's field + constant", fieldAppend(qvString, {text}, -2), rsLocalFieldRef},
      {"text field := another field + constant", fieldAppend(qvString, {text}, -1, 8), rsLocalFieldRef},
      {"text field := itself + element of another kind", fieldAppend(qvString, {element(qvWideString, false, false)}), rsLocalFieldRef},
      {"text field := itself + global", fieldAppend(qvString, {[](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -3, F(1)); }}), rsLocalFieldRef},
      {"text local := itself + element + constant",
       [=](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); element(qvString, false, false)(b); b.Emit(ocOperate, KS(qoAdd)); text(b); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -2); },
       rsAppendTexts},
      {"wide text local pushed shared := itself + element of an array field",
       [=](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); element(qvWideString, true, false)(b); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopA); },
       rsAppendTexts},
      {"text local pushed shared := itself + element + itself",
       [=](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); element(qvString, false, false)(b); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPushVarCopy, -2); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopA); },
       rsPushShared},
      {"local := itself + local + local",
       [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -2); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPushVarCopy, -3); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -2); },
       rsPushVarCopy},
      {"text field := itself + a value pushed by the statement",
       fieldAppend(qvString, {[](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); }}), rsLocalFieldRef},
      {"field := field + constant", fieldUpdate([](TQelImageBuilder& b) { b.Emit(ocPushIntA, 1); }, -1, 0), rsFieldUpdate},
      {"field := field + Double constant", fieldUpdate([](TQelImageBuilder& b) { EmitDouble(b, ocPushDouble, 0.5); }, -1, 0), rsFieldUpdate},
      {"field := field + local", fieldUpdate([](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -3); }, -1, 0), rsFieldUpdate},
      {"field := field + text", fieldUpdate([](TQelImageBuilder& b) { b.Emit(ocPushString, 0); }, -1, 0), rsLocalFieldRef},
      {"field := field + global", fieldUpdate([](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0, F(1)); }, -1, 0), rsLocalFieldRef},
      {"stored further down", fieldUpdate([](TQelImageBuilder& b) { b.Emit(ocPushIntA, 1); }, -2, 0), rsLocalFieldRef},
      {"a field's address read", fieldUpdate([](TQelImageBuilder& b) { b.Emit(ocPushIntA, 1); }, -1, 1), rsLocalFieldRef},
      {"local := local + a[i]", accumulate(0), rsElementAccumulate},
      {"global := local + a[i]", accumulate(F(1)), rsPushVarCopy},
      {"pop, then a new variable", [](TQelImageBuilder& b) { b.Emit(ocPopA); b.Emit(ocPushNew, KS(qvInteger)); }, rsPopPushNew},
      {"pop, then a constant", [](TQelImageBuilder& b) { b.Emit(ocPopA); b.Emit(ocPushIntA, 1); }, rsPop},
      {"operation into a local", [](TQelImageBuilder& b) { b.Emit(ocOperate, KS(qoSubtract)); b.Emit(ocPopToVar, -1); }, rsOperateStore},
      {"operation into a global", [](TQelImageBuilder& b) { b.Emit(ocOperate, KS(qoSubtract)); b.Emit(ocPopToVar, 0, F(1)); }, rsOperate},
      {"jump when greater", compareJump(qrGreater, ocJumpIfNotZero, 2), rsJumpWhenGreater},
      {"jump when not greater", compareJump(qrGreater, ocJumpIfZero, 2), rsJumpWhenLessOrEqual},
      {"jump when not less", compareJump(qrLess, ocJumpIfZero, 3), rsJumpWhenGreaterOrEqual},
      {"jump when not equal", compareJump(qrEqual, ocJumpIfZero, 3), rsJumpWhenNotEqual},
      {"unknown relation", compareJump(99, ocJumpIfZero, 3), rsPushVarCopy},
      {"jump to the quiet end", compareJump(qrLess, ocJumpIfZero, 1), rsPushVarCopy},
      {"jump past the program", compareJump(qrLess, ocJumpIfZero, 5000), rsPushVarCopy},
      {"add into a local", operateAssign(qoAdd, 0), rsAddAssign},
      {"multiply into a local", operateAssign(qoMultiply, 0), rsOperateAssign},
      {"into a global", operateAssign(qoAdd, F(1)), rsPushVarCopy},
      {"copy of a global", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0, F(1)); b.Emit(ocPopToVar, -1); }, rsGeneric},
      {"local := local", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPopToVar, -1); }, rsCopyAssign},
      {"local <op> constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushIntB, 1); b.Emit(ocOperate, KS(qoSubtract)); }, rsOperateConst},
      {"increment then jump", [](TQelImageBuilder& b) { b.Emit(ocLocalIncrement, 0, 1); b.Emit(ocJumpA, 2); }, rsIncrementJump},
      {"increment then end", [](TQelImageBuilder& b) { b.Emit(ocLocalIncrement, 0, 1); b.Emit(ocJumpA, 0); }, rsLocalIncrement},
      {"call", [](TQelImageBuilder& b) { b.Emit(ocPushReturn, 9, 0); b.Emit(ocJumpB, 2); }, rsCall},
      {"text := text + constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushString, 0); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -2); }, rsTextAppend},
      {"text + constant into another local", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushString, 0); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -1); }, rsPushVarCopy},
      {"element read by an operation", [](TQelImageBuilder& b) { b.Emit(ocIndexRef, KS(qvDouble)); b.Emit(ocOperate, KS(qoAdd)); }, rsIndexRead},
      {"<op> a[i]", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -2); b.Emit(ocPushVarCopy, -2); b.Emit(ocPushIntB, 8); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvDouble)); b.Emit(ocOperate, KS(qoAdd)); }, rsElementRead},
      {"element address as a value", [](TQelImageBuilder& b) { b.Emit(ocIndexRef, KS(qvDouble) | (1 << 8)); b.Emit(ocOperate, KS(qoAdd)); }, rsGeneric},
      {"element kept as a reference", [](TQelImageBuilder& b) { b.Emit(ocIndexRef, KS(qvDouble)); b.Emit(ocPushIntA, 1); }, rsIndexRef},
      {"field kept as a reference", [](TQelImageBuilder& b) { b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocPushIntA, 1); }, rsFieldRef},
      {"field read into a value", [](TQelImageBuilder& b) { b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocDetach); }, rsFieldRead},
      {"field address as a value", [](TQelImageBuilder& b) { b.Emit(ocFieldRef, 8, F(qvInt64, 1)); b.Emit(ocDetach); }, rsGeneric},
      // Fields of a local object.
      {"o.f kept as a reference", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocPushIntA, 1); }, rsLocalFieldRef},
      {"o.f of a global object", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0, F(1)); b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocPushIntA, 1); }, rsGeneric},
      {"o.f read into a value", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvDouble)); b.Emit(ocDetach); }, rsLocalFieldRead},
      {"o.f of a text read", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvString)); b.Emit(ocDetach); }, rsLocalFieldRef},
      {"o.f's address", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvInt64, 1)); b.Emit(ocDetach); }, rsPushVarCopy},
      {"value + o.f", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvDouble)); b.Emit(ocOperate, KS(qoAdd)); }, rsLocalFieldOperate},
      {"o.f negated", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvDouble)); b.Emit(ocOperate, KS(qoNegate)); }, rsLocalFieldRef},
      {"Inc(o.f)", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvInteger)); b.Emit(ocLocalIncrement, 0, 1); b.Emit(ocPopA); }, rsFieldIncrement},
      {"Dec(o.f) of an Int64", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocLocalDecrement, 0, 1); b.Emit(ocPopB); }, rsFieldIncrement},
      {"Inc(o.f) of a Double", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvDouble)); b.Emit(ocLocalIncrement, 0, 1); b.Emit(ocPopA); }, rsLocalFieldRef},
      {"Inc of another variable", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 8, F(qvInteger)); b.Emit(ocLocalIncrement, -1, 1); b.Emit(ocPopA); }, rsLocalFieldRef},
      {"o.a[i]", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 0, F(qvDynArray)); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); }, rsFieldElementRef},
      {"o.a[i], size first", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0); b.Emit(ocFieldRef, 0, F(qvDynArray)); b.Emit(ocPushIntA, 4); b.Emit(ocPushVarShared, -2); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); }, rsFieldElementRef},
      {"o.a[i]'s address", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocFieldRef, 0, F(qvDynArray)); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger) | (1 << 8)); }, rsLocalFieldRef},
      {"store, then the reference popped", [](TQelImageBuilder& b) { b.Emit(ocStoreToOffset, -1); b.Emit(ocPopA); }, rsStorePop},
      {"store further down, then a pop", [](TQelImageBuilder& b) { b.Emit(ocStoreToOffset, -2); b.Emit(ocPopA); }, rsStoreToOffset},
      {"an operation beyond the set", [](TQelImageBuilder& b) { b.Emit(200); }, rsGeneric},
      // Other layouts of the same work.
      {"shared push only read", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0); b.Emit(ocPushIntA, 1); b.Emit(ocCompare, KS(qrLess)); }, rsPushVarCopy},
      {"shared push written in place", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0); b.Emit(ocPushIntA, 2); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocPopA); }, rsPushShared},
      {"shared push incremented in place", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0); b.Emit(ocPushIntA, 2); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopA); }, rsIncrementStore},
      {"shared push passed on", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0); b.Emit(ocPushReturn, 9, 0); }, rsPushShared},
      {"local := local + constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushIntA, 1); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -1); }, rsIncrementStore},
      {"local := local + constant, then a jump", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushIntA, 1); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -1); b.Emit(ocJumpA, 2); }, rsIncrementStoreJump},
      {"local := local + Int64 constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); Emit64(b, ocPushInt64, 1); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -1); }, rsIncrementStore},
      {"local := local + Int64 constant beyond Integer", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); Emit64(b, ocPushInt64, 0x80000000ULL); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -1); }, rsPushVarCopy},
      {"local := local + negative constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushIntA, -1); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -1); }, rsOperateConst},
      {"another local := local + constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushIntA, 1); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -2); }, rsOperateConst},
      {"jump when local < local", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushVarShared, -2); b.Emit(ocCompare, KS(qrLess)); b.Emit(ocJumpIfZero, 2); }, rsJumpWhenLocals},
      {"jump when local = nil", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushPointer, 0); b.Emit(ocCompare, KS(qrEqual)); b.Emit(ocJumpIfZero, 2); }, rsJumpWhenAddress},
      {"jump when local < nil", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocPushPointer, 0); b.Emit(ocCompare, KS(qrLess)); b.Emit(ocJumpIfZero, 2); }, rsPushVarCopy},
      {"local tested as it is", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, 0); b.Emit(ocJumpIfNotZero, 2); }, rsTestLocal},
      {"shared push tested", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0); b.Emit(ocJumpIfZero, 2); }, rsTestLocal},
      {"global tested", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, 0, F(1)); b.Emit(ocJumpIfZero, 2); }, rsGeneric},
      {"element reference", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushIntA, 1); }, rsElementRef},
      {"element size first", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); b.Emit(ocPushIntA, 4); b.Emit(ocPushVarShared, -2); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushIntA, 1); }, rsElementRef},
      {"local := local + a[i], size first", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -3); b.Emit(ocPushIntB, 8); b.Emit(ocPushVarCopy, -4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvDouble)); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopToVar, -2); }, rsElementAccumulate},
      {"local + a[i] in place", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); b.Emit(ocPushVarShared, -3); b.Emit(ocPushIntB, 8); b.Emit(ocPushVarShared, -4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvDouble)); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopA); }, rsElementAccumulate},
      {"field := operand + field", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocPushVarCopy, -2); b.Emit(ocPushVarShared, -3); b.Emit(ocFieldRef, 8, F(qvInt64)); b.Emit(ocDetach); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocStoreToOffset, -1); b.Emit(ocPopA); }, rsFieldUpdate},
      {"local := value, then read again", [](TQelImageBuilder& b) { b.Emit(ocPopToVar, -1); b.Emit(ocPushVarCopy, 0); }, rsStoreReload},
      {"local := value, then another local read", [](TQelImageBuilder& b) { b.Emit(ocPopToVar, -1); b.Emit(ocPushVarCopy, -1); }, rsPopToVar},
      {"a[i] := constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushIntA, 1); b.Emit(ocStoreToOffset, -1); b.Emit(ocPopA); }, rsElementStore},
      {"a[i] := local, size first", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); b.Emit(ocPushIntA, 4); b.Emit(ocPushVarShared, -2); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushVarCopy, -3); b.Emit(ocStoreToOffset, -1); b.Emit(ocPopA); }, rsElementStore},
      {"a[i] stored further down", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushIntA, 1); b.Emit(ocStoreToOffset, -2); b.Emit(ocPopA); }, rsElementRef},
      {"if a[i] <> constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushIntA, 0); b.Emit(ocCompare, KS(qrNotEqual)); b.Emit(ocJumpIfNotZero, 2); }, rsElementTest},
      {"if a[i] < local, size first", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); b.Emit(ocPushIntA, 4); b.Emit(ocPushVarShared, -2); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushVarShared, -3); b.Emit(ocCompare, KS(qrLess)); b.Emit(ocJumpIfZero, 2); }, rsElementTest},
      {"if a[i] <unknown relation> constant", [](TQelImageBuilder& b) { b.Emit(ocPushVarCopy, -1); b.Emit(ocPushVarCopy, -1); b.Emit(ocPushIntA, 4); b.Emit(ocOperate, KS(qoMultiply)); b.Emit(ocIndexRef, KS(qvInteger)); b.Emit(ocPushIntA, 0); b.Emit(ocCompare, KS(99)); b.Emit(ocJumpIfNotZero, 2); }, rsElementRef},
      {"text := text + constant in place", [](TQelImageBuilder& b) { b.Emit(ocPushVarShared, -1); b.Emit(ocPushString, 0); b.Emit(ocOperate, KS(qoAdd)); b.Emit(ocPopA); }, rsTextAppend},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    c.emit(b);
    b.Emit(ocJumpA, 0);
    std::unique_ptr<TQelPE> pe = b.Load();
    TQelOpCodes& ops = pe->OpCodes();
    const std::uint8_t* shapes = ops.RunShapes();
    EXPECT_EQ(int{shapes[2]}, int{c.shape});
    EXPECT_EQ(int{shapes[ops.Count() - 1]}, int{rsGeneric});  // a jump to 0 ends through its handler
    EXPECT_EQ(int{shapes[ops.Count()]}, int{rsOutside});
  }
}

// A list cut short right after a compare (a truncated image): its shapes are
// worked out without reading past its end, and the run stops at the end.
TEST(ScriptExecution, ListEndingInACompareRunsToItsEnd) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  b.Emit(ocPushIntA, 5);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocCompare, KS(qrLess));
  Machine m(b);
  TQelOpCodes& ops = m.pe->OpCodes();
  const std::uint8_t* shapes = ops.RunShapes();
  EXPECT_EQ(int{shapes[3]}, int{rsPushVarCopy});
  EXPECT_EQ(int{shapes[ops.Count()]}, int{rsOutside});
  m.ctx->RunAt(2);
  EXPECT_EQ(m.errors, std::vector<std::string>{"EQelRunTimeError: [6] Code position outside the program"});
  ASSERT_EQ(m.ctx->Stack().Top(), 2);
  EXPECT_EQ(ReadInt(m, 0), 5);
  EXPECT_EQ(ReadInt(m, 1), 0);
}

// An operation on a reference works on a copy of the value; a byte text is
// copied byte for byte, bytes that are not UTF-8 included.
TEST(ScriptExecution, DetachedByteTextKeepsItsBytes) {
  for (const std::uint8_t kind : {qvUTF8String, qvAnsiString, qvPAnsiChar}) {
    SCOPED_TRACE(int{kind});
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    b.Emit(ocPushIntA, 0);                         // replaced by the address
    b.Emit(ocPushVarAddress, 0, F(1));             // of global 0
    b.Emit(ocFieldRef, 0, F(kind));                // a reference on its storage
    b.Emit(ocPushString, b.AddString(u"x"));
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocJumpA, 0);
    Machine m(b);
    PQelVarData g = m.data->GlobalStack().PushNew(kind);
    TQelTextHolder::StoreBytes(m.heap, kind, *m.heap.At<TQelAddr>(g->Data), "\xFF" "A");
    m.ctx->RunAt(2);
    EXPECT_TRUE(m.errors.empty()) << m.errors.front();
    ASSERT_EQ(m.ctx->Stack().Top(), 1);
    PQelVarData c = m.Cell(0);
    EXPECT_FALSE(c->IsReference);
    const std::uint8_t joined = kind == qvPAnsiChar ? std::uint8_t{qvAnsiString} : kind;  // as an owned PAnsiChar would give
    ASSERT_EQ(c->VarKind, joined);
    EXPECT_EQ(TQelTextHolder::ReadBytes(m.heap, joined, *m.heap.At<TQelAddr>(c->Data)), "\xFF" "Ax");
    EXPECT_EQ(TQelTextHolder::ReadBytes(m.heap, kind, *m.heap.At<TQelAddr>(g->Data)), "\xFF" "A");  // the variable keeps its text
  }
}

// Global cell 0 of a random-program machine: the address of 64 bytes that
// the programs read and write as array elements and fields (the same
// contents, at the same address, in every machine made alike).
void AddElementBlock(Machine& m) {
  const TQelAddr block = m.heap.AllocZeroed(64);
  const double doubles[] = {2.5, -0.1, 1e300, std::numeric_limits<double>::quiet_NaN()};
  std::memcpy(m.heap.Ptr(block, 32), doubles, 32);
  const std::int64_t ints[] = {7, -3, 0x7FFFFFFF, -1};
  std::memcpy(m.heap.Ptr(block + 32, 32), ints, 32);
  PQelVarData g = m.data->GlobalStack().PushNew(qvPointer);
  std::memcpy(m.heap.Ptr(g->Data, 4), &block, 4);
}

// Random programs over the operations the loop runs inline (and the common
// sequences of them), mixed with values in cells and shared cells, Doubles,
// Singles and Currency, array elements, fields, field updates, sums over
// elements and calls of a method that reads a field: without a hook and with
// one, each must leave the same values and the same errors.
TEST(ScriptExecution, RandomProgramsRunAlikeWithAndWithoutHook) {
  std::mt19937 random(1234);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::int32_t values[] = {0, 1, 2, -1, 3, 0x7FFFFFFF, -0x7FFFFFFF - 1, 100};
  const double doubles[] = {0.1, -2.5, 1e308, -0.0, 3.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1.0 / 3};
  const std::uint8_t ops[] = {qoAdd, qoSubtract, qoMultiply, qoBitAnd, qoBitOr, qoBitXor, qoDivide};
  const std::uint8_t relations[] = {qrEqual, qrLess, qrGreater, qrGreaterOrEqual, qrLessOrEqual, qrNotEqual};
  const std::uint8_t kinds[] = {qvInteger, qvInt64, qvByte, qvDouble};
  // Element kinds and offsets into the element block: inside, misaligned,
  // at its end and far outside the heap.
  const std::uint8_t elementKinds[] = {qvDouble, qvInteger, qvInt64, qvByte, qvSingle};
  const std::int32_t offsets[] = {0, 8, 16, 24, 32, 40, 48, 56, 4, 0x40000000};
  auto value = [&] { return values[pick(8)]; };
  auto x = [&] { return -pick(3); };
  auto arith = [&]() -> std::uint8_t { return pick(3) ? ops[pick(3)] : (pick(2) ? std::uint8_t{qoDivide} : ops[pick(7)]); };

  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  // Method(v): v := v + field 0 (a Double) of the block; its caller keeps v.
  const std::int32_t method = b.Here();
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, 0, F(1));
  b.Emit(ocFieldRef, 0, F(qvDouble));
  b.Emit(ocDetach);
  b.Emit(ocOperate, KS(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.Emit(ocReturn);
  std::vector<std::int32_t> starts;
  for (int p = 0; p < 400; ++p) {
    starts.push_back(b.Here());
    auto end = b.NewLabel();
    for (int k = 0; k < 3; ++k) {
      b.Emit(ocPushIntA, value());
      Emit64(b, ocPushInt64, static_cast<std::uint64_t>(std::int64_t{value()} << pick(40)));
    }
    for (int unit = 0, units = 3 + pick(8); unit < units; ++unit) {
      const int shape = pick(27);
      switch (shape) {
        case 0: b.Emit(ocPushIntA, value()); break;
        case 1: Emit64(b, ocPushInt64, static_cast<std::uint64_t>(std::int64_t{value()} * 0x10001)); break;
        case 2: EmitDouble(b, ocPushDouble, value() / 4.0); break;
        case 3:  // a new variable, given a value before anyone reads it
          b.Emit(ocPushNew, KS(kinds[pick(4)]));
          b.Emit(ocPushIntA, value());
          b.Emit(ocPopToVar, -1);
          break;
        case 4: b.Emit(ocPushVarCopy, x()); break;
        case 5: b.Emit(ocPopToVar, x()); break;
        case 6: b.Emit(ocOperate, KS(ops[pick(7)])); break;
        case 7: b.Emit(ocCompare, KS(relations[pick(6)])); break;
        case 8: b.EmitJump(pick(2) ? ocJumpIfZero : ocJumpIfNotZero, end); break;
        case 9:
          b.Emit(ocPushVarCopy, x());
          b.Emit(ocPushIntA, value());
          b.Emit(ocCompare, KS(relations[pick(6)]));
          b.EmitJump(pick(2) ? ocJumpIfZero : ocJumpIfNotZero, end);
          break;
        case 10:
          b.Emit(ocPushVarCopy, x());
          b.Emit(ocPushIntA, value());
          b.Emit(ocOperate, KS(ops[pick(7)]));
          break;
        case 11:
          b.Emit(ocPushVarCopy, x());
          b.Emit(ocPushVarCopy, x());
          b.Emit(ocOperate, KS(ops[pick(7)]));
          b.Emit(ocPopToVar, x());
          break;
        case 12:
          b.Emit(ocLocalIncrement, x(), value());
          if (pick(2)) b.EmitJump(ocJumpA, end);
          break;
        case 13: b.Emit(ocPopA); break;
        case 14: b.Emit(ocPushVarShared, x()); break;
        case 15:
          b.Emit(ocPushVarCopy, x());
          b.Emit(ocPopToVar, x());
          break;
        case 16: EmitDouble(b, ocPushDouble, doubles[pick(8)]); break;
        case 17:  // local <op> element
          b.Emit(ocPushVarCopy, x());
          b.Emit(ocPushVarCopy, 0, F(1));
          b.Emit(ocPushIntA, offsets[pick(10)]);
          b.Emit(ocIndexRef, KS(elementKinds[pick(5)]));
          b.Emit(ocOperate, KS(arith()));
          break;
        case 18:  // element := local
          b.Emit(ocPushVarCopy, 0, F(1));
          b.Emit(ocPushIntA, offsets[pick(9)]);
          b.Emit(ocIndexRef, KS(elementKinds[pick(4)]));
          b.Emit(ocPushVarCopy, x() - 1);
          b.Emit(ocStoreToOffset, -1);
          b.Emit(ocPopA);
          break;
        case 19:  // a field's value
          b.Emit(ocPushVarCopy, 0, F(1));
          b.Emit(ocFieldRef, offsets[pick(10)], F(elementKinds[pick(5)]));
          b.Emit(ocDetach);
          break;
        case 20: {  // Method(copy of a local)
          auto after = b.NewLabel();
          b.Emit(ocPushVarCopy, x());
          b.EmitJump(ocPushReturn, after, 0);
          b.Emit(ocJumpA, method);
          b.Bind(after);
          break;
        }
        case 23: {  // field := field <op> operand, the object a local holding the block's address
          b.Emit(ocPushVarCopy, 0, F(1));
          b.Emit(ocPushVarCopy, 0);
          b.Emit(ocFieldRef, offsets[pick(10)], F(elementKinds[pick(5)]));
          b.Emit(ocPushVarCopy, -1);
          b.Emit(ocFieldRef, offsets[pick(10)], F(elementKinds[pick(5)]));
          b.Emit(ocDetach);
          switch (pick(4)) {
            case 0: b.Emit(ocPushIntA, value()); break;
            case 1: EmitDouble(b, ocPushDouble, doubles[pick(8)]); break;
            case 2: b.Emit(ocPushVarCopy, x() - 3); break;
            default: b.Emit(ocPushVarCopy, -2); break;  // the object's address: the steps' case
          }
          b.Emit(ocOperate, KS(arith()));
          b.Emit(ocStoreToOffset, -1);
          b.Emit(ocPopA);
          b.Emit(ocPopA);
          break;
        }
        case 21:
        case 24: {  // local <op> a[i * size], a and i locals; the second also stores it into a local
          const std::int32_t sizes[] = {8, 4, 1};
          b.Emit(ocPushVarCopy, 0, F(1));
          b.Emit(ocPushIntA, pick(8));
          const std::int32_t from = x() - 2;
          b.Emit(ocPushVarCopy, from);
          b.Emit(ocPushVarCopy, -2);
          b.Emit(ocPushVarCopy, -2);
          b.Emit(ocPushIntA, sizes[pick(3)]);
          b.Emit(ocOperate, KS(qoMultiply));
          b.Emit(ocIndexRef, KS(elementKinds[pick(5)]));
          b.Emit(ocOperate, KS(arith()));
          if (shape == 21) break;
          b.Emit(ocPopToVar, pick(2) ? from - 1 : x() - 3);
          b.Emit(ocPopA);
          b.Emit(ocPopA);
          break;
        }
        case 25: {  // a new Single or Currency variable
          b.Emit(ocPushNew, KS(pick(2) ? qvSingle : qvCurrency));
          EmitDouble(b, ocSetFloat, pick(2) ? doubles[pick(8)] : value() / 8.0);
          break;
        }
        case 26: b.Emit(ocPushSingle, std::bit_cast<std::int32_t>(static_cast<float>(doubles[pick(8)]))); break;
        default:  // Double <op> local
          EmitDouble(b, ocPushDouble, doubles[pick(8)]);
          b.Emit(ocPushVarCopy, x() - 1);
          b.Emit(ocOperate, KS(arith()));
          break;
      }
    }
    b.Bind(end);
    b.Emit(ocJumpA, 0);
  }
  Machine stepped(b), direct(b);
  stepped.ctx->OnStep = [](TQelExecutionContext&) {};
  for (Machine* m : {&stepped, &direct}) AddElementBlock(*m);
  const auto elements = [](Machine& m) {
    const TQelAddr block = *m.heap.At<TQelAddr>(m.data->GlobalStack().GetItem(0)->Data);
    return std::string(static_cast<const char*>(m.heap.Ptr(block, 64)), 64);
  };
  int failed = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE("program " + std::to_string(i));
    stepped.ctx->RunAt(starts[i]);
    direct.ctx->RunAt(starts[i]);
    EXPECT_EQ(direct.errors, stepped.errors);
    EXPECT_EQ(Leftovers(direct), Leftovers(stepped));
    EXPECT_EQ(elements(direct), elements(stepped));
    failed += direct.errors.size();
    for (Machine* m : {&stepped, &direct}) {
      m->ctx->Stack().PopCount(m->ctx->Stack().Top());
      m->errors.clear();
    }
  }
  // The programs must mostly run to their end, or they show little.
  EXPECT_LT(failed, 200);
}

// Rec(n): n <= 0 reads a cell that does not exist, else Rec(n - 1).
std::int32_t AddFailingRecursion(TQelImageBuilder& b) {
  const std::int32_t meta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t start = b.Here();
  auto recurse = b.NewLabel(), after = b.NewLabel();
  b.Emit(ocPushVarCopy, -1);
  b.EmitJump(ocJumpIfGreaterZero, recurse);
  b.Emit(ocPushVarCopy, -100000);
  b.Bind(recurse);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, KS(qoSubtract));
  b.EmitJump(ocPushReturn, after, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  return b.AddMethod(u"Rec", u"Deep", start, std::string(1, char(qvInteger)));
}

std::size_t Count(const std::u16string& text, std::u16string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ScriptCalls, ParameterErrors) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t two = b.AddMethod(u"Two", u"U", b.Here(), std::string{char(qvInteger), char(qvString)});
  b.Emit(ocReturn);
  Machine m(b);
  struct Case {
    std::vector<TQelCallArg> args;
    const char* message;
  } cases[] = {
      {{TQelCallArg::Int32(1), TQelCallArg::Text(u"a"), TQelCallArg::Int32(3)}, "Not enough parameters"},
      {{TQelCallArg::Int32(1)}, "Not enough parameters"},
      {{TQelCallArg::Int32(1), TQelCallArg::Tagged(17)}, "Unsupported parameter"},
      {{TQelCallArg::Text(u"x"), TQelCallArg::Text(u"a")}, "Parameter not compatible to script method parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      m.Call(two, c.args);
      ADD_FAILURE() << "no error";
    } catch (const EQelCallParameterError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(m.ctx->Stack().Top(), 0);
  }
  EXPECT_THROW(m.ctx->Call(nullptr, {}, *std::make_unique<TQelCallResult>()), EQelNullReferenceError);
  // A text for a string parameter is taken.
  EXPECT_NO_THROW(m.Call(two, {TQelCallArg::Int32(1), TQelCallArg::Text(u"a")}));
  EXPECT_TRUE(m.errors.empty());
}

TEST(ScriptCalls, ByReferenceParameterIsWrittenBack) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t twice = b.AddMethod(u"Twice", u"U", b.Here(), std::string(1, char(qvInt64 | 0x80)));
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocOperate, KS(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.Emit(ocReturn);
  Machine m(b);
  std::int64_t v = 21;
  m.Call(twice, {TQelCallArg::Ref(&v)});
  EXPECT_EQ(v, 42);
  try {
    m.Call(twice, {TQelCallArg::I64(1)});
    ADD_FAILURE() << "no error";
  } catch (const EQelCallParameterError& e) {
    EXPECT_STREQ(e.what(), "var parameters must have pointer to values");
  }
}

// Texts, pointers and records cross a host call both ways: by reference
// they are read from the host's variable and written back into it; records
// are copied in, copied back, and released with the call.
TEST(ScriptCalls, TextsPointersAndRecordsCrossCallsBothWays) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t bang = b.AddString(u"!");
  // TPair = record Number: Integer; Name: string end
  TQelEntrySpec pair;
  pair.Kind = mkRecord;
  pair.Name = u"TPair";
  pair.UnitName = u"U";
  pair.ParamCount = 8;
  pair.TypeList = {{4, 0, qvString}};
  const std::int32_t pairType = b.AddMeta(pair);
  auto method = [&](std::u16string name, std::string params, std::uint8_t result, std::vector<TQelRTTIEntry> types) {
    TQelEntrySpec e;
    e.Name = std::move(name);
    e.UnitName = u"U";
    e.CodePos = b.Here();
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ParamTypes = std::move(params);
    e.ResultType = result;
    e.TypeList = std::move(types);
    return b.AddMeta(e);
  };
  auto byRef = [](std::uint8_t kind) { return std::string(1, char(kind | 0x80)); };
  // procedure Exclaim(var s): s := s + '!'
  auto exclaim = [&](std::uint8_t kind) {
    const std::int32_t m = method(u"Exclaim", byRef(kind), 0, {});
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPushString, bang);
    b.Emit(ocOperate, KS(qoAdd));
    b.Emit(ocPopToVar, -2);
    b.Emit(ocReturn);
    return m;
  };
  const std::int32_t exclaimWide = exclaim(qvString), exclaimAnsi = exclaim(qvAnsiString), exclaimUtf8 = exclaim(qvUTF8String);
  // procedure Point(var p: Pointer): p := $80
  const std::int32_t point = method(u"Point", byRef(qvPointer), 0, {});
  b.Emit(ocPushPointer, 0x80);
  b.Emit(ocPopToVar, -2);
  b.Emit(ocReturn);
  // procedure Bump(var r: TPair): r.Number := 7
  const std::int32_t bump = method(u"Bump", byRef(qvRecord), 0, {{0, pairType, qvRecord}});
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFieldRef, 0, F(qvInteger));
  b.Emit(ocPushIntA, 7);
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  // function Same(r: TPair): TPair; Result := r
  const std::int32_t same = method(u"Same", std::string(1, char(qvRecord)), qvRecord,
                                   {{0, pairType, qvRecord}, {-1, pairType, qvRecord}});
  b.Emit(ocPushVarShared, -1);
  b.Emit(ocRecordCopy, -3, pairType);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  // A record parameter whose type the method does not name.
  const std::int32_t untyped = method(u"Untyped", byRef(qvRecord), 0, {});
  b.Emit(ocReturn);
  Machine m(b);
  TQelRunTimeClasses& classes = m.ctx->Classes();

  std::u16string wide = u"abc";
  m.Call(exclaimWide, {TQelCallArg::Ref(&wide)});
  EXPECT_EQ(wide, u"abc!");
  std::string ansi = "abc", utf8 = "caf\xC3\xA9";
  m.Call(exclaimAnsi, {TQelCallArg::Ref(&ansi)});
  EXPECT_EQ(ansi, "abc!");
  m.Call(exclaimUtf8, {TQelCallArg::Ref(&utf8)});
  EXPECT_EQ(utf8, "caf\xC3\xA9!");
  std::uint32_t pointer = 0x40;
  m.Call(point, {TQelCallArg::Ref(&pointer)});
  EXPECT_EQ(pointer, 0x80u);
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();

  const TQelMetaEntry* pairMeta = m.pe->Metas().GetItem(pairType);
  auto records = [&] {
    TQelAddr host = classes.CreateRecord(pairMeta, *m.pe);
    *m.heap.At<std::int32_t>(host) = 1;
    TQelTextHolder::Store(m.heap, qvString, *m.heap.At<TQelAddr>(host + 4), u"kept");
    m.Call(bump, {TQelCallArg::Ref(&host)});
    EXPECT_EQ(*m.heap.At<std::int32_t>(host), 7);
    EXPECT_EQ(TQelTextHolder::Read(m.heap, qvString, *m.heap.At<TQelAddr>(host + 4)), u"kept");

    TQelCallArg byAddress = TQelCallArg::Tagged(TQelCallArg::Pointer);
    byAddress.Int = host;
    const TQelCallResult r = m.Call(same, {byAddress});
    ASSERT_EQ(r.Kind, qvRecord);
    const auto copy = static_cast<TQelAddr>(r.Int);
    ASSERT_NE(copy, host);
    EXPECT_EQ(*m.heap.At<std::int32_t>(copy), 7);
    EXPECT_EQ(TQelTextHolder::Read(m.heap, qvString, *m.heap.At<TQelAddr>(copy + 4)), u"kept");
    EXPECT_TRUE(m.errors.empty()) << m.errors.front();

    const struct {
      const char* name;
      std::int32_t method;
      TQelAddr source;
      const char* error;
    } failing[] = {
        {"no record type", untyped, host, "Parameter not compatible to script method parameter"},
        {"source outside the heap", same, 0xFFFFFF00u, "Access violation"},
    };
    for (const auto& f : failing) {
      SCOPED_TRACE(f.name);
      TQelAddr source = f.source;
      TQelCallArg arg = f.method == untyped ? TQelCallArg::Ref(&source) : TQelCallArg::Tagged(TQelCallArg::Pointer);
      arg.Int = source;
      try {
        m.Call(f.method, {arg});
        ADD_FAILURE() << "no error";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(f.error), std::string::npos) << e.what();
      }
      EXPECT_EQ(m.ctx->Stack().Top(), 0);
    }
    classes.FreeRecord(copy);
    classes.FreeRecord(host);
  };
  // Every record the calls make goes with them.
  const auto [settled, after] = FreeBlocksAroundRounds(classes, records);
  EXPECT_EQ(after, settled);
}

TEST(ScriptCalls, ErrorWithoutTryBlockReportsOnceWithBoundedCallStack) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t rec = AddFailingRecursion(b);
  Machine m(b);
  m.Call(rec, {TQelCallArg::Int32(300)});
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_NE(m.errors[0].find("Stack address out of range"), std::string::npos);
  EXPECT_EQ(Count(m.lastStack, u"at Deep.Rec("), 201u);
  EXPECT_NE(m.lastStack.find(u"\r\n...\r\n"), std::u16string::npos);
  EXPECT_EQ(m.lastStack.find(u"(line"), std::u16string::npos);
  EXPECT_EQ(m.lastStack.find(u"Position:"), std::u16string::npos);
  EXPECT_EQ(m.ctx->Stack().Top(), 0);  // Call cleaned up after the report

  // A shallow failure lists every script-called frame, innermost first, with its argument.
  m.errors.clear();
  m.Call(rec, {TQelCallArg::Int32(2)});
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_EQ(Count(m.lastStack, u"at Deep.Rec("), 2u);  // the host's own return cell names no method
  EXPECT_EQ(m.lastStack.find(u"..."), std::u16string::npos);
  EXPECT_EQ(m.lastStack.find(u"at Deep.Rec(0);"), 0u) << std::string(m.lastStack.begin(), m.lastStack.end());
}

TEST(ScriptCalls, DebugInfoAddsLinesAndPosition) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t rec = AddFailingRecursion(b);
  Machine m(b);
  TQelDebugInfo& debug = m.pe->DebugInfo();
  debug.Units.push_back(std::make_unique<TQelDebugObject>(TQelDebugObject{u"Deep"}));
  debug.Methods.push_back(std::make_unique<TQelDebugObject>(TQelDebugObject{u"Rec"}));
  debug.AddLine(debug.Units[0].get(), debug.Methods[0].get(), 10, 2);
  debug.AddLine(debug.Units[0].get(), debug.Methods[0].get(), 12, 4);
  debug.AddLine(debug.Units[0].get(), debug.Methods[0].get(), 14, 5);
  debug.AddLine(debug.Units[0].get(), debug.Methods[0].get(), 16, 11);
  m.Call(rec, {TQelCallArg::Int32(2)});
  ASSERT_EQ(m.errors.size(), 1u);
  const std::string text(m.lastStack.begin(), m.lastStack.end());
  EXPECT_NE(text.find("at Deep.Rec(0); (line 12)\r\nat Deep.Rec(1); (line 14)\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n\r\nPosition: Deep.Rec [12]"), std::string::npos) << text;
}

TEST(ScriptExecution, AbortEndsSilently) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocJumpA, 0);
  Machine m(b);
  m.ctx->OnStep = [](TQelExecutionContext&) { throw EAbort("stop"); };
  m.ctx->RunAt(2);
  EXPECT_TRUE(m.errors.empty());
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

}  // namespace
