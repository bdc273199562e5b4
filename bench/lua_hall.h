// For the benchmarks of Lua-bound behaviours and pools: a framework project packed by
// tilehaven-pack into a fresh folder, the engine, and the Lua host attached and made
// Game::luaClient as the start-up sequence leaves it; and a reporter of per-contender medians.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "lua_host/LuaBundleClient.h"
#include "lua_host/UpdateManager.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/lua_host_component_types.h"
#include "lua_host/registrations/shell_bindings.h"
#include "platform/bundle/tree_assets.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/templates/component_factory.h"
#include "resources/AssetBundleManager.h"
#include "startup/Game.h"

namespace bench_support {

// Builds a throwaway Lua project on disk and brings the engine up on it, so that a benchmark can
// start from a running host. The constructor writes the sources, packs them, resets the process
// state, sets the paths and component types, and only then creates the engine and the entry object
// that carries the host. The accessors lend out what it built, so references from them must not
// outlive the hall. The state it sets up is process-wide, so two halls must not be alive at once.
class LuaHall {
 public:
  // `files`: paths below the project source ("lua/Main.lua", "ui/Item.json") and their text.
  explicit LuaHall(const std::map<std::string, std::string>& files) {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/tilehaven-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    for (const auto& [path, text] : files) {
      fs::create_directories((folder_ / "src" / path).parent_path());
      // The stream is a temporary: it closes at the end of the statement, so the text is on disk
      // before the packer reads it.
      std::ofstream(folder_ / "src" / path, std::ios::binary) << text;
    }
    Run({std::string(TILEHAVEN_BINARY_DIR) + "/apps/tilehaven-pack", "build", "--src", (folder_ / "src").string(), "--project",
         "OrvoGameLuaFramework", "--version", "1", "--platform", "StandaloneLinux64", "--out", (folder_ / "server").string(), "--builtin",
         (folder_ / "data").string()});
    tilehaven::ResetProcessState();
    tilehaven::ConsoleLog::SetOutputEnabled(false);
    tilehaven::AppPaths::Set({folder_ / "data", folder_ / "builtin", folder_ / "cache"});
    OrvoGameLuaFramework::RegisterLuaHostComponentTypes(tilehaven::ComponentFactory::Global());
    engine_ = std::make_unique<tilehaven::Engine>();
    tilehaven::SceneObject& entry = tilehaven::SceneObject::Create("Game");
    entry.AddComponent<UpdateManager>();
    host_ = &entry.AddComponent<OrvoGameLuaFramework::LuaBundleClient>(&tilehaven::lua::RegisterShellBindings);
    if (!host_->attachError().empty()) throw std::runtime_error(host_->attachError());
    Game::luaClient = host_->handle();
  }
  ~LuaHall() {
    // The engine goes first, then the process state, and the folder last, once nothing set up here
    // still works from it.
    engine_->Shutdown();
    engine_.reset();
    tilehaven::ResetProcessState();
    fs::remove_all(folder_);
  }

  tilehaven::Engine& engine() { return *engine_; }
  tilehaven::lua::LuaState& lua() { return *host_->LuaState(); }
  // Loads from the project's "ui" bundle and throws when nothing is found, so callers never get
  // null.
  std::shared_ptr<tilehaven::ObjectTemplate> Template(const std::string& name) {
    auto asset = OrvoABManager::AssetBundleManager::LoadAsset<tilehaven::ObjectTemplate>("OrvoGameLuaFramework", "ui", name);
    if (asset == nullptr) throw std::runtime_error("no template " + name);
    return asset;
  }

 private:
  fs::path folder_;
  std::unique_ptr<tilehaven::Engine> engine_;
  // Not owned: the entry object holds the component.
  OrvoGameLuaFramework::LuaBundleClient* host_ = nullptr;
};

// Collects the time of every run by contender (the name before "/round:"); Median() of each.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.run_name.str();
      // Without "/round:", find gives npos and substr keeps the whole name. "pool/round:2" is
      // stored under "pool".
      name = name.substr(0, name.find("/round:"));
      // The adjusted time is per iteration in the run's own unit; 250 in milliseconds is stored as
      // 0.25.
      seconds[name].push_back(run.GetAdjustedRealTime() * Scale(run.time_unit));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Returns 0 for a contender that has not run, such as one filtered out. Sorts a copy, so the
  // stored times keep their order. For 10, 1, 3, 2 it averages the middle 2 and 3 to 2.5.
  double Median(const std::string& name) const {
    auto found = seconds.find(name);
    if (found == seconds.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-9;
      case benchmark::kMicrosecond: return 1e-6;
      case benchmark::kMillisecond: return 1e-3;
      case benchmark::kSecond: return 1;
    }
    return 1;
  }
  std::map<std::string, std::vector<double>> seconds;
};

}  // namespace bench_support
