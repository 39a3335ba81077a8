/*
 * Runs TQelRunTime against small program images built with TQelImageBuilder and checks the results
 * through globals, callbacks and counters. Each image is loaded into a shared TQelPE and handed to
 * a run time by SetProgramImage. Initialize and Finalize run the image's entry blocks, Call and
 * native method pointers run its methods, and Global0 reads results back from the global stack.
 * The tests pin down the call order the run time needs: nothing runs before an image is set, the
 * image cannot change while initialized, and finalization frees script objects, stops script
 * threads and drops their monitors. Debugger hooks are checked for the exact positions they see
 * and for being freed exactly once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelUnitManager.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Every global access below passes this as the second operand together with index 0, so all of
// them reach the same global the initialization block creates.
constexpr std::int32_t kGlobal = 1;  // F5 of the variable operations

// Initialization makes global 0 and sets it to 7, finalization sets it to 9;
// ReadGlobal returns it; the image uses the unit "RunTimeTest".
struct Image {
  // Shared so that several run times can hold one image, as SharedImageBindsItsNativesOnce needs.
  std::shared_ptr<TQelPE> pe;
  // Meta index returned by AddMethod; tests turn it into an entry through Metas().GetItem.
  std::int32_t readGlobal = 0;
  explicit Image(std::int32_t initValue = 7) {
    TQelImageBuilder b;
    // Positions 0 and 1 are Nops; the initialization and finalization blocks below end by jumping
    // to position 1 instead of returning.
    b.Emit(ocNop);
    b.Emit(ocNop);
    const std::int32_t init = b.Here();
    // This is the only op that creates a global, so GlobalStack().Top() counts how often the
    // initialization block ran.
    b.Emit(ocPushNewGlobal, qvInteger);
    b.Emit(ocPushIntA, initValue);
    b.Emit(ocPopToVar, 0, kGlobal);
    b.Emit(ocJumpA, 1);
    const std::int32_t fin = b.Here();
    b.Emit(ocPushIntA, 9);
    b.Emit(ocPopToVar, 0, kGlobal);
    b.Emit(ocJumpA, 1);
    const std::int32_t read = b.Here();
    b.Emit(ocPushVarCopy, 0, kGlobal);
    // The copied global goes to slot -2, which the caller reads as the integer result; the native
    // call returns it in Eax (42 for Image(42)).
    b.Emit(ocPopToVar, -2);
    b.Emit(ocReturn);
    readGlobal = b.AddMethod(u"ReadGlobal", u"RunTimeTest", read, "", qvInteger);
    // Initialize runs from init and Finalize runs from fin; the middle entry is 0.
    b.SetEntries(init, 0, fin);
    pe = std::shared_ptr<TQelPE>(b.Load().release());
  }
};

// Returns -1 while the global stack is empty, so a test can tell "never initialized" from any
// stored value. memcpy reads the 4 bytes at the heap address without any alignment assumption.
std::int32_t Global0(TQelRunTime& rt) {
  TQelStack& g = rt.Data()->GlobalStack();
  if (g.Top() == 0) return -1;
  std::int32_t v;
  std::memcpy(&v, rt.Data()->Heap().Ptr(g.GetItem(0)->Data, 4), 4);
  return v;
}

TEST(RunTime, InitializationAndFinalizationCodeRunOnce) {
  Image img;
  TQelRunTime rt;
  // With no image set, Finalize has nothing to run.
  rt.Finalize();  // nothing assigned, nothing initialized: no effect
  rt.SetProgramImage(img.pe);
  // Not initialized yet, so the finalization block, which would store 9, must not run; Global0
  // still sees an empty stack.
  rt.Finalize();
  EXPECT_EQ(Global0(rt), -1);  // finalization code did not run
  rt.Initialize();
  EXPECT_EQ(Global0(rt), 7);
  // A second initialization would push a second global; Top() staying at 1 shows that it was
  // skipped.
  rt.Initialize();  // already initialized: no second global
  EXPECT_EQ(rt.Data()->GlobalStack().Top(), 1);
  rt.Finalize();
  EXPECT_EQ(Global0(rt), 9);
  EXPECT_FALSE(rt.Initialized());
}

TEST(RunTime, ImageStaysWhileInitialized) {
  Image first, second;
  TQelRunTime rt;
  rt.SetProgramImage(first.pe);
  rt.Initialize();
  // Ignored while the first image is initialized; it takes effect only after Finalize.
  rt.SetProgramImage(second.pe);
  EXPECT_EQ(rt.GetProgramImage(), first.pe.get());
  rt.Finalize();
  rt.SetProgramImage(second.pe);
  EXPECT_EQ(rt.GetProgramImage(), second.pe.get());
  // Clearing the image also drops the main context.
  rt.SetProgramImage(nullptr);
  EXPECT_EQ(rt.GetProgramImage(), nullptr);
  EXPECT_EQ(rt.MainContext(), nullptr);
}

// Bumped by the unit's callbacks below and reset before each run of the test.
int gMethodBinds = 0;
int gExceptionBinds = 0;

TEST(RunTime, SharedImageBindsItsNativesOnce) {
  // The static flag stops repeated runs of the test in one process from registering the unit
  // again.
  static bool registered = false;
  if (!registered) {
    auto* unit = new TQelMethodUnit;
    unit->SetName(u"RunTimeTest");
    unit->OnSource = [](std::u16string& s) { s = u"unit RunTimeTest;"; };
    // Counts only when the access sees "RunTimeTest", the unit the Image's methods are declared
    // in.
    unit->MethodBinder = [](TQelRunAccess& a) { gMethodBinds += a.HasUnit(u"RunTimeTest") ? 1 : 0; };
    unit->ExceptionRegistrar = [](TQelRunAccess& a) { gExceptionBinds += a.HasUnit(u"RunTimeTest") ? 1 : 0; };
    TQelUnitManager::RegisterUnit(unit);
    registered = true;
  }
  gMethodBinds = gExceptionBinds = 0;
  Image img;
  {
    TQelRunTime a, b;
    a.SetProgramImage(img.pe);
    b.SetProgramImage(img.pe);
    // Methods are bound once per image, with MethodsBound marking the shared TQelPE, while the
    // exception registrar runs once for each run time.
    EXPECT_EQ(gMethodBinds, 1);
    EXPECT_EQ(gExceptionBinds, 2);  // each run time maps exception classes for itself
    EXPECT_TRUE(img.pe->MethodsBound);
  }
  // After both run times are destroyed, img is again the only owner.
  EXPECT_EQ(img.pe.use_count(), 1);  // both let go, neither freed it under the other
}

TEST(RunTime, MethodPointerCallInitializesFirst) {
  Image img(42);
  TQelRunTime rt;
  rt.SetProgramImage(img.pe);
  // A null entry throws instead of handing back a record.
  EXPECT_THROW(rt.GetMethodPointer(nullptr, 0), EQelNullReferenceError);
  const TQelMetaEntry* read = img.pe->Metas().GetItem(img.readGlobal);
  const TQelNativeCallRecord* p = rt.GetMethodPointer(read, 0);
  // The same entry with the same second argument returns the cached record; another value (8)
  // yields a different one.
  EXPECT_EQ(rt.GetMethodPointer(read, 0), p);
  EXPECT_NE(rt.GetMethodPointer(read, 8), p);
  // Fetching a pointer does not initialize.
  EXPECT_FALSE(rt.Initialized());
  // Invoking it runs initialization first, so ReadGlobal sees the 42 stored by the init block.
  EXPECT_EQ(QelInvokeFromNative(*p, 0, 0, {}).Eax, 42u);
  EXPECT_TRUE(rt.Initialized());
}

TEST(RunTime, AbortIsNotReportedItsDescendantsAre) {
  // An EAbort descendant that names itself through HostClass, with the host Abort class as parent;
  // the report uses that name.
  struct EHalt : EAbort, IQelClassedException {
    EHalt() : EAbort("halted") {}
    const TQelNativeClass* HostClass() const override {
      static const TQelNativeClass cls{"EHalt", &QelHostClasses::Abort};
      return &cls;
    }
  };
  Image img;
  TQelRunTime rt;
  rt.SetProgramImage(img.pe);
  std::vector<std::string> reports;
  rt.OnError = [&](TQelRunTime& sender, const std::string& cls, const std::string& msg, const std::u16string&,
                   std::int32_t) {
    EXPECT_EQ(&sender, &rt);
    reports.push_back(cls + ": " + msg);
  };
  const TQelMetaEntry* read = img.pe->Metas().GetItem(img.readGlobal);
  TQelCallResult r;
  // The step hook throws before any op runs; a plain EAbort ends the call without an OnError
  // report.
  rt.MainContext()->OnStep = [](TQelExecutionContext&) { throw EAbort("quiet"); };
  rt.Call(read, {}, r);
  EXPECT_TRUE(reports.empty());
  // The descendant is reported as "EHalt: halted", using the class name from HostClass.
  rt.MainContext()->OnStep = [](TQelExecutionContext&) { throw EHalt(); };
  rt.Call(read, {}, r);
  EXPECT_EQ(reports, std::vector<std::string>{"EHalt: halted"});
}

TEST(RunTime, FinalizeFreesScriptObjectsAndStopsThreads) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t loop = b.Here();
  // Execute jumps to itself forever, so only Finalize can end the thread.
  b.Emit(ocJumpA, loop);
  // The signature string holds one qvObject parameter, the object the thread runs for.
  const std::int32_t execute = b.AddMethod(u"Execute", u"System.Threading", loop, std::string(1, char(qvObject)));
  b.AddClass(u"TThing", u"RunTimeTest", 8);
  b.SetEntries(0, 0, 0);
  std::shared_ptr<TQelPE> pe(b.Load().release());
  TQelRunTime rt;
  rt.SetProgramImage(pe);
  rt.Initialize();
  const TQelAddr thing = rt.CreateClassInstance(rt.GetRunAccess()->FindClass(u"TThing", u"RunTimeTest"));
  // Registered as the script's own objects are.
  rt.Data()->Classes().SetCollectorNode(thing, rt.GetClassGC()->Add(thing));
  // 0x40 is the context object handed to Execute.
  auto thread = TQelScriptThread::Create(*rt.Threads(), pe->Metas().GetItem(execute), 0x40);
  thread->Start();
  // Must stop the endless thread and free the object; the three checks below would fail if it only
  // did one of these.
  rt.Finalize();
  EXPECT_EQ(rt.GetClassGC()->Count(), 0);
  EXPECT_EQ(thread->GetState(), TQelScriptThread::tsFinished);
  EXPECT_EQ(rt.Threads()->Count(), 0u);
}

// Records what the run time calls it with; counts its own end.
struct RecordingHook : TQelDebuggerHook {
  // Pointers into the test's vectors, so the records survive the hook's deletion by the run time.
  std::vector<std::int32_t>* steps;
  std::vector<std::int32_t>* breaks;
  int* freed;
  RecordingHook(std::vector<std::int32_t>* s, std::vector<std::int32_t>* b, int* f) : steps(s), breaks(b), freed(f) {}
  // Counting deletions shows that the run time frees a hook exactly once.
  ~RecordingHook() override { ++*freed; }
  void Step(TQelExecutionContext& c) override { steps->push_back(c.Ip); }
  void Break(TQelExecutionContext& c) override { breaks->push_back(c.Ip); }
};

// Traced: a taken jump over a Nop, a call of Callee, a break, its return.
struct TracedImage {
  std::shared_ptr<TQelPE> pe;
  const TQelMetaEntry* traced = nullptr;
  std::vector<std::int32_t> path;  // the positions a run passes, in order
  TracedImage() {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    const std::int32_t callee = b.Here();
    b.Emit(ocNop);
    b.Emit(ocReturn);
    const std::int32_t calleeMeta = b.AddMethod(u"Callee", u"RunTimeTest", callee);
    const std::int32_t start = b.Here();
    auto over = b.NewLabel(), back = b.NewLabel();
    // The 1 makes the jump taken, so the Nop at start + 2 is never stepped.
    b.Emit(ocPushIntA, 1);
    b.EmitJump(ocJumpIfNotZero, over);
    b.Emit(ocNop);
    b.Bind(over);
    // Pushes the return position back for the jump into Callee that follows.
    b.EmitJump(ocPushReturn, back, calleeMeta + 1);
    b.Emit(ocJumpA, callee);
    b.Bind(back);
    b.Emit(ocDebugBreak);
    b.Emit(ocReturn);
    const std::int32_t meta = b.AddMethod(u"Traced", u"RunTimeTest", start);
    pe = std::shared_ptr<TQelPE>(b.Load().release());
    traced = pe->Metas().GetItem(meta);
    // One position per emitted op: start (push 1), start + 1 (jump), start + 3 (push return, Nop
    // skipped), start + 4 (jump), callee, callee + 1 (return), start + 5 (break), start + 6
    // (return).
    path = {start, start + 1, start + 3, start + 4, callee, callee + 1, start + 5, start + 6};
  }
};

TEST(RunTimeDebuggerHook, SeesEveryOperationInOrderAndEveryBreak) {
  TracedImage img;
  std::vector<std::int32_t> steps, breaks;
  int freed = 0;
  TQelRunTime rt;
  TQelCallResult r;
  rt.SetProgramImage(img.pe);
  // Runs the break with no hook set, which must do nothing.
  rt.Call(img.traced, {}, r);  // no hook: the break does nothing
  auto hook = std::make_unique<RecordingHook>(&steps, &breaks, &freed);
  RecordingHook* raw = hook.get();
  rt.SetDebuggerHook(std::move(hook));
  // Installing the hook gives it a back pointer to its run time.
  EXPECT_EQ(raw->RunTime(), &rt);
  EXPECT_EQ(rt.DebuggerHook(), raw);
  for (int pass = 0; pass < 2; ++pass) rt.Call(img.traced, {}, r);
  std::vector<std::int32_t> twice = img.path;
  twice.insert(twice.end(), img.path.begin(), img.path.end());
  EXPECT_EQ(steps, twice);
  // path[6] is start + 5, the ocDebugBreak; each of the two passes breaks there once.
  const std::int32_t breakAt = img.path[6];
  EXPECT_EQ(breaks, (std::vector<std::int32_t>{breakAt, breakAt}));
  // Cleared: the loop is the direct one again and nothing is told.
  rt.SetDebuggerHook(nullptr);
  // Clearing deleted the hook, so the later run must not touch the vectors it wrote to.
  EXPECT_EQ(freed, 1);
  rt.Call(img.traced, {}, r);
  EXPECT_EQ(steps.size(), twice.size());
  EXPECT_EQ(breaks.size(), 2u);
  // A hook set before the image is given sees its runs too.
  TQelRunTime early;
  early.SetDebuggerHook(std::make_unique<RecordingHook>(&steps, &breaks, &freed));
  early.SetProgramImage(img.pe);
  steps.clear();
  early.Call(img.traced, {}, r);
  EXPECT_EQ(steps, img.path);
}

// Replacing, clearing and destroying free the hook the run time holds, once
// (AddressSanitizer for a hook freed twice or left behind).
TEST(RunTimeDebuggerHook, ReplacingClearingAndDestroyingFreeTheHeldHook) {
  std::vector<std::int32_t> steps, breaks;
  int firstFreed = 0, secondFreed = 0, lastFreed = 0;
  {
    TQelRunTime rt;
    rt.SetDebuggerHook(std::make_unique<RecordingHook>(&steps, &breaks, &firstFreed));
    auto second = std::make_unique<RecordingHook>(&steps, &breaks, &secondFreed);
    RecordingHook* raw = second.get();
    rt.SetDebuggerHook(std::move(second));
    EXPECT_EQ(firstFreed, 1);
    // Handing back the hook already held changes nothing: secondFreed stays 0, so neither the run
    // time nor the temporary deletes it.
    rt.SetDebuggerHook(std::unique_ptr<TQelDebuggerHook>(raw));  // the current one: nothing changes
    EXPECT_EQ(secondFreed, 0);
    EXPECT_EQ(rt.DebuggerHook(), raw);
    rt.SetDebuggerHook(nullptr);
    EXPECT_EQ(secondFreed, 1);
    EXPECT_EQ(rt.DebuggerHook(), nullptr);
    rt.SetDebuggerHook(std::make_unique<RecordingHook>(&steps, &breaks, &lastFreed));
  }
  // Destroying the run time frees the last hook it holds.
  EXPECT_EQ(lastFreed, 1);
  EXPECT_EQ(firstFreed, 1);
  EXPECT_EQ(secondFreed, 1);
}

}  // namespace

namespace {

TEST(RunTime, FreedObjectTakesItsMonitorAlong) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t start = b.Here();
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFreeObject);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  const std::int32_t release = b.AddMethod(u"Release", u"RunTimeTest", start, std::string(1, char(qvObject)));
  b.AddClass(u"TThing", u"RunTimeTest", 8);
  std::shared_ptr<TQelPE> pe(b.Load().release());
  TQelRunTime rt;
  rt.SetProgramImage(pe);
  const TQelMetaEntry* thing = rt.GetRunAccess()->FindClass(u"TThing", u"RunTimeTest");
  struct Case {
    const char* name;
    bool byScript;  // else the run time frees what is left
  };
  // Both ways of freeing an object must remove its monitor.
  for (const Case& c : {Case{"freed by script code", true}, Case{"freed as a remaining object", false}}) {
    SCOPED_TRACE(c.name);
    const TQelAddr object = rt.CreateClassInstance(thing);
    rt.Data()->Classes().SetCollectorNode(object, rt.GetClassGC()->Add(object));
    // The thread ends while still holding the monitor, so nobody can leave it.
    std::thread([&] { rt.ThreadMonitor().Enter(object); }).join();  // held by a thread that is gone
    EXPECT_FALSE(rt.ThreadMonitor().TryEnter(object));
    if (c.byScript) {
      TQelCallResult r;
      // Release frees its object argument with ocFreeObject.
      rt.Call(pe->Metas().GetItem(release), {TQelCallArg::Tagged(TQelCallArg::Object, object)}, r);
    } else {
      rt.MainContext()->FreeRemainingObjects();
    }
    EXPECT_EQ(rt.GetClassGC()->Count(), 0);
    // The monitor table is empty again: freeing the object dropped its entry.
    EXPECT_EQ(rt.ThreadMonitor().Count(), 0u);
    EXPECT_TRUE(rt.ThreadMonitor().TryEnter(object));  // a new object at the same address
    // Leaving and dropping here empties the table, so the next case starts clean even if it gets
    // the same address.
    rt.ThreadMonitor().Exit(object);
    rt.ThreadMonitor().Drop(object);
  }
}

}  // namespace
