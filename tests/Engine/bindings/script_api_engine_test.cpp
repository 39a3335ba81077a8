// "Vesk.System.Context", "Vesk.System.Game" and "Vesk.System.Sound": their
// units and tables, and their keys as scripts call them through a built image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/view/VECamera.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VERenderControl.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiGame.h"
#include "Engine/bindings/VeskScriptApiPhysics.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiSound.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/services/VENewtonWorld.h"
#include "QelImageBuilder.h"
#include "ScriptApiImage.h"

using namespace vesk;
using namespace vesk::test::script_api;

namespace api_engine_test {

using U32 = std::uint32_t;
// Parameter kinds used by these tests beyond those ScriptApiImage offers: an object handle, a byte
// flag, a 32-bit integer, a 64-bit integer and a double.
const P O{qvObject}, Flag{qvByte}, Word{qvInteger}, I64{qvInt64}, Dbl{qvDouble};

// Wraps a run-time handle as an object-tagged argument, the form the object parameters of the
// declared externals take.
A Obj(std::int64_t handle) { return A::Tagged(A::Object, handle); }


// Checks the three modules against fixed expectations. It covers the units each registers and
// their order, the unit heading and uses clause of each script text, keys counted per class, and
// class order with each script class named as its host class. It also checks that no two keys
// match when compared in upper case.
TEST(ScriptApiEngineModules, UnitsTextsAndTables) {
  const struct {
    const TQelModuleTable* Table;
    int Units;
    std::u16string_view Source, Uses;
    std::map<S, int> Keys;
    std::vector<S> Classes;
  } modules[] = {
      {&veskScriptApiContext::Table,
       4,
       veskScriptApiContext::GetScriptSource(),
       u"Vesk.System.Sound, Vesk.System.Types;",
       {{u"TVERenderContext", 39}, {u"TVERenderControl", 12}, {u"TVEEngineData", 34}},
       {u"TVERenderControl", u"TVEEngineData", u"TVERenderContext"}},
      {&veskScriptApiGame::Table,
       3,
       veskScriptApiGame::GetScriptSource(),
       u"Vesk.System.Context, Vesk.System.Types;",
       {{u"TVEGameObject", 12}, {u"TVEMap", 14}},
       {u"TVEGameObject", u"TVEMap"}},
      {&veskScriptApiSound::Table,
       1,
       veskScriptApiSound::GetScriptSource(),
       u"Vesk.System.Types, Vesk.System.Render;",
       {{u"TVESoundResource", 13},
        {u"TVESoundResources", 11},
        {u"TVESoundSettings", 20},
        {u"TVESoundEmitter", 21},
        {u"TVESoundEnvironment", 13},
        {u"TVESoundListener", 9},
        {u"TVESoundContext", 21},
        {u"TVESoundResourceLib", 12}},
       {u"TVESoundResource", u"TVESoundResources", u"TVESoundSettings", u"TVESoundEmitter", u"TVEStreamSoundEmitter",
        u"TVEStaticSoundEmitter", u"TVESoundEnvironment", u"TVESoundListener", u"TVESoundContext",
        u"TVESoundResourceLib"}},
  };
  for (const auto& mod : modules) {
    const S name(mod.Table->Module);
    SCOPED_TRACE(EncodeUTF8(name));
    // UnitsOf runs the library and engine registration itself, so this test does not depend on
    // another test having started up first.
    const auto units = UnitsOf(name);
    ASSERT_EQ(units.size(), static_cast<std::size_t>(mod.Units));
    for (std::size_t i = 0; i < units.size(); ++i) {
      // A module's units must be numbered 0, 1, 2, ... in the order registered, and each must
      // carry Text 1.
      EXPECT_EQ(units[i].Order, static_cast<std::int32_t>(i));
      EXPECT_EQ(units[i].Text, 1);
    }
    EXPECT_TRUE(mod.Source.starts_with(u"unit " + name + u";"));
    EXPECT_NE(mod.Source.find(mod.Uses), std::u16string_view::npos);
    // The implementation part must be empty: the text ends straight after it with one blank line
    // between.
    EXPECT_NE(mod.Source.find(u"implementation\n\nend."), std::u16string_view::npos);
    EXPECT_EQ(KeysPerClass(*mod.Table), mod.Keys);
    std::vector<S> classes;
    for (const TQelClassRow& row : mod.Table->Classes) {
      EXPECT_EQ(S(row.ScriptClass), DecodeUTF8(row.HostClass->Name));
      classes.emplace_back(row.ScriptClass);
    }
    EXPECT_EQ(classes, mod.Classes);
    std::set<S> seen;
    // Compared in upper case because the upper-case images bind every key, so keys differing only
    // in case would clash.
    for (const TQelMethodRow& row : mod.Table->Methods)
      EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
  }
  // These totals equal the sums of the Keys rows above: 39+12+34 = 85 for Context, 12+14 = 26 for
  // Game, and the eight sound rows add up to 120.
  EXPECT_EQ(veskScriptApiContext::Table.Methods.size(), 85u);
  EXPECT_EQ(veskScriptApiGame::Table.Methods.size(), 26u);
  EXPECT_EQ(veskScriptApiSound::Table.Methods.size(), 120u);
  // The texts declare what scripts name, and the game's exception no host class maps.
  for (std::u16string_view declared : {u"TVEVSyncMode = (vsmSync, vsmNoSync);", u"property OculusRiftEnabled: Boolean"})
    EXPECT_NE(veskScriptApiContext::GetScriptSource().find(declared), std::u16string_view::npos);
  // Game's exception exists only in the script text; the empty Exceptions list below shows that no
  // host class is mapped to it.
  EXPECT_NE(veskScriptApiGame::GetScriptSource().find(u"EVELoadingException = class(EException)"),
            std::u16string_view::npos);
  EXPECT_TRUE(veskScriptApiGame::Table.Exceptions.empty());
  for (std::u16string_view declared :
       {u"TVESoundState = (ssReady, ssPlaying, ssPaused);", u"sdmLinearDistanceClamped, sdmNone);",
        u"EVESoundResourcesException = class(EExternalException)", u"TVESoundStateChangedEvent = procedure"})
    EXPECT_NE(veskScriptApiSound::GetScriptSource().find(declared), std::u16string_view::npos);
}

// Builds one image that declares Context's and Game's keys and classes under their own modules in
// upper case, and Sound's under a unit that is not Sound's. Only the first two must bind, and the
// classes mapped must be exactly their host classes. A second image with Sound under its true
// module then binds all of Sound's keys and maps its classes in table order.
TEST(ScriptApiEngineModules, UpperCaseImagesBindEveryKeyAndAnImageWithoutSoundGetsNone) {
  const TQelModuleTable* bound[] = {&veskScriptApiContext::Table, &veskScriptApiGame::Table};
  Image image;
  for (const TQelModuleTable* t : bound) DeclareAll(image, *t, Upper(S(t->Module)));
  // Sound's keys and classes under another unit.
  DeclareAll(image, veskScriptApiSound::Table, u"Vesk.System.Sound2");
  Machine m(image);
  std::vector<const TQelNativeClass*> expected;
  for (const TQelModuleTable* t : bound) {
    for (const TQelMethodRow& row : t->Methods)
      EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(S(t->Module))), 0u) << EncodeUTF8(row.Key);
    for (const TQelClassRow& row : t->Classes) expected.push_back(row.HostClass);
  }
  for (const TQelMethodRow& row : veskScriptApiSound::Table.Methods)
    EXPECT_EQ(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), u"Vesk.System.Sound2"), 0u) << EncodeUTF8(row.Key);
  std::vector<const TQelNativeClass*> mapped = MappedClasses(m);
  // Both lists are sorted because the order across two modules is not part of what this test
  // checks.
  std::sort(mapped.begin(), mapped.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(mapped, expected);

  Image sound;
  DeclareAll(sound, veskScriptApiSound::Table, Upper(S(veskScriptApiSound::kModule)));
  Machine s(sound);
  for (const TQelMethodRow& row : veskScriptApiSound::Table.Methods)
    EXPECT_NE(s.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(S(veskScriptApiSound::kModule))), 0u)
        << EncodeUTF8(row.Key);
  expected.clear();
  for (const TQelClassRow& row : veskScriptApiSound::Table.Classes) expected.push_back(row.HostClass);
  // Not sorted here: with one module, the class library must hold the host classes in the table's
  // own order.
  EXPECT_EQ(MappedClasses(s), expected);
  EXPECT_TRUE(m.errors.empty() && s.errors.empty()) << m.LastError() << s.LastError();
}

// An offscreen context that counts the virtual calls the keys make.
class TCountingContext : public TVEEGLRenderContext {
 public:
  TCountingContext() : TVEEGLRenderContext(0, nullptr) {}
  // Counts first, then runs the real swap so the context behaves as an uncounted one would.
  void SwapBuffer() override {
    ++Swaps;
    TVEEGLRenderContext::SwapBuffer();
  }
  void ClearScreen() override {
    ++Clears;
    TVEEGLRenderContext::ClearScreen();
  }
  // Read by the Invalidate and ClearScreen cases to tell which virtual each key reached and how
  // often.
  int Swaps = 0, Clears = 0;
};

// Declares the Context keys the cases call, each with its parameter kinds and result kind.
// Property accessors carry "|" before Get or Set in their keys. The suffixes [0] and [1] tell
// apart overloads, such as Create with and without its flag.
struct ContextImage : Image {
  ContextImage() : Image(veskScriptApiContext::kModule) {
    const S c = u"TVERenderContext.";
    // Each integer property gets a getter answering qvInteger and a setter taking the handle and
    // an integer.
    for (const char16_t* f : {u"ColorBits", u"ZBits", u"StencilBits", u"AccumBits", u"AuxBuffers", u"Layer"})
      External(c + u"|Get" + f + u"[0]", {O}, qvInteger).External(c + u"|Set" + f + u"[0]", {O, Word});
    for (const char16_t* f : {u"DepthBufferMin", u"DepthBufferMax", u"FieldOfView"})
      External(c + u"|Get" + f + u"[0]", {O}, qvDouble).External(c + u"|Set" + f + u"[0]", {O, Dbl});
    // SetScreenResolution takes four integers and no object handle, so it is called as a class
    // routine.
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
        .External(u"TVEEngineData.|SetRenderContext[0]", {O, O})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  }
};

class ScriptApiContext : public ::testing::Test {
 protected:
  // Clearing both display variables once for the suite means contexts are made with no window
  // system, whatever desktop the machine runs.
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(ScriptApiContext, KeysReachTheContextTheControlAndTheEngineData) {
  // The GL context must exist before any key that draws is called; the control below draws through
  // it.
  TCountingContext rc;
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  TVERenderControl control(&rc);
  control.ScreenWidth = 640;
  control.ScreenHeight = 480;
  ContextImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  // The cast stores rc's TVERenderContext base, so the handle refers to the same object the
  // natives receive as a render context.
  const U32 ctx = d.HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  const U32 ctl = d.HandleOfHostObject(&control, &VeskApiClasses::RenderControl);
  const S c = u"TVERenderContext.";

  // All cases share one machine, context and control, and run in order. Any state a case changes
  // carries over to the next unless the case puts it back, as the frame-counter case does.
  const struct {
    const char* Name;
    std::function<void()> Run;
  } cases[] = {
      {"OculusRiftEnabled stores the flag and nothing else",
       [&] {
         // Saved so the case can show that setting the Oculus flag leaves vsync and the swap
         // interval as they were.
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
         // The properties are written 3 to 8 in order, so ColorBits ends at 3 and Layer at 8.
         std::int32_t n = 3;
         for (const char16_t* f : {u"ColorBits", u"ZBits", u"StencilBits", u"AccumBits", u"AuxBuffers", u"Layer"}) {
           m.Call(c + u"|Set" + f + u"[0]", {Obj(ctx), A::Int32(n)});
           EXPECT_EQ(m.Call(c + u"|Get" + f + u"[0]", {Obj(ctx)}).Int, n) << EncodeUTF8(f);
           ++n;
         }
         EXPECT_EQ(rc.ColorBits, 3);
         EXPECT_EQ(rc.Layer, 8);
         // The values go 0.25, 0.75, 2.25; all are exact in binary, so comparing doubles with
         // EXPECT_EQ holds, and FieldOfView, written last, holds 2.25.
         double v = 0.25;
         for (const char16_t* f : {u"DepthBufferMin", u"DepthBufferMax", u"FieldOfView"}) {
           m.Call(c + u"|Set" + f + u"[0]", {Obj(ctx), A::Real(v)});
           EXPECT_EQ(m.Call(c + u"|Get" + f + u"[0]", {Obj(ctx)}).Float, v) << EncodeUTF8(f);
           v *= 3;
         }
         EXPECT_EQ(rc.FieldOfView, 2.25);
         // 2^40 + 7 does not fit in 32 bits, so any step that truncates to a 32-bit integer fails
         // here.
         const std::int64_t big = (std::int64_t{1} << 40) + 7;
         m.Call(c + u"|SetFrameCounter[0]", {Obj(ctx), A::I64(big)});
         EXPECT_EQ(rc.FrameCounter, big);
         EXPECT_EQ(m.Call(c + u"|GetFrameCounter[0]", {Obj(ctx)}).Int, big);
         // Reset so the context leaves this case as it entered.
         rc.FrameCounter = 0;
       }},
      {"VSync is written through the context and read as the stored mode",
       [&] {
         // By the declared TVEVSyncMode, 1 is vsmNoSync and gives swap interval 0, while 0 is
         // vsmSync with interval 1; the getter answers the stored mode.
         m.Call(c + u"|SetVSync[0]", {Obj(ctx), A::Int32(1)});
         EXPECT_EQ(rc.SwapInterval(), 0);
         EXPECT_EQ(m.Call(c + u"|GetVSync[0]", {Obj(ctx)}).Int, 1);
         m.Call(c + u"|SetVSync[0]", {Obj(ctx), A::Int32(0)});
         EXPECT_EQ(rc.SwapInterval(), 1);
         EXPECT_EQ(m.Call(c + u"|GetVSync[0]", {Obj(ctx)}).Int, 0);
       }},
      {"SetScreenResolution reaches the window-system context's change, on no window",
       [&] {
         // Answers the key's Boolean result as 0 or 1.
         const auto call = [&](std::int32_t w, std::int32_t h, std::int32_t bpp, std::int32_t hz) {
           return m.Call(c + u"SetScreenResolution[0]", {A::Int32(w), A::Int32(h), A::Int32(bpp), A::Int32(hz)}).Int;
         };
         // With no changer installed the real window-system path runs, and with no display set it
         // answers false.
         EXPECT_EQ(call(800, 600, 32, 60), 0) << "no X server here: the change itself answers false";
         using Seen = std::array<std::uint64_t, 5>;  // window, width, height, bpp, rate
         std::vector<Seen> seen;
         // Replaces the window-system call with one that records each request and accepts it, so
         // the rows can see exactly what reached it.
         TVEEGLRenderContext::SetDisplayModeChanger([&](std::uintptr_t window, const TVEDisplayModeRequest& r) {
           seen.push_back({window, r.Width, r.Height, r.BitsPerPixel, r.RefreshRate});
           return true;
         });
         // Removes the recording changer when the case's scope ends, even if an assertion returns
         // early, so later code uses the real path again.
         struct PutBack {
           ~PutBack() { TVEEGLRenderContext::SetDisplayModeChanger(nullptr); }
         } putBack;
         // Each row gives the arguments and the requests that must reach the changer. Positive
         // sizes pass unchanged, and a zero depth or rate is kept. A zero width or height turns
         // the call into a restore with every field 0, whatever else is given. A negative width,
         // or a negative rate with sizes given, never reaches the changer.
         const struct {
           std::int32_t W, H, Bpp, Hz;
           std::vector<Seen> Reached;
         } rows[] = {
             {800, 600, 32, 60, {{0, 800, 600, 32, 60}}},
             {1024, 768, 0, 0, {{0, 1024, 768, 0, 0}}},
             {0, 600, 32, 60, {{0, 0, 0, 0, 0}}},  // a restore
             {-5, 0, -1, -1, {{0, 0, 0, 0, 0}}},   // a zero side restores whatever else is given
             {-800, 600, 32, 60, {}},
             {800, 600, 32, -60, {}},
         };
         for (const auto& row : rows) {
           seen.clear();
           // The changer answers true, so the result is 1 exactly when a request was recorded, and
           // 0 when the call was refused before it.
           EXPECT_EQ(call(row.W, row.H, row.Bpp, row.Hz), row.Reached.empty() ? 0 : 1) << row.W << "x" << row.H;
           EXPECT_EQ(seen, row.Reached) << row.W << "x" << row.H << " " << row.Bpp << " " << row.Hz;
         }
       }},
      {"Invalidate presents without drawing; ClearScreen clears the control's context",
       [&] {
         // The counts are taken now because earlier cases may already have swapped or cleared.
         const int swaps = rc.Swaps, clears = rc.Clears;
         const std::int64_t frames = rc.FrameCounter;
         // Invalidate must present once without clearing and without counting a frame.
         m.Call(u"TVERenderControl.Invalidate[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Swaps, swaps + 1);
         EXPECT_EQ(rc.Clears, clears);
         EXPECT_EQ(rc.FrameCounter, frames);
         m.Call(u"TVERenderControl.ClearScreen[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Clears, clears + 1);
         EXPECT_EQ(rc.Swaps, swaps + 1);
         // A zeroed 8-byte script record that the key fills through the reference.
         TQelAddr size = m.Record(TVEPoint{});
         m.Call(u"TVERenderControl.ScreenSize[0]", {Obj(ctl), A::Ref(&size)});
         const TVEPoint read = m.Read<TVEPoint>(size);
         // 640 by 480 are the ScreenWidth and ScreenHeight set on the control at the start.
         EXPECT_EQ(std::make_pair(read.x, read.y), std::make_pair(640, 480));
       }},
      {"GL keys raise on a thread without a current context",
       [&] {
         // Without a current context on this thread, the Context key reports EVENoRenderContext
         // through OnError, and the control's clear does not reach ClearScreen either.
         rc.Deactivate();
         const int clears = rc.Clears;
         m.Call(c + u"ClearScreen[0]", {Obj(ctx)});
         EXPECT_NE(m.LastError().find("EVENoRenderContext"), std::string::npos) << m.LastError();
         m.Call(u"TVERenderControl.ClearScreen[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Clears, clears);
         m.errors.clear();
         // Current again, the same key clears exactly once, and the loop's check after the case
         // sees no error left.
         rc.Activate();
         m.Call(c + u"ClearScreen[0]", {Obj(ctx)});
         EXPECT_EQ(rc.Clears, clears + 1);
       }},
      {"Create makes engine data on the context in either library mode",
       [&] {
         // Create[0] has no flag and gives data not in XML mode; Create[1] with 1 gives data in
         // XML mode.
         const U32 perItem = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         const U32 xml = static_cast<U32>(m.Call(u"TVEEngineData.Create[1]", {Obj(ctx), A::Int32(1)}).Int);
         ASSERT_NE(perItem, 0u);
         ASSERT_NE(xml, 0u);
         EXPECT_FALSE(VeskObject<TVEEngineData>(d, perItem)->XMLMode());
         EXPECT_TRUE(VeskObject<TVEEngineData>(d, xml)->XMLMode());
         EXPECT_EQ(VeskObject<TVEEngineData>(d, perItem)->RenderContext(), &rc);
         // Objects made by Create are handed out under the EngineData host class.
         EXPECT_EQ(d.HostRef(perItem).HostClass, &VeskApiClasses::EngineData);
         // Freed here so that no engine data made by this case outlives it on the shared context.
         m.Call(u"TExternalObject.Free[0]", {Obj(xml)});
         m.Call(u"TExternalObject.Free[0]", {Obj(perItem)});
       }},
      {"GetPhysics makes the world once",
       [&] {
         const U32 data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         const std::int64_t first = m.Call(u"TVEEngineData.|GetPhysics[0]", {Obj(data)}).Int;
         EXPECT_NE(first, 0);
         // A second read answers the same handle, so the world is made on first access and then
         // kept.
         EXPECT_EQ(m.Call(u"TVEEngineData.|GetPhysics[0]", {Obj(data)}).Int, first);
         EXPECT_EQ(VeskObject<TVENewtonWorld>(d, static_cast<U32>(first)),
                   VeskObject<TVEEngineData>(d, data)->GetPhysics());
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
       }},
      {"Writing CurrentCamera switches nothing; SwitchToCamera does",
       [&] {
         const U32 data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         TVEEngineData& e = *VeskObject<TVEEngineData>(d, data);
         // Starts from the default camera, so the field of view read next is the default's and not
         // 77.
         e.SwitchToDefaultCamera();
         TVECamera camera;
         camera.FieldOfView = 77;
         // A camera owned by the test on the stack; only its handle is given to the script.
         const U32 cam = d.HandleOfHostObject(&camera, &VeskRenderClasses::Camera);
         const double before = e.RenderInfo().FieldOfView;
         m.Call(u"TVEEngineData.|SetCurrentCamera[0]", {Obj(data), Obj(cam)});
         EXPECT_EQ(e.CurrentCamera(), &camera);
         EXPECT_EQ(m.Call(u"TVEEngineData.|GetCurrentCamera[0]", {Obj(data)}).Int, cam);
         // Setting the property changes CurrentCamera but leaves RenderInfo alone, so the old
         // field of view stays.
         EXPECT_EQ(e.RenderInfo().FieldOfView, before);
         m.Call(u"TVEEngineData.SwitchToCamera[0]", {Obj(data), Obj(cam)});
         // SwitchToCamera puts the camera's field of view of 77 into RenderInfo.
         EXPECT_EQ(e.RenderInfo().FieldOfView, 77);
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
       }},
  };
  // Each case runs under its own name and must end with no run-time error. The errors are cleared
  // between cases, so one case's fault is not reported again by the next.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    k.Run();
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.errors.clear();
  }
}

// A sub context the script made is held by each engine data created on it. Free on the context
// reports EInvalidPointer until every holder is gone, and the object behind the handle stays.
TEST_F(ScriptApiContext, AContextInUseByEngineDataCannotBeFreedFirst) {
  TVEEGLRenderContext rc(0, nullptr);
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  ContextImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const U32 parent = d.HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  const auto sub = static_cast<U32>(m.Call(u"TVERenderContext.CreateSubContext[0]", {Obj(parent)}).Int);
  ASSERT_NE(sub, 0u);
  const auto first = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(sub)}).Int);
  const auto second = static_cast<U32>(m.Call(u"TVEEngineData.Create[1]", {Obj(sub), A::Int32(1)}).Int);
  // Kept to show later that the refused frees left the same object behind the handle.
  TVERenderContext* context = VeskObject<TVERenderContext>(d, sub);

  // While either engine data uses it, the context stays.
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  // Two engine data still use the context, so the free is refused.
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(first)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  // One engine data is left, and the free is still refused.
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  EXPECT_EQ(VeskObject<TVERenderContext>(d, sub), context);
  m.errors.clear();

  // The last user gone, the script frees it.
  m.Call(u"TExternalObject.Free[0]", {Obj(second)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  // With no holder left, the free succeeds without error.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  // The handle is gone after the free above, so freeing it again reports an error.
  EXPECT_FALSE(m.errors.empty());

  // Moving an engine data onto a context the script made holds that context
  // until it moves away.
  const auto moved = static_cast<U32>(m.Call(u"TVERenderContext.CreateSubContext[0]", {Obj(parent)}).Int);
  const auto data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(parent)}).Int);
  // Moving the data onto "moved" makes it a holder of that context, so the free just after is
  // refused.
  m.Call(u"TVEEngineData.|SetRenderContext[0]", {Obj(data), Obj(moved)});
  EXPECT_EQ(VeskObject<TVEEngineData>(d, data)->RenderContext(), VeskObject<TVERenderContext>(d, moved));
  m.Call(u"TExternalObject.Free[0]", {Obj(moved)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  // Moving the data back to the parent releases "moved", which then frees without error.
  m.Call(u"TVEEngineData.|SetRenderContext[0]", {Obj(data), Obj(parent)});
  m.Call(u"TExternalObject.Free[0]", {Obj(moved)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(data)});

  // An engine data the run time still holds at its end gives its context back first.
  const auto other = static_cast<U32>(m.Call(u"TVERenderContext.CreateSubContext[0]", {Obj(parent)}).Int);
  // The handle of this engine data is dropped, so only the run time's end can free it and its
  // context.
  m.Call(u"TVEEngineData.Create[0]", {Obj(other)});
  // Makes rc current again before the machine is destroyed at scope end.
  rc.Activate();
}

// The libraries and objects an engine data owns reach the script as handles
// of the data's; a script that frees its engine data leaves them stale, never
// pointing at freed memory.
TEST_F(ScriptApiContext, TheEngineDataLibrariesGoStaleWithTheirData) {
  TVEEGLRenderContext rc(0, nullptr);
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  // Every library and object the engine data hands out as a property; each getter must answer a
  // handle other than 0.
  const char16_t* const libs[] = {u"Font",   u"PerfTimer", u"TextureData",    u"Texture",       u"Material",
                                  u"SoundResource", u"MaterialShader", u"Shader", u"AnimModel", u"VBO",
                                  u"GUIRenderer", u"Light",   u"IndirectLayer",  u"Camera",        u"ViewPos",
                                  u"RenderInfo",  u"RenderPass", u"Particle",    u"PostEffects",   u"Physics"};
  ContextImage image;
  // One getter per name, with key "TVEEngineData.|Get<name>[0]", each answering an object.
  for (const char16_t* lib : libs) image.External(S(u"TVEEngineData.|Get") + lib + u"[0]", {O}, qvObject);
  const S render(veskScriptApiRenderer::kModule);
  // Four Render getters declared in the Render unit, used below to show that calls on a stale
  // handle fail.
  image.External(u"TVEFontLib.|GetCount[0]", {O}, qvInteger, render)
      .External(u"TVETextureLib.|GetCount[0]", {O}, qvInteger, render)
      .External(u"TVETextureDataLib.|GetCount[0]", {O}, qvInteger, render)
      .External(u"TVEIndirectLightLayerLib.|GetCount[0]", {O}, qvInteger, render);
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const U32 ctx = d.HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  const auto data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
  std::map<S, U32> handles;
  for (const char16_t* lib : libs) {
    handles[lib] = static_cast<U32>(m.Call(S(u"TVEEngineData.|Get") + lib + u"[0]", {Obj(data)}).Int);
    EXPECT_NE(handles[lib], 0u) << EncodeUTF8(S(lib));
  }
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(data)});
  // Freeing the data itself must succeed; only the handles it owned go stale.
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  for (const auto& [lib, handle] : handles) {
    SCOPED_TRACE(EncodeUTF8(lib));
    // HostRef throws for a handle whose object is gone instead of handing back the freed pointer.
    EXPECT_THROW(d.HostRef(handle), EQelRunTimeError);
  }
  for (const auto& [key, lib] : std::vector<std::pair<S, S>>{{u"TVEFontLib", u"Font"},
                                                             {u"TVETextureLib", u"Texture"},
                                                             {u"TVETextureDataLib", u"TextureData"},
                                                             {u"TVEIndirectLightLayerLib", u"IndirectLayer"}}) {
    SCOPED_TRACE(EncodeUTF8(key));
    m.errors.clear();
    // A library getter on a stale handle must report an error instead of reaching freed memory.
    m.Call(key + u".|GetCount[0]", {Obj(handles[lib])});
    EXPECT_FALSE(m.errors.empty());
  }
}

// A test unit whose external routines stand for a script's event methods.
constexpr char16_t kEvents[] = u"Test.EngineEvents";
// Global so the native routines, which receive no test object, can log to it; the Game and Sound
// fixtures clear it in SetUp.
struct TEventLog {
  std::vector<std::pair<U32, std::int32_t>> Progress;
  std::vector<std::vector<std::int64_t>> States;  // (Sender, Old, New)
  std::vector<U32> Destroyed;
};
// A function-local static, so the log exists at the first routine call whatever order statics are
// initialised in.
TEventLog& Events() {
  static TEventLog log;
  return log;
}
void OnMapProgress(U32 sender, std::int32_t step) { Events().Progress.emplace_back(sender, step); }
void OnSoundState(U32 sender, std::int32_t from, std::int32_t to) { Events().States.push_back({sender, from, to}); }
void OnSoundDestroy(U32 sender) { Events().Destroyed.push_back(sender); }
// Native routines keyed without a class; through the test unit, an image can declare them as
// externals of kEvents.
constexpr TQelMethodRow kEventRows[] = {QelRoutine<&OnMapProgress>(u"OnMapProgress[0]"),
                                        QelRoutine<&OnSoundState>(u"OnSoundState[0]"),
                                        QelRoutine<&OnSoundDestroy>(u"OnSoundDestroy[0]")};

// The test unit's table holds only keys, with no classes and no exceptions.
const TQelModuleTable kEventTable{kEvents, kEventRows, {}, {}};

// The event unit, once per process.
void RegisterEvents() {
  static const bool registered = [] {
    vesk::test::RegisterTestUnit(kEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kEventTable); });
    return true;
  }();
  (void)registered;
}

// Builds a method pointer that a host event can call. Code is the external's meta index plus one,
// so it is never 0, the value for no handler. Data is the handle of the native call record bound
// to that external.
TQelNativeMethodPointer EventPointer(Machine& m, const S& key) {
  const std::int32_t meta = m.metas.at(key);
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(meta), 0);
  return {static_cast<U32>(meta + 1), record->Handle};
}

// The script file roots for one test.
struct TRootsScope {
  // Saves the current roots and installs the given ones; the destructor restores the saved roots
  // even if the test fails early.
  explicit TRootsScope(std::vector<TQelFileRoot> roots) : saved(QelScriptFileRoots()) {
    QelSetScriptFileRoots(std::move(roots));
  }
  ~TRootsScope() { QelSetScriptFileRoots(saved); }
  std::vector<TQelFileRoot> saved;
};

// A URL travels as a 24-byte record.
const P Url{0, 24};

// Declares the Game keys the tests call, together with the Context keys needed for engine data and
// sub contexts, Free, and the progress routine, each under its own unit.
struct GameImage : Image {
  GameImage() : Image(veskScriptApiGame::kModule) {
    // The event unit is registered before the machine is built, so OnMapProgress can find its
    // native when the image is bound.
    RegisterEvents();
    const S g = u"TVEGameObject.";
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
  // Calls a key whose result is an object and answers its handle.
  U32 Object(const S& key, std::vector<TQelCallArg> args = {}) { return static_cast<U32>(Call(key, std::move(args)).Int); }
  TQelNativeMethodPointer ProgressPointer() { return EventPointer(*this, u"OnMapProgress[0]"); }
  // URL records are read and written through the engine's converters, since their fields are
  // script texts and not plain bytes.
  TVEURL ReadUrl(TQelAddr a) { return VeskReadURL(Data(), TQelRecordRef(&Heap(), a, 24)); }
  TQelAddr UrlRecord(const TVEURL& url) {
    // Zeroed first, so the record's texts start empty before VeskWriteURL fills them.
    TQelAddr a = Heap().AllocZeroed(24);
    VeskWriteURL(Data(), TQelRecordRef(&Heap(), a, 24), url);
    return a;
  }
};

class ScriptApiGame : public ::testing::Test {
 protected:
  // Each test gets a fresh image and machine, and the progress log is cleared so that events of an
  // earlier test do not show.
  void SetUp() override {
    Events().Progress.clear();
    image = std::make_unique<GameImage>();
    machine = std::make_unique<GameMachine>(*image);
    // No GL context is created here; a test that needs one creates it itself.
    ctx = machine->Data().HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  }
  // Declared first, so it is destroyed after the machine that holds a handle to it.
  TVEEGLRenderContext rc{0, nullptr};
  std::unique_ptr<GameImage> image;
  std::unique_ptr<GameMachine> machine;
  U32 ctx = 0;
};

TEST_F(ScriptApiGame, MapsMadeByScripts) {
  GameMachine& m = *machine;
  TQelExecutionData& d = m.Data();
  const S g = u"TVEGameObject.";
  // Each case gets a new map made on the fixture's context. The map is freed after the case, with
  // no errors allowed either before or after the free.
  const struct {
    const char* Name;
    std::function<void(U32 map, TVEMap& host)> Run;
  } cases[] = {
      {"Create gives a map that needs an update, with its own engine data on the context",
       [&](U32 map, TVEMap& host) {
         EXPECT_EQ(d.HostRef(map).HostClass, &VeskApiClasses::Map);
         // A new map reports NeedUpdate as true.
         EXPECT_EQ(m.Call(g + u"|GetNeedUpdate[0]", {Obj(map)}).Int, 1);
         const U32 data = m.Object(g + u"|GetEngineData[0]", {Obj(map)});
         EXPECT_EQ(VeskObject<TVEEngineData>(d, data), &host.EngineData());
         EXPECT_EQ(host.EngineData().RenderContext(), &rc);
         EXPECT_EQ(m.Object(g + u"|GetRenderContext[0]", {Obj(map)}), ctx);
         TQelAddr url = m.UrlRecord({});
         m.Call(g + u"|GetDefaultUrl[0]", {Obj(map), A::Ref(&url)});
         // A new map's default URL points at the default map folder.
         EXPECT_EQ(m.ReadUrl(url).ToString(), "resource:///data/.default/map/*");
         // The map's engine data is the map's.
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
         // The map's engine data belongs to the map, so the script cannot free it and gets
         // EInvalidPointer.
         EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
         m.errors.clear();
       }},
      {"A read DefaultUrl is a copy until written back, which copies all six texts",
       [&](U32 map, TVEMap& host) {
         TQelAddr url = m.UrlRecord({});
         m.Call(g + u"|GetDefaultUrl[0]", {Obj(map), A::Ref(&url)});
         // Six distinct parts, so any field dropped or swapped on write-back shows in the
         // comparison below.
         const TVEURL changed = TVEURL::URL("vfs", "pack/a.vfs", "81", "dir/sub", "name.xml", "x=1");
         VeskWriteURL(d, TQelRecordRef(&m.Heap(), url, 24), changed);
         // Changing only the script's record leaves the map's URL as it was.
         EXPECT_EQ(host.DefaultUrl.ToString(), "resource:///data/.default/map/*");
         m.Call(g + u"|SetDefaultUrl[0]", {Obj(map), A::Ref(&url)});
         const TVEURL& u = host.DefaultUrl;
         EXPECT_EQ(std::vector<std::string>({u.Scheme, u.Host, u.Port, u.Path, u.FileName, u.Params}),
                   std::vector<std::string>({"vfs", "pack/a.vfs", "81", "dir/sub", "name.xml", "x=1"}));
         // The record the script holds stays its own.
         VeskWriteURL(d, TQelRecordRef(&m.Heap(), url, 24), TVEURL{});
         // After the write-back, clearing the script's record does not reach the map, which keeps
         // "name.xml".
         EXPECT_EQ(host.DefaultUrl.FileName, "name.xml");
       }},
      {"Writing EngineData replaces only the reference",
       [&](U32 map, TVEMap& host) {
         TVEEngineData* own = &host.EngineData();
         const U32 other = m.Object(u"TVEEngineData.Create[0]", {Obj(ctx)});
         m.Call(g + u"|SetEngineData[0]", {Obj(map), Obj(other)});
         EXPECT_EQ(m.Object(g + u"|GetEngineData[0]", {Obj(map)}), other);
         // The map's own engine data object stays; only the answer of the property changes.
         EXPECT_EQ(&host.EngineData(), own);
         m.Call(u"TExternalObject.Free[0]", {Obj(other)});
         // Freeing the replacement leaves the map's own engine data in place.
         EXPECT_EQ(&host.EngineData(), own);
       }},
      {"The indirect light operations change nothing",
       [&](U32 map, TVEMap& host) {
         const TVEURL url = host.DefaultUrl;
         const bool needUpdate = host.NeedUpdate;
         // Taken before the three calls so the case can show that none of them changes the URL,
         // NeedUpdate or the count of light updates.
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
         const TQelNativeMethodPointer pointer = m.ProgressPointer();
         // Set as a script would set the event property, then read back with equal Code and Data.
         VeskGameEvents::SetOnProgress(d, map, pointer);
         const TQelNativeMethodPointer read = VeskGameEvents::GetOnProgress(d, map);
         EXPECT_EQ(std::make_pair(read.Code, read.Data), std::make_pair(pointer.Code, pointer.Data));
         // The load fails for a text that names no folder, but progress step 0 is reported before
         // that.
         m.Call(g + u"LoadFromURL[0]", {Obj(map), A::Text(u"no folder")});
         m.errors.clear();  // a text without a folder loads no level
         ASSERT_FALSE(Events().Progress.empty());
         EXPECT_EQ(Events().Progress.front(), std::make_pair(map, 0));
         // Clearing with an empty pointer leaves Code 0, the value for no handler.
         VeskGameEvents::SetOnProgress(d, map, {});
         EXPECT_EQ(VeskGameEvents::GetOnProgress(d, map).Code, 0u);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    // A new map for each case, made on the fixture's context.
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
  // The process id in the name keeps parallel runs from sharing the folder.
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("vx_game_roots_" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "root" / "map");
  std::filesystem::create_directories(base / "outside" / "map");
  // Only base/root is a script file root for this test; the outside folder sits next to it.
  const TRootsScope roots({{base / "root", false}});
  const U32 map = m.Object(u"TVEMap.Create[0]", {Obj(ctx)});
  VeskGameEvents::SetOnProgress(m.Data(), map, m.ProgressPointer());
  const auto load = [&](const std::filesystem::path& folder) {
    // The map is loaded from the folder's URL with "*" as its file part, the form the default map
    // URL has.
    const std::string url = TVEURLHelper::FromPath(folder / "*").ToString();
    return m.Call(u"TVEGameObject.LoadFromURL[0]", {Obj(map), A::Text(DecodeUTF8(url))});
  };
  EXPECT_EQ(load(base / "outside" / "map").Int, 0);
  // A path that climbs out of the root through ".." must be refused like a plain outside path.
  EXPECT_EQ(load(base / "root" / ".." / "outside" / "map").Int, 0);
  // Refused loads report no progress, showing that the loader never started.
  EXPECT_TRUE(Events().Progress.empty());
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Inside a root the map loader reads the folder (which holds no level).
  load(base / "root" / "map");
  // Inside the root the loader starts and reports progress, although the folder holds no level;
  // the error it raises is cleared.
  EXPECT_FALSE(Events().Progress.empty());
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(map)});
  std::filesystem::remove_all(base);
}

// A map made on a script's sub context holds that context as engine data does: the context's Free
// is refused until the map is freed.
TEST_F(ScriptApiGame, AMapKeepsTheScriptsContextUntilItIsFreed) {
  GameMachine& m = *machine;
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  const U32 sub = m.Object(u"TVERenderContext.CreateSubContext[0]", {Obj(ctx)});
  const U32 map = m.Object(u"TVEMap.Create[0]", {Obj(sub)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(map)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Makes rc current again before the fixture's machine is destroyed.
  rc.Activate();
}

struct SoundImage : Image {
  SoundImage() : Image(veskScriptApiSound::kModule) {
    const S c = u"TVESoundContext.", e = u"TVESoundEmitter.", r = u"TVESoundResource.", l = u"TVESoundListener.";
    // CreateContext takes no object; it is called as a class routine and answers the new context.
    External(c + u"CreateContext[0]", {}, qvObject)
        .External(c + u"Initialize[0]", {O}, qvByte)
        .External(c + u"Finalize[0]", {O})
        .External(c + u"NewStaticResource[0]", {O}, qvObject)
        .External(c + u"NewStaticSoundEmitter[0]", {O, O}, qvObject)
        .External(c + u"|GetNumStatic[0]", {O}, qvInteger)
        .External(c + u"|GetListener[0]", {O}, qvObject)
        .External(e + u"Play[1]", {O})
        .External(e + u"Pause[0]", {O})
        .External(e + u"Stop[0]", {O})
        .External(e + u"|GetState[0]", {O}, qvByte)
        .External(e + u"|SetState[0]", {O, Flag})
        .External(e + u"|GetSettings[0]", {O}, qvObject)
        .External(e + u"|SetSettings[0]", {O, O})
        .External(u"TVESoundSettings.|SetVolume[0]", {O, F})
        .External(u"TVESoundSettings.|GetVolume[0]", {O}, qvSingle)
        .External(l + u"Move[1]", {O, M4})
        .External(l + u"|GetPosition[0]", {O, V3})
        .External(l + u"|GetDirection[0]", {O, V3})
        .External(l + u"|GetUpVector[0]", {O, V3})
        .External(r + u"|GetURL[0]", {O, Url})
        .External(r + u"LoadFromURL[0]", {O, Url}, qvByte)
        .External(r + u"|GetLoaded[0]", {O}, qvByte)
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"OnSoundState[0]", {O, Word, Word}, 0, kEvents)
        .External(u"OnSoundDestroy[0]", {O}, 0, kEvents);
  }
};

class ScriptApiSound : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears all three logs before the units and machine are made for this test.
    Events() = {};
    RegisterEvents();
    image = std::make_unique<SoundImage>();
    machine = std::make_unique<GameMachine>(*image);
    GameMachine& m = *machine;
    context = m.Object(u"TVESoundContext.CreateContext[0]");
    ASSERT_NE(context, 0u);
    // Kept as 0 or 1 for the first case to check.
    initialized = m.Call(u"TVESoundContext.Initialize[0]", {Obj(context)}).Int;
  }
  // The context is freed after every test, so each test starts with a new one.
  void TearDown() override { machine->Call(u"TExternalObject.Free[0]", {Obj(context)}); }
  // A new static resource on this test's context.
  U32 Resource() { return machine->Object(u"TVESoundContext.NewStaticResource[0]", {Obj(context)}); }
  std::unique_ptr<SoundImage> image;
  std::unique_ptr<GameMachine> machine;
  U32 context = 0;
  std::int64_t initialized = 0;
};

TEST_F(ScriptApiSound, KeysReachTheSoundLayer) {
  GameMachine& m = *machine;
  TQelExecutionData& d = m.Data();
  const S e = u"TVESoundEmitter.";
  const struct {
    const char* Name;
    std::function<void()> Run;
  } cases[] = {
      {"CreateContext gives a context whose Initialize answers true",
       [&] {
         EXPECT_EQ(initialized, 1);
         EXPECT_EQ(d.HostRef(context).HostClass, &VeskApiClasses::SoundContext);
         EXPECT_TRUE(VeskObject<TVESoundContext>(d, context)->Initialized());
       }},
      {"A static emitter plays, pauses and stops through its state; OnStateChanged sees both states",
       [&] {
         const U32 emitter = m.Object(u"TVESoundContext.NewStaticSoundEmitter[0]", {Obj(context), Obj(Resource())});
         EXPECT_EQ(d.HostRef(emitter).HostClass, &VeskApiClasses::StaticSoundEmitter);
         const TQelNativeMethodPointer pointer = EventPointer(m, u"OnSoundState[0]");
         VeskSoundEvents::SetOnStateChanged(d, emitter, pointer);
         // Only Data is compared here; the set pointer came from EventPointer.
         EXPECT_EQ(VeskSoundEvents::GetOnStateChanged(d, emitter).Data, pointer.Data);
         // States follow the declared TVESoundState: 0 ready, 1 playing, 2 paused.
         m.Call(e + u"|SetState[0]", {Obj(emitter), A::Int32(1)});
         EXPECT_EQ(m.Call(e + u"|GetState[0]", {Obj(emitter)}).Int, 1);
         m.Call(e + u"Pause[0]", {Obj(emitter)});
         EXPECT_EQ(m.Call(e + u"|GetState[0]", {Obj(emitter)}).Int, 2);
         m.Call(e + u"Stop[0]", {Obj(emitter)});
         EXPECT_EQ(m.Call(e + u"|GetState[0]", {Obj(emitter)}).Int, 0);
         // The null driver plays at once to the end.
         m.Call(e + u"Play[1]", {Obj(emitter)});
         // Play with the null driver goes to state 1 and back to 0, so the state reads 0 and the
         // log gains two changes.
         EXPECT_EQ(m.Call(e + u"|GetState[0]", {Obj(emitter)}).Int, 0);
         // Five changes in order: set to playing, pause, stop, then Play's 0 to 1 and 1 to 0.
         const std::vector<std::vector<std::int64_t>> expected = {
             {emitter, 0, 1}, {emitter, 1, 2}, {emitter, 2, 0}, {emitter, 0, 1}, {emitter, 1, 0}};
         EXPECT_EQ(Events().States, expected);
         // 7 is outside the three declared states, so the setter reports ERangeError.
         m.Call(e + u"|SetState[0]", {Obj(emitter), A::Int32(7)});
         EXPECT_NE(m.LastError().find("ERangeError"), std::string::npos) << m.LastError();
         m.errors.clear();
       }},
      {"Move with a matrix sets position, direction and up vector",
       [&] {
         const U32 listener = m.Object(u"TVESoundContext.|GetListener[0]", {Obj(context)});
         TGLMatrixf4 matrix{};
         // A quarter turn about y, moved to (1, 2, 3).
         const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
         for (int i = 0; i < 16; ++i) matrix.m[i] = rows[i];
         // The expected vectors come from Move on a listener made directly on the host context, so
         // the test compares results instead of restating the math.
         TVESoundListener expected(*VeskObject<TVESoundContext>(d, context));
         expected.Move(matrix);
         TQelAddr mat = m.Record(matrix), out = m.Record(TGLVectorf3{});
         m.Call(u"TVESoundListener.Move[1]", {Obj(listener), A::Ref(&mat)});
         m.Call(u"TVESoundListener.|GetPosition[0]", {Obj(listener), A::Ref(&out)});
         EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), expected.Position));
         // The position equals the matrix's translation (1, 2, 3).
         EXPECT_TRUE(Near(expected.Position, Vec3(1, 2, 3)));
         m.Call(u"TVESoundListener.|GetDirection[0]", {Obj(listener), A::Ref(&out)});
         EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), expected.Direction));
         // The direction must differ from (0, 0, -1), so a Move that ignored the rotation fails
         // here.
         EXPECT_FALSE(Near(expected.Direction, Vec3(0, 0, -1)));
         m.Call(u"TVESoundListener.|GetUpVector[0]", {Obj(listener), A::Ref(&out)});
         EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), expected.UpVector));
       }},
      {"A resource's URL reads as a copy",
       [&] {
         const U32 resource = Resource();
         TVESoundResource& r = *VeskObject<TVESoundResource>(d, resource);
         // The resource's URL is set directly on the host object before the script reads it.
         r.URL = TVEURL::URL("resource", "", "", "sounds", "a.wav", "");
         TQelAddr url = m.UrlRecord({});
         m.Call(u"TVESoundResource.|GetURL[0]", {Obj(resource), A::Ref(&url)});
         EXPECT_EQ(m.ReadUrl(url).ToString(), "resource:///sounds/a.wav");
         // Overwriting the script's record leaves the resource's own URL as it was.
         VeskWriteURL(d, TQelRecordRef(&m.Heap(), url, 24), TVEURL::URL("file", "", "", "x", "b.wav", ""));
         EXPECT_EQ(r.URL.FileName, "a.wav");
       }},
      {"SetSettings copies the values into the emitter's own settings",
       [&] {
         const U32 a = m.Object(u"TVESoundContext.NewStaticSoundEmitter[0]", {Obj(context), Obj(Resource())});
         const U32 b = m.Object(u"TVESoundContext.NewStaticSoundEmitter[0]", {Obj(context), Obj(Resource())});
         const U32 settingsA = m.Object(e + u"|GetSettings[0]", {Obj(a)});
         const U32 settingsB = m.Object(e + u"|GetSettings[0]", {Obj(b)});
         m.Call(u"TVESoundSettings.|SetVolume[0]", {Obj(settingsA), A::Real(42)});
         m.Call(e + u"|SetSettings[0]", {Obj(b), Obj(settingsA)});
         const U32 now = m.Object(e + u"|GetSettings[0]", {Obj(b)});
         // b's settings are now a new object holding a's values, not a's object shared.
         EXPECT_NE(now, settingsA);
         EXPECT_EQ(m.Call(u"TVESoundSettings.|GetVolume[0]", {Obj(now)}).Float, 42);
         // a keeps its own settings object, the one whose volume was set.
         EXPECT_EQ(&VeskObject<TVESoundEmitter>(d, a)->Settings(), VeskObject<TVESoundSettings>(d, settingsA));
         // The replaced settings are gone: their handle is stale.
         m.Call(u"TVESoundSettings.|GetVolume[0]", {Obj(settingsB)});
         EXPECT_FALSE(m.errors.empty());
         m.errors.clear();
       }},
      {"An emitter's OnDestroy runs the script's method, then the context's own",
       [&] {
         const U32 emitter = m.Object(u"TVESoundContext.NewStaticSoundEmitter[0]", {Obj(context), Obj(Resource())});
         const std::int64_t count = m.Call(u"TVESoundContext.|GetNumStatic[0]", {Obj(context)}).Int;
         VeskSoundEvents::SetOnDestroy(d, emitter, EventPointer(m, u"OnSoundDestroy[0]"));
         EXPECT_NE(VeskSoundEvents::GetOnDestroy(d, emitter).Code, 0u);
         // Deleting the host emitter directly fires OnDestroy. The script routine logs the
         // emitter's handle, and the context's own handler takes it out of the static count.
         delete VeskObject<TVESoundEmitter>(d, emitter);
         EXPECT_EQ(Events().Destroyed, std::vector<U32>{emitter});
         // The static count drops by one, showing the context's own handler ran too.
         EXPECT_EQ(m.Call(u"TVESoundContext.|GetNumStatic[0]", {Obj(context)}).Int, count - 1);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    k.Run();
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.errors.clear();
  }
}

TEST_F(ScriptApiSound, LoadFromURLOutsideTheRootsAnswersFalseAndOpensNothing) {
  GameMachine& m = *machine;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("vx_sound_roots_" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "root");
  std::filesystem::create_directories(base / "outside");
  // Both files hold only the text RIFF; that is enough for the load inside the root to answer
  // true.
  for (const char* f : {"root/a.wav", "outside/a.wav"}) std::ofstream(base / f) << "RIFF";
  const TRootsScope roots({{base / "root", false}});
  const U32 resource = Resource();
  const auto load = [&](const std::filesystem::path& file) {
    TQelAddr url = m.UrlRecord(TVEURLHelper::FromPath(file));
    return m.Call(u"TVESoundResource.LoadFromURL[0]", {Obj(resource), A::Ref(&url)}).Int;
  };
  EXPECT_EQ(load(base / "outside" / "a.wav"), 0);
  EXPECT_EQ(load(base / "root" / ".." / "outside" / "a.wav"), 0);
  EXPECT_EQ(m.Call(u"TVESoundResource.|GetLoaded[0]", {Obj(resource)}).Int, 0);
  // A refused load leaves the resource's URL empty.
  EXPECT_TRUE(VeskObject<TVESoundResource>(m.Data(), resource)->URL.FileName.empty());
  EXPECT_EQ(load(base / "root" / "a.wav"), 1);
  // After the load inside the root succeeds, the resource reports itself loaded.
  EXPECT_EQ(m.Call(u"TVESoundResource.|GetLoaded[0]", {Obj(resource)}).Int, 1);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  std::filesystem::remove_all(base);
}

}  // namespace api_engine_test
