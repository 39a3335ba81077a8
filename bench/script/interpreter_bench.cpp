// The interpreter against Lua 5.4's on the same small programs: recursive
// fib(27), a 10,000,000-step integer loop, building a 20,000-character text
// one character at a time, an array of 100,000 Doubles summed 20 times,
// 10,000 small texts kept in an array and then joined, 1,000,000 method calls
// on an object that update two of its fields, Takeuchi's tak(24, 16, 8) and
// a sieve of the primes up to 1,000,000. Each script-machine program runs in
// every layout tests/Engine/qel/QelBenchPrograms.h has for it, each against
// the one Lua program.
//
// Beside them, the programs of tests/Engine/qel/QelWorkloadPrograms.h, each
// in its four layouts against one Lua program: a recursive quicksort of
// 300,000 Integers, an escape-time fractal of 320 x 240 points (at most 200
// rounds each), 4 binary trees of depth 15 made, counted and freed, the
// product of two 120 x 120 matrices kept as arrays of arrays, 1,000 rounds of
// 81 text-keyed lookups in a list of 64, and 512 keys joined with a separator
// 200 times.
//
// Both sides are timed alike: in this process (Lua through liblua5.4, from
// scripts/install-deps.sh --bench), warm (a run before the timing, so both
// have touched their memory), in the process's CPU time, each timed figure
// the best of kRuns runs. Lua's result must be the one the machine computes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/qel/QelExecution.h"
#include "QelBenchPrograms.h"
#include "QelImageBuilder.h"
#include "QelWorkloadPrograms.h"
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

using Variants = std::vector<std::pair<const char*, std::function<std::int32_t(TQelImageBuilder&)>>>;

struct Program {
  const char* name;   // benchmark name part
  const char* label;  // ratio label
  const char* lua;    // script returning the function to time
  double expected;    // Lua's result (a number or a length)
  Variants variants;  // layout name, program
  std::vector<TQelCallArg> args;
  std::function<bool(const TQelCallResult&)> check;
  double goal = 1.0;  // time against Lua's, at most
};

Variants In(std::vector<Layout> layouts, std::function<std::int32_t(TQelImageBuilder&, Layout)> add) {
  Variants v;
  for (Layout l : layouts) v.emplace_back(LayoutName(l), [add, l](TQelImageBuilder& b) { return add(b, l); });
  return v;
}
Variants InEveryWork(std::function<std::int32_t(TQelImageBuilder&, Work)> add) {
  Variants v;
  for (Work w : kWorkLayouts) v.emplace_back(WorkLayoutName(w), [add, w](TQelImageBuilder& b) { return add(b, w); });
  return v;
}

std::vector<Program> Programs() {
  const std::u16string joined = [] {
    std::u16string s;
    for (int i = 0; i < 10000; ++i) s += u"item-0123";
    return s;
  }();
  const std::vector<Layout> both(std::begin(kLayouts), std::end(kLayouts));
  const std::u16string keys = reference::Join(512);
  const std::int64_t kQuickSortSum = reference::QuickSort(300000);
  const std::int64_t kFractalRounds = reference::Fractal(320, 240, 200);
  const double kMatrixSum = reference::Matrix(120);
  const std::int64_t kLookupsRound = reference::Lookups();
  const std::vector<Layout> present{Layout::Present};
  // The work programs' goal: at most 1.5 times Lua's time.
  constexpr double kWorkGoal = 1.5;
  return {
      {"Fib27", "recursive fib(27)", "fib.lua", 196418, In(both, [](auto& b, Layout l) { return AddFib(b, l); }),
       {TQelCallArg::Int32(27)}, [](const TQelCallResult& r) { return r.Int == 196418; }},
      {"Loop10M", "10,000,000-step integer loop", "loop.lua", 50000005000000.0,
       In(both, [](auto& b, Layout l) { return AddLoop(b, 10000000, l); }), {},
       [](const TQelCallResult& r) { return r.Int == 50000005000000LL; }},
      {"Strings20k", "20,000-character text", "strings.lua", 20000,
       In(both, [](auto& b, Layout l) { return AddAppendLoop(b, u"x", 20000, u"Strings", l); }), {},
       [](const TQelCallResult& r) { return r.Text.size() == 20000; }},
      {"Doubles100k", "100,000 Doubles summed 20 times", "doubles.lua", 49999500000.0,
       In(both, [](auto& b, Layout l) { return AddDoubles(b, 100000, l); }), {},
       [](const TQelCallResult& r) { return r.Float == 49999500000.0; }},
      {"Texts10k", "10,000 texts in an array, joined", "texts.lua", 90000,
       In(both, [](auto& b, Layout l) { return AddTexts(b, 10000, l); }), {},
       [joined](const TQelCallResult& r) { return r.Text == joined; }},
      {"Methods1M", "1,000,000 method calls", "methods.lua", 500000500000.0,
       In(both, [](auto& b, Layout l) { return AddMethods(b, 1000000, l); }), {},
       [](const TQelCallResult& r) { return r.Int == 500000500000LL; }},
      {"Tak", "tak(24, 16, 8)", "tak.lua", 9, In(present, [](auto& b, Layout) { return AddTak(b); }),
       {TQelCallArg::Int32(24), TQelCallArg::Int32(16), TQelCallArg::Int32(8)},
       [](const TQelCallResult& r) { return r.Int == 9; }},
      {"Sieve1M", "primes up to 1,000,000 (sieve)", "sieve.lua", 78498,
       In(present, [](auto& b, Layout) { return AddSieve(b, 1000000); }), {},
       [](const TQelCallResult& r) { return r.Int == 78498; }},
      {"QuickSort300k", "quicksort of 300,000 Integers", "quicksort.lua", static_cast<double>(kQuickSortSum),
       InEveryWork([](auto& b, Work w) { return AddQuickSort(b, 300000, w); }), {},
       [kQuickSortSum](const TQelCallResult& r) { return r.Int == kQuickSortSum; }, kWorkGoal},
      {"Fractal", "escape-time fractal, 320 x 240 points", "fractal.lua", static_cast<double>(kFractalRounds),
       InEveryWork([](auto& b, Work w) { return AddFractal(b, 320, 240, 200, w); }), {},
       [kFractalRounds](const TQelCallResult& r) { return r.Int == kFractalRounds; }, kWorkGoal},
      {"Tree15", "4 trees of depth 15 made, counted, freed", "tree.lua", 4 * 65535,
       InEveryWork([](auto& b, Work w) { return AddTree(b, 15, 4, w); }), {},
       [](const TQelCallResult& r) { return r.Int == 4 * 65535; }, kWorkGoal},
      {"Matrix120", "product of 120 x 120 Double matrices", "matrix.lua", kMatrixSum,
       InEveryWork([](auto& b, Work w) { return AddMatrix(b, 120, w); }), {},
       [kMatrixSum](const TQelCallResult& r) { return r.Float == kMatrixSum; }, kWorkGoal},
      {"Lookups", "81,000 text-keyed lookups in a list of 64", "lookups.lua", static_cast<double>(1000 * kLookupsRound),
       InEveryWork([](auto& b, Work w) { return AddLookups(b, 1000, w); }), {},
       [kLookupsRound](const TQelCallResult& r) { return r.Int == 1000 * kLookupsRound; }, kWorkGoal},
      {"Join", "512 keys joined with a separator, 200 times", "join.lua", 512 * 5,
       InEveryWork([](auto& b, Work w) { return AddJoin(b, 512, 200, w); }), {},
       [keys](const TQelCallResult& r) { return r.Text == keys; }, kWorkGoal},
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

// One run of a program, on its own, for counting (scripts/bench-instructions.sh).
struct Run {
  std::string name;  // as the benchmark is named
  std::function<bool()> run;
  bool machine;
};

}  // namespace

// The run callgrind counts (--toggle-collect=vx_measured_run); not inlined so
// that it shows as a function of its own.
extern "C" __attribute__((noinline)) bool vx_measured_run(const std::function<bool()>* run) { return (*run)(); }

namespace {

// --list: the runs' names. --operations=NAME: the image operations one run of
// the machine's program NAME executes (counted through the step hook).
// --measure=NAME: a warm-up run, then one inside vx_measured_run. 0 when the
// results were right; -1 when no option of these was given.
int CountingMode(int argc, char** argv, const std::vector<Run>& runs, TQelExecutionContext& ctx) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") {
      for (const Run& r : runs) std::printf("%s\n", r.name.c_str());
      return 0;
    }
    for (const char* option : {"--operations=", "--measure="}) {
      if (arg.rfind(option, 0) != 0) continue;
      const std::string name = arg.substr(std::strlen(option));
      const auto r = std::find_if(runs.begin(), runs.end(), [&](const Run& x) { return x.name == name; });
      if (r == runs.end()) {
        std::fprintf(stderr, "no run named %s\n", name.c_str());
        return 2;
      }
      if (std::string(option) == "--measure=") return r->run() && vx_measured_run(&r->run) ? 0 : 1;
      if (!r->machine) return 2;
      std::uint64_t operations = 0;
      ctx.OnStep = [&operations](TQelExecutionContext&) { ++operations; };
      const bool right = r->run();
      ctx.OnStep = nullptr;
      std::printf("%llu\n", static_cast<unsigned long long>(operations));
      return right ? 0 : 1;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  static std::vector<Program> programs = Programs();
  static Machine machine;
  static std::deque<std::string> names;  // the ratios' strings live as long as main
  std::vector<vxbench::Ratio> ratios;
  std::vector<Run> runs;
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
    runs.push_back({luaName, [function, &p] { return function != LUA_NOREF && lua.Run(function, p.expected); }, false});
#endif
    for (const auto& [layout, add] : p.variants) {
      const std::int32_t meta = add(machine.b);
      const std::string& name = names.emplace_back(std::string("BM_Qel") + p.name + "/" + layout);
      benchmark::RegisterBenchmark(name.c_str(), [meta, &p](benchmark::State& s) {
        TimeBest(s, [&] { return p.check(machine.Call(meta, p.args)); });
      })->UseManualTime()->Unit(benchmark::kMillisecond);
      runs.push_back({name, [meta, &p] { return p.check(machine.Call(meta, p.args)); }, true});
      const std::string& label =
          names.emplace_back(std::string("script: ") + p.label + " (" + layout + "), vs Lua 5.4");
      const std::string& op = names.emplace_back(name + "/manual_time");
      const std::string& base = names.emplace_back(luaName + "/manual_time");
      // Time against Lua 5.4's: at most the program's goal.
      ratios.push_back({label.c_str(), op.c_str(), base.c_str(), false, p.goal});
    }
  }
  machine.Load();
  if (const int counted = CountingMode(argc, argv, runs, *machine.ctx); counted >= 0) return counted;
  return vxbench::RunWithRatios(argc, argv, ratios);
}
