/*
 * Checks the debugging helpers: naming a thread with no debugger attached, sending narrow and
 * UTF-16 text to a replaceable output sink, forwarding error reports through the shared handler
 * only once OnError is set, and the single engine configuration with its defaults.
 */
#include "Engine/foundation/util/VEDebug.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace vesk;

namespace {

std::string ThreadName() {
  std::ifstream comm("/proc/thread-self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(Debugging, NamingAThreadWithoutDebuggerIsANoOp) {
  const std::string before = ThreadName();
  ASSERT_NE(before, "Vesk::Main");
  EXPECT_NO_THROW(NameThreadForDebugger("Vesk::Main"));
  EXPECT_EQ(ThreadName(), before);
}

TEST(Debugging, DebugOutputGoesToTheSink) {
  std::string captured;
  SetDebugOutputSink([&](std::string_view text) { captured += text; });
  DebugOutput("plain ");
  DebugOutputWide(u"wide \u00E9");
  // The sink is reset before the check because the lambda holds a reference to the local string,
  // which later output must not reach.
  SetDebugOutputSink({});
  // The UTF-16 é arrives as its two UTF-8 bytes, so wide text is converted before the sink sees
  // it.
  EXPECT_EQ(captured, "plain wide \xC3\xA9");
}

TEST(ErrorHandler, ForwardsReportsOnlyWhenAssigned) {
  TVEErrorHandler& handler = VEErrorHandler();
  EXPECT_NO_THROW(handler.ReportError("ScriptEngine", nullptr, "1:2", "boom"));
  std::string seen;
  int sender = 0;
  handler.OnError = [&](const std::string& source, const void* who, const std::string& position,
                        const std::string& message) {
    seen = source + "|" + position + "|" + message;
    EXPECT_EQ(who, &sender);
  };
  handler.ReportError("ScriptEngine", &sender, "1:2", "boom");
  handler.OnError = nullptr;
  EXPECT_EQ(seen, "ScriptEngine|1:2|boom");
}

TEST(EngineConfig, OneInstanceWithDefaults) {
  TVEEngineConfig& a = VEEngineConfig();
  EXPECT_EQ(&a, &VEEngineConfig());
  EXPECT_EQ(a.ScreenWidth, 640);
  EXPECT_EQ(a.ScreenHeight, 480);
  EXPECT_TRUE(a.DeferredRendering && a.Illumination && a.PostProcessing && a.FloatTextures &&
              a.LightShafts && a.SSAO && a.GammaCorrection);
  EXPECT_EQ(a.ShadowMapQuality, 1);
  EXPECT_EQ(a.ShaderQuality, 3);
  EXPECT_EQ(a.Anisotropy, 0);
  // 1 << 40 does not fit in 32 bits, so the render total must be kept as a 64-bit value.
  TVEDebugState::GetInstance().SetRenderTotal(1LL << 40);
  EXPECT_EQ(TVEDebugState::GetInstance().RenderTotal(), 1LL << 40);
}

}  // namespace
