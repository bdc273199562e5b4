// Encode and decode of a typical game message with our pb module, and with protoc's generated
// C++ code and libprotobuf for the same .proto; prints our speed as a ratio of theirs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef TILEHAVEN_HAVE_PROTOBUF

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "lua_modules/pb/lua_pb.h"
#include "pb_bench.pb.h"

namespace {

const char kScript[] = R"lua(
local pb = require "pb"
assert(pb.loadfile(descriptor))
local message = {
  room_id = 880011223344, round = 3, player_name = "东风玩家", seat = 2, dealer = true, score = 1520.5,
  remaining = 64, table_code = "HZMJ-7Q2", last_discard = {suit = 2, rank = 7},
  hand = {11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31},
}
local bytes = pb.encode("bench.GameState", message)
-- The calls the benchmark makes: a function and its arguments.
-- The floor of any decode into tables: Lua itself building the same table from a constructor.
local function build()
  return {
    room_id = 880011223344, round = 3, player_name = "东风玩家", seat = 2, dealer = true, score = 1520.5,
    remaining = 64, table_code = "HZMJ-7Q2", last_discard = {suit = 2, rank = 7},
    hand = {11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31},
  }
end
construct_call = {build}
encode_call = {pb.encode, "bench.GameState", message}
decode_call = {pb.decode, "bench.GameState", bytes}
encoded_size = #bytes
)lua";

lua_State* BenchState() {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    tilehaven::pb::PreloadModules(state);
    lua_pushstring(state, PB_BENCH_DESCRIPTOR);
    lua_setglobal(state, "descriptor");
    if (luaL_dostring(state, kScript) != 0) {
      std::fprintf(stderr, "benchmark script failed: %s\n", lua_tostring(state, -1));
      std::abort();
    }
    return state;
  }();
  return L;
}

// Calls the codec function straight from C, so that only the call itself is measured (no Lua
// wrapper function around it, which the C++ side has no counterpart of).
void RunLua(benchmark::State& state, const char* call) {
  lua_State* L = BenchState();
  lua_getglobal(L, call);
  int table = lua_gettop(L);
  int arguments = static_cast<int>(lua_objlen(L, table)) - 1;
  for (auto _ : state) {
    for (int i = 1; i <= arguments + 1; ++i) lua_rawgeti(L, table, i);
    lua_call(L, arguments, 1);
    lua_pop(L, 1);
  }
  lua_settop(L, 0);
  state.SetItemsProcessed(state.iterations());
}

bench::GameState CppMessage() {
  bench::GameState message;
  message.set_room_id(880011223344);
  message.set_round(3);
  message.set_player_name("东风玩家");
  message.set_seat(2);
  message.set_dealer(true);
  message.set_score(1520.5);
  message.set_remaining(64);
  message.set_table_code("HZMJ-7Q2");
  message.mutable_last_discard()->set_suit(2);
  message.mutable_last_discard()->set_rank(7);
  for (int tile : {11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31}) message.add_hand(tile);
  return message;
}

void BM_PbEncode(benchmark::State& state) { RunLua(state, "encode_call"); }
void BM_PbDecode(benchmark::State& state) { RunLua(state, "decode_call"); }
void BM_LuaTableConstructor(benchmark::State& state) { RunLua(state, "construct_call"); }

// Serializes into a new string each time, as pb.encode returns a new string.
void BM_LibprotobufEncode(benchmark::State& state) {
  bench::GameState message = CppMessage();
  for (auto _ : state) benchmark::DoNotOptimize(message.SerializeAsString());
  state.SetItemsProcessed(state.iterations());
}

// Parses into a new message each time, as pb.decode returns a new table.
void BM_LibprotobufDecode(benchmark::State& state) {
  std::string bytes = CppMessage().SerializeAsString();
  for (auto _ : state) {
    bench::GameState message;
    benchmark::DoNotOptimize(message.ParseFromString(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PbEncode);
BENCHMARK(BM_LibprotobufEncode);
BENCHMARK(BM_PbDecode);
BENCHMARK(BM_LibprotobufDecode);
BENCHMARK(BM_LuaTableConstructor);

// Keeps the operations per second of each run for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions only the median counts; without, the single run does.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) rates_[run.run_name.function_name] = items->second;
    }
  }
  void PrintRatio(const char* what, const char* ours, const char* theirs) {
    double a = rates_[ours], b = rates_[theirs];
    if (a > 0 && b > 0)
      std::printf("%s: %s %.0f ops/s, libprotobuf %.0f ops/s, libprotobuf/%s = %.2fx\n", what, Short(ours), a, b, Short(ours), b / a);
  }

 private:
  static const char* Short(const char* name) { return std::strcmp(name, "BM_LuaTableConstructor") == 0 ? "lua" : "pb"; }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // The ratio is of two timings taken apart: on a shared machine only many interleaved
  // repetitions make it steady, so they are the default. They go first, so an option given on
  // the command line (a filter, say) overrides only the setting it names.
  char repetitions[] = "--benchmark_repetitions=12", interleave[] = "--benchmark_enable_random_interleaving=true",
       aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> arguments{argv[0], repetitions, interleave, aggregates};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  lua_getglobal(BenchState(), "encoded_size");
  std::printf("message size: %d bytes\n", static_cast<int>(lua_tointeger(BenchState(), -1)));
  reporter.PrintRatio("encode", "BM_PbEncode", "BM_LibprotobufEncode");
  reporter.PrintRatio("decode", "BM_PbDecode", "BM_LibprotobufDecode");
  reporter.PrintRatio("decode floor (Lua building the same table itself)", "BM_LuaTableConstructor", "BM_LibprotobufDecode");
  benchmark::Shutdown();
  return 0;
}

#else

int main() {
  std::puts("bench_pb: built without protobuf (find_package(Protobuf) failed); nothing to compare");
  return 0;
}

#endif
