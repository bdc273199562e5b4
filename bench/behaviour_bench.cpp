// The per-frame cost of 1000 Lua-bound behaviours with an Update function against 1000 Lua
// functions registered with UpdateManager directly, in interleaved rounds of the same run, each
// net of a frame without either; medians compared (target: at most 1.3x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "lua_hall.h"

namespace {

using tilehaven::SceneObject;

// Times runs of 200 frames for three cases that share one engine and Lua state: bound behaviours,
// registered functions, and neither. A case with a load switches it on before the timed frames and
// off after them, so that the next case finds the shared state idle again. main registers the
// cases in alternating rounds, then takes the empty frame off both medians and prints the ratio of
// what is left.
constexpr int kCount = 1000;  // behaviours, or registered functions
constexpr int kFrames = 200;  // per run
constexpr int kRounds = 9;

constexpr const char* kTickerClass = R"(
  local Ticker = {}
  Ticker.__index = Ticker
  function Ticker.new() return setmetatable({n = 0}, Ticker) end
  function Ticker:Update() self.n = self.n + 1 end
  return Ticker
)";

// The same work for UpdateManager: one function per table (the map keeps a function once).
constexpr const char* kRegistered = R"(
  registered = {}
  for i = 1, %d do
    local entry = {n = 0}
    entry.update = function(self) self.n = self.n + 1 end
    registered[i] = entry
  end
  function RegisterAll() for _, e in ipairs(registered) do UpdateManager.RegisterUpdate(e.update, e) end end
  function RemoveAll() for _, e in ipairs(registered) do UpdateManager.RemoveUpdate(e.update) end end
)";

// Holds what the cases share. Members are built in the order they stand here, so the hall with its
// engine and Lua state exists before the parent object, and the constructor body can use both.
struct Shared {
  bench_support::LuaHall hall{{{"lua/Main.lua", "function Main() end"},
                               {"lua/Ticker.lua", kTickerClass},
                               {"ui/Ticker.json", R"({"format": 1, "root": {"name": "Ticker", "components": [
                                 {"type": "LuaBehaviour", "fields": {"projectName": "OrvoGameLuaFramework", "luaFileName": "Ticker"}}]}})"}}};
  SceneObject& behaviours = SceneObject::Create("Behaviours");

  Shared() {
    auto ticker = hall.Template("Ticker");
    for (int i = 0; i < kCount; ++i) ticker->Instantiate(&behaviours.transform());
    hall.engine().RunFrame();  // their Start
    // Left inactive, so that only the Behaviours case, which switches the parent on, pays for the
    // instances.
    behaviours.SetActive(false);
    char code[512];
    // Puts 1000 in place of %d. snprintf cuts the result at 511 characters, so a longer script
    // needs a larger buffer.
    std::snprintf(code, sizeof code, kRegistered, kCount);
    hall.lua().DoString(code, "bench");
  }
};

Shared& State() {
  static Shared shared;
  return shared;
}

void TimeFrames(benchmark::State& state) {
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) State().hall.engine().RunFrame();
    // One iteration stands for all 200 frames, which is why main divides the medians by kFrames.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
}

void Behaviours(benchmark::State& state) {
  State().behaviours.SetActive(true);
  TimeFrames(state);
  State().behaviours.SetActive(false);
}

void Registered(benchmark::State& state) {
  State().hall.lua().DoString("RegisterAll()", "bench");
  TimeFrames(state);
  State().hall.lua().DoString("RemoveAll()", "bench");
}

void Empty(benchmark::State& state) { TimeFrames(state); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the shared state before any case runs; a function static would otherwise be built at
  // its first use, inside a benchmark.
  State();
  const char* names[] = {"1000 bound behaviours", "1000 registered functions", "no frame functions"};
  void (*functions[])(benchmark::State&) = {&Behaviours, &Registered, &Empty};
  for (int round = 1; round <= kRounds; ++round) {
    for (int i = 0; i < 3; ++i) {
      std::string label = std::string(names[i]) + "/round:" + std::to_string(round);
      benchmark::RegisterBenchmark(label.c_str(), functions[i])->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
    }
  }
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The medians are seconds per run, so 0.030 s for a case and 0.010 s for the empty one mean 150
  // us less 50 us, a net cost of 100 us per frame.
  double empty = reporter.Median(names[2]) / kFrames;
  double behaviours = reporter.Median(names[0]) / kFrames - empty;
  double registered = reporter.Median(names[1]) / kFrames - empty;
  std::printf("\nPer frame, net of an empty frame (%.2f us), medians of %d interleaved rounds of %d frames:\n", empty * 1e6, kRounds,
              kFrames);
  std::printf("  1000 functions registered with UpdateManager (reference)  %8.1f us\n", registered * 1e6);
  std::printf("  1000 LuaBehaviours with Update                            %8.1f us\n", behaviours * 1e6);
  std::printf("  ratio %.2fx (target at most 1.3x: %s)\n", behaviours / registered, behaviours / registered <= 1.3 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
