// Script threads draw from the one process-wide generator that Random
// binds; each draw is one atomic step (this program runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/scriptlib/QelIncConsole.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/qel/QelScriptThread.h"
#include "Engine/foundation/util/VERandom.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelImageBuilder;

namespace {

// Each thread makes this many draws, so the seed check below expects twice as many steps.
constexpr std::int32_t kDraws = 1000000;

// Execute(Self): for i := 0 to kDraws - 1 do Random.Next(1000)
std::shared_ptr<TQelPE> DrawingImage(std::int32_t& execute) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  // The loop passes 1000 to Random.Next kDraws times and takes one Object parameter; execute
  // receives its meta index for starting threads.
  execute = b.AddNativeLoop(u"Execute", u"Test", std::string(1, char(qvObject)), kDraws, u"Random.Next[1]", u"System",
                            {1000}, qvInteger);
  // Ownership moves into a shared_ptr because SetProgramImage takes the image in that form.
  return std::shared_ptr<TQelPE>(b.Load().release());
}

}  // namespace

TEST(ScriptRandom, TwoScriptThreadsDrawingStepTheSeedOncePerDraw) {
  // Registers the script library, which supplies the Random.Next native the image calls.
  QelRegisterScriptLibrary();
  std::int32_t execute = 0;
  auto pe = DrawingImage(execute);
  TQelRunTime rt;
  std::mutex lock;
  std::vector<std::string> errors;
  // The runtime and both script threads report errors here, possibly at the same time, so the
  // vector is guarded by a mutex.
  auto record = [&](const std::string& cls, const std::string& msg) {
    std::lock_guard<std::mutex> l(lock);
    errors.push_back(cls + ": " + msg);
  };
  rt.OnError = [&](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                   std::int32_t) { record(cls, msg); };
  rt.SetProgramImage(pe);
  rt.Threads()->OnError = [&](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                              const std::u16string&, std::int32_t) { record(cls, msg); };

  // Seed 0 is the starting point the expected value below is computed from.
  VESetRandSeed(0);
  std::vector<std::shared_ptr<TQelScriptThread>> threads;
  // Two threads run the same Execute entry with Self 0x40 against the one shared generator.
  for (int t = 0; t < 2; ++t) threads.push_back(TQelScriptThread::Create(*rt.Threads(), pe->Metas().GetItem(execute), 0x40));
  for (auto& t : threads) t->Start();
  for (auto& t : threads) t->WaitFor();
  EXPECT_TRUE(errors.empty()) << errors.front();

  std::uint32_t seed = 0;
  // Replays the step seed*134775813+1 once per draw from 0, e.g. 0 to 1 to 134775814; any lost or
  // doubled step between the threads would change the final value.
  for (int k = 0; k < 2 * kDraws; ++k) seed = seed * 134775813u + 1u;
  EXPECT_EQ(VERandSeed(), seed);
}

// The console's hooks are published whole: writers on other threads see the
// old set or the new one while the host replaces them, never a torn one.
TEST(ScriptConsoleHooks, WritersOnThreadsWhileTheHostReplacesTheHooks) {
  // Four writers each write a one-character text 2000 times while the main thread swaps in a new
  // hook set 200 times.
  constexpr int kThreads = 4, kWrites = 2000;
  std::atomic<int> written{0};
  // Every hook set made here adds the text length to the same counter, so the total does not
  // depend on which set handled a write.
  auto hooks = [&] {
    TQelConsoleHooks h;
    h.WriteProc = [&](const std::u16string& t) { written.fetch_add(static_cast<int>(t.size())); };
    return h;
  };
  QelSetConsoleHooks(hooks());
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([] {
      for (int i = 0; i < kWrites; ++i) QelConsole::Write(u"x");
    });
  for (int i = 0; i < 200; ++i) QelSetConsoleHooks(hooks());
  for (std::thread& w : writers) w.join();
  // Empty hooks drop writes, so the counter must not move afterwards.
  QelSetConsoleHooks({});
  EXPECT_EQ(written.load(), kThreads * kWrites);
  QelConsole::Write(u"dropped");
  EXPECT_EQ(written.load(), kThreads * kWrites);
}
