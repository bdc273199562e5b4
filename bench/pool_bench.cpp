// Spawning and recycling a pooled template with a LuaBehaviour against instantiating and
// destroying it fresh, in interleaved rounds of the same run; medians compared (target: the
// pool at least 10x faster). The template is a small view: a bound behaviour with single fields
// and a field array, whose class has Awake, OnEnable, OnDisable and Update.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "lua_hall.h"
#include "pool/ObjectPoolManager.h"

namespace {

using tilehaven::SceneObject;

constexpr int kCycles = 1000;  // spawn and recycle (or make and destroy) per run
constexpr int kRounds = 9;

// Awake writes through self.label, so the field has to be bound to the copy before Awake runs;
// indexing a nil label would raise a Lua error.
constexpr const char* kItemClass = R"(
  local Item = {}
  Item.__index = Item
  function Item.new() return setmetatable({enabled = 0}, Item) end
  function Item:Awake() self.label.text = 'room' end
  function Item:OnEnable() self.enabled = self.enabled + 1 end
  function Item:OnDisable() end
  function Item:Update() end
  return Item
)";

// Each ref is a path of child names below the root, such as stars/b, so renaming a child means
// changing its ref too. The luaFileName matches lua/Item.lua in the hall below.
constexpr const char* kItemTemplate = R"({"format": 1, "root": {"name": "Item", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [560, 44]}},
  {"type": "Image"},
  {"type": "LuaBehaviour", "fields": {"projectName": "OrvoGameLuaFramework", "luaFileName": "Item",
    "fields": [{"name": "label", "type": "Text", "transform": {"ref": "label"}}, {"name": "icon", "type": "Image", "transform": {"ref": "icon"}}],
    "table_fields": [{"name": "stars", "type": "Image", "transforms": [{"ref": "stars/a"}, {"ref": "stars/b"}, {"ref": "stars/c"}]}]}}],
  "children": [
    {"name": "label", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"name": "icon", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"name": "stars", "components": [{"type": "RectTransform"}], "children": [
      {"name": "a", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "b", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "c", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]}})";

// Members are initialised in the order they are declared: the hall has to exist before the
// template is taken from it and the list is created.
struct Shared {
  bench_support::LuaHall hall{{{"lua/Main.lua", "function class() return {} end function Main() end"},
                               {"lua/Item.lua", kItemClass},
                               {"ui/Item.json", kItemTemplate}}};
  std::shared_ptr<tilehaven::ObjectTemplate> item = hall.Template("Item");
  SceneObject& list = SceneObject::Create("List");
};

Shared& State() {
  // Built on the first call. main makes that call before the benchmarks run, so no timed loop pays
  // for the setup.
  static Shared shared;
  return shared;
}

void Pooled(benchmark::State& state) {
  Shared& shared = State();
  for (auto _ : state) {
    for (int i = 0; i < kCycles; ++i) {
      // Each copy goes back before the next is asked for, so this loop never holds more than one.
      SceneObject* copy = ObjectPoolManager::Spawn("OrvoGameLuaFramework", "ui", "Item", &shared.list.transform());
      ObjectPoolManager::UnSpawn(copy);
    }
    // The frame is timed too, one per 1000 cycles, just as in Fresh, so both sides carry a frame
    // in their figures.
    shared.hall.engine().RunFrame();
  }
}

void Fresh(benchmark::State& state) {
  Shared& shared = State();
  for (auto _ : state) {
    for (int i = 0; i < kCycles; ++i) {
      // Goes straight to the template, without the pool, but under the same parent as the pooled
      // copies.
      SceneObject* copy = shared.item->Instantiate(&shared.list.transform());
      tilehaven::DestroyImmediate(*copy);
    }
    shared.hall.engine().RunFrame();  // releases the destroyed copies
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  State();
  bench_support::RegisterRounds(kRounds, {{"pooled spawn + recycle", &Pooled}, {"instantiate + destroy", &Fresh}});
  // Median looks results up by name, so the names below must match the registered ones exactly.
  bench_support::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A run covers kCycles copies, so a median of 0.002 s becomes 2e-6 s, printed as 2.00 us.
  double pooled = reporter.Median("pooled spawn + recycle") / kCycles;
  double fresh = reporter.Median("instantiate + destroy") / kCycles;
  std::printf("\nA template with a LuaBehaviour, medians of %d interleaved rounds of %d cycles:\n", kRounds, kCycles);
  std::printf("  instantiate + destroy (reference)  %8.2f us per copy\n", fresh * 1e6);
  std::printf("  pooled spawn + recycle             %8.2f us per copy\n", pooled * 1e6);
  // 50 us fresh against 4 us pooled prints 12.5x and met. A missed target changes only the text;
  // the exit status stays 0.
  std::printf("  the pool is %.1fx faster (target at least 10x: %s)\n", fresh / pooled, fresh / pooled >= 10 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
