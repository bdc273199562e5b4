// A fixture for the Lua host: projects packed by tilehaven-pack into a fresh data directory,
// the host attached to an entry object, and the file log read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/LogUtil.h"
#include "integration/pack/pack_runner.h"
#include "lua_host/LuaBundleClient.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/registrations/shell_bindings.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/file_system.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace OrvoGameLuaFramework::test {

// Bundle folder and file below it -> content, e.g. {"lua/ui/Login.lua", "return {}"}.
using ProjectFiles = std::map<std::string, std::string>;

class LuaHostTest : public tilehaven::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tilehaven::AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
  }
  void TearDown() override {
    engine->Shutdown();
    EngineTest::TearDown();
  }

  // Packs a project from `files` (and a project.json when given) into the data directory.
  void Pack(const std::string& project, const ProjectFiles& files) {
    std::filesystem::path source = folder.path() / "src" / project;
    for (const auto& [path, content] : files) {
      std::filesystem::create_directories((source / path).parent_path());
      tilehaven::files::WriteText(source / path, content);
    }
    std::string arguments = "build --src " + tilehaven::test::Quote(source.string()) + " --project " + project +
                            " --version 1.0.0 --platform StandaloneLinux64 --out " +
                            tilehaven::test::Quote((folder.path() / "server").string()) + " --builtin " +
                            tilehaven::test::Quote((folder.path() / "data").string());
    tilehaven::test::PackRun run = tilehaven::test::RunPack(arguments, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // The framework project with these scripts (names below its "lua" bundle).
  void PackFramework(const ProjectFiles& scripts) {
    ProjectFiles files;
    for (const auto& [name, content] : scripts) files["lua/" + name] = content;
    Pack("OrvoGameLuaFramework", files);
  }

  // Adds the host to a new entry object, as the start-up sequence does.
  LuaBundleClient& Attach() {
    entry = &tilehaven::SceneObject::Create("Game");
    entry->KeepAcrossSceneChanges();
    return entry->AddComponent<LuaBundleClient>(&tilehaven::lua::RegisterShellBindings);
  }
  tilehaven::lua::LuaState& Lua(LuaBundleClient& host) {
    EXPECT_NE(host.LuaState(), nullptr);
    return *host.LuaState();
  }

  // The records of this run's file log (each record is followed by an empty line).
  std::string LogText() {
    std::filesystem::path file = LogUtil::LogFilePath();
    if (file.empty()) return "";
    LogUtil::LogStream().flush();  // the log flushes every second record
    tilehaven::Result<std::string> bytes = tilehaven::ReadFileBytes(file);
    return bytes.ok() ? bytes.value() : "";
  }

  tilehaven::test::TemporaryFolder folder;
  tilehaven::SceneObject* entry = nullptr;
};

}  // namespace OrvoGameLuaFramework::test
