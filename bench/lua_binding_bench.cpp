// The binding layer against the raw Lua C API in the same run, and a Lua coroutine waiting one
// frame. Each benchmark runs nine times, interleaved with the others, and the ratios printed at the end compare medians
// (targets: 1.5x static call, 1.5x property read, 2.5x overloaded method, 1.5x a UI event
// invoked with a Lua listener and a tween step calling a Lua setter; under 1 microsecond per
// waiting coroutine and frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/registrations/shell_bindings.h"
#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"
#include "platform/tween/tweens.h"
#include "platform/ui/button.h"

namespace {

using namespace tilehaven;

// Sets operations of the binding layer against hand-written C API code and reports how many times
// as long they take. The call and property loops run inside Lua, in the one state that Bench owns;
// the UI event and tween pairs are driven from C++ by fixtures with an engine and state of their
// own; the coroutine pair is the same frame with and without coroutines. RatioReporter collects
// medians by function name during the run, and main looks them up afterwards, so a renamed
// benchmark must be renamed there too.
constexpr int kCallsPerIteration = 1000;
constexpr int kRepetitions = 9;

// The methods do no more than an addition or two, so nearly all the time measured is the crossing
// from Lua to C++. The three Add forms differ in the number or type of their arguments, which
// gives the overload choice something to decide.
struct Point : std::enable_shared_from_this<Point> {
  double x = 1.5;
  double Add(double a, double b) { return x + a + b; }
  double AddOne(double a) { return x + a; }
  double AddText(const std::string& text) { return x + static_cast<double>(text.size()); }
  static double Sum(double a, double b) { return a + b; }
};

// ---- hand-written lua_CFunctions doing the same work ------------------------------------

int RawSum(lua_State* L) {
  double a = luaL_checknumber(L, 1);
  double b = luaL_checknumber(L, 2);
  lua_pushnumber(L, a + b);
  return 1;
}

// The leanest hand-written forms: no type check of self, a method table as __index.
Point* RawSelf(lua_State* L) { return *static_cast<Point**>(lua_touserdata(L, 1)); }

// Runs for each read of a field on `raw`, with the object at index 1 and the key at index 2.
int RawIndex(lua_State* L) {
  Point* self = RawSelf(L);
  const char* key = lua_tostring(L, 2);
  // The second test makes sure that the key ends there, so that `xy` is not taken for `x`.
  if (key != nullptr && key[0] == 'x' && key[1] == '\0') {
    lua_pushnumber(L, self->x);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

// Picks the overload by hand, from the argument count first and the Lua types after it.
int RawAdd(lua_State* L) {
  Point* self = RawSelf(L);
  // Self takes index 1, so `o:Add(i, 2)` has a top of 3 and a count of 2.
  int count = lua_gettop(L) - 1;
  // lua_type is exact, where lua_isnumber would also accept a string such as "5", which has to
  // reach AddText.
  if (count == 2 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER) {
    lua_pushnumber(L, self->Add(lua_tonumber(L, 2), lua_tonumber(L, 3)));
  } else if (count == 1 && lua_type(L, 2) == LUA_TNUMBER) {
    lua_pushnumber(L, self->AddOne(lua_tonumber(L, 2)));
  } else if (count == 1 && lua_type(L, 2) == LUA_TSTRING) {
    lua_pushnumber(L, self->AddText(lua_tostring(L, 2)));
  } else {
    // luaL_error does not come back; the `return` only gives the function a formal result.
    return luaL_error(L, "invalid arguments to method: RawPoint.Add");
  }
  return 1;
}

// ---- one state with both versions --------------------------------------------------------

class Bench {
 public:
  // Built at the first call and shared by the six loop benchmarks, so both sides of a pair run in
  // the same Lua state.
  static Bench& Get() {
    static Bench bench;
    return bench;
  }

  lua_State* L() const { return lua_->state(); }
  // Throws std::out_of_range for a name that is not in the list the constructor went through.
  lua::LuaFunctionRef& loop(const std::string& name) { return loops_.at(name); }

 private:
  // Makes the same Point reachable three ways: as `bound` through the binding layer, and as `raw`
  // and `rawMethods` through plain userdata. Then it compiles the Lua loops and keeps a reference
  // to each.
  Bench() : lua_(std::make_unique<lua::LuaState>()) {
    lua_State* L = lua_->state();
    lua::Class<Point>(L, "Point")
        .Static("Sum", &Point::Sum)
        .Field("x", &Point::x)
        .Method("Add", &Point::AddOne, &Point::Add, &Point::AddText);
    lua_->Set("bound", point_);

    lua_pushcfunction(L, RawSum);
    lua_setglobal(L, "RawSum");
    *static_cast<Point**>(lua_newuserdata(L, sizeof(Point*))) = point_.get();
    // The userdata holds only the bare address and its metatable has no __gc, so Lua never frees
    // the Point. Here __index is a C function, which suits the property read.
    luaL_newmetatable(L, "RawPoint");
    lua_pushcfunction(L, RawIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");
    *static_cast<Point**>(lua_newuserdata(L, sizeof(Point*))) = point_.get();
    luaL_newmetatable(L, "RawPointMethods");
    // For the method call __index is a table instead, so finding `Add` runs no C code. The stack
    // is now userdata, metatable, methods; each lua_setfield pops the value on top and stores it
    // in the table below, which is at -2 while the value is still there.
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawMethods");

    // Functions and objects are copied to locals first, so that the loops do not time global
    // lookups. With n = 1000 the static loops return 1002, the property loops 1.5 and the overload
    // loops 1003.5, the same on both sides of a pair.
    lua_->DoString(R"(
      local boundSum, rawSum = Point.Sum, RawSum
      loops = {
        boundStatic = function(n) local s = 0; for i = 1, n do s = boundSum(i, 2) end; return s end,
        rawStatic = function(n) local s = 0; for i = 1, n do s = rawSum(i, 2) end; return s end,
        boundProperty = function(n) local o, s = bound, 0; for i = 1, n do s = o.x end; return s end,
        rawProperty = function(n) local o, s = raw, 0; for i = 1, n do s = o.x end; return s end,
        boundOverload = function(n) local o, s = bound, 0; for i = 1, n do s = o:Add(i, 2) end; return s end,
        rawOverload = function(n) local o, s = rawMethods, 0; for i = 1, n do s = o:Add(i, 2) end; return s end,
      }
    )",
                   "bench");
    for (const char* name : {"boundStatic", "rawStatic", "boundProperty", "rawProperty", "boundOverload", "rawOverload"}) {
      loops_.emplace(name, lua_->GetTable("loops").GetFunction(name));
    }
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // function references go while their Lua state still exists, and the Point goes after the
  // userdata that hold its address.
  std::shared_ptr<Point> point_ = std::make_shared<Point>();
  std::unique_ptr<lua::LuaState> lua_;
  std::map<std::string, lua::LuaFunctionRef> loops_;
};

// The loop is looked up, and at the first use Bench is built, before the timing starts.
void RunLoop(benchmark::State& state, const char* name) {
  lua::LuaFunctionRef& loop = Bench::Get().loop(name);
  // One entry into Lua covers 1000 calls, so the cost of Invoke itself hardly shows in the figure
  // per call.
  for (auto _ : state) benchmark::DoNotOptimize(loop.Invoke<double>(kCallsPerIteration));
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_StaticTwoNumbers_Bound(benchmark::State& state) { RunLoop(state, "boundStatic"); }
void BM_StaticTwoNumbers_Raw(benchmark::State& state) { RunLoop(state, "rawStatic"); }
void BM_PropertyRead_Bound(benchmark::State& state) { RunLoop(state, "boundProperty"); }
void BM_PropertyRead_Raw(benchmark::State& state) { RunLoop(state, "rawProperty"); }
void BM_OverloadedMethod_Bound(benchmark::State& state) { RunLoop(state, "boundOverload"); }
void BM_OverloadedMethod_Raw(benchmark::State& state) { RunLoop(state, "rawOverload"); }
// With aggregates only, the single repetitions are not shown; the median among the aggregates is
// what the ratios use.
BENCHMARK(BM_StaticTwoNumbers_Bound)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_StaticTwoNumbers_Raw)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PropertyRead_Bound)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PropertyRead_Raw)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_OverloadedMethod_Bound)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_OverloadedMethod_Raw)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A UI event with one Lua listener, invoked from C++ as a press does, against calling the same
// Lua function from C with lua_pcall.
class ListenerBench {
 public:
  // The bindings must be registered before the button is handed to Lua, since the script calls
  // `onClick:AddListener` on it.
  ListenerBench() {
    ConsoleLog::SetOutputEnabled(false);
    lua::RegisterShellBindings(lua_.state());
    button_ = &SceneObject::Create("Button").AddComponent<Button>();
    lua_.Set("button", button_);
    lua_.DoString("count = 0; listener = function() count = count + 1 end; button.onClick:AddListener(listener)", "bench");
    lua_State* L = lua_.state();
    lua_getglobal(L, "listener");
    // luaL_ref pops the function and returns an integer key for it, so Raw can fetch it without
    // looking up a global by name.
    listener_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // The body of a destructor runs before the members are destroyed, so the Lua state is still open
  // here.
  ~ListenerBench() { luaL_unref(lua_.state(), LUA_REGISTRYINDEX, listener_); }
  // Out of line here and in TweenBench, so that callgrind can count the calls apart from the set-up.
  [[gnu::noinline]] void Bound() {
    for (int i = 0; i < kCallsPerIteration; ++i) button_->onClick.Invoke();
  }
  [[gnu::noinline]] void Raw() {
    lua_State* L = lua_.state();
    for (int i = 0; i < kCallsPerIteration; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, listener_);
      // A failed call leaves its message on the stack; unpopped, those would grow the stack
      // through the whole run.
      if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
    }
  }

 private:
  // Declared first, so the engine exists before the Lua state and the button, and outlives the
  // state at the end.
  Engine engine_;
  lua::LuaState lua_;
  Button* button_ = nullptr;
  int listener_ = LUA_NOREF;
};

// Each run builds its own fixture before the timed loop, so a run starts with the listener added
// exactly once.
void BM_UiEventLuaListener_Bound(benchmark::State& state) {
  ListenerBench bench;
  for (auto _ : state) bench.Bound();
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
void BM_UiEventLuaListener_Raw(benchmark::State& state) {
  ListenerBench bench;
  for (auto _ : state) bench.Raw();
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_UiEventLuaListener_Bound)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_UiEventLuaListener_Raw)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// One step of a tween whose setter is a Lua function (Engine.Tweening.Tweens.To), against
// calling that setter from C with the eased value.
class TweenBench {
 public:
  TweenBench() {
    ConsoleLog::SetOutputEnabled(false);
    lua::RegisterShellBindings(lua_.state());
    // The duration of 1e9 is there to keep the tween from ending: a batch of 1000 steps of 1e-3
    // moves it on by only 1, so each step stays an ordinary one in the middle of the tween.
    lua_.DoString(R"(
      value = 0
      setter = function(v) value = v end
      tween = Engine.Tweening.Tweens.To(function() return value end, setter, 1, 1e9):SetLoops(-1)
    )",
                  "bench");
    // Fetched once, so that Bound calls the tween directly, with no Lua lookup in its loop.
    tween_ = lua_.Get<std::shared_ptr<Tween>>("tween");
    lua_State* L = lua_.state();
    lua_getglobal(L, "setter");
    setter_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~TweenBench() { luaL_unref(lua_.state(), LUA_REGISTRYINDEX, setter_); }
  [[gnu::noinline]] void Bound() {
    for (int i = 0; i < kCallsPerIteration; ++i) tween_->Advance(1e-3);
  }
  // Does by hand what a step needs: move the time on, ease it, and pass the result to the Lua
  // setter.
  [[gnu::noinline]] void Raw() {
    lua_State* L = lua_.state();
    for (int i = 0; i < kCallsPerIteration; ++i) {
      elapsed_ += 1e-3;
      lua_rawgeti(L, LUA_REGISTRYINDEX, setter_);
      // The value goes from 0 to 1, so the eased fraction can be passed on without scaling. After
      // 1000 calls the elapsed time is about 1, and the fraction before easing about 1e-9.
      lua_pushnumber(L, Evaluate(Ease::OutQuad, static_cast<float>(elapsed_ / 1e9)));
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
  }

 private:
  // As in ListenerBench, the engine comes first so that it outlives the Lua state.
  Engine engine_;
  lua::LuaState lua_;
  std::shared_ptr<Tween> tween_;
  int setter_ = LUA_NOREF;
  double elapsed_ = 0;
};

void BM_TweenStepLuaSetter_Bound(benchmark::State& state) {
  TweenBench bench;
  for (auto _ : state) bench.Bound();
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
void BM_TweenStepLuaSetter_Raw(benchmark::State& state) {
  TweenBench bench;
  for (auto _ : state) bench.Raw();
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_TweenStepLuaSetter_Bound)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_TweenStepLuaSetter_Raw)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Coroutines that wait one frame, over and over: the time of a frame divided by their number,
// minus the time of the same frame without them.
constexpr int kCoroutines = 1000;

// Both variants build the same engine, Lua state and frame pump, so taking one median from the
// other leaves only what the coroutines add.
void RunFrames(benchmark::State& state, bool withCoroutines) {
  ConsoleLog::SetOutputEnabled(false);
  Engine engine;
  lua::LuaState lua;
  lua::RegisterShellBindings(lua.state());
  // Ties the Lua state to the frame loop; it is attached in both variants, so that its own cost
  // cancels out.
  lua.AttachFramePump(SceneObject::Create("LuaHost"));
  if (withCoroutines) {
    // The coroutines never end, so all 1000 are waiting again after each frame, and the load stays
    // the same however many iterations run.
    lua.DoString("for i = 1, " + std::to_string(kCoroutines) + " do StartCoroutine(function() while true do Yield() end end) end", "bench");
  }
  for (auto _ : state) engine.RunFrame();
  state.SetItemsProcessed(state.iterations() * kCoroutines);
}

void BM_FrameWithWaitingCoroutines(benchmark::State& state) { RunFrames(state, true); }
void BM_FrameWithoutCoroutines(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_FrameWithWaitingCoroutines)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithoutCoroutines)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Keeps every run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Takes the median alone; single runs and the other aggregates pass through to the console
      // output. The key is the bare function name, without the suffix for repetitions that the
      // full name carries, so main can ask for it by the name in the code.
      if (run.aggregate_name == "median") nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;

 private:
  // The adjusted time is in the unit of its run, so it is brought to nanoseconds: 2.5 in
  // microseconds becomes 2500.
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
};

void PrintRatio(const RatioReporter& reporter, const std::string& what, const std::string& bound, const std::string& raw, double target) {
  auto b = reporter.nanoseconds.find(bound);
  auto r = reporter.nanoseconds.find(raw);
  // A --benchmark_filter can leave out one side of a pair; there is no ratio then, and nothing is
  // printed.
  if (b == reporter.nanoseconds.end() || r == reporter.nanoseconds.end()) return;
  // Both sides make 1000 calls per iteration, so the batch size cancels out: 30,000 ns against
  // 25,000 ns is 1.20x, which meets a target of 1.5x.
  double ratio = b->second / r->second;
  std::printf("%-32s %6.2fx the raw C API   (target %.1fx: %s)\n", what.c_str(), ratio, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // Ratios of timings taken apart are steady on a shared machine only when the repetitions of
  // the two sides are interleaved, so that is the default (any --benchmark_* option replaces it).
  std::vector<char*> arguments(argv, argv + argc);
  // Skips the program name and compares the 12 characters of the prefix, so one option of that
  // family is enough to turn the default off.
  bool tuned = std::any_of(arguments.begin() + 1, arguments.end(), [](const char* a) { return std::strncmp(a, "--benchmark_", 12) == 0; });
  // An array of its own rather than a literal, since the argument list holds pointers to writable
  // char; it lives until main ends.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!tuned) arguments.push_back(interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  RatioReporter reporter;
  // The medians come in during this call, so the ratios can only be printed after it.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  PrintRatio(reporter, "static call, two numbers", "BM_StaticTwoNumbers_Bound", "BM_StaticTwoNumbers_Raw", 1.5);
  PrintRatio(reporter, "instance property read", "BM_PropertyRead_Bound", "BM_PropertyRead_Raw", 1.5);
  PrintRatio(reporter, "overloaded method", "BM_OverloadedMethod_Bound", "BM_OverloadedMethod_Raw", 2.5);
  PrintRatio(reporter, "UI event, one Lua listener", "BM_UiEventLuaListener_Bound", "BM_UiEventLuaListener_Raw", 1.5);
  PrintRatio(reporter, "tween step, Lua setter", "BM_TweenStepLuaSetter_Bound", "BM_TweenStepLuaSetter_Raw", 1.5);
  auto with = reporter.nanoseconds.find("BM_FrameWithWaitingCoroutines");
  auto without = reporter.nanoseconds.find("BM_FrameWithoutCoroutines");
  if (with != reporter.nanoseconds.end() && without != reporter.nanoseconds.end()) {
    // The difference of two frames, shared out: medians of 250,000 ns with and 50,000 ns without
    // leave 200 ns per coroutine, printed as 0.200 us. The limit of 1000 ns is the target of 1 us.
    double perCoroutine = (with->second - without->second) / kCoroutines;
    std::printf("%-32s %6.3f us per coroutine and frame (target under 1 us: %s)\n", "coroutine waiting one frame", perCoroutine / 1000,
                perCoroutine < 1000 ? "met" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
