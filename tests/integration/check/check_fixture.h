// A fixture for update checks against real servers: resource projects built by tilehaven-pack
// into a site folder, served by tilehaven-devserver or nginx, and a data directory to fill.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "integration/pack/pack_runner.h"
#include "platform/services/file_system.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABTools.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "support/dev_server.h"
#include "support/nginx_server.h"
#include "support/resource_manager_fixture.h"

namespace OrvoABManager::test {

namespace fs = std::filesystem;

enum class ServerKind { DevServer, Nginx };

inline std::string ServerName(const testing::TestParamInfo<ServerKind>& info) {
  return info.param == ServerKind::DevServer ? "DevServer" : "Nginx";
}

// What one build of a project holds: bundle folder -> file -> content, and its project.json.
struct ProjectSource {
  std::map<std::string, std::map<std::string, std::string>> bundles;
  std::string projectJson;  // empty: none
};

// Two bundles; `edition` goes into the lua bundle only, so builds of two editions differ there.
inline ProjectSource TwoBundles(const std::string& edition, std::vector<std::string> dependencies = {}) {
  ProjectSource source;
  source.bundles["lua"]["Main.lua"] = "return '" + edition + "'\n";
  source.bundles["config"]["settings.txt"] = "speed=3\n";
  std::string list;
  for (const std::string& name : dependencies) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  source.projectJson =
      "{\"dependenceProject\": [" + list + "], \"update_message\": \"新增血战到底 " + edition + "\", \"update_date\": \"2024-05-01\"}";
  return source;
}

class CheckTest : public ManagerTest {
 protected:
  static constexpr const char* kPlatform = "StandaloneLinux64";

  void SetUp() override {
    ManagerTest::SetUp();
    fs::create_directories(Site());
  }

  fs::path Site() const { return folder.path() / "site"; }
  fs::path ServerProject(const std::string& project, const std::string& version) const { return Site() / project / version / kPlatform; }

  // Builds the project with tilehaven-pack into the site (and with "--builtin" into the
  // built-in data). `extra` holds further options such as "--zip".
  void Pack(const std::string& project, const std::string& version, const ProjectSource& source, const std::string& extra = "") {
    fs::path sourceFolder = folder.path() / "sources" / (project + "-" + version);
    fs::remove_all(sourceFolder);
    for (const auto& [bundle, files] : source.bundles) {
      for (const auto& [name, content] : files) WriteFile(sourceFolder / bundle / name, content);
    }
    if (!source.projectJson.empty()) WriteFile(sourceFolder / "project.json", source.projectJson);
    std::string arguments = "build --src " + tilehaven::test::Quote(sourceFolder.string()) + " --project " + project + " --version " +
                            version + " --platform " + kPlatform + " --suffix .ab --out " + tilehaven::test::Quote(Site().string()) + " " +
                            extra;
    tilehaven::test::PackRun run = tilehaven::test::RunPack(arguments, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  void PackToBuiltIn(const std::string& project, const std::string& version, const ProjectSource& source) {
    Pack(project, version, source, "--builtin " + tilehaven::test::Quote(BuiltInRoot().string()));
  }

  // The data directory gets the server's files of that build and its version file.
  void InstallLocal(const std::string& project, const std::string& version) {
    fs::path target = OrvoABTools::DataPath(project);
    fs::create_directories(target);
    fs::copy(ServerProject(project, version), target, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    fs::remove(target / (project + ".zip"));
    OrvoABTools::SaveVersion(project, version);
  }

  ProjectBuildInfo ServerDescription(const std::string& project, const std::string& version) const {
    return ProjectBuildInfo::FromFile(ServerProject(project, version) / "project_build_info.json").value();
  }
  void RewriteServerDescription(const std::string& project, const std::string& version, const ProjectBuildInfo& description) {
    tilehaven::files::WriteText(ServerProject(project, version) / "project_build_info.json", description.ToJson());
  }

  void StartServer(ServerKind kind, std::vector<std::string> options = {}) {
    if (kind == ServerKind::Nginx) {
      nginx = std::make_unique<tilehaven::test::NginxServer>(Site());
      url = nginx->url();
    } else {
      devServer = std::make_unique<tilehaven::test::DevServer>(Site(), std::move(options));
      url = devServer->url();
    }
  }

  // Settings with a Default profile in UPDATE mode on the server, initialised.
  void InitializeFor(const std::string& serverUrl, const std::string& extraProfiles = "") {
    WriteSettings(R"({"profiles": [{"name": "Default", "url": ")" + serverUrl + R"(", "updateModel": 0})" + extraProfiles + "]}");
    Initialize();
  }

  std::shared_ptr<CheckResUpdateRequest> Check(const std::string& project) {
    auto request = AssetBundleManager::CheckResUpdate(project);
    EXPECT_TRUE(Finish(request));
    return request;
  }

  std::vector<std::string> BundleNames(const std::vector<BundleInfo>& bundles) const {
    std::vector<std::string> names;
    for (const BundleInfo& bundle : bundles) names.push_back(bundle.bundleName);
    return names;
  }

  std::unique_ptr<tilehaven::test::DevServer> devServer;
  std::unique_ptr<tilehaven::test::NginxServer> nginx;
  std::string url;
};

}  // namespace OrvoABManager::test
