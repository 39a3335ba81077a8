// Script threads draw from the one process-wide generator that Random
// binds; each draw is one atomic step (this program runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/script/ScriptEngine/QelRunTime.h"
#include "Engine/script/ScriptEngine/QelScriptLibrary.h"
#include "Engine/script/ScriptEngine/QelScriptThread.h"
#include "Engine/util/VERandom.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

constexpr std::int32_t kDraws = 1000000;

std::int32_t K(std::uint8_t k) { return k; }

// Execute(Self): for i := 0 to kDraws - 1 do Random.Next(1000)
std::shared_ptr<TQelPE> DrawingImage(std::int32_t& execute) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t start = b.Here();
  auto loop = b.NewLabel(), end = b.NewLabel();
  b.Emit(ocPushIntA, 0);
  b.Bind(loop);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, kDraws - 1);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, end);
  b.Emit(ocPushNew, K(qvInteger));
  b.Emit(ocPushIntA, 1000);
  b.Emit(ocPushIntA, 0);  // where a call keeps its return position
  TQelEntrySpec e;
  e.Name = u"Random.Next[1]";
  e.UnitName = u"System";
  e.IsExternal = true;
  e.ParamCount = 1;
  e.ParamTypes = std::string{char(qvInteger)};
  e.ResultType = qvInteger;
  e.CodePos = b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
  b.AddMeta(e);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocPopA);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  execute = b.AddMethod(u"Execute", u"Test", start, std::string(1, char(qvObject)));
  return std::shared_ptr<TQelPE>(b.Load().release());
}

}  // namespace

TEST(ScriptRandom, TwoScriptThreadsDrawingStepTheSeedOncePerDraw) {
  QelRegisterScriptLibrary();
  std::int32_t execute = 0;
  auto pe = DrawingImage(execute);
  TQelRunTime rt;
  std::mutex lock;
  std::vector<std::string> errors;
  auto record = [&](const std::string& cls, const std::string& msg) {
    std::lock_guard<std::mutex> l(lock);
    errors.push_back(cls + ": " + msg);
  };
  rt.OnError = [&](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                   std::int32_t) { record(cls, msg); };
  rt.SetProgramImage(pe);
  rt.Threads()->OnError = [&](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                              const std::u16string&, std::int32_t) { record(cls, msg); };

  VESetRandSeed(0);
  std::vector<std::shared_ptr<TQelScriptThread>> threads;
  for (int t = 0; t < 2; ++t) threads.push_back(TQelScriptThread::Create(*rt.Threads(), pe->Metas().GetItem(execute), 0x40));
  for (auto& t : threads) t->Start();
  for (auto& t : threads) t->WaitFor();
  EXPECT_TRUE(errors.empty()) << errors.front();

  std::uint32_t seed = 0;
  for (int k = 0; k < 2 * kDraws; ++k) seed = seed * 134775813u + 1u;
  EXPECT_EQ(VERandSeed(), seed);
}
