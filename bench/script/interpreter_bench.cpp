// The interpreter against Lua 5.4's on the same small programs: recursive
// fib(27), a 10,000,000-step integer loop, building a 20,000-character text
// one character at a time, an array of 100,000 Doubles summed 20 times,
// 10,000 small texts kept in an array and then joined, 1,000,000 method calls
// on an object that update two of its fields, Takeuchi's tak(24, 16, 8) and
// a sieve of the primes up to 1,000,000. Each script-machine program runs in
// every layout tests/Engine/qel/QelBenchPrograms.h has for it, each against
// the one Lua program.
//
// Both sides are timed alike: in this process (Lua through liblua5.4, from
// scripts/install-deps.sh --bench), warm (a run before the timing, so both
// have touched their memory), in the process's CPU time, each timed figure
// the best of kRuns runs. Lua's result must be the one the machine computes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/qel/QelExecution.h"
#include "QelBenchPrograms.h"
#include "QelImageBuilder.h"
#include "../common/bench_ratio.h"

#ifdef VX_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

using namespace vesk;
using namespace vesk::test;
using namespace vesk::test::programs;

namespace {

constexpr int kRuns = 3;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One warm-up run, then per iteration the best of kRuns runs in CPU time.
// `run` answers whether the result was right.
void TimeBest(benchmark::State& state, const std::function<bool()>& run) {
  if (!run()) {
    state.SkipWithError("wrong result");
    return;
  }
  for (auto _ : state) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
      const double start = CpuSeconds();
      const bool right = run();
      best = std::min(best, CpuSeconds() - start);
      if (!right) {
        state.SkipWithError("wrong result");
        return;
      }
    }
    state.SetIterationTime(best);
  }
}

struct Machine {
  TQelImageBuilder b;
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  Machine() {
    b.Emit(ocNop);
    b.Emit(ocNop);
  }
  void Load() {
    pe = b.Load();
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
  }
  TQelCallResult Call(std::int32_t meta, const std::vector<TQelCallArg>& args) {
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(meta), args, r);
    return r;
  }
};

struct Program {
  const char* name;   // benchmark name part
  const char* label;  // ratio label
  const char* lua;    // script returning the function to time
  double expected;    // Lua's result (a number or a length)
  std::function<std::int32_t(TQelImageBuilder&, Layout)> add;
  std::vector<TQelCallArg> args;
  std::function<bool(const TQelCallResult&)> check;
  std::vector<Layout> layouts;
};

std::vector<Program> Programs() {
  const std::u16string joined = [] {
    std::u16string s;
    for (int i = 0; i < 10000; ++i) s += u"item-0123";
    return s;
  }();
  const std::vector<Layout> both(std::begin(kLayouts), std::end(kLayouts));
  return {
      {"Fib27", "recursive fib(27)", "fib.lua", 196418, [](auto& b, Layout l) { return AddFib(b, l); },
       {TQelCallArg::Int32(27)}, [](const TQelCallResult& r) { return r.Int == 196418; }, both},
      {"Loop10M", "10,000,000-step integer loop", "loop.lua", 50000005000000.0,
       [](auto& b, Layout l) { return AddLoop(b, 10000000, l); }, {},
       [](const TQelCallResult& r) { return r.Int == 50000005000000LL; }, both},
      {"Strings20k", "20,000-character text", "strings.lua", 20000,
       [](auto& b, Layout l) { return AddAppendLoop(b, u"x", 20000, u"Strings", l); }, {},
       [](const TQelCallResult& r) { return r.Text.size() == 20000; }, both},
      {"Doubles100k", "100,000 Doubles summed 20 times", "doubles.lua", 49999500000.0,
       [](auto& b, Layout l) { return AddDoubles(b, 100000, l); }, {},
       [](const TQelCallResult& r) { return r.Float == 49999500000.0; }, both},
      {"Texts10k", "10,000 texts in an array, joined", "texts.lua", 90000,
       [](auto& b, Layout l) { return AddTexts(b, 10000, l); }, {},
       [joined](const TQelCallResult& r) { return r.Text == joined; }, both},
      {"Methods1M", "1,000,000 method calls", "methods.lua", 500000500000.0,
       [](auto& b, Layout l) { return AddMethods(b, 1000000, l); }, {},
       [](const TQelCallResult& r) { return r.Int == 500000500000LL; }, both},
      {"Tak", "tak(24, 16, 8)", "tak.lua", 9, [](auto& b, Layout) { return AddTak(b); },
       {TQelCallArg::Int32(24), TQelCallArg::Int32(16), TQelCallArg::Int32(8)},
       [](const TQelCallResult& r) { return r.Int == 9; }, {Layout::Present}},
      {"Sieve1M", "primes up to 1,000,000 (sieve)", "sieve.lua", 78498,
       [](auto& b, Layout) { return AddSieve(b, 1000000); }, {}, [](const TQelCallResult& r) { return r.Int == 78498; },
       {Layout::Present}},
  };
}

#ifdef VX_HAVE_LUA
struct Lua {
  lua_State* state = luaL_newstate();
  Lua() { luaL_openlibs(state); }
  ~Lua() { lua_close(state); }
  // The function the script returns, kept in the registry; LUA_NOREF when it fails to load.
  int Load(const char* script) {
    const std::string path = std::string(VX_LUA_SCRIPTS) + "/" + script;
    if (luaL_dofile(state, path.c_str()) != LUA_OK || !lua_isfunction(state, -1)) {
      lua_settop(state, 0);
      return LUA_NOREF;
    }
    return luaL_ref(state, LUA_REGISTRYINDEX);
  }
  bool Run(int function, double expected) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, function);
    if (lua_pcall(state, 0, 1, 0) != LUA_OK) {
      lua_settop(state, 0);
      return false;
    }
    const double result = lua_tonumber(state, -1);
    lua_settop(state, 0);
    return result == expected;
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  static std::vector<Program> programs = Programs();
  static Machine machine;
  static std::deque<std::string> names;  // the ratios' strings live as long as main
  std::vector<vxbench::Ratio> ratios;
#ifdef VX_HAVE_LUA
  static Lua lua;
#endif
  for (Program& p : programs) {
    const std::string luaName = names.emplace_back(std::string("BM_Lua") + p.name);
#ifdef VX_HAVE_LUA
    const int function = lua.Load(p.lua);
    benchmark::RegisterBenchmark(luaName.c_str(), [function, &p](benchmark::State& s) {
      if (function == LUA_NOREF) {
        s.SkipWithError("Lua script did not load");
        return;
      }
      TimeBest(s, [&] { return lua.Run(function, p.expected); });
    })->UseManualTime()->Unit(benchmark::kMillisecond);
#endif
    for (Layout layout : p.layouts) {
      const std::int32_t meta = p.add(machine.b, layout);
      const std::string& name = names.emplace_back(std::string("BM_Qel") + p.name + "/" + LayoutName(layout));
      benchmark::RegisterBenchmark(name.c_str(), [meta, &p](benchmark::State& s) {
        TimeBest(s, [&] { return p.check(machine.Call(meta, p.args)); });
      })->UseManualTime()->Unit(benchmark::kMillisecond);
      const std::string& label =
          names.emplace_back(std::string("script: ") + p.label + " (" + LayoutName(layout) + "), vs Lua 5.4");
      const std::string& op = names.emplace_back(name + "/manual_time");
      const std::string& base = names.emplace_back(luaName + "/manual_time");
      // Time against Lua 5.4's: at most as long.
      ratios.push_back({label.c_str(), op.c_str(), base.c_str(), false, 1.0});
    }
  }
  machine.Load();
  return vxbench::RunWithRatios(argc, argv, ratios);
}
