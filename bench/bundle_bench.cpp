// Bundle reading, template loading and instantiation, and project-description parsing speed.
//
// Targets: one 64 KiB text asset out of a bundle of 1000 such assets in well under 50 us;
// a template of 300 objects with a text each read on its first load in under 2 ms and
// instantiated in under 2 ms, as pools spawn copies within a frame;
// a project description with 10,000 bundle entries parsed in under 20 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/bundle/asset_decoder.h"
#include "platform/bundle/bundle_file.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/tree_assets.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"
#include "resources/records/ProjectBuildInfo.h"

namespace {

using namespace tilehaven;

// Times the opening of a bundle, single asset reads, the decoding and building of a template, and
// the parsing of a project description, each on generated input. The two bundle files are written
// to the temporary directory when first needed and found there by later runs; the template and
// description texts are made in memory before their loops start. Only the building of templates
// needs an engine, since it creates scene objects and has to release them again.
constexpr int kAssets = 1000;
constexpr std::size_t kAssetSize = 64 * 1024;

// Lua-like text: compressible, as real scripts are.
std::string ScriptText(int seed) {
  std::string text;
  text.reserve(kAssetSize);
  for (int line = 0; text.size() < kAssetSize; ++line) {
    text += "local value_" + std::to_string(seed) + "_" + std::to_string(line) + " = call(" + std::to_string(line * 7919 % 1000) + ")\n";
  }
  // The last line overshoots, so it is cut to make each asset exactly 65536 bytes, the size the
  // throughput is reckoned with.
  text.resize(kAssetSize);
  return text;
}

std::filesystem::path BundlePath(ZipMethod method) {
  auto path =
      std::filesystem::temp_directory_path() / (method == ZipMethod::Store ? "tilehaven_bench_stored.ab" : "tilehaven_bench_deflated.ab");
  // An existing file is taken as it is, so after a change to the script text or the constants both
  // files have to be deleted for the change to be measured.
  if (!std::filesystem::exists(path)) {
    BundleWriter writer("bench.ab");
    writer.SetMethod(method);
    for (int i = 0; i < kAssets; ++i) writer.Add(AssetKind::TextAsset, "Script" + std::to_string(i), ScriptText(i), ".lua");
    writer.Write(path);
  }
  return path;
}

void OpenBundle(benchmark::State& state) {
  auto path = BundlePath(ZipMethod::Store);
  for (auto _ : state) {
    auto bundle = BundleFile::Open(path);
    if (!bundle) state.SkipWithError(bundle.error().c_str());
    benchmark::DoNotOptimize(bundle);
  }
}
BENCHMARK(OpenBundle)->Unit(benchmark::kMicrosecond);

// Reads assets from a bundle opened once, before the timing, so the loop holds the lookup by name
// and the reading, plus unpacking for the deflated variant.
void LoadTextAsset(benchmark::State& state, ZipMethod method) {
  auto bundle = BundleFile::Open(BundlePath(method));
  if (!bundle) {
    state.SkipWithError(bundle.error().c_str());
    return;
  }
  int i = 0;
  for (auto _ : state) {
    // The names go round in a circle: after Script999 comes Script0 again, so neighbouring reads
    // ask for different assets.
    Result<std::string> bytes = bundle.value()->ReadAsset("Script" + std::to_string(i++ % kAssets), AssetKind::TextAsset);
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    benchmark::DoNotOptimize(bytes);
  }
  // Counts the unpacked size for both methods, which keeps their throughputs comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAssetSize));
}
BENCHMARK_CAPTURE(LoadTextAsset, stored, ZipMethod::Store)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LoadTextAsset, deflated, ZipMethod::Deflate)->Unit(benchmark::kMicrosecond);

// A panel of 30 rows of 10 labelled cells: 300 objects below the root, a component each.
std::string TemplateText() {
  std::string rows;
  for (int row = 0; row < 30; ++row) {
    std::string cells;
    // Nine cells and the row that holds them are ten objects, so 30 rows make the 300 below the
    // root.
    for (int cell = 0; cell < 9; ++cell) {
      // The raw string stops right after `Cell` to let the number in, and a comma goes before each
      // cell but the first: the second one starts as `,{"name": "Cell1"`.
      cells += std::string(cell ? "," : "") + R"({"name": "Cell)" + std::to_string(cell) +
               R"(", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "cell"}}]})";
    }
    rows += std::string(row ? "," : "") + R"({"name": "Row)" + std::to_string(row) + R"(", "children": [)" + cells + "]}";
  }
  return R"({"format": 1, "root": {"name": "Panel", "components": [{"type": "Transform", "fields": {"localScale": [1, 1, 1]}}],
             "children": [)" +
         rows + "]}}";
}

void ReadTemplate(benchmark::State& state) {
  std::string text = TemplateText();
  for (auto _ : state) {
    auto assets = DecodeAsset(AssetKind::Template, "Panel", ".json", text, AssetLifetime::Forever(), "Panel.json");
    if (!assets) state.SkipWithError(assets.error().c_str());
    benchmark::DoNotOptimize(assets);
  }
}
BENCHMARK(ReadTemplate)->Unit(benchmark::kMicrosecond);

void InstantiateTemplate(benchmark::State& state) {
  ResetProcessState();
  ConsoleLog::SetOutputEnabled(false);
  Engine engine;
  std::string text = TemplateText();
  // Decoded once, outside the loop, so that only the building of copies is timed. The template is
  // the first asset of the decoded list.
  auto panel = std::dynamic_pointer_cast<ObjectTemplate>(
      DecodeAsset(AssetKind::Template, "Panel", ".json", text, AssetLifetime::Forever(), "Panel.json").value().front());
  for (auto _ : state) {
    SceneObject* copy = panel->Instantiate();
    if (copy == nullptr) {
      state.SkipWithError("the template does not build");
      break;
    }
    // Clearing away is kept out of the time, and without it the copies would pile up from
    // iteration to iteration.
    state.PauseTiming();
    DestroyImmediate(*copy);
    engine.RunFrame();  // releases the destroyed objects
    state.ResumeTiming();
  }
}
BENCHMARK(InstantiateTemplate)->Unit(benchmark::kMicrosecond);

std::string LargeDescription() {
  OrvoABManager::ProjectBuildInfo info;
  info.projectName = "Hall";
  info.version = "1.0.0";
  info.suffix = ".ab";
  for (int i = 0; i < 10000; ++i) {
    // Names and sizes differ from entry to entry, while the 32-digit digest is the same for all
    // 10,000.
    info.bundleInfos.emplace_back("hall_bundle_" + std::to_string(i) + ".ab", 100000 + i, "0123456789abcdef0123456789abcdef");
  }
  return info.ToJson();
}

void ParseProjectDescription(benchmark::State& state) {
  std::string text = LargeDescription();
  for (auto _ : state) {
    auto info = OrvoABManager::ProjectBuildInfo::FromJson(text, "project_build_info.json");
    if (!info) state.SkipWithError(info.error().c_str());
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseProjectDescription)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
