// The engine's script holder with real programs from the test image builder:
// loading and initialising, finding and creating classes, error reports, and
// host objects handed to scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/QelDLLMemoryManager.h"
#include "Engine/qel/QelNativePlacement.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEProperty.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VEDebug.h"
#include "QelImageBuilder.h"
#include "tests/Engine/foundation/util/log_capture.h"

using namespace vesk;
using namespace vesk::test;
using vesk::testing::CapturedLog;

namespace {

// Drives the script holder TVEScript with images built by TQelImageBuilder whose unit "GlueTest"
// binds two host natives: Trace appends integers to gTrace and Touch records a handle and its
// resolved object in gTouches. TProgram builds one image whose initialization and finalization
// call Trace, so gTrace shows the order in which programs start and stop. The ScriptGlue fixture
// clears both globals and gives each test its own temporary folder. It also drains the captured
// log and collects VEErrorHandler reports as "source|sender|position|message", undoing the handler
// and folder in TearDown.
constexpr std::int32_t kGlobal = 1;  // F5 of the variable operations

// What the natives of the unit "GlueTest" saw.
std::vector<std::int32_t> gTrace;
// One Touch call: the handle the script passed and the host object that handle resolved to at that
// moment.
struct TTouch {
  std::uint32_t Handle;
  void* Object;
};
std::vector<TTouch> gTouches;

// Binding hook for loaded images: it does nothing unless the image has a "GlueTest" unit, then
// binds Trace and Touch by name to new native routines; Missing and abs get no binding here.
void BindGlueTest(TQelRunAccess& a) {
  if (!a.HasUnit(u"GlueTest")) return;
  a.SetMethod(u"Trace", u"GlueTest", a.Image().AddRoutine(QelNative(+[](std::int32_t v) { gTrace.push_back(v); })));
  a.SetMethod(u"Touch", u"GlueTest",
              a.Image().AddRoutine(QelNativeOnData(std::function<void(TQelExecutionData&, std::uint32_t, std::uint32_t)>(
                  [](TQelExecutionData& data, std::uint32_t, std::uint32_t object) {
                    // A stale handle raises the script run-time error here.
                    gTouches.push_back({object, data.HostRef(object).Object});
                  }))));
}

// TProgram calls this in its constructor, so the binder is registered before any image of the unit
// is loaded.
void RegisterGlueTest() { RegisterTestUnit(u"GlueTest", BindGlueTest); }

// A program of the unit "GlueTest": its initialization traces init, its
// finalization fin; Touch and Trace are host natives, Keep stores an object
// in global 0 and UseKept touches it; Missing has no binding, Outside is a
// routine of an external library.
struct TProgram {
  TQelImageBuilder b;
  // Meta indices the builder returned for each method and the class, used with Meta() to call
  // them.
  std::int32_t trace = 0, touch = 0, keep = 0, useKept = 0, missing = 0, outside = 0, fail = 0, thing = 0;
  // Code offsets of three native stubs, the jump targets for calls emitted inside the program.
  std::int32_t traceCode = 0, touchCode = 0, missingCode = 0;

  // A non-empty library makes the stub a routine of that external library instead of a host
  // method.
  std::int32_t AddNative(std::u16string name, std::string params, std::u16string library = {}) {
    return b.AddNativeStub(std::move(name), u"GlueTest", std::move(params), std::move(library));
  }

  // Calls the method at code with one argument pushed by push.
  void EmitCall(std::int32_t meta, std::int32_t code, const std::function<void()>& push) {
    // The call sequence: push the argument, push the return address of after with meta + 1, jump
    // into the stub's code, and after the return pop the argument.
    auto after = b.NewLabel();
    push();
    b.EmitJump(ocPushReturn, after, meta + 1);
    b.Emit(ocJumpA, code);
    b.Bind(after);
    b.Emit(ocPopA);
  }

  TProgram(std::int32_t init, std::int32_t fin) {
    RegisterGlueTest();
    b.Emit(ocNop);
    b.Emit(ocNop);
    // Each offset is taken just before its stub is added, so it is where that stub's code begins.
    traceCode = b.Here();
    trace = AddNative(u"Trace", Kinds({qvInteger}));
    touchCode = b.Here();
    touch = AddNative(u"Touch", Kinds({qvObject, qvObject}));
    missingCode = b.Here();
    missing = AddNative(u"Missing", Kinds({qvObject}));
    outside = AddNative(u"abs", Kinds({qvInteger}), u"libc.so.6");

    const std::int32_t keepCode = b.Here();
    // Copies Keep's argument into global 0, the variable UseKept reads later.
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocPopToVar, 0, kGlobal);
    b.Emit(ocReturn);
    keep = b.AddMethod(u"Keep", u"GlueTest", keepCode, Kinds({qvObject, qvObject}));

    const std::int32_t useCode = b.Here();
    {
      // Calls Touch with UseKept's own argument first and the kept global second; the native
      // records only the second, and both pushed values are popped after the return.
      auto after = b.NewLabel();
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPushVarCopy, 0, kGlobal);
      b.EmitJump(ocPushReturn, after, touch + 1);
      b.Emit(ocJumpA, touchCode);
      b.Bind(after);
      b.Emit(ocPopA);
      b.Emit(ocPopA);
      b.Emit(ocReturn);
    }
    useKept = b.AddMethod(u"UseKept", u"GlueTest", useCode, Kinds({qvObject}));

    const std::int32_t failCode = b.Here();
    // Fail calls Missing, which has no binding, so running it raises the unassigned-method error
    // that ScriptErrorsReachTheLogAndTheErrorHandler checks.
    EmitCall(missing, missingCode, [&] { b.Emit(ocPushVarCopy, -1); });
    b.Emit(ocReturn);
    fail = b.AddMethod(u"Fail", u"GlueTest", failCode, Kinds({qvObject}));
    // The image's only class; FindCreateAndSplit expects it to have no parent.
    thing = b.AddClass(u"TThing", u"GlueTest", 8);

    const std::int32_t initCode = b.Here();
    // Initialization first allocates a global of object kind, then traces init.
    b.Emit(ocPushNewGlobal, qvObject);
    EmitCall(trace, traceCode, [&] { b.Emit(ocPushIntA, init); });
    b.Emit(ocJumpA, 1);
    const std::int32_t finCode = b.Here();
    EmitCall(trace, traceCode, [&] { b.Emit(ocPushIntA, fin); });
    b.Emit(ocJumpA, 1);
    // Initialization and finalization entries, so loading runs initCode and clearing runs finCode.
    b.SetEntries(initCode, 0, finCode);
  }

  std::string Bytes() const { return b.Build(); }
};

bool Load(TVEScript& script, const TProgram& program) {
  TMemoryStream s(program.Bytes());
  return script.LoadFromStream(s);
}

// Resolves a builder index against the image loaded now; the pointer is only good while that image
// stays loaded.
const TQelMetaEntry* Meta(TVEScript& script, std::int32_t index) {
  return script.RunTime().GetProgramImage()->Metas().GetItem(index);
}

class ScriptGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace.clear();
    gTouches.clear();
    // A folder named after the running test, removed first so leftovers from an earlier run cannot
    // affect it.
    dir = std::filesystem::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Discards earlier log lines so each test's Take sees only its own.
    CapturedLog::Get().Take();
    // The handler captures this, so TearDown must clear it before the fixture is destroyed.
    VEErrorHandler().OnError = [this](const std::string& source, const void* sender, const std::string& position,
                                      const std::string& message) {
      reports.push_back(source + "|" + *static_cast<const std::string*>(sender) + "|" + position + "|" + message);
    };
  }
  void TearDown() override {
    VEErrorHandler().OnError = nullptr;
    std::filesystem::remove_all(dir);
  }
  TVEURL Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return TVEURLHelper::FromPath(dir / name);
  }
  std::filesystem::path dir;
  std::vector<std::string> reports;
};

TEST_F(ScriptGlue, ASecondLoadFinalisesTheFirstProgramBeforeTheNewOneStarts) {
  TVEScript script;
  EXPECT_TRUE(Load(script, TProgram(1, -1)));
  EXPECT_EQ(gTrace, (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(script.RunTime().Initialized());
  // The second load finalises the first program (-1) before initialising the new one (2), and each
  // load logs the clearing line once.
  EXPECT_TRUE(Load(script, TProgram(2, -2)));
  EXPECT_EQ(gTrace, (std::vector<std::int32_t>{1, -1, 2}));
  const auto lines = CapturedLog::Get().Take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0|TVEScript|Clearing data"), 2);
  // Clear finalises the current program (-2) and drops its image.
  script.Clear();
  EXPECT_EQ(gTrace, (std::vector<std::int32_t>{1, -1, 2, -2}));
  EXPECT_EQ(script.RunTime().GetProgramImage(), nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ScriptGlue, LoadFromURL) {
  TVEScript script;
  const TVEURL missing = TVEURLHelper::FromPath(dir / "map.run");
  const TVEURL good = Write("good.run", TProgram(1, -1).Bytes());
  // Text the image reader rejects, so loading it throws EQelInvalidDataStream.
  const TVEURL bad = Write("bad.run", "ONDR_PE but nothing after it");

  EXPECT_TRUE(script.LoadFromURL(good));
  EXPECT_EQ(gTrace, (std::vector<std::int32_t>{1}));
  const auto lines = CapturedLog::Get().Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1|TVEScript|Loading script from " + good.ToString()), lines.end());

  // A missing file leaves the program running as it was.
  const TQelPE* image = script.RunTime().GetProgramImage();
  EXPECT_FALSE(script.LoadFromURL(missing));
  EXPECT_EQ(script.RunTime().GetProgramImage(), image);
  EXPECT_TRUE(script.RunTime().Initialized());
  EXPECT_EQ(gTrace.size(), 1u);

  // An image that does not load: the old program was finalised, the run time is fresh and empty.
  EXPECT_THROW(script.LoadFromURL(bad), EQelInvalidDataStream);
  EXPECT_EQ(gTrace, (std::vector<std::int32_t>{1, -1}));
  EXPECT_EQ(script.RunTime().GetProgramImage(), nullptr);
  EXPECT_FALSE(script.RunTime().Initialized());
  EXPECT_EQ(script.FindClass(u"TThing", u"GlueTest"), nullptr);
}

TEST_F(ScriptGlue, FindCreateAndSplit) {
  TVEScript script;
  const TProgram program(1, -1);
  Load(script, program);
  CapturedLog::Get().Take();

  const TQelMetaEntry* thing = script.FindClass(u"TThing", u"GlueTest");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(script.GetParentClass(thing), nullptr);
  // A missing class or method returns nullptr and logs a warning line, as the level-2 entries
  // below show.
  EXPECT_EQ(script.FindClass(u"TNothing", u"GlueTest"), nullptr);
  EXPECT_EQ(script.FindClass(u"", u""), nullptr);
  const TQelParamMode modes[] = {TQelParamMode::pmIn, TQelParamMode::pmIn};
  const std::uint8_t types[] = {qvObject, qvObject};
  EXPECT_EQ(script.FindMethod(u"Keep", u"GlueTest", modes, types), Meta(script, program.keep));
  EXPECT_EQ(script.FindMethod(u"Gone", u"GlueTest", modes, types), nullptr);
  const TQelAddr instance = script.CreateClass(thing);
  EXPECT_NE(instance, 0u);
  // A null class creates nothing and returns 0, with a level-3 log line.
  EXPECT_EQ(script.CreateClass(nullptr), 0u);
  EXPECT_EQ(CapturedLog::Get().Take(), (std::vector<std::string>{
                                           "2|TVEScript|Could not find script class: \"GlueTest.TNothing\"",
                                           "2|TVEScript|Could not find script method: \"GlueTest.Gone\"",
                                           "0|TVEScript|Creating script class: \"GlueTest.TThing\"",
                                           "3|TVEScript|CreateClass call without class pointer",
                                       }));

  struct Row {
    std::u16string text, unit, cls;
    bool ok;
  };
  // The unit is everything before the last dot, and no dot means an empty unit; a trailing dot or
  // a space in the name is rejected.
  const Row rows[] = {{u"Unit.TClass", u"Unit", u"TClass", true},
                      {u"A.B.TClass", u"A.B", u"TClass", true},
                      {u"TClass", u"", u"TClass", true},
                      {u"Unit.", u"", u"", false},
                      {u"Un it.TClass", u"", u"", false}};
  for (const Row& r : rows) {
    std::u16string unit, cls;
    EXPECT_EQ(TVEScript::SplitClassName(r.text, unit, cls), r.ok) << EncodeUTF8(r.text);
    if (r.ok) {
      EXPECT_EQ(unit, r.unit);
      EXPECT_EQ(cls, r.cls);
    }
  }
}

TEST_F(ScriptGlue, ScriptErrorsReachTheLogAndTheErrorHandler) {
  TVEScript script;
  const TProgram program(1, -1);
  Load(script, program);
  CapturedLog::Get().Take();
  // Runs Fail with no arguments; the unbound Missing inside reports the error through the log and
  // the handler instead of throwing to the test.
  script.CallMethod(Meta(script, program.fail), 0, {});
  // A library routine stays unbound: no library-load handler is installed.
  TQelCallResult result;
  // abs belongs to an external library, and no library loader is set, so the call reports the same
  // unassigned-method error.
  script.Call(Meta(script, program.outside), {TQelCallArg::Int32(-3)}, result);

  const auto lines = CapturedLog::Get().Take();
  ASSERT_EQ(lines.size(), 2u);
  const std::regex unbound(
      R"re(3\|Script Error\|EQelUnassignedMethod \(External Method "GlueTest\.(Missing|abs)" is not assigned\) at \d+)re");
  EXPECT_TRUE(std::regex_match(lines[0], unbound)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], unbound)) << lines[1];
  EXPECT_NE(lines[1].find("GlueTest.abs"), std::string::npos);
  // Both errors reach the handler; the first report is checked in full, with ScriptEngine as the
  // source.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      reports[0], std::regex(R"re(ScriptEngine\|EQelUnassignedMethod\|\d+\|External Method "GlueTest.Missing" is not assigned)re")))
      << reports[0];
}

TEST_F(ScriptGlue, HostObjectsReachScriptsAsOneHandleUntilTheyGo) {
  TVEScript script;
  const TProgram program(1, -1);
  Load(script, program);
  auto list = std::make_unique<TVEPropertyList>();
  auto owner = std::make_unique<TVEComponentObject>("owner");
  // Each host argument pairs an object with the script class it appears as.
  const TVEScript::THostObject listArg[] = {{list.get(), &TVEScript::PropertyListClass()}};
  const TVEScript::THostObject ownerArg[] = {{owner.get(), &TVEScript::ComponentObjectClass()}};

  script.CallMethod(Meta(script, program.touch), 0, listArg);
  script.CallMethod(Meta(script, program.touch), 0, listArg);
  script.CallMethod(Meta(script, program.touch), 0, ownerArg);
  ASSERT_EQ(gTouches.size(), 3u);
  // Passing the same object twice yields one handle, while a different object gets its own.
  EXPECT_EQ(gTouches[0].Handle, gTouches[1].Handle) << "the same object is the same reference";
  EXPECT_NE(gTouches[0].Handle, gTouches[2].Handle);
  EXPECT_EQ(gTouches[0].Object, list.get());
  EXPECT_EQ(gTouches[2].Object, owner.get());

  // The script keeps both; once they are freed, using them is a script error.
  struct Case {
    const char* what;
    const TVEScript::THostObject* arg;
    std::function<void()> free;
  } cases[] = {{"property list", listArg, [&] { list.reset(); }},
               {"component object", ownerArg, [&] { owner.reset(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gTouches.clear();
    reports.clear();
    // Passes the single host object as a pointer and a count of one, so Keep stores its handle in
    // global 0.
    script.CallMethod(Meta(script, program.keep), 0, {c.arg, 1});
    script.CallMethod(Meta(script, program.useKept), 0, {});
    ASSERT_EQ(gTouches.size(), 1u);
    EXPECT_EQ(gTouches[0].Object, c.arg->Object);
    c.free();
    // Once freed, the kept handle is stale: Touch raises a run-time error before recording, so
    // gTouches stays at one and exactly one report arrives.
    script.CallMethod(Meta(script, program.useKept), 0, {});
    EXPECT_EQ(gTouches.size(), 1u) << "the freed object was reached";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("|EQelRunTimeError|"), std::string::npos) << reports[0];
  }
  // A script holder with nothing loaded cannot issue a host handle and throws
  // EQelNullReferenceError.
  EXPECT_THROW(TVEScript().HostHandle(listArg[0]), EQelNullReferenceError);
}

// Without a shared memory mapping, start-up adopts nothing, ordinary allocation still works, and
// shutdown leaves the manager not adopted.
TEST(ScriptMemoryManager, StartUpWithoutASharedMappingChangesNothing) {
  QelDLLMemoryManagerStartup();
  EXPECT_FALSE(QelDLLMemoryManagerAdopted());
  auto block = std::make_unique<std::string>(1000, 'x');  // the process's own allocator still serves
  EXPECT_EQ(block->size(), 1000u);
  QelDLLMemoryManagerShutdown();
  EXPECT_FALSE(QelDLLMemoryManagerAdopted());
}

}  // namespace
