// "Vesk.System.Context", "Vesk.System.Game" and "Vesk.System.Sound": their
// units and tables, and their keys as scripts call them through a built image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/io/VEURL.h"
#include "Engine/renderer/VECamera.h"
#include "Engine/renderer/VERenderContext.h"
#include "Engine/renderer/VERenderInfo.h"
#include "Engine/scene/VEGameObject.h"
#include "Engine/scene/VERenderControl.h"
#include "Engine/script/ScriptEngine/QelScriptFiles.h"
#include "Engine/script/ScriptEngine/QelClassRegistry.h"
#include "Engine/script/ScriptEngine/QelRunAccess.h"
#include "Engine/script/VeskApiFrame.h"
#include "Engine/script/VeskScriptApiContext.h"
#include "Engine/script/VeskScriptApiGame.h"
#include "Engine/script/VeskScriptApiPhysics.h"
#include "Engine/script/VeskScriptApiRenderer.h"
#include "Engine/services/VENewtonWorld.h"
#include "QelImageBuilder.h"
#include "ScriptApiImage.h"

using namespace vesk;
using namespace vesk::test::script_api;

namespace api_engine_test {

using U32 = std::uint32_t;
// Parameter kinds used in the External signatures below: an object handle, a byte flag, a 32-bit
// integer, a 64-bit integer and a double.
const P O{qvObject}, Flag{qvByte}, Word{qvInteger}, I64{qvInt64}, Dbl{qvDouble};

// Tags a host handle as an object argument, the form every key here expects for its receiver.
A Obj(std::int64_t handle) { return A::Tagged(A::Object, handle); }

// An offscreen context that counts the virtual calls the keys make.
class TCountingContext : public TVEEGLRenderContext {
 public:
  TCountingContext() : TVEEGLRenderContext(0, nullptr) {}
  // Both overrides count and then call the base, so the real swap and clear still happen while the
  // tests compare the counts.
  void SwapBuffer() override {
    ++Swaps;
    TVEEGLRenderContext::SwapBuffer();
  }
  void ClearScreen() override {
    ++Clears;
    TVEEGLRenderContext::ClearScreen();
  }
  int Swaps = 0, Clears = 0;
};

// Declares each key the context tests call, with its parameter kinds and result kind, in the
// context module unless a unit is named.
struct ContextImage : Image {
  ContextImage() : Image(veskScriptApiContext::kModule) {
    const S c = u"TVERenderContext.";
    // Each field name yields a getter key and a setter key, so the integer fields here and the
    // double fields below are read and written in pairs.
    for (const char16_t* f : {u"ColorBits", u"ZBits", u"StencilBits", u"AccumBits", u"AuxBuffers", u"Layer"})
      External(c + u"|Get" + f + u"[0]", {O}, qvInteger).External(c + u"|Set" + f + u"[0]", {O, Word});
    for (const char16_t* f : {u"DepthBufferMin", u"DepthBufferMax", u"FieldOfView"})
      External(c + u"|Get" + f + u"[0]", {O}, qvDouble).External(c + u"|Set" + f + u"[0]", {O, Dbl});
    // Free comes from the System unit rather than the context module; the tests use it to hand
    // script-made objects back.
    External(c + u"|GetFrameCounter[0]", {O}, qvInt64)
        .External(c + u"|SetFrameCounter[0]", {O, I64})
        .External(c + u"|GetVSync[0]", {O}, qvByte)
        .External(c + u"|SetVSync[0]", {O, Flag})
        .External(c + u"|GetOculusRiftEnabled[0]", {O}, qvByte)
        .External(c + u"|SetOculusRiftEnabled[0]", {O, Flag})
        .External(c + u"SetScreenResolution[0]", {Word, Word, Word, Word}, qvByte)
        .External(c + u"ClearScreen[0]", {O})
        .External(c + u"CreateSubContext[0]", {O}, qvObject)
        .External(u"TVERenderControl.ClearScreen[0]", {O})
        .External(u"TVERenderControl.Invalidate[0]", {O})
        .External(u"TVERenderControl.ScreenSize[0]", {O, P{0, 8}})
        .External(u"TVEEngineData.Create[0]", {O}, qvObject)
        .External(u"TVEEngineData.Create[1]", {O, Flag}, qvObject)
        .External(u"TVEEngineData.|GetPhysics[0]", {O}, qvObject)
        .External(u"TVEEngineData.|GetRenderInfo[0]", {O}, qvObject)
        .External(u"TVEEngineData.|GetCurrentCamera[0]", {O}, qvObject)
        .External(u"TVEEngineData.|SetCurrentCamera[0]", {O, O})
        .External(u"TVEEngineData.SwitchToCamera[0]", {O, O})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  }
};

class ScriptApiContext : public ::testing::Test {
 protected:
  // Both display variables are cleared once before the suite, so the contexts made here do not
  // depend on the session the tests run in.
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(ScriptApiContext, KeysReachTheContextTheControlAndTheEngineData) {
  TCountingContext rc;
  // The GL keys below need a real context, so it must exist before the machine is built.
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  // The control wraps the same context; its 640 by 480 size is what ScreenSize must later report.
  TVERenderControl control(&rc);
  control.ScreenWidth = 640;
  control.ScreenHeight = 480;
  ContextImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  // Registered through a TVERenderContext pointer, so the handle holds the base-class address, the
  // same one VeskObject<TVERenderContext> reads back elsewhere in this file.
  const U32 ctx = d.HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  const U32 ctl = d.HandleOfHostObject(&control, &VeskApiClasses::RenderControl);
  const S c = u"TVERenderContext.";

  // The cases share one machine, context and control and run in order. Any case that changes
  // shared state puts it back, as the frame counter reset does.
  const struct {
    const char* Name;
    std::function<void()> Run;
  } cases[] = {
      {"OculusRiftEnabled stores the flag and nothing else",
       [&] {
         // Vsync mode and swap interval are captured so the test can show the flag leaves them
         // alone.
         const TVEVSyncMode vsync = rc.GetVSync();
         const int swapInterval = rc.SwapInterval();
         m.Call(c + u"|SetOculusRiftEnabled[0]", {Obj(ctx), A::Int32(1)});
         EXPECT_TRUE(rc.OculusRiftEnabled);
         EXPECT_EQ(m.Call(c + u"|GetOculusRiftEnabled[0]", {Obj(ctx)}).Int, 1);
         EXPECT_EQ(rc.GetVSync(), vsync);
         EXPECT_EQ(rc.SwapInterval(), swapInterval);
         m.Call(c + u"|SetOculusRiftEnabled[0]", {Obj(ctx), A::Int32(0)});
         EXPECT_EQ(m.Call(c + u"|GetOculusRiftEnabled[0]", {Obj(ctx)}).Int, 0);
       }},
      {"32-bit, 64-bit and double fields read back what was written",
       [&] {
         // n runs 3, 4, 5, 6, 7, 8 over the six fields, so ColorBits ends at 3 and Layer at 8.
         std::int32_t n = 3;
         for (const char16_t* f : {u"ColorBits", u"ZBits", u"StencilBits", u"AccumBits", u"AuxBuffers", u"Layer"}) {
           m.Call(c + u"|Set" + f + u"[0]", {Obj(ctx), A::Int32(n)});
           EXPECT_EQ(m.Call(c + u"|Get" + f + u"[0]", {Obj(ctx)}).Int, n) << EncodeUTF8(f);
           ++n;
         }
         EXPECT_EQ(rc.ColorBits, 3);
         EXPECT_EQ(rc.Layer, 8);
         // v runs 0.25, 0.75, 2.25, all exact in binary, so exact equality holds and FieldOfView
         // ends at 2.25.
         double v = 0.25;
         for (const char16_t* f : {u"DepthBufferMin", u"DepthBufferMax", u"FieldOfView"}) {
           m.Call(c + u"|Set" + f + u"[0]", {Obj(ctx), A::Real(v)});
           EXPECT_EQ(m.Call(c + u"|Get" + f + u"[0]", {Obj(ctx)}).Float, v) << EncodeUTF8(f);
           v *= 3;
         }
         EXPECT_EQ(rc.FieldOfView, 2.25);
         // 2^40 + 7 does not fit in 32 bits, so any narrowing on the way in or out would change
         // the value.
         const std::int64_t big = (std::int64_t{1} << 40) + 7;
         m.Call(c + u"|SetFrameCounter[0]", {Obj(ctx), A::I64(big)});
         EXPECT_EQ(rc.FrameCounter, big);
         EXPECT_EQ(m.Call(c + u"|GetFrameCounter[0]", {Obj(ctx)}).Int, big);
         // Put back so later cases start from the frame count they would see without this case.
         rc.FrameCounter = 0;
       }},
      {"VSync is written through the context and read as the stored mode",
       [&] {
         // The mode is stored as given, while the swap interval the context applies runs the other
         // way: mode 1 gives interval 0, and mode 0 gives interval 1.
         m.Call(c + u"|SetVSync[0]", {Obj(ctx), A::Int32(1)});
         EXPECT_EQ(rc.SwapInterval(), 0);
         EXPECT_EQ(m.Call(c + u"|GetVSync[0]", {Obj(ctx)}).Int, 1);
         m.Call(c + u"|SetVSync[0]", {Obj(ctx), A::Int32(0)});
         EXPECT_EQ(rc.SwapInterval(), 1);
         EXPECT_EQ(m.Call(c + u"|GetVSync[0]", {Obj(ctx)}).Int, 0);
       }},
      {"SetScreenResolution answers false",
       [&] {
         // These arguments get 0, that is false, and raise no error.
         EXPECT_EQ(m.Call(c + u"SetScreenResolution[0]", {A::Int32(800), A::Int32(600), A::Int32(32), A::Int32(60)}).Int,
                   0);
       }},
      {"Invalidate presents without drawing; ClearScreen clears the control's context",
       [&] {
         // Counts are taken first so the key's effect shows as a difference: one swap, no clear
         // and no new frame.
         const int swaps = rc.Swaps, clears = rc.Clears;
         const std::int64_t frames = rc.FrameCounter;
         m.Call(u"TVERenderControl.Invalidate[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Swaps, swaps + 1);
         EXPECT_EQ(rc.Clears, clears);
         EXPECT_EQ(rc.FrameCounter, frames);
         m.Call(u"TVERenderControl.ClearScreen[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Clears, clears + 1);
         EXPECT_EQ(rc.Swaps, swaps + 1);
         // A point record on the script heap, passed by reference so the key writes the control's
         // size into it.
         TQelAddr size = m.Record(TVEPoint{});
         m.Call(u"TVERenderControl.ScreenSize[0]", {Obj(ctl), A::Ref(&size)});
         const TVEPoint read = m.Read<TVEPoint>(size);
         EXPECT_EQ(std::make_pair(read.x, read.y), std::make_pair(640, 480));
       }},
      {"GL keys raise on a thread without a current context",
       [&] {
         // With the context no longer current on this thread, both ClearScreen paths must fail
         // without clearing.
         rc.Deactivate();
         const int clears = rc.Clears;
         m.Call(c + u"ClearScreen[0]", {Obj(ctx)});
         EXPECT_NE(m.LastError().find("EVENoRenderContext"), std::string::npos) << m.LastError();
         m.Call(u"TVERenderControl.ClearScreen[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Clears, clears);
         // These errors are expected, so they are dropped before the per-case check at the end of
         // the loop.
         m.errors.clear();
         // Made current again so the context key can clear and the later cases can draw.
         rc.Activate();
         m.Call(c + u"ClearScreen[0]", {Obj(ctx)});
         EXPECT_EQ(rc.Clears, clears + 1);
       }},
      {"Create makes engine data on the context in either library mode",
       [&] {
         // Create[0] takes only the context; Create[1] adds a flag, and a flag of 1 gives engine
         // data in XML mode.
         const U32 perItem = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         const U32 xml = static_cast<U32>(m.Call(u"TVEEngineData.Create[1]", {Obj(ctx), A::Int32(1)}).Int);
         ASSERT_NE(perItem, 0u);
         ASSERT_NE(xml, 0u);
         EXPECT_FALSE(VeskObject<TVEEngineData>(d, perItem)->XMLMode());
         EXPECT_TRUE(VeskObject<TVEEngineData>(d, xml)->XMLMode());
         EXPECT_EQ(VeskObject<TVEEngineData>(d, perItem)->RenderContext(), &rc);
         EXPECT_EQ(d.HostRef(perItem).HostClass, &VeskApiClasses::EngineData);
         // Freed within the case, so no engine data is left holding the context for the cases
         // after it.
         m.Call(u"TExternalObject.Free[0]", {Obj(xml)});
         m.Call(u"TExternalObject.Free[0]", {Obj(perItem)});
       }},
      {"GetPhysics makes the world once",
       [&] {
         const U32 data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         const std::int64_t first = m.Call(u"TVEEngineData.|GetPhysics[0]", {Obj(data)}).Int;
         EXPECT_NE(first, 0);
         // A second read gives the same handle, so the world is made on the first read and then
         // reused.
         EXPECT_EQ(m.Call(u"TVEEngineData.|GetPhysics[0]", {Obj(data)}).Int, first);
         EXPECT_EQ(VeskObject<TVENewtonWorld>(d, static_cast<U32>(first)),
                   VeskObject<TVEEngineData>(d, data)->GetPhysics());
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
       }},
      {"Writing CurrentCamera switches nothing; SwitchToCamera does",
       [&] {
         const U32 data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         TVEEngineData& e = *VeskObject<TVEEngineData>(d, data);
         // Starts from the default camera so the render info's field of view is not already 77
         // before the switch.
         e.SwitchToDefaultCamera();
         TVECamera camera;
         camera.FieldOfView = 77;
         // The camera is a host object of the renderer's Camera class, living in this case's stack
         // frame.
         const U32 cam = d.HandleOfHostObject(&camera, &VeskRenderClasses::Camera);
         const double before = e.RenderInfo().FieldOfView;
         m.Call(u"TVEEngineData.|SetCurrentCamera[0]", {Obj(data), Obj(cam)});
         EXPECT_EQ(e.CurrentCamera(), &camera);
         EXPECT_EQ(m.Call(u"TVEEngineData.|GetCurrentCamera[0]", {Obj(data)}).Int, cam);
         // Setting CurrentCamera only changes which camera the data points to; the render info
         // keeps its field of view until SwitchToCamera.
         EXPECT_EQ(e.RenderInfo().FieldOfView, before);
         m.Call(u"TVEEngineData.SwitchToCamera[0]", {Obj(data), Obj(cam)});
         EXPECT_EQ(e.RenderInfo().FieldOfView, 77);
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
       }},
  };
  // Each case runs under its name in failure reports. Errors are checked and then cleared, so one
  // case's errors do not fail the next.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    k.Run();
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.errors.clear();
  }
}

TEST_F(ScriptApiContext, AContextInUseByEngineDataCannotBeFreedFirst) {
  // A plain context is enough here, since the test only covers who may free a sub-context.
  TVEEGLRenderContext rc(0, nullptr);
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  ContextImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const U32 parent = d.HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  // The script makes the sub-context, so the script may free it, but only once nothing uses it.
  const auto sub = static_cast<U32>(m.Call(u"TVERenderContext.CreateSubContext[0]", {Obj(parent)}).Int);
  ASSERT_NE(sub, 0u);
  const auto first = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(sub)}).Int);
  const auto second = static_cast<U32>(m.Call(u"TVEEngineData.Create[1]", {Obj(sub), A::Int32(1)}).Int);
  // The host pointer is kept to show that a refused Free leaves the same object in place.
  TVERenderContext* context = VeskObject<TVERenderContext>(d, sub);

  // While either engine data uses it, the context stays.
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  // Freeing one of the two users is not enough, because the second engine data still holds the
  // context.
  m.Call(u"TExternalObject.Free[0]", {Obj(first)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  EXPECT_EQ(VeskObject<TVERenderContext>(d, sub), context);
  m.errors.clear();

  // The last user gone, the script frees it.
  m.Call(u"TExternalObject.Free[0]", {Obj(second)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A second Free of the same handle fails because the first one already removed it.
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_FALSE(m.errors.empty());

  // An engine data the run time still holds at its end gives its context back first.
  const auto other = static_cast<U32>(m.Call(u"TVERenderContext.CreateSubContext[0]", {Obj(parent)}).Int);
  // This engine data is never freed here, so the teardown at the end of this scope is what gets
  // exercised.
  m.Call(u"TVEEngineData.Create[0]", {Obj(other)});
  // Makes the parent context current on this thread again before the scope ends.
  rc.Activate();
}

// A test unit whose external routines stand for a script's event methods.
constexpr char16_t kEvents[] = u"Test.EngineEvents";
// Filled by OnMapProgress, the native routine that stands in for a script's progress handler: one
// sender handle and step per call.
struct TEventLog {
  std::vector<std::pair<U32, std::int32_t>> Progress;
};
// A function-local static, so the routine and the tests reach one log without any global start-up
// order; SetUp empties it before each game test.
TEventLog& Events() {
  static TEventLog log;
  return log;
}
void OnMapProgress(U32 sender, std::int32_t step) { Events().Progress.emplace_back(sender, step); }
// Binds OnMapProgress under the key a GameImage declares in the test unit; the other parts of the
// table are empty.
constexpr TQelMethodRow kEventRows[] = {QelRoutine<&OnMapProgress>(u"OnMapProgress[0]")};
const TQelModuleTable kEventTable{kEvents, kEventRows, {}, {}};

// The script file roots for one test.
struct TRootsScope {
  // Saves the current roots and installs the given ones. The destructor restores the saved list,
  // so one test's roots do not reach another test.
  explicit TRootsScope(std::vector<TQelFileRoot> roots) : saved(QelScriptFileRoots()) {
    QelSetScriptFileRoots(std::move(roots));
  }
  ~TRootsScope() { QelSetScriptFileRoots(saved); }
  std::vector<TQelFileRoot> saved;
};

// Parameter kind for URL records; its 24 matches the record size that ReadUrl and UrlRecord
// allocate and read.
const P Url{0, 24};

struct GameImage : Image {
  GameImage() : Image(veskScriptApiGame::kModule) {
    // GameImage is built anew for each test, but this static registers the test unit only once per
    // process.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(kEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kEventTable); });
      return true;
    }();
    (void)registered;
    const S g = u"TVEGameObject.";
    // Map and game object keys come from the game module. Create and CreateSubContext come from
    // the context module, Free from System, and OnMapProgress from the test unit so that
    // ProgressPointer can find its meta.
    External(u"TVEMap.Create[0]", {O}, qvObject)
        .External(u"TVEMap.InitializeIndirectLight[0]", {O, Word})
        .External(u"TVEMap.ClearIndirectLightData[0]", {O})
        .External(u"TVEMap.AddIndirectLight[0]", {O})
        .External(g + u"|GetNeedUpdate[0]", {O}, qvByte)
        .External(g + u"|GetEngineData[0]", {O}, qvObject)
        .External(g + u"|SetEngineData[0]", {O, O})
        .External(g + u"|GetRenderContext[0]", {O}, qvObject)
        .External(g + u"|GetDefaultUrl[0]", {O, Url})
        .External(g + u"|SetDefaultUrl[0]", {O, Url})
        .External(g + u"LoadFromURL[0]", {O, T}, qvByte)
        .External(u"TVEEngineData.Create[0]", {O}, qvObject, S(veskScriptApiContext::kModule))
        .External(u"TVERenderContext.CreateSubContext[0]", {O}, qvObject, S(veskScriptApiContext::kModule))
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"OnMapProgress[0]", {O, Word}, 0, kEvents);
  }
};

struct GameMachine : Machine {
  using Machine::Machine;
  TQelExecutionData& Data() { return *rt.Data(); }
  // Calls a key and reads its integer result as an object handle.
  U32 Object(const S& key, std::vector<TQelCallArg> args = {}) { return static_cast<U32>(Call(key, std::move(args)).Int); }
  // Builds a method pointer to OnMapProgress from its meta index and the run time's native call
  // record. Code is the index plus one, so a set pointer never has the Code 0 that an empty one
  // reads back with.
  TQelNativeMethodPointer ProgressPointer() {
    const std::int32_t meta = metas.at(u"OnMapProgress[0]");
    const TQelNativeCallRecord* record = rt.GetMethodPointer(pe->Metas().GetItem(meta), 0);
    return {static_cast<U32>(meta + 1), record->Handle};
  }
  // URL records are 24 bytes on the script heap; UrlRecord allocates one zeroed and fills it, and
  // ReadUrl turns one back into a TVEURL.
  TVEURL ReadUrl(TQelAddr a) { return VeskReadURL(Data(), TQelRecordRef(&Heap(), a, 24)); }
  TQelAddr UrlRecord(const TVEURL& url) {
    TQelAddr a = Heap().AllocZeroed(24);
    VeskWriteURL(Data(), TQelRecordRef(&Heap(), a, 24), url);
    return a;
  }
};

class ScriptApiGame : public ::testing::Test {
 protected:
  // Every test gets a fresh image, machine and empty event log, and the context is registered as
  // the RenderContext handle the maps are made on.
  void SetUp() override {
    Events().Progress.clear();
    image = std::make_unique<GameImage>();
    machine = std::make_unique<GameMachine>(*image);
    ctx = machine->Data().HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  }
  // Declared before the image and machine, so it is destroyed after them and outlives every map or
  // engine data that uses it.
  TVEEGLRenderContext rc{0, nullptr};
  std::unique_ptr<GameImage> image;
  std::unique_ptr<GameMachine> machine;
  U32 ctx = 0;
};

TEST_F(ScriptApiGame, MapsMadeByScripts) {
  GameMachine& m = *machine;
  TQelExecutionData& d = m.Data();
  const S g = u"TVEGameObject.";
  const struct {
    const char* Name;
    std::function<void(U32 map, TVEMap& host)> Run;
  } cases[] = {
      {"Create gives a map that needs an update, with its own engine data on the context",
       [&](U32 map, TVEMap& host) {
         EXPECT_EQ(d.HostRef(map).HostClass, &VeskApiClasses::Map);
         EXPECT_EQ(m.Call(g + u"|GetNeedUpdate[0]", {Obj(map)}).Int, 1);
         // The map's engine data is a separate host object, yet it is the map's own data, bound to
         // the context the map was made on.
         const U32 data = m.Object(g + u"|GetEngineData[0]", {Obj(map)});
         EXPECT_EQ(VeskObject<TVEEngineData>(d, data), &host.EngineData());
         EXPECT_EQ(host.EngineData().RenderContext(), &rc);
         EXPECT_EQ(m.Object(g + u"|GetRenderContext[0]", {Obj(map)}), ctx);
         // An empty URL record for the getter to fill.
         TQelAddr url = m.UrlRecord({});
         m.Call(g + u"|GetDefaultUrl[0]", {Obj(map), A::Ref(&url)});
         EXPECT_EQ(m.ReadUrl(url).ToString(), "resource:///data/.default/map/*");
         // The map's engine data is the map's.
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
         // Freeing the map's own engine data is refused with EInvalidPointer, and the error is
         // cleared so the loop's check passes.
         EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
         m.errors.clear();
       }},
      {"A read DefaultUrl is a copy until written back, which copies all six texts",
       [&](U32 map, TVEMap& host) {
         // The getter copies the URL into the script's record; changing that record does not reach
         // the map until the setter copies it back.
         TQelAddr url = m.UrlRecord({});
         m.Call(g + u"|GetDefaultUrl[0]", {Obj(map), A::Ref(&url)});
         const TVEURL changed = TVEURL::URL("vfs", "pack/a.vfs", "81", "dir/sub", "name.xml", "x=1");
         VeskWriteURL(d, TQelRecordRef(&m.Heap(), url, 24), changed);
         EXPECT_EQ(host.DefaultUrl.ToString(), "resource:///data/.default/map/*");
         m.Call(g + u"|SetDefaultUrl[0]", {Obj(map), A::Ref(&url)});
         const TVEURL& u = host.DefaultUrl;
         EXPECT_EQ(std::vector<std::string>({u.Scheme, u.Host, u.Port, u.Path, u.FileName, u.Params}),
                   std::vector<std::string>({"vfs", "pack/a.vfs", "81", "dir/sub", "name.xml", "x=1"}));
         // The record the script holds stays its own.
         VeskWriteURL(d, TQelRecordRef(&m.Heap(), url, 24), TVEURL{});
         // After the setter the map holds its own copy, so clearing the record leaves the map's
         // file name alone.
         EXPECT_EQ(host.DefaultUrl.FileName, "name.xml");
       }},
      {"Writing EngineData replaces only the reference",
       [&](U32 map, TVEMap& host) {
         TVEEngineData* own = &host.EngineData();
         // A second engine data made on the same context, freed again at the end of the case.
         const U32 other = m.Object(u"TVEEngineData.Create[0]", {Obj(ctx)});
         m.Call(g + u"|SetEngineData[0]", {Obj(map), Obj(other)});
         EXPECT_EQ(m.Object(g + u"|GetEngineData[0]", {Obj(map)}), other);
         // Only the value the getter returns changes; the map keeps using its own engine data,
         // even after the other one is freed.
         EXPECT_EQ(&host.EngineData(), own);
         m.Call(u"TExternalObject.Free[0]", {Obj(other)});
         EXPECT_EQ(&host.EngineData(), own);
       }},
      {"The indirect light operations change nothing",
       [&](U32 map, TVEMap& host) {
         const TVEURL url = host.DefaultUrl;
         const bool needUpdate = host.NeedUpdate;
         // Url, NeedUpdate and light updates are captured so the test can show that the three keys
         // change none of them.
         const std::int32_t lights = host.LightUpdates();
         m.Call(u"TVEMap.InitializeIndirectLight[0]", {Obj(map), A::Int32(5)});
         m.Call(u"TVEMap.ClearIndirectLightData[0]", {Obj(map)});
         m.Call(u"TVEMap.AddIndirectLight[0]", {Obj(map)});
         EXPECT_EQ(host.DefaultUrl.ToString(), url.ToString());
         EXPECT_EQ(host.NeedUpdate, needUpdate);
         EXPECT_EQ(host.LightUpdates(), lights);
       }},
      {"A script method written to OnProgress runs while the map loads",
       [&](U32 map, TVEMap&) {
         // The handler is set and read back through VeskGameEvents, and must come back with the
         // same code and data.
         const TQelNativeMethodPointer pointer = m.ProgressPointer();
         VeskGameEvents::SetOnProgress(d, map, pointer);
         const TQelNativeMethodPointer read = VeskGameEvents::GetOnProgress(d, map);
         EXPECT_EQ(std::make_pair(read.Code, read.Data), std::make_pair(pointer.Code, pointer.Data));
         m.Call(g + u"LoadFromURL[0]", {Obj(map), A::Text(u"no folder")});
         m.errors.clear();  // a text without a folder loads no level
         ASSERT_FALSE(Events().Progress.empty());
         // Even a load that finds no level calls the handler, first with the map as sender and
         // step 0.
         EXPECT_EQ(Events().Progress.front(), std::make_pair(map, 0));
         // An empty pointer clears the handler, which then reads back with Code 0.
         VeskGameEvents::SetOnProgress(d, map, {});
         EXPECT_EQ(VeskGameEvents::GetOnProgress(d, map).Code, 0u);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    // Every case gets a fresh map on the fixture's context and frees it afterwards, and that Free
    // must raise no error.
    const U32 map = m.Object(u"TVEMap.Create[0]", {Obj(ctx)});
    ASSERT_NE(map, 0u);
    k.Run(map, *VeskObject<TVEMap>(d, map));
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.Call(u"TExternalObject.Free[0]", {Obj(map)});
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.errors.clear();
  }
}

TEST_F(ScriptApiGame, LoadFromURLOfAFileOutsideTheRootsAnswersFalseAndOpensNothing) {
  GameMachine& m = *machine;
  // The base folder name carries the process id so separate runs do not share it; only base/root
  // becomes a script root.
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("vx_game_roots_" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "root" / "map");
  std::filesystem::create_directories(base / "outside" / "map");
  const TRootsScope roots({{base / "root", false}});
  const U32 map = m.Object(u"TVEMap.Create[0]", {Obj(ctx)});
  // A handler is set so that any load reaching the map loader leaves a trace in the event log.
  VeskGameEvents::SetOnProgress(m.Data(), map, m.ProgressPointer());
  const auto load = [&](const std::filesystem::path& folder) {
    const std::string url = TVEURLHelper::FromPath(folder / "*").ToString();
    return m.Call(u"TVEGameObject.LoadFromURL[0]", {Obj(map), A::Text(DecodeUTF8(url))});
  };
  EXPECT_EQ(load(base / "outside" / "map").Int, 0);
  // The root followed by a .. step leads outside the root, so this path must be refused just like
  // the direct path.
  EXPECT_EQ(load(base / "root" / ".." / "outside" / "map").Int, 0);
  // Neither refused load reached the loader, and a refusal is an answer of 0, not an error.
  EXPECT_TRUE(Events().Progress.empty());
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Inside a root the map loader reads the folder (which holds no level).
  load(base / "root" / "map");
  // Inside the root the loader runs and reports progress; its error about the missing level is
  // dropped.
  EXPECT_FALSE(Events().Progress.empty());
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(map)});
  std::filesystem::remove_all(base);
}

TEST_F(ScriptApiGame, AMapKeepsTheScriptsContextUntilItIsFreed) {
  GameMachine& m = *machine;
  // The fixture's context is given a real context here, since this test makes a sub-context from
  // it.
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  const U32 sub = m.Object(u"TVERenderContext.CreateSubContext[0]", {Obj(ctx)});
  const U32 map = m.Object(u"TVEMap.Create[0]", {Obj(sub)});
  // While the map made on it exists, the sub-context cannot be freed.
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(map)});
  // Once the map is gone, the same Free succeeds.
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Makes the fixture's context current on this thread again before teardown.
  rc.Activate();
}

}  // namespace api_engine_test
