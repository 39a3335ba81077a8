// "Vesk.System.Context", "Vesk.System.Game" and "Vesk.System.Sound": their
// units and tables, and their keys as scripts call them through a built image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/renderer/VECamera.h"
#include "Engine/renderer/VERenderContext.h"
#include "Engine/renderer/VERenderInfo.h"
#include "Engine/scene/VERenderControl.h"
#include "Engine/script/ScriptEngine/QelClassRegistry.h"
#include "Engine/script/ScriptEngine/QelRunAccess.h"
#include "Engine/script/VeskApiFrame.h"
#include "Engine/script/VeskScriptApiContext.h"
#include "Engine/script/VeskScriptApiPhysics.h"
#include "Engine/script/VeskScriptApiRenderer.h"
#include "Engine/services/VENewtonWorld.h"
#include "ScriptApiImage.h"

using namespace vesk;
using namespace vesk::test::script_api;

namespace api_engine_test {

using U32 = std::uint32_t;
const P O{qvObject}, Flag{qvByte}, Word{qvInteger}, I64{qvInt64}, Dbl{qvDouble};

A Obj(std::int64_t handle) { return A::Tagged(A::Object, handle); }

// An offscreen context that counts the virtual calls the keys make.
class TCountingContext : public TVEEGLRenderContext {
 public:
  TCountingContext() : TVEEGLRenderContext(0, nullptr) {}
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

struct ContextImage : Image {
  ContextImage() : Image(veskScriptApiContext::kModule) {
    const S c = u"TVERenderContext.";
    for (const char16_t* f : {u"ColorBits", u"ZBits", u"StencilBits", u"AccumBits", u"AuxBuffers", u"Layer"})
      External(c + u"|Get" + f + u"[0]", {O}, qvInteger).External(c + u"|Set" + f + u"[0]", {O, Word});
    for (const char16_t* f : {u"DepthBufferMin", u"DepthBufferMax", u"FieldOfView"})
      External(c + u"|Get" + f + u"[0]", {O}, qvDouble).External(c + u"|Set" + f + u"[0]", {O, Dbl});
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
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(ScriptApiContext, KeysReachTheContextTheControlAndTheEngineData) {
  TCountingContext rc;
  rc.CreateContext();
  ASSERT_TRUE(rc.HasContext());
  TVERenderControl control(&rc);
  control.ScreenWidth = 640;
  control.ScreenHeight = 480;
  ContextImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const U32 ctx = d.HandleOfHostObject(static_cast<TVERenderContext*>(&rc), &VeskApiClasses::RenderContext);
  const U32 ctl = d.HandleOfHostObject(&control, &VeskApiClasses::RenderControl);
  const S c = u"TVERenderContext.";

  const struct {
    const char* Name;
    std::function<void()> Run;
  } cases[] = {
      {"OculusRiftEnabled stores the flag and nothing else",
       [&] {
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
         std::int32_t n = 3;
         for (const char16_t* f : {u"ColorBits", u"ZBits", u"StencilBits", u"AccumBits", u"AuxBuffers", u"Layer"}) {
           m.Call(c + u"|Set" + f + u"[0]", {Obj(ctx), A::Int32(n)});
           EXPECT_EQ(m.Call(c + u"|Get" + f + u"[0]", {Obj(ctx)}).Int, n) << EncodeUTF8(f);
           ++n;
         }
         EXPECT_EQ(rc.ColorBits, 3);
         EXPECT_EQ(rc.Layer, 8);
         double v = 0.25;
         for (const char16_t* f : {u"DepthBufferMin", u"DepthBufferMax", u"FieldOfView"}) {
           m.Call(c + u"|Set" + f + u"[0]", {Obj(ctx), A::Real(v)});
           EXPECT_EQ(m.Call(c + u"|Get" + f + u"[0]", {Obj(ctx)}).Float, v) << EncodeUTF8(f);
           v *= 3;
         }
         EXPECT_EQ(rc.FieldOfView, 2.25);
         const std::int64_t big = (std::int64_t{1} << 40) + 7;
         m.Call(c + u"|SetFrameCounter[0]", {Obj(ctx), A::I64(big)});
         EXPECT_EQ(rc.FrameCounter, big);
         EXPECT_EQ(m.Call(c + u"|GetFrameCounter[0]", {Obj(ctx)}).Int, big);
         rc.FrameCounter = 0;
       }},
      {"VSync is written through the context and read as the stored mode",
       [&] {
         m.Call(c + u"|SetVSync[0]", {Obj(ctx), A::Int32(1)});
         EXPECT_EQ(rc.SwapInterval(), 0);
         EXPECT_EQ(m.Call(c + u"|GetVSync[0]", {Obj(ctx)}).Int, 1);
         m.Call(c + u"|SetVSync[0]", {Obj(ctx), A::Int32(0)});
         EXPECT_EQ(rc.SwapInterval(), 1);
         EXPECT_EQ(m.Call(c + u"|GetVSync[0]", {Obj(ctx)}).Int, 0);
       }},
      {"SetScreenResolution answers false",
       [&] {
         EXPECT_EQ(m.Call(c + u"SetScreenResolution[0]", {A::Int32(800), A::Int32(600), A::Int32(32), A::Int32(60)}).Int,
                   0);
       }},
      {"Invalidate presents without drawing; ClearScreen clears the control's context",
       [&] {
         const int swaps = rc.Swaps, clears = rc.Clears;
         const std::int64_t frames = rc.FrameCounter;
         m.Call(u"TVERenderControl.Invalidate[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Swaps, swaps + 1);
         EXPECT_EQ(rc.Clears, clears);
         EXPECT_EQ(rc.FrameCounter, frames);
         m.Call(u"TVERenderControl.ClearScreen[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Clears, clears + 1);
         EXPECT_EQ(rc.Swaps, swaps + 1);
         TQelAddr size = m.Record(TVEPoint{});
         m.Call(u"TVERenderControl.ScreenSize[0]", {Obj(ctl), A::Ref(&size)});
         const TVEPoint read = m.Read<TVEPoint>(size);
         EXPECT_EQ(std::make_pair(read.x, read.y), std::make_pair(640, 480));
       }},
      {"GL keys raise on a thread without a current context",
       [&] {
         rc.Deactivate();
         const int clears = rc.Clears;
         m.Call(c + u"ClearScreen[0]", {Obj(ctx)});
         EXPECT_NE(m.LastError().find("EVENoRenderContext"), std::string::npos) << m.LastError();
         m.Call(u"TVERenderControl.ClearScreen[0]", {Obj(ctl)});
         EXPECT_EQ(rc.Clears, clears);
         m.errors.clear();
         rc.Activate();
         m.Call(c + u"ClearScreen[0]", {Obj(ctx)});
         EXPECT_EQ(rc.Clears, clears + 1);
       }},
      {"Create makes engine data on the context in either library mode",
       [&] {
         const U32 perItem = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         const U32 xml = static_cast<U32>(m.Call(u"TVEEngineData.Create[1]", {Obj(ctx), A::Int32(1)}).Int);
         ASSERT_NE(perItem, 0u);
         ASSERT_NE(xml, 0u);
         EXPECT_FALSE(VeskObject<TVEEngineData>(d, perItem)->XMLMode());
         EXPECT_TRUE(VeskObject<TVEEngineData>(d, xml)->XMLMode());
         EXPECT_EQ(VeskObject<TVEEngineData>(d, perItem)->RenderContext(), &rc);
         EXPECT_EQ(d.HostRef(perItem).HostClass, &VeskApiClasses::EngineData);
         m.Call(u"TExternalObject.Free[0]", {Obj(xml)});
         m.Call(u"TExternalObject.Free[0]", {Obj(perItem)});
       }},
      {"GetPhysics makes the world once",
       [&] {
         const U32 data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         const std::int64_t first = m.Call(u"TVEEngineData.|GetPhysics[0]", {Obj(data)}).Int;
         EXPECT_NE(first, 0);
         EXPECT_EQ(m.Call(u"TVEEngineData.|GetPhysics[0]", {Obj(data)}).Int, first);
         EXPECT_EQ(VeskObject<TVENewtonWorld>(d, static_cast<U32>(first)),
                   VeskObject<TVEEngineData>(d, data)->GetPhysics());
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
       }},
      {"Writing CurrentCamera switches nothing; SwitchToCamera does",
       [&] {
         const U32 data = static_cast<U32>(m.Call(u"TVEEngineData.Create[0]", {Obj(ctx)}).Int);
         TVEEngineData& e = *VeskObject<TVEEngineData>(d, data);
         e.SwitchToDefaultCamera();
         TVECamera camera;
         camera.FieldOfView = 77;
         const U32 cam = d.HandleOfHostObject(&camera, &VeskRenderClasses::Camera);
         const double before = e.RenderInfo().FieldOfView;
         m.Call(u"TVEEngineData.|SetCurrentCamera[0]", {Obj(data), Obj(cam)});
         EXPECT_EQ(e.CurrentCamera(), &camera);
         EXPECT_EQ(m.Call(u"TVEEngineData.|GetCurrentCamera[0]", {Obj(data)}).Int, cam);
         EXPECT_EQ(e.RenderInfo().FieldOfView, before);
         m.Call(u"TVEEngineData.SwitchToCamera[0]", {Obj(data), Obj(cam)});
         EXPECT_EQ(e.RenderInfo().FieldOfView, 77);
         m.Call(u"TExternalObject.Free[0]", {Obj(data)});
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    k.Run();
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.errors.clear();
  }
}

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
  TVERenderContext* context = VeskObject<TVERenderContext>(d, sub);

  // While either engine data uses it, the context stays.
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(first)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  EXPECT_EQ(VeskObject<TVERenderContext>(d, sub), context);
  m.errors.clear();

  // The last user gone, the script frees it.
  m.Call(u"TExternalObject.Free[0]", {Obj(second)});
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(sub)});
  EXPECT_FALSE(m.errors.empty());

  // An engine data the run time still holds at its end gives its context back first.
  const auto other = static_cast<U32>(m.Call(u"TVERenderContext.CreateSubContext[0]", {Obj(parent)}).Int);
  m.Call(u"TVEEngineData.Create[0]", {Obj(other)});
  rc.Activate();
}

}  // namespace api_engine_test
