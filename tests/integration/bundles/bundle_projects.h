// Test projects built by tilehaven-pack and laid into a fresh data directory for each test.
//
// The fixtures' sources (tests/fixtures/bundles/) are packed once per test program; each test
// copies the built projects into its own data directory, so tests may delete or damage files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "integration/pack/pack_runner.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/services/app_paths.h"
#include "resources/OrvoABTools.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven::test {

inline constexpr const char* kPlatform = "StandaloneLinux64";  // the running platform's directory

// Packs every fixture project once: "Hall" (suffix ".ab"; lua -> ui -> common, audio) and "Room"
// (no suffix; scenes -> lua), into {root}/{P}/StandaloneLinux64/.
inline const std::filesystem::path& PackedProjects() {
  static TemporaryFolder folder;
  static const bool packed = [] {
    struct Project {
      const char* name;
      const char* source;
      const char* suffix;
    };
    for (const Project& project : {Project{"Hall", "hall", ".ab"}, Project{"Room", "room", ""}}) {
      std::string arguments = std::string("build --src ") + Quote((FixturesDir() / "bundles" / project.source).string()) + " --project " +
                              project.name + " --version 1.0.0 --platform " + kPlatform + " --out " + Quote((folder / "server").string()) +
                              " --builtin " + Quote((folder / "built").string());
      if (*project.suffix != '\0') arguments += std::string(" --suffix ") + project.suffix;
      PackRun run = RunPack(arguments, folder.path());
      if (run.exitCode != 0) throw std::runtime_error("tilehaven-pack failed: " + run.err);
    }
    return true;
  }();
  (void)packed;
  static const std::filesystem::path built = folder / "built";
  return built;
}

class BundleProjectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AppPaths::Set({folder_ / "data", folder_ / "builtin", folder_ / "cache"});
    std::filesystem::copy(PackedProjects(), folder_ / "data", std::filesystem::copy_options::recursive);
  }

  // A file of a project's directory in the data directory.
  std::filesystem::path ProjectFile(const std::string& project, const std::string& file) const {
    return folder_ / "data" / project / kPlatform / file;
  }

  // File names of the open bundles, in the order they were opened.
  static std::vector<std::string> OpenBundleFiles() {
    std::vector<std::string> names;
    for (const auto& bundle : AssetBundle::GetAllLoadedAssetBundles()) names.push_back(bundle->path().filename().string());
    return names;
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& message : logged) {
      if (message.type == LogType::Error) errors.push_back(message.condition);
    }
    return errors;
  }

  TemporaryFolder folder_;
};

}  // namespace tilehaven::test
