// Fibers as scripts use them: script methods that call the natives of module
// "System" through external methods of an image, and a probe native that
// looks at the stack between the steps.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "Engine/qel/QelFiber.h"
#include "Engine/qel/QelFiberNatives.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

std::int32_t F(std::uint8_t f5) { return f5; }

// Global cells of every image.
enum : std::int32_t { gRunTime, gFiber, gValue, gLog, gSkip, gResult, gText };

struct Native {
  const char16_t* key;
  std::string params;
  std::uint8_t result;
};

const char P = char(qvPointer), I = char(qvInteger);
const std::vector<Native> kNatives = {
    {u"Fiber.InternalStart[0]", {P, I}, qvPointer},
    {u"Fiber.InternalContinue[0]", {P}, qvPointer},
    {u"Fiber.InternalStoreStackFrame[0]", {P}, 0},
    {u"Fiber.InternalPopStackFrame[0]", {P, P, P}, 0},
    {u"Fiber.InternalYield[0]", {P}, 0},
    {u"Fiber.InternalStop[0]", {P}, 0},
    {u"Fiber.InternalGetUserData[0]", {P}, qvPointer},
    {u"Fiber.InternalSetUserData[0]", {P, P}, 0},
    {u"Fiber.InternalNumberOfFibers[0]", {P}, qvInteger},
    {u"Fiber.InternalGetFiber[0]", {P, I}, qvPointer},
};

// The natives as external methods of unit `unit`, a probe native of unit
// "Test", and the script methods the tests run (unit "Fibers").
struct FiberImage {
  TQelImageBuilder b;
  struct Method {
    std::int32_t meta = -1, pos = 0;
  };
  std::map<std::u16string, Method> natives;
  Method probe, start;
  std::map<std::string, Method> methods;

  explicit FiberImage(std::u16string unit = u"System") {
    b.Emit(ocNop);
    b.Emit(ocNop);
    for (const Native& n : kNatives) natives[n.key] = External(n.key, unit, n.params, n.result);
    probe = External(u"Probe", u"Test", "", 0);
    // TFiber.Start: the fiber of its caller's frame with the skip count of gSkip.
    start.pos = b.Here();
    CallNative(u"Fiber.InternalStart[0]", {gRunTime, gSkip});
    b.Emit(ocPopToVar, -2);  // into Start's result, below its return cell
    b.Emit(ocReturn);
    start.meta = b.AddMethod(u"TFiber.Start", u"Fibers", start.pos, "", qvPointer);
  }

  Method External(std::u16string key, std::u16string unit, std::string params, std::uint8_t result) {
    TQelEntrySpec e;
    e.Name = std::move(key);
    e.UnitName = std::move(unit);
    e.IsExternal = true;
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ParamTypes = std::move(params);
    e.ResultType = result;
    Method m;
    m.pos = e.CodePos = b.Here();
    b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    b.Emit(ocReturn);
    m.meta = b.AddMeta(e);
    return m;
  }
  void Call(const Method& m) {
    auto after = b.NewLabel();
    b.EmitJump(ocPushReturn, after, m.meta + 1);
    b.Emit(ocJumpA, m.pos);
    b.Bind(after);
  }
  // Arguments are global cells; a result stays on the stack.
  void CallNative(const std::u16string& key, std::vector<std::int32_t> globals) {
    const Native* n = nullptr;
    for (const Native& x : kNatives)
      if (key == x.key) n = &x;
    if (n->result) b.Emit(ocPushNew, n->result);
    for (std::int32_t g : globals) b.Emit(ocPushVarCopy, g, F(1));
    Call(natives.at(key));
    for (std::size_t i = 0; i < globals.size(); ++i) b.Emit(ocPopA);
  }
  void StartFiber() {
    b.Emit(ocPushNew, qvPointer);
    Call(start);
    b.Emit(ocPopToVar, gFiber, F(1));
  }
  void Yield() { CallNative(u"Fiber.InternalYield[0]", {gFiber}); }
  void Probe() { Call(probe); }
  // Ends the method's code with its return and lists it.
  Method& End(const std::string& name, std::int32_t pos, std::string params = {}, std::uint8_t result = 0) {
    b.Emit(ocReturn);
    return Add(name, pos, std::move(params), result);
  }
  Method& Add(const std::string& name, std::int32_t pos, std::string params = {}, std::uint8_t result = 0) {
    Method& m = methods[name];
    m.pos = pos;
    m.meta = b.AddMethod(std::u16string(name.begin(), name.end()), u"Fibers", pos, std::move(params), result);
    return m;
  }
};

// One cell of a probe's picture: its kind and its first word.
struct Cell {
  std::uint8_t kind;
  std::int32_t word;
  bool operator==(const Cell&) const = default;
};
using Picture = std::vector<Cell>;

struct Machine {
  std::shared_ptr<TQelPE> pe;
  FiberImage& img;
  TQelRunTime rt;
  std::vector<std::string> errors;
  std::vector<Picture> pictures;

  explicit Machine(FiberImage& image) : pe(image.b.Load().release()), img(image) {
    QelRegisterFiberUnit();
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
    rt.SetProgramImage(pe);
    TQelExecutionData& d = *rt.Data();
    for (std::uint8_t k : {qvPointer, qvPointer, qvInteger, qvInteger, qvInteger, qvPointer, qvString})
      d.GlobalStack().PushNew(k);
    SetGlobal(gRunTime, d.RunTimeHandle);
    SetGlobal(gSkip, 2);
    // The probe pictures the calling context's stack below its own return cell.
    rt.GetRunAccess()->SetMethod(u"Probe", u"Test", d.AddRoutine(QelNative(std::function<void()>([this, &d] {
      TQelExecutionContext* c = d.CurrentContext();
      Picture p;
      for (std::int32_t i = 0; i + 1 < c->Stack().Top(); ++i) {
        PQelVarData cell = c->Stack().GetItem(i);
        p.push_back({cell->VarKind, *d.Heap().At<std::int32_t>(cell->Data)});
      }
      pictures.push_back(p);
    }))));
  }
  std::uint32_t Global(std::int32_t g) { return *rt.Data()->Heap().At<std::uint32_t>(Cell(g)->Data); }
  void SetGlobal(std::int32_t g, std::uint32_t v) { *rt.Data()->Heap().At<std::uint32_t>(Cell(g)->Data) = v; }
  PQelVarData Cell(std::int32_t g) { return rt.Data()->GlobalStack().GetItem(g); }
  void Run(const std::string& method) {
    TQelCallResult r;
    rt.Call(pe->Metas().GetItem(img.methods.at(method).meta), {}, r);
  }
  TQelFiberData* Fiber() { return rt.Data()->Fibers().FromHandle(Global(gFiber)); }
  std::int32_t FiberCount() { return rt.Data()->Fibers().Count(); }
  // True when the method ran without a script error.
  bool Ran(const std::string& method) {
    Run(method);
    return errors.empty();
  }
  std::string Errors() {
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    return all;
  }
};

// Outer starts a fiber and returns; Run calls Outer from script code (a host
// call's frame names no method).
void AddOuter(FiberImage& img) {
  auto& b = img.b;
  const std::int32_t outer = b.Here();
  img.StartFiber();
    img.End("Outer", outer);
  const std::int32_t run = b.Here();
  img.Call(img.methods.at("Outer"));
    img.End("RunOuter", run);
}

TEST(ScriptFiber, StartCapturesTheFrameSkipCountReturnCellsDown) {
  struct Case {
    std::uint32_t skip;
    const char16_t* method;  // nil: unbound
  };
  const Case cases[] = {
      {2, u"Outer"},         // the script method that called Start
      {1, u"TFiber.Start"},  // Start's own frame
      {3, nullptr},          // the host call's frame, which names no method
  };
  FiberImage img;
  AddOuter(img);
  for (const Case& c : cases) {
    Machine m(img);
    m.SetGlobal(gSkip, c.skip);
    m.Run("RunOuter");
    ASSERT_TRUE(m.errors.empty()) << m.Errors();
    ASSERT_EQ(m.FiberCount(), 1);
    TQelFiberData* f = m.Fiber();
    ASSERT_NE(f, nullptr);
    if (c.method) {
      ASSERT_TRUE(f->Bound()) << "skip " << c.skip;
      EXPECT_EQ(f->Meta()->Name(), c.method) << "skip " << c.skip;
    } else {
      EXPECT_FALSE(f->Bound()) << "skip " << c.skip;
    }
    EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
  }
}

// Gen(a): Result := a * 2; locals 'kept' and 5; yield; [probe] locals -> gValue, gText; yield.
// Run: Gen(7) [probe]; gLog := result; continue [probe]; gResult := continue's result.
TEST(ScriptFiber, YieldBeforeAndAfterAContinue) {
  FiberImage img;
  auto& b = img.b;
  const std::int32_t gen = b.Here();
  img.StartFiber();
  b.Emit(ocPushVarCopy, -1);  // a
  b.Emit(ocPushIntA, 2);
  b.Emit(ocOperate, qoMultiply);
  b.Emit(ocPopToVar, -3);  // Result
  b.Emit(ocPushString, b.AddString(u"kept"));
  b.Emit(ocPushIntA, 5);
  img.Yield();
  img.Probe();
  b.Emit(ocPopToVar, gValue, F(1));
  b.Emit(ocPopToVar, gText, F(1));
  img.Yield();
    img.End("Gen", gen, std::string(1, I), qvInteger);
  const std::int32_t run = b.Here();
  b.Emit(ocPushNew, qvInteger);
  b.Emit(ocPushIntA, 7);
  img.Call(img.methods.at("Gen"));
  img.Probe();
  b.Emit(ocPopA);
  b.Emit(ocPopToVar, gLog, F(1));
  img.CallNative(u"Fiber.InternalContinue[0]", {gFiber});
  img.Probe();
  b.Emit(ocPopToVar, gResult, F(1));
    img.End("Run", run);

  Machine m(img);
  ASSERT_TRUE(m.Ran("Run")) << m.Errors();
  const std::int32_t fiber = static_cast<std::int32_t>(m.Global(gFiber));
  const std::int32_t ret = qvReturnAddress;
  ASSERT_EQ(m.pictures.size(), 3u);
  // Never continued: the frame's upper cells are gone, its return cell took
  // Gen back to Run, which finds Gen's result and argument as after a return.
  EXPECT_EQ(m.pictures[0], (Picture{{ret, 0}, {qvInteger, 14}, {qvInteger, 7}}));
  // Continued: copies of result, argument, a new frame cell and the locals
  // above the continue call.
  const Picture restored = {{ret, 0},        {qvPointer, -1}, {qvPointer, fiber}, {ret, -1},     {qvInteger, 14},
                            {qvInteger, 7}, {ret, -1},       {qvString, -1},    {qvInteger, 5}};
  ASSERT_EQ(m.pictures[1].size(), restored.size());
  for (std::size_t i = 0; i < restored.size(); ++i) {
    EXPECT_EQ(m.pictures[1][i].kind, restored[i].kind) << i;
    if (restored[i].word >= 0) {
      EXPECT_EQ(m.pictures[1][i].word, restored[i].word) << i;
    }
  }
  // Yield after the continue removes argument and result too: Run is back
  // after the continue call (whose argument it has popped) with its result.
  EXPECT_EQ(m.pictures[2], (Picture{{ret, 0}, {qvPointer, fiber}}));
  EXPECT_EQ(m.Global(gLog), 14u);
  EXPECT_EQ(m.Global(gValue), 5u);
  EXPECT_EQ(m.rt.Data()->GlobalHelper().GetText(m.Cell(gText)), u"kept");
  EXPECT_EQ(m.Global(gResult), static_cast<std::uint32_t>(fiber));
  EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
  EXPECT_TRUE(m.Fiber()->Stored());
  EXPECT_TRUE(m.Fiber()->Continued());
}

// A generator: Squares yields i * i for i = 1..3 through gValue, then stops
// and sets gValue to 0. Run collects the values in gLog as decimal digits.
void AddSquares(FiberImage& img) {
  auto& b = img.b;
  const std::int32_t squares = b.Here();
  auto loop = b.NewLabel();
  img.StartFiber();
  b.Emit(ocPushIntA, 1);  // i
  b.Bind(loop);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocOperate, qoMultiply);
  b.Emit(ocPopToVar, gValue, F(1));
  img.Yield();
  b.Emit(ocLocalIncrement, 0, 1);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, 3);
  b.Emit(ocCompare, qrLessOrEqual);
  b.EmitJump(ocJumpIfNotZero, loop);
  img.CallNative(u"Fiber.InternalStop[0]", {gFiber});
  b.Emit(ocPushIntA, 0);
  b.Emit(ocPopToVar, gValue, F(1));
  b.Emit(ocPopA);
    img.End("Squares", squares);

  const std::int32_t run = b.Here();
  auto next = b.NewLabel(), done = b.NewLabel();
  img.Call(img.methods.at("Squares"));
  b.Bind(next);
  b.Emit(ocPushVarCopy, gValue, F(1));
  b.Emit(ocPushIntA, 0);
  b.Emit(ocCompare, qrEqual);
  b.EmitJump(ocJumpIfNotZero, done);
  b.Emit(ocPushVarCopy, gLog, F(1));
  b.Emit(ocPushIntA, 10);
  b.Emit(ocOperate, qoMultiply);
  b.Emit(ocPushVarCopy, gValue, F(1));
  b.Emit(ocOperate, qoAdd);
  b.Emit(ocPopToVar, gLog, F(1));
  img.CallNative(u"Fiber.InternalContinue[0]", {gFiber});
  b.Emit(ocPopA);
  b.EmitJump(ocJumpA, next);
  b.Bind(done);
  // Stopped after its last continue: nothing left to continue.
  img.CallNative(u"Fiber.InternalContinue[0]", {gFiber});
  b.Emit(ocPopToVar, gResult, F(1));
    img.End("RunSquares", run);
}

TEST(ScriptFiber, GeneratorRoundTrip) {
  FiberImage img;
  AddSquares(img);
  Machine m(img);
  m.SetGlobal(gResult, 99);
  ASSERT_TRUE(m.Ran("RunSquares")) << m.Errors();
  EXPECT_EQ(m.Global(gLog), 149u);
  EXPECT_EQ(m.Global(gResult), 0u);
  EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
  ASSERT_EQ(m.FiberCount(), 1);
  EXPECT_TRUE(m.Fiber()->Stopped());
  EXPECT_EQ(m.Fiber()->SavedCount(), 0);

  // Twice more on the same run time: each run adds a fiber of its own.
  m.SetGlobal(gLog, 0);
  m.Run("RunSquares");
  EXPECT_EQ(m.Global(gLog), 149u);
  EXPECT_EQ(m.FiberCount(), 2);
}

// Gen yields once with gValue 1 and, when continued, sets 2 and returns.
TEST(ScriptFiber, ContinueOfAStoppedFiberFreesItAndReturnsNil) {
  FiberImage img;
  auto& b = img.b;
  const std::int32_t gen = b.Here();
  img.StartFiber();
  b.Emit(ocPushIntA, 1);
  b.Emit(ocPopToVar, gValue, F(1));
  img.Yield();
  b.Emit(ocPushIntA, 2);
  b.Emit(ocPopToVar, gValue, F(1));
    img.End("Gen", gen);
  const std::int32_t run = b.Here();
  img.Call(img.methods.at("Gen"));
  img.CallNative(u"Fiber.InternalStop[0]", {gFiber});
  img.CallNative(u"Fiber.InternalContinue[0]", {gFiber});
  b.Emit(ocPopToVar, gResult, F(1));
    img.End("Run", run);

  Machine m(img);
  m.SetGlobal(gResult, 99);
  ASSERT_TRUE(m.Ran("Run")) << m.Errors();
  EXPECT_EQ(m.Global(gResult), 0u);
  EXPECT_EQ(m.Global(gValue), 2u) << "the frame goes on after its yield";
  EXPECT_EQ(m.FiberCount(), 0);
  EXPECT_EQ(m.rt.Data()->Handles().TryGet(m.Global(gFiber), hkHostObject), nullptr);
  EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
}

// PopStackFrame with a continue method: Take(x) runs next with the parameter
// and its return ends the run.
TEST(ScriptFiber, PopFrameRunsTheContinueMethodWithItsParameter) {
  FiberImage img;
  auto& b = img.b;
  const std::int32_t take = b.Here();
  b.Emit(ocPushVarCopy, -1);  // x
  b.Emit(ocPopToVar, gValue, F(1));
    const std::int32_t takeMeta = img.End("Take", take, std::string(1, P)).meta;
  const std::int32_t gen = b.Here();
  img.StartFiber();
  b.Emit(ocPushIntA, takeMeta + 1);  // the continue method: meta index + 1
  b.Emit(ocPopToVar, gResult, F(1));
  b.Emit(ocPushIntA, 55);  // its parameter
  b.Emit(ocPopToVar, gLog, F(1));
  img.CallNative(u"Fiber.InternalPopStackFrame[0]", {gFiber, gResult, gLog});
  b.Emit(ocPushIntA, -1);  // never reached
  b.Emit(ocPopToVar, gValue, F(1));
    img.End("Gen", gen);
  const std::int32_t run = b.Here();
  img.Call(img.methods.at("Gen"));
  b.Emit(ocPushIntA, -2);  // never reached: the continue method ended the run
  b.Emit(ocPopToVar, gValue, F(1));
    img.End("Run", run);

  Machine m(img);
  ASSERT_TRUE(m.Ran("Run")) << m.Errors();
  EXPECT_EQ(m.Global(gValue), 55u);
  EXPECT_TRUE(m.Fiber()->Stored());
  EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
}

TEST(ScriptFiber, FaultyUsesAreScriptErrors) {
  FiberImage img;
  auto& b = img.b;
  AddOuter(img);
  // The fiber's frame has returned before the frame is stored.
  const std::int32_t gone = b.Here();
  img.Call(img.methods.at("Outer"));
  img.CallNative(u"Fiber.InternalStoreStackFrame[0]", {gFiber});
    img.End("Gone", gone);
  // The frame cell is also shared above the frame: popping meets it early.
  const std::int32_t shared = b.Here();
  img.StartFiber();
  b.Emit(ocPushVarShared, 0);
  img.Yield();
    img.End("Shared", shared);
  const std::int32_t runShared = b.Here();
  img.Call(img.methods.at("Shared"));
    img.End("RunShared", runShared);

  struct Case {
    const char* method;
    std::uint32_t skip;
    const char* error;
  };
  const Case cases[] = {
      {"Gone", 2, "Fiber stack frame is no longer on the stack"},
      {"Gone", 3, "Fiber is not bound to a stack frame"},
      {"RunShared", 2, "] Assertion failure"},
  };
  for (const Case& c : cases) {
    Machine m(img);
    m.SetGlobal(gSkip, c.skip);
    m.Run(c.method);
    ASSERT_EQ(m.errors.size(), 1u) << c.method << " " << m.Errors();
    EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
    if (std::string(c.error).front() == ']') {
      EXPECT_EQ(m.errors[0].find('['), m.errors[0].find(": ") + 2);
    }
    EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
  }
}

TEST(ScriptFiber, ContinueOnAnotherThreadIsRefused) {
  FiberImage img;
  AddSquares(img);
  auto& b = img.b;
  const std::int32_t first = b.Here();
  img.Call(img.methods.at("Squares"));
    img.End("First", first);
  const std::int32_t resume = b.Here();
  img.CallNative(u"Fiber.InternalContinue[0]", {gFiber});
  b.Emit(ocPopToVar, gResult, F(1));
    img.End("Resume", resume);

  Machine m(img);
  ASSERT_TRUE(m.Ran("First")) << m.Errors();
  std::vector<std::string> threadErrors;
  std::async(std::launch::async, [&] {
    TQelExecutionContext other(*m.rt.Data());
    other.OnError = [&](TQelExecutionContext&, const std::string&, const std::string& msg, const std::u16string&,
                        std::int32_t) { threadErrors.push_back(msg); };
    TQelCallResult r;
    other.Call(m.pe->Metas().GetItem(img.methods.at("Resume").meta), {}, r);
  }).get();
  ASSERT_EQ(threadErrors.size(), 1u);
  EXPECT_NE(threadErrors[0].find("only be continued on the thread whose stack it captured"), std::string::npos)
      << threadErrors[0];
  // Still there for its own thread.
  m.Run("Resume");
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  EXPECT_EQ(m.Global(gResult), m.Global(gFiber));
  EXPECT_EQ(m.Global(gValue), 4u);
}

// Module System's TFiber as its text writes it: an object (field 0: its fiber,
// field 4: stopped) kept as the fiber's user data. Gen: gValue := 1, yield, 2,
// yield, 3. Yield does nothing once stopped. Resume: when stopped, clears the
// user data and the field before the continue (which may free the fiber);
// when the fiber is gone, clears the user data (unless done) and frees the
// object. Drive calls Gen; Resume and Stop take the object from gResult,
// Resume answers in gLog.
struct TFiberImage : FiberImage {
  std::int32_t cls = -1;
  Method start, yield, resume, stop;

  static constexpr std::int32_t kStopped = 4;
  // A field's value on the stack, from the object in local cell `self`.
  void PushField(std::int32_t self, std::int32_t offset, std::uint8_t kind) {
    b.Emit(ocPushVarCopy, self);
    b.Emit(ocFieldRef, offset, F(kind));
    b.Emit(ocDetach);
  }
  void PushFiberOf(std::int32_t self) { PushField(self, 0, qvPointer); }
  // Field := the value pushed by `push`, on the object in local cell `self`.
  void StoreField(std::int32_t self, std::int32_t offset, std::uint8_t kind, const std::function<void()>& push) {
    b.Emit(ocPushVarCopy, self);
    b.Emit(ocFieldRef, offset, F(kind));
    push();
    b.Emit(ocStoreToOffset, -1);
    b.Emit(ocPopA);
  }
  TFiberImage() {
    cls = b.AddClass(u"TFiber", u"System", 8);
    // class function Start: TFiber  [result, ret]
    start.pos = b.Here();
    b.Emit(ocPushNew, qvObject);
    b.Emit(ocPushNew, qvObject);
    b.Emit(ocNewObject, 0, cls);
    b.Emit(ocPopA);  // [result, ret, o]
    b.Emit(ocPushNew, qvPointer);
    b.Emit(ocPushVarCopy, gRunTime, F(1));
    b.Emit(ocPushIntA, 2);  // skips InternalStart's frame and Start's own
    Call(natives.at(u"Fiber.InternalStart[0]"));
    b.Emit(ocPopA);
    b.Emit(ocPopA);  // [result, ret, o, fiber]
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocFieldRef, 0, F(qvPointer));
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocStoreToOffset, -1);  // o.FFiber := fiber
    b.Emit(ocPopA);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushVarCopy, -2);
    Call(natives.at(u"Fiber.InternalSetUserData[0]"));  // (fiber, o)
    b.Emit(ocPopA);
    b.Emit(ocPopA);
    b.Emit(ocPopA);
    b.Emit(ocPopToVar, -2);  // Result := o
    b.Emit(ocReturn);
    start.meta = b.AddMethod(u"TFiber.Start", u"System", start.pos, "", qvObject);
    // procedure Yield  [Self, ret]
    yield.pos = b.Here();
    auto stopped = b.NewLabel();
    PushField(-1, kStopped, qvInteger);
    b.EmitJump(ocJumpIfNotZero, stopped);
    PushFiberOf(-1);
    Call(natives.at(u"Fiber.InternalYield[0]"));
    b.Emit(ocPopA);
    b.Bind(stopped);
    b.Emit(ocReturn);
    yield.meta = b.AddMethod(u"TFiber.Yield", u"System", yield.pos, std::string(1, char(qvObject)));
    // procedure Stop  [Self, ret]
    stop.pos = b.Here();
    StoreField(-1, kStopped, qvInteger, [&] { b.Emit(ocPushIntA, 1); });
    PushFiberOf(-1);
    Call(natives.at(u"Fiber.InternalStop[0]"));
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    stop.meta = b.AddMethod(u"TFiber.Stop", u"System", stop.pos, std::string(1, char(qvObject)));
    // function Resume: Boolean  [result, Self, ret, AFiber]
    resume.pos = b.Here();
    auto running = b.NewLabel(), gone = b.NewLabel(), cleared = b.NewLabel();
    PushFiberOf(-1);
    PushField(-2, kStopped, qvInteger);
    b.EmitJump(ocJumpIfZero, running);
    PushFiberOf(-2);
    b.Emit(ocPushPointer, 0);
    Call(natives.at(u"Fiber.InternalSetUserData[0]"));  // (AFiber, nil)
    b.Emit(ocPopA);
    b.Emit(ocPopA);
    StoreField(-2, 0, qvPointer, [&] { b.Emit(ocPushPointer, 0); });  // FFiber := nil
    b.Bind(running);
    b.Emit(ocPushNew, qvPointer);
    b.Emit(ocPushVarCopy, -1);  // AFiber
    Call(natives.at(u"Fiber.InternalContinue[0]"));
    b.Emit(ocPopA);  // [result, Self, ret, AFiber, continued]
    b.Emit(ocPushVarCopy, 0);
    b.EmitJump(ocJumpIfZero, gone);
    b.Emit(ocPopA);
    b.Emit(ocPushIntA, 1);
    b.Emit(ocPopToVar, -4);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    b.Bind(gone);
    b.Emit(ocPopA);  // [result, Self, ret, AFiber]
    PushFiberOf(-2);
    b.Emit(ocPushVarCopy, 0);
    b.EmitJump(ocJumpIfZero, cleared);
    b.Emit(ocPushVarCopy, 0);
    b.Emit(ocPushPointer, 0);
    Call(natives.at(u"Fiber.InternalSetUserData[0]"));  // (FFiber, nil)
    b.Emit(ocPopA);
    b.Emit(ocPopA);
    b.Bind(cleared);
    b.Emit(ocPopA);
    b.Emit(ocPushVarCopy, -2);
    b.Emit(ocFreeObject);
    b.Emit(ocPopA);
    b.Emit(ocPushIntA, 0);
    b.Emit(ocPopToVar, -4);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    resume.meta = b.AddMethod(u"TFiber.Resume", u"System", resume.pos, std::string(1, char(qvObject)), qvInteger);

    const std::int32_t gen = b.Here();
    b.Emit(ocPushNew, qvObject);
    Call(start);
    b.Emit(ocPopToVar, gResult, F(1));
    for (std::int32_t value : {1, 2, 3}) {
      b.Emit(ocPushIntA, value);
      b.Emit(ocPopToVar, gValue, F(1));
      if (value == 3) break;
      b.Emit(ocPushVarCopy, gResult, F(1));
      Call(yield);
      b.Emit(ocPopA);
    }
    End("Gen", gen);
    const std::int32_t drive = b.Here();
    Call(methods.at("Gen"));
    End("Drive", drive);
    const std::int32_t doResume = b.Here();
    b.Emit(ocPushNew, qvInteger);
    b.Emit(ocPushVarCopy, gResult, F(1));
    Call(resume);
    b.Emit(ocPopA);
    b.Emit(ocPopToVar, gLog, F(1));
    End("Resume", doResume);
    const std::int32_t doStop = b.Here();
    b.Emit(ocPushVarCopy, gResult, F(1));
    Call(stop);
    b.Emit(ocPopA);
    End("Stop", doStop);
  }
};

TEST(ScriptFiber, TFiberObjectYieldsResumesAndFreesItself) {
  TFiberImage img;
  Machine m(img);
  ASSERT_TRUE(m.Ran("Drive")) << m.Errors();
  EXPECT_EQ(m.Global(gValue), 1u);
  ASSERT_EQ(m.FiberCount(), 1);
  TQelFiberData* fiber = m.rt.Data()->Fibers().GetItem(0);
  ASSERT_TRUE(fiber->Bound());
  EXPECT_EQ(fiber->Meta()->Name(), u"Gen") << "the method that called Start";
  const std::uint32_t object = m.Global(gResult);
  EXPECT_NE(object, 0u);
  EXPECT_EQ(fiber->UserData, object);
  const std::int32_t objects = m.rt.GetClassGC()->Count();
  for (std::uint32_t value : {2u, 3u}) {
    ASSERT_TRUE(m.Ran("Resume")) << m.Errors();
    EXPECT_EQ(m.Global(gValue), value);
    EXPECT_EQ(m.Global(gLog), 1u);
  }
  // Stopped after it ran to its end: the object frees itself, the fiber
  // stays listed without it until Finalize.
  ASSERT_TRUE(m.Ran("Stop")) << m.Errors();
  ASSERT_TRUE(m.Ran("Resume")) << m.Errors();
  EXPECT_EQ(m.Global(gLog), 0u);
  EXPECT_EQ(m.rt.GetClassGC()->Count(), objects - 1) << "the object freed itself";
  EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
  ASSERT_EQ(m.FiberCount(), 1);
  EXPECT_EQ(fiber->UserData, 0u);
  m.rt.Finalize();
  EXPECT_EQ(m.FiberCount(), 0);

  // Started and yielded, never resumed: Finalize frees the fiber and the object.
  Machine again(img);
  again.rt.Initialize();
  ASSERT_TRUE(again.Ran("Drive")) << again.Errors();
  ASSERT_EQ(again.FiberCount(), 1);
  again.rt.Finalize();
  EXPECT_EQ(again.FiberCount(), 0);
  EXPECT_EQ(again.rt.GetClassGC()->Count(), 0);
}

// Stopped while suspended before any resume: the next Resume runs the frame to
// its end (the Yield left in it does nothing), frees the fiber and the object
// and answers False, with no script error.
TEST(ScriptFiber, TFiberStoppedWhileSuspendedEndsOnTheNextResume) {
  TFiberImage img;
  Machine m(img);
  ASSERT_TRUE(m.Ran("Drive")) << m.Errors();
  const std::int32_t objects = m.rt.GetClassGC()->Count();
  const std::uint32_t handle = m.rt.Data()->Fibers().GetItem(0)->Handle();
  ASSERT_TRUE(m.Ran("Stop")) << m.Errors();
  m.SetGlobal(gLog, 99);
  ASSERT_TRUE(m.Ran("Resume")) << m.Errors();
  EXPECT_EQ(m.Global(gValue), 3u) << "the frame ran to its end";
  EXPECT_EQ(m.Global(gLog), 0u) << "Resume answers False";
  EXPECT_EQ(m.FiberCount(), 0);
  EXPECT_EQ(m.rt.Data()->Handles().TryGet(handle, hkHostObject), nullptr);
  EXPECT_EQ(m.rt.GetClassGC()->Count(), objects - 1) << "the object freed itself";
  EXPECT_EQ(m.rt.MainContext()->Stack().Top(), 0);
}

// Stored frames hold cells of their own; Finalize frees them, initialized or not.
TEST(ScriptFiber, FinalizeFreesEveryFiber) {
  FiberImage img;
  AddSquares(img);
  auto& b = img.b;
  const std::int32_t first = b.Here();
  img.Call(img.methods.at("Squares"));
  img.Call(img.methods.at("Squares"));
  img.End("TwoFibers", first);
  for (bool initialize : {false, true}) {
    Machine m(img);
    if (initialize) m.rt.Initialize();
    m.Run("TwoFibers");
    ASSERT_TRUE(m.errors.empty()) << m.Errors();
    ASSERT_EQ(m.FiberCount(), 2);
    const std::uint32_t handle = m.Global(gFiber);
    EXPECT_GT(m.Fiber()->SavedCount(), 0);
    m.rt.Finalize();
    EXPECT_EQ(m.FiberCount(), 0) << "initialized " << initialize;
    EXPECT_EQ(m.rt.Data()->Handles().TryGet(handle, hkHostObject), nullptr);
    EXPECT_FALSE(m.rt.Initialized());
  }
}

TEST(ScriptFiber, CollectionNativesAndUserData) {
  FiberImage img;
  AddSquares(img);
  auto& b = img.b;
  const std::int32_t run = b.Here();
  img.Call(img.methods.at("Squares"));
  img.Call(img.methods.at("Squares"));
  b.Emit(ocPushIntA, 1);
  b.Emit(ocPopToVar, gSkip, F(1));  // index 1
  img.CallNative(u"Fiber.InternalGetFiber[0]", {gRunTime, gSkip});
  b.Emit(ocPopToVar, gResult, F(1));
  img.CallNative(u"Fiber.InternalNumberOfFibers[0]", {gRunTime});
  b.Emit(ocPopToVar, gLog, F(1));
  b.Emit(ocPushIntA, 0x1234);
  b.Emit(ocPopToVar, gValue, F(1));
  img.CallNative(u"Fiber.InternalSetUserData[0]", {gFiber, gValue});
  img.CallNative(u"Fiber.InternalGetUserData[0]", {gResult});  // the same fiber
  b.Emit(ocPopToVar, gValue, F(1));
    img.End("Run", run);

  Machine m(img);
  ASSERT_TRUE(m.Ran("Run")) << m.Errors();
  EXPECT_EQ(m.Global(gLog), 2u);
  EXPECT_EQ(m.Global(gResult), m.Global(gFiber)) << "index 1 is the second fiber";
  EXPECT_EQ(m.Global(gValue), 0x1234u);
  EXPECT_EQ(m.Fiber()->UserData, 0x1234u);
  TQelFiberCollection& fibers = m.rt.Data()->Fibers();
  EXPECT_EQ(fibers.GetItem(2), nullptr);
  EXPECT_EQ(fibers.GetItem(-1), nullptr);
  fibers.Delete(0);
  EXPECT_EQ(fibers.Count(), 1);
  EXPECT_EQ(fibers.GetItem(0), m.Fiber());
  EXPECT_TRUE(fibers.Remove(m.Fiber()));
  EXPECT_FALSE(fibers.Remove(nullptr));
  EXPECT_EQ(fibers.Count(), 0);
}

TEST(ScriptFiber, NativesBoundOnlyWhenTheImageUsesSystem) {
  FiberImage with, without(u"Elsewhere");
  const std::int32_t run = without.b.Here();
  without.CallNative(u"Fiber.InternalNumberOfFibers[0]", {gRunTime});
  without.b.Emit(ocPopA);
  without.b.Emit(ocReturn);
  without.Add("Count", run);
  Machine a(with), b(without);
  for (const Native& n : kNatives) {
    EXPECT_NE(a.rt.GetRunAccess()->GetMethod(n.key, u"System"), 0u) << EncodeUTF8(n.key);
    EXPECT_EQ(b.rt.GetRunAccess()->GetMethod(n.key, u"Elsewhere"), 0u) << EncodeUTF8(n.key);
  }
  b.Run("Count");
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_NE(b.errors[0].find("is not assigned"), std::string::npos) << b.errors[0];
}

// Natives find their caller through the current context: the innermost run on
// the thread, given back when a run ends, also by an exception that passes it.
TEST(ScriptFiber, CurrentContextFollowsNestedRunsAndExceptions) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  TQelEntrySpec hook;
  hook.Name = u"Hook";
  hook.UnitName = u"Test";
  hook.IsExternal = true;
  hook.CodePos = b.Here();
  b.Emit(ocCallNative, 0, 0);
  b.Emit(ocReturn);
  b.AddMeta(hook);
  const std::int32_t run = b.Here();
  auto after = b.NewLabel();
  b.EmitJump(ocPushReturn, after, 1);
  b.Emit(ocJumpA, hook.CodePos);
  b.Bind(after);
  b.Emit(ocReturn);
  const std::int32_t callIndex = b.AddMethod(u"CallHook", u"Test", run);
  auto pe = b.Load();
  const TQelMetaEntry* callHook = pe->Metas().GetItem(callIndex);
  TQelScriptHeap heap;
  TQelExecutionData shared(*pe, heap), other(*pe, heap);
  TQelExecutionContext outer(shared), inner(shared);
  std::vector<TQelExecutionContext*> seen;
  bool raise = false;
  shared.RunAccess().SetMethod(u"Hook", u"Test", shared.AddRoutine(QelNative(std::function<void()>([&] {
    seen.push_back(shared.CurrentContext());
    EXPECT_EQ(other.CurrentContext(), nullptr) << "a context of another data";
    if (raise) throw 7;
    if (seen.size() == 1) {
      TQelCallResult r;
      inner.Call(callHook, {}, r);
      seen.push_back(shared.CurrentContext());
    }
  }))));
  EXPECT_EQ(QelCurrentContext(), nullptr);
  TQelCallResult r;
  outer.Call(callHook, {}, r);
  EXPECT_EQ(seen, (std::vector<TQelExecutionContext*>{&outer, &inner, &outer}));
  EXPECT_EQ(QelCurrentContext(), nullptr);
  raise = true;
  EXPECT_THROW(inner.Call(callHook, {}, r), int);
  EXPECT_EQ(seen.back(), &inner);
  EXPECT_EQ(QelCurrentContext(), nullptr);
}

}  // namespace
