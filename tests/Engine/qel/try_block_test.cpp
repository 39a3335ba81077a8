/*
 * Exercises the script engine's try-except and try-finally routing by assembling small bytecode
 * methods with TQelImageBuilder, running them in a Machine and checking the Integer result and the
 * errors the context reports. Program collects the code and a map from code positions to host
 * exceptions. Machine copies that map, and its step hook raises the matching exception when the
 * instruction pointer reaches that position. Each Mark ORs a distinct bit into the result, so the
 * expected value spells out which sections ran. Later tests cover the block list's handling count,
 * pending attention requests, and how host and script exceptions become script objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/qel/QelRunTimeClasses.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/qel/QelTryBlock.h"
#include "Engine/foundation/util/VEException.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

using L = TQelImageBuilder::Label;

// Widens an operator code to the int32 operand that ocOperate takes.
std::int32_t KS(std::uint8_t k) { return k; }
constexpr std::int32_t kPopCells = 1;  // ocHandlerBegin's F5
constexpr std::int32_t kFar = 1 << 20;  // a position outside every test program

// An abort of a class of its own: reported, unlike EAbort itself.
const TQelNativeClass kStopRequest{"EStopRequest", &QelHostClasses::Abort};
// Reports itself through kStopRequest, whose parent is the host Abort class. The flow cases show
// that a plain EAbort ends a run silently, while this one is passed to OnError.
class EStopRequest : public EAbort, public IQelClassedException {
 public:
  EStopRequest() : EAbort("stop requested") {}
  const TQelNativeClass* HostClass() const override { return &kStopRequest; }
};
// A host class with no parent, registered by RegisterUnknown as the script class
// EUnknownException.
const TQelNativeClass kUnknownHost{"TUnknownHost", nullptr};

// A method with an Integer result whose code sets result bits to trace the
// path taken, and "fault" positions where the step hook (host code) raises.
struct Program {
  TQelImageBuilder b;
  // Maps the code position of a fault Nop to the host code that raises there. Machine copies this
  // map when it is built, so faults added after that never fire.
  std::map<std::int32_t, std::function<void()>> faults;
  std::int32_t resultOffset = -1;  // from the return cell, with the stack at its base height

  // Reads the result cell, ORs in the bit and stores it back. The store uses resultOffset - 1
  // because the OR result then sits one cell above the base height. With bits 1 and 4 set, the
  // result reads 5.
  void Mark(std::int32_t bit) {
    b.Emit(ocPushVarCopy, resultOffset);
    b.Emit(ocPushIntA, bit);
    b.Emit(ocOperate, KS(qoBitOr));
    b.Emit(ocPopToVar, resultOffset - 1);
  }
  // Emits a Nop whose position becomes the fault's key and returns that position, so tests can
  // compare it with reported positions and hook calls.
  std::int32_t Fault(std::function<void()> raise) {
    const std::int32_t at = b.Emit(ocNop);
    faults[at] = std::move(raise);
    return at;
  }
  // Raises inside the engine itself, by dividing 1 by 0, rather than from the step hook.
  void DivideByZero() {
    b.Emit(ocPushIntA, 1);
    b.Emit(ocPushIntA, 0);
    b.Emit(ocOperate, KS(qoDivide));
  }
  // Binds the handler label and emits ocHandlerBegin; popCells chooses kPopCells or 0 for its
  // second operand. Finally sections that are reached only by falling through pass false.
  void Begin(L at, bool popCells = true) {
    b.Bind(at);
    b.Emit(ocHandlerBegin, 0, popCells ? kPopCells : 0);
  }
};

// A script method Inner that raises a range error, placed first; returns its
// meta index and label.
std::pair<std::int32_t, L> AddInner(Program& p, const char* text) {
  p.b.Emit(ocNop);
  p.b.Emit(ocNop);  // a jump to position 1 would end the run
  L at = p.b.NewLabel();
  p.b.Bind(at);
  const std::int32_t start = p.b.Here();
  // The raising Nop is Inner's first instruction, so the reported position and the call stack both
  // point into Inner.
  p.Fault([text] { throw ERangeError(text); });
  p.b.Emit(ocReturn);
  return {p.b.AddMethod(u"Inner", u"Test", start), at};
}
// Calls Inner from script code, so that the call stack shows it.
void CallInner(Program& p, std::pair<std::int32_t, L> inner) {
  L after = p.b.NewLabel();
  // Pushes a return entry that resumes at after, with inner.first + 1 as its second operand, then
  // jumps into Inner's code. Inner's ocReturn comes back to after.
  p.b.EmitJump(ocPushReturn, after, inner.first + 1);
  p.b.EmitJump(ocJumpA, inner.second);
  p.b.Bind(after);
}

void RangeFault(Program& p, const char* text) {
  p.Fault([text] { throw ERangeError(text); });
}

// The classes the "System" module declares for exceptions, and a range error.
void AddExceptionClasses(TQelImageBuilder& b) {
  // Adds a class entry to the System unit. ParamCount carries the instance size in bytes,
  // ParamTypes the qualified parent name, and there is one RTTI entry per string field.
  auto add = [&](std::u16string name, std::int32_t size, std::string parent, std::vector<TQelRTTIEntry> types) {
    TQelEntrySpec e;
    e.Kind = mkClass;
    e.Name = std::move(name);
    e.UnitName = u"System";
    e.ParamCount = size;
    e.ParamTypes = std::move(parent);
    e.TypeList = std::move(types);
    b.AddMeta(e);
  };
  // Message at offset 0 and stack text at offset 4; Machine::Field reads the same offsets.
  const TQelRTTIEntry message{0, 0, qvString}, stack{4, 0, qvString};
  add(u"EException", 8, "", {message, stack});
  add(u"EExternalException", 8, "System.EException", {message, stack});
  // Four bytes larger, with a third string at offset 8 that holds the host class name in
  // HostErrorBecomesScriptObject.
  add(u"EUnknownException", 12, "System.EExternalException", {message, stack, {8, 0, qvString}});
  add(u"ERangeError", 8, "System.EException", {message, stack});
}

struct Machine {
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  TQelRunTimeClasses* classes = nullptr;
  TQelRunAccess* access = nullptr;
  TQelClassGC* gc = nullptr;
  std::unique_ptr<TQelExecutionContext> ctx;
  std::map<std::int32_t, std::function<void()>> faults;
  struct Report {
    std::string text;
    std::int32_t position;
    std::u16string stack;
  };
  std::vector<Report> reports;
  int steps = 0;

  // Loads the image, then builds the execution data over it and the heap before the context.
  // classes, access and gc point into data, so they are valid only while data lives.
  explicit Machine(Program& p) : pe(p.b.Load()), faults(p.faults) {
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    classes = &data->Classes();
    access = &data->RunAccess();
    gc = &data->ClassGC();
    ctx = std::make_unique<TQelExecutionContext>(*data);
    // Records each reported error as "class: message", together with its code position and the
    // call-stack text.
    ctx->OnError = [this](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                          const std::u16string& text, std::int32_t position) {
      reports.push_back({cls + ": " + msg, position, text});
    };
    ctx->OnStep = [this](TQelExecutionContext& c) {
      if (++steps > 10000) c.Stop = true;  // a routing loop must not hang the test
      // Runs the fault registered for the current instruction, if any. The exception it throws
      // leaves the hook inside the run, where the open try blocks route it.
      auto it = faults.find(c.Ip);
      if (it != faults.end()) it->second();
    };
  }
  // Frees objects still alive in the context before the members are destroyed.
  ~Machine() { ctx->FreeRemainingObjects(); }
  TQelMetaEntry* Meta(std::u16string_view name) { return access->FindClass(name, u"System"); }
  // Maps the host RangeError class onto the script ERangeError class; without this a range error
  // has no script class of its own.
  void RegisterRange() { access->RegisterException(&QelHostClasses::RangeError, u"ERangeError", u"System"); }
  void RegisterUnknown() { access->RegisterException(&kUnknownHost, u"EUnknownException", u"System"); }
  TQelCallResult Call(std::int32_t meta, std::vector<TQelCallArg> args = {}) {
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(meta), args, r);
    return r;
  }
  // Reads the string whose handle sits at the given byte offset inside an object.
  std::u16string Field(TQelAddr object, std::int32_t offset) {
    return TQelTextHolder::Read(heap, qvString, *heap.At<std::uint32_t>(object + static_cast<std::uint32_t>(offset)));
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Report& r : reports) t.push_back(r.text);
    return t;
  }
};

// One routing scenario. code is emitted between a leading Nop and the final ocReturn, expected is
// the OR of the marks that must run, and reports lists the OnError texts in order.
struct FlowCase {
  const char* name;
  std::function<void(Program&)> code;
  std::int32_t expected;
  std::vector<std::string> reports;
};

std::vector<FlowCase> FlowCases() {
  return {
      {"ExceptSkippedWithoutException",
       [](Program& p) {
         // With no exception, marks 1 and 4 run and the except section is skipped, giving 5.
         L hb = p.b.NewLabel(), he = p.b.NewLabel();
         p.b.EmitJump2(ocTryExcept, hb, he);
         p.Mark(1);
         p.Begin(hb);
         p.Mark(2);
         p.b.Bind(he);
         p.b.Emit(ocHandlerEnd);
         p.Mark(4);
       },
       1 | 4,
       {}},
      {"HostErrorCaughtAndCellsDropped",
       [](Program& p) {
         // The fault leaves two pushed cells on the stack. Mark 2 is skipped, and the handler plus
         // the code after it give 1 | 4 | 8 = 13.
         L hb = p.b.NewLabel(), he = p.b.NewLabel();
         p.b.EmitJump2(ocTryExcept, hb, he);
         p.Mark(1);
         p.b.Emit(ocPushIntA, 7);
         p.b.Emit(ocPushIntA, 8);
         RangeFault(p, "out of range");
         p.Mark(2);
         p.Begin(hb);
         p.Mark(4);
         p.b.Bind(he);
         p.b.Emit(ocHandlerEnd);
         p.Mark(8);  // finds the result only when the two cells are gone
       },
       1 | 4 | 8,
       {}},
      {"ErrorInExceptSectionGoesOutwards",
       [](Program& p) {
         // The inner block catches "first" and marks 1. "second", raised inside that except
         // section, skips marks 2 and 64 and lands in the outer handler, which marks 4 before mark
         // 8 runs: 13, with no report.
         L hb1 = p.b.NewLabel(), he1 = p.b.NewLabel(), hb2 = p.b.NewLabel(), he2 = p.b.NewLabel();
         p.b.EmitJump2(ocTryExcept, hb1, he1);
         p.b.EmitJump2(ocTryExcept, hb2, he2);
         RangeFault(p, "first");
         p.Begin(hb2);
         p.Mark(1);
         RangeFault(p, "second");
         p.Mark(2);
         p.b.Bind(he2);
         p.b.Emit(ocHandlerEnd);
         p.Mark(64);
         p.Begin(hb1);
         p.Mark(4);
         p.b.Bind(he1);
         p.b.Emit(ocHandlerEnd);
         p.Mark(8);
       },
       1 | 4 | 8,
       {}},
      {"FinallyFallsThrough",
       [](Program& p) {
         // The try and finally sections share the label, so without an exception all three marks
         // run: 7.
         L hb = p.b.NewLabel();
         p.b.EmitJump2(ocTryFinally, hb, hb);
         p.Mark(1);
         p.Begin(hb, false);
         p.Mark(2);
         p.b.Emit(ocHandlerEnd);
         p.Mark(4);
       },
       1 | 2 | 4,
       {}},
      {"ExitRunsFinallyThenLeaves",
       [](Program& p) {
         // ocLeaveTry runs the finally section (4) and then continues at out (16), skipping 2 and
         // 8: 1 | 4 | 16 = 21.
         L hb = p.b.NewLabel(), out = p.b.NewLabel();
         p.b.EmitJump2(ocTryFinally, hb, hb);
         p.Mark(1);
         p.b.EmitJump2(ocLeaveTry, hb, out);
         p.Mark(2);
         p.Begin(hb, false);
         p.Mark(4);
         p.b.Emit(ocHandlerEnd);
         p.Mark(8);
         p.b.Bind(out);
         p.Mark(16);
       },
       1 | 4 | 16,
       {}},
      {"FinallyOnlyReportedOnce",
       [](Program& p) {
         // Both finally sections run (1 and 2) while the error passes outwards. Marks 64 and 4
         // never run, the result is 3, and the error is reported just once.
         L hb1 = p.b.NewLabel(), hb2 = p.b.NewLabel();
         p.b.EmitJump2(ocTryFinally, hb1, hb1);
         p.b.EmitJump2(ocTryFinally, hb2, hb2);
         RangeFault(p, "boom");
         p.Begin(hb2);
         p.Mark(1);
         p.b.Emit(ocHandlerEnd);
         p.Mark(64);
         p.Begin(hb1);
         p.Mark(2);
         p.b.Emit(ocHandlerEnd);
         p.Mark(4);
       },
       1 | 2,
       {"ERangeError: boom"}},
      {"FinallyPassesToOuterExcept",
       [](Program& p) {
         // The finally section marks 1, then the outer except catches the error and marks 2, and
         // the code after it marks 4. The result is 7, with 64 skipped and nothing reported.
         L hb1 = p.b.NewLabel(), he1 = p.b.NewLabel(), hb2 = p.b.NewLabel();
         p.b.EmitJump2(ocTryExcept, hb1, he1);
         p.b.EmitJump2(ocTryFinally, hb2, hb2);
         RangeFault(p, "boom");
         p.Begin(hb2);
         p.Mark(1);
         p.b.Emit(ocHandlerEnd);
         p.Mark(64);
         p.Begin(hb1);
         p.Mark(2);
         p.b.Bind(he1);
         p.b.Emit(ocHandlerEnd);
         p.Mark(4);
       },
       1 | 2 | 4,
       {}},
      {"AbortThroughFinallyIsSilent",
       [](Program& p) {
         // An EAbort still runs the finally section (1) but ends the run without a report, so mark
         // 2 never runs.
         L hb = p.b.NewLabel();
         p.b.EmitJump2(ocTryFinally, hb, hb);
         p.Fault([] { throw EAbort("quiet"); });
         p.Begin(hb);
         p.Mark(1);
         p.b.Emit(ocHandlerEnd);
         p.Mark(2);
       },
       1,
       {}},
      {"DerivedAbortThroughFinallyIsReported",
       [](Program& p) {
         // Same flow as above but with EStopRequest, whose own class makes the abort appear in the
         // reports.
         L hb = p.b.NewLabel();
         p.b.EmitJump2(ocTryFinally, hb, hb);
         p.Fault([] { throw EStopRequest(); });
         p.Begin(hb);
         p.Mark(1);
         p.b.Emit(ocHandlerEnd);
         p.Mark(2);
       },
       1,
       {"EStopRequest: stop requested"}},
      {"AbortWithoutBlockIsSilent",
       [](Program& p) {
         // With no blocks open, the plain abort stops the run after mark 1 and is not reported.
         p.Mark(1);
         p.Fault([] { throw EAbort("quiet"); });
         p.Mark(2);
       },
       1,
       {}},
      {"DerivedAbortWithoutBlockIsReported",
       [](Program& p) {
         // Raised before any mark, so the result stays 0.
         p.Fault([] { throw EStopRequest(); });
         p.Mark(2);
       },
       0,
       {"EStopRequest: stop requested"}},
      // An error raised on the way into a block's own handler ends the run
      // with that error; neither that block nor an outer one gets it.
      {"HandlerOutsideTheProgram",
       [](Program& p) {
         L hb = p.b.NewLabel(), he = p.b.NewLabel();
         p.b.EmitJump2(ocTryExcept, hb, he);
         // Routing the division error to kFar fails, and the report carries that position in
         // brackets.
         p.b.Emit(ocTryExcept, kFar, kFar);
         p.Mark(1);
         p.DivideByZero();
         p.Mark(2);
         p.Begin(hb);
         p.Mark(4);
         p.b.Bind(he);
         p.b.Emit(ocHandlerEnd);
         p.Mark(8);
       },
       1,
       {"EQelRunTimeError: [" + std::to_string(kFar) + "] Code position outside the program"}},
      {"HandlerAtAnOperationThatRaises",
       [](Program& p) {
         L hb = p.b.NewLabel(), he = p.b.NewLabel();
         p.b.EmitJump2(ocTryExcept, hb, he);
         p.Mark(1);
         p.DivideByZero();
         p.Mark(2);
         // The handler label lands on a fault, so an error is raised on the way into the handler;
         // the division error itself is never reported.
         p.b.Bind(hb);
         RangeFault(p, "in the handler's place");
         p.Mark(4);
         p.b.Bind(he);
         p.b.Emit(ocHandlerEnd);
         p.Mark(8);
       },
       1,
       {"ERangeError: in the handler's place"}},
      {"ExceptionOutsideAnyBlock",
       [](Program& p) {
         p.Mark(1);
         // Asking for the current exception with no block open raises a run-time error that stops
         // the run after mark 1.
         p.b.Emit(ocPushException);
         p.Mark(2);
       },
       1,
       {"EQelRunTimeError: Could not get exception class"}},
  };
}

TEST(TryBlocks, RouteExceptionsAlongTheOpenBlocks) {
  // Each case gets a fresh Program and Machine. Afterwards no try block may remain open, and the
  // step cap must not have fired.
  for (const FlowCase& c : FlowCases()) {
    SCOPED_TRACE(c.name);
    Program p;
    p.b.Emit(ocNop);
    const std::int32_t start = p.b.Here();
    c.code(p);
    p.b.Emit(ocReturn);
    // Flow takes no parameters and returns an Integer, the cell that the marks update.
    const std::int32_t meta = p.b.AddMethod(u"Flow", u"Test", start, "", qvInteger);
    Machine m(p);
    const TQelCallResult r = m.Call(meta);
    EXPECT_EQ(r.Int, c.expected);
    EXPECT_EQ(m.Texts(), c.reports);
    EXPECT_EQ(m.ctx->TryBlocks.Count(), 0);
    EXPECT_LT(m.steps, 10000);
  }
}

// Whether some open block handles an exception is a count the list keeps:
// every way a block leaves must take its part of it along.
TEST(TryBlocks, HandlingFollowsTheBlocksThatLeave) {
  // Three blocks: a at index 0 up to c on top.
  TQelSafeBlockMngr blocks;
  TQelTryBlock* a = blocks.Add(TQelTryBlock::tkFinally, 0, 0, 0);
  TQelTryBlock* b = blocks.Add(TQelTryBlock::tkExcept, 0, 0, 0);
  TQelTryBlock* c = blocks.Add(TQelTryBlock::tkFinally, 0, 0, 0);
  EXPECT_FALSE(blocks.Handling());
  blocks.SetEntering(*b);
  blocks.SetInHandler(*b);  // the same block, once
  blocks.SetInHandler(*c);
  EXPECT_TRUE(b->Entering() && b->InHandler() && c->InHandler());
  blocks.PopTop();  // c
  EXPECT_TRUE(blocks.Handling()) << "b still handles";
  // Once c is popped, index 1 is b. With b gone no block handles, even though b had set two
  // states.
  ASSERT_TRUE(blocks.Delete(1));  // b
  EXPECT_FALSE(blocks.Handling());
  blocks.SetEntering(*a);
  EXPECT_TRUE(blocks.Handling());
  // Clear drops a's entering state along with the blocks.
  blocks.Clear();
  EXPECT_FALSE(blocks.Handling());
  blocks.SetInHandler(*blocks.Add(TQelTryBlock::tkFinally, 0, 0, 0));
  EXPECT_TRUE(blocks.Handling());
  blocks.PopTop();
  EXPECT_FALSE(blocks.Handling());
}

// A request (suspend, end) pending when an error is routed is taken before
// the handler is entered; what it raises goes to the handler in its place.
TEST(TryBlocks, RequestPendingAtAnErrorIsTakenBeforeTheHandler) {
  Program p;
  p.b.Emit(ocNop);
  const std::int32_t start = p.b.Here();
  TQelExecutionContext* context = nullptr;
  L hb = p.b.NewLabel(), he = p.b.NewLabel();
  p.b.EmitJump2(ocTryExcept, hb, he);
  // The fault sets Attention before raising, so a request is pending while the range error is
  // routed.
  const std::int32_t at = p.Fault([&context] {
    context->Attention = true;
    throw ERangeError("first");
  });
  p.Begin(hb);
  p.Mark(1);
  p.b.Bind(he);
  p.b.Emit(ocHandlerEnd);
  p.b.Emit(ocReturn);
  const std::int32_t meta = p.b.AddMethod(u"Flow", u"Test", start, "", qvInteger);
  Machine m(p);
  context = m.ctx.get();
  std::vector<std::int32_t> seen;
  // Clears the request so it runs once, records where it ran, and raises an abort of its own
  // class. That abort, not "first", reaches the except handler, which marks 1, and nothing is
  // reported.
  m.ctx->OnAttention = [&seen](TQelExecutionContext& c) {
    c.Attention = false;
    seen.push_back(c.Ip);
    throw EStopRequest();
  };
  EXPECT_EQ(m.Call(meta).Int, 1);
  EXPECT_EQ(seen, std::vector<std::int32_t>{at});
  EXPECT_TRUE(m.reports.empty());
  EXPECT_EQ(m.ctx->TryBlocks.Count(), 0);
}

TEST(TryBlocks, PassedOnExceptionKeepsWhereItWasFirstRaised) {
  Program p;
  const auto inner = AddInner(p, "boom");
  // The only fault is Inner's first instruction.
  const std::int32_t at = p.faults.begin()->first;
  const std::int32_t start = p.b.Here();
  L hb1 = p.b.NewLabel(), hb2 = p.b.NewLabel();
  // Two nested finally blocks pass the error on before it is reported at the end of the run.
  p.b.EmitJump2(ocTryFinally, hb1, hb1);
  p.b.EmitJump2(ocTryFinally, hb2, hb2);
  CallInner(p, inner);
  p.Begin(hb2);
  p.b.Emit(ocHandlerEnd);
  p.Begin(hb1);
  p.b.Emit(ocHandlerEnd);
  p.b.Emit(ocReturn);
  const std::int32_t meta = p.b.AddMethod(u"Flow", u"Test", start, "", qvInteger);
  Machine m(p);
  m.Call(meta);
  ASSERT_EQ(m.reports.size(), 1u);
  EXPECT_EQ(m.reports[0].position, at);
  EXPECT_NE(m.reports[0].stack.find(u"at Test.Inner;"), std::u16string::npos);
}

// Catch: returns the handler's exception object.
std::int32_t AddCatch(Program& p) {
  const auto inner = AddInner(p, "Range check error");
  const std::int32_t start = p.b.Here();
  L hb = p.b.NewLabel(), he = p.b.NewLabel();
  p.b.EmitJump2(ocTryExcept, hb, he);
  // A pushed cell that is still on the stack when Inner raises.
  p.b.Emit(ocPushIntA, 5);
  CallInner(p, inner);
  p.Begin(hb);
  p.b.Emit(ocPushException);
  // Stores the exception object into the result cell, which the Object-typed Catch returns.
  p.b.Emit(ocPopToVar, -2);
  p.b.Bind(he);
  p.b.Emit(ocHandlerEnd);
  p.b.Emit(ocReturn);
  return p.b.AddMethod(u"Catch", u"Test", start, "", qvObject);
}

TEST(TryBlocks, HostErrorBecomesScriptObject) {
  struct Case {
    const char* name;
    bool registerRange;
    const char16_t* className;
    const char16_t* hostName;  // the third field, when the class has it
  };
  // With ERangeError registered, the object is of that class. Without it, the error falls back to
  // EUnknownException, which keeps the host class name in its third field.
  for (const Case& c : {Case{"registered class", true, u"ERangeError", nullptr},
                        Case{"unknown class", false, u"EUnknownException", u"ERangeError"}}) {
    SCOPED_TRACE(c.name);
    Program p;
    AddExceptionClasses(p.b);
    const std::int32_t meta = AddCatch(p);
    Machine m(p);
    m.RegisterUnknown();
    if (c.registerRange) m.RegisterRange();
    const TQelCallResult r = m.Call(meta);
    EXPECT_TRUE(m.reports.empty());
    // The Int of an Object result holds the object's heap address.
    const auto object = static_cast<TQelAddr>(r.Int);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(m.classes->GetInstanceMeta(object), m.Meta(c.className));
    EXPECT_EQ(m.Field(object, 0), u"Range check error");
    EXPECT_NE(m.Field(object, 4).find(u"at Test.Inner;"), std::u16string::npos);
    if (c.hostName) {
      EXPECT_EQ(m.Field(object, 8), c.hostName);
    }
    EXPECT_EQ(m.gc->IndexOf(object), 0);  // registered with the class collector
  }
}

TEST(TryBlocks, WithoutAnyClassTheHandlerSeesNil) {
  Program p;
  AddExceptionClasses(p.b);
  const std::int32_t meta = AddCatch(p);
  Machine m(p);  // nothing registered: no class for the error
  const TQelCallResult r = m.Call(meta);
  EXPECT_TRUE(m.reports.empty());
  // The result is still typed Object but holds address 0.
  EXPECT_EQ(r.Kind, qvObject);
  EXPECT_EQ(r.Int, 0);
}

TEST(TryBlocks, RaisePassesTheSameObject) {
  Program p;
  AddExceptionClasses(p.b);
  p.b.Emit(ocNop);
  const std::int32_t start = p.b.Here();
  L hb = p.b.NewLabel(), he = p.b.NewLabel();
  p.b.EmitJump2(ocTryExcept, hb, he);
  // Caught's single Object parameter is raised as the exception.
  p.b.Emit(ocPushVarCopy, -1);  // the parameter
  p.b.Emit(ocRaise);
  p.Begin(hb);
  p.b.Emit(ocPushException);
  p.b.Emit(ocPopToVar, -3);
  p.b.Bind(he);
  p.b.Emit(ocHandlerEnd);
  p.b.Emit(ocReturn);
  const std::int32_t caught = p.b.AddMethod(u"Caught", u"Test", start, std::string(1, char(qvObject)), qvObject);
  const std::int32_t start2 = p.b.Here();
  p.b.Emit(ocPushVarCopy, -1);
  p.b.Emit(ocRaise);
  p.b.Emit(ocReturn);
  // Loose raises its parameter with no block open, so the run ends with a report.
  const std::int32_t loose = p.b.AddMethod(u"Loose", u"Test", start2, std::string(1, char(qvObject)));

  Machine m(p);
  // Builds an EException outside any run and writes its message into field 0. The same object is
  // passed to both methods and freed by hand at the end.
  const TQelAddr object = m.classes->CreateInstance(m.Meta(u"EException"), *m.pe);
  TQelTextHolder::Store(m.heap, qvString, *m.heap.At<std::uint32_t>(object), u"script message");
  TQelCallArg arg = TQelCallArg::Tagged(TQelCallArg::Object, object);
  // The handler sees the same object address that was raised.
  EXPECT_EQ(static_cast<TQelAddr>(m.Call(caught, {arg}).Int), object);
  EXPECT_TRUE(m.reports.empty());
  m.Call(loose, {arg});
  // Script exceptions are reported under EQelScriptException with the object's message.
  EXPECT_EQ(m.Texts(), std::vector<std::string>{"EQelScriptException: script message"});
  m.classes->FreeInstance(object);
}

}  // namespace
