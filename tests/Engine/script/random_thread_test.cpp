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
using vesk::test::TQelImageBuilder;

namespace {

// Each of the two threads draws this many times, so a correct run steps the seed exactly 2 *
// kDraws times.
constexpr std::int32_t kDraws = 1000000;

// Execute(Self): for i := 0 to kDraws - 1 do Random.Next(1000)
std::shared_ptr<TQelPE> DrawingImage(std::int32_t& execute) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  // Execute takes one object argument, given as one type code per parameter, and the call returns
  // its meta index for creating the threads.
  execute = b.AddNativeLoop(u"Execute", u"Test", std::string(1, char(qvObject)), kDraws, u"Random.Next[1]", u"System",
                            {1000}, qvInteger);
  // Load hands back a unique pointer; the run time and its threads share the image, so ownership
  // moves into a shared pointer.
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
  // Both hooks may fire from either script thread, so every entry goes through the mutex.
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
  // Replays the generator's step once per draw from seed 0: one step gives 1 and two give
  // 134775814. A draw lost to a race would leave a different value.
  for (int k = 0; k < 2 * kDraws; ++k) seed = seed * 134775813u + 1u;
  EXPECT_EQ(VERandSeed(), seed);
}
