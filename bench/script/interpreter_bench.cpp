// The interpreter against Lua 5.4's on the same small programs: recursive
// fib(27), a 10,000,000-step integer loop, building a 20,000-character text
// one character at a time, an array of 100,000 Doubles summed 20 times,
// 10,000 small texts kept in an array and then joined, and 1,000,000 method
// calls on an object that update two of its fields. The Lua side runs
// `lua5.4` (install it with `apt-get install lua5.4`; its cases are skipped
// without it) and times only the work, as the script itself measures it; its
// result must be the one the script machine computes.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/qel/QelExecution.h"
#include "QelBenchPrograms.h"
#include "QelImageBuilder.h"
#include "../common/bench_ratio.h"

using namespace vesk;
using namespace vesk::test;
using namespace vesk::test::programs;

namespace {

std::int32_t AddFib(TQelImageBuilder& b) {
  const std::int32_t meta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t start = b.Here();
  auto rec = b.NewLabel(), after1 = b.NewLabel(), after2 = b.NewLabel();
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushIntA, 2);
  b.Emit(ocCompare, K(qrLess));
  b.EmitJump(ocJumpIfZero, rec);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPopToVar, -3);
  b.Emit(ocReturn);
  b.Bind(rec);
  b.Emit(ocPushNew, K(qvInteger));
  b.Emit(ocPushVarCopy, -2);
  b.Emit(ocPushIntA, 1);
  b.Emit(ocOperate, K(qoSubtract));
  b.EmitJump(ocPushReturn, after1, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after1);
  b.Emit(ocPopA);
  b.Emit(ocPushNew, K(qvInteger));
  b.Emit(ocPushVarCopy, -3);
  b.Emit(ocPushIntA, 2);
  b.Emit(ocOperate, K(qoSubtract));
  b.EmitJump(ocPushReturn, after2, meta + 1);
  b.Emit(ocJumpA, start);
  b.Bind(after2);
  b.Emit(ocPopA);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -3);
  b.Emit(ocReturn);
  return b.AddMethod(u"Fib", u"Bench", start, std::string(1, char(qvInteger)), qvInteger);
}

// s := 0; i := 0; while i <= 10000000 do begin s := s + i; Inc(i) end  (Int64 sum)
std::int32_t AddLoop(TQelImageBuilder& b) {
  const std::int32_t start = b.Here();
  auto loop = b.NewLabel(), end = b.NewLabel();
  b.Emit(ocPushInt64, 0, 0);
  b.Emit(ocPushIntA, 0);
  b.Bind(loop);
  b.Emit(ocPushVarCopy, 0);
  b.Emit(ocPushIntA, 10000000);
  b.Emit(ocCompare, K(qrGreater));
  b.EmitJump(ocJumpIfNotZero, end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocOperate, K(qoAdd));
  b.Emit(ocPopToVar, -2);
  b.Emit(ocLocalIncrement, 0, 1);
  b.EmitJump(ocJumpA, loop);
  b.Bind(end);
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocPopToVar, -4);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocReturn);
  return b.AddMethod(u"Loop", u"Bench", start, "", qvInt64);
}



constexpr std::int32_t kDoubles = 100000;
constexpr std::int32_t kTexts = 10000;
constexpr std::int32_t kCalls = 1000000;

struct Programs {
  TQelImageBuilder b;
  std::int32_t fib, loop, strings, doubles, texts, methods;
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  Programs() {
    b.Emit(ocNop);
    b.Emit(ocNop);
    fib = AddFib(b);
    loop = AddLoop(b);
    strings = AddAppendLoop(b, u"x", 20000, u"Strings");  // s := s + 'x', 20,000 times
    doubles = AddDoubles(b, kDoubles);
    texts = AddTexts(b, kTexts);
    methods = AddMethods(b, kCalls);
    pe = b.Load();
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
  }
  TQelCallResult Call(std::int32_t meta, std::vector<TQelCallArg> args) {
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(meta), args, r);
    return r;
  }
};

Programs& Shared() {
  static Programs p;
  return p;
}

void BM_QelFib27(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = Shared().Call(Shared().fib, {TQelCallArg::Int32(27)});
    if (r.Int != 196418) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_QelFib27)->Unit(benchmark::kMillisecond);

void BM_QelLoop10M(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = Shared().Call(Shared().loop, {});
    if (r.Int != 50000005000000LL) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_QelLoop10M)->Unit(benchmark::kMillisecond);

void BM_QelStrings20k(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = Shared().Call(Shared().strings, {});
    if (r.Text.size() != 20000) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_QelStrings20k)->Unit(benchmark::kMillisecond);

void BM_QelDoubles100k(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = Shared().Call(Shared().doubles, {});
    if (r.Float != 49999500000.0) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_QelDoubles100k)->Unit(benchmark::kMillisecond);

void BM_QelTexts10k(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = Shared().Call(Shared().texts, {});
    if (r.Text.size() != 90000 || r.Text.compare(0, 18, u"item-0123item-0123") != 0) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_QelTexts10k)->Unit(benchmark::kMillisecond);

void BM_QelMethods1M(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = Shared().Call(Shared().methods, {});
    if (r.Int != 500000500000LL) state.SkipWithError("wrong result");
  }
}
BENCHMARK(BM_QelMethods1M)->Unit(benchmark::kMillisecond);

// Runs a Lua script that prints "<seconds> <result>"; the seconds are the
// time, and the result must be the script machine's.
void RunLua(benchmark::State& state, const char* script, const char* expected) {
  const std::string cmd = std::string("lua5.4 ") + VX_LUA_SCRIPTS + "/" + script + " 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = -1;
    char result[64] = "";
    if (p) {
      if (std::fscanf(p, "%lf %63s", &seconds, result) != 2) seconds = -1;
      pclose(p);
    }
    if (seconds < 0) {
      state.SkipWithError("lua5.4 not available");
      return;
    }
    if (std::string(result) != expected) {
      state.SkipWithError(("Lua computed " + std::string(result) + ", not " + expected).c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
}
void BM_LuaFib27(benchmark::State& s) { RunLua(s, "fib.lua", "196418"); }
void BM_LuaLoop10M(benchmark::State& s) { RunLua(s, "loop.lua", "50000005000000"); }
void BM_LuaStrings20k(benchmark::State& s) { RunLua(s, "strings.lua", "20000"); }
void BM_LuaDoubles100k(benchmark::State& s) { RunLua(s, "doubles.lua", "49999500000.0"); }
void BM_LuaTexts10k(benchmark::State& s) { RunLua(s, "texts.lua", "90000"); }
void BM_LuaMethods1M(benchmark::State& s) { RunLua(s, "methods.lua", "500000500000"); }
BENCHMARK(BM_LuaFib27)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoop10M)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrings20k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaDoubles100k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaTexts10k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaMethods1M)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The Lua side runs in a child process. Both sides on the CPU this starts
  // on: cores of this machine differ in speed (shared with other work), and a
  // child placed elsewhere would make the ratio a measure of that.
  if (const int cpu = sched_getcpu(); cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  // Time against Lua 5.4's: at most as long.
  return vxbench::RunWithRatios(argc, argv,
                                {{"script: recursive fib(27), vs Lua 5.4", "BM_QelFib27", "BM_LuaFib27/manual_time", false, 1.0},
                                 {"script: 10,000,000-step integer loop, vs Lua 5.4", "BM_QelLoop10M",
                                  "BM_LuaLoop10M/manual_time", false, 1.0},
                                 {"script: 20,000-character text, vs Lua 5.4", "BM_QelStrings20k",
                                  "BM_LuaStrings20k/manual_time", false, 1.0},
                                 {"script: 100,000 Doubles summed 20 times, vs Lua 5.4", "BM_QelDoubles100k",
                                  "BM_LuaDoubles100k/manual_time", false, 1.0},
                                 {"script: 10,000 texts in an array, joined, vs Lua 5.4", "BM_QelTexts10k",
                                  "BM_LuaTexts10k/manual_time", false, 1.0},
                                 {"script: 1,000,000 method calls, vs Lua 5.4", "BM_QelMethods1M",
                                  "BM_LuaMethods1M/manual_time", false, 1.0}});
}
